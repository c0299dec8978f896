/*
 * Turns a dialog template into fixed-size Qt widgets, then adjusts them so their texts fit. The
 * constructor scales dialog units by the font's metrics, creates the controls and files them by
 * id, which is how derived dialogs reach them. FitTexts works on the dialog's direct children when
 * it is shown, in three passes that build on each other: widen labels, shrink fonts, then grow
 * wrapped labels downwards. Texts must therefore be set before showing, or FitTexts called again.
 */
#include "ui/qt/template_dialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

#include "ui/qt/skin_controls.h"

namespace brelvin {
namespace {

// The parent owns the new widget. An unknown kind becomes a button, so the result is never null.
QWidget* MakeControl(const BrelvinResControl& c, QWidget* parent) {
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
        case BRELVIN_CTL_STATIC: {
            auto* label = new QLabel(text, parent);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
            // A text never takes a click meant for a control it overlaps.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            return label;
        }
        case BRELVIN_CTL_EDIT: {
            auto* edit = new QLineEdit(text, parent);
            return edit;
        }
        case BRELVIN_CTL_CHECKBOX:
            return new QCheckBox(text, parent);
        case BRELVIN_CTL_PROGRESS: {
            auto* bar = new QProgressBar(parent);
            bar->setRange(0, 100);
            bar->setTextVisible(false);
            return bar;
        }
        case BRELVIN_CTL_BUTTON:
        default:
            if (c.style & BRELVIN_STYLE_OWNER_DRAWN) {
                // It has no pictures yet and paints plain fills until LoadSkinBitmaps is called on
                // it.
                auto* button = new CxSkinButton(parent);
                button->setText(text);
                return button;
            }
            auto* button = new QPushButton(text, parent);
            // Qt makes buttons in a dialog auto-default, and a focused one would then take Enter
            // from the template's default button.
            button->setAutoDefault(false);
            button->setDefault((c.style & BRELVIN_STYLE_DEFAULT_BUTTON) != 0);
            return button;
    }
}

}  // namespace

