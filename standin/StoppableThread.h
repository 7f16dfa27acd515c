// A thread of a library's own that runs until it is asked to stop: the body
// waits through its WaitUntil, which a stop cuts short, and Stop joins it.
// The one wait of the library's threads for a due time or a stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

class StoppableThread {
public:
    using Clock = std::chrono::steady_clock;

    StoppableThread() = default;
    ~StoppableThread() { Stop(); }
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    // Runs body() on a new thread, in place of any still running, which is
    // stopped and joined first, so that two bodies never run at once; false,
    // with none running, when the system has no thread to give (the only
    // exception that the standard library throws here, and caught here), or
    // when asked by the body itself, whose thread can't end before it returns.
    template <typename Body>
    bool Start(Body body) {
        if (IsBodyThread()) return false;
        std::lock_guard<std::mutex> control(control_);
        StopLocked();
        return StartLocked(std::move(body));
    }

    // As Start, but the body begins only once `hold`, set here, is released:
    // a thread that a call starts, whose journal lines must come after the
    // call's own.
    template <typename Body>
    bool StartHeld(Body body, std::shared_ptr<void>& hold) {
        if (IsBodyThread()) return false;
        std::lock_guard<std::mutex> control(control_);
        StopLocked();
        auto held = std::make_shared<std::unique_lock<std::mutex>>(held_);
        const bool started = StartLocked([this, body = std::move(body)]() mutable {
            { std::lock_guard<std::mutex> wait(held_); }
            body();
        });
        hold = std::move(held);
        return started;
    }

    // Asks the body to stop and waits for it; nothing when none runs. Asked
    // by the body itself (a callback that stops its own stream), it can't
    // wait for its own end: it only asks, and the thread, which ends when
    // the body returns, is joined by the next Start or Stop of another.
    void Stop() {
        if (IsBodyThread()) {
            RequestStop();
            return;
        }
        std::lock_guard<std::mutex> control(control_);
        StopLocked();
    }

    // Whether the calling thread is this one's body: what it asks of its own
    // thread, it asks without waiting for it.
    bool IsBodyThread() const { return body_.load() == std::this_thread::get_id(); }

    // For the body: waits until due; false when a stop came first. A time
    // already past costs no timed wait, which would add the timer's slack.
    bool WaitUntil(Clock::time_point due) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (Clock::now() >= due) return !stopRequested_;
        return !wake_.wait_until(lock, due, [this] { return stopRequested_; });
    }

    // For the body: waits until a stop is asked.
    void WaitForStop() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopRequested_; });
    }

    bool StopRequested() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopRequested_;
    }

private:
    template <typename Body>
    bool StartLocked(Body body) {
        stopRequested_ = false;
        try {
            thread_ = std::thread([this, body = std::move(body)]() mutable {
                body_.store(std::this_thread::get_id());
                body();
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    void RequestStop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopRequested_ = true;
        }
        wake_.notify_all();
    }

    void StopLocked() {
        if (!thread_.joinable()) return;
        RequestStop();
        thread_.join();
        body_.store(std::thread::id());
    }

    std::mutex control_;  // serialises Start and Stop
    std::mutex mutex_;    // guards stopRequested_
    std::mutex held_;     // locked by StartHeld's hold until it is released
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::thread thread_;
    // The body's thread while it is joinable, whose id no other thread has.
    std::atomic<std::thread::id> body_{};
};
