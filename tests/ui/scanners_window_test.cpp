// The scanners window shows what the receiver says of itself, in the
// words of the user's language, and its buttons go to the service.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "brelvin_resource_ids.h"
#include "sample_scanners.h"
#include "scan/scanners_port.h"
#include "ui/qt/buttons_panel.h"
#include "ui/qt/destination_dialog.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/scanners_window.h"
#include "ui_tests.h"

namespace brelvin::test {
namespace {

// A cell's text without the marks that keep it in its own direction.
QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    QString text = item != nullptr ? item->text() : QString();
    text.remove(QChar(0x2068)).remove(QChar(0x2069));
    return text;
}

QString Words(std::uint32_t id, const char* language = "enus") {
    return QString::fromStdString(Resources(language).String(id));
}

}  // namespace

void ScannersWindowTest::showsTheReceiversStateInWords() {
    SampleScanners services;
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    auto* scanners = window.findChild<QTableWidget*>("scanners");
    auto* presses = window.findChild<QTableWidget*>("presses");
    auto* receiver = window.findChild<QLabel*>("receiver");
    QVERIFY(scanners && presses && receiver);
    QCOMPARE(window.windowTitle(), QString("Brelvin scanners"));
    QVERIFY(receiver->text().startsWith(Words(IDS_RECEIVER_SERVING)));

    QCOMPARE(scanners->rowCount(), 2);
    QCOMPARE(Cell(scanners, 0, 0), QString("Lobby MFP"));
    QCOMPARE(Cell(scanners, 0, 1), QString("192.0.2.7"));
    QCOMPARE(Cell(scanners, 0, 2), QString("Served"));
    QVERIFY(!Cell(scanners, 0, 3).isEmpty());  // the next renewal, in local time
    QCOMPARE(Cell(scanners, 0, 4), QString("ann on desk: PDF, ann on desk: Photo"));
    QCOMPARE(Cell(scanners, 1, 0), QString("192.0.2.9"));
    QCOMPARE(Cell(scanners, 1, 2), QString("Not reachable"));
    QCOMPARE(Cell(scanners, 1, 4), QString("192.0.2.9: no network scanner answered"));

    // The newest press first: its message's first line; then the file.
    QCOMPARE(presses->rowCount(), 2);
    QCOMPARE(Cell(presses, 0, 2), QString("Photo"));
    QCOMPARE(Cell(presses, 0, 3), QString("0"));
    QCOMPARE(Cell(presses, 0, 4), QString("Paper jam. Remove the jammed paper and try again."));
    QCOMPARE(Cell(presses, 1, 3), QString("3"));
    QCOMPARE(Cell(presses, 1, 4), QString("/home/ann/Scans/a.pdf"));
}

void ScannersWindowTest::aReceiverThatIsGoneShowsAsNotRunning() {
    SampleScanners services;
    services.receiver.running = false;  // a file left by a receiver that was killed
    services.service = {true, false, false};
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    QCOMPARE(window.findChild<QLabel*>("receiver")->text(), Words(IDS_RECEIVER_NOT_RUNNING));
    QCOMPARE(window.findChild<QLabel*>("service")->text(), Words(IDS_SERVICE_DISABLED));
    QCOMPARE(window.findChild<QTableWidget*>("scanners")->rowCount(), 0);
    // Its last presses still show.
    QCOMPARE(window.findChild<QTableWidget*>("presses")->rowCount(), 2);
    QVERIFY(window.findChild<QPushButton*>("start")->isEnabled());
    QVERIFY(!window.findChild<QPushButton*>("stop")->isEnabled());

    services.receiver = {};  // no file at all
    services.service = {};   // no service manager to ask
    window.Refresh();
    QCOMPARE(window.findChild<QLabel*>("service")->text(), Words(IDS_SERVICE_UNKNOWN));
    QCOMPARE(window.findChild<QTableWidget*>("presses")->rowCount(), 0);
    QVERIFY(!window.findChild<QPushButton*>("start")->isEnabled());
}

void ScannersWindowTest::startAndStopGoToTheServiceAndSayWhatFailed() {
    SampleScanners services;
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    auto* stop = window.findChild<QPushButton*>("stop");
    QVERIFY(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(services.stops, 1);

    services.service = {true, true, false};
    window.Refresh();
    services.refusal = "Failed to start brelvin-network-scanners.service: Unit not found.";
    QString shown;
    QTimer::singleShot(0, [&shown] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* error = qobject_cast<QDialog*>(top);
                error && error->isVisible() && error->objectName() != "scanners window") {
                if (auto* dialog = dynamic_cast<CDlg_error*>(error)) {
                    shown = dialog->message();
                }
                error->reject();
            }
        }
    });
    QTest::mouseClick(window.findChild<QPushButton*>("start"), Qt::LeftButton);
    QCOMPARE(services.starts, 1);
    QCOMPARE(shown, QString::fromStdString(services.refusal));
}

