/*
 * Checks the marker structure of a JPEG held in memory and rewrites its leading segments, without
 * decoding any picture data. InspectJpegFile has to accept the bytes first: the shape it returns
 * carries the end position that KeepJpegFile relies on. KeepJpegFile then walks the same markers
 * again with no bounds checks of its own, so it must be given the very bytes that were inspected.
 */
#include "imaging/jpeg_file.h"

#include <algorithm>
#include <cstring>

namespace brelvin {
namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;

bool IsRestart(std::uint8_t marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// Frames of every other process: lossless, hierarchical, arithmetic.
bool IsUnsupportedFrame(std::uint8_t marker) {
    // The gap at 0xC4 is deliberate: that marker carries Huffman tables, not a frame, and is
    // walked over like any other segment.
    return marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC7) ||
           (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF) ||
           marker == 0xCC;  // arithmetic conditioning
}

// Big-endian, as JPEG stores its numbers: bytes 0x01 0x2C give 300. The caller makes sure that
// both bytes exist.
std::uint32_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

std::optional<JpegFileShape> Refused(std::string* error, const char* why) {
    if (error != nullptr) {
        *error = std::string("JPEG file refused: ") + why;
    }
    return std::nullopt;
}

// The position after the entropy-coded data that starts at `at`: the 0xFF
// of the marker that ends it, or nullopt when the bytes end first.
std::optional<std::size_t> SkipEntropyData(std::span<const std::uint8_t> b, std::size_t at) {
    while (at < b.size()) {
        const void* found = std::memchr(b.data() + at, 0xFF, b.size() - at);
        if (found == nullptr) {
            return std::nullopt;
        }
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - b.data());
        // A 0xFF as the very last byte has no successor to tell data from a marker, so the data
        // counts as cut short.
        if (at + 1 >= b.size()) {
            return std::nullopt;
        }
        const std::uint8_t next = b[at + 1];
        if (next == 0x00 || IsRestart(next)) {
            at += 2;  // a stuffed 0xFF or a restart marker: still data
        } else if (next == 0xFF) {
            // Moving on by one byte lets the second 0xFF be judged by what follows it: for FF FF
            // D9 the result is the position of the second FF.
            at += 1;  // fill before a marker
        } else {
            return at;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<JpegFileShape> InspectJpegFile(std::span<const std::uint8_t> b, std::string* error) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != kSoi) {
        return Refused(error, "no start of image");
    }
    JpegFileShape shape;
    bool frame = false;
    std::size_t at = 2;
    for (;;) {
        // At the top of each round `at` must stand on the 0xFF that opens a marker; each branch
        // that goes on leaves it just after a segment, a lone marker or a scan's data.
        if (at >= b.size() || b[at] != 0xFF) {
            return Refused(error, at >= b.size() ? "it ends before its end of image"
                                                 : "no marker where one belongs");
        }
        while (at < b.size() && b[at] == 0xFF) {
            ++at;
        }
        if (at >= b.size()) {
            return Refused(error, "it ends before its end of image");
        }
        const std::uint8_t marker = b[at++];
        if (marker == kEoi) {
            if (shape.scans == 0) {
                return Refused(error, "no picture data");
            }
            // `at` is already past the marker byte, so `end` counts the end of image too, and
            // trailing bytes are ignored.
            shape.end = at;
            return shape;
        }
        if (marker == 0x01 || IsRestart(marker)) {
            continue;  // markers without a length
        }
        if (marker == 0x00 || marker == kSoi) {
            return Refused(error, "a marker out of place");
        }
        if (at + 2 > b.size()) {
            return Refused(error, "it ends inside a segment");
        }
        // The length counts its own two bytes but not the marker, so anything below 2 is
        // impossible and at + length is where the next marker starts.
        const std::size_t length = Be16(b, at);
        if (length < 2 || at + length > b.size()) {
            return Refused(error, "a segment longer than the file");
        }
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (frame) {
                return Refused(error, "two frames");
            }
            // From `at` the frame header holds length (2 bytes), sample precision (1), height (2),
            // width (2) and component count (1). Requiring 8 bytes first keeps the reads up to at
            // + 7 inside the segment.
            if (length < 8 || b[at + 2] != 8) {
                return Refused(error, "not 8 bits a sample");
            }
            shape.height = static_cast<std::int32_t>(Be16(b, at + 3));
            shape.width = static_cast<std::int32_t>(Be16(b, at + 5));
            shape.components = b[at + 7];
            if (shape.width == 0 || shape.height == 0) {
                return Refused(error, "no size in its frame");
            }
            // Each component adds three bytes after those eight, so the length must be 11 for grey
            // and 17 for three components.
            if ((shape.components != 1 && shape.components != 3) ||
                length != 8 + 3 * static_cast<std::size_t>(shape.components)) {
                return Refused(error, "neither grey nor three components");
            }
            shape.progressive = marker == 0xC2;
            frame = true;
        } else if (IsUnsupportedFrame(marker)) {
            return Refused(error, "a coding that is not Huffman's baseline or progressive");
        } else if (marker == kSos) {
            if (!frame) {
                return Refused(error, "picture data before its frame");
            }
            // Counted before comparing: the 100th scan is still taken, the 101st refused.
            if (++shape.scans > kMaxJpegScans) {
                return Refused(error, "too many scans");
            }
            const auto after = SkipEntropyData(b, at + length);
            if (!after) {
                return Refused(error, "it ends inside its picture data");
            }
            // `at` now stands on the next marker itself, so the step over a segment at the bottom
            // of the loop must be skipped.
            at = *after;
            continue;
        }
        at += length;
    }
}

