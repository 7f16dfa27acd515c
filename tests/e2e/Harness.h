// Runs a built program against a simulated library, in a folder of its own,
// and collects what it wrote, its exit code and the library's call journal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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
// At the start of a setting's or variable's value, e.g. "<run folder>/x/y":
// the run's folder, and the whole value a path as the program names it.
inline constexpr const char* kRunFolder = "<run folder>";

// A signal sent to the program once it has written a line that begins with
// the given text (or the library has journaled one), after a delay; with no
// text, the delay counts from the start.
struct Interrupt {
    std::string AfterLine;
    int Signal;
    std::chrono::milliseconds Delay{0};
    bool InJournal = false;  // AfterLine is looked for in the journal
    // AfterLine is the start of the name of a file in the run's folder, looked
    // for as the program runs (a temporary it writes).
    bool InFolder = false;
    // Done at that moment in place of the signal (e.g. a second run), while
    // the program goes on.
    std::function<void()> Action = {};
    // The signal to the program's own process alone, not its group: a
    // SIGKILL to the group would also end the services Wine started in it,
    // and the next run to start them again would lend them its streams.
    bool ProgramOnly = false;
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
    // With Traced: the tracer's build for the tests (trace-faults/), whose
    // n-th write VKTRACE_WRITE_FAULT="<n> fail" or "<n> short" makes fail or
    // fall short.
    bool WriteFaults = false;
    // More variables for the program, e.g. VKTRACE_LIBRARY; each takes the
    // place of the harness's own of the same name.
    std::vector<std::pair<std::string, std::string>> Environment;
    // The program's limit on the size of a file it writes (RLIMIT_FSIZE), in
    // bytes; 0 for none.
    std::uint64_t FileSizeLimit = 0;
    // The program's limit on its address space (RLIMIT_AS), in bytes; 0 for
    // none. Not under Wine or a sanitizer, which need more than they use.
    std::uint64_t AddressSpaceLimit = 0;
    // Another run of the same test: its folder is the test's with this
    // suffix, and the first run's is left alone.
    std::string FolderSuffix;
    // Where the program runs, when not in its own folder (e.g. in another
    // run's); the journal and the outputs stay in its own.
    std::filesystem::path WorkingFolder;
    // In a Windows leg, the Linux build's program and libraries in place of
    // the leg's, run directly.
    bool LinuxBuild = false;
    // The program's command-line arguments.
    std::vector<std::string> Arguments;
    // A file in the run's folder that sets variables as a user sets them
    // before starting the program: sourced by sh, or under Wine called by
    // cmd.exe, which then starts the program.
    std::string SettingsScript;
    // Standard streams (0, 1, 2) the program starts without, as after `>&-`.
    std::vector<int> ClosedStreams;
    // Signals the program starts with ignored, as under nohup.
    std::vector<int> IgnoredSignals;
    // Room for only this many threads beside the program's own, so that the
    // next one can't start: each new thread's stack made 1 GiB (RLIMIT_STACK,
    // which the C library takes for it), and the address space (RLIMIT_AS)
    // that many stacks and half a stack for all else. -1 for no limit. Not
    // for sanitized builds, which reserve far more address space, nor Wine.
    int ThreadRoom = -1;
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

// A build under AddressSanitizer or ThreadSanitizer, whose runs are some
// times slower and which reserves terabytes of address space at the start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A file's bytes as they are; empty when there is none.
std::string ReadFile(const std::filesystem::path& path);

// The library file that a program loads.
std::string LibraryFileOf(const std::string& program);

// The simulated library that a program loads, as built.
std::filesystem::path BuiltLibrary(const std::string& program);

// A full path as the program under test names it: under Wine, on drive Z:.
std::string ProgramPath(const std::filesystem::path& path);

Outcome RunProgram(const Run& run);

// The journal in a file, parsed.
Journal ReadJournal(const std::filesystem::path& path);

// A reader at the far end of a FIFO that it plants, in a process of its own,
// copying what comes through into a file.
class FifoReader {
public:
    FifoReader() = default;
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    ~FifoReader();

    void Plant(const std::filesystem::path& fifo, const std::filesystem::path& copy);
    // What came through, once the program's writer has gone.
    std::string Received();

private:
    std::filesystem::path fifo_;
    std::filesystem::path copy_;
    int reader_ = 0;
    int holder_ = -1;
};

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
