#include "Arguments.h"

// windows.h (through WindowsText.h) before shellapi.h, which needs its types.
#include "WindowsText.h"

#include <shellapi.h>

std::vector<std::string> CommandLine(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    if (wide != nullptr) LocalFree(wide);
    return arguments;
}
