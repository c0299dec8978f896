// The scanners window's devices: those that answered, set up when a spec
// names their address or "auto" is set up, then the specs set up that
// named none of them.
#include <gtest/gtest.h>

#include "app/scanners_services.h"

namespace brelvin {
namespace {

TEST(ScannersServices, AnsweredDevicesThenSpecsThatNamedNone) {
    const std::vector<NetworkDevice> answered = {
        {"192.0.2.7", "http://192.0.2.7/scan", "Lobby", "ACME 5"},
        {"192.0.2.8", "http://192.0.2.8/scan", "Office", "ACME 2"}};
    auto listed = ListNetworkScanners({"192.0.2.8", "192.0.2.9"}, answered);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].spec, "192.0.2.7");
    EXPECT_TRUE(listed[0].answered);
    EXPECT_FALSE(listed[0].set_up);
    EXPECT_EQ(listed[1].name, "Office");
    EXPECT_TRUE(listed[1].set_up);
    EXPECT_EQ(listed[2].spec, "192.0.2.9");
    EXPECT_FALSE(listed[2].answered);
    EXPECT_TRUE(listed[2].set_up);

    listed = ListNetworkScanners({"auto"}, answered);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed[0].set_up && listed[1].set_up);  // "auto" serves every one that answers
    EXPECT_EQ(listed[2].spec, "auto");
    EXPECT_EQ(listed[2].address, "");

    EXPECT_TRUE(ListNetworkScanners({}, {}).empty());
}

TEST(ScannersServices, TheStateFileNamesItsProcess) {
    EXPECT_EQ(ReceiverPid("{\"pid\": 4321, \"started\": \"x\"}"), 4321);
    EXPECT_EQ(ReceiverPid("{\"pid\": -4}"), 0);
    EXPECT_EQ(ReceiverPid("{}"), 0);
    EXPECT_EQ(ReceiverPid(""), 0);
}

// A destination's codes in the window's terms: 300 dpi colour A4, one PDF
// from the feeder, and codes whose digits name nothing.
TEST(ScannersServices, ADestinationsCodesReadOut) {
    struct Case {
        const char* codes;
        int dpi;
        int colour;
        const char* paper;
        const char* file_type;
        int source;
        bool one_file;
    };
    const Case cases[] = {
        {"220211", 300, 2, "A4", "PDF", 1, true},
        {"111100", 150, 1, "A5", "JPG", 0, false},
        {"00D020", 75, 0, "JIS B6", "TIFF", 2, false},
        {"328500", 600, 2, "216 x 330 mm", "PNG", 0, false},
        {"99Z9", 0, -1, "", "", -1, false},
        {"", 0, -1, "", "", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes);
        const auto d = ReadDestination("Mail", c.codes, ModelFlags{});
        EXPECT_EQ(d.name, "Mail");
        EXPECT_EQ(d.dpi, c.dpi);
        EXPECT_EQ(d.colour, c.colour);
        EXPECT_EQ(d.paper, c.paper);
        EXPECT_EQ(d.file_type, c.file_type);
        EXPECT_EQ(d.source, c.source);
        EXPECT_EQ(d.one_file, c.one_file);
    }
}

// The window's choices become codes that read out as the same choices; a
// choice that names no code gives none.
TEST(ScannersServices, ChoicesBecomeCodesThatReadBackAlike) {
    ConfiguredScannersServices services;
    const std::vector<int> dpis = services.Resolutions();
    EXPECT_EQ(dpis, (std::vector<int>{75, 150, 200, 300, 600}));
    const auto papers = services.Papers();
    ASSERT_FALSE(papers.empty());
    EXPECT_EQ(papers.front().name, "A4");
    for (const int dpi : dpis) {
        for (const char* type : {"PDF", "JPG", "TIFF", "PNG", "OFD"}) {
            for (const auto& paper : papers) {
                const ScannersServices::Destination chosen{"x",        "",   dpi, 1,
                                                           paper.name, type, 2,   true};
                const std::string codes = services.CodesOf(chosen, paper.code);
                ASSERT_EQ(codes.size(), 6u);
                const auto back = ReadDestination("x", codes, ModelFlags{});
                EXPECT_EQ(back.dpi, dpi);
                EXPECT_EQ(back.colour, 1);
                EXPECT_EQ(back.paper, paper.name);
                EXPECT_EQ(back.file_type, type);
                EXPECT_EQ(back.source, 2);
                EXPECT_TRUE(back.one_file);
            }
        }
    }
    EXPECT_EQ(services.CodesOf({"x", "", 123, 1, "A4", "PDF", 1, true}, 0), "");
    EXPECT_EQ(services.CodesOf({"x", "", 300, 1, "A4", "DOCX", 1, true}, 0), "");
    EXPECT_EQ(services.CodesOf({"x", "", 300, 7, "A4", "PDF", 1, true}, 0), "");
}

}  // namespace
}  // namespace brelvin

