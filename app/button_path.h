// Whether a press of a device's button reaches this user's Brelvin
// (docs/device-buttons.md), for the scanners window: what is in the way
// first, and the command that fixes it where only root can.
#pragma once

#include <optional>
#include <string>

#include "scan/scanners_port.h"

namespace brelvin {

// What was found on this computer.
struct ButtonPathFacts {
    bool scanbd_installed = false;  // its configuration is there
    bool set_up = false;            // Brelvin's actions are in it
    std::string registered_user;    // empty: nobody
    std::string this_user;
    std::optional<bool> scanbd_running;    // nullopt: the service manager could not be asked
    std::optional<bool> receiver_enabled;  // the user's brelvin-button.path watches the spool
    std::string program;                   // this program's path, for the commands
};

// The first problem in the order a press meets them: scanbd, Brelvin's
// actions in it, the registered user, scanbd running, the user's receiver.
// What could not be asked is taken as no problem.
ScannersServices::ButtonPathState DecideButtonPath(const ButtonPathFacts& facts);

// The facts of this computer (the places of button/button_setup.h) and
// of its service managers.
ButtonPathFacts LoadButtonPathFacts();

// The user's receiver of button presses (packaging/).
inline constexpr const char* kButtonReceiverUnit = "brelvin-button.path";

}  // namespace brelvin
