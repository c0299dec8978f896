// JPEG files through libjpeg-turbo. A failed write leaves no file behind.
#pragma once

#include <string>

#include "output/bmp_image.h"

namespace brelvin {

// libjpeg's own default quality.
constexpr int kDefaultJpegQuality = 75;

enum class JpegComponents {
    kAsPage,  // one component for grey and black-and-white pages, three for colour
    kThree,   // always three (YCbCr), as PDF image objects declared DeviceRGB need
};

// Encodes into memory: true and `jpeg` filled, or false.
bool EncodeJpeg(const BmpImage& image, int quality, JpegComponents components,
                std::string* jpeg);

// 0 when the file was written, -1 otherwise (the partial file is removed).
int WriteJpegFile(const BmpImage& image, const std::string& path, int quality,
                  JpegComponents components = JpegComponents::kAsPage);

}  // namespace brelvin
