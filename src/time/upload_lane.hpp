// One upload of learning time at a time. Two uploads of the same record in flight together could
// both be accepted, and a record loaded while an upload is in flight is out of date as soon as
// the server answers; so uploads take turns, and a load can wait for the turn in progress.
// Thread-safe.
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

    // Nothing when another upload still holds the lane after `wait`.
    std::optional<Turn> take(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!free_.wait_for(lock, wait, [this] { return !busy_; })) return std::nullopt;
        busy_ = true;
        return std::optional<Turn>(std::in_place, *this);
    }

    // Waits until no upload is in flight, at most `wait`; false when one still is.
    bool wait_until_idle(std::chrono::milliseconds wait) {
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
};

}  // namespace sorvik
