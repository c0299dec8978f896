#include "button/button_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/file_system.h"

namespace brelvin::button {
namespace {

constexpr std::size_t kMaxEventBytes = 4096;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsValidStem(std::string_view stem) {
    if (stem.empty() || stem.size() > 64) {
        return false;
    }
    for (const char c : stem) {
        if (!((c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string NewStem() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
           "-" + std::to_string(::getpid());
}

}  // namespace

HandoverResult SubmitAndWait(const std::string& folder, const ButtonEvent& event,
                             std::chrono::milliseconds take_within) {
    const std::string stem = NewStem();
    const std::string part = folder + "/" + stem + ".part";
    const std::string waiting = folder + "/" + stem + ".event";
    const std::string taken = folder + "/" + stem + ".taken";

    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return {Handover::kFailed, "cannot create " + part + ": " + std::strerror(errno)};
    }
    // The receiver reads it as another user: the umask must not hide it.
    const bool written =
        ::fchmod(fd, 0644) == 0 && platform::WriteAll(fd, FormatEventFile(event)) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, waiting.c_str(),
                                RENAME_NOREPLACE) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(part.c_str());
        return {Handover::kFailed, "cannot write " + waiting + ": " + why};
    }

    const auto deadline = std::chrono::steady_clock::now() + take_within;
    for (;;) {
        // The receiver renames ".event" to ".taken" in one step, and removes
        // ".taken" only when the job has ended: looking in this order, an
        // event is never missed between the two names.
        if (Exists(waiting)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                if (::unlink(waiting.c_str()) == 0) {
                    return {Handover::kNotTaken, stem};
                }
                // Taken just now: go on waiting for it.
            }
        } else if (Exists(taken)) {
            const int held = ::open(taken.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (held >= 0) {
                const bool free = ::flock(held, LOCK_SH | LOCK_NB) == 0;
                ::close(held);
                // Free while the file is still there: its receiver is gone.
                if (free && Exists(taken)) {
                    ::unlink(taken.c_str());
                    return {Handover::kLost, stem};
                }
            }
        } else {
            return {Handover::kDone, stem};
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::vector<TakenEvent> TakeEvents(const std::string& folder, uid_t sender,
                                   std::vector<std::string>* refused) {
    std::vector<TakenEvent> events;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return events;
    }
    DIR* listing = ::fdopendir(::dup(dir));
    std::vector<std::string> names;
    if (listing != nullptr) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (EndsWith(name, ".event")) {
                names.push_back(name);
            }
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string stem = name.substr(0, name.size() - 6);
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info {};
        std::string why;
        if (!IsValidStem(stem)) {
            why = "a file named \"" + Printable(name) + "\"";
        } else if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            why = "\"" + name + "\" is not a regular file";
        } else if (info.st_uid != sender && info.st_uid != 0) {
            why = "\"" + name + "\" was written by user " + std::to_string(info.st_uid) +
                  ", not by the button daemon's user";
        } else if (static_cast<std::size_t>(info.st_size) > kMaxEventBytes) {
            why = "\"" + name + "\" is larger than an event";
        }
        if (!why.empty()) {
            if (fd >= 0) {
                ::close(fd);
            }
            if (::unlinkat(dir, name.c_str(), 0) != 0 && errno == EISDIR) {
                ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
            }
            refused->push_back(why);
            continue;
        }
        // Locked before it is renamed, so the action program never finds a
        // ".taken" file that is free while its job runs.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::renameat2(dir, name.c_str(), dir, (stem + ".taken").c_str(), RENAME_NOREPLACE) != 0) {
            ::close(fd);
            continue;  // another receiver has it, or it was withdrawn
        }
        std::string text(kMaxEventBytes + 1, '\0');
        const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        events.push_back({stem, fd, ParseEventFile(text)});
    }
    ::close(dir);
    return events;
}

void FinishEvent(const std::string& folder, TakenEvent* event) {
    if (event->lock < 0) {
        return;
    }
    ::unlink((folder + "/" + event->stem + ".taken").c_str());
    ::close(event->lock);
    event->lock = -1;
}

}  // namespace brelvin::button
