/*
 * Keeps one WindowState and one events pointer per progress window, both found by the index at
 * which the window was created. A FakeWindow writes its setters' values into its WindowState under
 * the FakeUi's lock. Closing a window leaves its state in the list, so a test can still inspect
 * it. The FakeUi must outlive its windows, which hold a reference to it.
 */
#include "fake_ui.h"

namespace brelvin::test {
namespace {

class FakeWindow : public ProgressWindow {
  public:
    FakeWindow(FakeUi& ui, std::size_t index) : ui_(ui), index_(index) {}
    ~FakeWindow() override {
        std::lock_guard lock(ui_.mutex_);
        ui_.windows[index_]->open = false;
        // Cleared rather than erased, because erasing would shift the index of later windows.
        ui_.events_of_open[index_] = nullptr;
    }
    void SetTitle(const std::string& t) override {
        Set([&](auto& w) { w.title = t; });
    }
    void SetProgressText(const std::string& t) override {
        Set([&](auto& w) { w.text = t; });
    }
    void SetBarPosition(int p) override {
        Set([&](auto& w) { w.bar = p; });
        // Set has given its lock back by now.
        if (ui_.on_progress) {
            ui_.on_progress(p);
        }
    }
    void SetPageNumber(const std::string& t) override {
        Set([&](auto& w) { w.page = t; });
    }
    void SetCancelCaption(const std::string& t) override {
        Set([&](auto& w) { w.cancel_caption = t; });
    }
    void SetCancelVisible(bool v) override {
        Set([&](auto& w) { w.cancel_visible = v; });
    }

  private:
    template <typename F>
    void Set(F f) {
        std::lock_guard lock(ui_.mutex_);
        f(*ui_.windows[index_]);
    }
    FakeUi& ui_;
    std::size_t index_;
};

}  // namespace

std::unique_ptr<ProgressWindow> FakeUi::CreateProgressWindow(ProgressEvents* events) {
    std::lock_guard lock(mutex_);
    windows.push_back(std::make_shared<WindowState>());
    events_of_open.push_back(events);
    return std::make_unique<FakeWindow>(*this, windows.size() - 1);
}

void FakeUi::PressCancel() {
    // Holding the lock keeps the window from closing on another thread during the handler; as it
    // is recursive, the handler may still update the window.
    std::lock_guard lock(mutex_);
    for (auto it = events_of_open.rbegin(); it != events_of_open.rend(); ++it) {
        if (*it != nullptr) {
            (*it)->OnCancelCommand();
            return;
        }
    }
}

void FakeUi::PressClose() {
    std::lock_guard lock(mutex_);
    for (auto it = events_of_open.rbegin(); it != events_of_open.rend(); ++it) {
        if (*it != nullptr) {
            (*it)->OnCloseCommand();
            return;
        }
    }
}

}  // namespace brelvin::test
