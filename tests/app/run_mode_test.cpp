/*
 * Checks how the command line selects what the program does, and that the help text keeps up with
 * it. Argument lists, program name first, go through ChooseRunMode, which falls back to the
 * settings dialog for a word it does not know or a wrong number of arguments. The help is then
 * searched for the words of the CommandWords table, so table and help have to change together.
 * FormatCommandLine labels failed cases and has its own test for quoting.
 */
#include "app/run_mode.h"

#include "app/usage.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace brelvin {
namespace {

// Words match whole and in any case, except /StiDevice, which matches as a prefix: "/stidevicexyz"
// is taken, "/STIDEVIC", one letter short, is not. Argument counts differ by word: -INS ignores
// extras, while -PUSH_PARAM needs exactly two after it, so one or three open the dialog.
TEST(RunMode, ChosenFromTheFirstArgument) {
    const struct {
        std::vector<std::string> args;
        RunMode mode;
    } cases[] = {
        {{"brelvin"}, RunMode::kSettingsDialog},
        {{"brelvin", "-INS"}, RunMode::kInstall},
        {{"brelvin", "-ins", "ignored", "too"}, RunMode::kInstall},
        {{"brelvin", "-Uni"}, RunMode::kUninstall},
        {{"brelvin", "/StiDevice:scanner0"}, RunMode::kStiEventScan},
        {{"brelvin", "/stidevicexyz"}, RunMode::kStiEventScan},
        {{"brelvin", "/STIDEVIC"}, RunMode::kSettingsDialog},
        {{"brelvin", "-PUSH_PARAM", "dev", "210110"}, RunMode::kPushParamScan},
        {{"brelvin", "-push_param", "dev", "210110"}, RunMode::kPushParamScan},
        {{"brelvin", "-PUSH_PARAM", "dev"}, RunMode::kSettingsDialog},
        {{"brelvin", "-PUSH_PARAM", "dev", "210110", "x"}, RunMode::kSettingsDialog},
        {{"brelvin", "/RESTART"}, RunMode::kSettingsDialog},
        {{"brelvin", "-INSTALL"}, RunMode::kSettingsDialog},
        {{"brelvin", ""}, RunMode::kSettingsDialog},
        // Every mode word in any case, with the arguments it takes.
        {{"brelvin", "--SETTINGS"}, RunMode::kSettingsCommand},
        {{"brelvin", "--Settings", "--folder", "x"}, RunMode::kSettingsCommand},
        {{"brelvin", "--button-EVENTS"}, RunMode::kButtonEvents},
        {{"brelvin", "--button-events", "x"}, RunMode::kSettingsDialog},
        {{"brelvin", "--Network-Scanners"}, RunMode::kNetworkScanners},
        {{"brelvin", "--scanners"}, RunMode::kScannersWindow},
        {{"brelvin", "--scanners", "x"}, RunMode::kSettingsDialog},
        {{"brelvin", "--CHECK-network-scanner", "auto"}, RunMode::kCheckNetworkScanner},
        {{"brelvin", "--check-network-scanner"}, RunMode::kSettingsDialog},
        {{"brelvin", "--check-network-scanner", "a", "b"}, RunMode::kSettingsDialog},
        {{"brelvin", "--List-Devices"}, RunMode::kListDevices},
        {{"brelvin", "-h"}, RunMode::kHelp},
        {{"brelvin", "--Version"}, RunMode::kVersion},
        {{"brelvin", "--version", "x"}, RunMode::kSettingsDialog},
        {{"brelvin", "--settingsx"}, RunMode::kSettingsDialog},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseRunMode(c.args), c.mode) << FormatCommandLine(c.args);
    }
}

// The help names every mode word of the table, and each form of --settings
// with the options it reads.
TEST(RunMode, TheHelpShowsEveryWordOfTheTable) {
    const std::string help = UsageText();
    for (const CommandWord& row : CommandWords()) {
        // An empty string is found in any text, so searching for such a row would prove nothing.
        if (row.word.empty()) {
            continue;
        }
        // Only the help is converted to upper case; the table's word is searched for as it stands,
        // so it must be stored in upper case to be found.
        std::string shown = platform::AsciiUpper(help);
        EXPECT_NE(shown.find(std::string(row.word)), std::string::npos) << row.word;
    }
    // Unlike the mode words, this list is kept by hand: a new option is checked only once it is
    // added here.
    for (const char* option : {"--folder", "--codes", "--button", "--network-scanner",
                               "--remove-network-scanner", "--destination", "--event-port"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // Meanings stand in one column, never run into the synopsis.
    EXPECT_NE(help.find("  brelvin                            the settings dialog"),
              std::string::npos)
        << help;
    // Meanings start after 37 characters. This synopsis takes 38 with its indent, so its meaning
    // moves to the next line, padded to the same column.
    EXPECT_NE(help.find("  brelvin --settings --event-port PORT\n" + std::string(37, ' ') +
                        "the port the devices' events come to,"),
              std::string::npos)
        << help;
}

TEST(RunMode, CommandLineQuotesArgumentsWithBlanks) {
    // The empty argument is quoted too, as it would otherwise disappear from the line.
    EXPECT_EQ(FormatCommandLine({"/opt/b/brelvin", "-PUSH_PARAM", "my scanner", ""}),
              "/opt/b/brelvin -PUSH_PARAM \"my scanner\" \"\"");
}

}  // namespace
}  // namespace brelvin
