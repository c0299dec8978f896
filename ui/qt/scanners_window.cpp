/*
 * Builds the scanners window and keeps it up to date while it is open. A timer runs Look, which
 * loads the receiver's state as JSON and hands its parts to the Show methods that fill the labels
 * and tables. Looking for scanners and checking one go through BackgroundAnswer objects, whose
 * answers arrive in ShowDevices and ShowCheck; the other actions call the services directly and
 * pass the answer to Tell. The shown_ members hold the data behind the rows of three tables, so
 * they must change together with the rows: the handlers use the chosen row as an index into them.
 */
#include "ui/qt/scanners_window.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "scan/scanners_port.h"
#include "ui/qt/buttons_panel.h"
#include "ui/qt/destination_dialog.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/scanner_tables.h"

namespace brelvin {
namespace {

constexpr int kRefreshMilliseconds = 2000;

// The same for a part of a label's text, where Qt's labels take only the
// older embedding marks: left to right.
QString Embedded(const QString& text) {
    return text.isEmpty() ? text : QChar(0x202A) + text + QChar(0x202C);
}

// A UTC time of the state file in the user's own time and way of writing it.
QString LocalTime(const QJsonValue& utc) {
    // A missing value gives an empty string, which is no valid time, so the cell stays empty. The
    // text must carry its zone, such as a final Z: Qt takes a time without one as local already
    // and would not shift it. For a user two hours ahead of UTC, 12:00:00Z is shown as 14:00.
    const QDateTime at = QDateTime::fromString(utc.toString(), Qt::ISODate);
    return at.isValid() ? QLocale().toString(at.toLocalTime(), QLocale::ShortFormat) : QString();
}

}  // namespace

// The order in here matters: the widgets come first, then the two background askers, then the
// handlers that use both, and only at the end the first look, which fills the widgets.
ScannersWindow::ScannersWindow(const ResourceLibrary& resources, ScannersServices& services,
                               QWidget* parent)
    : QDialog(parent), resources_(resources), services_(services) {
    setObjectName("scanners window");
    // Arabic and Hebrew windows read from the right, as every other window.
    setLayoutDirection(resources.IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(Text(IDS_SCANNERS_TITLE));
    auto* outer = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("tabs");
    outer->addWidget(tabs);
    auto* network = new QWidget(tabs);
    auto* layout = new QVBoxLayout(network);

    // The labels and buttons are made as children of the window; adding them to the page's layout
    // moves them to that page.
    receiver_ = new QLabel(this);
    receiver_->setObjectName("receiver");
    receiver_->setWordWrap(true);
    service_ = new QLabel(this);
    service_->setObjectName("service");
    start_ = NamedButton(this, Text(IDS_RECEIVER_START), "start");
    stop_ = NamedButton(this, Text(IDS_RECEIVER_STOP), "stop");
    layout->addLayout(ButtonRow(receiver_, {start_, stop_}));
    layout->addWidget(service_);

    layout->addWidget(new QLabel(Text(IDS_NETWORK_SCANNERS), this));
    // The headers here must match the five cells that ShowScanners writes for a row.
    scanners_ =
        MakeTable(this, "scanners", Text(IDS_NETWORK_SCANNERS),
                  {Text(IDS_COLUMN_SCANNER), Text(IDS_COLUMN_ADDRESS), Text(IDS_COLUMN_STATE),
                   Text(IDS_COLUMN_NEXT_RENEWAL), Text(IDS_COLUMN_PANEL)});
    // The four tables on this page have the same stretch, so they share the spare height evenly.
    layout->addWidget(scanners_, 1);
    check_ = NamedButton(this, Text(IDS_CHECK_SCANNER), "check");
    check_->setEnabled(false);
    layout->addLayout(ButtonRow(nullptr, {check_}));

    layout->addWidget(new QLabel(Text(IDS_SCANNERS_ON_NETWORK), this));
    devices_ = MakeTable(this, "devices", Text(IDS_SCANNERS_ON_NETWORK),
                         {Text(IDS_COLUMN_SCANNER), Text(IDS_COLUMN_MODEL),
                          Text(IDS_COLUMN_ADDRESS), Text(IDS_COLUMN_SET_UP)});
    layout->addWidget(devices_, 1);
    devices_note_ = new QLabel(this);
    devices_note_->setObjectName("devices note");
    find_ = NamedButton(this, Text(IDS_FIND_SCANNERS), "find");
    set_up_ = NamedButton(this, Text(IDS_SET_UP_SCANNER), "set up");
    remove_ = NamedButton(this, Text(IDS_REMOVE_SCANNER), "remove");
    layout->addLayout(ButtonRow(devices_note_, {find_, set_up_, remove_}));

    layout->addWidget(new QLabel(Text(IDS_DESTINATIONS), this));
    // Seven headers: the destination's name, then the six texts of ScanWords in their order.
    destinations_ =
        MakeTable(this, "destinations", Text(IDS_DESTINATIONS),
                  {Text(IDS_COLUMN_DESTINATION), Text(IDS_COLUMN_RESOLUTION),
                   Text(IDS_COLUMN_COLOUR), Text(IDS_COLUMN_PAPER), Text(IDS_COLUMN_FILE_TYPE),
                   Text(IDS_COLUMN_SOURCE), Text(IDS_COLUMN_FILES)});
    layout->addWidget(destinations_, 1);
    scan_now_ = NamedButton(this, Text(IDS_SCAN_NOW), "scan now");
    scan_now_->setEnabled(false);
    add_ = NamedButton(this, Text(IDS_ADD_DESTINATION), "add destination");
    change_ = NamedButton(this, Text(IDS_CHANGE_DESTINATION), "change destination");
    change_->setEnabled(false);
    remove_destination_ = NamedButton(this, Text(IDS_REMOVE_SCANNER), "remove destination");
    remove_destination_->setEnabled(false);
    layout->addLayout(ButtonRow(nullptr, {add_, change_, remove_destination_, scan_now_}));

    layout->addWidget(new QLabel(Text(IDS_LAST_PRESSES), this));
    presses_ =
        MakeTable(this, "presses", Text(IDS_LAST_PRESSES),
                  {Text(IDS_COLUMN_WHEN), Text(IDS_COLUMN_SCANNER), Text(IDS_COLUMN_DESTINATION),
                   Text(IDS_COLUMN_PAGES), Text(IDS_COLUMN_RESULT)});
    layout->addWidget(presses_, 1);
    tabs->addTab(network, Text(IDS_NETWORK_SCANNERS));
    buttons_ = new ButtonsPanel(resources, services, tabs);
    tabs->addTab(buttons_, Text(IDS_TAB_BUTTONS));
    // The answer replaces the devices' table as a whole; see ShowDevices.
    finder_ = std::make_unique<BackgroundAnswer<std::vector<ScannersServices::NetworkScanner>>>(
        this, [this](std::vector<ScannersServices::NetworkScanner> found) { ShowDevices(found); });
    checker_ = std::make_unique<BackgroundAnswer<std::string>>(
        this, [this](std::string report) { ShowCheck(report); });
    // The dialog lives on the stack, and exec returns when it is closed. The refresh timer goes on
    // meanwhile, because exec runs an event loop of its own.
    show_report = [this](const QString& report) {
        // The check's steps, one a line, in a dialog that can be read at
        // length and copied from.
        QDialog dialog(this);
        dialog.setObjectName("check report");
        dialog.setWindowTitle(Text(IDS_CHECK_TITLE));
        auto* box = new QVBoxLayout(&dialog);
        auto* text = new QPlainTextEdit(report, &dialog);
        text->setReadOnly(true);
        text->setAccessibleName(Text(IDS_CHECK_TITLE));
        box->addWidget(text);
        auto* buttons = new QDialogButtonBox(&dialog);
        buttons->addButton(Text(IDS_OK), QDialogButtonBox::AcceptRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        box->addWidget(buttons);
        dialog.resize(680, 420);
        dialog.exec();
    };
    QObject::connect(check_, &QPushButton::clicked, this, [this] { CheckScanner(); });
    QObject::connect(scanners_, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = ChosenRow(scanners_);
        // Choosing another row during a check must not turn the button on again; ShowCheck does
        // that when the report is in.
        check_->setEnabled(!checker_->busy() && row >= 0 && row < shown_scanners_.size());
    });
    QObject::connect(find_, &QPushButton::clicked, this, [this] { LookForScanners(); });
    QObject::connect(scan_now_, &QPushButton::clicked, this, [this] { ScanNow(); });
    // Also fires when ShowDestinations clears the selection: the row is then -1 and the three
    // buttons go off.
    QObject::connect(destinations_, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = ChosenRow(destinations_);
        const bool chosen = row >= 0 && row < static_cast<int>(shown_destinations_.size());
        scan_now_->setEnabled(chosen);
        change_->setEnabled(chosen);
        remove_destination_->setEnabled(chosen);
    });
    QObject::connect(add_, &QPushButton::clicked, this, [this] { EditDestination(true); });
    QObject::connect(change_, &QPushButton::clicked, this, [this] { EditDestination(false); });
    QObject::connect(remove_destination_, &QPushButton::clicked, this,
                     [this] { RemoveDestination(); });
    run_editor = [](DestinationDialog& editor) { return editor.exec() == QDialog::Accepted; };
    QObject::connect(set_up_, &QPushButton::clicked, this, [this] { SetUpOrRemove(true); });
    QObject::connect(remove_, &QPushButton::clicked, this, [this] { SetUpOrRemove(false); });
    // Set up and remove exclude each other: the chosen device's set_up flag turns on one of them,
    // and with no row chosen both are off.
    const auto chosen_changed = [this] {
        const int row = ChosenRow(devices_);
        const bool chosen = row >= 0 && row < static_cast<int>(shown_devices_.size());
        set_up_->setEnabled(chosen && !shown_devices_[static_cast<std::size_t>(row)].set_up);
        remove_->setEnabled(chosen && shown_devices_[static_cast<std::size_t>(row)].set_up);
    };
    QObject::connect(devices_, &QTableWidget::itemSelectionChanged, this, chosen_changed);
    set_up_->setEnabled(false);
    remove_->setEnabled(false);
    QObject::connect(start_, &QPushButton::clicked, this, [this] { StartOrStop(true); });
    QObject::connect(stop_, &QPushButton::clicked, this, [this] { StartOrStop(false); });
    refresh_ = new QTimer(this);
    QObject::connect(refresh_, &QTimer::timeout, this, [this] { Look(false); });
    refresh_->start(kRefreshMilliseconds);
    resize(800, 780);
    // The destinations are not part of the timed look. They are loaded here and again after a
    // change made in this window, so a row chosen in their table is not disturbed by the timer.
    Refresh();
    ShowDestinations();
    LookForScanners();
}

void ScannersWindow::ShowDestinations() {
    // The list is replaced before the selection and the rows change, because the selection handler
    // compares the row with this list.
    shown_destinations_ = services_.Destinations();
    // The rows may be others now: nothing stays chosen.
    destinations_->clearSelection();
    destinations_->setRowCount(static_cast<int>(shown_destinations_.size()));
    for (std::size_t i = 0; i < shown_destinations_.size(); ++i) {
        const ScannersServices::Destination& d = shown_destinations_[i];
        SetRow(destinations_, static_cast<int>(i),
               QStringList{QString::fromStdString(d.name)} + ScanWords(resources_, d));
    }
}

void ScannersWindow::EditDestination(bool add) {
    const int row = ChosenRow(destinations_);
    ScannersServices::Destination start;
    if (add) {
        // A new destination opens in the editor at 300 dpi, A4 and PDF. These are only the
        // starting choices; what is stored is read back from the editor below.
        start = {"", "", 300, 2, "A4", "PDF", 1, true};
    } else if (row >= 0 && row < static_cast<int>(shown_destinations_.size())) {
        start = shown_destinations_[static_cast<std::size_t>(row)];
    } else {
        return;
    }
    // The editor gets the destinations other than the one being changed. With three rows and row 1
    // chosen, these are rows 0 and 2; when adding, all three. The row was checked above, so the
    // erase stays within the list.
    std::vector<ScannersServices::Destination> others = shown_destinations_;
    if (!add) {
        others.erase(others.begin() + row);
    }
    DestinationDialog editor(resources_, services_, start, services_.PageChoicesOf(start.codes),
                             others, this);
    if (!run_editor(editor)) {
        return;
    }
    const std::string codes = editor.codes();
    // Empty codes are how RemoveDestination asks for a removal, so they must not go on from here
    // as a change.
    if (codes.empty()) {
        return;
    }
    const ScannersServices::PageChoices pages = editor.pages();
    // The first name says which destination to change and the second what it is called from now
    // on, so a rename needs both. An empty first name adds a new one.
    Tell(services_.ChangeDestination(add ? std::string() : start.name, editor.name(), codes,
                                     &pages));
    // Loaded again whatever the answer was, so that the table shows what is stored and not what
    // was asked for.
    ShowDestinations();
}

void ScannersWindow::RemoveDestination() {
    const int row = ChosenRow(destinations_);
    if (row < 0 || row >= static_cast<int>(shown_destinations_.size())) {
        return;
    }
    const std::string name = shown_destinations_[static_cast<std::size_t>(row)].name;
    // The same call as for a change, but with empty codes and no page choices, which asks for the
    // destination to be removed.
    Tell(services_.ChangeDestination(name, name, "", nullptr));
    ShowDestinations();
}

void ScannersWindow::ScanNow() {
    const int row = ChosenRow(destinations_);
    if (row < 0 || row >= static_cast<int>(shown_destinations_.size())) {
        return;
    }
    // The scanner chosen in the receiver's list, when it is served; else
    // the first one served.
    QJsonObject chosen;
    // Example: the rows are refused, served, served. With row 0 chosen the loop below takes row 1,
    // the first one served; with row 2 chosen, row 2 is kept and the loop does not run.
    const int scanner_row = ChosenRow(scanners_);
    if (scanner_row >= 0 && scanner_row < shown_scanners_.size() &&
        shown_scanners_[scanner_row].toObject().value("state").toString() == "served") {
        chosen = shown_scanners_[scanner_row].toObject();
    }
    for (int i = 0; i < shown_scanners_.size() && chosen.isEmpty(); ++i) {
        if (shown_scanners_[i].toObject().value("state").toString() == "served") {
            chosen = shown_scanners_[i].toObject();
        }
    }
    // Empty when no scanner is served, and also when the served one has no device path.
    // ShowScanners gets an empty list while the receiver is not running, so the scan ends here
    // then too.
    const std::string device_path = chosen.value("device_path").toString().toStdString();
    if (device_path.empty()) {
        Tell(Text(IDS_NO_SERVED_SCANNER).toStdString());
        return;
    }
    Tell(services_.ScanNow(shown_destinations_[static_cast<std::size_t>(row)], device_path,
                           chosen.value("name").toString().toStdString()));
}

// The questions under way end before the window's members go.
ScannersWindow::~ScannersWindow() {
    checker_.reset();
    finder_.reset();
}

void ScannersWindow::LookForScanners() {
    // The question runs on another thread, so it may use the services but no widget. When Ask
    // refuses because a look is under way, the button and the note stay as that look left them.
    if (!finder_->Ask([this] { return services_.FindNetworkScanners(); })) {
        return;
    }
    find_->setEnabled(false);
    devices_note_->setText(Text(IDS_LOOKING_FOR_SCANNERS));
}

void ScannersWindow::CheckScanner() {
    const int row = ChosenRow(scanners_);
    if (row < 0 || row >= shown_scanners_.size()) {
        return;
    }
    // The text is copied into the question, because the timer replaces shown_scanners_ while the
    // check is still running.
    const std::string spec = shown_scanners_[row].toObject().value("spec").toString().toStdString();
    if (spec.empty() || !checker_->Ask([this, spec] { return services_.CheckScanner(spec); })) {
        return;
    }
    // Only after Ask has accepted the question: ShowCheck is what undoes these two lines, and it
    // runs only when an answer comes.
    check_->setEnabled(false);
    check_->setText(Text(IDS_CHECKING_SCANNER));
}

void ScannersWindow::ShowCheck(const std::string& report) {
    check_->setText(Text(IDS_CHECK_SCANNER));
    // The chosen row may have gone during the check, as the table is refreshed meanwhile; without
    // a row the button stays off.
    check_->setEnabled(ChosenRow(scanners_) >= 0);
    // Last, because the report's dialog holds this method until it is closed, and the button
    // should be back to its usual text by then.
    show_report(QString::fromStdString(report));
}

void ScannersWindow::ShowDevices(const std::vector<ScannersServices::NetworkScanner>& devices) {
    find_->setEnabled(true);
    // Set before the selection is cleared, as the selection handler reads set_up from this list.
    shown_devices_ = devices;
    // The rows may be others now: nothing stays chosen.
    devices_->clearSelection();
    devices_->setRowCount(static_cast<int>(devices.size()));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const ScannersServices::NetworkScanner& device = devices[i];
        // A device without a name is listed by its spec, so its first cell still tells which one
        // it is.
        SetRow(devices_, static_cast<int>(i),
               {QString::fromStdString(device.name.empty() ? device.spec : device.name),
                QString::fromStdString(device.model), QString::fromStdString(device.address),
                device.set_up ? Text(IDS_YES) : QString()});
    }
    // The rows alone do not tell whether the look found anything, as a listed device may not have
    // answered. The note appears when none of them did, and also for an empty list.
    const bool answered = std::any_of(devices.begin(), devices.end(),
                                      [](const auto& device) { return device.answered; });
    devices_note_->setText(answered ? QString() : Text(IDS_NO_SCANNER_ANSWERED));
    set_up_->setEnabled(false);
    remove_->setEnabled(false);
}

