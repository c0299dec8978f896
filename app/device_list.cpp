#include "app/device_list.h"

#include <sane/sane.h>

namespace brelvin {

std::string ListDevices() {
    std::string text = "sim: Brelvin simulated scanner (no hardware; see 'man brelvin')\n";
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
        return text + "(SANE could not be started: no SANE devices listed)\n";
    }
    const SANE_Device** devices = nullptr;
    // Network scanners too, as scanimage -L lists them.
    if (sane_get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices != nullptr) {
        for (const SANE_Device** d = devices; *d != nullptr; ++d) {
            const auto field = [](const char* value) { return value != nullptr ? value : ""; };
            text += std::string(field((*d)->name)) + ": " + field((*d)->vendor) + " " +
                    field((*d)->model) + " (" + field((*d)->type) + ")\n";
        }
    }
    sane_exit();
    return text;
}

}  // namespace brelvin
