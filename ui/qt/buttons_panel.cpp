/*
 * Builds the page on which a user sees whether button presses arrive, which scanners are attached
 * and what each button scans, and keeps it in step with ScannersServices. The two tables mirror
 * shown_scanners_ and shown_buttons_, whose indexes are the row numbers, so a table and its list
 * have to be filled together. Edits go to the services through ChangeButton, and the buttons are
 * then read back rather than patched in place. The scanner search runs on finder_'s thread, while
 * its result and all widget work stay on the window's thread.
 */
#include "ui/qt/buttons_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "ui/qt/destination_dialog.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/scanner_tables.h"

namespace brelvin {

using Problem = ScannersServices::ButtonPathProblem;

// The order matters at the end: the widgets, finder_ and the connections must exist before Refresh
// and LookForScanners, which fill the widgets and use finder_ without checking for null.
ButtonsPanel::ButtonsPanel(const ResourceLibrary& resources, ScannersServices& services,
                           QWidget* parent)
    : QWidget(parent), resources_(resources), services_(services) {
    setObjectName("buttons panel");
    auto* layout = new QVBoxLayout(this);

    path_ = new QLabel(this);
    path_->setObjectName("button path");
    path_->setTextFormat(Qt::PlainText);  // it may name a user
    path_->setWordWrap(true);
    turn_on_ = NamedButton(this, Text(IDS_TURN_ON), "turn on");
    layout->addLayout(ButtonRow(path_, {turn_on_}));
    needs_root_ = new QLabel(Text(IDS_NEEDS_ROOT), this);
    needs_root_->setObjectName("needs root");
    root_command_ = new QLineEdit(this);
    root_command_->setObjectName("root command");
    root_command_->setAccessibleName(Text(IDS_NEEDS_ROOT));
    root_command_->setReadOnly(true);
    // A command reads left to right in every language.
    root_command_->setLayoutDirection(Qt::LeftToRight);
    layout->addWidget(needs_root_);
    layout->addWidget(root_command_);

    layout->addWidget(new QLabel(Text(IDS_LOCAL_SCANNERS), this));
    scanners_ = MakeTable(this, "local scanners", Text(IDS_LOCAL_SCANNERS),
                          {Text(IDS_COLUMN_SCANNER), Text(IDS_COLUMN_DEVICE)});
    layout->addWidget(scanners_, 1);
    scanners_note_ = new QLabel(this);
    scanners_note_->setObjectName("local scanners note");
    find_ = NamedButton(this, Text(IDS_FIND_SCANNERS), "find local");
    layout->addLayout(ButtonRow(scanners_note_, {find_}));

    layout->addWidget(new QLabel(Text(IDS_BUTTONS), this));
    buttons_ =
        MakeTable(this, "buttons", Text(IDS_BUTTONS),
                  {Text(IDS_COLUMN_DEVICE), Text(IDS_COLUMN_BUTTON), Text(IDS_COLUMN_RESOLUTION),
                   Text(IDS_COLUMN_COLOUR), Text(IDS_COLUMN_PAPER), Text(IDS_COLUMN_FILE_TYPE),
                   Text(IDS_COLUMN_SOURCE), Text(IDS_COLUMN_FILES)});
    // Stretch 1 for the scanners and 2 here share the height between the tables at about one to
    // two, as far as their minimum sizes allow.
    layout->addWidget(buttons_, 2);
    add_ = NamedButton(this, Text(IDS_ADD_DESTINATION), "add button");
    change_ = NamedButton(this, Text(IDS_CHANGE_DESTINATION), "change button");
    remove_ = NamedButton(this, Text(IDS_REMOVE_SCANNER), "remove button");
    layout->addLayout(ButtonRow(nullptr, {add_, change_, remove_}));

    run_editor = [](DestinationDialog& editor) { return editor.exec() == QDialog::Accepted; };
    // The callback runs from finder_'s timer on this panel's thread, which is why ShowScanners may
    // touch widgets directly.
    finder_ = std::make_unique<BackgroundAnswer<std::vector<ScannersServices::LocalScanner>>>(
        this, [this](std::vector<ScannersServices::LocalScanner> found) { ShowScanners(found); });
    QObject::connect(find_, &QPushButton::clicked, this, [this] { LookForScanners(); });
    // The path is read again whatever the answer was, so the button disappears only once the
    // services no longer report kReceiverOff.
    QObject::connect(turn_on_, &QPushButton::clicked, this, [this] {
        Tell(services_.TurnOnButtonReceiver());
        Refresh();
    });
    QObject::connect(add_, &QPushButton::clicked, this, [this] { EditButton(true); });
    QObject::connect(change_, &QPushButton::clicked, this, [this] { EditButton(false); });
    QObject::connect(remove_, &QPushButton::clicked, this, [this] { RemoveButton(); });
    // The row is checked against shown_buttons_ because this also runs when ShowButtons clears the
    // selection, after the list has been replaced but before the table has its new row count.
    QObject::connect(buttons_, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = ChosenRow(buttons_);
        const bool chosen = row >= 0 && row < static_cast<int>(shown_buttons_.size());
        change_->setEnabled(chosen);
        // A default is no entry to remove.
        remove_->setEnabled(chosen && shown_buttons_[static_cast<std::size_t>(row)].set_up);
    });
    Refresh();
    LookForScanners();
}

