// The pages of a job that writes one file a page: each is named, written in
// the job's format (a PDF or OFD page as a one-page document) and published
// without replacing anything; a page that cannot be saved is kept and the
// job ends with its message.
#pragma once

#include <cstdint>

#include "output/page_format.h"
#include "output/page_sink.h"
#include "output/save_scan_image.h"

namespace brelvin {

class PageFileSink final : public PageSink {
  public:
    // `format`: the job's row of the page-format table, or null for a type
    // it lacks.
    PageFileSink(PageSinkContext context, const PageFormat* format);

    void PageStarted() override { page_encoder_ = {}; }
    void RowsArrived(std::uint32_t page_bytes) override;
    void PageChanging() override { page_encoder_ = {}; }
    [[nodiscard]] std::int32_t AddPage(bool turned_sideways, const PageMark& mark) override;
    void PageLeftOut() override;
    [[nodiscard]] bool KeepsDeviceJpeg(const PageStream& stream) const override;
    [[nodiscard]] bool HoldsFailure(std::int32_t /*status*/) override { return false; }
    [[nodiscard]] bool ScanEnded() override;
    [[nodiscard]] SinkEnd Finish() override { return SinkEnd::kFilesReady; }

  private:
    // The words of a PDF or OFD page file, read before it is written.
    RecognizedPage PageTextNow();
    // Keeps the page and sets the job's message: the status that ends it.
    [[nodiscard]] std::int32_t KeepFailedPage(std::int32_t status, int error);

    PageSinkContext context_;
    const PageFormat* format_;
    // Colour JPG pages are encoded on the second core while they arrive,
    // on a thread of the job's (declared first: it outlives the encoder).
    bool follows_rows_ = false;
    platform::WorkerThread follower_thread_;
    FollowedJpegPage page_encoder_;
    ImageEncodeLibrary image_encode_library_;
};

}  // namespace brelvin
