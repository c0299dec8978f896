// The exported entry points of the package's default scanner driver library
// ("<prefix>vorn.so"). A "sim" device path opens the simulated device; any
// other path is taken as a SANE device name (see `scanimage -L`).
#include <atomic>
#include <cstring>

#include "driver_backends.h"

#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

namespace brelvin::drivers {
namespace {

std::atomic<std::int32_t> g_back_rotation{0};

bool IsSane(void* handle) {
    return handle != nullptr && *static_cast<const BackendKind*>(handle) == BackendKind::kSane;
}

}  // namespace

std::int32_t BackRotation() { return g_back_rotation.load(); }

bool IsSimulatedDevicePath(const char* path) {
    return path != nullptr && (std::strcmp(path, "sim") == 0 || std::strncmp(path, "sim:", 4) == 0);
}

}  // namespace brelvin::drivers

using namespace brelvin::drivers;

// Dispatches a call on the device's backend.
#define DISPATCH(NAME, ...) \
    return IsSane(handle) ? SaneDrv_##NAME(handle, __VA_ARGS__) : SimDrv_##NAME(handle, __VA_ARGS__)
#define DISPATCH0(NAME) return IsSane(handle) ? SaneDrv_##NAME(handle) : SimDrv_##NAME(handle)

VORN_EXPORT int32_t ScanDrv_Open(const char* device_path, void** handle) {
    return IsSimulatedDevicePath(device_path) ? SimDrv_Open(device_path, handle)
                                              : SaneDrv_Open(device_path, handle);
}

VORN_EXPORT int32_t ScanDrv_Open_C(const char* device_path, void** handle) {
    return IsSimulatedDevicePath(device_path) ? SimDrv_Open_C(device_path, handle)
                                              : SaneDrv_Open_C(device_path, handle);
}

VORN_EXPORT int32_t ScanDrv_Close(void* handle) { DISPATCH0(Close); }

VORN_EXPORT int32_t ScanDrv_SetScanParameter(void* handle, int32_t x_dpi, int32_t y_dpi,
                                             int32_t color_mode, int32_t left, int32_t top,
                                             int32_t right, int32_t bottom, int32_t level,
                                             int32_t source) {
    DISPATCH(SetScanParameter, x_dpi, y_dpi, color_mode, left, top, right, bottom, level, source);
}

VORN_EXPORT int32_t ScanDrv_GetScanParameter(void* handle, int32_t* pixels_per_line,
                                             int32_t* lines) {
    DISPATCH(GetScanParameter, pixels_per_line, lines);
}

VORN_EXPORT int32_t ScanDrv_StartScan(void* handle) { DISPATCH0(StartScan); }

VORN_EXPORT int32_t ScanDrv_AbortScan(void* handle) { DISPATCH0(AbortScan); }

VORN_EXPORT int32_t ScanDrv_ReadScanData(void* handle, unsigned char* buffer, int32_t size,
                                         int32_t* delivered) {
    DISPATCH(ReadScanData, buffer, size, delivered);
}

VORN_EXPORT int32_t ScanDrv_SetScanParameterAdj(void* handle, void* block1, void* block2,
                                                void* block3, int32_t a, int32_t b, int32_t c,
                                                int32_t d) {
    DISPATCH(SetScanParameterAdj, block1, block2, block3, a, b, c, d);
}

VORN_EXPORT int32_t ScanDrv_GetNextPushStatus(void* handle) { DISPATCH0(GetNextPushStatus); }

VORN_EXPORT int32_t ScanDrv_GetCurScanLineNum(void* handle, int32_t* line) {
    DISPATCH(GetCurScanLineNum, line);
}

#ifndef BRELVIN_SIM_WITHOUT_TRANSFER_SIZE
VORN_EXPORT int32_t ScanDrv_GetCurTransferSize(void* handle, int32_t* bytes) {
    DISPATCH(GetCurTransferSize, bytes);
}
#endif

#ifndef BRELVIN_SIM_WITHOUT_NOTIFICATIONS
VORN_EXPORT int32_t ScanDrv_SetCallBackFun(void* handle, ScanDrvNotifyProc proc, void* context) {
    DISPATCH(SetCallBackFun, proc, context);
}

VORN_EXPORT int32_t ScanDrv_SetBackRotation(int32_t back_rotation) {
    g_back_rotation = back_rotation;
    return 0;
}
#endif
