// The page output of a job, driven by the messages the scan engine sends:
// each finished page becomes a file (or a document page), the end of the job
// builds the document and reports the files; a page that cannot be saved is
// kept and the message says where.
#include "output/page_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "fake_ui.h"
#include "independent_readers.h"
#include "ocr/text_module.h"
#include "page_fixture.h"
#include "scan/page_stream.h"
#include "test_support.h"

namespace brelvin {
namespace {

namespace fs = std::filesystem;

// Plays the scan engine's part against one CPageOutput, with a fake user interface and a temporary
// folder for the files. The helpers keep the engine's order: page start, the bytes, end of stream,
// and end of transfer once for the job.
class PageOutput : public testing::Test {
  protected:
    PageOutput() {
        EXPECT_TRUE(resources_.Load(test::PackageDir() + "/Sarnrcenus.so"));
        output_.SetUserInterface(&ui_, &resources_);
        output_.SetProgressOptions("Scan", {});
        test::MakeDirs(folder_);
        test::MakeDirs(dir_ / "tmp");
        // The job's fields are set directly here. Size and resolution match the 40 x 30 pages at
        // 75 dpi that ScanPage delivers; a test with other pages sets what it needs itself.
        output_.save_folder = folder_;
        output_.m_nFileType = kSavePng;
        output_.m_nColorMode = 2;
        output_.m_nResolution = 75;
        output_.m_nImageWidth = 40;
        output_.m_nImageHeight = 30;
    }

    std::int32_t Send(std::int32_t message, std::int32_t status = 0) {
        TransferData data{message, 0, 0, status};
        return output_.TransferCallback(0, &data);
    }

    // One page as the engine delivers it: start, the page's bytes, end of
    // stream. Returns the answer to the end of stream.
    std::int32_t ScanPage(std::int32_t color = 2) {
        return ScanPageOf(test::MakePage(40, 30, color, 75));
    }
    // The page start comes before the stream is asked for, and all bytes are written before the
    // end of stream, whose answer is the status of saving the page. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::int32_t ScanPageOf(const std::vector<std::uint8_t>& page) {
        Send(TRANSFER_MSG_PAGE_START);
        PageStream* stream = nullptr;
        EXPECT_EQ(output_.GetPageStream(0, &stream), 0);
        EXPECT_TRUE(stream->Write(page.data(), page.size()));
        return Send(TRANSFER_MSG_END_OF_STREAM);
    }

    // Ends the job; returns what it printed on standard output.
    std::string EndJob() {
        // Capturing starts before the message because the list of files is printed while it is
        // handled.
        testing::internal::CaptureStdout();
        Send(TRANSFER_MSG_END_OF_TRANSFER);
        return testing::internal::GetCapturedStdout();
    }

    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename());
        }
        // A directory is listed in no particular order, so the names are sorted to compare them
        // with the order of the scan.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order of these members matters. dir_ comes first since the next two take their paths
    // from it, TMPDIR is set before output_ is built, and output_ comes last so that it is
    // destroyed before the interface and resources it was given.
    test::TempDir dir_;
    test::ScopedEnv tmpdir_{"TMPDIR", dir_ / "tmp"};
    const std::string folder_ = dir_ / "scans";
    ResourceLibrary resources_;
    test::FakeUi ui_;
    CPageOutput output_;
};

TEST_F(PageOutput, EachPageIsAFileAndTheJobPrintsThemInOrder) {
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(ScanPage(), 0);
    }
    const std::string printed = EndJob();
    ASSERT_EQ(output_.m_lstScanFile.size(), 3u);
    EXPECT_EQ(printed, output_.m_lstScanFile[0] + "\n" + output_.m_lstScanFile[1] + "\n" +
                           output_.m_lstScanFile[2] + "\n");
    const auto names = FilesInFolder();
    ASSERT_EQ(names.size(), 3u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Sorted names must equal the order of scanning, which holds because the page number has
        // leading zeros.
        EXPECT_EQ(folder_ + "/" + names[i], output_.m_lstScanFile[i]);
        EXPECT_TRUE(names[i].ends_with("-00" + std::to_string(i + 1) + ".png")) << names[i];
        EXPECT_EQ(test::Problems(test::JudgeImage(output_.m_lstScanFile[i])), "") << names[i];
    }
    EXPECT_TRUE(ui_.Errors().empty());
}

