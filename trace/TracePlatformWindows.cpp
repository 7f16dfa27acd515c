#include "TracePlatform.h"

#include <cctype>
#include <windows.h>

namespace trace {

LibraryHandle LoadLibraryFromPath(const char* path) {
    // Given a full path, this loads that file alone, and looks for the
    // libraries it needs in its own folder first, as beside a program.
    return reinterpret_cast<LibraryHandle>(
        LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

bool IsFullPath(const char* path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool onDrive = std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
                         path[1] == ':' && separator(path[2]);
    const bool onShare = separator(path[0]) && separator(path[1]);
    return onDrive || onShare;
}

std::string LastLoadError() {
    const DWORD error = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    std::string reason = text;
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
        reason.pop_back();
    }
    return "error " + std::to_string(error) + (reason.empty() ? "" : ": " + reason);
}

unsigned long CurrentThreadNumber() { return GetCurrentThreadId(); }

}  // namespace trace
