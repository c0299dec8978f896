// CPageOutput: what becomes of a push-scan job's pages. It is the job's
// transfer callback: each finished page goes through the page policy
// (page_policy.h) and then to the job's sink (page_sink.h), which saves it
// as a page file or keeps it for the job's one document. At the end the
// saved paths are printed and the file or folder is opened. Pages that
// cannot be saved are kept elsewhere and the job's message says where.
// Every other message goes to the base (progress window, prompts, error
// messages).
//
// The application fills the job's fields before the scan thread starts;
// from then on the scan thread alone calls in, until the job has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/model_flags.h"
#include "ocr/text_module.h"
#include "output/job_fields.h"
#include "output/kept_pages.h"
#include "output/page_policy.h"
#include "output/page_sink.h"
#include "output/page_text_reader.h"
#include "scan/transfer_callback.h"

namespace brelvin {

class CPageOutput : public CTransferCallbackEx, public JobFields {
  public:
    CPageOutput() = default;

    // The job's model: its pages' naming and its progress window follow it.
    void SetModelFlags(ModelFlags model);

    // After the push command has set the job's file type: tells the progress
    // window whether the job writes PDF or OFD.
    void JobFieldsDecoded();

    std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) override;
    void SetOddPageCount(std::int32_t pages) override { m_nOddPageCount = pages; }
    // The rows are needed by the page choices that read or change pixels,
    // by the text reader, and by formats written from the rows.
    bool NeedsPageRows(const PageStream& stream) override;

    // Pages scanned before the stack was turned over (0 until then).
    std::int32_t odd_page_count() const { return m_nOddPageCount; }

    // Pages the device delivered whole and the job did not leave out.
    std::size_t pages_kept() const { return pages_completed_ - blank_pages_left_out.size(); }

    // With the user's choice to turn pages upright: what tells which way up
    // a page is (set before the job's threads start).
    void UseOrientationDetection(OrientationDetection detection) {
        policy_.UseOrientationDetection(std::move(detection));
    }

    // With the user's choice to straighten pages or to split the stack at
    // coded sheets (set before the job's threads start).
    void UsePageExamination(PageExamination examination) {
        policy_.UsePageExamination(examination);
    }

    // With the user's choice of text recognition, in a PDF or OFD job: what
    // reads the pages' words (set before the job's threads start).
    // One engine per worker (output/page_text_reader.h).
    void UseTextRecognition(std::vector<TextRecognizer> engines) {
        text_reader_ = std::make_unique<PageTextReader>(std::move(engines));
    }

  private:
    std::int32_t OnPageComplete(std::int32_t reserved, TransferData* data);
    std::int32_t OnJobEnded(std::int32_t reserved, TransferData* data);
    [[nodiscard]] bool CancelledOrNoProgress();
    // Where the job's pages go, chosen from its format's row at the job's
    // first page.
    PageSink& Sink();

    std::int32_t m_nOddPageCount = 0;
    std::size_t pages_completed_ = 0;  // pages the device delivered whole
    // What the user's page choices do to each page (output/page_policy.h).
    PagePolicy policy_;
    // Reads the pages' words on threads of its own, when the user chose it.
    std::unique_ptr<PageTextReader> text_reader_;
    KeptPages kept_pages_;  // pages kept outside their file or document
    // Declared last: it uses the above, and its work, which reads the base's
    // page streams, ends first.
    std::unique_ptr<PageSink> sink_;
};

}  // namespace brelvin
