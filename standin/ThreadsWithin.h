// The threads that are now within a span of code (a codec callback), each
// asking of itself. Not a thread_local: a library loaded at run time keeps
// one in a block allocated on first use, which ThreadSanitizer's hook of
// that allocation does not always survive.
#pragma once

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace standin {

class ThreadsWithin {
public:
    // The calling thread enters, or leaves, once more: spans may nest.
    void Enter() {
        std::lock_guard<std::mutex> lock(mutex_);
        ids_.push_back(std::this_thread::get_id());
    }
    void Leave() {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto at = std::find(ids_.begin(), ids_.end(), std::this_thread::get_id());
        if (at != ids_.end()) ids_.erase(at);
    }
    bool Here() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(ids_.begin(), ids_.end(), std::this_thread::get_id()) != ids_.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> ids_;
};

}  // namespace standin
