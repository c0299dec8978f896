// The scanners window (brelvin --scanners): whether the network scanners'
// panels are served, each scanner as the receiver says it stands, and the
// last presses with what became of them. It asks the program (scan/
// scanners_port.h) every two seconds and shows the answer in the
// resource library's language.
#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace brelvin {

class ResourceLibrary;
class ScannersServices;

class ScannersWindow : public QDialog {
  public:
    ScannersWindow(const ResourceLibrary& resources, ScannersServices& services,
                   QWidget* parent = nullptr);

    // Asks the program again and shows what it says.
    void Refresh();

  private:
    QString Text(unsigned id) const;
    void ShowReceiver(const QJsonObject& status, bool running);
    void ShowScanners(const QJsonArray& scanners);
    void ShowPresses(const QJsonArray& presses);
    void StartOrStop(bool start);

    const ResourceLibrary& resources_;
    ScannersServices& services_;
    QLabel* receiver_ = nullptr;
    QLabel* service_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTableWidget* scanners_ = nullptr;
    QTableWidget* presses_ = nullptr;
    QTimer* refresh_ = nullptr;
};

}  // namespace brelvin
