// Runs a built program in a folder of its own and collects what it left
// (Harness.h): lays the run out, starts the program with the run's
// environment, sends its interrupts, reads its output through a pipe when
// asked, and gathers its exit code, output, journal and trace.
#include "HarnessParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;

namespace {

std::string Sanitised(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == ' ') c = '_';
    }
    return name;
}

// A fresh, empty folder named after the running test.
fs::path RunFolder(const std::string& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder =
        RunDir() / Sanitised(info->test_suite_name()) / Sanitised(info->name() + suffix);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

bool HasLineStartingWith(const std::string& text, const std::string& start) {
    for (const std::string& line : SplitLines(text)) {
        if (line.rfind(start, 0) == 0) return true;
    }
    return false;
}

// The names of the files in the folder, a line each.
std::string NamesIn(const fs::path& folder) {
    std::string names;
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
        names += entry.path().filename().string() + "\n";
    }
    return names;
}

// The environment of the program: ours without any VKSIM_ or VKTRACE_
// setting, plus the run's.
std::vector<std::string> Environment(const Run& run, const fs::path& folder) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "VKSIM_", 6) != 0 && std::strncmp(*variable, "VKTRACE_", 8) != 0) {
            environment.emplace_back(*variable);
        }
    }
    AddWineEnvironment(environment);
    // A later setting of the same name takes the place of an earlier one,
    // and a run's own journal the place of the usual one.
    const auto inFolder = [&](const std::string& value) {
        const std::string start = std::string(kRunFolder) + "/";
        return value.rfind(start, 0) == 0 ? ProgramPath(folder / value.substr(start.size())) : value;
    };
    std::map<std::string, std::string> settings = {{"JOURNAL", (folder / "journal.txt").string()}};
    for (const auto& [name, value] : run.Settings) settings[name] = inFolder(value);
    for (const auto& [name, value] : settings) environment.push_back("VKSIM_" + name + "=" + value);
    std::map<std::string, std::string> variables;
    if (run.Traced) {
        variables["VKTRACE_JOURNAL"] = ProgramPath(folder / "trace.txt");
        if (!run.Library.empty()) {
            variables["VKTRACE_LIBRARY"] = ProgramPath(folder / "maker" / LibraryFileOf(run.Program));
        }
    }
    for (const auto& [name, value] : run.Environment) variables[name] = inFolder(value);
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    return environment;
}

// The read end of the pipe that is the program's standard output, read
// without blocking so that the wait loop goes on and the program never waits
// on a full pipe.
class OutputPipe {
public:
    OutputPipe(std::chrono::steady_clock::time_point started, std::size_t closeAfterLines)
        : started_(started), closeAfterLines_(closeAfterLines) {}
    ~OutputPipe() { Close(); }
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // The program's end, or -1 when the pipe could not be made.
    int Open() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        fd_ = ends[0];
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        return ends[1];
    }

    // Waits up to `timeout` for output, then reads all there is.
    void Wait(std::chrono::milliseconds timeout) {
        if (fd_ < 0) {
            std::this_thread::sleep_for(timeout);
            return;
        }
        pollfd ready{fd_, POLLIN, 0};
        poll(&ready, 1, static_cast<int>(timeout.count()));
        Drain();
    }

    // Reads until the pipe is empty. The end of the output is its end of
    // file or, since Wine may keep a copy of the pipe open in another
    // process, what is left once the program has exited.
    void Drain() {
        char buffer[65536];
        while (fd_ >= 0) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got == 0 || errno != EAGAIN) Close();
                return;
            }
            const auto at = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - started_);
            chunks_.emplace_back(at, std::string(buffer, static_cast<std::size_t>(got)));
            text_.append(buffer, static_cast<std::size_t>(got));
            if (closeAfterLines_ > 0 &&
                static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) >= closeAfterLines_) {
                Close();
            }
        }
    }

    const std::string& Text() const { return text_; }
    std::vector<std::pair<std::chrono::microseconds, std::string>>& Chunks() { return chunks_; }

private:
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    std::chrono::steady_clock::time_point started_;
    std::size_t closeAfterLines_;
    int fd_ = -1;
    std::string text_;
    std::vector<std::pair<std::chrono::microseconds, std::string>> chunks_;
};

