// Two traces of one program compared, in one pass over each: where their
// calls part and meet again, the arguments and results that differ, the
// levels, readings, records and bytes that differ, and each entry point's
// durations side by side. Threads, times of day and the library's folder
// are the platform's and the run's, and are not compared.
#include "Diff.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CallArguments.h"
#include "Durations.h"
#include "Escape.h"
#include "Table.h"

namespace {

// How far apart the two sequences may go and still be found meeting again,
// and how many calls in a row make a meeting.
constexpr std::size_t kWindow = 1000;
constexpr std::size_t kMeeting = 3;
// Each list shows this many items; after this many partings the calls are
// no longer compared.
constexpr std::size_t kShown = 5;
constexpr std::size_t kPartings = 50;
// Durations closer than this are alike whatever their ratio: what a busy
// machine adds to any call, and to a call made only a few times (opening,
// starting a thread), whose one duration is as long as the machine's moment.
constexpr std::int64_t kTimeFloorNs = 50'000;
constexpr std::int64_t kFewTimeFloorNs = 1'000'000;
constexpr std::size_t kFew = 10;

struct Side {
    const LoadedTrace& Loaded;
    std::vector<std::size_t> Keys;  // a hash of each call's "Name arg ..."

    explicit Side(const LoadedTrace& loaded) : Loaded(loaded) {
        const std::hash<std::string> hash;
        for (const sim::TracedCall& call : loaded.Traced.Calls) Keys.push_back(hash(call.Call) * 2 + (call.Missing ? 1 : 0));
    }
    const sim::TracedCall& Call(std::size_t i) const { return Loaded.Traced.Calls[i]; }
    std::size_t Size() const { return Keys.size(); }
};

bool Same(const Side& a, std::size_t i, const Side& b, std::size_t j) {
    return a.Keys[i] == b.Keys[j] && a.Call(i).Call == b.Call(j).Call && a.Call(i).Missing == b.Call(j).Missing;
}

// Whether the calls from i and j are alike for kMeeting calls, or to both ends.
bool Meet(const Side& a, std::size_t i, const Side& b, std::size_t j) {
    for (std::size_t k = 0; k < kMeeting; ++k) {
        if (i + k == a.Size() && j + k == b.Size()) return true;
        if (i + k >= a.Size() || j + k >= b.Size() || !Same(a, i + k, b, j + k)) return false;
    }
    return true;
}

std::string Shown(const sim::TracedCall& call) {
    return (call.Missing ? "@Missing " : "") + call.Call + " -> " + call.Result;
}

struct Report {
    explicit Report(std::FILE* out) : Out(out) {}
    std::FILE* Out;
    std::set<std::string> Differ;  // what differs: "calls", "results", "durations", ...
    std::vector<std::string> Partings, Arguments, Results, Records;
    std::size_t PartingCount = 0, ArgumentCount = 0, ResultCount = 0, RecordCount = 0;

    void Add(const char* what, std::vector<std::string>& list, std::size_t& count, std::string text) {
        Differ.insert(what);
        if (++count <= kShown) list.push_back(std::move(text));
    }
    void List(const char* title, const std::vector<std::string>& list, std::size_t count) const {
        if (count == 0) return;
        Put(Out, title, ": ", count, "\n");
        for (const std::string& line : list) Put(Out, "  ", line, "\n");
        if (count > list.size()) Put(Out, "  ... and ", count - list.size(), " more\n");
    }
};

// A difference of values: how many, the largest, and where the first is.
struct Spread {
    std::size_t Compared = 0, Differ = 0;
    std::int64_t Largest = 0;
    std::string First;

