#include "app/run_mode.h"

#include "config/product_config.h"
#include "platform/text_encoding.h"

namespace brelvin {

RunMode ChooseRunMode(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return RunMode::kSettingsDialog;
    }
    // The mode word is upper-cased in a 260-unit buffer before the tests.
    const std::string word =
        platform::AsciiUpper(platform::TruncateToUtf16Units(args[1], kMaxPathUnits - 1));
    if (word == "-INS") {
        return RunMode::kInstall;
    }
    if (word == "-UNI") {
        return RunMode::kUninstall;
    }
    if (word.rfind("/STIDEVICE", 0) == 0) {
        return RunMode::kStiEventScan;
    }
    if (word == "-PUSH_PARAM" && args.size() == 4) {
        return RunMode::kPushParamScan;
    }
    if (args.size() == 2 && (word == "--HELP" || word == "-H")) {
        return RunMode::kHelp;
    }
    if (args.size() == 2 && word == "--VERSION") {
        return RunMode::kVersion;
    }
    if (args.size() == 2 && word == "--LIST-DEVICES") {
        return RunMode::kListDevices;
    }
    return RunMode::kSettingsDialog;
}

std::string FormatCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty()) {
            line += ' ';
        }
        if (arg.empty() || arg.find_first_of(" \t") != std::string::npos) {
            line += '"' + arg + '"';
        } else {
            line += arg;
        }
    }
    return line;
}

}  // namespace brelvin
