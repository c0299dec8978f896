#include "ui/create_user_interface.h"

#include <cstdlib>

#include "platform/debug_output.h"
#include "platform/dynamic_library.h"
#include "platform/module_path.h"
#include "ui/console_ui.h"
#include "ui/display_probe.h"
#include "ui/qt_ui_module.h"

namespace brelvin {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The desktop interface from its library next to the program, or null (with
// a debug line saying why) so that the caller can fall back to the console.
std::unique_ptr<UserInterface> LoadDesktopInterface(const ResourceLibrary& resources,
                                                    SettingsServices& settings) {
    const std::string path = platform::ModuleDirectory() + kQtUiLibraryName;
    platform::DynamicLibrary library;
    if (!library.Load(path)) {
        platform::UserNote("desktop interface unavailable: " + library.LastErrorText());
        return nullptr;
    }
    const auto create = library.Function<CreateQtUiFunction>(kQtUiEntryName);
    if (create == nullptr) {
        platform::UserNote(std::string("desktop interface unavailable: no ") + kQtUiEntryName +
                           " in " + path);
        return nullptr;
    }
    const QtUiServices services{&resources, &settings};
    std::unique_ptr<UserInterface> ui(create(&services));
    if (ui == nullptr) {
        platform::UserNote("desktop interface unavailable: it could not start");
        return nullptr;
    }
    // Qt cannot be unloaded once started; the library stays for the process.
    library.KeepLoaded();
    return ui;
}

}  // namespace

std::unique_ptr<UserInterface> CreateUserInterface(const ResourceLibrary& resources,
                                                   SettingsServices& settings) {
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) {
        const DisplayVerdict display = ProbeDisplay();
        if (!display.usable) {
            platform::UserNote("Brelvin: " + display.why_not + "; using the console");
        } else if (auto ui = LoadDesktopInterface(resources, settings)) {
            return ui;
        }
    }
    return std::make_unique<ConsoleUi>(resources);
}

}  // namespace brelvin
