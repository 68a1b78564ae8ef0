// One upload of learning time at a time. Two uploads of the same record in flight together could
// both be accepted, and a record loaded while an upload is in flight is out of date as soon as
// the server answers; so uploads take turns, and a load can wait for the turn in progress.
// Thread-safe.
//
// At the end of the run the lane closes: nobody waits for it any more and no new turn begins,
// while the turn in progress (a request already sent, bounded by the request limit) may end, so
// the store records its outcome.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace sorvik {

class UploadLane {
  public:
    // Held for the whole of one upload; the lane is free again when it goes.
    class Turn {
      public:
        explicit Turn(UploadLane& lane) : lane_(&lane) {}
        Turn(Turn&& other) noexcept : lane_(std::exchange(other.lane_, nullptr)) {}
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (lane_ != nullptr) lane_->release();
        }

      private:
        UploadLane* lane_;
    };

    // Nothing when another upload still holds the lane after `wait`, or the lane is closed.
    std::optional<Turn> take(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        free_.wait_for(lock, wait, [this] { return !busy_ || closed_; });
        if (busy_ || closed_) return std::nullopt;
        busy_ = true;
        return std::optional<Turn>(std::in_place, *this);
    }

    // Waits until no upload is in flight, at most `wait`, and no longer once the lane is closed;
    // false when one still is.
    bool wait_until_idle(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return free_.wait_for(lock, wait, [this] { return !busy_ || closed_; }) && !busy_;
    }

    // Every wait for the lane ends now, and no new turn begins.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        free_.notify_all();
    }

    bool closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    // After close(): waits for the turn in progress to end, at most `wait`; false when it has not.
    bool drain(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return free_.wait_for(lock, wait, [this] { return !busy_; });
    }

  private:
    void release() {
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        free_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable free_;
    bool busy_ = false;
    bool closed_ = false;
};

}  // namespace sorvik
