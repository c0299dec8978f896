#include "imaging/jpeg_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/jpeg_strips.h"
#include "imaging/pixel_rows.h"
#include "imaging/two_cores.h"
#include "platform/debug_output.h"
#include "platform/output_file.h"

namespace brelvin {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// jump back to CompressRows, which then destroys the codec.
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

// A destination that lets libjpeg write straight into memory that is not
// cleared first (libjpeg writes every byte it hands over), doubled when full.
struct MemoryDestination {
    jpeg_destination_mgr base;
    std::unique_ptr<JOCTET[]> bytes;
    std::size_t capacity;
};

void InitMemory(j_compress_ptr) {}

boolean EmptyMemory(j_compress_ptr codec) {
    auto* dest = reinterpret_cast<MemoryDestination*>(codec->dest);
    const std::size_t used = dest->capacity;
    std::unique_ptr<JOCTET[]> grown;
    try {
        grown = std::make_unique_for_overwrite<JOCTET[]>(used * 2);
    } catch (const std::bad_alloc&) {
        ERREXIT(codec, JERR_OUT_OF_MEMORY);
    }
    std::memcpy(grown.get(), dest->bytes.get(), used);
    dest->bytes = std::move(grown);
    dest->capacity = used * 2;
    dest->base.next_output_byte = dest->bytes.get() + used;
    dest->base.free_in_buffer = dest->capacity - used;
    return TRUE;
}

void TermMemory(j_compress_ptr) {}

}  // namespace

