#include "Events.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <memory>
#include <unordered_set>

namespace {

// The length of a valid UTF-8 character at the start of text, or 0: no
// overlong form, no surrogate, nothing beyond U+10FFFF.
std::size_t CharacterLength(std::string_view text, std::uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        code = first;
        return 1;
    }
    const std::size_t length = first >= 0xc2 && first <= 0xdf ? 2 : first >= 0xe0 && first <= 0xef ? 3
                               : first >= 0xf0 && first <= 0xf4                                  ? 4
                                                                                                 : 0;
    if (length == 0 || text.size() < length) return 0;
    code = first & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

// Text of the trace as a JSON string of ASCII: a byte that is no UTF-8 shown
// as the four characters \xNN, every character beyond ASCII as \uXXXX.
void Quote(std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    const auto unicode = [&](std::uint32_t code) {
        out += {'\\', 'u', kHex[(code >> 12) & 0xf], kHex[(code >> 8) & 0xf], kHex[(code >> 4) & 0xf],
                kHex[code & 0xf]};
    };
    out += '"';
    while (!text.empty()) {
        // Most text is printable ASCII, taken as it is a run at a time.
        std::size_t plain = 0;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f && text[plain] != '"' &&
               text[plain] != '\\') {
            ++plain;
        }
        out.append(text.data(), plain);
        text.remove_prefix(plain);
        if (text.empty()) break;
        std::uint32_t code = 0;
        const std::size_t length = CharacterLength(text, code);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[0]);
            out += {'\\', '\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
            text.remove_prefix(1);
            continue;
        }
        text.remove_prefix(length);
        switch (code) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        if (code >= 0x20 && code < 0x7f) {
            out += static_cast<char>(code);
        } else if (code < 0x10000) {
            unicode(code);
        } else {
            code -= 0x10000;
            unicode(0xd800 | (code >> 10));
            unicode(0xdc00 | (code & 0x3ff));
        }
    }
    out += '"';
}

void Number(std::string& out, std::uint64_t value) {
    char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) out += digits[--count];
}

// Nanoseconds (never negative) as the format's microseconds, to the nanosecond.
void Micros(std::string& out, std::int64_t ns) {
    const auto whole = static_cast<std::uint64_t>(ns);
    Number(out, whole / 1000);
    const auto part = static_cast<unsigned>(whole % 1000);
    out += {'.', static_cast<char>('0' + part / 100), static_cast<char>('0' + part / 10 % 10),
            static_cast<char>('0' + part % 10)};
}

// Text joined by appending: mingw's g++ warns falsely of a text put before
// another (-Wrestrict) when the one after it is made in the same expression.
std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (const std::string_view part : parts) joined += part;
    return joined;
}

std::string Journal(const sim::TracedCall& call) { return Joined({call.Call, " -> ", call.Result}); }

// The journal line as a JSON string, without making it first: the call's
// text, then its result, which is digits.
void QuoteJournal(std::string& out, const sim::TracedCall& call) {
    Quote(out, call.Call);
    out.pop_back();  // the closing quote goes after the result
    out += " -> ";
    out += call.Result;
    out += '"';
}

// The events in the trace's order, one a line, in a JSON object that the
// viewers open whole.
class EventWriter {
public:
    explicit EventWriter(std::FILE* out) : out_(out) {
        std::fputs("{\"displayTimeUnit\":\"ns\",\"traceEvents\":[\n", out_);
    }

    void Finish() {
        std::fputs("\n]}\n", out_);
    }

    // A run's process, before its events: a file of one run is one
    // process, "the traced run"; a file of more a process each, by number.
    void Process(std::size_t run, std::size_t runs, const sim::TraceRun& traced) {
        pid_ = run + 1;
        named_.clear();
        Begin("M", "process_name", 0);
        event_ += "\"args\":{\"name\":";
        if (runs == 1) {
            event_ += "\"the traced run\"";
        } else {
            Quote(event_, Joined({"run ", std::to_string(run + 1), " of ", std::to_string(runs), ", from line ",
                                  std::to_string(traced.First)}));
        }
        event_ += ",\"lines\":";
        Number(event_, traced.Lines);
        End("}");
    }

