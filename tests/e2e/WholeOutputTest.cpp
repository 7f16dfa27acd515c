// vktrace's -o is written whole or not at all: under a temporary name beside
// the file, renamed over it when done. A stop signal while it is written, a
// write beyond the file-size limit, or a file that another run is writing
// leaves the file as it was and no temporary beside it, with one line on
// standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/stat.h>

#include "Expectations.h"
#include "Harness.h"
#include "TraceLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kTrace =
    "0.000209 T20005 | @Loaded /opt/vk-q210/vkq210api.dll\n"
    "0.000248 T20005 | OpenRadioDevice 0 -> 7 | 6.4us\n"
    "0.050000 T20005 | CloseRadioDevice 7 -> 1 | 23.6us\n";
const std::string kAsItWas = "the user's file, as it was\n";

// Whether the file holds what the user had there (not printed whole when it
// holds a long output instead).
::testing::AssertionResult AsItWas(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    if (bytes == kAsItWas) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " holds " << bytes.size() << " bytes: "
                                         << bytes.substr(0, 100);
}

// The names in the folder that are a temporary of vktrace's beside `name`.
std::vector<std::string> TemporariesOf(const fs::path& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("." + name + ".", 0) == 0) found.push_back(file);
    }
    return found;
}

// vktrace run in its own folder, where t.txt holds the trace and out.json
// the user's file as it was.
Run Vktrace(const std::string& trace, std::vector<std::string> arguments) {
    return {.Program = "vktrace",
            .Library = "",
            .Prepare =
                [trace](const fs::path& folder) {
                    std::ofstream(folder / "t.txt", std::ios::binary) << trace;
                    std::ofstream(folder / "out.json", std::ios::binary) << kAsItWas;
                },
            .Arguments = std::move(arguments)};
}

// Stopped while it writes the Trace Event file of a long trace (the signal
// sent once the temporary is there): the file as it was, no temporary, one
// line, and the end that the signal gives.
using StoppedOutput = StopSignalTest;

TEST_P(StoppedOutput, LeavesTheFileAsItWasAndNoTemporary) {
    e2e::Run run = Vktrace(Padded(kTrace, 40'000'000), {"events", "t.txt", "-o", "out.json"});
    run.Interrupts = {{.AfterLine = ".out.json.", .Signal = GetParam(), .InFolder = true}};
    const Outcome stopped = RunProgram(run);

    EXPECT_FALSE(stopped.TimedOut);
    ASSERT_EQ(stopped.InterruptedAt.size(), 1u);
    EXPECT_EQ(stopped.Errors, "vktrace: interrupted; nothing written to out.json\n");
    // On Windows, the end of a process by Ctrl-C.
    EXPECT_EQ(stopped.ExitCode, RunsOnWindows() ? 0xC000013A & 0xff : 128 + GetParam());
    EXPECT_TRUE(AsItWas(stopped.Folder / "out.json"));
    EXPECT_EQ(TemporariesOf(stopped.Folder, "out.json"), std::vector<std::string>{});
    fs::remove(stopped.Folder / "t.txt");
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedOutput, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalName);

// A write beyond the file-size limit is refused in one line, exit 2, to -o
// (the file as it was) and to standard output alike.
TEST(WholeOutput, AWriteBeyondTheFileSizeLimitIsRefusedInOneLine) {
    if (RunsOnWindows()) GTEST_SKIP() << "a file-size limit is POSIX's; Windows has none to raise";
    const std::string trace = Padded(kTrace, 200'000);  // some 800 kB of events
    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "-o" : "standard output");
        e2e::Run run = Vktrace(trace, toFile ? std::vector<std::string>{"events", "t.txt", "-o", "out.json"}
                                        : std::vector<std::string>{"events", "t.txt"});
        run.FileSizeLimit = 100'000;
        run.FolderSuffix = toFile ? "" : ".stdout";
        const Outcome refused = RunProgram(run);
        EXPECT_EQ(refused.ExitCode, 2);
        EXPECT_EQ(refused.Errors, toFile ? "vktrace: can't write out.json: File too large\n"
                                         : "vktrace: can't write the standard output: File too large\n");
        if (toFile) {
            EXPECT_TRUE(AsItWas(refused.Folder / "out.json"));
            EXPECT_EQ(TemporariesOf(refused.Folder, "out.json"), std::vector<std::string>{});
        }
    }
}

// A trace that the tracer is writing (during a slow block scan) is no file
// for -o: refused, and the trace stays the tracer's, whole to its end.
TEST(WholeOutput, AFileThatAnotherRunWritesIsRefusedAndStaysWhole) {
    fs::path tracing;
    Outcome refused;
    const Outcome traced = RunProgram(
        {.Program = "tablesweep",
         .Settings = {{"SCAN_SLOT_US", "100000"}},
         .Interrupts = {{.AfterLine = "Freq: ",
                         .Action =
                             [&] {
                                 std::ofstream(tracing / "t.txt", std::ios::binary) << kTrace;
                                 refused = RunProgram({.Program = "vktrace",
                                                       .Library = "",
                                                       .FolderSuffix = ".vktrace",
                                                       .WorkingFolder = tracing,
                                                       .Arguments = {"summary", "t.txt", "-o", "trace.txt"}});
                             }},
                        {.Signal = SIGINT}},
         .Prepare = [&](const fs::path& folder) { tracing = folder; },
         .Traced = true});

    ExpectOrderlyEnd(traced);
    ASSERT_EQ(traced.InterruptedAt.size(), 2u);
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_EQ(refused.Errors, "vktrace: can't write trace.txt: another run writes it\n");
    const std::vector<TraceLine> lines = ParseTrace(traced.Trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().Journal, "@Unloaded");
    EXPECT_EQ(TemporariesOf(tracing, "trace.txt"), std::vector<std::string>{});
}

// Done, the file is replaced whole: through a link, the file it names, the
// link kept; the file keeps its permissions.
TEST(WholeOutput, ReplacesTheFileThroughALinkKeepingTheLinkAndTheFilesPermissions) {
    e2e::Run run = Vktrace(kTrace, {"summary", "t.txt", "-o", "link.json"});
    const auto plant = run.Prepare;
    run.Prepare = [plant](const fs::path& folder) {
        plant(folder);
        fs::create_symlink("out.json", folder / "link.json");
        fs::permissions(folder / "out.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    };
    const Outcome written = RunProgram(run);

    EXPECT_EQ(written.ExitCode, 0) << written.Errors;
    EXPECT_EQ(written.Errors, "");
    EXPECT_TRUE(fs::is_symlink(written.Folder / "link.json"));
    const std::string summary = ReadFile(written.Folder / "out.json");
    EXPECT_NE(summary.find("CloseRadioDevice"), std::string::npos) << summary;
    if (!RunsOnWindows()) {
        EXPECT_EQ(fs::status(written.Folder / "out.json").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    EXPECT_EQ(TemporariesOf(written.Folder, "out.json"), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e
