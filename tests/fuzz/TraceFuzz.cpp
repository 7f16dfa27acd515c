// The trace reader fed whatever the fuzzer makes: it must refuse or accept
// every text without a crash, a hang or a sanitizer report, what it accepts
// must hold together as a replay relies on it, and a refusal is one line of
// text with no raw control byte. vktrace's summary, events, settings and diff
// (of the trace with itself, which must find it alike) read every accepted
// trace as well: they index its levels and callbacks and read its calls' words.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Diff.h"
#include "Escape.h"
#include "Events.h"
#include "SimulatorSettings.h"
#include "Summary.h"
#include "TraceReader.h"

namespace {

// What the replay takes for granted of an accepted trace.
void CheckAccepted(const sim::Trace& trace) {
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Name == "BlockScan" && call.First + call.Count > trace.Levels.size()) std::abort();
        if (call.Name == "CodecStart" && call.First + call.Count > trace.Callbacks.size()) std::abort();
        if (call.DurationNs < 0) std::abort();
    }
    std::uint64_t bytes = 0;
    for (const sim::TracedCallback& callback : trace.Callbacks) {
        for (const sim::TracedCall& read : callback.Reads) bytes += read.Bytes;
    }
    // Reads whose callback's line was lost are not the replay's, though the
    // data file holds their bytes.
    const bool lost = std::any_of(trace.Marks.begin(), trace.Marks.end(),
                                  [](const sim::TracedMark& mark) { return mark.LinesLost(); });
    if (lost ? bytes > trace.DataBytes : bytes != trace.DataBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::Trace trace;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto fault = sim::ReadTrace(text, trace); !fault) {
        CheckAccepted(trace);
        static std::FILE* const nowhere = std::fopen("/dev/null", "w");
        // The summary and the events take the trace item by item as it is
        // read again.
        Summary summary("fuzzed.txt");
        // The sink keeps the runs: they outlive it.
        const std::vector<sim::TraceRun> runs = {{1, trace.Lines, 0, trace.DataBytes}};
        const auto events = MakeEventSink(nowhere, runs);
        if (sim::ReadTrace(text, summary) || sim::ReadTrace(text, *events)) std::abort();
        summary.Print(nowhere);
        LoadedTrace loaded;
        loaded.File = "fuzzed.txt";
        loaded.Traced = std::move(trace);
        if (RunSettings(loaded, false, nowhere) != 0 || RunSettings(loaded, true, nowhere) != 0 ||
            RunDiff(loaded, loaded, 0, nowhere) != 0) {
            std::abort();
        }
    } else if (fault->Line == 0 ||
               fault->Line > static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1) {
        // A fault of the text names one of its lines.
        std::abort();
    } else if (std::any_of(fault->Reason.begin(), fault->Reason.end(), standin::IsControl)) {
        std::abort();
    }
    return 0;
}
