/*
 * Lays out a form for one scan destination, or for a device's button once EditAsButton has run,
 * and turns what the widgets hold back into plain values. The constructor fills the scan choices,
 * has MakePageChoices build the group for the pages, and connects signals once the fields they
 * read exist. The boxes keep each entry's value as item data; Choose selects by it and the getters
 * read it back. No copy of the result is kept: name(), codes(), pages() and device() read the
 * widgets at the moment of the call.
 */
#include "ui/qt/destination_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"

namespace brelvin {
namespace {

// Each word is both the entry's label and its data, so codes() hands it on exactly as written
// here.
constexpr const char* kFileTypes[] = {"PDF", "JPG", "TIFF", "PNG", "OFD"};
// The longest name a destination may have (wsd/network_settings.h).
constexpr int kLongestName = 32;

QComboBox* Choices(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

// Selects the entry whose data equals `value`. Without a match the selection stays as it was,
// which in a freshly filled box is the first entry, so the order of the entries decides the
// fallback.
void Choose(QComboBox* box, const QVariant& value) {
    const int at = box->findData(value);
    if (at >= 0) {
        box->setCurrentIndex(at);
    }
}

// A choice's word split at its first ':' ("code:PATCHT", "consume:/srv"):
// the kind with the ':' ("code:") and the rest; a word without one is all kind.
std::pair<QString, QString> KindAndRest(const std::string& word) {
    const QString text = QString::fromStdString(word);
    // Only the first ':' splits: "run:a:b" gives "run:" and "a:b", while "off" gives "off" and an
    // empty rest.
    const qsizetype colon = text.indexOf(':');
    return colon < 0 ? std::pair{text, QString()}
                     : std::pair{text.left(colon + 1), text.mid(colon + 1)};
}

// A line edit named for screen readers as its row is.
QLineEdit* LineEdit(QWidget* parent, const char* name, const QString& label, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    return edit;
}

}  // namespace

// `resources` and `services` are kept as references and must outlive the dialog; `others` is
// copied.
DestinationDialog::DestinationDialog(const ResourceLibrary& resources, ScannersServices& services,
                                     const ScannersServices::Destination& destination,
                                     const ScannersServices::PageChoices& pages,
                                     const std::vector<ScannersServices::Destination>& others,
                                     QWidget* parent)
    : QDialog(parent),
      resources_(resources),
      services_(services),
      papers_(services.Papers()),
      others_(others) {
    setObjectName("destination dialog");
    setLayoutDirection(resources.IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(Text(IDS_DESTINATION_TITLE));
    auto* layout = new QVBoxLayout(this);
    // The scan's choices beside what becomes of its pages.
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);
    auto* form = new QFormLayout;
    scan_form_ = form;
    auto* scan_column = new QVBoxLayout;
    scan_column->addLayout(form);
    scan_column->addStretch(1);
    columns->addLayout(scan_column);

    name_ = LineEdit(this, "name", Text(IDS_DESTINATION_NAME),
                     QString::fromStdString(destination.name));
    name_->setMaxLength(kLongestName);
    form->addRow(Text(IDS_DESTINATION_NAME), name_);
    panel_ = new QLabel(this);
    panel_->setObjectName("panel entry");
    // Names are shown as typed, never as markup.
    panel_->setTextFormat(Qt::PlainText);
    form->addRow(Text(IDS_ON_THE_PANEL), panel_);

    resolution_ = Choices(this, "resolution");
    for (const int dpi : services.Resolutions()) {
        resolution_->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    }
    Choose(resolution_, destination.dpi);
    form->addRow(Text(IDS_COLUMN_RESOLUTION), resolution_);

    colour_ = Choices(this, "colour");
    // The data is the value, not the row: the first row stands for 2 and the last for 0.
    colour_->addItem(Text(IDS_COLOUR_COLOUR), 2);
    colour_->addItem(Text(IDS_COLOUR_GREY), 1);
    colour_->addItem(Text(IDS_COLOUR_BW), 0);
    Choose(colour_, destination.colour);
    form->addRow(Text(IDS_COLUMN_COLOUR), colour_);

    paper_ = Choices(this, "paper");
    // A paper name that is not in the list makes findText give -1; itemData(-1) is then an invalid
    // value that matches no entry, and the first paper stays selected.
    for (const auto& paper : papers_) {
        paper_->addItem(QString::fromStdString(paper.name), paper.code);
    }
    // By its name: the codes' digits are the program's to read.
    Choose(paper_, paper_->itemData(paper_->findText(QString::fromStdString(destination.paper))));
    form->addRow(Text(IDS_COLUMN_PAPER), paper_);

    file_type_ = Choices(this, "file type");
    for (const char* type : kFileTypes) {
        file_type_->addItem(type, QString(type));
    }
    Choose(file_type_, QString::fromStdString(destination.file_type));
    form->addRow(Text(IDS_COLUMN_FILE_TYPE), file_type_);

    source_ = Choices(this, "source");
    // The feeder comes first, so a source value that matches no entry shows as the feeder (1), not
    // as the glass (0).
    source_->addItem(Text(IDS_SOURCE_FEEDER), 1);
    source_->addItem(Text(IDS_SOURCE_BOTH_SIDES), 2);
    source_->addItem(Text(IDS_SOURCE_GLASS), 0);
    Choose(source_, destination.source);
    form->addRow(Text(IDS_COLUMN_SOURCE), source_);

    one_file_ = new QCheckBox(Text(IDS_ONE_FILE), this);
    one_file_->setObjectName("one file");
    one_file_->setChecked(destination.one_file);
    form->addRow(Text(IDS_COLUMN_FILES), one_file_);

    columns->addWidget(MakePageChoices(pages), 1);
    sharing_ = new QLabel(this);
    sharing_->setObjectName("sharing");
    sharing_->setTextFormat(Qt::PlainText);
    sharing_->setWordWrap(true);
    layout->addWidget(sharing_);
    // Connected only after all the widgets that codes() reads exist. Filling a box already changes
    // its index, so an earlier connection would run ShowSharing while some of the pointers are
    // still null.
    for (QComboBox* box : {resolution_, colour_, paper_, file_type_, source_}) {
        QObject::connect(box, &QComboBox::currentIndexChanged, this, [this] { ShowSharing(); });
    }
    QObject::connect(one_file_, &QCheckBox::toggled, this, [this] { ShowSharing(); });
    // The starting choices were set before the connections, so no signal has shown their state
    // yet.
    ShowSharing();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Text(IDS_OK), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    buttons->addButton(Text(IDS_CANCEL), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A name of nothing but spaces counts as empty and disables OK. `ok` is a local pointer,
    // captured by value because the connection goes on using it after the constructor returns.
    const auto name_changed = [this, ok] {
        ShowPanelEntry();
        ok->setEnabled(!name_->text().trimmed().isEmpty());
    };
    QObject::connect(name_, &QLineEdit::textChanged, this, name_changed);
    name_changed();
}

// Takes the words in `pages` apart into widgets; pages() puts them together again, so a change to
// a word or to an entry's data here needs the same change there.
QWidget* DestinationDialog::MakePageChoices(const ScannersServices::PageChoices& pages) {
    auto* group = new QGroupBox(Text(IDS_PAGES_CHOICES), this);
    group->setObjectName("pages");
    auto* form = new QFormLayout(group);

    folder_ =
        LineEdit(group, "folder", Text(IDS_PAGE_FOLDER), QString::fromStdString(pages.folder));
    auto* choose = new QPushButton(Text(IDS_CHOOSE_FOLDER), group);
    choose->setObjectName("choose folder");
    QObject::connect(choose, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, Text(IDS_PAGE_FOLDER), folder_->text());
        // A cancelled folder dialog returns an empty string; the folder entered before then stays.
        if (!chosen.isEmpty()) {
            folder_->setText(chosen);
        }
    });
    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(folder_, 1);
    folder_row->addWidget(choose);
    form->addRow(Text(IDS_PAGE_FOLDER), folder_row);

