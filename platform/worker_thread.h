// A thread that lives as long as its owner (a job's sink) and runs the
// work handed to it, in the order handed, one piece at a time: a page's
// work then costs no thread start.
//
// Threading: Run and WaitIdle may be called from any thread. The work
// signals its own results; WaitIdle's return makes everything the work
// wrote visible.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace brelvin::platform {

class WorkerThread {
  public:
    WorkerThread() = default;
    // Runs the work still queued, then ends the thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues `work` (which must not throw) for the thread, started on the
    // first call. False, with nothing queued, when no thread can be had.
    [[nodiscard]] bool Run(std::function<void()> work);

    // Waits until every piece of work handed so far has returned.
    void WaitIdle();

  private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    bool working_ = false;                     // guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    std::thread thread_;
};

}  // namespace brelvin::platform
