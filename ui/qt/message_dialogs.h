// The error message dialog and the manual-duplex prompt.
#pragma once

#include <QImage>
#include <string>

#include "ui/qt/template_dialog.h"

namespace brelvin {

class CStaticTrans;
class CxSkinButton;

// CDlg_error: the message on the error picture (10439, stretched over the
// window), titled by string 8014, with a skinned OK button (string 8011).
class CDlg_error : public TemplateDialog {
  public:
    CDlg_error(const ResourceLibrary& resources, const QString& message, QWidget* parent = nullptr);

    QString message() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_bmpBack;
    CStaticTrans* m_stcMessage = nullptr;
    CxSkinButton* m_btnOK = nullptr;
};

// The manual-duplex prompt (template 10449): shows the instruction until the
// program closes it; Enter, Escape, the close box and its (hidden) Cancel
// button do nothing.
class CManualDuplexWindow : public TemplateDialog {
  public:
    explicit CManualDuplexWindow(const ResourceLibrary& resources, QWidget* parent = nullptr);

    // Closes the prompt (the device's notification arrived).
    void CloseByProgram();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

  private:
    bool closing_ = false;
};

// Shows what the program refused or could not do, in the error dialog;
// nothing when `problem` is empty.
void ShowProblem(const ResourceLibrary& resources, const std::string& problem, QWidget* parent);

}  // namespace brelvin
