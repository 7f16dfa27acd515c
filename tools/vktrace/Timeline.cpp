/*
 * Writes a trace as a page with its data embedded as JSON, reading the trace twice. The first
 * pass, through the sink that Counting returns, gathers the summary's table, the range of time and
 * the number of cells each merge level would make. Write then delivers the trace again to a Page,
 * which picks its levels from those counts when it is constructed, so the first pass must be
 * complete by then. Both sinks build on the same base, which numbers lanes and entry points alike
 * in both. The page's bars are sorted and nested once all have arrived, and the JSON then takes
 * the marker's place in the page's template.
 */
#include "Timeline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "CallArguments.h"
#include "Events.h"
#include "Summary.h"
#include "TimelinePage.h"

namespace {

// Spans of time a page may merge calls in: level 0 keeps each as it is,
// level k merges those of a thread that begin within 2^(k-1) us.
constexpr int kLevels = 40;
// Level 1 gives 1000 ns and level 4 gives 8000 ns. Level 0 has no span and must not be passed: it
// would shift by a negative count.
std::int64_t SpanNs(int level) { return std::int64_t{1000} << (level - 1); }

// How many cells a set of series (a lane's bars, a counter's points) makes
// at each level: an item in the cell of the one before it in its series
// joins it, so that a page that merges the same way makes as many.
class Cells {
public:
    // Counts for all levels at once without keeping the items. Items of one series at 0, 900 and
    // 1500 ns make 3 cells at level 0, 2 at level 1 (spans of 1000 ns) and 1 at level 2.
    void Add(std::size_t series, std::int64_t atNs) {
        if (series >= last_.size()) last_.resize(series + 1, {});
        ++cells_[0];
        for (int level = 1; level < kLevels; ++level) {
            // The added 1 keeps the first span apart from the zeros last_ starts with; without it
            // an item at time 0 would seem to join a cell and go uncounted.
            const std::int64_t cell = atNs / SpanNs(level) + 1;
            const auto at = static_cast<std::size_t>(level);
            // Only the cell just before is compared, so an item that goes back to an earlier span
            // counts as a new cell, as it does when Page merges.
            if (last_[series][at] != cell) {
                last_[series][at] = cell;
                ++cells_[at];
            }
        }
    }
    // The finest level whose cells fit within bound.
    int Finest(std::size_t bound) const {
        // Counts of 5000, 3000 and 900 with a bound of 1000 give level 2. If even the coarsest
        // level exceeds the bound, that level is returned all the same.
        int level = 0;
        while (level + 1 < kLevels && At(level) > bound) ++level;
        return level;
    }
    std::size_t At(int level) const { return cells_[static_cast<std::size_t>(level)]; }

private:
    std::vector<std::array<std::int64_t, kLevels>> last_;
    std::array<std::size_t, kLevels> cells_{};
};

// The values index the arrays of points and the names in Write, so their order matters there;
// kCounters is their number.
enum Counter : std::size_t { kFill, kBytes, kCounters };

// One call or callback as a bar.
struct Bar {
    // Lane and Entry are indexes into lanes_ and entries_. Bars are built from braces by position,
    // so a reordered field changes every place that makes one.
    std::size_t Lane = 0;
    std::size_t Entry = 0;
    std::int64_t StartNs = 0;
    std::int64_t DurationNs = 0;
    bool Failed = false;
    std::size_t Line = 0;
};

struct Flag {
    std::size_t Lane = 0;
    std::int64_t AtNs = 0;
    // Only literals are stored here, so the view never dangles.
    std::string_view Kind;  // "departure" or "mark"
    std::size_t Line = 0;
    std::string Text;
};

// The trace's items as the page takes them: bars, counter points and
// flags, each thread a lane and each entry point a number in the order they
// first come. Both passes go through it, so that they agree.
class Items : public sim::TraceSink {
public:
    void Call(const sim::TracedCall& call, std::string_view note) override {
        const bool read = call.Name == "CodecRead";
        // A missing read is put down to the program and not to the library, though this matters
        // only if it is the thread's first item: Lane keeps the first role.
        const std::size_t lane = Lane(call.Thread, read && !call.Missing ? kLibrary : kProgram);
        const std::string journal = call.Call + " -> " + call.Result;
        // With no bar made, a missing call takes no entry number and is not in the page's count of
        // calls.
        if (call.Missing) {
            OnFlag({lane, call.StartNs, "departure", call.Line, "@Missing " + journal});
            return;
        }
        OnBar({lane, Entry(call.Name), call.StartNs, call.DurationNs, call.Failed, call.Line}, &call, note);
        // The point stands at the read's end. A read beyond what was asked makes a flag at that
        // moment in place of a point.
        if (read && !call.Beyond) OnPoint(kBytes, call.StartNs + call.DurationNs, call.Total);
        if (read && call.Beyond) {
            OnFlag({lane, call.StartNs + call.DurationNs, "departure", call.Line,
                    journal + ": more than the " + std::string(Argument(call, 2)) + " bytes asked"});
        }
    }