    // "off" is shown as an empty field, which lets the placeholder appear; pages() turns an empty
    // field back into "off".
    names_ = LineEdit(group, "names", Text(IDS_PAGE_NAMES),
                      pages.name == "off" ? QString() : QString::fromStdString(pages.name));
    names_->setPlaceholderText(Text(IDS_NAMES_AS_ALL));
    names_->setToolTip("{date} {time} {counter} {destination} {device} {first-line} {first-date}");
    form->addRow(Text(IDS_PAGE_NAMES), names_);

    ocr_ = Choices(group, "ocr");
    ocr_->addItem(Text(IDS_OCR_OFF), QString("off"));
    ocr_->addItem(Text(IDS_OCR_AUTO), QString("auto"));
    const std::vector<std::string> installed = services_.OcrLanguages();
    for (const std::string& code : installed) {
        ocr_->addItem(QString::fromStdString(code), QString::fromStdString(code));
    }
    // A language beside English, as letters quote it.
    for (const std::string& code : installed) {
        // English is not paired with itself: with "deu" and "eng" installed, the two loops add
        // "deu", "eng" and "deu+eng".
        if (code != "eng") {
            const QString both = QString::fromStdString(code + "+eng");
            ocr_->addItem(both, both);
        }
    }
    const QString ocr = QString::fromStdString(pages.ocr);
    // Without an entry of its own, Choose would leave "off" selected and pages() would return that
    // in place of the setting the dialog was given.
    if (ocr_->findData(ocr) < 0) {
        ocr_->addItem(ocr, ocr);  // chosen on the command line, or not installed
    }
    Choose(ocr_, ocr);
    form->addRow(Text(IDS_PAGE_OCR), ocr_);

