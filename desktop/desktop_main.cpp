// brelvin-desktop: what Brelvin asks of the user's desktop, in a program of
// its own so that GLib's D-Bus stays out of every scan's start.
//
//   brelvin-desktop environment
//       the graphical session's variables from the user's service manager,
//       one NAME=VALUE a line (none: no graphical session); exit 1 when
//       the manager cannot be asked
//   brelvin-desktop notify SUMMARY BODY FILE saved|failed
//       the notice that a job ended, waiting a while for its action
#include <chrono>
#include <cstdio>
#include <string>

#include "desktop/graphical_session.h"
#include "desktop/job_notice.h"
#include "desktop/session_bus.h"

namespace {

// How long a notice's actions are carried out after it was shown.
constexpr std::chrono::seconds kNoticeActionsLast{600};

int Usage() {
    std::fprintf(stderr,
                 "usage: brelvin-desktop environment\n"
                 "       brelvin-desktop notify SUMMARY BODY FILE saved|failed\n");
    return 2;
}

int PrintEnvironment() {
    std::string why_not;
    const brelvin::desktop::SessionBus bus = brelvin::desktop::OpenSessionBus(&why_not);
    const auto environment =
        bus ? brelvin::desktop::ManagerEnvironment(bus.get(), &why_not) : std::nullopt;
    if (!environment) {
        std::fprintf(stderr, "brelvin-desktop: %s\n", why_not.c_str());
        return 1;
    }
    for (const std::string& entry : brelvin::desktop::GraphicalVariables(*environment)) {
        std::printf("%s\n", entry.c_str());
    }
    return 0;
}

int Notify(const brelvin::desktop::JobNotice& notice) {
    std::string why_not;
    const brelvin::desktop::SessionBus bus = brelvin::desktop::OpenSessionBus(&why_not);
    if (bus && brelvin::desktop::ShowJobNotice(bus.get(), notice, kNoticeActionsLast, &why_not) !=
                   brelvin::desktop::NoticeEnd::kNoService) {
        return 0;
    }
    // Nothing else changes: the job has ended as it would have.
    std::fprintf(stderr, "brelvin-desktop: the scan's notice is not shown: %s\n", why_not.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "environment" && argc == 2) {
        return PrintEnvironment();
    }
    const std::string outcome = argc == 6 ? argv[5] : "";
    if (command == "notify" && (outcome == "saved" || outcome == "failed")) {
        return Notify({argv[2], argv[3], argv[4], outcome == "failed"});
    }
    return Usage();
}
