// Lines and journal entries that many end-to-end cases expect.
#pragma once

#include <string>
#include <vector>

#include "Harness.h"

namespace e2e {

inline const std::vector<std::string> kUsbDetected = {"USB receiver detected"};
inline const std::vector<std::string> kSetUpDone = {"The device is turned ON", "The attenuator is OFF",
                                                     "The AGC is FAST"};
inline const std::vector<std::string> kSetUpFailed = {"The device failed to turn ON",
                                                       "The attenuator failed to turn OFF",
                                                       "The AGC failed to switch"};
inline const std::vector<std::string> kClosed = {"The device is closed properly"};
inline const std::vector<std::string> kCloseFailed = {"The device failed to close"};

// The journal's calls as "Name arg ... -> result", events left out.
std::vector<std::string> Rendered(const Journal& journal);

// A run that ended as every run must: exit code 0, in time, nothing on
// standard error (where a sanitizer would report), the last line whole.
void ExpectOrderlyEnd(const Outcome& outcome);

}  // namespace e2e
