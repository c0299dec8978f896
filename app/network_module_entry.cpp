// The one exported symbol of the network scanners' library. No exception
// leaves the library: a failure becomes the command's failure.
#include <type_traits>

#include <cstdio>

#include "app/network_check.h"
#include "app/network_device_list.h"
#include "app/network_module.h"
#include "app/network_scanners.h"
#include "platform/exception_barrier.h"
#include "wsd/device_client.h"

namespace brelvin {
namespace {

int RunNetworkScannersGuarded(const ModelFlags& flags) {
    return platform::CatchAll("network scanners", 1, [&] { return RunNetworkScanners(flags); });
}

std::string NetworkDeviceListGuarded() {
    return platform::CatchAll("network scanners", std::string(),
                              [] { return NetworkDeviceList(); });
}

bool IsValidScannerSpecGuarded(const std::string& spec) {
    return platform::CatchAll("network scanners", false,
                              [&] { return wsd::IsValidScannerSpec(spec); });
}

wsd::NetworkSettings ParseNetworkSettingsGuarded(std::string_view text) {
    return platform::CatchAll("network scanners", wsd::NetworkSettings{},
                              [&] { return wsd::ParseNetworkSettings(text); });
}

int CheckNetworkScannerGuarded(const std::string& spec) {
    return platform::CatchAll("network scanners", 1, [&] {
        return CheckNetworkScanner(spec, LoadNetworkSettings().event_port,
                                   [](const std::string& line) {
                                       std::fprintf(stdout, "%s\n", line.c_str());
                                       std::fflush(stdout);
                                   });
    });
}

std::vector<NetworkDevice> FindNetworkDevicesGuarded() {
    return platform::CatchAll("network scanners", std::vector<NetworkDevice>{},
                              [] { return FindNetworkDevices(); });
}

constexpr NetworkCommands kCommands{
    RunNetworkScannersGuarded,   NetworkDeviceListGuarded,   IsValidScannerSpecGuarded,
    ParseNetworkSettingsGuarded, CheckNetworkScannerGuarded, FindNetworkDevicesGuarded,
};

}  // namespace
}  // namespace brelvin

extern "C" __attribute__((visibility("default"))) const brelvin::NetworkCommands*
BrelvinNetworkCommands() {
    static_assert(
        std::is_same_v<decltype(&BrelvinNetworkCommands), brelvin::NetworkCommandsFunction>);
    return &brelvin::kCommands;
}