void ScannersWindow::SetUpOrRemove(bool set_up) {
    const int row = ChosenRow(devices_);
    if (row < 0 || row >= static_cast<int>(shown_devices_.size())) {
        return;
    }
    const std::string spec = shown_devices_[static_cast<std::size_t>(row)].spec;
    // This call runs on the window's own thread. The new look afterwards brings the set-up column
    // and the two buttons in line with the result.
    Tell(set_up ? services_.SetUpScanner(spec) : services_.RemoveScanner(spec));
    LookForScanners();
}

void ScannersWindow::Tell(const std::string& problem) {
    ShowProblem(resources_, problem, this);
}

QString ScannersWindow::Text(unsigned id) const {
    return QString::fromStdString(resources_.String(id));
}

void ScannersWindow::Refresh() {
    Look(true);
}

void ScannersWindow::Look(bool ask_service) {
    // State text that is empty or not valid JSON gives an empty object. The arrays taken from it
    // are then empty too, and the tables show no rows.
    const ScannersServices::ReceiverState state = services_.LoadReceiverState();
    const QJsonObject status =
        QJsonDocument::fromJson(QByteArray::fromStdString(state.json)).object();
    ShowReceiver(status, state.running);
    // A receiver that is gone says nothing of the scanners any more.
    ShowScanners(state.running ? status.value("scanners").toArray() : QJsonArray());
    // Unlike the scanners, the presses stay in view when the receiver is not running, as they tell
    // what has already happened.
    ShowPresses(status.value("presses").toArray());
    constexpr int kLooksBetweenServiceLooks = 5;
    // The counter grows only when the first two conditions are false. After a look at the service
    // it goes 1, 2, 3, 4 and asks again at 5, which at one look every 2000 milliseconds is once in
    // ten seconds. The comparison needs the running state of the previous look, so
    // receiver_running_ is updated only after this block.
    if (ask_service || state.running != receiver_running_ ||
        ++looks_since_service_ >= kLooksBetweenServiceLooks) {
        service_state_ = services_.LoadServiceState();
        looks_since_service_ = 0;
        if (buttons_ != nullptr) {
            buttons_->RefreshPath();
        }
    }
    receiver_running_ = state.running;
    // Between two looks at the service this shows the answer kept from the last one.
    ShowService(service_state_, state.running);
}

