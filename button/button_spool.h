// The hand-over of button events from the daemon's action program to the
// registered user's session: a spool folder per user (owned by the user,
// group of the button daemon, mode 1770).
//
//   <stem>.part    being written by the action program
//   <stem>.event   waiting; the user's service manager starts the receiver
//                  when one exists
//   <stem>.taken   the receiver holds it (an exclusive lock on the open
//                  file) while the job runs; removed when the job ends
//
// The action program waits for its event to be taken and its job to end,
// because the daemon gives the device back to its poller only when the
// action ends. A lock that can be had on a ".taken" file means the receiver
// has gone, so nobody waits for a job that will never end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "button/button_event.h"

namespace brelvin::button {

enum class Handover {
    kDone,      // taken and ended
    kNotTaken,  // nobody took it in time; withdrawn
    kLost,      // taken, but the receiver ended without finishing it
    kFailed,    // it could not be written
};

struct HandoverResult {
    Handover outcome;
    std::string detail;  // the file's stem, or why it failed
};

// Writes `event` into `folder` and waits as described above; `take_within`
// bounds the wait for a receiver, never the job.
HandoverResult SubmitAndWait(const std::string& folder, const ButtonEvent& event,
                             std::chrono::milliseconds take_within);

struct TakenEvent {
    std::string stem;
    int lock = -1;             // the open ".taken" file, locked
    EventResult parsed;        // the event, or why it was refused
};

// Takes every waiting event in `folder`. Files that are not regular, that
// neither `sender` nor root wrote, or that are larger than an event can be,
// are removed and reported in `refused`; events that another receiver holds
// are left to it.
std::vector<TakenEvent> TakeEvents(const std::string& folder, uid_t sender,
                                   std::vector<std::string>* refused);

// Ends a taken event: removes its file, then lets go of the lock.
void FinishEvent(const std::string& folder, TakenEvent* event);

}  // namespace brelvin::button
