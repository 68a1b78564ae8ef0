// A fixed set of worker threads that run page commands, one task per call.
//
// Invariant: a task that post() accepted either runs once or is dropped (destroyed unrun) by
// stop(); never both, never neither. A task that post() refused is destroyed unrun at once.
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
    ~WorkerPool();  // stop()
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when the pool has stopped or `max_waiting` tasks already wait.
    [[nodiscard]] bool post(std::function<void()> task);

    // Takes no more tasks and drops those still waiting; the running ones go on.
    void close();
    // close(), then returns once the running tasks have ended. Not from one of the pool's own
    // tasks.
    void stop();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    const std::size_t max_waiting_;
    std::once_flag joined_;
    std::vector<std::thread> threads_;
};

}  // namespace sorvik
