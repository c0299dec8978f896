#include "app/network_device_list.h"

#include <algorithm>
#include <chrono>

#include "app/network_scanners.h"
#include "wsd/device_client.h"
#include "wsd/device_path.h"

namespace brelvin {

std::vector<NetworkDevice> FindNetworkDevices() {
    std::vector<std::string> specs = {"auto"};
    for (const auto& scanner : LoadNetworkSettings().scanners) {
        if (std::find(specs.begin(), specs.end(), scanner) == specs.end()) {
            specs.push_back(scanner);
        }
    }
    std::vector<NetworkDevice> devices;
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
                NetworkDevice device;
                device.address = found.address;
                device.service = service;
                device.name = m.friendly_name.empty() ? m.model : m.friendly_name;
                std::string error;
                if (const auto elements = wsd::GetElements(service, &error);
                    elements && !elements->name.empty()) {
                    device.name = elements->name;
                }
                device.model = m.manufacturer + (m.manufacturer.empty() ? "" : " ") + m.model;
                devices.push_back(std::move(device));
            }
        }
    }
    return devices;
}

std::string NetworkDeviceList() {
    std::string text;
    for (const NetworkDevice& device : FindNetworkDevices()) {
        text += wsd::FormatDevicePath({device.service, "", ""}) + ": " + device.name + " (" +
                device.model + ", network scanner)\n";
    }
    return text;
}

}  // namespace brelvin
