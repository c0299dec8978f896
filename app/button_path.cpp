#include "app/button_path.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>

#include "app/systemctl.h"
#include "button/button_setup.h"
#include "platform/file_system.h"
#include "platform/module_path.h"

namespace brelvin {
namespace {

using Problem = ScannersServices::ButtonPathProblem;

}  // namespace

ScannersServices::ButtonPathState DecideButtonPath(const ButtonPathFacts& facts) {
    ScannersServices::ButtonPathState state;
    state.user = facts.registered_user;
    const std::string install = "sudo " + facts.program + " -INS";
    if (!facts.scanbd_installed) {
        state.problem = Problem::kNoScanbd;
        state.root_command = "sudo apt install scanbd && " + install;
    } else if (!facts.set_up) {
        state.problem = Problem::kNotSetUp;
        state.root_command = install;
    } else if (facts.registered_user.empty()) {
        state.problem = Problem::kNobody;
        state.root_command = install;
    } else if (facts.registered_user != facts.this_user) {
        state.problem = Problem::kOtherUser;
        state.root_command = install;  // as this user: the presses then come here
    } else if (facts.scanbd_running == false) {
        state.problem = Problem::kScanbdStopped;
        state.root_command = "sudo systemctl enable --now scanbd.service";
    } else if (facts.receiver_enabled == false) {
        state.problem = Problem::kReceiverOff;
    }
    return state;
}

ButtonPathFacts LoadButtonPathFacts() {
    const button::ButtonPaths paths = button::DefaultButtonPaths();
    ButtonPathFacts facts;
    facts.scanbd_installed = platform::PathExists(paths.scanbd_dir + "/scanbd.conf");
    facts.set_up = platform::PathExists(paths.scanbd_dir + "/scanner.d/brelvin.conf");
    if (const auto registration = button::ReadButtonRegistration(paths)) {
        facts.registered_user = registration->user;
    }
    if (const passwd* me = ::getpwuid(::geteuid()); me != nullptr) {
        facts.this_user = me->pw_name;
    }
    facts.program = platform::ModuleFilePath();
    // Staged places (tests, staged installs) have no services of their own.
    if (paths.reload_services) {
        if (const auto active = SystemctlAnswer(false, {"is-active", "scanbd.service"})) {
            facts.scanbd_running = *active == "active";
        }
    }
    // Watching the spool now, not only from the next login on.
    if (const auto watching = SystemctlAnswer(true, {"is-active", kButtonReceiverUnit})) {
        facts.receiver_enabled = *watching == "active";
    }
    return facts;
}

}  // namespace brelvin
