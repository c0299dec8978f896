#include "ui/qt/progress_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

#include <mutex>
#include <optional>
#include <string>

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

void QtProgressDialog::reject() {
    events_->OnCancelCommand();
}

namespace {

// Forwards the engine's calls to the window on the GUI thread. Updates do
// not wait for the screen: each setter records the latest value and, when
// no update is on its way yet, posts one, which shows whatever is latest
// when it runs (so a fast device costs one repaint per pass of the event
// loop, not one round trip per line). Destroying it closes the window there,
// after the updates on their way; after that no event reaches the engine.
class QtProgressWindow : public ProgressWindow {
  public:
    QtProgressWindow(const ResourceLibrary& resources, ProgressEvents* events, qt::GuiThread& gui)
        : gui_(gui) {
        gui_.Run([&] {
            dialog_ = new QtProgressDialog(resources, events);
            dialog_->show();
            dialog_->CentreAndRaise();
        });
    }
    ~QtProgressWindow() override {
        // After every update handed over before: the queue keeps the order.
        gui_.Run([this] { delete dialog_; });
    }

    void SetTitle(const std::string& title) override {
        Update([&](State& s) { s.title = title; });
    }
    void SetProgressText(const std::string& text) override {
        Update([&](State& s) { s.text = text; });
    }
    void SetBarPosition(int percent) override {
        Update([&](State& s) { s.percent = percent; });
    }
    void SetPageNumber(const std::string& text) override {
        Update([&](State& s) { s.page = text; });
    }
    void SetCancelCaption(const std::string& text) override {
        Update([&](State& s) { s.cancel_caption = text; });
    }
    void SetCancelVisible(bool visible) override {
        Update([&](State& s) { s.cancel_visible = visible; });
    }

  private:
    // What is still to be shown; empty fields are unchanged.
    struct State {
        std::optional<std::string> title, text, page, cancel_caption;
        std::optional<int> percent;
        std::optional<bool> cancel_visible;
    };

    template <typename F>
    void Update(F change) {
        bool post = false;
        {
            std::lock_guard lock(mutex_);
            change(pending_);
            post = !posted_;
            posted_ = true;
        }
        if (post) {
            gui_.Post([this] { Show(); });
        }
    }

    void Show() {
        State state;
        {
            std::lock_guard lock(mutex_);
            state = std::move(pending_);
            pending_ = State{};
            posted_ = false;
        }
        if (state.title) {
            dialog_->setWindowTitle(QString::fromStdString(*state.title));
        }
        if (state.text) {
            SetLabel(IDC_PROGRESS_TEXT, *state.text);
        }
        if (state.page) {
            SetLabel(IDC_PROGRESS_PAGE, *state.page);
        }
        if (auto* bar = dialog_->ControlAs<QProgressBar>(IDC_PROGRESS_BAR); bar && state.percent) {
            bar->setValue(*state.percent);
        }
        if (auto* cancel = dialog_->ControlAs<QAbstractButton>(IDCANCEL)) {
            if (state.cancel_caption) {
                cancel->setText(QString::fromStdString(*state.cancel_caption));
            }
            if (state.cancel_visible) {
                cancel->setVisible(*state.cancel_visible);
            }
        }
    }

    void SetLabel(int id, const std::string& text) {
        if (auto* label = dialog_->ControlAs<QLabel>(id)) {
            label->setText(QString::fromStdString(text));
        }
    }

    qt::GuiThread& gui_;
    QtProgressDialog* dialog_ = nullptr;
    std::mutex mutex_;
    State pending_;        // guarded by mutex_
    bool posted_ = false;  // an update is on its way; guarded by mutex_
};

}  // namespace

std::unique_ptr<ProgressWindow> CreateQtProgressWindow(const ResourceLibrary& resources,
                                                       ProgressEvents* events, qt::GuiThread& gui) {
    if (resources.Dialog(IDD_PROGRESS) == nullptr) {
        return nullptr;
    }
    return std::make_unique<QtProgressWindow>(resources, events, gui);
}

}  // namespace brelvin