namespace {

struct StripSettings {
    SampleLayout layout;
    bool direct;  // rows are handed to libjpeg as they are stored
    int quality;
    std::int32_t width;   // of the picture written, in pixels
    std::int32_t height;  // of the picture written, in rows
};

// Fills `row` with row `y` of the picture written: the image's row, with
// white where the picture reaches beyond the image. Returns what libjpeg
// should read: the stored row itself when it can be taken as it is.
// `samples` holds at least as many samples as the wider of the two, and
// keeps the white right of the image from one row to the next.
const std::uint8_t* PictureRow(const BmpImage& image, const StripSettings& settings, std::int32_t y,
                               std::uint8_t* samples) {
    if (y >= image.height) {
        return nullptr;  // the white row
    }
    if (settings.direct && settings.width <= image.width) {
        return image.Row(y);
    }
    if (settings.direct) {
        const std::size_t pixel_bytes = settings.layout == SampleLayout::kRgb ? 3 : 1;
        std::memcpy(samples, image.Row(y), static_cast<std::size_t>(image.width) * pixel_bytes);
    } else {
        ConvertRow(image, y, settings.layout, samples);
    }
    return samples;
}

// Compresses rows [first_row, end_row) of the picture into `out` as a stream
// of their own, with a restart marker after every row of MCUs.
bool CompressRows(const BmpImage& image, const StripSettings& settings, std::int32_t first_row,
                  std::int32_t end_row, std::string* out) {
    const bool rgb = settings.layout == SampleLayout::kRgb;
    const std::size_t sample_count =
        static_cast<std::size_t>(std::max(image.width, settings.width)) * (rgb ? 3 : 1);
    std::vector<std::uint8_t> samples(sample_count, 0xFF);
    std::vector<std::uint8_t> white;
    jpeg_compress_struct codec{};
    ErrorManager errors{};
    codec.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnFatalError;
    errors.base.output_message = OnMessage;
    // Nothing below that is needed after a longjmp may live in a register.
    volatile bool ok = false;
    MemoryDestination destination{};
    // Room for a sixteenth of the raw rows; photographs double it once or twice.
    try {
        if (end_row > image.height) {
            white.assign(sample_count, 0xFF);
        }
        destination.capacity = std::max<std::size_t>(
            16 * 1024, sample_count * static_cast<std::size_t>(end_row - first_row) / 16);
        destination.bytes = std::make_unique_for_overwrite<JOCTET[]>(destination.capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&codec);
        destination.base = {destination.bytes.get(), destination.capacity, InitMemory, EmptyMemory,
                            TermMemory};
        codec.dest = &destination.base;
        codec.image_width = static_cast<JDIMENSION>(settings.width);
        codec.image_height = static_cast<JDIMENSION>(end_row - first_row);
        codec.input_components = rgb ? 3 : 1;
        codec.in_color_space = settings.direct && rgb ? JCS_EXT_BGR : rgb ? JCS_RGB : JCS_GRAYSCALE;
        jpeg_set_defaults(&codec);
        jpeg_set_quality(&codec, settings.quality, TRUE);
        codec.restart_in_rows = 1;
        codec.density_unit = 1;  // dots per inch
        codec.X_density = static_cast<UINT16>(DotsPerInch(image.x_pixels_per_metre));
        codec.Y_density = static_cast<UINT16>(DotsPerInch(image.y_pixels_per_metre));
        jpeg_start_compress(&codec, TRUE);
        for (std::int32_t y = first_row; y < end_row; ++y) {
            const std::uint8_t* picture_row = PictureRow(image, settings, y, samples.data());
            // libjpeg only reads its input rows.
            JSAMPROW row =
                const_cast<JSAMPROW>(picture_row != nullptr ? picture_row : white.data());
            jpeg_write_scanlines(&codec, &row, 1);
        }
        jpeg_finish_compress(&codec);
        ok = true;
    }
    codec.dest = nullptr;  // ours, not libjpeg's to free
    jpeg_destroy_compress(&codec);
    if (ok) {
        try {
            out->assign(reinterpret_cast<const char*>(destination.bytes.get()),
                        destination.capacity - destination.base.free_in_buffer);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return ok;
}

// With libjpeg's default sampling a row of MCUs is 16 pixel rows for YCbCr
// (luminance sampled 2 x 2) and 8 for grey.
constexpr std::int32_t kRowsPerMcuColour = 16;
constexpr std::int32_t kRowsPerMcuGrey = 8;

bool Compress(const BmpImage& image, int quality, JpegComponents components, JpegCanvas canvas,
              const JpegSink& sink) {
    const std::optional<JpegStripSource> source =
        MakeJpegStripSource(image, quality, components, canvas);
    if (!source ||
        !EncodeInStrips(source->grid, source->encode, source->uniform, EncodingCores(), sink)) {
        platform::DebugOutput("JPEG encoder: the page could not be encoded");
        return false;
    }
    return true;
}

}  // namespace

std::optional<JpegStripSource> MakeJpegStripSource(const BmpImage& image, int quality,
                                                   JpegComponents components, JpegCanvas canvas) {
    const SampleLayout layout =
        components == JpegComponents::kThree ? SampleLayout::kRgb : LayoutOf(image);
    // 24-bit rows are already BGR, which libjpeg-turbo takes as they are, and
    // 8-bit rows with the plain grey palette are already grey samples.
    const bool direct_bgr = layout == SampleLayout::kRgb && image.bits_per_pixel == 24;
    const bool direct_grey = layout == SampleLayout::kGrey && RowsAreGreySamples(image);
    const StripSettings settings{layout, direct_bgr || direct_grey, quality,
                                 canvas.width > 0 ? canvas.width : image.width,
                                 canvas.height > 0 ? canvas.height : image.height};
    if (settings.width <= 0 || image.width <= 0) {
        return std::nullopt;
    }
    const McuGrid grid{settings.height,
                       layout == SampleLayout::kRgb ? kRowsPerMcuColour : kRowsPerMcuGrey};
    const std::size_t pixel_bytes = direct_bgr ? 3 : 1;
    const std::uint32_t white = direct_bgr ? 0xFFFFFF : 0xFF;
    // The one value of the image's part of picture row y, or nullopt when it
    // has more than one.
    const auto row_value = [image, settings, pixel_bytes,
                            white](std::int32_t y) -> std::optional<std::uint32_t> {
        if (y >= image.height) {
            return white;
        }
        const std::uint8_t* row = image.Row(y);
        const std::size_t bytes =
            static_cast<std::size_t>(std::min(image.width, settings.width)) * pixel_bytes;
        // A row equal to itself shifted by one pixel holds one value only.
        if (std::memcmp(row, row + pixel_bytes, bytes - pixel_bytes) != 0) {
            return std::nullopt;
        }
        // The white right of a narrower image is the same on every row, so
        // rows of one value stay alike once filled out.
        return pixel_bytes == 3
                   ? static_cast<std::uint32_t>(row[0]) | static_cast<std::uint32_t>(row[1]) << 8 |
                         static_cast<std::uint32_t>(row[2]) << 16
                   : row[0];
    };
    const auto uniform = [settings, grid,
                          row_value](std::int32_t mcu_row) -> std::optional<std::uint32_t> {
        if (!settings.direct) {
            return std::nullopt;
        }
        const std::int32_t first = mcu_row * grid.rows_per_mcu;
        const std::int32_t end = std::min(first + grid.rows_per_mcu, settings.height);
        const std::optional<std::uint32_t> value = row_value(first);
        for (std::int32_t y = first + 1; y < end && value; ++y) {
            if (row_value(y) != value) {
                return std::nullopt;
            }
        }
        return value;
    };
    const auto encode = [image, settings](std::int32_t first, std::int32_t end, std::string* out) {
        return CompressRows(image, settings, first, end, out);
    };
    return JpegStripSource{grid, encode, uniform};
}

bool EncodeJpeg(const BmpImage& image, int quality, JpegComponents components, std::string* jpeg,
                JpegCanvas canvas) {
    std::string joined;
    const bool ok =
        Compress(image, quality, components, canvas, [&joined](const char* data, std::size_t size) {
            try {
                joined.append(data, size);
            } catch (const std::bad_alloc&) {
                return false;
            }
            return true;
        });
    if (ok) {
        *jpeg = std::move(joined);
    }
    return ok;
}

int WriteJpegFile(const BmpImage& image, std::FILE* file, int quality, JpegComponents components,
                  JpegCanvas canvas) {
    return platform::WriteToStream(file,
                                   [&](std::FILE* out) {
                                       return Compress(image, quality, components, canvas,
                                                       [out](const char* data, std::size_t size) {
                                                           return std::fwrite(data, 1, size, out) ==
                                                                  size;
                                                       });
                                   })
               ? 0
               : -1;
}

int WriteJpegFile(const BmpImage& image, const std::string& path, int quality,
                  JpegComponents components, JpegCanvas canvas) {
    return platform::WriteNewFile(path,
                                  [&](std::FILE* file) {
                                      return WriteJpegFile(image, file, quality, components,
                                                           canvas) == 0;
                                  })
               ? 0
               : -1;
}

}  // namespace brelvin
