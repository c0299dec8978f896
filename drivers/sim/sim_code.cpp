/*
 * Locates the shared library this code was loaded from, opens the code module beside it for a
 * single call and closes it again. The module writes into a buffer owned here, so the result
 * outlives the unloading. A failed step returns an empty code and fills `error`, which must not be
 * null.
 */
#include "sim_code.h"

#include <dlfcn.h>

namespace brelvin::sim {
namespace {

// The largest QR code (version 40) is 177 modules a side.
constexpr std::int32_t kLargestCode = 177;

}  // namespace

QrCode MakeQrCode(const std::string& text, std::string* error) {
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&MakeQrCode), &self) == 0 || self.dli_fname == nullptr) {
        *error = "the driver cannot find its own folder";
        return {};
    }
    std::string path = self.dli_fname;
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".so") != 0) {
        *error = "the driver is not a .so: " + path;
        return {};
    }
    path.insert(path.size() - 3, "-code");
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        *error = std::string("coded sheets need ") + ::dlerror();
        return {};
    }
    const auto entry = reinterpret_cast<QrCodeEntry>(::dlsym(module, kCodeModuleEntry));
    QrCode code;
    // Sized for the largest code, 177 x 177 = 31329 bytes, as the real size is not yet known. Rows
    // come back packed, so the later cut to, say, 21 x 21 = 441 loses nothing.
    code.modules.resize(static_cast<std::size_t>(kLargestCode) * kLargestCode);
    code.size = entry != nullptr ? entry(text.c_str(), code.modules.data(),
                                         static_cast<std::int32_t>(code.modules.size()))
                                 : 0;
    ::dlclose(module);
    if (code.size == 0) {
        *error = "no QR code could be made of " + text;
        return {};
    }
    code.modules.resize(static_cast<std::size_t>(code.size) * static_cast<std::size_t>(code.size));
    return code;
}

}  // namespace brelvin::sim
