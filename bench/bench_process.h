// Programs the benchmarks start and time: each with exactly the
// environment given, its output silenced when asked.
#pragma once

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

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

// Starts the measured programs from a small process forked before the
// benchmark grows. A child's peak resident memory (ru_maxrss) starts at
// that of the process it was forked from, so a program forked from a
// benchmark that holds a simulated device's pages would report the
// benchmark's own memory as its floor. Make it first thing in main.
class Launcher {
  public:
    Launcher() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            Serve(ends[1]);
            ::_exit(0);
        }
        ::close(ends[1]);
        socket_ = pid_ > 0 ? ends[0] : -1;
        if (pid_ < 0) {
            ::close(ends[0]);
        }
    }
    ~Launcher() {
        if (socket_ >= 0) {
            ::close(socket_);  // the launcher sees the end and leaves
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Runs `args` silenced, with exactly `env`, and measures it.
    ProcessCost Run(const Environment& env, const std::vector<std::string>& args) {
        if (socket_ < 0) {
            return RunMeasured(env, args);
        }
        std::string request;
        const auto put = [&request](const std::string& text) {
            request += text;
            request.push_back('\0');
        };
        put(std::to_string(env.size()));
        for (const auto& [name, value] : env) {
            put(name);
            put(value);
        }
        for (const auto& arg : args) {
            put(arg);
        }
        const std::uint64_t length = request.size();
        ProcessCost cost;
        if (!WriteAll(socket_, &length, sizeof length) ||
            !WriteAll(socket_, request.data(), request.size()) ||
            !ReadAll(socket_, &cost, sizeof cost)) {
            return {};
        }
        return cost;
    }

  private:
    static bool WriteAll(int fd, const void* data, std::size_t size) {
        const auto* at = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd, at, size);
            if (n <= 0) {
                return false;
            }
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static bool ReadAll(int fd, void* data, std::size_t size) {
        auto* at = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = ::read(fd, at, size);
            if (n <= 0) {
                return false;
            }
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static void Serve(int fd) {
        for (;;) {
            std::uint64_t length = 0;
            if (!ReadAll(fd, &length, sizeof length) || length > (1u << 20)) {
                return;
            }
            std::string request(length, '\0');
            if (!ReadAll(fd, request.data(), request.size())) {
                return;
            }
            std::vector<std::string> fields;
            for (std::size_t at = 0; at < request.size();) {
                const std::size_t end = request.find('\0', at);
                fields.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            Environment env;
            const std::size_t entries = fields.empty() ? 0 : std::stoul(fields[0]);
            std::size_t next = 1;
            for (std::size_t i = 0; i < entries && next + 1 < fields.size(); ++i, next += 2) {
                env[fields[next]] = fields[next + 1];
            }
            const std::vector<std::string> args(fields.begin() + static_cast<std::ptrdiff_t>(next),
                                                fields.end());
            const ProcessCost cost = RunMeasured(env, args);
            if (!WriteAll(fd, &cost, sizeof cost)) {
                return;
            }
        }
    }

    int socket_ = -1;
    pid_t pid_ = -1;
};

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace brelvin::bench
