// One baseline JPEG stream made of independently encoded strips.
//
// With a restart marker after every row of MCUs, each row of MCUs starts
// byte-aligned with its DC predictions reset, so the entropy-coded data of
// rows [a, b) does not depend on anything above row a. Strips can therefore
// be encoded apart (on several cores) by separate libjpeg compressions with
// the same settings and restart interval, and joined: the header of one of
// them with the full height, each strip's entropy-coded data with its restart
// markers renumbered to their place in the page, and one end marker. A row of
// MCUs in which every pixel has the same value always encodes to the same
// bytes, so runs of such rows (blank margins, the white a device adds below a
// short sheet) are encoded once and repeated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brelvin {

struct McuGrid {
    std::int32_t pixel_rows = 0;    // rows of the picture
    std::int32_t rows_per_mcu = 0;  // 16 for 4:2:0 colour, 8 for grey
    std::int32_t McuRows() const { return (pixel_rows + rows_per_mcu - 1) / rows_per_mcu; }
};

// Encodes picture rows [first_row, end_row) (multiples of rows_per_mcu, or
// the picture's end) as a JPEG stream of its own, with a restart marker after
// every row of MCUs. Called from up to two threads at once.
using StripEncoder =
    std::function<bool(std::int32_t first_row, std::int32_t end_row, std::string* jpeg)>;

// For MCU row `mcu_row` whose pixel rows are all the same row of one value:
// a key for that row (rows with equal keys encode to the same bytes); else
// nullopt (also when the layout is not checked).
using UniformMcuRow = std::function<std::optional<std::uint32_t>(std::int32_t mcu_row)>;

// Receives the joined stream piece by piece; false stops the encoding.
using JpegSink = std::function<bool(const char* data, std::size_t size)>;

// Encoded rows of MCUs [first, end), one stream of their own.
struct JpegStrip {
    std::int32_t first = 0;
    std::int32_t end = 0;
    std::optional<std::uint32_t> value;  // the key of a run of alike rows, encoded once
    int worker = 0;                      // -1: a run that repeats another's bytes
    std::string jpeg;
    bool ok = false;
};

// Encodes rows of MCUs [first_mcu_row, end_mcu_row) of the picture, using up
// to `workers` threads, and appends the strips to `strips` in order. Ranges
// encoded apart (one after another, or on threads of their own) join as one.
[[nodiscard]] bool EncodeMcuRows(const McuGrid& grid, const StripEncoder& encode,
                                 const UniformMcuRow& uniform, std::int32_t workers,
                                 std::int32_t first_mcu_row, std::int32_t end_mcu_row,
                                 std::vector<JpegStrip>* strips);

// Hands the stream made of `strips` (every row of MCUs, in order) to `sink`.
// Renumbers the strips' restart markers in place.
[[nodiscard]] bool JoinStrips(const McuGrid& grid, std::vector<JpegStrip>& strips,
                              const JpegSink& sink);

// Encodes the whole picture, using up to `workers` threads, and hands the
// stream to `sink` in order. False when an encode or the sink fails, or
// libjpeg's output is not what the joining expects.
[[nodiscard]] bool EncodeInStrips(const McuGrid& grid, const StripEncoder& encode,
                                  const UniformMcuRow& uniform, std::int32_t workers,
                                  const JpegSink& sink);

// Where the parts of one libjpeg stream are: the entropy-coded data lies in
// [entropy_begin, entropy_end), followed by the end marker.
struct JpegStreamParts {
    std::size_t height_at = 0;  // the frame header's 2-byte height
    std::size_t entropy_begin = 0;
    std::size_t entropy_end = 0;
};
std::optional<JpegStreamParts> FindJpegStreamParts(const std::string& jpeg);

}  // namespace brelvin
