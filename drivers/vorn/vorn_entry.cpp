// The exported entry points of the package's default scanner driver library
// ("<prefix>vorn.so"). A "sim" device path opens the simulated device, a
// "wsd:" path a network scanner; any other path is taken as a SANE device
// name (see `scanimage -L`).
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "driver_backends.h"
#include "platform/exception_barrier.h"

#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

namespace brelvin::drivers {
namespace {

std::atomic<std::int32_t> g_back_rotation{0};

// A device's handle names its backend (a network scanner's handle exists
// only once its module is loaded).
const BackendFunctions& BackendOf(void* handle) {
    if (handle != nullptr) {
        switch (*static_cast<const BackendKind*>(handle)) {
            case BackendKind::kSane:
                return SaneBackend();
            case BackendKind::kWsd:
                return *WsdBackend();
            case BackendKind::kSimulated:
                break;
        }
    }
    return SimulatedBackend();
}

std::int32_t NoNetworkBackend(const char*, void**) {
    std::fprintf(stderr, "wsd: the network scanners' module of the driver cannot be loaded\n");
    return 3;  // the device cannot be reached
}

// Opening fails, so no handle of this table ever exists.
constexpr BackendFunctions kWithoutNetwork{
    NoNetworkBackend, NoNetworkBackend, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,          nullptr,          nullptr, nullptr, nullptr, nullptr, nullptr};

// A path names its backend: "sim" and "sim:..." the simulated device,
// "wsd:..." a network scanner, any other path a SANE device.
const BackendFunctions& BackendFor(const char* device_path) {
    if (IsSimulatedDevicePath(device_path)) {
        return SimulatedBackend();
    }
    if (device_path != nullptr && std::strncmp(device_path, "wsd:", 4) == 0) {
        const BackendFunctions* network = WsdBackend();
        return network != nullptr ? *network : kWithoutNetwork;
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

const BackendFunctions* WsdBackend() {
    // Loaded once, on the first "wsd:" path, and kept for the process.
    static const BackendFunctions* const kLoaded = []() -> const BackendFunctions* {
        Dl_info self{};
        if (::dladdr(reinterpret_cast<void*>(&NoNetworkBackend), &self) == 0 ||
            self.dli_fname == nullptr) {
            return nullptr;
        }
        std::string path = self.dli_fname;
        const std::string suffix = ".so";
        if (path.size() < suffix.size() || path.compare(path.size() - 3, 3, suffix) != 0) {
            return nullptr;
        }
        path.insert(path.size() - 3, "-wsd");
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            std::fprintf(stderr, "wsd: %s\n", ::dlerror());
            return nullptr;
        }
        const auto entry = reinterpret_cast<WsdBackendEntry>(::dlsym(module, kWsdBackendEntry));
        return entry != nullptr ? entry() : nullptr;
    }();
    return kLoaded;
}

std::int32_t BackRotation() {
    return g_back_rotation.load();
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

VORN_EXPORT int32_t ScanDrv_GetPageFile(void* handle, const unsigned char** bytes, int32_t* size,
                                        int32_t* format) {
    return Guarded("ScanDrv_GetPageFile", [&] {
        const BackendFunctions& backend = BackendOf(handle);
        return backend.get_page_file != nullptr ? backend.get_page_file(handle, bytes, size, format)
                                                : SCANDRV_RESULT_FAILED;
    });
}

VORN_EXPORT int32_t ScanDrv_ListDevices(ScanDrvDeviceFound found, void* context) {
    return Guarded("ScanDrv_ListDevices", [&] {
        if (found == nullptr) {
            return kFailure;
        }
        found(context, "sim", "Brelvin simulated scanner (no hardware; see 'man brelvin')");
        // Network scanners are the program's to list: their module is not
        // loaded for this.
        return ListSaneDevices(found, context);
    });
}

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
