#include "button/button_codes.h"

#include "button/button_event.h"

namespace brelvin::button {
namespace {

struct Field {
    const char* name;
    std::string_view allowed;
};

// Each field's code characters; the paper size takes the codes 0 to 25.
constexpr Field kFields[] = {
    {"resolution", "01234"}, {"colour", "012"},   {"paper size", "0123456789:;<=>?@ABCDEFGHI"},
    {"file type", "012345"}, {"source", "01235"}, {"multi-page", "01"},
    {"mode byte", "01"},
};

}  // namespace

std::optional<std::string> CheckCodes(std::string_view codes) {
    if (codes.size() != 6 && codes.size() != 7) {
        return "push codes are 6 characters (7 with the mode byte), not " +
               std::to_string(codes.size());
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (kFields[i].allowed.find(codes[i]) == std::string_view::npos) {
            return "character " + std::to_string(i + 1) + " (" + kFields[i].name +
                   ") may be one of " + std::string(kFields[i].allowed) + ", not \"" +
                   Printable(codes.substr(i, 1)) + "\"";
        }
    }
    return std::nullopt;
}

bool IsValidButtonKey(std::string_view key) {
    const std::size_t dot = key.find('.');
    if (dot == std::string_view::npos) {
        return IsValidActionName(key);
    }
    return IsValidActionName(key.substr(0, dot)) && IsValidPanelValue(key.substr(dot + 1));
}

ButtonCodes ParseButtonCodes(std::string_view text) {
    ButtonCodes codes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        const std::size_t first = line.find('\t');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find('\t', first + 1);
        if (line.empty() || line.front() == '#' || second == std::string_view::npos) {
            continue;
        }
        const std::string_view device = line.substr(0, first);
        const std::string_view key = line.substr(first + 1, second - first - 1);
        const std::string_view value = line.substr(second + 1);
        if ((device == kAllDevices || IsValidSaneDeviceName(device)) && IsValidButtonKey(key) &&
            !CheckCodes(value)) {
            codes[{std::string(device), std::string(key)}] = value;
        }
    }
    return codes;
}

std::string FormatButtonCodes(const ButtonCodes& codes) {
    std::string text =
        "# Push codes of the devices' buttons: device (* for all), button[.knob], codes.\n"
        "# Written by \"brelvin --settings --button\"; see man brelvin.\n";
    for (const auto& [where, value] : codes) {
        text += where.first + "\t" + where.second + "\t" + value + "\n";
    }
    return text;
}

std::string DefaultCodes(const std::string& button) {
    if (button == "pdf" || button == "file") {
        return "220201";
    }
    if (button == "email") {
        return "120201";
    }
    return "220100";
}

ChosenCodes CodesForPress(const ButtonCodes& codes, const std::string& device,
                          const std::string& button, const std::string& knob) {
    std::string keys[2] = {button, button};
    if (!knob.empty()) {
        keys[0] = button + "." + knob;
    }
    for (const std::string& where : {device, std::string(kAllDevices)}) {
        for (const std::string& key : keys) {
            const auto found = codes.find({where, key});
            if (found != codes.end()) {
                return {found->second,
                        std::string(kButtonCodesFileName) + ": " + where + " " + key};
            }
        }
    }
    return {DefaultCodes(button), "the default for " + button};
}

}  // namespace brelvin::button
