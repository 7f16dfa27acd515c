#include "StreamPlan.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include "SettingRules.h"
#include "TracedArguments.h"

namespace sim {
namespace {

// What the receiver produces in one period when no chunk pattern is set:
// 4096 samples, two full reads of the usual 4096-byte buffer.
constexpr std::uint64_t kDefaultBlock = 8192;
// A chunk above the usual buffer's size makes that much ready.
constexpr std::uint32_t kBuffer = 4096;
// 1,280,000 bytes in two and a half seconds.
constexpr std::uint32_t kDefaultRate = 512000;

}  // namespace

StreamPlan MakeStreamPlan(const SettingValues& settings) {
    StreamPlan plan;
    plan.Chunks = settings.NumberList("CODEC_CHUNKS");
    plan.Limit = settings.Number("CODEC_LIMIT", std::numeric_limits<std::uint64_t>::max());
    plan.Rate = static_cast<std::uint32_t>(settings.Number("CODEC_RATE", kDefaultRate));
    plan.Seed = static_cast<std::uint32_t>(settings.Number("SEED", 1));
    plan.Pauses = settings.NumberMap("CODEC_PAUSE");
    plan.EmptyRounds = settings.Number("CODEC_EMPTY_ROUNDS", 0);
    // With a pattern a period yields one round of it; a result too large
    // for any buffer stands for one buffer's worth.
    plan.Block = plan.Chunks.empty() ? kDefaultBlock : 0;
    for (std::uint32_t chunk : plan.Chunks) plan.Block += std::min(chunk, kBuffer);
    return plan;
}

// A round of nothing but zeros takes as long as the usual block.
std::chrono::nanoseconds StreamPeriod(const StreamPlan& plan) {
    if (plan.Rate == 0) return std::chrono::nanoseconds(0);
    const std::uint64_t bytes = plan.Block != 0 ? plan.Block : kDefaultBlock;
    return std::chrono::nanoseconds(bytes * 1000000000 / plan.Rate);
}

std::optional<std::uint32_t> StreamCursor::DuePause() {
    if (pausesTaken_ == plan_.Pauses.size()) return std::nullopt;
    const auto pause = std::next(plan_.Pauses.begin(), static_cast<std::ptrdiff_t>(pausesTaken_));
    if (produced_ < pause->first) return std::nullopt;
    ++pausesTaken_;
    return pause->second;
}

bool StreamCursor::Round() {
    if (produced_ >= plan_.Limit && delivered_ == produced_) return false;
    ++rounds_;
    if (rounds_ > plan_.EmptyRounds) produced_ = std::min(produced_ + plan_.Block, plan_.Limit);
    return true;
}

std::uint32_t StreamCursor::Read(std::uint32_t size, std::uint32_t& taken) {
    taken = 0;
    // An empty first round has nothing for any read, whose turn waits.
    if (rounds_ <= plan_.EmptyRounds) return 0;
    std::uint32_t wanted = size;
    if (!plan_.Chunks.empty()) {
        wanted = plan_.Chunks[nextChunk_];
        if (wanted > size) {
            NextChunk();
            return wanted;
        }
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, produced_ - delivered_));
    // A pattern's turn waits for data, unless it is a 0 of its own.
    if (n == 0 && wanted != 0) return 0;
    delivered_ += n;
    taken = n;
    NextChunk();
    return n;
}

void StreamCursor::NextChunk() {
    if (!plan_.Chunks.empty()) nextChunk_ = (nextChunk_ + 1) % plan_.Chunks.size();
}

// ---- From a trace

