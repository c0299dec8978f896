#include "output/png_writer.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

#include "output/pixel_rows.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"

namespace brelvin {
namespace {

void OnPngError(png_structp png, png_const_charp message) {
    platform::DebugOutput(std::string("PNG encoder: ") + message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

int WritePngFile(const BmpImage& image, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return -1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError,
                                              OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const SampleLayout layout = LayoutOf(image);
    // A 1-bit page whose palette is black then white is stored as 1-bit grey
    // directly (0 black, 1 white); anything else as 8-bit samples.
    const bool one_bit = image.bits_per_pixel == 1 && layout == SampleLayout::kGrey &&
                         image.PaletteGrey(0) == 0 && image.PaletteGrey(1) == 255;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(image.width) *
                                      (layout == SampleLayout::kRgb ? 3 : 1));
    volatile bool ok = false;
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                     static_cast<png_uint_32>(image.height), one_bit ? 1 : 8,
                     layout == SampleLayout::kRgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (image.x_pixels_per_metre > 0 && image.y_pixels_per_metre > 0) {
            png_set_pHYs(png, info, static_cast<png_uint_32>(image.x_pixels_per_metre),
                         static_cast<png_uint_32>(image.y_pixels_per_metre), PNG_RESOLUTION_METER);
        }
        png_write_info(png, info);
        for (std::int32_t y = 0; y < image.height; ++y) {
            if (one_bit) {
                png_write_row(png, const_cast<png_bytep>(image.Row(y)));
            } else {
                ConvertRow(image, y, layout, samples.data());
                png_write_row(png, samples.data());
            }
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        platform::RemoveFile(path);
        return -1;
    }
    return 0;
}

}  // namespace brelvin