void ScannersWindowTest::everyTextComesFromTheLanguagesLibrary() {
    for (const char* language : {"de", "he", "ja"}) {
        SampleScanners services;
        ScannersWindow window(Resources(language), services);
        window.show();  // its buttons take clicks as on a desktop
        QCOMPARE(window.windowTitle(), Words(IDS_SCANNERS_TITLE, language));
        auto* scanners = window.findChild<QTableWidget*>("scanners");
        QCOMPARE(scanners->horizontalHeaderItem(2)->text(), Words(IDS_COLUMN_STATE, language));
        QCOMPARE(Cell(scanners, 0, 2), Words(IDS_STATE_SERVED, language));
        QVERIFY(Cell(scanners, 0, 2) != QString("Served"));
        QCOMPARE(window.findChild<QPushButton*>("start")->text(),
                 Words(IDS_RECEIVER_START, language));
        QCOMPARE(window.layoutDirection(),
                 std::string(language) == "he" ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

void ScannersWindowTest::devicesAreSetUpAndRemovedWithOneClick() {
    SampleScanners services;
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    QTRY_VERIFY(!window.looking());
    auto* devices = window.findChild<QTableWidget*>("devices");
    QCOMPARE(devices->rowCount(), 2);
    QCOMPARE(Cell(devices, 0, 0), QString("Lobby MFP"));
    QCOMPARE(Cell(devices, 0, 1), QString("ACME Lobby 5"));
    QCOMPARE(Cell(devices, 0, 3), Words(IDS_YES));
    QCOMPARE(Cell(devices, 1, 3), QString());
    auto* set_up = window.findChild<QPushButton*>("set up");
    auto* remove = window.findChild<QPushButton*>("remove");
    QVERIFY(!set_up->isEnabled() && !remove->isEnabled());

    devices->selectRow(1);
    QVERIFY(set_up->isEnabled() && !remove->isEnabled());
    QTest::mouseClick(set_up, Qt::LeftButton);
    QCOMPARE(services.set_up, std::vector<std::string>{"192.0.2.8"});
    QTRY_VERIFY(!window.looking());
    QCOMPARE(services.looks.load(), 2);  // looked again after the change

    devices->selectRow(0);
    QVERIFY(!set_up->isEnabled() && remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(services.removed, std::vector<std::string>{"192.0.2.7"});
    QTRY_VERIFY(!window.looking());
}

void ScannersWindowTest::aNetworkWhereNoneAnswersSaysSo() {
    SampleScanners services;
    services.devices = {{"192.0.2.9", "", "", "192.0.2.9", false, true}};  // set up, silent
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    QTRY_VERIFY(!window.looking());
    QCOMPARE(window.findChild<QLabel*>("devices note")->text(), Words(IDS_NO_SCANNER_ANSWERED));
    QCOMPARE(Cell(window.findChild<QTableWidget*>("devices"), 0, 0), QString("192.0.2.9"));
}

void ScannersWindowTest::destinationsAreShownInWordsAndScannedFromHere() {
    SampleScanners services;
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    QTRY_VERIFY(!window.looking());
    auto* destinations = window.findChild<QTableWidget*>("destinations");
    QCOMPARE(destinations->rowCount(), 3);
    const QStringList pdf = {"PDF", "300 dpi", "Colour", "A4", "PDF", "Feeder", "One file"};
    for (int column = 0; column < pdf.size(); ++column) {
        QCOMPARE(Cell(destinations, 0, column), pdf[column]);
    }
    QCOMPARE(Cell(destinations, 1, 5), Words(IDS_SOURCE_GLASS));
    QCOMPARE(Cell(destinations, 2, 2), Words(IDS_COLOUR_GREY));
    QCOMPARE(Cell(destinations, 2, 3), QString("JIS B6"));
    QCOMPARE(Cell(destinations, 2, 6), Words(IDS_FILE_A_PAGE));

    // As if pressed on the served scanner's panel.
    auto* scan_now = window.findChild<QPushButton*>("scan now");
    QVERIFY(!scan_now->isEnabled());
    destinations->selectRow(1);
    QVERIFY(scan_now->isEnabled());
    QTest::mouseClick(scan_now, Qt::LeftButton);
    QCOMPARE(services.scans,
             std::vector<std::string>{"Photo on Lobby MFP at wsd:http%3A%2F%2F192.0.2.7%2Fscan"});

    // With no scanner served it says so, and scans nothing.
    services.receiver.running = false;
    window.Refresh();
    QString shown;
    QTimer::singleShot(0, [&shown] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = dynamic_cast<CDlg_error*>(top); dialog && dialog->isVisible()) {
                shown = dialog->message();
                dialog->reject();
            }
        }
    });
    QTest::mouseClick(scan_now, Qt::LeftButton);
    QCOMPARE(shown, Words(IDS_NO_SERVED_SCANNER));
    QCOMPARE(services.scans.size(), std::size_t{1});
}

void ScannersWindowTest::destinationsAreAddedChangedAndRemoved() {
    SampleScanners services;
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    QTRY_VERIFY(!window.looking());
    auto* destinations = window.findChild<QTableWidget*>("destinations");
    QString panel;
    // The editor is answered here: a name, and one choice changed.
    window.run_editor = [&panel](DestinationDialog& editor) {
        auto* name = editor.findChild<QLineEdit*>("name");
        QPushButton* ok = editor.findChild<QPushButton*>("ok");
        name->clear();
        if (ok->isEnabled()) {
            return false;  // a destination needs a name
        }
        QTest::keyClicks(name, "Mail");
        panel = editor.findChild<QLabel*>("panel entry")->text();
        auto* colour = editor.findChild<QComboBox*>("colour");
        colour->setCurrentIndex(colour->findData(1));
        return ok->isEnabled();
    };
    QTest::mouseClick(window.findChild<QPushButton*>("add destination"), Qt::LeftButton);
    QCOMPARE(panel, QString("ann on desk: Mail"));
    QCOMPARE(services.changes, std::vector<std::string>{">Mail=300/1/0/PDF/1/1"});

    // A change keeps the destination's other choices (Photo: 300 dpi JPG, glass).
    destinations->selectRow(1);
    QTest::mouseClick(window.findChild<QPushButton*>("change destination"), Qt::LeftButton);
    QCOMPARE(services.changes.back(), std::string("Photo>Mail=300/1/0/JPG/0/0"));

    destinations->selectRow(2);
    QTest::mouseClick(window.findChild<QPushButton*>("remove destination"), Qt::LeftButton);
    QCOMPARE(services.changes.back(), std::string("Letters>Letters="));
}

}  // namespace brelvin::test

