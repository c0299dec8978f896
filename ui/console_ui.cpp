/*
 * Writes messages and a one-line progress bar to standard error and turns SIGINT into cancel
 * events. The constructor blocks the signal and opens two descriptors, one for SIGINT and one for
 * wake-ups; RunUntil polls both until its condition holds. DeliverInterrupt passes a press to the
 * active progress window, or counts it for CreateProgressWindow to replay. Output, the active
 * window and the press counters share one recursive mutex, so a cancel handler may redraw the
 * window while the interrupt is still being delivered.
 */
#include "ui/console_ui.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"

namespace brelvin {
namespace {

// Takes no lock itself: each caller holds mutex_, which keeps a message from landing in the middle
// of a progress line. The flush matters for progress lines, which end without a newline.
void WriteText(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Returns the text of the first control with this id. A missing dialog or control gives an empty
// string, so callers print less rather than fail.
std::string TemplateText(const ResourceLibrary& resources, std::uint32_t dialog, int control) {
    const BrelvinResDialog* d = resources.Dialog(dialog);
    if (d == nullptr) {
        return {};
    }
    for (int i = 0; i < d->control_count; ++i) {
        if (d->controls[i].id == control) {
            return d->controls[i].text;
        }
    }
    return {};
}

}  // namespace

// A progress line: "<page label> <n>  <text> [#####.....]", redrawn in place.
class ConsoleProgressWindow : public ProgressWindow {
  public:
    ConsoleProgressWindow(ConsoleUi& ui, ProgressEvents* events, std::string page_label)
        : ui_(ui), events_(events), page_label_(std::move(page_label)) {}

    // Detach locks mutex_ a second time, which works only because the mutex is recursive. The
    // newline ends the redrawn line so that later output starts on a line of its own.
    ~ConsoleProgressWindow() override {
        std::lock_guard lock(ui_.mutex_);
        ui_.Detach(this);
        if (ui_.terminal_ && drawn_) {
            WriteText("\n");
        }
    }

    void SetTitle(const std::string&) override {}
    void SetProgressText(const std::string& text) override {
        Update([&] { text_ = text; });
    }
    void SetBarPosition(int percent) override {
        Update([&] { percent_ = percent; });
    }
    void SetPageNumber(const std::string& text) override {
        Update([&] { page_ = text; });
    }
    void SetCancelCaption(const std::string& text) override {
        Update([&] { cancel_ = text; });
    }
    void SetCancelVisible(bool) override {}

    ProgressEvents* events() const { return events_; }

  private:
    template <typename Change>
    void Update(Change change) {
        // The change is made under the lock and before the terminal check, so the fields stay
        // current even when nothing is drawn.
        std::lock_guard lock(ui_.mutex_);
        change();
        if (!ui_.terminal_) {
            return;
        }
        constexpr int kBarWidth = 30;
        // Clamping first keeps both repeat counts below from going negative. The division rounds
        // down: 50 gives 15 marks, 99 gives 29, and only 100 or more fills all 30.
        const int filled = std::clamp(percent_, 0, 100) * kBarWidth / 100;
        std::string line = "\r" + page_label_ + " " + page_ + "  " + text_ + " [" +
                           std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
        if (cancel_pressed_) {
            line += " " + cancel_;
        }
        // The carriage return at the start goes back to the first column, and the escape sequence
        // erases what a longer earlier line left to the right.
        WriteText(line + "\033[K");
        drawn_ = true;
    }