// `out` is cleared before `b` is read, so `b` must not view the memory of `out`.
void KeepJpegFile(std::span<const std::uint8_t> b, const JpegFileShape& shape, std::int32_t x_dpi,
                  std::int32_t y_dpi, std::vector<std::uint8_t>* out) {
    const auto density = [](std::int32_t dpi) {
        // The header has two bytes for each density, and zero would be no resolution: 0 or less
        // becomes 1, 70000 becomes 65535.
        return static_cast<std::uint16_t>(std::clamp<std::int32_t>(dpi, 1, 65535));
    };
    const std::uint16_t x = density(x_dpi);
    const std::uint16_t y = density(y_dpi);
    // JFIF 1.02, density in dots per inch, no thumbnail.
    const std::uint8_t head[] = {0xFF,
                                 kSoi,
                                 0xFF,
                                 kApp0,
                                 0x00,
                                 0x10,
                                 'J',
                                 'F',
                                 'I',
                                 'F',
                                 0x00,
                                 0x01,
                                 0x02,
                                 0x01,
                                 static_cast<std::uint8_t>(x >> 8),
                                 static_cast<std::uint8_t>(x & 0xFF),
                                 static_cast<std::uint8_t>(y >> 8),
                                 static_cast<std::uint8_t>(y & 0xFF),
                                 0x00,
                                 0x00};
    out->clear();
    // The result cannot outgrow this, since the file's own start of image is replaced and segments
    // are only left out, so the inserts below need no further allocation.
    out->reserve(shape.end + sizeof head);
    out->insert(out->end(), std::begin(head), std::end(head));
    // The segments before the first scan, but the file's own JFIF and Exif
    // (the shape says they are whole); the rest as it came.
    std::size_t at = 2;
    while (at < shape.end) {
        std::size_t marker_at = at;
        while (b[at] == 0xFF) {
            ++at;
        }
        const std::uint8_t marker = b[at++];
        // Markers without a length are dropped when they come before the first scan.
        if (marker == 0x01 || IsRestart(marker)) {
            continue;
        }
        if (marker == kSos) {
            // From the first scan on, everything is copied in one piece, including tables and
            // further scans between here and the end of image. An inspected file has at least one
            // scan, so the walk finishes here.
            out->insert(out->end(), b.begin() + static_cast<std::ptrdiff_t>(marker_at),
                        b.begin() + static_cast<std::ptrdiff_t>(shape.end));
            return;
        }
        const std::size_t length = Be16(b, at);
        if (marker != kApp0 && marker != kApp1) {
            // `at` is just past the marker byte, so with `at` at 22 and a length of 67 the copy
            // runs from 20 to before 89: two marker bytes and the segment.
            marker_at = at - 2;  // one 0xFF before the marker, without fill
            out->insert(out->end(), b.begin() + static_cast<std::ptrdiff_t>(marker_at),
                        b.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        at += length;
    }
}

}  // namespace brelvin
