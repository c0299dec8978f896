// A JPEG file that came from elsewhere (a network scanner's page), looked
// at without decoding it: whether it is whole and what it holds, and the
// same file as a page keeps it, with the job's resolution in its header.
//
// The marker structure is walked from the start to the end of the picture:
// every segment's length must fit, the entropy-coded data may hold only
// stuffed bytes and restart markers, and the file must reach its end of
// image. Only what every reader of PDF and OFD documents decodes is taken:
// 8-bit samples, Huffman coding (baseline, extended or progressive), one
// or three components, and at most as many scans as the driver's decoder
// takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brelvin {

struct JpegFileShape {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t components = 0;  // 1 grey, 3 colour
    bool progressive = false;
    std::size_t scans = 0;
    std::size_t end =
        0;  // bytes up to and with the end of image; any after it are not the picture's
};

// Progressive files of more scans are refused: each scan is a pass over
// the whole picture for the decoder, so a short file could keep a viewer
// busy for hours.
inline constexpr std::size_t kMaxJpegScans = 100;

// The shape of the JPEG file in `bytes`, or nullopt with the reason in
// `error` when it is not a whole one of the kind described above.
std::optional<JpegFileShape> InspectJpegFile(std::span<const std::uint8_t> bytes,
                                             std::string* error);

// `bytes` (of `shape`) as a page file keeps it, into `out` (its memory used
// again): a JFIF header saying `x_dpi` x `y_dpi` in place of the file's own
// JFIF and Exif segments (a device's Exif may say another resolution or an
// orientation that the page's pixels do not have), every other segment and
// the entropy-coded data as they came, nothing after the end of image.
void KeepJpegFile(std::span<const std::uint8_t> bytes, const JpegFileShape& shape,
                  std::int32_t x_dpi, std::int32_t y_dpi, std::vector<std::uint8_t>* out);

}  // namespace brelvin
