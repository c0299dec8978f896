// Registration for the device's button writes its files where scanbd and
// the user's service manager read them, and removal takes exactly those.
#include "button/button_setup.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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
        // The package's programs, as root (or, for a staged tree, the
        // caller) installs them: nobody else may change them.
        test::MakeDirs(package_);
        for (const char* program : {"brelvin", "brelvin-scanbd-action"}) {
            test::WriteFile(package_ + program, "");
            ::chmod((package_ + program).c_str(), 0755);
        }
        ::chmod(package_.c_str(), 0755);
        ::chmod(root_.path().c_str(), 0755);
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
    const std::string package_ = root_ / "pkg/";
    ButtonPaths paths_;
    std::string me_;
    std::string my_group_;
};

TEST_F(ButtonSetup, RegistersTheUserAndRemovesExactlyWhatItWrote) {
    InstallScanbd();
    const std::string before = Read(paths_.scanbd_dir + "/scanbd.conf");
    const SetupResult installed = InstallButtonSupport(paths_, package_, me_);
    ASSERT_TRUE(installed.ok) << installed.error;

    const std::string actions = Read(paths_.scanbd_dir + "/scanner.d/brelvin.conf");
    EXPECT_NE(actions.find("script = \"" + package_ + "brelvin-scanbd-action\""),
              std::string::npos);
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
                  .find("ExecStart=\"" + package_ + "brelvin\" --button-events"),
              std::string::npos);
    EXPECT_EQ(
        fs::read_symlink(paths_.systemd_dir + "/user/default.target.wants/brelvin-button.path"),
        "../brelvin-button.path");
    EXPECT_EQ(Read(paths_.registration_file), "[Button]\nUser=" + me_ + "\nDaemonUser=" + me_ +
                                                  "\nDaemonGroup=" + my_group_ + "\n");
    struct stat spool {};
    ASSERT_EQ(::stat(SpoolFolder(paths_, me_).c_str(), &spool), 0);
    EXPECT_EQ(spool.st_mode & 07777, 01730u);
    EXPECT_EQ(spool.st_uid, ::geteuid());
    EXPECT_EQ(spool.st_gid, ::getegid());
    EXPECT_EQ(Read(paths_.scanbd_dir + "/scanbd.conf"), before);  // the user's stays as it was

    // Registering again (the package's upgrade) without a user keeps the user.
    ASSERT_TRUE(InstallButtonSupport(paths_, package_, std::nullopt).ok);
    EXPECT_EQ(ReadButtonRegistration(paths_)->user, me_);

    const SetupResult removed = RemoveButtonSupport(paths_);
    ASSERT_TRUE(removed.ok) << removed.error;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
        left.push_back(fs::relative(entry.path(), root_.path()).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"etc", "pkg", "pkg/brelvin", "pkg/brelvin-scanbd-action",
                                        "scanbd", "scanbd/scanbd.conf", "scanbd/scanner.d",
                                        "scanbd/scanner.d/hp.conf", "systemd", "systemd/system",
                                        "systemd/user", "systemd/user/other.service"}));
}

TEST_F(ButtonSetup, WithoutScanbdItSaysWhatIsMissing) {
    const SetupResult installed = InstallButtonSupport(paths_, "/opt/brelvin/", std::nullopt);
    ASSERT_TRUE(installed.ok) << installed.error;
    ASSERT_EQ(installed.notes.size(), 1u);
    EXPECT_NE(installed.notes[0].find("scanbd is not installed"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(root_.path()), fs::directory_iterator()), 1);
}

TEST_F(ButtonSetup, NamesThatCouldBreakOutAreRefused) {
    InstallScanbd();
    for (const char* folder : {"/opt/bre\"lvin/", "/opt/100%/", "/opt/$HOME/", "/opt/a\nb/"}) {
        EXPECT_FALSE(InstallButtonSupport(paths_, folder, me_).ok) << folder;
    }
    EXPECT_FALSE(InstallButtonSupport(paths_, package_, "../../etc").ok);
    EXPECT_FALSE(fs::exists(paths_.spool_dir + "/../../etc"));
    // A registration file that names such a user names nobody.
    test::MakeDirs(root_ / "etc/brelvin-sti");
    test::WriteFile(paths_.registration_file, "[Button]\nUser=../x\n");
    EXPECT_EQ(ReadButtonRegistration(paths_)->user, "");
}

