// CBrelvinDlg: the settings dialog (template 8000). The folder for scanned
// images changes only through the folder chooser; OK checks the folder and
// saves the settings; Cancel saves nothing; Help opens the help page.
#pragma once

#include <functional>

#include "config/settings_file.h"
#include "ui/qt/template_dialog.h"
#include "ui/settings_services.h"

namespace brelvin {

class CBrelvinDlg : public TemplateDialog {
  public:
    // Asks for a folder, starting at `current`; empty when none was chosen.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& current)>;

    CBrelvinDlg(const ResourceLibrary& resources, SettingsServices& settings,
                QWidget* parent = nullptr);

    // Replaces the folder chooser (tests use a scripted one).
    void SetFolderChooser(FolderChooser chooser) { choose_folder_ = std::move(chooser); }
    // Replaces how messages are shown (tests record them); default: the
    // error dialog.
    void SetMessageShower(std::function<void(const QString&)> show) {
        show_message_ = std::move(show);
    }

    // Offers the scanners window in the dialog's context menu (a right
    // click, or the menu key), which leaves the dialog's layout as it is;
    // `open` opens it.
    void OfferScannersWindow(std::function<void()> open);

    QString m_strPath;
    std::int32_t m_bAutoOpenFile = 0;
    std::int32_t m_bOpenFolder = 1;

    void OnSetPath();
    void OnOkButton();
    void OnHelpButton();

  private:
    void ControlsToMembers();
    void MembersToControls();

    SettingsServices& settings_;
    FolderChooser choose_folder_;
    std::function<void(const QString&)> show_message_;
};

}  // namespace brelvin
