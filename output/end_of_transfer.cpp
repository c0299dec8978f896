// The application's handling of the job's messages: each finished page is
// named and saved (or, in a multi-page PDF/OFD job, kept as a temporary JPEG
// file); at the end the document is built and the result opened.
#include <string>

#include "app/brelvin_app.h"
#include "app/model_flags.h"
#include "brelvin_resource_ids.h"
#include "output/document_builders.h"
#include "output/file_naming.h"
#include "output/save_scan_image.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/shell_open.h"
#include "platform/temp_directory.h"
#include "scan/progress_dialog.h"

namespace brelvin {
namespace {

bool IsDocumentJob(const JobFields& job) {
    return job.m_MutilePage != 0 && (job.m_nFileType == kSavePdf || job.m_nFileType == kSaveOfd);
}

// The 8-bit error lines of the temporary-file steps, "%s:%d" from a text that
// ends in a full-width colon and a blank.
void TempFileError(const char* text, int error) {
    platform::DebugOutput(std::string(text) + "\xEF\xBC\x9A :" + std::to_string(error));
}

}  // namespace

std::int32_t CBrelvinApp::TransferCallback(std::int32_t reserved, TransferData* data) {
    if (data == nullptr) {
        return CTransferCallbackEx::TransferCallback(reserved, data);
    }
    switch (data->lMessage) {
        case TRANSFER_MSG_END_OF_STREAM: return OnPageComplete(reserved, data);
        case TRANSFER_MSG_END_OF_TRANSFER: return OnJobEnded(reserved, data);
        case TRANSFER_MSG_THREAD_EXIT:
            platform::DebugOutput("Exit utilty");
            return CTransferCallbackEx::TransferCallback(reserved, data);
        default: return CTransferCallbackEx::TransferCallback(reserved, data);
    }
}

bool CBrelvinApp::CancelledOrNoProgress() {
    CProgressDlg* dialog = GetProgressDialog();
    return dialog == nullptr || dialog->Cancelled() != 0;
}

std::int32_t CBrelvinApp::OnPageComplete(std::int32_t reserved, TransferData* data) {
    if (CancelledOrNoProgress()) {
        platform::DebugOutput("is cancel");
        return 0;
    }
    if (!platform::IsDirectory(m_szSavePath)) {
        platform::DebugOutput("GetFilePathForZiviVuro fail");
        data->lStatus = SCAN_RESULT_NO_FOLDER;
        return CTransferCallbackEx::TransferCallback(reserved, data);
    }
    std::string path;
    const std::int32_t named = GetFilePathForZiviVuro(*this, m_scanUtility.m_nOddPageCount,
                                                      platform::CurrentLocalTime(), &path);
    if (named != 1) {
        platform::DebugOutput("GetFilePathForZiviVuro fail");
        data->lStatus = named;
        return CTransferCallbackEx::TransferCallback(reserved, data);
    }
    const bool document = IsDocumentJob(*this);
    if (document) {
        std::string folder;
        int error = 0;
        if (!platform::PrivateTempDirectory(&folder, &error)) {
            TempFileError("GetTempPath error ", error);
            data->lStatus = SCAN_RESULT_FAILED;
            return CTransferCallbackEx::TransferCallback(reserved, data);
        }
        if (!platform::CreateUniqueTempFile(folder, "Jpg", &path, &error)) {
            TempFileError("GetTempFileName error ", error);
            data->lStatus = SCAN_RESULT_FAILED;
            return CTransferCallbackEx::TransferCallback(reserved, data);
        }
    }
    platform::DebugOutput(path);
    std::int32_t saved = -1;
    if (document) {
        // A document declares every image at the job's page size, so its
        // temporary pages are written at that size.
        saved = SaveDocumentPage(CurrentPageStream(), path, m_nImageWidth, m_nImageHeight);
    } else if (m_nFileType == kSaveOfd) {
        // One OFD document per page, as a PDF job that is not multi-page
        // makes one PDF file per page.
        saved = SaveOfdPage(CurrentPageStream(), path, m_nImageWidth, m_nImageHeight, m_nResolution);
    } else {
        saved = SaveScanImage(CurrentPageStream(), path, m_nFileType, m_nColorMode, m_nFileType);
    }
    if (saved == 0) {
        m_lstScanFile.push_back(path);
        platform::DebugOutput("now m_lstScanFile count::" + std::to_string(m_lstScanFile.size()));
        return 0;
    }
    // The page could not be written (a full disk, a folder gone read-only):
    // rather than drop it and go on as if nothing happened, keep it in the
    // private temporary folder if it fits there, and end the job with the
    // save-failed message.
    if (document) {
        platform::RemoveFile(path);  // the empty temporary file
    } else {
        KeepUnsavedPage(path);
    }
    data->lStatus = SCAN_RESULT_DISK_FULL;
    return CTransferCallbackEx::TransferCallback(reserved, data);
}

void CBrelvinApp::KeepUnsavedPage(const std::string& path) {
    std::string folder;
    if (!platform::PrivateTempDirectory(&folder)) {
        return;
    }
    // As PNG: written by our own code, so a page that failed for want of the
    // image encoding library is kept too, and without loss.
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    const std::string kept = folder + name + ".png";
    if (SaveScanImage(CurrentPageStream(), kept, kSavePng, m_nColorMode, kSavePng) == 0) {
        platform::DebugOutput("page kept at " + kept);
    }
}

std::int32_t CBrelvinApp::OnJobEnded(std::int32_t reserved, TransferData* data) {
    if (CancelledOrNoProgress() && m_lstScanFile.empty()) {
        platform::DebugOutput("is cancel");
        return CTransferCallbackEx::TransferCallback(reserved, data);
    }
    platform::DebugOutput("TRANSFER_MSG_END_OF_TRANSFER");
    if (IsDocumentJob(*this)) {
        if (m_lstScanFile.empty()) {
            platform::DebugOutput("Exit utilty");
            return CTransferCallbackEx::TransferCallback(reserved, data);
        }
        const std::int32_t built =
            m_nFileType == kSavePdf ? CreatePdfFromJpg(*this) : CreateOfdFromJpg(*this);
        if (built != 0) {
            if (user_interface() != nullptr) {
                user_interface()->ShowErrorMessage(m_hResourceHandle.String(IDS_SAVE_FAILED));
            }
            return 0;
        }
    }
    if (!m_lstScanFile.empty()) {
        platform::DebugOutput("Open Image\r\n");
        if (m_bAutoOpenFile != 0 && m_lstScanFile.size() == 1) {
            platform::DebugOutput(m_lstScanFile.front());
            platform::ShellOpen(m_lstScanFile.front());
            platform::DebugOutput("Output Image end");
        }
        if (m_bOpenFolder != 0) {
            const std::string& first = m_lstScanFile.front();
            const auto slash = first.rfind('/');
            platform::ShellOpen(slash == std::string::npos ? first : first.substr(0, slash + 1));
        }
    }
    platform::DebugOutput("Exit utilty");
    return CTransferCallbackEx::TransferCallback(reserved, data);
}

}  // namespace brelvin
