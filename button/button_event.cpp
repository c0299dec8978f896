#include "button/button_event.h"

#include <cstdio>
#include <set>

namespace brelvin::button {
namespace {

bool AllOf(std::string_view text, bool (*allowed)(char)) {
    for (const char c : text) {
        if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

EventResult Refuse(std::string why) {
    return {std::nullopt, std::move(why)};
}

const PanelChoice* FindChoice(std::string_view name) {
    for (const auto& choice : kPanelChoices) {
        if (choice.name == name) {
            return &choice;
        }
    }
    return nullptr;
}

}  // namespace

bool IsValidSaneDeviceName(std::string_view name) {
    // The driver library opens "sim" and "sim:<options>" as its simulated
    // device, whose options reach files, and "wsd:<URL>" as a network
    // scanner, which it contacts; a press names a real SANE device only.
    const bool simulated = name == "sim" || name.substr(0, 4) == "sim:";
    const bool network = name.substr(0, 4) == "wsd:";
    return !name.empty() && name.size() <= 255 && name.front() != '-' && name.front() != '#' &&
           !simulated && !network &&
           AllOf(name, [](char c) { return c >= 0x20 && c <= 0x7e && c != ';'; });
}

bool IsValidActionName(std::string_view name) {
    return !name.empty() && name.size() <= 32 &&
           AllOf(name, [](char c) { return IsAsciiAlnum(c) || c == '_' || c == '-'; });
}

bool IsValidPanelValue(std::string_view value) {
    return !value.empty() && value.size() <= 32 && AllOf(value, [](char c) {
        return IsAsciiAlnum(c) || c == ' ' || c == '.' || c == '_' || c == '+' || c == '-';
    });
}

std::string Printable(std::string_view value, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < value.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    if (value.size() > limit) {
        text += "...";
    }
    return text;
}

EventResult EventFromEnvironment(
    const std::function<std::optional<std::string>(std::string_view)>& lookup) {
    ButtonEvent event;
    const auto device = lookup("SCANBD_DEVICE");
    if (!device || !IsValidSaneDeviceName(*device)) {
        return Refuse("SCANBD_DEVICE is " +
                      (device ? "malformed: \"" + Printable(*device) + "\"" : "not set"));
    }
    event.device = *device;
    const auto action = lookup("SCANBD_ACTION");
    if (!action || !IsValidActionName(*action)) {
        return Refuse("SCANBD_ACTION is " +
                      (action ? "malformed: \"" + Printable(*action) + "\"" : "not set"));
    }
    event.action = *action;
    // Brelvin's own knob variable first; the stock configuration's name for
    // the knob after it.
    for (const std::string_view variable : {kKnobVariable, std::string_view("SCANBD_FUNCTION")}) {
        const auto knob = lookup(variable);
        if (!knob || knob->empty()) {
            continue;
        }
        if (!IsValidPanelValue(*knob)) {
            return Refuse(std::string(variable) + " is malformed: \"" + Printable(*knob) + "\"");
        }
        event.knob = *knob;
        break;
    }
    for (const auto& choice : kPanelChoices) {
        const auto value = lookup(choice.variable);
        if (!value || value->empty()) {
            continue;
        }
        if (!IsValidPanelValue(*value)) {
            return Refuse(std::string(choice.variable) + " is malformed: \"" + Printable(*value) +
                          "\"");
        }
        event.panel[std::string(choice.name)] = *value;
    }
    return {event, {}};
}

std::string FormatEventFile(const ButtonEvent& event) {
    std::string text = "device=" + event.device + "\naction=" + event.action + "\n";
    if (!event.knob.empty()) {
        text += "knob=" + event.knob + "\n";
    }
    for (const auto& [name, value] : event.panel) {
        text += "panel." + name + "=" + value + "\n";
    }
    return text;
}

EventResult ParseEventFile(std::string_view text) {
    ButtonEvent event;
    std::set<std::string> seen;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            return Refuse("the event file does not end with a newline");
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            return Refuse("a line without \"=\": \"" + Printable(line) + "\"");
        }
        const std::string key(line.substr(0, eq));
        const std::string_view value = line.substr(eq + 1);
        if (!seen.insert(key).second) {
            return Refuse("\"" + Printable(key) + "\" appears twice");
        }
        bool valid = false;
        if (key == "device") {
            valid = IsValidSaneDeviceName(value);
            event.device = value;
        } else if (key == "action") {
            valid = IsValidActionName(value);
            event.action = value;
        } else if (key == "knob") {
            valid = IsValidPanelValue(value);
            event.knob = value;
        } else if (key.rfind("panel.", 0) == 0 && FindChoice(key.substr(6)) != nullptr) {
            valid = IsValidPanelValue(value);
            event.panel[key.substr(6)] = value;
        } else {
            return Refuse("unknown key \"" + Printable(key) + "\"");
        }
        if (!valid) {
            return Refuse(key + " is malformed: \"" + Printable(value) + "\"");
        }
    }
    if (event.device.empty() || event.action.empty()) {
        return Refuse("the event names no device or no action");
    }
    return {event, {}};
}

}  // namespace brelvin::button