    friend class ConsoleUi;
    ConsoleUi& ui_;
    ProgressEvents* events_;
    std::string page_label_;
    std::string text_;
    std::string page_;
    std::string cancel_;
    int percent_ = 0;
    // Set by DeliverInterrupt under the UI's mutex; from then on each redraw ends with the cancel
    // caption.
    bool cancel_pressed_ = false;
    bool drawn_ = false;
};

ConsoleUi::ConsoleUi(const ResourceLibrary& resources)
    : resources_(resources), terminal_(::isatty(STDERR_FILENO) != 0) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    // SIGINT has to be blocked before the signalfd can receive it; otherwise its default action
    // would end the process. If blocking fails, signal_fd_ stays -1 and no press reaches RunUntil.
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0) {
        signal_fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ConsoleUi::~ConsoleUi() {
    for (const int fd : {signal_fd_, wake_fd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ConsoleUi::ShowErrorMessage(const std::string& message) {
    const std::string title = resources_.String(IDS_ERROR_TITLE);
    std::lock_guard lock(mutex_);
    // With the title "Error" and the message "no paper" this prints "Error: no paper"; without a
    // title, the message stands alone.
    WriteText((title.empty() ? message : title + ": " + message) + "\n");
}

bool ConsoleUi::RunSettingsDialog(int /*raise_requests*/) {
    std::lock_guard lock(mutex_);
    WriteText(
        "brelvin: the settings dialog needs a graphical display (none was found: DISPLAY, "
        "WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset).\n"
        "Without one, 'brelvin --settings' shows and changes the settings.\n");
    return false;
}

std::unique_ptr<ProgressWindow> ConsoleUi::CreateProgressWindow(ProgressEvents* events) {
    auto window = std::make_unique<ConsoleProgressWindow>(
        *this, events, TemplateText(resources_, IDD_PROGRESS, IDC_PROGRESS_PAGE_LABEL));
    int interrupts = 0;
    {
        // Setting active_ and taking the count in one locked step means that a press is either
        // replayed below or sent to the window, never both and never lost.
        std::lock_guard lock(mutex_);
        active_ = window.get();
        interrupts = pending_interrupts_;
        pending_interrupts_ = 0;
    }
    // A Ctrl+C from before the window existed is the user's cancel.
    for (int i = 0; i < interrupts; ++i) {
        events->OnCancelCommand();
    }
    return window;
}

void ConsoleUi::Detach(ConsoleProgressWindow* window) {
    std::lock_guard lock(mutex_);
    if (active_ == window) {
        active_ = nullptr;
    }
}

void ConsoleUi::ShowDuplexPrompt() {
    const std::string text = TemplateText(resources_, IDD_MANUAL_DUPLEX, IDC_DUPLEX_TEXT);
    std::lock_guard lock(mutex_);
    // On a terminal the cursor may still be at the end of a progress line, so the prompt starts
    // with a newline.
    WriteText((terminal_ ? "\n" : "") + text + "\n");
}

// Printed text cannot be taken back, so there is nothing to hide.
void ConsoleUi::HideDuplexPrompt() {}

void ConsoleUi::DeliverInterrupt() {
    // The event runs under the lock: a window is destroyed only under the
    // same lock, so its owner cannot go away while the event runs.
    std::lock_guard lock(mutex_);
    // Ctrl+C is the Cancel button, at every stage of the job; a second one
    // ends the program at once. Every page saved so far is whole on disk
    // (files take their names only when complete), and the pages waiting
    // for a document are found by the next job.
    if (++interrupts_ > 1) {
        WriteText((terminal_ ? "\n" : "") + std::string("brelvin: stopped\n"));
        // Ends the process without running destructors or exit handlers, so it cannot wait on the
        // mutex held here or on another thread.
        std::_Exit(2);
    }
    if (active_ == nullptr) {
        ++pending_interrupts_;
        return;
    }
    // Set before the event, so that a redraw made by the handler already shows the caption.
    active_->cancel_pressed_ = true;
    active_->events()->OnCancelCommand();
}

void ConsoleUi::RunUntil(const std::function<bool()>& done) {
    // The 20 ms timeout is only a backstop: the end of a job wakes the loop.
    while (!done()) {
        // poll skips a negative descriptor and reports no events for it, so a descriptor that
        // could not be opened needs no special case.
        pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        // A timeout and a failed or interrupted poll both just lead back to the check of done().
        if (::poll(fds, 2, 20) <= 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            // The descriptor is non-blocking, so the loop ends when no signal is left to read.
            while (::read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                DeliverInterrupt();
            }
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Reading resets the eventfd's counter to zero; without it every later poll would
            // return at once and the loop would spin. The value is unused because done() decides.
            [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
        }
    }
}

void ConsoleUi::Wake() {
    if (wake_fd_ >= 0) {
        // The counter keeps its value until it is read, so a wake sent before RunUntil reaches
        // poll still ends that wait. Several wakes add up and are cleared by one read.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }
}

}  // namespace brelvin
