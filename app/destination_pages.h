// A set of push codes' page choices as the scanners window shows them
// (scan/scanners_port.h), read from the document choices file, and the
// --settings words that make the window's choices theirs.
#pragma once

#include <string>
#include <vector>

#include "config/document_choices.h"
#include "scan/scanners_port.h"

namespace brelvin {

// What the scans with `codes` get: the code set's own choices, else those
// for all scans; the folder is then `settings_folder`.
ScannersServices::PageChoices ReadPageChoices(const DocumentChoicesFile& file,
                                              const std::string& settings_folder,
                                              const std::string& codes);

// The words for --settings that give the scans with `codes` the choices
// `chosen`: "--codes CODES" and one option each for a choice that differs
// from the one for all scans, or that the code set chose for itself and
// now gives back ("default"). A choice the same as for all scans stays
// theirs, so that a later change for all scans reaches it. Empty when
// nothing changes.
std::vector<std::string> PageChoiceWords(const DocumentChoicesFile& file,
                                         const std::string& settings_folder,
                                         const std::string& codes,
                                         const ScannersServices::PageChoices& chosen);

}  // namespace brelvin