// The program alone in a folder of its own under the run's, with the chosen
// library beside it; returns the program's path. vktrace loads no library:
// it runs from the build, as from a package, and its megabytes are not
// copied into every run's folder.
fs::path LayOutRun(const Run& run, const fs::path& folder) {
    const fs::path programFolder = folder / run.ProgramFolder;
    fs::create_directories(programFolder);
    const std::string executable = run.Program + ExeSuffix();
    if (run.Program == "vktrace") {
        if (run.Prepare) run.Prepare(folder);
        return BinDir() / executable;
    }
    fs::copy_file(BinDir() / executable, programFolder / executable);
    const std::string libraryFile = LibraryFileOf(run.Program);
    // Traced, the tracer takes the library's place, and the library goes
    // where VKTRACE_LIBRARY names it.
    const fs::path libraryFolder = run.Traced ? folder / "maker" : programFolder;
    if (run.Traced) {
        fs::create_directories(libraryFolder);
        fs::copy_file((run.WriteFaults ? TraceFaultsDir() : TraceDir()) / libraryFile, programFolder / libraryFile);
    }
    if (run.Library == kDefaultLibrary) {
        fs::copy_file(BuiltLibrary(run.Program), libraryFolder / libraryFile);
    } else if (!run.Library.empty()) {
        fs::copy_file(FixtureDir() / run.Library / libraryFile, libraryFolder / libraryFile);
    }
    if (run.Prepare) run.Prepare(folder);
    return programFolder / executable;
}

// The command that sets the run's settings script as a user does, then
// starts the program: sh sources it; under Wine cmd.exe calls it, from a
// batch file of the run's that starts the program after it.
std::vector<std::string> ScriptedStart(const Run& run, const fs::path& folder, const fs::path& program) {
    const fs::path script = folder / run.SettingsScript;
    if (!RunsOnWindows()) {
        std::vector<std::string> arguments = {"/bin/sh", "-c", ". \"$1\" && shift && exec \"$@\"", "sh",
                                              script.string(), program.string()};
        arguments.insert(arguments.end(), run.Arguments.begin(), run.Arguments.end());
        return arguments;
    }
    std::string batch = "@echo off\r\ncall \"" + ProgramPath(script) + "\"\r\n\"" + ProgramPath(program) + "\"";
    for (const std::string& argument : run.Arguments) batch += " " + argument;
    std::ofstream(folder / "run.cmd", std::ios::binary) << batch << "\r\n";
    return {"wine", "cmd", "/c", ProgramPath(folder / "run.cmd")};
}

