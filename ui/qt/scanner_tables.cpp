/*
 * Builds the tables, buttons and button rows of the scanners window and turns a destination's scan
 * choices into cell text. A table starts with its columns and no rows; the caller sets the row
 * count first and then fills each row with SetRow, giving the cells in the order of the headers.
 * ChosenRow reads the selection back as an index, which the caller uses to find its own data for
 * that row.
 */
#include "ui/qt/scanner_tables.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"

namespace brelvin {

QString Isolated(const QString& text) {
    // U+2068 opens an isolate that takes its direction from its first strong letter, and U+2069
    // closes it. Empty text stays empty, without invisible marks.
    return text.isEmpty() ? text : QChar(0x2068) + text + QChar(0x2069);
}

QTableWidget* MakeTable(QWidget* parent, const char* name, const QString& title,
                        const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(name);
    table->setAccessibleName(title);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    // Each column as wide as its cells and its title, whichever is wider,
    // in whatever font the window ends up with; the last takes the rest.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(true);
    return table;
}

int ChosenRow(const QTableWidget* table) {
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    // The table allows one whole row at a time, so the first selected row is the only one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The row must exist already, as the table does not grow here. The table owns the new items and
// deletes those they replace.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(Isolated(cells[column]));
        // The tooltip gets the text without the direction marks.
        item->setToolTip(cells[column]);
        table->setItem(row, column, item);
    }
}

QPushButton* NamedButton(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// The row has no parent until the caller adds it to a layout, which then owns it.
QHBoxLayout* ButtonRow(QWidget* lead, std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    if (lead != nullptr) {
        row->addWidget(lead, 1);
    } else {
        row->addStretch(1);
    }
    for (QWidget* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

// The six texts must stay in the order of the destinations table's headers after the name. A
// colour or source code outside 0 to 2, or a resolution of 0 or less, gives an empty cell.
QStringList ScanWords(const ResourceLibrary& resources, const ScannersServices::Destination& scan) {
    const auto text = [&resources](unsigned id) {
        return QString::fromStdString(resources.String(id));
    };
    const QString colour = scan.colour == 0   ? text(IDS_COLOUR_BW)
                           : scan.colour == 1 ? text(IDS_COLOUR_GREY)
                           : scan.colour == 2 ? text(IDS_COLOUR_COLOUR)
                                              : QString();
    const QString source = scan.source == 0   ? text(IDS_SOURCE_GLASS)
                           : scan.source == 1 ? text(IDS_SOURCE_FEEDER)
                           : scan.source == 2 ? text(IDS_SOURCE_BOTH_SIDES)
                                              : QString();
    return {scan.dpi > 0 ? QStringLiteral("%1 dpi").arg(scan.dpi) : QString(),
            colour,
            QString::fromStdString(scan.paper),
            QString::fromStdString(scan.file_type),
            source,
            scan.one_file ? text(IDS_ONE_FILE) : text(IDS_FILE_A_PAGE)};
}

}  // namespace brelvin
