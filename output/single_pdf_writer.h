// One page as a one-page PDF 1.3 file with a fixed object layout: lines end
// in a lone CR ("stream" is followed by CR LF), objects 1, 3 and 4 are empty,
// 2 is the catalog, 5 the document information, 6 the page tree (written
// last), 7 the content stream, 8 its length, 9 the page and 10 the image.
// Grey and colour pages are embedded as three-component JPEG data at a
// quality that falls with the resolution; black-and-white pages as
// uncompressed 1-bit rows. A page given the words recognised on it draws
// them invisibly over its image (pdf_text_layer.h): the text layer's font is
// then objects 11 to 16, written after the image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "imaging/bmp_image.h"
#include "ocr/recognized_text.h"

namespace brelvin {

// The page values the layout is built from.
struct SinglePdfPage {
    std::int32_t width = 0;       // W, pixels
    std::int32_t height = 0;      // H, pixels
    std::int32_t resolution = 0;  // r, dpi (vertical)
    std::int32_t cx = 0;          // W x 72 / r points, rounded up: the page box
    std::int32_t cy = 0;          // H x 72 / r points, rounded up
    double image_cx = 0;          // W x 72 / r points: the image's own size
    double image_cy = 0;          // H x 72 / r points
    std::int32_t quality = 0;     // 100 - r / 600 x 70
};

SinglePdfPage SinglePdfPageValues(std::int32_t width, std::int32_t height, std::int32_t resolution);

// Writes the one-page document into an open stream (flushed): 0 or -1.
// `name` is for the debug output only; `text`, when given and not empty,
// becomes the page's text layer.
// `compact`: a black-and-white page as CCITT Group 4 and a grey one as a
// one-component JPEG, in place of raw bits and a three-component JPEG.
// `device_jpeg`: the device's own JPEG of the page (of its size, one
// component for a grey page, three for colour), shown in place of the
// rows encoded again.
[[nodiscard]] std::int32_t SaveSinglePdf(const BmpImage& page, std::FILE* file,
                                         const std::string& name,
                                         const RecognizedPage* text = nullptr, bool compact = false,
                                         std::span<const std::uint8_t> device_jpeg = {});

}  // namespace brelvin
