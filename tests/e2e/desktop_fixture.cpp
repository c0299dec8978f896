/*
 * Builds a throwaway desktop session out of child processes and drives it with command-line tools.
 * The constructor starts the bus, then the fake user manager on it; bus_address_ is both what
 * later programs are given and the mark that this start worked. StartDisplay fills display_, which
 * the window listing, the notification server and the accessibility bus depend on, so it has to
 * run before them. Long-running helpers stay in RunningProgram members until the destructor stops
 * them, while short queries go through Shell or RunProgram and are polled where a helper needs
 * time to come up.
 */
#include "desktop_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "e2e_fixture.h"

namespace brelvin::test {
namespace {

using namespace std::chrono_literals;

// The first line of `text` that is only digits.
std::string DigitsLine(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // An empty line also has no non-digit, so it needs its own test or it would be returned as
        // the number.
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            return line;
        }
    }
    return {};
}

}  // namespace

void AllowXkbStringCopies(std::map<std::string, std::string>& env) {
    // A later option of the list wins.
    std::string& options = env["ASAN_OPTIONS"];
    // "detect_leaks=0" becomes "detect_leaks=0:strict_string_checks=0"; an absent variable is
    // created with no leading colon.
    options += options.empty() ? "strict_string_checks=0" : ":strict_string_checks=0";
}

std::unique_ptr<RunningProgram> PrivateDesktop::StartAsOwner(
    const std::string& program, std::vector<std::string> args,
    const std::map<std::string, std::string>& env) {
    if (owner_ == ::geteuid()) {
        return std::make_unique<RunningProgram>(program, args, env);
    }
    const std::string id = std::to_string(owner_);
    // For owner 1000 this runs setpriv --reuid=1000 --regid=1000 --clear-groups program args...,
    // so the account's group id must equal its user id. setpriv then becomes the program, so a
    // signal to the child reaches the program itself.
    args.insert(args.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", program});
    return std::make_unique<RunningProgram>("/usr/bin/setpriv", args, env);
}

PrivateDesktop::PrivateDesktop(const std::string& folder, uid_t owner)
    : folder_(folder), owner_(owner) {
    MakeDirs(folder_);
    SetManagerEnvironment({});
    // The bus, running as the owner, creates its socket in this folder and so must be able to
    // write there.
    if (owner_ != ::geteuid()) {
        ::chown(folder_.c_str(), owner_, owner_);
        ::chmod((folder_ + "/manager.env").c_str(), 0644);
    }
    const std::string socket = folder_ + "/bus";
    // --nofork keeps the daemon as our own child, which the destructor can then signal and wait
    // for.
    bus_ = StartAsOwner("/usr/bin/dbus-daemon",
                        {"--config-file=/usr/share/dbus-1/session.conf", "--nofork",
                         "--address=unix:path=" + socket, "--print-address=2"},
                        {{"PATH", "/usr/bin:/bin"}});
    if (!bus_->WaitForText("unix:path=" + socket, 10)) {
        return;
    }
    // Set before the manager starts, because Environment() copies it into the manager's variables.
    bus_address_ = "unix:path=" + socket;
    manager_ = StartAsOwner(BRELVIN_FAKE_USER_MANAGER, {folder_ + "/manager.env"}, Environment());
    if (!manager_->WaitForLine("fake-user-manager: serving", 10)) {
        // Makes Ready() false although the bus still runs; the destructor stops it.
        bus_address_.clear();
    }
}

PrivateDesktop::~PrivateDesktop() {
    // Clients go before the servers they are connected to: the X display outlives dunst, and the
    // bus ends last. Helpers that were never started are null.
    for (auto* program : {monitor_.get(), notifications_.get(), accessibility_.get(),
                          x_server_.get(), manager_.get(), bus_.get()}) {
        if (program != nullptr) {
            program->Signal(SIGTERM);
            program->Wait(10);
        }
    }
}

void PrivateDesktop::SetManagerEnvironment(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        text += entry + "\n";
    }
    // Replaced whole, as the manager's property changes at once.
    WriteFile(folder_ + "/manager.env.new", text);
    ::chmod((folder_ + "/manager.env.new").c_str(), 0644);
    // A rename within one folder swaps the file in one step, so a reader finds the old text or the
    // new, never half of it. The mode is set beforehand so that the owner can read the file as
    // soon as it appears.
    std::rename((folder_ + "/manager.env.new").c_str(), (folder_ + "/manager.env").c_str());
}

