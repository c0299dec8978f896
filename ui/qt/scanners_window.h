// The scanners window (brelvin --scanners): whether the network scanners'
// panels are served, each scanner as the receiver says it stands, the
// destinations, and the last presses with what became of them; and on a
// second page the devices' buttons (ui/qt/buttons_panel.h). It asks the program (scan/
// scanners_port.h) every two seconds and shows the answer in the
// resource library's language.
#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/scanners_port.h"
#include "ui/qt/background_answer.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace brelvin {

class ButtonsPanel;
class ResourceLibrary;

class ScannersWindow : public QDialog {
  public:
    ScannersWindow(const ResourceLibrary& resources, ScannersServices& services,
                   QWidget* parent = nullptr);
    // Waits for a look for scanners or a check still under way (each ends
    // by itself).
    ~ScannersWindow() override;

    // Asks the program again, the service manager too, and shows what it says.
    void Refresh();
    // Looks for the scanners on the network, on a thread of its own: the
    // devices' table shows them when they have answered. One look at a time.
    void LookForScanners();
    // Whether a look is under way.
    bool looking() const { return finder_->busy(); }
    // Checks the chosen scanner of the receiver's list step by step, on a
    // thread of its own, and shows what the check found.
    void CheckScanner();
    bool checking() const { return checker_->busy(); }

  private:
    QString Text(unsigned id) const;
    // The receiver's state file; the service manager (two systemctl runs)
    // when asked, when the receiver came or went, and every fifth look.
    void Look(bool ask_service);
    void ShowService(const ScannersServices::ServiceState& service, bool running);
    void ShowReceiver(const QJsonObject& status, bool running);
    void ShowScanners(const QJsonArray& scanners);
    void ShowPresses(const QJsonArray& presses);
    void StartOrStop(bool start);
    void ShowDevices(const std::vector<ScannersServices::NetworkScanner>& devices);
    void ShowCheck(const std::string& report);
    // Sets the chosen device up, or removes it.
    void SetUpOrRemove(bool set_up);
    void ShowDestinations();
    // Scans with the chosen destination on the chosen served scanner, or
    // the first one served.
    void ScanNow();
    // Adds a destination, or changes or removes the chosen one.
    void EditDestination(bool add);
    void RemoveDestination();

  public:
    // The editor and the check's report run modally; the tests answer them
    // in their place.
    std::function<bool(class DestinationDialog&)> run_editor;
    std::function<void(const QString& report)> show_report;

  private:
    void Tell(const std::string& problem);

    const ResourceLibrary& resources_;
    ScannersServices& services_;
    QLabel* receiver_ = nullptr;
    QLabel* service_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTableWidget* scanners_ = nullptr;
    ButtonsPanel* buttons_ = nullptr;
    QPushButton* check_ = nullptr;
    QTableWidget* presses_ = nullptr;
    QTableWidget* devices_ = nullptr;
    QTableWidget* destinations_ = nullptr;
    QPushButton* scan_now_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* remove_destination_ = nullptr;
    std::vector<ScannersServices::Destination> shown_destinations_;
    QJsonArray shown_scanners_;
    QLabel* devices_note_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* set_up_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::vector<ScannersServices::NetworkScanner> shown_devices_;
    std::unique_ptr<BackgroundAnswer<std::vector<ScannersServices::NetworkScanner>>> finder_;
    std::unique_ptr<BackgroundAnswer<std::string>> checker_;
    QTimer* refresh_ = nullptr;
    int looks_since_service_ = 0;
    bool receiver_running_ = false;
    ScannersServices::ServiceState service_state_;
};

}  // namespace brelvin
