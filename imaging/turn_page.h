// Turning a page round (180 degrees) in its own memory: the page a feeder
// took in upside down reads the right way up, at the same size.
#pragma once

#include <cstdint>

#include "imaging/bmp_image.h"

namespace brelvin {

// Turns the pixels of `page` (1, 8 or 24 bits) round; `pixels` is the
// writable memory that `page.pixels` views. False, and nothing changed,
// for a depth it does not know.
[[nodiscard]] bool TurnPageRound(const BmpImage& page, std::uint8_t* pixels);

}  // namespace brelvin