TEST_F(PageOutput, ADocumentJobWritesOneDocumentAtTheEnd) {
    for (const std::int32_t type : {kSavePdf, kSaveOfd}) {
        // Each document type starts with an empty folder, so that the single file found at the end
        // is its own.
        fs::remove_all(folder_);
        test::MakeDirs(folder_);
        CPageOutput output;
        output.SetUserInterface(&ui_, &resources_);
        // Copies just the job's settings from the fixture's object. Type and multi_page are then
        // changed, and JobFieldsDecoded is called after them so that it sees the final values.
        static_cast<JobFields&>(output) = static_cast<const JobFields&>(output_);
        output.m_nFileType = type;
        output.multi_page = 1;
        output.JobFieldsDecoded();
        output_.m_lstScanFile.clear();
        for (int page = 0; page < 2; ++page) {
            TransferData start{TRANSFER_MSG_PAGE_START, 0, 0, 0};
            output.TransferCallback(0, &start);
            PageStream* stream = nullptr;
            ASSERT_EQ(output.GetPageStream(0, &stream), 0);
            const auto bytes = test::MakePage(40, 30, 2, 75);
            ASSERT_TRUE(stream->Write(bytes.data(), bytes.size()));
            TransferData end{TRANSFER_MSG_END_OF_STREAM, 0, 0, 0};
            EXPECT_EQ(output.TransferCallback(0, &end), 0);
            // Until the end the pages are only in the private temporary folder.
            EXPECT_TRUE(FilesInFolder().empty());
        }
        testing::internal::CaptureStdout();
        TransferData end{TRANSFER_MSG_END_OF_TRANSFER, 0, 0, 0};
        output.TransferCallback(0, &end);
        testing::internal::GetCapturedStdout();
        const auto names = FilesInFolder();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].ends_with(type == kSavePdf ? ".pdf" : ".ofd")) << names[0];
        // The job reports the document and not the pages that went into it.
        EXPECT_EQ(output.m_lstScanFile, std::vector<std::string>{folder_ + "/" + names[0]});
        const std::string document = folder_ + "/" + names[0];
        EXPECT_EQ(test::Problems(type == kSavePdf ? test::JudgePdf(document, 2, 75)
                                                  : test::JudgeOfd(document)),
                  "")
            << names[0];
    }
    EXPECT_TRUE(ui_.Errors().empty());
}

