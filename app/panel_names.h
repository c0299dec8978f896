// What a network scanner's panel shows for the user's destinations.
#pragma once

#include <string>

namespace brelvin {

// "alice on desk": what the panel shows before a destination's name.
std::string DisplayPrefix();

// What the panel shows for the destination `name`.
inline std::string PanelEntry(const std::string& name) {
    return DisplayPrefix() + ": " + name;
}

}  // namespace brelvin
