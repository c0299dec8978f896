// The push-scan launch: from the device path and push command to a running
// scan thread. Shared by the "-PUSH_PARAM" command line and the device-event
// launch.
#pragma once

#include <string_view>

#include "app/push_command.h"
#include "scan/scan_request.h"

namespace brelvin {

class CBrelvinApp;

// Fills the request and the job fields from the settings file and the
// command, then starts the scan thread. True when the thread runs; the caller
// then waits for it. A missing save folder is reported to the user (-51); a
// device path that does not fit the request's 259 bytes is refused.
bool DecodePushCommand(std::string_view device_path, CBrelvinApp& app, PushCommand& command);

// "-PUSH_PARAM <device path> <codes>": builds the command from the code
// characters, loads the driver, decodes and scans, waiting for the job to
// end. Returns 1.
int RunPushParamScan(std::string_view device_path, CBrelvinApp& app, std::string_view codes);

}  // namespace brelvin
