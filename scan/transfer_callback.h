// The interface between the scan job and what happens to its pages: the
// runner asks for a page stream and sends numbered messages with a small
// record; the callback answers with a result code. CTransferCallbackEx adds
// the user-facing base behaviour: the page stream, the progress window, the
// manual-duplex prompt and error messages by code.
//
// Threading: every call comes from the scan thread, except ShowErrorMessage,
// which the launch code also calls on the main thread before the scan
// thread exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "config/model_flags.h"
#include "scan/manual_duplex.h"

namespace brelvin {

class CProgressDlg;
class PageStream;
class ResourceLibrary;
class UserInterface;

// Result codes of the scan and output paths.
enum ScanResult : std::int32_t {
    SCAN_RESULT_OK = 0,
    SCAN_RESULT_FAILED = -1,
    SCAN_RESULT_DRIVER_UNUSABLE = -3,
    SCAN_RESULT_NO_STREAM = -40,
    SCAN_RESULT_NO_REQUEST = -41,
    SCAN_RESULT_NO_FOLDER = -51,
    SCAN_RESULT_DISK_FULL = -54,
    SCAN_RESULT_NO_OUTPUT_FILE = -55,
    SCAN_RESULT_PAGE_DONE = 201,
    SCAN_RESULT_CANCELLED = 202,
};

enum TransferMessage : std::int32_t {
    TRANSFER_MSG_PROGRESS = 0,
    TRANSFER_MSG_END_OF_STREAM = 1,
    TRANSFER_MSG_END_OF_TRANSFER = 2,
    TRANSFER_MSG_THREAD_EXIT = 3,
    TRANSFER_MSG_PAGE_START = 5,
    TRANSFER_MSG_DUPLEX_WAIT = 6,
    TRANSFER_MSG_DUPLEX_DONE = 7,
};

struct TransferData {
    std::int32_t lMessage = 0;
    std::int32_t lPercentComplete = 0;     // 0..100 of the current page's lines
    std::uint32_t ulTransferredBytes = 0;  // pixel bytes of the page so far
    std::int32_t lStatus = 0;              // status or error code; 0 = none
};

class CTransferCallback {
  public:
    virtual ~CTransferCallback() = default;

    // A fresh, empty page stream for the next page: 0, or -40 when none can
    // be had. The stream stays valid until the callback is destroyed.
    virtual std::int32_t GetPageStream(std::int32_t reserved, PageStream** stream) = 0;

    // Handles one message; see TransferMessage for what each means.
    virtual std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) = 0;

    // The progress window shown for the job, or nullptr.
    virtual CProgressDlg* GetProgressDialog() { return nullptr; }

    // The two-sided prompt that the device's notifications close, or
    // nullptr. It stays valid until the callback is destroyed.
    virtual CManualDuplexDlg* GetDuplexPrompt() { return nullptr; }

    // The pages scanned before the stack was turned over (0 until then):
    // a two-sided job's pages are named and ordered by it.
    virtual void SetOddPageCount(std::int32_t /*pages*/) {}

    // Whether the job needs the rows of the page in `stream`, which holds
    // the device's own JPEG of it (PageStream::device_jpeg): false lets the
    // engine skip reading them, so the driver never decodes the page.
    virtual bool NeedsPageRows(const PageStream& /*stream*/) { return true; }
};

// The resource string shown for an error code, or 0 for a code that shows
// no message (2: the device reported the job cancelled).
[[nodiscard]] std::uint32_t ErrorMessageStringId(std::int32_t code);

// Replaces every "0" of `text` by the percentage.
std::string FormatProgressText(const std::string& text, std::int32_t percent);

class CTransferCallbackEx : public CTransferCallback {
  public:
    CTransferCallbackEx();
    ~CTransferCallbackEx() override;
    CTransferCallbackEx(const CTransferCallbackEx&) = delete;
    CTransferCallbackEx& operator=(const CTransferCallbackEx&) = delete;

    // Where windows and messages are shown, and what they say. Both must
    // outlive every call below. A progress window made with another
    // interface is closed first.
    void SetUserInterface(UserInterface* ui, const ResourceLibrary* resources);

    // The progress window's title and, for the models whose Cancel aborts the
    // device at once, how to abort.
    void SetProgressOptions(std::string title, std::function<void()> abort_scan);

    // The job's model, and whether it writes one PDF or OFD document: the
    // progress window's Cancel depends on both.
    void SetJobModel(ModelFlags flags, bool document_job);

    std::int32_t GetPageStream(std::int32_t reserved, PageStream** stream) override;
    std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) override;
    CProgressDlg* GetProgressDialog() override { return m_pProgressDlg; }
    CManualDuplexDlg* GetDuplexPrompt() override { return &duplex_prompt_; }

    // Logs the code, closes the progress window and shows the code's message
    // (none for code 2). Modal on the calling thread.
    void ShowErrorMessage(std::int32_t code);

    // What the next error message says instead of the code's own text
    // (`message_id`, 0 to keep the code's) and what it adds on lines of its
    // own (`detail`, e.g. where pages that could not be saved were kept).
    void SetErrorNote(std::uint32_t message_id, std::string detail);

    // How the job ended, for the exit status: an error message was shown;
    // the user (Cancel, Ctrl+C) or the device cancelled.
    bool error_shown() const { return error_shown_; }
    bool cancelled() const { return cancelled_; }
    // What the last error message said (empty: none was shown).
    const std::string& error_text() const { return error_text_; }
    // Called with each error message's text just before it is shown (the
    // message may wait for the user), on the thread that shows it.
    void SetErrorListener(std::function<void(const std::string& text)> listener) {
        error_listener_ = std::move(listener);
    }

    // Progress text and bar of the shown progress window.
    void UpdateProgress(std::int32_t percent);

    // Counts the page and resets the bar.
    void StartPage();

    // The page stream of the current page (nullptr before the first).
    PageStream* CurrentPageStream() const { return m_pStream; }

    // Keeps the current page's stream for work that goes on after the page
    // has been handed over: GetPageStream hands out another one (a second
    // page's memory) until ReleasePageStream gives it back. At most one is
    // held at a time.
    PageStream* HoldCurrentPageStream();
    void ReleasePageStream(const PageStream* stream);

    // What messages and windows say (null before SetUserInterface).
    const ResourceLibrary* resources() const { return resources_; }

  protected:
    void CreateProgressDialog();
    void NoteCancelled() { cancelled_ = true; }
    void CloseProgressDialog();

    UserInterface* ui() const { return ui_; }

  private:
    // The job's page memory: the second only once a page is held.
    std::unique_ptr<PageStream> stream_storage_[2];
    const PageStream* held_stream_ = nullptr;
    PageStream* m_pStream = nullptr;
    CProgressDlg* m_pProgressDlg = nullptr;
    UserInterface* ui_ = nullptr;
    const ResourceLibrary* resources_ = nullptr;
    std::string progress_title_;
    std::function<void()> abort_scan_;
    ModelFlags flags_;
    bool document_job_ = false;
    CManualDuplexDlg duplex_prompt_;
    std::uint32_t note_message_id_ = 0;
    std::string note_detail_;
    bool error_shown_ = false;
    bool cancelled_ = false;
    std::string error_text_;
    std::function<void(const std::string&)> error_listener_;
};

}  // namespace brelvin
