#include "scan/scan_utility.h"

#include "app/product_config.h"
#include "platform/debug_output.h"

namespace brelvin {

std::string GetVORNPath() {
    const std::string prefix = ReadProductIniString(kTwainSection, kKeyFilePrefix);
    CheckPlatformCPrefix(prefix);
    std::string path = GetPackageFilePath("vorn.so");
    platform::DebugOutput("VORNPath:");
    platform::DebugOutput(path);
    return path;
}

std::int32_t CScanUtility::InitDriver() {
    GetVORNPath();
    return 0;
}

bool CScanUtility::StartScanThread(ScanRequest* /*request*/) {
    platform::DebugOutput("StartScanThread: the scan engine is not part of this build; no scan");
    return false;
}

void CScanUtility::WaitForScanThread() {}

}  // namespace brelvin
