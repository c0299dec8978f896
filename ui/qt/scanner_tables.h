// The scanners window's tables: made alike, filled a row at a time with
// each cell kept in its own direction, and a destination's or button's scan
// choices in the resource library's words.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

#include "scan/scanners_port.h"

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QWidget;

namespace brelvin {

class ResourceLibrary;

// `text` kept in the direction of its own first letter within a line of
// the other direction: a file's path, an address or a date in an Arabic or
// Hebrew window keeps its punctuation where it belongs.
QString Isolated(const QString& text);

// A table of rows chosen whole, one at a time, named `name` for the tests
// and `title` for screen readers.
QTableWidget* MakeTable(QWidget* parent, const char* name, const QString& title,
                        const QStringList& headers);

// The row chosen in `table`, -1 for none. The selection, not the current
// cell: a screen reader chooses a row by selecting it.
int ChosenRow(const QTableWidget* table);

void SetRow(QTableWidget* table, int row, const QStringList& cells);

// A push button named `name` for the tests.
QPushButton* NamedButton(QWidget* parent, const QString& text, const char* name);

// A row of `buttons` after `lead`, which takes the room left (nullptr: the
// room is left empty, and the buttons stand at the row's end).
QHBoxLayout* ButtonRow(QWidget* lead, std::initializer_list<QWidget*> buttons);

// Resolution, colour, paper, file type, source and files, in words.
QStringList ScanWords(const ResourceLibrary& resources, const ScannersServices::Destination& scan);

}  // namespace brelvin
