// A press handed to the device-event path: the event tool records the push
// command and the device path under a device name of the press's own and
// starts the registered handler (Brelvin), as a device's own event would.
// The button receiver and the network receiver both start their scans so.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "config/model_flags.h"

namespace brelvin {

// Starts "brelvin-sti-event --wait <device name> <event data> <device
// path>" with the push command built from `codes` (seven bytes, or eight on
// the C platform, whose mode byte is the seventh code or, when the codes
// have none, the multi-page code), and `environment` ("NAME=VALUE") added
// to this process's. The child's id, or -1.
pid_t LaunchDeviceEvent(const std::string& device_name, std::string codes,
                        const std::string& device_path, const ModelFlags& flags,
                        const std::vector<std::string>& environment = {});

// Removes what the event tool recorded for `device_name` once its scan ended.
void ForgetDeviceEvent(const std::string& device_name);

}  // namespace brelvin
