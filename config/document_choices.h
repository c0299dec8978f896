// What becomes of the scanned pages beyond the scan, chosen once by the user
// ("brelvin --settings --skip-blank yes|no --upright yes|no") and kept in
// "documents.conf" beside the settings record, as an ini file:
//
//   [Pages]
//   SkipBlank=yes
//   Upright=yes
//
// A missing file, section or key keeps the default (every choice off), so
// that every file stays as it was until the user chooses otherwise.
#pragma once

#include <string>
#include <string_view>

namespace brelvin {

struct DocumentChoices {
    bool skip_blank = false;  // blank pages are left out (imaging/blank_page.h)
    bool upright = false;     // upside-down pages are turned (ocr/page_orientation.h)
};

inline constexpr std::string_view kDocumentChoicesFileName = "documents.conf";

// A value other than yes or no (case aside) keeps the default.
DocumentChoices ParseDocumentChoices(std::string_view text);
std::string FormatDocumentChoices(const DocumentChoices& choices);

}  // namespace brelvin
