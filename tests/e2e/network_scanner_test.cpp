// Scans from a network scanner's panel end to end: the real program's
// --network-scanners receiver puts the user's destinations on the panel of
// the simulated WSD scanner, a press there scans into the user's folder
// through the device-event path, and whatever else reaches the receiver's
// port starts nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "desktop_fixture.h"
#include "e2e_fixture.h"
#include "simulated_wsd_scanner.h"
#include "wsd/eventing.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A UDP port nobody listens on now, for the receiver's announcements.
unsigned short FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    // sin_port stays 0 from the initialiser, which lets the kernel pick a free port; getsockname
    // then reads back which one. The socket is closed before returning so that the receiver can
    // bind the port itself.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string ShortHostName() {
    // The buffer starts zeroed and gethostname gets one byte less than its size, so the name ends
    // in a null even when it is cut off.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string name = host;
    // With no dot, find gives npos and the whole name is kept; "desk.example.org" becomes "desk".
    return name.substr(0, name.find('.'));
}

// Posts `body` to `url` from `source` (a loopback address); the HTTP
// status, or 0 when there was no answer.
long Post(const std::string& url, const std::string& body, const std::string& source) {
    return PostFrom(source, url, body);
}

class NetworkScanners : public E2eFixture {
  protected:
    NetworkScanners() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
        env_["BRELVIN_WSD_DISCOVERY_PORT"] = std::to_string(hello_port_);
        env_["BRELVIN_WSD_SHORTEST_RENEWAL"] = "1";
        const RunResult ins = Run({"-INS"});
        EXPECT_EQ(ins.exit_code, 0) << ins.err;
        const passwd* me = ::getpwuid(::geteuid());
        prefix_ = std::string(me->pw_name) + " on " + ShortHostName();
    }

    // Runs even when an ASSERT has left the test early, so no receiver outlives its test. By then
    // the scanner, a local of the test body, is already gone.
    ~NetworkScanners() override { Stop(); }

    // Sets the receiver up for `scanner` with fast, small destinations.
    void SetUp(const SimulatedWsdScanner& scanner,
               const std::vector<std::string>& destinations = {"PDF=020201", "Photo=020100"}) {
        // The parameters make this a different function from the SetUp() that GoogleTest calls by
        // itself, so each test has to call it, and before StartReceiver if the receiver is to
        // begin with these destinations.
        std::vector<std::string> args = {"--settings", "--network-scanner",
                                         scanner.DiscoverySpec()};
        // Each destination becomes its own "--destination NAME=CODES" pair, so the defaults add
        // "--destination PDF=020201 --destination Photo=020100".
        for (const auto& d : destinations) {
            args.push_back("--destination");
            args.push_back(d);
        }
        const RunResult r = Run(args);
        // A failed ASSERT leaves only this helper; the calling test goes on and fails again at its
        // panel check.
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    void StartReceiver() { receiver_ = Start({"--network-scanners"}); }

    RunResult Stop() {
        RunResult result;
        // Without a running receiver the result is empty. The reset below makes a second call
        // harmless, so a test may stop the receiver itself, or in a failure message to show its
        // log, and the destructor can still call this.
        if (receiver_) {
            receiver_->Signal(SIGTERM);
            result = receiver_->Wait(30);
            receiver_.reset();
        }
        return result;
    }

    std::string Entry(const std::string& profile) const { return prefix_ + ": " + profile; }

    // Waits for the receiver to say the n-th scan has ended (each job's
    // line is said once, so the n-th line is the n-th job's).
    bool WaitForScans(int n) {
        return receiver_->WaitForOccurrences("\" has ended", static_cast<std::size_t>(n), 120);
    }

    // Runs `body` in a child that lives in a network namespace of the
    // test's own, after `set_up` (ip(8) commands) made its network; what
    // `body` checks comes back to the test. Needs root and ip(8).
    using Check = std::function<void(bool ok, const std::string& what)>;
    void InOwnNetworkNamespace(const std::string& set_up,
                               const std::function<void(const Check&)>& body) {
        const std::string failures_file = root_ / "namespace-failures";
        const pid_t child = ::fork();
        if (child == 0) {
            std::string failures;
            const Check check = [&](bool ok, const std::string& what) {
                if (!ok) {
                    failures += what + "\n";
                }
            };
            if (::unshare(CLONE_NEWNET) != 0 || Shell(set_up) != 0) {
                WriteFile(failures_file, "no network namespace\n");
                ::_exit(0);
            }
            body(check);
            WriteFile(failures_file, failures + "checked\n");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(ReadFile(failures_file), "checked\n");
    }

    // As InOwnNetworkNamespace, in a network whose loopback carries the
    // WS-Discovery group, with a simulated scanner that answers there.
    void InMulticastNetwork(const std::function<void(const Check&, SimulatedWsdScanner&)>& body) {
        InOwnNetworkNamespace(
            "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo",
            [&](const Check& check) {
                WsdScannerOptions options;
                options.multicast_discovery = true;
                SimulatedWsdScanner scanner(options);
                body(check, scanner);
            });
    }

    unsigned short hello_port_ = FreeUdpPort();
    std::string prefix_;
    // Null until StartReceiver and again after Stop, so WaitForScans and direct uses belong
    // between the two.
    std::unique_ptr<RunningProgram> receiver_;
};

TEST_F(NetworkScanners, APressOnThePanelScansIntoTheFolderWithTheProfilesChoices) {
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    // The photo destination's files are named by the press.
    const RunResult named =
        Run({"--settings", "--codes", "020100", "--name", "{destination} on {device}"});
    ASSERT_EQ(named.exit_code, 0) << named.err;
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;

    ASSERT_TRUE(scanner.Press(Entry("PDF"), "ADF", 3));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    EXPECT_EQ(ScanFiles(".jpg").size(), 0u);
    const auto pdfs = ScanFiles(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(Shell("pdfinfo '" + pdfs[0] + "' | grep -q '^Pages: *3$'"), 0);
    EXPECT_EQ(Shell("qpdf --check '" + pdfs[0] + "' > /dev/null"), 0);

    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(2)) << Stop().err;
    const auto jpgs = ScanFiles(".jpg");
    ASSERT_EQ(jpgs.size(), 1u) << Stop().err;
    EXPECT_TRUE(std::filesystem::path(jpgs[0]).filename().string().starts_with("Photo on "))
        << jpgs[0];
    // A4 at 75 dpi, as the profile chose: 9921 x 14031 1/1200 inch.
    EXPECT_EQ(Shell("test \"$(identify -format '%w %h' '" + jpgs[0] + "')\" = '620 876'"), 0);

    const auto tickets = scanner.Tickets();
    ASSERT_EQ(tickets.size(), 2u);
    EXPECT_EQ(tickets[0].input_source, "ADF");
    EXPECT_EQ(tickets[0].color, "RGB24");
    EXPECT_EQ(tickets[0].resolution, 75);
    EXPECT_EQ(tickets[0].width, 8267);
    EXPECT_EQ(tickets[0].format, "jfif");
    EXPECT_FALSE(tickets[0].scan_identifier.empty());
    EXPECT_EQ(tickets[1].input_source, "Platen");

    const RunResult stopped = Stop();
    EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
    EXPECT_TRUE(scanner.PanelEntries().empty()) << "the destinations stay on the panel";
}

// The receiver says how things stand in a file of the user's runtime
// folder: each scanner it serves, with what its panel shows and when it
// renews, one that does not answer with why, and the last presses with
// how they ended. Stopping takes the file away.
TEST_F(NetworkScanners, TheReceiversStateIsInTheRuntimeFolder) {
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    // A second scanner set up at an address where nothing answers.
    ASSERT_EQ(Run({"--settings", "--network-scanner", "127.0.0.9:9"}).exit_code, 0);
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    const std::string file = root_ / "run/brelvin-network-status.json";
    const auto wait_for = [&](const std::string& text) {
        for (int i = 0; i < 150; ++i) {
            if (ReadFile(file).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    ASSERT_TRUE(wait_for("\"state\": \"not reachable\"")) << ReadFile(file);
    const std::string status = ReadFile(file);
    EXPECT_NE(status.find("\"pid\": "), std::string::npos) << status;
    EXPECT_NE(status.find("\"state\": \"served\""), std::string::npos) << status;
    EXPECT_NE(
        status.find("\"destinations\": [\"" + Entry("PDF") + "\", \"" + Entry("Photo") + "\"]"),
        std::string::npos)
        << status;
    EXPECT_NE(status.find("\"next_renewal\": \"20"), std::string::npos) << status;
    EXPECT_NE(status.find("\"spec\": \"127.0.0.9:9\""), std::string::npos) << status;
    EXPECT_NE(status.find("\"problem\": \""), std::string::npos) << status;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "others may read the state";

    // A press that scans, and one whose job fails: each with what its job
    // told, the pages and files or the message it showed.
    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    const auto jpgs = ScanFiles(".jpg");
    ASSERT_EQ(jpgs.size(), 1u);
    EXPECT_TRUE(
        wait_for("\"destination\": \"Photo\", \"state\": \"scanned\", \"pages\": 1, "
                 "\"files\": [\"" +
                 jpgs[0] + "\"]"))
        << ReadFile(file);
    scanner.FailNext("CreateScanJob", "ClientErrorInvalidArgs");
    ASSERT_TRUE(scanner.Press(Entry("PDF"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(2)) << Stop().err;
    EXPECT_TRUE(
        wait_for("\"destination\": \"PDF\", \"state\": \"failed\", \"pages\": 0, "
                 "\"message\": \"Scanning failed"))
        << ReadFile(file);
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "run")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("brelvin-press-"))
            << "a job's report stays behind";
    }

    const RunResult stopped = Stop();
    EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Presses on two devices at once: both scan side by side, and the state
// file has each with its own file.
TEST_F(NetworkScanners, TwoPressesAtOnceAreEachInTheReceiversState) {
    SimulatedWsdScanner first;
    WsdScannerOptions options;
    options.address = "127.0.0.3";
    SimulatedWsdScanner second(options);
    SetUp(first);
    ASSERT_EQ(Run({"--settings", "--network-scanner", second.DiscoverySpec()}).exit_code, 0);
    StartReceiver();
    ASSERT_TRUE(first.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    ASSERT_TRUE(second.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    ASSERT_TRUE(first.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(second.Press(Entry("PDF"), "ADF", 2));
    ASSERT_TRUE(WaitForScans(2)) << Stop().err;
    const std::string file = root_ / "run/brelvin-network-status.json";
    std::string status;
    for (int i = 0; i < 150; ++i) {
        status = ReadFile(file);
        if (status.find("\"state\": \"scanning\"") == std::string::npos &&
            status.find("\"state\": \"scanned\"") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    const auto jpgs = ScanFiles(".jpg");
    const auto pdfs = ScanFiles(".pdf");
    ASSERT_EQ(jpgs.size(), 1u);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_NE(status.find("\"destination\": \"Photo\", \"state\": \"scanned\", \"pages\": 1, "
                          "\"files\": [\"" +
                          jpgs[0] + "\"]"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("\"destination\": \"PDF\", \"state\": \"scanned\", \"pages\": 2, "
                          "\"files\": [\"" +
                          pdfs[0] + "\"]"),
              std::string::npos)
        << status;
    EXPECT_EQ(Stop().exit_code, 0);
}

// The scanners window on a desktop shows the receiver that runs: its
// scanner served, in the window the desktop entry names. Without a display
// it says it needs one.
TEST_F(NetworkScanners, TheScannersWindowShowsTheRunningReceiver) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        env_.erase(name);
    }
    const RunResult console = Run({"--scanners"});
    EXPECT_EQ(console.exit_code, 1);
    EXPECT_NE(console.err.find("the scanners window needs a display"), std::string::npos)
        << console.err;
    if (!Installed("Xvfb") || !Installed("xwininfo")) {
        GTEST_SKIP() << "Xvfb and xwininfo are not installed (scripts/install-deps.sh --tests)";
    }
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;

    PrivateDesktop desktop(root_ / "desktop");
    ASSERT_TRUE(desktop.Ready());
    const std::string display = desktop.StartDisplay();
    ASSERT_FALSE(display.empty());
    AllowXkbStringCopies(env_);
    env_["DISPLAY"] = display;
    auto window = Start({"--scanners"});
    bool shown = false;
    std::vector<std::string> seen;
    for (int i = 0; i < 300 && !shown; ++i) {
        seen = desktop.Windows();
        shown = std::any_of(seen.begin(), seen.end(), [](const std::string& w) {
            return w.find("\"Brelvin scanners\"") != std::string::npos;
        });
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shown) << testing::PrintToString(seen);
    window->Signal(SIGTERM);
    window->Wait(30);
    const RunResult stopped = Stop();
    EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
}

// A new user sets a network scanner up in the scanners window, as a person
// or a screen reader does (through the accessibility bus): the scanner that
// discovery found is set up with one click and shows served; a destination
// added in the window's editor appears on the device's panel; a press of it
// there shows in the window's list with its file. Discovery is multicast,
// so all of it runs in a network namespace of the test's own. The test
// starts the receiver where the window's Start asks the user's service
// manager, which the test's desktop does not have.
TEST_F(NetworkScanners, AScannerIsSetUpServedAndPressedFromTheScannersWindow) {
    if (::geteuid() != 0 || !Installed("ip")) {
        GTEST_SKIP() << "needs root and ip(8) for a network namespace";
    }
    if (!Installed("Xvfb") || ::access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb and at-spi2-core are not installed (scripts/install-deps.sh --tests)";
    }
    InMulticastNetwork([&](const Check& check, SimulatedWsdScanner& scanner) {
        PrivateDesktop desktop(root_ / "desktop");
        const bool desktop_up =
            desktop.Ready() && !desktop.StartDisplay().empty() && desktop.StartAccessibility();
        check(desktop_up, "no desktop with an accessibility bus");
        if (!desktop_up) {
            return;
        }
        for (const auto& [name, value] : desktop.AccessibleEnvironment()) {
            if (name != "HOME" && name != "PATH") {
                env_[name] = value;
            }
        }
        AllowXkbStringCopies(env_);
        auto window = Start({"--scanners"});
        const std::string kWindow = "Brelvin scanners";
        const auto has_row = [&](const std::string& table, const std::vector<std::string>& cells) {
            for (const auto& row : desktop.AccessibleRows(kWindow, table)) {
                if (std::all_of(cells.begin(), cells.end(), [&row](const std::string& cell) {
                        return std::find(row.begin(), row.end(), cell) != row.end();
                    })) {
                    return true;
                }
            }
            return false;
        };
        const auto ask = [&](const std::string& at, const std::vector<std::string>& command) {
            const RunResult r = desktop.Accessible(at, command);
            check(r.exit_code == 0, testing::PrintToString(command) + ": " + r.err);
            return r.exit_code == 0;
        };

        // Found by discovery, and set up with one click.
        check(WaitFor([&] { return has_row("Scanners on the network", {"Office MFP"}); }, 60s),
              "the window does not list the scanner discovery found");
        if (!ask(kWindow, {"select", "Scanners on the network", "Office MFP"}) ||
            !ask(kWindow, {"press", "Set up"})) {
            return;
        }
        check(WaitFor(
                  [&] {
                      return has_row("Scanners on the network", {"Office MFP", "Yes"});
                  },
                  60s),
              "the scanner does not show as set up");
        StartReceiver();
        check(WaitFor(
                  [&] {
                      return has_row("Network scanners", {"Office MFP", "Served"});
                  },
                  60s),
              "the window does not show the scanner served");

        // A destination added in the editor is on the device's panel.
        if (!ask(kWindow, {"press", "Add"})) {
            return;
        }
        // Typed into as soon as it is there.
        check(WaitFor(
                  [&] {
                      return desktop.Accessible("Destination", {"type", "Name", "Letters"})
                                 .exit_code == 0;
                  },
                  30s),
              "the destination editor did not open");
        if (!ask("Destination", {"press", "OK"})) {
            return;
        }
        check(WaitFor(
                  [&] {
                      const auto panel = scanner.PanelEntries();
                      return std::find(panel.begin(), panel.end(), Entry("Letters")) != panel.end();
                  },
                  60s),
              "the new destination is not on the panel: " +
                  testing::PrintToString(scanner.PanelEntries()));
        check(has_row("Destinations", {"Letters", "PDF", "Feeder"}),
              "the window does not list the new destination");

        // Pressed on the panel, it shows in the window's list with its file.
        check(scanner.Press(Entry("Letters"), "ADF", 1), "the press was not taken");
        check(WaitForScans(1), "the press was not scanned");
        const auto pdfs = ScanFiles(".pdf");
        check(pdfs.size() == 1, "files: " + testing::PrintToString(pdfs));
        if (pdfs.size() == 1) {
            check(WaitFor(
                      [&] {
                          return has_row("Last presses", {"Letters", "1", pdfs[0]});
                      },
                      30s),
                  "the window does not show the press with its file: " +
                      testing::PrintToString(desktop.AccessibleRows(kWindow, "Last presses")));
            check(Shell("pdfinfo '" + pdfs[0] + "' | grep -q '^Pages: *1$'") == 0,
                  "the press's PDF");
        }
        window->Signal(SIGTERM);
        window->Wait(30);
        check(Stop().exit_code == 0, "the receiver did not stop cleanly");
    });
}

// The window's page of the devices' buttons with the real program behind
// it: the scanners SANE finds on this computer (its test device here), the
// buttons' default scans, and what keeps a press from Brelvin with the
// command that fixes it; once scanbd is there and -INS has run, the window
// shows what is next in the way without being opened again (the tests run
// as root, whom -INS never registers to receive presses).
TEST_F(NetworkScanners, TheScannersWindowShowsTheComputersScannersAndWhatTheirButtonsNeed) {
    if (!Installed("Xvfb") || ::access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb and at-spi2-core are not installed (scripts/install-deps.sh --tests)";
    }
    MakeDirs(root_ / "sane");
    WriteFile(root_ / "sane/dll.conf", "test\n");
    env_["SANE_CONFIG_DIR"] = root_ / "sane";
    env_["LSAN_OPTIONS"] = "detect_leaks=0";  // SANE's test backend, as in the SANE tests
    PrivateDesktop desktop(root_ / "desktop");
    ASSERT_TRUE(desktop.Ready());
    ASSERT_FALSE(desktop.StartDisplay().empty());
    ASSERT_TRUE(desktop.StartAccessibility());
    for (const auto& [name, value] : desktop.AccessibleEnvironment()) {
        if (name != "HOME" && name != "PATH") {
            env_[name] = value;
        }
    }
    AllowXkbStringCopies(env_);
    const std::string kWindow = "Brelvin scanners";
    const auto shows = [&](const std::string& text) {
        return desktop.Accessible(kWindow, {"shows", text}).exit_code == 0;
    };
    auto window = Start({"--scanners"});
    // scanbd's own configuration is not in the staged places.
    EXPECT_TRUE(WaitFor(
        [&] { return shows("scanbd, which watches the devices' buttons, is not installed."); },
        60s));
    EXPECT_TRUE(shows("sudo apt install scanbd && sudo "));
    std::vector<std::vector<std::string>> local;
    EXPECT_TRUE(WaitFor(
        [&] {
            local = desktop.AccessibleRows(kWindow, "Scanners on this computer");
            return std::any_of(local.begin(), local.end(), [](const auto& row) {
                return row.size() == 2 && row[1] == "test:0";
            });
        },
        60s))
        << testing::PrintToString(local);
    const auto buttons = desktop.AccessibleRows(kWindow, "Buttons");
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](const auto& row) {
        return row.size() == 8 && row[0] == "All devices" && row[1] == "pdf (default)" &&
               row[2] == "300 dpi" && row[5] == "PDF" && row[7] == "One file";
    })) << testing::PrintToString(buttons);

    // The fix run in a terminal: scanbd there, and -INS again.
    MakeDirs(root_ / "scanbd");
    WriteFile(root_ / "scanbd/scanbd.conf", "global {\n}\n");
    const RunResult registered = Run({"-INS"});
    ASSERT_EQ(registered.exit_code, 0) << registered.err;
    EXPECT_TRUE(WaitFor([&] { return shows("No user receives the presses yet."); }, 60s));
    EXPECT_FALSE(shows("sudo apt install scanbd"));
    window->Signal(SIGTERM);
    window->Wait(30);
}

// The scans a press starts run as the user's service runs them: with no
// new privileges (the unit's NoNewPrivileges), and with the stop signals
// the receiver blocks for itself unblocked, so stopping or logging out ends
// them cleanly. They show their desktop window and open their file as any
// scan does.

// The receiver starts with the user's services, before the desktop: a
// press then runs on the console. Once the desktop has put its display into
// the user manager's environment, the next press's progress window shows
// on it, without a restart of the receiver.
TEST_F(NetworkScanners, APressShowsItsWindowOnTheDesktopThatCameAfterTheReceiver) {
    if (!Installed("Xvfb") || !Installed("xwininfo")) {
        GTEST_SKIP() << "Xvfb and xwininfo are not installed (scripts/install-deps.sh --tests)";
    }
    PrivateDesktop desktop(root_ / "desktop");
    ASSERT_TRUE(desktop.Ready());
    WsdScannerOptions options;
    options.picture_delay = std::chrono::milliseconds(1500);
    SimulatedWsdScanner scanner(options);
    SetUp(scanner);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        env_.erase(name);
    }
    AllowXkbStringCopies(env_);
    env_["DBUS_SESSION_BUS_ADDRESS"] = desktop.bus_address();
    ASSERT_EQ(Run({"--settings", "--notify", "no"}).exit_code, 0);
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    ASSERT_EQ(ScanFiles(".jpg").size(), 1u) << Stop().err;

    const std::string display = desktop.StartDisplay();
    ASSERT_FALSE(display.empty());
    EXPECT_TRUE(desktop.Windows().empty());
    desktop.SetManagerEnvironment({"DISPLAY=" + display,
                                   "DBUS_SESSION_BUS_ADDRESS=" + desktop.bus_address(),
                                   "XDG_CURRENT_DESKTOP=Test"});
    ASSERT_TRUE(scanner.Press(Entry("PDF"), "ADF", 3));
    std::vector<std::string> seen;
    EXPECT_TRUE(desktop.WaitForProgressWindow(60s, &seen)) << testing::PrintToString(seen);
    ASSERT_TRUE(WaitForScans(2)) << Stop().err;
    EXPECT_EQ(ScanFiles(".pdf").size(), 1u);
}

// A press's end shows on the desktop through its real notification server
// (dunst), with the destination, the page count and the file; clicking it
// opens the file, and "Show in folder" opens the folder where no file
// manager offers to show the file. A failure shows its message.
TEST_F(NetworkScanners, APressesEndIsNoticedOnTheDesktopWithItsActions) {
    if (!Installed("Xvfb") || !Installed("dunst") || !Installed("dunstctl")) {
        GTEST_SKIP() << "Xvfb and dunst are not installed (scripts/install-deps.sh --tests)";
    }
    PrivateDesktop desktop(root_ / "desktop");
    ASSERT_TRUE(desktop.Ready());
    const std::string display = desktop.StartDisplay();
    ASSERT_FALSE(display.empty());
    ASSERT_TRUE(desktop.StartNotificationServer("Show in folder"));
    ASSERT_TRUE(desktop.StartRecordingNotifications());
    desktop.SetManagerEnvironment(
        {"DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + desktop.bus_address()});
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    AllowXkbStringCopies(env_);
    env_["DBUS_SESSION_BUS_ADDRESS"] = desktop.bus_address();
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;

    const std::string opened = root_ / "xdg-open.log";
    const auto notices = [&] {
        const std::string record = desktop.NotificationRecord();
        std::size_t count = 0;
        for (std::size_t at = record.find("member=Notify"); at != std::string::npos;
             at = record.find("member=Notify", at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(scanner.Press(Entry("PDF"), "ADF", 3));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    ASSERT_TRUE(WaitFor([&] { return notices() == 1; }, 30s)) << desktop.NotificationRecord();
    const auto pdfs = ScanFiles(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string record = desktop.NotificationRecord();
    EXPECT_NE(record.find("string \"PDF: 3 pages\""), std::string::npos) << record;
    EXPECT_NE(record.find("string \"" + std::filesystem::path(pdfs[0]).filename().string() + "\""),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("string \"Show in folder\""), std::string::npos) << record;
    // A click on the notice (its default action) opens the file.
    ASSERT_TRUE(WaitFor(
        [&] {
            return desktop.Dunstctl({"action", "0"}) == 0 &&
                   ReadFile(opened).find(pdfs[0]) != std::string::npos;
        },
        20s))
        << ReadFile(opened);

    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(2)) << Stop().err;
    ASSERT_TRUE(WaitFor([&] { return notices() == 2; }, 30s)) << desktop.NotificationRecord();
    // Its context menu's "Show in folder": no file manager is on this bus,
    // so the folder is opened.
    EXPECT_TRUE(WaitFor(
        [&] {
            return desktop.Dunstctl({"context"}) == 0 &&
                   ReadFile(opened).find(scans() + "/\n") != std::string::npos;
        },
        20s))
        << ReadFile(opened);

    // The folder is gone: the press fails, and the notice says why (on a
    // desktop gone too, so that no message waits for a click here).
    desktop.SetManagerEnvironment({});
    std::filesystem::remove_all(scans());
    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(3)) << Stop().err;
    ASSERT_TRUE(WaitFor([&] { return notices() == 3; }, 30s)) << desktop.NotificationRecord();
    EXPECT_NE(desktop.NotificationRecord().find("string \"Photo: the scan failed\""),
              std::string::npos)
        << desktop.NotificationRecord();
}

// A sheet that lies askew on the glass is saved as it lies, and straight
// once the destination's codes choose it, as ImageMagick's own deskew
// measures.
TEST_F(NetworkScanners, APressTurnsAnAskewSheetStraight) {
    WsdScannerOptions options;
    options.printed_pictures = {0};
    options.printed_skew_degrees = 3;
    SimulatedWsdScanner scanner(options);
    // 300 dpi grey A4 JPG from the glass.
    SetUp(scanner, {"Letters=210100"});
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo"), Entry("Letters")}))
        << Stop().err;
    ASSERT_TRUE(scanner.Press(Entry("Letters"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    ASSERT_EQ(ScanFiles(".jpg").size(), 1u) << Stop().err;
    EXPECT_NEAR(std::fabs(DeskewAngle(ScanFiles(".jpg")[0])), 3.0, 0.3);

    std::filesystem::remove(ScanFiles(".jpg")[0]);
    ASSERT_EQ(Run({"--settings", "--codes", "210100", "--straighten", "yes"}).exit_code, 0);
    ASSERT_TRUE(scanner.Press(Entry("Letters"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(2)) << Stop().err;
    ASSERT_EQ(ScanFiles(".jpg").size(), 1u) << Stop().err;
    EXPECT_LT(std::fabs(DeskewAngle(ScanFiles(".jpg")[0])), 0.3) << Stop().err;
}

// A separator's code is what anyone who prints a sheet writes: a code that
// names other folders, with a line break, names a file in the folder and
// nothing else.
TEST_F(NetworkScanners, ACodeThatNamesAnotherFolderStaysAFileNameInTheFolder) {
    const std::string elsewhere = home() + "/../elsewhere";
    WsdScannerOptions options;
    options.coded_pictures = {{1, "../../elsewhere/x\n/.hidden"}};
    SimulatedWsdScanner scanner(options);
    SetUp(scanner);
    ASSERT_EQ(
        Run({"--settings", "--codes", "020211", "--split", "code", "--name", "{code}"}).exit_code,
        0);
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    ASSERT_TRUE(scanner.Press(Entry("PDF"), "ADF", 3));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    const auto pdfs = ScanFiles(".pdf");
    ASSERT_EQ(pdfs.size(), 2u) << Stop().err;
    for (const auto& pdf : pdfs) {
        EXPECT_EQ(std::filesystem::path(pdf).parent_path(), std::filesystem::path(scans()));
        const std::string name = std::filesystem::path(pdf).filename().string();
        EXPECT_NE(name.front(), '.') << name;
        EXPECT_EQ(name.find('\n'), std::string::npos) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST_F(NetworkScanners, APressSplitsTheStackAtTheDevicesCodedSheet) {
    // The third sheet in the feeder is a separator with a QR code.
    WsdScannerOptions options;
    options.coded_pictures = {{2, "Receipt-9"}};
    SimulatedWsdScanner scanner(options);
    SetUp(scanner);
    // The press from the feeder scans with the codes 020211.
    const RunResult chosen = Run(
        {"--settings", "--codes", "020211", "--split", "code", "--name", "{destination}-{code}"});
    ASSERT_EQ(chosen.exit_code, 0) << chosen.err;
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    ASSERT_TRUE(scanner.Press(Entry("PDF"), "ADF", 5));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    std::vector<std::string> pdfs = ScanFiles(".pdf");
    std::sort(pdfs.begin(), pdfs.end());
    ASSERT_EQ(pdfs.size(), 2u) << Stop().err;
    EXPECT_EQ(std::filesystem::path(pdfs[0]).filename().string(), "PDF-.pdf");
    EXPECT_EQ(std::filesystem::path(pdfs[1]).filename().string(), "PDF-Receipt-9.pdf");
    for (const auto& pdf : pdfs) {
        EXPECT_EQ(Shell("pdfinfo '" + pdf + "' | grep -q '^Pages: *2$'"), 0) << pdf;
        EXPECT_EQ(Shell("qpdf --check '" + pdf + "' > /dev/null"), 0) << pdf;
    }
}
TEST_F(NetworkScanners, APressedJobCanBeStoppedAndOpensItsFileUnderTheUnitsRestrictions) {
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    WriteSettings(1, 0, scans());
    env_["QT_QPA_PLATFORM"] = "offscreen";
    env_["BRELVIN_DEBUG"] = "1";
    // The registered handler, seen from inside: it records its own state,
    // then is the program.
    const std::string status_log = root_ / "job-status";
    const std::string handler = root_ / "bin/brelvin-handler";
    WriteFile(handler, "#!/bin/sh\ngrep -E '^(SigBlk|SigIgn|NoNewPrivs):' /proc/self/status > '" +
                           status_log + "'\nexec '" + package_dir_ + "/" + program_name_ +
                           "' \"$@\"\n");
    ::chmod(handler.c_str(), 0755);
    WriteFile(etc() + "/brelvin-sti/handlers.ini", "[Handlers]\nBrelvin=" + handler + "\n");
    receiver_ = std::make_unique<RunningProgram>(
        "/usr/bin/setpriv",
        std::vector<std::string>{"--no-new-privs", package_dir_ + "/" + program_name_,
                                 "--network-scanners"},
        env_);
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    const auto jpgs = ScanFiles(".jpg");
    ASSERT_EQ(jpgs.size(), 1u) << Stop().err;

    std::map<std::string, std::uint64_t> state;
    for (const auto& line : Lines(ReadFile(status_log))) {
        const auto colon = line.find(':');
        state[line.substr(0, colon)] = std::stoull(line.substr(colon + 1), nullptr, 16);
    }
    ASSERT_EQ(state.size(), 3u) << ReadFile(status_log);
    EXPECT_EQ(state["SigBlk"], 0u) << "signals blocked in the job";
    for (const int stop : {SIGHUP, SIGINT, SIGTERM}) {
        EXPECT_EQ(state["SigIgn"] & (std::uint64_t{1} << (stop - 1)), 0u) << stop;
    }
    EXPECT_EQ(state["NoNewPrivs"], 1u);
    EXPECT_EQ(Lines(ReadFile(root_ / "xdg-open.log")), std::vector<std::string>{jpgs[0]});
    const RunResult stopped = Stop();
    EXPECT_NE(stopped.err.find("End Progress Dialog"), std::string::npos) << stopped.err;
    EXPECT_EQ(stopped.err.find("desktop interface unavailable"), std::string::npos) << stopped.err;
}

TEST_F(NetworkScanners, TwoSidedDibPagesTakeThePanelsSourceOverTheProfiles) {
    WsdScannerOptions options;
    options.format = "dib";
    // The reference's examples write the scan schema of 2006/01.
    options.scan_namespace = "http://schemas.microsoft.com/windows/2006/01/wdp/scan";
    SimulatedWsdScanner scanner(options);
    SetUp(scanner,
          {"PDF=", "Photo=", "Pages=010110"});  // 75 dpi grey A4 JPG, flatbed, a file per page
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("Pages")})) << Stop().err;

    // The profile names the flatbed but the press says ADFDuplex, and the ticket below must carry
    // what the press said.
    ASSERT_TRUE(scanner.Press(Entry("Pages"), "ADFDuplex", 2));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    const auto jpgs = ScanFiles(".jpg");
    // Two sheets with two sides each make four pages, and this profile writes a file per page.
    ASSERT_EQ(jpgs.size(), 4u) << Stop().err;
    for (const auto& jpg : jpgs) {
        EXPECT_EQ(Shell("test \"$(identify -format '%[channels]' '" + jpg + "')\" = gray"), 0)
            << jpg;
    }
    ASSERT_EQ(scanner.Tickets().size(), 1u);
    EXPECT_EQ(scanner.Tickets()[0].input_source, "ADFDuplex");
    EXPECT_EQ(scanner.Tickets()[0].color, "Grayscale8");
    // The device delivers dib while the saved files are JPG, so the pages are converted on the way
    // to the folder.
    EXPECT_EQ(scanner.Tickets()[0].format, "dib");
}

// A device whose event does not say where the sheets are: the profile's
// source is scanned.
TEST_F(NetworkScanners, AnEventWithoutItsSourceScansFromTheProfilesSource) {
    WsdScannerOptions options;
    options.sends_input_source = false;
    SimulatedWsdScanner scanner(options);
    SetUp(scanner, {"PDF=", "Photo=", "Feeder=010111"});  // 75 dpi grey A4 JPG, feeder
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("Feeder")})) << Stop().err;
    ASSERT_TRUE(scanner.Press(Entry("Feeder"), "Platen", 2));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    ASSERT_EQ(scanner.Tickets().size(), 1u);
    EXPECT_EQ(scanner.Tickets()[0].input_source, "ADF");
    EXPECT_EQ(ScanFiles(".jpg").size(), 2u) << Stop().err;
}

TEST_F(NetworkScanners, RenewalsAndRestartsLeaveEachDestinationOnThePanelOnce) {
    WsdScannerOptions options;
    options.expires = 4s;  // renewed every 2 s
    SimulatedWsdScanner scanner(options);
    SetUp(scanner);
    StartReceiver();
    const std::vector<std::string> panel = {Entry("PDF"), Entry("Photo")};
    ASSERT_TRUE(scanner.WaitForPanel(panel)) << Stop().err;
    for (int i = 0; i < 100 && scanner.Count("Renew") < 2; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(scanner.Count("Renew"), 2);
    EXPECT_EQ(scanner.PanelEntries(), panel);

    // A restart without a word: the next renewal fails, and the receiver
    // subscribes again.
    const int subscribed = scanner.Count("Subscribe");
    scanner.Restart();
    ASSERT_TRUE(receiver_->WaitForText("subscribing again", 30)) << Stop().err;
    ASSERT_TRUE(scanner.WaitForPanel(panel)) << Stop().err;
    EXPECT_EQ(scanner.Count("Subscribe"), subscribed + 1);

    // A restart announced with Hello: subscribed again at once.
    scanner.Restart(hello_port_);
    ASSERT_TRUE(receiver_->WaitForText("has restarted", 30)) << Stop().err;
    ASSERT_TRUE(scanner.WaitForPanel(panel)) << Stop().err;
    // Two more renewals of the new subscription leave it as it was.
    const int renewed = scanner.Count("Renew");
    for (int i = 0; i < 100 && scanner.Count("Renew") < renewed + 2; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(scanner.Count("Renew"), renewed + 2);
    EXPECT_EQ(scanner.PanelEntries(), panel);

    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    EXPECT_EQ(ScanFiles(".jpg").size(), 1u);
}

// A receiver that crashed leaves its subscriptions on the device; the one
// that starts next ends them, so each destination shows once.
TEST_F(NetworkScanners, SubscriptionsLeftByACrashAreEndedAtTheNextStart) {
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    StartReceiver();
    const std::vector<std::string> panel = {Entry("PDF"), Entry("Photo")};
    ASSERT_TRUE(scanner.WaitForPanel(panel)) << Stop().err;
    ASSERT_TRUE(receiver_->WaitForText("on its panel as", 30)) << Stop().err;
    receiver_->Signal(SIGKILL);
    receiver_->Wait(30);
    EXPECT_EQ(scanner.PanelEntries(), panel);  // nobody took them off

    StartReceiver();
    ASSERT_TRUE(receiver_->WaitForText("ended a subscription an earlier run left", 30))
        << Stop().err;
    ASSERT_TRUE(scanner.WaitForPanel(panel)) << Stop().err;
    EXPECT_EQ(scanner.Count("Unsubscribe"), 1);
    EXPECT_EQ(Stop().exit_code, 0);
    EXPECT_TRUE(scanner.PanelEntries().empty());
}

// A device with the habits on record for discovery and eventing, all at
// once, served through the package: it answers probes over HTTP only, lists
// an unreachable address first, gives Expires as a date, and keeps its
// metadata version across a reboot.
TEST_F(NetworkScanners, ADeviceWithDiscoveryAndEventingHabitsIsServed) {
    WsdScannerOptions options;
    options.http_probe_only = true;
    options.unreachable_first_address = true;
    options.expires_as_date = true;
    options.expires = 4s;
    options.restart_keeps_metadata_version = true;
    SimulatedWsdScanner scanner(options);
    SetUp(scanner);
    StartReceiver();
    const std::vector<std::string> panel = {Entry("PDF"), Entry("Photo")};
    ASSERT_TRUE(scanner.WaitForPanel(panel)) << Stop().err;
    EXPECT_GE(scanner.Count("HTTP Probe"), 1);
    for (int i = 0; i < 100 && scanner.Count("Renew") < 1; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(scanner.Count("Renew"), 1) << "the dated Expires was not followed";

    const int subscribed = scanner.Count("Subscribe");
    scanner.Restart(hello_port_);  // a new InstanceId, the same metadata version
    ASSERT_TRUE(receiver_->WaitForText("has restarted", 30)) << Stop().err;
    ASSERT_TRUE(scanner.WaitForPanel(panel)) << Stop().err;
    EXPECT_EQ(scanner.Count("Subscribe"), subscribed + 1);

    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    EXPECT_EQ(ScanFiles(".jpg").size(), 1u);
}

TEST_F(NetworkScanners, ADeviceThatVanishesMidJobKeepsThePagesSavedSoFar) {
    SimulatedWsdScanner scanner;
    SetUp(scanner, {"PDF=", "Photo=", "Pages=020110"});  // 75 dpi colour JPG, a file per page
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("Pages")})) << Stop().err;
    // Armed before the press, so the device is gone after the second of five sheets whatever the
    // timing.
    scanner.VanishAfterImages(2);
    ASSERT_TRUE(scanner.Press(Entry("Pages"), "ADF", 5)) << Stop().err;
    ASSERT_TRUE(receiver_->WaitForText("has ended with a failure", 120)) << Stop().err;
    // With a file per page, the two pages that arrived are complete files of their own and survive
    // the failed job.
    EXPECT_EQ(ScanFiles(".jpg").size(), 2u);
    // Stop returns the receiver's collected stderr, which the check below searches for the reason.
    const RunResult stopped = Stop();
    // The job said why it ended early.
    EXPECT_NE(stopped.err.find("Cannot communicate with the scanner"), std::string::npos)
        << stopped.err;
}

// A fixed port for the devices' events, for a firewall that opens one.
TEST_F(NetworkScanners, EventsArriveOnTheFixedPortTheUserChose) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    const std::string port = std::to_string(ntohs(address.sin_port));

    for (const char* wrong : {"80", "65536", "5359x", "-1", ""}) {
        const RunResult refused = Run({"--settings", "--event-port", wrong});
        EXPECT_EQ(refused.exit_code, 1) << wrong << refused.err;
        EXPECT_NE(refused.err.find("--event-port takes a TCP port from 1024 to 65535"),
                  std::string::npos)
            << refused.err;
    }
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    const RunResult set = Run({"--settings", "--event-port", port});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    EXPECT_NE(set.out.find("event-port: " + port + "\n"), std::string::npos) << set.out;
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    const auto notify_to = scanner.NotifyTo();
    ASSERT_TRUE(notify_to);
    EXPECT_EQ(notify_to->substr(0, notify_to->find("/wsd/")), "http://127.0.0.1:" + port);
    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    EXPECT_EQ(Stop().exit_code, 0);

    const RunResult back = Run({"--settings", "--event-port", "0"});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out.find("event-port"), std::string::npos) << back.out;
}

TEST_F(NetworkScanners, ChangedDestinationsShowOnThePanelWithoutARestart) {
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    // A separate process changes the settings while the receiver runs, and nothing signals the
    // receiver. "Photo=" with no codes takes Photo away, so the panel expected below has PDF and
    // Letters.
    const RunResult changed =
        Run({"--settings", "--destination", "Photo=", "--destination", "Letters=120201"});
    ASSERT_EQ(changed.exit_code, 0) << changed.err;
    EXPECT_NE(changed.out.find("destination: Letters=120201"), std::string::npos) << changed.out;
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Letters")})) << Stop().err;
}

TEST_F(NetworkScanners, ForgedEventsStartNothingAndTheListenerKeepsServing) {
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    StartReceiver();
    ASSERT_TRUE(scanner.WaitForPanel({Entry("PDF"), Entry("Photo")})) << Stop().err;
    const auto notify_to = scanner.NotifyTo();
    ASSERT_TRUE(notify_to.has_value());
    const std::string device = "127.0.0.2";
    const auto event = [&](const std::string& context) {
        return wsd::BuildScanAvailableEvent({"", context, "scan-forged", "ADF"}, *notify_to);
    };
    // A real ClientContext is needed to get past the last check; the
    // receiver's log does not show them, so the forger guesses.
    const std::string guessed = event("brelvin-0000000000000000");
    const std::string wrong_path =
        notify_to->substr(0, notify_to->rfind('/') + 1) + "0123456789abcdef";
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><soap:Envelope "
        "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>&lol2;</soap:Body>"
        "</soap:Envelope>";
    struct Forgery {
        const char* what;
        std::string url;
        std::string body;
        std::string source;
        long status;
    };
    const std::vector<Forgery> forgeries = {
        {"wrong path", wrong_path, guessed, device, 404},
        // Not a subscribed device's address: not even a connection.
        {"another address", *notify_to, guessed, "127.0.0.3", 0},
        {"unknown ClientContext", *notify_to, guessed, device, 400},
        {"oversized", *notify_to, guessed + std::string(100 * 1024, ' '), device, 413},
        {"malformed XML", *notify_to, "<soap:Envelope><soap:Body>", device, 400},
        {"entity bomb", *notify_to, bomb, device, 400},
    };
    for (const auto& forgery : forgeries) {
        EXPECT_EQ(Post(forgery.url, forgery.body, forgery.source), forgery.status) << forgery.what;
    }
    EXPECT_TRUE(scanner.Tickets().empty());
    EXPECT_TRUE(ScanFiles(".jpg").empty());
    EXPECT_TRUE(ScanFiles(".pdf").empty());

    // Peers that send half a request and wait: one from the device's
    // address holds its connection until it times out; from anyone else
    // none is held at all, however many addresses they use.
    const auto colon = notify_to->rfind(':');
    const int port = std::stoi(notify_to->substr(colon + 1));
    const std::string half = "POST /wsd/x HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n";
    std::vector<int> slow;
    for (const std::string& source : {device, std::string("127.0.0.3"), std::string("127.0.0.4"),
                                      std::string("127.0.0.5"), std::string("127.0.0.6")}) {
        for (int i = 0; i < (source == device ? 1 : 10); ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
            sockaddr_in listener{};
            listener.sin_family = AF_INET;
            listener.sin_port = htons(static_cast<std::uint16_t>(port));
            listener.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                ::connect(fd, reinterpret_cast<sockaddr*>(&listener), sizeof listener) == 0) {
                ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
            }
            slow.push_back(fd);
        }
    }

    // Still serving: a real press scans.
    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    EXPECT_EQ(ScanFiles(".jpg").size(), 1u);
    EXPECT_EQ(scanner.Tickets().size(), 1u);
    for (const int fd : slow) {
        ::close(fd);
    }
}

TEST_F(NetworkScanners, TwoUsersEachGetOnlyTheirOwnScans) {
    if (!CanActAsOthers()) {
        GTEST_SKIP() << "needs root to play a second user";
    }
    SimulatedWsdScanner scanner;
    SetUp(scanner);
    // The second user ("nobody") with places of its own.
    auto other_env = env_;
    // Separate home, runtime and temporary folders keep the two users' settings and running state
    // apart on the one machine.
    const std::string other_home = root_ / "other";
    other_env["HOME"] = other_home;
    other_env["XDG_RUNTIME_DIR"] = root_ / "other-run";
    other_env["TMPDIR"] = root_ / "other-tmp";
    for (const std::string& dir :
         {other_home, other_home + "/Scans", std::string(root_ / "other-run"),
          std::string(root_ / "other-tmp")}) {
        MakeDirs(dir);
        ::chmod(dir.c_str(), 0700);
        // The folders are made by root, so they are handed to the user with id 65534; with mode
        // 0700 that user could not enter them otherwise.
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    ::chmod(root_.path().c_str(), 0755);
    // setpriv switches user and group, drops root's supplementary groups and then runs the program
    // in its place, so signals sent to this process reach the receiver.
    const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                package_dir_ + "/brelvin"};
    auto with = [&](std::vector<std::string> args) {
        std::vector<std::string> all = as_nobody;
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    const RunResult set_up =
        RunProgram("/usr/bin/setpriv",
                   with({"--settings", "--folder", other_home + "/Scans", "--network-scanner",
                         scanner.DiscoverySpec(), "--destination", "PDF=020201", "--destination",
                         "Photo=020100"}),
                   other_env);
    ASSERT_EQ(set_up.exit_code, 0) << set_up.err;
    StartReceiver();
    // Runs beside the first receiver against the same scanner. other_env began as a copy of env_,
    // so both are given the same discovery port.
    RunningProgram other("/usr/bin/setpriv", with({"--network-scanners"}), other_env);
    const std::string other_prefix = "nobody on " + ShortHostName();
    ASSERT_TRUE(scanner.WaitForPanel(
        {Entry("PDF"), Entry("Photo"), other_prefix + ": PDF", other_prefix + ": Photo"}))
        << other.Wait(1).err;

    // The presses come one after the other, and each is awaited in the log of the receiver whose
    // entry was pressed.
    ASSERT_TRUE(scanner.Press(other_prefix + ": Photo", "Platen", 1));
    ASSERT_TRUE(other.WaitForText("has ended", 120)) << other.Wait(1).err;
    ASSERT_TRUE(scanner.Press(Entry("Photo"), "Platen", 1));
    ASSERT_TRUE(WaitForScans(1)) << Stop().err;
    other.Signal(SIGTERM);
    other.Wait(30);

    EXPECT_EQ(ScanFiles(".jpg").size(), 1u);
    std::vector<fs::path> theirs;
    // Counts whatever lies in the folder, not just .jpg files, so a stray partial file or the
    // first user's scan would fail the check below.
    for (const auto& entry : fs::directory_iterator(other_home + "/Scans")) {
        theirs.push_back(entry.path());
    }
    ASSERT_EQ(theirs.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(theirs[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << "the other user's scan belongs to them";
}

// Multicast discovery needs a network where multicast reaches the device:
// a namespace of the test's own, whose loopback carries the WS-Discovery
// group. The checks run in a child that lives in that namespace.
TEST_F(NetworkScanners, MulticastDiscoveryAndHelloInANamespaceOfTheTestsOwn) {
    if (::geteuid() != 0 || !Installed("ip")) {
        GTEST_SKIP() << "needs root and ip(8) for a network namespace";
    }
    InMulticastNetwork([&](const Check& check, SimulatedWsdScanner& scanner) {
        const RunResult listed = Run({"--list-devices"});
        check(listed.out.find("wsd:" + scanner.ServiceUrl() + ": Office MFP") != std::string::npos,
              "--list-devices does not list the device found by multicast:\n" + listed.out);

        env_.erase("BRELVIN_WSD_DISCOVERY_PORT");  // Hello on 3702, as on a real network
        const RunResult set =
            Run({"--settings", "--network-scanner", "auto", "--destination",
                 "PDF=", "--destination", "Photo=", "--destination", "Mail=120201"});
        check(set.exit_code == 0, "settings: " + set.err);
        StartReceiver();
        check(scanner.WaitForPanel({Entry("Mail")}), "no subscription after a multicast probe");
        check(receiver_->WaitForText("found the network scanner Office MFP", 5),
              "the device found by auto was not named");
        scanner.Restart(3702);  // announced to the group
        check(receiver_->WaitForText("has restarted", 30), "the Hello was not heard");
        check(scanner.WaitForPanel({Entry("Mail")}), "the panel after the Hello");
        check(Stop().exit_code == 0, "the receiver did not stop cleanly");
    });
}

// The first thing a user runs for a device that shows no destinations:
// each step's result in words, what to do, and an exit status.
TEST_F(NetworkScanners, CheckingADeviceNamesTheStepThatFailsAndWhatToDo) {
    struct Case {
        const char* what;
        std::function<void(WsdScannerOptions*)> device;
        bool by_closed_port;  // set up by a metadata address nobody answers at
        int exit_code;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"a device that serves",
         nullptr,
         false,
         0,
         {"discovery: ok", "metadata: ok, Office MFP", "scan service: ok", "scanner elements: ok",
          "our listener: ok", "subscribe: ok, the device took a destination", "unsubscribe: ok"}},
        {"WSD scanning off",
         [](WsdScannerOptions* o) { o->scan_service_off = true; },
         false,
         1,
         {"discovery: ok", "metadata: ok", "scan service: FAILED",
          "WSD scanning is off in the device's web settings"}},
        {"a full list of destinations",
         [](WsdScannerOptions* o) { o->subscriber_limit = 0; },
         false,
         1,
         {"our listener: ok", "subscribe: FAILED", "the device's list of destinations is full"}},
        {"a closed port",
         nullptr,
         true,
         1,
         {"discovery: ok, skipped", "metadata: FAILED", "port 9 takes no connection",
          "a firewall blocks port 9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WsdScannerOptions options;
        if (c.device) {
            c.device(&options);
        }
        SimulatedWsdScanner scanner(options);
        const std::string spec =
            c.by_closed_port ? "http://127.0.0.2:9/metadata" : scanner.DiscoverySpec();
        const RunResult r = Run({"--check-network-scanner", spec});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        std::size_t at = 0;
        for (const auto& text : c.said) {
            const auto found = r.out.find(text, at);
            EXPECT_NE(found, std::string::npos) << "\"" << text << "\" in order in:\n" << r.out;
            at = found == std::string::npos ? at : found;
        }
        EXPECT_TRUE(scanner.PanelEntries().empty()) << "the trial destination stays";
    }
    const RunResult wrong = Run({"--check-network-scanner", "-x y"});
    EXPECT_EQ(wrong.exit_code, 1);
}

// The address the device reaches us at changes (here: the route to it
// takes a second loopback address as its source, in a network namespace of
// the test's own): the listener moves there and the subscription follows.
TEST_F(NetworkScanners, ASubscriptionFollowsANewAddressTowardTheDevice) {
    if (::geteuid() != 0 || !Installed("ip")) {
        GTEST_SKIP() << "needs root and ip(8) for a network namespace";
    }
    InOwnNetworkNamespace("ip link set lo up", [&](const Check& check) {
        SimulatedWsdScanner scanner;
        SetUp(scanner);
        StartReceiver();
        const std::vector<std::string> panel = {Entry("PDF"), Entry("Photo")};
        check(scanner.WaitForPanel(panel), "no subscription");
        const auto host_of = [&] {
            const auto notify_to = scanner.NotifyTo();
            return notify_to ? notify_to->substr(7, notify_to->rfind(':') - 7) : "";
        };
        check(host_of() == "127.0.0.1", "first NotifyTo at " + host_of());
        check(Shell("ip route replace local 127.0.0.2 dev lo src 127.0.0.3 table local") == 0,
              "the route did not change");
        check(receiver_->WaitForText("the way to Office MFP changed", 30),
              "the change was not noticed");
        for (int i = 0; i < 100 && host_of() != "127.0.0.3"; ++i) {
            std::this_thread::sleep_for(100ms);
        }
        check(host_of() == "127.0.0.3", "NotifyTo still at " + host_of());
        check(scanner.WaitForPanel(panel), "the panel after the change");
        check(scanner.Press(Entry("Photo"), "Platen", 1), "the press was not taken");
        check(receiver_->WaitForText("has ended", 120), "no scan after the change");
        check(Stop().exit_code == 0, "the receiver did not stop cleanly");
    });
}

// A scan started from the computer ("-PUSH_PARAM wsd:<service> CODES"):
// CreateScanJob without a ScanIdentifier, and the device's faults as the
// messages the user knows from every scanner.
class NetworkScanFromComputer : public E2eFixture {
  protected:
    // No receiver and no destinations are needed here: each scan is a single run of the program
    // that names the device itself.
    NetworkScanFromComputer() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
    }
    RunResult Scan(const SimulatedWsdScanner& scanner, const std::string& codes) {
        return Run({"-PUSH_PARAM", "wsd:" + scanner.ServiceUrl(), codes});
    }
};

TEST_F(NetworkScanFromComputer, TheFeedersPagesArriveAsTheCodesAsk) {
    SimulatedWsdScanner scanner;
    // Nobody presses the panel in this test, so the sheets are put in the feeder beforehand; Press
    // takes their number as an argument instead.
    scanner.LoadSheets(3);
    const RunResult r = Scan(scanner, "010211");  // 75 dpi grey A4, one PDF, feeder
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto pdfs = ScanFiles(".pdf");
    ASSERT_EQ(pdfs.size(), 1u) << r.err;
    EXPECT_EQ(Shell("pdfinfo '" + pdfs[0] + "' | grep -q '^Pages: *3$'"), 0);
    ASSERT_EQ(scanner.Tickets().size(), 1u);
    EXPECT_TRUE(scanner.Tickets()[0].scan_identifier.empty());
    EXPECT_TRUE(scanner.Tickets()[0].destination_token.empty());
    EXPECT_EQ(scanner.Tickets()[0].input_source, "ADF");
    EXPECT_EQ(scanner.Tickets()[0].color, "Grayscale8");
}

// A proxy set for the session (http_proxy, all_proxy) is for the web: the
// device's traffic, its tokens and pages, never goes there.
TEST_F(NetworkScanFromComputer, TheSessionsProxyNeverSeesTheDevicesTraffic) {
    const int proxy = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(proxy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(proxy, 16), 0);
    socklen_t length = sizeof address;
    ::getsockname(proxy, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
        env_[name] = url;
    }
    SimulatedWsdScanner scanner;
    scanner.LoadSheets(2);
    const RunResult r = Scan(scanner, "010211");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ScanFiles(".pdf").size(), 1u) << r.err;
    EXPECT_LT(::accept(proxy, nullptr, nullptr), 0) << "the proxy was asked";
    ::close(proxy);
}

// What real devices are on record doing (sane-airscan's WSD backend and
// its issues), each a switch of the simulated scanner: a job from the
// computer still ends in the user's files, with the message a user knows
// where it cannot.
TEST_F(NetworkScanFromComputer, DevicesAsTheyAreOnRecord) {
    struct Case {
        const char* what;
        std::function<void(WsdScannerOptions*)> device;
        const char* codes;
        int sheets;
        int files;            // JPG files expected
        const char* message;  // empty: the job succeeds
        std::function<void(const SeenTicket&)> ticket;
        // The files' size and resolution: the job's (75 dpi A4), whatever
        // the device scanned.
        const char* size = "620 876 75";
    };
    const std::vector<Case> cases = {
        {"sizes given width for height, and a Legal job on an A4 device",
         [](WsdScannerOptions* o) {
             o->max_width = 8267;
             o->max_height = 11693;
             o->sizes_swapped = true;
         },
         "017110", 1, 1, "",
         [](const SeenTicket& t) {
             EXPECT_EQ(t.width, 8267);
             EXPECT_EQ(t.height, 11693);
         },
         // Legal's length: the A4 the device could take, padded with white.
         "620 1050 75"},
        {"a Letter-sized glass and an A4 job",
         [](WsdScannerOptions* o) {
             o->max_width = 8500;
             o->max_height = 11000;
         },
         "010100", 1, 1, "", [](const SeenTicket& t) { EXPECT_EQ(t.height, 11000); }},
        {"resolutions it does not share",
         [](WsdScannerOptions* o) {
             o->resolutions = {100, 200, 400};
         },
         "010110", 1, 1, "", [](const SeenTicket& t) { EXPECT_EQ(t.resolution, 100); }},
        {"no colour",
         [](WsdScannerOptions* o) {
             o->colors = {"Grayscale8", "BlackAndWhite1"};
         },
         "020110", 1, 1, "", [](const SeenTicket& t) { EXPECT_EQ(t.color, "Grayscale8"); }},
        {"two-sided only by its ADFBack",
         [](WsdScannerOptions* o) { o->duplex_only_by_adf_back = true; }, "010120", 2, 4, "",
         [](const SeenTicket& t) { EXPECT_EQ(t.input_source, "ADFDuplex"); }},
        {"an empty feeder as not accepting jobs while idle",
         [](WsdScannerOptions* o) { o->empty_feeder_fault = "ServerErrorNotAcceptingJobs"; },
         "010110", 0, 0, "There is no paper in the document feeder", nullptr},
        {"an empty feeder as an unknown job",
         [](WsdScannerOptions* o) { o->empty_feeder_fault = "ClientErrorJobIdNotFound"; }, "010110",
         0, 0, "There is no paper in the document feeder", nullptr},
        {"the end of the stack as an unknown job",
         [](WsdScannerOptions* o) { o->empty_feeder_fault = "ClientErrorJobIdNotFound"; }, "010110",
         2, 2, "", nullptr},
        {"later sheets shorter than the job's paper: padded with white",
         [](WsdScannerOptions* o) { o->later_page_length_percent = 80; }, "010110", 3, 3, "",
         nullptr},
        {"later sheets longer than the job's paper: cut",
         [](WsdScannerOptions* o) { o->later_page_length_percent = 120; }, "010110", 3, 3, "",
         nullptr},
        {"boundaries straight after the parts",
         [](WsdScannerOptions* o) { o->no_crlf_before_boundaries = true; }, "010110", 2, 2, "",
         nullptr},
        {"Windows' request headers only",
         [](WsdScannerOptions* o) { o->windows_headers_only = true; }, "010110", 2, 2, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& file : ScanFiles(".jpg")) {
            fs::remove(file);
        }
        WsdScannerOptions options;
        c.device(&options);
        SimulatedWsdScanner scanner(options);
        scanner.LoadSheets(c.sheets);
        const RunResult r = Scan(scanner, c.codes);
        if (*c.message == '\0') {
            EXPECT_EQ(r.exit_code, 0) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        const auto jpgs = ScanFiles(".jpg");
        EXPECT_EQ(jpgs.size(), static_cast<std::size_t>(c.files)) << r.err;
        for (const auto& jpg : jpgs) {
            const RunResult size =
                RunProgram("/usr/bin/identify", {"-format", "%w %h %x", jpg}, {});
            EXPECT_EQ(size.out, c.size) << jpg;
        }
        EXPECT_EQ(scanner.Count("refused for its headers"), 0);
        if (c.ticket && !scanner.Tickets().empty()) {
            c.ticket(scanner.Tickets().front());
        }
    }
}

// A device that sends JPEG has no black and white: the job asks for grey
// and makes its black and white here.
TEST_F(NetworkScanFromComputer, ABlackAndWhiteJobFromAJpegDeviceIsThresholdedHere) {
    SimulatedWsdScanner scanner;
    const RunResult r = Scan(scanner, "000000");  // 75 dpi black and white A4 TIFF, glass
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(scanner.Tickets().size(), 1u);
    EXPECT_EQ(scanner.Tickets()[0].format, "jfif");
    EXPECT_EQ(scanner.Tickets()[0].color, "Grayscale8");
    const auto tiffs = ScanFiles(".tif");
    ASSERT_EQ(tiffs.size(), 1u) << r.err;
    const RunResult type =
        RunProgram("/usr/bin/identify", {"-format", "%[type] %w %h", tiffs[0]}, {});
    EXPECT_EQ(type.out, "Bilevel 620 876") << type.err;
}

// A device that calibrates or warms its lamp refuses jobs for a while: the
// job is asked again until it is taken, and says why it waits.
TEST_F(NetworkScanFromComputer, AJobWaitsForADeviceGettingReady) {
    SimulatedWsdScanner scanner;
    scanner.LoadSheets(1);
    scanner.GetReadyFor(2, "LampWarming");
    const RunResult r = Scan(scanner, "010110");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("getting ready"), std::string::npos) << r.err;
    EXPECT_EQ(scanner.Count("CreateScanJob"), 3);
    EXPECT_EQ(ScanFiles(".jpg").size(), 1u);
}

TEST_F(NetworkScanFromComputer, CancelEndsTheDevicesJob) {
    SimulatedWsdScanner scanner;
    scanner.LoadSheets(40);
    // 600 dpi colour pages from the feeder: slow enough to cancel in the middle.
    auto scan = Start({"-PUSH_PARAM", "wsd:" + scanner.ServiceUrl(), "320110"});
    // The first page proves that the device's job exists and is under way, so the interrupt has
    // something to cancel.
    ASSERT_TRUE(scan->WaitForText("page scanned :1", 120)) << scan->Wait(1).err;
    scan->Signal(SIGINT);
    const RunResult r = scan->Wait(60);
    // Exit code 2 stands for a cancelled job, where a failed one gives 1; the table of faults
    // below keeps the same distinction.
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(scanner.Count("CancelJob"), 1);
    // Fewer images than loaded sheets shows that the job stopped early and did not run to its end
    // before the cancel.
    EXPECT_LT(scanner.Count("images"), 40);
}

TEST_F(NetworkScanFromComputer, TheDevicesFaultsBecomeTheScannersMessages) {
    struct Case {
        const char* action;
        const char* subcode;
        const char* reason;  // the state reason its status gives then
        const char* codes;
        const char* message;  // empty: none, the job counts as cancelled
    };
    const std::vector<Case> cases = {
        {"CreateScanJob", "ServerErrorNotAcceptingJobs", "", "020100",
         "Cannot communicate with the scanner"},
        {"CreateScanJob", "ServerErrorNotAcceptingJobs", "MediaJam", "020110", "Paper jam"},
        {"RetrieveImage", "ServerErrorNotAcceptingJobs", "CoverOpen", "020110",
         "The scanner cover is open"},
        {"RetrieveImage", "ClientErrorNoImagesAvailable", "", "020111",
         "There is no paper in the document feeder"},
        {"CreateScanJob", "ClientErrorInvalidDestinationToken", "", "020110", "Scanning failed"},
        {"CreateScanJob", "ClientErrorInvalidArgs", "", "020110", "Scanning failed"},
        {"RetrieveImage", "ClientErrorJobCancelled", "", "020110", ""},
        {"RetrieveImage", "ServerErrorNotAcceptingJobs", "MultipleFeedError", "020110",
         "Paper jam"},
        {"CreateScanJob", "ServerErrorNotAcceptingJobs", "InterlockOpen", "020110",
         "The scanner cover is open"},
    };
    // Some devices send their faults with HTTP 200: the same messages.
    for (const unsigned fault_status : {400u, 200u}) {
        for (const auto& c : cases) {
            WsdScannerOptions options;
            options.fault_status = fault_status;
            SimulatedWsdScanner scanner(options);
            scanner.FailNext(c.action, c.subcode);
            scanner.SetStateReason(c.reason);
            const RunResult r = Scan(scanner, c.codes);
            const std::string what =
                std::string(c.subcode) + " " + c.reason + ", HTTP " + std::to_string(fault_status);
            if (*c.message == '\0') {
                EXPECT_EQ(r.exit_code, 2) << what << r.err;
            } else {
                EXPECT_EQ(r.exit_code, 1) << what << r.err;
                EXPECT_NE(r.err.find(c.message), std::string::npos) << what << r.err;
            }
            EXPECT_TRUE(ScanFiles(".jpg").empty()) << what;
        }
    }
    // A device that is not there at all.
    const RunResult gone = Run({"-PUSH_PARAM", "wsd:http://127.0.0.2:9/scan", "020110"});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_NE(gone.err.find("Cannot communicate with the scanner"), std::string::npos) << gone.err;
}

}  // namespace
}  // namespace brelvin::test
