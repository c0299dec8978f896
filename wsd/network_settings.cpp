#include "wsd/network_settings.h"

#include <sstream>

#include "wsd/device_client.h"

namespace brelvin::wsd {
namespace {

constexpr std::size_t kMaxNameLength = 32;

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const auto tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
        if (tab == std::string::npos) {
            return fields;
        }
        at = tab + 1;
    }
}

bool PlausibleCodes(const std::string& codes) {
    return codes.size() >= 6 && codes.size() <= 7 &&
           codes.find_first_of("\t\r\n ") == std::string::npos;
}

}  // namespace

std::vector<NetworkDestination> DefaultDestinations() {
    return {{"PDF", "220201"}, {"Photo", "220100"}};
}

std::vector<NetworkDestination> EffectiveDestinations(const NetworkSettings& settings) {
    return settings.destinations.empty() ? DefaultDestinations() : settings.destinations;
}

std::optional<std::string> CheckDestinationName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) {
        return "a destination's name has 1 to " + std::to_string(kMaxNameLength) + " characters";
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '=') {
            return "a destination's name has no '=', tab or control character";
        }
    }
    return std::nullopt;
}

NetworkSettings ParseNetworkSettings(std::string_view text) {
    NetworkSettings settings;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto fields = Fields(line);
        if (fields.size() == 2 && fields[0] == "scanner" && IsValidScannerSpec(fields[1])) {
            settings.scanners.push_back(fields[1]);
        } else if (fields.size() == 3 && fields[0] == "destination" &&
                   !CheckDestinationName(fields[1]) && PlausibleCodes(fields[2])) {
            settings.destinations.push_back({fields[1], fields[2]});
        }
    }
    return settings;
}

std::string FormatNetworkSettings(const NetworkSettings& settings) {
    std::string text;
    for (const auto& scanner : settings.scanners) {
        text += "scanner\t" + scanner + "\n";
    }
    for (const auto& destination : settings.destinations) {
        text += "destination\t" + destination.name + "\t" + destination.codes + "\n";
    }
    return text;
}

}  // namespace brelvin::wsd
