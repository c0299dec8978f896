// The one exported symbol of the desktop interface library.
#include <exception>
#include <new>
#include <type_traits>

#include "platform/exception_barrier.h"
#include "ui/qt/qt_ui.h"
#include "ui/qt_ui_module.h"

// Builds the QtUi behind a plain C symbol and hands it to the caller as a UserInterface, giving
// null when a service is missing or construction throws.
extern "C" __attribute__((visibility("default"))) brelvin::UserInterface* BrelvinCreateQtUi(
    const brelvin::QtUiServices* services) {
    // A signature changed here or in the header alone stops the build.
    static_assert(std::is_same_v<decltype(&BrelvinCreateQtUi), brelvin::CreateQtUiFunction>);
    if (services == nullptr || services->resources == nullptr || services->settings == nullptr) {
        return nullptr;
    }
    return brelvin::platform::CatchAll(
        "desktop interface", static_cast<brelvin::UserInterface*>(nullptr), [&] {
            return static_cast<brelvin::UserInterface*>(
                new brelvin::QtUi(*services->resources, *services->settings));
        });
}
