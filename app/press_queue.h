// The jobs that presses start, for every source of presses (a device's
// button, a network scanner's panel): one job per device at a time, the
// presses of a device in their order, those of other devices side by side.
// Each job is played through the device-event path (app/event_launch.h) as
// a process of its own, which the queue reaps; it forgets the job's event
// once the scan ended and says how it ended.
//
//   waiting --its device free, at_turn() gives a launch--> running --> ended
//      |                                                                  |
//      +-- at_turn() gives none, or the launch fails ----> done() <-------+
//
// Used from one thread; the receiver's loop calls Turn() between its looks.
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/model_flags.h"

namespace brelvin {

// What a press plays as, worked out at its turn (the settings may have
// changed while it waited).
struct PressLaunch {
    std::string event_name;  // its device name in the event service's store
    std::string codes;
    std::string device_path;
    // Added to the job's environment ("NAME=VALUE"; app/press_environment.h).
    std::vector<std::string> environment;
};

// How a press ended.
enum class PressEnd {
    kNotScanned,  // no longer set up, or its job could not be started
    kScanned,     // its job ended with success
    kFailed,      // its job ended with a failure (its message was shown)
};

struct QueuedPress {
    std::string device;  // presses of one device run one at a time
    // The line said when it has to wait for its device's scan.
    std::string waits_line;
    // The ended line's subject: "<subject> has ended" (or "... with a failure").
    std::string subject;
    // At its turn: the launch, or nullopt when it is not to be scanned (the
    // function says why).
    std::function<std::optional<PressLaunch>()> at_turn;
    // Once, when its scan has ended or it never started.
    std::function<void(PressEnd)> done;
};

class PressQueue {
  public:
    using Say = std::function<void(const std::string&)>;
    PressQueue(ModelFlags flags, Say say);
    PressQueue(const PressQueue&) = delete;
    PressQueue& operator=(const PressQueue&) = delete;

    void Add(QueuedPress press);
    // Starts the presses whose device is free and reaps the jobs that
    // ended; true when one did either.
    bool Turn();
    // Nothing waits and nothing runs.
    bool Idle() const;

  private:
    struct Running {
        QueuedPress press;
        std::string event_name;
    };
    bool Busy(const std::string& device) const;

    ModelFlags flags_;
    Say say_;
    std::map<std::string, std::deque<QueuedPress>> waiting_;  // by device
    std::map<pid_t, Running> running_;
};

}  // namespace brelvin
