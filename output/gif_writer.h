// GIF files through giflib. 1- and 8-bit pages keep their palette exactly;
// colour pages are reduced to 256 colours with giflib's quantiser.
#pragma once

#include <string>

#include "output/bmp_image.h"

namespace brelvin {

// 0 when the file was written, -1 otherwise (the partial file is removed).
int WriteGifFile(const BmpImage& image, const std::string& path);

}  // namespace brelvin
