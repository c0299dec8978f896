// One piece of work run on a thread of its own while the caller goes on,
// and its result taken later: a page saved while the next page is read.
//
// Threading: Start, running and Wait are called from one thread (the one
// that owns the task). What the work reads must stay as it is until Wait
// has returned; Wait's return makes everything the work wrote visible.
#pragma once

#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/exception_barrier.h"

namespace brelvin::platform {

class BackgroundTask {
  public:
    BackgroundTask() = default;
    // Waits for work still running: what it reads goes after this.
    ~BackgroundTask() { static_cast<void>(Wait()); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Runs `work` (returning a status, `failure` when it throws) on a new
    // thread. False, with nothing started, when a task is still running or
    // no thread can be had: the caller then does the work itself.
    template <typename Work>
    [[nodiscard]] bool Start(const char* name, std::int32_t failure, Work work) {
        if (thread_.joinable()) {
            return false;
        }
        try {
            thread_ = std::thread([this, name, failure, work = std::move(work)]() mutable {
                result_ = CatchAll(name, failure, work);
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Whether work was started and its result not yet taken.
    bool running() const { return thread_.joinable(); }

    // Waits for the work and gives its status (0 when none was running).
    [[nodiscard]] std::int32_t Wait() {
        if (!thread_.joinable()) {
            return 0;
        }
        thread_.join();
        return std::exchange(result_, 0);
    }

  private:
    std::int32_t result_ = 0;  // written by the work's thread, read after the join
    std::thread thread_;
};

}  // namespace brelvin::platform
