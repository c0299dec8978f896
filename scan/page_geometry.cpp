/*
 * Turns scan sizes in 1/1200 inch and the driver's reported line width into row counts and byte
 * lengths, and builds the BMP header that matches them. ComputePageGeometry comes first; its
 * result feeds the header and row functions. HeaderBytes and MakeBmpHeader take the palette size
 * from the same helper, so the size reserved for a page and the header written into it agree.
 */
#include "scan/page_geometry.h"

#include <algorithm>
#include <cstring>

#include "imaging/pixel_rows.h"
#include "platform/little_endian.h"
#include "scan/scan_request.h"

namespace brelvin {
namespace {

// Palette entries by bit count: 2^(rounded bit count) below 24, else none.
std::uint32_t PaletteEntries(std::uint32_t bits) {
    std::uint32_t rounded = 32;
    if (bits == 1) {
        rounded = 1;
    } else if (bits <= 4) {
        rounded = 4;
    } else if (bits <= 8) {
        rounded = 8;
    } else if (bits <= 16) {
        rounded = 16;
    } else if (bits <= 24) {
        rounded = 24;
    }
    // 1 bit gives 2 entries and 8 bits give 256; 24 bits give 0, since such pixels carry their
    // colour themselves.
    return rounded < 24 ? (1u << rounded) : 0u;
}

}  // namespace

std::uint32_t PageGeometry::HeaderBytes() const {
    return 54 + 4 * PaletteEntries(bits_per_pixel);
}

std::uint64_t PageGeometry::FileBytes() const {
    return HeaderBytes() + ImageBytes();
}

std::uint32_t BitsPerPixelForColor(std::int32_t color) {
    switch (color) {
        case 0:
            return 1;
        case 1:
            return 8;
        case 2:
            return 24;
        default:
            return 0;
    }
}

PageGeometry ComputePageGeometry(const ScanParameters& params, std::uint32_t bits_per_pixel) {
    PageGeometry g;
    g.bits_per_pixel = bits_per_pixel;
    // Products are formed in 64 bits: 20000 x 1200 dpi still fits, but a
    // driver may report anything.
    g.total_lines =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(params.nHeight) * params.nYRes / 1200);
    const auto requested =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(params.nWidth) * params.nXRes / 1200);
    const auto reported = static_cast<std::uint32_t>(params.nPixelsPerLine);
    // A row is never wider than what the driver reports: 10200 units at 300 dpi ask for 2550
    // pixels, but a report of 2480 cuts the row to 2480.
    g.pixels_per_line = std::min(requested, reported);
    // Rounds up to whole 32-bit words: 2550 pixels at 24 bits are 61200 bits, so 1913 words or
    // 7652 bytes.
    g.bytes_per_line = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(bits_per_pixel) * g.pixels_per_line + 31) / 32 * 4);
    // Uses the full reported width and rounds to whole bytes, not words: 2550 pixels at 24 bits
    // give 7650.
    g.driver_line_bytes =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(reported) * bits_per_pixel + 7) / 8);
    g.dpi = params.nXRes;
    return g;
}

std::int32_t PixelsPerMetre(std::int32_t dpi) {
    return static_cast<std::int32_t>(static_cast<double>(dpi) * 39.37);
}

std::uint32_t MakeBmpHeader(const PageGeometry& g, std::uint8_t* out) {
    const std::uint32_t entries = PaletteEntries(g.bits_per_pixel);
    const std::uint32_t header = 54 + 4 * entries;
    const auto image = static_cast<std::uint32_t>(g.ImageBytes());
    // Fields not set below stay 0, among them the compression field, where 0 means uncompressed.
    std::memset(out, 0, 54);
    out[0] = 'B';
    out[1] = 'M';
    platform::PutLittleEndian32(out + 2, image + header);
    platform::PutLittleEndian32(out + 10, header);
    platform::PutLittleEndian32(out + 14, 40);
    platform::PutLittleEndian32(out + 18, g.pixels_per_line);
    platform::PutLittleEndian32(
        out + 22, static_cast<std::uint32_t>(-static_cast<std::int64_t>(g.total_lines)));
    platform::PutLittleEndian16(out + 26, 1);
    platform::PutLittleEndian16(out + 28, g.bits_per_pixel);
    platform::PutLittleEndian32(out + 34, image);
    const auto ppm = static_cast<std::uint32_t>(PixelsPerMetre(g.dpi));
    platform::PutLittleEndian32(out + 38, ppm);
    platform::PutLittleEndian32(out + 42, ppm);
    platform::PutLittleEndian32(out + 46, entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Spreads the greys evenly from black to white: 1 bit gives 0 and 255, 8 bits give level
        // i.
        const auto level = static_cast<std::uint8_t>(i * 255 / (entries - 1));
        std::uint8_t* entry = out + 54 + 4 * i;
        entry[0] = level;
        entry[1] = level;
        entry[2] = level;
        entry[3] = 0;
    }
    return header;
}

void FillRow(const PageGeometry& g, const std::uint8_t* line, std::uint8_t* row) {
    // A 7650-byte line in a 7652-byte row leaves 2 bytes to clear; a longer line loses its tail.
    const std::uint32_t take = std::min(g.bytes_per_line, g.driver_line_bytes);
    std::memcpy(row, line, take);
    if (take < g.bytes_per_line) {
        std::memset(row + take, 0, g.bytes_per_line - take);
    }
}

bool SwapRedBlue(std::uint32_t rows, std::uint8_t* data, std::uint32_t row_step,
                 std::uint32_t pixels_per_row) {
    if (rows == 0 || row_step == 0 || pixels_per_row == 0) {
        return false;
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        SwapRedBlueInRow(data + static_cast<std::size_t>(r) * row_step, pixels_per_row);
    }
    return true;
}

}  // namespace brelvin
