// PNG files: 1-bit pages as 1-bit grey, grey pages as 8-bit
// grey, colour pages as 8-bit RGB, with the page's resolution.
#pragma once

#include <cstdio>

#include "imaging/bmp_image.h"

namespace brelvin {

// zlib level and row filter for every page. The usual encoder defaults
// (level 6 with the filter chosen row by row from all five) take about forty
// times as long as the page's JPEG; the "up" filter alone costs a fraction
// of that and keeps scanned pages within a few per cent of the size
// (bench/README.md). The page's rows are compressed on two cores.
inline constexpr int kPngCompressionLevel = 6;
inline constexpr int kPngRowFilters = 0x20;  // PNG_FILTER_UP

// Writes the page into an open stream (flushed): 0 or -1.
[[nodiscard]] int WritePngFile(const BmpImage& image, std::FILE* file);

}  // namespace brelvin
