// What stands first between a device's button and this user's Brelvin, in
// the order a press meets it, and the command that fixes it where only
// root can; what could not be asked is no problem.
#include <gtest/gtest.h>

#include "app/button_path.h"

namespace brelvin {
namespace {

using Problem = ScannersServices::ButtonPathProblem;

// Cases that break a single fact show which problem it leads to. The case that breaks several at
// once shows which one is reported first.
TEST(ButtonPath, TheFirstThingInTheWayAndItsFix) {
    // The baseline has nothing in the way, so whatever a case reports comes from its own change
    // alone.
    ButtonPathFacts ready;
    ready.scanbd_installed = true;
    ready.set_up = true;
    ready.registered_user = "ann";
    ready.this_user = "ann";
    ready.scanbd_running = true;
    ready.receiver_enabled = true;
    // This path is repeated in the expected -INS commands, so a change here has to be made there
    // too.
    ready.program = "/usr/lib/brelvin/brelvin";
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas that capture nothing, so each change works
        // on its argument alone.
        void (*change)(ButtonPathFacts&);
        Problem problem;
        const char* command;
    };
    const Case cases[] = {
        {"all set", [](ButtonPathFacts&) {}, Problem::kNone, ""},
        {"no scanbd, and nothing else either",
         [](ButtonPathFacts& f) {
             // Three facts are broken here, yet only the missing scanbd is reported. Its command
             // joins both steps with &&, so -INS runs only once the install has succeeded.
             f.scanbd_installed = false;
             f.set_up = false;
             f.registered_user.clear();
         },
         Problem::kNoScanbd, "sudo apt install scanbd && sudo /usr/lib/brelvin/brelvin -INS"},
        {"not set up", [](ButtonPathFacts& f) { f.set_up = false; }, Problem::kNotSetUp,
         "sudo /usr/lib/brelvin/brelvin -INS"},
        {"nobody registered", [](ButtonPathFacts& f) { f.registered_user.clear(); },
         Problem::kNobody, "sudo /usr/lib/brelvin/brelvin -INS"},
        {"another user", [](ButtonPathFacts& f) { f.registered_user = "bob"; }, Problem::kOtherUser,
         "sudo /usr/lib/brelvin/brelvin -INS"},
        {"scanbd stopped", [](ButtonPathFacts& f) { f.scanbd_running = false; },
         Problem::kScanbdStopped, "sudo systemctl enable --now scanbd.service"},
        {"the user's receiver off, the user's own to fix",
         [](ButtonPathFacts& f) { f.receiver_enabled = false; }, Problem::kReceiverOff, ""},
        {"no service manager to ask",
         [](ButtonPathFacts& f) {
             // An empty value is not the same as false: false gives kScanbdStopped or
             // kReceiverOff, empty gives kNone.
             f.scanbd_running.reset();
             f.receiver_enabled.reset();
         },
         Problem::kNone, ""},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        ButtonPathFacts facts = ready;
        c.change(facts);
        const auto state = DecideButtonPath(facts);
        EXPECT_EQ(state.problem, c.problem) << c.what;
        EXPECT_EQ(state.root_command, c.command) << c.what;
        // Compared with the changed facts, not the baseline: "bob" for another user, empty when
        // nobody is registered.
        EXPECT_EQ(state.user, facts.registered_user) << c.what;
    }
}

}  // namespace
}  // namespace brelvin
