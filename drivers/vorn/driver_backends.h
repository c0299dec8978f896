// The backends of the package's default scanner driver library: the
// simulated device for "sim" device paths, SANE for every other path. Each
// device handle starts with its BackendKind, which the exported entry points
// dispatch on.
#pragma once

#include <cstdint>

#include "brelvin_scandrv.h"

namespace brelvin::drivers {

enum class BackendKind : std::uint32_t {
    kSimulated = 0x314D4953,  // "SIM1"
    kSane = 0x454E4153,       // "SANE"
};

// The back-side rotation last passed to ScanDrv_SetBackRotation.
std::int32_t BackRotation();

// True for "sim" and "sim:..." paths.
bool IsSimulatedDevicePath(const char* path);

#define BRELVIN_BACKEND_ENTRY_POINTS(PREFIX)                                                     \
    std::int32_t PREFIX##_Open(const char* device_path, void** handle);                         \
    std::int32_t PREFIX##_Open_C(const char* device_path, void** handle);                       \
    std::int32_t PREFIX##_Close(void* handle);                                                   \
    std::int32_t PREFIX##_SetScanParameter(void* handle, std::int32_t x_dpi, std::int32_t y_dpi, \
                                           std::int32_t color_mode, std::int32_t left,           \
                                           std::int32_t top, std::int32_t right,                 \
                                           std::int32_t bottom, std::int32_t level,              \
                                           std::int32_t source);                                 \
    std::int32_t PREFIX##_GetScanParameter(void* handle, std::int32_t* pixels_per_line,         \
                                           std::int32_t* lines);                                 \
    std::int32_t PREFIX##_StartScan(void* handle);                                               \
    std::int32_t PREFIX##_AbortScan(void* handle);                                               \
    std::int32_t PREFIX##_ReadScanData(void* handle, unsigned char* buffer, std::int32_t size,  \
                                       std::int32_t* delivered);                                 \
    std::int32_t PREFIX##_SetScanParameterAdj(void* handle, void* block1, void* block2,         \
                                              void* block3, std::int32_t a, std::int32_t b,     \
                                              std::int32_t c, std::int32_t d);                   \
    std::int32_t PREFIX##_GetNextPushStatus(void* handle);                                       \
    std::int32_t PREFIX##_GetCurScanLineNum(void* handle, std::int32_t* line);                  \
    std::int32_t PREFIX##_GetCurTransferSize(void* handle, std::int32_t* bytes);                \
    std::int32_t PREFIX##_SetCallBackFun(void* handle, ScanDrvNotifyProc proc, void* context);

BRELVIN_BACKEND_ENTRY_POINTS(SimDrv)
BRELVIN_BACKEND_ENTRY_POINTS(SaneDrv)

}  // namespace brelvin::drivers
