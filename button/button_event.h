// A press of a device's button as the button daemon (scanbd) reports it, on
// its way from the daemon's action program to the registered user's session.
//
// The daemon names the device and the action, and passes the panel's
// choices that the device reports as sensors (through the `function` blocks
// of Brelvin's scanbd configuration, one environment variable per choice).
// Every value comes from the device, so each is checked against a narrow
// form before it is written anywhere; none ever reaches a shell.
//
// The event file that carries it, one "key=value" line each:
//
//   device=<SANE device name>
//   action=<action name>
//   knob=<function knob value>          (optional)
//   panel.<choice>=<value>              (optional, one per reported choice)
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "codes/push_codes.h"

namespace brelvin::button {

// The panel choices, by the name used in the event file, the variables
// that Brelvin's scanbd configuration sets for them, and the push code each
// one's value replaces.
struct PanelChoice {
    std::string_view name;          // "resolution"
    std::string_view variable;      // "BRELVIN_PANEL_RESOLUTION"
    std::string_view sensor_names;  // the sensors' option names, as a scanbd filter
    std::size_t position;           // of its code in the push codes
    std::optional<char> (*code_for_word)(std::string_view word);
};
inline constexpr PanelChoice kPanelChoices[] = {
    {"resolution", "BRELVIN_PANEL_RESOLUTION", "^scan-resolution$", kResolutionPosition,
     ResolutionCodeForWord},
    {"color", "BRELVIN_PANEL_COLOR", "^(color-mode|color-led)$", kColourPosition,
     ColourCodeForWord},
    {"paper", "BRELVIN_PANEL_PAPER", "^(paper-size|page-size)$", kPaperPosition, PaperCodeForWord},
    {"format", "BRELVIN_PANEL_FORMAT", "^(file-format|target-format)$", kSaveTypePosition,
     SaveTypeCodeForWord},
    {"source", "BRELVIN_PANEL_SOURCE", "^(page-loaded|doc-in-adf|adf-loaded)$", kSourcePosition,
     SourceCodeForWord},
};
inline constexpr std::string_view kKnobVariable = "BRELVIN_PANEL_KNOB";
inline constexpr std::string_view kKnobSensorNames = "^function$";

struct ButtonEvent {
    std::string device;
    std::string action;
    std::string knob;                          // empty: none reported
    std::map<std::string, std::string> panel;  // choice name -> value
};

// A SANE device name as scanbd passes it: 1 to 255 printable ASCII
// characters, no ";" (it would start device-path options), not starting
// with "-" (an option to a program) or "#" (a comment in buttons.conf), and
// never the driver library's simulated device ("sim", "sim:...") or a
// network scanner ("wsd:...").
bool IsValidSaneDeviceName(std::string_view name);
// Action names: 1 to 32 letters, digits, "_" and "-".
bool IsValidActionName(std::string_view name);
// Sensor values: 1 to 32 letters, digits, blanks, ".", "_", "+" and "-".
bool IsValidPanelValue(std::string_view value);

struct EventResult {
    std::optional<ButtonEvent> event;
    std::string error;  // why it was refused; empty when `event` is set
};

// Reads the event from the daemon's variables (SCANBD_DEVICE, SCANBD_ACTION,
// SCANBD_FUNCTION and the panel variables above); `lookup` returns nullopt
// for a variable that is not set. A malformed value refuses the whole event.
EventResult EventFromEnvironment(
    const std::function<std::optional<std::string>(std::string_view)>& lookup);

std::string FormatEventFile(const ButtonEvent& event);
// Reads an event file; refuses unknown keys, repeated keys and malformed
// values as the daemon's side does.
EventResult ParseEventFile(std::string_view text);

// `value` with every byte outside printable ASCII written as \xNN, and cut
// after `limit` bytes: fit for a log line whatever the device sent.
std::string Printable(std::string_view value, std::size_t limit = 64);

}  // namespace brelvin::button