    void Level(const sim::TracedLevel& level, std::size_t, std::size_t ordinal) override {
        // Called only to give the thread a lane in its turn; points belong to no lane.
        Lane(level.Thread, kWatch);
        // The ordinal itself is the value: the scan's third level draws the counter at 3.
        OnPoint(kFill, level.AtNs, ordinal);
    }

    void Callback(const sim::TracedCallback& callback, std::size_t, std::size_t) override {
        const std::size_t lane = Lane(callback.Thread, kLibrary);
        OnBar({lane, Entry("@CodecCallback"), callback.StartNs, callback.DurationNs, false, callback.Line}, nullptr,
              {}, &callback);
    }

    void Mark(const sim::TracedMark& mark) override {
        const std::size_t lane = Lane(mark.Thread, kProgram);
        // Beside the departures, a mark that says what the trace lacks (the
        // stream not kept, a loss) is flagged as one.
        const bool departs = mark.Departs() || (mark.Name != "@Loaded" && mark.Name != "@Unloaded");
        // The detail goes in as it is, since Text escapes it when the page is written.
        OnFlag({lane, mark.AtNs, departs ? "departure" : "mark",
                mark.Line, mark.Name + (mark.Detail.empty() ? "" : " ") + mark.Detail});
    }

    void Finish(std::size_t lines, std::uint64_t) override { lines_ = lines; }

protected:
    virtual void OnBar(const Bar& bar, const sim::TracedCall* call, std::string_view note,
                       const sim::TracedCallback* callback = nullptr) = 0;
    virtual void OnPoint(Counter counter, std::int64_t atNs, std::uint64_t value) = 0;
    virtual void OnFlag(Flag flag) = 0;

    // A thread's role is the one given with its first item; later roles are ignored. The index
    // returned never changes, so bars may keep it.
    std::size_t Lane(std::uint64_t thread, std::string_view role) {
        for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
            if (lanes_[lane].first == thread) return lane;
        }
        lanes_.emplace_back(thread, role);
        return lanes_.size() - 1;
    }

    std::size_t Entry(std::string_view name) {
        const auto found = std::find(entries_.begin(), entries_.end(), name);
        if (found != entries_.end()) return static_cast<std::size_t>(found - entries_.begin());
        entries_.push_back(name);
        return entries_.size() - 1;
    }

public:
    std::vector<std::pair<std::uint64_t, std::string_view>> lanes_;
    std::vector<std::string_view> entries_;  // the entry points' table's names, kept by the program
    std::size_t lines_ = 0;
};

}  // namespace

// What the check found: the summary's table, and how many bars, points and
// flags the trace makes at each level.
struct Timeline::Counts : Items {
    explicit Counts(const std::string& file) : Summarised(file) {}

