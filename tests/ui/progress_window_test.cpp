#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <functional>

#include "brelvin_resource_ids.h"
#include "scan/scan_request.h"
#include "scan/scan_utility.h"
#include "scan/transfer_callback.h"
#include "ui/qt/progress_window.h"
#include "ui/qt/qt_ui.h"
#include "ui_tests.h"

namespace brelvin::test {
namespace {

struct RecordingEvents : ProgressEvents {
    void OnCancelCommand() override { ++cancels; }
    void OnCloseCommand() override { ++closes; }
    int cancels = 0;
    int closes = 0;
};

// Keeps each page (as the program does) and records the job's statuses.
class Callback : public CTransferCallbackEx {
  public:
    std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) override {
        if (data->lMessage == TRANSFER_MSG_END_OF_STREAM) {
            ++pages;
            return 0;
        }
        if (data->lMessage == TRANSFER_MSG_PROGRESS && data->lStatus != 0) {
            statuses.push_back(data->lStatus);
        }
        return CTransferCallbackEx::TransferCallback(reserved, data);
    }
    std::atomic<int> pages{0};
    std::vector<std::int32_t> statuses;
};

}  // namespace

void ProgressWindowTest::templateLayoutAndEvents() {
    RecordingEvents events;
    QtProgressDialog dialog(Resources(), &events);
    QVERIFY(dialog.has_template());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget* text = dialog.Control(IDC_PROGRESS_TEXT);
    QWidget* bar = dialog.Control(IDC_PROGRESS_BAR);
    QWidget* page = dialog.Control(IDC_PROGRESS_PAGE);
    QWidget* cancel = dialog.Control(IDCANCEL);
    QVERIFY(text && bar && page && cancel && dialog.Control(IDC_PROGRESS_PAGE_LABEL));
    QVERIFY(text->geometry().bottom() < bar->geometry().top());
    QVERIFY(bar->geometry().bottom() < cancel->geometry().top());
    QCOMPARE(qobject_cast<QProgressBar*>(bar)->maximum(), 100);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(cancel), Qt::LeftButton);
    QCOMPARE(events.cancels, 1);
    QVERIFY(!dialog.close());  // the close box asks, the window stays
    QCOMPARE(events.closes, 1);
    QVERIFY(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(events.cancels, 2);
}

// A multi-page job of the simulated `device` through the Qt windows: grey,
// 75 dpi, A4 from the feeder.
struct QtJob {
    explicit QtJob(const char* device) {
        callback.SetUserInterface(&ui, &Resources());
        MakeDirs(dir / "scans");
        std::strcpy(request.szDevicePath, device);
        request.bOpen = 1;
        request.save_folder = dir / "scans";
        request.pCallback = &callback;
        request.bMultiPage = 1;
        request.scanParams = {1, 1, 75, 75, 0, 0, 9921, 14031, 0, 0, 0, 0, 127};
        driver_loaded = runner.m_scanner.LoadDriver(PackageDir() + "/vorn.so") == 0;
    }

    // Runs the job like a user who presses Cancel in the progress window as
    // soon as `ready` says so (given the bar's value); true when pressed.
    bool RunPressingCancelWhen(const std::function<bool(int bar)>& ready) {
        bool pressed = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<QtProgressDialog*>(w);
                auto* bar = dialog ? dialog->ControlAs<QProgressBar>(IDC_PROGRESS_BAR) : nullptr;
                if (!pressed && bar != nullptr && dialog->isVisible() && ready(bar->value())) {
                    QTest::mouseClick(dialog->ControlAs<QAbstractButton>(IDCANCEL), Qt::LeftButton);
                    pressed = true;
                }
            }
        });
        user.start(5);
        if (!runner.StartScanThread(&request)) {
            return false;
        }
        runner.WaitForScanThread(&ui);
        return pressed;
    }

    // The window is gone with the job.
    static bool NoProgressWindowLeft() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (dynamic_cast<QtProgressDialog*>(w) != nullptr) {
                return false;
            }
        }
        return true;
    }
    QtUi ui{Resources(), Settings()};
    Callback callback;
    TempDir dir;
    ScanRequest request;
    CScanUtility runner;
    bool driver_loaded = false;
};

void ProgressWindowTest::scanWithCancelFromTheWindow() {
    QtJob job("sim:pages=3,line_us=2000");
    QVERIFY(job.driver_loaded);

    // Like a user: once the bar moves, press Cancel in the window.
    QVERIFY(job.RunPressingCancelWhen([](int bar) { return bar > 0; }));
    QCOMPARE(job.callback.pages.load(), 0);
    QCOMPARE(job.callback.statuses, std::vector<std::int32_t>{SCAN_RESULT_CANCELLED});
    QVERIFY(QtJob::NoProgressWindowLeft());
}

// A two-sided job through the windows: the fronts, the prompt (closed by
// the device's notification), then Cancel in the window during the first
// back side. Also run under ThreadSanitizer: every hand-off between the scan
// thread and the window thread must be one it can see.
void ProgressWindowTest::twoSidedJobWithCancel() {
    QtJob job("sim:duplex=2,notify_ms=100,line_us=1000");
    QVERIFY(job.driver_loaded);

    // Once the first back side has started (the bar back at 0 after the
    // fronts) and moves, Cancel.
    bool back_started = false;
    QVERIFY(job.RunPressingCancelWhen([&](int bar) {
        if (job.callback.pages.load() != 2) {
            return false;
        }
        back_started = back_started || bar == 0;
        return back_started && bar > 0;
    }));
    QCOMPARE(job.callback.pages.load(), 2);  // the fronts; the back side was cancelled
    QCOMPARE(job.callback.statuses, std::vector<std::int32_t>{SCAN_RESULT_CANCELLED});
    QVERIFY(QtJob::NoProgressWindowLeft());
}

}  // namespace brelvin::test
