// The hand-over of button events from the daemon's action program to the
// registered user's session: a spool folder per user, owned by the user,
// group of the button daemon, mode 1730. The daemon's group may create
// files there but not list them, and the sticky bit keeps its members from
// removing or renaming one another's; event names carry a random part, so a
// member of the group can neither find nor touch an event that is not its
// own.
//
//   <stem>.part            being written by the action program
//   <stem>.event           waiting; the user's service manager starts the
//                          receiver when one exists
//   <stem>.taken           the receiver's own lock file: made and locked
//                          before the event is claimed, held while the job
//                          runs (or waits for its device), removed when it
//                          has ended
//   .claimed/<stem>.event  the event, claimed by the receiver by moving it
//                          into a folder only the user may enter
//   <name>.refused[-N]     an entry the receiver would not take (not the
//                          daemon's, not a regular file, too large, a name
//                          that is not an event's), moved aside once so that
//                          it no longer starts the receiver
//
// The action program waits for its event to be taken and its job to end,
// because the daemon gives the device back to its poller only when the
// action ends. A lock that can be had on a ".taken" file means the receiver
// has gone, so nobody waits for a job that will never end.
//
//   action:   .part -> .event ------------------------(wait)--> gone: done
//                        |  deadline, still there: withdrawn
//   receiver:            +-- .taken made and locked
//                        +-- .event -> .claimed/ (the claim)
//                        ... job ...
//                        +-- .claimed/ and .taken removed, lock let go
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "button/button_event.h"

namespace brelvin::button {

// The spool's mode: the daemon's group writes and searches, nobody else.
inline constexpr mode_t kSpoolMode = 01730;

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
    int lock = -1;       // the receiver's ".taken" file, locked
    EventResult parsed;  // the event, or why it was refused
};

// Takes every waiting event in `folder`, in the order of their names (the
// order of the presses). Entries that are not regular files, that neither
// `sender` nor root wrote, that are larger than an event can be or whose
// names are not an event's are moved aside and reported in `notes`, as are
// events this user's other receiver holds and events withdrawn before they
// could be taken. A spool with another mode than kSpoolMode is set to it.
std::vector<TakenEvent> TakeEvents(const std::string& folder, uid_t sender,
                                   std::vector<std::string>* notes);

// Ends a taken event: removes it and its lock file, then lets go of the
// lock.
void FinishEvent(const std::string& folder, TakenEvent* event);

}  // namespace brelvin::button
