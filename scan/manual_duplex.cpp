/*
 * Parks the calling thread on a condition variable until a close request sets the flag, and calls
 * the user interface only with the mutex released.
 */
#include "scan/manual_duplex.h"

#include "platform/debug_output.h"
#include "scan/user_interface.h"

namespace brelvin {

void CManualDuplexDlg::ShowModal(UserInterface* ui) {
    std::unique_lock lock(mutex_);
    if (!close_requested_) {
        open_ = true;
        if (ui != nullptr) {
            // Unlocked so that a close arriving while the prompt is being shown can take the
            // mutex; the flag it sets ends the wait below at once.
            lock.unlock();
            ui->ShowDuplexPrompt();
            lock.lock();
        }
        closed_.wait(lock, [this] { return close_requested_; });
        // Cleared before the lock is released, so a Cancel during hiding leaves no request behind.
        open_ = false;
        if (ui != nullptr) {
            lock.unlock();
            ui->HideDuplexPrompt();
            lock.lock();
        }
    }
    close_requested_ = false;
}

void CManualDuplexDlg::CloseIfOpen() {
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            return;
        }
        close_requested_ = true;
    }
    closed_.notify_all();
}

void CManualDuplexDlg::PostClose() {
    {
        std::lock_guard lock(mutex_);
        close_requested_ = true;
    }
    closed_.notify_all();
}

void ShowManualDuplexDlg(CManualDuplexDlg& prompt, UserInterface* ui) {
    platform::DebugOutput("ShowManualDuplexDlg()");
    prompt.ShowModal(ui);
}

void HideManualDuplexDlg(CManualDuplexDlg& prompt) {
    platform::DebugOutput("HideManualDuplexDlg()");
    prompt.PostClose();
}

}  // namespace brelvin
