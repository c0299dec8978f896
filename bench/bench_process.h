// Programs the benchmarks start and time: each with exactly the
// environment given, its output silenced when asked.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// What a program cost, from its start to its end.
struct ProcessCost {
    double cpu_s = 0;  // user + system
    double wall_s = 0;
    double peak_mib = 0;  // peak resident memory
    bool ok = false;      // it exited with status 0
};

// Runs `args` silenced and measures it.
inline ProcessCost RunMeasured(const Environment& env, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    ::wait4(Spawn(env, args, true), &status, 0, &usage);
    ProcessCost cost;
    cost.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace brelvin::bench
