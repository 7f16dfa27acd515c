// The simulator's scenario settings: environment variables named VKSIM_*,
// read by the simulated library alone. The programs read none of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

// The raw text of VKSIM_<name>, if set.
std::optional<std::string> Setting(const std::string& name);
// VKSIM_<name> as a number (decimal, or hex with 0x), or the fallback.
std::uint32_t NumberSetting(const std::string& name, std::uint32_t fallback);
// "a,b,c" as numbers, in order, repeats kept.
std::vector<std::uint32_t> NumberListSetting(const std::string& name);
// "a,b,c" as numbers.
std::set<std::uint32_t> NumberSetSetting(const std::string& name);
// "key:value,key:value" as numbers.
std::map<std::uint32_t, std::uint32_t> NumberMapSetting(const std::string& name);
// VKSIM_RESULT_<entryPoint>: a result forced on every call of that entry point.
std::optional<std::uint32_t> ForcedResult(const char* entryPoint);

std::uint32_t ParseNumber(const std::string& text);

}  // namespace sim
