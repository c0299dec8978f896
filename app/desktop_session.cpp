#include "app/desktop_session.h"

#include <chrono>
#include <sstream>

#include "platform/child_process.h"
#include "platform/debug_output.h"
#include "platform/module_path.h"

namespace brelvin {
namespace {

std::string DesktopProgram() {
    return platform::ModuleDirectory() + "brelvin-desktop";
}

// A press waits this long at most for the session's variables.
constexpr std::chrono::milliseconds kAskingTheManager{3000};

}  // namespace

std::vector<std::string> GraphicalSessionNow() {
    const platform::ProgramRun run = platform::RunProgramBounded(
        {DesktopProgram(), "environment"}, kAskingTheManager, 1024, 16 * 1024);
    std::vector<std::string> variables;
    if (!run.exited || run.exit_status != 0) {
        platform::DebugOutput("no graphical session from the service manager: " + run.error_output);
        return variables;
    }
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('=') != std::string::npos) {
            variables.push_back(line);
        }
    }
    return variables;
}

bool JobIsNoticed(const CPageOutput& job) {
    switch (job.notify) {
        case NotifyChoice::kAlways:
            return true;
        case NotifyChoice::kNever:
            return false;
        case NotifyChoice::kBackground:
            return !job.name_fields.destination.empty();
    }
    return false;
}

namespace {

std::string SubjectOf(const CPageOutput& job) {
    return job.name_fields.destination.empty() ? std::string("Scan") : job.name_fields.destination;
}

}  // namespace

std::optional<JobEndNotice> NoticeOfSavedFiles(const CPageOutput& job) {
    if (job.m_lstScanFile.empty()) {
        return std::nullopt;
    }
    const std::size_t pages = job.pages_kept();
    JobEndNotice notice;
    notice.summary =
        SubjectOf(job) + ": " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
    notice.file = job.m_lstScanFile.front();
    notice.body = platform::FileNamePart(notice.file);
    if (job.m_lstScanFile.size() > 1) {
        notice.body += " and " + std::to_string(job.m_lstScanFile.size() - 1) + " more";
    }
    return notice;
}

JobEndNotice NoticeOfFailure(const CPageOutput& job, const std::string& text) {
    return {SubjectOf(job) + ": the scan failed", text, {}, true};
}

void ShowJobEndNotice(const JobEndNotice& notice) {
    const pid_t pid =
        platform::StartProgram({DesktopProgram(), "notify", notice.summary, notice.body,
                                notice.file, notice.failed ? "failed" : "saved"});
    platform::DebugOutput(pid > 0 ? "the desktop is told the scan ended"
                                  : "the desktop cannot be told the scan ended");
}

}  // namespace brelvin
