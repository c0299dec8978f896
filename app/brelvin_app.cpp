#include "app/brelvin_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/button_events.h"
#include "app/desktop_session.h"
#include "app/device_event.h"
#include "app/device_list.h"
#include "app/network_module.h"
#include "app/press_report.h"
#include "app/push_scan.h"
#include "app/run_mode.h"
#include "app/scanners_services.h"
#include "app/settings_command.h"
#include "app/usage.h"
#include "config/product_config.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/raise_request.h"
#include "platform/temp_directory.h"

namespace brelvin {

CBrelvinApp::CBrelvinApp(UserInterfaceFactory make_user_interface)
    : make_user_interface_(std::move(make_user_interface)) {}

// Whatever ExitInstance did not get to goes in member order: the scan thread
// is stopped and joined first, then the page output closes its progress
// window, then the interface it drew on goes.
CBrelvinApp::~CBrelvinApp() = default;

void CBrelvinApp::LoadDriver() {
    m_scanUtility.InitDriver(GetVORNPath(&model_flags_));
}

bool CBrelvinApp::InitInstance(const std::vector<std::string>& args) {
    platform::DebugOutput(FormatCommandLine(args));
    // Answered before anything is loaded: no window, no library needed.
    const RunMode mode = ChooseRunMode(args);
    if (mode == RunMode::kHelp || mode == RunMode::kVersion || mode == RunMode::kListDevices) {
        const std::string text = mode == RunMode::kHelp ? UsageText()
                                 : mode == RunMode::kVersion
                                     ? VersionText()
                                     : ListDevices(GetVORNPath(&model_flags_));
        std::fwrite(text.data(), 1, text.size(), stdout);
        return false;
    }

    const std::string resource_path = GetResourceLibraryPath(&model_flags_);
    if (!m_hResourceHandle.Load(resource_path)) {
        // The loader's own words first; the last line is the one tools look for.
        platform::DebugOutput(m_hResourceHandle.LastErrorText());
        platform::DebugOutput("m_hResourceHandle =0 ;GetLastError:" +
                              std::to_string(m_hResourceHandle.LastErrorCode()));
        exit_code_ = 1;
        return false;
    }
    if (mode == RunMode::kSettingsCommand) {
        exit_code_ = RunSettingsCommand(args, m_hResourceHandle);
        return false;
    }
    if (mode == RunMode::kNetworkScanners || mode == RunMode::kCheckNetworkScanner) {
        std::string why_not;
        const NetworkCommands* network = LoadNetworkCommands(&why_not);
        if (network == nullptr) {
            std::fprintf(stderr, "brelvin: %s\n", why_not.c_str());
            exit_code_ = 1;
            return false;
        }
        exit_code_ = mode == RunMode::kCheckNetworkScanner
                         ? network->check_network_scanner(args[2])
                         : network->run_network_scanners(model_flags_);
        return false;
    }
    if (mode == RunMode::kButtonEvents) {
        exit_code_ = RunButtonEvents(model_flags_);
        return false;
    }
    if (make_user_interface_) {
        user_interface_ = make_user_interface_(m_hResourceHandle, settings_services_);
    }
    m_pageOutput.SetUserInterface(user_interface_.get(), &m_hResourceHandle);
    m_pageOutput.SetProgressOptions(ReadProductIniString(GetLanguageName(), kKeyPushUiTitle),
                                    [this] { m_scanUtility.m_scanner.AbortScanFromOtherThread(); });
    m_pageOutput.SetModelFlags(model_flags_);

    switch (mode) {
        case RunMode::kInstall:
            exit_code_ = RunInstall() ? 0 : 1;
            platform::DebugOutput("Brelvin:ins out\n");
            return false;
        case RunMode::kUninstall:
            exit_code_ = RunUninstall() ? 0 : 1;
            platform::DebugOutput("Brelvin:uni out\n");
            return false;
        case RunMode::kStiEventScan:
            RunStiEventScan();
            exit_code_ = JobExitStatus();
            return false;
        case RunMode::kPushParamScan:
            RunPushParamScan(args[2], args[3]);
            exit_code_ = JobExitStatus();
            return false;
        case RunMode::kScannersWindow: {
            ConfiguredScannersServices scanners;
            if (!user_interface_ || !user_interface_->RunScannersWindow(scanners)) {
                std::fprintf(stderr, "brelvin: the scanners window needs a display\n");
                exit_code_ = 1;
            }
            return false;
        }
        case RunMode::kSettingsDialog:
        case RunMode::kHelp:
        case RunMode::kVersion:
        case RunMode::kListDevices:
        case RunMode::kSettingsCommand:
        case RunMode::kButtonEvents:
        case RunMode::kNetworkScanners:
        case RunMode::kCheckNetworkScanner:
            break;
    }

    platform::DebugOutput("Brelvin:show window\n");
    // Only one settings dialog at a time; a second start brings the open one
    // to the front and ends. A lock that cannot be made at all does not keep
    // the dialog from opening.
    if (m_hMutex.Create(kSettingsMutexName) == platform::NamedMutex::Result::kAlreadyExists) {
        // The open one comes to the front instead.
        platform::DebugOutput(platform::SendRaiseRequest(kSettingsMutexName)
                                  ? "settings dialog already open: raised"
                                  : "settings dialog already open");
        return false;
    }
    platform::RaiseListener raise_requests;
    if (m_hMutex.IsHeld() && raise_requests.Listen(kSettingsMutexName)) {
        platform::DebugOutput("raise requests at " + raise_requests.path());
    }
    if (!user_interface_ || !user_interface_->RunSettingsDialog(raise_requests.descriptor())) {
        exit_code_ = 1;  // nothing could be shown
    }
    return false;
}

void CBrelvinApp::RunStiEventScan() {
    if (auto event = ReadStiEvent(model_flags_, [this] { LoadDriver(); })) {
        RunPushJob(event->device_path, event->command);
    }
}

void CBrelvinApp::RunPushParamScan(std::string_view device_path, std::string_view codes) {
    if (auto command = PushParamCommand(codes, model_flags_)) {
        LoadDriver();
        platform::DebugOutput(std::string(device_path));
        RunPushJob(device_path, *command);
    }
}

void CBrelvinApp::RunPushJob(std::string_view device_path, PushCommand& command) {
    PushJob job{model_flags_, m_scanRequest, m_pageOutput};
    // A failure is told before its message waits for the user, who may be
    // at the device down the corridor; the choice is known once the job's
    // fields are read, before any message.
    m_pageOutput.SetErrorListener([this](const std::string& text) {
        if (JobIsNoticed(m_pageOutput)) {
            ShowJobEndNotice(NoticeOfFailure(m_pageOutput, text));
        }
    });
    const bool started = DecodePushCommand(device_path, job, command) &&
                         m_scanUtility.StartScanThread(&m_scanRequest);
    if (started) {
        job_started_ = true;
        m_scanUtility.WaitForScanThread(user_interface());
    }
    m_pageOutput.SetErrorListener(nullptr);
    if (!started) {
        return;
    }
    ReportToThePressesReceiver();
    if (JobIsNoticed(m_pageOutput) && !m_pageOutput.error_shown() && !m_pageOutput.cancelled()) {
        if (const auto saved = NoticeOfSavedFiles(m_pageOutput)) {
            ShowJobEndNotice(*saved);
        }
    }
    platform::DebugOutput("Exit application");
}

void CBrelvinApp::ReportToThePressesReceiver() const {
    const char* identifier = std::getenv(kPressReportVariable);
    const std::string path = identifier != nullptr
                                 ? PressReportPath(platform::RuntimeDirectory(), identifier)
                                 : std::string();
    if (path.empty()) {
        return;
    }
    PressReport report;
    report.pages = m_pageOutput.pages_kept();
    report.files = m_pageOutput.m_lstScanFile;
    report.message = m_pageOutput.error_text();
    report.cancelled = m_pageOutput.cancelled();
    if (!platform::WriteFileAtomically(path, FormatPressReport(report), 0600)) {
        platform::DebugOutput("the press's report cannot be written: " + path);
    }
}

int CBrelvinApp::JobExitStatus() const {
    if (!job_started_ || m_pageOutput.error_shown()) {
        return 1;
    }
    return m_pageOutput.cancelled() ? 2 : 0;
}

int CBrelvinApp::ExitInstance() {
    // A progress window still open (a job that ended with a failed document)
    // holds the interface, so it goes first; the interface draws from the
    // resource library, so it goes next.
    m_pageOutput.SetUserInterface(nullptr, nullptr);
    user_interface_.reset();
    m_hMutex.Close();
    m_hResourceHandle.Release();
    return exit_code_;
}

}  // namespace brelvin
