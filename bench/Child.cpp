/*
 * Starts a program through the launcher, reads its output and the launcher's report over two
 * pipes, and turns them into a ChildRun. RunChild prepares environment, arguments and pipes,
 * forks, and polls until the report pipe ends or the patience runs out. Output bytes pass through
 * LineWatch as they come, or through TakeOutputFile after the child is reaped if they went to a
 * file. TakeReport fills in the times and counts and has the last word on Completed. RunInTurn
 * pairs the runs of two programs.
 */
#include "Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "StreamChecksum.h"

extern char** environ;

namespace bench {
namespace {

// A run that hangs is killed after this; none of the figures takes long.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr const char* kSettingPrefix = "VKSIM_";
constexpr const char* kTracePrefix = "VKTRACE_";
// Where the launcher writes its report.
constexpr int kReportDescriptor = 3;

// Copies the bench's variables except those under the two prefixes, then adds the spec's. A
// setting {TUNE_US, 0} becomes VKSIM_TUNE_US=0, while an entry of Environment must carry its full
// name.
std::vector<std::string> ChildEnvironment(const ChildSpec& spec) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, kSettingPrefix, std::strlen(kSettingPrefix)) != 0 &&
            std::strncmp(*variable, kTracePrefix, std::strlen(kTracePrefix)) != 0) {
            variables.emplace_back(*variable);
        }
    }
    for (const auto& [name, value] : spec.Settings) {
        variables.push_back(kSettingPrefix + name + "=" + value);
    }
    for (const auto& [name, value] : spec.Environment) variables.push_back(name + "=" + value);
    return variables;
}

// Everything the child needs is made before the fork: after it, only calls
// that are safe in a child of a forking process. The launcher and the program
// it starts make a process group of their own, to be killed together.
[[noreturn]] void BecomeLauncher(const ChildSpec& spec, int output, int report, char* const* argv,
                                 char* const* envp) {
    // The group's id is the child's pid, which lets RunChild kill the whole group through the
    // negative pid.
    setpgid(0, 0);
    // The copies dup2 makes are not close-on-exec, so they outlive execve while the original pipe
    // ends close by themselves.
    if (dup2(output, STDOUT_FILENO) < 0 || dup2(report, kReportDescriptor) < 0 ||
        chdir(spec.Folder.c_str()) != 0) {
        // _exit leaves alone the exit handlers and unflushed stdio buffers copied from the bench,
        // which exit would run and write a second time.
        _exit(126);
    }
    execve(argv[0], argv, envp);
    _exit(127);
}

// Follows standard output line by line as it arrives.
struct LineWatch {
    const std::string& Mark;
    ChildRun& Run;
    std::string Start;  // the beginning of the line being read, as long as the mark

    // Start carries over between calls, so a line may be split across reads. A line counts at its
    // newline, and lines ended in one chunk share one arrival time. An unfinished last line enters
    // the checksum but not Lines.
    void Take(const char* bytes, std::size_t size, Clock::time_point arrived) {
        Run.OutputChecksum = sim::Checksum(Run.OutputChecksum, bytes, size);
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] != '\n') {
                if (Start.size() < Mark.size()) Start.push_back(bytes[i]);
                continue;
            }
            if (!Run.SawFirstLine) {
                Run.SawFirstLine = true;
                Run.FirstLine = arrived;
            }
            if (!Run.SawMark && !Mark.empty() && Start == Mark) {
                Run.SawMark = true;
                Run.MarkLine = arrived;
            }
            ++Run.Lines;
            Start.clear();
        }
    }
};

// The launcher's line: "<start ns> <end ns> <user us> <system us> <peak kB>
// <voluntary switches> <main thread ns> <status>".
bool TakeReport(const std::string& line, ChildRun& run) {
    long long started = 0, exited = 0, user = 0, system = 0, mainThread = 0;
    long peak = 0, switches = 0;
    int status = 0;
    if (std::sscanf(line.c_str(), "%lld %lld %lld %lld %ld %ld %lld %d", &started, &exited, &user,
                    &system, &peak, &switches, &mainThread, &status) != 8) {
        return false;
    }
    // These points compare with the bench's own only if the launcher counts its nanoseconds from
    // the epoch of Clock.
    run.Started = Clock::time_point(std::chrono::nanoseconds(started));
    run.Exited = Clock::time_point(std::chrono::nanoseconds(exited));
    run.Cpu = std::chrono::microseconds(user + system);
    run.MainThreadCpu = std::chrono::nanoseconds(mainThread);
    run.PeakRssKilobytes = peak;
    run.VoluntarySwitches = switches;
    return mainThread >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One read of a descriptor that poll found ready; false at its end.
template <typename Take>
bool ReadOnce(int descriptor, Take take) {
    char bytes[4096];
    const ssize_t size = read(descriptor, bytes, sizeof bytes);
    const auto arrived = Clock::now();
    // An interrupted read counts as still open, so the caller polls again; any other error is
    // treated like the end.
    if (size < 0) return errno == EINTR;
    if (size == 0) return false;
    take(bytes, static_cast<std::size_t>(size), arrived);
    return true;
}

// What a program wrote into its output file: only counted, not timed.
void TakeOutputFile(const std::string& path, ChildRun& run) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    char bytes[4096];
    for (std::size_t size; (size = std::fread(bytes, 1, sizeof bytes, file)) != 0;) {
        run.OutputChecksum = sim::Checksum(run.OutputChecksum, bytes, size);
        for (std::size_t i = 0; i < size; ++i) run.Lines += bytes[i] == '\n' ? 1 : 0;
    }
    std::fclose(file);
}

}  // namespace

