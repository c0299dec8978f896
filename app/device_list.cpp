#include "app/device_list.h"

#include <sane/sane.h>

#include <algorithm>
#include <chrono>

#include "app/network_scanners.h"
#include "wsd/device_client.h"
#include "wsd/device_path.h"

namespace brelvin {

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

std::string NetworkDeviceList() {
    // Those that answer the multicast probe, and those set up by address.
    std::vector<std::string> specs = {"auto"};
    for (const auto& scanner : LoadNetworkSettings().scanners) {
        if (std::find(specs.begin(), specs.end(), scanner) == specs.end()) {
            specs.push_back(scanner);
        }
    }
    std::string text;
    std::vector<std::string> listed;
    for (const auto& spec : specs) {
        std::vector<std::string> problems;
        for (const auto& found :
             wsd::FindScanners(spec, std::chrono::milliseconds(1500), &problems)) {
            for (const auto& service : found.metadata.scan_services) {
                if (std::find(listed.begin(), listed.end(), service) != listed.end()) {
                    continue;
                }
                listed.push_back(service);
                const auto& m = found.metadata;
                std::string name = m.friendly_name.empty() ? m.model : m.friendly_name;
                std::string error;
                if (const auto elements = wsd::GetElements(service, &error);
                    elements && !elements->name.empty()) {
                    name = elements->name;
                }
                text += wsd::FormatDevicePath({service, "", ""}) + ": " + name + " (" +
                        m.manufacturer + (m.manufacturer.empty() ? "" : " ") + m.model +
                        ", network scanner)\n";
            }
        }
    }
    return text;
}

}  // namespace brelvin
