// The pages of a multi-page PDF or OFD job: each kept page is saved as a
// temporary JPEG in the private folder (while the next page is read, when
// memory allows), its words read on the text reader's workers, and the one
// document is built from them at the job's end. A page the temporary folder
// cannot take is kept in the save folder as a JPG page file; the job then
// ends, and says so once, at its end, with what became of the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/document_builders.h"
#include "output/page_sink.h"
#include "output/save_scan_image.h"
#include "platform/background_task.h"

namespace brelvin {

class DocumentSink final : public PageSink {
  public:
    // `build`: makes the job's kind of document from its pages;
    // `holds_group4`: the document can hold black-and-white pages as CCITT
    // Group 4 (a PDF), for compact documents.
    DocumentSink(PageSinkContext context, DocumentBuilder build, bool holds_group4);

    void PageStarted() override { page_encoder_ = {}; }
    void RowsArrived(std::uint32_t page_bytes) override;
    void PageChanging() override { page_encoder_ = {}; }
    [[nodiscard]] std::int32_t AddPage(bool turned_sideways, const PageMark& mark) override;
    void PageLeftOut() override {}
    [[nodiscard]] bool KeepsDeviceJpeg(const PageStream& stream) const override;
    [[nodiscard]] bool HoldsFailure(std::int32_t status) override;
    [[nodiscard]] bool ScanEnded() override;
    [[nodiscard]] SinkEnd Finish() override;

  private:
    // Waits for the page being saved while this one was read, if any, and
    // adds it to the document: 0, or the status that ends the job when it
    // could not be saved (it is then kept, see KeepPageAside).
    [[nodiscard]] std::int32_t CollectSavedPage();
    void AddedPage(const std::string& path, const PdfPageImage* image);
    // The current page's words are read under `key` while it is saved.
    void ReadPageText(const std::string& key);
    // A page the temporary folder cannot take goes to the save folder as a
    // JPG page file; the job then ends, with its message held for its end.
    // Returns the status that ends the job.
    [[nodiscard]] std::int32_t KeepPageAside(const PageStream* stream, int error);

    PageSinkContext context_;
    DocumentBuilder build_;
    bool holds_group4_ = false;
    // A page failed: its message waits for the job's end.
    bool defer_error_ = false;
    std::int32_t deferred_status_ = 0;  // the held code
    std::uint32_t deferred_message_ = 0;
    // The status the scan ended with when a page failed (set by ScanEnded).
    std::int32_t failure_ = 0;
    // The thread of the job that encodes pages' JPEG while they arrive;
    // declared before the encoders, which it outlives.
    platform::WorkerThread follower_thread_;
    // The page's JPEG, encoded on the second core while the page arrives.
    // It stops before the page stream it reads (the page output's) goes.
    FollowedJpegPage page_encoder_;

    // A page at most this large is saved while the next one is read: the two
    // pages' memory stays within a page and 64 MiB of the job's peak.
    static constexpr std::size_t kLargestPageSavedAside = 48u << 20;
    // The page being saved while the next one is read: its held stream, its
    // temporary file and the encoder that followed its rows.
    struct SavedAside {
        const PageStream* stream = nullptr;
        std::string path;
        std::unique_ptr<JpegRowFollower> rows_encoded;
        // What a compact page was written as (set by the saving work).
        std::shared_ptr<PdfPageImage> image;
    };
    SavedAside saved_aside_;
    // Declared last: its work, which reads the above, ends first.
    platform::BackgroundTask page_save_;
};

}  // namespace brelvin
