// The push command: the 7- or 8-byte record in which the device's panel
// sends its choices (its bytes and codes: codes/push_codes.h), and its
// decoding into the scan request and job fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codes/push_codes.h"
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

// Steps 4 to 13 of decoding: checks the command and fills the scan
// parameters, the page mode and the job fields; logs as it goes. Returns
// false (nothing to scan) for a bad header, resolution or colour. The
// command's byte 6 may be rewritten (source code 5). `callback` becomes the
// request's transfer callback.
bool DecodePushCommandFields(PushCommand& command, const ModelFlags& flags,
                             CTransferCallback* callback, ScanRequest& request, JobFields& job);

}  // namespace brelvin
