// A document page is saved on a thread of its own while the next page is
// read into a second page memory: the document still holds every page in
// scan order, and a page whose save fails is kept, with the page read after
// it, in the save folder, and the job ends.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "fake_ui.h"
#include "independent_readers.h"
#include "ocr/text_module.h"
#include "output/page_output.h"
#include "page_fixture.h"
#include "scan/device_page.h"
#include "scan/page_stream.h"
#include "test_jpeg.h"
#include "test_support.h"

namespace brelvin {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 120;

// Page i is one grey level all over, so the document's order shows.
std::uint8_t PageGrey(int page) {
    return static_cast<std::uint8_t>(30 + 45 * page);
}

// Page i as a device would encode it: a colour JPEG of its grey level.
std::vector<std::uint8_t> DeviceJpeg(int page) {
    const std::string bytes = test::EncodeTestJpeg(
        {.width = kWidth, .height = kHeight, .fill = [page](int, unsigned char* row) {
             std::fill_n(row, kWidth * 3, PageGrey(page));
         }});
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// What the first decoding reader made of a file.
const test::Raster* Decoded(const std::vector<test::Verdict>& verdicts) {
    for (const test::Verdict& verdict : verdicts) {
        if (verdict.image) {
            return &*verdict.image;
        }
    }
    return nullptr;
}

class DocumentPagesAside : public testing::Test {
  protected:
    DocumentPagesAside() {
        EXPECT_TRUE(resources_.Load(test::PackageDir() + "/Sarnrcenus.so"));
        test::MakeDirs(folder_);
        test::MakeDirs(temp_);
    }

    void StartJob(std::int32_t type) {
        output_ = std::make_unique<CPageOutput>();
        previous_stream_ = nullptr;
        output_->SetUserInterface(&ui_, &resources_);
        output_->SetProgressOptions("Scan", {});
        output_->save_folder = folder_;
        output_->m_nFileType = type;
        output_->multi_page = 1;
        output_->m_nColorMode = 2;
        output_->m_nResolution = 75;
        output_->m_nImageWidth = kWidth;
        output_->m_nImageHeight = kHeight;
        output_->JobFieldsDecoded();
    }

    std::int32_t Send(std::int32_t message, std::uint32_t bytes = 0, std::int32_t status = 0) {
        TransferData data{message, 0, bytes, status};
        return output_->TransferCallback(0, &data);
    }

    // One page as the engine delivers it, its rows announced in two halves
    // so that its JPEG follows them. Returns the answer to its end.
    std::int32_t ScanPage(int page, std::int32_t color = 2) {
        Send(TRANSFER_MSG_PAGE_START);
        PageStream* stream = nullptr;
        EXPECT_EQ(output_->GetPageStream(0, &stream), 0);
        // The page saved meanwhile keeps its memory: this one has its own.
        EXPECT_NE(stream, previous_stream_) << "page " << page;
        previous_stream_ = stream;
        auto bytes = test::MakePage(kWidth, kHeight, color, 75);
        if (color != 0) {
            test::FillRows(&bytes, 0, kHeight, PageGrey(page));
        }
        EXPECT_TRUE(stream->Write(bytes.data(), bytes.size()));
        const std::uint32_t row_bytes = color == 2 ? kWidth * 3 : color == 1 ? kWidth : kWidth / 8;
        Send(TRANSFER_MSG_PROGRESS, row_bytes * (kHeight / 2));
        Send(TRANSFER_MSG_PROGRESS, row_bytes * kHeight);
        return Send(TRANSFER_MSG_END_OF_STREAM);
    }

    // One page whose device sent it as a JPEG, as the engine delivers it
    // when the job needs no rows: the header alone and the device's file.
    // Returns the answer to its end.
    std::int32_t ScanDevicePage(int page) {
        Send(TRANSFER_MSG_PAGE_START);
        PageStream* stream = nullptr;
        EXPECT_EQ(output_->GetPageStream(0, &stream), 0);
        EXPECT_NE(stream, previous_stream_) << "page " << page;
        previous_stream_ = stream;
        const auto bytes = test::MakePage(kWidth, kHeight, 2, 75);
        EXPECT_TRUE(stream->Write(bytes.data(), 54));
        PageGeometry geometry;
        geometry.bits_per_pixel = 24;
        geometry.total_lines = kHeight;
        geometry.pixels_per_line = kWidth;
        geometry.bytes_per_line = kWidth * 3;
        geometry.dpi = 75;
        EXPECT_TRUE(TakeDeviceJpeg(DeviceJpeg(page), geometry, 75, 75, stream));
        EXPECT_FALSE(output_->NeedsPageRows(*stream));
        stream->SetRowsNotRead();
        Send(TRANSFER_MSG_PROGRESS, 0);
        return Send(TRANSFER_MSG_END_OF_STREAM);
    }

    // Scans `pages` pages into one document of `type` in an empty save
    // folder: its path, or empty when the job did not make one file alone.
    std::string ScanDocument(std::int32_t type, int pages,
                             std::vector<TextRecognizer> engines = {}) {
        fs::remove_all(folder_);
        test::MakeDirs(folder_);
        StartJob(type);
        if (!engines.empty()) {
            output_->UseTextRecognition(std::move(engines));
        }
        for (int page = 0; page < pages; ++page) {
            if (ScanPage(page) != 0) {
                ADD_FAILURE() << "page " << page << " ended the job";
                return {};
            }
        }
        testing::internal::CaptureStdout();
        Send(TRANSFER_MSG_END_OF_TRANSFER);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ui_.Errors().empty());
        const auto files = FilesInFolder();
        EXPECT_EQ(files.size(), 1u);
        return files.size() == 1 ? files[0] : std::string();
    }

    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> paths;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    test::TempDir dir_;
    const fs::path temp_ = dir_ / "tmp";
    test::ScopedEnv tmpdir_{"TMPDIR", temp_};
    const std::string folder_ = dir_ / "scans";
    ResourceLibrary resources_;
    test::FakeUi ui_;
    std::unique_ptr<CPageOutput> output_;
    const PageStream* previous_stream_ = nullptr;
};

TEST_F(DocumentPagesAside, TheDocumentHoldsEveryPageInScanOrder) {
    for (const std::int32_t type : {kSavePdf, kSaveOfd}) {
        SCOPED_TRACE(type == kSavePdf ? "pdf" : "ofd");
        constexpr int kPages = 5;
        const std::string document = ScanDocument(type, kPages);
        ASSERT_FALSE(document.empty());
        std::vector<test::Raster> pages;
        if (type == kSavePdf) {
            for (int page = 1; page <= kPages; ++page) {
                const auto verdicts = test::JudgePdf(document, page, 75);
                ASSERT_EQ(test::Problems(verdicts), "") << "page " << page;
                ASSERT_NE(Decoded(verdicts), nullptr);
                pages.push_back(*Decoded(verdicts));
            }
        } else {
            const auto verdicts = test::JudgeOfd(document);
            ASSERT_EQ(test::Problems(verdicts), "");
            for (const auto& verdict : verdicts) {
                if (verdict.reader.starts_with("page ") && verdict.image) {
                    pages.push_back(*verdict.image);
                }
            }
        }
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
        for (int page = 0; page < kPages; ++page) {
            const test::Raster& image = pages[static_cast<std::size_t>(page)];
            EXPECT_LT(test::MeanGreyDifference(image, image.width / 4, image.height / 4,
                                               image.width / 2, image.height / 2,
                                               [&](int, int) { return PageGrey(page); }),
                      4.0)
                << "page " << page + 1;
        }
    }
}

// Pages the device sent as JPEG, whose rows were never read, are saved on
// the worker as the device's files while the next page arrives.
TEST_F(DocumentPagesAside, DevicesJpegPagesAreSavedAsideWithoutTheirRows) {
    for (const std::int32_t type : {kSavePdf, kSaveOfd}) {
        SCOPED_TRACE(type == kSavePdf ? "pdf" : "ofd");
        fs::remove_all(folder_);
        test::MakeDirs(folder_);
        StartJob(type);
        constexpr int kPages = 4;
        for (int page = 0; page < kPages; ++page) {
            ASSERT_EQ(ScanDevicePage(page), 0);
        }
        testing::internal::CaptureStdout();
        Send(TRANSFER_MSG_END_OF_TRANSFER);
        testing::internal::GetCapturedStdout();
        const auto files = FilesInFolder();
        ASSERT_EQ(files.size(), 1u);
        std::vector<test::Raster> pages;
        if (type == kSavePdf) {
            for (int page = 1; page <= kPages; ++page) {
                const auto verdicts = test::JudgePdf(files[0], page, 75);
                ASSERT_EQ(test::Problems(verdicts), "") << "page " << page;
                pages.push_back(*Decoded(verdicts));
            }
        } else {
            for (const auto& verdict : test::JudgeOfd(files[0])) {
                EXPECT_EQ(verdict.problem, "") << verdict.reader;
                if (verdict.reader.starts_with("page ") && verdict.image) {
                    pages.push_back(*verdict.image);
                }
            }
        }
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
        for (int page = 0; page < kPages; ++page) {
            const test::Raster& image = pages[static_cast<std::size_t>(page)];
            EXPECT_LT(test::MeanGreyDifference(image, 0, 0, image.width, image.height,
                                               [&](int, int) { return PageGrey(page); }),
                      2.0)
                << "page " << page + 1;
        }
    }
}

// What reads or changes a page's pixels needs its rows, even when the
// device sent the page as a file.
TEST_F(DocumentPagesAside, ChoicesThatReadThePixelsAskForTheRows) {
    const std::vector<std::function<void(CPageOutput&)>> choices = {
        [](CPageOutput& o) { o.skip_blank_pages = true; },
        [](CPageOutput& o) { o.upright_pages = true; },
        [](CPageOutput& o) { o.straighten_pages = true; },
        [](CPageOutput& o) { o.split.at = SplitChoice::At::kBlankSheet; },
        // A page of another size than the document's.
        [](CPageOutput& o) { o.m_nImageWidth = kWidth + 8; },
    };
    for (std::size_t i = 0; i < choices.size(); ++i) {
        SCOPED_TRACE("choice " + std::to_string(i));
        StartJob(kSavePdf);
        choices[i](*output_);
        output_->JobFieldsDecoded();
        PageStream stream;
        PageGeometry geometry;
        geometry.bits_per_pixel = 24;
        geometry.total_lines = kHeight;
        geometry.pixels_per_line = kWidth;
        ASSERT_TRUE(TakeDeviceJpeg(DeviceJpeg(0), geometry, 75, 75, &stream));
        EXPECT_TRUE(output_->NeedsPageRows(stream));
    }
}

// A compact document's pages are saved on the worker in their own forms,
// Group 4 for black and white and one-component JPEG for grey, while the
// next page arrives.
TEST_F(DocumentPagesAside, CompactPagesAreSavedAsideInTheirOwnForms) {
    if (::access("/usr/bin/pdfimages", X_OK) != 0) {
        GTEST_SKIP() << "poppler-utils is not installed";
    }
    for (const std::int32_t color : {0, 1}) {
        SCOPED_TRACE("colour mode " + std::to_string(color));
        fs::remove_all(folder_);
        test::MakeDirs(folder_);
        StartJob(kSavePdf);
        output_->m_nColorMode = color;
        output_->compact_pages = true;
        for (int page = 0; page < 3; ++page) {
            ASSERT_EQ(ScanPage(page, color), 0);
        }
        testing::internal::CaptureStdout();
        Send(TRANSFER_MSG_END_OF_TRANSFER);
        testing::internal::GetCapturedStdout();
        const auto files = FilesInFolder();
        ASSERT_EQ(files.size(), 1u);
        const std::string listed = dir_ / "images";
        ASSERT_EQ(std::system(("pdfimages -list '" + files[0] + "' > '" + listed + "'").c_str()),
                  0);
        const std::string images = test::ReadFile(listed);
        const std::string form = color == 0 ? "gray    1   1  ccitt" : "gray    1   8  jpeg";
        std::size_t count = 0;
        for (std::size_t at = images.find(form); at != std::string::npos;
             at = images.find(form, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 3u) << images;
        EXPECT_EQ(test::Problems(test::JudgePdf(files[0], 3, 75)), "");
    }
}

// A recognizer that reads the page's grey level at its middle: its words
// tell which page it was given, and which thread read it. It stands in for
// Tesseract, whose OpenMP runtime the thread checker cannot follow, and
// takes a while, as Tesseract does. The thread's number is a long word:
// its box is wide enough that its letters are not squeezed apart.
alignas(8) const char kFakeEngine = 0;

PageRecognizer* CreateFakeRecognizer(const std::string&, std::string*) {
    return reinterpret_cast<PageRecognizer*>(const_cast<char*>(&kFakeEngine));
}
void FreeFakeRecognizer(PageRecognizer*) {}
bool ReadFakeWords(PageRecognizer*, const BmpImage& page, std::int32_t, RecognizedPage* words) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint8_t grey = page.Row(page.height / 2)[page.width / 2 * 3];
    std::ostringstream thread;
    thread << "thread" << std::this_thread::get_id();
    *words = {page.width,
              page.height,
              {{"grey" + std::to_string(grey), {10, 10, 70, 20}, 0, 90},
               {thread.str(), {75, 10, 158, 20}, 0, 90}}};
    return true;
}
constexpr TextRecognition kFakeRecognition{
    nullptr, nullptr, nullptr, CreateFakeRecognizer, FreeFakeRecognizer, ReadFakeWords,
    nullptr, nullptr, nullptr};

TEST_F(DocumentPagesAside, EachPagesWordsAreReadByTwoEnginesAndReachItsPage) {
    for (const std::int32_t type : {kSavePdf, kSaveOfd}) {
        SCOPED_TRACE(type == kSavePdf ? "pdf" : "ofd");
        std::string error;
        std::vector<TextRecognizer> engines;
        engines.emplace_back(&kFakeRecognition, "eng", &error);
        engines.emplace_back(&kFakeRecognition, "eng", &error);
        constexpr int kPages = 6;
        const std::string document = ScanDocument(type, kPages, std::move(engines));
        ASSERT_FALSE(document.empty());
        EXPECT_TRUE(output_->page_text.empty());  // gone with the document
        std::set<std::string> read_where;
        for (int page = 1; page <= kPages; ++page) {
            const std::string expected = "grey" + std::to_string(PageGrey(page - 1));
            std::vector<test::PdfWord> words;
            if (type == kSavePdf) {
                const auto readers = test::ReadPdfText(document, page);
                ASSERT_FALSE(readers.empty());
                EXPECT_EQ(readers[0].problem, "");
                words = readers[0].words;
            } else {
                words = test::ReadOfdText(document, page);
            }
            std::string found;
            for (const auto& word : words) {
                found += "[" + word.text + "]";
            }
            ASSERT_EQ(words.size(), 2u) << "page " << page << ": " << found;
            EXPECT_EQ(words[0].text, expected) << "page " << page;
            read_where.insert(words[1].text);
        }
        // The pages came faster than they were read: both engines read.
        std::ostringstream job_thread;
        job_thread << "thread" << std::this_thread::get_id();
        EXPECT_EQ(read_where.size(), 2u);
        EXPECT_EQ(read_where.count(job_thread.str()), 0u);
    }
}

// The temporary folder fills up under the page being saved while the next
// one is read: that page, and the one read after it if any, go to the save
// folder as JPG page files, the document holds the pages before them, and
// one message at the end names the kept pages.
class TemporaryFolderFillsUp : public DocumentPagesAside {
  protected:
    void SetUp() override {
        if (::geteuid() != 0 || ::mount("tmpfs", temp_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a small file system here";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            ::umount2(temp_.c_str(), MNT_DETACH);
        }
    }

    // Takes what room the temporary folder has left: the next page's empty
    // file still gets a name there, its bytes do not.
    void FillTemporaryFolder() {
        std::ofstream filler(temp_ / ".filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }

    // Waits (a bounded while) until the first page's file, written while
    // the next page is read, is complete: its name then holds its bytes.
    bool FirstPageWritten() const {
        // The name is away for a moment while the written file takes it:
        // a file that vanishes between listing and looking is looked at again.
        for (int tries = 0; tries < 1000; ++tries) {
            std::error_code error;
            for (fs::recursive_directory_iterator it(temp_, error), end; !error && it != end;
                 it.increment(error)) {
                std::error_code size_error;
                const std::uintmax_t size = fs::file_size(it->path(), size_error);
                if (it->path().filename().string().starts_with("Jpg") && !size_error && size > 0) {
                    return true;
                }
            }
            ::usleep(10000);
        }
        return false;
    }

    bool mounted_ = false;
};

TEST_F(TemporaryFolderFillsUp, ThePageSavedAsideIsKeptWithTheNextAndTheJobEnds) {
    struct Case {
        const char* name;
        bool page_after;  // a page is read after the one that fails
    };
    for (const Case& c : {Case{"a page after it", true}, Case{"the job's last page", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        test::MakeDirs(folder_);
        fs::remove(temp_ / ".filler");
        {
            std::lock_guard lock(ui_.mutex_);
            ui_.errors.clear();
        }
        StartJob(kSavePdf);
        ASSERT_EQ(ScanPage(0), 0);
        ASSERT_TRUE(FirstPageWritten());
        FillTemporaryFolder();
        ASSERT_EQ(ScanPage(1), 0);  // its file is written after the answer
        if (c.page_after) {
            const std::int32_t status = ScanPage(2);
            EXPECT_EQ(status, SCAN_RESULT_DISK_FULL);
            Send(TRANSFER_MSG_PROGRESS, 0, status);  // the engine reports how the job ended
        }
        testing::internal::CaptureStdout();
        Send(TRANSFER_MSG_END_OF_TRANSFER);
        testing::internal::GetCapturedStdout();
        fs::remove(temp_ / ".filler");  // the readers write their own temporary files

        const auto errors = ui_.Errors();
        ASSERT_EQ(errors.size(), 1u);
        const std::string kept_line = resources_.String(IDS_PAGES_KEPT) + "\n";
        const auto at = errors[0].find(kept_line);
        ASSERT_NE(at, std::string::npos) << errors[0];
        std::vector<std::string> kept;
        std::istringstream lines(errors[0].substr(at + kept_line.size()));
        for (std::string line; std::getline(lines, line);) {
            kept.push_back(line);
        }
        ASSERT_EQ(kept.size(), c.page_after ? 2u : 1u) << errors[0];
        std::string pdf;
        for (const std::string& file : FilesInFolder()) {
            if (file.ends_with(".pdf")) {
                pdf = file;
            }
        }
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(test::Problems(test::JudgePdf(pdf, 1, 75)), "");
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(fs::path(kept[i]).parent_path(), fs::path(folder_));
            const auto verdicts = test::JudgeImage(kept[i]);
            ASSERT_EQ(test::Problems(verdicts), "") << kept[i];
            ASSERT_NE(Decoded(verdicts), nullptr);
            const test::Raster& image = *Decoded(verdicts);
            EXPECT_LT(test::MeanGreyDifference(
                          image, 0, 0, image.width, image.height,
                          [&](int, int) { return PageGrey(1 + static_cast<int>(i)); }),
                      4.0)
                << kept[i];
        }
    }
}

}  // namespace
}  // namespace brelvin
