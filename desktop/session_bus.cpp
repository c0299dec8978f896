/*
 * Works out where the user's session bus listens and opens a connection to it. OpenSessionBus
 * takes the address from SessionBusAddress and returns an owning pointer whose deleter drops the
 * reference. The connection is private to the caller, not GLib's shared one, which by default ends
 * the process when the bus closes.
 */
#include "desktop/session_bus.h"

#include <gio/gio.h>

#include <cstdlib>

#include "platform/file_system.h"

namespace brelvin::desktop {

void ConnectionUnref::operator()(GDBusConnection* connection) const {
    g_object_unref(connection);
}

std::string SessionBusAddress() {
    // Set but empty counts as unset and falls through to the runtime directory.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    const std::string bus = std::string(runtime) + "/bus";
    if (!platform::PathExists(bus)) {
        return {};
    }
    // A D-Bus address escapes what is not a plain character.
    gchar* escaped = g_dbus_address_escape_value(bus.c_str());
    // With XDG_RUNTIME_DIR=/run/user/1000 this gives "unix:path=/run/user/1000/bus".
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

SessionBus OpenSessionBus(std::string* why_not) {
    const std::string address = SessionBusAddress();
    if (address.empty()) {
        *why_not = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set and there is no user bus)";
        return nullptr;
    }
    GError* error = nullptr;
    // The second flag makes GLib send the Hello call, which a message bus requires before it
    // routes anything.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        *why_not = std::string("the session bus cannot be reached: ") +
                   (error != nullptr ? error->message : "unknown");
        g_clear_error(&error);
        return nullptr;
    }
    return SessionBus(connection);
}

}  // namespace brelvin::desktop