    void Add(std::int64_t a, std::int64_t b, const std::string& where) {
        ++Compared;
        if (a == b) return;
        if (++Differ == 1) First = where;
        Largest = std::max(Largest, static_cast<std::int64_t>(std::llabs(a - b)));
    }
    // largest: whether the values' difference says more than that they differ.
    void Print(std::FILE* out, const char* what, Report& report, bool largest = true) const {
        if (Compared == 0) return;
        if (Differ == 0) {
            Put(out, what, ": ", Compared, " compared, alike\n");
            return;
        }
        report.Differ.insert(what);
        Put(out, what, ": ", Differ, " of ", Compared, " differ");
        if (largest) Put(out, ", the largest difference ", Largest);
        Put(out, "; the first ", First, "\n");
    }
};

struct Matched {
    Spread Levels, Order, Readings;
    std::vector<std::pair<std::size_t, std::size_t>> Scans, Streams;  // BlockScan, CodecStart pairs
};

void Pair(const Side& a, std::size_t i, const Side& b, std::size_t j, Report& report, Matched& matched) {
    const sim::TracedCall& x = a.Call(i);
    const sim::TracedCall& y = b.Call(j);
    const std::string lines = "A line " + std::to_string(x.Line) + ", B line " + std::to_string(y.Line) + ": ";
    if (x.Result != y.Result) {
        report.Add("results", report.Results, report.ResultCount, lines + x.Call + " -> " + x.Result + " | -> " + y.Result);
    }
    if (x.Info != y.Info) report.Add("records", report.Records, report.RecordCount, lines + "GetInfo's record");
    if (x.Delivered && y.Delivered) {
        const auto& p = *x.Delivered;
        const auto& q = *y.Delivered;
        const std::string where = "at " + lines + x.Call;
        matched.Readings.Add(p.SS, q.SS, where + " (SS)");
        matched.Readings.Add(p.RawSS, q.RawSS, where + " (RawSS)");
        matched.Readings.Add(p.RSSI, q.RSSI, where + " (RSSI)");
        matched.Readings.Add(p.AGC, q.AGC, where + " (AGC)");
    } else if (x.Delivered.has_value() != y.Delivered.has_value() && x.Result == y.Result) {
        report.Add("records", report.Records, report.RecordCount, lines + "a reading on one side alone");
    }
    if (x.Name == "BlockScan") matched.Scans.emplace_back(i, j);
    if (x.Name == "CodecStart") matched.Streams.emplace_back(i, j);
}

// The call sequences side by side: alike calls paired, and where they part,
// the nearest place where they meet again within the window.
void Calls(const Side& a, const Side& b, Report& report, Matched& matched) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.Size() || j < b.Size()) {
        if (i < a.Size() && j < b.Size() && Same(a, i, b, j)) {
            Pair(a, i++, b, j++, report, matched);
            continue;
        }
        if (report.PartingCount >= kPartings) {
            Put(report.Out, "calls: compared no further after ", kPartings, " partings\n");
            return;
        }
        bool met = false;
        std::size_t skipA = 0;
        std::size_t skipB = 0;
        for (std::size_t k = 1; k <= 2 * kWindow && !met; ++k) {
            for (std::size_t s = 0; s <= k && !met; ++s) {
                if (i + s <= a.Size() && j + k - s <= b.Size() && Meet(a, i + s, b, j + k - s)) {
                    met = true;
                    skipA = s;
                    skipB = k - s;
                }
            }
        }
        if (!met) {
            skipA = a.Size() - i;
            skipB = b.Size() - j;
        }
        // As many calls on each side of one entry point each: arguments that differ.
        bool arguments = skipA == skipB;
        for (std::size_t k = 0; arguments && k < skipA; ++k) arguments = a.Call(i + k).Name == b.Call(j + k).Name && !a.Call(i + k).Missing && !b.Call(j + k).Missing;
        if (arguments) {
            for (std::size_t k = 0; k < skipA; ++k) {
                const sim::TracedCall& x = a.Call(i + k);
                const sim::TracedCall& y = b.Call(j + k);
                report.Add("arguments", report.Arguments, report.ArgumentCount,
                           "A line " + std::to_string(x.Line) + ": " + x.Call + ", B line " + std::to_string(y.Line) + ": " + y.Call);
                Pair(a, i + k, b, j + k, report, matched);
            }
        } else {
            auto side = [](const Side& s, std::size_t from, std::size_t count) {
                if (count == 0) return std::string("nothing");
                std::string text = std::to_string(count) + " call" + (count == 1 ? "" : "s") + " from line " +
                                   std::to_string(s.Call(from).Line) + ", " + Shown(s.Call(from));
                return text;
            };
            auto at = [](const Side& s, std::size_t index) {
                return index < s.Size() ? "line " + std::to_string(s.Call(index).Line) : std::string("its end");
            };
            std::string text = "A has " + side(a, i, skipA) + "; B has " + side(b, j, skipB);
            text += met ? "; they meet again at A " + at(a, i + skipA) + ", B " + at(b, j + skipB)
                        : "; they do not meet again";
            report.Add("calls", report.Partings, report.PartingCount, text);
        }
        i += skipA;
        j += skipB;
    }
}

