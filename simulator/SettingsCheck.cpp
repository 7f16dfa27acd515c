/*
 * Decides once per loaded library whether its settings can be used, and keeps that answer for
 * later calls. The checks run in order and the first refusal wins: the settings' own, then the
 * journal file, then the replay. A refusal goes to stderr and to the journal as "BadSetting".
 */
#include "SettingsCheck.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "Journal.h"
#include "Model.h"
#include "Replay.h"
#include "SettingRules.h"
#include "Settings.h"

namespace sim {
namespace {

// A replay answers as its trace does: a setting that would change an answer
// can't stand beside it, nor a replay's setting without one. The first by name.
std::optional<std::string> ReplayRefusal() {
    // Presence alone counts here, so an empty VKSIM_REPLAY still means a replay.
    const bool replaying = Setting("REPLAY").has_value();
    const SettingRule* first = nullptr;
    for (const SettingRule& rule : KnownSettings()) {
        const bool misplaced = replaying ? !rule.BesideReplay
                                         : std::string_view(rule.Name).starts_with("REPLAY");
        // Keeping the least name makes the message independent of the order of KnownSettings: with
        // SEED and CODEC_RATE both misplaced, CODEC_RATE is named.
        if (misplaced && Setting(rule.Name) && (first == nullptr || std::string_view(rule.Name) < first->Name)) {
            first = &rule;
        }
    }
    if (first != nullptr) {
        return "VKSIM_" + std::string(first->Name) + "=" + *Setting(first->Name) + ": expected " +
               (replaying ? "no setting of the simulated receiver's beside VKSIM_REPLAY, which answers as its trace"
                          : "VKSIM_REPLAY beside it");
    }
    // Reached only when no setting is misplaced, so a refused combination never loads the trace.
    if (replaying) return LoadReplay();
    return std::nullopt;
}

}  // namespace

bool SettingsAccepted() {
    static const bool accepted = [] {
        std::optional<std::string> refusal = Settings().Refusal();
        if (!refusal && JournalUnavailable()) {
            refusal = "VKSIM_JOURNAL=" + Setting("JOURNAL").value_or("") +
                      ": expected the name of a file that can be created";
        }
        if (!refusal) refusal = ReplayRefusal();
        if (!refusal) return true;
        std::fprintf(stderr, "simulated %s: %s\n", LibraryFile(), refusal->c_str());
        std::fflush(stderr);
        JournalEvent("BadSetting", *refusal);
        return false;
    }();
    return accepted;
}

}  // namespace sim
