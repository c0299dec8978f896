// The device's button on Linux: "brelvin -INS" sets up scanbd and the user's
// session, scanbd (the real daemon, from a private configuration) polls the
// panel backend of the tests, and a press scans through the action program,
// the user's receiver and the device-event path, as an ordinary user.
#include <cmath>

#include "button_fixture.h"
#include "desktop_fixture.h"
#include "independent_readers.h"

namespace brelvin::test {
namespace {

class ButtonPress : public ButtonFixture {
  protected:
    // Why the tests cannot press the button here; empty when they can.
    std::string WhyNoPresses() const {
        if (::access("/usr/sbin/scanbd", X_OK) != 0) {
            return "scanbd is not installed (scripts/install-deps.sh installs it)";
        }
        if (as_root_ && ::getpwnam("saned") == nullptr) {
            return "no user saned for scanbd to run its actions as";
        }
        return {};
    }
    // "brelvin -INS", as the user runs it with sudo.
    RunResult Register() {
        auto env = env_;
        if (as_root_) {
            env["SUDO_USER"] = user_;  // as "sudo brelvin -INS" run by that user
        }
        return RunProgram(package_dir_ + "/brelvin", {"-INS"}, env);
    }
};

TEST_F(ButtonPress, EachPressScansWithThePanelsChoicesAsTheUser) {
    if (const std::string why = WhyNoPresses(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const RunResult ins = Register();
    ASSERT_EQ(ins.exit_code, 0) << ins.err;
    EXPECT_NE(ins.err.find("scans from the device's button go to " + user_), std::string::npos);
    // The user's codes for the button: 75 dpi, colour, A4, JPG, feeder.
    const RunResult codes = RunAsUser({"--settings", "--button", "scan=020111"});
    ASSERT_EQ(codes.exit_code, 0) << codes.err;

    // The panel chooses grey PNG at 150 dpi; the feeder holds two pages.
    const std::string panel =
        "sensor scan bool 0\nsensor color-led string Gray\nsensor scan-resolution int 150\n"
        "sensor target-format string png\npages 2\npage-delay-ms 700\n";
    Control(panel + "presses scan 0\n");
    auto daemon = StartScanbd();
    ASSERT_TRUE(daemon);
    StartReceiver();

    Control(panel + "presses scan 1\n");
    // A second press while the first job runs: the device keeps it until
    // scanbd polls again, after the first job.
    const bool first_runs = WaitFor(
        [&] {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(spool(), ec)) {
                if (entry.path().extension() == ".taken") {
                    return true;
                }
            }
            return false;
        },
        30s);
    ASSERT_TRUE(first_runs) << ReceiverLog();
    Control(panel + "presses scan 2\n");
    const bool both_done =
        WaitFor([&] { return Pictures(".png").size() == 4 && SpoolIsDrained(); }, 120s);
    EXPECT_TRUE(both_done) << ReceiverLog();

    const auto pages = Pictures(".png");
    ASSERT_EQ(pages.size(), 4u) << ReceiverLog();
    for (const auto& page : pages) {
        const auto verdicts = JudgeImage(page);
        EXPECT_EQ(Problems(verdicts), "") << page;
        for (const auto& verdict : verdicts) {
            if (!verdict.image) {
                continue;
            }
            EXPECT_EQ(verdict.image->width, 1240) << verdict.reader;  // A4 at 150 dpi
            const std::uint8_t* pixel = verdict.image->At(100, 100);
            EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]) << verdict.reader;
        }
        struct stat info {};
        ASSERT_EQ(::stat(page.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, user_uid_) << page;
    }
    std::size_t scans = 0;
    const std::string chosen =
        "button \"scan\" on brelvinpanel:panel0: codes 110511 from buttons.conf: * scan; "
        "panel resolution \"150\"; panel color \"Gray\"; panel format \"png\"";
    for (const auto& line : Lines(ReceiverLog())) {
        scans += line == "brelvin: " + chosen ? 1u : 0u;
    }
    EXPECT_EQ(scans, 2u) << ReceiverLog();

    // A malformed panel value: refused by the action program, no scan.
    const std::string value = "Gray $(touch " + root_ / "pwned" + ")";
    Control("sensor scan bool 0\nsensor color-led string " + value +
            "\nsensor scan-resolution int 150\npages 2\npresses scan 3\n");
    const bool refused = daemon->WaitForText(
        "brelvin-scanbd-action: refused the event: BRELVIN_PANEL_COLOR is malformed: \"" + value +
            "\"; nothing is scanned",
        30);
    if (!refused) {
        daemon->Signal(SIGTERM);
        const std::string log = daemon->Wait(30).err;
        FAIL() << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Pictures(".png").size(), 4u);
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    EXPECT_TRUE(SpoolIsDrained());

    daemon->Signal(SIGTERM);
    daemon->Wait(30);
    StopReceiver();

    const RunResult uni = RunProgram(package_dir_ + "/brelvin", {"-UNI"}, env_);
    EXPECT_EQ(uni.exit_code, 0) << uni.err;
    EXPECT_FALSE(fs::exists(spool()));
    EXPECT_FALSE(fs::exists(scanbd_dir() + "/scanner.d/brelvin.conf"));
    EXPECT_TRUE(fs::exists(scanbd_dir() + "/scanbd.conf"));
}

// A press of the button finishes the work as a network press does: the
// stack is split at the device's blank separator sheet, and each document
// is named by the button that was pressed.
TEST_F(ButtonPress, APressSplitsTheStackAndNamesEachDocumentByTheButton) {
    if (const std::string why = WhyNoPresses(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(Register().exit_code, 0);
    // 75 dpi grey A4 PDF from the feeder, one document; split at blank sheets.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--settings", "--button", "scan=010211"},
          std::vector<std::string>{"--settings", "--split", "blank", "--name",
                                   "{destination} {pages}p"}}) {
        const RunResult r = RunAsUser(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    const std::string panel = "sensor scan bool 0\npages 4\nblank-pages 2\n";
    Control(panel + "presses scan 0\n");
    auto daemon = StartScanbd();
    ASSERT_TRUE(daemon);
    StartReceiver();
    Control(panel + "presses scan 1\n");
    const bool done =
        WaitFor([&] { return Pictures(".pdf").size() == 2 && SpoolIsDrained(); }, 120s);
    EXPECT_TRUE(done) << ReceiverLog();
    std::vector<std::string> names;
    for (const auto& pdf : Pictures(".pdf")) {
        names.push_back(fs::path(pdf).filename().string());
        EXPECT_EQ(Problems(JudgePdf(pdf, 1, 75)), "") << pdf;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"scan 1p.pdf", "scan 2p.pdf"})) << ReceiverLog();
    daemon->Signal(SIGTERM);
    daemon->Wait(30);
    StopReceiver();
}

// The button's receiver runs without a display, as the user's service
// manager starts it; the desktop has put its display into the manager's
// environment, and a press's progress window shows on it, and its notice
// in the desktop's notification server.
TEST_F(ButtonPress, APressShowsItsWindowOnTheDesktopOfTheUser) {
    if (const std::string why = WhyNoPresses(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (!Installed("Xvfb") || !Installed("xwininfo")) {
        GTEST_SKIP() << "Xvfb and xwininfo are not installed (scripts/install-deps.sh --tests)";
    }
    PrivateDesktop desktop(root_ / "desktop", user_uid_);
    ASSERT_TRUE(desktop.Ready());
    const std::string display = desktop.StartDisplay();
    ASSERT_FALSE(display.empty());
    ASSERT_TRUE(desktop.StartNotificationServer("Open"));
    ASSERT_TRUE(desktop.StartRecordingNotifications());
    desktop.SetManagerEnvironment(
        {"DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + desktop.bus_address()});
    user_env_["DBUS_SESSION_BUS_ADDRESS"] = desktop.bus_address();
    AllowXkbStringCopies(user_env_);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        user_env_.erase(name);
    }
    ASSERT_EQ(Register().exit_code, 0);
    // 75 dpi grey A4 JPG from the feeder.
    ASSERT_EQ(RunAsUser({"--settings", "--button", "scan=010111"}).exit_code, 0);
    const std::string panel = "sensor scan bool 0\npages 3\npage-delay-ms 1500\n";
    Control(panel + "presses scan 0\n");
    auto daemon = StartScanbd();
    ASSERT_TRUE(daemon);
    StartReceiver();
    Control(panel + "presses scan 1\n");
    std::vector<std::string> seen;
    EXPECT_TRUE(desktop.WaitForProgressWindow(60s, &seen))
        << testing::PrintToString(seen) << ReceiverLog();
    EXPECT_TRUE(WaitFor([&] { return Pictures(".jpg").size() == 3 && SpoolIsDrained(); }, 120s))
        << ReceiverLog();
    // Its end is noticed on the same desktop, named by the button.
    EXPECT_TRUE(WaitFor(
        [&] {
            return desktop.NotificationRecord().find("string \"scan: 3 pages\"") !=
                   std::string::npos;
        },
        30s))
        << desktop.NotificationRecord() << ReceiverLog();
    daemon->Signal(SIGTERM);
    daemon->Wait(30);
    StopReceiver();
}

// A sheet that lies askew on the glass is saved straight when the user
// chose it, as the independent deskew of ImageMagick measures.
TEST_F(ButtonPress, APressTurnsAnAskewSheetStraight) {
    if (const std::string why = WhyNoPresses(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(Register().exit_code, 0);
    // 300 dpi grey A4 JPG from the glass, straightened.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--settings", "--button", "scan=210110"},
          std::vector<std::string>{"--settings", "--straighten", "yes"}}) {
        ASSERT_EQ(RunAsUser(args).exit_code, 0);
    }
    const std::string panel = "sensor scan bool 0\nprinted-pages 1\nprinted-skew 3\n";
    Control(panel + "presses scan 0\n");
    auto daemon = StartScanbd();
    ASSERT_TRUE(daemon);
    StartReceiver();
    Control(panel + "presses scan 1\n");
    EXPECT_TRUE(WaitFor([&] { return Pictures(".jpg").size() == 1 && SpoolIsDrained(); }, 120s))
        << ReceiverLog();
    daemon->Signal(SIGTERM);
    daemon->Wait(30);
    StopReceiver();
    ASSERT_EQ(Pictures(".jpg").size(), 1u) << ReceiverLog();
    EXPECT_LT(std::fabs(DeskewAngle(Pictures(".jpg")[0])), 0.3) << ReceiverLog();
}

TEST_F(ButtonPress, RegistrationWithoutTheRightsSaysSoAndFails) {
    // As root the tests try it as "nobody"; otherwise the places are made
    // read-only for the user.
    const std::string program = package_dir_ + "/brelvin";
    const auto without_rights = [&](const std::string& mode, const std::string& locked) {
        if (as_root_) {
            return RunProgram("/usr/bin/setpriv",
                              {"--reuid=65534", "--regid=65534", "--clear-groups", program, mode},
                              env_);
        }
        ::chmod(locked.c_str(), 0555);
        const RunResult r = RunProgram(program, {mode}, env_);
        ::chmod(locked.c_str(), 0755);
        return r;
    };
    MakeDirs(etc());
    RunResult r = without_rights("-INS", etc());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("needs root: sudo brelvin -INS"), std::string::npos) << r.err;
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"Brelvin:ins out"})) << r.err;
    EXPECT_FALSE(fs::exists(scanbd_dir() + "/scanner.d/brelvin.conf"));

