// The run mode a command line asks for.
//
//   brelvin                           settings dialog
//   brelvin -INS | -UNI               register / remove the device-event handler
//   brelvin /StiDevice:<name>         push scan started by a device event
//   brelvin -PUSH_PARAM <dev> <codes> push scan started by a launcher
//   brelvin --help | --version        usage or version on standard output
//   brelvin --list-devices            the device paths a scan can name
//
// Mode words match without regard to case; anything else (including
// "-PUSH_PARAM" without exactly two more arguments) opens the settings dialog.
#pragma once

#include <string>
#include <vector>

namespace brelvin {

enum class RunMode {
    kInstall,
    kUninstall,
    kStiEventScan,
    kPushParamScan,
    kSettingsDialog,
    kHelp,
    kVersion,
    kListDevices,
};

// `args` includes the program name as its first element.
RunMode ChooseRunMode(const std::vector<std::string>& args);

// The command line as one text, arguments separated by blanks; arguments that
// hold blanks or are empty are quoted.
std::string FormatCommandLine(const std::vector<std::string>& args);

}  // namespace brelvin
