#include "ui/create_user_interface.h"

#include <cstdlib>

#include "ui/console_ui.h"
#include "ui/qt/qt_ui.h"

namespace brelvin {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

std::unique_ptr<UserInterface> CreateUserInterface(const ResourceLibrary& resources) {
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) {
        return std::make_unique<QtUi>(resources);
    }
    return std::make_unique<ConsoleUi>(resources);
}

}  // namespace brelvin
