// CManualDuplexDlg: the prompt to turn the stack over in a manual two-sided
// job. The scan thread shows it and waits; the driver's notification (on any
// thread) closes it. A close request that arrives before the prompt is
// shown is remembered, so the prompt then returns at once instead of waiting
// for a notification that has already come.
#pragma once

#include <condition_variable>
#include <mutex>

namespace brelvin {

class UserInterface;

class CManualDuplexDlg {
  public:
    // Shows the prompt through `ui` (may be null) and blocks until a close
    // request; consumes that request.
    void ShowModal(UserInterface* ui);

    // Asks the prompt to close (WM_CLOSE_DUPLEX_PROMPT). Safe on any thread.
    void PostClose();
    // Closes the prompt only if it is open now (the user's Cancel), so that
    // nothing is left to close a later prompt at once.
    void CloseIfOpen();

  private:
    std::mutex mutex_;
    std::condition_variable closed_;
    bool close_requested_ = false;
    bool open_ = false;
};

// Logs "ShowManualDuplexDlg()" and shows `prompt` modally on this thread.
void ShowManualDuplexDlg(CManualDuplexDlg& prompt, UserInterface* ui);

// Logs "HideManualDuplexDlg()" and asks `prompt` to close.
void HideManualDuplexDlg(CManualDuplexDlg& prompt);

}  // namespace brelvin
