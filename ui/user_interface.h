// The user-interface port: everything the program shows goes through this
// interface, so the core never depends on a toolkit. One implementation uses
// Qt windows, one the console when no display is reachable.
//
// Threading: ShowErrorMessage may be called from any thread and returns when
// the user has dismissed the message (modal on the caller).
#pragma once

#include <string>

namespace brelvin {

class ResourceLibrary;

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // The error dialog: `message` with an OK button, titled by the resource
    // library's error title.
    virtual void ShowErrorMessage(const std::string& message) = 0;

    // The settings dialog, run modally. Returns when it has closed.
    virtual void RunSettingsDialog() = 0;
};

}  // namespace brelvin
