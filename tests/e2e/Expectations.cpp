#include "Expectations.h"

#include <gtest/gtest.h>

namespace e2e {

std::vector<std::string> Rendered(const Journal& journal) {
    std::vector<std::string> lines;
    for (const JournalEntry& entry : journal) {
        if (entry.Name.rfind('@', 0) == 0) continue;
        std::string line = entry.Name;
        for (const std::string& argument : entry.Arguments) line += " " + argument;
        lines.push_back(line + " -> " + entry.Result);
    }
    return lines;
}

void ExpectOrderlyEnd(const Outcome& outcome) {
    EXPECT_FALSE(outcome.TimedOut) << "the program did not end in time";
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Errors, "") << "nothing may go to standard error";
    if (!outcome.Output.empty()) {
        EXPECT_EQ(outcome.Output.back(), '\n') << "the last line is cut";
    }
}

}  // namespace e2e
