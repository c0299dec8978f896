// The test backend of a multi-function device's panel (tests/sane_fixture),
// as SANE's own clients see it through the dll backend: its sensors follow
// the control file, and its feeder delivers pages through the default
// driver like any SANE scanner's.
#include <gtest/gtest.h>
#include <sane/sane.h>

#include <cstring>
#include <string>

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

}  // namespace
}  // namespace brelvin::test
