// The codes of the push command, the record in which a device's panel sends
// its choices, and what each stands for. The program decodes them when a
// press starts a scan; the button library encodes the panel's choices that
// a device reports as sensors into them. Both read these tables.
//
//   byte 0  header, 86 ("V")
//   byte 1  resolution code    0 75, 1 150, 2 300, 3 600, 4 200 dpi
//   byte 2  colour code        0 black-and-white, 1 grey, 2 colour
//   byte 3  paper-size code    0..25 (see PaperSizeFromCode)
//   byte 4  save-type code     0 tif, 1 jpg, 2 pdf, 3 ofd (bmp on Tevin), 4 ofd, 5 png
//   byte 5  source code        0, 1, 2, 3, 5
//   byte 6  multi-page flag    1 = multi-page
//   byte 7  mode byte (8-byte form): C platform 0 single / 1 multi;
//           A3 model 1 = rotate the back side
//
// The codes as the "-PUSH_PARAM" text and the button settings write them
// are characters: byte i is character i-1 minus "0".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codes/save_file_type.h"

namespace brelvin {

// The positions of the choices in the code text (byte minus one).
inline constexpr std::size_t kResolutionPosition = 0;
inline constexpr std::size_t kColourPosition = 1;
inline constexpr std::size_t kPaperPosition = 2;
inline constexpr std::size_t kSaveTypePosition = 3;
inline constexpr std::size_t kSourcePosition = 4;

[[nodiscard]] std::optional<std::int32_t> ResolutionFromCode(std::uint8_t code);

// The largest colour code: 0 black-and-white, 1 grey, 2 colour.
inline constexpr std::uint8_t kLastColourCode = 2;

struct PaperSize {
    std::int32_t width;   // 1/1200 inch
    std::int32_t height;  // 1/1200 inch
    bool known;           // false: the full area, logged as a size error
};

// Codes 18, 24 and 25 exist only on the A3 model; elsewhere they are unknown
// codes like 11 or 26 and scan the full area.
[[nodiscard]] PaperSize PaperSizeFromCode(std::uint8_t code, bool merro_a3);

// The paper's name as papers are named everywhere ("A4", "Letter", "JIS
// B5"), or its size in millimetres for those without one ("216 x 330 mm");
// empty for an unknown code.
[[nodiscard]] std::string PaperNameFromCode(std::uint8_t code, bool merro_a3);

struct SaveType {
    std::int32_t file_type;  // SaveFileType
    bool known;
};
[[nodiscard]] SaveType SaveTypeFromCode(std::uint8_t code, bool tevin);

// The code character of a panel's word for a choice, as devices report it
// through their sensors, compared without regard to case; nullopt for a
// word that names no code.
//   resolution  the dots per inch: 75, 150, 200, 300, 600
//   colour      color/colour/rgb, gray/grey/grayscale, lineart/binary/bw/black_white
//   paper       A4, A5, A6, A3, B4, B5, B6, Letter, Legal, card
//   save type   tiff/tif, jpg/jpeg, pdf, ofd, png
//   source      flatbed/platen, adf/feeder, adfduplex (both sides from the
//               feeder); or a "paper loaded" flag: 1 feeder, 0 flatbed
[[nodiscard]] std::optional<char> ResolutionCodeForWord(std::string_view word);
[[nodiscard]] std::optional<char> ColourCodeForWord(std::string_view word);
[[nodiscard]] std::optional<char> PaperCodeForWord(std::string_view word);
[[nodiscard]] std::optional<char> SaveTypeCodeForWord(std::string_view word);
[[nodiscard]] std::optional<char> SourceCodeForWord(std::string_view word);

}  // namespace brelvin