    r = Run({"-INS"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(scanbd_dir() + "/scanner.d/brelvin.conf"));
    r = without_rights("-UNI", etc() + "/brelvin-sti");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("needs root: sudo brelvin -UNI"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(scanbd_dir() + "/scanner.d/brelvin.conf"));

    r = Run({"-UNI"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(scanbd_dir() + "/scanner.d/brelvin.conf"));
    EXPECT_FALSE(fs::exists(etc() + "/brelvin-sti"));  // nothing is left of the store
}

TEST_F(ButtonPress, TheButtonsCodesAreSetListedAndChecked) {
    MakeDirs(home());
    RunResult r = Run({"--settings", "--button", "scan=220211", "--device", "fujitsu:fi-7160:1",
                       "--button", "scan.2=120201"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(ContainsInOrder(Lines(r.out),
                                {"button: scan=220211", "button: fujitsu:fi-7160:1 scan.2=120201"}))
        << r.out;
    const std::vector<std::vector<std::string>> refused = {
        {"--button", "scan=22021x"},
        {"--button", "sc an=220211"},
        {"--button", "scan"},
        {"--device", "bad;name", "--button", "scan=220211"},
    };
    for (const auto& args : refused) {
        auto all = args;
        all.insert(all.begin(), "--settings");
        r = Run(all);
        EXPECT_EQ(r.exit_code, 1) << args[1];
        EXPECT_NE(r.err.find("Try 'brelvin --help'"), std::string::npos) << r.err;
    }
    r = Run({"--settings", "--button", "scan="});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(ContainsInOrder(Lines(r.out), {"button: fujitsu:fi-7160:1 scan.2=120201"}));
    EXPECT_EQ(r.out.find("button: scan="), std::string::npos) << r.out;
}

}  // namespace
}  // namespace brelvin::test
