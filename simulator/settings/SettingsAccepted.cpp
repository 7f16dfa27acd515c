// The library's own settings checked once, with its journal and the trace
// that VKSIM_REPLAY names.
#include "Complaint.h"
#include "Journal.h"
#include "Replay.h"
#include "SettingsCheck.h"

namespace sim {

bool SettingsAccepted() {
    static const bool accepted = [] {
        std::optional<std::string> refusal = Settings().Refusal();
        if (!refusal) {
            if (const auto expected = JournalUnavailable()) {
                refusal = "VKSIM_JOURNAL=" + Escaped(Setting("JOURNAL").value_or("")) + ": expected " + *expected;
            }
        }
        if (!refusal) refusal = SettingsRefusal(Settings());
        if (!refusal && Setting("REPLAY")) refusal = LoadReplay();
        if (!refusal) return true;
        Complain(*refusal);
        JournalEvent("BadSetting", *refusal);
        return false;
    }();
    return accepted;
}

}  // namespace sim
