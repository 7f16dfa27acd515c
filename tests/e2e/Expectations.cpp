/*
 * Turns bytes, journals and paths into text that cases can compare whole, and checks how a run
 * ended. The helpers keep no state, and a failed check is recorded while the calling test goes on.
 */
#include "Expectations.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "StreamChecksum.h"

namespace e2e {

std::string ChecksumOf(const std::string& bytes) {
    char text[24];
    // Zero-padded to 16 digits, so a small checksum keeps its leading zeros; with the terminator
    // that takes 17 of the 24 chars.
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(
                      sim::Checksum(sim::kChecksumStart, bytes.data(), bytes.size())));
    return text;
}

std::vector<std::string> Rendered(const Journal& journal) {
    std::vector<std::string> lines;
    for (const JournalEntry& entry : journal) {
        // Searching back from position 0 tests the first character only, so an "@" further on
        // doesn't drop a call.
        if (entry.Name.rfind('@', 0) == 0) continue;
        std::string line = entry.Name;
        for (const std::string& argument : entry.Arguments) line += " " + argument;
        lines.push_back(line + " -> " + entry.Result);
    }
    return lines;
}

std::string ShownInAMessage(const std::string& path) {
    std::string shown;
    for (const char c : path) shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return shown;
}

void ExpectOrderlyEnd(const Outcome& outcome) {
    EXPECT_FALSE(outcome.TimedOut) << "the program did not end in time";
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Errors, "") << "nothing may go to standard error";
    // back() on an empty string is undefined, and a run that wrote nothing passes.
    if (!outcome.Output.empty()) {
        EXPECT_EQ(outcome.Output.back(), '\n') << "the last line is cut";
    }
}

void StopSignalTest::SetUp() {
    if (RunsOnWindows() && GetParam() != SIGINT) GTEST_SKIP() << "no such request on Windows";
}

std::string SignalName(const ::testing::TestParamInfo<int>& signal) {
    switch (signal.param) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "Signal" + std::to_string(signal.param);
    }
}

std::chrono::milliseconds StopTime(const Outcome& outcome) {
    // Needs at least one interrupt sent: callers assert InterruptedAt's size first.
    return outcome.Elapsed - outcome.InterruptedAt.back();
}

}  // namespace e2e
