// The receiver refuses to work with settings it does not understand: a typo
// must not quietly give another scenario than the one asked for.
#pragma once

namespace sim {

// False when a setting is bad or the journal asked for can't be created. The
// first call says so once, on standard error and as an @BadSetting line in
// the journal when there is one:
// "simulated vkq210api.dll: VKSIM_SCAN_ORDER=backwards: expected forward or reverse".
bool SettingsAccepted();

}  // namespace sim
