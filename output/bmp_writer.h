// BMP files as the usual bitmap encoders write them: bottom-up rows, a
// 40-byte info header, the page's palette for 1 and 8 bits.
#pragma once

#include <string>

#include "output/bmp_image.h"

namespace brelvin {

// 0 when the file was written, -1 otherwise (the partial file is removed).
int WriteBmpFile(const BmpImage& image, const std::string& path);

}  // namespace brelvin
