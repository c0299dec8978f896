#include "platform/child_process.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace brelvin::platform {

pid_t StartProgram(const std::vector<std::string>& args) {
    if (args.empty()) {
        return -1;
    }
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

bool RunProgramToSuccess(const std::vector<std::string>& args) {
    const pid_t pid = StartProgram(args);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace brelvin::platform
