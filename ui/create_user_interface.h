// Chooses the user interface for this session.
#pragma once

#include <memory>

#include "scan/user_interface.h"

namespace brelvin {

class SettingsServices;

// The desktop interface when a display is reachable and its library loads,
// else the console. Both arguments must outlive the interface.
std::unique_ptr<UserInterface> CreateUserInterface(const ResourceLibrary& resources,
                                                   SettingsServices& settings);

}  // namespace brelvin
