// Every dialog in every language, as the user sees it: each text fits its
// control (measured with the control's own font against its rectangle), and
// OK takes a click at its centre, whatever text lies near it.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "brelvin_resource_ids.h"
#include "sample_scanners.h"
#include "scan/transfer_callback.h"
#include "ui/qt/buttons_panel.h"
#include "ui/qt/destination_dialog.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/progress_window.h"
#include "ui/qt/scanners_window.h"
#include "ui/qt/settings_dialog.h"
#include "ui_tests.h"

namespace brelvin::test {
namespace {

struct NoEvents : ProgressEvents {
    void OnCancelCommand() override {}
    void OnCloseCommand() override {}
};

std::vector<std::string> LanguageCodes() {
    std::vector<std::string> codes;
    const QDir package(QString::fromStdString(PackageDir()));
    for (const QString& name : package.entryList({QStringLiteral("Sarnrc*.so")})) {
        codes.push_back(name.mid(6, name.size() - 9).toStdString());
    }
    return codes;
}

// What does not fit, one line a control; empty when everything does.
QString Misfits(const QWidget& dialog, const std::string& what) {
    QString problems;
    for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isHidden()) {
            continue;
        }
        const QFontMetrics metrics(control->font());
        const QRect area = control->geometry();
        QString text;
        bool fits = true;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            text = label->text();
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, area.width(), 100000),
                                     Qt::TextWordWrap | Qt::AlignLeading | Qt::AlignTop, text);
            fits = needed.width() <= area.width() && needed.height() <= area.height();
            fits = fits && area.bottom() < dialog.height();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            text = button->text();
            const int box = qobject_cast<QCheckBox*>(control) != nullptr ? 22 : 8;
            fits = metrics.horizontalAdvance(text) <= area.width() - box &&
                   metrics.height() <= area.height() && area.right() < dialog.width();
        }
        if (!fits) {
            problems += QString::fromStdString(what) + ": \"" + text + "\" in " +
                        QString::number(area.width()) + "x" + QString::number(area.height()) + "\n";
        }
    }
    return problems;
}

// A table's column titles that their columns cut: narrower than the
// style's own measure of the title.
QString HeaderMisfits(const QTableWidget& table, const std::string& what) {
    QString problems;
    const QHeaderView* header = table.horizontalHeader();
    for (int column = 0; column < table.columnCount(); ++column) {
        if (header->sectionSize(column) < header->sectionSizeHint(column)) {
            problems += QString::fromStdString(what) + ": column \"" +
                        table.horizontalHeaderItem(column)->text() + "\" in " +
                        QString::number(header->sectionSize(column)) + "\n";
        }
    }
    return problems;
}

}  // namespace

void DialogFitTest::everyTextFitsInEveryLanguage() {
    const auto codes = LanguageCodes();
    QCOMPARE(codes.size(), std::size_t{19});
    TempDir home;
    ScopedEnv env_home("HOME", home.path());
    ScopedEnv env_config("XDG_CONFIG_DIRS", home.path());
    MakeDirs(home / "Pictures");
    QString problems;
    for (const std::string& code : codes) {
        ResourceLibrary resources;
        QVERIFY(resources.Load(PackageDir() + "/Sarnrc" + code + ".so"));
        {
            CBrelvinDlg dialog(resources, Settings());
            dialog.show();
            problems += Misfits(dialog, code + " settings");
        }
        {
            NoEvents events;
            QtProgressDialog dialog(resources, &events);
            dialog.ControlAs<QLabel>(IDC_PROGRESS_TEXT)
                ->setText(QString::fromStdString(
                    FormatProgressText(resources.String(IDS_PROGRESS_TEXT), 100)));
            dialog.ControlAs<QLabel>(IDC_PROGRESS_PAGE)->setText("999");
            dialog.ControlAs<QAbstractButton>(IDCANCEL)->setText(
                QString::fromStdString(resources.String(IDS_CANCELLING)));
            dialog.show();
            problems += Misfits(dialog, code + " progress");
        }
        {
            CManualDuplexWindow prompt(resources);
            prompt.show();
            problems += Misfits(prompt, code + " two-sided prompt");
            prompt.CloseByProgram();
        }
        // The scanners window serving, and with no receiver to ask.
        for (const bool running : {true, false}) {
            SampleScanners services;
            services.receiver.running = running;
            services.service = {running, running, running};
            ScannersWindow window(resources, services);
            window.show();
            while (window.looking()) {
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            const std::string what = code + (running ? " scanners" : " scanners, stopped");
            problems += Misfits(window, what);
            for (const char* table : {"scanners", "devices", "destinations", "presses"}) {
                problems += HeaderMisfits(*window.findChild<QTableWidget*>(table), what);
            }
            // The devices' buttons, with a fix that needs root shown.
            services.button_path = {ScannersServices::ButtonPathProblem::kNoScanbd, "",
                                    "sudo apt install scanbd && sudo brelvin -INS"};
            auto* panel = window.findChild<ButtonsPanel*>("buttons panel");
            panel->Refresh();
            window.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
            while (panel->looking()) {
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            problems += Misfits(window, what + " buttons");
            for (const char* table : {"local scanners", "buttons"}) {
                problems += HeaderMisfits(*window.findChild<QTableWidget*>(table), what);
            }
        }
        {
            SampleScanners services;
            // With every page choice made, and a destination that shares them.
            DestinationDialog editor(resources, services, services.destinations.front(),
                                     services.PageChoicesOf("220201"),
                                     {{"Invoices", "220201", 300, 2, "A4", "PDF", 1, true}});
            editor.show();
            QApplication::processEvents();
            problems += Misfits(editor, code + " destination");
        }
        {
            SampleScanners services;
            DestinationDialog editor(resources, services, services.buttons.front().scan,
                                     services.PageChoicesOf("111211"), {});
            editor.EditAsButton(services.local_scanners, services.buttons.front().device);
            editor.show();
            QApplication::processEvents();
            problems += Misfits(editor, code + " button");
        }
        for (const std::uint32_t id : std::initializer_list<std::uint32_t>{
                 IDS_NO_FOLDER, IDS_FOLDER_INVALID, IDS_SCAN_FAILED, IDS_DEVICE_ERROR,
                 IDS_SAVE_FAILED, IDS_CANNOT_CREATE_FILE, IDS_PATH_TOO_LONG, IDS_DRIVER_ERROR_6,
                 IDS_DRIVER_ERROR_7, IDS_DRIVER_ERROR_8}) {
            CDlg_error dialog(resources, QString::fromStdString(resources.String(id)));
            dialog.show();
            problems += Misfits(dialog, code + " error " + std::to_string(id));
            // OK takes a click at its centre.
            auto* ok = dialog.ControlAs<QAbstractButton>(IDOK);
            QVERIFY(ok != nullptr);
            const QPoint centre = ok->geometry().center();
            if (dialog.childAt(centre) != ok) {
                problems += QString::fromStdString(code + " error " + std::to_string(id)) +
                            ": OK's centre belongs to another control\n";
            }
            // The click goes where the window system would send it: to the
            // topmost control at that point that takes the mouse.
            QWidget* target = dialog.childAt(centre);
            QTest::mouseClick(target != nullptr ? target : &dialog, Qt::LeftButton, {},
                              target != nullptr ? target->mapFrom(&dialog, centre) : centre);
            QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

}  // namespace brelvin::test
