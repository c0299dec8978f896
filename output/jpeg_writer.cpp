#include "output/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "output/pixel_rows.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"

namespace brelvin {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// jump back to WriteJpegFile, which then destroys the codec and cleans up.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnFatalError(j_common_ptr codec) {
    auto* manager = reinterpret_cast<ErrorManager*>(codec->err);
    char message[JMSG_LENGTH_MAX];
    codec->err->format_message(codec, message);
    platform::DebugOutput(std::string("JPEG encoder: ") + message);
    std::longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr) {}  // warnings are not errors here

}  // namespace

int WriteJpegFile(const BmpImage& image, const std::string& path, int quality,
                  JpegComponents components) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return -1;
    }
    const SampleLayout layout =
        components == JpegComponents::kThree ? SampleLayout::kRgb : LayoutOf(image);
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(image.width) *
                                      (layout == SampleLayout::kRgb ? 3 : 1));
    jpeg_compress_struct codec{};
    ErrorManager errors{};
    codec.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnFatalError;
    errors.base.output_message = OnMessage;
    // Nothing below that is needed after a longjmp may live in a register.
    volatile bool ok = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&codec);
        jpeg_stdio_dest(&codec, file);
        codec.image_width = static_cast<JDIMENSION>(image.width);
        codec.image_height = static_cast<JDIMENSION>(image.height);
        codec.input_components = layout == SampleLayout::kRgb ? 3 : 1;
        codec.in_color_space = layout == SampleLayout::kRgb ? JCS_RGB : JCS_GRAYSCALE;
        jpeg_set_defaults(&codec);
        jpeg_set_quality(&codec, quality, TRUE);
        codec.density_unit = 1;  // dots per inch
        codec.X_density = static_cast<UINT16>(DotsPerInch(image.x_pixels_per_metre));
        codec.Y_density = static_cast<UINT16>(DotsPerInch(image.y_pixels_per_metre));
        jpeg_start_compress(&codec, TRUE);
        JSAMPROW row = samples.data();
        for (std::int32_t y = 0; y < image.height; ++y) {
            ConvertRow(image, y, layout, samples.data());
            jpeg_write_scanlines(&codec, &row, 1);
        }
        jpeg_finish_compress(&codec);
        ok = true;
    }
    jpeg_destroy_compress(&codec);
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        platform::RemoveFile(path);
        return -1;
    }
    return 0;
}

}  // namespace brelvin