    // This and the next overrides feed the summary first and then call the base by name; without
    // that second call no bar, point or flag would be counted.
    void Call(const sim::TracedCall& call, std::string_view note) override {
        Summarised.Call(call, note);
        Items::Call(call, note);
    }
    void Level(const sim::TracedLevel& level, std::size_t scan, std::size_t ordinal) override {
        Summarised.Level(level, scan, ordinal);
        Items::Level(level, scan, ordinal);
    }
    void Callback(const sim::TracedCallback& callback, std::size_t stream, std::size_t ordinal) override {
        Summarised.Callback(callback, stream, ordinal);
        Items::Callback(callback, stream, ordinal);
    }
    void Mark(const sim::TracedMark& mark) override {
        Summarised.Mark(mark);
        Items::Mark(mark);
    }
    void Finish(std::size_t lines, std::uint64_t dataBytes) override {
        Summarised.Finish(lines, dataBytes);
        Items::Finish(lines, dataBytes);
    }

    // The lane is the series and the start is the time, just as Page merges. Should one of the two
    // change alone, the level chosen would no longer keep the page within its bound.
    void OnBar(const Bar& bar, const sim::TracedCall*, std::string_view, const sim::TracedCallback*) override {
        Bars.Add(bar.Lane, bar.StartNs);
        Reach(bar.StartNs, bar.DurationNs);
    }
    void OnPoint(Counter counter, std::int64_t atNs, std::uint64_t) override {
        // Each counter has Cells of its own, hence the single series 0.
        Points[counter].Add(0, atNs);
        Reach(atNs, 0);
    }
    void OnFlag(Flag flag) override {
        // Counts every flag, also those that Page will not keep, so that the page can give the
        // full number.
        ++Flags;
        Reach(flag.AtNs, 0);
    }
    // Any marks whether there is a range yet, as 0 is a valid time. Bars of 100 to 150 and 120 to
    // 130 give 100 and 150: the end is the latest end, not the end of the last bar.
    void Reach(std::int64_t atNs, std::int64_t durationNs) {
        FirstNs = Any ? std::min(FirstNs, atNs) : atNs;
        EndNs = Any ? std::max(EndNs, atNs + durationNs) : atNs + durationNs;
        Any = true;
    }

    Summary Summarised;
    Cells Bars;
    std::array<Cells, kCounters> Points;
    std::size_t Flags = 0;
    bool Any = false;
    std::int64_t FirstNs = 0, EndNs = 0;
};

