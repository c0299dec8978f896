// JPEG files through libjpeg-turbo: grey pages as one-component JPEGs,
// colour pages as YCbCr. A failed write leaves no file behind.
#pragma once

#include <string>

#include "output/bmp_image.h"

namespace brelvin {

// libjpeg's own default quality.
constexpr int kDefaultJpegQuality = 75;

// 0 when the file was written, -1 otherwise (the partial file is removed).
int WriteJpegFile(const BmpImage& image, const std::string& path, int quality);

}  // namespace brelvin