// Starts the program in the run's folder, its standard output into the pipe's
// end when there is one, else into stdout.txt; returns the child's process id.
pid_t StartProgram(const Run& run, const fs::path& folder, const fs::path& program, int pipeEnd) {
    std::vector<std::string> arguments;
    if (!run.SettingsScript.empty()) {
        arguments = ScriptedStart(run, folder, program);
    } else {
        if (RunsOnWindows()) arguments.push_back("wine");
        arguments.push_back(program.string());
        arguments.insert(arguments.end(), run.Arguments.begin(), run.Arguments.end());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = Environment(run, folder);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string outPath = (folder / "stdout.txt").string();
    const std::string errPath = (folder / "stderr.txt").string();

    const pid_t child = fork();
    if (child == 0) {
        // A group of its own, as a terminal's foreground job: an interrupt
        // reaches every process of the run (Wine may start more than one).
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        const int out = pipeEnd >= 0 ? pipeEnd : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const fs::path& workingFolder = run.WorkingFolder.empty() ? folder : run.WorkingFolder;
        if (in < 0 || out < 0 || err < 0 || chdir(workingFolder.c_str()) != 0) _exit(126);
        if (run.FileSizeLimit != 0) {
            const rlimit limit{run.FileSizeLimit, run.FileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (run.ThreadRoom >= 0) {
            constexpr rlim_t kStack = rlim_t{1} << 30;
            const rlim_t room = kStack * static_cast<rlim_t>(run.ThreadRoom) + kStack / 2;
            const rlimit space{room, room};
            rlimit stack{};
            if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_max < kStack) _exit(126);
            stack.rlim_cur = kStack;
            if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
        }
        if (run.AddressSpaceLimit != 0) {
            const rlimit limit{run.AddressSpaceLimit, run.AddressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const int closed : run.ClosedStreams) close(closed);
        for (const int ignored : run.IgnoredSignals) std::signal(ignored, SIG_IGN);
        if (!RunsOnWindows()) {
            execve(argv[0], argv.data(), envp.data());
        } else {
            // Wine is found on PATH.
            environ = envp.data();
            execvp(argv[0], argv.data());
        }
        _exit(127);
    }
    // Also here, so that no interrupt can come before the child has moved.
    setpgid(child, child);
    return child;
}

// Waits for the program to end: sends each interrupt once its line has been
// seen and its delay has passed, and kills the program at the run's timeout.
// Returns the program's wait status.
int Supervise(const Run& run, pid_t child, OutputPipe& output,
              std::chrono::steady_clock::time_point started, Outcome& outcome) {
    const fs::path outPath = outcome.Folder / "stdout.txt";
    const fs::path journalPath = outcome.Folder / "journal.txt";
    const auto outputSoFar = [&] { return run.ThroughPipe ? output.Text() : ReadFile(outPath); };
    int status = 0;
    const auto deadline = started + run.Timeout;
    std::size_t interruptsSent = 0;
    auto lineSeenAt = started;
    bool lineSeen = false;
    while (waitpid(child, &status, WNOHANG) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline) {
            outcome.TimedOut = true;
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        if (interruptsSent < run.Interrupts.size()) {
            const Interrupt& next = run.Interrupts[interruptsSent];
            const std::string watched = next.InJournal  ? ReadFile(journalPath)
                                        : next.InFolder ? NamesIn(outcome.Folder)
                                                        : outputSoFar();
            if (!lineSeen && (next.AfterLine.empty() || HasLineStartingWith(Normalised(watched), next.AfterLine))) {
                lineSeen = true;
                lineSeenAt = now;
            }
            if (lineSeen && now >= lineSeenAt + next.Delay) {
                if (next.Action) {
                    next.Action();
                } else {
                    kill(next.ProgramOnly ? child : -child, next.Signal);
                }
                outcome.InterruptedAt.push_back(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - started));
                ++interruptsSent;
                lineSeen = false;
            }
        }
        output.Wait(std::chrono::milliseconds(1));
    }
    outcome.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    return status;
}

// What the run left: its exit code, output, journal and trace.
void CollectResults(const Run& run, OutputPipe& output, int status, Outcome& outcome) {
    const fs::path& folder = outcome.Folder;
    const fs::path outPath = folder / "stdout.txt";
    output.Drain();
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (run.ThroughPipe) {
        std::ofstream(outPath, std::ios::binary) << output.Text();
        outcome.Chunks = std::move(output.Chunks());
    }
    outcome.Output = Normalised(ReadFile(outPath));
    outcome.Errors = Normalised(ReadFile(folder / "stderr.txt"));
    outcome.Lines = SplitLines(outcome.Output);
    outcome.Calls = ParseJournal(ReadFile(folder / "journal.txt"));
    outcome.Trace = ReadFile(folder / "trace.txt");
}

Outcome RunOnce(const Run& run) {
    Outcome outcome;
    outcome.Folder = RunFolder(run.FolderSuffix);
    const fs::path program = LayOutRun(run, outcome.Folder);

    const auto started = std::chrono::steady_clock::now();
    OutputPipe output(started, run.CloseAfterLines);
    const int pipeEnd = run.ThroughPipe ? output.Open() : -1;
    if (run.ThroughPipe && pipeEnd < 0) {
        ADD_FAILURE() << "no pipe for the program's output: " << std::strerror(errno);
        return outcome;
    }
    const pid_t child = StartProgram(run, outcome.Folder, program, pipeEnd);
    if (pipeEnd >= 0) close(pipeEnd);
    const int status = Supervise(run, child, output, started, outcome);
    CollectResults(run, output, status, outcome);
    return outcome;
}

}  // namespace

// A run that Wine dropped is Wine's failure, not the program's: it runs once
// more, with a note.
Outcome RunProgram(const Run& run) {
    const LinuxBuildScope scope(run.LinuxBuild);
    Outcome outcome = RunOnce(run);
    if (DroppedByWine(outcome)) {
        const std::vector<std::string> said = SplitLines(outcome.Errors.empty() ? outcome.Output : outcome.Errors);
        std::cerr << "note: Wine dropped the run before it began (" << (said.empty() ? "" : said.front())
                  << "); it runs again\n";
        outcome = RunOnce(run);
    }
    return outcome;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace e2e
