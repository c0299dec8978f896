// Device-event launch and handler registration.
//
//   RunStiEventScan  the still-image service started Brelvin for a device's
//                    scan event ("/StiDevice:<name>"): read the push command
//                    from the event data and the device path, then scan.
//   RunInstall       -INS: the registration library adds Brelvin as the
//                    handler of the devices' scan events.
//   RunUninstall     -UNI: it removes Brelvin again.
#pragma once

namespace brelvin {

class CBrelvinApp;

// The service library's file name in the package folder.
inline constexpr const char* kStiLibraryName = "sti.so";

// 1 when the service was reached, 0 when it is missing or the event data has
// the wrong length.
int RunStiEventScan(CBrelvinApp& app);

// The registration entry's result: true when it succeeded, or when there is
// no registration library or entry (nothing to do). A failure has been
// explained on standard error by the library, and the program then ends with
// status 1: a registration that did not happen must not look like one.
bool RunInstall();
bool RunUninstall();

}  // namespace brelvin
