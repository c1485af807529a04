#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace quillet::backend {

/// Work finished on other threads, waiting to run on the main thread. Any thread may Post; the
/// machine drains it in the first step of each frame, so callbacks never run inside the call
/// that started the work.
class CallbackQueue {
public:
    void Post(std::function<void()> callback) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(callback));
    }

    /// Runs everything posted before this call, in posting order, on the caller's thread.
    /// Callbacks posted while draining wait for the next Drain. Returns how many ran.
    size_t Drain() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(pending_);
        }
        for (auto& callback : batch) callback();
        return batch.size();
    }

    size_t Pending() const {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace quillet::backend
