// The skinned controls of the message dialogs.
//
// CxSkinButton paints itself from the resource library's bitmaps, stretched
// over the button: normal (10431), hover (10432) while the pointer is over
// it and it is not held, pressed (10429) while held down with the pointer on
// it, disabled (10430) with an engraved caption. The caption is centred on
// one line. It ignores the keyboard (Enter and Space do nothing; Tab and
// Escape reach the dialog) and a double-click counts as one click. As a check
// box or radio button it keeps its own check mark.
//
// CStaticTrans is a text label without a background of its own, so a
// dialog's background picture shows around and between its letters.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QLabel>

namespace brelvin {

class ResourceLibrary;

class CxSkinButton : public QAbstractButton {
  public:
    enum class Kind { kPushButton = 0, kCheckBox = 2, kRadioButton = 4 };

    explicit CxSkinButton(QWidget* parent = nullptr, Kind kind = Kind::kPushButton);

    // Loads the four state bitmaps; missing ones fall back to plain fills.
    void LoadSkinBitmaps(const ResourceLibrary& resources);

    bool IsHovering() const { return m_bHover; }
    bool IsChecked() const { return m_bChecked; }
    void SetChecked(bool checked);
    Kind kind() const { return m_nButtonKind; }

    // Which bitmap the next paint uses (for tests): 10429..10432, or 0 for a
    // plain fill.
    std::uint32_t CurrentBitmapId() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QSize sizeHint() const override;

  private:
    bool m_bChecked = false;
    Kind m_nButtonKind;
    bool m_bHover = false;
    bool m_bMouseHeld = false;
    QImage m_bmpNormal;
    QImage m_bmpPressed;
    QImage m_bmpDisabled;
    QImage m_bmpHover;
};

class CStaticTrans : public QLabel {
  public:
    explicit CStaticTrans(QWidget* parent = nullptr);
};

}  // namespace brelvin
