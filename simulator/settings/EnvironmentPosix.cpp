/*
 * Splits each entry of environ at its first '=', so that a value may itself contain one, and skips
 * entries without any.
 */
#include <cstring>

#include "Environment.h"

extern char** environ;

namespace sim {

Environment ProcessEnvironment() {
    Environment variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr) continue;
        variables.emplace_back(std::string(*entry, static_cast<std::size_t>(equals - *entry)), equals + 1);
    }
    return variables;
}

}  // namespace sim
