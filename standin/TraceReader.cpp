#include "TraceReader.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <type_traits>

#include "Escape.h"
#include "JournalLine.h"
#include "ReceiverApi.h"

namespace sim {
namespace {

constexpr std::string_view kSeparator = " | ";
// What a CodecRead's line says of bytes the tracer could not keep.
constexpr std::string_view kNotKept = "bytes not kept";
// The end of a @LinesLost line whose first lost line the file took a piece
// of: the line before it.
constexpr std::string_view kTornBefore = ", the first cut short";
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
    // The journal's: GetInfo's record followed by the Size it holds.
    std::string_view Journal = Name == "GetInfo" ? std::string_view("NPN") : Arguments;
};

// A callback's function pointer is a pointer type too and gives P; bool is not signed and gives N.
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

// Only function pointers with the contract's calling convention match the specialisation; for
// another type the template stays incomplete and the table below does not compile.
template <typename Fn>
struct Signature;
template <typename Result, typename... Arguments>
struct Signature<Result(RADIO_CALL*)(Arguments...)> {
    // The closing '\0' lets the array serve as a C string and keeps it from being empty for an
    // entry point without arguments.
    static constexpr char Kinds[] = {KindOf<Arguments>()..., '\0'};
    static constexpr bool SignedResult = std::is_signed_v<Result>;
};

#define RADIO_TRACED_ENTRY_POINT(name) \
    EntryPoint{#name, Signature<name##Fn>::Kinds, Signature<name##Fn>::SignedResult},
// Generated from RADIO_ENTRY_POINTS, so that an entry point added there is known here with its
// kinds.
constexpr EntryPoint kEntryPoints[] = {RADIO_ENTRY_POINTS(RADIO_TRACED_ENTRY_POINT)};
#undef RADIO_TRACED_ENTRY_POINT

static_assert(Signature<BlockScanFn>::Kinds == std::string_view("NPNNNNN"));
static_assert(Signature<GetInfoFn>::Kinds == std::string_view("NP"));
static_assert(Signature<SetFreqPipelinedFn>::SignedResult);

// The entry points by a hash of a name's length and first and last letters,
// so that a line's name is looked up at once, not against every entry point:
// slots of an index into kEntryPoints plus one (0 empty), probed in turn
// from the name's hash. More slots than entry points, so a probe ends.
constexpr std::size_t kNameSlots = 32;
static_assert(std::size(kEntryPoints) < kNameSlots);

constexpr std::size_t NameHash(std::string_view name) {
    if (name.empty()) return 0;
    return (name.size() * 7 + static_cast<unsigned char>(name.front()) * 3 + static_cast<unsigned char>(name.back())) %
           kNameSlots;
}

constexpr auto kByName = [] {
    std::array<std::uint8_t, kNameSlots> slots{};
    for (std::size_t i = 0; i < std::size(kEntryPoints); ++i) {
        std::size_t at = NameHash(kEntryPoints[i].Name);
        while (slots[at] != 0) at = (at + 1) % kNameSlots;
        slots[at] = static_cast<std::uint8_t>(i + 1);
    }
    return slots;
}();

const EntryPoint* FindEntryPoint(std::string_view name) {
    for (std::size_t at = NameHash(name); kByName[at] != 0; at = (at + 1) % kNameSlots) {
        const EntryPoint& entry = kEntryPoints[kByName[at] - 1];
        if (entry.Name == name) return &entry;
    }
    return nullptr;
}

// substr clamps to the text's length, so a text shorter than start compares unequal instead of
// being read past its end.
bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Digits as the tracer writes them: no sign, no leading zero but 0 itself.
std::optional<std::uint64_t> Unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    // Nineteen digits fit in 64 bits whatever they are; the twentieth may not.
    const std::size_t safe = std::min<std::size_t>(text.size(), 19);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < safe; ++i) {
        const auto digit = static_cast<unsigned>(text[i] - '0');
        if (digit > 9) return std::nullopt;
        value = value * 10 + digit;
    }
    if (safe < text.size()) {
        const auto digit = static_cast<unsigned>(text[safe] - '0');
        if (digit > 9 || value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value > max) return std::nullopt;
    return value;
}

std::optional<std::int32_t> Signed(std::string_view text) {
    const bool negative = StartsWith(text, "-");
    if (negative) text.remove_prefix(1);
    // The limit is one higher for a negative number, so -2147483648 is accepted and 2147483648 is
    // not. "-0" is refused below.
    const auto magnitude = Unsigned(text, negative ? 2147483648u : 2147483647u);
    if (!magnitude || (negative && *magnitude == 0)) return std::nullopt;
    // Negated in 64 bits, as 2147483648 does not fit in a signed 32-bit number.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude)
                                              : static_cast<std::int64_t>(*magnitude));
}