// The order in which the slots filled on both sides came: a slot that came
// after another on one side and strictly before it on the other. Levels
// that came at one time (seen in one look of the watch) have no order
// between them, so a fill that one look saw more of is not another order.
// both: each slot filled on both sides, A's level and B's, in A's order.
void Order(const std::vector<std::pair<const sim::TracedLevel*, const sim::TracedLevel*>>& both,
           const sim::TracedCall& scan, Spread& order) {
    // Of the slots A had at earlier times, B's latest; and the same up to
    // A's current time, which is that once A's time moves on.
    const sim::TracedLevel* latest = nullptr;
    const sim::TracedLevel* pending = nullptr;
    for (std::size_t k = 0; k < both.size(); ++k) {
        const auto& [ours, theirs] = both[k];
        if (k > 0 && ours->AtNs != both[k - 1].first->AtNs) latest = pending;
        const bool before = latest != nullptr && theirs->AtNs < latest->AtNs;
        order.Add(0, before ? 1 : 0,
                  before ? "slot " + std::to_string(ours->Index) + " of A line " + std::to_string(scan.Line) +
                               ": after slot " + std::to_string(latest->Index) + " in A, before it in B"
                         : std::string());
        if (pending == nullptr || theirs->AtNs > pending->AtNs) pending = theirs;
    }
}

void Levels(const Side& a, const Side& b, Matched& matched) {
    for (const auto& [i, j] : matched.Scans) {
        const sim::TracedCall& x = a.Call(i);
        const sim::TracedCall& y = b.Call(j);
        std::map<std::uint32_t, const sim::TracedLevel*> theirs;
        for (std::size_t k = y.First; k < y.First + y.Count; ++k) theirs[b.Loaded.Traced.Levels[k].Index] = &b.Loaded.Traced.Levels[k];
        std::vector<std::pair<const sim::TracedLevel*, const sim::TracedLevel*>> both;
        for (std::size_t k = x.First; k < x.First + x.Count; ++k) {
            const sim::TracedLevel& level = a.Loaded.Traced.Levels[k];
            const auto other = theirs.find(level.Index);
            if (other == theirs.end()) continue;
            both.emplace_back(&level, other->second);
            matched.Levels.Add(level.Level, other->second->Level,
                               "slot " + std::to_string(level.Index) + " of A line " + std::to_string(x.Line) + ": A " +
                                   std::to_string(level.Level) + ", B " + std::to_string(other->second->Level));
        }
        // A slot filled on one side alone counts as a level that differs.
        const std::size_t ours = both.size();
        for (std::size_t k = 0; k < x.Count - ours + y.Count - ours; ++k) {
            matched.Levels.Add(0, 256, "a slot filled in one of the scans of A line " + std::to_string(x.Line));
        }
        // In the order the levels came (the watch writes them so; an edited trace may not).
        std::stable_sort(both.begin(), both.end(), [](const auto& p, const auto& q) { return p.first->AtNs < q.first->AtNs; });
        Order(both, x, matched.Order);
    }
}

