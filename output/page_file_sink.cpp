#include "output/page_file_sink.h"

#include <algorithm>
#include <string>

#include "imaging/bmp_image.h"
#include "output/document_builders.h"
#include "output/file_naming.h"
#include "output/text_fields.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "scan/page_stream.h"

namespace brelvin {

PageFileSink::PageFileSink(PageSinkContext context, const PageFormat* format)
    : context_(context),
      format_(format),
      // Grey and black-and-white JPG pages go through the image encoding
      // library instead.
      follows_rows_(context.job.m_nFileType == kSaveJpg && context.job.m_nColorMode == 2) {}

void PageFileSink::RowsArrived(std::uint32_t page_bytes) {
    const PageStream* stream = context_.pages.CurrentPageStream();
    // A page the device encoded itself is kept as it came unless it changes.
    if (follows_rows_ && stream != nullptr && stream->device_jpeg().empty()) {
        FollowPageRows(page_encoder_, *stream, page_bytes, JpegCanvas{}, follower_thread_);
    }
}

bool PageFileSink::KeepsDeviceJpeg(const PageStream& stream) const {
    const JobFields& job = context_.job;
    if (job.m_nFileType == kSaveJpg) {
        return true;
    }
    // A one-page OFD document holds the page's JPEG; a one-page PDF is
    // written from the rows, with the device's JPEG as its picture.
    const DocumentKind document = format_ != nullptr ? format_->document : DocumentKind::kNone;
    return OnePageDocumentFor(document) != nullptr &&
           DeviceJpegFills(stream, PageCanvas(job, false));
}

void PageFileSink::PageLeftOut() {
    JobFields& job = context_.job;
    if (IsTwoSidedNaming(job)) {
        // The numbers of the pages after it stay those of the whole stack.
        std::string unused;
        static_cast<void>(GetFilePathForZiviVuro(job, context_.odd_page_count,
                                                 platform::CurrentLocalTime(), &unused));
    }
}

bool PageFileSink::ScanEnded() {
    page_encoder_ = {};  // a page the job ended in the middle of
    return false;
}

RecognizedPage PageFileSink::PageTextNow() {
    const auto page = PageToRead(context_);
    return page ? context_.text_reader->Read(*page, context_.job.m_nResolution) : RecognizedPage{};
}

std::int32_t PageFileSink::KeepFailedPage(std::int32_t status, int error) {
    const PageFailure failure = context_.kept.KeepFailedPage(
        context_.pages.CurrentPageStream(), status, error, context_.job.m_nColorMode);
    context_.pages.SetErrorNote(failure.message, context_.kept.Text(context_.pages.resources()));
    return failure.status;
}

std::int32_t PageFileSink::AddPage(bool turned_sideways, const PageMark& /*mark*/) {
    JobFields& job = context_.job;
    if (!platform::IsDirectory(job.save_folder)) {
        platform::DebugOutput("GetFilePathForZiviVuro fail");
        return KeepFailedPage(SCAN_RESULT_NO_FOLDER, 0);
    }
    const DocumentKind document = format_ != nullptr ? format_->document : DocumentKind::kNone;
    // A PDF or OFD page file's words are read before it is named and
    // written; the device waits meanwhile (a document's pages are read while
    // the next arrives).
    const RecognizedPage text = document != DocumentKind::kNone ? PageTextNow() : RecognizedPage{};
    const RecognizedPage* words = text.words.empty() ? nullptr : &text;
    job.name_fields.pages = 1;
    job.name_fields.first_line = FirstLineOf({words});
    job.name_fields.text_date = FirstDateOf({words});
    std::string path;
    int error = 0;
    const std::int32_t named = GetFilePathForZiviVuro(job, context_.odd_page_count,
                                                      platform::CurrentLocalTime(), &path, &error);
    if (named != 1) {
        platform::DebugOutput("GetFilePathForZiviVuro fail");
        return KeepFailedPage(named, error);
    }
    platform::DebugOutput(path);
    PageTarget target{path, {}, 0};
    if (IsTwoSidedNaming(job)) {
        // The two-sided numbering may name a page of this job again; a file
        // of another job is never replaced: this job's names move aside.
        target.publication.replace = std::find(job.m_lstScanFile.begin(), job.m_lstScanFile.end(),
                                               path) != job.m_lstScanFile.end();
        target.publication.next_name = [&job, taken = path]() mutable {
            auto renamed = RebaseTwoSidedName(job, taken);
            if (renamed) {
                taken = *renamed;
            }
            return renamed;
        };
    } else {
        target.publication.next_name = NextFreeName(job, context_.odd_page_count);
    }
    // The page's encoder, if it followed the page, is this page's only.
    const std::unique_ptr<JpegRowFollower> rows_encoded = std::move(page_encoder_.encoder);
    page_encoder_ = {};
    const OnePageDocument one_page_document = OnePageDocumentFor(document);
    const JpegCanvas canvas = PageCanvas(job, turned_sideways);
    const PageStream* stream = context_.pages.CurrentPageStream();
    const std::int32_t saved =
        rows_encoded != nullptr && follows_rows_ ? SaveFollowedJpegPage(target, *rows_encoded)
        : one_page_document != nullptr
            // One OFD document per page, as a PDF job that is not multi-page
            // makes one PDF file per page.
            ? one_page_document(stream, target, canvas.width, canvas.height, job.m_nResolution,
                                words)
            : SaveScanImage(stream, target, job.m_nFileType, job.m_nColorMode, job.m_nFileType,
                            &image_encode_library_, words, job.compact_pages);
    if (saved == 0) {
        job.m_lstScanFile.push_back(target.path);
        platform::DebugOutput("now m_lstScanFile count::" +
                              std::to_string(job.m_lstScanFile.size()));
        return 0;
    }
    return KeepFailedPage(SCAN_RESULT_DISK_FULL, target.error);
}

}  // namespace brelvin
