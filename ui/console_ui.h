// The user interface for sessions without a display. Messages go to standard
// error as text; a progress line is drawn there when it is a terminal; the
// manual-duplex instruction is printed while the device is awaited; Ctrl+C
// acts as the progress window's Cancel button.
//
// Ctrl+C: SIGINT is blocked in every thread (the constructor runs on the main
// thread before any other thread exists) and read from a signalfd by
// RunUntil. A Ctrl+C that comes while no progress window is shown cancels the
// next one as soon as it appears.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "scan/user_interface.h"

namespace brelvin {

class ConsoleProgressWindow;

class ConsoleUi : public UserInterface {
  public:
    explicit ConsoleUi(const ResourceLibrary& resources);
    ~ConsoleUi() override;

    void ShowErrorMessage(const std::string& message) override;
    bool RunSettingsDialog(int raise_requests) override;
    std::unique_ptr<ProgressWindow> CreateProgressWindow(ProgressEvents* events) override;
    void ShowDuplexPrompt() override;
    void HideDuplexPrompt() override;
    void RunUntil(const std::function<bool()>& done) override;
    void Wake() override;

  private:
    friend class ConsoleProgressWindow;
    void Detach(ConsoleProgressWindow* window);
    void DeliverInterrupt();

    const ResourceLibrary& resources_;
    const bool terminal_;
    int signal_fd_ = -1;
    int wake_fd_ = -1;  // an eventfd that Wake() signals
    // Guards active_ and pending_interrupts_ and serialises output. Recursive:
    // a window's event handler updates that window.
    std::recursive_mutex mutex_;
    ConsoleProgressWindow* active_ = nullptr;
    int pending_interrupts_ = 0;
    int interrupts_ = 0;  // Ctrl+C presses so far: the second ends the program
};

}  // namespace brelvin