    const auto [split_kind, code_prefix] = KindAndRest(pages.split);
    split_ = Choices(group, "split");
    split_->addItem(Text(IDS_SPLIT_OFF), QString("off"));
    split_->addItem(Text(IDS_SPLIT_BLANK), QString("blank"));
    split_->addItem(Text(IDS_SPLIT_CODE), QString("code"));
    // Both "code" and "code:PATCHT" belong to the one entry "code", so the ':' that KindAndRest
    // leaves on the kind is dropped here; "PATCHT" goes into the prefix field.
    Choose(split_, split_kind == "code:" ? QString("code") : split_kind);
    code_prefix_ = LineEdit(group, "code prefix", Text(IDS_SPLIT_CODE), code_prefix);
    code_prefix_->setPlaceholderText(Text(IDS_SPLIT_ANY_CODE));
    form->addRow(Text(IDS_PAGE_SPLIT), split_);
    form->addRow(QString(), code_prefix_);

    const auto [then_kind, then_path] = KindAndRest(pages.then);
    then_ = Choices(group, "then");
    then_->addItem(Text(IDS_THEN_OFF), QString("off"));
    // These data words keep their ':', so they match the kind from KindAndRest directly and
    // pages() only has to append the path: "consume:" and "/srv" give "consume:/srv".
    then_->addItem(Text(IDS_THEN_CONSUME), QString("consume:"));
    then_->addItem(Text(IDS_THEN_RUN), QString("run:"));
    Choose(then_, then_kind);
    then_path_ = LineEdit(group, "then path", Text(IDS_PAGE_THEN), then_path);
    form->addRow(Text(IDS_PAGE_THEN), then_);
    form->addRow(QString(), then_path_);

    // Adds a row without a label, the box across both columns; the rows stand in the order of the
    // calls below.
    const auto check = [group, form](const char* name, const QString& text, bool on) {
        auto* box = new QCheckBox(text, group);
        box->setObjectName(name);
        box->setChecked(on);
        form->addRow(box);
        return box;
    };
    skip_blank_ = check("skip blank", Text(IDS_SKIP_BLANK), pages.skip_blank);
    upright_ = check("upright", Text(IDS_UPRIGHT), pages.upright);
    straighten_ = check("straighten", Text(IDS_STRAIGHTEN), pages.straighten);
    compact_ = check("compact", Text(IDS_COMPACT), pages.compact);

