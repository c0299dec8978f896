// The application object: one per process. It picks the run mode from the
// command line, runs it to its end inside InitInstance, and releases what it
// holds in ExitInstance. It is itself the transfer callback of the push-scan
// job, and it carries the job's fields.
//
// Life cycle:  constructed -> InitInstance (exactly one mode) -> ExitInstance
//              -> destroyed (joins a scan thread that is still running).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/job_fields.h"
#include "app/resource_library.h"
#include "output/save_scan_image.h"
#include "platform/named_mutex.h"
#include "scan/scan_utility.h"
#include "scan/transfer_callback.h"
#include "ui/user_interface.h"

namespace brelvin {

// The name of the single-instance lock of the settings dialog.
inline constexpr const char* kSettingsMutexName = "ORVANTA_BRELVIN";

class CBrelvinApp : public CTransferCallbackEx, public JobFields {
public:
    // Makes the user interface once the resource library is loaded.
    using UserInterfaceFactory =
        std::function<std::unique_ptr<UserInterface>(const ResourceLibrary&)>;

    explicit CBrelvinApp(UserInterfaceFactory make_user_interface);
    ~CBrelvinApp() override;
    CBrelvinApp(const CBrelvinApp&) = delete;
    CBrelvinApp& operator=(const CBrelvinApp&) = delete;

    // Runs the mode the arguments ask for (args[0] is the program). Always
    // returns false: the process ends when the mode is done.
    bool InitInstance(const std::vector<std::string>& args);

    // Releases the lock and the resource library; returns the exit status:
    // 0; 1 when start-up failed, no scan could be started, a job ended with
    // an error message, or the settings dialog could not be shown; 2 when
    // the user (or the device) cancelled the job.
    int ExitInstance();

    // Page output: takes each finished page, then lets the base handle the
    // message (progress window, prompts, error messages).
    std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) override;

    UserInterface* user_interface() const { return user_interface_.get(); }

    // A push scan's job was started (its scan thread runs).
    void MarkJobStarted() { job_started_ = true; }

    CScanUtility m_scanUtility;
    platform::NamedMutex m_hMutex;
    ResourceLibrary m_hResourceHandle;

private:
    // Page output (output/end_of_transfer.cpp).
    std::int32_t OnPageComplete(std::int32_t reserved, TransferData* data);
    std::int32_t OnJobEnded(std::int32_t reserved, TransferData* data);
    // A page of a one-file-per-page job, or of a document: 0, or the status
    // that ends the job (the page is then kept, see KeepFailedPage).
    std::int32_t SavePageFile();
    std::int32_t AddDocumentPage();
    std::int32_t SaveDocumentPageFile(PageTarget& target);
    // Keeps a page that could not be saved where it can be found and notes
    // for the job's message what went wrong (`error`, an errno value when
    // known) and where the page is. Returns the status that ends the job.
    std::int32_t KeepFailedPage(std::int32_t status, int error);
    // Writes the current page into the private temporary folder as PNG under
    // a name of its own; its path, or empty when even that failed.
    std::string KeepUnsavedPage();
    // The message lines that say where kept pages are (empty when none).
    std::string KeptPagesText() const;
    bool CancelledOrNoProgress();
    // The exit status of a push scan (see ExitInstance).
    int JobExitStatus() const;

    // A document job whose page failed keeps its message for its end.
    bool defer_error_ = false;
    std::int32_t deferred_status_ = 0;  // the held code
    std::uint32_t deferred_message_ = 0;
    std::vector<std::string> kept_pages_;  // pages kept outside their file or document

    UserInterfaceFactory make_user_interface_;
    std::unique_ptr<UserInterface> user_interface_;
    int exit_code_ = 0;
    bool job_started_ = false;
};

}  // namespace brelvin
