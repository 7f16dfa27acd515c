#include "SettingsCheck.h"

#include <string>

#include "Complaint.h"
#include "Journal.h"
#include "Settings.h"

namespace sim {

bool SettingsAccepted() {
    static const bool accepted = [] {
        std::optional<std::string> refusal = Settings().Refusal();
        if (!refusal) {
            if (const auto expected = JournalUnavailable()) {
                refusal = "VKSIM_JOURNAL=" + Escaped(Setting("JOURNAL").value_or("")) + ": expected " + *expected;
            }
        }
        if (!refusal) return true;
        Complain(*refusal);
        JournalEvent("BadSetting", *refusal);
        return false;
    }();
    return accepted;
}

}  // namespace sim
