/*
 * Checks how the argument list, program name included, selects what the program does, and how that
 * list is written out as one line of text. Anything not recognised falls back to the settings
 * dialog.
 */
#include "app/run_mode.h"

#include <gtest/gtest.h>

namespace brelvin {
namespace {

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
    };
    for (const auto& c : cases) {
        // Case is ignored throughout, but the matching differs: -INS must match whole, so -INSTALL
        // fails, /StiDevice needs only its prefix, and -PUSH_PARAM needs exactly four arguments in
        // total.
        EXPECT_EQ(ChooseRunMode(c.args), c.mode) << FormatCommandLine(c.args);
    }
}

TEST(RunMode, CommandLineQuotesArgumentsWithBlanks) {
    // An empty argument is written as a quoted pair, otherwise it would vanish from the line.
    EXPECT_EQ(FormatCommandLine({"/opt/b/brelvin", "-PUSH_PARAM", "my scanner", ""}),
              "/opt/b/brelvin -PUSH_PARAM \"my scanner\" \"\"");
}

}  // namespace
}  // namespace brelvin
