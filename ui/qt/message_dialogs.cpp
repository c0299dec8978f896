/*
 * Adapts two dialogs built from resource templates: an error message over a picture, and a
 * manual-duplex prompt that the user cannot dismiss. Controls are looked up by id and skipped when
 * absent. ShowProblem runs the error dialog modally for a plain string, while the prompt stays
 * until CloseByProgram hides it.
 */
#include "ui/qt/message_dialogs.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "brelvin_resource_ids.h"
#include "ui/qt/resource_images.h"
#include "ui/qt/skin_controls.h"

namespace brelvin {

CDlg_error::CDlg_error(const ResourceLibrary& resources, const QString& message, QWidget* parent)
    : TemplateDialog(resources, IDD_ERROR, parent) {
    // The picture and the control pointers stay null then, which message() and paintEvent allow
    // for.
    if (!has_template()) {
        return;
    }
    setWindowTitle(QString::fromStdString(resources.String(IDS_ERROR_TITLE)));
    m_bmpBack = qt::ResourceBitmap(resources, IDB_ERROR_BACKGROUND);

    // The template's static becomes a transparent one over the picture.
    if (QWidget* old = Control(IDC_ERROR_MESSAGE)) {
        // The old control has to live until its geometry is copied.
        m_stcMessage = new CStaticTrans(this);
        m_stcMessage->setGeometry(old->geometry());
        m_stcMessage->setWordWrap(true);
        m_stcMessage->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        m_stcMessage->setText(message);
        // Clicks pass through the message to whatever lies beneath it.
        m_stcMessage->setAttribute(Qt::WA_TransparentForMouseEvents);
        delete old;
    }
    m_btnOK = ControlAs<CxSkinButton>(IDOK);
    if (m_btnOK != nullptr) {
        m_btnOK->setText(QString::fromStdString(resources.String(IDS_OK)));
        m_btnOK->LoadSkinBitmaps(resources);
        m_btnOK->setFocus();
        QObject::connect(m_btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
        m_btnOK->raise();  // above the message, which overlaps it
    }
    // The picture sits on the side the text starts from; right-to-left
    // languages mirror the layout, and so the picture too.
    if (resources.IsRightToLeft() && !m_bmpBack.isNull()) {
        m_bmpBack = m_bmpBack.mirrored(true, false);
    }
}

QString CDlg_error::message() const {
    return m_stcMessage != nullptr ? m_stcMessage->text() : QString();
}

void CDlg_error::paintEvent(QPaintEvent* event) {
    if (m_bmpBack.isNull()) {
        TemplateDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(rect(), m_bmpBack);
}

CManualDuplexWindow::CManualDuplexWindow(const ResourceLibrary& resources, QWidget* parent)
    : TemplateDialog(resources, IDD_MANUAL_DUPLEX, parent) {
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    if (auto* cancel = ControlAs<CxSkinButton>(IDCANCEL)) {
        cancel->LoadSkinBitmaps(resources);
        cancel->hide();
    }
}

// closing_ is set only while hide() runs, so closeEvent refuses any later close again. The object
// itself remains for its owner to destroy.
void CManualDuplexWindow::CloseByProgram() {
    closing_ = true;
    hide();
    closing_ = false;
}

// QDialog would press a default button on Enter and reject on Escape; accepting the event also
// keeps these keys from the parent.
void CManualDuplexWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TemplateDialog::keyPressEvent(event);
}

// A close event arrives accepted, so leaving it alone lets the close go ahead.
void CManualDuplexWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        event->ignore();
    }
}

void ShowProblem(const ResourceLibrary& resources, const std::string& problem, QWidget* parent) {
    if (problem.empty()) {
        return;
    }
    CDlg_error dialog(resources, QString::fromStdString(problem), parent);
    // Without the template there would be neither text nor OK button, so nothing is shown.
    if (dialog.has_template()) {
        dialog.exec();
    }
}

}  // namespace brelvin
