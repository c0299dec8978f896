#include "platform/temp_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "test_support.h"

namespace brelvin::platform {
namespace {

TEST(TempDirectory, CreatesAPrivateFolder) {
    test::TempDir tmp;
    test::ScopedEnv env("TMPDIR", tmp.path() + "/");
    std::string path;
    ASSERT_TRUE(PrivateTempDirectory(&path));
    EXPECT_EQ(path, tmp / ("brelvin-" + std::to_string(::getuid())) + "/");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Someone else's folder, a folder others may enter, a file or a link at our
// name: the folder is refused, and the job goes on in a folder nobody else
// can make (the session's runtime folder, else the user's cache), with a
// note that says why. Without either there is no folder at all.
TEST(TempDirectory, ASquattedFolderGivesWayToOneNobodyElseCanMake) {
    const struct {
        const char* what;
        std::function<void(const std::string& name, const std::string& tmp)> squat;
    } cases[] = {
        {"mode 0777",
         [](const std::string& name, const std::string&) {
             ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
             ASSERT_EQ(::chmod(name.c_str(), 0777), 0);
         }},
        {"a file", [](const std::string& name, const std::string&) { test::WriteFile(name, "x"); }},
        {"a link",
         [](const std::string& name, const std::string& tmp) {
             ASSERT_EQ(::symlink(tmp.c_str(), name.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        test::TempDir runtime;
        test::TempDir home;
        ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
        test::ScopedEnv env("TMPDIR", tmp.path());
        const std::string name = tmp / ("brelvin-" + std::to_string(::getuid()));
        c.squat(name, tmp.path());

        std::string path;
        std::string note;
        {
            test::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
            test::ScopedEnv no_cache("XDG_CACHE_HOME", std::nullopt);
            test::ScopedEnv no_home("HOME", std::nullopt);
            EXPECT_FALSE(PrivateTempDirectory(&path));
        }
        {
            test::ScopedEnv with_runtime("XDG_RUNTIME_DIR", runtime.path());
            ASSERT_TRUE(PrivateTempDirectory(&path, nullptr, &note));
            EXPECT_EQ(path, runtime / "brelvin/");
            EXPECT_NE(note.find(name), std::string::npos) << note;
            EXPECT_NE(note.find(runtime / "brelvin"), std::string::npos) << note;
        }
        {
            test::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
            test::ScopedEnv no_cache("XDG_CACHE_HOME", std::nullopt);
            test::ScopedEnv with_home("HOME", home.path());
            ASSERT_TRUE(PrivateTempDirectory(&path));
            EXPECT_EQ(path, home / ".cache/brelvin/tmp/");
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
}

// A runtime folder that others may write to is no safer than /tmp.
TEST(TempDirectory, ARuntimeFolderOthersMayWriteToIsNotUsed) {
    test::TempDir tmp;
    test::TempDir runtime;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0777), 0);
    test::ScopedEnv env("TMPDIR", tmp.path());
    test::ScopedEnv with_runtime("XDG_RUNTIME_DIR", runtime.path());
    test::ScopedEnv no_cache("XDG_CACHE_HOME", std::nullopt);
    test::ScopedEnv no_home("HOME", std::nullopt);
    test::WriteFile(tmp / ("brelvin-" + std::to_string(::getuid())), "squatted");
    std::string path;
    EXPECT_FALSE(PrivateTempDirectory(&path));
}

}  // namespace
}  // namespace brelvin::platform
