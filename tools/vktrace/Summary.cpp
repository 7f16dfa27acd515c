// Where the time went, on one screen: the run, a table of the calls per
// thread and entry point (the most time first), the block scans' fill, the
// codec streams, and the lines that depart from what a program may expect.
#include "Summary.h"

#include <algorithm>

#include "CallArguments.h"
#include "Escape.h"
#include "Table.h"

namespace {

// Beyond these many, a section says how many more there are.
constexpr std::size_t kShown = 8;

}  // namespace

// The key stores name as a view and not as a copy, so its characters must outlive groups_; the
// literal "@CodecCallback" does.
void Summary::Count(std::uint64_t thread, std::string_view name, std::int64_t ns, bool failed) {
    Group& group = groups_[{thread, name}];
    group.Ns.Add(ns);
    group.Failed += failed ? 1 : 0;
}

// Counts before it compares, so all goes on growing once the list is full: the ninth line makes it
// 9 and returns false, and the list ends with "... and 1 more". Callers put it last in their
// condition, so that only lines that qualify are counted.
bool Summary::Listing(std::size_t& all) { return ++all <= kShown; }

void Summary::Call(const sim::TracedCall& call, std::string_view) {
    const bool read = call.Name == "CodecRead";
    Count(call.Thread, call.Name, call.DurationNs, call.Failed);
    // Made only for the few lines listed: a trace has millions of calls.
    const auto journal = [&call] { return call.Call + " -> " + call.Result; };
    if (call.Missing && Listing(allDepartures_)) departures_.emplace_back(call.Line, "@Missing " + journal());
    if (read && call.Value > NumberArgument(call, 2) && Listing(allDepartures_)) {
        departures_.emplace_back(call.Line,
                                 journal() + ": more than the " + std::string(Argument(call, 2)) + " bytes asked");
    }
    // A missing call is already among the departures and is not listed twice.
    if (call.Failed && !call.Missing && Listing(allFailures_)) failures_.emplace_back(call.Line, journal());
    if (read) {
        // What the program was handed, also where the data file lacks it.
        pendingBytes_ += call.NotKept ? call.Value : call.Bytes;
        // Leaves before calls_ goes up: Level and Callback look scans and streams up by call
        // numbers that leave the reads out. A read does not move the start or end of the run
        // either.
        return;
    }
    // Still zero only at the first call that is not a read, which sets the start of the run.
    if (calls_ == 0) firstNs_ = call.StartNs;
    Reach(call.StartNs + call.DurationNs);
    // The failure test comes before the increment, so allScans_ holds only scans that did not
    // fail. The number stored is calls_ before it goes up, the same one Level is handed as scan.
    if (call.Name == "BlockScan" && !call.Failed && ++allScans_ <= kShown) {
        scans_.push_back({calls_, {call.Line, call.StartNs, static_cast<std::size_t>(NumberArgument(call, 2))}});
    }
    // This makes an entry for a failed start too; PrintStreams passes over those that never had a
    // callback.
    if (call.Name == "CodecStart") streams_[calls_].Line = call.Line;
    ++calls_;
}

// Fills are kept for scans beyond the listed ones as well; PrintScans looks up only the listed.
void Summary::Level(const sim::TracedLevel& level, std::size_t scan, std::size_t ordinal) {
    Fill& fill = fills_[scan];
    ++fill.Levels;
    if (ordinal == 1) fill.FirstNs = level.AtNs;
    fill.LastNs = level.AtNs;
}

void Summary::Callback(const sim::TracedCallback& callback, std::size_t stream, std::size_t ordinal) {
    Count(callback.Thread, "@CodecCallback", callback.DurationNs, false);
    Reach(callback.StartNs + callback.DurationNs);
    Stream& made = streams_[stream];
    // The bytes of reads handed on since the previous callback go to this one's stream, and the
    // sum starts again for the next.
    made.Bytes += pendingBytes_;
    pendingBytes_ = 0;
    ++made.Callbacks;
    if (ordinal == 1) {
        made.FirstNs = callback.StartNs;
    } else if (callback.StartNs - made.LastNs > made.GapNs) {
        // Gaps run from start to start: callbacks starting at 10, 30 and 80 ms leave a gap of 50
        // ms and the line of the third.
        made.GapNs = callback.StartNs - made.LastNs;
        made.GapLine = callback.Line;
    }
    // Set only after the comparison above, which needs the previous callback's start.
    made.LastNs = callback.StartNs;
}

void Summary::Mark(const sim::TracedMark& mark) {
    Reach(mark.AtNs);
    if (mark.Name == "@Loaded") library_ = standin::Escaped(mark.Detail);
    if (mark.Name == "@NotLoaded") library_ = "no library loaded";
    // The first such mark heads the run, while library_ follows the latest one.
    if (!begun_ && sim::RunMark(mark.Name)) begun_ = mark;
    if (mark.Departs() && Listing(allDepartures_)) {
        departures_.emplace_back(mark.Line, mark.Name + " " + standin::Escaped(mark.Detail));
    }
    // Tested apart from the departures, so one mark may stand in both lists.
    if (mark.Lost() && Listing(allLosses_)) losses_.emplace_back(mark.Line, mark.Name + " " + standin::Escaped(mark.Detail));
}

void Summary::Finish(std::size_t lines, std::uint64_t) { lines_ = lines; }

void Summary::Print(std::FILE* out) {
    Put(out, standin::Escaped(file_), ": ");
    PrintRest(out);
}

