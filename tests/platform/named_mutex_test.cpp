#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/raise_request.h"
#include "platform/temp_directory.h"
#include "test_support.h"

namespace brelvin::platform {
namespace {

TEST(NamedMutex, SecondHolderIsToldItAlreadyExistsUntilTheFirstCloses) {
    test::TempDir runtime;
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    NamedMutex first;
    NamedMutex second;
    ASSERT_EQ(first.Create("BRELVIN_TEST"), NamedMutex::Result::kCreated);
    EXPECT_EQ(second.Create("BRELVIN_TEST"), NamedMutex::Result::kAlreadyExists);
    EXPECT_FALSE(second.IsHeld());
    first.Close();
    EXPECT_EQ(second.Create("BRELVIN_TEST"), NamedMutex::Result::kCreated);
}

TEST(NamedMutex, FallsBackToThePrivateTemporaryFolder) {
    test::TempDir tmp;
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    test::ScopedEnv tmpdir("TMPDIR", tmp.path());
    NamedMutex mutex;
    ASSERT_EQ(mutex.Create("BRELVIN_TEST"), NamedMutex::Result::kCreated);
    EXPECT_TRUE(std::filesystem::exists(tmp / ("brelvin-" + std::to_string(::getuid())) +
                                        "/BRELVIN_TEST.lock"));
}

// Root with a kept environment (su without "-", sudo -E) is handed another
// user's runtime folder: it is not used, so a link that user put at the
// lock's name makes root create nothing, and the lock goes to root's own
// private folder.
TEST(NamedMutex, ARuntimeFolderOfAnotherAccountIsNotUsed) {
    if (!test::CanActAsOthers()) {
        GTEST_SKIP() << "needs root to act as a second account";
    }
    test::TempDir tree;
    ASSERT_EQ(::chmod(tree.path().c_str(), 01777), 0);  // shared, as /tmp is
    const std::string runtime = tree / "run";
    const std::string victim = tree / "nologin";
    const int planted = test::RunAs({test::kNeighbourUid, test::kNeighbourUid, {}}, [&] {
        return ::mkdir(runtime.c_str(), 0700) == 0 &&
                       ::symlink(victim.c_str(), (runtime + "/BRELVIN_TEST.lock").c_str()) == 0
                   ? 0
                   : 1;
    });
    ASSERT_EQ(planted, 0);

    test::ScopedEnv kept("XDG_RUNTIME_DIR", runtime);
    test::ScopedEnv tmpdir("TMPDIR", tree / "tmp");
    test::MakeDirs(tree / "tmp");
    EXPECT_EQ(RuntimeDirectory(), "");
    NamedMutex mutex;
    ASSERT_EQ(mutex.Create("BRELVIN_TEST"), NamedMutex::Result::kCreated);
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_TRUE(std::filesystem::exists(tree / "tmp/brelvin-0/BRELVIN_TEST.lock"));
    mutex.Close();

    // The same user's TMPDIR too: root makes no folder of its own there,
    // where that user could swap it for a link.
    test::ScopedEnv kept_tmpdir("TMPDIR", runtime);
    const std::string folder = NamedMutexDirectory();
    EXPECT_NE(folder.rfind(runtime, 0), 0u) << folder;
    EXPECT_FALSE(std::filesystem::exists(runtime + "/brelvin-0"));
}

// A runtime folder counts only as a real folder of this user with mode
// 0700; in any other the lock is made in the private temporary folder, and a
// link at the lock's name is never followed.
TEST(NamedMutex, OnlyAPrivateRuntimeFolderAndNeverThroughALink) {
    test::TempDir tree;
    test::MakeDirs(tree / "tmp");
    test::ScopedEnv tmpdir("TMPDIR", tree / "tmp");
    const std::string fallback = tree / ("tmp/brelvin-" + std::to_string(::getuid()));
    const struct {
        const char* folder;
        mode_t mode;
        bool link;
        bool used;
    } cases[] = {
        {"private", 0700, false, true},
        {"readable", 0755, false, false},
        {"shared", 01777, false, false},
        {"linked", 0700, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string real = tree / c.folder;
        test::MakeDirs(real);
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        const std::string runtime = c.link ? tree / "link" : real;
        if (c.link) {
            ASSERT_EQ(::symlink(real.c_str(), runtime.c_str()), 0);
        }
        test::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(NamedMutexDirectory(), c.used ? runtime : fallback);
    }

    // A link at the lock's name in the folder: no lock, and nothing made.
    test::ScopedEnv env("XDG_RUNTIME_DIR", tree / "private");
    const std::string target = tree / "target";
    ASSERT_EQ(::symlink(target.c_str(), (tree / "private/BRELVIN_TEST.lock").c_str()), 0);
    NamedMutex mutex;
    EXPECT_EQ(mutex.Create("BRELVIN_TEST"), NamedMutex::Result::kFailed);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// The raise socket acts only on a request of this user: another account
// that reaches it (here the folder is opened to it on purpose) is closed
// unanswered, and its start is not told that a dialog was raised.
TEST(RaiseRequest, OnlyRequestsOfThisUserAreTaken) {
    if (!test::CanActAsOthers()) {
        GTEST_SKIP() << "needs root to act as a second account";
    }
    test::TempDir runtime;
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    RaiseListener listener;
    ASSERT_TRUE(listener.Listen("BRELVIN_TEST"));
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(listener.path().c_str(), 0777), 0);
    const std::string socket = listener.path();
    const int stranger = test::RunAs({test::kStrangerUid, test::kStrangerUid, {}},
                                     [&] { return ConnectsToUnixSocket(socket) ? 0 : 1; });
    EXPECT_EQ(stranger, 0);                                  // it reached the socket ...
    EXPECT_FALSE(TakeRaiseRequests(listener.descriptor()));  // ... and was not heard

    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    EXPECT_TRUE(SendRaiseRequest("BRELVIN_TEST"));
    EXPECT_TRUE(TakeRaiseRequests(listener.descriptor()));
}

}  // namespace
}  // namespace brelvin::platform
