// The scan request: one record, filled by the push command decoder before the
// scan thread starts and then owned by the scan thread (which writes the two
// driver-reported fields). Never shared while both threads could write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/model_flags.h"

namespace brelvin {

class CTransferCallback;

// The parameter block handed to the driver wrapper as one unit.
struct ScanParameters {
    std::int32_t nSource = 0;         // driver source value; 0 is the flatbed
    std::int32_t nColor = 0;          // 0 black-and-white, 1 grey, 2 colour
    std::int32_t nXRes = 0;           // dpi
    std::int32_t nYRes = 0;           // dpi
    std::int32_t nLeft = 0;           // pixels at nXRes
    std::int32_t nTop = 0;            // pixels at nYRes
    std::int32_t nWidth = 0;          // 1/1200 inch
    std::int32_t nHeight = 0;         // 1/1200 inch
    std::int32_t nPixelsPerLine = 0;  // written from the driver's report
    std::int32_t nLines = 0;          // written from the driver's report
    std::int32_t nReserved1 = 0;
    std::int32_t nReserved2 = 0;
    std::int32_t nLevel = 0;  // passed unchanged to the driver
};

constexpr std::size_t kDevicePathBytes = 260;

struct ScanRequest {
    std::int32_t bOpen = 0;
    std::int32_t bReserved = 0;
    char szDevicePath[kDevicePathBytes] = {};  // NUL-terminated, for the driver
    std::string save_folder;                   // wszSavePath: UTF-8; at most 259 UTF-16 units
    std::int32_t bMultiPage = 0;
    ScanParameters scanParams;
    CTransferCallback* pCallback = nullptr;
    std::int32_t bBackRotation = 0;
    ModelFlags flags;  // the package's model, from the application
};

}  // namespace brelvin
