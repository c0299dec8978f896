// The device's button end to end: a copy of the package whose action
// program finds the private places, scanbd's configuration in a private
// tree, the panel backend of the tests, and the registered user ("nobody"
// when the tests run as root, else the developer) with places of their own.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace brelvin::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

class ButtonFixture : public E2eFixture {
  protected:
    ButtonFixture() {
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

    ~ButtonFixture() override { StopReceiver(); }

    std::string scanbd_dir() const { return root_ / "scanbd"; }
    std::string spool() const { return root_ / "spool/" + user_; }

    // No press waits or runs: the spool holds nothing but the receiver's
    // (empty) folder of claimed events.
    bool SpoolIsDrained() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(spool(), ec)) {
            if (entry.path().filename() != ".claimed" || !fs::is_empty(entry.path(), ec)) {
                return false;
            }
        }
        return !ec;
    }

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

}  // namespace brelvin::test
