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

// `panel`: choice name ("resolution", "color", "paper", "format", "source")
// -> the sensor's value, already checked to be a plain word or number.
//   resolution  the dots per inch: 75, 150, 200, 300, 600
//   color       color/colour/rgb, gray/grey/grayscale, lineart/binary/bw/black_white
//   paper       A4, A5, A6, A3, B4, B5, B6, Letter, Legal, card
//   format      tiff/tif, jpg/jpeg, pdf, ofd, png
//   source      flatbed, adf/feeder; or a "paper loaded" flag: 1 feeder, 0 flatbed
// A value outside these is noted and leaves its field as configured.
PanelOutcome ApplyPanelChoices(const std::string& codes,
                               const std::map<std::string, std::string>& panel);

}  // namespace brelvin::button
