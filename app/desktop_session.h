// What a job and the receivers ask of the user's desktop, through the
// package's brelvin-desktop program (desktop/): the graphical session's
// environment at a press, and the notice that a job ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/page_output.h"

namespace brelvin {

// The graphical session's variables now ("NAME=VALUE": DISPLAY,
// WAYLAND_DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS,
// XDG_CURRENT_DESKTOP), from the user's service manager; none when there is
// no graphical session or the manager cannot be asked (the job then runs
// where the receiver runs, on the console when that has no display).
std::vector<std::string> GraphicalSessionNow();

// Whether `job` tells the desktop how it ended: by the user's choice, and
// for "background" only a job a receiver started (it names the destination
// or button that was pressed).
[[nodiscard]] bool JobIsNoticed(const CPageOutput& job);

// The notice of a job's end, as brelvin-desktop shows it: the destination
// and page count with the file's name, or the failure's message.
struct JobEndNotice {
    std::string summary;
    std::string body;
    std::string file;  // what opening it opens; empty on failure
    bool failed = false;
};
// The files a job saved; nullopt when it saved none.
std::optional<JobEndNotice> NoticeOfSavedFiles(const CPageOutput& job);
// A failure with the message shown for it (`text`).
JobEndNotice NoticeOfFailure(const CPageOutput& job, const std::string& text);

// Starts brelvin-desktop with the notice, not waiting for it: it stays
// for the notice's actions after the job has ended.
void ShowJobEndNotice(const JobEndNotice& notice);

}  // namespace brelvin
