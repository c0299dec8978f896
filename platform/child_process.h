// Other programs, started directly from an argument vector: no shell sees
// the arguments, whatever they hold.
//
// Every child starts with only its standard streams open, with no signal
// blocked and the stop signals (SIGHUP,
// SIGINT, SIGTERM, SIGPIPE) at their default action, whatever the starting
// thread had: the receivers block the stop signals to take them in their
// loops, and a scan started from there must still end when the session
// does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace brelvin::platform {

// Starts `args[0]` (a path) with `args` and this process's environment;
// the child's id, or -1 when it could not be started.
pid_t StartProgram(const std::vector<std::string>& args);

// As StartProgram, with `environment_changes` ("NAME=VALUE") in place of
// this process's entries of the same names.
pid_t StartProgram(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment_changes);

// How a program run by RunProgramBounded went.
struct ProgramRun {
    bool started = false;
    bool timed_out = false;  // stopped when its time was up
    bool exited = false;     // ended by exiting (not by a signal)
    int exit_status = -1;
    int signal = 0;            // the signal that ended it
    std::string error_output;  // what it wrote on standard error, cut short
    std::string output;        // what it wrote on standard output, when kept
};

// Starts `args[0]` (a path) with `args` and nothing on standard input, and
// waits for it at most `limit`; after that it is stopped (TERM, then KILL a
// second later). Its standard error is kept, at most `most_error_bytes` of
// it, and its standard output, at most `most_output_bytes` (0: none kept,
// it writes to nothing).
ProgramRun RunProgramBounded(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                             std::size_t most_error_bytes = 4096,
                             std::size_t most_output_bytes = 0);

// As StartProgram, but `args[0]` may be a bare name, looked for on PATH.
pid_t StartProgramOnPath(const std::vector<std::string>& args);

// Starts it and waits: true when it ran and exited with status 0.
bool RunProgramToSuccess(const std::vector<std::string>& args);

}  // namespace brelvin::platform
