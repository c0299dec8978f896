/*
 * Tests where the platform code looks for system-wide and per-user folders. Each test sets the XDG
 * variables or HOME through scoped objects before it calls the code, because the answers depend on
 * them. The system tests cover the list of config directories and the search for one file along
 * that list. The user tests cover the fallbacks below HOME, the entries of user-dirs.dirs and the
 * creation of a missing config folder.
 */
#include "platform/special_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace brelvin::platform {
namespace {

TEST(SpecialFolders, SystemConfigDirectoriesAreTheAbsoluteXdgConfigDirs) {
    // A trailing slash is dropped, and /etc/xdg stands in when no usable entry remains:
    // "relative::" splits into one relative and two empty entries, so nothing is left of it.
    const struct {
        std::optional<std::string> variable;
        std::vector<std::string> dirs;
    } cases[] = {
        {"/opt/etc/xdg/:/etc/xdg", {"/opt/etc/xdg", "/etc/xdg"}},
        {std::nullopt, {"/etc/xdg"}},
        {"", {"/etc/xdg"}},
        // Relative entries are not valid and are left out.
        {"relative:/etc/x", {"/etc/x"}},
        {"relative::", {"/etc/xdg"}},
    };
    for (const auto& c : cases) {
        test::ScopedEnv dirs("XDG_CONFIG_DIRS", c.variable);
        EXPECT_EQ(SystemConfigDirectories(), c.dirs) << c.variable.value_or("(unset)");
        EXPECT_EQ(SystemConfigDirectory(), c.dirs.front());
    }
}

// A desktop session often puts a folder of its own first: a file installed
// in a later folder is still found, the first one that holds it wins, and a
// file that no folder holds is made in the first.
TEST(SpecialFolders, SystemConfigFilesAreFoundInEveryDirectoryInOrder) {
    test::TempDir session;
    test::TempDir later;
    test::TempDir last;
    test::ScopedEnv dirs("XDG_CONFIG_DIRS",
                         session.path() + ":" + later.path() + ":" + last.path());
    EXPECT_EQ(SystemConfigFile("brelvin-sti/handlers.ini"), session / "brelvin-sti/handlers.ini");
    test::MakeDirs(last / "brelvin-sti");
    // The file is added from the last folder towards the first, so the second copy has to change
    // the answer while the older copy stays in place.
    test::WriteFile(last / "brelvin-sti/handlers.ini", "[Handlers]\n");
    EXPECT_EQ(SystemConfigFile("brelvin-sti/handlers.ini"), last / "brelvin-sti/handlers.ini");
    test::MakeDirs(later / "brelvin-sti");
    test::WriteFile(later / "brelvin-sti/handlers.ini", "[Handlers]\n");
    EXPECT_EQ(SystemConfigFile("brelvin-sti/handlers.ini"), later / "brelvin-sti/handlers.ini");
}

TEST(SpecialFolders, UserDirsComeFromUserDirsFile) {
    test::TempDir home;
    test::ScopedEnv env_home("HOME", home.path());
    test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(PicturesDirectory(), home / "Pictures");
    EXPECT_EQ(AppDataDirectory(false), home / ".config");

    // The file appears after the first lookups, so the next call must notice it.
    test::MakeDirs(home / ".config");
    test::WriteFile(home / ".config/user-dirs.dirs",
                    "# written by xdg-user-dirs-update\n"
                    "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
                    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                    "XDG_MUSIC_DIR=\"relative/not/allowed\"\n");
    EXPECT_EQ(PicturesDirectory(), home / "Bilder");
    EXPECT_EQ(DocumentsDirectory(), "/srv/docs");
}

TEST(SpecialFolders, AppDataHonoursXdgConfigHomeAndCreatesIt) {
    test::TempDir root;
    // Neither a nor b exists yet, so both levels have to be made.
    test::ScopedEnv config("XDG_CONFIG_HOME", root / "a/b");
    EXPECT_EQ(AppDataDirectory(true), root / "a/b");
    EXPECT_TRUE(std::filesystem::is_directory(root / "a/b"));
}

}  // namespace
}  // namespace brelvin::platform
