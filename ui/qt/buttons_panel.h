// The scanners window's page of the devices' buttons: whether a press
// reaches this user's Brelvin (and the one thing that fixes it, shown as a
// command where only root can run it), the scanners SANE finds on this
// computer, and each button with the scan it starts, in words, added,
// changed and removed in the destination editor.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "scan/scanners_port.h"
#include "ui/qt/background_answer.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace brelvin {

class DestinationDialog;
class ResourceLibrary;

class ButtonsPanel : public QWidget {
  public:
    ButtonsPanel(const ResourceLibrary& resources, ScannersServices& services,
                 QWidget* parent = nullptr);
    // Waits for a look still under way (it ends by itself).
    ~ButtonsPanel() override;

    // Asks again whether the presses reach Brelvin, and shows the buttons.
    void Refresh();
    // Asks again whether the presses reach Brelvin (a fix run in a
    // terminal shows without a new window).
    void RefreshPath();
    // Looks for the scanners on this computer on a thread of its own.
    void LookForScanners();
    bool looking() const { return finder_->busy(); }

    // The editor runs modally; the tests answer it in its place.
    std::function<bool(DestinationDialog&)> run_editor;

  private:
    QString Text(unsigned id) const;
    void ShowPath(const ScannersServices::ButtonPathState& state);
    void ShowScanners(const std::vector<ScannersServices::LocalScanner>& scanners);
    void ShowButtons();
    void EditButton(bool add);
    void RemoveButton();
    void Tell(const std::string& problem);

    const ResourceLibrary& resources_;
    ScannersServices& services_;
    QLabel* path_ = nullptr;
    QLabel* needs_root_ = nullptr;
    QLineEdit* root_command_ = nullptr;
    QPushButton* turn_on_ = nullptr;
    QTableWidget* scanners_ = nullptr;
    QLabel* scanners_note_ = nullptr;
    QPushButton* find_ = nullptr;
    QTableWidget* buttons_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::vector<ScannersServices::LocalScanner> shown_scanners_;
    std::vector<ScannersServices::Button> shown_buttons_;
    std::unique_ptr<BackgroundAnswer<std::vector<ScannersServices::LocalScanner>>> finder_;
};

}  // namespace brelvin
