// How far a page lies askew, found by Leptonica from its lines of text or
// print, and the page turned straight in its own memory, at its own size.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/bmp_image.h"

namespace brelvin {

// A page askew by less than this is left as it is (as Leptonica's own
// deskew does): turning it would only soften it.
inline constexpr double kLeastSkewDegrees = 0.1;
// Leptonica's confidence in the angle below which the page is left alone:
// a photo or an empty sheet has no lines to tell the angle by.
inline constexpr float kSkewConfidence = 3.0F;

// The angle in degrees, clockwise, that turns the page straight; nullopt
// when it lies straight already or has too little print to tell. Looks
// within ten degrees either way.
std::optional<double> FindSkew(const BmpImage& page, std::int32_t dpi);

// Turns `page` (1, 8 or 24 bits) by `degrees` clockwise about its centre,
// at the same size, with white brought in at the corners; `pixels` is the
// writable memory that `page.pixels` views. False, and nothing changed,
// when memory is short or the depth is not known.
bool TurnPageBy(const BmpImage& page, std::uint8_t* pixels, double degrees);

}  // namespace brelvin
