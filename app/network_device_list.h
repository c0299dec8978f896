// The network part of `brelvin --list-devices`.
#pragma once

#include <string>
#include <vector>

#include "app/network_module.h"

namespace brelvin {

// Those that answer a multicast probe and those set up by address, each
// scan service once.
std::vector<NetworkDevice> FindNetworkDevices();

// Network scanners: those that answer a multicast probe and those set up
// with --network-scanner, one line each ("wsd:<scan service>: <name> (<maker model>, network
// scanner)").
std::string NetworkDeviceList();

}  // namespace brelvin
