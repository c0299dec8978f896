/*
 * Checks file and folder operations against the real file system, each test in a temporary folder
 * of its own. Results are judged by return value and by what is then in the folder, often by
 * counting its entries, so a stray leftover fails a test as surely as wrong contents do.
 */
#include "platform/file_system.h"
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace brelvin::platform {
namespace {

TEST(FileSystem, AtomicWriteReplacesContentsAndKeepsPermissions) {
    test::TempDir dir;
    const std::string path = dir / "settings.dat";
    // Longer than the new text, so a write that left the old tail in place would show.
    test::WriteFile(path, "old contents that are longer");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(test::ReadFile(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission and set-id bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Only hidden partial files whose process has ended are taken away: not a
// running job's, not the user's own files that merely look alike.
TEST(FileSystem, AbandonedPartialFilesAreRemoved) {
    test::TempDir dir;
    const std::string gone = std::to_string(4194305);  // above any process id
    // The parent process runs while the test does, so its id stands for a job still at work.
    const std::string alive = std::to_string(::getppid());
    // Only the first two names qualify. The other five have a live process, no leading dot, no
    // number after the id, no id, or an id that is not all digits, so 7 - 2 = 5 stay.
    for (const std::string& name : std::vector<std::string>{
             ".page.jpg.part-" + gone + "-0", ".doc.pdf.part-" + gone + "-12",
             ".page.jpg.part-" + alive + "-0", "page.jpg.part-" + gone + "-0",
             ".page.jpg.part-" + gone, ".page.jpg.part--0", ".page.jpg.part-12x-0"}) {
        test::WriteFile(dir / name, "x");
    }
    EXPECT_EQ(RemoveAbandonedPartialFiles(dir.path()), 2);
    EXPECT_FALSE(std::filesystem::exists(dir / (".page.jpg.part-" + gone + "-0")));
    EXPECT_TRUE(std::filesystem::exists(dir / (".page.jpg.part-" + alive + "-0")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              5);
    EXPECT_EQ(RemoveAbandonedPartialFiles(dir / "missing"), 0);
}

TEST(FileSystem, FailedAtomicWriteLeavesNothing) {
    test::TempDir dir;
    // The parent folder does not exist and must not be created on the way.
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
    // A plain file holding the name is a failure, unlike an existing folder.
    test::WriteFile(dir / "file", "");
    EXPECT_FALSE(CreateOneDirectory(dir / "file"));
}

}  // namespace
}  // namespace brelvin::platform
