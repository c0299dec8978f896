#include "app/press_queue.h"

#include <sys/wait.h>

#include <algorithm>
#include <utility>

#include "app/desktop_session.h"
#include "app/event_launch.h"

namespace brelvin {

PressQueue::PressQueue(ModelFlags flags, Say say) : flags_(flags), say_(std::move(say)) {}

bool PressQueue::Busy(const std::string& device) const {
    return std::any_of(running_.begin(), running_.end(),
                       [&](const auto& job) { return job.second.press.device == device; });
}

void PressQueue::Add(QueuedPress press) {
    auto& queue = waiting_[press.device];
    if (Busy(press.device) || !queue.empty()) {
        say_(press.waits_line);
    }
    queue.push_back(std::move(press));
}

bool PressQueue::Turn() {
    bool changed = false;
    for (auto& [device, queue] : waiting_) {
        while (!queue.empty() && !Busy(device)) {
            QueuedPress press = std::move(queue.front());
            queue.pop_front();
            changed = true;
            std::optional<PressLaunch> launch = press.at_turn();
            if (launch) {
                // The job shows its windows where the user's desktop is now,
                // which may have started after the receiver.
                for (std::string& variable : GraphicalSessionNow()) {
                    launch->environment.push_back(std::move(variable));
                }
            }
            const pid_t pid =
                launch ? LaunchDeviceEvent(launch->event_name, launch->codes, launch->device_path,
                                           flags_, launch->environment)
                       : -1;
            if (pid <= 0) {
                if (press.done) {
                    press.done(PressEnd::kNotScanned);
                }
                continue;
            }
            running_.emplace(pid, Running{std::move(press), launch->event_name});
        }
    }
    int status = 0;
    pid_t ended = 0;
    while (!running_.empty() && (ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
        const auto job = running_.find(ended);
        if (job == running_.end()) {
            continue;
        }
        changed = true;
        const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        say_(job->second.press.subject + (succeeded ? " has ended" : " has ended with a failure"));
        ForgetDeviceEvent(job->second.event_name);
        if (job->second.press.done) {
            job->second.press.done(succeeded ? PressEnd::kScanned : PressEnd::kFailed);
        }
        running_.erase(job);
    }
    return changed;
}

bool PressQueue::Idle() const {
    return running_.empty() && std::all_of(waiting_.begin(), waiting_.end(),
                                           [](const auto& entry) { return entry.second.empty(); });
}

}  // namespace brelvin
