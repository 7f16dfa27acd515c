// The table of every setting the simulated library knows, and what each one
// accepts. A new setting is one row in SettingRules.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace sim {

inline constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::size_t kAnyLength = std::numeric_limits<std::size_t>::max();

// One number of a setting: decimal, with a sign only where Min is negative,
// and hex with 0x as well where Hex says so.
struct NumberRule {
    const char* Noun;  // what the number counts, for the message
    std::int64_t Min;
    std::uint64_t Max;
    bool Hex = false;
};

enum class Shape {
    Text,    // any text within the length bounds
    Word,    // one of Words, compared exactly
    Number,  // one number
    List,    // n,n,...
    Ranges,  // n or first-last, ...
    Map,     // key:value,..., each key once
};

struct SettingRule {
    const char* Name;  // without VKSIM_
    Shape Form;
    NumberRule Item{};   // the number, each item of a list, each key of a map
    NumberRule Value{};  // each value of a map
    const char* Words = "";  // Word: the words, separated by '|'
    std::size_t MinLength = 0;  // Text
    std::size_t MaxLength = 0;
    const char* Accepts = "";  // Text: what it accepts, for the message
    std::uint64_t MaxTotal = 0;  // Map: a bound on the sum of the values; 0 for none
    bool BesideReplay = false;  // may be set with VKSIM_REPLAY: it changes no answer
};

constexpr SettingRule Number(const char* name, NumberRule number) {
    return {name, Shape::Number, number};
}
constexpr SettingRule List(const char* name, NumberRule item) { return {name, Shape::List, item}; }
constexpr SettingRule Ranges(const char* name, NumberRule item) {
    return {name, Shape::Ranges, item};
}
// Each key at most once; the values' sum within maxTotal, where it is given.
constexpr SettingRule Map(const char* name, NumberRule key, NumberRule value, std::uint64_t maxTotal = 0) {
    return {name, Shape::Map, key, value, "", 0, 0, "", maxTotal};
}
constexpr SettingRule Words(const char* name, const char* words) {
    return {name, Shape::Word, {}, {}, words};
}
constexpr SettingRule Text(const char* name, std::size_t minLength, std::size_t maxLength,
                           const char* accepts) {
    return {name, Shape::Text, {}, {}, "", minLength, maxLength, accepts};
}

// A setting that changes none of the library's answers, so that it may be
// set beside VKSIM_REPLAY.
constexpr SettingRule BesideReplay(SettingRule rule) {
    rule.BesideReplay = true;
    return rule;
}

// Every known setting, in the table's order.
std::span<const SettingRule> KnownSettings();
// The row of the setting named (without VKSIM_, case-sensitive), or null.
const SettingRule* FindSetting(std::string_view name);

}  // namespace sim
