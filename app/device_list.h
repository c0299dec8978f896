// `brelvin --list-devices`: the device paths a push scan can name, as
// scanimage -L lists SANE's: the simulated scanner, then every device SANE
// finds, one a line ("<path>: <vendor> <model> (<type>)").
#pragma once

#include <string>

namespace brelvin {

// The list, each line ending in a newline. SANE devices that cannot be
// listed (SANE fails to start) are left out with a last line saying so.
std::string ListDevices();

// Network scanners: those that answer a multicast probe and those set up
// with --network-scanner, one line each ("wsd:<scan service>: <name> (<maker model>, network
// scanner)").
std::string NetworkDeviceList();

}  // namespace brelvin
