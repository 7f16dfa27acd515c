// The receiver refuses to work with settings it does not understand: a typo
// must not quietly give another scenario than the one asked for.
#pragma once

#include <optional>
#include <string>

#include "Settings.h"

namespace sim {

// Why the settings are refused: the first bad one by name, else a setting
// that can't stand beside VKSIM_REPLAY (or a replay's setting without it);
// none when all are good. The journal and the trace they name are not
// looked at here. vktrace holds every line it writes to this check.
std::optional<std::string> SettingsRefusal(const SettingValues& settings);

// False when a setting is bad or the journal asked for can't be created. The
// first call says so once, on standard error and as an @BadSetting line in
// the journal when there is one:
// "simulated vkq210api.dll: VKSIM_SCAN_ORDER=backwards: expected forward or reverse".
bool SettingsAccepted();

}  // namespace sim
