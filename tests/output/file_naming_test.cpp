/*
 * Checks how a scanned page gets its file name: a time stamp to the second plus a three-digit
 * number, in the job's folder. The tests call the naming function on a job whose fields it
 * updates, so the result of one call can depend on the calls before it. Real files and folders in
 * a temporary directory play the part of names already taken. Further tests cover the clean-up of
 * leftover probe files, folders that cannot be written, and two-sided jobs, whose names follow
 * page order instead of the first free number.
 */
#include "output/file_naming.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "config/model_flags.h"
#include "test_support.h"

namespace brelvin {
namespace {

// Appears in names as 240315102030: two digits each for year, month, day, hour, minute and second.
const platform::LocalTime kTime{2024, 3, 15, 10, 20, 30};

class FileNaming : public testing::Test {
  protected:
    FileNaming() {
        job_.save_folder = dir_.path();  // without the trailing "/"
        job_.m_nFileType = kSaveJpg;
    }
    // Asks for the next name of the same job_, so its numbering carries on from call to call. Only
    // the part after the last slash is returned; if path stays empty, rfind gives npos, adding 1
    // wraps to 0 and the result is an empty string.
    std::string Next(std::int32_t odd_page_count = 0) {
        std::string path;
        EXPECT_EQ(GetFilePathForZiviVuro(job_, odd_page_count, kTime, &path), 1);
        return path.substr(path.rfind('/') + 1);
    }

    test::TempDir dir_;
    JobFields job_;
};

TEST(FileExtension, EveryType) {
    // The position in this list is the file type number, so the order matters.
    const char* expected[] = {"wmf", "emf", "bmp", "tif", "jpg", "gif",
                              "png", "pdf", "doc", "txt", "ofd"};
    for (int type = 0; type <= 10; ++type) {
        EXPECT_EQ(GetFileExtension(type), expected[type]);
    }
    EXPECT_FALSE(GetFileExtension(11));
    EXPECT_FALSE(GetFileExtension(-1));
}

TEST_F(FileNaming, FirstFreeNumberOfTheSecondAndTheProbeIsGone) {
    EXPECT_EQ(Next(), "img-240315102030-001.jpg");
    // The naming call has completed the folder in the job itself, adding the slash the fixture
    // left out.
    EXPECT_EQ(job_.save_folder, dir_.path() + "/");
    test::WriteFile(dir_ / "img-240315102030-001.jpg", "");
    test::MakeDirs(dir_ / "img-240315102030-002.jpg");  // folders count too
    EXPECT_EQ(Next(), "img-240315102030-003.jpg");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "240315102030temp.dat"));
}

// Only empty files with exactly the probe's name form are taken away.
TEST_F(FileNaming, LeftoverProbesAreRemoved) {
    test::WriteFile(dir_ / "240315102030temp.dat", "");
    test::WriteFile(dir_ / "240315102030temp-x7Qa9Z.dat", "");  // a job's own probe
    test::WriteFile(dir_ / "240315102030temp-4711-0.dat", "");  // an earlier version's
    // From here on the files must stay: one has content, one has only ten digits, one has a letter
    // among the digits, one has a dot in its suffix, and the last is a page.
    test::WriteFile(dir_ / "240315102031temp.dat", "the user's own");
    test::WriteFile(dir_ / "2403151020temp.dat", "");
    test::WriteFile(dir_ / "24031510203xtemp.dat", "");
    test::WriteFile(dir_ / "240315102030temp-a.b.dat", "");
    test::WriteFile(dir_ / "img-240315102030-001.jpg", "");
    EXPECT_EQ(RemoveLeftoverProbeFiles(dir_.path()), 3);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "240315102030temp.dat"));
    // Eight files less the three probes leaves five, so nothing else was deleted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              5);
    EXPECT_EQ(RemoveLeftoverProbeFiles(dir_ / "missing"), 0);
}

TEST_F(FileNaming, AllNumbersTakenBorrowTheNextSecondNever999) {
    // 23:59:59 on the last day of a year: the next second is in the next year.
    const platform::LocalTime last{2024, 12, 31, 23, 59, 59};
    // Numbers 001 to 998 are taken and 999 is still free, yet it must not be handed out. The stamp
    // moves on by one second instead, through minute, hour, day, month and year, and counting
    // restarts at 001.
    for (int i = 1; i <= 998; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "img-241231235959-%03d.jpg", i);
        test::WriteFile(dir_ / name, "");
    }
    std::string path;
    ASSERT_EQ(GetFilePathForZiviVuro(job_, 0, last, &path), 1);
    EXPECT_EQ(path, dir_ / "img-250101000000-001.jpg");
}

