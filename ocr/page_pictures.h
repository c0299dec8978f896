// A page as Leptonica's picture, for the steps that look at a page rather
// than read it whole: which way up it is, how askew it lies.
#pragma once

#include <cstdint>

#include "imaging/bmp_image.h"

struct Pix;

namespace brelvin {

// The factor a page scanned at `dpi` is reduced by to be looked at near
// `wanted_dpi` (1 when the page is too small to reduce).
[[nodiscard]] std::int32_t ReductionFor(const BmpImage& page, std::int32_t dpi,
                                        std::int32_t wanted_dpi);

// The page in grey, in blocks of `factor` x `factor` pixels averaged, as an
// 8-bit picture that carries its resolution (`dpi` / `factor`): Tesseract
// reads the resolution off the picture itself, and a picture without one
// makes it guess and say so on standard error. Null when out of memory;
// freed with pixDestroy.
Pix* ReducedGreyPicture(const BmpImage& page, std::int32_t factor, std::int32_t dpi);

}  // namespace brelvin
