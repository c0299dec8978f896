// "brelvin --network-scanners": the user's receiver for network scanners.
// It puts the user's destinations on the configured devices' panels and
// scans through the device-event path when one is chosen there and Start is
// pressed; it runs until stopped (SIGTERM, SIGINT), then takes the
// destinations off the panels again. One runs per user.
#pragma once

#include <string>
#include <vector>

#include "app/panel_names.h"
#include "config/model_flags.h"
#include "wsd/network_settings.h"

namespace brelvin {

// What "brelvin-network.conf" holds; nothing when it cannot be read.
wsd::NetworkSettings LoadNetworkSettings();

// The destination's codes with the source the device's panel chose
// (Platen, ADF, ADFDuplex) in place of the profile's.
std::string CodesForNetworkPress(const std::string& codes, const std::string& input_source);

// 0 after a stop; 1 when nothing is set up or another receiver runs.
int RunNetworkScanners(const ModelFlags& flags);

}  // namespace brelvin
