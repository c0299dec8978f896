// The program's answers to the scanners window (scan/scanners_port.h): the
// receiver's state file from the runtime folder, and its user service
// through systemctl --user.
#pragma once

#include "scan/scanners_port.h"

namespace brelvin {

// The user service that runs the receiver (packaging/).
inline constexpr const char* kReceiverUnit = "brelvin-network-scanners.service";

class ConfiguredScannersServices : public ScannersServices {
  public:
    ReceiverState LoadReceiverState() override;
    ServiceState LoadServiceState() override;
    std::string StartReceiver() override;
    std::string StopReceiver() override;
};

// The process a state file names ("pid": N), or 0.
long ReceiverPid(const std::string& json);

}  // namespace brelvin
