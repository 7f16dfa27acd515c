#include "Summary.h"

int RunSummary(const LoadedTrace&, std::FILE*) {
    Refuse("summary is not built yet");
    return 2;
}
