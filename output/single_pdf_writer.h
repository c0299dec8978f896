// One page as a one-page PDF file.
#pragma once

#include <cstdint>
#include <string>

#include "output/bmp_image.h"

namespace brelvin {

// 0 when the file was written, -1 when not (no partial file is left).
std::int32_t SaveSinglePdf(const BmpImage& page, const std::string& path);

}  // namespace brelvin
