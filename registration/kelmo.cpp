// The registration library ("<prefix>Kelmo.so"): adds Brelvin as the handler
// of the devices' scan events, and removes it. The handler is the program
// that calls these functions (brelvin -INS), at its place in its package
// folder.
//
// Registering also sets up what a press of a real device's button needs on
// Linux: Brelvin's actions for the button daemon (scanbd), the units that
// start a scan in the registered user's session, and that user's spool
// folder (button/button_setup.h). What goes wrong is said on standard
// error, and the entry point then fails.
//
//   int32_t DllRegisterServer(void);    0 on success, negative on failure
//   int32_t DllUnregisterServer(void);
#include <cstdint>
#include <cstdio>
#include <string>

#include "button/button_setup.h"
#include "platform/exception_barrier.h"
#include "platform/module_path.h"
#include "sti_store.h"

namespace {

constexpr const char* kHandlerName = "Brelvin";

int32_t Report(const brelvin::button::SetupResult& result) {
    for (const auto& note : result.notes) {
        std::fprintf(stderr, "brelvin: %s\n", note.c_str());
    }
    if (!result.ok) {
        std::fprintf(stderr, "brelvin: %s\n", result.error.c_str());
        return -1;
    }
    return 0;
}

int32_t RegisterHandler() {
    const std::string program = brelvin::platform::ModuleFilePath();
    std::string error;
    if (program.empty() || !brelvin::sti::SetHandler(kHandlerName, program, &error)) {
        std::fprintf(stderr, "brelvin: %s (registering needs root: sudo brelvin -INS)\n",
                     error.c_str());
        return -1;
    }
    const auto user = brelvin::button::RegisteringUser();
    const int32_t result = Report(brelvin::button::InstallButtonSupport(
        brelvin::button::DefaultButtonPaths(), brelvin::platform::ModuleDirectory(), user));
    if (result == 0 && user) {
        std::fprintf(stderr, "brelvin: scans from the device's button go to %s\n", user->c_str());
    }
    return result;
}

int32_t UnregisterHandler() {
    std::string error;
    if (!brelvin::sti::RemoveHandler(kHandlerName, &error)) {
        std::fprintf(stderr, "brelvin: %s (removing needs root: sudo brelvin -UNI)\n",
                     error.c_str());
        return -1;
    }
    return Report(brelvin::button::RemoveButtonSupport(brelvin::button::DefaultButtonPaths()));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer(void) {
    return brelvin::platform::CatchAll("DllRegisterServer", -1, RegisterHandler);
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer(void) {
    return brelvin::platform::CatchAll("DllUnregisterServer", -1, UnregisterHandler);
}
