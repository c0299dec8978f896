// What becomes of the scanned pages beyond the scan, chosen by the user
// ("brelvin --settings --skip-blank yes|no --ocr LANGS|auto|off ...", one
// row each in AllPageChoices()) and kept in "documents.conf" beside the
// settings record, as an ini file:
//
//   [Pages]
//   SkipBlank=yes
//   Upright=yes
//   Ocr=deu+eng
//
// A missing file, section or key keeps the default, so that every file
// stays as it was until the user chooses otherwise.
//
// Scans made with one set of push codes (a button's, a network destination
// profile's, a -PUSH_PARAM command's) may have choices of their own
// ("brelvin --settings --codes 220211 --ocr deu+eng --folder ~/Invoices"),
// in a section named for the codes; what it leaves out follows [Pages]:
//
//   [Codes 220211]
//   Ocr=deu+eng
//   Folder=/home/me/Invoices
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brelvin {

inline constexpr std::string_view kOcrOff = "off";
inline constexpr std::string_view kOcrAuto = "auto";

// Whether `value` is an OCR choice: off, auto, or a list of language codes
// (letters, digits and "_", joined by "+").
[[nodiscard]] bool IsOcrChoice(std::string_view value);

// Where a PDF or OFD job's stack is split into documents of their own.
struct SplitChoice {
    enum class At {
        kNever,
        kBlankSheet,  // a sheet blank on every side scanned
        kCodedSheet,  // a sheet bearing a QR code or barcode
    };
    At at = At::kNever;
    // With kCodedSheet: only a code whose text begins with this marks a
    // separator (empty: any code), so that an invoice's payment code is
    // not taken for one.
    std::string code_prefix;

    bool operator==(const SplitChoice&) const = default;
};

// "off", "blank", "code" or "code:PREFIX"; nullopt for anything else.
[[nodiscard]] std::optional<SplitChoice> ParseSplitChoice(std::string_view value);
[[nodiscard]] std::string ShowSplitChoice(const SplitChoice& split);

// When the desktop hears that a job ended.
enum class NotifyChoice {
    kBackground,  // jobs a press on a device started (nobody watches them)
    kAlways,      // every job
    kNever,
};

struct DocumentChoices {
    bool skip_blank = false;  // blank pages are left out (imaging/blank_page.h)
    bool upright = false;     // turned pages are turned upright (ocr/page_orientation.h)
    // The text of PDF and OFD pages is recognised: "off", "auto" (the
    // interface language and English) or Tesseract's language codes joined
    // by "+" ("deu+eng").
    std::string ocr = std::string(kOcrOff);
    std::string folder;  // absolute; empty: the settings' folder
    // A name template (config/name_template.h); empty ("off"): img-… names.
    std::string name;
    // What is done with the saved files: empty ("off": nothing),
    // "consume:DIR" (each appears whole in DIR) or "run:PROGRAM" (run with
    // the paths); DIR and PROGRAM absolute.
    std::string then;
    SplitChoice split;
    bool straighten = false;  // pages fed askew are turned straight (ocr/page_skew.h)
    // Documents keep black-and-white pages as CCITT Group 4 and grey pages
    // as one-component JPEG.
    bool compact = false;
    NotifyChoice notify = NotifyChoice::kBackground;
};

inline constexpr std::string_view kDocumentChoicesFileName = "documents.conf";

// One page choice: how --settings names it, how the file keeps it, what it
// takes, and how a checked value is read into the choices and shown.
struct PageChoice {
    std::string_view option;  // "skip-blank": "--skip-blank" and the listing's label
    std::string_view key;     // "SkipBlank" in the file
    std::string_view takes;   // for messages: "yes or no"
    // Why the value cannot be used (nullopt when it can).
    std::optional<std::string> (*check)(std::string_view value);
    void (*set)(DocumentChoices& choices, std::string_view value);
    std::string (*show)(const DocumentChoices& choices);
    // [Pages] and the --settings listing always name it (the first choices
    // did, and files and scripts keep that); the others only when not at
    // their default.
    bool always_written = false;
};

// In the order --settings lists them.
std::span<const PageChoice> AllPageChoices();
const PageChoice* FindPageChoice(std::string_view option);

// What one set of push codes chooses differently, by the choice's key, as
// written (each value passed its check); what is missing follows [Pages].
using ChoiceOverrides = std::map<std::string_view, std::string>;

// Whether `codes` can name a set of push codes: 6 or 7 digits.
[[nodiscard]] bool IsCodeSetName(std::string_view codes);

struct DocumentChoicesFile {
    DocumentChoices all;                              // [Pages]
    std::map<std::string, ChoiceOverrides> by_codes;  // [Codes <codes>]
    // The choices of a scan with `codes` (the push codes' digits).
    DocumentChoices For(std::string_view codes) const;
};

// A value that fails its choice's check keeps the default; a section whose
// codes are not IsCodeSetName is left out.
DocumentChoicesFile ParseDocumentChoicesFile(std::string_view text);
std::string FormatDocumentChoicesFile(const DocumentChoicesFile& file);

// [Pages] alone.
DocumentChoices ParseDocumentChoices(std::string_view text);
std::string FormatDocumentChoices(const DocumentChoices& choices);

}  // namespace brelvin
