// The options after a SANE device name in a device path:
//
//   <sane device>[;<option>=<value>[;<option>@<page>=<value>]...]
//
// The path comes from the device's event or the command line, so it is
// taken as text that may hold anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brelvin::drivers {

struct PathOption {
    std::string name;
    std::string value;
    int page = 0;  // 0: at open; N: before page N starts
};

// The options of the text after the device name's ";". Items without "="
// or with an empty name are skipped; a page number that is not a whole
// number makes the option one for the opening.
std::vector<PathOption> ParseDevicePathOptions(std::string_view text);

}  // namespace brelvin::drivers
