// What a push-scan job says and opens at its end: the saved files on
// standard output, how many blank pages were left out, and the file or
// folder opened as the user chose.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "output/job_fields.h"

namespace brelvin {

// One absolute path a line on standard output, for the user at the console
// and for scripts that scan. A path holding a control character, a '"' or
// a '\\' is quoted with C escapes, as git quotes unusual paths, so that
// every line is one path.
void PrintSavedFiles(const std::vector<std::string>& files);

// How many pages were left out as blank, on standard output and as a note
// to the user (nothing when none).
void ReportBlankPagesLeftOut(std::size_t count);

// Lists the job's files and opens what the user chose: the file, when it
// is the only one, and its folder.
void ReportSavedFiles(const JobFields& job);

}  // namespace brelvin
