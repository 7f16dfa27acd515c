// Where the time went, on one screen: the run, a table of the calls per
// thread and entry point (the most time first), the block scans' fill, the
// codec streams, and the lines that depart from what a program may expect.
#include "Summary.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CallArguments.h"
#include "Durations.h"
#include "Escape.h"
#include "Table.h"

namespace {

// Beyond these many, a section says how many more there are.
constexpr std::size_t kShown = 8;

struct Group {
    std::vector<std::int64_t> Ns;
    std::size_t Failed = 0;
};

// The table's key: thread, entry point ("@CodecCallback" for the callback).
using Key = std::pair<std::uint64_t, std::string>;

void Count(std::map<Key, Group>& groups, const sim::TracedCall& call) {
    Group& group = groups[{call.Thread, call.Name}];
    group.Ns.push_back(call.DurationNs);
    group.Failed += call.Failed ? 1 : 0;
}

std::int64_t End(const sim::Trace& trace) {
    std::int64_t end = 0;
    for (const sim::TracedCall& call : trace.Calls) end = std::max(end, call.StartNs + call.DurationNs);
    for (const sim::TracedCallback& callback : trace.Callbacks) {
        end = std::max(end, callback.StartNs + callback.DurationNs);
    }
    for (const sim::TracedMark& mark : trace.Marks) end = std::max(end, mark.AtNs);
    return end;
}

void Run(const LoadedTrace& loaded, std::FILE* out) {
    const sim::Trace& trace = loaded.Traced;
    std::string library = "no @Loaded line";
    for (const sim::TracedMark& mark : trace.Marks) {
        if (mark.Name == "@Loaded") library = standin::Escaped(mark.Detail);
        if (mark.Name == "@NotLoaded") library = "no library loaded";
    }
    const std::int64_t first = trace.Calls.empty() ? 0 : trace.Calls.front().StartNs;
    Put(out, standin::Escaped(loaded.File), ": ", trace.Lines, " lines, one run of ", library, ", ",
        Seconds(End(trace) - first), " s from its first call to its last line's end\n");
}

void Calls(const sim::Trace& trace, std::FILE* out) {
    std::map<Key, Group> groups;
    for (const sim::TracedCall& call : trace.Calls) Count(groups, call);
    for (const sim::TracedCallback& callback : trace.Callbacks) {
        Group& group = groups[{callback.Thread, "@CodecCallback"}];
        group.Ns.push_back(callback.DurationNs);
        for (const sim::TracedCall& read : callback.Reads) Count(groups, read);
    }
    std::vector<std::pair<Key, Durations>> measured;
    for (auto& [key, group] : groups) measured.emplace_back(key, Measure(group.Ns, group.Failed));
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto& a, const auto& b) { return a.second.TotalNs > b.second.TotalNs; });
    std::vector<Row> rows = {
        {"thread", "entry point", "calls", "failed", "total s", "median us", "p99 us", "longest us"}};
    for (const auto& [key, d] : measured) {
        rows.push_back({std::string("T").append(std::to_string(key.first)), key.second, std::to_string(d.Calls),
                        std::to_string(d.Failed), Seconds(d.TotalNs), Us(d.MedianNs), Us(d.P99Ns),
                        Us(d.LongestNs)});
    }
    std::fprintf(out, "\n");
    PrintTable(out, rows, "llrrrrrr");
}

void Scans(const sim::Trace& trace, std::FILE* out) {
    std::size_t scans = 0;
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Name != "BlockScan" || call.Failed) continue;
        if (++scans > kShown) continue;
        if (scans == 1) std::fprintf(out, "\n");
        const auto table = static_cast<std::size_t>(NumberArgument(call, 2));
        if (call.Count == 0) {
            Put(out, "block scan, line ", call.Line, ": no level of ", table, " slots\n");
            continue;
        }
        const std::int64_t firstNs = trace.Levels[call.First].AtNs - call.StartNs;
        const std::int64_t lastNs = trace.Levels[call.First + call.Count - 1].AtNs - call.StartNs;
        const double perSecond = lastNs > 0 ? static_cast<double>(call.Count) * 1e9 / static_cast<double>(lastNs) : 0;
        Put(out, "block scan, line ", call.Line, ": ", call.Count, " of ", table, " slots, first level ",
            Seconds(firstNs), " s after BlockScan, last ", Seconds(lastNs), " s, ", Fixed(perSecond, 0), " slots/s\n");
    }
    if (scans > kShown) Put(out, "... and ", scans - kShown, " block scans more\n");
}

