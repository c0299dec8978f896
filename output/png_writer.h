// PNG files through libpng: 1-bit pages as 1-bit grey, grey pages as 8-bit
// grey, colour pages as 8-bit RGB, with the page's resolution.
#pragma once

#include <string>

#include "output/bmp_image.h"

namespace brelvin {

// 0 when the file was written, -1 otherwise (the partial file is removed).
int WritePngFile(const BmpImage& image, const std::string& path);

}  // namespace brelvin
