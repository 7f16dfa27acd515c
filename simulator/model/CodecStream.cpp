#include "CodecStream.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CallCallback.h"
#include "CodecRun.h"
#include "IfSignal.h"
#include "Journal.h"
#include "Settings.h"

namespace sim {
namespace {

// What the receiver produces in one period when no chunk pattern is set:
// 4096 samples, two full reads of the usual 4096-byte buffer.
constexpr std::uint64_t kDefaultBlock = 8192;
// 1,280,000 bytes in two and a half seconds.
constexpr std::uint32_t kDefaultRate = 512000;
// The least time between a round that handed out nothing and the next.
constexpr auto kEmptyRoundPause = std::chrono::milliseconds(1);

// One stream, as the scenario settings shape it.
struct StreamPlan {
    std::vector<std::uint32_t> Chunks;  // VKSIM_CODEC_CHUNKS: CodecRead results, over and over
    std::uint64_t Limit;                // VKSIM_CODEC_LIMIT: bytes the receiver delivers in all
    std::uint32_t Rate;                 // VKSIM_CODEC_RATE: bytes per second, 0 = no pause
    std::uint32_t Seed;                 // VKSIM_SEED
    std::uint64_t Block;                // bytes produced per period
    // VKSIM_CODEC_PAUSE: once this many bytes are produced, silence for
    // this many milliseconds.
    std::map<std::uint32_t, std::uint32_t> Pauses;
};

StreamPlan MakePlan() {
    StreamPlan plan;
    plan.Chunks = NumberListSetting("CODEC_CHUNKS");
    plan.Limit = NumberSetting("CODEC_LIMIT", std::numeric_limits<std::uint64_t>::max());
    plan.Rate = static_cast<std::uint32_t>(NumberSetting("CODEC_RATE", kDefaultRate));
    plan.Seed = static_cast<std::uint32_t>(NumberSetting("SEED", 1));
    plan.Pauses = NumberMapSetting("CODEC_PAUSE");
    // With a pattern a period yields one round of it; a result too large
    // for any buffer stands for one buffer's worth.
    plan.Block = plan.Chunks.empty() ? kDefaultBlock : 0;
    for (std::uint32_t chunk : plan.Chunks) plan.Block += std::min<std::uint32_t>(chunk, 4096);
    return plan;
}

// The receiver's codec: a thread of the library's own produces a block of IF
// data every period and then calls the program's callback, which takes the
// data with CodecRead on that same thread. Nothing of the stream's lock is
// held while the callback runs, since CodecRead needs it.
class Stream {
public:
    ~Stream() { Stop(); }

    bool Start(RadioHandle, CodecCallback callback, void* context,
               std::shared_ptr<void>& hold) {
        // Without a callback the codec idles: nothing is produced, nothing
        // of the program's is called.
        return run_.Start(
            [this] {
                plan_ = MakePlan();
                produced_ = 0;
                nextChunk_ = 0;
                nextPause_ = plan_.Pauses.begin();
            },
            callback != nullptr ? std::function<void()>([this, callback, context] { Run(callback, context); })
                                : nullptr,
            hold);
    }

    void Stop() { run_.Stop(); }

    std::uint32_t Read(void* buffer, std::uint32_t size) {
        std::lock_guard<std::mutex> lock(run_.Mutex);
        if (!run_.Running()) return 0;
        std::uint32_t wanted = size;
        if (!plan_.Chunks.empty()) {
            wanted = plan_.Chunks[nextChunk_];
            if (wanted > size) {
                // The fault of a result larger than the buffer: the buffer
                // filled, nothing taken from the stream.
                IfBytes(run_.Delivered, static_cast<std::uint8_t*>(buffer), size, plan_.Seed);
                NextChunk();
                return wanted;
            }
        }
        const auto n =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, produced_ - run_.Delivered));
        // A pattern's turn waits for data, unless it is a 0 of its own.
        if (n == 0 && wanted != 0) return 0;
        IfBytes(run_.Delivered, static_cast<std::uint8_t*>(buffer), n, plan_.Seed);
        run_.Count(buffer, n);
        NextChunk();
        return n;
    }

private:
    void NextChunk() {
        if (!plan_.Chunks.empty()) nextChunk_ = (nextChunk_ + 1) % plan_.Chunks.size();
    }

    // The pauses that the bytes produced so far have reached, each taken
    // once; the pace starts afresh after them. False when a stop came.
    bool Pause(std::chrono::steady_clock::time_point& due) {
        for (;;) {
            std::chrono::milliseconds pause{};
            {
                std::lock_guard<std::mutex> lock(run_.Mutex);
                if (nextPause_ == plan_.Pauses.end() || produced_ < nextPause_->first) return true;
                pause = std::chrono::milliseconds(nextPause_->second);
                ++nextPause_;
            }
            if (!run_.WaitUntil(std::chrono::steady_clock::now() + pause)) return false;
            due = std::chrono::steady_clock::now();
        }
    }

    // The time a round's bytes take at the rate; a round of nothing but
    // zeros takes as long as the usual block. No time at all as fast as possible.
    std::chrono::nanoseconds Period() const {
        if (plan_.Rate == 0) return std::chrono::nanoseconds(0);
        const std::uint64_t bytes = plan_.Block != 0 ? plan_.Block : kDefaultBlock;
        return std::chrono::nanoseconds(bytes * 1000000000 / plan_.Rate);
    }

    void Run(CodecCallback callback, void* context) {
        const auto period = Period();
        auto due = std::chrono::steady_clock::now();
        bool delivered = true;  // whether the round before handed anything out
        for (;;) {
            if (!Pause(due)) return;
            due += period;
            // A round that handed out nothing is followed by a pause at any
            // rate, so that the thread never spins and the journal grows at
            // the pace of the rounds.
            if (!delivered) due = std::max(due, std::chrono::steady_clock::now() + kEmptyRoundPause);
            // A round already due costs no timed wait, which would add the timer's slack.
            if (!run_.WaitUntil(due)) return;
            bool quiet = false;
            std::uint64_t deliveredBefore = 0;
            {
                std::lock_guard<std::mutex> lock(run_.Mutex);
                // All the receiver will ever deliver has been taken: quiet
                // until stopped.
                quiet = produced_ >= plan_.Limit && run_.Delivered == produced_;
                produced_ = std::min(produced_ + plan_.Block, plan_.Limit);
                deliveredBefore = run_.Delivered;
            }
            if (quiet) {
                run_.WaitForStop();
                return;
            }
            JournalEvent("CodecCallback", "");
            CallCodecCallback(callback, context);
            std::lock_guard<std::mutex> lock(run_.Mutex);
            delivered = run_.Delivered != deliveredBefore;
        }
    }

    CodecRun run_;  // its Mutex guards everything below
    StreamPlan plan_{};
    std::uint64_t produced_ = 0;  // bytes the receiver has made ready so far; run_.Delivered of them handed out
    std::size_t nextChunk_ = 0;
    std::map<std::uint32_t, std::uint32_t>::const_iterator nextPause_;
};

Stream& TheStream() {
    static Stream stream;
    return stream;
}

}  // namespace

bool StartCodecStream(RadioHandle handle, CodecCallback callback, void* context,
                      std::shared_ptr<void>& hold) {
    return TheStream().Start(handle, callback, context, hold);
}

void StopCodecStream() { TheStream().Stop(); }

std::uint32_t ReadCodecStream(void* buffer, std::uint32_t size) {
    return TheStream().Read(buffer, size);
}

}  // namespace sim
