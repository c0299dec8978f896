#include "ui/qt/progress_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

#include "brelvin_resource_ids.h"
#include "ui/qt/gui_thread.h"

namespace brelvin {

QtProgressDialog::QtProgressDialog(const ResourceLibrary& resources, ProgressEvents* events)
    : TemplateDialog(resources, IDD_PROGRESS), events_(events) {
    if (auto* cancel = ControlAs<QAbstractButton>(IDCANCEL)) {
        QObject::connect(cancel, &QAbstractButton::clicked, this,
                         [this] { events_->OnCancelCommand(); });
    }
}

void QtProgressDialog::closeEvent(QCloseEvent* event) {
    // The window stays: the job decides when it ends.
    event->ignore();
    events_->OnCloseCommand();
}

void QtProgressDialog::reject() { events_->OnCancelCommand(); }

namespace {

// Forwards the engine's calls to the window on the GUI thread. Destroying it
// closes the window there; after that no event reaches the engine.
class QtProgressWindow : public ProgressWindow {
public:
    QtProgressWindow(const ResourceLibrary& resources, ProgressEvents* events) {
        qt::RunOnGuiThread([&] {
            dialog_ = new QtProgressDialog(resources, events);
            dialog_->show();
            dialog_->CentreAndRaise();
        });
    }
    ~QtProgressWindow() override {
        qt::RunOnGuiThread([this] { delete dialog_; });
    }

    void SetTitle(const std::string& title) override {
        On([&] { dialog_->setWindowTitle(QString::fromStdString(title)); });
    }
    void SetProgressText(const std::string& text) override {
        On([&] { SetLabel(IDC_PROGRESS_TEXT, text); });
    }
    void SetBarPosition(int percent) override {
        On([&] {
            if (auto* bar = dialog_->ControlAs<QProgressBar>(IDC_PROGRESS_BAR)) {
                bar->setValue(percent);
            }
        });
    }
    void SetPageNumber(const std::string& text) override {
        On([&] { SetLabel(IDC_PROGRESS_PAGE, text); });
    }
    void SetCancelCaption(const std::string& text) override {
        On([&] {
            if (auto* cancel = dialog_->ControlAs<QAbstractButton>(IDCANCEL)) {
                cancel->setText(QString::fromStdString(text));
            }
        });
    }
    void SetCancelVisible(bool visible) override {
        On([&] {
            if (auto* cancel = dialog_->Control(IDCANCEL)) {
                cancel->setVisible(visible);
            }
        });
    }

private:
    template <typename F>
    void On(F work) {
        qt::RunOnGuiThread(work);
    }
    void SetLabel(int id, const std::string& text) {
        if (auto* label = dialog_->ControlAs<QLabel>(id)) {
            label->setText(QString::fromStdString(text));
        }
    }

    QtProgressDialog* dialog_ = nullptr;
};

}  // namespace

std::unique_ptr<ProgressWindow> CreateQtProgressWindow(const ResourceLibrary& resources,
                                                       ProgressEvents* events) {
    if (resources.Dialog(IDD_PROGRESS) == nullptr) {
        return nullptr;
    }
    return std::make_unique<QtProgressWindow>(resources, events);
}

}  // namespace brelvin
