// Registration for the device's button writes its files where scanbd and
// the user's service manager read them, and removal takes exactly those.
#include "button/button_setup.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace brelvin::button {
namespace {

namespace fs = std::filesystem;

class ButtonSetup : public testing::Test {
  protected:
    ButtonSetup() {
        paths_.scanbd_dir = root_ / "scanbd";
        paths_.systemd_dir = root_ / "systemd";
        paths_.spool_dir = root_ / "spool";
        paths_.registration_file = root_ / "etc/brelvin-sti/button.ini";
        me_ = ::getpwuid(::geteuid())->pw_name;
        my_group_ = ::getgrgid(::getegid())->gr_name;
    }

    void InstallScanbd() {
        test::MakeDirs(paths_.scanbd_dir + "/scanner.d");
        test::MakeDirs(paths_.systemd_dir + "/user");
        test::WriteFile(paths_.scanbd_dir + "/scanbd.conf",
                        "/* user = commented */\nglobal {\n  # user = root\n  user = " + me_ +
                            "\n  group = \"" + my_group_ + "\"\n}\ninclude(scanner.d/hp.conf)\n");
        test::WriteFile(paths_.scanbd_dir + "/scanner.d/hp.conf", "device hp {}\n");
        test::WriteFile(paths_.systemd_dir + "/user/other.service", "[Service]\n");
    }

    std::string Read(const std::string& path) const { return test::ReadFile(path); }

    test::TempDir root_;
    ButtonPaths paths_;
    std::string me_;
    std::string my_group_;
};

TEST_F(ButtonSetup, RegistersTheUserAndRemovesExactlyWhatItWrote) {
    InstallScanbd();
    const std::string before = Read(paths_.scanbd_dir + "/scanbd.conf");
    const SetupResult installed = InstallButtonSupport(paths_, "/opt/brelvin/", me_);
    ASSERT_TRUE(installed.ok) << installed.error;

    const std::string actions = Read(paths_.scanbd_dir + "/scanner.d/brelvin.conf");
    EXPECT_NE(actions.find("script = \"/opt/brelvin/brelvin-scanbd-action\""), std::string::npos);
    EXPECT_NE(actions.find("filter = \"^scan$\""), std::string::npos);
    EXPECT_NE(actions.find("env = \"BRELVIN_PANEL_COLOR\""), std::string::npos);
    EXPECT_NE(Read(paths_.scanbd_dir + "/brelvin-scanbd.conf")
                  .find("include(scanbd.conf)\ninclude(scanner.d/brelvin.conf)\n"),
              std::string::npos);
    EXPECT_NE(Read(paths_.systemd_dir + "/system/scanbd.service.d/brelvin.conf")
                  .find("ExecStart=\nExecStart=/usr/sbin/scanbd -f -c " + paths_.scanbd_dir +
                        "/brelvin-scanbd.conf\n"),
              std::string::npos);
    EXPECT_NE(Read(paths_.systemd_dir + "/user/brelvin-button.path")
                  .find("PathExistsGlob=" + paths_.spool_dir + "/%u/*.event"),
              std::string::npos);
    EXPECT_NE(Read(paths_.systemd_dir + "/user/brelvin-button.service")
                  .find("ExecStart=\"/opt/brelvin/brelvin\" --button-events"),
              std::string::npos);
    EXPECT_EQ(
        fs::read_symlink(paths_.systemd_dir + "/user/default.target.wants/brelvin-button.path"),
        "../brelvin-button.path");
    EXPECT_EQ(Read(paths_.registration_file), "[Button]\nUser=" + me_ + "\nDaemonUser=" + me_ +
                                                  "\nDaemonGroup=" + my_group_ + "\n");
    struct stat spool {};
    ASSERT_EQ(::stat(SpoolFolder(paths_, me_).c_str(), &spool), 0);
    EXPECT_EQ(spool.st_mode & 07777, 01770u);
    EXPECT_EQ(spool.st_uid, ::geteuid());
    EXPECT_EQ(spool.st_gid, ::getegid());
    EXPECT_EQ(Read(paths_.scanbd_dir + "/scanbd.conf"), before);  // the user's stays as it was

    // Registering again (the package's upgrade) without a user keeps the user.
    ASSERT_TRUE(InstallButtonSupport(paths_, "/opt/brelvin/", std::nullopt).ok);
    EXPECT_EQ(ReadButtonRegistration(paths_)->user, me_);

    const SetupResult removed = RemoveButtonSupport(paths_);
    ASSERT_TRUE(removed.ok) << removed.error;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
        left.push_back(fs::relative(entry.path(), root_.path()).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"etc", "scanbd", "scanbd/scanbd.conf", "scanbd/scanner.d",
                                        "scanbd/scanner.d/hp.conf", "systemd", "systemd/system",
                                        "systemd/user", "systemd/user/other.service"}));
}

TEST_F(ButtonSetup, WithoutScanbdItSaysWhatIsMissing) {
    const SetupResult installed = InstallButtonSupport(paths_, "/opt/brelvin/", std::nullopt);
    ASSERT_TRUE(installed.ok) << installed.error;
    ASSERT_EQ(installed.notes.size(), 1u);
    EXPECT_NE(installed.notes[0].find("scanbd is not installed"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(root_.path()));
}

TEST_F(ButtonSetup, NamesThatCouldBreakOutAreRefused) {
    InstallScanbd();
    for (const char* folder : {"/opt/bre\"lvin/", "/opt/100%/", "/opt/$HOME/", "/opt/a\nb/"}) {
        EXPECT_FALSE(InstallButtonSupport(paths_, folder, me_).ok) << folder;
    }
    EXPECT_FALSE(InstallButtonSupport(paths_, "/opt/brelvin/", "../../etc").ok);
    EXPECT_FALSE(fs::exists(paths_.spool_dir + "/../../etc"));
    // A registration file that names such a user names nobody.
    test::MakeDirs(root_ / "etc/brelvin-sti");
    test::WriteFile(paths_.registration_file, "[Button]\nUser=../x\n");
    EXPECT_EQ(ReadButtonRegistration(paths_)->user, "");
}

}  // namespace
}  // namespace brelvin::button