void Streams(const sim::Trace& trace, std::FILE* out) {
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Name != "CodecStart" || call.Count == 0) continue;
        std::uint64_t bytes = 0;
        std::int64_t gap = 0;
        std::size_t gapLine = 0;
        for (std::size_t i = call.First; i < call.First + call.Count; ++i) {
            const sim::TracedCallback& callback = trace.Callbacks[i];
            for (const sim::TracedCall& read : callback.Reads) bytes += read.Bytes;
            if (i > call.First && callback.StartNs - trace.Callbacks[i - 1].StartNs > gap) {
                gap = callback.StartNs - trace.Callbacks[i - 1].StartNs;
                gapLine = callback.Line;
            }
        }
        const std::int64_t span = trace.Callbacks[call.First + call.Count - 1].StartNs - trace.Callbacks[call.First].StartNs;
        const double rate = span > 0 ? static_cast<double>(bytes) * 1e9 / static_cast<double>(span) : 0;
        Put(out, "\ncodec stream, line ", call.Line, ": ", bytes, " bytes, ", Fixed(rate, 0), " bytes/s over ",
            Seconds(span), " s, ", call.Count, " callbacks");
        if (gapLine != 0) Put(out, ", the largest gap ", Fixed(static_cast<double>(gap) / 1e6, 1), " ms (line ", gapLine, ")");
        std::fprintf(out, "\n");
    }
}

// Departures from what a program may expect, and the first failed calls.
void Marks(const sim::Trace& trace, std::FILE* out) {
    std::vector<std::pair<std::size_t, std::string>> marks;
    std::vector<std::pair<std::size_t, std::string>> failures;
    std::size_t failed = 0;
    for (const sim::TracedMark& mark : trace.Marks) {
        if (mark.Departs()) {
            marks.emplace_back(mark.Line, mark.Name + " " + standin::Escaped(mark.Detail));
        }
    }
    auto look = [&](const sim::TracedCall& call) {
        if (call.Missing) marks.emplace_back(call.Line, "@Missing " + call.Call + " -> " + call.Result);
        if (call.Name == "CodecRead") {
            if (call.Value > NumberArgument(call, 2)) {
                marks.emplace_back(call.Line, call.Call + " -> " + call.Result + ": more than the " +
                                                  std::string(Argument(call, 2)) + " bytes asked");
            }
        }
        if (call.Failed && !call.Missing && ++failed <= kShown) failures.emplace_back(call.Line, call.Call + " -> " + call.Result);
    };
    for (const sim::TracedCall& call : trace.Calls) look(call);
    for (const sim::TracedCallback& callback : trace.Callbacks) {
        for (const sim::TracedCall& read : callback.Reads) look(read);
    }
    std::sort(marks.begin(), marks.end());
    std::sort(failures.begin(), failures.end());
    auto list = [&](const char* title, const std::vector<std::pair<std::size_t, std::string>>& lines, std::size_t all) {
        if (all == 0) return;
        Put(out, "\n", title, " (", all, "):\n");
        for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) Put(out, "  line ", lines[i].first, ": ", lines[i].second, "\n");
        if (all > kShown) Put(out, "  ... and ", all - kShown, " more\n");
    };
    list("departures", marks, marks.size());
    list("failed calls", failures, failed);
}

}  // namespace

int RunSummary(const LoadedTrace& trace, std::FILE* out) {
    Run(trace, out);
    Calls(trace.Traced, out);
    Scans(trace.Traced, out);
    Streams(trace.Traced, out);
    Marks(trace.Traced, out);
    return 0;
}
