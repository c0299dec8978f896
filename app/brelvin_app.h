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
    // 0, or 1 when start-up failed before a mode could run or the settings
    // dialog could not be shown.
    int ExitInstance();

    // Page output: takes each finished page, then lets the base handle the
    // message (progress window, prompts, error messages).
    std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) override;

    UserInterface* user_interface() const { return user_interface_.get(); }

    CScanUtility m_scanUtility;
    platform::NamedMutex m_hMutex;
    ResourceLibrary m_hResourceHandle;

private:
    // Page output (output/end_of_transfer.cpp).
    std::int32_t OnPageComplete(std::int32_t reserved, TransferData* data);
    std::int32_t OnJobEnded(std::int32_t reserved, TransferData* data);
    // Writes a page that could not be saved to `path` into the private
    // temporary folder instead, as PNG.
    void KeepUnsavedPage(const std::string& path);
    bool CancelledOrNoProgress();

    UserInterfaceFactory make_user_interface_;
    std::unique_ptr<UserInterface> user_interface_;
    int exit_code_ = 0;
};

}  // namespace brelvin
