/*
 * Runs the error dialog and the manual duplex prompt as shown windows and sends them real Qt
 * events. The error dialog must show its text and end as accepted when OK is clicked; the duplex
 * prompt must outlast the user's attempts to close it and go when the program calls
 * CloseByProgram(). Captions are compared with the resource library's strings for the same ids, so
 * the tests do not depend on the wording.
 */
#include <QCloseEvent>
#include <QTest>

#include "brelvin_resource_ids.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/skin_controls.h"
#include "ui_tests.h"

namespace brelvin::test {

void MessageDialogsTest::errorDialogShowsTheMessage() {
    CDlg_error dialog(Resources(), "Something went wrong.");
    QVERIFY(dialog.has_template());
    QCOMPARE(dialog.windowTitle().toStdString(), Resources().String(IDS_ERROR_TITLE));
    QCOMPARE(dialog.message(), QString("Something went wrong."));
    auto* ok = dialog.ControlAs<CxSkinButton>(IDOK);
    QVERIFY(ok != nullptr);
    QCOMPARE(ok->text().toStdString(), Resources().String(IDS_OK));
    QCOMPARE(ok->CurrentBitmapId(), std::uint32_t{IDB_BUTTON_NORMAL});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The background picture fills the window, around the text.
    const QImage shot = dialog.grab().toImage();
    QVERIFY(shot.pixelColor(shot.width() - 2, 2) != QColor(Qt::black));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));

    CDlg_error empty(Resources(), "");
    QCOMPARE(empty.message(), QString());
}

void MessageDialogsTest::duplexPromptCannotBeClosedByTheUser() {
    CManualDuplexWindow prompt(Resources());
    QVERIFY(prompt.has_template());
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QTest::keyClick(&prompt, Qt::Key_Escape);
    QTest::keyClick(&prompt, Qt::Key_Return);
    // QWidget::close() returns false when the close event is refused, which is how the refusal
    // shows here.
    QVERIFY(!prompt.close());  // the close box
    QVERIFY(prompt.isVisible());
    auto* cancel = prompt.ControlAs<CxSkinButton>(IDCANCEL);
    // A child of a hidden window also reports isVisible() as false, so these two checks need the
    // prompt to be on screen.
    QVERIFY(cancel != nullptr && !cancel->isVisible());
    QVERIFY(!prompt.Control(IDOK)->isVisible());
    QVERIFY(!prompt.Control(IDC_DUPLEX_TEXT)->property("text").toString().isEmpty());
    prompt.CloseByProgram();
    QVERIFY(!prompt.isVisible());
    prompt.show();  // the same prompt again at the next turnover
    QVERIFY(prompt.isVisible());
    prompt.CloseByProgram();
}

}  // namespace brelvin::test
