#include "output/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "output/pixel_rows.h"
#include "platform/debug_output.h"
#include "platform/output_file.h"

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

// A destination that appends the compressed bytes to a string.
struct StringDestination {
    jpeg_destination_mgr base;
    std::string* out;
    JOCTET buffer[65536];
};

void InitString(j_compress_ptr) {}

boolean EmptyString(j_compress_ptr codec) {
    auto* dest = reinterpret_cast<StringDestination*>(codec->dest);
    dest->out->append(reinterpret_cast<const char*>(dest->buffer), sizeof dest->buffer);
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = sizeof dest->buffer;
    return TRUE;
}

void TermString(j_compress_ptr codec) {
    auto* dest = reinterpret_cast<StringDestination*>(codec->dest);
    dest->out->append(reinterpret_cast<const char*>(dest->buffer),
                      sizeof dest->buffer - dest->base.free_in_buffer);
}

}  // namespace

namespace {

// Compresses `image` into `file` or, when `file` is null, into memory.
bool Compress(const BmpImage& image, int quality, JpegComponents components, std::FILE* file,
              std::string* memory) {
    const SampleLayout layout =
        components == JpegComponents::kThree ? SampleLayout::kRgb : LayoutOf(image);
    // 24-bit rows are already BGR, which libjpeg-turbo takes as they are, and
    // 8-bit rows with the plain grey palette are already grey samples.
    const bool direct_bgr = layout == SampleLayout::kRgb && image.bits_per_pixel == 24;
    const bool direct_grey = layout == SampleLayout::kGrey && RowsAreGreySamples(image);
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(image.width) *
                                      (layout == SampleLayout::kRgb ? 3 : 1));
    jpeg_compress_struct codec{};
    ErrorManager errors{};
    codec.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnFatalError;
    errors.base.output_message = OnMessage;
    // Nothing below that is needed after a longjmp may live in a register.
    volatile bool ok = false;
    std::string compressed;
    auto destination = std::make_unique<StringDestination>();
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&codec);
        if (file != nullptr) {
            jpeg_stdio_dest(&codec, file);
        } else {
            destination->base = {destination->buffer, sizeof destination->buffer, InitString,
                                 EmptyString, TermString};
            destination->out = &compressed;
            codec.dest = &destination->base;
        }
        codec.image_width = static_cast<JDIMENSION>(image.width);
        codec.image_height = static_cast<JDIMENSION>(image.height);
        codec.input_components = layout == SampleLayout::kRgb ? 3 : 1;
        codec.in_color_space = direct_bgr ? JCS_EXT_BGR
                               : layout == SampleLayout::kRgb ? JCS_RGB
                                                              : JCS_GRAYSCALE;
        jpeg_set_defaults(&codec);
        jpeg_set_quality(&codec, quality, TRUE);
        codec.density_unit = 1;  // dots per inch
        codec.X_density = static_cast<UINT16>(DotsPerInch(image.x_pixels_per_metre));
        codec.Y_density = static_cast<UINT16>(DotsPerInch(image.y_pixels_per_metre));
        jpeg_start_compress(&codec, TRUE);
        for (std::int32_t y = 0; y < image.height; ++y) {
            JSAMPROW row = samples.data();
            if (direct_bgr || direct_grey) {
                row = const_cast<JSAMPROW>(image.Row(y));  // libjpeg only reads input rows
            } else {
                ConvertRow(image, y, layout, samples.data());
            }
            jpeg_write_scanlines(&codec, &row, 1);
        }
        jpeg_finish_compress(&codec);
        ok = true;
    }
    if (file == nullptr) {
        codec.dest = nullptr;  // ours, not libjpeg's to free
    }
    jpeg_destroy_compress(&codec);
    if (ok && memory != nullptr) {
        *memory = std::move(compressed);
    }
    return ok;
}

}  // namespace

bool EncodeJpeg(const BmpImage& image, int quality, JpegComponents components,
                std::string* jpeg) {
    return Compress(image, quality, components, nullptr, jpeg);
}

int WriteJpegFile(const BmpImage& image, const std::string& path, int quality,
                  JpegComponents components) {
    return platform::WriteNewFile(path,
                                  [&](std::FILE* file) {
                                      return Compress(image, quality, components, file, nullptr);
                                  })
               ? 0
               : -1;
}

}  // namespace brelvin