namespace brelvin {
namespace {

// The scanners of this computer whose buttons scanbd can watch: SANE's,
// without the simulated device, the network scanners, or lines that say
// what could not be listed.
TEST(ScannersServices, LocalScannersAreSanesOwn) {
    const auto scanners = ParseLocalScanners(
        "sim: Brelvin simulated scanner (no hardware; see 'man brelvin')\n"
        "fujitsu:fi-7160:10436: FUJITSU fi-7160 (sheetfed scanner)\n"
        "(SANE could not be started: no SANE devices listed)\n"
        "wsd:http%3A%2F%2F192.0.2.7%2Fscan: Lobby MFP (ACME 5, network scanner)\n"
        "net:localhost:epson2:libusb:001:004: Epson PID 0x0131 (flatbed scanner)\n"
        "no description here\n");
    ASSERT_EQ(scanners.size(), 2u);
    EXPECT_EQ(scanners[0].device, "fujitsu:fi-7160:10436");
    EXPECT_EQ(scanners[0].description, "FUJITSU fi-7160 (sheetfed scanner)");
    EXPECT_EQ(scanners[1].device, "net:localhost:epson2:libusb:001:004");
    EXPECT_TRUE(ParseLocalScanners("").empty());
}

// The buttons set up, then the defaults of the buttons that no entry for
// every device replaces.
TEST(ScannersServices, ButtonsSetUpThenTheDefaults) {
    const button::ButtonCodes stored = {{{"*", "scan"}, "111211"},
                                        {{"fujitsu:fi-7160:10436", "email.2"}, "020201"}};
    const auto buttons = ListButtons(stored, ModelFlags{});
    ASSERT_EQ(buttons.size(), 2u + 5u);
    EXPECT_EQ(buttons[0].device, "");
    EXPECT_EQ(buttons[0].key, "scan");
    EXPECT_TRUE(buttons[0].set_up);
    EXPECT_EQ(buttons[0].scan.dpi, 150);
    EXPECT_EQ(buttons[1].device, "fujitsu:fi-7160:10436");
    for (std::size_t i = 2; i < buttons.size(); ++i) {
        EXPECT_FALSE(buttons[i].set_up);
        EXPECT_NE(buttons[i].key, "scan");
    }
    EXPECT_EQ(buttons[2].key, "start");
    EXPECT_EQ(buttons[2].scan.codes, "220100");
}

// A button's change as --settings takes it: --device holds for the
// --button options after it, so every device's come first.
TEST(ScannersServices, AButtonsChangeInSettingsWords) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* old_device;
        const char* old_key;
        const char* device;
        const char* key;
        const char* codes;
        Words words;
    };
    const Case cases[] = {
        {"added for every device", "", "", "", "copy", "220100", {"--button", "copy=220100"}},
        {"added for a device",
         "",
         "",
         "dev",
         "scan.2",
         "020201",
         {"--device", "dev", "--button", "scan.2=020201"}},
        {"changed in place",
         "dev",
         "scan",
         "dev",
         "scan",
         "120201",
         {"--device", "dev", "--button", "scan=120201"}},
        {"renamed",
         "",
         "scan",
         "",
         "start",
         "120201",
         {"--button", "scan=", "--button", "start=120201"}},
        {"moved to every device",
         "dev",
         "scan",
         "",
         "scan",
         "120201",
         {"--button", "scan=120201", "--device", "dev", "--button", "scan="}},
        {"moved to a device",
         "",
         "scan",
         "dev",
         "scan",
         "120201",
         {"--button", "scan=", "--device", "dev", "--button", "scan=120201"}},
        {"removed", "dev", "scan", "dev", "scan", "", {"--device", "dev", "--button", "scan="}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ButtonWords(c.old_device, c.old_key, c.device, c.key, c.codes), c.words)
            << c.what;
    }
}

}  // namespace
}  // namespace brelvin
