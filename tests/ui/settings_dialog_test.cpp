/*
 * Drives the settings dialog through its controls and handlers and compares the outcome with the
 * settings file on disk. Each test runs in a temporary home that init() builds and cleanup()
 * removes, so the dialog finds no settings but those the test wrote. Constructing the dialog
 * already loads the settings, and writes defaults when there are none, so files a test depends on
 * must be in place before that. Message and folder choosers are replaced by lambdas, which record
 * what was shown and answer without a user.
 */
#include <sys/stat.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "brelvin_resource_ids.h"
#include "config/product_config.h"
#include "config/settings_file.h"
#include "platform/module_path.h"
#include "ui/qt/settings_dialog.h"
#include "ui_tests.h"

namespace brelvin::test {

// Qt Test calls this before each test function. XDG_CONFIG_HOME is unset rather than redirected,
// so the settings file falls back to .config below the temporary HOME, where the tests look for
// it. The etc folder takes the place of the system-wide configuration.
void SettingsDialogTest::init() {
    root_ = std::make_unique<TempDir>();
    MakeDirs(*root_ / "etc");
    env_.clear();
    env_.push_back(std::make_unique<ScopedEnv>("HOME", root_->path()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", *root_ / "etc"));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", std::nullopt));
}

// The guards go first, while the folder their values point to still exists; the folder is deleted
// after them.
void SettingsDialogTest::cleanup() {
    env_.clear();
    root_.reset();
}

void SettingsDialogTest::opensWithDefaultsAndWritesThem() {
    CBrelvinDlg dialog(Resources(), Settings());
    QVERIFY(dialog.has_template());
    QCOMPARE(dialog.m_strPath, QString::fromStdString(*root_ / "Pictures"));
    QCOMPARE(dialog.m_bAutoOpenFile, 0);
    QCOMPARE(dialog.m_bOpenFolder, 1);
    const std::string file = *root_ / ".config/zivivuro_settings.dat";
    // OK was never pressed: the constructor alone wrote this record. Its fields are auto-open off,
    // open-folder on and the Pictures folder, the same values as the three members above.
    QCOMPARE(ReadFile(file), EncodeSettingsRecord({0, 1, *root_ / "Pictures"}));
    auto* edit = dialog.ControlAs<QLineEdit>(IDC_SETTINGS_PATH);
    QVERIFY(edit != nullptr);
    // The path field cannot be typed into; a user changes the folder through the button that opens
    // the chooser.
    QVERIFY(!edit->isEnabled());
    QVERIFY(dialog.ControlAs<QCheckBox>(IDC_SETTINGS_OPEN_FOLDER)->isChecked());
    QVERIFY(!dialog.ControlAs<QCheckBox>(IDC_SETTINGS_AUTO_OPEN)->isChecked());
}

void SettingsDialogTest::captionsComeFromTheLibrary() {
    // The ini file's name is derived from the running program's own file name, so the test
    // computes it instead of spelling it out. It is written before the dialog is built, which
    // takes its window title from it.
    WriteFile(
        *root_ / ("etc/" + ProductIniFileName(platform::FileNamePart(platform::ModuleFilePath()))),
        "[English]\nPush UI Title=Acme Scan\n");
    CBrelvinDlg dialog(Resources(), Settings());
    const auto& r = Resources();
    QCOMPARE(dialog.windowTitle(), QString("Acme Scan"));
    QCOMPARE(dialog.ControlAs<QLabel>(IDC_SETTINGS_LABEL)->text().toStdString(),
             r.String(IDS_FOLDER_LABEL));
    QCOMPARE(dialog.ControlAs<QPushButton>(IDC_SETTINGS_SET_PATH)->text().toStdString(),
             r.String(IDS_SET_PATH));
    QCOMPARE(dialog.ControlAs<QCheckBox>(IDC_SETTINGS_AUTO_OPEN)->text().toStdString(),
             r.String(IDS_AUTO_OPEN_FILE));
    QCOMPARE(dialog.ControlAs<QPushButton>(IDOK)->text().toStdString(), r.String(IDS_OK));
    QCOMPARE(dialog.ControlAs<QPushButton>(IDCANCEL)->text().toStdString(), r.String(IDS_CANCEL));
    QCOMPARE(dialog.ControlAs<QPushButton>(IDC_HELP)->text().toStdString(), r.String(IDS_HELP));
    // The open-folder caption is the template's own.
    QVERIFY(!dialog.ControlAs<QCheckBox>(IDC_SETTINGS_OPEN_FOLDER)->text().isEmpty());
}

void SettingsDialogTest::okChecksInTheirOrder() {
    const std::string file_path = *root_ / "a-file";
    WriteFile(file_path, "");
    std::string long_folder = root_->path() + "/";
    // Fills the path up to exactly 200 characters. With a root of 20 characters the prefix is 21
    // long with its slash, so 201 - 21 - 1 = 179 letters are added. The case below expects this
    // length to be refused already.
    long_folder += std::string(201 - long_folder.size() - 1, 'x');
    MakeDirs(long_folder);
    const std::string read_only = *root_ / "read-only";
    MakeDirs(read_only);
    ::chmod(read_only.c_str(), 0555);
    // Each folder fails for one reason. The plain file shows that a path which exists is not
    // enough, and the long folder is really created, so that only its length can be the cause.
    const struct {
        std::string folder;
        std::uint32_t message;
    } cases[] = {{"", IDS_NO_FOLDER},
                 {*root_ / "missing", IDS_FOLDER_INVALID},
                 {file_path, IDS_FOLDER_INVALID},
                 {long_folder, IDS_PATH_TOO_LONG}};
    for (const auto& c : cases) {
        CBrelvinDlg dialog(Resources(), Settings());
        QStringList shown;
        dialog.SetMessageShower([&](const QString& m) { shown << m; });
        // An empty answer is what a cancelled chooser gives, so no real folder dialog can open and
        // hold up the test.
        dialog.SetFolderChooser([&](QWidget*, const QString&) { return QString(); });
        // The member and the field are set to the same text, so the check sees this folder
        // whichever of them it reads.
        dialog.m_strPath = QString::fromStdString(c.folder);
        dialog.ControlAs<QLineEdit>(IDC_SETTINGS_PATH)->setText(dialog.m_strPath);
        dialog.OnOkButton();
        QCOMPARE(shown, QStringList{QString::fromStdString(Resources().String(c.message))});
        QCOMPARE(dialog.result(), 0);  // still open, nothing saved
    }
}

void SettingsDialogTest::okSavesTheChosenFolder() {
    const std::string scans = *root_ / "Scans";
    MakeDirs(scans);
    CBrelvinDlg dialog(Resources(), Settings());
    QString offered;
    dialog.SetFolderChooser([&](QWidget*, const QString& current) {
        offered = current;
        return QString::fromStdString(scans);
    });
    QTest::mouseClick(dialog.ControlAs<QPushButton>(IDC_SETTINGS_SET_PATH), Qt::LeftButton);
    QCOMPARE(offered, QString::fromStdString(*root_ / "Pictures"));  // the current folder
    dialog.ControlAs<QCheckBox>(IDC_SETTINGS_AUTO_OPEN)->setChecked(true);
    QTest::mouseClick(dialog.ControlAs<QPushButton>(IDOK), Qt::LeftButton);
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
    const std::string saved = ReadFile(*root_ / ".config/zivivuro_settings.dat");
    QCOMPARE(saved.size(), std::size_t{528});
    // Auto-open was ticked above, while open-folder keeps its default of 1. The record has a fixed
    // size, whatever the length of the path.
    QCOMPARE(saved, EncodeSettingsRecord({1, 1, scans}));
    QVERIFY(std::filesystem::is_empty(scans));  // the test file is gone
}

// A folder over the limit chosen with Browse... is refused with its message,
// never cut to the limit (which names a parent folder) and saved.
void SettingsDialogTest::aLongFolderIsRefusedNotCut() {
    std::string long_folder = root_->path() + "/";
    // Two nested names of 120 characters make the path 242 longer than the root, while each name
    // stays within the usual file system limit of 255 bytes.
    long_folder += std::string(120, 'p') + "/" + std::string(120, 'c');
    MakeDirs(long_folder);
    const std::string file = *root_ / ".config/zivivuro_settings.dat";
    CBrelvinDlg dialog(Resources(), Settings());
    // Read after the dialog is built, because the constructor writes the defaults; read earlier,
    // the file would not exist yet and the comparison at the end would fail.
    const std::string before = ReadFile(file);
    QStringList shown;
    dialog.SetMessageShower([&](const QString& m) { shown << m; });
    dialog.SetFolderChooser(
        [&](QWidget*, const QString&) { return QString::fromStdString(long_folder); });
    QTest::mouseClick(dialog.ControlAs<QPushButton>(IDC_SETTINGS_SET_PATH), Qt::LeftButton);
    // The chooser's answer appears in full, and the refusal comes only with OK.
    QCOMPARE(dialog.ControlAs<QLineEdit>(IDC_SETTINGS_PATH)->text().toStdString(), long_folder);
    QTest::mouseClick(dialog.ControlAs<QPushButton>(IDOK), Qt::LeftButton);
    QCOMPARE(shown, QStringList{QString::fromStdString(Resources().String(IDS_PATH_TOO_LONG))});
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(ReadFile(file), before);
}

void SettingsDialogTest::cancelSavesNothing() {
    const std::string file = *root_ / ".config/zivivuro_settings.dat";
    MakeDirs(*root_ / ".config");
    // Both flags are 0, while the default for open-folder is 1, so a dialog that wrote its
    // defaults over the file would be noticed too. Old is created as well, so that the saved
    // folder is a real one.
    const std::string before = EncodeSettingsRecord({0, 0, *root_ / "Old"});
    WriteFile(file, before);
    MakeDirs(*root_ / "Old");
    MakeDirs(*root_ / "New");
    CBrelvinDlg dialog(Resources(), Settings());
    dialog.SetFolderChooser(
        [&](QWidget*, const QString&) { return QString::fromStdString(*root_ / "New"); });
    // The new folder is taken into the dialog first, so that Cancel has a change to discard.
    dialog.OnSetPath();
    QTest::mouseClick(dialog.ControlAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
    QCOMPARE(ReadFile(file), before);
}

}  // namespace brelvin::test

namespace brelvin::test {

// The scanners window is a right click (or the menu key) away, in the
// dialog's own language, without a control more on its fixed layout.
void SettingsDialogTest::itsContextMenuOpensTheScannersWindow() {
    CBrelvinDlg dialog(Resources(), Settings());
    // Counted before the menu is offered. The search covers nested children too, and a QAction is
    // not a QWidget, so the count must be the same at the end.
    const auto controls = dialog.findChildren<QWidget*>().size();
    int opened = 0;
    dialog.OfferScannersWindow([&opened] { ++opened; });
    QCOMPARE(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(dialog.actions().size(), 1);
    QAction* open = dialog.actions().front();
    QCOMPARE(open->text().toStdString(), Resources().String(IDS_OPEN_SCANNERS));
    // With this policy Qt builds the context menu from the widget's actions. Triggering the action
    // directly runs what choosing the entry would, without opening a menu that waits for input.
    open->trigger();
    QCOMPARE(opened, 1);
    QCOMPARE(dialog.findChildren<QWidget*>().size(), controls);
}

}  // namespace brelvin::test
