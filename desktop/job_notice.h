// The word on the desktop that a job has ended, through the freedesktop
// notification service (org.freedesktop.Notifications on the session
// bus): what was saved and where, or what failed. Clicking it opens the
// file; "Show in folder" shows it in the file manager
// (org.freedesktop.FileManager1), or opens its folder where no file
// manager offers that.
#pragma once

#include <chrono>
#include <string>

#include "desktop/session_bus.h"

namespace brelvin::desktop {

struct JobNotice {
    std::string summary;  // "Invoices: 3 pages"
    std::string body;     // the file's name, or the failure's message
    std::string file;     // what "Open" opens; empty: no actions
    bool failed = false;
};

// What became of the notice.
enum class NoticeEnd {
    kNoService,  // no notification service on the bus
    kShown,      // shown, closed or left to the server without an action
    kOpened,     // its file was opened
    kShownInFolder,
};

// Shows `notice` and waits at most `wait` for the user's action, which it
// carries out. `why_not` says why it could not be shown.
NoticeEnd ShowJobNotice(GDBusConnection* bus, const JobNotice& notice, std::chrono::seconds wait,
                        std::string* why_not);

}  // namespace brelvin::desktop
