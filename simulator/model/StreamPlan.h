// The codec stream as the settings shape it, taking no time: what each round
// makes ready, what each CodecRead hands out of it, and the pauses. The
// stream's thread (CodecStream.cpp) takes a period a round.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "DerivedSettings.h"
#include "Settings.h"
#include "TraceReader.h"

namespace sim {

struct StreamPlan {
    std::vector<std::uint32_t> Chunks;  // VKSIM_CODEC_CHUNKS: CodecRead results, over and over
    std::uint64_t Limit = 0;            // VKSIM_CODEC_LIMIT: bytes the receiver delivers in all
    std::uint32_t Rate = 0;             // VKSIM_CODEC_RATE: bytes per second, 0 = no pause
    std::uint32_t Seed = 1;             // VKSIM_SEED
    std::uint64_t Block = 0;            // bytes made ready a round
    std::uint64_t EmptyRounds = 0;      // VKSIM_CODEC_EMPTY_ROUNDS: the first rounds, with nothing ready
    // VKSIM_CODEC_PAUSE: once this many bytes are made ready, silence for
    // this many milliseconds.
    std::map<std::uint32_t, std::uint32_t> Pauses;
};

StreamPlan MakeStreamPlan(const SettingValues& settings);
// The time a round takes at the plan's rate; none at all as fast as possible.
std::chrono::nanoseconds StreamPeriod(const StreamPlan& plan);

// What the stream has made ready and handed out, and whose turn of the
// chunks is next.
class StreamCursor {
public:
    explicit StreamCursor(StreamPlan plan = {}) : plan_(std::move(plan)) {}

    // Before a round: the pause the bytes made ready so far have reached,
    // each taken once, in milliseconds; none when none is due.
    std::optional<std::uint32_t> DuePause();
    // A round: what a period makes ready; false, with nothing made ready,
    // once all the receiver will ever deliver has been handed out.
    bool Round();
    // A CodecRead of size bytes: its result, and in taken the bytes it hands
    // out from Delivered() on (a result larger than size takes none).
    std::uint32_t Read(std::uint32_t size, std::uint32_t& taken);
    std::uint64_t Delivered() const { return delivered_; }
    std::uint64_t Produced() const { return produced_; }
    const StreamPlan& Plan() const { return plan_; }

private:
    void NextChunk();

    StreamPlan plan_;
    std::uint64_t produced_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t rounds_ = 0;
    std::size_t nextChunk_ = 0;
    std::size_t pausesTaken_ = 0;
};

// The stream's settings that answer the reads of the trace's first stream
// with a callback as traced: its empty first rounds, its rounds of CodecRead
// results where they are not what was ready, its rate, its pauses (the
// first before any block too) and a stream that fell silent. What still
// answers otherwise is said in a note.
void DeriveStream(const Trace& trace, DerivedSettings& derived);

}  // namespace sim