// "12.345678" (seconds) or "201.9" (microseconds) in nanoseconds: whole
// units, then at most nine digits of a fraction.
std::optional<std::int64_t> Decimal(std::string_view text, std::int64_t unitNs, std::int64_t maxNs) {
    const auto point = text.find('.');
    // Bounding the whole units by maxNs / unitNs keeps the multiplication below from overflowing.
    const auto whole = Unsigned(text.substr(0, point), static_cast<std::uint64_t>(maxNs / unitNs));
    if (!whole) return std::nullopt;
    std::int64_t ns = static_cast<std::int64_t>(*whole) * unitNs;
    if (point == std::string_view::npos) return ns;
    const std::string_view fraction = text.substr(point + 1);
    if (fraction.empty() || fraction.size() > 9) return std::nullopt;
    // What a digit is worth in nanoseconds, divided by ten before each one: "201.9" with a unit of
    // 1000 gives 201000 + 9 * 100 = 201900. Digits finer than a nanosecond add nothing, as scale
    // has reached 0 by then.
    std::int64_t scale = unitNs;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        scale /= 10;
        ns += (c - '0') * scale;
    }
    // The whole part may be just at the limit and the fraction carry it over, e.g. 100000000.1
    // microseconds against 100 s.
    if (ns > maxNs) return std::nullopt;
    return ns;
}

// The words of a text between single spaces: every one counted, the first
// kKept of them kept, more than any line of the tracer's has. Kept as bare
// pointers and sizes, which a list made for each line need not clear first.
struct WordList {
    static constexpr std::size_t kKept = 12;
    struct Word {
        const char* Data;
        std::size_t Size;
    };
    Word Kept[kKept];
    std::size_t Count = 0;

    std::size_t size() const { return Count; }
    std::string_view operator[](std::size_t i) const {
        return i < kKept && i < Count ? std::string_view(Kept[i].Data, Kept[i].Size) : std::string_view();
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[Count - 1]; }
};

// Each space found by find (memchr), not byte by byte: the reader's hottest loop.
void Split(std::string_view text, WordList& words) {
    words.Count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        if (words.Count < WordList::kKept) words.Kept[words.Count] = {text.data() + start, end - start};
        ++words.Count;
        if (space == std::string_view::npos) return;
        start = space + 1;
    }
}

WordList Words(std::string_view text) {
    WordList words;
    Split(text, words);
    return words;
}

// Where " | " first comes in text, from `from`: found by its rare bar.
std::size_t FindSeparator(std::string_view text, std::size_t from = 0) {
    for (std::size_t bar = text.find('|', from); bar != std::string_view::npos; bar = text.find('|', bar + 1)) {
        if (bar > 0 && bar + 1 < text.size() && text[bar - 1] == ' ' && text[bar + 1] == ' ') return bar - 1;
    }
    return std::string_view::npos;
}

// Takes lower-case digits alone, the high one first: "1f" gives 1, then 16 | 15 = 31. The length
// is not checked here, so the caller must pass exactly two characters.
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

// What a line holds, as the parser hands it on: the call, level, callback or
// mark in scratch objects that the next line reuses.
class Items {
public:
    virtual ~Items() = default;
    virtual void Call(const TracedCall& call, std::string_view note) = 0;
    virtual void Level(const TracedLevel& level) = 0;
    virtual void Callback(const TracedCallback& callback) = 0;
    virtual void Mark(const TracedMark& mark) = 0;
};

// Each line on its own and against the lines before it: its form, its
// entry point's arguments and result, its time after the lines before it.
class Parser {
public:
    explicit Parser(Items& items) : items_(items) {}

    std::optional<TraceFault> Line(std::size_t number, std::string_view line) {
        line_ = number;
        const auto stampEnd = FindSeparator(line);
        if (stampEnd == std::string_view::npos) return Fault("not a line of a trace");
        const WordList stamp = Words(line.substr(0, stampEnd));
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
        const auto journalEnd = FindSeparator(body);
        if (journalEnd == std::string_view::npos) return Fault("a call without its duration");
        const std::string_view journal = body.substr(0, journalEnd);
        body.remove_prefix(journalEnd + kSeparator.size());
        const auto durationEnd = FindSeparator(body);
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
        TracedCall& call = Fresh(*start);
        call.DurationNs = *duration;
        if (auto fault = Call(journal, call)) return fault;
        std::string_view note;
        if (auto fault = Extra(call, extra, note)) return fault;
        items_.Call(call, note);
        return std::nullopt;
    }

