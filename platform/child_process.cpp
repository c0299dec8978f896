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
                             std::size_t most_error_bytes) {
    ProgramRun run;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, pipe_ends[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    const pid_t pid = Start(args, false, nullptr, &files);
    posix_spawn_file_actions_destroy(&files);
    ::close(pipe_ends[1]);
    if (pid < 0) {
        ::close(pipe_ends[0]);
        return run;
    }
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool open = true;
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            break;
        }
        pollfd look{pipe_ends[0], POLLIN, 0};
        const int ready = ::poll(&look, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;  // the deadline is checked above
        }
        char buffer[4096];
        const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (got <= 0) {
            open = got < 0 && (errno == EINTR || errno == EAGAIN);
            continue;
        }
        const std::size_t room =
            most_error_bytes - std::min(most_error_bytes, run.error_output.size());
        run.error_output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    bool reaped = false;
    // Its standard error closed; it may still run until its time is up.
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
