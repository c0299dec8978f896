#include "output/page_output.h"

#include <string>

#include "output/document_builders.h"
#include "output/document_sink.h"
#include "output/hand_off.h"
#include "output/job_report.h"
#include "output/page_file_sink.h"
#include "output/page_formats.h"
#include "platform/debug_output.h"
#include "scan/page_stream.h"
#include "scan/progress_dialog.h"

namespace brelvin {

void CPageOutput::SetModelFlags(ModelFlags model) {
    flags = model;
    SetJobModel(flags, HoldsManyPages(m_nFileType));
}

void CPageOutput::JobFieldsDecoded() {
    pages_completed_ = 0;
    blank_pages_left_out.clear();
    page_marks.clear();
    page_images.clear();
    sink_.reset();  // chosen again for the fields as decoded
    SetJobModel(flags, HoldsManyPages(m_nFileType));
}

PageSink& CPageOutput::Sink() {
    if (!sink_) {
        const PageFormat* format = FindPageFormat(m_nFileType);
        const PageSinkContext context{*this, *this, kept_pages_, m_nOddPageCount, text_reader_};
        if (multi_page != 0 && format != nullptr && format->document != DocumentKind::kNone) {
            sink_ = std::make_unique<DocumentSink>(context, DocumentBuilderFor(format->document),
                                                   format->document == DocumentKind::kPdf);
        } else {
            sink_ = std::make_unique<PageFileSink>(context, format);
        }
    }
    return *sink_;
}

std::int32_t CPageOutput::TransferCallback(std::int32_t reserved, TransferData* data) {
    if (data == nullptr) {
        return CTransferCallbackEx::TransferCallback(reserved, data);
    }
    switch (data->lMessage) {
        case TRANSFER_MSG_END_OF_STREAM:
            return OnPageComplete(reserved, data);
        case TRANSFER_MSG_END_OF_TRANSFER:
            return OnJobEnded(reserved, data);
        case TRANSFER_MSG_PAGE_START:
            Sink().PageStarted();
            return CTransferCallbackEx::TransferCallback(reserved, data);
        case TRANSFER_MSG_PROGRESS:
            if (data->lStatus == 0) {
                Sink().RowsArrived(data->ulTransferredBytes);
            } else if (Sink().HoldsFailure(data->lStatus)) {
                CloseProgressDialog();
                return data->lStatus;
            }
            return CTransferCallbackEx::TransferCallback(reserved, data);
        case TRANSFER_MSG_THREAD_EXIT:
            platform::DebugOutput("Exit utilty");
            return CTransferCallbackEx::TransferCallback(reserved, data);
        default:
            return CTransferCallbackEx::TransferCallback(reserved, data);
    }
}

bool CPageOutput::NeedsPageRows(const PageStream& stream) {
    const bool pixels_read = skip_blank_pages || upright_pages || straighten_pages ||
                             split.at != SplitChoice::At::kNever || text_reader_ != nullptr;
    return pixels_read || !Sink().KeepsDeviceJpeg(stream);
}

bool CPageOutput::CancelledOrNoProgress() {
    CProgressDlg* dialog = GetProgressDialog();
    if (dialog != nullptr && dialog->Cancelled() != 0) {
        NoteCancelled();
        return true;
    }
    return dialog == nullptr;
}

std::int32_t CPageOutput::OnPageComplete(std::int32_t reserved, TransferData* data) {
    if (CancelledOrNoProgress()) {
        platform::DebugOutput("is cancel");
        return 0;
    }
    ++pages_completed_;
    PageSink& sink = Sink();
    // The JPEG that followed the page's rows has the page as it came; its
    // thread reads them, so it ends before they change.
    // A page the policy changes is no longer the one the device encoded.
    PageStream* stream = CurrentPageStream();
    const PageVerdict verdict = policy_.Apply(
        stream, {skip_blank_pages, upright_pages, straighten_pages, split, m_nResolution},
        pages_completed_, [&sink, stream] {
            stream->ForgetDeviceJpeg();
            sink.PageChanging();
        });
    if (verdict.left_out) {
        // Its place is noted: the two-sided numbering still counts it.
        blank_pages_left_out.push_back(pages_completed_ - 1);
        sink.PageLeftOut();
        return 0;
    }
    const std::int32_t status = sink.AddPage(verdict.turned_sideways, verdict.mark);
    if (status == 0) {
        return 0;
    }
    data->lStatus = status;
    return CTransferCallbackEx::TransferCallback(reserved, data);
}

std::int32_t CPageOutput::OnJobEnded(std::int32_t reserved, TransferData* data) {
    PageSink& sink = Sink();
    const bool page_failed = sink.ScanEnded();
    if (CancelledOrNoProgress() && m_lstScanFile.empty() && !page_failed) {
        platform::DebugOutput("is cancel");
        return CTransferCallbackEx::TransferCallback(reserved, data);
    }
    platform::DebugOutput("TRANSFER_MSG_END_OF_TRANSFER");
    switch (sink.Finish()) {
        case SinkEnd::kFailed:
            ReportBlankPagesLeftOut(blank_pages_left_out.size());
            CTransferCallbackEx::TransferCallback(reserved, data);
            return 0;
        case SinkEnd::kNoFiles:
            ReportBlankPagesLeftOut(blank_pages_left_out.size());
            return CTransferCallbackEx::TransferCallback(reserved, data);
        case SinkEnd::kFilesReady:
            break;
    }
    if (!m_lstScanFile.empty()) {
        ReportSavedFiles(*this);
        if (const HandOffOutcome handed = HandOff(hand_off, m_lstScanFile); !handed.ok) {
            platform::UserNote(handed.message);
        }
    } else {
        ReportBlankPagesLeftOut(blank_pages_left_out.size());
    }
    platform::DebugOutput("Exit utilty");
    return CTransferCallbackEx::TransferCallback(reserved, data);
}

}  // namespace brelvin