void Summary::PrintRun(std::FILE* out, std::size_t run, std::size_t runs, std::size_t first) {
    Put(out, "run ", run, " of ", runs, ", ");
    if (begun_) {
        Put(out, begun_->Name, " at line ", begun_->Line, ", ", Fixed(static_cast<double>(begun_->AtNs) / 1e9, 6),
            " s: ");
    } else {
        Put(out, "from line ", first, ": ");
    }
    PrintRest(out);
}

// What follows the heading's name of the trace or run.
void Summary::PrintRest(std::FILE* out) {
    Put(out, lines_, " lines, one run of ", library_, ", ", Seconds(end_ - firstNs_),
        " s from its first call to its last line's end\n");
    PrintCalls(out);
    PrintScans(out);
    PrintStreams(out);
    PrintMarks(out);
}

void Summary::PrintCalls(std::FILE* out) {
    std::fprintf(out, "\n");
    // One letter for each of the eight columns CallRows makes; a column added there needs its
    // letter here, or PrintTable leaves it out.
    PrintTable(out, CallRows(), "llrrrrrr");
}

std::vector<Row> Summary::CallRows() {
    std::vector<std::pair<std::pair<std::uint64_t, std::string_view>, Durations>> measured;
    for (auto& [key, group] : groups_) measured.emplace_back(key, group.Ns.Measure(group.Failed));
    // Equal totals keep the map's order, by thread and then by name.
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto& a, const auto& b) { return a.second.TotalNs > b.second.TotalNs; });
    std::vector<Row> rows = {
        {"thread", "entry point", "calls", "failed", "total s", "median us", "p99 us", "longest us"}};
    for (const auto& [key, d] : measured) {
        rows.push_back({std::string("T").append(std::to_string(key.first)), std::string(key.second),
                        std::to_string(d.Calls), std::to_string(d.Failed), Seconds(d.TotalNs), Us(d.MedianNs),
                        Us(d.P99Ns), Us(d.LongestNs)});
    }
    return rows;
}

void Summary::PrintScans(std::FILE* out) const {
    for (const auto& [call, scan] : scans_) {
        // Compares addresses to find the first scan, so that the blank line comes once and not at
        // all without scans.
        if (&scan == &scans_.front().second) std::fprintf(out, "\n");
        const auto fill = fills_.find(call);
        if (fill == fills_.end()) {
            Put(out, "block scan, line ", scan.Line, ": no level of ", scan.Table, " slots\n");
            continue;
        }
        const std::int64_t firstNs = fill->second.FirstNs - scan.StartNs;
        const std::int64_t lastNs = fill->second.LastNs - scan.StartNs;
        const std::size_t levels = fill->second.Levels;
        // Measured from the scan's start to its last level: 50 levels, the last after 2 s, give 25
        // slots/s. A last level at the very start gives 0 instead of a division by zero.
        const double perSecond = lastNs > 0 ? static_cast<double>(levels) * 1e9 / static_cast<double>(lastNs) : 0;
        Put(out, "block scan, line ", scan.Line, ": ", levels, " of ", scan.Table, " slots, first level ",
            Seconds(firstNs), " s after BlockScan, last ", Seconds(lastNs), " s, ", Fixed(perSecond, 0), " slots/s\n");
    }
    if (allScans_ > kShown) Put(out, "... and ", allScans_ - kShown, " block scans more\n");
}

void Summary::PrintStreams(std::FILE* out) const {
    for (const auto& [call, stream] : streams_) {
        if (stream.Callbacks == 0) continue;
        // From the first callback's start to the last one's, so a single callback has span 0 and
        // is shown with rate 0.
        const std::int64_t span = stream.LastNs - stream.FirstNs;
        const double rate = span > 0 ? static_cast<double>(stream.Bytes) * 1e9 / static_cast<double>(span) : 0;
        Put(out, "\ncodec stream, line ", stream.Line, ": ", stream.Bytes, " bytes, ", Fixed(rate, 0),
            " bytes/s over ", Seconds(span), " s, ", stream.Callbacks, " callbacks");
        // GapLine stays 0 until a second callback starts later than the first.
        if (stream.GapLine != 0) {
            Put(out, ", the largest gap ", Fixed(static_cast<double>(stream.GapNs) / 1e6, 1), " ms (line ",
                stream.GapLine, ")");
        }
        std::fprintf(out, "\n");
    }
}

// What the trace lost, departures from what a program may expect, and the
// first failed calls.
void Summary::PrintMarks(std::FILE* out) const {
    auto list = [&](const char* title, const Listed& lines, std::size_t all) {
        if (all == 0) return;
        Put(out, "\n", title, " (", all, "):\n");
        for (const auto& [line, text] : lines) Put(out, "  line ", line, ": ", text, "\n");
        if (all > kShown) Put(out, "  ... and ", all - kShown, " more\n");
    };
    list("lost", losses_, allLosses_);
    list("departures", departures_, allDepartures_);
    list("failed calls", failures_, allFailures_);
}

// A new summary is made only when something arrives after a Finish, so the end of the last run
// leaves no empty one behind. ended_ begins true, which makes the first.
Summary& RunSummaries::Current() {
    if (ended_) runs_.push_back(std::make_unique<Summary>(file_));
    ended_ = false;
    return *runs_.back();
}

void RunSummaries::Print(std::FILE* out, const std::vector<sim::TraceRun>& runs) {
    if (runs_.size() == 1) return runs_.front()->Print(out);
    const sim::TraceRun& last = runs.back();
    Put(out, standin::Escaped(file_), ": ", last.First - 1 + last.Lines, " lines, ", runs.size(),
        " runs appended one after another, each read on its own\n");
    // Pairs the two vectors by index, so runs must hold an entry for each summary, in the order
    // they were read.
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        std::fprintf(out, "\n");
        runs_[run]->PrintRun(out, run + 1, runs_.size(), runs[run].First);
    }
}
