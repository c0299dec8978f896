#include "ui/qt/qt_ui.h"

#include <sys/wait.h>

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <memory>
#include <vector>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "platform/child_process.h"
#include "platform/debug_output.h"
#include "platform/module_path.h"
#include "platform/raise_request.h"
#include "ui/qt/gui_thread.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/progress_window.h"
#include "ui/qt/resource_images.h"
#include "ui/qt/scanners_window.h"
#include "ui/qt/settings_dialog.h"

namespace brelvin {
QtUi::QtUi(const ResourceLibrary& resources, SettingsServices& settings)
    : resources_(resources), settings_(settings) {
    // Qt allows one application object per process, so an existing one is used and left to its
    // owner. QApplication keeps referring to its argument count and vector, which is why they are
    // members here and not locals.
    if (QApplication::instance() == nullptr) {
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    QApplication::setApplicationName(QStringLiteral("Brelvin"));
    QApplication::setWindowIcon(qt::ResourceIcon(resources, IDI_SETTINGS));
    QApplication::setLayoutDirection(resources.IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // A QObject belongs to the thread that makes it, and this is how GuiThread tells whether a
    // caller is already on the GUI thread.
    gui_ = std::make_unique<qt::GuiThread>();
}

QtUi::~QtUi() {
    gui_->Run([this] {
        delete prompt_;
        prompt_ = nullptr;
    });
}

void QtUi::ShowErrorMessage(const std::string& message) {
    // Run returns only after the work is done, so the caller waits until the user closes the
    // dialog and capturing the message by reference is sound.
    gui_->Run([&] {
        CDlg_error dialog(resources_, QString::fromStdString(message));
        if (dialog.has_template()) {
            dialog.CentreAndRaise();
            dialog.exec();
        }
    });
}

bool QtUi::RunSettingsDialog(int raise_requests) {
    CBrelvinDlg dialog(resources_, settings_);
    if (!dialog.has_template()) {
        return false;
    }
    // A program of its own, started as every child is (no descriptor of
    // ours, the stop signals at their defaults); the windows that have
    // closed are reaped at the next start, and the rest when the dialog's
    // process ends.
    dialog.OfferScannersWindow([windows = std::vector<pid_t>{}]() mutable {
        std::erase_if(windows, [](pid_t pid) {
            int status = 0;
            return ::waitpid(pid, &status, WNOHANG) != 0;
        });
        if (const pid_t pid = platform::StartProgram({platform::ModuleFilePath(), "--scanners"});
            pid > 0) {
            windows.push_back(pid);
        }
    });
    std::unique_ptr<QSocketNotifier> requests;
    if (raise_requests >= 0) {
        requests = std::make_unique<QSocketNotifier>(raise_requests, QSocketNotifier::Read);
        QObject::connect(requests.get(), &QSocketNotifier::activated, &dialog,
                         [&dialog, raise_requests] {
                             if (platform::TakeRaiseRequests(raise_requests)) {
                                 dialog.setWindowState(dialog.windowState() & ~Qt::WindowMinimized);
                                 dialog.raise();
                                 dialog.activateWindow();
                                 platform::DebugOutput("settings dialog raised");
                             }
                         });
    }
    dialog.CentreAndRaise();
    dialog.exec();
    return true;
}

bool QtUi::RunScannersWindow(ScannersServices& services) {
    ScannersWindow window(resources_, services);
    window.exec();
    return true;
}

std::unique_ptr<ProgressWindow> QtUi::CreateProgressWindow(ProgressEvents* events) {
    // The result is null if the resources have no progress template.
    return CreateQtProgressWindow(resources_, events, *gui_);
}

void QtUi::ShowDuplexPrompt() {
    // Made on first use and on the GUI thread, where widgets must be created. show() does not wait
    // for the user, so the caller can go on to wait for the device.
    gui_->Run([this] {
        if (prompt_ == nullptr) {
            prompt_ = new CManualDuplexWindow(resources_);  // one per process, kept
        }
        if (prompt_->has_template()) {
            prompt_->show();
            prompt_->CentreAndRaise();
        }
    });
}

void QtUi::HideDuplexPrompt() {
    gui_->Run([this] {
        if (prompt_ != nullptr) {
            prompt_->CloseByProgram();
        }
    });
}

void QtUi::RunUntil(const std::function<bool()>& done) {
    // Sleeps until an event comes (the scan thread's Wake at the end of the
    // job among them), not in turns of a few milliseconds; the timer only
    // makes sure that `done` is looked at now and then.
    QEventLoop loop;
    QTimer backstop;
    // Nothing is connected to the timer: its event alone ends the wait below, at most about 100 ms
    // later.
    backstop.start(100);
    while (!done()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void QtUi::Wake() {
    // An empty piece of work through the window thread's own queue: its
    // event ends the wait in RunUntil.
    gui_->Post([] {});
}

}  // namespace brelvin
