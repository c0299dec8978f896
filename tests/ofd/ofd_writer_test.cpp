// The OFD writer: the package's entries, their order and compression, the
// XML parts byte for byte, and the cleanup.
#include "ofd/ofd_writer.h"
#include "ofd/zip_check.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <unistd.h>

#include <filesystem>
#include <regex>

#include "imaging/jpeg_writer.h"
#include "independent_readers.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

namespace fs = std::filesystem;

// One entry as minizip reads it back, so the tests judge the package with a reader other than the
// writer. `method` repeats `info.compression_method` as an int to compare with 0 (stored) and 8
// (deflated); `data` is the uncompressed content, and stays empty when the entry cannot be opened.
struct ZipEntry {
    std::string name;
    int method = -1;
    std::string data;
    unz_file_info info{};
};

// Walks the archive's central directory, so a position in the result is the entry's place in the
// package; the tests below index by it. A file that does not open as a zip gives an empty list,
// not a failure.
std::vector<ZipEntry> ReadZip(const std::string& path) {
    std::vector<ZipEntry> entries;
    unzFile zip = unzOpen(path.c_str());
    if (zip == nullptr) {
        return entries;
    }
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info info{};
        // minizip ends the name with a zero only when it is shorter than this buffer, so entry
        // names have to stay below 512 bytes.
        char name[512];
        unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        ZipEntry entry{name, static_cast<int>(info.compression_method), {}, info};
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char buffer[65536];
            // The read returns 0 at the end of the entry and a negative number on an error; either
            // ends the loop.
            for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) {
                entry.data.append(buffer, static_cast<std::size_t>(n));
            }
            unzCloseCurrentFile(zip);
        }
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

const std::string kNs = "http://www.ofdspec.org/2016";

class OfdWriter : public testing::Test {
  protected:
    // TMPDIR leads into the test's own folder, so the writer's private folder there is
    // `brelvin-<uid>`, for example `brelvin-1000` for user 1000. TempEmpty looks into that folder.
    OfdWriter()
        : tmp_("TMPDIR", dir_.path()),
          private_temp_(dir_ / ("brelvin-" + std::to_string(::getuid()))) {
        test::MakeDirs(dir_ / "pages");
        test::MakeDirs(dir_ / "out");
    }

    // These are not real JPEGs. They serve tests that compare bytes or entries; a test whose
    // readers decode the images needs JpegPages.
    std::vector<std::string> Pages(int n) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            const std::string path = dir_ / ("pages/Jpg" + std::to_string(i));
            test::WriteFile(path, "jpeg bytes of page " + std::to_string(i));
            paths.push_back(path);
        }
        return paths;
    }

    // Gives each page the same size and returns the writer's answer: 1 for a published package, 0
    // for a refusal. Naming another `library` makes loading it fail.
    int Save(const std::vector<std::string>& pages, std::int32_t w, std::int32_t h,
             std::int32_t dpi, const std::string& output,
             const std::string& library = kZipLibraryName) {
        // Capturing starts before the writer exists, so what its constructor logs reaches `log_`
        // as well as what SaveAsOfd logs.
        testing::internal::CaptureStderr();
        COfdWriter writer(library);
        const int result =
            writer.SaveAsOfd(pages, std::vector<std::int32_t>(pages.size(), w),
                             std::vector<std::int32_t>(pages.size(), h), dpi, output);
        log_ = test::Lines(testing::internal::GetCapturedStderr());
        return result;
    }

    // Pages that readers decode: grey JPEGs of `width` x `height` pixels.
    std::vector<std::string> JpegPages(int n, std::int32_t width, std::int32_t height) {
        std::vector<std::string> pages;
        for (int i = 0; i < n; ++i) {
            std::string jpeg;
            const auto bytes = test::MakePage(width, height, 1, 75);
            EXPECT_TRUE(EncodeJpeg(test::ParseOrDie(bytes), 75, JpegComponents::kThree, &jpeg));
            pages.push_back(dir_ / ("pages/Jpg" + std::to_string(i)));
            test::WriteFile(pages.back(), jpeg);
        }
        return pages;
    }

    // A folder that was never created counts as empty, since a job may fail before it needs one.
    bool TempEmpty() const { return !fs::exists(private_temp_) || fs::is_empty(private_temp_); }

    // Has to stay the first member: the initializers of `tmp_` and `private_temp_` use its path,
    // and members are built in the order they are declared.
    test::TempDir dir_;
    test::ScopedEnv tmp_;
    std::string private_temp_;
    // Lines of the last Save only; each call replaces them, so check them before saving again.
    std::vector<std::string> log_;
};

