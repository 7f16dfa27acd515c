// The simulator's settings that make it behave like the traced receiver, in
// runs of its own (to run the traced run again exactly, it replays the
// trace). Each rule reads one thing off the trace; a setting is printed only
// where the trace shows it and the simulator can do it, so that the plain
// simulated library accepts every line. What no setting can give is said in
// a comment line.
#include "SimulatorSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CallArguments.h"
#include "Durations.h"
#include "Escape.h"
#include "FmBand.h"
#include "ReceiverApi.h"

namespace {

// The simulator's own answers, which need no setting.
constexpr std::uint32_t kSuccess = 1;
constexpr std::uint32_t kDefaultSeed = 1;
constexpr std::uint32_t kBlockBytes = 8192;  // one period of the stream
constexpr std::uint32_t kLowestFm = 88000000;
constexpr std::uint32_t kHighestFm = 108000000;
constexpr std::size_t kSlots = 1001;  // the simulator's table, slots 0 to 1000

struct Derived {
    std::vector<std::pair<std::string, std::string>> Settings;  // name without VKSIM_, value
    std::vector<std::string> Notes;

    void Set(const std::string& name, const std::string& value) { Settings.emplace_back(name, value); }
};

std::string Joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items) all += (all.empty() ? "" : ",") + item;
    return all;
}

// Call numbers as the simulator takes them: single ones and first-last.
std::string Ranges(const std::vector<std::uint32_t>& calls) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < calls.size();) {
        std::size_t j = i;
        while (j + 1 < calls.size() && calls[j + 1] == calls[j] + 1) ++j;
        std::string item = std::to_string(calls[i]);
        if (j > i) item.append("-").append(std::to_string(calls[j]));
        items.push_back(item);
        i = j + 1;
    }
    return Joined(items);
}

std::int64_t Median(std::vector<std::int64_t> ns) { return Measure(ns, 0).MedianNs; }

// An entry point whose every call answers the same result, where that is not
// the simulator's own: VKSIM_RESULT_<EntryPoint>, within what it accepts.
void Results(const sim::Trace& trace, Derived& derived) {
    std::map<std::string, std::set<std::uint32_t>> results;
    std::set<std::string> missing;
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Missing) {
            missing.insert(std::string(call.Name));
        } else {
            results[std::string(call.Name)].insert(call.Value);
        }
    }
    std::set<std::uint32_t> reads;
    for (const sim::TracedCallback& callback : trace.Callbacks) {
        for (const sim::TracedCall& read : callback.Reads) reads.insert(read.Value);
    }
    if (!reads.empty()) results["CodecRead"] = reads;
    for (const std::string& name : missing) {
        derived.Notes.push_back(name + ": the traced library lacks it, which no setting gives");
    }
    for (const auto& [name, values] : results) {
        if (values.size() != 1 || missing.count(name) != 0) continue;
        const std::uint32_t value = *values.begin();
        const bool pipelined = name == "SetFreqPipelined" || name == "GetSSPipelined";
        if (name == "OpenRadioDevice" || name == "CodecRead") {
            if (value == 0) derived.Set("RESULT_" + name, "0");
        } else if (pipelined ? value != 0 : value != kSuccess) {
            derived.Set("RESULT_" + name, std::to_string(value));
        }
    }
}

