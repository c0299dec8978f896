// One page as a single-page, LZW-compressed TIFF file through libtiff; and a
// black-and-white page as CCITT Group 4, the form compact documents keep
// such pages in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "imaging/bmp_image.h"
#include "imaging/two_cores.h"
#include "output/page_codecs.h"

// The writers themselves, in the page formats' library (page_codecs.h):
// the program reaches them through it.
namespace brelvin::codec {

// The TIFF resolution for pixels per metre: the integer part of
// ppm x 25.4 / 1000 + 1 (so 7873 gives 200 and 11811 gives 300).
[[nodiscard]] std::int32_t TiffResolution(std::int32_t pixels_per_metre);

// Writes the page's rows top first, without their padding, red-green-blue
// for colour, into an open stream: 0 or -1. With two cores or more, half of
// the page's strips are compressed on a second one; the bytes are the same
// either way.
// With `group4`, a black-and-white page is one strip of CCITT Group 4
// instead (EncodeG4Tiff).
[[nodiscard]] int SaveTiffPage(const BmpImage& page, std::FILE* file,
                               std::int32_t cores = EncodingCores(), bool group4 = false);

// A black-and-white page as a one-strip TIFF compressed with CCITT Group 4
// (G4Tiff, page_codecs.h), `canvas` pixels large (0: the page's own;
// beyond the page white, a larger page cut), at the page's resolution.
// nullopt for a page that is not one bit a pixel, or when libtiff fails.
[[nodiscard]] std::optional<G4Tiff> EncodeG4Tiff(const BmpImage& page,
                                                 std::int32_t canvas_width = 0,
                                                 std::int32_t canvas_height = 0);

}  // namespace brelvin::codec
