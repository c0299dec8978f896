#include "app/run_mode.h"

#include "config/product_config.h"
#include "platform/text_encoding.h"

namespace brelvin {
namespace {

constexpr int kAny = -1;

// One form of "--settings" (any arguments after the word) for the help.
constexpr CommandWord SettingsForm(std::string_view synopsis, std::string_view meaning) {
    return {"--SETTINGS", RunMode::kSettingsCommand, false, 0, kAny, synopsis, meaning};
}

constexpr CommandWord kCommandWords[] = {
    {"", RunMode::kSettingsDialog, false, 0, 0, "brelvin", "the settings dialog (needs a display)"},
    SettingsForm("brelvin --settings", "print the save folder and the open choices"),
    SettingsForm(
        "brelvin --settings [--folder DIR] [--open-file yes|no] [--open-folder yes|no]\n"
        "                   [--skip-blank yes|no] [--upright yes|no] [--ocr LANGS|auto|off]",
        "change them without a display (--skip-blank:\n"
        "leave blank pages out; --upright: turn\n"
        "turned pages upright; --ocr: PDF and OFD\n"
        "documents get the text Tesseract reads in\n"
        "LANGS, such as eng or deu+eng; auto: the\n"
        "interface language and English)"),
    SettingsForm("brelvin --settings --codes CODES [--skip-blank yes|no|default]\n"
                 "                   [--upright yes|no|default] [--ocr LANGS|auto|off|default]\n"
                 "                   [--folder DIR|default] [--name TEMPLATE|off|default]\n"
                 "                   [--then consume:DIR|run:PROGRAM|off|default]\n"
                 "                   [--split blank|code|code:PREFIX|off|default]\n"
                 "                   [--straighten yes|no|default] [--compact yes|no|default]\n"
                 "                   [--notify yes|no|background|default]",
                 "the page choices of the scans made with\n"
                 "CODES (a button's, a destination's):\n"
                 "--folder: their own folder; --name: file\n"
                 "names such as \"{date} {first-line}\"\n"
                 "({date:%d.%m.%y}, {time}, {counter},\n"
                 "{destination}, {device}, {user}, {pages},\n"
                 "{text-date}, {code}); --then: each file\n"
                 "also appears whole in DIR, or PROGRAM runs\n"
                 "with the files' paths; --split: a PDF or\n"
                 "OFD stack becomes a document at each blank\n"
                 "or coded separator sheet; --straighten:\n"
                 "pages fed askew are turned straight;\n"
                 "--compact: black-and-white pages as CCITT\n"
                 "Group 4 in PDF and TIFF, grey PDF pages\n"
                 "as one-component JPEG;\n"
                 "--notify: the desktop hears that a scan\n"
                 "ended (background: presses on a device)"),
    SettingsForm("brelvin --settings [--device NAME] --button BUTTON[.KNOB]=CODES",
                 "the codes a device's button scans with\n"
                 "(CODES empty: back to the default)"),
    {"-PUSH_PARAM", RunMode::kPushParamScan, false, 2, 2, "brelvin -PUSH_PARAM DEVICE CODES",
     "scan now with the panel's choices"},
    {"-INS", RunMode::kInstall, false, 0, kAny, "brelvin -INS | -UNI",
     "register or remove Brelvin for the devices'\n"
     "scan events"},
    {"-UNI", RunMode::kUninstall, false, 0, kAny, "", ""},
    {"/STIDEVICE", RunMode::kStiEventScan, true, 0, kAny, "brelvin /StiDevice:NAME",
     "scan for a device event (started for you)"},
    {"--BUTTON-EVENTS", RunMode::kButtonEvents, false, 0, 0, "brelvin --button-events",
     "scan for presses of a device's button\n"
     "(started for you in your session)"},
    SettingsForm(
        "brelvin --settings [--network-scanner ADDRESS|auto]\n"
        "                   [--remove-network-scanner ADDRESS|auto] [--destination NAME=CODES]",
        "the network scanners whose panels show\n"
        "your destinations (CODES empty: removed)"),
    SettingsForm("brelvin --settings --event-port PORT",
                 "the port the devices' events come to,\n"
                 "for a firewall (0: the system chooses)"),
    {"--NETWORK-SCANNERS", RunMode::kNetworkScanners, false, 0, 0, "brelvin --network-scanners",
     "keep your destinations on their panels and\n"
     "scan when one is chosen (your session's\n"
     "user service runs it)"},
    {"--SCANNERS", RunMode::kScannersWindow, false, 0, 0, "brelvin --scanners",
     "the scanners window: whether the network\n"
     "scanners' panels are served, each scanner's\n"
     "state and the last presses (needs a display)"},
    {"--CHECK-NETWORK-SCANNER", RunMode::kCheckNetworkScanner, false, 1, 1,
     "brelvin --check-network-scanner ADDRESS|auto",
     "why a network scanner shows no destinations:\n"
     "each step checked, with what to do"},
    {"--LIST-DEVICES", RunMode::kListDevices, false, 0, 0, "brelvin --list-devices",
     "the devices a scan can name"},
    {"--HELP", RunMode::kHelp, false, 0, 0, "brelvin --help | --version", ""},
    {"-H", RunMode::kHelp, false, 0, 0, "", ""},
    {"--VERSION", RunMode::kVersion, false, 0, 0, "", ""},
};

bool Takes(const CommandWord& row, std::size_t arguments) {
    const auto count = static_cast<int>(arguments);
    return count >= row.least_arguments &&
           (row.most_arguments == kAny || count <= row.most_arguments);
}

}  // namespace

std::span<const CommandWord> CommandWords() {
    return kCommandWords;
}

RunMode ChooseRunMode(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return RunMode::kSettingsDialog;
    }
    // The mode word is upper-cased in a 260-unit buffer before the tests.
    const std::string word =
        platform::AsciiUpper(platform::TruncateToUtf16Units(args[1], kMaxPathUnits - 1));
    for (const CommandWord& row : kCommandWords) {
        if (row.word.empty()) {
            continue;
        }
        const bool named = row.prefix ? word.rfind(row.word, 0) == 0 : word == row.word;
        if (named) {
            // The first row of a word decides; a count it does not take is
            // no mode at all.
            return Takes(row, args.size() - 2) ? row.mode : RunMode::kSettingsDialog;
        }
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
