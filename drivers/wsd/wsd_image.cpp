/*
 * Turns the bytes of one scanned picture into an unpadded top-down raster of grey or RGB samples.
 * DecodeImageInto picks a decoder from the leading bytes, not from a declared format, and each
 * decoder passes the declared size through SizeAllowed before it sizes the raster. JPEG and PNG
 * let their library produce the grey or RGB samples, while TIFF and DIB pixels go through
 * PutPixel. A failure comes back as false with a message in the error string. Library state lives
 * inside one call, so nothing is carried from one picture to the next except the caller's raster
 * memory.
 */
#include "wsd_image.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include "pixels/grey_level.h"

namespace brelvin::drivers {
namespace {

// The side limits are tested first, which keeps the product small enough for a 64-bit size. Both
// limits are needed: 65535 x 65535 grey passes the side test but would take 4,294,836,225 bytes,
// far above the 251,658,240 allowed. Zero and negative sides fail as well.
bool SizeAllowed(long width, long height, int channels) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                   static_cast<std::size_t>(channels) <=
               kMaxImageBytes;
}

// Call only after SizeAllowed has accepted the same numbers. Resizing keeps the vector's capacity,
// so a raster used again for an equal page takes no new memory. Old samples are not cleared, so a
// decoder has to write each pixel itself.
void Allocate(int width, int height, int channels, Raster* raster) {
    raster->width = width;
    raster->height = height;
    raster->channels = channels;
    raster->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                          static_cast<std::size_t>(channels));
}

// Pixel `i` of `out` from red, green and blue: the three, or their grey.
void PutPixel(std::uint8_t* out, std::size_t i, bool colour, std::uint8_t r, std::uint8_t g,
              std::uint8_t b) {
    // The index counts pixels, not bytes: pixel 5 goes to bytes 15 to 17 in colour and to byte 5
    // in grey. The caller points `out` at the start of its row or band.
    if (colour) {
        out[3 * i] = r;
        out[3 * i + 1] = g;
        out[3 * i + 2] = b;
    } else {
        out[i] = pixels::GreyLevel(r, g, b);
    }
}

// --- JPEG -----------------------------------------------------------------

struct JpegError {
    // Has to stay the first member: libjpeg hands the callbacks only a pointer to this manager,
    // and they cast it back to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error exit does not return. The text is formatted first, while the
// decoder's state still holds the message's parameters, and the jump then lands in the setjmp
// branch of the function that is decoding.
void OnJpegError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Replaces libjpeg's printing of warnings and traces. A warning about damaged data therefore does
// not stop the decode; only the error exit does.
void IgnoreJpegMessage(j_common_ptr, int) {}

// A progressive JPEG may be sent as any number of scans, each of which
// makes the decoder pass over the whole picture: a short file can keep it
// busy for hours. Real encoders write about ten; libjpeg-turbo's
// documentation suggests stopping well below a thousand.
constexpr int kMaxProgressiveScans = 100;

// libjpeg calls this repeatedly while it works through its passes, so the count is checked during
// decoding and not just at the start. Scan 100 is still accepted and scan 101 jumps out.
// Sequential files are not counted.
void LimitProgressiveScans(j_common_ptr common) {
    // The scan fields exist only in the decompressor's structure, so the cast below is valid only
    // after this test.
    if (common->is_decompressor == 0) {
        return;
    }
    const auto info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->progressive_mode != 0 && info->input_scan_number > kMaxProgressiveScans) {
        auto* error = reinterpret_cast<JpegError*>(common->err);
        std::snprintf(error->message, sizeof error->message,
                      "progressive JPEG of more than %d scans refused", kMaxProgressiveScans);
        std::longjmp(error->jump, 1);
    }
}

