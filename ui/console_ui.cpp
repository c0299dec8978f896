#include "ui/console_ui.h"

#include <unistd.h>

#include <cstdio>

#include "app/resource_library.h"
#include "brelvin_resource_ids.h"

namespace brelvin {
namespace {

void WriteLine(const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void ConsoleUi::ShowErrorMessage(const std::string& message) {
    const std::string title = resources_.String(IDS_ERROR_TITLE);
    WriteLine(title.empty() ? message : title + ": " + message);
}

void ConsoleUi::RunSettingsDialog() {
    WriteLine("brelvin: the settings dialog needs a graphical display (none was found: "
              "DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset).");
}

}  // namespace brelvin
