/*
 * Draws a button from state pictures and tracks the pointer itself. The mouse handlers keep two
 * flags, hover and held, beside Qt's own down state; CurrentBitmapId turns these into one picture
 * id, and paintEvent draws the picture for that id. Clicks still come from QAbstractButton, so the
 * handlers pass press and release on to it. The check mark is separate from Qt's checked state,
 * and changing it emits no signal.
 */
#include "ui/qt/skin_controls.h"

#include <QKeyEvent>
#include <QPainter>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "ui/qt/resource_images.h"

namespace brelvin {

CxSkinButton::CxSkinButton(QWidget* parent, Kind kind)
    : QAbstractButton(parent), m_nButtonKind(kind) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

// Until this runs, all four pictures are null and the button paints as a plain fill.
void CxSkinButton::LoadSkinBitmaps(const ResourceLibrary& resources) {
    m_bmpNormal = qt::ResourceBitmap(resources, IDB_BUTTON_NORMAL);
    m_bmpPressed = qt::ResourceBitmap(resources, IDB_BUTTON_PRESSED);
    m_bmpHover = qt::ResourceBitmap(resources, IDB_BUTTON_HOVER);
    m_bmpDisabled = qt::ResourceBitmap(resources, IDB_BUTTON_DISABLED);
    update();
}

void CxSkinButton::SetChecked(bool checked) {
    // A push button can never hold a mark, whatever is asked.
    m_bChecked = m_nButtonKind != Kind::kPushButton && checked;
    if (m_bChecked && m_nButtonKind == Kind::kRadioButton && parentWidget() != nullptr) {
        // A radio button that gets its mark takes it from the others.
        for (auto* other :
             parentWidget()->findChildren<CxSkinButton*>(Qt::FindDirectChildrenOnly)) {
            if (other != this && other->m_nButtonKind == Kind::kRadioButton && other->m_bChecked) {
                other->m_bChecked = false;
                other->update();
            }
        }
    }
    update();
}

std::uint32_t CxSkinButton::CurrentBitmapId() const {
    if (!isEnabled()) {
        return m_bmpDisabled.isNull() ? 0 : IDB_BUTTON_DISABLED;
    }
    // The normal picture is the base: without it an enabled button is a plain fill even if the
    // others loaded.
    if (m_bmpNormal.isNull()) {
        return 0;
    }
    // Qt clears isDown() while a held pointer is off the button, so dragging away shows the normal
    // picture.
    if (isDown() && !m_bmpPressed.isNull()) {
        return IDB_BUTTON_PRESSED;
    }
    if (m_bHover && !m_bMouseHeld && !m_bmpHover.isNull()) {
        return IDB_BUTTON_HOVER;
    }
    return IDB_BUTTON_NORMAL;
}

void CxSkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    QRect text_area = area.adjusted(2, 0, -2, 0);
    const std::uint32_t id = CurrentBitmapId();
    const QImage* picture = id == IDB_BUTTON_DISABLED  ? &m_bmpDisabled
                            : id == IDB_BUTTON_PRESSED ? &m_bmpPressed
                            : id == IDB_BUTTON_HOVER   ? &m_bmpHover
                            : id == IDB_BUTTON_NORMAL  ? &m_bmpNormal
                                                       : nullptr;
    if (picture != nullptr) {
        painter.drawImage(area, *picture);  // stretched over the whole button
    } else {
        painter.fillRect(area, palette().button());
    }
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    if (!isEnabled()) {
        // Engraved: light, then grey one pixel up and left.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(text_area, flags, text());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(text_area.translated(-1, -1), flags, text());
        return;
    }
    // Only the pressed picture shifts the caption; a plain fill leaves it in place while held
    // down.
    if (id == IDB_BUTTON_PRESSED) {
        text_area.translate(1, 1);
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(text_area, flags, text());
}

void CxSkinButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        event->accept();  // swallowed: not even the dialog's default button
        return;
    }
    event->ignore();  // Tab, Escape and the rest belong to the dialog
}

void CxSkinButton::keyReleaseEvent(QKeyEvent* event) {
    // The base class would click a button that is down when Space is released.
    event->accept();
}

void CxSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Without this the second press would start another click; the release that follows finds the
    // button neither held nor down.
    event->accept();
}

void CxSkinButton::mousePressEvent(QMouseEvent* event) {
    m_bHover = false;
    QAbstractButton::mousePressEvent(event);
    m_bMouseHeld = event->button() == Qt::LeftButton;
}

void CxSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool inside = hitButton(event->position().toPoint());
    // The mark changes before the base class sends clicked(), so a slot reads the new state. A
    // marked radio button stays marked when clicked again.
    if (event->button() == Qt::LeftButton && m_bMouseHeld && inside) {
        if (m_nButtonKind == Kind::kCheckBox) {
            SetChecked(!m_bChecked);
        } else if (m_nButtonKind == Kind::kRadioButton) {
            SetChecked(true);
        }
    }
    m_bMouseHeld = false;
    QAbstractButton::mouseReleaseEvent(event);
    if (inside) {
        m_bHover = true;
    }
    update();
}

void CxSkinButton::enterEvent(QEnterEvent* event) {
    if (!m_bMouseHeld) {
        m_bHover = true;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void CxSkinButton::leaveEvent(QEvent* event) {
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CxSkinButton::focusOutEvent(QFocusEvent* event) {
    // Losing focus cancels the press: a release afterwards neither clicks nor changes the mark.
    if (m_bMouseHeld) {
        m_bMouseHeld = false;
        setDown(false);
    }
    QAbstractButton::focusOutEvent(event);
}

QSize CxSkinButton::sizeHint() const {
    // A caption of 50 by 16 pixels gives 66 by 24.
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(16, 8);
}

CStaticTrans::CStaticTrans(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace brelvin
