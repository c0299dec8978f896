// `brelvin --list-devices`: the device paths a push scan can name, as
// scanimage -L lists SANE's: the devices the scanner driver library lists
// (the default one: the simulated scanner, then every device SANE finds),
// one a line ("<path>: <vendor> <model> (<type>)"), then the network
// scanners (app/network_device_list.h).
#pragma once

#include <string>

namespace brelvin {

// The list for the driver library at `driver_path`, each line ending in a
// newline. Devices that cannot be listed (the library cannot be loaded or
// lists none, SANE fails to start) are left out with a line saying so, and
// so are network scanners when their library cannot be loaded.
std::string ListDevices(const std::string& driver_path);

}  // namespace brelvin
