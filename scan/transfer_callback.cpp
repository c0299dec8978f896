#include "scan/transfer_callback.h"

#include <string>

#include "app/resource_library.h"
#include "brelvin_resource_ids.h"
#include "platform/debug_output.h"
#include "ui/user_interface.h"

namespace brelvin {

std::uint32_t ErrorMessageStringId(std::int32_t code) {
    switch (code) {
        case SCAN_RESULT_NO_OUTPUT_FILE: return IDS_CANNOT_CREATE_FILE;
        case SCAN_RESULT_DISK_FULL: return IDS_SAVE_FAILED;
        case SCAN_RESULT_NO_FOLDER: return IDS_FOLDER_INVALID;
        case 2: return 0;
        case 3: return IDS_DEVICE_ERROR;
        case 6: return IDS_DRIVER_ERROR_6;
        case 7: return IDS_DRIVER_ERROR_7;
        case 8: return IDS_DRIVER_ERROR_8;
        default: return IDS_SCAN_FAILED;  // 12 and every other code
    }
}

void CTransferCallbackEx::SetUserInterface(UserInterface* ui, const ResourceLibrary* resources) {
    ui_ = ui;
    resources_ = resources;
}

std::int32_t CTransferCallbackEx::TransferCallback(std::int32_t /*reserved*/, TransferData* data) {
    if (data == nullptr) {
        return SCAN_RESULT_FAILED;
    }
    if (data->lMessage == TRANSFER_MSG_PROGRESS && data->lStatus != 0 && data->lStatus != 1 &&
        data->lStatus < 200) {
        ShowErrorMessage(data->lStatus);
    }
    return data->lStatus;
}

void CTransferCallbackEx::ShowErrorMessage(std::int32_t code) {
    platform::DebugOutput("ErrorCode:" + std::to_string(code));
    const std::uint32_t id = ErrorMessageStringId(code);
    if (id == 0 || ui_ == nullptr) {
        return;
    }
    ui_->ShowErrorMessage(resources_ != nullptr ? resources_->String(id) : std::string());
}

}  // namespace brelvin
