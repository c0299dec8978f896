// The Qt implementation of the user interface. Creating it creates the
// application's QApplication on the calling (main) thread, which becomes the
// GUI thread.
#pragma once

#include <memory>

#include "scan/user_interface.h"
#include "ui/qt/gui_thread.h"

class QApplication;

namespace brelvin {

class CManualDuplexWindow;
class SettingsServices;

class QtUi : public UserInterface {
  public:
    QtUi(const ResourceLibrary& resources, SettingsServices& settings);
    ~QtUi() override;

    void ShowErrorMessage(const std::string& message) override;
    bool RunSettingsDialog(int raise_requests) override;
    bool RunScannersWindow(ScannersServices& services) override;
    std::unique_ptr<ProgressWindow> CreateProgressWindow(ProgressEvents* events) override;
    void ShowDuplexPrompt() override;
    void HideDuplexPrompt() override;
    void RunUntil(const std::function<bool()>& done) override;
    void Wake() override;

  private:
    const ResourceLibrary& resources_;
    SettingsServices& settings_;
    // QApplication keeps references to its arguments for its whole life.
    int argc_ = 1;
    char program_name_[8] = "brelvin";
    char* argv_[2] = {program_name_, nullptr};
    std::unique_ptr<QApplication> app_;   // null when one existed already
    std::unique_ptr<qt::GuiThread> gui_;  // made after the application
    CManualDuplexWindow* prompt_ = nullptr;
};

}  // namespace brelvin
