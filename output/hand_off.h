// What becomes of a job's saved files once they are saved, as the code
// set's "then" choice says:
//
//   consume:DIR   each file appears in DIR whole or not at all, for a
//                 watcher there (a document manager's consume folder, a
//                 sync client): it is made under a hidden name in DIR (a
//                 link in the same file system, else a copy, flushed to
//                 disk) and renamed to its own name, never over a file
//                 that is there ("name-2.ext" then)
//   run:PROGRAM   PROGRAM runs with the saved paths as its arguments, no
//                 shell, nothing on its standard input, at most
//                 kHandOffTime; its exit status and standard error go to
//                 the log
//
// The saved files stay where they are whatever happens.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace brelvin {

inline constexpr std::chrono::seconds kHandOffTime{120};

struct HandOffOutcome {
    bool ok = true;
    // What happened, for the user when it failed: one line.
    std::string message;
    // consume: where each file now also is.
    std::vector<std::string> handed;
};

// Hands `files` on as `then` says; nothing to do for an empty `then`.
HandOffOutcome HandOff(const std::string& then, const std::vector<std::string>& files);

// consume: `file` into `folder` as above; the path it took, or empty and
// `error` set (an errno value).
std::string ConsumeInto(const std::string& folder, const std::string& file, int* error);

}  // namespace brelvin
