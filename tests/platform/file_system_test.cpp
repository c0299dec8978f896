#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_support.h"

namespace brelvin::platform {
namespace {

TEST(FileSystem, AtomicWriteReplacesContentsAndKeepsPermissions) {
    test::TempDir dir;
    const std::string path = dir / "settings.dat";
    test::WriteFile(path, "old contents that are longer");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(test::ReadFile(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FileSystem, FailedAtomicWriteLeavesNothing) {
    test::TempDir dir;
    EXPECT_FALSE(WriteFileAtomically(dir / "missing/settings.dat", "x"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileSystem, CreatesOneLevelOrATree) {
    test::TempDir dir;
    EXPECT_FALSE(CreateOneDirectory(dir / "a/b"));
    EXPECT_TRUE(CreateOneDirectory(dir / "a"));
    EXPECT_TRUE(CreateOneDirectory(dir / "a"));  // existing is fine
    EXPECT_TRUE(CreateDirectoryTree(dir / "x/y/z"));
    EXPECT_TRUE(IsDirectory(dir / "x/y/z"));
    test::WriteFile(dir / "file", "");
    EXPECT_FALSE(CreateOneDirectory(dir / "file"));
}

}  // namespace
}  // namespace brelvin::platform
