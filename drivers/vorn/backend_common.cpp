// The entry points that backends without adjustment blocks, transfer sizes
// or notifications share; compiled into the driver library and into its
// network scanners' module alike.
#include <cstdint>

#include "driver_backends.h"

namespace brelvin::drivers {
namespace {

constexpr std::int32_t kFailure = -1;

}  // namespace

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

}  // namespace brelvin::drivers
