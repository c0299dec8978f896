// The scan job runner. It loads the scanner driver library at start-up and
// runs one push-scan job on a thread of its own.
#pragma once

#include <cstdint>
#include <string>

namespace brelvin {

struct ScanRequest;

// Path of the scanner driver library, "<package dir><File Prefix>vorn.so",
// with its debug lines.
std::string GetVORNPath();

class CScanUtility {
public:
    CScanUtility() = default;
    CScanUtility(const CScanUtility&) = delete;
    CScanUtility& operator=(const CScanUtility&) = delete;

    // Finds the driver library. A failure shows up later, when the job opens
    // the device.
    std::int32_t InitDriver();

    // Starts the job on its own thread; true when the thread runs.
    bool StartScanThread(ScanRequest* request);

    // Blocks until the scan thread has ended.
    void WaitForScanThread();
};

}  // namespace brelvin
