// The QR code or barcode a page bears, read by ZXing-cpp: what marks a
// separator sheet between the documents of a stack, and names the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "imaging/bmp_image.h"

namespace brelvin {

// The text of a code on the page (of the first found, in UTF-8); nullopt
// when the page bears none that can be read.
std::optional<std::string> FindCode(const BmpImage& page, std::int32_t dpi);

}  // namespace brelvin
