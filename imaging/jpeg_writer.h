// JPEG files through libjpeg-turbo. A failed write leaves no file behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "imaging/bmp_image.h"
#include "imaging/jpeg_strips.h"

namespace brelvin {

// libjpeg's own default quality.
constexpr int kDefaultJpegQuality = 75;

enum class JpegComponents {
    kAsPage,  // one component for grey and black-and-white pages, three for colour
    kThree,   // always three (YCbCr), as PDF image objects declared DeviceRGB need
};

// The size of the picture written, when it is not the image's own (0 keeps
// the image's): beyond the image it is white, and an image larger than the
// picture is cut on the right and at the bottom.
struct JpegCanvas {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Encodes into memory: true and `jpeg` filled, or false.
[[nodiscard]] bool EncodeJpeg(const BmpImage& image, int quality, JpegComponents components,
                              std::string* jpeg, JpegCanvas canvas = {});

// 0 when the file was written, -1 otherwise (the partial file is removed).
[[nodiscard]] int WriteJpegFile(const BmpImage& image, const std::string& path, int quality,
                                JpegComponents components = JpegComponents::kAsPage,
                                JpegCanvas canvas = {});
// The same bytes into an open stream (flushed): 0 or -1.
[[nodiscard]] int WriteJpegFile(const BmpImage& image, std::FILE* file, int quality,
                                JpegComponents components = JpegComponents::kAsPage,
                                JpegCanvas canvas = {});

// How EncodeJpeg encodes `image`, strip by strip (imaging/jpeg_strips.h), for
// encoders that take the rows as they arrive. It refers to the image's rows,
// which must outlive it; nullopt when the image cannot be encoded.
struct JpegStripSource {
    McuGrid grid;
    StripEncoder encode;
    UniformMcuRow uniform;
};
std::optional<JpegStripSource> MakeJpegStripSource(const BmpImage& image, int quality,
                                                   JpegComponents components, JpegCanvas canvas);

}  // namespace brelvin
