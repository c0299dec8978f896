#include "ui/qt/template_dialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "ui/qt/skin_controls.h"

namespace brelvin {
namespace {

QWidget* MakeControl(const BrelvinResControl& c, QWidget* parent) {
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
        case BRELVIN_CTL_STATIC: {
            auto* label = new QLabel(text, parent);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
            return label;
        }
        case BRELVIN_CTL_EDIT: {
            auto* edit = new QLineEdit(text, parent);
            return edit;
        }
        case BRELVIN_CTL_CHECKBOX: return new QCheckBox(text, parent);
        case BRELVIN_CTL_PROGRESS: {
            auto* bar = new QProgressBar(parent);
            bar->setRange(0, 100);
            bar->setTextVisible(false);
            return bar;
        }
        case BRELVIN_CTL_BUTTON:
        default:
            if (c.style & BRELVIN_STYLE_OWNER_DRAWN) {
                auto* button = new CxSkinButton(parent);
                button->setText(text);
                return button;
            }
            auto* button = new QPushButton(text, parent);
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
    const double unit_x =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52.0 / 4.0;
    const double unit_y = metrics.height() / 8.0;
    const auto px = [](double units, double scale) { return static_cast<int>(units * scale + 0.5); };
    const int width = px(t->cx, unit_x);
    setFixedSize(width, px(t->cy, unit_y));

    for (int i = 0; i < t->control_count; ++i) {
        const BrelvinResControl& c = t->controls[i];
        QWidget* control = MakeControl(c, this);
        const int w = px(c.cx, unit_x);
        int x = px(c.x, unit_x);
        if (rtl) {
            x = width - x - w;
        }
        control->setGeometry(x, px(c.y, unit_y), w, px(c.cy, unit_y));
        control->setEnabled((c.style & BRELVIN_STYLE_DISABLED) == 0);
        control->setVisible((c.style & BRELVIN_STYLE_HIDDEN) == 0);
        control->setFocusPolicy((c.style & BRELVIN_STYLE_TAB_STOP) ? Qt::StrongFocus : Qt::NoFocus);
        controls_.insert(c.id, control);
    }
}

void TemplateDialog::CentreAndRaise() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        move(desktop.left() + desktop.width() / 2 - width() / 2,
             desktop.top() + desktop.height() / 2 - height() / 2);
    }
    raise();
    activateWindow();
}

}  // namespace brelvin
