/*
 * Sends mouse, keyboard and enter or leave events to skin buttons and checks the clicks, the
 * pressed state and the id of the picture in use. The push-button tests share a window with two
 * buttons, of which the first has its bitmaps loaded and the second does not, so the second serves
 * for the fallback drawing and as a target for the focus. The check and radio kinds are tested in
 * a window of their own.
 */
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "brelvin_resource_ids.h"
#include "ui/qt/skin_controls.h"
#include "ui_tests.h"

namespace brelvin::test {
namespace {

// Builds the shared window and waits until it is exposed, as focus needs a shown window. The
// buttons are children of `window` and are deleted with it, so the raw pointers are valid as long
// as the fixture lives.
struct Fixture {
    Fixture() {
        window.resize(300, 120);
        button = new CxSkinButton(&window);
        button->setGeometry(20, 20, 100, 30);
        button->setText("OK");
        // Without a focus policy that accepts Tab, the focus could not move on to `other` in the
        // keyboard test.
        button->setFocusPolicy(Qt::StrongFocus);
        other = new CxSkinButton(&window);
        other->setGeometry(150, 20, 100, 30);
        other->setFocusPolicy(Qt::StrongFocus);
        button->LoadSkinBitmaps(Resources());
        window.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&window), "window not shown");
    }
    QWidget window;
    CxSkinButton* button = nullptr;
    CxSkinButton* other = nullptr;
};

}  // namespace

void SkinButtonTest::keyboardIsIgnored() {
    Fixture f;
    QSignalSpy clicks(f.button, &QAbstractButton::clicked);
    // The keys must arrive at a button that has the focus; otherwise a count of zero clicks would
    // say little.
    f.button->setFocus();
    QTest::keyClick(f.button, Qt::Key_Return);
    QTest::keyClick(f.button, Qt::Key_Enter);
    QTest::keyClick(f.button, Qt::Key_Space);
    QCOMPARE(clicks.count(), 0);
    QTest::keyClick(f.button, Qt::Key_Tab);  // Tab still reaches the window
    QVERIFY(f.other->hasFocus());
}

void SkinButtonTest::doubleClickIsOneClick() {
    Fixture f;
    QSignalSpy clicks(f.button, &QAbstractButton::clicked);
    // What a window system delivers for a double-click: press, release,
    // double-click (in place of the second press), release.
    const QPoint at(10, 10);
    QTest::mousePress(f.button, Qt::LeftButton, {}, at);
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, at);
    // The event is built by hand so that it takes the place of the second press. The first release
    // makes the one click; if the double-click pressed the button down again, the second release
    // would make another and the count would be 2.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), f.button->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.button, &twice);
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, at);
    QCOMPARE(clicks.count(), 1);
}

void SkinButtonTest::dragOffAndBack() {
    Fixture f;
    QSignalSpy clicks(f.button, &QAbstractButton::clicked);
    QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(f.button->isDown());
    QCOMPARE(f.button->CurrentBitmapId(), std::uint32_t{IDB_BUTTON_PRESSED});
    // Positions are relative to the button, which is 100 wide, so x = 200 is outside and x = 10 is
    // inside.
    QTest::mouseMove(f.button, QPoint(200, 10));  // off the button
    QVERIFY(!f.button->isDown());
    QTest::mouseMove(f.button, QPoint(10, 10));  // back
    QVERIFY(f.button->isDown());
    QTest::mouseMove(f.button, QPoint(200, 10));
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(200, 10));
    QCOMPARE(clicks.count(), 0);  // released outside: no click
}

void SkinButtonTest::bitmapsFollowTheState() {
    Fixture f;
    QCOMPARE(f.button->CurrentBitmapId(), std::uint32_t{IDB_BUTTON_NORMAL});
    // The point (5, 5) in the button is (25, 25) in the window, because the button sits at (20,
    // 20). Sending the event directly makes the test independent of where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), QPointF(25, 25));
    QCoreApplication::sendEvent(f.button, &enter);
    QVERIFY(f.button->IsHovering());
    QCOMPARE(f.button->CurrentBitmapId(), std::uint32_t{IDB_BUTTON_HOVER});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.button, &leave);
    QCOMPARE(f.button->CurrentBitmapId(), std::uint32_t{IDB_BUTTON_NORMAL});
    f.button->setEnabled(false);
    QCOMPARE(f.button->CurrentBitmapId(), std::uint32_t{IDB_BUTTON_DISABLED});
    // Painting in every state works (engraved caption when disabled).
    QVERIFY(!f.button->grab().isNull());
}

void SkinButtonTest::missingBitmapsFallBackToAFill() {
    Fixture f;
    // No bitmaps were loaded for this button, and 0 is the id that reports this.
    QCOMPARE(f.other->CurrentBitmapId(), std::uint32_t{0});
    f.other->setText("Caption");
    const QImage picture = f.other->grab().toImage();
    QVERIFY(!picture.isNull());
    // The sample lies near the corner, away from the centre of the button, so it shows the fill
    // and not the caption.
    QCOMPARE(picture.pixelColor(2, 2), f.other->palette().color(QPalette::Button));
}

void SkinButtonTest::checkAndRadioKinds() {
    QWidget window;
    auto* box = new CxSkinButton(&window, CxSkinButton::Kind::kCheckBox);
    auto* radio1 = new CxSkinButton(&window, CxSkinButton::Kind::kRadioButton);
    auto* radio2 = new CxSkinButton(&window, CxSkinButton::Kind::kRadioButton);
    box->setGeometry(0, 0, 50, 20);
    radio1->setGeometry(0, 30, 50, 20);
    radio2->setGeometry(0, 60, 50, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->IsChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->IsChecked());
    QTest::mouseClick(radio1, Qt::LeftButton);
    QVERIFY(radio1->IsChecked());
    // Nothing but the common parent links the two radio buttons, and that must be enough for
    // checking one to uncheck the other.
    QTest::mouseClick(radio2, Qt::LeftButton);
    QVERIFY(radio2->IsChecked());
    QVERIFY(!radio1->IsChecked());
    auto* push = new CxSkinButton(&window);
    push->SetChecked(true);
    QVERIFY(!push->IsChecked());  // a push button has no check mark
}

}  // namespace brelvin::test
