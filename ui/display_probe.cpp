/*
 * Decides from the environment whether a display can be opened, by making a real connection to it.
 * ProbeDisplay narrows the choice by the Qt platform name, tries Wayland and X as far as that name
 * allows, and accepts either. When both fail, it builds the text that explains why.
 */
#include "ui/display_probe.h"

#include <cstdlib>

#include "platform/dynamic_library.h"
#include "platform/raise_request.h"

namespace brelvin {
namespace {

// An unset variable and an empty one both come back as an empty string, and the code below treats
// them alike.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool WaylandReachable(const std::string& display) {
    std::string path = display;
    if (path.empty()) {
        return false;
    }
    // A relative name is looked up in the runtime directory: "wayland-0" with "/run/user/1000"
    // becomes "/run/user/1000/wayland-0". An absolute path is used as it stands.
    if (path.front() != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return false;
        }
        path = runtime + "/" + path;
    }
    return platform::ConnectsToUnixSocket(path);
}

bool XReachable(const std::string& display) {
    if (display.empty()) {
        return false;
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    platform::DynamicLibrary xcb;
    if (!xcb.Load("libxcb.so.1")) {
        return false;  // the desktop interface could not use X either
    }
    const auto connect = xcb.Function<Connect>("xcb_connect");
    const auto has_error = xcb.Function<HasError>("xcb_connection_has_error");
    const auto disconnect = xcb.Function<Disconnect>("xcb_disconnect");
    if (connect == nullptr || has_error == nullptr || disconnect == nullptr) {
        return false;
    }
    void* connection = connect(display.c_str(), nullptr);
    // xcb_connect reports failure through the connection's error state rather than by a null
    // result, and even a failed connection has to be released with xcb_disconnect.
    const bool ok = connection != nullptr && has_error(connection) == 0;
    if (connection != nullptr) {
        disconnect(connection);
    }
    return ok;
}

}  // namespace

DisplayVerdict ProbeDisplay() {
    const std::string platform = Environment("QT_QPA_PLATFORM");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    const std::string x = Environment("DISPLAY");
    // These are prefix tests, so "wayland-egl" counts as Wayland too.
    const bool wants_wayland = platform.rfind("wayland", 0) == 0;
    const bool wants_x = platform.rfind("xcb", 0) == 0;
    if (!platform.empty() && !wants_wayland && !wants_x) {
        return {true, {}};  // offscreen, minimal, ...: no display to reach
    }
    const bool wayland_ok = !wants_x && WaylandReachable(wayland);
    const bool x_ok = !wants_wayland && XReachable(x);
    if (wayland_ok || x_ok) {
        return {true, {}};
    }
    std::string named;
    if (!wants_x && !wayland.empty()) {
        named = "the Wayland display " + wayland;
    }
    if (!wants_wayland && !x.empty()) {
        // If both were tried, both are named, as in "the Wayland display wayland-0 and the X
        // display :0 cannot be reached".
        named += (named.empty() ? "" : " and ") + std::string("the X display ") + x;
    }
    if (named.empty()) {
        named = "no display (" +
                (wants_x ? std::string("DISPLAY") : std::string("WAYLAND_DISPLAY")) + " is unset)";
        return {false, named};
    }
    return {false, named + " cannot be reached"};
}

}  // namespace brelvin