// A document page and a colour JPG page are encoded while their rows arrive
// (the engine's progress messages count them): the JPEG is the very JPEG of
// the page encoded when it is done, and a page the job gives up half-way
// ends without waiting for the rest.
TEST_F(PageOutput, AJpegPageEncodedAsItArrivesIsThePageEncodedAtOnce) {
    for (const std::int32_t type : {kSavePdf, kSaveJpg}) {
        SCOPED_TRACE(type);
        const auto bytes = test::MakePage(301, 517, 2, 150);
        const BmpImage image = test::ParseOrDie(bytes);
        // The image's pixels lie inside `bytes`, so the distance from its start is the length of
        // everything before the first row, palette included.
        const auto header = static_cast<std::size_t>(image.pixels - bytes.data());
        // Runs a whole job of its own and returns the JPEG found in its file, or an empty string
        // if the job saved none. Without progress messages the output is not told of rows
        // arriving, so the page is encoded when it is complete.
        const auto temporary_page = [&](bool with_progress, std::uint32_t rows_delivered) {
            CPageOutput output;
            output.SetUserInterface(&ui_, &resources_);
            static_cast<JobFields&>(output) = static_cast<const JobFields&>(output_);
            output.m_nFileType = type;
            output.multi_page = type == kSavePdf ? 1 : 0;
            output.m_nImageWidth = 320;  // the job's page is wider and taller than the scan
            output.m_nImageHeight = 540;
            output.JobFieldsDecoded();
            TransferData start{TRANSFER_MSG_PAGE_START, 0, 0, 0};
            output.TransferCallback(0, &start);
            PageStream* stream = nullptr;
            EXPECT_EQ(output.GetPageStream(0, &stream), 0);
            // Space for the full page is reserved before the first part is written, as the size is
            // known while the rows are still to come.
            EXPECT_TRUE(stream->Reserve(bytes.size()));
            EXPECT_TRUE(stream->Write(bytes.data(), header));
            // The block size does not divide the height: 517 rows make 13 blocks of 37 and a last
            // one of 36, which the min below cuts to size.
            constexpr std::uint32_t kRowsABlock = 37;
            for (std::uint32_t row = 0; row < rows_delivered; row += kRowsABlock) {
                const std::uint32_t rows = std::min(kRowsABlock, rows_delivered - row);
                EXPECT_TRUE(stream->Write(bytes.data() + header + row * image.row_bytes,
                                          rows * image.row_bytes));
                if (with_progress) {
                    // The count covers the rows delivered so far, this block included, but not the
                    // header. It is sent after the write, so it never promises rows that are not
                    // in the stream yet.
                    TransferData progress{TRANSFER_MSG_PROGRESS, 0, (row + rows) * image.row_bytes,
                                          0};
                    output.TransferCallback(0, &progress);
                }
            }
            // A page given up half-way gets no end of stream; the end of the transfer follows its
            // last block directly.
            if (rows_delivered == static_cast<std::uint32_t>(image.height)) {
                TransferData end{TRANSFER_MSG_END_OF_STREAM, 0, 0, 0};
                EXPECT_EQ(output.TransferCallback(0, &end), 0);
            }
            testing::internal::CaptureStdout();
            TransferData end_of_job{TRANSFER_MSG_END_OF_TRANSFER, 0, 0, 0};
            output.TransferCallback(0, &end_of_job);
            testing::internal::GetCapturedStdout();
            if (output.m_lstScanFile.empty()) {
                return std::string();
            }
            EXPECT_EQ(output.m_lstScanFile.size(), 1u);
            const std::string file = test::ReadFile(output.m_lstScanFile[0]);
            fs::remove(output.m_lstScanFile[0]);
            // The document holds the page's JPEG as it is.
            const auto soi = file.find("\xFF\xD8\xFF");
            // The last end marker in the file is taken, and the guard below makes sure it follows
            // the start. The 2 added further down keeps the marker itself: from 100 to 500 the
            // result has 402 bytes.
            const auto eoi = file.rfind("\xFF\xD9");
            if (soi == std::string::npos || eoi == std::string::npos || eoi < soi) {
                ADD_FAILURE() << "no JPEG in " << output.m_lstScanFile[0];
                return std::string();
            }
            return file.substr(soi, eoi + 2 - soi);
        };
        const auto all_rows = static_cast<std::uint32_t>(image.height);
        const std::string at_once = temporary_page(false, all_rows);
        ASSERT_FALSE(at_once.empty());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two binary strings.
        EXPECT_TRUE(temporary_page(true, all_rows) == at_once);
        // Given up half-way: the job ends (and nothing waits for the rows).
        EXPECT_TRUE(temporary_page(true, all_rows / 2).empty());
    }
}

TEST_F(PageOutput, TheModelChoosesTheTwoSidedNaming) {
    // The KL7743's two-sided JPG job numbers the fronts 1, 3, 5 and the
    // backs, after the turnover, downwards from 6.
    ModelFlags kl7743;
    kl7743.kl7743 = true;
    output_.SetModelFlags(kl7743);
    output_.m_nFileType = kSaveJpg;
    output_.m_nScanSource = 2;
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(ScanPage(), 0);
    }
    // Marks the turnover and has to stand between the fronts and the backs. With 3 fronts the
    // first back is number 2 * 3 = 6, and each further one is 2 lower.
    output_.SetOddPageCount(3);
    EXPECT_EQ(output_.odd_page_count(), 3);
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(ScanPage(), 0);
    }
    EndJob();
    std::vector<std::string> numbers;
    for (const std::string& path : output_.m_lstScanFile) {
        // The last 7 characters are three digits and ".jpg", so "001" is what remains.
        numbers.push_back(path.substr(path.size() - 7, 3));
    }
    // The list keeps the order of scanning and is not sorted by page number.
    EXPECT_EQ(numbers, (std::vector<std::string>{"001", "003", "005", "006", "004", "002"}));
}

