// The user's files beside the settings record: the buttons' push codes and
// the network scanners' set-up.
#pragma once

#include <string>

namespace brelvin {

// Where the user's push codes for the buttons are kept.
std::string ButtonCodesFilePath();

// "brelvin-network.conf", beside the buttons' codes.
std::string NetworkSettingsFilePath();

}  // namespace brelvin
