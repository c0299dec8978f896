/*
 * Passes a job's saved files on, either into a folder or to a program. HandOff picks the way by
 * the prefix of its `then` text and calls Consume or Run, which both report through a
 * HandOffOutcome. Consume calls ConsumeInto for one file after another; that makes a hidden file
 * with MakeHidden and gives it its visible name with Publish. This order matters: a watcher must
 * not see the real name before the contents are complete. Errors travel as errno values up to
 * Consume, which turns them into text.
 */
#include "output/hand_off.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/child_process.h"
#include "platform/debug_output.h"
#include "platform/module_path.h"

namespace brelvin {
namespace {

constexpr std::string_view kConsume = "consume:";
constexpr std::string_view kRun = "run:";

// "name.ext" as "name-N.ext".
std::string Numbered(const std::string& name, int number) {
    // The last dot decides, so "a.tar.gz" becomes "a.tar-2.gz". A name whose only dot comes first
    // has no extension here: ".profile" becomes ".profile-2".
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    return stem + "-" + std::to_string(number) + extension;
}

// Copies `from` into the new file `to_fd`, and flushes it.
bool CopyInto(const std::string& from, int to_fd) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
    const int from_fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from_fd < 0) {
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(from_fd, buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        // A write may take fewer bytes than it was given, so the rest is offered again until the
        // whole block is out.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to_fd, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) {
            break;
        }
    }
    // close may change errno, and the caller reports the error of the read or write.
    const int saved = errno;
    ::close(from_fd);
    errno = saved;
    // The flush comes before the caller publishes the name, so that after a crash the visible name
    // does not stand for data that never reached the disk. Its own errno is passed on if it fails.
    return ok && ::fsync(to_fd) == 0;
}

