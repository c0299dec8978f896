// One piece of work run on another thread while the caller goes on,
// and its result taken later: a page saved while the next page is read.
//
// Threading: Start, running and Wait are called from one thread (the one
// that owns the task). What the work reads must stay as it is until Wait
// has returned; Wait's return makes everything the work wrote visible.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/exception_barrier.h"
#include "platform/worker_thread.h"

namespace brelvin::platform {

// The work runs on a thread that lives as long as the task, so a task that
// saves every page of a job starts one thread a job, not one a page.
class BackgroundTask {
  public:
    BackgroundTask() = default;
    // Waits for work still running: what it reads goes after this.
    ~BackgroundTask() { static_cast<void>(Wait()); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Runs `work` (returning a status, `failure` when it throws) on the
    // task's thread. False, with nothing started, when a task is still
    // running or no thread can be had: the caller then does the work itself.
    template <typename Work>
    [[nodiscard]] bool Start(const char* name, std::int32_t failure, Work work) {
        if (running_) {
            return false;
        }
        running_ = thread_.Run([this, name, failure, work = std::move(work)]() mutable {
            result_ = CatchAll(name, failure, work);
        });
        return running_;
    }

    // Whether work was started and its result not yet taken.
    bool running() const { return running_; }

    // Waits for the work and gives its status (0 when none was running).
    [[nodiscard]] std::int32_t Wait() {
        if (!running_) {
            return 0;
        }
        thread_.WaitIdle();
        running_ = false;
        return std::exchange(result_, 0);
    }

  private:
    bool running_ = false;     // the owner's alone
    std::int32_t result_ = 0;  // written by the work, read after WaitIdle
    // Declared last: its thread ends first, before what the work uses.
    WorkerThread thread_;
};

}  // namespace brelvin::platform
