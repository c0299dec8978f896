// CPageOutput: what becomes of a push-scan job's pages. It is the job's
// transfer callback: each finished page is named and saved (or, in a
// multi-page PDF/OFD job, kept as a temporary JPEG file until the end); at
// the end the document is built, the saved paths are printed and the file
// or folder is opened. Pages that cannot be saved are kept elsewhere and the
// job's message says where. Every other message goes to the base (progress
// window, prompts, error messages).
//
// The application fills the job's fields before the scan thread starts;
// from then on the scan thread alone calls in, until the job has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/model_flags.h"
#include "output/job_fields.h"
#include "output/save_scan_image.h"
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

    // Pages scanned before the stack was turned over (0 until then).
    std::int32_t odd_page_count() const { return m_nOddPageCount; }

  private:
    std::int32_t OnPageComplete(std::int32_t reserved, TransferData* data);
    std::int32_t OnJobEnded(std::int32_t reserved, TransferData* data);
    // A page of a one-file-per-page job, or of a document: 0, or the status
    // that ends the job (the page is then kept, see KeepFailedPage).
    [[nodiscard]] std::int32_t SavePageFile();
    [[nodiscard]] std::int32_t AddDocumentPage();
    // The page's rows so far (`page_bytes` of pixels) reach the encoder of
    // a JPEG page.
    void FollowPageRows(std::uint32_t page_bytes);
    [[nodiscard]] std::int32_t SaveDocumentPageFile(PageTarget& target);
    // Keeps a page that could not be saved where it can be found and notes
    // for the job's message what went wrong (`error`, an errno value when
    // known) and where the page is. Returns the status that ends the job.
    [[nodiscard]] std::int32_t KeepFailedPage(std::int32_t status, int error);
    // Writes the current page into the private temporary folder as PNG under
    // a name of its own; its path, or empty when even that failed.
    std::string KeepUnsavedPage();
    // The message lines that say where kept pages are (empty when none).
    std::string KeptPagesText() const;
    [[nodiscard]] bool CancelledOrNoProgress();

    std::int32_t m_nOddPageCount = 0;
    ImageEncodeLibrary image_encode_library_;
    // A document job whose page failed keeps its message for its end.
    bool defer_error_ = false;
    std::int32_t deferred_status_ = 0;  // the held code
    std::uint32_t deferred_message_ = 0;
    std::vector<std::string> kept_pages_;  // pages kept outside their file or document
    // The JPEG of a document page or of a colour JPG page, encoded on the
    // second core while the page arrives. Declared last: it stops before anything it reads goes
    // (the page stream is the base's).
    FollowedJpegPage page_encoder_;
};

}  // namespace brelvin
