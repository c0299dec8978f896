// The one exported symbol of the desktop interface library. The library
// resolves the program's own functions (resources, settings, platform) from
// the program that loads it, so both share one copy of them.
#include <new>
#include <type_traits>

#include "ui/qt/qt_ui.h"
#include "ui/qt_ui_module.h"

extern "C" __attribute__((visibility("default"))) brelvin::UserInterface* BrelvinCreateQtUi(
    const brelvin::ResourceLibrary* resources) {
    static_assert(
        std::is_same_v<decltype(&BrelvinCreateQtUi), brelvin::CreateQtUiFunction>);
    if (resources == nullptr) {
        return nullptr;
    }
    return new (std::nothrow) brelvin::QtUi(*resources);
}
