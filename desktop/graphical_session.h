// The graphical session as it is now, from the user's service manager
// (systemd --user): its Environment, which the desktop fills in when the
// session starts (DISPLAY, WAYLAND_DISPLAY, ...). A receiver started with
// the user's services, before the desktop, has none of them in its own
// environment; each job it starts takes them from here at the press, so
// that its windows show on the desktop of the person who pressed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/session_bus.h"

namespace brelvin::desktop {

// The variables a job's windows and notifications need.
inline constexpr const char* kGraphicalVariables[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP",
};

// Of the manager's environment ("NAME=VALUE" entries), the graphical
// variables; none when it names no display (no graphical session: the job
// runs on the console). An entry with a control character is left out.
std::vector<std::string> GraphicalVariables(const std::vector<std::string>& manager_environment);

// The user manager's Environment (org.freedesktop.systemd1.Manager on the
// session bus), or nullopt with the reason in `why_not`.
std::optional<std::vector<std::string>> ManagerEnvironment(GDBusConnection* bus,
                                                           std::string* why_not);

}  // namespace brelvin::desktop