// The label tells whether the service is enabled, while the buttons go by whether it is active: a
// disabled service that is active reads as disabled and can be stopped. At most one button is on,
// and neither when the service's state is not known.
void ScannersWindow::ShowService(const ScannersServices::ServiceState& service, bool running) {
    service_->setText(!service.known    ? Text(IDS_SERVICE_UNKNOWN)
                      : service.enabled ? Text(IDS_SERVICE_ENABLED)
                                        : Text(IDS_SERVICE_DISABLED));
    const bool active = service.known ? service.active : running;
    start_->setEnabled(service.known && !active);
    stop_->setEnabled(service.known && active);
}

void ScannersWindow::ShowReceiver(const QJsonObject& status, bool running) {
    receiver_->setText(running ? Text(IDS_RECEIVER_SERVING) + " " +
                                     Embedded(LocalTime(status.value("started")))
                               : Text(IDS_RECEIVER_NOT_RUNNING));
}

void ScannersWindow::ShowScanners(const QJsonArray& scanners) {
    // Replaced before the row count, since dropping a chosen row fires the selection handler,
    // which compares with this list. The selection is not cleared as in the other tables: this
    // runs at each look, and the user's choice would be lost every two seconds.
    shown_scanners_ = scanners;
    scanners_->setRowCount(static_cast<int>(scanners.size()));
    for (int row = 0; row < scanners.size(); ++row) {
        const QJsonObject scanner = scanners[row].toObject();
        const QString state = scanner.value("state").toString();
        // A state that is missing or not one of these three is shown as still looking.
        const QString words = state == "served"          ? Text(IDS_STATE_SERVED)
                              : state == "not reachable" ? Text(IDS_STATE_NOT_REACHABLE)
                              : state == "refused"       ? Text(IDS_STATE_REFUSED)
                                                         : Text(IDS_STATE_LOOKING);
        // The last column lists the destinations on the scanner's panel, for example "Letters,
        // Photos". When there are none, it gives the problem reported for the scanner instead.
        QStringList panel;
        for (const QJsonValue& destination : scanner.value("destinations").toArray()) {
            panel << destination.toString();
        }
        const QString name = scanner.value("name").toString();
        SetRow(
            scanners_, row,
            {name.isEmpty() ? scanner.value("spec").toString() : name,
             scanner.value("address").toString(), words, LocalTime(scanner.value("next_renewal")),
             panel.isEmpty() ? scanner.value("problem").toString() : panel.join(", ")});
    }
}