TemplateDialog::TemplateDialog(const ResourceLibrary& resources, std::uint32_t id, QWidget* parent)
    : QDialog(parent), resources_(resources) {
    const BrelvinResDialog* t = resources.Dialog(id);
    if (t == nullptr) {
        return;
    }
    has_template_ = true;
    const bool rtl = resources.IsRightToLeft();
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(QString::fromUtf8(t->title));
    // CustomizeWindowHint switches off Qt's default title-bar hints; only what the template asks
    // for is added.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t->style & BRELVIN_DIALOG_TITLE_BAR) {
        flags |= Qt::WindowTitleHint;
    }
    if (t->style & BRELVIN_DIALOG_SYSTEM_MENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (t->style & BRELVIN_DIALOG_MINIMIZE) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    setWindowFlags(flags);

    // The template font is a Windows face; the desktop's dialog font stands
    // in for it, and dialog units follow its metrics.
    const QFontMetricsF metrics(font());
    // The 52 letters give the average character width. An alphabet 364 pixels wide averages 7, so
    // a unit is 1.75 pixels, and 50 units make 87.5, rounded to 88.
    const double unit_x = metrics.horizontalAdvance(QStringLiteral(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                          52.0 / 4.0;
    const double unit_y = metrics.height() / 8.0;
    const auto px = [](double units, double scale) {
        return static_cast<int>(units * scale + 0.5);
    };
    const int width = px(t->cx, unit_x);
    setFixedSize(width, px(t->cy, unit_y));

    for (int i = 0; i < t->control_count; ++i) {
        const BrelvinResControl& c = t->controls[i];
        QWidget* control = MakeControl(c, this);
        const int w = px(c.cx, unit_x);
        int x = px(c.x, unit_x);
        // Mirrors the position: in a dialog 400 wide, a control 80 wide at 10 moves to 310.
        if (rtl) {
            x = width - x - w;
        }
        control->setGeometry(x, px(c.y, unit_y), w, px(c.cy, unit_y));
        control->setEnabled((c.style & BRELVIN_STYLE_DISABLED) == 0);
        control->setVisible((c.style & BRELVIN_STYLE_HIDDEN) == 0);
        control->setFocusPolicy((c.style & BRELVIN_STYLE_TAB_STOP) ? Qt::StrongFocus : Qt::NoFocus);
        // When an id repeats, the lookup returns the last control; earlier ones stay as children,
        // so FitTexts still reaches them.
        controls_.insert(c.id, control);
    }
    // Controls that take the mouse lie above the texts.
    for (QWidget* control : controls_) {
        if (qobject_cast<QAbstractButton*>(control) != nullptr) {
            control->raise();
        }
    }
}

namespace {

constexpr double kSmallestFontShare = 0.7;  // of the dialog's font size

// The room a button or check box gives its text.
int TextRoom(const QWidget* control) {
    if (qobject_cast<const QCheckBox*>(control) != nullptr) {
        return control->width() - 22;  // the box and the gap after it
    }
    return control->width() - 8;
}

QString TextOf(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    return {};
}

// The widest word of a wrapped text: it cannot be broken.
int WidestWord(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")))) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

bool WidthFits(const QWidget* control) {
    const QString text = TextOf(control);
    const QFontMetrics metrics(control->font());
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        // A wrapped label 100 pixels wide holds a 240-pixel text if its longest word is 60;
        // unwrapped it does not.
        return label->wordWrap() ? WidestWord(metrics, text) <= label->width()
                                 : metrics.horizontalAdvance(text) <= label->width();
    }
    return metrics.horizontalAdvance(text) <= TextRoom(control);
}

}  // namespace

void TemplateDialog::showEvent(QShowEvent* event) {
    // QDialog::showEvent places a dialog not yet moved, so the size is settled first.
    FitTexts();
    QDialog::showEvent(event);
}

void TemplateDialog::FitTexts() {
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // A label too narrow for its text (a page number of three digits) first
    // takes the free room after it on its row.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (QWidget* control : children) {
        auto* label = qobject_cast<QLabel*>(control);
        if (label == nullptr || label->text().isEmpty() || WidthFits(label)) {
            continue;
        }
        const QRect area = label->geometry();
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        // Free room ends 4 pixels inside the dialog's edge, or 2 pixels before the nearest control
        // that follows in reading direction on an overlapping row.
        int free_edge = rtl ? 4 : width() - 4;
        for (QWidget* other : children) {
            const QRect r = other->geometry();
            if (other == label || other->isHidden() || r.bottom() < area.top() ||
                r.top() > area.bottom()) {
                continue;
            }
            if (!rtl && r.left() > area.right()) {
                free_edge = std::min(free_edge, r.left() - 2);
            } else if (rtl && r.right() < area.left()) {
                free_edge = std::max(free_edge, r.right() + 2);
            }
        }
        const int room = rtl ? area.right() - free_edge : free_edge - area.left();
        const int new_width = std::min(needed, room);
        // Labels only widen here, and the edge where reading starts stays put. With the left edge
        // at 20 and the next control at 60, the room is 58 - 20 = 38 pixels; a text needing 24
        // gets 24.
        if (new_width > area.width()) {
            label->setGeometry(rtl ? area.right() - new_width + 1 : area.left(), area.top(),
                               new_width, area.height());
        }
    }
    // Still too wide: a smaller font, a step at a time.
    for (QWidget* control : children) {
        if (TextOf(control).isEmpty()) {
            continue;
        }
        const double smallest = font().pointSizeF() * kSmallestFontShare;
        QFont smaller = control->font();
        // A 9-point dialog font has a floor of 6.3, so the steps stop at 6.5. Nothing here
        // enlarges a font again, so a later run starts from the reduced size. A font sized in
        // pixels reports -1 points and is left alone.
        while (!WidthFits(control) && smaller.pointSizeF() - 0.5 >= smallest) {
            smaller.setPointSizeF(smaller.pointSizeF() - 0.5);
            control->setFont(smaller);
        }
    }
    // Too many lines: the label grows down, and what is below moves down.
    for (QWidget* control : children) {
        auto* label = qobject_cast<QLabel*>(control);
        if (label == nullptr || !label->wordWrap() || label->text().isEmpty() ||
            label->isHidden()) {
            continue;
        }
        const QRect area = label->geometry();
        // The label may reach down to the first control below its top that
        // shares its columns, or the dialog's lower edge.
        int limit = height() - 4;
        for (QWidget* other : children) {
            const QRect r = other->geometry();
            if (other != label && !other->isHidden() && r.top() > area.top() &&
                r.left() < area.right() && r.right() > area.left()) {
                limit = std::min(limit, r.top() - 2);
            }
        }
        // Measured after the font pass, since a smaller font may need fewer lines.
        const int needed = label->heightForWidth(area.width());
        const int room = limit - area.top();
        if (needed <= room) {
            // Keeps the present height, cut to the free room but never below what the text needs.
            label->resize(area.width(), std::max(std::min(area.height(), room), needed));
            continue;
        }
        // With the top at 20, a control at 60 and 50 pixels needed, the room is 38 and delta 12:
        // the control moves to 72, two pixels below the grown label.
        const int delta = needed - room;
        for (QWidget* other : children) {
            // Controls in every column move, hidden ones too, so rows stay aligned; those level
            // with the label's top stay.
            if (other != label && other->y() > area.top()) {
                other->move(other->x(), other->y() + delta);
            }
        }
        label->resize(area.width(), needed);
        setFixedSize(width(), height() + delta);
    }
}

void TemplateDialog::CentreAndRaise() {
    // Uses the size at the time of the call: 400 by 300 on a 1920 by 1080 area goes to 760, 390.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        move(desktop.left() + desktop.width() / 2 - width() / 2,
             desktop.top() + desktop.height() / 2 - height() / 2);
    }
    raise();
    activateWindow();
}

}  // namespace brelvin
