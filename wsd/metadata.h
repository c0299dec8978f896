// WS-Transfer Get of a device's metadata (DPWS): who the device is and
// where its scan service listens.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelvin::wsd {

struct DeviceMetadata {
    std::string friendly_name;
    std::string manufacturer;
    std::string model;
    std::string serial;
    std::vector<std::string> scan_services;  // addresses of hosted scan services
};

// The Get request to `endpoint` (the device's wsa:Address).
std::string BuildGetMetadata(const std::string& endpoint);

// nullopt with `error` set when the reply is not a GetResponse (a fault's
// subcode is in the error).
std::optional<DeviceMetadata> ParseMetadata(std::string_view bytes, std::string* error);

}  // namespace brelvin::wsd
