// Whether the session's display can be reached, asked before the desktop
// interface is chosen: Qt ends the process when it cannot open its display,
// which would lose the scan. The console is the fallback.
#pragma once

#include <string>

namespace brelvin {

struct DisplayVerdict {
    bool usable = false;
    std::string why_not;  // for the one line that says why the console is used
};

// Reads QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DISPLAY. A
// platform other than xcb or wayland (offscreen, minimal, ...) needs no
// display. A Wayland display must accept a connection on its socket; an X
// display must accept one through libxcb (loaded at run time, so that the
// check costs nothing where no X display is named).
DisplayVerdict ProbeDisplay();

}  // namespace brelvin
