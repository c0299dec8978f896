// BMP files as the usual bitmap encoders write them: bottom-up rows, a
// 40-byte info header, the page's palette for 1 and 8 bits.
#pragma once

#include <cstdio>
#include <string>

#include "imaging/bmp_image.h"

namespace brelvin {

// 0 when the file was written, -1 otherwise (the partial file is removed).
[[nodiscard]] int WriteBmpFile(const BmpImage& image, const std::string& path);
// The same bytes into an open stream (flushed): 0 or -1.
[[nodiscard]] int WriteBmpFile(const BmpImage& image, std::FILE* file);

}  // namespace brelvin
