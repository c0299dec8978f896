#include "ui/qt/settings_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

#include "brelvin_resource_ids.h"
#include "platform/file_system.h"
#include "platform/shell_open.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/resource_images.h"

namespace brelvin {

CBrelvinDlg::CBrelvinDlg(const ResourceLibrary& resources, SettingsServices& settings,
                         QWidget* parent)
    : TemplateDialog(resources, IDD_SETTINGS, parent), settings_(settings) {
    choose_folder_ = [](QWidget* owner, const QString& current) {
        return QFileDialog::getExistingDirectory(owner, QString(), current,
                                                 QFileDialog::ShowDirsOnly);
    };
    show_message_ = [this](const QString& message) {
        CDlg_error dialog(this->resources(), message, this);
        if (dialog.has_template()) {
            dialog.exec();
        }
    };
    if (!has_template()) {
        return;
    }
    setWindowIcon(qt::ResourceIcon(resources, IDI_SETTINGS));
    // The box shows the whole folder, however long: cut to the limit it
    // would name a parent folder, which OK would then save. The check on OK
    // refuses a folder over the limit with its message instead.
    if (auto* edit = ControlAs<QLineEdit>(IDC_SETTINGS_PATH)) {
        edit->setEnabled(false);
    }
    const ZiviVuroSettings stored = settings_.LoadSettings();
    m_strPath = QString::fromStdString(stored.save_folder);
    m_bAutoOpenFile = stored.m_bAutoOpenFile;
    m_bOpenFolder = stored.m_bOpenFolder;
    MembersToControls();
    setWindowTitle(QString::fromStdString(settings_.DialogTitle()));

    // One text buffer serves every caption: a missing string leaves the
    // previous caption's text.
    std::string text;
    const auto caption = [&](std::uint32_t string_id, int control_id) {
        resources.LoadString(string_id, &text);
        if (auto* label = ControlAs<QLabel>(control_id)) {
            label->setText(QString::fromStdString(text));
        } else if (auto* button = ControlAs<QAbstractButton>(control_id)) {
            button->setText(QString::fromStdString(text));
        }
    };
    caption(IDS_FOLDER_LABEL, IDC_SETTINGS_LABEL);
    caption(IDS_SET_PATH, IDC_SETTINGS_SET_PATH);
    caption(IDS_AUTO_OPEN_FILE, IDC_SETTINGS_AUTO_OPEN);
    caption(IDS_OK, IDOK);
    caption(IDS_CANCEL, IDCANCEL);
    caption(IDS_HELP, IDC_HELP);

    if (auto* b = ControlAs<QAbstractButton>(IDC_SETTINGS_SET_PATH)) {
        QObject::connect(b, &QAbstractButton::clicked, this, [this] { OnSetPath(); });
    }
    if (auto* b = ControlAs<QAbstractButton>(IDOK)) {
        QObject::connect(b, &QAbstractButton::clicked, this, [this] { OnOkButton(); });
    }
    if (auto* b = ControlAs<QAbstractButton>(IDCANCEL)) {
        QObject::connect(b, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    if (auto* b = ControlAs<QAbstractButton>(IDC_HELP)) {
        QObject::connect(b, &QAbstractButton::clicked, this, [this] { OnHelpButton(); });
    }
}

void CBrelvinDlg::ControlsToMembers() {
    if (auto* edit = ControlAs<QLineEdit>(IDC_SETTINGS_PATH)) {
        m_strPath = edit->text();
    }
    if (auto* box = ControlAs<QCheckBox>(IDC_SETTINGS_AUTO_OPEN)) {
        m_bAutoOpenFile = box->isChecked() ? 1 : 0;
    }
    if (auto* box = ControlAs<QCheckBox>(IDC_SETTINGS_OPEN_FOLDER)) {
        m_bOpenFolder = box->isChecked() ? 1 : 0;
    }
}

void CBrelvinDlg::MembersToControls() {
    if (auto* edit = ControlAs<QLineEdit>(IDC_SETTINGS_PATH)) {
        edit->setText(m_strPath);
    }
    if (auto* box = ControlAs<QCheckBox>(IDC_SETTINGS_AUTO_OPEN)) {
        box->setChecked(m_bAutoOpenFile != 0);
    }
    if (auto* box = ControlAs<QCheckBox>(IDC_SETTINGS_OPEN_FOLDER)) {
        box->setChecked(m_bOpenFolder != 0);
    }
}

void CBrelvinDlg::OnSetPath() {
    ControlsToMembers();
    const QString current = !m_strPath.isEmpty() && platform::IsDirectory(m_strPath.toStdString())
                                ? m_strPath
                                : QString();
    const QString chosen = choose_folder_(this, current);
    if (!chosen.isEmpty()) {
        m_strPath = chosen;
        MembersToControls();
    }
}

void CBrelvinDlg::OnOkButton() {
    ControlsToMembers();
    const std::uint32_t problem = settings_.CheckSaveFolder(m_strPath.toStdString());
    if (problem != 0) {
        show_message_(QString::fromStdString(resources().String(problem)));
        if (QWidget* edit = Control(IDC_SETTINGS_PATH)) {
            edit->setFocus();
        }
        return;
    }
    settings_.SaveSettings({m_bAutoOpenFile, m_bOpenFolder, m_strPath.toStdString()});
    accept();
}

void CBrelvinDlg::OnHelpButton() {
    platform::ShellOpen(settings_.HelpFilePath());
}

void CBrelvinDlg::OfferScannersWindow(std::function<void()> open) {
    auto* action = new QAction(QString::fromStdString(resources().String(IDS_OPEN_SCANNERS)), this);
    action->setObjectName("open scanners");
    QObject::connect(action, &QAction::triggered, this, [open = std::move(open)] { open(); });
    addAction(action);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace brelvin
