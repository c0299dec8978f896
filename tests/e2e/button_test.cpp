// The device's button on Linux: "brelvin -INS" sets up scanbd and the user's
// session, scanbd (the real daemon, from a private configuration) polls the
// panel backend of the tests, and a press scans through the action program,
// the user's receiver and the device-event path, as an ordinary user.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "e2e_fixture.h"
#include "independent_readers.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

class ButtonPress : public E2eFixture {
  protected:
    ButtonPress() {
        as_root_ = ::geteuid() == 0;
        const passwd* me = ::getpwuid(::geteuid());
        user_ = as_root_ ? "nobody" : me->pw_name;
        user_uid_ = as_root_ ? kNobody : ::geteuid();
        daemon_user_ = as_root_ ? "saned" : me->pw_name;
        daemon_group_ = as_root_ ? "scanner" : ::getgrgid(::getegid())->gr_name;

        // scanbd hands its scripts only variables of its own, so the copy of
        // the package names the private places in front of the real action
        // program.
        fs::copy(PackageDir(), root_ / "pkg", fs::copy_options::recursive);
        package_dir_ = root_ / "pkg";
        fs::rename(package_dir_ + "/brelvin-scanbd-action", package_dir_ + "/action.real");
        std::string shim = "#!/bin/sh\nexport";
        for (const char* name : {"XDG_CONFIG_DIRS", "BRELVIN_SCANBD_DIR", "BRELVIN_SYSTEMD_DIR",
                                 "BRELVIN_SPOOL_DIR"}) {
            shim += std::string(" ") + name + "='" + env_[name] + "'";
        }
        WriteFile(package_dir_ + "/brelvin-scanbd-action",
                  shim + "\nexec '" + package_dir_ + "/action.real'\n");
        ::chmod((package_dir_ + "/brelvin-scanbd-action").c_str(), 0755);

        MakeDirs(scanbd_dir() + "/scanner.d");
        MakeDirs(root_ / "sane");
        WriteFile(root_ / "sane/dll.conf", "brelvinpanel\n");
        WriteFile(scanbd_dir() + "/scanbd.conf",
                  "global {\n  debug = true\n  debug-level = 7\n  user = " + daemon_user_ +
                      "\n  group = " + daemon_group_ +
                      "\n  saned = \"/usr/sbin/saned\"\n  saned_opt = {}\n  saned_env = {}\n"
                      "  scriptdir = " +
                      scanbd_dir() + "\n  timeout = 100\n  pidfile = \"" + root_ / "scanbd.pid" +
                      "\"\n  environment {\n    device = \"SCANBD_DEVICE\"\n"
                      "    action = \"SCANBD_ACTION\"\n  }\n  multiple_actions = true\n}\n");
        Control("sensor scan bool 0\n");

        // The user's own places: the user's session runs the receiver.
        user_env_ = env_;
        user_env_["XDG_RUNTIME_DIR"] = root_ / "user-run";
        user_env_["TMPDIR"] = root_ / "user-tmp";
        for (const auto& [name, value] : SaneEnvironment(/*plain=*/false)) {
            user_env_[name] = value;
        }
        for (const std::string& dir : {home(), root_ / "user-run", root_ / "user-tmp"}) {
            MakeDirs(dir);
            ::chmod(dir.c_str(), 0700);
            if (as_root_) {
                ::chown(dir.c_str(), kNobody, kNobody);
            }
        }
        WriteFile(root_ / "xdg-open.log", "");
        ::chmod((root_ / "xdg-open.log").c_str(), 0666);
        ::chmod(root_.path().c_str(), 0755);
    }

    ~ButtonPress() override { StopReceiver(); }

    std::string scanbd_dir() const { return root_ / "scanbd"; }
    std::string spool() const { return root_ / "spool/" + user_; }

    std::map<std::string, std::string> SaneEnvironment(bool plain) const {
        return {{"SANE_CONFIG_DIR", root_ / "sane"},
                {"LD_LIBRARY_PATH", std::string(BRELVIN_TEST_SANE_DIR) + (plain ? "/plain" : "")},
                {"BRELVIN_PANEL_CONTROL", root_ / "panel"}};
    }

