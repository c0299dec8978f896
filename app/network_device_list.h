// The network part of `brelvin --list-devices`.
#pragma once

#include <string>

namespace brelvin {

// Network scanners: those that answer a multicast probe and those set up
// with --network-scanner, one line each ("wsd:<scan service>: <name> (<maker model>, network
// scanner)").
std::string NetworkDeviceList();

}  // namespace brelvin
