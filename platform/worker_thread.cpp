/*
 * One lazily started thread drains a queue in order; a single condition variable serves both the
 * loop awaiting work and callers awaiting idleness, so each signal wakes all waiters.
 */
#include "platform/worker_thread.h"

#include <system_error>
#include <utility>

namespace brelvin::platform {

WorkerThread::~WorkerThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Not joinable when no call to Run ever started the thread; join would then throw.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool WorkerThread::Run(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    // Checked under the lock, so two simultaneous first calls start only one thread.
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    queue_.push_back(std::move(work));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void WorkerThread::WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !working_; });
}

void WorkerThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // stopping, and nothing left to do
        }
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        // The queue may now be empty with work still running; this flag keeps WaitIdle waiting.
        working_ = true;
        lock.unlock();
        work();
        work = nullptr;  // what it holds goes before the work is counted done
        lock.lock();
        working_ = false;
        changed_.notify_all();
    }
}

}  // namespace brelvin::platform