namespace {

bool StartsWithCallback(const TracedCall& call) {
    return call.Name == "CodecStart" && !call.Missing && call.Value != 0 && TracedArgument(call, 1) == "ptr";
}

// A traced stream up to its stop: the callbacks that began before the
// program's CodecStop (or CloseRadioDevice) began; those during it are the
// program's time, not the library's.
struct TracedStream {
    const TracedCall* Start = nullptr;
    std::vector<const TracedCallback*> Callbacks;
    std::optional<std::int64_t> StopNs;
};

TracedStream StreamOf(const Trace& trace, const TracedCall& start) {
    TracedStream stream{&start, {}, std::nullopt};
    for (const TracedCall& call : trace.Calls) {
        if (call.StartNs > start.StartNs && (call.Name == "CodecStop" || call.Name == "CloseRadioDevice")) {
            stream.StopNs = call.StartNs;
            break;
        }
    }
    for (std::size_t i = start.First; i < start.First + start.Count; ++i) {
        if (!stream.StopNs || trace.Callbacks[i].StartNs < *stream.StopNs) stream.Callbacks.push_back(&trace.Callbacks[i]);
    }
    return stream;
}

// The stream's reads answered by the plan, round after round.
struct Answered {
    std::optional<std::size_t> Parting;  // the first callback whose reads the plan answers otherwise
    std::vector<std::uint64_t> ProducedBefore;  // before each round
    std::uint64_t Delivered = 0;
    bool QuietAfter = false;  // the plan's stream falls silent after the last
};

Answered AnswerStream(const StreamPlan& plan, const std::vector<const TracedCallback*>& callbacks) {
    Answered answered;
    StreamCursor cursor(plan);
    for (std::size_t i = 0; i < callbacks.size(); ++i) {
        while (cursor.DuePause()) {
        }
        answered.ProducedBefore.push_back(cursor.Produced());
        if (!cursor.Round()) {
            if (!answered.Parting) answered.Parting = i;
            break;
        }
        for (const TracedCall& read : callbacks[i]->Reads) {
            std::uint32_t taken = 0;
            const std::uint32_t result = cursor.Read(static_cast<std::uint32_t>(TracedNumber(read, 2)), taken);
            if (result != read.Value && !answered.Parting) answered.Parting = i;
        }
    }
    while (cursor.DuePause()) {
    }
    answered.Delivered = cursor.Delivered();
    answered.QuietAfter = !cursor.Round();
    return answered;
}

// The shortest run of values that, over and over, gives them all.
std::size_t ShortestPeriod(const std::vector<std::uint32_t>& values) {
    if (values.empty()) return 0;
    std::vector<std::size_t> border(values.size(), 0);
    for (std::size_t i = 1; i < values.size(); ++i) {
        std::size_t k = border[i - 1];
        while (k > 0 && values[i] != values[k]) k = border[k - 1];
        if (values[i] == values[k]) ++k;
        border[i] = k;
    }
    return values.size() - border.back();
}

std::int64_t MedianNs(std::vector<std::int64_t> ns) {
    std::sort(ns.begin(), ns.end());
    return ns[(ns.size() - 1) / 2];
}

// The longest pattern the derivation gives, in results.
constexpr std::size_t kLongestPattern = 10000;
// A gap of this many periods or more between two rounds is a pause.
constexpr std::int64_t kPausePeriods = 10;

}  // namespace

