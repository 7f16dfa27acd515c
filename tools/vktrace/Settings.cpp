#include "Settings.h"

int RunSettings(const LoadedTrace&, bool, std::FILE*) {
    Refuse("settings is not built yet");
    return 2;
}
