// The image encoding library of the package ("<prefix>Pellid.so"): turns a
// BMP file of a grey or black-and-white page into a greyscale JPEG file.
//
//   int32_t BmpToJpg(const char *bmp_path, int32_t quality, const char *jpg_path)
//
// Returns nonzero when the JPEG file was written. The quality is libjpeg's
// scale (1 to 100; values outside it are clamped). Colour BMP files are
// accepted too and give a colour JPEG. A failed conversion leaves no file.
#include <cstdint>
#include <string>

#include "imaging/bmp_image.h"
#include "imaging/jpeg_writer.h"
#include "platform/exception_barrier.h"
#include "platform/mapped_file.h"

namespace {

int32_t ConvertBmpToJpg(const char* bmp_path, int32_t quality, const char* jpg_path) {
    if (bmp_path == nullptr || jpg_path == nullptr) {
        return 0;
    }
    // Mapped rather than read: a page is tens of megabytes.
    brelvin::platform::MappedFile bytes;
    if (!bytes.Open(bmp_path)) {
        return 0;
    }
    const auto image = brelvin::ParseBmp(bytes.data(), bytes.size(), nullptr);
    if (!image) {
        return 0;
    }
    const int clamped = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    return brelvin::WriteJpegFile(*image, jpg_path, clamped) == 0 ? 1 : 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t BmpToJpg(const char* bmp_path,
                                                                   int32_t quality,
                                                                   const char* jpg_path) {
    return brelvin::platform::CatchAll(
        "BmpToJpg", 0, [&] { return ConvertBmpToJpg(bmp_path, quality, jpg_path); });
}
