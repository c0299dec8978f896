// One page as a single-page, LZW-compressed TIFF file through libtiff.
#pragma once

#include <cstdint>
#include <cstdio>

#include "imaging/bmp_image.h"
#include "imaging/two_cores.h"

namespace brelvin {

// The TIFF resolution for pixels per metre: the integer part of
// ppm x 25.4 / 1000 + 1 (so 7873 gives 200 and 11811 gives 300).
[[nodiscard]] std::int32_t TiffResolution(std::int32_t pixels_per_metre);

// Writes the page's rows top first, without their padding, red-green-blue
// for colour, into an open stream: 0 or -1. With two cores or more, half of
// the page's strips are compressed on a second one; the bytes are the same
// either way.
[[nodiscard]] int SaveTiffPage(const BmpImage& page, std::FILE* file,
                               std::int32_t cores = EncodingCores());

}  // namespace brelvin
