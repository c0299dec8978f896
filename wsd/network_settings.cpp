#include "wsd/network_settings.h"

namespace brelvin::wsd {
namespace {

constexpr std::size_t kMaxNameLength = 32;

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
