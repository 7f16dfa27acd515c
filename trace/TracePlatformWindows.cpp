#include "TracePlatform.h"

#include <cctype>
#include <cstdlib>
#include <windows.h>

#include "WindowsText.h"

namespace trace {

std::optional<std::string> EnvironmentText(const char* name) {
    const wchar_t* value = _wgetenv(WideFromUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8FromWide(value);
}

// The Windows loader checks an image's sections against the file before it
// maps any of them, and refuses a file cut short with its own error (bad
// image format): nothing to add here.
std::optional<std::string> WhyNotWhole(std::FILE*) { return std::nullopt; }


LibraryHandle LoadLibraryFromPath(const char* path) {
    // Given a full path, this loads that file alone, and looks for the
    // libraries it needs in its own folder first, as beside a program.
    // In UTF-8, loaded by the wide call: a path outside the ANSI code page
    // stays whole.
    return reinterpret_cast<LibraryHandle>(
        LoadLibraryExW(WideFromUtf8(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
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