// The hidden name in `folder` holds the file: linked when `file` is on the
// same file system, else copied. False with errno set.
bool MakeHidden(const std::string& file, const std::string& hidden, int folder_fd) {
    if (::linkat(AT_FDCWD, file.c_str(), folder_fd, hidden.c_str(), 0) == 0) {
        return true;
    }
    // These three mean that a link cannot be made here though a copy may work: another file
    // system, one without hard links, or a file with too many links. Anything else is final,
    // including EEXIST, which ConsumeInto answers with another hidden name.
    if (errno != EXDEV && errno != EPERM && errno != EMLINK) {
        return false;
    }
    // O_EXCL keeps the copy from writing into a hidden file that another job is still filling.
    const int fd = ::openat(folder_fd, hidden.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    const bool copied = CopyInto(file, fd);
    const int saved = errno;
    // close is checked too, since some file systems report a failed write only then. The partial
    // copy is removed in either case.
    const bool closed = ::close(fd) == 0;
    if (!copied || !closed) {
        ::unlinkat(folder_fd, hidden.c_str(), 0);
        errno = copied ? EIO : saved;
        return false;
    }
    return true;
}

// Gives the hidden file `name`, or the first free "name-N": never over a
// file that is there (renameat2 with RENAME_NOREPLACE, or a link and an
// unlink where the file system has none).
std::string Publish(int folder_fd, const std::string& hidden, const std::string& name, int* error) {
    // The names tried are "scan.pdf", "scan-2.pdf" and so on up to "scan-999.pdf"; after that the
    // error is EEXIST.
    for (int number = 1; number <= 999; ++number) {
        const std::string candidate = number == 1 ? name : Numbered(name, number);
        if (::renameat2(folder_fd, hidden.c_str(), folder_fd, candidate.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return candidate;
        }
        // Trying the rename and reading its error leaves no gap between a check and the move in
        // which another process could take the name.
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            *error = errno;
            return {};
        }
        // A link fails with EEXIST on a name in use, just as the rename does, so the loop goes on
        // the same way. For a moment the file has both names.
        if (::linkat(folder_fd, hidden.c_str(), folder_fd, candidate.c_str(), 0) == 0) {
            ::unlinkat(folder_fd, hidden.c_str(), 0);
            return candidate;
        }
        if (errno != EEXIST) {
            *error = errno;
            return {};
        }
    }
    *error = EEXIST;
    return {};
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Stops at the first file that fails. Those before it stay in the folder and are listed in
// `handed`, so a failed outcome can still hold paths.
HandOffOutcome Consume(const std::string& folder, const std::vector<std::string>& files) {
    HandOffOutcome outcome;
    for (const std::string& file : files) {
        int error = 0;
        const std::string path = ConsumeInto(folder, file, &error);
        if (path.empty()) {
            outcome.ok = false;
            outcome.message = "Brelvin: " + file + " could not be handed to " + folder + ": " +
                              ErrorText(error) + "; it is still where it was saved";
            platform::DebugOutput(outcome.message);
            return outcome;
        }
        platform::DebugOutput("handed to " + path);
        outcome.handed.push_back(path);
    }
    return outcome;
}

HandOffOutcome Run(const std::string& program, const std::vector<std::string>& files) {
    std::vector<std::string> args{program};
    args.insert(args.end(), files.begin(), files.end());
    const platform::ProgramRun run = platform::RunProgramBounded(
        args, std::chrono::duration_cast<std::chrono::milliseconds>(kHandOffTime));
    HandOffOutcome outcome;
    // The order of the tests matters: exit status and signal are looked at only for a program that
    // started and was not stopped for time.
    std::string how = !run.started ? "could not be started"
                      : run.timed_out
                          ? "was stopped after " + std::to_string(kHandOffTime.count()) + " s"
                      : run.exited ? "exited with status " + std::to_string(run.exit_status)
                                   : "was ended by signal " + std::to_string(run.signal);
    platform::DebugOutput("hand-off " + program + " " + how +
                          (run.error_output.empty() ? "" : ": " + run.error_output));
    if (!run.started || run.timed_out || !run.exited || run.exit_status != 0) {
        outcome.ok = false;
        // Only the first line goes to the user, as the message is to be one line; the log above
        // gets the whole text. Without a newline, find gives npos and substr takes everything.
        std::string first_line = run.error_output.substr(0, run.error_output.find('\n'));
        outcome.message = "Brelvin: the program " + program + " " + how +
                          (first_line.empty() ? "" : " (" + first_line + ")") +
                          "; the files are still where they were saved";
    }
    return outcome;
}

}  // namespace

std::string ConsumeInto(const std::string& folder, const std::string& file, int* error) {
    // Later steps name their targets relative to this descriptor, so hidden and final name stay in
    // one directory even if the folder's path changes meanwhile.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        *error = errno;
        return {};
    }
    const std::string name = platform::FileNamePart(file);
    std::string published;
    // Only a hidden name already in use leads to another attempt, with the next number in the
    // name. After such a retry `error` may be set although the call succeeds, so it counts only
    // when the result is empty.
    for (int attempt = 0; attempt < 100 && published.empty(); ++attempt) {
        const std::string hidden = ".brelvin-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(attempt) + "-" + name + ".part";
        if (!MakeHidden(file, hidden, folder_fd)) {
            *error = errno;
            if (errno == EEXIST) {
                continue;  // another job's hidden file
            }
            break;
        }
        published = Publish(folder_fd, hidden, name, error);
        if (published.empty()) {
            ::unlinkat(folder_fd, hidden.c_str(), 0);
            break;
        }
    }
    // Flushing the directory puts the new name itself on disk; the flush in CopyInto covers only a
    // copy's contents.
    if (!published.empty()) {
        ::fsync(folder_fd);
    }
    ::close(folder_fd);
    // back() has a character to read, because open has already failed for an empty folder.
    return published.empty() ? std::string()
                             : (folder.back() == '/' ? folder : folder + "/") + published;
}

HandOffOutcome HandOff(const std::string& then, const std::vector<std::string>& files) {
    if (then.empty() || files.empty()) {
        return {};
    }
    if (then.compare(0, kConsume.size(), kConsume) == 0) {
        return Consume(then.substr(kConsume.size()), files);
    }
    if (then.compare(0, kRun.size(), kRun) == 0) {
        return Run(then.substr(kRun.size()), files);
    }
    // An unknown choice counts as a failure, unlike an empty one, whose default outcome is ok.
    return {false, "Brelvin: the hand-off '" + then + "' is not one this version knows", {}};
}

}  // namespace brelvin
