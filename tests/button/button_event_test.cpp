// What the button daemon passes is checked before anything is written: a
// value that could reach a path, a device-path option or a log line as
// something else refuses the whole event.
#include "button/button_event.h"

#include <gtest/gtest.h>

#include <map>

namespace brelvin::button {
namespace {

using Variables = std::map<std::string, std::string>;

EventResult FromVariables(const Variables& variables) {
    return EventFromEnvironment([&](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
}

TEST(ButtonEvent, TakesTheDeviceTheActionTheKnobAndThePanel) {
    const EventResult result = FromVariables({{"SCANBD_DEVICE", "airscan:e0:HP LaserJet MFP"},
                                              {"SCANBD_ACTION", "scan"},
                                              {"SCANBD_FUNCTION", "2"},
                                              {"BRELVIN_PANEL_COLOR", "Gray"},
                                              {"BRELVIN_PANEL_RESOLUTION", "300"},
                                              {"BRELVIN_PANEL_PAPER", ""},  // not reported
                                              {"UNRELATED", "x;y"}});
    ASSERT_TRUE(result.event) << result.error;
    EXPECT_EQ(result.event->device, "airscan:e0:HP LaserJet MFP");
    EXPECT_EQ(result.event->action, "scan");
    EXPECT_EQ(result.event->knob, "2");
    EXPECT_EQ(result.event->panel,
              (std::map<std::string, std::string>{{"color", "Gray"}, {"resolution", "300"}}));

    // The file that carries it reads back as the same event.
    const EventResult read = ParseEventFile(FormatEventFile(*result.event));
    ASSERT_TRUE(read.event) << read.error;
    EXPECT_EQ(read.event->device, result.event->device);
    EXPECT_EQ(read.event->knob, "2");
    EXPECT_EQ(read.event->panel, result.event->panel);
}

TEST(ButtonEvent, MalformedValuesRefuseTheEvent) {
    const Variables good = {{"SCANBD_DEVICE", "brelvinpanel:panel0"}, {"SCANBD_ACTION", "scan"}};
    const struct {
        const char* variable;
        std::string value;
        const char* why;
    } cases[] = {
        {"SCANBD_DEVICE", "epson2:libusb:001:004;source=ADF", "SCANBD_DEVICE is malformed"},
        {"SCANBD_DEVICE", "-rf", "SCANBD_DEVICE is malformed"},
        {"SCANBD_DEVICE", "dev\nDevicePath=sim", "SCANBD_DEVICE is malformed"},
        {"SCANBD_DEVICE", std::string(256, 'a'), "SCANBD_DEVICE is malformed"},
        // The simulated device's options reach files (trace=): never from a press.
        {"SCANBD_DEVICE", "sim:trace=/home/alice/.bashrc", "SCANBD_DEVICE is malformed"},
        {"SCANBD_DEVICE", "sim", "SCANBD_DEVICE is malformed"},
        // A network scanner's path makes the user's program contact its URL.
        {"SCANBD_DEVICE", "wsd:http://203.0.113.9/scan", "SCANBD_DEVICE is malformed"},
        {"SCANBD_DEVICE", "#lab", "SCANBD_DEVICE is malformed"},
        {"SCANBD_ACTION", "scan/../../x", "SCANBD_ACTION is malformed"},
        {"SCANBD_ACTION", "", "SCANBD_ACTION is malformed"},
        {"BRELVIN_PANEL_COLOR", "Gray $(touch /tmp/x)", "BRELVIN_PANEL_COLOR is malformed"},
        {"BRELVIN_PANEL_FORMAT", "pdf\x1b[2J", "BRELVIN_PANEL_FORMAT is malformed"},
        {"BRELVIN_PANEL_KNOB", "1;2", "BRELVIN_PANEL_KNOB is malformed"},
        {"SCANBD_FUNCTION", std::string(33, '1'), "SCANBD_FUNCTION is malformed"},
    };
    for (const auto& c : cases) {
        Variables variables = good;
        variables[c.variable] = c.value;
        const EventResult result = FromVariables(variables);
        EXPECT_FALSE(result.event) << c.variable;
        EXPECT_NE(result.error.find(c.why), std::string::npos) << result.error;
        // The log line shows control characters escaped, never raw.
        EXPECT_EQ(result.error.find('\n'), std::string::npos);
        EXPECT_EQ(result.error.find('\x1b'), std::string::npos);
    }
    EXPECT_NE(FromVariables({{"SCANBD_ACTION", "scan"}}).error.find("SCANBD_DEVICE is not set"),
              std::string::npos);
}

TEST(ButtonEvent, EventFilesThatAreNotOursAreRefused) {
    const char* bad[] = {
        "device=d\naction=scan",                      // cut short
        "device=d\naction=scan\naction=copy\n",       // repeated
        "device=d\naction=scan\nscript=/bin/sh\n",    // unknown key
        "device=d\naction=scan\npanel.owner=root\n",  // unknown choice
        "device=d;x=1\naction=scan\n",                // device-path option
        "device=sim:trace=/tmp/x\naction=scan\n",     // the simulated device
        "device=wsd:http://x/\naction=scan\n",        // a network scanner's URL
        "action=scan\n",                              // no device
        "device=d\naction=scan\npanel.color=a|b\n",   // malformed value
        "garbage\n",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(ParseEventFile(text).event) << text;
    }
}

}  // namespace
}  // namespace brelvin::button
