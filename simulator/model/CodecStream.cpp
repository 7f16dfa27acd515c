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
#include "StreamPlan.h"

namespace sim {
namespace {

// The least time between a round that handed out nothing and the next.
constexpr auto kEmptyRoundPause = std::chrono::milliseconds(1);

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
            [this] { cursor_ = StreamCursor(MakeStreamPlan(Settings())); },
            callback != nullptr ? std::function<void()>([this, callback, context] { Run(callback, context); })
                                : nullptr,
            hold);
    }

    void Stop() { run_.Stop(); }

    std::uint32_t Read(void* buffer, std::uint32_t size) {
        std::lock_guard<std::mutex> lock(run_.Mutex);
        if (!run_.Running()) return 0;
        const std::uint64_t from = cursor_.Delivered();
        std::uint32_t taken = 0;
        const std::uint32_t result = cursor_.Read(size, taken);
        // The fault of a result larger than the buffer: the buffer filled,
        // nothing taken from the stream.
        const std::uint32_t filled = result > size ? size : taken;
        IfBytes(from, static_cast<std::uint8_t*>(buffer), filled, cursor_.Plan().Seed);
        run_.Count(buffer, taken);
        return result;
    }

private:
    // The pauses that the bytes produced so far have reached, each taken
    // once; the pace starts afresh after them. False when a stop came.
    bool Pause(std::chrono::steady_clock::time_point& due) {
        for (;;) {
            std::optional<std::uint32_t> pause;
            {
                std::lock_guard<std::mutex> lock(run_.Mutex);
                pause = cursor_.DuePause();
            }
            if (!pause) return true;
            if (!run_.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(*pause))) return false;
            due = std::chrono::steady_clock::now();
        }
    }

    void Run(CodecCallback callback, void* context) {
        const auto period = StreamPeriod(cursor_.Plan());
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
                quiet = !cursor_.Round();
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

    CodecRun run_;  // its Mutex guards the cursor
    StreamCursor cursor_;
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