// 2550 pixels at 300 dpi are 8.5 inches, or 215.9 mm, yet the text is 215.89999: the nearest float
// lies just below, and five decimals show it. A double printed the same way would give 215.90000,
// so the rounding to float is part of the expected bytes.
TEST(OfdMillimetres, DivideFirstInDoubleThenRoundToFloat) {
    const struct {
        int pixels, dpi;
        const char* text;
    } cases[] = {{2480, 300, "209.97333"}, {3507, 300, "296.92599"}, {2550, 300, "215.89999"},
                 {3300, 300, "279.39999"}, {1653, 200, "209.93100"}, {2338, 200, "296.92599"}};
    for (const auto& c : cases) {
        EXPECT_EQ(OfdMillimetres(c.pixels, c.dpi), c.text) << c.pixels << " at " << c.dpi;
    }
}

// With one page the IDs are: image resource 1, page 2, layer 3, image object 4. The highest of
// them is also MaxUnitID.
TEST_F(OfdWriter, OnePageDocumentByteForByte) {
    const auto pages = Pages(1);
    const std::string output = dir_ / "out/img-240315102030-001.ofd";
    ASSERT_EQ(Save(pages, 2480, 3507, 300, output), 1);
    const auto entries = ReadZip(output);
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.name);
        const bool folder = e.name.back() == '/';
        // Folders are stored as folders; files are deflated.
        EXPECT_EQ(e.method, folder ? 0 : 8) << e.name;
        // 0x10 is the MS-DOS directory attribute, by which unpackers know a folder entry.
        EXPECT_EQ(e.info.external_fa & 0x10, folder ? 0x10u : 0u) << e.name;
        if (folder) {
            EXPECT_TRUE(e.data.empty()) << e.name;
        }
        // A real date: the time the package was built.
        EXPECT_GE(e.info.tmu_date.tm_year, 2024u) << e.name;
        EXPECT_GE(e.info.tmu_date.tm_mday, 1u) << e.name;
    }
    // The order matters as well as the names: each folder comes before what it holds, and OFD.xml
    // is last. The indexes used below follow from this list.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Doc_0/", "Doc_0/Document.xml", "Doc_0/DocumentRes.xml", "Doc_0/Pages/",
                         "Doc_0/Pages/Page_0/", "Doc_0/Pages/Page_0/Content.xml", "Doc_0/Res/",
                         "Doc_0/Res/Jpg0.jpg", "OFD.xml"}));
    const std::string decl = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    // A pattern instead of a plain comparison, because the DocID differs from document to
    // document. The inner replace puts a backslash before each `?` and `.` of the declaration, so
    // that they match literally.
    EXPECT_TRUE(std::regex_match(
        entries[8].data,
        std::regex(
            std::regex_replace(decl, std::regex(R"([?.])"), R"(\$&)") + "<ofd:OFD xmlns:ofd=\"" +
            kNs +
            R"(" Version="1\.0" DocType="OFD"><ofd:DocBody><ofd:DocInfo><ofd:DocID>[0-9a-f]{32}</ofd:DocID><ofd:Creator>HarlowOFDCreator</ofd:Creator><ofd:CreatorVersion>1\.0\.9167</ofd:CreatorVersion></ofd:DocInfo><ofd:DocRoot>Doc_0/Document\.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>)")))
        << entries[8].data;
    // The document's page area is in whole millimetres, 210 by 297, while the page's own box in
    // Content.xml keeps the computed 209.97333 by 296.92599.
    EXPECT_EQ(
        entries[1].data,
        decl + "<ofd:Document xmlns:ofd=\"" + kNs +
            R"("><ofd:CommonData><ofd:MaxUnitID>4</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData><ofd:Pages><ofd:Page ID="2" BaseLoc="Pages/Page_0/Content.xml"/></ofd:Pages></ofd:Document>)");
    // ID 1 is what the image object's ResourceID names. BaseLoc and MediaFile together lead to the
    // entry Doc_0/Res/Jpg0.jpg.
    EXPECT_EQ(
        entries[2].data,
        decl + "<ofd:Res xmlns:ofd=\"" + kNs +
            R"(" BaseLoc="Res"><ofd:MultiMedias><ofd:MultiMedia ID="1" Type="Image" Format="JPG"><ofd:MediaFile>Jpg0.jpg</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>)");
    // The first and fourth numbers of the CTM are the page's width and height: they stretch the
    // image over the whole Boundary.
    EXPECT_EQ(
        entries[5].data,
        decl + "<ofd:Page xmlns:ofd=\"" + kNs +
            R"("><ofd:Area><ofd:PhysicalBox>0 0 209.97333 296.92599</ofd:PhysicalBox></ofd:Area><ofd:Content><ofd:Layer ID="3" Type="Body"><ofd:ImageObject ID="4" CTM="209.97333 0 0 296.92599 0 0" Boundary="0 0 209.97333 296.92599" ResourceID="1"/></ofd:Layer></ofd:Content></ofd:Page>)");
    EXPECT_EQ(entries[7].data, test::ReadFile(pages[0]));
    EXPECT_TRUE(TempEmpty());
    EXPECT_TRUE(fs::exists(pages[0]));  // the pages are the caller's to remove
}

// IDs go by kind, then by page. For three pages the images take 1 to 3, the pages 4 to 6, and each
// page then a layer and an image object: 7 and 8, 9 and 10, 11 and 12.
TEST_F(OfdWriter, ManyPagesNumberTheirObjectsAndKeepTheirOrder) {
    const auto pages = Pages(3);
    const std::string output = dir_ / "out/doc.ofd";
    ASSERT_EQ(Save(pages, 2550, 3300, 300, output), 1);
    const auto entries = ReadZip(output);
    // Three entries a page (its folder, Content.xml and the JPG) and six for the document: Doc_0/,
    // Document.xml, DocumentRes.xml, Pages/, Res/ and OFD.xml. It asserts because the indexes
    // below rely on 15 entries.
    ASSERT_EQ(entries.size(), 3u * 3 + 6);
    EXPECT_EQ(entries.back().name, "OFD.xml");
    EXPECT_NE(entries[1].data.find("<ofd:MaxUnitID>12</ofd:MaxUnitID>"), std::string::npos);
    EXPECT_NE(
        entries[1].data.find(
            R"(<ofd:Page ID="4" BaseLoc="Pages/Page_0/Content.xml"/><ofd:Page ID="5" BaseLoc="Pages/Page_1/Content.xml"/><ofd:Page ID="6" BaseLoc="Pages/Page_2/Content.xml"/>)"),
        std::string::npos);
    // Page folders start at index 4 and take two entries each, so the content of page i is at 5 +
    // 2i, here 5 + 4 = 9.
    const std::string& last = entries[9].data;  // Page_2/Content.xml
    EXPECT_EQ(entries[9].name, "Doc_0/Pages/Page_2/Content.xml");
    EXPECT_NE(last.find(R"(<ofd:Layer ID="11" Type="Body"><ofd:ImageObject ID="12")"),
              std::string::npos);
    EXPECT_NE(last.find("ResourceID=\"3\""), std::string::npos);
    EXPECT_NE(last.find("0 0 215.89999 279.39999"), std::string::npos);
    // Res/ itself is at index 10, after the last page, so the images start at 11.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[11 + i].name, "Doc_0/Res/Jpg" + std::to_string(i) + ".jpg");
        EXPECT_EQ(entries[11 + i].data, test::ReadFile(pages[i]));
    }
}