void DeriveStream(const Trace& trace, DerivedSettings& derived) {
    const auto start = std::find_if(trace.Calls.begin(), trace.Calls.end(), StartsWithCallback);
    if (start == trace.Calls.end()) return;
    const TracedStream stream = StreamOf(trace, *start);
    const std::vector<const TracedCallback*>& callbacks = stream.Callbacks;
    if (callbacks.empty()) {
        // Started, never called back until stopped: a stream that delivers nothing.
        if (start->Count == 0 && stream.StopNs) derived.Set("CODEC_LIMIT", "0");
        return;
    }
    // Callbacks before data comes: the first rounds, empty.
    const auto empty = [](const TracedCallback* callback) {
        return std::all_of(callback->Reads.begin(), callback->Reads.end(), [](const TracedCall& read) { return read.Value == 0; });
    };
    const auto data = std::find_if_not(callbacks.begin(), callbacks.end(), empty);
    const auto emptyRounds = static_cast<std::size_t>(data == callbacks.end() ? 0 : data - callbacks.begin());
    if (emptyRounds != 0) derived.TrySet("CODEC_EMPTY_ROUNDS", std::to_string(emptyRounds), "the codec stream's empty first callbacks");
    // Its reads' results, where they are not what was ready: the shortest
    // pattern that gives them all.
    if (AnswerStream(MakeStreamPlan(derived.Values()), callbacks).Parting) {
        std::vector<std::uint32_t> results;
        for (std::size_t i = emptyRounds; i < callbacks.size(); ++i) {
            for (const TracedCall& read : callbacks[i]->Reads) results.push_back(read.Value);
        }
        const std::size_t period = ShortestPeriod(results);
        if (period > kLongestPattern) {
            derived.Note("the codec stream's CodecRead results: no pattern of at most " + std::to_string(kLongestPattern) +
                         " gives them, which VKSIM_CODEC_CHUNKS would need");
        } else if (period != 0) {
            std::vector<std::string> items;
            for (std::size_t i = 0; i < period; ++i) items.push_back(std::to_string(results[i]));
            derived.TrySet("CODEC_CHUNKS", JoinedItems(items), "the codec stream's CodecRead results");
        }
    }
    // The rate that makes a round a period, the median gap between callbacks.
    std::vector<std::int64_t> gaps{callbacks.front()->StartNs - start->StartNs};
    for (std::size_t i = 1; i < callbacks.size(); ++i) gaps.push_back(callbacks[i]->StartNs - callbacks[i - 1]->StartNs);
    const std::int64_t period = gaps.size() > 1 ? MedianNs(std::vector<std::int64_t>(gaps.begin() + 1, gaps.end())) : 0;
    if (period > 0) {
        const StreamPlan plan = MakeStreamPlan(derived.Values());
        const double bytes = static_cast<double>(plan.Block != 0 ? plan.Block : kDefaultBlock);
        const double rate = std::min(bytes * 1e9 / static_cast<double>(period), static_cast<double>(kMax32));
        derived.Set("CODEC_RATE", std::to_string(static_cast<std::uint64_t>(rate + 0.5)));
    }
    // Pauses, the first before any block too: a gap of ten periods or more,
    // at the bytes made ready before it, for the gap less a period.
    if (period > 0) {
        const Answered answered = AnswerStream(MakeStreamPlan(derived.Values()), callbacks);
        std::vector<std::string> pauses;
        for (std::size_t i = 0; i < gaps.size() && i < answered.ProducedBefore.size(); ++i) {
            const std::int64_t ms = (gaps[i] - period + 500000) / 1000000;
            if (gaps[i] < kPausePeriods * period || ms < 1) continue;
            const auto most = static_cast<std::int64_t>(FindSetting("CODEC_PAUSE")->Value.Max);
            pauses.push_back(std::to_string(answered.ProducedBefore[i]) + ":" + std::to_string(std::min(ms, most)));
        }
        if (!pauses.empty()) derived.TrySet("CODEC_PAUSE", JoinedItems(pauses), "the codec stream's pauses");
        // Silent for ten periods before the program stopped it: all it delivers.
        if (stream.StopNs && *stream.StopNs - callbacks.back()->StartNs >= kPausePeriods * period) {
            derived.Set("CODEC_LIMIT", std::to_string(AnswerStream(MakeStreamPlan(derived.Values()), callbacks).Delivered));
        }
    }
    // Each stream with a callback answered by the settings, against the trace.
    const StreamPlan plan = MakeStreamPlan(derived.Values());
    for (const TracedCall& call : trace.Calls) {
        if (!StartsWithCallback(call)) continue;
        const TracedStream other = StreamOf(trace, call);
        const Answered answered = AnswerStream(plan, other.Callbacks);
        if (answered.Parting) {
            const TracedCallback& parting = *other.Callbacks[*answered.Parting];
            derived.Note("the codec stream of line " + std::to_string(call.Line) + ": the reads of its callback of line " +
                         std::to_string(parting.Line) + " are answered otherwise by the settings, which no setting mends");
        }
    }
}

}  // namespace sim