// The callbacks of each stream in order, and the bytes of the data files.
// A stream runs on until the program's stop takes effect, which is the
// program's time, not the library's: a longer side that is the shorter one
// and then more callbacks is said as the stream's tail, apart from a stream
// whose callbacks differ; its bytes past the shorter file the same.
void Streams(const Side& a, const Side& b, Report& report, const Matched& matched) {
    bool onlyTails = true;  // every stream alike but for its tail
    for (const auto& [i, j] : matched.Streams) {
        const sim::TracedCall& x = a.Call(i);
        const sim::TracedCall& y = b.Call(j);
        if (x.Count == 0 && y.Count == 0) continue;  // a bracket without a callback
        std::size_t readsA = 0;
        std::size_t readsB = 0;
        for (std::size_t k = x.First; k < x.First + x.Count; ++k) readsA += a.Loaded.Traced.Callbacks[k].Reads.size();
        for (std::size_t k = y.First; k < y.First + y.Count; ++k) readsB += b.Loaded.Traced.Callbacks[k].Reads.size();
        // Callbacks alike from the first: their results, and their reads' results in order.
        std::size_t alike = 0;
        for (; alike < std::min(x.Count, y.Count); ++alike) {
            const sim::TracedCallback& p = a.Loaded.Traced.Callbacks[x.First + alike];
            const sim::TracedCallback& q = b.Loaded.Traced.Callbacks[y.First + alike];
            if (p.Result != q.Result || p.Reads.size() != q.Reads.size() ||
                !std::equal(p.Reads.begin(), p.Reads.end(), q.Reads.begin(),
                            [](const sim::TracedCall& r, const sim::TracedCall& s) { return r.Value == s.Value; })) {
                break;
            }
        }
        Put(report.Out, "codec stream, A line ", x.Line, ", B line ", y.Line, ": ", x.Count, " and ", y.Count,
            " callbacks, ", readsA, " and ", readsB, " reads");
        if (x.Count == y.Count && alike == x.Count) {
            Put(report.Out, ", their results alike\n");
        } else if (alike == std::min(x.Count, y.Count)) {
            const bool longerA = x.Count > y.Count;
            Put(report.Out, ", alike over the first ", alike, "; ", longerA ? "A" : "B", " goes on for ",
                (longerA ? x.Count : y.Count) - alike, " more before its stop\n");
            report.Differ.insert("stream's tail");
        } else {
            Put(report.Out, ", their results differ from callback ", alike + 1, "\n");
            report.Differ.insert("stream");
            onlyTails = false;
        }
    }
    std::FILE* da = a.Loaded.Data.Data;
    std::FILE* db = b.Loaded.Data.Data;
    if (da == nullptr && db == nullptr) return;
    const std::uint64_t bytesA = a.Loaded.Traced.DataBytes;
    const std::uint64_t bytesB = b.Loaded.Traced.DataBytes;
    Spread bytes;
    if (da != nullptr && db != nullptr) {
        std::uint64_t at = 0;
        for (int p, q; at < std::min(bytesA, bytesB) && (p = std::fgetc(da)) != EOF && (q = std::fgetc(db)) != EOF; ++at) {
            bytes.Add(p, q, "at byte " + std::to_string(at));
        }
    }
    if (bytesA != bytesB) {
        // The shorter file alike to its end, beside streams alike but for
        // their tails: the longer one's bytes are that tail's.
        const bool tail = onlyTails && !matched.Streams.empty() && bytes.Differ == 0 && bytes.Compared > 0;
        report.Differ.insert(tail ? "stream's tail" : "data files");
        Put(report.Out, "data files: A ", bytesA, " bytes, B ", bytesB);
        if (tail) {
            Put(report.Out, "; ", bytesA > bytesB ? "A" : "B", "'s last ", bytesA > bytesB ? bytesA - bytesB : bytesB - bytesA,
                " bytes are its stream's tail");
        }
        Put(report.Out, "\n");
    }
    bytes.Print(report.Out, "data files' bytes", report);
}

struct Timing {
    std::vector<std::int64_t> A, B;
};

void Collect(const sim::Trace& trace, std::map<std::string, Timing>& timings, bool first) {
    auto add = [&](std::string_view view, std::int64_t ns) {
        Timing& timing = timings[std::string(view)];
        (first ? timing.A : timing.B).push_back(ns);
    };
    for (const sim::TracedCall& call : trace.Calls) {
        if (!call.Missing) add(call.Name, call.DurationNs);
        if (call.Name == "BlockScan" && call.Count > 0) {
            add("@ScanLevel (the last)", trace.Levels[call.First + call.Count - 1].AtNs - call.StartNs);
        }
        // Each stream's first callback after its CodecStart (a pause before
        // it is the stream's), then each callback after the one before it.
        if (call.Name == "CodecStart" && call.Count > 0) {
            add("@CodecCallback (the first)", trace.Callbacks[call.First].StartNs - call.StartNs);
            for (std::size_t k = call.First + 1; k < call.First + call.Count; ++k) {
                add("@CodecCallback (the gap)", trace.Callbacks[k].StartNs - trace.Callbacks[k - 1].StartNs);
            }
        }
    }
    for (const sim::TracedCallback& callback : trace.Callbacks) {
        add("@CodecCallback", callback.DurationNs);
        for (const sim::TracedCall& read : callback.Reads) add(read.Name, read.DurationNs);
    }
}

bool Close(const Durations& x, const Durations& y, double tolerance) {
    const auto apart = static_cast<std::int64_t>(std::llabs(x.MedianNs - y.MedianNs));
    const std::int64_t floor = std::min(x.Calls, y.Calls) < kFew ? kFewTimeFloorNs : kTimeFloorNs;
    return apart <= floor ||
           static_cast<double>(apart) <= tolerance * static_cast<double>(std::max(x.MedianNs, y.MedianNs));
}

