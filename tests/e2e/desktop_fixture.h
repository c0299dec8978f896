// A user's desktop of the tests' own: a private session bus (dbus-daemon)
// with the user manager's Environment on it (fake-user-manager, as no
// systemd --user runs here), and on demand an X display (Xvfb), a real
// notification server on it (dunst) and a record of the bus's
// notification calls (dbus-monitor). Everything stops with it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace brelvin::test {

// For a job whose windows show on an X display: libxkbcommon-x11 copies the
// keymap's names with strndup from buffers that are not NUL-terminated,
// which is correct and which AddressSanitizer's strict string checks (the
// asan preset's) report as an overflow; they are left off for such a job.
void AllowXkbStringCopies(std::map<std::string, std::string>& env);

class PrivateDesktop {
  public:
    // Its files go under `folder`; false from Ready() when the bus could
    // not start. With `owner`, the bus and the manager are that account's
    // (the tests run as root and the user is another account), as a
    // user's own session bus admits only that user.
    explicit PrivateDesktop(const std::string& folder, uid_t owner = ::geteuid());
    ~PrivateDesktop();

    [[nodiscard]] bool Ready() const { return !bus_address_.empty(); }
    [[nodiscard]] const std::string& bus_address() const { return bus_address_; }

    // Sets what the user manager's environment holds (NAME=VALUE each).
    void SetManagerEnvironment(const std::vector<std::string>& entries);

    // Starts Xvfb on a free display: its name (":N"), or empty.
    std::string StartDisplay();
    // The windows the display holds now, as xwininfo describes each:
    // "\"Name\": (\"instance\" \"Class\")  WxH+X+Y ...".
    std::vector<std::string> Windows() const;
    // Waits until a job's progress window shows on the display (a window
    // "Brelvin" of the program brelvin); `seen`: the windows last looked at.
    bool WaitForProgressWindow(std::chrono::seconds limit, std::vector<std::string>* seen) const;

    // Starts dunst on the display, picking the context menu's line that
    // holds `menu_pick` when asked for it; false when it did not come up.
    bool StartNotificationServer(const std::string& menu_pick);
    // Records the Notify calls on the bus (dbus-monitor), from now on.
    bool StartRecordingNotifications();
    // What the record holds so far.
    std::string NotificationRecord() const;
    // Runs dunstctl with `args` on the bus: its exit status.
    int Dunstctl(const std::vector<std::string>& args) const;

    // Starts the accessibility bus on the desktop (after StartDisplay), as
    // a desktop with a screen reader has it; false when it did not come up.
    bool StartAccessibility();
    // Asks the window titled `window` through the accessibility bus, as a
    // screen reader does (tests/support/accessible_client.cpp has the
    // commands): its status and what it said.
    RunResult Accessible(const std::string& window, const std::vector<std::string>& command) const;
    // The rows of the window's table named `table`, each its cells.
    std::vector<std::vector<std::string>> AccessibleRows(const std::string& window,
                                                         const std::string& table) const;
    // The environment of a program on the desktop that a screen reader reads.
    std::map<std::string, std::string> AccessibleEnvironment() const;

    // The environment a program of the desktop gets.
    std::map<std::string, std::string> Environment() const;

  private:
    // Starts `program` with `args` as the desktop's owner.
    std::unique_ptr<RunningProgram> StartAsOwner(const std::string& program,
                                                 std::vector<std::string> args,
                                                 const std::map<std::string, std::string>& env);

    std::string folder_;
    uid_t owner_;
    std::string bus_address_;
    std::string display_;
    std::unique_ptr<RunningProgram> bus_;
    std::unique_ptr<RunningProgram> manager_;
    std::unique_ptr<RunningProgram> x_server_;
    std::unique_ptr<RunningProgram> notifications_;
    std::unique_ptr<RunningProgram> monitor_;
    std::unique_ptr<RunningProgram> accessibility_;
};

}  // namespace brelvin::test