// Real JPEG pages, as readers see the package: the archive, the schema
// rules, every reference, every image; and each document has its own ID.
TEST_F(OfdWriter, ReadersAcceptThePackage) {
    const std::vector<std::string> pages = JpegPages(2, 62, 88);
    std::vector<std::string> ids;
    for (const char* name : {"out/a.ofd", "out/b.ofd"}) {
        ASSERT_EQ(Save(pages, 62, 88, 75, dir_ / name), 1);
        const auto verdicts = test::JudgeOfd(dir_ / name);
        EXPECT_EQ(test::Problems(verdicts), "");
        int images = 0;
        for (const auto& v : verdicts) {
            images += v.image && v.image->width == 62 && v.image->height == 88 ? 1 : 0;
        }
        EXPECT_EQ(images, 2);
        // OFD.xml, which holds the DocID, is the package's last entry.
        const std::string ofd = ReadZip(dir_ / name).back().data;
        const auto at = ofd.find("<ofd:DocID>");
        ASSERT_NE(at, std::string::npos);
        // 11 is the length of `<ofd:DocID>`; the ID after it has 32 hex digits.
        ids.push_back(ofd.substr(at + 11, 32));
    }
    // Both documents were made from the same pages, so the ID cannot come from the page contents
    // alone.
    EXPECT_NE(ids[0], ids[1]);
}

