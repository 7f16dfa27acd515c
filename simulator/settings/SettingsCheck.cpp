#include "SettingsCheck.h"

#include <string_view>

#include "SettingRules.h"

namespace sim {

std::optional<std::string> SettingsRefusal(const SettingValues& settings) {
    if (settings.Refusal()) return settings.Refusal();
    // A replay answers as its trace does: a setting that would change an
    // answer can't stand beside it, nor a replay's setting without one. The
    // first by name.
    const bool replaying = settings.Text("REPLAY").has_value();
    const SettingRule* first = nullptr;
    for (const SettingRule& rule : KnownSettings()) {
        const bool misplaced = replaying ? !rule.BesideReplay
                                         : std::string_view(rule.Name).starts_with("REPLAY");
        if (misplaced && settings.Text(rule.Name) && (first == nullptr || std::string_view(rule.Name) < first->Name)) {
            first = &rule;
        }
    }
    if (first == nullptr) return std::nullopt;
    return "VKSIM_" + std::string(first->Name) + "=" + Escaped(*settings.Text(first->Name)) + ": expected " +
           (replaying ? "no setting of the simulated receiver's beside VKSIM_REPLAY, which answers as its trace"
                      : "VKSIM_REPLAY beside it");
}

}  // namespace sim