    // The last line, which has no line end: a piece of a line whose end the
    // file never took, handed on as the reader's own mark.
    void CutShort(std::size_t number) {
        mark_.Line = number;
        mark_.Thread = thread_;
        mark_.AtNs = latestEnd_;
        mark_.Name.assign("@CutShort");
        mark_.Detail.assign("the last line, which has no line end");
        notKept_ = true;
        items_.Mark(mark_);
    }

private:
    // Blames the line in line_, so a check of an earlier line sets line_ to it first.
    std::optional<TraceFault> Fault(std::string reason) const {
        return TraceFault{line_, std::move(reason)};
    }

    // "<n> line[s] from <time>[, the first cut short]".
    static bool LinesLostDetail(std::string_view detail) {
        if (EndsWith(detail, kTornBefore)) detail.remove_suffix(kTornBefore.size());
        const WordList words = Words(detail);
        const auto count = words.size() == 4 ? Unsigned(words[0], std::numeric_limits<std::uint64_t>::max())
                                             : std::nullopt;
        return count && *count > 0 && words[1] == (*count == 1 ? "line" : "lines") && words[2] == "from" &&
               Decimal(words[3], 1'000'000'000, kLatestNs).has_value();
    }

    // The scratch call, emptied for this line; its texts keep their room.
    TracedCall& Fresh(std::int64_t start) {
        TracedCall& call = call_;
        call.Line = line_;
        call.Thread = thread_;
        call.StartNs = start;
        call.DurationNs = 0;
        call.Missing = call.Failed = call.Beyond = call.Outside = call.NotKept = call.Lost = false;
        call.Info.reset();
        call.Delivered.reset();
        call.Table.clear();
        call.Bytes = 0;
        call.Total = 0;
        call.First = call.Count = 0;
        return call;
    }

    std::optional<TraceFault> Event(std::int64_t at, std::string_view body) {
        const auto space = body.find(' ');
        const std::string_view name = body.substr(0, space);
        const std::string_view detail =
            space == std::string_view::npos ? std::string_view() : body.substr(space + 1);
        // Each run's first line says whether the library loaded; the trace's
        // times and calls are those of one run.
        if (RunMark(name)) {
            if (runLine_ != 0) {
                return Fault("a second run's " + std::string(name) + ": a trace of one run is replayed");
            }
            runLine_ = line_;
        }
        if (name == "@NotExported" && FindEntryPoint(detail) == nullptr) {
            return Fault("@NotExported names no entry point");
        }
        // A scan whose levels were not traced is marked, and replays with
        // none; so is a stream whose bytes were not kept.
        if (name == "@LinesLost" && !LinesLostDetail(detail)) {
            return Fault("@LinesLost not as how many lines from what time");
        }
        // After either, no read's bytes are in the data file where the reads
        // before it would have them.
        if (name == "@StreamNotKept" || name == "@LinesLost") notKept_ = true;
        if (name == "@Loaded" || name == "@NotExported" || name == "@NotLoaded" || name == "@LevelsNotTraced" ||
            name == "@StreamNotKept" || name == "@LinesLost" || name == "@StreamLost" ||
            (name == "@Unloaded" && detail.empty())) {
            mark_.Line = line_;
            mark_.Thread = thread_;
            mark_.AtNs = at;
            mark_.Name.assign(name);
            mark_.Detail.assign(detail);
            items_.Mark(mark_);
            return std::nullopt;
        }
        if (name == "@Missing") {
            TracedCall& call = Fresh(at);
            call.Missing = true;
            if (auto fault = Call(detail, call)) return fault;
            items_.Call(call, {});
            return std::nullopt;
        }
        if (name == "@ScanLevel") {
            const WordList words = Words(detail);
            const auto index = words.size() == 2 ? Unsigned(words[0], std::numeric_limits<std::uint32_t>::max())
                                                 : std::nullopt;
            const auto level = words.size() == 2 ? Unsigned(words[1], 255) : std::nullopt;
            if (!index || !level) return Fault("@ScanLevel without a slot and a level of 0 to 255");
            items_.Level({line_, thread_, at, static_cast<std::uint32_t>(*index), static_cast<std::uint32_t>(*level)});
            return std::nullopt;
        }
        return Fault("not a line of the tracer's: " + standin::Escaped(name));
    }

    // "Name arg ... -> result", each argument of its entry point's kind.
    std::optional<TraceFault> Call(std::string_view journal, TracedCall& call) {
        WordList& words = words_;
        Split(journal, words);
        const EntryPoint* entry = FindEntryPoint(words.front());
        if (entry == nullptr) return Fault("no entry point of the receiver: " + standin::Escaped(words.front()));
        const std::string_view kinds = entry->Journal;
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
        call.Name = entry->Name;
        call.Call.assign(journal.substr(0, journal.size() - result.size() - 4));
        call.Result.assign(result);
        return std::nullopt;
    }

    // After Call: its words are the call's, then "->" and the result.
    std::optional<TraceFault> Extra(TracedCall& call, std::string_view extra, std::string_view& note) {
        const WordList& arguments = words_;
        if (call.Name == "GetInfo") {
            note = extra;
            return InfoBytes(call, extra);
        }
        if (call.Name == "GetSSPipelined") {
            const bool placed = arguments[2] == standin::kPointer && arguments[3] == standin::kPointer &&
                                arguments[4] == standin::kPointer && arguments[5] == standin::kPointer;
            if (!placed || call.Value != 0) return Nothing(extra);
            return Reading(call, extra);
        }
        if (call.Name == "CodecRead") {
            // A read that no callback made says so after what it delivered.
            constexpr std::string_view kOutside = ", outside a callback";
            call.Outside = extra.size() >= kOutside.size() && extra.substr(extra.size() - kOutside.size()) == kOutside;
            if (call.Outside) extra.remove_suffix(kOutside.size());
            const auto size = *Unsigned(arguments[3], std::numeric_limits<std::uint32_t>::max());
            if (extra == kNotKept && call.Value <= size) {
                call.NotKept = call.Lost = true;
                return std::nullopt;
            }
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
            call.NotKept = notKept_;
            call.Bytes = arguments[2] == standin::kPointer && !notKept_ ? call.Value : 0;
            call.Total = *total;
            return std::nullopt;
        }
        if (call.Name == "BlockScan" && !extra.empty()) {
            const auto slots = Unsigned(arguments[3], std::numeric_limits<std::uint32_t>::max());
            auto table = standin::ReadTableField(extra, static_cast<std::uint32_t>(*slots));
            if (!table) return Fault("BlockScan's frequencies not as its table of " + std::string(arguments[3]) + " slots");
            call.Table = std::move(*table);
            note = extra;
            return std::nullopt;
        }
        if (call.Name == "CodecStart" && extra == "callback wrapped") {
            note = extra;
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
        // A GetInfo without a record is accepted, and Info is left as it was.
        if (extra.empty()) return std::nullopt;
        constexpr std::size_t kHex = 2 * 42;
        // With "bytes " and 84 digits the shortest record has 90 characters; testing that first
        // gives HexByte two characters each time. Of what follows, only the " IdText " mark is
        // checked.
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
        const WordList words = Words(extra);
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
        callback_.Line = line_;
        callback_.Thread = thread_;
        callback_.StartNs = start;
        callback_.DurationNs = duration;
        callback_.Result = static_cast<std::uint32_t>(*result);
        items_.Callback(callback_);
        return std::nullopt;
    }

    Items& items_;
    std::size_t line_ = 0;
    std::uint64_t thread_ = 0;     // the line's
    std::size_t runLine_ = 0;      // the run's @Loaded or @NotLoaded
    std::int64_t latestEnd_ = 0;   // when the lines so far end
    bool notKept_ = false;         // no read's bytes in the data file from here
    TracedCall call_;
    TracedCallback callback_;
    TracedMark mark_;
    WordList words_;  // the last call's journal
};

// Goes over the lines once, each to the parser; the first fault. A fault of
// the source comes first: it is a fault of the text as a whole, found
// wherever it is (a line beyond the bound after a line that is wrong).
//
// Each line is parsed once the next is known: a @LinesLost that says its
// first line was cut short follows the piece of it, which is no line to
// parse (it may even look whole). A last line without a line end is such a
// piece too, that no mark follows.
std::optional<TraceFault> OverLines(TraceLines& lines, Parser& parser, std::size_t& count) {
    TraceFault fault;
    if (!lines.Rewind(fault)) return fault;
    std::optional<TraceFault> first;
    std::string held;  // the line before, not yet parsed
    bool holding = false;
    count = 0;
    const std::size_t before = lines.Before();
    for (;;) {
        std::string_view line;
        const TraceLines::Got got = lines.Next(line, fault);
        if (got == TraceLines::Got::Fault) return fault;
        if (got == TraceLines::Got::End) break;
        ++count;
        if (first) continue;
        // A trace edited on Windows keeps its lines.
        if (got == TraceLines::Got::Line && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const bool piece = got == TraceLines::Got::Line && EndsWith(line, kTornBefore) &&
                           line.find(" | @LinesLost ") != std::string_view::npos;
        if (holding && !piece) first = parser.Line(before + count - 1, held);
        holding = false;
        if (first) continue;
        if (got == TraceLines::Got::CutShort) {
            parser.CutShort(before + count);
            continue;
        }
        held.assign(line);
        holding = true;
    }
    if (holding && !first) first = parser.Line(before + count, held);
    return first;
}

// A BlockScan or CodecStart that levels or callbacks may belong to.
struct Owner {
    std::size_t Call = 0;    // its index among the calls that are not reads
    std::size_t Line = 0;
    std::int64_t StartNs = 0;
    // The latest start of the calls since the owner before it, itself the last.
    std::int64_t ReachNs = 0;
    std::uint32_t Slots = 0;  // BlockScan: its table's
};

}  // namespace

struct TraceReading::Owners {
    std::vector<Owner> Scans;    // the BlockScan calls, for the levels
    std::vector<Owner> Streams;  // the CodecStart calls, for the callbacks
    // What the first pass counted, which a later one hands on.
    std::size_t Calls = 0, Levels = 0, Callbacks = 0;
    // Whether the trace lost lines anywhere: an owner's line, written when
    // its call returns, may be among them even after its levels or callbacks.
    bool LinesLost = false;
};

namespace {

// The first pass: the calls that own, and what the reads take.
class Shape : public Items {
public:
    Shape(std::vector<Owner>& scans, std::vector<Owner>& streams, DataTaken& data)
        : scans_(scans), streams_(streams), data_(data) {}

    void Call(const TracedCall& call, std::string_view) override {
        if (call.Name == "CodecRead") data_.Take(call);
        // A callback's reads come before its own line, which is written when it returns.
        if (call.Name == "CodecRead" && !call.Outside) {
            if (pendingReads_++ == 0) pendingLine_ = call.Line;
            return;
        }
        Reach(scans_, scanReach_, call, "BlockScan");
        Reach(streams_, streamReach_, call, "CodecStart");
        ++calls_;
    }
    void Level(const TracedLevel&) override { ++levels_; }
    void Callback(const TracedCallback&) override {
        pendingReads_ = 0;
        pendingLost_ = false;
        ++callbacks_;
    }
    // The line of the callback that the reads before it wait for may be lost.
    void Mark(const TracedMark& mark) override {
        if (!mark.LinesLost()) return;
        if (pendingReads_ != 0) pendingLost_ = true;
        linesLost_ = true;
    }

    void Counted(TraceReading::Owners& owners) const {
        owners.Calls = calls_;
        owners.Levels = levels_;
        owners.Callbacks = callbacks_;
        owners.LinesLost = linesLost_;
    }

    // What only the whole trace shows of its lines: reads left outside a callback.
    std::optional<TraceFault> Finish() const {
        if (pendingReads_ != 0 && !pendingLost_) return TraceFault{pendingLine_, "a CodecRead outside a codec callback"};
        return std::nullopt;
    }

private:
    void Reach(std::vector<Owner>& owners, std::int64_t& reach, const TracedCall& call, std::string_view name) {
        reach = std::max(reach, call.StartNs);
        if (call.Name != name) return;
        Owner owner{calls_, call.Line, call.StartNs, reach, 0};
        if (name == "BlockScan") {
            owner.Slots = static_cast<std::uint32_t>(
                *Unsigned(Words(call.Call)[3], std::numeric_limits<std::uint32_t>::max()));
        }
        owners.push_back(owner);
        reach = std::numeric_limits<std::int64_t>::min();
    }

    std::vector<Owner>& scans_;
    std::vector<Owner>& streams_;
    DataTaken& data_;
    std::size_t calls_ = 0;
    std::size_t levels_ = 0;
    std::size_t callbacks_ = 0;
    std::size_t pendingReads_ = 0;
    std::size_t pendingLine_ = 0;
    bool pendingLost_ = false;  // lines lost since the first of them
    bool linesLost_ = false;
    std::int64_t scanReach_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t streamReach_ = std::numeric_limits<std::int64_t>::min();
};

// Each item belongs to the latest call of its owners' entry point that began
// before it, looking no further than the first call that began after it
// (from the owner before it on); the items of one owner are consecutive.
class Tie {
public:
    explicit Tie(const std::vector<Owner>& owners) : owners_(owners) {}

    // The owner of an item at `at`, or none; ordinal: the item's place among
    // its owner's, from 1.
    const Owner* Of(std::int64_t at, std::size_t& ordinal) {
        // The calls from the current owner (or the first call) up to each
        // owner after it all began by `at`: the latest such is its owner.
        std::size_t found = current_;
        std::size_t next = current_ == kNone ? 0 : current_;
        std::int64_t reach = current_ == kNone ? std::numeric_limits<std::int64_t>::min() : owners_[current_].StartNs;
        if (reach > at) return nullptr;
        if (current_ != kNone) ++next;
        for (; next < owners_.size(); ++next) {
            reach = std::max(reach, owners_[next].ReachNs);
            if (reach > at) break;
            found = next;
        }
        if (found == kNone) return nullptr;
        if (found != current_) {
            current_ = found;
            count_ = 0;
        }
        ordinal = ++count_;
        return &owners_[current_];
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const std::vector<Owner>& owners_;
    std::size_t current_ = kNone;
    std::size_t count_ = 0;
};

// The later passes: each level and callback tied to its owner and checked
// with the others of that owner, and each item handed on while the trace
// holds together. The faults come as the whole trace is judged: a level
// that belongs to no scan, then a callback that belongs to no stream, then
// the first call whose levels or reads don't hold together.
class Ties : public Items {
public:
    Ties(const TraceReading::Owners& owners, TraceSink* sink)
        : owners_(owners),
          scanTie_(owners.Scans),
          streamTie_(owners.Streams),
          outsideTie_(owners.Streams),
          tallies_(owners.Streams.size()),
          sink_(sink) {}

    void Call(const TracedCall& call, std::string_view note) override {
        if (call.Name == "CodecRead" && !call.Outside) {
            reads_.push_back({call.Line, call.Value, call.Total, call.Missing || call.Beyond || call.Lost});
        } else {
            // The calls that own are where the first pass found them: the
            // trace is the one that was checked.
            Expect(owners_.Scans, scan_, call, "BlockScan");
            Expect(owners_.Streams, stream_, call, "CodecStart");
            if (call.Name == "CodecRead") Outside(call);
            ++calls_;
        }
        if (Handing()) sink_->Call(call, note);
    }

    void Level(const TracedLevel& level) override {
        if (levelFault_) return;
        std::size_t ordinal = 0;
        const Owner* owner = scanTie_.Of(level.AtNs, ordinal);
        if (owner == nullptr) {
            // Its scan's line may be among those lost, before or after it: the level goes.
            if (!owners_.LinesLost) levelFault_ = TraceFault{level.Line, "a level before any BlockScan"};
            return;
        }
        if (ordinal == 1) {
            SlotsOf();
            scanOwner_ = owner;
            slots_.clear();
            beyond_.reset();
        }
        if (level.Index >= owner->Slots && !beyond_) {
            beyond_ = TraceFault{level.Line, "a level for a slot beyond the table of line " + std::to_string(owner->Line)};
        }
        slots_.emplace_back(level.Index, level.Line);
        if (Handing()) sink_->Level(level, owner->Call, ordinal);
    }

    void Callback(const TracedCallback& callback) override {
        if (!callbackFault_) Stream(callback);
        reads_.clear();
    }

    void Mark(const TracedMark& mark) override {
        if (mark.LinesLost() && lostLine_ == 0) lostLine_ = mark.Line;
        if (Handing()) sink_->Mark(mark);
    }

    std::optional<TraceFault> Finish() {
        SlotsOf();
        if (changed_) return changed_;
        if (levelFault_) return levelFault_;
        if (callbackFault_) return callbackFault_;
        if (callFault_) return callFault_->second;
        return std::nullopt;
    }

private:
    struct Read {
        std::size_t Line;
        std::uint32_t Value;
        std::uint64_t Total;
        bool Uncounted;  // missing, more than asked, or its bytes lost
    };

    // What the reads of a stream came to, from its CodecStart, as the
    // tracer counts them; after a read that does not add up, no more.
    struct Tally {
        std::uint64_t Delivered = 0;
        bool Faulted = false;
    };

    bool Handing() const { return sink_ != nullptr && !changed_ && !levelFault_ && !callbackFault_ && !callFault_; }

    void Expect(const std::vector<Owner>& owners, std::size_t& next, const TracedCall& call, std::string_view name) {
        const bool owning = next < owners.size() && owners[next].Call == calls_;
        if (owning != (call.Name == name)) {
            if (!changed_) changed_ = TraceFault{call.Line, "the trace changed while it was read"};
            return;
        }
        if (owning) ++next;
    }

    // A call's fault, the first call's kept; none past lines lost, whose
    // calls may be among them.
    void CallFault(std::size_t call, TraceFault fault) {
        if (lostLine_ != 0 && fault.Line > lostLine_) return;
        if (!callFault_ || call < callFault_->first) callFault_.emplace(call, std::move(fault));
    }

    // A read's total against what the reads of its stream came to; the
    // fault is its CodecStart's (or, before any, the read's own).
    void Count(Tally& tally, const Owner* owner, std::uint64_t before, const Read& read) {
        // Once lines are lost, a read among them counted what no line shows.
        if (read.Uncounted || tally.Faulted || lostLine_ != 0) return;
        tally.Delivered += read.Value;
        if (before + tally.Delivered == read.Total) return;
        tally.Faulted = true;
        const std::string since = owner != nullptr ? " where the reads since line " + std::to_string(owner->Line)
                                                   : " where the reads before any CodecStart";
        CallFault(owner != nullptr ? owner->Call : calls_,
                  TraceFault{read.Line, "delivered " + std::to_string(read.Total) + since + " come to " +
                                            std::to_string(before + tally.Delivered)});
    }

    // A read outside a callback belongs to the stream that was started
    // before it began, as a callback does; the tracer counted the reads of
    // the callbacks whose lines are still to come before it.
    void Outside(const TracedCall& call) {
        std::size_t ordinal = 0;
        const Owner* owner = outsideTie_.Of(call.StartNs, ordinal);
        std::uint64_t pending = 0;
        for (const Read& read : reads_) pending += read.Uncounted ? 0 : read.Value;
        Count(owner != nullptr ? tallies_[static_cast<std::size_t>(owner - owners_.Streams.data())] : beforeAny_,
              owner, pending, {call.Line, call.Value, call.Total, call.Missing || call.Beyond || call.Lost});
    }

    // The scan's levels each for a slot of its table, and each slot once:
    // the watch reports a slot when it first holds a level, and a second
    // level would be replayed differently at each pace.
    void SlotsOf() {
        if (scanOwner_ == nullptr) return;
        const Owner& owner = *scanOwner_;
        scanOwner_ = nullptr;
        if (beyond_) return CallFault(owner.Call, *beyond_);
        std::sort(slots_.begin(), slots_.end());
        const std::pair<std::uint32_t, std::size_t>* second = nullptr;
        const std::pair<std::uint32_t, std::size_t>* first = nullptr;
        for (std::size_t i = 1; i < slots_.size(); ++i) {
            if (slots_[i].first != slots_[i - 1].first) continue;
            if (second == nullptr || slots_[i].second < second->second) {
                second = &slots_[i];
                first = &slots_[i - 1];
            }
        }
        if (second == nullptr) return;
        CallFault(owner.Call, TraceFault{second->second, "a second level for slot " + std::to_string(second->first) +
                                                        " (line " + std::to_string(first->second) + " has its first)"});
    }

    // What CodecRead delivered counts from each CodecStart.
    void Stream(const TracedCallback& callback) {
        std::size_t ordinal = 0;
        const Owner* owner = streamTie_.Of(callback.StartNs, ordinal);
        if (owner == nullptr) {
            // Its stream's line may be among those lost, before or after it: the callback goes.
            if (!owners_.LinesLost) callbackFault_ = TraceFault{callback.Line, "a codec callback before any CodecStart"};
            return;
        }
        Tally& tally = tallies_[static_cast<std::size_t>(owner - owners_.Streams.data())];
        for (const Read& read : reads_) Count(tally, owner, 0, read);
        if (Handing()) sink_->Callback(callback, owner->Call, ordinal);
    }

    const TraceReading::Owners& owners_;
    Tie scanTie_;
    Tie streamTie_;
    Tie outsideTie_;  // for the reads outside a callback
    std::vector<Tally> tallies_;  // one per stream
    Tally beforeAny_;
    TraceSink* sink_;
    std::size_t calls_ = 0;
    std::size_t scan_ = 0;    // the next BlockScan among the owners
    std::size_t stream_ = 0;  // the next CodecStart
    std::vector<Read> reads_;  // since the last callback
    const Owner* scanOwner_ = nullptr;
    std::vector<std::pair<std::uint32_t, std::size_t>> slots_;  // the scan's levels: slot, line
    std::optional<TraceFault> beyond_;
    std::optional<TraceFault> changed_;
    std::optional<TraceFault> levelFault_;
    std::optional<TraceFault> callbackFault_;
    std::optional<std::pair<std::size_t, TraceFault>> callFault_;
    std::size_t lostLine_ = 0;  // the first mark of lines lost
};

// A text in memory, line by line.
class TextLines : public TraceLines {
public:
    explicit TextLines(std::string_view text) : text_(text) {}

    Got Next(std::string_view& line, TraceFault&) override {
        if (rest_.empty()) return Got::End;
        const auto end = rest_.find('\n');
        line = rest_.substr(0, end);
        if (end == std::string_view::npos) {
            rest_ = {};
            return Got::CutShort;
        }
        rest_.remove_prefix(end + 1);
        return Got::Line;
    }

    bool Rewind(TraceFault&) override {
        rest_ = text_;
        return true;
    }

private:
    std::string_view text_;
    std::string_view rest_;
};

}  // namespace

bool BeginsRun(std::string_view line) {
    const auto stampEnd = FindSeparator(line);
    if (stampEnd == std::string_view::npos) return false;
    std::string_view body = line.substr(stampEnd + kSeparator.size());
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    return RunMark(body.substr(0, body.find(' ')));
}

TraceReading::TraceReading(TraceLines& lines) : lines_(lines), owners_(std::make_unique<Owners>()) {}

TraceReading::~TraceReading() = default;

std::optional<TraceFault> TraceReading::Check(TraceSink* sink, DataTaken& data) {
    *owners_ = Owners{};
    data.Needed = 0;
    data.BeyondLine = 0;
    Shape shape(owners_->Scans, owners_->Streams, data);
    Parser parser(shape);
    std::size_t count = 0;
    if (auto fault = OverLines(lines_, parser, count)) return fault;
    if (auto fault = shape.Finish()) return fault;
    shape.Counted(*owners_);
    dataBytes_ = data.Needed;
    return Pass(sink);
}

std::optional<TraceFault> TraceReading::Deliver(TraceSink& sink) { return Pass(&sink); }

std::optional<TraceFault> TraceReading::Pass(TraceSink* sink) {
    Ties ties(*owners_, sink);
    if (sink != nullptr) sink->Expect(owners_->Calls, owners_->Levels, owners_->Callbacks);
    Parser parser(ties);
    std::size_t count = 0;
    if (auto fault = OverLines(lines_, parser, count)) return fault;
    if (auto fault = ties.Finish()) return fault;
    lines_count_ = count;
    if (sink != nullptr) sink->Finish(count, dataBytes_);
    return std::nullopt;
}

TraceKeeper::TraceKeeper(Trace& trace) : trace_(trace) { trace_ = Trace{}; }

void TraceKeeper::Call(const TracedCall& call, std::string_view note) {
    if (call.Name == "CodecRead" && !call.Outside) {
        pendingReads_.push_back(call);
        return;
    }
    if (!note.empty()) trace_.Notes.emplace_back(call.Line, note);
    trace_.Calls.push_back(call);
}

void TraceKeeper::Level(const TracedLevel& level, std::size_t scan, std::size_t ordinal) {
    Tie(levelTies_, scan, trace_.Levels.size(), ordinal);
    trace_.Levels.push_back(level);
}

void TraceKeeper::Callback(const TracedCallback& callback, std::size_t stream, std::size_t ordinal) {
    Tie(streamTies_, stream, trace_.Callbacks.size(), ordinal);
    trace_.Callbacks.push_back(callback);
    trace_.Callbacks.back().Reads = std::move(pendingReads_);
    pendingReads_.clear();
}

void TraceKeeper::Mark(const TracedMark& mark) {
    trace_.Marks.push_back(mark);
    if (mark.Name != "@Loaded") return;
    const auto slash = mark.Detail.find_last_of("/\\");
    trace_.LibraryFile = slash == std::string::npos ? mark.Detail : mark.Detail.substr(slash + 1);
    trace_.LoadedLine = mark.Line;
}

// Room for the whole trace at once: a vector that grows by doubling holds
// its items twice over each time it grows, and room it never fills.
void TraceKeeper::Expect(std::size_t calls, std::size_t levels, std::size_t callbacks) {
    trace_.Calls.reserve(calls);
    trace_.Levels.reserve(levels);
    trace_.Callbacks.reserve(callbacks);
}

void TraceKeeper::Finish(std::size_t lines, std::uint64_t dataBytes) {
    trace_.Lines = lines;
    trace_.DataBytes = dataBytes;
    for (const Ties* ties : {&levelTies_, &streamTies_}) {
        for (const auto& [owner, first, count] : *ties) {
            trace_.Calls[owner].First = first;
            trace_.Calls[owner].Count = count;
        }
    }
}

void TraceKeeper::Tie(Ties& ties, std::size_t owner, std::size_t item, std::size_t ordinal) {
    if (ordinal == 1) {
        ties.push_back({owner, item, 0});
    }
    ++ties.back()[2];
}

std::optional<TraceFault> ReadTrace(std::string_view text, TraceSink& sink) {
    TextLines lines(text);
    TraceReading reading(lines);
    DataTaken data;
    return reading.Check(&sink, data);
}

std::optional<TraceFault> ReadTrace(std::string_view text, Trace& trace) {
    TraceKeeper keeper(trace);
    auto fault = ReadTrace(text, keeper);
    if (fault) trace = Trace{};
    return fault;
}

}  // namespace sim
