// The codec stream's run, as both backends have it: started, stopped by the
// program or by its own callback, and what it delivered journaled at the stop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "Journal.h"
#include "StreamChecksum.h"

namespace sim {

class CodecRun {
public:
    CodecRun() = default;
    CodecRun(const CodecRun&) = delete;
    CodecRun& operator=(const CodecRun&) = delete;

    // Starts a run unless one is running (false then): reset() sets the
    // owner's state up under Mutex; body, when given, runs on the stream's
    // thread. A body whose thread the system can't give makes no run (false).
    // answered(noThread), when given, is called under Mutex once that is
    // known, so before a body that first takes Mutex does anything.
    bool Start(const std::function<void()>& reset, std::function<void()> body,
               const std::function<void(bool noThread)>& answered = {}) {
        std::lock_guard<std::mutex> control(control_);
        std::lock_guard<std::mutex> lock(Mutex);
        if (running_) {
            if (answered) answered(false);
            return false;
        }
        StopRequested = false;
        Delivered = 0;
        Sum = kChecksumStart;
        reset();
        bool noThread = false;
        try {
            if (body) thread_ = std::thread(std::move(body));
        } catch (const std::system_error&) {
            noThread = true;
        }
        running_ = !noThread;
        if (answered) answered(noThread);
        return running_;
    }

    // Ends the run, if one is running, and journals what it delivered.
    void Stop() {
        std::lock_guard<std::mutex> control(control_);
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (!running_) return;
            StopRequested = true;
        }
        Wake.notify_all();
        // A callback that stops the stream itself can't wait for its own
        // thread; that thread ends when the callback returns.
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();
            } else {
                thread_.join();
            }
        }
        std::string delivered;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            running_ = false;
            delivered = DeliveredText(Delivered, Sum);
        }
        JournalEvent("CodecDelivered", delivered);
    }

    // Under Mutex: whether a run is on, and what CodecRead handed out.
    bool Running() const { return running_; }
    void Count(const void* bytes, std::uint64_t size) {
        Delivered += size;
        Sum = Checksum(Sum, bytes, static_cast<std::size_t>(size));
    }

    std::mutex Mutex;  // guards the fields below, and the owner's own
    std::condition_variable Wake;
    bool StopRequested = false;
    std::uint64_t Delivered = 0;
    std::uint64_t Sum = kChecksumStart;

private:
    std::mutex control_;  // serialises Start and Stop
    bool running_ = false;
    std::thread thread_;
};

}  // namespace sim
