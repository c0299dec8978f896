#include "output/document_sink.h"

#include <string>
#include <utility>

#include "brelvin_resource_ids.h"
#include "imaging/bmp_image.h"
#include "output/file_naming.h"
#include "output/split_documents.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/temp_directory.h"
#include "scan/page_stream.h"

namespace brelvin {
namespace {

// The codes that say the page output cannot go on (the folder gone or not
// writable, the disk full), as opposed to what the device reports.
bool IsOutputFailure(std::int32_t status) {
    return status == SCAN_RESULT_NO_FOLDER || status == SCAN_RESULT_DISK_FULL ||
           status == SCAN_RESULT_NO_OUTPUT_FILE;
}

// The 8-bit error lines of the temporary-file steps, "%s:%d" from a text that
// ends in a full-width colon and a blank.
void TempFileError(const char* text, int error) {
    platform::DebugOutput(std::string(text) + "\xEF\xBC\x9A :" + std::to_string(error));
}

}  // namespace

DocumentSink::DocumentSink(PageSinkContext context, DocumentBuilder build, bool holds_group4)
    : context_(context), build_(build), holds_group4_(holds_group4) {}

bool DocumentSink::KeepsDeviceJpeg(const PageStream& stream) const {
    return DeviceJpegFills(stream, PageCanvas(context_.job, false));
}

void DocumentSink::RowsArrived(std::uint32_t page_bytes) {
    const PageStream* stream = context_.pages.CurrentPageStream();
    // A compact page is written in its own form when it is whole; a page
    // the device encoded itself is kept as it came unless it changes.
    if (stream != nullptr && !context_.job.compact_pages && stream->device_jpeg().empty()) {
        // A document declares every image at the job's page size.
        FollowPageRows(page_encoder_, *stream, page_bytes, PageCanvas(context_.job, false),
                       follower_thread_);
    }
}

void DocumentSink::ReadPageText(const std::string& key) {
    if (const auto page = PageToRead(context_)) {
        context_.text_reader->Add(key, *page, context_.job.m_nResolution);
    }
}

std::int32_t DocumentSink::AddPage(bool turned_sideways, const PageMark& mark) {
    JobFields& job = context_.job;
    // The page's encoder is this page's only: it goes when the page is saved.
    std::unique_ptr<JpegRowFollower> rows_encoded = std::move(page_encoder_.encoder);
    page_encoder_ = {};
    // The page before this one, saved while this one was read, comes first;
    // when it could not be saved the job ends, and this page is kept too.
    if (const std::int32_t earlier = CollectSavedPage(); earlier != 0) {
        rows_encoded.reset();
        static_cast<void>(KeepPageAside(context_.pages.CurrentPageStream(), 0));
        return earlier;
    }
    std::string folder;
    std::string path;
    int error = 0;
    if (!platform::PrivateTempDirectory(&folder, &error)) {
        TempFileError("GetTempPath error ", error);
    } else if (!platform::CreateUniqueTempFile(
                   folder,
                   DocumentPagePrefix(job.m_lstScanFile.size() + job.blank_pages_left_out.size(),
                                      context_.odd_page_count),
                   &path, &error)) {
        TempFileError("GetTempFileName error ", error);
    } else {
        platform::DebugOutput(path);
        const PageStream* stream = context_.pages.CurrentPageStream();
        // Its words are read on the text reader's threads while the page is
        // saved and the next one arrives; a separator's are not needed.
        if (mark.side == SideMark::kPrinted) {
            ReadPageText(path);
        } else {
            job.page_marks[path] = mark;
        }
        saved_aside_ = {stream, path, std::move(rows_encoded), nullptr};
        // A document declares every image at the job's page size (or, for a
        // page turned upright by a quarter, that size turned), so its
        // temporary pages are written at that size.
        if (turned_sideways) {
            job.pages_turned_sideways.insert(path);
        }
        // What the page is written as: the document declares it so.
        saved_aside_.image = std::make_shared<PdfPageImage>();
        const auto save = [stream, path, canvas = PageCanvas(job, turned_sideways),
                           encoder = saved_aside_.rows_encoded.get(), image = saved_aside_.image,
                           group4 = holds_group4_, compact = job.compact_pages] {
            const std::int32_t saved =
                compact ? SaveCompactDocumentPage(stream, path, canvas.width, canvas.height, group4,
                                                  image.get())
                        : SaveDocumentPage(stream, path, canvas.width, canvas.height, encoder,
                                           image.get());
            if (saved == 0) {
                platform::DebugOutput("document page saved: " + path);
            }
            return saved;
        };
        // A page that leaves room for a second one in memory is saved while
        // the next page is read; a larger one in turn.
        if (stream != nullptr && stream->size() <= kLargestPageSavedAside &&
            page_save_.Start("document page", std::int32_t{-1}, save)) {
            context_.pages.HoldCurrentPageStream();
            return 0;
        }
        // Saved in turn: the encoder lives here until the page is written.
        const SavedAside in_turn = std::exchange(saved_aside_, {});
        if (save() == 0) {
            AddedPage(path, in_turn.image.get());
            return 0;
        }
        platform::RemoveFile(path);  // the empty file that reserved the name
    }
    return KeepPageAside(context_.pages.CurrentPageStream(), error);
}

std::int32_t DocumentSink::CollectSavedPage() {
    if (!page_save_.running()) {
        return 0;
    }
    const std::int32_t saved = page_save_.Wait();
    const SavedAside page = std::exchange(saved_aside_, {});
    std::int32_t status = 0;
    if (saved == 0) {
        AddedPage(page.path, page.image.get());
    } else {
        platform::RemoveFile(page.path);
        status = KeepPageAside(page.stream, 0);
    }
    context_.pages.ReleasePageStream(page.stream);
    return status;
}

void DocumentSink::AddedPage(const std::string& path, const PdfPageImage* image) {
    if (image != nullptr && image->kind != PdfPageImage::Kind::kColourJpeg) {
        context_.job.page_images[path] = *image;
    }
    std::vector<std::string>& pages = context_.job.m_lstScanFile;
    pages.push_back(path);
    platform::DebugOutput("now m_lstScanFile count::" + std::to_string(pages.size()));
}

std::int32_t DocumentSink::KeepPageAside(const PageStream* stream, int error) {
    // The temporary folder cannot take the page (full, gone): the page goes
    // to the save folder as a JPG page file instead, and the job ends; the
    // document is made of the pages before it.
    defer_error_ = true;
    JobFields naming = JpgPageNaming(context_.job);
    std::string target_path;
    if (platform::IsDirectory(naming.save_folder) &&
        GetFilePathForZiviVuro(naming, 0, platform::CurrentLocalTime(), &target_path) == 1) {
        PageTarget target{target_path, {NextFreeName(naming, 0), false}, 0};
        if (SaveScanImage(stream, target, kSaveJpg, 2, kSaveJpg) == 0) {
            platform::DebugOutput("page kept as " + target.path);
            context_.kept.Add(target.path);
            return SCAN_RESULT_DISK_FULL;
        }
    }
    const PageFailure failure = context_.kept.KeepFailedPage(stream, SCAN_RESULT_DISK_FULL, error,
                                                             context_.job.m_nColorMode);
    deferred_message_ = failure.message;
    return failure.status;
}

bool DocumentSink::HoldsFailure(std::int32_t status) {
    if (CollectSavedPage() != 0 && deferred_status_ == 0 && (status == 1 || status >= 200)) {
        // The page before fails while the job is cancelled: the job still
        // ends with what became of that page.
        deferred_status_ = SCAN_RESULT_DISK_FULL;
    }
    // A page that could not be saved, or a folder or disk that cannot take
    // the next, is said once, at the job's end, together with what became
    // of the document.
    if ((defer_error_ && status != 1 && status < 200) ||
        (IsOutputFailure(status) && !context_.job.m_lstScanFile.empty())) {
        defer_error_ = false;
        deferred_status_ = status;
        return true;
    }
    return false;
}

bool DocumentSink::ScanEnded() {
    page_encoder_ = {};  // a page the job ended in the middle of
    if (const std::int32_t last = CollectSavedPage(); last != 0) {
        defer_error_ = false;
        deferred_status_ = last;
    }
    const bool page_failed = defer_error_ || deferred_status_ != 0;
    failure_ = deferred_status_;
    defer_error_ = false;
    deferred_status_ = 0;
    return page_failed;
}

SinkEnd DocumentSink::Finish() {
    JobFields& job = context_.job;
    const bool split = job.split.at != SplitChoice::At::kNever;
    std::int32_t built = 0;
    if (job.m_lstScanFile.empty()) {
        platform::DebugOutput("Exit utilty");
    } else {
        if (context_.text_reader) {
            job.page_text = context_.text_reader->TakeAll();
        }
        if (split) {
            built = BuildDocumentsOfStack(job, context_.odd_page_count, build_, context_.kept);
        } else {
            built = build_(job, context_.odd_page_count);
            if (built != 0) {
                for (const std::string& page : job.m_lstScanFile) {
                    context_.kept.Add(page);
                }
            }
        }
    }
    if (built != 0 || failure_ != 0) {
        // One message for the job: what failed, and where the pages are
        // that are not in a document.
        context_.pages.SetErrorNote(built != 0 ? IDS_SAVE_FAILED : deferred_message_,
                                    context_.kept.Text(context_.pages.resources()));
        context_.pages.ShowErrorMessage(failure_ != 0 ? failure_ : SCAN_RESULT_DISK_FULL);
        deferred_message_ = 0;
        // The documents of a split stack that were made are still the job's.
        if (built != 0 && (!split || job.m_lstScanFile.empty())) {
            return SinkEnd::kFailed;
        }
    }
    return job.m_lstScanFile.empty() ? SinkEnd::kNoFiles : SinkEnd::kFilesReady;
}

}  // namespace brelvin
