// The push command: the 7- or 8-byte record in which the device's panel
// sends its choices, and its decoding into the scan request and job fields.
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
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/model_flags.h"
#include "output/job_fields.h"
#include "scan/scan_request.h"

namespace brelvin {

constexpr std::uint8_t kPushCommandHeader = 86;

// The decoder always reads 8 bytes; a 7-byte command has a zero eighth byte.
using PushCommand = std::array<std::uint8_t, 8>;

// 8 on the C platform and the A3 model (the "-PUSH_PARAM" form), else 7.
int PushParamCommandLength(const ModelFlags& flags);

// Builds the command from the code characters of "-PUSH_PARAM": byte 0 is
// 86 and byte i is (character i-1 minus "0") modulo 256. Characters beyond
// length-1 are ignored. nullopt when there are fewer than length-1.
std::optional<PushCommand> PushCommandFromCodes(std::u16string_view codes, int length);

// Each byte as "%x " (the header becomes "56 ").
std::string FormatPushCommandHex(const PushCommand& command, int length);

struct PaperSize {
    std::int32_t width;   // 1/1200 inch
    std::int32_t height;  // 1/1200 inch
    bool known;           // false: the full area, logged as a size error
};

// Codes 18, 24 and 25 exist only on the A3 model; elsewhere they are unknown
// codes like 11 or 26 and scan the full area.
PaperSize PaperSizeFromCode(std::uint8_t code, bool merro_a3);

std::optional<std::int32_t> ResolutionFromCode(std::uint8_t code);

struct SaveType {
    std::int32_t file_type;  // SaveFileType
    bool known;
};
SaveType SaveTypeFromCode(std::uint8_t code, bool tevin);

// Steps 4 to 13 of decoding: checks the command and fills the scan
// parameters, the page mode and the job fields; logs as it goes. Returns
// false (nothing to scan) for a bad header, resolution or colour. The
// command's byte 6 may be rewritten (source code 5). `callback` becomes the
// request's transfer callback.
bool DecodePushCommandFields(PushCommand& command, const ModelFlags& flags,
                             CTransferCallback* callback, ScanRequest& request, JobFields& job);

}  // namespace brelvin
