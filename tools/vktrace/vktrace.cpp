// vktrace: reads a trace of the tracer with the replay's own reader and
// summarises it, exports it, turns it into the simulator's settings or
// compares it with another. The command line is read here, once, for every
// subcommand; each subcommand is a file of its own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Arguments.h"
#include "Diff.h"
#include "Escape.h"
#include "Events.h"
#include "Load.h"
#include "FileUse.h"
#include "SimulatorSettings.h"
#include "Summary.h"
#include "Timeline.h"
#include "WholeOutput.h"

namespace {

struct Invocation {
    std::vector<std::string> Files;
    std::vector<std::unique_ptr<LoadedTrace>> Traces;
    std::unique_ptr<StreamedTrace> Streamed;
    std::unique_ptr<RunSummaries> Summarised;
    std::unique_ptr<Timeline> Timelined;
    // --run: of each file, from 1; one given names each file's run.
    std::vector<std::size_t> RunsNamed;
    bool Cmd = false;
    double TimeTolerance = kDefaultTimeTolerance;
    std::FILE* Out = stdout;
};

// The traces kept whole, each the run --run names (the first by default).
bool Load(Invocation& run) {
    for (std::size_t i = 0; i < run.Files.size(); ++i) {
        const std::vector<std::size_t>& named = run.RunsNamed;
        const std::size_t which = named.empty() ? 0 : named[named.size() == 1 ? 0 : i] - 1;
        run.Traces.push_back(std::make_unique<LoadedTrace>());
        if (!LoadTrace(run.Files[i], which, *run.Traces.back())) return false;
    }
    return true;
}

struct Command {
    std::string_view Name;
    std::size_t Traces;        // operands it takes
    std::string_view Options;  // those it takes beside -o, between spaces
    std::size_t RunsNamed;     // how many times it takes --run
    // Its part of the usage: what follows "vktrace " on its line, and what
    // it does, as the list of subcommands has it.
    std::string_view Synopsis;
    std::string_view Does;
    // Takes the traces, or refuses them, before anything is written...
    bool (*Read)(Invocation&);
    // ...then writes to run.Out.
    int (*Write)(Invocation&);
};

constexpr Command kCommands[] = {
    {"summary", 1, "", 0, "summary TRACE [-o FILE]",
     "  summary   where the time went: per thread and entry point the calls,\n"
     "            failures and durations; the block scan's fill; the stream;\n"
     "            what departed from the entry points' contract; run by run\n",
     [](Invocation& run) {
         run.Streamed = std::make_unique<StreamedTrace>(run.Files[0]);
         run.Summarised = std::make_unique<RunSummaries>(run.Files[0]);
         return run.Streamed->Check(run.Summarised.get());
     },
     [](Invocation& run) {
         run.Summarised->Print(run.Out, run.Streamed->Runs());
         return 0;
     }},
    // Checked whole first, then written as it is read again: a trace
    // refused writes nothing.
    {"events", 1, "", 0, "events TRACE [-o FILE]",
     "  events    the trace in the Trace Event format, one event a line; each\n"
     "            run a process, its pid the run's number\n",
     [](Invocation& run) {
         run.Streamed = std::make_unique<StreamedTrace>(run.Files[0]);
         return run.Streamed->Check(nullptr);
     },
     [](Invocation& run) {
         const auto events = MakeEventSink(run.Out, run.Streamed->Runs());
         return run.Streamed->Deliver(*events) ? 0 : 2;
     }},
    {"timeline", 1, "--run", 1, "timeline TRACE [--run N] [-o FILE]",
     "  timeline  the trace as one HTML page that opens from disk in a browser:\n"
     "            a lane of bars per thread, the scan's fill and the stream's\n"
     "            bytes, the departures, the summary's table; of run N (default 1)\n",
     [](Invocation& run) {
         run.Streamed = std::make_unique<StreamedTrace>(run.Files[0]);
         run.Timelined = std::make_unique<Timeline>(run.Files[0]);
         const std::size_t which = run.RunsNamed.empty() ? 0 : run.RunsNamed[0] - 1;
         return run.Streamed->Check(nullptr) && run.Streamed->Only(which) &&
                run.Streamed->Deliver(run.Timelined->Counting());
     },
     [](Invocation& run) { return run.Timelined->Write(*run.Streamed, run.Out); }},
    {"settings", 1, "--cmd --run", 1, "settings TRACE [--cmd] [--run N] [-o FILE]",
     "  settings  the VKSIM_ settings that make the simulator behave like the\n"
     "            traced receiver, one a line for a POSIX shell (--cmd: cmd.exe);\n"
     "            of run N (default 1)\n",
     Load, [](Invocation& run) { return RunSettings(*run.Traces[0], run.Cmd, run.Out); }},
    {"diff", 2, "--time-tolerance --run", 2, "diff A B [--run N [--run M]] [--time-tolerance RATIO] [-o FILE]",
     "  diff      two traces of one program compared: calls, arguments, results,\n"
     "            levels, readings, bytes, and each entry point's durations;\n"
     "            medians alike within --time-tolerance (default 0.25, a ratio);\n"
     "            run N of each (default 1), or run N of A and run M of B\n",
     Load,
     [](Invocation& run) { return RunDiff(*run.Traces[0], *run.Traces[1], run.TimeTolerance, run.Out); }},
};

// The usage around the subcommands' parts.
constexpr const char* kReads =
    "Reads a trace that the tracer wrote (its data file beside it, the same name\n"
    "with .data) as the simulator's replay reads it, and refuses what the replay\n"
    "refuses, in the same words; but a file of runs appended one after another\n"
    "(each from its @Loaded line) is read run by run, each on its own. Runs are\n"
    "counted from 1.\n";
constexpr const char* kOutputAndExit =
    "  -o FILE   write there, not to standard output, whole or not at all (under\n"
    "            a temporary name beside it, renamed when done); never the\n"
    "            trace or its data file\n"
    "Exit status: 0 done (diff: alike), 1 diff: they differ, 2 refused,\n"
    "3 settings: derived settings the simulator refuses (a fault of vktrace's).\n";

// The usage of the one subcommand given, or of them all.
int Usage(std::FILE* to, int status, const Command* alone = nullptr) {
    std::string usage;
    for (const Command& command : kCommands) {
        if (alone != nullptr && &command != alone) continue;
        usage += usage.empty() ? "usage: vktrace " : "       vktrace ";
        usage += command.Synopsis;
        usage += '\n';
    }
    usage += kReads;
    for (const Command& command : kCommands) {
        if (alone == nullptr || &command == alone) usage += command.Does;
    }
    usage += kOutputAndExit;
    std::fputs(usage.c_str(), to);
    return status;
}

bool Takes(const Command& command, std::string_view option) {
    for (std::string_view rest = command.Options; !rest.empty();) {
        const auto space = rest.find(' ');
        if (rest.substr(0, space) == option) return true;
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return false;
}

// A run's number, from 1, as "2".
bool RunNumber(const std::string& text, std::size_t& number) {
    if (text.empty() || text.size() > 9 || text[0] == '0' || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    number = static_cast<std::size_t>(std::stoul(text));
    return true;
}

// A ratio of at least 0, as "0.25" or "1".
bool Ratio(const std::string& text, double& value) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && value >= 0 && value <= 1000;
}

// The file -o names must be neither a trace nor a trace's data file, under
// any name: writing it would destroy what is read.
bool Writable(const std::string& out, const std::vector<std::string>& traces) {
    for (const std::string& trace : traces) {
        const char* what = standin::SameFile(out, trace)              ? "it is the trace "
                           : standin::SameFile(out, trace + ".data") ? "it is the data file of "
                                                             : nullptr;
        if (what != nullptr) {
            Refuse("can't write " + standin::Escaped(out) + ": " + what + standin::Escaped(trace));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = CommandLine(argc, argv);
    if (arguments.empty()) return Usage(stderr, 2);
    if (arguments[0] == "--help" || arguments[0] == "-h") return Usage(stdout, 0);
    const Command* command = nullptr;
    for (const Command& known : kCommands) {
        if (known.Name == arguments[0]) command = &known;
    }
    if (command == nullptr) {
        Refuse("no command " + standin::Escaped(arguments[0]) + "; see vktrace --help");
        return 2;
    }
    const std::string name(command->Name);

    Invocation run;
    std::vector<std::string>& traces = run.Files;
    std::string out;
    bool options = true;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!options || argument.size() < 2 || argument[0] != '-') {
            traces.push_back(argument);
        } else if (argument == "--") {
            options = false;
        } else if (argument == "--help" || argument == "-h") {
            return Usage(stdout, 0, command);
        } else if (argument == "-o" ||
                   ((argument == "--time-tolerance" || argument == "--run") && Takes(*command, argument))) {
            if (i + 1 == arguments.size()) {
                Refuse(name + ": " + argument + " without its value");
                return 2;
            }
            const std::string& value = arguments[++i];
            std::size_t number = 0;
            if (argument == "-o") {
                out = value;
            } else if (argument == "--run") {
                if (!RunNumber(value, number)) {
                    Refuse(name + ": --run " + standin::Escaped(value) + ": expected a run's number, from 1");
                    return 2;
                }
                if (run.RunsNamed.size() == command->RunsNamed) {
                    Refuse(name + " takes --run at most " + (command->RunsNamed == 1 ? "once" : "twice"));
                    return 2;
                }
                run.RunsNamed.push_back(number);
            } else if (!Ratio(value, run.TimeTolerance)) {
                Refuse(name + ": --time-tolerance " + standin::Escaped(value) +
                       ": expected a ratio of at least 0, such as 0.25");
                return 2;
            }
        } else if (argument == "--cmd" && Takes(*command, argument)) {
            run.Cmd = true;
        } else {
            Refuse(name + ": no option " + standin::Escaped(argument) + "; see vktrace " + name + " --help");
            return 2;
        }
    }
    if (traces.size() != command->Traces) {
        Refuse(name + " takes " + (command->Traces == 1 ? "one trace" : "two traces") + ", not " +
               std::to_string(traces.size()));
        return 2;
    }
    if (!out.empty() && !Writable(out, traces)) return 2;
    FailWritesBeyondTheSizeLimit();
    if (!command->Read(run)) return 2;
    if (out.empty()) {
        int status = command->Write(run);
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            Refuse(std::string("can't write the standard output") +
                   (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
            status = 2;
        }
        return status;
    }
    // Opened once the traces are taken, so that a refusal writes nothing;
    // written whole or not at all.
    const std::string named = standin::Escaped(out);
    WholeOutput output = OpenWholeOutput(out, "vktrace: interrupted; nothing written to " + named + "\n");
    const auto refused = [&] {
        Refuse("can't write " + named + ": " + output.Why);
        return 2;
    };
    if (output.File == nullptr) return refused();
    run.Out = output.File;
    const int status = command->Write(run);
    // A command that fails part-way leaves nothing of what it wrote.
    if (status == 2) {
        DiscardWholeOutput(output);
        return 2;
    }
    if (!FinishWholeOutput(output)) return refused();
    return status;
}
