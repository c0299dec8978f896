// BMP files as the usual bitmap encoders write them: bottom-up rows, a
// 40-byte info header, the page's palette for 1 and 8 bits.
#pragma once

#include <cstdio>

#include "imaging/bmp_image.h"

namespace brelvin {

// Writes the page into an open stream (flushed): 0 or -1.
[[nodiscard]] int WriteBmpFile(const BmpImage& image, std::FILE* file);

}  // namespace brelvin
