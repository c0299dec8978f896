// Programs the benchmarks start and time: each with exactly the
// environment given, its output silenced when asked.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace brelvin::bench {

using Environment = std::map<std::string, std::string>;

inline pid_t Spawn(const Environment& env, const std::vector<std::string>& args, bool quiet) {
    std::fflush(stdout);  // not twice: the child's redirection would flush it again
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::clearenv();
        for (const auto& [name, value] : env) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (quiet) {
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
        }
        std::vector<char*> argv;
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace brelvin::bench
