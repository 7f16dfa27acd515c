/*
 * Reads VKSIM_ environment variables afresh on each call and turns their text into numbers. Each
 * reader goes through Setting, so an unset variable becomes a fallback, an empty container or
 * nullopt, and numbers are all parsed by ParseNumber.
 */
#include "Settings.h"

#include <cstdlib>
#include <sstream>

namespace sim {

std::optional<std::string> Setting(const std::string& name) {
    const char* value = std::getenv(("VKSIM_" + name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Base 0 also takes a leading 0 as octal, so "010" gives 8. Text that starts with no number gives
// 0, and anything after the digits is ignored, with no error.
std::uint32_t ParseNumber(const std::string& text) {
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

std::uint32_t NumberSetting(const std::string& name, std::uint32_t fallback) {
    const auto text = Setting(name);
    return text && !text->empty() ? ParseNumber(*text) : fallback;
}

std::vector<std::uint32_t> NumberListSetting(const std::string& name) {
    std::vector<std::uint32_t> numbers;
    std::istringstream items(Setting(name).value_or(""));
    for (std::string item; std::getline(items, item, ',');) {
        if (!item.empty()) numbers.push_back(ParseNumber(item));
    }
    return numbers;
}

std::set<std::uint32_t> NumberSetSetting(const std::string& name) {
    const std::vector<std::uint32_t> numbers = NumberListSetting(name);
    return {numbers.begin(), numbers.end()};
}

std::map<std::uint32_t, std::uint32_t> NumberMapSetting(const std::string& name) {
    std::map<std::uint32_t, std::uint32_t> numbers;
    std::istringstream items(Setting(name).value_or(""));
    for (std::string item; std::getline(items, item, ',');) {
        const auto colon = item.find(':');
        if (colon == std::string::npos) continue;
        // A repeated key keeps its last value: "3:40,3:50" leaves 50 for slot 3.
        numbers[ParseNumber(item.substr(0, colon))] = ParseNumber(item.substr(colon + 1));
    }
    return numbers;
}

std::optional<std::uint32_t> ForcedResult(const char* entryPoint) {
    const auto text = Setting(std::string("RESULT_") + entryPoint);
    // Empty text counts as unset, while "0" does force a result of 0.
    if (!text || text->empty()) return std::nullopt;
    return ParseNumber(*text);
}

}  // namespace sim
