// The application object: one per process. It picks the run mode from the
// command line, runs it to its end inside InitInstance, and releases what it
// holds in ExitInstance. It reads the product configuration once at
// start-up and wires a push-scan job together: the runner, the job's page
// output and the user interface.
//
// Life cycle:  constructed -> InitInstance (exactly one mode) -> ExitInstance
//              -> destroyed (joins a scan thread that is still running
//              before the page output and the interface go).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/push_command.h"
#include "config/model_flags.h"
#include "config/resource_library.h"
#include "output/page_output.h"
#include "platform/named_mutex.h"
#include "scan/scan_request.h"
#include "scan/scan_utility.h"
#include "scan/user_interface.h"
#include "ui/settings_services.h"

namespace brelvin {

// The name of the single-instance lock of the settings dialog.
inline constexpr const char* kSettingsMutexName = "ORVANTA_BRELVIN";

class CBrelvinApp {
  public:
    // Makes the user interface once the resource library is loaded.
    using UserInterfaceFactory =
        std::function<std::unique_ptr<UserInterface>(const ResourceLibrary&, SettingsServices&)>;

    explicit CBrelvinApp(UserInterfaceFactory make_user_interface);
    ~CBrelvinApp();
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

    UserInterface* user_interface() const { return user_interface_.get(); }
    const ModelFlags& model_flags() const { return model_flags_; }

    // The driver library for this package (with its debug lines), loaded
    // into the runner.
    void LoadDriver();

    // Declared in the order they may go: the scan thread (joined by the
    // runner) uses the page output, which draws on the interface, which
    // draws from the resource library.
    ResourceLibrary m_hResourceHandle;
    platform::NamedMutex m_hMutex;

  private:
    // The two push-scan modes: the device event's command and device path
    // (app/device_event.h), or "-PUSH_PARAM <device path> <codes>"; each
    // loads the driver and runs the job.
    void RunStiEventScan();
    void RunPushParamScan(std::string_view device_path, std::string_view codes);
    // Decodes the command into the job, starts its scan thread and waits
    // for the job to end: the one place a push scan starts.
    void RunPushJob(std::string_view device_path, PushCommand& command);
    // The exit status of a push scan (see ExitInstance).
    int JobExitStatus() const;
    // For a job a network scanner's press started: what became of it, for
    // the receiver (app/press_report.h).
    void ReportToThePressesReceiver() const;

    UserInterfaceFactory make_user_interface_;
    ConfiguredSettingsServices settings_services_;
    std::unique_ptr<UserInterface> user_interface_;
    ModelFlags model_flags_;

  public:
    CPageOutput m_pageOutput;   // the job's transfer callback and fields
    ScanRequest m_scanRequest;  // filled by the push command, read by the scan thread
    CScanUtility m_scanUtility;

  private:
    int exit_code_ = 0;
    bool job_started_ = false;
};

}  // namespace brelvin
