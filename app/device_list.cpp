#include "app/device_list.h"

#include "app/network_module.h"
#include "brelvin_scandrv.h"
#include "platform/dynamic_library.h"

namespace brelvin {
namespace {

std::string NetworkDeviceList() {
    std::string why_not;
    const NetworkCommands* network = LoadNetworkCommands(&why_not);
    return network != nullptr ? network->list_network_devices()
                              : "(network scanners not listed: " + why_not + ")\n";
}

std::string DriverDeviceList(const std::string& driver_path) {
    platform::DynamicLibrary driver;
    if (!driver.Load(driver_path)) {
        return "(the scanner driver " + driver_path +
               " cannot be loaded: " + driver.LastErrorText() + ")\n";
    }
    const auto list = driver.Function<ScanDrv_ListDevices_Fn>("ScanDrv_ListDevices");
    if (list == nullptr) {
        return "(the scanner driver " + driver_path + " does not list its devices)\n";
    }
    std::string text;
    const ScanDrvDeviceFound add_line = [](void* context, const char* path,
                                           const char* description) {
        *static_cast<std::string*>(context) += std::string(path) + ": " + description + "\n";
    };
    if (list(add_line, &text) != 0) {
        text += "(SANE could not be started: no SANE devices listed)\n";
    }
    return text;
}

}  // namespace

std::string ListDevices(const std::string& driver_path) {
    return DriverDeviceList(driver_path) + NetworkDeviceList();
}

}  // namespace brelvin
