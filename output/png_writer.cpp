#include "output/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/pixel_rows.h"
#include "imaging/two_cores.h"
#include "platform/debug_output.h"
#include "platform/output_file.h"

// The file is PNG's signature, IHDR, pHYs, the image data in IDAT chunks and
// IEND. The image data is one zlib stream; its deflate data is made in
// parts, one per core, each part a run of whole rows compressed on its own
// and ended on a byte boundary (the last part ends the stream), so the
// parts joined in order are one valid stream. The checksum of the whole is
// combined from the parts' checksums.
namespace brelvin {
namespace {

constexpr std::uint8_t kFilterUp = 2;          // the filter byte of PNG_FILTER_UP rows
constexpr std::size_t kChunkBytes = 1 << 18;   // IDAT chunk size, and the deflate output step
constexpr std::int32_t kRowsPerPartMin = 256;  // below this a page is one part

struct RowSource {
    const BmpImage& image;
    SampleLayout layout;
    bool one_bit;
    std::size_t row_bytes;

    void Get(std::int32_t y, std::uint8_t* out) const {
        if (one_bit) {
            const std::uint8_t* row = image.Row(y);
            std::copy(row, row + row_bytes, out);
        } else {
            ConvertRow(image, y, layout, out);
        }
    }
};

// One part's deflate data and the Adler-32 checksum of what went in.
struct Part {
    std::int32_t first_row = 0;
    std::int32_t end_row = 0;
    bool last = false;
    std::string data;
    uLong adler = 1;
    uLong input_bytes = 0;
    bool ok = false;
};

void CompressPart(const RowSource& source, Part* part) {
    z_stream z{};
    if (deflateInit2(&z, kPngCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return;
    }
    // Each row's bytes after the filter byte are its difference from the row
    // above (the row above the first part's first row counts as zeros).
    std::vector<std::uint8_t> above(source.row_bytes, 0);
    std::vector<std::uint8_t> current(source.row_bytes);
    std::vector<std::uint8_t> filtered(source.row_bytes + 1);
    if (part->first_row > 0) {
        source.Get(part->first_row - 1, above.data());
    }
    std::array<std::uint8_t, kChunkBytes> out;
    bool ok = true;
    for (std::int32_t y = part->first_row; y < part->end_row && ok; ++y) {
        source.Get(y, current.data());
        filtered[0] = kFilterUp;
        for (std::size_t i = 0; i < source.row_bytes; ++i) {
            filtered[i + 1] = static_cast<std::uint8_t>(current[i] - above[i]);
        }
        std::swap(above, current);
        part->adler = adler32(part->adler, filtered.data(), static_cast<uInt>(filtered.size()));
        part->input_bytes += filtered.size();
        const bool final_row = y + 1 == part->end_row;
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        const int flush = !final_row ? Z_NO_FLUSH : part->last ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            part->data.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    part->ok = ok;
}

class ChunkWriter {
  public:
    explicit ChunkWriter(std::FILE* file) : file_(file) {}

    void Chunk(const char* type, const std::uint8_t* data, std::size_t size) {
        std::uint8_t head[8];
        Put32(head, static_cast<std::uint32_t>(size));
        std::copy(type, type + 4, head + 4);
        uLong crc = crc32(0, head + 4, 4);
        // zlib answers a null buffer with its initial value, not the CRC so
        // far: an empty chunk (IEND) must not reach that call.
        if (size > 0) {
            crc = crc32(crc, data, static_cast<uInt>(size));
        }
        std::uint8_t tail[4];
        Put32(tail, static_cast<std::uint32_t>(crc));
        Write(head, 8);
        Write(data, size);
        Write(tail, 4);
    }

    // The zlib stream's bytes, in IDAT chunks of at most kChunkBytes.
    void ImageData(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
            const std::size_t n = std::min(kChunkBytes, bytes.size() - at);
            Chunk("IDAT", reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n);
        }
    }

    void Write(const void* data, std::size_t size) {
        if (ok_ && size > 0 && std::fwrite(data, 1, size, file_) != size) {
            ok_ = false;
        }
    }

    static void Put32(std::uint8_t* out, std::uint32_t value) {
        out[0] = static_cast<std::uint8_t>(value >> 24);
        out[1] = static_cast<std::uint8_t>(value >> 16);
        out[2] = static_cast<std::uint8_t>(value >> 8);
        out[3] = static_cast<std::uint8_t>(value);
    }

    bool ok() const { return ok_; }

  private:
    std::FILE* file_;
    bool ok_ = true;
};

bool WritePng(const BmpImage& image, std::FILE* file) {
    const SampleLayout layout = LayoutOf(image);
    // A 1-bit page whose palette is black then white is stored as 1-bit grey
    // directly (0 black, 1 white); anything else as 8-bit samples.
    const bool one_bit = image.bits_per_pixel == 1 && layout == SampleLayout::kGrey &&
                         image.PaletteGrey(0) == 0 && image.PaletteGrey(1) == 255;
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t row_bytes =
        one_bit ? (width + 7) / 8 : width * (layout == SampleLayout::kRgb ? 3 : 1);
    const RowSource source{image, layout, one_bit, row_bytes};

    const std::int32_t part_count =
        std::max<std::int32_t>(1, std::min(EncodingCores(), image.height / kRowsPerPartMin));
    std::vector<Part> parts(static_cast<std::size_t>(part_count));
    for (std::int32_t i = 0; i < part_count; ++i) {
        Part& part = parts[static_cast<std::size_t>(i)];
        part.first_row =
            static_cast<std::int32_t>(static_cast<std::int64_t>(image.height) * i / part_count);
        part.end_row = static_cast<std::int32_t>(static_cast<std::int64_t>(image.height) * (i + 1) /
                                                 part_count);
        part.last = i + 1 == part_count;
    }
    if (parts.size() == 2) {
        RunSideBySide([&] { CompressPart(source, &parts[0]); },
                      [&] { CompressPart(source, &parts[1]); });
    } else {
        CompressPart(source, &parts[0]);
    }
    if (!std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.ok; })) {
        platform::DebugOutput("PNG encoder: compression failed");
        return false;
    }

