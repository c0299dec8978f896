#include "config/settings_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "brelvin_resource_ids.h"
#include "test_support.h"

namespace brelvin {
namespace {

const platform::LocalTime kNow{2024, 3, 15, 10, 20, 30};

TEST(SettingsChecks, InTheirOrder) {
    test::TempDir dir;
    test::WriteFile(dir / "file", "");
    EXPECT_EQ(CheckSaveFolder("", kNow), IDS_NO_FOLDER);
    EXPECT_EQ(CheckSaveFolder(dir / "missing", kNow), IDS_FOLDER_INVALID);
    EXPECT_EQ(CheckSaveFolder(dir / "file", kNow), IDS_FOLDER_INVALID);
    EXPECT_EQ(CheckSaveFolder("relative/path", kNow), IDS_FOLDER_INVALID);
    EXPECT_EQ(CheckSaveFolder("./", kNow), IDS_FOLDER_INVALID);
    EXPECT_EQ(CheckSaveFolder("//server/share", kNow), IDS_FOLDER_INVALID);
    EXPECT_EQ(CheckSaveFolder(dir.path(), kNow), 0u);
    EXPECT_EQ(CheckSaveFolder(dir.path() + "/", kNow), 0u);
    EXPECT_EQ(CheckSaveFolder("/", kNow) == 0 || ::geteuid() != 0, true);  // root may write "/"
    EXPECT_FALSE(std::filesystem::exists(dir / "240315102030temp.dat"));
}

TEST(SettingsChecks, TwoHundredCharactersWithTheSlashAreTheLimit) {
    test::TempDir dir;
    // A folder whose path with the added "/" is exactly 200, then 201 long.
    for (const std::size_t total : {200u, 201u}) {
        std::string path = dir.path() + "/";
        const std::size_t name = total - path.size() - 1;
        path += std::string(name, 'x');
        test::MakeDirs(path);
        EXPECT_EQ(CheckSaveFolder(path, kNow), total == 200 ? 0u : IDS_PATH_TOO_LONG) << total;
    }
}

TEST(SettingsChecks, ReadOnlyFolderIsRefusedAndLeavesNoTestFile) {
    test::TempDir dir;
    const std::string folder = dir / "read-only";
    test::MakeDirs(folder);
    ::chmod(folder.c_str(), 0555);
    const int result = test::RunUnprivileged(
        dir.path(), [&] { return CheckSaveFolder(folder, kNow) == IDS_CANNOT_CREATE_FILE ? 0 : 1; },
        {folder});
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace brelvin
