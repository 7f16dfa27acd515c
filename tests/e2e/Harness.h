// Runs a built program against a simulated library, in a folder of its own,
// and collects what it wrote, its exit code and the library's call journal.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// One journal line: "Name arg arg ... -> result", or "@Event detail ...".
struct JournalEntry {
    std::string Name;
    std::vector<std::string> Arguments;
    std::string Result;
};
using Journal = std::vector<JournalEntry>;

inline constexpr const char* kDefaultLibrary = "<simulator>";

// A signal sent to the program once it has written a line that begins with
// the given text (or the library has journaled one), after a delay.
struct Interrupt {
    std::string AfterLine;
    int Signal;
    std::chrono::milliseconds Delay{0};
    bool InJournal = false;  // AfterLine is looked for in the journal
};

struct Run {
    std::string Program;  // "tablesweep", "stepsweep" or "ifrecord"
    // What stands beside the program under the library's file name: the
    // simulated library (default), a fixture library by name, or nothing ("").
    std::string Library = kDefaultLibrary;
    // Simulator settings, names without the VKSIM_ prefix.
    std::vector<std::pair<std::string, std::string>> Settings;
    std::chrono::seconds Timeout{60};
    // Where the program and its library stand, below the folder the program
    // runs in; "" is that folder itself.
    std::string ProgramFolder;
    std::vector<Interrupt> Interrupts;
    // Called in the run folder before the program starts (to plant files).
    std::function<void(const std::filesystem::path& folder)> Prepare;
    // Standard output a pipe that the harness reads as the program writes,
    // in place of a file.
    bool ThroughPipe = false;
    // With ThroughPipe: the harness closes its end of the pipe once it has
    // read this many whole lines; 0 reads to the end.
    std::size_t CloseAfterLines = 0;
    // Through the tracer: it stands beside the program under the library's
    // file name, the chosen library (if any) in the run folder's maker/,
    // named by VKTRACE_LIBRARY; the trace goes to trace.txt.
    bool Traced = false;
    // More variables for the program, e.g. VKTRACE_LIBRARY; each takes the
    // place of the harness's own of the same name.
    std::vector<std::pair<std::string, std::string>> Environment;
    // In a Windows leg, the Linux build's program and libraries in place of
    // the leg's, run directly.
    bool LinuxBuild = false;
};

struct Outcome {
    int ExitCode = -1;
    bool TimedOut = false;
    std::string Output;               // standard output as written
    std::string Errors;               // standard error
    std::vector<std::string> Lines;   // standard output by line, line ends removed
    Journal Calls;
    std::string Trace;                // the tracer's trace.txt, as written
    std::filesystem::path Folder;     // where the program ran
    std::chrono::milliseconds Elapsed{0};
    // When each interrupt was sent, from the start; as many as were sent.
    std::vector<std::chrono::milliseconds> InterruptedAt;
    // With ThroughPipe: each read from the pipe as it came, with its time
    // from the start.
    std::vector<std::pair<std::chrono::microseconds, std::string>> Chunks;
};

// Whether the programs under test are a Windows build, run through Wine;
// not during a run of the Linux build in a Windows leg.
bool RunsOnWindows();
// Whether the tests run in a Windows leg.
bool WineLeg();

// A file's bytes as they are; empty when there is none.
std::string ReadFile(const std::filesystem::path& path);

// The library file that a program loads.
std::string LibraryFileOf(const std::string& program);

// The simulated library that a program loads, as built.
std::filesystem::path BuiltLibrary(const std::string& program);

// A full path as the program under test names it: under Wine, on drive Z:.
std::string ProgramPath(const std::filesystem::path& path);

Outcome RunProgram(const Run& run);

// The names of the journal's entries, in order; events (names with "@") only
// when asked for.
std::vector<std::string> Names(const Journal& journal, bool withEvents = false);
// The entries with this name.
Journal CallsNamed(const Journal& journal, const std::string& name);
// The names from the first entry called `from` on, calls only.
std::vector<std::string> NamesFrom(const Journal& journal, const std::string& from);

// The lines a run writes around the work phase, for building expectations.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts);

}  // namespace e2e