namespace brelvin::test {

// The editor shows what becomes of a destination's pages in words, and
// hands back the words --settings takes; another destination with the
// same codes is named, as it shares them.
void ScannersWindowTest::pageChoicesAreShownAndHandedBackInWords() {
    SampleScanners services;
    // The sample writes codes readably: these are PDF's codes as the editor makes them.
    services.destinations.push_back({"Invoices", "300/2/0/PDF/1/1", 300, 2, "A4", "PDF", 1, true});
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    QTRY_VERIFY(!window.looking());
    ScannersServices::PageChoices shown;
    QString sharing;
    window.run_editor = [&](DestinationDialog& editor) {
        shown = editor.pages();
        auto* ocr = editor.findChild<QComboBox*>("ocr");
        auto* split = editor.findChild<QComboBox*>("split");
        auto* then = editor.findChild<QComboBox*>("then");
        const auto* sharing_label = editor.findChild<QLabel*>("sharing");
        sharing = sharing_label->isVisibleTo(&editor) ? sharing_label->text() : QString();
        // In words, not codes: the list shows the language pair and the kinds.
        if (ocr->currentText() != "deu+eng" || split->currentText() != Words(IDS_SPLIT_CODE) ||
            then->currentText() != Words(IDS_THEN_CONSUME) ||
            !editor.findChild<QLineEdit*>("code prefix")->isEnabled()) {
            return false;
        }
        ocr->setCurrentIndex(ocr->findData(QString("auto")));
        split->setCurrentIndex(split->findData(QString("blank")));
        then->setCurrentIndex(then->findData(QString("run:")));
        editor.findChild<QLineEdit*>("then path")->setText("/usr/local/bin/file-it");
        editor.findChild<QLineEdit*>("names")->clear();
        editor.findChild<QCheckBox*>("skip blank")->setChecked(false);
        return true;
    };
    auto* destinations = window.findChild<QTableWidget*>("destinations");
    destinations->selectRow(0);  // PDF: 220201
    QTest::mouseClick(window.findChild<QPushButton*>("change destination"), Qt::LeftButton);
    QCOMPARE(shown, services.PageChoicesOf("220201"));
    QCOMPARE(sharing, Words(IDS_SHARED_CHOICES) + " Invoices");
    QCOMPARE(services.changes.back(), std::string("PDF>PDF=300/2/0/PDF/1/1"));
    const ScannersServices::PageChoices written = services.pages["300/2/0/PDF/1/1"];
    QCOMPARE(written.folder, std::string("/home/ann/Invoices"));
    QCOMPARE(written.name, std::string("off"));
    QCOMPARE(written.ocr, std::string("auto"));
    QCOMPARE(written.split, std::string("blank"));
    QCOMPARE(written.then, std::string("run:/usr/local/bin/file-it"));
    QVERIFY(!written.skip_blank && written.straighten && written.compact);

    // A hand-off chosen without its folder is none; a prefix kept with its code.
    window.run_editor = [](DestinationDialog& editor) {
        auto* split = editor.findChild<QComboBox*>("split");
        split->setCurrentIndex(split->findData(QString("code")));
        editor.findChild<QLineEdit*>("code prefix")->setText("PATCHT");
        auto* then = editor.findChild<QComboBox*>("then");
        then->setCurrentIndex(then->findData(QString("consume:")));
        editor.findChild<QLineEdit*>("then path")->clear();
        return true;
    };
    destinations->selectRow(1);
    QTest::mouseClick(window.findChild<QPushButton*>("change destination"), Qt::LeftButton);
    const ScannersServices::PageChoices photo = services.pages["300/2/0/JPG/0/0"];
    QCOMPARE(photo.split, std::string("code:PATCHT"));
    QCOMPARE(photo.then, std::string("off"));
    QCOMPARE(photo.folder, std::string("/home/ann/Scans"));
}

// A scanner of the receiver's is checked step by step on a thread of its
// own; the steps' words are shown.
void ScannersWindowTest::aScannerIsCheckedStepByStep() {
    SampleScanners services;
    ScannersWindow window(Resources(), services);
    window.show();  // its buttons take clicks as on a desktop
    QString report;
    window.show_report = [&report](const QString& text) { report = text; };
    auto* check = window.findChild<QPushButton*>("check");
    QVERIFY(!check->isEnabled());
    window.findChild<QTableWidget*>("scanners")->selectRow(1);
    QVERIFY(check->isEnabled());
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY(!report.isEmpty());
    QCOMPARE(services.checked, std::vector<std::string>{"192.0.2.9"});
    QVERIFY(report.contains("subscription: refused"));
    QCOMPARE(check->text(), Words(IDS_CHECK_SCANNER));
    QVERIFY(!window.checking());
}

}  // namespace brelvin::test

