// Which push codes a press scans with: the configured entry that fits best,
// then the panel's choices that the device reported.
#include "button/button_codes.h"

#include <gtest/gtest.h>

#include "button/panel_choices.h"

namespace brelvin::button {
namespace {

TEST(ButtonCodes, CheckRefusesWhatTheDecoderWouldNotTake) {
    EXPECT_FALSE(CheckCodes("220211"));
    EXPECT_FALSE(CheckCodes("22I2501"));  // paper 25, feeder 5, mode byte
    const char* bad[] = {"",       "22021",  "22021100", "520211", "230211",  "220611",
                         "220241", "220212", "22J211",   "220 11", "2202111x"};
    for (const char* codes : bad) {
        EXPECT_TRUE(CheckCodes(codes)) << codes;
    }
}

TEST(ButtonCodes, TheBestFittingEntryWins) {
    const ButtonCodes configured = ParseButtonCodes(
        "# comment\n"
        "*\tscan\t220211\n"
        "*\tscan.2\t120201\n"
        "fujitsu:fi-7160:1\tscan\t320100\n"
        "fujitsu:fi-7160:1\tscan.3\t010000\n"
        "*\temail\t9\n"       // malformed codes: skipped
        "*\tsc an\t220211\n"  // malformed button: skipped
        "no tabs here\n");
    EXPECT_EQ(configured.size(), 4u);
    const struct {
        const char* device;
        const char* button;
        const char* knob;
        const char* codes;
    } cases[] = {
        {"fujitsu:fi-7160:1", "scan", "3", "010000"},  // device, knob
        {"fujitsu:fi-7160:1", "scan", "2", "320100"},  // device before all devices
        {"pixma:04A91912", "scan", "2", "120201"},     // all devices, knob
        {"pixma:04A91912", "scan", "", "220211"},      // all devices
        {"pixma:04A91912", "email", "", "120201"},     // default of the button
        {"pixma:04A91912", "pdf", "", "220201"},
        {"pixma:04A91912", "button-9", "1", "220100"},  // unknown button: as scan
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodesForPress(configured, c.device, c.button, c.knob).codes, c.codes)
            << c.device << " " << c.button << " " << c.knob;
    }
    // What is written reads back the same.
    EXPECT_EQ(ParseButtonCodes(FormatButtonCodes(configured)), configured);
}

TEST(PanelChoices, KnownChoicesReplaceTheirFieldOthersKeepIt) {
    const struct {
        std::map<std::string, std::string> panel;
        const char* codes;
    } cases[] = {
        {{}, "220211"},
        {{{"resolution", "150"}}, "120211"},
        {{{"resolution", "200"}, {"color", "Lineart"}}, "400211"},
        {{{"color", "GRAY"}, {"paper", "Letter"}, {"format", "png"}}, "215511"},
        {{{"paper", "A3"}, {"format", "OFD"}}, "22=411"},
        {{{"source", "0"}}, "220201"},  // nothing in the feeder
        {{{"source", "Flatbed"}}, "220201"},
        {{{"source", "ADF"}, {"format", "tiff"}}, "220011"},
        {{{"resolution", "0"}}, "220211"},  // not a choice: as configured
        {{{"resolution", "1200"}, {"color", "infrared"}}, "220211"},
    };
    for (const auto& c : cases) {
        const PanelOutcome outcome = ApplyPanelChoices("220211", c.panel);
        EXPECT_EQ(outcome.codes, c.codes);
        EXPECT_EQ(outcome.notes.size(), c.panel.size());
    }
    const PanelOutcome unknown = ApplyPanelChoices("220211", {{"resolution", "1200"}});
    EXPECT_NE(unknown.notes[0].find("not a choice Brelvin knows"), std::string::npos);
}

}  // namespace
}  // namespace brelvin::button
