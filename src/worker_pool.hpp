// A fixed set of worker threads that run page commands, one task per call.
//
// Invariant: a task that post() accepted runs once; a task that post() refused is destroyed unrun
// at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvik {

class WorkerPool {
public:
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    // At most `max_waiting` tasks wait for a thread; more are refused.
    explicit WorkerPool(std::size_t threads, std::size_t max_waiting = kUnbounded);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when `max_waiting` tasks already wait.
    [[nodiscard]] bool post(std::function<void()> task);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    const std::size_t max_waiting_;
    std::vector<std::thread> threads_;
};

}  // namespace sorvik
