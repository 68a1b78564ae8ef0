/*
 * Tasks pass from post() through a deque guarded by mutex_ to the threads in work(), which take
 * the oldest first and run it unlocked. close() raises stopping_ and empties the deque under one
 * lock, so each task has been either taken or dropped. stop() then waits for those taken.
 */
#include "worker_pool.hpp"

namespace sorvik {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_waiting) : max_waiting_(max_waiting) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    stop();
}

bool WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || tasks_.size() >= max_waiting_) return false;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    wake_.notify_all();
    // Outside the lock: what a task holds (a page's reply) may do work of its own as it goes.
    dropped.clear();
}

void WorkerPool::stop() {
    close();
    // Joining a thread twice is an error, and stop() can run again, as when the destructor follows
    // an explicit call.
    std::call_once(joined_, [this] {
        for (auto& thread : threads_) thread.join();
    });
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace sorvik
