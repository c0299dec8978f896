// Where the pages a job keeps go, chosen once a job from its format's row:
//
//   page output (page_output.h): the page policy, then
//     |
//     +-- one file a page ----------------> PageFileSink (page_file_sink.h)
//     |
//     +-- a multi-page PDF or OFD job ----> DocumentSink (document_sink.h):
//                                           temporary pages, one document
//                                           built at the job's end
//
// A sink is called on the scan thread alone, as the page output is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "imaging/bmp_image.h"
#include "imaging/jpeg_follower.h"
#include "output/job_fields.h"
#include "output/kept_pages.h"
#include "output/page_text_reader.h"
#include "output/stack_split.h"
#include "scan/transfer_callback.h"

namespace brelvin {

// What a sink shares with the page output that feeds it; every part
// outlives the sink.
struct PageSinkContext {
    JobFields& job;
    // The page streams (current, held, released) and the job's messages.
    CTransferCallbackEx& pages;
    KeptPages& kept;
    // Pages scanned before the stack was turned over (0 until then).
    const std::int32_t& odd_page_count;
    // Reads the pages' words; null when the job does not.
    const std::unique_ptr<PageTextReader>& text_reader;
};

// What the page output does once the sink has ended the job.
enum class SinkEnd {
    kFilesReady,  // list the job's files and open them as chosen
    kNoFiles,     // nothing was saved
    kFailed,      // the job's message is shown; no file is opened
};

class PageSink {
  public:
    virtual ~PageSink() = default;

    // A page begins; one that ended half-way is given up.
    virtual void PageStarted() = 0;
    // The current page's rows so far (`page_bytes` of pixels) have arrived.
    virtual void RowsArrived(std::uint32_t page_bytes) = 0;
    // The page policy is about to change the page's pixels or leave it
    // out: whatever still reads them stops.
    virtual void PageChanging() = 0;
    // A whole page the policy kept, `turned_sideways` when turned upright by
    // a quarter, with what the split reads off it: 0, or the status that
    // ends the job (the page is then kept).
    [[nodiscard]] virtual std::int32_t AddPage(bool turned_sideways, const PageMark& mark) = 0;
    // The policy left the current page out as blank (the job has noted it).
    virtual void PageLeftOut() = 0;
    // Whether the page in `stream` can be saved from the device's JPEG
    // alone (PageStream::device_jpeg), its rows never read.
    [[nodiscard]] virtual bool KeepsDeviceJpeg(const PageStream& stream) const = 0;
    // The job goes on or ends with `status` (not 0): true when the sink
    // holds its failure for the job's end, which then says it once, with
    // what became of the pages.
    [[nodiscard]] virtual bool HoldsFailure(std::int32_t status) = 0;
    // The scan has ended: the work still running is done. True when a page
    // failed on the way.
    [[nodiscard]] virtual bool ScanEnded() = 0;
    // The job ends with pages to show (unless cancelled before any).
    [[nodiscard]] virtual SinkEnd Finish() = 0;
};

// The current page, when the job reads its words and the page can be read:
// for the text reader (context.text_reader).
std::optional<BmpImage> PageToRead(const PageSinkContext& context);

// The size a page is saved at in a document or one-page document: the
// job's page size, turned for a page turned upright by a quarter.
inline JpegCanvas PageCanvas(const JobFields& job, bool turned_sideways) {
    return turned_sideways ? JpegCanvas{job.m_nImageHeight, job.m_nImageWidth}
                           : JpegCanvas{job.m_nImageWidth, job.m_nImageHeight};
}

}  // namespace brelvin
