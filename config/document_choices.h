// What becomes of the scanned pages beyond the scan, chosen once by the user
// ("brelvin --settings --skip-blank yes|no --upright yes|no --ocr LANGS|auto|off")
// and kept in "documents.conf" beside the settings record, as an ini file:
//
//   [Pages]
//   SkipBlank=yes
//   Upright=yes
//   Ocr=deu+eng
//
// A missing file, section or key keeps the default (every choice off), so
// that every file stays as it was until the user chooses otherwise.
//
// Scans made with one set of push codes (a button's, a network destination
// profile's, a -PUSH_PARAM command's) may have choices of their own
// ("brelvin --settings --codes 220211 --ocr deu+eng"), in a section named
// for the codes; what it leaves out follows [Pages]:
//
//   [Codes 220211]
//   Ocr=deu+eng
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brelvin {

inline constexpr std::string_view kOcrOff = "off";
inline constexpr std::string_view kOcrAuto = "auto";

// Whether `value` is an OCR choice: off, auto, or a list of language codes
// (letters, digits and "_", joined by "+").
[[nodiscard]] bool IsOcrChoice(std::string_view value);

struct DocumentChoices {
    bool skip_blank = false;  // blank pages are left out (imaging/blank_page.h)
    bool upright = false;     // turned pages are turned upright (ocr/page_orientation.h)
    // The text of PDF and OFD pages is recognised: "off", "auto" (the
    // interface language and English) or Tesseract's language codes joined
    // by "+" ("deu+eng").
    std::string ocr = std::string(kOcrOff);
};

inline constexpr std::string_view kDocumentChoicesFileName = "documents.conf";

// What one set of push codes chooses differently; unset: as for all scans.
struct ChoiceOverrides {
    std::optional<bool> skip_blank;
    std::optional<bool> upright;
    std::optional<std::string> ocr;
};

// Whether `codes` can name a set of push codes: 6 or 7 digits.
[[nodiscard]] bool IsCodeSetName(std::string_view codes);

struct DocumentChoicesFile {
    DocumentChoices all;                              // [Pages]
    std::map<std::string, ChoiceOverrides> by_codes;  // [Codes <codes>]
    // The choices of a scan with `codes` (the push codes' digits).
    DocumentChoices For(std::string_view codes) const;
};

// A value other than yes or no (case aside), or an OCR value that is not
// IsOcrChoice, keeps the default; a section whose codes are not
// IsCodeSetName is left out.
DocumentChoicesFile ParseDocumentChoicesFile(std::string_view text);
std::string FormatDocumentChoicesFile(const DocumentChoicesFile& file);

// [Pages] alone.
DocumentChoices ParseDocumentChoices(std::string_view text);
std::string FormatDocumentChoices(const DocumentChoices& choices);

}  // namespace brelvin
