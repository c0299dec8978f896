// A user interface that records what the program shows, for tests of the
// engine without a display. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scan/user_interface.h"

namespace brelvin::test {

class FakeUi : public UserInterface {
  public:
    struct WindowState {
        std::string title;
        std::string text;
        std::string page;
        std::string cancel_caption;
        int bar = -1;
        bool cancel_visible = true;
        bool open = true;
    };

    void ShowErrorMessage(const std::string& message) override {
        std::lock_guard lock(mutex_);
        errors.push_back(message);
    }
    bool RunSettingsDialog(int /*raise_requests*/) override { return true; }
    std::unique_ptr<ProgressWindow> CreateProgressWindow(ProgressEvents* events) override;
    void ShowDuplexPrompt() override {
        std::lock_guard lock(mutex_);
        ++prompts_shown;
        prompt_open = true;
        if (on_prompt_shown) {
            on_prompt_shown();
        }
    }
    void HideDuplexPrompt() override {
        std::lock_guard lock(mutex_);
        prompt_open = false;
    }
    void RunUntil(const std::function<bool()>& done) override {
        while (!done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Presses Cancel (or the close box) of the newest open window.
    void PressCancel();
    void PressClose();

    std::vector<std::string> Errors() {
        std::lock_guard lock(mutex_);
        return errors;
    }
    std::vector<WindowState> Windows() {
        std::lock_guard lock(mutex_);
        std::vector<WindowState> copy;
        for (const auto& w : windows) {
            copy.push_back(*w);
        }
        return copy;
    }

    std::recursive_mutex mutex_;
    std::vector<std::string> errors;
    std::vector<std::shared_ptr<WindowState>> windows;
    std::vector<ProgressEvents*> events_of_open;  // parallel to windows; null once closed
    int prompts_shown = 0;
    bool prompt_open = false;
    std::function<void()> on_prompt_shown;         // runs on the scan thread, under the lock
    std::function<void(int percent)> on_progress;  // runs on the scan thread
};

}  // namespace brelvin::test
