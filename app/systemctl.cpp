#include "app/systemctl.h"

#include <unistd.h>

#include <chrono>

#include "platform/child_process.h"

namespace brelvin {
namespace {

constexpr auto kServiceManagerWait = std::chrono::seconds(10);
constexpr const char* kSystemctl = "/usr/bin/systemctl";

platform::ProgramRun Systemctl(bool user, const std::vector<std::string>& words) {
    std::vector<std::string> args = {kSystemctl};
    if (user) {
        args.push_back("--user");
    }
    args.insert(args.end(), words.begin(), words.end());
    return platform::RunProgramBounded(args, kServiceManagerWait, 4096, 4096);
}

}  // namespace

std::string TrimmedLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::optional<std::string> SystemctlAnswer(bool user, const std::vector<std::string>& words) {
    if (::access(kSystemctl, X_OK) != 0) {
        return std::nullopt;
    }
    std::string said = TrimmedLineEnds(Systemctl(user, words).output);
    if (said.empty()) {
        return std::nullopt;
    }
    return said;
}

std::string ChangeUserUnit(const std::string& verb, const std::string& unit,
                           const std::string& not_installed) {
    if (::access(kSystemctl, X_OK) != 0) {
        return not_installed;
    }
    const platform::ProgramRun run = Systemctl(true, {verb, "--now", unit});
    if (run.exited && run.exit_status == 0) {
        return {};
    }
    const std::string said = TrimmedLineEnds(run.error_output);
    return said.empty() ? "systemctl --user " + verb + " --now " + unit + " failed" : said;
}

}  // namespace brelvin