// SetFreqPipelined and GetSSPipelined failing now and then: by frequency
// where every call for the frequencies that failed failed, else by the
// calls' numbers, counted from 1 since OpenRadioDevice. The simulator's own
// failures (a wrong handle, a null pointer, a read before two frequencies)
// need no setting.
void PipelineFailures(const sim::Trace& trace, Derived& derived) {
    struct Pipelined {
        std::uint32_t Number;
        std::optional<std::uint32_t> Frequency;  // tuned, or the one a read delivers
        bool Failed;
    };
    std::map<std::string, std::vector<Pipelined>> calls;
    std::map<std::string, std::uint32_t> numbers;
    std::optional<std::uint32_t> earlier;
    std::optional<std::uint32_t> latest;
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Name == "OpenRadioDevice") {
            numbers.clear();
            earlier.reset();
            latest.reset();
        }
        const bool tune = call.Name == "SetFreqPipelined";
        if (call.Missing || (!tune && call.Name != "GetSSPipelined")) continue;
        const std::uint32_t number = ++numbers[std::string(call.Name)];
        const auto result = static_cast<std::int32_t>(call.Value);
        const bool chosen = result != 0 && (result < 1 || result > 3);
        if (tune) {
            const auto frequency = static_cast<std::uint32_t>(NumberArgument(call, 1));
            calls[std::string(call.Name)].push_back({number, frequency, chosen});
            if (result == 0) {
                if (NumberArgument(call, 2) != 0) latest.reset();
                earlier = latest;
                latest = frequency;
            }
        } else {
            calls[std::string(call.Name)].push_back({number, earlier, chosen});
        }
    }
    const std::pair<const char*, const char*> names[] = {{"SetFreqPipelined", "SETFREQ"}, {"GetSSPipelined", "GETSS"}};
    for (const auto& [name, setting] : names) {
        const std::string forced = std::string("RESULT_") + name;
        const bool always = std::any_of(derived.Settings.begin(), derived.Settings.end(),
                                        [&forced](const auto& set) { return set.first == forced; });
        if (always) continue;  // every call fails alike
        std::set<std::uint32_t> frequencies;
        std::vector<std::uint32_t> numbered;
        bool byFrequency = true;
        for (const Pipelined& call : calls[name]) {
            if (!call.Failed) continue;
            numbered.push_back(call.Number);
            if (call.Frequency && *call.Frequency >= kLowestFm && *call.Frequency <= kHighestFm) {
                frequencies.insert(*call.Frequency);
            } else {
                byFrequency = false;
            }
        }
        if (numbered.empty()) continue;
        for (const Pipelined& call : calls[name]) {
            if (!call.Failed && call.Frequency && frequencies.count(*call.Frequency) != 0) byFrequency = false;
        }
        if (byFrequency) {
            std::vector<std::string> items;
            for (std::uint32_t frequency : frequencies) items.push_back(std::to_string(frequency));
            derived.Set(std::string(setting) + "_FAIL_FREQS", Joined(items));
        } else {
            derived.Set(std::string(setting) + "_FAIL_CALLS", Ranges(numbered));
        }
    }
}

// The pace: the pipelined calls' median, the opening and closing, the scan's
// time a slot.
void Pace(const sim::Trace& trace, Derived& derived) {
    std::vector<std::int64_t> tune;
    std::vector<std::int64_t> read;
    std::vector<std::int64_t> open;
    std::vector<std::int64_t> close;
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Missing) continue;
        if (call.Name == "SetFreqPipelined") tune.push_back(call.DurationNs);
        if (call.Name == "GetSSPipelined") read.push_back(call.DurationNs);
        if (call.Name == "OpenRadioDevice") open.push_back(call.DurationNs);
        if (call.Name == "CloseRadioDevice") close.push_back(call.DurationNs);
    }
    // The tuner's time: the lower of the two medians; what one entry point
    // takes beyond the other is that call's own (a reading's four values),
    // and the simulator takes the tuner's time in each.
    std::optional<std::int64_t> tuner;
    for (const std::vector<std::int64_t>* durations : {&tune, &read}) {
        if (!durations->empty()) tuner = std::min(tuner.value_or(Median(*durations)), Median(*durations));
    }
    if (tuner) derived.Set("TUNE_US", std::to_string(std::min<std::int64_t>((*tuner + 500) / 1000, 100000)));
    const std::pair<const char*, std::vector<std::int64_t>*> slow[] = {{"OPEN_MS", &open}, {"CLOSE_MS", &close}};
    for (const auto& [name, durations] : slow) {
        if (durations->empty()) continue;
        const std::int64_t ms = std::min<std::int64_t>((Median(*durations) + 500000) / 1000000, 30000);
        if (ms > 0) derived.Set(name, std::to_string(ms));
    }
}

// The first block scan that filled anything: its time a slot (the last
// level's time over the levels), its order and the slots it never filled.
// Its levels are the band's, which the table's frequencies (not in a trace)
// choose.
void Scan(const sim::Trace& trace, Derived& derived) {
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Name != "BlockScan" || call.Count == 0) continue;
        const auto table = static_cast<std::size_t>(NumberArgument(call, 2));
        if (table > kSlots) {
            derived.Notes.push_back("BlockScan of line " + std::to_string(call.Line) + ": a table of " +
                                    std::to_string(table) + " slots, more than the simulator's " +
                                    std::to_string(kSlots));
            return;
        }
        const sim::TracedLevel& first = trace.Levels[call.First];
        const sim::TracedLevel& last = trace.Levels[call.First + call.Count - 1];
        const std::int64_t perSlot = (last.AtNs - call.StartNs) / static_cast<std::int64_t>(call.Count);
        derived.Set("SCAN_SLOT_US", std::to_string(std::min<std::int64_t>((perSlot + 500) / 1000, 100000)));
        if (first.Index > last.Index) derived.Set("SCAN_ORDER", "reverse");
        std::vector<bool> filled(table, false);
        for (std::size_t i = call.First; i < call.First + call.Count; ++i) filled[trace.Levels[i].Index] = true;
        std::vector<std::string> never;
        for (std::size_t slot = 0; slot < table; ++slot) {
            if (!filled[slot]) never.push_back(std::to_string(slot));
        }
        if (!never.empty()) derived.Set("SCAN_NEVER", Joined(never));
        return;
    }
}

