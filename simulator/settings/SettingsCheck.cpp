/*
 * Decides once per process whether the library may work with its settings. The values' own refusal
 * comes first, then the journal's, then the rules for a replay and the loading of its trace. The
 * first refusal found ends the checks, is complained of and journalled, and makes the answer
 * false.
 */
#include "SettingsCheck.h"

#include <string>
#include <string_view>

#include "Complaint.h"
#include "Journal.h"
#include "Replay.h"
#include "SettingRules.h"
#include "Settings.h"

namespace sim {
namespace {

// A replay answers as its trace does: a setting that would change an answer
// can't stand beside it, nor a replay's setting without one. The first by name.
std::optional<std::string> ReplayRefusal() {
    const bool replaying = Setting("REPLAY").has_value();
    const SettingRule* first = nullptr;
    for (const SettingRule& rule : KnownSettings()) {
        const bool misplaced = replaying ? !rule.BesideReplay
                                         : std::string_view(rule.Name).starts_with("REPLAY");
        // Keeping the smallest name makes the setting reported independent of the table's order.
        if (misplaced && Setting(rule.Name) && (first == nullptr || std::string_view(rule.Name) < first->Name)) {
            first = &rule;
        }
    }
    if (first != nullptr) {
        return "VKSIM_" + std::string(first->Name) + "=" + Escaped(*Setting(first->Name)) + ": expected " +
               (replaying ? "no setting of the simulated receiver's beside VKSIM_REPLAY, which answers as its trace"
                          : "VKSIM_REPLAY beside it");
    }
    // The trace is loaded only once nothing misplaced stands beside it.
    if (replaying) return LoadReplay();
    return std::nullopt;
}

}  // namespace

bool SettingsAccepted() {
    // A function-local static runs the checks on the first call alone; threads that call meanwhile
    // wait for its answer.
    static const bool accepted = [] {
        std::optional<std::string> refusal = Settings().Refusal();
        if (!refusal) {
            if (const auto expected = JournalUnavailable()) {
                refusal = "VKSIM_JOURNAL=" + Escaped(Setting("JOURNAL").value_or("")) + ": expected " + *expected;
            }
        }
        if (!refusal) refusal = ReplayRefusal();
        if (!refusal) return true;
        Complain(*refusal);
        JournalEvent("BadSetting", *refusal);
        return false;
    }();
    return accepted;
}

}  // namespace sim