TEST_F(PageOutput, BlankPagesLeftOutKeepTheTwoSidedNumbersOfTheStack) {
    ModelFlags kl7743;
    kl7743.kl7743 = true;
    output_.SetModelFlags(kl7743);
    output_.m_nFileType = kSaveJpg;
    output_.m_nScanSource = 2;
    output_.skip_blank_pages = true;
    // An even light grey stands for an empty sheet; it is not pure white, so the blank test must
    // allow for a tint.
    const auto empty = test::MakePageFrom(
        40, 30, 2, 75,
        [](std::int32_t, std::int32_t, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 240; });
    // Sheet 2's front and back are empty: its front is page 2, its back the
    // second back scanned.
    for (const bool blank : {false, true, false}) {
        // A page left out is answered with 0 just like a saved one.
        ASSERT_EQ(blank ? ScanPageOf(empty) : ScanPage(), 0);
    }
    // The count is that of the sheets fed, blank ones included. With the 2 saved fronts instead,
    // the backs would start at 4 and collide with the stack's real order.
    output_.SetOddPageCount(3);
    for (const bool blank : {false, true, false}) {
        ASSERT_EQ(blank ? ScanPageOf(empty) : ScanPage(), 0);
    }
    const std::string printed = EndJob();
    std::vector<std::string> numbers;
    for (const std::string& path : output_.m_lstScanFile) {
        numbers.push_back(path.substr(path.size() - 7, 3));
    }
    // Fronts 1, 3, 5 and backs 6, 4, 2 as in a full stack, without 3 and 4.
    EXPECT_EQ(numbers, (std::vector<std::string>{"001", "005", "006", "002"}));
    EXPECT_TRUE(printed.ends_with("# 2 blank pages left out\n")) << printed;
}

// A letter the feeder took in upside down, or sideways either way, is saved
// the right way up; one that came the right way up stays as it came.
TEST_F(PageOutput, ATurnedPageIsSavedTheRightWayUp) {
    const std::vector<std::string> lines = test::LetterLines(12);
    // The twelve baselines run from 200 to 200 + 11 * 70 = 970 and so fit the height of 1200. This
    // page is also the reference for all four saved files.
    const test::DrawnPage upright = test::DrawTextPage(2480, 1200, 300, lines, 0, 200, 70);
    std::vector<test::DrawnPage> turned;
    for (const std::int32_t degrees : {180, 90, 270}) {
        turned.push_back(test::DrawTextPage(2480, 1200, 300, lines, degrees, 200, 70));
        // An empty page has width 0, which is how a failed drawing is told. The upright page is
        // checked here as well, before anything is scanned.
        if (upright.width == 0 || turned.back().width == 0) {
            GTEST_SKIP() << "ImageMagick cannot draw the page";
        }
    }
    std::string why_not;
    const TextRecognition* library = LoadTextRecognition(test::PackageDir() + "/", &why_not);
    // Unlike ImageMagick, text recognition belongs to the package, so its absence is a failure and
    // not a reason to skip.
    ASSERT_NE(library, nullptr) << why_not;
    OrientationDetection detection(library, &why_not);
    ASSERT_TRUE(detection.Ready()) << why_not;
    output_.upright_pages = true;
    // The detection is moved into the output and must not be used here afterwards.
    output_.UseOrientationDetection(std::move(detection));
    output_.m_nColorMode = 1;
    output_.m_nResolution = 300;
    // The turned pages go first and the upright one last, so four files are expected, all alike.
    for (const test::DrawnPage& page : turned) {
        ASSERT_EQ(ScanPageOf(page.Bitmap(1, 300)), 0);
    }
    ASSERT_EQ(ScanPageOf(upright.Bitmap(1, 300)), 0);
    EndJob();
    ASSERT_EQ(output_.m_lstScanFile.size(), 4u);
    for (const std::string& path : output_.m_lstScanFile) {
        SCOPED_TRACE(path);
        const auto verdicts = test::JudgeImage(path);
        ASSERT_EQ(test::Problems(verdicts), "");
        for (const auto& verdict : verdicts) {
            // Some verdicts carry no decoded picture; those have been judged above and have
            // nothing to compare.
            if (verdict.image) {
                // The size alone shows whether a sideways page was turned back, since it arrives
                // as 1200 x 2480. An upside-down one has the right size already and is caught by
                // the pixels below.
                ASSERT_EQ(verdict.image->width, upright.width) << verdict.reader;
                ASSERT_EQ(verdict.image->height, upright.height) << verdict.reader;
                // The average runs over the full page. PNG keeps grey values exactly, so the limit
                // can be far below one grey step.
                EXPECT_LT(test::MeanGreyDifference(
                              *verdict.image, 0, 0, upright.width, upright.height,
                              [&](int x, int y) {
                                  return upright.grey[static_cast<std::size_t>(y) *
                                                          static_cast<std::size_t>(upright.width) +
                                                      static_cast<std::size_t>(x)];
                              }),
                          0.5)
                    << verdict.reader;
            }
        }
    }
}

