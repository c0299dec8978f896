// The still-image service stand-in's store. The handlers are the machine's,
// in the system configuration directory; the values a device left with its
// event belong to the user whose session plays the event, in that user's
// private temporary folder (so an ordinary user's session can play one):
//
//   <sysconf>/brelvin-sti/handlers.ini        [Handlers] <name>=<program path>
//   <private temp>/sti-devices/<device>.ini
//       [Device]
//       DevicePath=<text>
//       EventData=<bytes in hexadecimal, separated by blanks>
//
// Device names are letters, digits, ".", "_" and "-" (so a name can never
// reach outside the store's folder).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelvin::sti {

std::string StoreDirectory();
// Empty when the private temporary folder cannot be had.
std::string DeviceDirectory();

bool IsValidDeviceName(const std::string& name);

// Parses "56 02 01" (blank-separated hexadecimal bytes); nullopt when any
// item is not one or two hexadecimal digits.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text);
std::string FormatHexBytes(const std::vector<std::uint8_t>& bytes);

struct DeviceValues {
    std::string device_path;
    std::vector<std::uint8_t> event_data;
};

bool WriteDevice(const std::string& device, const DeviceValues& values, std::string* error);
std::optional<DeviceValues> ReadDevice(const std::string& device);
// Forgets a device's values (an event that has been played).
void RemoveDevice(const std::string& device);

// Registered handlers: name -> program path.
std::map<std::string, std::string> ReadHandlers();
// The handlers that the text of a handlers.ini names: "<name>=<program>"
// lines of its [Handlers] section (any case); other lines are ignored.
std::map<std::string, std::string> ParseHandlers(std::string_view text);
bool SetHandler(const std::string& name, const std::string& program, std::string* error);
bool RemoveHandler(const std::string& name, std::string* error);

// The name of the device in a "/StiDevice:<name>" argument (any case), or
// nullopt when the argument is not one.
std::optional<std::string> DeviceFromArgument(const std::string& argument);

}  // namespace brelvin::sti
