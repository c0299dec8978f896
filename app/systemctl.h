// The service managers as the scanners window asks them: systemd's
// systemctl, run with a bound on its time and output.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brelvin {

// What a program printed, without its last line breaks.
std::string TrimmedLineEnds(std::string text);

// What `systemctl [--user] WORDS` printed ("active", "enabled"), or nullopt
// when there is no systemctl or it printed nothing (no manager to ask).
std::optional<std::string> SystemctlAnswer(bool user, const std::vector<std::string>& words);

// `systemctl --user VERB --now UNIT` (enable or disable): "" when done,
// else what systemctl said, or `not_installed` when there is none.
std::string ChangeUserUnit(const std::string& verb, const std::string& unit,
                           const std::string& not_installed);

}  // namespace brelvin
