#include "config/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config_fixture.h"

namespace brelvin {
namespace {

std::string Record(std::int32_t open_file, std::int32_t open_folder, const std::u16string& path) {
    std::string bytes(kSettingsRecordSize, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((static_cast<std::uint32_t>(open_file) >> (8 * i)) & 0xFF);
        bytes[4 + i] =
            static_cast<char>((static_cast<std::uint32_t>(open_folder) >> (8 * i)) & 0xFF);
    }
    for (std::size_t i = 0; i < path.size() && i < 260; ++i) {
        bytes[8 + 2 * i] = static_cast<char>(path[i] & 0xFF);
        bytes[9 + 2 * i] = static_cast<char>(path[i] >> 8);
    }
    return bytes;
}

TEST(SettingsRecord, LayoutIsFixed) {
    const std::string bytes = EncodeSettingsRecord({1, 1, "/home/u/Scans"});
    ASSERT_EQ(bytes.size(), 528u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(bytes.substr(8, 26), std::string("/\0h\0o\0m\0e\0/\0u\0/\0S\0c\0a\0n\0s\0", 26));
    EXPECT_EQ(bytes.substr(34), std::string(528 - 34, '\0'));
    EXPECT_EQ(bytes, Record(1, 1, u"/home/u/Scans"));
}

TEST(SettingsRecord, DecodesWhatItHolds) {
    ZiviVuroSettings s{7, 9, "old"};
    DecodeSettingsRecord(Record(0, 1, u"/srv/\u626B\u63CF"), &s);
    EXPECT_EQ(s.m_bAutoOpenFile, 0);
    EXPECT_EQ(s.m_bOpenFolder, 1);
    EXPECT_EQ(s.save_folder, "/srv/\xE6\x89\xAB\xE6\x8F\x8F");

    // A short record overwrites only the bytes it has; the path is cleared.
    ZiviVuroSettings short_one{0x11223344, 0x55667788, "old"};
    DecodeSettingsRecord(std::string("\x01\0\0\0\xAA\xBB", 6), &short_one);
    EXPECT_EQ(short_one.m_bAutoOpenFile, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(short_one.m_bOpenFolder), 0x5566BBAAu);
    EXPECT_EQ(short_one.save_folder, "");

    // A path cut inside the record keeps its whole units.
    ZiviVuroSettings cut;
    DecodeSettingsRecord(Record(1, 0, u"/abc").substr(0, 8 + 5), &cut);
    EXPECT_EQ(cut.save_folder, "/a");

    // No terminator within 260 units: cut at 259.
    ZiviVuroSettings full;
    DecodeSettingsRecord(Record(0, 0, std::u16string(260, u'x')), &full);
    EXPECT_EQ(full.save_folder, std::string(259, 'x'));
}

class SettingsFile : public test::ConfigFixture {
  protected:
    std::string AppData() const { return root_ / "home/.config"; }
};

TEST_F(SettingsFile, LocationFollowsTheConfiguredFolders) {
    WriteProductIni("[TWAIN]\nSetting Folder=\\Vendor\nSetting Path=\\Vendor\\Brelvin\\\n");
    testing::internal::CaptureStderr();
    const std::string path = GetSettingsFilePath();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + "\n");
    EXPECT_EQ(path, AppData() + "/Vendor/Brelvin/zivivuro_settings.dat");
    EXPECT_TRUE(std::filesystem::is_directory(AppData() + "/Vendor/Brelvin"));

    WriteProductIni("[TWAIN]\n");
    EXPECT_EQ(GetSettingsFilePath(), AppData() + "/zivivuro_settings.dat");
}

TEST_F(SettingsFile, PushScanUsesDefaultsWithoutCreatingTheFile) {
    ZiviVuroSettings job;
    job.save_folder = "stale";
    ASSERT_TRUE(UpdateZiviVuroSettings(job));
    EXPECT_EQ(job.m_bAutoOpenFile, 0);
    EXPECT_EQ(job.m_bOpenFolder, 1);
    EXPECT_EQ(job.save_folder, root_ / "home/Pictures");
    EXPECT_TRUE(std::filesystem::is_directory(job.save_folder));  // created
    EXPECT_FALSE(std::filesystem::exists(AppData() + "/zivivuro_settings.dat"));
}

TEST_F(SettingsFile, DialogLoadCreatesTheFileAndSaveReplacesIt) {
    const ZiviVuroSettings loaded = LoadSettings();
    EXPECT_EQ(loaded.save_folder, root_ / "home/Pictures");
    const std::string path = AppData() + "/zivivuro_settings.dat";
    EXPECT_EQ(test::ReadFile(path), EncodeSettingsRecord({0, 1, root_ / "home/Pictures"}));

    ASSERT_TRUE(SaveSettings({1, 0, "/home/u/Scans"}));
    EXPECT_EQ(test::ReadFile(path), Record(1, 0, u"/home/u/Scans"));
    ZiviVuroSettings job;
    UpdateZiviVuroSettings(job);
    EXPECT_EQ(job.m_bAutoOpenFile, 1);
    EXPECT_EQ(job.m_bOpenFolder, 0);
    EXPECT_EQ(job.save_folder, "/home/u/Scans");
}

TEST_F(SettingsFile, ReadOnlyFileIsIgnoredAndLeftAlone) {
    const std::string path = AppData() + "/zivivuro_settings.dat";
    test::MakeDirs(AppData());
    const std::string stored = Record(1, 0, u"/elsewhere");
    test::WriteFile(path, stored);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Root may write read-only files, so the checks run as an ordinary user.
    const int failures = test::RunUnprivileged(root_.path(), [&] {
        int failed = 0;
        failed |= LoadSettings().save_folder != root_ / "home/Pictures" ? 1 : 0;
        failed |= SaveSettings({1, 1, "/x"}) ? 2 : 0;
        return failed;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(test::ReadFile(path), stored);
}

TEST_F(SettingsFile, UserDirsPicturesFolderIsTheDefault) {
    test::MakeDirs(AppData());
    test::WriteFile(AppData() + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    ZiviVuroSettings job;
    UpdateZiviVuroSettings(job);
    EXPECT_EQ(job.save_folder, root_ / "home/Bilder");
}

}  // namespace
}  // namespace brelvin
