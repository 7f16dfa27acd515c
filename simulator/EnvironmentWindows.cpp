#include <windows.h>

#include <cstring>

#include "Environment.h"

namespace sim {

// The block is "name=value\0name=value\0\0"; the entries Windows keeps for
// the current folder of each drive begin with '=' and have no name.
Environment ProcessEnvironment() {
    Environment variables;
    char* block = GetEnvironmentStringsA();
    if (block == nullptr) return variables;
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        const char* equals = std::strchr(entry + 1, '=');
        if (equals == nullptr) continue;
        variables.emplace_back(std::string(entry, static_cast<std::size_t>(equals - entry)), equals + 1);
    }
    FreeEnvironmentStringsA(block);
    return variables;
}

}  // namespace sim