namespace {

// JSON text that stays text inside the page's <script> element: besides
// QuoteJson's escapes, no <, > or & that could end the element or start a
// comment.
void Text(std::string& out, std::string_view text) {
    // Only what QuoteJson appends is rewritten, and only after quoting: escapes put in before
    // would have had their backslashes quoted as well. A JSON parser turns them back into the
    // characters.
    const std::size_t from = out.size();
    QuoteJson(out, text);
    std::string safe;
    for (std::size_t i = from; i < out.size(); ++i) {
        switch (out[i]) {
            case '<': safe += "\\u003c"; break;
            case '>': safe += "\\u003e"; break;
            case '&': safe += "\\u0026"; break;
            default: safe += out[i];
        }
    }
    out.replace(from, std::string::npos, safe);
}

void Number(std::string& out, std::int64_t value) { out += std::to_string(value); }

// A time of the trace as the tracer writes it: seconds with six decimals,
// nine where it has more.
std::string Stamp(std::int64_t ns, std::int64_t perUnit, int digits, int finer) {
    // Stamp(234000, 1000000000, 6, 9) has no remainder by 1000 ns and gives "0.000234"; 1234567
    // has one, so nine digits are shown: "0.001234567". For microseconds, Stamp(203500, 1000, 1,
    // 3) gives "203.5".
    std::int64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    int shown = ns % (perUnit / scale) == 0 ? digits : finer;
    std::int64_t step = perUnit;
    for (int i = 0; i < shown; ++i) step /= 10;
    std::string fraction = std::to_string(ns % perUnit / step);
    // Puts back the leading zeros the number lost: 234 becomes 000234.
    fraction.insert(0, static_cast<std::size_t>(shown) - fraction.size(), '0');
    return std::to_string(ns / perUnit) + "." + fraction;
}

// A call's line made again from what the reader took of it, in the
// tracer's form: "0.000234 T7 | SetFreqPipelined 7 88000000 1 20 -> 0 | 203.5us".
std::string LineOf(const sim::TracedCall& call, std::string_view note) {
    std::string line = Stamp(call.StartNs, 1000000000, 6, 9) + " T" + std::to_string(call.Thread) + " | " + call.Call +
                       " -> " + call.Result + " | " + Stamp(call.DurationNs, 1000, 1, 3) + "us";
    std::string extra(note);
    // A delivered reading, or what a read returned, takes the place of the note; other calls keep
    // theirs.
    if (call.Delivered) {
        const sim::TracedCall::Reading& reading = *call.Delivered;
        extra = "SS=";
        extra += std::to_string(reading.SS) + " RawSS=" + std::to_string(reading.RawSS) + " RSSI=" +
                 std::to_string(reading.RSSI) + " AGC=" + std::to_string(reading.AGC);
    } else if (call.Name == "CodecRead") {
        extra = call.Beyond ? "more than the " : "delivered ";
        extra += call.Beyond ? std::string(Argument(call, 2)) + " bytes asked" : std::to_string(call.Total);
        if (call.Outside) extra += ", outside a callback";
    }
    if (!extra.empty()) line += " | " + extra;
    return line;
}

std::string LineOf(const sim::TracedCallback& callback) {
    return Stamp(callback.StartNs, 1000000000, 6, 9) + " T" + std::to_string(callback.Thread) + " | @CodecCallback | " +
           Stamp(callback.DurationNs, 1000, 1, 3) + "us | result " + std::to_string(callback.Result);
}

// The calls of a lane merged in one span: from the first one's start to
// the last one's end, the time each entry point took in it.
struct Merged {
    // Begins as a copy of the first bar and then grows. Its entry and failure flag are not kept up
    // while merging; Order settles them.
    Bar Whole;
    std::size_t Calls = 0, Failed = 0, LastLine = 0;
    std::int64_t Cell = 0;
    // In the order the entry points first came in the span, which is also the order the bar's text
    // names them.
    std::vector<std::pair<std::size_t, std::int64_t>> Took;  // entry, ns
};

}  // namespace

// What the page holds, gathered as the trace is read again.
struct Timeline::Page : Items {
    // The levels are fixed before the first item arrives, as merging is done on the way in. Bars
    // and each counter have their own, so bars can be exact while points are merged.
    explicit Page(const Counts& counts) : BarLevel(counts.Bars.Finest(kBars)) {
        for (std::size_t counter = 0; counter < kCounters; ++counter) {
            PointLevel[counter] = counts.Points[counter].Finest(kPoints);
        }
    }

    void OnBar(const Bar& bar, const sim::TracedCall* call, std::string_view note,
               const sim::TracedCallback* callback) override {
        // Exact bars and their texts share an index. Items passes either a call or a callback, so
        // the callback is there whenever call is null.
        if (BarLevel == 0) {
            Bars.push_back(bar);
            Lines.push_back(call != nullptr ? LineOf(*call, note) : LineOf(*callback));
            return;
        }
        const std::int64_t cell = bar.StartNs / SpanNs(BarLevel);
        if (bar.Lane >= Open.size()) Open.resize(bar.Lane + 1, SIZE_MAX);
        // Holds an index and not a pointer, since Cells may move its elements as it grows.
        std::size_t& open = Open[bar.Lane];
        if (open == SIZE_MAX || Cells[open].Cell != cell) {
            open = Cells.size();
            // Starts with no calls and nothing in Took: the steps below add this bar to its own
            // span, as they do each later one.
            Cells.push_back({bar, 0, 0, 0, cell, {}});
        }
        Merged& merged = Cells[open];
        Bar& whole = merged.Whole;
        // The end is worked out before the start moves, because it is kept only as start plus
        // duration. A span of 100 to 150 joined by a bar of 90 to 120 ends at 150, starts at 90
        // and lasts 60.
        const std::int64_t endNs = std::max(whole.StartNs + whole.DurationNs, bar.StartNs + bar.DurationNs);
        whole.StartNs = std::min(whole.StartNs, bar.StartNs);
        whole.DurationNs = endNs - whole.StartNs;
        whole.Line = std::min(whole.Line, bar.Line);
        merged.LastLine = std::max(merged.LastLine, bar.Line);
        ++merged.Calls;
        merged.Failed += bar.Failed ? 1 : 0;
        // Durations are summed for each entry point, so calls that lie in one another both count
        // and the sums may exceed the span.
        const auto took = std::find_if(merged.Took.begin(), merged.Took.end(),
                                       [&](const auto& entry) { return entry.first == bar.Entry; });
        if (took == merged.Took.end()) {
            merged.Took.emplace_back(bar.Entry, bar.DurationNs);
        } else {
            took->second += bar.DurationNs;
        }
    }