// Joins the search thread while services_ and the widgets still exist, without relying on the
// order in which members are declared. An answer that arrives during this wait is dropped, as the
// timer no longer gets to deliver it.
ButtonsPanel::~ButtonsPanel() {
    finder_.reset();
}

QString ButtonsPanel::Text(unsigned id) const {
    return QString::fromStdString(resources_.String(id));
}

// Also drops the choice in the buttons table; RefreshPath alone leaves both tables and the chosen
// row as they are.
void ButtonsPanel::Refresh() {
    RefreshPath();
    ShowButtons();
}

void ButtonsPanel::RefreshPath() {
    ShowPath(services_.LoadButtonPath());
}

void ButtonsPanel::ShowPath(const ScannersServices::ButtonPathState& state) {
    // The switch has no default, so a new Problem value needs its own case or the label shows no
    // words.
    QString words;
    switch (state.problem) {
        case Problem::kNone:
            words = Text(IDS_BUTTONS_REACH);
            break;
        case Problem::kNoScanbd:
            words = Text(IDS_BUTTONS_NO_SCANBD);
            break;
        case Problem::kNotSetUp:
            words = Text(IDS_BUTTONS_NOT_SET_UP);
            break;
        case Problem::kNobody:
            words = Text(IDS_BUTTONS_NOBODY);
            break;
        case Problem::kOtherUser:
            words =
                Text(IDS_BUTTONS_OTHER_USER) + " " + Isolated(QString::fromStdString(state.user));
            break;
        case Problem::kScanbdStopped:
            words = Text(IDS_BUTTONS_SCANBD_STOPPED);
            break;
        case Problem::kReceiverOff:
            words = Text(IDS_BUTTONS_RECEIVER_OFF);
            break;
    }
    // Some sentences start with a program's name (scanbd, Brelvin), which
    // would set a right-to-left sentence's direction the other way.
    path_->setText(resources_.IsRightToLeft() ? QChar(0x200F) + words : words);
    turn_on_->setVisible(state.problem == Problem::kReceiverOff);
    // The command depends only on root_command, not on which problem was found, so any state that
    // carries a command shows it.
    const bool root = !state.root_command.empty();
    needs_root_->setVisible(root);
    root_command_->setVisible(root);
    root_command_->setText(QString::fromStdString(state.root_command));
}

void ButtonsPanel::LookForScanners() {
    // The question runs off the window's thread, so FindLocalScanners can overlap other calls to
    // services_, such as Buttons or ChangeButton. A second request during a search changes
    // nothing.
    if (!finder_->Ask([this] { return services_.FindLocalScanners(); })) {
        return;
    }
    // Setting this after Ask is no race: the answer is delivered by a timer on this same thread,
    // so ShowScanners cannot run before this method returns.
    find_->setEnabled(false);
    scanners_note_->setText(Text(IDS_LOOKING_FOR_LOCAL));
}

