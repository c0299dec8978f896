// Device-event launch and handler registration. These modes need the
// still-image event service stand-in and the package's registration library,
// which this build does not ship yet; each mode says so on the debug output
// and does nothing.
#pragma once

namespace brelvin {

class CBrelvinApp;

int RunInstall();
int RunUninstall();
int RunStiEventScan(CBrelvinApp& app);

}  // namespace brelvin