    void OnPoint(Counter counter, std::int64_t atNs, std::uint64_t value) override {
        auto& points = Points[counter];
        const int level = PointLevel[counter];
        // Cuts time at the same boundaries as the counting pass. The point kept also takes the
        // later time: at level 1, points at 100 and 900 ns leave the one at 900.
        if (level != 0 && !points.empty() && points.back().first / SpanNs(level) == atNs / SpanNs(level)) {
            points.back() = {atNs, value};  // the last value of its span
            return;
        }
        points.emplace_back(atNs, value);
    }

    void OnFlag(Flag flag) override {
        // The first flags to come are kept and the rest dropped.
        if (Flags.size() < kFlags) Flags.push_back(std::move(flag));
    }

    // The bars in their lanes' order, each lane's by start (the longer of
    // two that start together first), each a depth below those it lies in.
    void Order() {
        // When merging, Bars and Lines are still empty and are filled here in step, one of each
        // for every span. Calling it twice would add them again.
        if (BarLevel != 0) {
            for (const Merged& merged : Cells) {
                Bar bar = merged.Whole;
                bar.Failed = merged.Failed != 0;
                // The entry that took the most time stands for the span, the first to come if two
                // are equal. Took is never empty, as a span is made only together with its first
                // bar.
                bar.Entry = std::max_element(merged.Took.begin(), merged.Took.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
                Bars.push_back(bar);
                std::string text = std::to_string(merged.Calls) + (merged.Calls == 1 ? " call" : " calls") +
                                   " merged, lines " + std::to_string(bar.Line) +
                                   " to " + std::to_string(merged.LastLine) + ", " + std::to_string(merged.Failed) +
                                   " failed:";
                for (const auto& [entry, ns] : merged.Took) {
                    text += ' ';
                    text += entries_[entry];
                    text += ' ' + Stamp(ns, 1000, 1, 3) + "us";
                }
                Lines.push_back(std::move(text));
            }
        }
        // Indexes are sorted and the bars stay put, so that Lines, which goes by the same index,
        // still matches.
        Sorted.resize(Bars.size());
        for (std::size_t i = 0; i < Sorted.size(); ++i) Sorted[i] = i;
        std::stable_sort(Sorted.begin(), Sorted.end(), [&](std::size_t a, std::size_t b) {
            const Bar &x = Bars[a], &y = Bars[b];
            if (x.Lane != y.Lane) return x.Lane < y.Lane;
            if (x.StartNs != y.StartNs) return x.StartNs < y.StartNs;
            return x.DurationNs > y.DurationNs;
        });
        Depths.resize(Bars.size());
        // A stack of ends: bars of 0 to 100, 10 to 40 and 50 to 60 get depths 0, 1 and 1, because
        // the end at 40 is popped before the third is placed. A bar that starts just where another
        // ends does not lie in it.
        std::vector<std::int64_t> ends;  // of the bars the next one may lie in
        for (std::size_t k = 0; k < Sorted.size(); ++k) {
            const Bar& bar = Bars[Sorted[k]];
            if (k == 0 || Bars[Sorted[k - 1]].Lane != bar.Lane) ends.clear();
            while (!ends.empty() && ends.back() <= bar.StartNs) ends.pop_back();
            // Stored by the bar's own index and not by its place in the order, so readers must go
            // through Sorted.
            Depths[Sorted[k]] = ends.size();
            ends.push_back(bar.StartNs + bar.DurationNs);
        }
    }

    const int BarLevel;
    std::array<int, kCounters> PointLevel{};
    std::vector<Bar> Bars;
    std::vector<std::string> Lines;
    std::vector<Merged> Cells;
    // SIZE_MAX stands for a lane that has no span yet.
    std::vector<std::size_t> Open;  // each lane's cell that is being merged into
    std::array<std::vector<std::pair<std::int64_t, std::uint64_t>>, kCounters> Points;
    std::vector<Flag> Flags;
    std::vector<std::size_t> Sorted;
    std::vector<std::size_t> Depths;
};

// Counts is given the member, as the parameter has been moved from by then; this needs file_
// declared ahead of counts_.
Timeline::Timeline(std::string file) : file_(std::move(file)), counts_(std::make_unique<Counts>(file_)) {}

// Defined here because destroying Counts needs its complete type.
Timeline::~Timeline() = default;

// The whole trace must go through this sink before Write is called.
sim::TraceSink& Timeline::Counting() { return *counts_; }

namespace {

// A JSON array of each item's field.
template <typename Items, typename Field>
void Array(std::string& out, const char* name, const Items& items, Field field) {
    // The name is written without escaping, so it must be plain text. The field's function appends
    // to the same string itself, between the commas put here.
    out += '"';
    out += name;
    out += "\":[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ',';
        first = false;
        field(item);
    }
    out += ']';
}

}  // namespace

