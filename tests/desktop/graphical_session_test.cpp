// What a job takes of the user manager's environment: the five variables
// of the graphical session, only when it names a display, and nothing that
// could break the job's environment.
#include "desktop/graphical_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelvin::desktop {
namespace {

TEST(GraphicalSession, OnlyADisplaysVariablesAreTaken) {
    const struct {
        const char* name;
        std::vector<std::string> manager;
        std::vector<std::string> taken;
    } cases[] = {
        {"no graphical session", {"HOME=/home/me", "DBUS_SESSION_BUS_ADDRESS=unix:path=/b"}, {}},
        {"X11",
         {"PATH=/usr/bin", "DISPLAY=:0", "XAUTHORITY=/run/user/1000/.Xauth",
          "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", "XDG_CURRENT_DESKTOP=GNOME",
          "LD_PRELOAD=/tmp/evil.so"},
         {"DISPLAY=:0", "XAUTHORITY=/run/user/1000/.Xauth",
          "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", "XDG_CURRENT_DESKTOP=GNOME"}},
        {"Wayland",
         {"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=KDE"},
         {"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=KDE"}},
        {"an empty display is none", {"DISPLAY=", "XDG_CURRENT_DESKTOP=GNOME"}, {}},
        {"a value over two lines is left out",
         {"DISPLAY=:1", "XAUTHORITY=/x\nLD_PRELOAD=/tmp/evil.so"},
         {"DISPLAY=:1"}},
        {"a name that only begins like one", {"DISPLAY_X=:1", "DISPLAYS=:1"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GraphicalVariables(c.manager), c.taken);
    }
}

}  // namespace
}  // namespace brelvin::desktop
