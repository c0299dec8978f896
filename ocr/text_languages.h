// Which languages text recognition reads, as the user names them: a list of
// Tesseract's language codes ("eng", "deu+eng", "chi_sim"), each read from
// its own data file, which Debian ships in a package of its own. Plain text
// work, so that the settings and the program check a choice without loading
// the recognition library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brelvin {

// Whether `languages` is a list Tesseract takes: codes of letters, digits
// and "_" ("eng", "chi_sim"), joined by "+".
[[nodiscard]] bool IsValidLanguageList(std::string_view languages);

// The codes of a valid list, in its order.
std::vector<std::string> LanguageCodes(std::string_view languages);

// The Debian package that holds a language's data: "tesseract-ocr-" and the
// code in lower case with "-" for "_" (chi_sim: tesseract-ocr-chi-sim).
std::string LanguagePackage(std::string_view code);

// Where Tesseract's language data is: $TESSDATA_PREFIX, else Debian's.
std::string TessdataFolder();

// Whether the data for one language code is in `folder`.
[[nodiscard]] bool LanguageInstalled(const std::string& folder, std::string_view code);

// The languages whose data is in `folder`, by code, sorted; the page
// orientation data ("osd") and the equations' ("equ") are no languages.
std::vector<std::string> InstalledLanguages(const std::string& folder);

// The list "--ocr auto" stands for under an interface language (its code, as
// config/language.h names them: "de", "zhcn", "enus"): that language, then
// English, which letters in every language quote ("deu+eng"); English alone
// for English and for codes without a Tesseract language.
std::string AutoLanguages(std::string_view interface_code);

}  // namespace brelvin
