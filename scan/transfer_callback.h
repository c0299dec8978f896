// The interface between the scan job and what happens to its pages: the
// runner sends numbered messages with a small record, and the callback
// answers with a result code. CTransferCallbackEx adds the user-facing base
// behaviour: error messages by code.
#pragma once

#include <cstdint>

namespace brelvin {

class ResourceLibrary;
class UserInterface;

// Result codes of the scan and output paths.
enum ScanResult : std::int32_t {
    SCAN_RESULT_OK = 0,
    SCAN_RESULT_FAILED = -1,
    SCAN_RESULT_DRIVER_UNUSABLE = -3,
    SCAN_RESULT_NO_STREAM = -40,
    SCAN_RESULT_NO_REQUEST = -41,
    SCAN_RESULT_NO_FOLDER = -51,
    SCAN_RESULT_DISK_FULL = -54,
    SCAN_RESULT_NO_OUTPUT_FILE = -55,
    SCAN_RESULT_PAGE_DONE = 201,
    SCAN_RESULT_CANCELLED = 202,
};

enum TransferMessage : std::int32_t {
    TRANSFER_MSG_PROGRESS = 0,
    TRANSFER_MSG_END_OF_STREAM = 1,
    TRANSFER_MSG_END_OF_TRANSFER = 2,
    TRANSFER_MSG_THREAD_EXIT = 3,
    TRANSFER_MSG_PAGE_START = 5,
    TRANSFER_MSG_DUPLEX_WAIT = 6,
    TRANSFER_MSG_DUPLEX_DONE = 7,
};

struct TransferData {
    std::int32_t lMessage = 0;
    std::int32_t lPercentComplete = 0;    // 0..100 of the current page's lines
    std::uint32_t ulTransferredBytes = 0;  // pixel bytes of the page so far
    std::int32_t lStatus = 0;              // status or error code; 0 = none
};

class CTransferCallback {
public:
    virtual ~CTransferCallback() = default;
    virtual std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) = 0;
};

// The resource string shown for an error code, or 0 for a code that shows
// no message (2: the device reported the job cancelled).
std::uint32_t ErrorMessageStringId(std::int32_t code);

class CTransferCallbackEx : public CTransferCallback {
public:
    CTransferCallbackEx() = default;
    ~CTransferCallbackEx() override = default;

    // Where messages are shown. Both must outlive every call below.
    void SetUserInterface(UserInterface* ui, const ResourceLibrary* resources);

    std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) override;

    // Logs the code and shows its message (none for code 2). Modal on the
    // calling thread.
    void ShowErrorMessage(std::int32_t code);

private:
    UserInterface* ui_ = nullptr;
    const ResourceLibrary* resources_ = nullptr;
};

}  // namespace brelvin
