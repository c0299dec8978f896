// Chooses the user interface for this session.
#pragma once

#include <memory>

#include "ui/user_interface.h"

namespace brelvin {

std::unique_ptr<UserInterface> CreateUserInterface(const ResourceLibrary& resources);

}  // namespace brelvin
