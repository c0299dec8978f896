// The user's files beside the settings record: the buttons' push codes and
// the network scanners' set-up.
#pragma once

#include <string>

namespace brelvin {

// Where the user's push codes for the buttons are kept.
std::string ButtonCodesFilePath();

// "brelvin-network.conf", beside the buttons' codes.
std::string NetworkSettingsFilePath();

// The document choices (config/document_choices.h), beside the buttons' codes.
std::string DocumentChoicesFilePath();

}  // namespace brelvin
