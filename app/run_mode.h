// The run mode a command line asks for, from one table of command words
// that the dispatcher and the help text both read: a new mode is one row.
//
// Mode words match without regard to case; anything else (including
// "-PUSH_PARAM" without exactly two more arguments) opens the settings
// dialog. The options after a mode word (--folder, --codes, ...) are
// matched as written.
#pragma once

#include <span>
#include <string>
#include <string_view>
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
    kSettingsCommand,
    kButtonEvents,
    kNetworkScanners,
    kScannersWindow,
    kCheckNetworkScanner,
};

// One form of the command line. Several rows may share a word: the first
// one decides the mode and its arguments, the others only add their lines
// to the help.
struct CommandWord {
    std::string_view word;  // in upper case; empty: no word (the dialog)
    RunMode mode;
    bool prefix = false;      // the argument only starts with the word (/StiDevice:NAME)
    int least_arguments = 0;  // after the word
    int most_arguments = 0;   // after the word; -1: any number
    // As the help shows the form; empty: not shown (a word that another
    // row's synopsis already names). Continuation lines start with blanks.
    std::string_view synopsis;
    std::string_view meaning;  // the help's words, lines separated by '\n'
};

// In the order of the help text; matched in this order.
std::span<const CommandWord> CommandWords();

// `args` includes the program name as its first element.
RunMode ChooseRunMode(const std::vector<std::string>& args);

// The command line as one text, arguments separated by blanks; arguments that
// hold blanks or are empty are quoted.
std::string FormatCommandLine(const std::vector<std::string>& args);

}  // namespace brelvin
