// Lines and journal entries that many end-to-end cases expect.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// stepsweep's frequencies: step k of its loop (0 to 999) reads FrequencyOf(k),
// and step 1000, the final one, 108 MHz.
namespace stepsweep {
inline constexpr std::uint32_t kFirstFrequency = 88000000;
inline constexpr std::uint32_t kStep = 20000;
inline constexpr std::size_t kLoopSteps = 1000;
inline std::uint32_t FrequencyOf(std::size_t step) {
    return kFirstFrequency + kStep * static_cast<std::uint32_t>(step);
}
}  // namespace stepsweep

// The bytes' checksum as the journal's "@CodecDelivered" gives it, in hex.
std::string ChecksumOf(const std::string& bytes);

// The journal's calls as "Name arg ... -> result", events left out.
std::vector<std::string> Rendered(const Journal& journal);

// A path as the stand-ins' messages show it: a backslash doubled.
std::string ShownInAMessage(const std::string& path);

// A run that ended as every run must: exit code 0, in time, nothing on
// standard error (where a sanitizer would report), the last line whole.
void ExpectOrderlyEnd(const Outcome& outcome);

// A case run once per stop signal (SIGINT, SIGTERM, SIGHUP). Wine turns
// SIGINT into the console's Ctrl-C event; SIGTERM and SIGHUP it turns into no
// Windows event, it just ends the process, so there those cases are skipped.
class StopSignalTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override;
};
std::string SignalName(const ::testing::TestParamInfo<int>& signal);

// The programs stop within one check (10 ms at most); the rest is the
// library's and the platform's, generously bounded for loaded machines and
// Wine.
inline constexpr std::chrono::milliseconds kStopBound{1000};
// Time from the last interrupt to the end of the process.
std::chrono::milliseconds StopTime(const Outcome& outcome);

}  // namespace e2e
