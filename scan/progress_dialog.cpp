#include "scan/progress_dialog.h"

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "platform/debug_output.h"
#include "scan/manual_duplex.h"

namespace brelvin {

CProgressDlg::CProgressDlg(ProgressContext context) : context_(std::move(context)) {
    if (context_.ui == nullptr) {
        return;
    }
    window_ = context_.ui->CreateProgressWindow(this);
    if (!window_) {
        return;
    }
    window_->SetTitle(context_.title);
    window_->SetCancelCaption(context_.resources != nullptr ? context_.resources->String(IDS_CANCEL)
                                                            : std::string());
    window_->SetPageNumber(std::to_string(m_nPageCount));
    window_->SetBarPosition(0);
}

CProgressDlg::~CProgressDlg() = default;

std::int32_t CProgressDlg::QueryInterface(const InterfaceId& iid, void** out) {
    if (out == nullptr) {
        return kErrorPointer;
    }
    if (iid == kIidUnknown) {
        *out = this;
        AddRef();
        return 0;
    }
    *out = nullptr;
    return kErrorNoInterface;
}

std::int32_t CProgressDlg::AddRef() {
    return ++m_cRef;
}

std::int32_t CProgressDlg::Release() {
    const std::int32_t count = --m_cRef;
    if (count <= 0) {
        platform::DebugOutput("End Progress Dialog");
        // window_ is destroyed first of all members. Closing the window waits
        // for an event handler that is running on the GUI thread, and no
        // event reaches this object after that.
        delete this;
    }
    return count;
}

std::int32_t CProgressDlg::Cancelled() {
    const std::int32_t cancelled = cancel_presses_.load();
    platform::DebugOutput("CProgressDlg::Cancelled(): m_bCancelled = " + std::to_string(cancelled));
    return cancelled;
}

void CProgressDlg::SetProgress(std::int32_t percent) {
    if (window_) {
        window_->SetBarPosition(percent);
        if (context_.flags.merro_a3 && context_.document_job) {
            window_->SetCancelVisible(false);
        } else {
            window_->SetCancelVisible(percent != 100);
        }
    }
    m_nPercent = percent;
}

void CProgressDlg::SetProgressText(const std::string& text) {
    if (window_) {
        window_->SetProgressText(text);
    }
}

void CProgressDlg::ShowPageCount() {
    const std::string text = std::to_string(m_nPageCount);
    platform::DebugOutput(text);
    if (window_) {
        window_->SetPageNumber(text);
    }
}

void CProgressDlg::OnCancelCommand() {
    ++cancel_presses_;
    if (window_ && context_.resources != nullptr) {
        window_->SetCancelCaption(context_.resources->String(IDS_CANCELLING));
    }
    if ((context_.flags.kl7743 || context_.flags.tevin) && context_.abort_scan) {
        context_.abort_scan();
    }
    // A job waiting at the two-sided prompt ends there too.
    if (context_.duplex_prompt != nullptr) {
        context_.duplex_prompt->CloseIfOpen();
    }
    platform::DebugOutput("CProgressDlg: OnCancle()");
}

void CProgressDlg::OnCloseCommand() {
    // From the moment a page has been read completely until the next page
    // starts, the window cannot be closed.
    if (m_nPercent.load() == 100) {
        return;
    }
    OnCancelCommand();
}

}  // namespace brelvin