namespace brelvin::test {

// What stands between a press and Brelvin, in words, with the command
// where only root can fix it, and the user's own fix a click away.
void ScannersWindowTest::theButtonPathSaysWhatIsInTheWayAndItsFix() {
    using Problem = ScannersServices::ButtonPathProblem;
    struct Case {
        Problem problem;
        std::uint32_t words;
        const char* root_command;
    };
    const Case cases[] = {
        {Problem::kNone, IDS_BUTTONS_REACH, ""},
        {Problem::kNoScanbd, IDS_BUTTONS_NO_SCANBD, "sudo apt install scanbd && sudo brelvin -INS"},
        {Problem::kNotSetUp, IDS_BUTTONS_NOT_SET_UP, "sudo brelvin -INS"},
        {Problem::kNobody, IDS_BUTTONS_NOBODY, "sudo brelvin -INS"},
        {Problem::kOtherUser, IDS_BUTTONS_OTHER_USER, "sudo brelvin -INS"},
        {Problem::kScanbdStopped, IDS_BUTTONS_SCANBD_STOPPED,
         "sudo systemctl enable --now scanbd.service"},
        {Problem::kReceiverOff, IDS_BUTTONS_RECEIVER_OFF, ""},
    };
    for (const Case& c : cases) {
        SampleScanners services;
        services.button_path = {c.problem, "bob", c.root_command};
        ScannersWindow window(Resources(), services);
        window.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
        window.show();
        const QString shown = window.findChild<QLabel*>("button path")->text();
        QVERIFY2(shown.startsWith(Words(c.words)), qPrintable(shown));
        if (c.problem == Problem::kOtherUser) {
            QVERIFY(shown.contains("bob"));
        }
        auto* command = window.findChild<QLineEdit*>("root command");
        QCOMPARE(command->isVisible(), *c.root_command != '\0');
        QCOMPARE(command->text(), QString(c.root_command));
        // In Hebrew the sentence reads from the right, though it starts
        // with a program's name.
        if (c.problem == Problem::kNoScanbd) {
            ScannersWindow hebrew(Resources("he"), services);
            const QString words = hebrew.findChild<QLabel*>("button path")->text();
            QVERIFY(words.startsWith(QChar(0x200F)));
            QVERIFY(words.contains(Words(c.words, "he")));
        }
        auto* turn_on = window.findChild<QPushButton*>("turn on");
        QCOMPARE(turn_on->isVisible(), c.problem == Problem::kReceiverOff);
        if (turn_on->isVisible()) {
            QTest::mouseClick(turn_on, Qt::LeftButton);
            QCOMPARE(services.turned_on, 1);
            QCOMPARE(window.findChild<QLabel*>("button path")->text(), Words(IDS_BUTTONS_REACH));
        }
    }
}

// The buttons with their scans in words, the defaults marked; added for a
// device found on this computer, a default given codes of its own, an
// entry moved to every device, and removed; a default cannot be removed.
void ScannersWindowTest::buttonsAreShownInWordsAndChangedInTheEditor() {
    SampleScanners services;
    ScannersWindow window(Resources(), services);
    window.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
    window.show();
    auto* panel = window.findChild<ButtonsPanel*>("buttons panel");
    QTRY_VERIFY(!panel->looking());
    auto* local = window.findChild<QTableWidget*>("local scanners");
    QCOMPARE(local->rowCount(), 2);
    QCOMPARE(Cell(local, 0, 1), QString("fujitsu:fi-7160:10436"));
    auto* buttons = window.findChild<QTableWidget*>("buttons");
    QCOMPARE(buttons->rowCount(), 3);
    QCOMPARE(Cell(buttons, 0, 0), QString("fujitsu:fi-7160:10436"));
    QCOMPARE(Cell(buttons, 0, 1), QString("scan.2"));
    QCOMPARE(Cell(buttons, 0, 2), QString("150 dpi"));
    QCOMPARE(Cell(buttons, 0, 3), Words(IDS_COLOUR_GREY));
    QCOMPARE(Cell(buttons, 1, 0), Words(IDS_ALL_DEVICES));
    QCOMPARE(Cell(buttons, 1, 1), "scan " + Words(IDS_DEFAULT_CODES));

    std::string device_shown;
    panel->run_editor = [&device_shown](DestinationDialog& editor) {
        device_shown = editor.device();
        auto* device = editor.findChild<QComboBox*>("device");
        device->setCurrentIndex(device->findData(QString("epson2:libusb:001:004")));
        auto* name = editor.findChild<QLineEdit*>("name");
        name->setText("copy");
        return true;
    };
    QTest::mouseClick(window.findChild<QPushButton*>("add button"), Qt::LeftButton);
    QCOMPARE(device_shown, std::string());
    QCOMPARE(QString::fromStdString(services.button_changes.back()),
             QString(" >epson2:libusb:001:004 copy=300/2/0/PDF/1/1"));

    // A default changed becomes an entry of its own, with nothing to remove.
    panel->run_editor = [](DestinationDialog& editor) {
        auto* resolution = editor.findChild<QComboBox*>("resolution");
        resolution->setCurrentIndex(resolution->findData(600));
        return true;
    };
    buttons->selectRow(2);
    QVERIFY(!window.findChild<QPushButton*>("remove button")->isEnabled());
    QTest::mouseClick(window.findChild<QPushButton*>("change button"), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(services.button_changes.back()),
             QString(" > email=600/2/0/PDF/0/1"));

    // Moved from its device to every device.
    panel->run_editor = [](DestinationDialog& editor) {
        auto* device = editor.findChild<QComboBox*>("device");
        device->setCurrentIndex(device->findData(QString()));
        return true;
    };
    buttons->selectRow(0);
    QTest::mouseClick(window.findChild<QPushButton*>("change button"), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(services.button_changes.back()),
             QString("fujitsu:fi-7160:10436 scan.2> scan.2=150/1/1/PDF/1/1"));

    buttons->selectRow(0);
    QTest::mouseClick(window.findChild<QPushButton*>("remove button"), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(services.button_changes.back()),
             QString("fujitsu:fi-7160:10436 scan.2>fujitsu:fi-7160:10436 scan.2="));
}

}  // namespace brelvin::test