// The first stream that called back: its rate over the periods between the
// first and the last callback, its rounds of CodecRead results where they
// are not what was ready, a pause, and a stream that fell silent.
void Stream(const sim::Trace& trace, Derived& derived) {
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Name != "CodecStart" || call.Count == 0) continue;
        const std::vector<sim::TracedCallback>& callbacks = trace.Callbacks;
        const std::size_t begin = call.First;
        const std::size_t end = call.First + call.Count;
        std::vector<std::uint64_t> bytes;  // delivered by each callback
        std::map<std::vector<std::uint32_t>, std::size_t> rounds;
        bool asReady = true;
        for (std::size_t i = begin; i < end; ++i) {
            std::uint64_t delivered = 0;
            std::vector<std::uint32_t> round;
            std::uint64_t ready = kBlockBytes;
            for (const sim::TracedCall& read : callbacks[i].Reads) {
                delivered += read.Bytes;
                round.push_back(read.Value);
                const auto asked = static_cast<std::uint64_t>(NumberArgument(read, 2));
                if (read.Value != std::min(asked, ready)) asReady = false;
                ready -= std::min<std::uint64_t>(ready, read.Value);
            }
            bytes.push_back(delivered);
            ++rounds[round];
        }
        std::vector<std::int64_t> gaps;
        for (std::size_t i = begin + 1; i < end; ++i) gaps.push_back(callbacks[i].StartNs - callbacks[i - 1].StartNs);
        const std::int64_t period = gaps.empty() ? 0 : Median(gaps);
        std::uint64_t later = 0;  // the bytes after the first callback's
        for (std::size_t i = 1; i < bytes.size(); ++i) later += bytes[i];
        // The pauses: a gap of ten periods or more, after the bytes before it.
        std::vector<std::string> pauses;
        std::uint64_t before = bytes.empty() ? 0 : bytes[0];
        std::int64_t paused = 0;
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            if (period > 0 && gaps[i] >= 10 * period) {
                const std::int64_t ms = std::min<std::int64_t>((gaps[i] - period) / 1000000, 30000);
                pauses.push_back(std::to_string(before) + ":" + std::to_string(ms));
                paused += gaps[i] - period;
            }
            before += bytes[i + 1];
        }
        const std::int64_t span = callbacks[end - 1].StartNs - callbacks[begin].StartNs - paused;
        if (span > 0 && later > 0) {
            const double rate = static_cast<double>(later) * 1e9 / static_cast<double>(span);
            derived.Set("CODEC_RATE", std::to_string(static_cast<std::uint64_t>(std::llround(std::min(rate, 4294967295.0)))));
        }
        if (!asReady) {
            const auto common = std::max_element(rounds.begin(), rounds.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            std::vector<std::string> items;
            for (std::uint32_t result : common->first) items.push_back(std::to_string(result));
            if (!items.empty()) derived.Set("CODEC_CHUNKS", Joined(items));
        }
        if (!pauses.empty() && pauses.size() <= 100) derived.Set("CODEC_PAUSE", Joined(pauses));
        // Silent for ten periods before the program stopped it: a limit.
        for (const sim::TracedCall& stop : trace.Calls) {
            if (stop.Name == "CodecStop" && stop.StartNs > callbacks[end - 1].StartNs) {
                if (period > 0 && stop.StartNs - callbacks[end - 1].StartNs >= 10 * period) {
                    derived.Set("CODEC_LIMIT", std::to_string(before));
                }
                break;
            }
        }
        return;
    }
}