std::string PrivateDesktop::StartDisplay() {
    // Xvfb picks a free display and says its number on the descriptor.
    x_server_ = std::make_unique<RunningProgram>(
        "/bin/sh",
        std::vector<std::string>{"-c",
                                 "exec Xvfb -displayfd 2 -nolisten tcp -screen 0 1024x768x24"},
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
    std::string number;
    x_server_->WaitUntil(
        [&](const std::string& err) {
            number = DigitsLine(err);
            return !number.empty();
        },
        20);
    // Output line "99" gives ":99"; if no number came in time, display_ stays empty and Windows()
    // and StartAccessibility() give up at once.
    display_ = number.empty() ? "" : ":" + number;
    return display_;
}

std::vector<std::string> PrivateDesktop::Windows() const {
    const std::string out = folder_ + "/windows";
    std::vector<std::string> names;
    if (display_.empty() ||
        Shell("DISPLAY=" + display_ + " xwininfo -root -tree > '" + out + "' 2>/dev/null") != 0) {
        return names;
    }
    std::istringstream lines(ReadFile(out));
    for (std::string line; std::getline(lines, line);) {
        // Drops the indent and window id before the first quote: 0x200003 "Brelvin": ("brelvin"
        // "Brelvin") is kept from "Brelvin" on. Lines without a quote, such as the headings, are
        // skipped.
        if (const std::size_t named = line.find('"'); named != std::string::npos) {
            names.push_back(line.substr(named));
        }
    }
    return names;
}

bool PrivateDesktop::WaitForProgressWindow(std::chrono::seconds limit,
                                           std::vector<std::string>* seen) const {
    // `seen` is overwritten at every look, so after a timeout it still holds the last list for a
    // failure message. It must not be null.
    return WaitFor(
        [&] {
            *seen = Windows();
            return std::any_of(seen->begin(), seen->end(), [](const std::string& window) {
                return window.starts_with("\"Brelvin\": (\"brelvin\" \"Brelvin\")");
            });
        },
        limit);
}

bool PrivateDesktop::StartNotificationServer(const std::string& menu_pick) {
    const std::string pick = folder_ + "/pick";
    // dunst pipes the menu's lines to this script and takes the printed one as the choice. -F
    // matches the text literally, -m1 keeps the first hit, and -- allows a leading dash. The text
    // sits in single quotes, so it must hold none.
    WriteFile(pick, "#!/bin/sh\ngrep -F -m1 -- '" + menu_pick + "'\n");
    ::chmod(pick.c_str(), 0755);
    WriteFile(folder_ + "/dunstrc", "[global]\n    dmenu = " + pick + "\n");
    auto env = Environment();
    env["DISPLAY"] = display_;
    notifications_ = StartAsOwner("/usr/bin/dunst", {"-conf", folder_ + "/dunstrc"}, env);
    for (int i = 0; i < 100; ++i) {
        // dunstctl succeeds only once dunst answers on the bus. A hundred tries with 100 ms pauses
        // wait at least 10 seconds before giving up.
        if (Dunstctl({"is-paused"}) == 0) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

bool PrivateDesktop::StartRecordingNotifications() {
    // A bus lets only its own user watch it.
    monitor_ = StartAsOwner("/bin/sh",
                            {"-c",
                             "exec dbus-monitor --address \"$BUS\" "
                             "\"type='method_call',interface='org.freedesktop.Notifications'\" "
                             "1>&2"},
                            {{"PATH", "/usr/bin:/bin"}, {"BUS", bus_address_}});
    // The bus sends NameAcquired to a newly connected client, so its appearance shows that
    // dbus-monitor has reached the bus.
    return monitor_->WaitForText("NameAcquired", 10);
}

std::string PrivateDesktop::NotificationRecord() const {
    if (!monitor_) {
        return {};
    }
    std::string record;
    // The condition is true at its first call, so this does not wait for new text but only copies
    // out what has been collected.
    monitor_->WaitUntil(
        [&](const std::string& err) {
            record = err;
            return true;
        },
        1);
    return record;
}

int PrivateDesktop::Dunstctl(const std::vector<std::string>& args) const {
    const std::string id = std::to_string(owner_);
    std::string command =
        (owner_ == ::geteuid() ? std::string()
                               : "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups ") +
        "env DBUS_SESSION_BUS_ADDRESS='" + bus_address_ + "' dunstctl";
    for (const std::string& arg : args) {
        // Quoted for the shell, so an argument may hold spaces but no single quote.
        command += " '" + arg + "'";
    }
    return Shell(command + " > /dev/null 2>&1");
}

bool PrivateDesktop::StartAccessibility() {
    constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
    if (display_.empty() || ::access(kLauncher, X_OK) != 0) {
        return false;
    }
    auto env = Environment();
    env["DISPLAY"] = display_;
    accessibility_ = StartAsOwner(kLauncher, {"--launch-immediately"}, env);
    return WaitFor(
        [&] {
            // The launcher's name on the session bus is not enough: only a reply with a "unix:"
            // address shows that the accessibility bus itself can be reached.
            return RunProgram("/usr/bin/dbus-send",
                              {"--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
                               "org.a11y.Bus.GetAddress"},
                              env, 10)
                       .out.find("unix:") != std::string::npos;
        },
        20s);
}

std::map<std::string, std::string> PrivateDesktop::AccessibleEnvironment() const {
    auto env = Environment();
    env["DISPLAY"] = display_;
    // Qt offers its windows to the accessibility bus only when a screen
    // reader has said so on the bus, or when told to.
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    return env;
}

RunResult PrivateDesktop::Accessible(const std::string& window,
                                     const std::vector<std::string>& command) const {
    // The client takes the window's title first, then the command: AccessibleRows passes title,
    // "rows", table.
    std::vector<std::string> args = {window};
    args.insert(args.end(), command.begin(), command.end());
    return RunProgram(BRELVIN_ACCESSIBLE_CLIENT, args, AccessibleEnvironment(), 30);
}

std::vector<std::vector<std::string>> PrivateDesktop::AccessibleRows(
    const std::string& window, const std::string& table) const {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(Accessible(window, {"rows", table}).out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        // "a", tab, tab, "b" gives three cells with an empty middle one, but a tab at the line's
        // end adds no empty last cell, so rows can differ in length.
        for (std::string cell; std::getline(row, cell, '\t');) {
            cells.push_back(cell);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::map<std::string, std::string> PrivateDesktop::Environment() const {
    // DISPLAY is left out, as a desktop may have no display; callers that need one add it. HOME is
    // the desktop's folder, which keeps programs away from the real user's settings.
    return {
        {"PATH", "/usr/bin:/bin"}, {"DBUS_SESSION_BUS_ADDRESS", bus_address_}, {"HOME", folder_}};
}

}  // namespace brelvin::test
