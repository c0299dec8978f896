#include "platform/temp_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(TempDirectory, RefusesAFolderOthersCouldUse) {
    test::TempDir tmp;
    test::ScopedEnv env("TMPDIR", tmp.path());
    const std::string name = tmp / ("brelvin-" + std::to_string(::getuid()));
    std::string path;

    ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0777), 0);
    EXPECT_FALSE(PrivateTempDirectory(&path));

    ASSERT_EQ(::rmdir(name.c_str()), 0);
    test::WriteFile(name, "not a folder");
    EXPECT_FALSE(PrivateTempDirectory(&path));

    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_EQ(::symlink(tmp.path().c_str(), name.c_str()), 0);
    EXPECT_FALSE(PrivateTempDirectory(&path));
}

}  // namespace
}  // namespace brelvin::platform