// Kept apart from C++ objects with destructors: longjmp must not skip one.
bool DecodeJpegInto(const unsigned char* data, unsigned long size, bool colour, Raster* out,
                    char* why, std::size_t why_size) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = IgnoreJpegMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = LimitProgressiveScans;
    // Set before the first libjpeg call that can fail. The direct call returns zero; an error
    // comes back here with a nonzero value. Destroying the decoder is valid even if creation
    // failed, because the structure was zeroed at the start.
    if (setjmp(error.jump) != 0) {
        std::snprintf(why, why_size, "JPEG: %s", error.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // The decoder's own buffers (a progressive picture's coefficients, two
    // bytes a sample) stay within what an allowed picture needs.
    info.mem->max_memory_to_use = static_cast<long>(2 * kMaxImageBytes + (std::size_t{32} << 20));
    // Assigned after creation because jpeg_create_decompress clears the structure, keeping the
    // error manager but not an earlier progress pointer.
    info.progress = &progress;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // The declared size is checked before the decoder sets anything up for
    // it: a few hundred bytes may declare a picture of gigabytes.
    const int channels = colour ? 3 : 1;
    // The larger of the asked and coded channel counts is used, since the decoder works on the
    // coded components even when grey is asked. A four-component picture of 7016 x 9922 counts as
    // 278,451,008 bytes and is refused, though its grey raster would fit.
    if (!SizeAllowed(static_cast<long>(info.image_width), static_cast<long>(info.image_height),
                     std::max(channels, info.num_components))) {
        std::snprintf(why, why_size, "JPEG of %u x %u pixels refused", info.image_width,
                      info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Must come between reading the header, which sets a default colour space, and starting the
    // decoder, which fixes the output layout.
    info.out_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    // Checks what the decoder will really write. A component count other than the one asked would
    // make each row longer or shorter than the space computed for it below.
    if (!SizeAllowed(static_cast<long>(info.output_width), static_cast<long>(info.output_height),
                     channels) ||
        static_cast<int>(info.output_components) != channels) {
        std::snprintf(why, why_size, "JPEG of %u x %u pixels refused", info.output_width,
                      info.output_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    out->channels = channels;
    out->pixels.resize(static_cast<std::size_t>(out->width) *
                       static_cast<std::size_t>(out->height) * static_cast<std::size_t>(channels));
    // The library advances output_scanline with each row it delivers, so the target address is
    // computed afresh from it on each turn.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->pixels.data() + static_cast<std::size_t>(info.output_scanline) *
                                                static_cast<std::size_t>(out->width) *
                                                static_cast<std::size_t>(channels);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Kept apart from C++ objects with destructors: longjmp must not skip one.
bool ReadJpegHeaderInto(const unsigned char* data, unsigned long size, JpegHeader* out, char* why,
                        std::size_t why_size) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = IgnoreJpegMessage;
    if (setjmp(error.jump) != 0) {
        std::snprintf(why, why_size, "JPEG: %s", error.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    out->width = static_cast<int>(info.image_width);
    out->height = static_cast<int>(info.image_height);
    out->components = info.num_components;
    // The three values are already copied out, so the decoder can go before the size check and
    // both outcomes share this one release.
    jpeg_destroy_decompress(&info);
    // Grey or colour is not yet chosen here, so at least three channels are assumed. A grey JPEG
    // of 10000 x 9000 counts as 270,000,000 bytes and is refused, although DecodeJpeg would take
    // it as grey at 90,000,000.
    if (!SizeAllowed(out->width, out->height, std::max(3, out->components))) {
        std::snprintf(why, why_size, "JPEG of %d x %d pixels refused", out->width, out->height);
        return false;
    }
    return true;
}

bool DecodeJpeg(std::string_view bytes, bool colour, Raster* raster, std::string* error) {
    // Holds libjpeg's longest message plus the prefix. A plain array is used because the function
    // that fills it may be left by longjmp.
    char why[JMSG_LENGTH_MAX + 64] = {};
    if (!DecodeJpegInto(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned long>(bytes.size()), colour, raster, why,
                        sizeof why)) {
        *error = why;
        return false;
    }
    return true;
}

// --- PNG ------------------------------------------------------------------

bool DecodePng(std::string_view bytes, bool colour, Raster* raster, std::string* error) {
    png_image image{};
    // libpng's simplified interface needs a zeroed structure with this version set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        *error = std::string("PNG: ") + image.message;
        return false;
    }
    // Set after the header is read, because that call stores the file's own format here. The new
    // value asks libpng to convert, whatever the depth, palette or alpha of the file.
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    const int channels = colour ? 3 : 1;
    if (!SizeAllowed(static_cast<long>(image.width), static_cast<long>(image.height), channels)) {
        // The read is still open at this point, so its state must be freed by hand. A successful
        // finish below frees it itself.
        png_image_free(&image);
        *error = "PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " pixels refused";
        return false;
    }
    Allocate(static_cast<int>(image.width), static_cast<int>(image.height), channels, raster);
    // Transparent parts are laid on white, as on paper.
    png_color white{255, 255, 255};
    // The background is needed because neither asked format has an alpha channel. A row stride of
    // 0 means tightly packed rows, which is the raster's layout.
    if (png_image_finish_read(&image, &white, raster->pixels.data(), 0, nullptr) == 0) {
        *error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// --- TIFF -----------------------------------------------------------------

// The bytes as a read-only file for libtiff, and its complaint.
struct MemoryTiff {
    std::string_view bytes;
    toff_t at = 0;
    char message[256] = {};
};

tsize_t ReadTiff(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    // Clamping the position makes a read past the end yield nothing instead of wrapping the
    // subtraction. With 100 bytes, a position of 90 and 20 asked, 10 are copied and the short
    // count tells libtiff that data is missing.
    const auto left = file->bytes.size() - std::min<std::size_t>(file->at, file->bytes.size());
    const auto count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<tsize_t>(size, 0)), left);
    std::memcpy(buffer, file->bytes.data() + file->at, count);
    file->at += count;
    return static_cast<tsize_t>(count);
}

tsize_t WriteTiff(thandle_t, tdata_t, tsize_t) {
    return 0;
}

// The position is not limited to the data here; ReadTiff does that when bytes are asked for.
toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryTiff*>(handle);
    const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + offset;
    return file->at;
}

// Nothing to release: the bytes belong to the caller and the MemoryTiff to DecodeTiff's stack.
int CloseTiff(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t handle) {
    return static_cast<MemoryTiff*>(handle)->bytes.size();
}

// Zero says that mapping is not available, so libtiff goes through the read and seek callbacks.
// The "m" in the open mode asks for the same.
int MapTiff(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void UnmapTiff(thandle_t, tdata_t, toff_t) {}

// Keeps the latest complaint, as a later one overwrites it. Returning 1 marks the error as
// handled, so libtiff does not pass it on to its global handler.
__attribute__((format(printf, 4, 0))) int OnTiffError(TIFF*, void* user, const char*,
                                                      const char* format, va_list arguments) {
    auto* file = static_cast<MemoryTiff*>(user);
    std::vsnprintf(file->message, sizeof file->message, format, arguments);
    return 1;
}

int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

bool DecodeTiff(std::string_view bytes, bool colour, Raster* raster, std::string* error) {
    MemoryTiff file{bytes};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Limits any one allocation libtiff makes from sizes the file declares, before this function
    // has seen the width and height.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImageBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
    TIFF* tiff = TIFFClientOpenExt("page", "rm", &file, ReadTiff, WriteTiff, SeekTiff, CloseTiff,
                                   TiffSize, MapTiff, UnmapTiff, options);
    // libtiff copies the options on opening, so they can go at once, on success and failure alike.
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        *error = std::string("TIFF: ") + file.message;
        return false;
    }
    // A missing tag leaves the zero in place, and SizeAllowed then refuses the picture.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    const int channels = colour ? 3 : 1;
    if (!SizeAllowed(static_cast<long>(width), static_cast<long>(height), channels)) {
        TIFFClose(tiff);
        *error = "TIFF of " + std::to_string(width) + " x " + std::to_string(height) + " refused";
        return false;
    }
    // libtiff gives any layout as 32-bit RGBA: read in bands of rows, so a
    // page never costs four bytes a pixel on top of its own.
    TIFFRGBAImage reader{};
    char why[1024] = {};
    // The zero passed to the begin call asks libtiff to carry on past errors in the image data
    // instead of ending the read at the first.
    if (TIFFRGBAImageOK(tiff, why) == 0 || TIFFRGBAImageBegin(&reader, tiff, 0, why) == 0) {
        TIFFClose(tiff);
        *error = std::string("TIFF: ") + why;
        return false;
    }
    reader.req_orientation = ORIENTATION_TOPLEFT;
    // A band of a picture stored bottom up comes turned the right way,
    // but it is the lowest band that the first rows make.
    const bool bottom_up =
        reader.orientation == ORIENTATION_BOTLEFT || reader.orientation == ORIENTATION_BOTRIGHT ||
        reader.orientation == ORIENTATION_LEFTBOT || reader.orientation == ORIENTATION_RIGHTBOT;
    Allocate(static_cast<int>(width), static_cast<int>(height), channels, raster);
    constexpr std::uint32_t kBandRows = 64;
    // One band is reused for the whole page. At 7016 pixels wide it takes 1,796,096 bytes, where
    // the full page as RGBA would take about 278 million.
    std::vector<std::uint32_t> band(static_cast<std::size_t>(width) * kBandRows);
    bool read = true;
    for (std::uint32_t top = 0; top < height && read; top += kBandRows) {
        // The last band may be short: 150 rows are read as 64, 64 and 22.
        const std::uint32_t rows = std::min(kBandRows, height - top);
        reader.row_offset = static_cast<int>(top);
        reader.col_offset = 0;
        read = TIFFRGBAImageGet(&reader, band.data(), width, rows) != 0;
        // For a bottom-up picture of 150 rows, the bands starting at 0, 64 and 128 land at rows
        // 86, 22 and 0. The short last band thus fills the top exactly.
        const std::uint32_t first_row = bottom_up ? height - top - rows : top;
        std::uint8_t* out = raster->pixels.data() + static_cast<std::size_t>(first_row) * width *
                                                        static_cast<std::size_t>(channels);
        for (std::size_t i = 0; read && i < static_cast<std::size_t>(width) * rows; ++i) {
            const std::uint32_t p = band[i];
            const auto r = static_cast<std::uint8_t>(TIFFGetR(p));
            const auto g = static_cast<std::uint8_t>(TIFFGetG(p));
            PutPixel(out, i, colour, r, g, static_cast<std::uint8_t>(TIFFGetB(p)));
        }
    }
    // Ended before the file is closed, since the reader still refers to it. The message stays
    // readable afterwards because it lives in the local MemoryTiff.
    TIFFRGBAImageEnd(&reader);
    TIFFClose(tiff);
    if (!read) {
        *error = std::string("TIFF: ") + (file.message[0] != '\0' ? file.message : "unreadable");
        return false;
    }
    return true;
}

// --- DIB ------------------------------------------------------------------

std::uint32_t U32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

bool DecodeDib(std::string_view bytes, bool colour, Raster* raster, std::string* error) {
    std::string_view dib = bytes;
    std::size_t pixel_offset = 0;
    bool have_offset = false;
    // With a file header, the pixel offset counts from the start of the file. The view is then
    // moved past those 14 bytes, so all later positions are relative to the picture header.
    if (bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M') {
        pixel_offset = U32(bytes, 10);
        have_offset = true;
        dib = bytes.substr(14);
    }
    if (dib.size() < 40) {
        *error = "DIB: too short for its header";
        return false;
    }
    const std::uint32_t header_size = U32(dib, 0);
    const auto width = static_cast<std::int32_t>(U32(dib, 4));
    const auto raw_height = static_cast<std::int32_t>(U32(dib, 8));
    const std::uint16_t bits = U16(dib, 14);
    const std::uint32_t compression = U32(dib, 16);
    std::uint32_t palette_count = U32(dib, 32);
    // Larger headers are accepted because the fields read here sit in the first 40 bytes. The
    // lowest 32-bit height is refused because it cannot be negated below.
    if (header_size < 40 || header_size > dib.size() || compression != 0 ||
        (bits != 1 && bits != 8 && bits != 24 && bits != 32) || raw_height == INT32_MIN) {
        *error = "DIB: only uncompressed 1, 8, 24 and 32-bit pictures are read";
        return false;
    }
    // A negative height marks rows stored from the top down; its size without the sign is the real
    // height.
    const bool top_down = raw_height < 0;
    const std::int32_t height = top_down ? -raw_height : raw_height;
    const int channels = colour ? 3 : 1;
    if (!SizeAllowed(width, height, channels)) {
        *error = "DIB of " + std::to_string(width) + " x " + std::to_string(height) + " refused";
        return false;
    }
    if (bits <= 8) {
        // Zero means the full palette, 2 entries for 1 bit and 256 for 8 bits. The count is
        // therefore at least 1 for indexed pictures, which the fallback to entry 0 relies on.
        if (palette_count == 0) {
            palette_count = 1u << bits;
        }
        if (palette_count > (1u << bits)) {
            *error = "DIB: palette larger than its bit depth allows";
            return false;
        }
    } else {
        palette_count = 0;
    }
    const std::size_t palette_at = header_size;
    if (palette_at + std::size_t{palette_count} * 4 > dib.size()) {
        *error = "DIB: palette beyond the data";
        return false;
    }
    // An offset of 54 in the file becomes 40 here. One that points into the file header is turned
    // into a position past the end, so the check below refuses it. Without a file header, the rows
    // follow the palette.
    const std::size_t pixels_at = have_offset
                                      ? (pixel_offset >= 14 ? pixel_offset - 14 : dib.size() + 1)
                                      : palette_at + std::size_t{palette_count} * 4;
    // Rows are padded to whole 4-byte units. Ten pixels of 24 bits need 30 bytes and take 32; ten
    // pixels of 1 bit take 4.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    // The position is compared first, so the subtraction cannot wrap. Passing both tests means
    // that each row cut out below is complete.
    if (pixels_at > dib.size() ||
        stride * static_cast<std::size_t>(height) > dib.size() - pixels_at) {
        *error = "DIB: pixel rows beyond the data";
        return false;
    }
    Allocate(width, height, channels, raster);
    for (std::int32_t y = 0; y < height; ++y) {
        // The raster runs top to bottom, so in a bottom-up picture of 3 rows, output row 0 comes
        // from stored row 2.
        const std::size_t source_row = static_cast<std::size_t>(top_down ? y : height - 1 - y);
        const std::string_view row = dib.substr(pixels_at + source_row * stride, stride);
        std::uint8_t* out = raster->pixels.data() + static_cast<std::size_t>(y) *
                                                        static_cast<std::size_t>(width) *
                                                        static_cast<std::size_t>(channels);
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t r = 0, g = 0, b = 0;
            const auto ux = static_cast<std::size_t>(x);
            if (bits <= 8) {
                const auto byte =
                    static_cast<unsigned>(static_cast<unsigned char>(row[bits == 8 ? ux : ux / 8]));
                // The leftmost pixel is the highest bit. Pixel 10 of a 1-bit row is in byte 1,
                // shifted down by 5.
                unsigned index = bits == 8 ? byte : (byte >> (7u - ux % 8u)) & 1u;
                // A short palette can leave indexes without an entry; they take the first one, so
                // the lookup stays inside the palette checked above.
                if (index >= palette_count) {
                    index = 0;
                }
                const std::size_t entry = palette_at + std::size_t{index} * 4;
                b = static_cast<std::uint8_t>(dib[entry]);
                g = static_cast<std::uint8_t>(dib[entry + 1]);
                r = static_cast<std::uint8_t>(dib[entry + 2]);
            } else {
                // Samples are stored blue, green, red. A 32-bit pixel has a fourth byte, which is
                // stepped over and ignored.
                const std::size_t at = ux * (bits / 8u);
                b = static_cast<std::uint8_t>(row[at]);
                g = static_cast<std::uint8_t>(row[at + 1]);
                r = static_cast<std::uint8_t>(row[at + 2]);
            }
            PutPixel(out, ux, colour, r, g, b);
        }
    }
    return true;
}

}  // namespace

bool IsJpeg(std::string_view bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

std::optional<JpegHeader> ReadJpegHeader(std::string_view bytes, std::string* error) {
    JpegHeader header;
    // Starts empty so that bytes failing IsJpeg, for which the header reader is not called, can be
    // told from a failure that wrote its own reason.
    char why[JMSG_LENGTH_MAX + 64] = "";
    if (!IsJpeg(bytes) ||
        !ReadJpegHeaderInto(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long>(bytes.size()), &header, why, sizeof why)) {
        *error = why[0] != 0 ? why : "not a JPEG";
        return std::nullopt;
    }
    return header;
}

// Each length test comes before the comparison it protects. After a false return, `out` may
// already be resized or partly written, so its rows must not be used.
bool DecodeImageInto(std::string_view bytes, bool colour, Raster* out, std::string* error) {
    if (IsJpeg(bytes)) {
        return DecodeJpeg(bytes, colour, out, error);
    }
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        return DecodePng(bytes, colour, out, error);
    }
    if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "II*\0", 4) == 0 ||
                              std::memcmp(bytes.data(), "MM\0*", 4) == 0)) {
        return DecodeTiff(bytes, colour, out, error);
    }
    // A DIB without a file header has no signature, so its first field, the header size, is
    // matched against three known values. This loosest test comes last, and DecodeDib checks the
    // rest of the header itself.
    if (bytes.size() >= 4 && ((bytes[0] == 'B' && bytes[1] == 'M') || U32(bytes, 0) == 40 ||
                              U32(bytes, 0) == 108 || U32(bytes, 0) == 124)) {
        return DecodeDib(bytes, colour, out, error);
    }
    *error = "a picture in a format that is not JPEG, PNG, TIFF or DIB";
    return false;
}

// Decodes into a fresh raster, so a partly written one is dropped on failure and the caller sees
// either a whole picture or nullopt.
std::optional<Raster> DecodeImage(std::string_view bytes, bool colour, std::string* error) {
    Raster raster;
    if (!DecodeImageInto(bytes, colour, &raster, error)) {
        return std::nullopt;
    }
    return raster;
}

}  // namespace brelvin::drivers