// The receiver's record, as the first GetInfo that filled one left it.
void Record(const sim::Trace& trace, Derived& derived) {
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Name != "GetInfo" || !call.Info) continue;
        const std::array<std::uint8_t, 42>& bytes = *call.Info;
        if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
            derived.Set("INFO", "empty");
            return;
        }
        RadioInfo info{};
        std::memcpy(&info, bytes.data(), sizeof info);
        const auto passed = static_cast<std::uint32_t>(NumberArgument(call, 2));
        if (info.Size != passed) derived.Set("INFO_SIZE", std::to_string(info.Size));
        const std::string id(info.IdText, strnlen(info.IdText, sizeof info.IdText));
        if (std::any_of(id.begin(), id.end(), standin::IsControl)) {
            derived.Notes.push_back("GetInfo's IdText " + standin::Escaped(id) + " holds a control character, which no setting gives");
        } else {
            derived.Set("IDTEXT", id);
        }
        return;
    }
}

// The readings that differ from the simulated band's own (at its default
// seed), frequency by frequency.
void Readings(const sim::Trace& trace, Derived& derived) {
    std::map<std::uint32_t, sim::TracedCall::Reading> read;
    std::optional<std::uint32_t> earlier;
    std::optional<std::uint32_t> latest;
    for (const sim::TracedCall& call : trace.Calls) {
        if (call.Name == "OpenRadioDevice") earlier = latest = std::nullopt;
        if (call.Name == "SetFreqPipelined" && call.Value == 0 && !call.Missing) {
            if (NumberArgument(call, 2) != 0) latest.reset();
            earlier = latest;
            latest = static_cast<std::uint32_t>(NumberArgument(call, 1));
        }
        if (call.Name == "GetSSPipelined" && call.Delivered && earlier && *earlier >= kLowestFm && *earlier <= kHighestFm) {
            read[*earlier] = *call.Delivered;
        }
    }
    std::vector<std::string> ss, raw, rssi, agc;
    for (const auto& [frequency, reading] : read) {
        const sim::FmReading band = sim::FmBandReading(frequency, kDefaultSeed);
        const std::string at = std::to_string(frequency) + ":";
        if (reading.SS != band.SS) ss.push_back(at + std::to_string(reading.SS));
        if (reading.RawSS != band.RawSS) raw.push_back(at + std::to_string(reading.RawSS));
        if (reading.RSSI != band.RSSI) rssi.push_back(at + std::to_string(reading.RSSI));
        if (reading.AGC != band.AGC) agc.push_back(at + std::to_string(reading.AGC));
    }
    if (!ss.empty()) derived.Set("READING_SS", Joined(ss));
    if (!raw.empty()) derived.Set("READING_RAWSS", Joined(raw));
    if (!rssi.empty()) derived.Set("READING_RSSI", Joined(rssi));
    if (!agc.empty()) derived.Set("READING_AGC", Joined(agc));
}

// A value as a POSIX shell takes it: in single quotes where it is not plain.
std::string ShellQuoted(const std::string& value) {
    const bool plain = !value.empty() && value.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789,:.-_") == std::string::npos;
    if (plain) return value;
    std::string quoted = "'";
    for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// cmd.exe takes a line of at most 8191 characters, and no % or " in a value.
constexpr std::size_t kCmdLine = 8191;

}  // namespace

int RunSettings(const LoadedTrace& loaded, bool cmd, std::FILE* out) {
    const sim::Trace& trace = loaded.Traced;
    Derived derived;
    Results(trace, derived);
    PipelineFailures(trace, derived);
    Pace(trace, derived);
    Scan(trace, derived);
    Stream(trace, derived);
    Record(trace, derived);
    Readings(trace, derived);
    const char* comment = cmd ? "rem" : "#";
    const std::string model = trace.LibraryFile.empty() ? "library" : standin::Escaped(trace.LibraryFile);
    std::fprintf(out, "%s for the simulated %s, from %s\n", comment, model.c_str(), standin::Escaped(loaded.File).c_str());
    for (const std::string& note : derived.Notes) std::fprintf(out, "%s %s\n", comment, note.c_str());
    for (const auto& [name, value] : derived.Settings) {
        if (!cmd) {
            std::fprintf(out, "export VKSIM_%s=%s\n", name.c_str(), ShellQuoted(value).c_str());
            continue;
        }
        const std::string line = "set \"VKSIM_" + name + "=" + value + "\"";
        if (value.find_first_of("%\"") != std::string::npos || line.size() > kCmdLine) {
            std::fprintf(out, "rem VKSIM_%s: %s, which cmd.exe can't set\n", name.c_str(),
                         line.size() > kCmdLine ? "a line longer than 8191 characters" : "a value with % or \"");
            continue;
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    return 0;
}
