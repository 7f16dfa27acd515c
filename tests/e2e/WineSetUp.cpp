// The builds under test and Wine's set-up: where the programs and libraries
// are (a Windows build's, run through Wine, in a Windows leg), a path as the
// program names it, and what Wine adds to a run.
#include <atomic>
#include <cstdlib>

#include "HarnessParts.h"

namespace e2e {
namespace fs = std::filesystem;

namespace {

// Where the build put things. With RADIO_TEST_WINDOWS_BUILD naming the folder
// of a Windows build, its programs and libraries run instead, through Wine.
fs::path WindowsBuild() {
    const char* folder = std::getenv("RADIO_TEST_WINDOWS_BUILD");
    return folder != nullptr ? folder : "";
}

// A run of the Linux build's programs in a Windows leg (Run::LinuxBuild);
// read by runs that a test starts on several threads at once.
std::atomic<bool> linuxBuildRun{false};

}  // namespace

fs::path BinDir() { return RunsOnWindows() ? WindowsBuild() / "bin" : fs::path(RADIO_TEST_BIN_DIR); }
fs::path FixtureDir() {
    return RunsOnWindows() ? WindowsBuild() / "fixtures" : fs::path(RADIO_TEST_FIXTURE_DIR);
}
// Every run of a Windows leg in its own folders, the Linux build's runs too.
fs::path RunDir() {
    return WineLeg() ? fs::path(RADIO_TEST_RUN_DIR) / ("wine-" + WindowsBuild().filename().string())
                           : fs::path(RADIO_TEST_RUN_DIR);
}
fs::path TraceDir() { return RunsOnWindows() ? WindowsBuild() / "trace" : fs::path(RADIO_TEST_TRACE_DIR); }
fs::path TraceFaultsDir() {
    return RunsOnWindows() ? WindowsBuild() / "trace-faults" : fs::path(RADIO_TEST_TRACE_FAULTS_DIR);
}
std::string ExeSuffix() { return RunsOnWindows() ? ".exe" : ""; }

LinuxBuildScope::LinuxBuildScope(bool linux) { linuxBuildRun = linux; }
LinuxBuildScope::~LinuxBuildScope() { linuxBuildRun = false; }

bool WineLeg() { return !WindowsBuild().empty(); }

bool RunsOnWindows() { return WineLeg() && !linuxBuildRun; }

std::string LibraryFileOf(const std::string& program) {
    return program == "stepsweep" ? "vkq250api.dll" : "vkq210api.dll";
}

fs::path BuiltLibrary(const std::string& program) { return BinDir() / LibraryFileOf(program); }

std::string ProgramPath(const fs::path& path) {
    if (!RunsOnWindows()) return path.string();
    std::string windows = "Z:" + path.string();
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

void AddWineEnvironment(std::vector<std::string>& environment) {
    if (!RunsOnWindows()) return;
    // Quiet and unattended: no debug output, no prompt to install
    // components, one prefix made before the first case.
    if (std::getenv("WINEPREFIX") == nullptr) environment.push_back("WINEPREFIX=" RADIO_TEST_WINE_PREFIX);
    environment.push_back("WINEDEBUG=-all");
    environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
}

std::string Normalised(std::string text) {
    if (!RunsOnWindows()) return text;
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        plain += text[at];
    }
    return plain;
}

// Only Wine's own lines ("wine client error:" when its server went away,
// "wine: ShellExecuteEx failed" when a loaded machine kept it from starting
// the program, at times as "Application could not be started, ..." and
// "ShellExecuteEx failed: ..." on standard output), or a failure with no word
// at all, which no program of ours ends with. A fault of the program fails
// the same way again and is judged then.
bool DroppedByWine(const Outcome& outcome) {
    if (!RunsOnWindows()) return false;
    if (outcome.Errors.empty() && outcome.Output.empty()) return outcome.ExitCode != 0 && !outcome.TimedOut;
    const auto winesOwn = [](const std::string& text) {
        for (const std::string& line : SplitLines(text)) {
            if (!line.empty() && line.rfind("wine client error:", 0) != 0 && line.rfind("wine: ShellExecuteEx failed", 0) != 0 &&
                line.rfind("ShellExecuteEx failed", 0) != 0 &&
                line.rfind("Application could not be started, or no application associated", 0) != 0) {
                return false;
            }
        }
        return true;
    };
    return winesOwn(outcome.Output) && winesOwn(outcome.Errors);
}

}  // namespace e2e
