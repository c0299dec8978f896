// The test backend of a multi-function device's panel (tests/sane_fixture),
// as SANE's own clients see it through the dll backend: its sensors follow
// the control file, and its feeder delivers pages through the default
// driver like any SANE scanner's.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sane/sane.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "engine_fixture.h"

namespace brelvin::test {
namespace {

class SanePanel : public EngineFixture {
  protected:
    SanePanel()
        : sane_config_("SANE_CONFIG_DIR", dir_ / "sane"),
          library_path_("LD_LIBRARY_PATH", std::string(BRELVIN_TEST_SANE_DIR)),
          control_("BRELVIN_PANEL_CONTROL", dir_ / "panel") {
        MakeDirs(dir_ / "sane");
        WriteFile(dir_ / "sane/dll.conf", "brelvinpanel\n");
        Control(
            "sensor scan bool 0\nsensor function int 3\nsensor color-mode string Gray\n"
            "pages 2\n");
    }

    void Control(const std::string& text) { WriteFile(dir_ / "panel", text); }

    ScopedEnv sane_config_;
    ScopedEnv library_path_;
    ScopedEnv control_;
};

// What a button daemon does: find the sensors among the options and poll.
TEST_F(SanePanel, SensorsFollowTheControlFile) {
    ASSERT_EQ(sane_init(nullptr, nullptr), SANE_STATUS_GOOD);
    const SANE_Device** devices = nullptr;
    ASSERT_EQ(sane_get_devices(&devices, SANE_TRUE), SANE_STATUS_GOOD);
    bool listed = false;
    for (; devices != nullptr && *devices != nullptr; ++devices) {
        listed |= std::strcmp((*devices)->name, "brelvinpanel:panel0") == 0;
    }
    EXPECT_TRUE(listed);
    SANE_Handle handle = nullptr;
    ASSERT_EQ(sane_open("brelvinpanel:panel0", &handle), SANE_STATUS_GOOD);
    const auto find = [&](const char* name) {
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
            if (d == nullptr) {
                return SANE_Int{-1};
            }
            if (d->name != nullptr && std::strcmp(d->name, name) == 0) {
                EXPECT_NE(d->cap & SANE_CAP_HARD_SELECT, 0) << name;
                return i;
            }
        }
    };
    const SANE_Int scan = find("scan");
    const SANE_Int function = find("function");
    const SANE_Int mode = find("color-mode");
    ASSERT_GT(scan, 0);
    ASSERT_GT(function, 0);
    ASSERT_GT(mode, 0);
    SANE_Word pressed = -1;
    ASSERT_EQ(sane_control_option(handle, scan, SANE_ACTION_GET_VALUE, &pressed, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(pressed, 0);
    Control("sensor scan bool 1\nsensor function int 5\nsensor color-mode string Color\n");
    ASSERT_EQ(sane_control_option(handle, scan, SANE_ACTION_GET_VALUE, &pressed, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(pressed, 1);
    SANE_Word knob = 0;
    ASSERT_EQ(sane_control_option(handle, function, SANE_ACTION_GET_VALUE, &knob, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(knob, 5);
    char text[64] = {};
    ASSERT_EQ(sane_control_option(handle, mode, SANE_ACTION_GET_VALUE, text, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_STREQ(text, "Color");
    // A sensor cannot be set from the computer.
    EXPECT_NE(sane_control_option(handle, scan, SANE_ACTION_SET_VALUE, &pressed, nullptr),
              SANE_STATUS_GOOD);
    sane_close(handle);
    sane_exit();
}

TEST_F(SanePanel, TheFeederDeliversItsPagesThroughTheDefaultDriver) {
    for (const std::int32_t color : {0, 1, 2}) {
        SCOPED_TRACE(color);
        callback_.pages.clear();
        Prepare("sim");
        std::strcpy(request_.szDevicePath, "brelvinpanel:panel0");
        request_.scanParams.nColor = color;
        request_.scanParams.nSource = 1;     // the feeder
        request_.scanParams.nWidth = 4724;   // 100 mm
        request_.scanParams.nHeight = 2362;  // 50 mm
        RunJob();
        EXPECT_EQ(callback_.pages.size(), 2u);
        EXPECT_TRUE(ui_.Errors().empty());
    }
}

// What a button daemon makes of the panel: scanbd, started from a private
// configuration, polls the button and on a press runs its action with the
// device, the action and the panel's values in the environment.
TEST_F(SanePanel, ScanbdRunsItsActionWhenTheButtonIsPressed) {
    const std::string scanbd = "/usr/sbin/scanbd";
    if (::access(scanbd.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "scanbd is not installed (scripts/install-deps.sh installs it)";
    }
    const passwd* user = ::getpwuid(::geteuid());
    const group* group = ::getgrgid(::getegid());
    ASSERT_NE(user, nullptr);
    ASSERT_NE(group, nullptr);
    WriteFile(dir_ / "action.sh", "#!/bin/sh\nenv | grep -E '^(SCANBD|PANEL)_' | sort > " +
                                      dir_ / "action.env.part" + "\nmv " +
                                      dir_ / "action.env.part" + " " + dir_ / "action.env\n");
    std::filesystem::permissions(dir_ / "action.sh", std::filesystem::perms::owner_all);
    WriteFile(
        dir_ / "scanbd.conf",
        "global {\n"
        "  debug = true\n  debug-level = 7\n"
        "  user = " +
            std::string(user->pw_name) + "\n  group = " + group->gr_name +
            "\n"
            "  saned = \"/usr/sbin/saned\"\n  saned_opt = {}\n"
            "  saned_env = { \"SANE_CONFIG_DIR=" +
            dir_ / "sane" +
            "\" }\n"
            "  scriptdir = " +
            dir_.path() +
            "\n  timeout = 100\n"
            "  pidfile = \"" +
            dir_ / "scanbd.pid" +
            "\"\n"
            "  environment {\n    device = \"SCANBD_DEVICE\"\n    action = \"SCANBD_ACTION\"\n  }\n"
            "  function knob {\n    filter = \"^function$\"\n    desc = \"knob\"\n"
            "    env = \"PANEL_FUNCTION\"\n  }\n"
            "  function mode {\n    filter = \"^color-mode$\"\n    desc = \"mode\"\n"
            "    env = \"PANEL_COLOR_MODE\"\n  }\n"
            "  multiple_actions = true\n"
            "  action scan {\n    filter = \"^scan$\"\n"
            "    numerical-trigger {\n      from-value = 0\n      to-value = 1\n    }\n"
            "    desc = \"Scan\"\n    script = \"action.sh\"\n  }\n"
            "}\n");
    // scanbd logs on standard output, each line after its own name; the
    // test follows standard error.
    RunningProgram daemon("/bin/sh",
                          {"-c", "exec scanbd -f -d7 -c \"$0\" 1>&2", dir_ / "scanbd.conf"},
                          {{"SANE_CONFIG_DIR", dir_ / "sane"},
                           {"LD_LIBRARY_PATH", std::string(BRELVIN_TEST_SANE_DIR) + "/plain"},
                           {"BRELVIN_PANEL_CONTROL", dir_ / "panel"},
                           {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}});
    if (!daemon.WaitForLine("scanbd: Start the polling for device brelvinpanel:panel0", 30)) {
        daemon.Signal(SIGTERM);
        FAIL() << "scanbd did not poll the panel:\n" << daemon.Wait(10).err.substr(0, 4000);
    }
    Control("sensor scan bool 1\nsensor function int 5\nsensor color-mode string Color\n");
    const std::string env_file = dir_ / "action.env";
    for (int waited = 0; waited < 100 && !std::filesystem::exists(env_file); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    daemon.Signal(SIGTERM);
    const RunResult ended = daemon.Wait(30);
    ASSERT_TRUE(std::filesystem::exists(env_file)) << ended.err.substr(0, 4000);
    EXPECT_EQ(
        Lines(ReadFile(env_file)),
        (std::vector<std::string>{"PANEL_COLOR_MODE=Color", "PANEL_FUNCTION=5",
                                  "SCANBD_ACTION=scan", "SCANBD_DEVICE=brelvinpanel:panel0"}));
}

}  // namespace
}  // namespace brelvin::test
