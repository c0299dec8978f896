#include "platform/special_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace brelvin::platform {
namespace {

TEST(SpecialFolders, SystemConfigDirectoryIsTheFirstXdgConfigDir) {
    {
        test::ScopedEnv dirs("XDG_CONFIG_DIRS", "/opt/etc/xdg/:/etc/xdg");
        EXPECT_EQ(SystemConfigDirectory(), "/opt/etc/xdg");
    }
    {
        test::ScopedEnv dirs("XDG_CONFIG_DIRS", std::nullopt);
        EXPECT_EQ(SystemConfigDirectory(), "/etc/xdg");
    }
    {
        test::ScopedEnv dirs("XDG_CONFIG_DIRS", "relative:/etc/x");
        EXPECT_EQ(SystemConfigDirectory(), "/etc/xdg");
    }
}

TEST(SpecialFolders, UserDirsComeFromUserDirsFile) {
    test::TempDir home;
    test::ScopedEnv env_home("HOME", home.path());
    test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(PicturesDirectory(), home / "Pictures");
    EXPECT_EQ(AppDataDirectory(false), home / ".config");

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
    test::ScopedEnv config("XDG_CONFIG_HOME", root / "a/b");
    EXPECT_EQ(AppDataDirectory(true), root / "a/b");
    EXPECT_TRUE(std::filesystem::is_directory(root / "a/b"));
}

}  // namespace
}  // namespace brelvin::platform
