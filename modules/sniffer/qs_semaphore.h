#pragma once

#include <condition_variable>
#include <mutex>

// Binary semaphore: count 0 or 1, initially 1. Built on a mutex and a condition variable because
// the standard library's std::binary_semaphore of this toolchain (libstdc++ 12) can miss a
// wake-up and leave an acquire waiting forever.
class qs_semaphore {
  public:
    qs_semaphore() = default;
    qs_semaphore(const qs_semaphore&) = delete;
    qs_semaphore& operator=(const qs_semaphore&) = delete;

    // Waits without a time limit until the count is 1, then takes it.
    void acquire() {
        std::unique_lock<std::mutex> guard(mutex_);
        released_.wait(guard, [this] { return available_; });
        available_ = false;
    }
    // Gives the count back; a release beyond the maximum of 1 changes nothing.
    void release() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            available_ = true;
        }
        released_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool available_ = true;
};
