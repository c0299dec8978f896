// The pictures a network scanner sends, decoded into rows: JPEG (jfif,
// exif) through libjpeg, PNG through libpng, TIFF (every tiff-single-*
// format) through libtiff, and DIB (a BMP file, with or without its file
// header). Every size field is checked against the bytes
// before a pixel is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelvin::drivers {

struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0;                  // 1 grey, 3 red-green-blue
    std::vector<std::uint8_t> pixels;  // rows top to bottom, no padding

    const std::uint8_t* Row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(channels);
    }
};

// Largest picture taken: 65535 pixels a side and 240 MiB of pixels, what
// the largest page a job asks for needs (A3 at 600 dpi in colour, 7016 x
// 9922 pixels, is 199 MiB) and a margin for devices that send a little
// more than asked.
inline constexpr int kMaxImageSide = 65535;
inline constexpr std::size_t kMaxImageBytes = std::size_t{240} << 20;

// What a JPEG's header says, read without decoding the picture.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;  // as coded: 1 grey, 3 colour
};

// The header of the JPEG in `bytes`, or nullopt (with why in `error`) for
// one that is not a JPEG or declares a picture larger than those taken.
std::optional<JpegHeader> ReadJpegHeader(std::string_view bytes, std::string* error);

// Whether `bytes` start as a JPEG file does.
bool IsJpeg(std::string_view bytes);

// `colour` asks for three channels, else one (grey).
std::optional<Raster> DecodeImage(std::string_view bytes, bool colour, std::string* error);

// The same into `out`, whose memory is used again: a job's pages, of one
// size, then take no fresh memory after the first (`out` is unchanged on
// failure only in its size fields).
bool DecodeImageInto(std::string_view bytes, bool colour, Raster* out, std::string* error);

}  // namespace brelvin::drivers