TEST_F(PageOutput, APageTheFolderCannotTakeIsKeptAndTheMessageSaysWhere) {
    ASSERT_EQ(ScanPage(), 0);
    // The first page was saved normally; the folder disappears in the middle of the job, so the
    // second page is the one that fails.
    fs::remove_all(folder_);
    const std::int32_t status = ScanPage();
    EXPECT_EQ(status, SCAN_RESULT_NO_FOLDER);
    // The failure of the page itself is a return value. The test hands it back as the engine does,
    // and exactly one message must have been shown by then.
    Send(TRANSFER_MSG_PROGRESS, status);  // the engine reports how the job ended
    const auto errors = ui_.Errors();
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this checks that the
    // message begins with the text.
    EXPECT_EQ(errors[0].rfind(resources_.String(IDS_FOLDER_INVALID), 0), 0u) << errors[0];
    const std::string kept_line = resources_.String(IDS_PAGES_KEPT) + "\n";
    const auto at = errors[0].find(kept_line);
    ASSERT_NE(at, std::string::npos) << errors[0];
    // All that follows the line is taken as the path, so the message has to end with the one kept
    // page and no line break.
    const std::string kept = errors[0].substr(at + kept_line.size());
    EXPECT_TRUE(kept.ends_with(".png")) << kept;
    EXPECT_TRUE(fs::is_regular_file(kept)) << kept;
    EXPECT_GT(fs::file_size(kept), 0u);
    // The kept file must be a complete, readable picture and not just exist.
    EXPECT_EQ(test::Problems(test::JudgeImage(kept)), "") << kept;
}

TEST_F(PageOutput, ACancelledJobSavesNothingMore) {
    ASSERT_EQ(ScanPage(), 0);
    Send(TRANSFER_MSG_PAGE_START);
    // Cancel is pressed after the page has started, so its bytes still arrive. The stream has to
    // take them and the end must be answered with 0, as a cancelled page is no error.
    ui_.PressCancel();
    PageStream* stream = nullptr;
    ASSERT_EQ(output_.GetPageStream(0, &stream), 0);
    const auto page = test::MakePage(40, 30, 2, 75);
    ASSERT_TRUE(stream->Write(page.data(), page.size()));
    EXPECT_EQ(Send(TRANSFER_MSG_END_OF_STREAM), 0);
    EndJob();
    // The one file is the page finished before the cancel, which stays in the folder.
    EXPECT_EQ(FilesInFolder().size(), 1u);
    EXPECT_TRUE(output_.cancelled());
}

}  // namespace
}  // namespace brelvin
