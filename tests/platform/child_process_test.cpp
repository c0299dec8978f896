// Programs started from a thread that blocks or ignores the stop signals
// still start with them at their defaults: a scan a receiver starts must end
// when the session does.
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>

#include "test_support.h"

namespace brelvin::test {
namespace {

// The signal set of a /proc status line ("SigBlk:\t0000000000004003").
std::uint64_t SignalSet(const std::string& status, const std::string& field) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
        }
    }
    ADD_FAILURE() << "no " << field << " in:\n" << status;
    return ~std::uint64_t{0};
}

std::uint64_t Bit(int signal_number) {
    return std::uint64_t{1} << (signal_number - 1);
}

TEST(ChildProcess, StartsWithTheStopSignalsUnblockedAndAtTheirDefaults) {
    TempDir dir;
    sigset_t stop;
    sigemptyset(&stop);
    for (const int s : {SIGHUP, SIGINT, SIGTERM}) {
        sigaddset(&stop, s);
    }
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &before), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction pipe_before {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &pipe_before), 0);

    const struct {
        const char* what;
        bool on_path;
    } cases[] = {{"by path", false}, {"by name on PATH", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir / (std::string(c.on_path ? "on-path" : "by-path") + ".txt");
        // cat reads its own mask: the shell's own blocks every signal while
        // it forks, so the shell execs instead.
        const std::vector<std::string> args = {c.on_path ? "sh" : "/bin/sh", "-c",
                                               "exec cat /proc/self/status > '" + out + "'"};
        const pid_t pid =
            c.on_path ? platform::StartProgramOnPath(args) : platform::StartProgram(args);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string proc = ReadFile(out);
        EXPECT_EQ(SignalSet(proc, "SigBlk"), 0u) << proc;
        const std::uint64_t ignored = SignalSet(proc, "SigIgn");
        for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) {
            EXPECT_EQ(ignored & Bit(s), 0u) << "signal " << s << " ignored";
        }
    }

    sigaction(SIGPIPE, &pipe_before, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(ChildProcess, AProgramThatIsNotThereIsNotStarted) {
    EXPECT_EQ(platform::StartProgram({"/nonexistent/brelvin-nothing"}), -1);
    EXPECT_EQ(platform::StartProgramOnPath({"brelvin-nothing-on-path"}), -1);
    EXPECT_EQ(platform::StartProgram({}), -1);
    EXPECT_FALSE(platform::RunProgramToSuccess({"/bin/false"}));
    EXPECT_TRUE(platform::RunProgramToSuccess({"/bin/true"}));
}

}  // namespace
}  // namespace brelvin::test

namespace brelvin::test {
namespace {

// A program that outlives its time is stopped, whether or not it still
// holds its standard error open; its error output is kept, cut short.
TEST(ChildProcess, ABoundedRunStopsAProgramWhoseTimeIsUp) {
    const struct {
        const char* script;
        bool timed_out;
        int exit_status;
        const char* error_output;
    } cases[] = {
        {"echo started >&2; exec sleep 30", true, -1, "started\n"},
        {"exec 2>&-; exec sleep 30", true, -1, ""},
        {"printf '%0300d' 0 >&2; exit 4", false, 4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const platform::ProgramRun run = platform::RunProgramBounded(
            {"/bin/sh", "-c", c.script}, std::chrono::milliseconds(300), 100);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.timed_out, c.timed_out);
        EXPECT_EQ(run.exit_status, c.exit_status);
        if (c.error_output != nullptr) {
            EXPECT_EQ(run.error_output, c.error_output);
        } else {
            EXPECT_EQ(run.error_output, std::string(100, '0'));
        }
    }
}

}  // namespace
}  // namespace brelvin::test

namespace brelvin::test {
namespace {

// A descriptor left without close-on-exec (a library's socket, a folder)
// does not reach a started program, whichever way it is started.
TEST(ChildProcess, OnlyTheStandardStreamsPassOn) {
    TempDir dir;
    const int leaked = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // no O_CLOEXEC
    ASSERT_GE(leaked, 3);
    const std::string probe = "test ! -e /proc/self/fd/" + std::to_string(leaked);
    EXPECT_TRUE(platform::RunProgramToSuccess({"/bin/sh", "-c", probe}));
    const pid_t pid = platform::StartProgram({"/bin/sh", "-c", probe}, {"PROBE=1"});
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const platform::ProgramRun run = platform::RunProgramBounded(
        {"/bin/sh", "-c", probe + " || echo leaked >&2"}, std::chrono::seconds(10));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.error_output, "");
    ::close(leaked);
}

}  // namespace
}  // namespace brelvin::test
