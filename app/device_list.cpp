#include "app/device_list.h"

#include <sane/sane.h>

#include "app/network_module.h"

namespace brelvin {
namespace {

std::string NetworkDeviceList() {
    std::string why_not;
    const NetworkCommands* network = LoadNetworkCommands(&why_not);
    return network != nullptr ? network->list_network_devices()
                              : "(network scanners not listed: " + why_not + ")\n";
}

}  // namespace

std::string ListDevices() {
    std::string text = "sim: Brelvin simulated scanner (no hardware; see 'man brelvin')\n";
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
        return text + "(SANE could not be started: no SANE devices listed)\n" + NetworkDeviceList();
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
    return text + NetworkDeviceList();
}

}  // namespace brelvin