// Pages with words carry them as text objects: numbered after every other
// object, with the document's one font; a page without words has none, and
// text that looks like markup stays text.
TEST_F(OfdWriter, WordsBecomeTextObjectsOfTheSchemaOnTheirPages) {
    const std::vector<std::string> pages = JpegPages(3, 620, 876);
    const RecognizedPage first{
        620, 876, {{"Invoice", {75, 100, 200, 130}, 0, 95}, {"4711", {220, 104, 300, 126}, 0, 90}}};
    // The literal is split after `\x9F` because a hex escape takes in every hex digit that
    // follows, and the `e` would become part of it.
    const RecognizedPage third{620,
                               876,
                               {{"A&B<C>\"", {75, 150, 300, 175}, 0, 80},
                                {"Gr\xC3\xB6\xC3\x9F"
                                 "e",
                                 {75, 200, 200, 230},
                                 1,
                                 80}}};
    const std::string path = dir_ / "out/text.ofd";
    testing::internal::CaptureStderr();
    COfdWriter writer;
    // The last list runs parallel to the pages, and a null pointer stands for a page without
    // words. Save has no parameter for it, hence the direct call.
    ASSERT_EQ(writer.SaveAsOfd(pages, {620, 620, 620}, {876, 876, 876}, 75, path, {}, nullptr,
                               {&first, nullptr, &third}),
              1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::Problems(test::JudgeOfd(path)), "");  // schema, IDs, fonts, MaxUnitID

    // Pages count from 1 for this reader, while the package's folders count from Page_0.
    const auto words = [&](int page) {
        std::vector<std::string> texts;
        for (const auto& word : test::ReadOfdText(path, page)) {
            texts.push_back(word.text);
        }
        return texts;
    };
    EXPECT_EQ(words(1), (std::vector<std::string>{"Invoice", "4711"}));
    EXPECT_TRUE(words(2).empty());
    EXPECT_EQ(words(3), (std::vector<std::string>{"A&B<C>\"",
                                                  "Gr\xC3\xB6\xC3\x9F"
                                                  "e"}));
    // Millimetres from the page's top left: 75 px at 75 dpi is 25.4 mm; a
    // word is as high as its line.
    const auto boxes = test::ReadOfdText(path, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[0].x_min, 25.4, 0.001);
    EXPECT_NEAR(boxes[0].y_min, 100 * 25.4 / 75, 0.001);
    // 4711 itself ends at 126 px, or 42.67 mm; the expected 44.03 mm is the bottom of its line, at
    // 130 px.
    EXPECT_NEAR(boxes[1].y_max, 130 * 25.4 / 75, 0.001);
    // Objects: images 1-3, pages 4-6, layers and images 7-12, the font 13,
    // the four words 14-17.
    const auto entries = ReadZip(path);
    for (const auto& entry : entries) {
        if (entry.name == "Doc_0/Document.xml") {
            EXPECT_NE(entry.data.find("<ofd:MaxUnitID>17</ofd:MaxUnitID>"), std::string::npos);
        }
        if (entry.name == "Doc_0/DocumentRes.xml") {
            EXPECT_NE(entry.data.find("<ofd:Fonts><ofd:Font ID=\"13\""), std::string::npos);
        }
    }
}

// Without words the document is as it always was.
TEST_F(OfdWriter, PagesWithoutWordsWriteNoFont) {
    // A recognized page with an empty word list has to act like the null pointer beside it.
    const RecognizedPage none{620, 876, {}};
    testing::internal::CaptureStderr();
    COfdWriter writer;
    ASSERT_EQ(writer.SaveAsOfd(Pages(2), {620, 620}, {876, 876}, 75, dir_ / "out/none.ofd", {},
                               nullptr, {&none, nullptr}),
              1);
    testing::internal::GetCapturedStderr();
    for (const auto& entry : ReadZip(dir_ / "out/none.ofd")) {
        EXPECT_EQ(entry.data.find("Font"), std::string::npos) << entry.name;
        if (entry.name == "Doc_0/Document.xml") {
            // Four IDs a page and none for a font: 4 × 2 = 8.
            EXPECT_NE(entry.data.find("<ofd:MaxUnitID>8</ofd:MaxUnitID>"), std::string::npos);
        }
    }
}

