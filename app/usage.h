// What `brelvin --help` and `brelvin --version` print.
#pragma once

#include <string>

namespace brelvin {

// The usage text: the run modes, the push codes in brief, the devices, and
// where to read more. Ends in a newline.
std::string UsageText();

// "brelvin <version>" and a newline.
std::string VersionText();

}  // namespace brelvin
