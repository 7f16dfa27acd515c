// The settings reader over any environment: no crash, no hang, no sanitizer
// report, and a refusal that always stays on one line of text.
//
// The input is the environment: entries separated by NUL bytes, each split
// into name and value at its first '='.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Escape.h"
#include "SettingRules.h"
#include "Settings.h"

namespace {

sim::Environment EnvironmentOf(std::string_view input) {
    sim::Environment environment;
    while (!input.empty()) {
        const auto end = input.find('\0');
        const std::string_view entry = input.substr(0, end);
        const auto equals = entry.find('=');
        if (equals != std::string_view::npos) {
            environment.emplace_back(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return environment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sim::SettingValues settings(
        EnvironmentOf(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (const auto& refusal = settings.Refusal()) {
        // A raw control character.
        if (std::any_of(refusal->begin(), refusal->end(), standin::IsControl)) std::abort();
    }
    // Every reader over every setting, as the library reads them.
    for (const sim::SettingRule& rule : sim::KnownSettings()) {
        const std::string name = rule.Name;
        (void)settings.Text(name);
        (void)settings.Number(name, 0);
        (void)settings.NumberList(name);
        (void)settings.NumberSet(name);
        (void)settings.NumberMap(name);
        const sim::CallSet calls = settings.Calls(name);
        (void)calls.Contains(1);
    }
    return 0;
}
