// Turning a page the right way up: round (180 degrees) in its own memory,
// at the same size, for the page a feeder took in upside down; a quarter
// into a new bitmap, for the page that went in sideways.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bmp_image.h"

namespace brelvin {

// Turns the pixels of `page` (1, 8 or 24 bits) round; `pixels` is the
// writable memory that `page.pixels` views. False, and nothing changed,
// for a depth it does not know.
[[nodiscard]] bool TurnPageRound(const BmpImage& page, std::uint8_t* pixels);

// A page turned a quarter, clockwise or the other way: a new bitmap file,
// as wide as the page is high. `bmp` is the file `page` was parsed from;
// its headers and palette are kept, with the sizes and resolutions
// swapped and the rows stored in the same order. Empty for a depth it does
// not know.
[[nodiscard]] std::vector<std::uint8_t> TurnPageQuarter(const BmpImage& page,
                                                        const std::uint8_t* bmp, bool clockwise);

}  // namespace brelvin