    ChunkWriter out(file);
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.Write(kSignature, sizeof kSignature);
    std::uint8_t header[13];
    ChunkWriter::Put32(header, static_cast<std::uint32_t>(image.width));
    ChunkWriter::Put32(header + 4, static_cast<std::uint32_t>(image.height));
    header[8] = one_bit ? 1 : 8;
    header[9] = layout == SampleLayout::kRgb ? 2 : 0;  // colour type: RGB or grey
    header[10] = 0;                                    // deflate
    header[11] = 0;                                    // adaptive filtering
    header[12] = 0;                                    // not interlaced
    out.Chunk("IHDR", header, sizeof header);
    if (image.x_pixels_per_metre > 0 && image.y_pixels_per_metre > 0) {
        std::uint8_t physical[9];
        ChunkWriter::Put32(physical, static_cast<std::uint32_t>(image.x_pixels_per_metre));
        ChunkWriter::Put32(physical + 4, static_cast<std::uint32_t>(image.y_pixels_per_metre));
        physical[8] = 1;  // per metre
        out.Chunk("pHYs", physical, sizeof physical);
    }
    // zlib header (deflate, 32 KiB window, no dictionary, check bits), the
    // parts, then the checksum; IDAT chunks may split the stream anywhere.
    static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
    out.Chunk("IDAT", kZlibHeader, sizeof kZlibHeader);
    uLong adler = 1;
    for (Part& part : parts) {
        out.ImageData(part.data);
        std::string().swap(part.data);
        adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.input_bytes));
    }
    std::uint8_t check[4];
    ChunkWriter::Put32(check, static_cast<std::uint32_t>(adler));
    out.Chunk("IDAT", check, sizeof check);
    out.Chunk("IEND", nullptr, 0);
    return out.ok();
}

}  // namespace

int WritePngFile(const BmpImage& image, std::FILE* file) {
    if (image.width <= 0 || image.height <= 0) {
        return -1;
    }
    return platform::WriteToStream(file, [&](std::FILE* out) { return WritePng(image, out); }) ? 0
                                                                                               : -1;
}

}  // namespace brelvin
