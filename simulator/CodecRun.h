// The codec stream's run, as both backends have it: started, stopped by the
// program or by its own callback, and what it delivered journaled at the stop.
// Its thread, when it has one, is a StoppableThread and waits through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Journal.h"
#include "StoppableThread.h"
#include "StreamChecksum.h"

namespace sim {

class CodecRun {
public:
    CodecRun() = default;
    CodecRun(const CodecRun&) = delete;
    CodecRun& operator=(const CodecRun&) = delete;

    // Starts a run unless one is running: reset() sets the owner's state up
    // under Mutex; body, when given, runs on the stream's thread, and begins
    // once hold, which holds Mutex, is released (after the call is
    // journaled). False, with no run, when the system has no thread to give,
    // or when asked by the stream's own callback after it stopped the run:
    // its thread can't end, for another to take its place, before it returns.
    bool Start(const std::function<void()>& reset, std::function<void()> body, std::shared_ptr<void>& hold) {
        if (thread_.IsBodyThread()) {
            std::lock_guard<std::mutex> lock(Mutex);
            return running_;
        }
        std::lock_guard<std::mutex> control(control_);
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (running_) return true;
        }
        // The thread of a run that its own callback stopped ends first,
        // without Mutex, which it takes on its way out.
        thread_.Stop();
        auto lock = std::make_shared<std::unique_lock<std::mutex>>(Mutex);
        Delivered = 0;
        Sum = kChecksumStart;
        reset();
        running_ = !body || thread_.Start(std::move(body));
        hold = std::move(lock);
        return running_;
    }

    // Ends the run, if one is running, and journals what it delivered. Asked
    // by the stream's own callback, it waits neither for the callback's end
    // nor for a stop of the program's at the same time, which waits for the
    // callback: no callback begins after it, and the next Start or Stop of
    // another thread waits for the stream's thread.
    void Stop() {
        std::unique_lock<std::mutex> control(control_, std::defer_lock);
        if (!thread_.IsBodyThread()) control.lock();
        thread_.Stop();
        Ended();
    }

    // For the stream's thread, without Mutex: waits until due, false when a
    // stop came first; waits for the stop; whether one came.
    bool WaitUntil(StoppableThread::Clock::time_point due) { return thread_.WaitUntil(due); }
    void WaitForStop() { thread_.WaitForStop(); }
    bool StopRequested() { return thread_.StopRequested(); }

    // Under Mutex: whether a run is on, and what CodecRead handed out.
    bool Running() const { return running_; }
    void Count(const void* bytes, std::uint64_t size) {
        Delivered += size;
        Sum = Checksum(Sum, bytes, static_cast<std::size_t>(size));
    }

    std::mutex Mutex;  // guards the fields below, and the owner's own
    std::uint64_t Delivered = 0;
    std::uint64_t Sum = kChecksumStart;

private:
    // The run is over: said once, by whichever stop came first.
    void Ended() {
        std::string delivered;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (!running_) return;
            running_ = false;
            delivered = DeliveredText(Delivered, Sum);
        }
        JournalEvent("CodecDelivered", delivered);
    }

    std::mutex control_;  // serialises Start and Stop
    bool running_ = false;
    StoppableThread thread_;
};

}  // namespace sim
