// The system's default locale as a Windows-style locale identifier (LCID),
// derived from LC_ALL, LC_MESSAGES and LANG (the first one set wins).
#pragma once

#include <cstdint>
#include <string_view>

namespace brelvin::platform {

constexpr std::uint16_t kLcidEnglishUnitedStates = 0x0409;

// Maps a POSIX locale name such as "de_AT.UTF-8" or "sr_RS@latin" to the
// LCID of the same language and territory. A known language with an unknown
// territory gives that language's main LCID; "C", "POSIX", empty and unknown
// names give 0x0409.
std::uint16_t LcidFromLocaleName(std::string_view name);

std::uint16_t SystemDefaultLcid();

}  // namespace brelvin::platform