    // The thread's name, before its first event.
    void Thread(std::uint64_t thread, std::string_view role) {
        if (!named_.insert(thread).second) return;
        Begin("M", "thread_name", thread);
        event_ += "\"args\":{\"name\":";
        Quote(event_, Joined({"T", std::to_string(thread), ": ", role}));
        End("}");
    }

    // An instant: a failure (with the entry point that failed), a
    // departure, what the trace lost, a line of the tracer's own.
    void Instant(std::string_view kind, std::string_view name, std::int64_t atNs, std::uint64_t thread,
                 std::size_t line, std::string_view entry = {}) {
        event_ = ",\n{\"ph\":\"i\",\"s\":\"t\",\"cat\":\"";
        event_ += kind;
        event_ += "\",\"name\":";
        Quote(event_, name);
        Times(atNs, nullptr, thread);
        event_ += "\"args\":{\"line\":";
        Number(event_, line);
        if (!entry.empty()) {
            event_ += ",\"entry\":\"";
            event_ += entry;
            event_ += '"';
        }
        End("}");
    }

    void Counter(std::string_view name, std::int64_t atNs, std::uint64_t thread, std::string_view key,
                 std::uint64_t value) {
        event_ = ",\n{\"ph\":\"C\",\"name\":\"";
        event_ += name;
        event_ += '"';
        Times(atNs, nullptr, thread);
        event_ += "\"args\":{\"";
        event_ += key;
        event_ += "\":";
        Number(event_, value);
        End("}");
    }

    // A call as a complete event, its journal line, line number and what the
    // line adds in args, with the facts a drawing takes from them.
    void Call(const sim::TracedCall& call, std::string_view extra) {
        event_ = ",\n{\"ph\":\"X\",\"cat\":\"call\",\"name\":\"";
        event_ += call.Name;
        event_ += '"';
        Times(call.StartNs, &call.DurationNs, call.Thread);
        event_ += "\"args\":{\"call\":";
        QuoteJournal(event_, call);
        event_ += ",\"line\":";
        Number(event_, call.Line);
        if (!extra.empty()) {
            event_ += ",\"extra\":";
            Quote(event_, extra);
        }
        if (call.Name == "BlockScan") {
            event_ += ",\"slots\":";
            event_ += Asked(call);
        } else if (call.Name == "CodecRead") {
            event_ += ",\"read\":";
            Number(event_, call.Value);
            event_ += ",\"data\":";
            Number(event_, call.Bytes);
        }
        End("}");
    }

    void Callback(const sim::TracedCallback& callback) {
        event_ = ",\n{\"ph\":\"X\",\"cat\":\"callback\",\"name\":\"@CodecCallback\"";
        Times(callback.StartNs, &callback.DurationNs, callback.Thread);
        event_ += "\"args\":{\"result\":";
        Number(event_, callback.Result);
        event_ += ",\"line\":";
        Number(event_, callback.Line);
        End("}");
    }

    // The size a call asks for, its third argument: BlockScan's slots,
    // CodecRead's bytes.
    static std::string Asked(const sim::TracedCall& call) {
        std::size_t at = 0;
        for (int word = 0; word < 3; ++word) at = call.Call.find(' ', at) + 1;
        return call.Call.substr(at, call.Call.find(' ', at) - at);
    }

private:
    void Begin(std::string_view phase, std::string_view name, std::uint64_t thread) {
        event_ = ",\n{\"ph\":\"";
        event_ += phase;
        event_ += "\",\"name\":\"";
        event_ += name;
        event_ += "\",\"pid\":";
        Number(event_, pid_);
        event_ += ",\"tid\":";
        Number(event_, thread);
        event_ += ',';
    }

    void Times(std::int64_t atNs, const std::int64_t* durationNs, std::uint64_t thread) {
        event_ += ",\"ts\":";
        Micros(event_, atNs);
        if (durationNs != nullptr) {
            event_ += ",\"dur\":";
            Micros(event_, *durationNs);
        }
        event_ += ",\"pid\":";
        Number(event_, pid_);
        event_ += ",\"tid\":";
        Number(event_, thread);
        event_ += ',';
    }

