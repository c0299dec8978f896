// The registration library ("<prefix>Kelmo.so"): adds Brelvin as the handler
// of the devices' scan events in the still-image service's store, and removes
// it. The handler is the program that calls these functions (brelvin -INS),
// at its place in its package folder.
//
//   int32_t DllRegisterServer(void);    0 on success, negative on failure
//   int32_t DllUnregisterServer(void);
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/exception_barrier.h"
#include "platform/module_path.h"
#include "sti_store.h"

namespace {

constexpr const char* kHandlerName = "Brelvin";

int32_t RegisterHandler() {
    const std::string program = brelvin::platform::ModuleFilePath();
    std::string error;
    if (program.empty() || !brelvin::sti::SetHandler(kHandlerName, program, &error)) {
        std::fprintf(stderr, "registration: %s\n", error.c_str());
        return -1;
    }
    return 0;
}

int32_t UnregisterHandler() {
    std::string error;
    if (!brelvin::sti::RemoveHandler(kHandlerName, &error)) {
        std::fprintf(stderr, "registration: %s\n", error.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer(void) {
    return brelvin::platform::CatchAll("DllRegisterServer", -1, RegisterHandler);
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer(void) {
    return brelvin::platform::CatchAll("DllUnregisterServer", -1, UnregisterHandler);
}