void ButtonsPanel::ShowScanners(const std::vector<ScannersServices::LocalScanner>& scanners) {
    find_->setEnabled(true);
    // Kept for EditButton, which offers these scanners in the editor; the list is empty until the
    // first search ends.
    shown_scanners_ = scanners;
    scanners_->setRowCount(static_cast<int>(scanners.size()));
    for (std::size_t i = 0; i < scanners.size(); ++i) {
        SetRow(scanners_, static_cast<int>(i),
               {QString::fromStdString(scanners[i].description),
                QString::fromStdString(scanners[i].device)});
    }
    scanners_note_->setText(scanners.empty() ? Text(IDS_NO_LOCAL_SCANNER) : QString());
}

void ButtonsPanel::ShowButtons() {
    shown_buttons_ = services_.Buttons();
    // The rows may be others now: nothing stays chosen.
    buttons_->clearSelection();
    buttons_->setRowCount(static_cast<int>(shown_buttons_.size()));
    for (std::size_t i = 0; i < shown_buttons_.size(); ++i) {
        const ScannersServices::Button& button = shown_buttons_[i];
        const QString key = QString::fromStdString(button.key);
        // Two of the eight columns are filled here, and ScanWords supplies the rest.
        SetRow(buttons_, static_cast<int>(i),
               QStringList{button.device.empty() ? Text(IDS_ALL_DEVICES)
                                                 : QString::fromStdString(button.device),
                           button.set_up ? key : key + " " + Text(IDS_DEFAULT_CODES)} +
                   ScanWords(resources_, button.scan));
    }
    // Clearing the selection signals only if something was selected, so on the first showing the
    // handler would not have disabled these two.
    change_->setEnabled(false);
    remove_->setEnabled(false);
}

void ButtonsPanel::EditButton(bool add) {
    const int row = ChosenRow(buttons_);
    ScannersServices::Button start;
    if (add) {
        // With set_up false, a new button is saved like a default: ChangeButton gets an empty old
        // key.
        start = {"", "", {"", "", 300, 2, "A4", "PDF", 1, true}, false};
    } else if (row >= 0 && row < static_cast<int>(shown_buttons_.size())) {
        start = shown_buttons_[static_cast<std::size_t>(row)];
    } else {
        return;
    }
    // The scans of the other buttons, without the one being edited: changing row 1 of three passes
    // rows 0 and 2, while adding passes all three.
    std::vector<ScannersServices::Destination> others;
    for (std::size_t i = 0; i < shown_buttons_.size(); ++i) {
        if (add || static_cast<int>(i) != row) {
            others.push_back(shown_buttons_[i].scan);
        }
    }
    DestinationDialog editor(resources_, services_, start.scan,
                             services_.PageChoicesOf(start.scan.codes), others, this);
    editor.EditAsButton(shown_scanners_, start.device);
    if (!run_editor(editor)) {
        return;
    }
    const std::string codes = editor.codes();
    // Empty codes are how RemoveButton asks for a removal, so passing them on from an accepted
    // editor would delete the entry instead of changing it.
    if (codes.empty()) {
        return;
    }
    const ScannersServices::PageChoices pages = editor.pages();
    // A default has no entry of its own to replace.
    Tell(services_.ChangeButton(start.device, start.set_up ? start.key : std::string(),
                                editor.device(), editor.name(), codes, &pages));
    ShowButtons();
}

void ButtonsPanel::RemoveButton() {
    const int row = ChosenRow(buttons_);
    if (row < 0 || row >= static_cast<int>(shown_buttons_.size()) ||
        !shown_buttons_[static_cast<std::size_t>(row)].set_up) {
        return;
    }
    // A reference into shown_buttons_, valid only until ShowButtons replaces the list, so it has
    // to be used before that call.
    const ScannersServices::Button& button = shown_buttons_[static_cast<std::size_t>(row)];
    // The same device and key as both old and new, with empty codes and no pages, make this change
    // a removal.
    Tell(services_.ChangeButton(button.device, button.key, button.device, button.key, "", nullptr));
    ShowButtons();
}

void ButtonsPanel::Tell(const std::string& problem) {
    ShowProblem(resources_, problem, this);
}

}  // namespace brelvin
