#include "SettingsCheck.h"

#include <cstdio>
#include <string>

#include "Journal.h"
#include "Model.h"
#include "Settings.h"

namespace sim {

bool SettingsAccepted() {
    static const bool accepted = [] {
        std::optional<std::string> refusal = Settings().Refusal();
        if (!refusal && JournalUnavailable()) {
            refusal = "VKSIM_JOURNAL=" + Setting("JOURNAL").value_or("") +
                      ": expected the name of a file that can be created";
        }
        if (!refusal) return true;
        std::fprintf(stderr, "simulated %s: %s\n", LibraryFile(), refusal->c_str());
        std::fflush(stderr);
        JournalEvent("BadSetting", *refusal);
        return false;
    }();
    return accepted;
}

}  // namespace sim
