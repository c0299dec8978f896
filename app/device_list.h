// `brelvin --list-devices`: the device paths a push scan can name, as
// scanimage -L lists SANE's: the simulated scanner, then every device SANE
// finds, one a line ("<path>: <vendor> <model> (<type>)"), then the network
// scanners (app/network_device_list.h).
#pragma once

#include <string>

namespace brelvin {

// The list, each line ending in a newline. SANE devices that cannot be
// listed (SANE fails to start) are left out with a line saying so, and so
// are network scanners when their library cannot be loaded.
std::string ListDevices();

}  // namespace brelvin
