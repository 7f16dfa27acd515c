#include "Diff.h"

int RunDiff(const LoadedTrace&, const LoadedTrace&, double, std::FILE*) {
    Refuse("diff is not built yet");
    return 2;
}