int Timeline::Write(StreamedTrace& trace, std::FILE* out) {
    Page page(*counts_);
    // A failed second reading ends here with status 2, before anything has been written to out.
    if (!trace.Deliver(page)) return 2;
    page.Order();
    const Counts& counts = *counts_;
    // Times on the page are counted from here; a trace without items leaves both origin and span
    // at 0.
    const std::int64_t origin = counts.FirstNs;
    const std::size_t calls = counts.Bars.At(0);

    std::string data = "{\"file\":";
    Text(data, file_);
    data += ",\"lines\":";
    Number(data, static_cast<std::int64_t>(page.lines_));
    data += ",\"originNs\":";
    Number(data, origin);
    data += ",\"spanNs\":";
    Number(data, counts.EndNs - origin);
    data += ",\"limit\":";
    Number(data, static_cast<std::int64_t>(kBars));
    data += ",\"calls\":";
    Number(data, static_cast<std::int64_t>(calls));
    data += ",\"mergedNs\":";
    // Zero tells the page that the bars are exact.
    Number(data, page.BarLevel == 0 ? 0 : SpanNs(page.BarLevel));
    data += ",\n";
    Array(data, "lanes", page.lanes_, [&](const auto& lane) {
        data += '[';
        data += std::to_string(lane.first) + ",";
        Text(data, lane.second);
        data += ']';
    });
    data += ",\n";
    Array(data, "entries", page.entries_, [&](std::string_view entry) { Text(data, entry); });
    data += ",\n\"bars\":{";
    // Takes a place in the sorted order. The arrays below all run over the same places, so that
    // element k of each describes one bar; a new array must do the same.
    const auto bar = [&](std::size_t k) -> const Bar& { return page.Bars[page.Sorted[k]]; };
    std::vector<std::size_t> order(page.Sorted.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    Array(data, "lane", order, [&](std::size_t k) { Number(data, static_cast<std::int64_t>(bar(k).Lane)); });
    data += ",\n";
    Array(data, "entry", order, [&](std::size_t k) { Number(data, static_cast<std::int64_t>(bar(k).Entry)); });
    data += ",\n";
    Array(data, "start", order, [&](std::size_t k) { Number(data, bar(k).StartNs - origin); });
    data += ",\n";
    Array(data, "dur", order, [&](std::size_t k) { Number(data, bar(k).DurationNs); });
    data += ",\n";
    Array(data, "depth", order, [&](std::size_t k) { Number(data, static_cast<std::int64_t>(page.Depths[page.Sorted[k]])); });
    data += ",\n";
    Array(data, "failed", order, [&](std::size_t k) { data += bar(k).Failed ? '1' : '0'; });
    data += ",\n";
    Array(data, "line", order, [&](std::size_t k) { Number(data, static_cast<std::int64_t>(bar(k).Line)); });
    data += ",\n";
    Array(data, "text", order, [&](std::size_t k) {
        Text(data, page.Lines[page.Sorted[k]]);
        // White space between JSON elements, which breaks the data into lines.
        data += '\n';
    });
    data += "},\n\"counters\":[";
    // In the order of Counter, whose values index it.
    constexpr std::array<std::pair<std::string_view, std::string_view>, kCounters> kNames = {
        {{"table filled", "slots"}, {"bytes delivered", "bytes"}}};
    for (std::size_t counter = 0; counter < kCounters; ++counter) {
        data += counter == 0 ? "{\"name\":\"" : ",\n{\"name\":\"";
        data += kNames[counter].first;
        data += "\",\"unit\":\"";
        data += kNames[counter].second;
        data += "\",\"all\":";
        // The number of points before any merging, while the arrays below hold those that are
        // left.
        Number(data, static_cast<std::int64_t>(counts.Points[counter].At(0)));
        data += ",\"mergedNs\":";
        Number(data, page.PointLevel[counter] == 0 ? 0 : SpanNs(page.PointLevel[counter]));
        data += ',';
        const auto& points = page.Points[counter];
        Array(data, "at", points, [&](const auto& point) { Number(data, point.first - origin); });
        data += ',';
        Array(data, "value", points, [&](const auto& point) { Number(data, static_cast<std::int64_t>(point.second)); });
        data += '}';
    }
    data += "],\n\"flags\":{\"all\":";
    // May exceed the length of the arrays that follow, which stop at the flags kept.
    Number(data, static_cast<std::int64_t>(counts.Flags));
    data += ',';
    Array(data, "lane", page.Flags, [&](const Flag& flag) { Number(data, static_cast<std::int64_t>(flag.Lane)); });
    data += ',';
    Array(data, "at", page.Flags, [&](const Flag& flag) { Number(data, flag.AtNs - origin); });
    data += ',';
    Array(data, "kind", page.Flags, [&](const Flag& flag) { Text(data, flag.Kind); });
    data += ',';
    Array(data, "line", page.Flags, [&](const Flag& flag) { Number(data, static_cast<std::int64_t>(flag.Line)); });
    data += ',';
    Array(data, "text", page.Flags, [&](const Flag& flag) { Text(data, flag.Text); });
    data += "},\n";
    // The header row comes first, as CallRows returns it.
    Array(data, "table", counts_->Summarised.CallRows(), [&](const Row& row) {
        data += '[';
        for (const std::string& cell : row) {
            if (&cell != &row.front()) data += ',';
            Text(data, cell);
        }
        data += "]\n";
    });
    data += "}";

    // The template is written up to the marker, then the data in its stead, then what follows the
    // marker.
    const std::size_t at = kTimelinePage.find(kTimelineData);
    std::fwrite(kTimelinePage.data(), 1, at, out);
    std::fwrite(data.data(), 1, data.size(), out);
    const std::string_view tail = kTimelinePage.substr(at + kTimelineData.size());
    std::fwrite(tail.data(), 1, tail.size(), out);
    // Merging is no failure: the page is already written and the status stays 0, but the user is
    // told how coarse the bars are.
    if (page.BarLevel != 0) {
        std::string said = "timeline: ";
        said += std::to_string(calls) + " calls and callbacks, more than the " + std::to_string(kBars) +
                " bars a page keeps exactly: those of a thread merged per " +
                std::to_string(SpanNs(page.BarLevel) / 1000) + " us, " + std::to_string(page.Bars.size()) + " bars";
        Refuse(said);
    }
    return 0;
}