    QObject::connect(split_, &QComboBox::currentIndexChanged, this,
                     [this] { ShowWhichPathsApply(); });
    QObject::connect(then_, &QComboBox::currentIndexChanged, this,
                     [this] { ShowWhichPathsApply(); });
    ShowWhichPathsApply();
    return group;
}

// Only greys the fields out. Their text stays, so switching the choice away and back brings it up
// again, and pages() leaves it out while it does not apply.
void DestinationDialog::ShowWhichPathsApply() {
    code_prefix_->setEnabled(split_->currentData().toString() == "code");
    then_path_->setEnabled(then_->currentData().toString() != "off");
}

void DestinationDialog::ShowSharing() {
    const std::string now = codes();
    QStringList sharing;
    for (const auto& other : others_) {
        // Empty codes mean that the choices name none, so two destinations without codes do not
        // count as sharing. The name test keeps a destination of the same name off the list.
        if (!now.empty() && other.codes == now && other.name != name()) {
            sharing << QString::fromStdString(other.name);
        }
    }
    sharing_->setText(sharing.isEmpty() ? QString()
                                        : Text(IDS_SHARED_CHOICES) + " " + sharing.join(", "));
    // A hidden label takes no room in the layout, as an empty one would.
    sharing_->setVisible(!sharing.isEmpty());
}

// Changes the finished form in place. Call it once, before the dialog is shown: each call would
// insert another device row, and device() reads only the latest.
void DestinationDialog::EditAsButton(const std::vector<ScannersServices::LocalScanner>& devices,
                                     const std::string& device) {
    setObjectName("button dialog");
    setWindowTitle(Text(IDS_COLUMN_BUTTON));
    // An action's name, "." and a knob's position (button/button_codes.h).
    constexpr int kLongestKey = 65;
    name_->setMaxLength(kLongestKey);
    name_->setAccessibleName(Text(IDS_COLUMN_BUTTON));
    // The row's label was made by addRow from a text, so it has to be looked up through its field
    // to be renamed.
    if (auto* label = qobject_cast<QLabel*>(scan_form_->labelForField(name_))) {
        label->setText(Text(IDS_COLUMN_BUTTON));
    }
    // The row is hidden, not removed, because ShowPanelEntry still writes to panel_ whenever the
    // name changes.
    scan_form_->setRowVisible(panel_, false);
    device_ = Choices(this, "device");
    device_->addItem(Text(IDS_ALL_DEVICES), QString());
    for (const auto& scanner : devices) {
        device_->addItem(QString::fromStdString(scanner.description + " (" + scanner.device + ")"),
                         QString::fromStdString(scanner.device));
    }
    const QString chosen = QString::fromStdString(device);
    // An empty `device` finds the "all devices" entry added first, so only a named device that is
    // missing from `devices` gets an entry of its own.
    if (device_->findData(chosen) < 0) {
        device_->addItem(chosen, chosen);  // set up before, not found now
    }
    Choose(device_, chosen);
    scan_form_->insertRow(0, Text(IDS_COLUMN_DEVICE), device_);
}

// Without EditAsButton there is no device box and the result is empty, the same as for every
// device.
std::string DestinationDialog::device() const {
    return device_ != nullptr ? device_->currentData().toString().toStdString() : std::string();
}

// The reverse of MakePageChoices. Text fields are trimmed, so one holding only spaces counts as
// empty.
ScannersServices::PageChoices DestinationDialog::pages() const {
    ScannersServices::PageChoices pages;
    pages.folder = folder_->text().trimmed().toStdString();
    const QString names = names_->text().trimmed();
    pages.name = names.isEmpty() ? "off" : names.toStdString();
    pages.ocr = ocr_->currentData().toString().toStdString();
    // "code" with the prefix "PATCHT" becomes "code:PATCHT", with no prefix it stays "code"; for
    // the other kinds the prefix field is ignored.
    const QString split = split_->currentData().toString();
    const QString prefix = code_prefix_->text().trimmed();
    pages.split = split == "code" && !prefix.isEmpty() ? ("code:" + prefix).toStdString()
                                                       : split.toStdString();
    const QString then = then_->currentData().toString();
    const QString then_path = then_path_->text().trimmed();
    // A hand-off without its folder or program is none.
    pages.then = then == "off" || then_path.isEmpty() ? "off" : (then + then_path).toStdString();
    pages.skip_blank = skip_blank_->isChecked();
    pages.upright = upright_->isChecked();
    pages.straighten = straighten_->isChecked();
    pages.compact = compact_->isChecked();
    return pages;
}

QString DestinationDialog::Text(unsigned id) const {
    return QString::fromStdString(resources_.String(id));
}

void DestinationDialog::ShowPanelEntry() {
    panel_->setText(QString::fromStdString(services_.PanelEntry(name())));
}

// The trimmed form is what the panel entry, the codes and the comparison in ShowSharing use, so
// spaces around the name make no difference.
std::string DestinationDialog::name() const {
    return name_->text().trimmed().toStdString();
}

// Rebuilds a destination from the widgets and asks the service for its codes. The paper goes along
// separately as its number, and chosen.paper stays unset. A box without entries yields 0 or an
// empty word.
std::string DestinationDialog::codes() const {
    ScannersServices::Destination chosen;
    chosen.name = name();
    chosen.dpi = resolution_->currentData().toInt();
    chosen.colour = colour_->currentData().toInt();
    chosen.file_type = file_type_->currentData().toString().toStdString();
    chosen.source = source_->currentData().toInt();
    chosen.one_file = one_file_->isChecked();
    return services_.CodesOf(chosen, paper_->currentData().toInt());
}

}  // namespace brelvin
