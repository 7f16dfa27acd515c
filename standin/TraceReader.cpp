#include "TraceReader.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "Escape.h"
#include "JournalLine.h"
#include "ReceiverApi.h"

namespace sim {
namespace {

constexpr std::string_view kSeparator = " | ";
// No traced call may make a replay hang: a call, or a callback, of at most
// this long is replayed.
constexpr std::int64_t kLongestNs = 100'000'000'000;
// Times since the tracer was loaded, up to some thirty years, as numbers...
constexpr std::int64_t kLatestNs = 1'000'000'000'000'000'000;
// ...and no line later than this after the end of the lines before it (the
// first: after the tracer was loaded), so that no pause in a trace makes a
// replay at the traced pace hang either.
constexpr std::int64_t kLongestPauseNs = kLongestNs;

// What each argument is: N a number, S a signed number, P a pointer (ptr or
// null); a signed result where 0 is success. Taken from the entry points' types.
struct EntryPoint {
    std::string_view Name;
    std::string_view Arguments;
    bool SignedResult = false;
};

template <typename Argument>
constexpr char KindOf() {
    if constexpr (std::is_pointer_v<Argument>) {
        return 'P';
    } else if constexpr (std::is_signed_v<Argument>) {
        return 'S';
    } else {
        return 'N';
    }
}

template <typename Fn>
struct Signature;
template <typename Result, typename... Arguments>
struct Signature<Result(RADIO_CALL*)(Arguments...)> {
    static constexpr char Kinds[] = {KindOf<Arguments>()..., '\0'};
    static constexpr bool SignedResult = std::is_signed_v<Result>;
};

#define RADIO_TRACED_ENTRY_POINT(name) \
    EntryPoint{#name, Signature<name##Fn>::Kinds, Signature<name##Fn>::SignedResult},
constexpr EntryPoint kEntryPoints[] = {RADIO_ENTRY_POINTS(RADIO_TRACED_ENTRY_POINT)};
#undef RADIO_TRACED_ENTRY_POINT

static_assert(Signature<BlockScanFn>::Kinds == std::string_view("NPNNNNN"));
static_assert(Signature<SetFreqPipelinedFn>::SignedResult);

const EntryPoint* FindEntryPoint(std::string_view name) {
    for (const EntryPoint& entry : kEntryPoints) {
        if (entry.Name == name) return &entry;
    }
    return nullptr;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Digits as the tracer writes them: no sign, no leading zero but 0 itself.
std::optional<std::uint64_t> Unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::int32_t> Signed(std::string_view text) {
    const bool negative = StartsWith(text, "-");
    if (negative) text.remove_prefix(1);
    const auto magnitude = Unsigned(text, negative ? 2147483648u : 2147483647u);
    if (!magnitude || (negative && *magnitude == 0)) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude)
                                              : static_cast<std::int64_t>(*magnitude));
}

// "12.345678" (seconds) or "201.9" (microseconds) in nanoseconds: whole
// units, then at most nine digits of a fraction.
std::optional<std::int64_t> Decimal(std::string_view text, std::int64_t unitNs, std::int64_t maxNs) {
    const auto point = text.find('.');
    const auto whole = Unsigned(text.substr(0, point), static_cast<std::uint64_t>(maxNs / unitNs));
    if (!whole) return std::nullopt;
    std::int64_t ns = static_cast<std::int64_t>(*whole) * unitNs;
    if (point == std::string_view::npos) return ns;
    const std::string_view fraction = text.substr(point + 1);
    if (fraction.empty() || fraction.size() > 9) return std::nullopt;
    std::int64_t scale = unitNs;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        scale /= 10;
        ns += (c - '0') * scale;
    }
    if (ns > maxNs) return std::nullopt;
    return ns;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (;;) {
        const auto space = text.find(' ');
        words.push_back(text.substr(0, space));
        if (space == std::string_view::npos) return words;
        text.remove_prefix(space + 1);
    }
}

std::optional<std::uint8_t> HexByte(std::string_view two) {
    std::uint8_t value = 0;
    for (char c : two) {
        value = static_cast<std::uint8_t>(value << 4);
        if (c >= '0' && c <= '9') {
            value = static_cast<std::uint8_t>(value | (c - '0'));
        } else if (c >= 'a' && c <= 'f') {
            value = static_cast<std::uint8_t>(value | (c - 'a' + 10));
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// The first call at or after a given one that began after a given time: a
// tree of the latest start within each span of calls finds it in a
// logarithmic number of steps, whatever order the calls began in.
class LaterStart {
public:
    explicit LaterStart(const std::vector<TracedCall>& calls) : count_(calls.size()) {
        while (leaves_ < count_) leaves_ *= 2;
        latest_.assign(2 * leaves_, std::numeric_limits<std::int64_t>::min());
        for (std::size_t c = 0; c < count_; ++c) latest_[leaves_ + c] = calls[c].StartNs;
        for (std::size_t node = leaves_ - 1; node > 0; --node) {
            latest_[node] = std::max(latest_[2 * node], latest_[2 * node + 1]);
        }
    }

    // The index of that call, or the number of calls when there is none.
    std::size_t First(std::size_t from, std::int64_t at) const {
        if (from >= count_) return count_;
        // Up while the spans to the right of `from` all began by `at`...
        std::size_t node = leaves_ + from;
        while (latest_[node] <= at) {
            while (node % 2 == 1) node /= 2;
            if (node == 0) return count_;
            ++node;
        }
        // ...then down to the leftmost call of the span that began after it.
        while (node < leaves_) node = latest_[2 * node] > at ? 2 * node : 2 * node + 1;
        return node - leaves_;
    }

private:
    std::size_t count_;
    std::size_t leaves_ = 1;
    std::vector<std::int64_t> latest_;  // the latest start in each span; leaves from leaves_
};

class Reader {
public:
    explicit Reader(Trace& trace) : trace_(trace) {}

    std::optional<TraceFault> Line(std::size_t number, std::string_view line) {
        line_ = number;
        const auto stampEnd = line.find(kSeparator);
        if (stampEnd == std::string_view::npos) return Fault("not a line of a trace");
        const std::vector<std::string_view> stamp = Words(line.substr(0, stampEnd));
        const auto start = stamp.size() == 2 ? Decimal(stamp[0], 1'000'000'000, kLatestNs)
                                             : std::nullopt;
        const auto thread = stamp.size() == 2 && stamp[1].size() >= 2 && stamp[1][0] == 'T'
                                ? Unsigned(stamp[1].substr(1), std::numeric_limits<std::uint64_t>::max())
                                : std::nullopt;
        if (!start || !thread) return Fault("not a line of a trace: it begins with neither a time nor a thread");
        if (*start - latestEnd_ > kLongestPauseNs) {
            return Fault("a time " + std::to_string((*start - latestEnd_) / 1'000'000'000) +
                         " s after the lines before it end, beyond the 100 s that a trace may pause");
        }
        thread_ = *thread;
        std::string_view body = line.substr(stampEnd + kSeparator.size());
        if (StartsWith(body, "@") && !StartsWith(body, "@CodecCallback")) {
            latestEnd_ = std::max(latestEnd_, *start);
            return Event(*start, body);
        }
        // The journal's line, the duration, and the rest, which may hold " | " itself.
        const auto journalEnd = body.find(kSeparator);
        if (journalEnd == std::string_view::npos) return Fault("a call without its duration");
        const std::string_view journal = body.substr(0, journalEnd);
        body.remove_prefix(journalEnd + kSeparator.size());
        const auto durationEnd = body.find(kSeparator);
        const std::string_view durationText = body.substr(0, durationEnd);
        const std::string_view extra =
            durationEnd == std::string_view::npos ? std::string_view()
                                                  : body.substr(durationEnd + kSeparator.size());
        const auto duration = StartsWith(durationText.substr(durationText.size() < 2 ? 0 : durationText.size() - 2), "us")
                                  ? Decimal(durationText.substr(0, durationText.size() - 2), 1000, kLongestNs)
                                  : std::nullopt;
        if (!duration) return Fault("a duration that is not microseconds of at most 100 s");
        latestEnd_ = std::max(latestEnd_, *start + *duration);
        if (journal == "@CodecCallback") return Callback(*start, *duration, extra);
        TracedCall call;
        call.Thread = thread_;
        call.StartNs = *start;
        call.DurationNs = *duration;
        if (auto fault = Call(journal, call)) return fault;
        if (auto fault = Extra(call, extra)) return fault;
        return Keep(std::move(call));
    }

    // What only the whole trace shows: reads left outside a callback, and the
    // levels and callbacks tied to the call that began them.
    std::optional<TraceFault> Finish() {
        if (!pendingReads_.empty()) {
            line_ = pendingReads_.front().Line;
            return Fault("a CodecRead outside a codec callback");
        }
        if (auto fault = Tie(trace_.Levels, "BlockScan", "a level")) return fault;
        if (auto fault = Tie(trace_.Callbacks, "CodecStart", "a codec callback")) return fault;
        for (const TracedCall& call : trace_.Calls) {
            if (call.Name == "BlockScan") {
                if (auto fault = Slots(call)) return fault;
            }
            if (call.Name == "CodecStart") {
                // What CodecRead delivered counts from each CodecStart.
                std::uint64_t delivered = 0;
                for (std::size_t i = call.First; i < call.First + call.Count; ++i) {
                    for (const TracedCall& read : trace_.Callbacks[i].Reads) {
                        trace_.DataBytes += read.Bytes;
                        if (read.Missing || read.Beyond) continue;
                        delivered += read.Value;
                        if (delivered != read.Total) {
                            line_ = read.Line;
                            return Fault("delivered " + std::to_string(read.Total) +
                                         " where the reads since line " + std::to_string(call.Line) +
                                         " come to " + std::to_string(delivered));
                        }
                    }
                }
            }
        }
        return std::nullopt;
    }

private:
    // Each level of a scan for a slot of its table, and each slot once: the
    // watch reports a slot when it first holds a level, and a second level
    // would be replayed differently at each pace.
    std::optional<TraceFault> Slots(const TracedCall& call) {
        const auto count = *Unsigned(Words(call.Call)[3], std::numeric_limits<std::uint32_t>::max());
        std::vector<std::pair<std::uint32_t, std::size_t>> slots;  // slot, level's index
        slots.reserve(call.Count);
        for (std::size_t i = call.First; i < call.First + call.Count; ++i) {
            if (trace_.Levels[i].Index >= count) {
                line_ = trace_.Levels[i].Line;
                return Fault("a level for a slot beyond the table of line " + std::to_string(call.Line));
            }
            slots.emplace_back(trace_.Levels[i].Index, i);
        }
        std::sort(slots.begin(), slots.end());
        std::optional<TraceFault> first;
        for (std::size_t i = 1; i < slots.size(); ++i) {
            if (slots[i].first != slots[i - 1].first) continue;
            line_ = trace_.Levels[slots[i].second].Line;
            if (!first || first->Line > line_) {
                first = Fault("a second level for slot " + std::to_string(slots[i].first) + " (line " +
                              std::to_string(trace_.Levels[slots[i - 1].second].Line) + " has its first)");
            }
        }
        return first;
    }

    std::optional<TraceFault> Fault(std::string reason) const {
        return TraceFault{line_, std::move(reason)};
    }

    std::optional<TraceFault> Event(std::int64_t at, std::string_view body) {
        const auto space = body.find(' ');
        const std::string_view name = body.substr(0, space);
        const std::string_view detail =
            space == std::string_view::npos ? std::string_view() : body.substr(space + 1);
        // Each run's first line says whether the library loaded; the trace's
        // times and calls are those of one run.
        if (name == "@Loaded" || name == "@NotLoaded") {
            if (runLine_ != 0) {
                return Fault("a second run's " + std::string(name) + ": a trace of one run is replayed");
            }
            runLine_ = line_;
        }
        if (name == "@Loaded") {
            const auto slash = detail.find_last_of("/\\");
            trace_.LibraryFile = std::string(slash == std::string_view::npos ? detail : detail.substr(slash + 1));
            trace_.LoadedLine = line_;
            return Mark(at, name, detail);
        }
        if (name == "@NotExported") {
            if (FindEntryPoint(detail) == nullptr) return Fault("@NotExported names no entry point");
            return Mark(at, name, detail);
        }
        // A scan whose levels were not traced is marked, and replays with none.
        if (name == "@NotLoaded" || name == "@LevelsNotTraced" || (name == "@Unloaded" && detail.empty())) {
            return Mark(at, name, detail);
        }
        if (name == "@Missing") {
            TracedCall call;
            call.Thread = thread_;
            call.StartNs = at;
            call.Missing = true;
            if (auto fault = Call(detail, call)) return fault;
            return Keep(std::move(call));
        }
        if (name == "@ScanLevel") {
            const std::vector<std::string_view> words = Words(detail);
            const auto index = words.size() == 2 ? Unsigned(words[0], std::numeric_limits<std::uint32_t>::max())
                                                 : std::nullopt;
            const auto level = words.size() == 2 ? Unsigned(words[1], 255) : std::nullopt;
            if (!index || !level) return Fault("@ScanLevel without a slot and a level of 0 to 255");
            trace_.Levels.push_back({line_, thread_, at, static_cast<std::uint32_t>(*index),
                                     static_cast<std::uint32_t>(*level)});
            return std::nullopt;
        }
        return Fault("not a line of the tracer's: " + standin::Escaped(name));
    }

    std::optional<TraceFault> Mark(std::int64_t at, std::string_view name, std::string_view detail) {
        trace_.Marks.push_back({line_, thread_, at, std::string(name), std::string(detail)});
        return std::nullopt;
    }

    // "Name arg ... -> result", each argument of its entry point's kind.
    std::optional<TraceFault> Call(std::string_view journal, TracedCall& call) {
        call.Line = line_;
        const std::vector<std::string_view> words = Words(journal);
        const EntryPoint* entry = FindEntryPoint(words.front());
        if (entry == nullptr) return Fault("no entry point of the receiver: " + standin::Escaped(words.front()));
        // The journal follows GetInfo's record with the Size it holds.
        const std::string kinds = std::string(entry->Arguments) + (entry->Name == "GetInfo" ? "N" : "");
        const std::size_t arguments = kinds.size();
        if (words.size() != arguments + 3 || words[arguments + 1] != standin::kResultMark) {
            return Fault(std::string(entry->Name) + " with other than its " +
                         std::to_string(arguments) + " arguments and a result");
        }
        for (std::size_t i = 0; i < arguments; ++i) {
            const std::string_view word = words[i + 1];
            const char kind = kinds[i];
            const bool good = kind == 'P' ? (word == standin::kPointer || word == standin::kNoPointer)
                              : kind == 'S' ? Signed(word).has_value()
                                            : Unsigned(word, std::numeric_limits<std::uint32_t>::max()).has_value();
            if (!good) return Fault(std::string(entry->Name) + " with an argument it can't take: " + standin::Escaped(word));
        }
        const std::string_view result = words.back();
        if (entry->SignedResult) {
            const auto value = Signed(result);
            if (!value) return Fault(std::string(entry->Name) + " with a result it can't give: " + standin::Escaped(result));
            call.Value = static_cast<std::uint32_t>(*value);
        } else {
            const auto value = Unsigned(result, std::numeric_limits<std::uint32_t>::max());
            if (!value) return Fault(std::string(entry->Name) + " with a result it can't give: " + standin::Escaped(result));
            call.Value = static_cast<std::uint32_t>(*value);
        }
        const bool noFailure = entry->Name == "GetInfo" || entry->Name == "CodecStop" || entry->Name == "CodecRead";
        call.Failed = call.Missing || (entry->SignedResult ? call.Value != 0 : !noFailure && call.Value == 0);
        call.Name = std::string(entry->Name);
        call.Call = std::string(journal.substr(0, journal.size() - result.size() - 4));
        call.Result = std::string(result);
        return std::nullopt;
    }

    std::optional<TraceFault> Extra(TracedCall& call, std::string_view extra) {
        const std::vector<std::string_view> arguments = Words(call.Call);
        if (call.Name == "GetInfo") {
            if (!extra.empty()) trace_.Notes.emplace_back(call.Line, extra);
            return InfoBytes(call, extra);
        }
        if (call.Name == "GetSSPipelined") {
            const bool placed = arguments[2] == standin::kPointer && arguments[3] == standin::kPointer &&
                                arguments[4] == standin::kPointer && arguments[5] == standin::kPointer;
            if (!placed || call.Value != 0) return Nothing(extra);
            return Reading(call, extra);
        }
        if (call.Name == "CodecRead") {
            const auto size = *Unsigned(arguments[3], std::numeric_limits<std::uint32_t>::max());
            if (call.Value > size) {
                if (extra != "more than the " + std::string(arguments[3]) + " bytes asked") {
                    return Fault("a CodecRead of more than the size asked, without saying so");
                }
                call.Beyond = true;
                return std::nullopt;
            }
            const auto total = StartsWith(extra, "delivered ")
                                   ? Unsigned(extra.substr(10), std::numeric_limits<std::uint64_t>::max())
                                   : std::nullopt;
            if (!total) return Fault("a CodecRead without the bytes delivered");
            call.Bytes = arguments[2] == standin::kPointer ? call.Value : 0;
            call.Total = *total;
            return std::nullopt;
        }
        if (call.Name == "CodecStart" && extra == "callback wrapped") {
            trace_.Notes.emplace_back(call.Line, extra);
            return std::nullopt;
        }
        return Nothing(extra);
    }

    std::optional<TraceFault> Nothing(std::string_view extra) const {
        if (!extra.empty()) return Fault("more than a call: " + standin::Escaped(extra));
        return std::nullopt;
    }

    // "bytes <42 bytes in hex> IdText "..."": the IdText is the bytes' own.
    std::optional<TraceFault> InfoBytes(TracedCall& call, std::string_view extra) {
        if (extra.empty()) return std::nullopt;
        constexpr std::size_t kHex = 2 * 42;
        if (!StartsWith(extra, "bytes ") || extra.size() < 6 + kHex ||
            (extra.size() > 6 + kHex && !StartsWith(extra.substr(6 + kHex), " IdText "))) {
            return Fault("GetInfo's record not as 42 bytes in hex");
        }
        std::array<std::uint8_t, 42> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = HexByte(extra.substr(6 + 2 * i, 2));
            if (!byte) return Fault("GetInfo's record not as 42 bytes in hex");
            bytes[i] = *byte;
        }
        call.Info = bytes;
        return std::nullopt;
    }

    std::optional<TraceFault> Reading(TracedCall& call, std::string_view extra) {
        const std::vector<std::string_view> words = Words(extra);
        const char* const names[] = {"SS=", "RawSS=", "RSSI=", "AGC="};
        std::int32_t values[4] = {};
        bool good = words.size() == 4;
        for (std::size_t i = 0; good && i < 4; ++i) {
            const std::string_view name = names[i];
            const auto value = StartsWith(words[i], name) ? Signed(words[i].substr(name.size())) : std::nullopt;
            good = value.has_value() && (i != 1 || (*value >= 0 && *value <= 255));
            if (good) values[i] = *value;
        }
        if (!good) return Fault("a GetSSPipelined that succeeded without its four values");
        call.Delivered = TracedCall::Reading{values[0], values[2], values[3],
                                             static_cast<std::uint8_t>(values[1])};
        return std::nullopt;
    }

    std::optional<TraceFault> Callback(std::int64_t start, std::int64_t duration, std::string_view extra) {
        const auto result = StartsWith(extra, "result ")
                                ? Unsigned(extra.substr(7), std::numeric_limits<std::uint32_t>::max())
                                : std::nullopt;
        if (!result) return Fault("a codec callback without its result");
        trace_.Callbacks.push_back({line_, thread_, start, duration, static_cast<std::uint32_t>(*result),
                                    std::move(pendingReads_)});
        pendingReads_.clear();
        return std::nullopt;
    }

    std::optional<TraceFault> Keep(TracedCall call) {
        // A callback's reads come before its own line, which is written when it returns.
        if (call.Name == "CodecRead") {
            pendingReads_.push_back(std::move(call));
        } else {
            trace_.Calls.push_back(std::move(call));
        }
        return std::nullopt;
    }

    // Each item belongs to the latest call of that entry point that began
    // before it, looking no further than the first call that began after it;
    // items of one call are consecutive.
    template <typename Item>
    std::optional<TraceFault> Tie(const std::vector<Item>& items, std::string_view name, const char* what) {
        const std::size_t none = trace_.Calls.size();
        // The latest call of that entry point up to each call, so that each
        // item costs one search and not a walk over the calls since its owner.
        std::vector<std::size_t> latestNamed(trace_.Calls.size(), none);
        for (std::size_t c = 0; c < trace_.Calls.size(); ++c) {
            latestNamed[c] = trace_.Calls[c].Name == name ? c : c > 0 ? latestNamed[c - 1] : none;
        }
        const LaterStart later(trace_.Calls);
        std::size_t owner = none;
        std::size_t candidate = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t stop = later.First(candidate, StartOf(items[i]));
            const std::size_t found =
                stop > candidate && latestNamed[stop - 1] != none && latestNamed[stop - 1] >= candidate
                    ? latestNamed[stop - 1]
                    : none;
            line_ = items[i].Line;
            if (found == none) return Fault(std::string(what) + " before any " + std::string(name));
            if (found != owner) {
                if (owner != none && found < owner) return Fault(std::string(what) + " out of order");
                owner = found;
                candidate = found;
                trace_.Calls[owner].First = i;
            }
            ++trace_.Calls[owner].Count;
        }
        return std::nullopt;
    }

    static std::int64_t StartOf(const TracedLevel& level) { return level.AtNs; }
    static std::int64_t StartOf(const TracedCallback& callback) { return callback.StartNs; }

    Trace& trace_;
    std::size_t line_ = 0;
    std::uint64_t thread_ = 0;     // the line's
    std::size_t runLine_ = 0;      // the run's @Loaded or @NotLoaded
    std::int64_t latestEnd_ = 0;   // when the lines so far end
    std::vector<TracedCall> pendingReads_;
};

}  // namespace

std::optional<TraceFault> ReadTrace(std::string_view text, Trace& trace) {
    trace = Trace{};
    Reader reader(trace);
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        if (end == std::string_view::npos) return TraceFault{number, "the last line is cut short"};
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // A trace edited on Windows keeps its lines.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto fault = reader.Line(number, line)) return fault;
    }
    trace.Lines = number;
    return reader.Finish();
}

}  // namespace sim
