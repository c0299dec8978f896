#include "app/device_event.h"

#include "platform/debug_output.h"

namespace brelvin {

int RunInstall() {
    platform::DebugOutput("RunInstall: device-event registration is not part of this build");
    return 0;
}

int RunUninstall() {
    platform::DebugOutput("RunUninstall: device-event registration is not part of this build");
    return 0;
}

int RunStiEventScan(CBrelvinApp& /*app*/) {
    platform::DebugOutput("RunStiEventScan: device-event launch is not part of this build; no scan");
    return 0;
}

}  // namespace brelvin