double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double CpuMs(const ChildRun& run) { return std::chrono::duration<double, std::milli>(run.Cpu).count(); }

RunsInTurn RunInTurn(const std::function<ChildRun(const ChildSpec&)>& run, const ChildSpec& program,
                     const ChildSpec& minimal, int pairs) {
    RunsInTurn runs;
    for (int i = 0; i < pairs; ++i) {
        // Pair 0 runs the program first, pair 1 the minimal one, so that an advantage of the first
        // or second place does not fall on one side alone.
        const bool programFirst = i % 2 == 0;
        const ChildRun first = run(programFirst ? program : minimal);
        const ChildRun second = run(programFirst ? minimal : program);
        const ChildRun& ofProgram = programFirst ? first : second;
        const ChildRun& ofMinimal = programFirst ? second : first;
        // One failed run drops the whole pair, so the four vectors stay equally long and an index
        // means the same pair in each. With no completed pair they are empty and SameOutput stays
        // true.
        if (!ofProgram.Completed || !ofMinimal.Completed) continue;
        runs.SameOutput = runs.SameOutput && ofProgram.OutputChecksum == ofMinimal.OutputChecksum;
        runs.Program.push_back(Milliseconds(ofProgram.Started, ofProgram.Exited));
        runs.Minimal.push_back(Milliseconds(ofMinimal.Started, ofMinimal.Exited));
        runs.ProgramCpu.push_back(CpuMs(ofProgram));
        runs.MinimalCpu.push_back(CpuMs(ofMinimal));
    }
    return runs;
}

ChildRun RunChild(const std::string& launcher, const ChildSpec& spec) {
    ChildRun run;
    run.OutputChecksum = sim::kChecksumStart;

    std::vector<std::string> environment = ChildEnvironment(spec);
    std::vector<char*> envp;
    // envp and argv point into the strings of environment and words, so neither vector may change
    // between here and the fork.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {launcher, spec.Program};
    words.insert(words.end(), spec.Arguments.begin(), spec.Arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int output[2];
    int report[2];
    if (pipe2(output, O_CLOEXEC) != 0) return run;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return run;
    }
    const bool toFile = !spec.OutputFile.empty();
    const int outputFile =
        toFile ? open(spec.OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    const auto deadline = Clock::now() + kPatience;
    // An output file that cannot be opened skips the fork and takes the same way out as a failed
    // one.
    const pid_t pid = toFile && outputFile < 0 ? -1 : fork();
    if (pid == 0) {
        BecomeLauncher(spec, toFile ? outputFile : output[1], report[1], argv.data(), envp.data());
    }
    // The bench must drop its write ends, or the pipes would never report their end and the loop
    // would wait for its deadline.
    close(output[1]);
    close(report[1]);
    if (outputFile >= 0) close(outputFile);
    if (pid < 0) {
        close(output[0]);
        close(report[0]);
        return run;
    }

    // Until the launcher's report is in: the program has ended by then.
    LineWatch watch{spec.Mark, run, {}};
    std::string reportLine;
    bool outputOpen = true;
    bool reportOpen = true;
    bool killed = false;
    while (reportOpen) {
        // Worked out anew on each pass, so that steady output cannot stretch the patience.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // poll ignores a negative descriptor, so an output pipe that has ended does not wake the
        // loop again and again. With an output file that happens early, as execve closes the
        // pipe's last write end.
        pollfd ready[] = {{outputOpen ? output[0] : -1, POLLIN, 0}, {report[0], POLLIN, 0}};
        const int events = poll(ready, 2, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (events == 0) {
            kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        if (events < 0) continue;  // a signal; poll again
        if (ready[0].revents != 0) {
            outputOpen = ReadOnce(
                output[0], [&](const char* bytes, std::size_t size, Clock::time_point arrived) {
                    watch.Take(bytes, size, arrived);
                });
        }
        if (ready[1].revents != 0) {
            reportOpen =
                ReadOnce(report[0], [&](const char* bytes, std::size_t size, Clock::time_point) {
                    reportLine.append(bytes, size);
                });
        }
    }
    close(output[0]);
    close(report[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return run;
    }
    if (toFile) TakeOutputFile(spec.OutputFile, run);
    // TakeReport comes last in the chain: after a kill or a failed exit it is not called, and the
    // times stay at their defaults.
    run.Completed =
        !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0 && TakeReport(reportLine, run);
    return run;
}

}  // namespace bench
