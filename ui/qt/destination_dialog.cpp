#include "ui/qt/destination_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"

namespace brelvin {
namespace {

constexpr const char* kFileTypes[] = {"PDF", "JPG", "TIFF", "PNG", "OFD"};
// The longest name a destination may have (wsd/network_settings.h).
constexpr int kLongestName = 32;

QComboBox* Choices(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

void Choose(QComboBox* box, const QVariant& value) {
    const int at = box->findData(value);
    if (at >= 0) {
        box->setCurrentIndex(at);
    }
}

}  // namespace

DestinationDialog::DestinationDialog(const ResourceLibrary& resources, ScannersServices& services,
                                     const ScannersServices::Destination& destination,
                                     int paper_code, QWidget* parent)
    : QDialog(parent), resources_(resources), services_(services), papers_(services.Papers()) {
    setObjectName("destination dialog");
    setLayoutDirection(resources.IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(Text(IDS_DESTINATION_TITLE));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    name_ = new QLineEdit(QString::fromStdString(destination.name), this);
    name_->setObjectName("name");
    name_->setMaxLength(kLongestName);
    form->addRow(Text(IDS_DESTINATION_NAME), name_);
    panel_ = new QLabel(this);
    panel_->setObjectName("panel entry");
    form->addRow(Text(IDS_ON_THE_PANEL), panel_);

    resolution_ = Choices(this, "resolution");
    for (const int dpi : services.Resolutions()) {
        resolution_->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    }
    Choose(resolution_, destination.dpi);
    form->addRow(Text(IDS_COLUMN_RESOLUTION), resolution_);

    colour_ = Choices(this, "colour");
    colour_->addItem(Text(IDS_COLOUR_COLOUR), 2);
    colour_->addItem(Text(IDS_COLOUR_GREY), 1);
    colour_->addItem(Text(IDS_COLOUR_BW), 0);
    Choose(colour_, destination.colour);
    form->addRow(Text(IDS_COLUMN_COLOUR), colour_);

    paper_ = Choices(this, "paper");
    for (const auto& paper : papers_) {
        paper_->addItem(QString::fromStdString(paper.name), paper.code);
    }
    Choose(paper_, paper_code);
    form->addRow(Text(IDS_COLUMN_PAPER), paper_);

    file_type_ = Choices(this, "file type");
    for (const char* type : kFileTypes) {
        file_type_->addItem(type, QString(type));
    }
    Choose(file_type_, QString::fromStdString(destination.file_type));
    form->addRow(Text(IDS_COLUMN_FILE_TYPE), file_type_);

    source_ = Choices(this, "source");
    source_->addItem(Text(IDS_SOURCE_FEEDER), 1);
    source_->addItem(Text(IDS_SOURCE_BOTH_SIDES), 2);
    source_->addItem(Text(IDS_SOURCE_GLASS), 0);
    Choose(source_, destination.source);
    form->addRow(Text(IDS_COLUMN_SOURCE), source_);

    one_file_ = new QCheckBox(Text(IDS_ONE_FILE), this);
    one_file_->setObjectName("one file");
    one_file_->setChecked(destination.one_file);
    form->addRow(Text(IDS_COLUMN_FILES), one_file_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Text(IDS_OK), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    buttons->addButton(Text(IDS_CANCEL), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const auto name_changed = [this, ok] {
        ShowPanelEntry();
        ok->setEnabled(!name_->text().trimmed().isEmpty());
    };
    QObject::connect(name_, &QLineEdit::textChanged, this, name_changed);
    name_changed();
}

QString DestinationDialog::Text(unsigned id) const {
    return QString::fromStdString(resources_.String(id));
}

void DestinationDialog::ShowPanelEntry() {
    panel_->setText(QString::fromStdString(services_.PanelEntry(name())));
}

std::string DestinationDialog::name() const {
    return name_->text().trimmed().toStdString();
}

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
