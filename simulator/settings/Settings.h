// The simulator's scenario settings: environment variables named VKSIM_*,
// read by the simulated library alone, once, and checked strictly: every name
// against the table of known settings (SettingRules.cpp), every value against
// what its setting accepts. The programs read none of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Environment.h"
#include "Escape.h"

namespace sim {

// Call numbers given one by one and as ranges first-last.
struct CallSet {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Ranges;  // first, last
    bool Contains(std::uint32_t call) const;
};

// One item of a checked value: a number, a range first-last, or key:value.
struct SettingItem {
    std::uint64_t First = 0;
    std::uint64_t Last = 0;
    std::uint64_t Value = 0;
};
struct CheckedSetting {
    std::string Text;  // as it was set
    std::vector<SettingItem> Items;
};

// The settings of one environment, checked.
class SettingValues {
public:
    // Reads the variables whose names begin with VKSIM_ in any case; the
    // others are not the library's.
    explicit SettingValues(const Environment& environment);

    // Why the settings are refused, for the first bad one in the order of the
    // names, e.g. "VKSIM_SCAN_ORDER=backwards: expected forward or reverse";
    // none when all are good. A bad setting is left out of the values.
    const std::optional<std::string>& Refusal() const { return refusal_; }

    // What was set under the name (without VKSIM_), or the fallback (nothing)
    // when it is not set.
    std::optional<std::string> Text(const std::string& name) const;
    std::uint64_t Number(const std::string& name, std::uint64_t fallback) const;
    std::optional<std::uint64_t> OptionalNumber(const std::string& name) const;
    // In order, repeats kept.
    std::vector<std::uint32_t> NumberList(const std::string& name) const;
    std::set<std::uint32_t> NumberSet(const std::string& name) const;
    // Signed values as their 32-bit two's complement.
    std::map<std::uint32_t, std::uint32_t> NumberMap(const std::string& name) const;
    CallSet Calls(const std::string& name) const;

private:
    const CheckedSetting* Find(const std::string& name) const;

    std::map<std::string, CheckedSetting> values_;
    std::optional<std::string> refusal_;
};

using standin::Escaped;

// The library's own settings, read from the process's environment on first use.
const SettingValues& Settings();

// Shorthands for the library's own settings.
std::optional<std::string> Setting(const std::string& name);
std::uint64_t NumberSetting(const std::string& name, std::uint64_t fallback);
std::vector<std::uint32_t> NumberListSetting(const std::string& name);
std::set<std::uint32_t> NumberSetSetting(const std::string& name);
std::map<std::uint32_t, std::uint32_t> NumberMapSetting(const std::string& name);
CallSet CallSetting(const std::string& name);
// VKSIM_RESULT_<entryPoint>: a result forced on every call of that entry point.
std::optional<std::uint32_t> ForcedResult(const char* entryPoint);

}  // namespace sim
