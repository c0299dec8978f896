// The network scanners' commands live in a library of their own in the
// package folder (brelvin-network.so), loaded only by the commands that
// need them: libcurl and libmicrohttpd, with the TLS, Kerberos and LDAP
// libraries they pull in, take longer to load and start than a whole push
// scan from a fast device takes to run.
//
// The library's one entry point hands out the table below; both sides are
// built from this one tree, so the table passes the program's own types.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/model_flags.h"
#include "wsd/network_settings.h"

namespace brelvin {

inline constexpr char kNetworkLibraryName[] = "brelvin-network.so";
inline constexpr char kNetworkEntryName[] = "BrelvinNetworkCommands";

// A network scanner that answered, as the user's view of it lists it.
struct NetworkDevice {
    std::string address;  // its numeric address: what --network-scanner takes
    std::string service;  // its scan service
    std::string name;
    std::string model;  // maker and model
};

struct NetworkCommands {
    // "brelvin --network-scanners" (app/network_scanners.h).
    int (*run_network_scanners)(const ModelFlags& flags);
    // The network part of "brelvin --list-devices", a line each.
    std::string (*list_network_devices)();
    // The checks of "brelvin-network.conf" that parse a device's URL.
    bool (*is_valid_scanner_spec)(const std::string& spec);
    wsd::NetworkSettings (*parse_network_settings)(std::string_view text);
    // "brelvin --check-network-scanner ADDRESS|auto" (app/network_check.h).
    int (*check_network_scanner)(const std::string& spec);
    // The scanners that answer a multicast probe and those set up
    // (app/network_device_list.h); takes a few seconds.
    std::vector<NetworkDevice> (*find_network_devices)();
};

// The entry point: the table, which lives as long as the library.
using NetworkCommandsFunction = const NetworkCommands* (*)();

// Loads the library next to the program and keeps it for the process: the
// table, or null with the reason in `why_not`.
const NetworkCommands* LoadNetworkCommands(std::string* why_not);

}  // namespace brelvin
