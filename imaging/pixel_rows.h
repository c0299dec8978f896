// Turns bitmap rows into the samples encoders want: grey levels (through
// the palette) or red-green-blue triples.
#pragma once

#include <cstdint>

#include "imaging/bmp_image.h"

namespace brelvin {

// How a page is best written: grey when it has a grey palette (1 or 8
// bits), colour otherwise.
enum class SampleLayout { kGrey, kRgb };

SampleLayout LayoutOf(const BmpImage& image);

// Turns `pixels` blue-green-red triples into red-green-blue ones (or back)
// in place.
void SwapRedBlueInRow(std::uint8_t* row, std::uint32_t pixels);

// True when the stored 8-bit rows already are grey samples (the palette maps
// every index to its own grey level), so encoders can take them as they are.
[[nodiscard]] bool RowsAreGreySamples(const BmpImage& image);

// Fills `out` with row `y` (from the top): width bytes of grey for kGrey,
// width x 3 bytes of red, green, blue for kRgb.
void ConvertRow(const BmpImage& image, std::int32_t y, SampleLayout layout, std::uint8_t* out);

}  // namespace brelvin
