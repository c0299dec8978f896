// What a receiver tells the job a press starts, through the job's
// environment (the press goes through the device-event path, which starts
// the job as a process of its own): which destination or button, on which
// device. A scan started at the computer has neither.
#pragma once

namespace brelvin {

inline constexpr const char* kDestinationVariable = "BRELVIN_DESTINATION";
inline constexpr const char* kDeviceNameVariable = "BRELVIN_DEVICE_NAME";

}  // namespace brelvin