void ScannersWindow::ShowPresses(const QJsonArray& presses) {
    // The newest first.
    presses_->setRowCount(static_cast<int>(presses.size()));
    for (int i = 0; i < presses.size(); ++i) {
        // The array has the oldest press first, so it is read from its end: of three presses, row
        // 0 shows index 2 and row 2 shows index 0.
        const QJsonObject press = presses[presses.size() - 1 - i].toObject();
        const QString state = press.value("state").toString();
        const QJsonArray files = press.value("files").toArray();
        // The result is the first of these that exists: the files, the first line of the message,
        // or words for the state. Only one line of the message is taken, to keep the row short.
        QString result = press.value("message").toString().section('\n', 0, 0);
        if (!files.isEmpty()) {
            result = files.first().toString();
            if (files.size() > 1) {
                // Three files are shown as the first one's text followed by " (+2)".
                result += QStringLiteral(" (+%1)").arg(files.size() - 1);
            }
        } else if (result.isEmpty()) {
            result = state == "waiting"    ? Text(IDS_PRESS_WAITING)
                     : state == "scanning" ? Text(IDS_PRESS_SCANNING)
                     : state == "scanned"  ? Text(IDS_PRESS_SCANNED)
                     : state == "failed"   ? Text(IDS_PRESS_FAILED)
                                           : Text(IDS_PRESS_NOT_SCANNED);
        }
        // A press without a page count gets an empty cell, which keeps it apart from one that
        // reports 0 pages.
        SetRow(presses_, i,
               {LocalTime(press.value("at")), press.value("scanner").toString(),
                press.value("destination").toString(),
                press.contains("pages") ? QString::number(press.value("pages").toInt()) : QString(),
                result});
    }
}

void ScannersWindow::StartOrStop(bool start) {
    Tell(start ? services_.StartReceiver() : services_.StopReceiver());
    // Refresh asks the service manager at once. The kept answer may be several looks old, and the
    // start and stop buttons would go by it.
    Refresh();
}

}  // namespace brelvin
