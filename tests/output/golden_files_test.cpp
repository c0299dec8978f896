// The documents Brelvin writes, byte for byte against files checked in under
// tests/golden: a one-page PDF, a multi-page PDF and the four XML parts of an
// OFD package. Only what changes from run to run is masked (the OFD's
// DocID). After a deliberate change of a format, regenerate them with
//   BRELVIN_UPDATE_GOLDEN=1 ctest -R GoldenFiles
// and review the difference like code.
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "imaging/bmp_image.h"
#include "ofd/ofd_writer.h"
#include "output/multi_pdf_writer.h"
#include "output/single_pdf_writer.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

namespace fs = std::filesystem;

const std::string kGolden = BRELVIN_GOLDEN_DIR;

// Compares `actual` with the golden file `name`, or writes it there when
// asked to.
void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = kGolden + "/" + name;
    if (const char* update = std::getenv("BRELVIN_UPDATE_GOLDEN"); update && *update == '1') {
        test::WriteFile(path, actual);
        return;
    }
    ASSERT_TRUE(fs::exists(path)) << path << " is missing (BRELVIN_UPDATE_GOLDEN=1 writes it)";
    const std::string expected = test::ReadFile(path);
    if (expected == actual) {
        return;
    }
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    ADD_FAILURE() << name << " differs from its golden file from byte " << at << " on ("
                  << expected.size() << " bytes expected, " << actual.size() << " written):\n"
                  << "expected: " << expected.substr(at, 80)
                  << "\nwritten:  " << actual.substr(at, 80);
}

// The entries of a zip package by name.
std::vector<std::pair<std::string, std::string>> ZipEntries(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    unzFile zip = unzOpen(path.c_str());
    if (zip == nullptr) {
        return entries;
    }
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info info{};
        unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string data;
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char buffer[4096];
            for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) {
                data.append(buffer, static_cast<std::size_t>(n));
            }
            unzCloseCurrentFile(zip);
        }
        entries.emplace_back(name, data);
    }
    unzClose(zip);
    return entries;
}

class GoldenFiles : public testing::Test {
  protected:
    test::TempDir dir_;
    test::ScopedEnv tmpdir_{"TMPDIR", dir_.path()};
};

TEST_F(GoldenFiles, OnePagePdf) {
    // Black and white: the page's bits go into the file as they are, so the
    // file depends on no library's encoder.
    const auto bytes = test::MakePage(40, 30, 0, 75);
    const std::string path = dir_ / "page.pdf";
    ASSERT_EQ(test::WriteSinglePdf(test::ParseOrDie(bytes), path), 0);
    ExpectGolden("one-page.pdf", test::ReadFile(path));
}

TEST_F(GoldenFiles, MultiPagePdf) {
    // The pages are checked-in JPEG files, taken into the document as they are.
    auto document = PDF_BeginDocument(40, 30);
    for (const char* page : {"page-1.jpg", "page-2.jpg"}) {
        const std::string jpeg = kGolden + "/" + page;
        ASSERT_EQ(PDF_AddJpeg(jpeg, document.get(), 40, 30, 75, fs::file_size(jpeg)), 0) << page;
    }
    std::uint64_t total = 0;
    ASSERT_EQ(PDF_EndDocument(document.get(), &total), 0);
    const std::string path = dir_ / "document.pdf";
    ASSERT_EQ(PDF_ToFile(std::move(document), path), 0);
    ExpectGolden("multi-page.pdf", test::ReadFile(path));
}

TEST_F(GoldenFiles, OfdParts) {
    // Two pages of different sizes, so that each page's box is its own.
    // The pages under names like those a job gives its temporary pages.
    std::vector<std::string> pages;
    for (const char* page : {"page-1.jpg", "page-2.jpg"}) {
        pages.push_back(dir_ / ("Jpg" + std::to_string(pages.size())));
        fs::copy_file(kGolden + "/" + page, pages.back());
    }
    const std::string path = dir_ / "document.ofd";
    COfdWriter writer;
    ASSERT_EQ(writer.SaveAsOfd(pages, {2480, 2550}, {3507, 3300}, 300, path), 1);
    const auto entries = ZipEntries(path);
    std::map<std::string, std::string> parts(entries.begin(), entries.end());
    // The document's id is new for every document.
    const std::string ofd =
        std::regex_replace(parts["OFD.xml"], std::regex("<ofd:DocID>[0-9a-f]{32}</ofd:DocID>"),
                           "<ofd:DocID>################################</ofd:DocID>");
    ExpectGolden("ofd/OFD.xml", ofd);
    ExpectGolden("ofd/Document.xml", parts["Doc_0/Document.xml"]);
    ExpectGolden("ofd/DocumentRes.xml", parts["Doc_0/DocumentRes.xml"]);
    ExpectGolden("ofd/Page_0-Content.xml", parts["Doc_0/Pages/Page_0/Content.xml"]);
    ExpectGolden("ofd/Page_1-Content.xml", parts["Doc_0/Pages/Page_1/Content.xml"]);
    EXPECT_EQ(parts["Doc_0/Res/Jpg1.jpg"], test::ReadFile(pages[1]));
}

}  // namespace
}  // namespace brelvin
