// The user's session bus, where the desktop's services are: the address
// the session gave (DBUS_SESSION_BUS_ADDRESS), or the user bus that
// systemd's user manager keeps at $XDG_RUNTIME_DIR/bus.
#pragma once

#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace brelvin::desktop {

struct ConnectionUnref {
    void operator()(GDBusConnection* connection) const;
};
using SessionBus = std::unique_ptr<GDBusConnection, ConnectionUnref>;

// The bus's address, or empty when the session names none and there is no
// user bus.
std::string SessionBusAddress();

// Connected, or null with the reason in `why_not`.
SessionBus OpenSessionBus(std::string* why_not);

}  // namespace brelvin::desktop