    void Control(const std::string& text) {
        WriteFile(root_ / "panel.part", text);
        ::chmod((root_ / "panel.part").c_str(), 0644);
        fs::rename(root_ / "panel.part", root_ / "panel");
    }

    // Runs the package's program as the registered user.
    RunResult RunAsUser(const std::vector<std::string>& args, int timeout_seconds = 120) {
        if (!as_root_) {
            return RunProgram(package_dir_ + "/brelvin", args, user_env_, timeout_seconds);
        }
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        package_dir_ + "/brelvin"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("/usr/bin/setpriv", all, user_env_, timeout_seconds);
    }

    // Stands in for the user's service manager: its path unit starts the
    // receiver whenever an event waits in the spool.
    void StartReceiver() {
        receiver_ = std::thread([this] {
            while (!stop_) {
                bool waiting = false;
                std::error_code ec;
                for (const auto& entry : fs::directory_iterator(spool(), ec)) {
                    waiting |= entry.path().extension() == ".event";
                }
                if (waiting) {
                    const RunResult r = RunAsUser({"--button-events"});
                    std::lock_guard<std::mutex> lock(log_mutex_);
                    receiver_log_ += r.err;
                }
                std::this_thread::sleep_for(50ms);
            }
        });
    }
    void StopReceiver() {
        stop_ = true;
        if (receiver_.joinable()) {
            receiver_.join();
        }
    }
    std::string ReceiverLog() {
        std::lock_guard<std::mutex> lock(log_mutex_);
        return receiver_log_;
    }

    std::unique_ptr<RunningProgram> StartScanbd() {
        auto env = SaneEnvironment(/*plain=*/true);
        env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
        // scanbd logs on standard output; the test follows standard error.
        auto daemon = std::make_unique<RunningProgram>(
            "/bin/sh",
            std::vector<std::string>{"-c", "exec scanbd -f -c \"$0\" 1>&2",
                                     scanbd_dir() + "/brelvin-scanbd.conf"},
            env);
        if (!daemon->WaitForLine("scanbd: Start the polling for device brelvinpanel:panel0", 30)) {
            daemon->Signal(SIGTERM);
            ADD_FAILURE() << "scanbd did not poll the panel:\n"
                          << daemon->Wait(10).err.substr(0, 4000);
            return nullptr;
        }
        return daemon;
    }

    std::vector<std::string> Pictures(const std::string& extension) const {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(home() + "/Pictures", ec)) {
            if (entry.path().extension() == extension) {
                files.push_back(entry.path().string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    template <typename Condition>
    static bool WaitFor(Condition condition, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    bool as_root_ = false;
    std::string user_;
    uid_t user_uid_ = 0;
    std::string daemon_user_;
    std::string daemon_group_;
    std::map<std::string, std::string> user_env_;
    std::thread receiver_;
    std::atomic<bool> stop_{false};
    std::mutex log_mutex_;
    std::string receiver_log_;
};

TEST_F(ButtonPress, EachPressScansWithThePanelsChoicesAsTheUser) {
    if (::access("/usr/sbin/scanbd", X_OK) != 0) {
        GTEST_SKIP() << "scanbd is not installed (scripts/install-deps.sh installs it)";
    }
    if (as_root_ && ::getpwnam("saned") == nullptr) {
        GTEST_SKIP() << "no user saned for scanbd to run its actions as";
    }
    auto env = env_;
    if (as_root_) {
        env["SUDO_USER"] = user_;  // as "sudo brelvin -INS" run by that user
    }
    const RunResult ins = RunProgram(package_dir_ + "/brelvin", {"-INS"}, env);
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
        WaitFor([&] { return Pictures(".png").size() == 4 && fs::is_empty(spool()); }, 120s);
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
    EXPECT_TRUE(fs::is_empty(spool()));

    daemon->Signal(SIGTERM);
    daemon->Wait(30);
    StopReceiver();

    const RunResult uni = RunProgram(package_dir_ + "/brelvin", {"-UNI"}, env_);
    EXPECT_EQ(uni.exit_code, 0) << uni.err;
    EXPECT_FALSE(fs::exists(spool()));
    EXPECT_FALSE(fs::exists(scanbd_dir() + "/scanner.d/brelvin.conf"));
    EXPECT_TRUE(fs::exists(scanbd_dir() + "/scanbd.conf"));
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