std::string Ratio(std::int64_t a, std::int64_t b) {
    return a > 0 ? Fixed(static_cast<double>(b) / static_cast<double>(a), 3) : std::string("-");
}

void Times(const Side& a, const Side& b, double tolerance, Report& report) {
    std::map<std::string, Timing> timings;
    Collect(a.Loaded.Traced, timings, true);
    Collect(b.Loaded.Traced, timings, false);
    std::vector<Row> rows = {{"entry point", "A median us", "B median us", "B/A", "A p99 us", "B p99 us", "B/A", ""}};
    bool apart = false;
    for (auto& [name, timing] : timings) {
        const Durations x = Measure(timing.A, 0);
        const Durations y = Measure(timing.B, 0);
        if (x.Calls == 0 || y.Calls == 0) continue;
        // The callback's own time is the program's, shown but not compared.
        const bool judged = name != "@CodecCallback";
        const bool alike = !judged || Close(x, y, tolerance);
        apart = apart || !alike;
        rows.push_back({name, Us(x.MedianNs), Us(y.MedianNs), Ratio(x.MedianNs, y.MedianNs), Us(x.P99Ns), Us(y.P99Ns),
                        Ratio(x.P99Ns, y.P99Ns), !judged ? "the program's" : alike ? "" : "apart"});
    }
    Put(report.Out, "\ndurations (medians alike within ", Fixed(tolerance, 2),
        " of the longer, or 50 us; 1 ms if called under ", kFew, " times):\n");
    PrintTable(report.Out, rows, "lrrrrrrl", "  ");
    if (apart) report.Differ.insert("durations");
}

std::string Described(const LoadedTrace& loaded) {
    const sim::Trace& t = loaded.Traced;
    return loaded.Named() + ", " + std::to_string(t.Lines) + " lines, " + std::to_string(t.Calls.size()) +
           " calls, " + (t.LibraryFile.empty() ? std::string("no @Loaded") : standin::Escaped(t.LibraryFile));
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

}  // namespace

int RunDiff(const LoadedTrace& first, const LoadedTrace& second, double timeTolerance, std::FILE* out) {
    const Side a(first);
    const Side b(second);
    Report report(out);
    std::fprintf(out, "A: %s\nB: %s\n", Described(first).c_str(), Described(second).c_str());
    if (Lower(first.Traced.LibraryFile) != Lower(second.Traced.LibraryFile)) {
        report.Differ.insert("library");
        std::fprintf(out, "libraries differ\n");
    }
    // What either trace lost: past it, what is compared is not all there was,
    // unless both lost alike.
    std::vector<std::string> lost[2];
    for (const auto& [name, side, losses] : {std::tuple{"A", &first, &lost[0]}, std::tuple{"B", &second, &lost[1]}}) {
        for (const sim::TracedMark& mark : side->Traced.Marks) {
            if (!mark.Lost()) continue;
            losses->push_back("line " + std::to_string(mark.Line) + ": " + mark.Name + " " + standin::Escaped(mark.Detail));
            Put(out, name, " lost, ", losses->back(), "\n");
        }
    }
    Matched matched;
    Calls(a, b, report, matched);
    if (report.Differ.empty()) Put(out, "calls: ", a.Size(), ", alike in order, arguments and results\n");
    if (lost[0] != lost[1]) report.Differ.insert("what a trace lost");
    report.List("where the calls part", report.Partings, report.PartingCount);
    report.List("arguments that differ", report.Arguments, report.ArgumentCount);
    report.List("results that differ", report.Results, report.ResultCount);
    report.List("records that differ", report.Records, report.RecordCount);
    Levels(a, b, matched);
    matched.Levels.Print(out, "levels", report);
    matched.Order.Print(out, "fill order", report, false);
    matched.Readings.Print(out, "readings", report);
    Streams(a, b, report, matched);
    Times(a, b, timeTolerance, report);
    std::string differ;
    for (const std::string& what : report.Differ) differ += (differ.empty() ? "" : ", ") + what;
    std::fprintf(out, "\n%s\n", differ.empty() ? "alike" : ("they differ: " + differ).c_str());
    return differ.empty() ? 0 : 1;
}
