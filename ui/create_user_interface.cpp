#include "ui/create_user_interface.h"

#include "ui/console_ui.h"

namespace brelvin {

std::unique_ptr<UserInterface> CreateUserInterface(const ResourceLibrary& resources) {
    return std::make_unique<ConsoleUi>(resources);
}

}  // namespace brelvin
