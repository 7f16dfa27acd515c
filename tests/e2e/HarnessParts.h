// What the parts of the end-to-end harness (Harness.h) share among
// themselves: the runner (Runner.cpp), the Wine set-up and the builds under
// test (WineSetUp.cpp), the journal parser (JournalParser.cpp); the FIFO
// reader is FifoReader.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"

namespace e2e {

// Where the build under test put things: a Windows build's, through Wine,
// when RADIO_TEST_WINDOWS_BUILD names its folder.
std::filesystem::path BinDir();
std::filesystem::path FixtureDir();
std::filesystem::path RunDir();
std::filesystem::path TraceDir();
std::filesystem::path TraceFaultsDir();
std::string ExeSuffix();

// Runs the Linux build's programs in a Windows leg (Run::LinuxBuild) while it lives.
class LinuxBuildScope {
public:
    explicit LinuxBuildScope(bool linux);
    ~LinuxBuildScope();
    LinuxBuildScope(const LinuxBuildScope&) = delete;
    LinuxBuildScope& operator=(const LinuxBuildScope&) = delete;
};

// Wine's variables for a program run through it: quiet and unattended.
void AddWineEnvironment(std::vector<std::string>& environment);
// The Windows text stream writes a carriage return before each line feed;
// that is the platform's, and nothing else may differ.
std::string Normalised(std::string text);
// Whether Wine's server dropped the run before the program wrote a thing.
bool DroppedByWine(const Outcome& outcome);

std::vector<std::string> SplitLines(const std::string& text);
Journal ParseJournal(const std::string& text);

}  // namespace e2e
