// Names of the files a push scan leaves in the save folder:
//
//   img-YYMMDDhhmmss-NNN.ext   the first number from 001 to 998 that names
//                              neither a file nor a folder yet
//
// On the KL7743 model, a two-sided JPG or TIFF job from source 2 numbers its
// pages so that sorting by name gives the reading order: fronts 1, 3, 5, ...
// and, after the turnover, the backs (fed last sheet first) 2N, 2N-2, ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/job_fields.h"
#include "platform/local_time.h"

namespace brelvin {

// The extension of a SaveFileType without the dot, or nullopt.
std::optional<std::string> GetFileExtension(std::int32_t file_type);

// The next output path: 1 and `path` set, or -55 when none can be made (the
// folder cannot be written to, the type has no extension, every number of
// this second is taken, or the path is too long). Appends "/" to the job's
// save folder when it lacks one; advances the two-sided counters.
// `odd_page_count` is the number of pages scanned before a manual-duplex
// turnover (0 before one).
std::int32_t GetFilePathForZiviVuro(JobFields& job, std::int32_t odd_page_count,
                                    const platform::LocalTime& now, std::string* path);

// Removes the empty "<yyMMddHHmmss>temp.dat" files that naming leaves in
// `folder` when its process is killed between creating and removing one.
// Returns how many were removed.
int RemoveLeftoverProbeFiles(const std::string& folder);

}  // namespace brelvin
