// The exported entry points of the package's default scanner driver library
// ("<prefix>vorn.so"). A "sim" device path opens the simulated device, a
// "wsd:" path a network scanner; any other path is taken as a SANE device
// name (see `scanimage -L`).
#include <atomic>
#include <cstring>
#include <utility>

#include "driver_backends.h"
#include "platform/exception_barrier.h"
#include "wsd/device_path.h"

#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

namespace brelvin::drivers {
namespace {

std::atomic<std::int32_t> g_back_rotation{0};

// A device's handle names its backend.
const BackendFunctions& BackendOf(void* handle) {
    if (handle != nullptr) {
        switch (*static_cast<const BackendKind*>(handle)) {
            case BackendKind::kSane:
                return SaneBackend();
            case BackendKind::kWsd:
                return WsdBackend();
            case BackendKind::kSimulated:
                break;
        }
    }
    return SimulatedBackend();
}

// A path names its backend: "sim" and "sim:..." the simulated device,
// "wsd:..." a network scanner, any other path a SANE device.
const BackendFunctions& BackendFor(const char* device_path) {
    if (IsSimulatedDevicePath(device_path)) {
        return SimulatedBackend();
    }
    if (device_path != nullptr && brelvin::wsd::IsWsdDevicePath(device_path)) {
        return WsdBackend();
    }
    return SaneBackend();
}

// No exception leaves an entry point: the caller sees the driver's
// failure code instead.
constexpr std::int32_t kFailure = -1;

template <typename Call>
std::int32_t Guarded(const char* entry, Call&& call) noexcept {
    return brelvin::platform::CatchAll(entry, kFailure, std::forward<Call>(call));
}

}  // namespace

std::int32_t BackRotation() {
    return g_back_rotation.load();
}

std::int32_t NoAdjustment(void* handle, void*, void*, void*, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t) {
    return handle != nullptr ? 0 : kFailure;
}

std::int32_t NoTransferSize(void* handle, std::int32_t* bytes) {
    if (handle == nullptr || bytes == nullptr) {
        return kFailure;
    }
    *bytes = 0;
    return 0;
}

std::int32_t NoNotifications(void* handle, ScanDrvNotifyProc, void*) {
    return handle != nullptr ? 0 : kFailure;
}

bool IsSimulatedDevicePath(const char* path) {
    return path != nullptr && (std::strcmp(path, "sim") == 0 || std::strncmp(path, "sim:", 4) == 0);
}

}  // namespace brelvin::drivers

using namespace brelvin::drivers;

VORN_EXPORT int32_t ScanDrv_Open(const char* device_path, void** handle) {
    return Guarded("ScanDrv_Open",
                   [&] { return BackendFor(device_path).open(device_path, handle); });
}

VORN_EXPORT int32_t ScanDrv_Open_C(const char* device_path, void** handle) {
    return Guarded("ScanDrv_Open_C",
                   [&] { return BackendFor(device_path).open_c(device_path, handle); });
}

VORN_EXPORT int32_t ScanDrv_Close(void* handle) {
    return Guarded("ScanDrv_Close", [&] { return BackendOf(handle).close(handle); });
}

VORN_EXPORT int32_t ScanDrv_SetScanParameter(void* handle, int32_t x_dpi, int32_t y_dpi,
                                             int32_t color_mode, int32_t left, int32_t top,
                                             int32_t right, int32_t bottom, int32_t level,
                                             int32_t source) {
    return Guarded("ScanDrv_SetScanParameter", [&] {
        return BackendOf(handle).set_scan_parameter(handle, x_dpi, y_dpi, color_mode, left, top,
                                                    right, bottom, level, source);
    });
}

VORN_EXPORT int32_t ScanDrv_GetScanParameter(void* handle, int32_t* pixels_per_line,
                                             int32_t* lines) {
    return Guarded("ScanDrv_GetScanParameter", [&] {
        return BackendOf(handle).get_scan_parameter(handle, pixels_per_line, lines);
    });
}

VORN_EXPORT int32_t ScanDrv_StartScan(void* handle) {
    return Guarded("ScanDrv_StartScan", [&] { return BackendOf(handle).start_scan(handle); });
}

VORN_EXPORT int32_t ScanDrv_AbortScan(void* handle) {
    return Guarded("ScanDrv_AbortScan", [&] { return BackendOf(handle).abort_scan(handle); });
}

VORN_EXPORT int32_t ScanDrv_ReadScanData(void* handle, unsigned char* buffer, int32_t size,
                                         int32_t* delivered) {
    return Guarded("ScanDrv_ReadScanData", [&] {
        return BackendOf(handle).read_scan_data(handle, buffer, size, delivered);
    });
}

VORN_EXPORT int32_t ScanDrv_SetScanParameterAdj(void* handle, void* block1, void* block2,
                                                void* block3, int32_t a, int32_t b, int32_t c,
                                                int32_t d) {
    return Guarded("ScanDrv_SetScanParameterAdj", [&] {
        return BackendOf(handle).set_scan_parameter_adj(handle, block1, block2, block3, a, b, c, d);
    });
}

VORN_EXPORT int32_t ScanDrv_GetNextPushStatus(void* handle) {
    return Guarded("ScanDrv_GetNextPushStatus",
                   [&] { return BackendOf(handle).get_next_push_status(handle); });
}

VORN_EXPORT int32_t ScanDrv_GetCurScanLineNum(void* handle, int32_t* line) {
    return Guarded("ScanDrv_GetCurScanLineNum",
                   [&] { return BackendOf(handle).get_cur_scan_line_num(handle, line); });
}

#ifndef BRELVIN_SIM_WITHOUT_TRANSFER_SIZE
VORN_EXPORT int32_t ScanDrv_GetCurTransferSize(void* handle, int32_t* bytes) {
    return Guarded("ScanDrv_GetCurTransferSize",
                   [&] { return BackendOf(handle).get_cur_transfer_size(handle, bytes); });
}
#endif

#ifndef BRELVIN_SIM_WITHOUT_NOTIFICATIONS
VORN_EXPORT int32_t ScanDrv_SetCallBackFun(void* handle, ScanDrvNotifyProc proc, void* context) {
    return Guarded("ScanDrv_SetCallBackFun",
                   [&] { return BackendOf(handle).set_call_back_fun(handle, proc, context); });
}

VORN_EXPORT int32_t ScanDrv_SetBackRotation(int32_t back_rotation) {
    g_back_rotation = back_rotation;
    return 0;
}
#endif