// scanbd runs the package's action program as its own user, and the unit
// runs its program as the registered user: a copy that another account can
// change is not set up for either, and -INS says why.
TEST_F(ButtonSetup, APackageOthersCanChangeIsNotSetUp) {
    InstallScanbd();
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
        bool as_root;  // needs the right to give a file away
    } cases[] = {
        {"a package folder anyone may write to", [&] { ::chmod(package_.c_str(), 0777); },
         [&] { ::chmod(package_.c_str(), 0755); }, false},
        {"a library anyone may write to",
         [&] {
             test::WriteFile(package_ + "vorn.so", "");
             ::chmod((package_ + "vorn.so").c_str(), 0666);
         },
         [&] { fs::remove(package_ + "vorn.so"); }, false},
        {"a parent folder anyone may write to", [&] { ::chmod(root_.path().c_str(), 0777); },
         [&] { ::chmod(root_.path().c_str(), 0755); }, false},
        {"a package folder of another user",
         [&] { ASSERT_EQ(::chown(package_.c_str(), test::kNeighbourUid, test::kNeighbourUid), 0); },
         [&] { ASSERT_EQ(::chown(package_.c_str(), 0, 0), 0); }, true},
        {"an action program of another user",
         [&] {
             ASSERT_EQ(::chown((package_ + "brelvin-scanbd-action").c_str(), test::kNeighbourUid,
                               test::kNeighbourUid),
                       0);
         },
         [&] { ASSERT_EQ(::chown((package_ + "brelvin-scanbd-action").c_str(), 0, 0), 0); }, true},
    };
    for (const auto& c : cases) {
        if (c.as_root && !test::CanActAsOthers()) {
            continue;
        }
        SCOPED_TRACE(c.what);
        c.spoil();
        const SetupResult installed = InstallButtonSupport(paths_, package_, me_);
        c.mend();
        EXPECT_FALSE(installed.ok);
        EXPECT_NE(installed.error.find("the device's button is not set up"), std::string::npos)
            << installed.error;
        EXPECT_FALSE(fs::exists(paths_.scanbd_dir + "/scanner.d/brelvin.conf"));
        EXPECT_FALSE(fs::exists(paths_.systemd_dir + "/user/brelvin-button.service"));
        EXPECT_FALSE(fs::exists(paths_.spool_dir));
    }
    // A folder that others may write to with the sticky bit (as /tmp) holds
    // a package folder of its own owner's safely.
    ::chmod(root_.path().c_str(), 01777);
    const SetupResult installed = InstallButtonSupport(paths_, package_, me_);
    ::chmod(root_.path().c_str(), 0755);
    EXPECT_TRUE(installed.ok) << installed.error;
}

// The spool is made without following a link: a link at the user's spool,
// or a spool folder that another account may change, is refused, and what
// a link points at keeps its owner and permissions.
TEST_F(ButtonSetup, TheSpoolIsNeverMadeThroughALink) {
    InstallScanbd();
    const std::string target = root_ / "target";
    test::MakeDirs(target);
    ::chmod(target.c_str(), 0755);
    const auto target_unchanged = [&] {
        struct stat st {};
        return ::stat(target.c_str(), &st) == 0 && (st.st_mode & 07777) == 0755 &&
               st.st_uid == ::geteuid();
    };
    test::MakeDirs(paths_.spool_dir);
    ::chmod(paths_.spool_dir.c_str(), 0755);

    // A link at the user's spool (in a spool folder only root could have
    // changed, as a leftover of a staged tree would be).
    fs::create_directory_symlink(target, SpoolFolder(paths_, me_));
    SetupResult installed = InstallButtonSupport(paths_, package_, me_);
    EXPECT_FALSE(installed.ok);
    EXPECT_NE(installed.error.find("is not a folder"), std::string::npos) << installed.error;
    EXPECT_TRUE(target_unchanged());
    fs::remove(SpoolFolder(paths_, me_));

    // The spool folder itself a link.
    fs::remove(paths_.spool_dir);
    fs::create_directory_symlink(target, paths_.spool_dir);
    installed = InstallButtonSupport(paths_, package_, me_);
    EXPECT_FALSE(installed.ok);
    EXPECT_TRUE(target_unchanged());
    EXPECT_FALSE(fs::exists(target + "/" + me_));
    fs::remove(paths_.spool_dir);

    // Another account that may write the spool folder puts its link there.
    if (test::CanActAsOthers()) {
        test::MakeDirs(paths_.spool_dir);
        ::chmod(paths_.spool_dir.c_str(), 0777);
        const std::string spool = SpoolFolder(paths_, me_);
        ASSERT_EQ(test::RunAs({test::kNeighbourUid, test::kNeighbourUid, {}},
                              [&] { return ::symlink(target.c_str(), spool.c_str()); }),
                  0);
        installed = InstallButtonSupport(paths_, package_, me_);
        EXPECT_FALSE(installed.ok);
        EXPECT_NE(installed.error.find("may be changed by others"), std::string::npos)
            << installed.error;
        EXPECT_TRUE(target_unchanged());
    }
}

}  // namespace
}  // namespace brelvin::button
