#include <windows.h>

#include <cwchar>

#include "Environment.h"
#include "WindowsText.h"

namespace sim {

// The block is "name=value\0name=value\0\0"; the entries Windows keeps for
// the current folder of each drive begin with '=' and have no name. Read
// wide and held as UTF-8, so that a value outside the ANSI code page (a
// journal in a folder named 日本) comes through whole.
Environment ProcessEnvironment() {
    Environment variables;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return variables;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const wchar_t* equals = std::wcschr(entry + 1, L'=');
        if (equals == nullptr) continue;
        variables.emplace_back(Utf8FromWide(std::wstring(entry, static_cast<std::size_t>(equals - entry))),
                               Utf8FromWide(equals + 1));
    }
    FreeEnvironmentStringsW(block);
    return variables;
}

}  // namespace sim
