// Renders each dialog in a language to PNG files, for the documentation:
//   brelvin_screenshots <output folder> <language code>...
// Runs on the offscreen platform; needs a font for each language.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

#include <cstdio>
#include <string>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "sample_scanners.h"
#include "scan/transfer_callback.h"
#include "test_support.h"
#include "ui/qt/buttons_panel.h"
#include "ui/qt/destination_dialog.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/progress_window.h"
#include "ui/qt/scanners_window.h"
#include "ui/qt/settings_dialog.h"
#include "ui/settings_services.h"

namespace {

// Gives QtProgressDialog the event receiver it is constructed with. No scan runs behind the
// picture, so a cancel or close command has nothing to act on and both handlers stay empty.
struct NoEvents : brelvin::ProgressEvents {
    void OnCancelCommand() override {}
    void OnCloseCommand() override {}
};

// Shows the widget and runs the pending events first, so that layout and painting are done before
// grab() copies it into a pixmap. The image format follows from the path's .png ending. The target
// folder has to exist already, since saving a pixmap creates none.
void Save(QWidget& widget, const std::string& path) {
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(path));
    std::printf("%s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER CODE...\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    // The home folder is temporary because opening the settings dialog reads and writes settings
    // below it. The two environment guards are declared after it, so they are destroyed before the
    // folder is. Pictures is created because it is the dialog's default scan folder.
    brelvin::test::TempDir home;
    brelvin::test::ScopedEnv env_home("HOME", home.path());
    brelvin::test::ScopedEnv env_config("XDG_CONFIG_DIRS", home.path());
    brelvin::test::MakeDirs(home / "Pictures");
    for (int i = 2; i < argc; ++i) {
        const std::string code = argv[i];
        brelvin::ResourceLibrary resources;
        // A code is the tail of a library's file name: "de" loads Sarnrcde.so from the package
        // folder. The first code without a library ends the run with 1, and pictures already
        // written for earlier codes stay.
        if (!resources.Load(brelvin::test::PackageDir() + "/Sarnrc" + code + ".so")) {
            std::fprintf(stderr, "no resource library for %s\n", code.c_str());
            return 1;
        }
        // Set before any dialog of this language is built, and set both ways, so that a
        // left-to-right language following Hebrew is not drawn mirrored.
        QApplication::setLayoutDirection(resources.IsRightToLeft() ? Qt::RightToLeft
                                                                   : Qt::LeftToRight);
        {
            brelvin::ConfiguredSettingsServices settings;
            brelvin::CBrelvinDlg dialog(resources, settings);
            dialog.setWindowTitle("Brelvin");
            Save(dialog, out + "/settings-" + code + ".png");
        }
        {
            NoEvents events;
            brelvin::QtProgressDialog dialog(resources, &events);
            dialog.setWindowTitle("Brelvin");
            dialog.ControlAs<QLabel>(IDC_PROGRESS_TEXT)
                ->setText(QString::fromStdString(
                    brelvin::FormatProgressText(resources.String(IDS_PROGRESS_TEXT), 57)));
            dialog.ControlAs<QProgressBar>(IDC_PROGRESS_BAR)->setValue(57);
            dialog.ControlAs<QLabel>(IDC_PROGRESS_PAGE)->setText("2");
            dialog.ControlAs<QAbstractButton>(IDCANCEL)->setText(
                QString::fromStdString(resources.String(IDS_CANCEL)));
            Save(dialog, out + "/progress-" + code + ".png");
        }
        {
            brelvin::CDlg_error dialog(
                resources, QString::fromStdString(resources.String(IDS_FOLDER_INVALID)));
            Save(dialog, out + "/error-" + code + ".png");
        }
        {
            brelvin::CManualDuplexWindow prompt(resources);
            Save(prompt, out + "/duplex-" + code + ".png");
            prompt.CloseByProgram();
        }
        // Each language gets two pictures of the window, scanners-serving- and scanners-stopped-,
        // with the receiver's and the service's state switched together so that they agree.
        for (const bool running : {true, false}) {
            brelvin::test::SampleScanners services;
            services.receiver.running = running;
            services.service = {true, running, running};
            brelvin::ScannersWindow window(resources, services);
            // The window looks for devices in the background, and its result arrives through the
            // event loop. Each pass handles events for at most 50 ms; a picture taken before
            // looking() turns false would show an unfinished device list.
            while (window.looking()) {
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            Save(window, out + "/scanners-" + (running ? "serving-" : "stopped-") + code + ".png");
            if (running) {
                // The devices' buttons, with a fix that needs root.
                services.button_path = {brelvin::ScannersServices::ButtonPathProblem::kNotSetUp, "",
                                        "sudo /usr/lib/brelvin/brelvin -INS"};
                auto* panel = window.findChild<brelvin::ButtonsPanel*>("buttons panel");
                // The button path was changed after the window was built, so the panel has to read
                // it again. That also calls for a second wait before the picture.
                panel->Refresh();
                while (panel->looking()) {
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                }
                window.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
                Save(window, out + "/scanners-buttons-" + code + ".png");
            }
        }
        {
            brelvin::test::SampleScanners services;
            // Invoices is given the same codes as the edited destination, so the editor has a
            // destination to name as sharing its page choices.
            brelvin::DestinationDialog editor(
                resources, services, services.destinations.front(),
                services.PageChoicesOf("220201"),
                {{"Invoices", services.CodesOf(services.destinations.front(), 0), 300, 2, "A4",
                  "PDF", 1, true}});
            Save(editor, out + "/destination-" + code + ".png");
        }
    }
    return 0;
}
