#include "platform/shell_open.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace brelvin::platform {

bool ShellOpen(const std::string& path) {
    // The child must not inherit a blocked SIGINT (the console blocks it to
    // read Ctrl+C itself) or the opened viewer could not be interrupted.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::string program = "xdg-open";
    std::string argument = path;
    // "--" would be taken as a file name by xdg-open; a path that starts with
    // "-" is made unmistakable instead.
    if (!argument.empty() && argument.front() == '-') {
        argument = "./" + argument;
    }
    std::vector<char*> argv = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return rc == 0;
}

}  // namespace brelvin::platform
