// The geometry of a scanned page and its bitmap file layout: how many rows,
// how long each row is, the 54-byte BMP header with its grey palette, and how
// a line from the driver becomes a bitmap row.
//
// A page is a top-down BMP (negative height): the first row stored is the top
// of the page. Rows are padded to a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelvin {

struct ScanParameters;

// The widest line the engine scans: 1200 dpi across 54 inches of
// wide-format paper. A driver that reports more (or a negative size) is
// refused.
inline constexpr std::int32_t kMaxPixelsPerLine = 65000;

struct PageGeometry {
    std::uint32_t bits_per_pixel = 0;     // 1, 8 or 24
    std::uint32_t total_lines = 0;        // rows of the page
    std::uint32_t pixels_per_line = 0;    // pixels of one bitmap row
    std::uint32_t bytes_per_line = 0;     // bytes of one bitmap row, a multiple of 4
    std::uint32_t driver_line_bytes = 0;  // bytes of one line as the driver delivers it
    std::int32_t dpi = 0;                 // horizontal resolution

    // Bytes of the header and palette: 54, 62 (1 bit) or 1078 (8 bits).
    [[nodiscard]] std::uint32_t HeaderBytes() const;
    // Header, palette and every row.
    std::uint64_t FileBytes() const;
    std::uint64_t ImageBytes() const {
        return static_cast<std::uint64_t>(bytes_per_line) * total_lines;
    }
};

// Bits per pixel for a colour mode (0, 1, 2); 0 for any other mode.
[[nodiscard]] std::uint32_t BitsPerPixelForColor(std::int32_t color);

// The geometry from the request's parameters (nWidth, nHeight in 1/1200 inch)
// and the driver's reported pixels per line (params.nPixelsPerLine).
// `bits_per_pixel` must be 1, 8 or 24.
PageGeometry ComputePageGeometry(const ScanParameters& params, std::uint32_t bits_per_pixel);

// Pixels per metre as written into the header (dpi x 39.37, truncated).
[[nodiscard]] std::int32_t PixelsPerMetre(std::int32_t dpi);

// Writes the header and palette into `out` (at least HeaderBytes() bytes);
// returns the number of bytes written.
std::uint32_t MakeBmpHeader(const PageGeometry& geometry, std::uint8_t* out);

// Fills one bitmap row from one driver line: the row takes the first
// bytes_per_line bytes of the line, or the whole line followed by zero
// padding when the line is shorter.
void FillRow(const PageGeometry& geometry, const std::uint8_t* line, std::uint8_t* row);

// Exchanges the first and third byte of every 3-byte pixel. False, and
// nothing done, when any count is 0.
bool SwapRedBlue(std::uint32_t rows, std::uint8_t* data, std::uint32_t row_step,
                 std::uint32_t pixels_per_row);

}  // namespace brelvin