    // The event after the one before it, ",\n" between, both in one write.
    void End(std::string_view close) {
        event_ += close;
        event_ += '}';
        const std::size_t from = first_ ? 2 : 0;
        first_ = false;
        std::fwrite(event_.data() + from, 1, event_.size() - from, out_);
    }

    std::FILE* out_;
    std::string event_;
    bool first_ = true;
    std::size_t pid_ = 1;
    std::unordered_set<std::uint64_t> named_;  // the process's threads
};

// A call's events: its thread's name, what it delivered, the call, its
// failure; note: what its line adds, where the trace keeps it.
void CallEvents(EventWriter& events, const sim::TracedCall& call, std::string_view note = {}) {
    const bool read = call.Name == "CodecRead";
    events.Thread(call.Thread, read && !call.Missing ? kLibrary : kProgram);
    if (call.Missing) {
        events.Instant("failure", Joined({Journal(call), " (the library lacks ", call.Name, ")"}), call.StartNs,
                       call.Thread, call.Line, call.Name);
        return;
    }
    std::string extra(note);
    if (read) {
        const std::int64_t endNs = call.StartNs + call.DurationNs;
        const std::string asked = EventWriter::Asked(call);
        if (call.Lost) {
            extra = "bytes not kept";
        } else if (!call.Beyond) {
            events.Counter("bytes delivered", endNs, call.Thread, "bytes", call.Total);
            extra = Joined({"delivered ", std::to_string(call.Total)});
        } else {
            extra = Joined({"more than the ", asked, " bytes asked"});
            events.Instant("departure", Joined({"CodecRead answered ", call.Result, ", ", extra}),
                           endNs, call.Thread, call.Line);
        }
    } else if (call.Delivered) {
        const sim::TracedCall::Reading& reading = *call.Delivered;
        extra = Joined({"SS=", std::to_string(reading.SS), " RawSS=", std::to_string(reading.RawSS), " RSSI=",
                        std::to_string(reading.RSSI), " AGC=", std::to_string(reading.AGC)});
    }
    events.Call(call, extra);
    if (call.Failed) events.Instant("failure", Journal(call), call.StartNs, call.Thread, call.Line, call.Name);
}

// The events in the trace's order, as the reader hands them on.
class EventSink : public sim::TraceSink {
public:
    EventSink(std::FILE* out, const std::vector<sim::TraceRun>& runs) : events_(out), runs_(runs) {
        events_.Process(0, runs_.size(), runs_[0]);
    }

    void Call(const sim::TracedCall& call, std::string_view note) override { CallEvents(events_, call, note); }

    // The slots filled, counted from each BlockScan.
    void Level(const sim::TracedLevel& level, std::size_t, std::size_t ordinal) override {
        events_.Thread(level.Thread, kWatch);
        events_.Counter("table filled", level.AtNs, level.Thread, "slots", ordinal);
    }

    void Callback(const sim::TracedCallback& callback, std::size_t, std::size_t) override {
        events_.Thread(callback.Thread, kLibrary);
        events_.Callback(callback);
    }

    void Mark(const sim::TracedMark& said) override {
        events_.Thread(said.Thread, kProgram);
        const std::string text = Joined({said.Name, said.Detail.empty() ? "" : " ", said.Detail});
        events_.Instant(said.Lost() ? "lost" : said.Departs() ? "departure" : "tracer", text, said.AtNs, said.Thread,
                        said.Line);
    }

    void Finish(std::size_t, std::uint64_t) override {
        if (++run_ < runs_.size()) return events_.Process(run_, runs_.size(), runs_[run_]);
        events_.Finish();
    }

private:
    EventWriter events_;
    const std::vector<sim::TraceRun>& runs_;
    std::size_t run_ = 0;
};

}  // namespace

std::unique_ptr<sim::TraceSink> MakeEventSink(std::FILE* out, const std::vector<sim::TraceRun>& runs) {
    return std::make_unique<EventSink>(out, runs);
}

void QuoteJson(std::string& out, std::string_view text) { Quote(out, text); }
