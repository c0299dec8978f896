#include "scan/transfer_callback.h"

#include <new>
#include <string>

#include "brelvin_resource_ids.h"
#include "brelvin_scandrv.h"
#include "config/resource_library.h"
#include "platform/debug_output.h"
#include "scan/manual_duplex.h"
#include "scan/page_stream.h"
#include "scan/progress_dialog.h"
#include "scan/user_interface.h"

namespace brelvin {

std::uint32_t ErrorMessageStringId(std::int32_t code) {
    switch (code) {
        case SCAN_RESULT_NO_OUTPUT_FILE:
            return IDS_CANNOT_CREATE_FILE;
        case SCAN_RESULT_DISK_FULL:
            return IDS_SAVE_FAILED;
        case SCAN_RESULT_NO_FOLDER:
            return IDS_FOLDER_INVALID;
        case SCANDRV_RESULT_CANCELLED:
            return 0;
        case SCANDRV_RESULT_NO_DEVICE:
            return IDS_DEVICE_ERROR;
        case SCANDRV_RESULT_JAMMED:
            return IDS_DRIVER_ERROR_6;
        case SCANDRV_RESULT_COVER_OPEN:
            return IDS_DRIVER_ERROR_7;
        case SCANDRV_RESULT_NO_PAPER:
            return IDS_DRIVER_ERROR_8;
        default:
            return IDS_SCAN_FAILED;  // SCANDRV_RESULT_FAILED and every other code
    }
}

std::string FormatProgressText(const std::string& text, std::int32_t percent) {
    const std::string number = std::to_string(percent);
    std::string out;
    for (const char c : text) {
        if (c == '0') {
            out += number;
        } else {
            out += c;
        }
    }
    return out;
}

CTransferCallbackEx::CTransferCallbackEx() = default;

CTransferCallbackEx::~CTransferCallbackEx() {
    if (m_pProgressDlg != nullptr) {
        platform::DebugOutput("Release Dialog 2");
        CloseProgressDialog();
    }
}

void CTransferCallbackEx::SetUserInterface(UserInterface* ui, const ResourceLibrary* resources) {
    // A progress window draws on the interface it was made with.
    if (ui != ui_ && m_pProgressDlg != nullptr) {
        CloseProgressDialog();
    }
    ui_ = ui;
    resources_ = resources;
}

void CTransferCallbackEx::SetProgressOptions(std::string title, std::function<void()> abort_scan) {
    progress_title_ = std::move(title);
    abort_scan_ = std::move(abort_scan);
}

void CTransferCallbackEx::SetJobModel(ModelFlags flags, bool document_job) {
    flags_ = flags;
    document_job_ = document_job;
}

void CTransferCallbackEx::CreateProgressDialog() {
    auto* dialog = new (std::nothrow) CProgressDlg(ProgressContext{
        ui_, resources_, progress_title_, abort_scan_, flags_, document_job_, &duplex_prompt_});
    if (dialog != nullptr) {
        dialog->AddRef();
    }
    m_pProgressDlg = dialog;
}

void CTransferCallbackEx::CloseProgressDialog() {
    if (m_pProgressDlg != nullptr) {
        CProgressDlg* dialog = m_pProgressDlg;
        m_pProgressDlg = nullptr;
        dialog->Release();
    }
}

std::int32_t CTransferCallbackEx::GetPageStream(std::int32_t /*reserved*/, PageStream** stream) {
    if (stream == nullptr) {
        return SCAN_RESULT_NO_STREAM;
    }
    // One stream serves every page of the job, two when a page is held
    // while the next one is read: their memory is kept.
    auto& storage = stream_storage_[0] != nullptr && stream_storage_[0].get() == held_stream_
                        ? stream_storage_[1]
                        : stream_storage_[0];
    if (!storage) {
        storage.reset(new (std::nothrow) PageStream);
        if (!storage) {
            m_pStream = nullptr;
            *stream = nullptr;
            return SCAN_RESULT_NO_STREAM;
        }
    }
    storage->Reset();
    m_pStream = storage.get();
    *stream = m_pStream;
    if (m_pProgressDlg == nullptr) {
        CreateProgressDialog();
    }
    return SCAN_RESULT_OK;
}

PageStream* CTransferCallbackEx::HoldCurrentPageStream() {
    held_stream_ = m_pStream;
    return m_pStream;
}

void CTransferCallbackEx::ReleasePageStream(const PageStream* stream) {
    if (stream == held_stream_) {
        held_stream_ = nullptr;
    }
}

std::int32_t CTransferCallbackEx::TransferCallback(std::int32_t /*reserved*/, TransferData* data) {
    if (data == nullptr) {
        return SCAN_RESULT_FAILED;
    }
    switch (data->lMessage) {
        case TRANSFER_MSG_PROGRESS: {
            const std::int32_t code = data->lStatus;
            cancelled_ = cancelled_ || code == SCAN_RESULT_CANCELLED;
            if (code != 0 && code != 1 && code < 200) {
                if (m_pProgressDlg != nullptr) {
                    platform::DebugOutput("Release Dialog 1");
                    CloseProgressDialog();
                }
                ShowErrorMessage(code);
            } else {
                UpdateProgress(data->lPercentComplete);
            }
            break;
        }
        case TRANSFER_MSG_END_OF_STREAM:
            if (m_pProgressDlg != nullptr) {
                platform::DebugOutput("Release Dialog 2.2");
                CloseProgressDialog();
            }
            break;
        case TRANSFER_MSG_END_OF_TRANSFER:
            platform::DebugOutput(
                "CTransferCallbackEx::TransferCallback TRANSFER_MSG_END_OF_TRANSFER");
            if (m_pProgressDlg != nullptr) {
                platform::DebugOutput("Release Dialog 3");
                CloseProgressDialog();
            }
            break;
        case TRANSFER_MSG_PAGE_START:
            if (m_pProgressDlg == nullptr) {
                CreateProgressDialog();
            }
            StartPage();
            break;
        case TRANSFER_MSG_DUPLEX_WAIT:
            if (m_pProgressDlg != nullptr) {
                ShowManualDuplexDlg(duplex_prompt_, ui_);
            }
            break;
        case TRANSFER_MSG_DUPLEX_DONE:
            if (m_pProgressDlg != nullptr) {
                HideManualDuplexDlg(duplex_prompt_);
            }
            break;
        default:
            break;  // 3, 4 and unknown messages
    }
    if (m_pProgressDlg != nullptr && m_pProgressDlg->Cancelled() != 0) {
        cancelled_ = true;
        return SCAN_RESULT_CANCELLED;
    }
    return data->lStatus;
}

void CTransferCallbackEx::ShowErrorMessage(std::int32_t code) {
    platform::DebugOutput("ErrorCode:" + std::to_string(code));
    if (m_pProgressDlg != nullptr) {
        platform::DebugOutput("Release Dialog 4");
        CloseProgressDialog();
    }
    const std::uint32_t own_id = ErrorMessageStringId(code);
    const std::uint32_t id = own_id != 0 && note_message_id_ != 0 ? note_message_id_ : own_id;
    std::string detail = std::move(note_detail_);
    note_message_id_ = 0;
    note_detail_.clear();
    if (id == 0) {
        cancelled_ = cancelled_ || code == SCANDRV_RESULT_CANCELLED;  // on the device
        return;
    }
    error_shown_ = true;
    std::string text = resources_ != nullptr ? resources_->String(id) : std::string();
    if (!detail.empty()) {
        text += "\n\n" + detail;
    }
    error_text_ = text;
    if (error_listener_) {
        error_listener_(text);
    }
    if (ui_ == nullptr) {
        return;
    }
    ui_->ShowErrorMessage(text);
}

void CTransferCallbackEx::SetErrorNote(std::uint32_t message_id, std::string detail) {
    note_message_id_ = message_id;
    note_detail_ = std::move(detail);
}

void CTransferCallbackEx::UpdateProgress(std::int32_t percent) {
    if (m_pProgressDlg == nullptr) {
        return;
    }
    const std::string text =
        resources_ != nullptr ? resources_->String(IDS_PROGRESS_TEXT) : std::string();
    m_pProgressDlg->SetProgressText(FormatProgressText(text, percent));
    m_pProgressDlg->SetProgress(percent);
}

void CTransferCallbackEx::StartPage() {
    if (m_pProgressDlg == nullptr) {
        return;
    }
    ++m_pProgressDlg->m_nPageCount;
    m_pProgressDlg->ShowPageCount();
    // A new page: bar at 0 and, except on the A3 model writing PDF or OFD,
    // the Cancel button shown; SetProgress(0) does both.
    m_pProgressDlg->SetProgress(0);
}

}  // namespace brelvin
