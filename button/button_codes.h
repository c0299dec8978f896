// Push codes for the buttons of devices that report no panel choices (or
// not all of them): the code characters of "-PUSH_PARAM", one per field
// (resolution, colour, paper, file type, source, multi-page; a seventh, the
// mode byte, on the models that read eight bytes), per button and, where
// the device has a function knob, per knob position; for all devices or for
// one. The user sets them with
//
//   brelvin --settings [--device NAME] --button BUTTON[.KNOB]=CODES
//
// and they are kept in "buttons.conf" beside the settings file, one entry a
// line: "<device or *><TAB><button[.knob]><TAB><codes>".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brelvin::button {

// (device, button[.knob]) -> codes; device "*" is every device.
using ButtonCodes = std::map<std::pair<std::string, std::string>, std::string>;

inline constexpr std::string_view kAllDevices = "*";
inline constexpr std::string_view kButtonCodesFileName = "buttons.conf";

// Why `codes` cannot be push codes, or nullopt when they can.
std::optional<std::string> CheckCodes(std::string_view codes);
// "scan" or "scan.2": an action name, then optionally "." and a knob value.
bool IsValidButtonKey(std::string_view key);

// Lines that are not entries, or whose parts are malformed, are skipped.
ButtonCodes ParseButtonCodes(std::string_view text);
std::string FormatButtonCodes(const ButtonCodes& codes);

struct ChosenCodes {
    std::string codes;
    std::string from;  // "buttons.conf: * scan.2", "the default for scan"
};

// The codes for a press: the device's entry for the button at this knob
// position, the device's for the button, then the same for all devices,
// then the default for the button.
ChosenCodes CodesForPress(const ButtonCodes& codes, const std::string& device,
                          const std::string& button, const std::string& knob);

// The defaults, as "-PUSH_PARAM" codes: scan and start 220100 (300 dpi,
// colour, A4, JPG, flatbed, a file per page), pdf and file 220201 (one PDF),
// email 120201 (150 dpi, one PDF), copy 220100; any other button as scan.
std::string DefaultCodes(const std::string& button);

}  // namespace brelvin::button