TEST_F(FileNaming, TypeWithoutExtensionFails) {
    // The first number past the known types, for which GetFileExtension has no answer.
    job_.m_nFileType = 11;
    std::string path;
    EXPECT_EQ(GetFilePathForZiviVuro(job_, 0, kTime, &path), -55);
}

TEST_F(FileNaming, UnwritableFolderFailsWithTheProbeLine) {
    job_.save_folder = dir_ / "missing";
    std::string path;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetFilePathForZiviVuro(job_, 0, kTime, &path), -55);
    // The text is matched byte for byte: "%d" is printed as it stands and the error number follows
    // on its own line. 2 is ENOENT, the folder that does not exist.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open file (error %d)\n:2\n");

    const std::string read_only = dir_ / "read-only";
    test::MakeDirs(read_only);
    ::chmod(read_only.c_str(), 0555);
    // Root may write to a folder in spite of mode 0555, so this part runs without privileges. The
    // lambda turns the expected -55 into 0, which is checked below.
    const int result =
        test::RunUnprivileged(dir_.path(),
                              [&] {
                                  JobFields job;
                                  job.save_folder = read_only;
                                  job.m_nFileType = kSaveJpg;
                                  std::string p;
                                  return GetFilePathForZiviVuro(job, 0, kTime, &p) == -55 ? 0 : 1;
                              },
                              {read_only});
    EXPECT_EQ(result, 0);
}

// A two-sided name that another job's file holds: the job goes on under a
// base name of its own and the page keeps its number.
TEST_F(FileNaming, TwoSidedNameTakenByAnotherJobMovesTheJobAside) {
    job_.save_folder = dir_.path() + "/";
    job_.m_szDuplexBaseName = "img-240315102030";
    test::WriteFile(dir_ / "img-240315102030_2-006.jpg", "a third job's page");
    // The suffix _2 is tried first, but its page 006 exists, so the job ends up with _3. The new
    // base is stored in the job for its later pages.
    auto renamed = RebaseTwoSidedName(job_, dir_ / "img-240315102030-006.jpg");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, dir_ / "img-240315102030_3-006.jpg");
    EXPECT_EQ(job_.m_szDuplexBaseName, "img-240315102030_3");
    // The old suffix is replaced and counted up, giving _4; a second suffix is not appended after
    // _3.
    renamed = RebaseTwoSidedName(job_, dir_ / "img-240315102030_3-004.jpg");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, dir_ / "img-240315102030_4-004.jpg");
}

TEST_F(FileNaming, Kl7743TwoSidedJobSortsIntoReadingOrder) {
    for (const std::int32_t type : {kSaveJpg, kSaveTif}) {
        // A fresh job drops the page counts of the previous file type, so both types start again
        // at 001.
        job_ = JobFields{};
        job_.flags.kl7743 = true;
        job_.save_folder = dir_.path();
        job_.m_nScanSource = 2;
        job_.m_nFileType = type;
        const std::string ext = type == kSaveJpg ? ".jpg" : ".tif";
        std::vector<std::string> names;
        for (int front = 0; front < 3; ++front) {
            names.push_back(Next(0));
        }
        // Page numbers are calculated here and not searched for, so the first back must be named
        // 006 although that file exists.
        test::WriteFile(dir_ / ("img-240315102030-006" + ext), "replaced, not skipped");
        for (int back = 0; back < 3; ++back) {
            // With three fronts done, the backs count down from 2 * 3 = 6 to 4 and 2, since the
            // turned stack starts with the last sheet. Sorted by name, the six files are then in
            // reading order.
            names.push_back(Next(3));
        }
        EXPECT_EQ(names, (std::vector<std::string>{
                             "img-240315102030-001" + ext, "img-240315102030-003" + ext,
                             "img-240315102030-005" + ext, "img-240315102030-006" + ext,
                             "img-240315102030-004" + ext, "img-240315102030-002" + ext}));
    }
    // Without a turnover every page is odd; other types are named as usual.
    job_ = JobFields{};
    job_.flags.kl7743 = true;
    job_.save_folder = dir_.path();
    job_.m_nScanSource = 2;
    job_.m_nFileType = kSaveJpg;
    EXPECT_EQ(Next(0), "img-240315102030-001.jpg");
    EXPECT_EQ(Next(0), "img-240315102030-003.jpg");
    // The same job switched to PNG leaves the odd numbering and takes the first free number, 001,
    // instead of going on with 005.
    job_.m_nFileType = kSavePng;
    EXPECT_EQ(Next(0), "img-240315102030-001.png");
}

}  // namespace
}  // namespace brelvin