// Another job's document at the name stays; the package takes the next name
// offered, or none.
TEST_F(OfdWriter, AFileAtTheNameIsNeverReplaced) {
    const std::string output = dir_ / "out/doc.ofd";
    test::WriteFile(output, "another job's document");
    // Save offers no further name, so a taken name ends in 0.
    EXPECT_EQ(Save(Pages(1), 2480, 3507, 300, output), 0);
    EXPECT_EQ(test::ReadFile(output), "another job's document");

    COfdWriter writer;
    std::string published;
    // The callback offers the next name to try. doc-2.ofd is free, so one offer is enough.
    const platform::Publication next{
        [&]() -> std::optional<std::string> { return dir_ / "out/doc-2.ofd"; }, false};
    ASSERT_EQ(writer.SaveAsOfd(Pages(1), {2480}, {3507}, 300, output, next, &published), 1);
    EXPECT_EQ(published, dir_ / "out/doc-2.ofd");
    EXPECT_EQ(test::ReadFile(output), "another job's document");
    // A one-page package has 3 + 6 = 9 entries, so the whole document reached the second name.
    EXPECT_EQ(ReadZip(published).size(), 9u);
    EXPECT_TRUE(TempEmpty());
}

// The check before publishing: a package holds exactly what went in. Each
// case spoils a good package the way a second writer or a short write would.
TEST_F(OfdWriter, PackageCheckFindsWhatDiffersFromWhatWentIn) {
    const std::string good = dir_ / "out/good.ofd";
    ASSERT_EQ(Save(Pages(2), 2480, 3507, 300, good), 1);
    // The expected list is read from the good package itself: names and uncompressed sizes, in
    // package order.
    std::vector<ZipEntryRecord> added;
    for (const auto& entry : ReadZip(good)) {
        added.push_back({entry.name, entry.data.size()});
    }
    std::string problem;
    // The unspoilt package has to pass first; otherwise the refusals below would prove nothing.
    EXPECT_TRUE(CheckZipPackage(good, added, &problem)) << problem;

    const std::string bytes = test::ReadFile(good);
    // Some cases spoil the file, others the expected list. A zip ends with a 22-byte end record,
    // so cutting 30 bytes removes it and the last 8 bytes of the directory. The 22 bytes of
    // "another file" are such a record with zero counts: a valid archive with no entries.
    const struct {
        const char* what;
        std::string package;
        std::vector<ZipEntryRecord> expected;
    } cases[] = {
        {"cut short", bytes.substr(0, bytes.size() - 30), added},
        {"empty", "", added},
        {"an entry more went in", bytes,
         [&] {
             auto more = added;
             more.push_back({"Doc_0/Res/extra.jpg", 3});
             return more;
         }()},
        {"a size differs", bytes,
         [&] {
             auto other = added;
             other.back().size += 1;
             return other;
         }()},
        {"another name", bytes,
         [&] {
             auto other = added;
             other[1].name = "Doc_0/Other.xml";
             return other;
         }()},
        {"another file", "PK\x05\x06" + std::string(18, '\0'), added},
    };
    for (const auto& c : cases) {
        const std::string path = dir_ / "out/spoilt.ofd";
        test::WriteFile(path, c.package);
        // Cleared so that a message from the case before cannot pass for this one's.
        problem.clear();
        EXPECT_FALSE(CheckZipPackage(path, c.expected, &problem)) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
    }
}

TEST_F(OfdWriter, FailuresLeaveNothingAtTheOutputPath) {
    const std::string output = dir_ / "out/doc.ofd";
    // No zip library.
    EXPECT_EQ(Save(Pages(1), 2480, 3507, 300, output, "libbrelvin-no-such-zip.so"), 0);
    EXPECT_TRUE(test::ContainsInOrder(log_, {"load libbrelvin-no-such-zip.so fail!"}));
    // A page that vanished before its copy.
    auto pages = Pages(2);
    // The list still names the second page, and the first is there to be packed, so the job fails
    // on a later page and not at its start.
    fs::remove(pages[1]);
    EXPECT_EQ(Save(pages, 2480, 3507, 300, output), 0);
    // No pages.
    EXPECT_EQ(Save({}, 2480, 3507, 300, output), 0);
    // All three failures used this path, so one look at the end covers them.
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(TempEmpty());
}

TEST_F(OfdWriter, PathsTooLongForTheZipLibraryAreRefused) {
    // The file name has 204 bytes, within the usual Linux limit of 255, so the file system would
    // accept it and the refusal has to come from the writer.
    const std::string output = dir_ / ("out/" + std::string(200, 'x') + ".ofd");
    EXPECT_EQ(Save(Pages(1), 2480, 3507, 300, output), 0);
    bool refused = false;
    for (const auto& line : log_) {
        // `rfind` with position 0 tests only the start of the line, so what follows the message
        // does not matter.
        refused = refused || line.rfind("path too long for the zip library", 0) == 0;
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(TempEmpty());
}

}  // namespace
}  // namespace brelvin
