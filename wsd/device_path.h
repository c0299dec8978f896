// The driver's device path for a network scanner:
//
//   wsd:<scan service URL>[;scan=<ScanIdentifier>;token=<DestinationToken>]
//
// The values are percent-encoded (";", "%", controls and spaces at least).
// Without the two values the job is one started from the computer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelvin::wsd {

inline constexpr std::string_view kDevicePathPrefix = "wsd:";

struct WsdDevicePath {
    std::string service;  // http or https URL
    std::string scan_identifier;
    std::string destination_token;
};

bool IsWsdDevicePath(std::string_view path);
std::string FormatDevicePath(const WsdDevicePath& path);
// nullopt for a path that is not one (or whose URL is not http or https).
std::optional<WsdDevicePath> ParseDevicePath(std::string_view path);

std::string PercentEncode(std::string_view text);
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace brelvin::wsd
