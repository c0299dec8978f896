#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

extern char** environ;

namespace brelvin::platform {
namespace {

class CleanSignals {
  public:
    CleanSignals() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int stop : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) {
            sigaddset(&defaults, stop);
        }
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~CleanSignals() { posix_spawnattr_destroy(&attributes_); }
    CleanSignals(const CleanSignals&) = delete;
    CleanSignals& operator=(const CleanSignals&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// This process's environment with `changes` ("NAME=VALUE") in place of
// the entries of the same names.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        const bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
            return std::string_view(change).substr(0, change.find('=')) == name;
        });
        if (!changed) {
            entries.emplace_back(text);
        }
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

pid_t Start(const std::vector<std::string>& args, bool search_path,
            const std::vector<std::string>* environment_changes = nullptr,
            const posix_spawn_file_actions_t* files = nullptr) {
    if (args.empty()) {
        return -1;
    }
    std::vector<std::string> copies = args;
    std::vector<char*> argv = Pointers(copies);
    std::vector<std::string> environment = environment_changes != nullptr
                                               ? ChangedEnvironment(*environment_changes)
                                               : std::vector<std::string>{};
    std::vector<char*> envp = Pointers(environment);
    char* const* env = environment_changes != nullptr ? envp.data() : environ;
    const CleanSignals signals;
    // Only the standard streams pass on: a descriptor someone left without
    // close-on-exec (a library's socket, a folder, a page's memory) is not
    // the program's to hold.
    posix_spawn_file_actions_t only_standard;
    if (files == nullptr) {
        posix_spawn_file_actions_init(&only_standard);
        posix_spawn_file_actions_addclosefrom_np(&only_standard, 3);
        files = &only_standard;
    }
    pid_t pid = 0;
    const int started = search_path
                            ? ::posix_spawnp(&pid, argv[0], files, signals.get(), argv.data(), env)
                            : ::posix_spawn(&pid, argv[0], files, signals.get(), argv.data(), env);
    if (files == &only_standard) {
        posix_spawn_file_actions_destroy(&only_standard);
    }
    return started == 0 ? pid : -1;
}

}  // namespace

pid_t StartProgram(const std::vector<std::string>& args) {
    return Start(args, false);
}

pid_t StartProgram(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment_changes) {
    return Start(args, false, &environment_changes);
}

ProgramRun RunProgramBounded(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                             std::size_t most_error_bytes, std::size_t most_output_bytes) {
    ProgramRun run;
    // What the program writes: its standard error, and its standard output
    // when it is asked for.
    struct Kept {
        int read_end = -1;
        int write_end = -1;
        std::string* text = nullptr;
        std::size_t most = 0;
    };
    Kept kept[2] = {{-1, -1, &run.error_output, most_error_bytes},
                    {-1, -1, &run.output, most_output_bytes}};
    const std::size_t streams = most_output_bytes > 0 ? 2 : 1;
    for (std::size_t i = 0; i < streams; ++i) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            for (std::size_t j = 0; j < i; ++j) {
                ::close(kept[j].read_end);
                ::close(kept[j].write_end);
            }
            return run;
        }
        kept[i].read_end = ends[0];
        kept[i].write_end = ends[1];
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (streams == 2) {
        posix_spawn_file_actions_adddup2(&files, kept[1].write_end, 1);
    } else {
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&files, kept[0].write_end, 2);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    const pid_t pid = Start(args, false, nullptr, &files);
    posix_spawn_file_actions_destroy(&files);
    for (std::size_t i = 0; i < streams; ++i) {
        ::close(kept[i].write_end);
    }
    if (pid < 0) {
        for (std::size_t i = 0; i < streams; ++i) {
            ::close(kept[i].read_end);
        }
        return run;
    }
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t open = streams;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            break;
        }
        pollfd look[2] = {{kept[0].read_end, POLLIN, 0}, {kept[1].read_end, POLLIN, 0}};
        const int ready =
            ::poll(look, static_cast<nfds_t>(streams), static_cast<int>(left.count()));
        if (ready <= 0) {
            continue;  // interrupted, or the deadline, which is checked above
        }
        for (std::size_t i = 0; i < streams; ++i) {
            if (kept[i].read_end < 0 || look[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(kept[i].read_end, buffer, sizeof buffer);
            if (got <= 0) {
                if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ::close(kept[i].read_end);
                    kept[i].read_end = -1;
                    --open;
                }
                continue;
            }
            const std::size_t room = kept[i].most - std::min(kept[i].most, kept[i].text->size());
            kept[i].text->append(buffer, std::min(room, static_cast<std::size_t>(got)));
        }
    }
    for (std::size_t i = 0; i < streams; ++i) {
        if (kept[i].read_end >= 0) {
            ::close(kept[i].read_end);
        }
    }
    int status = 0;
    bool reaped = false;
    // Its streams closed; it may still run until its time is up.
    while (!run.timed_out) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            reaped = ended == pid;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timed_out = true;
            break;
        }
        ::usleep(10'000);
    }
    if (run.timed_out) {
        // Its time is up: asked to stop, then made to.
        ::kill(pid, SIGTERM);
        for (int waited = 0; waited < 20 && ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            ::usleep(50'000);
        }
        ::kill(pid, SIGKILL);
    }
    if (reaped || ::waitpid(pid, &status, 0) == pid) {
        run.exited = WIFEXITED(status);
        run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return run;
}

pid_t StartProgramOnPath(const std::vector<std::string>& args) {
    return Start(args, true);
}

bool RunProgramToSuccess(const std::vector<std::string>& args) {
    const pid_t pid = StartProgram(args);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace brelvin::platform
