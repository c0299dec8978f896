// The panel's choices that a device reports as sensors, applied to the push
// codes of the press: each choice that is present and known replaces its
// field; the others keep the configured codes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace brelvin::button {

struct PanelOutcome {
    std::string codes;
    std::vector<std::string> notes;  // one line per choice applied or not known
};

// `panel`: choice name ("resolution", "color", "paper", "format", "source";
// kPanelChoices) -> the sensor's value, already checked to be a plain word
// or number. The words each choice knows are in codes/push_codes.h; a value
// outside them is noted and leaves its field as configured.
PanelOutcome ApplyPanelChoices(const std::string& codes,
                               const std::map<std::string, std::string>& panel);

}  // namespace brelvin::button
