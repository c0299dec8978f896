// A network scanner's JPEG pages kept as the device sent them: a job from
// the computer ("-PUSH_PARAM wsd:...") on the simulated WSD scanner, whose
// pictures are compared with what the page files and documents hold. The
// device's coding (everything from its first quantisation table on) must
// come through untouched, with the job's resolution in the header, unless
// something changed the page's pixels.
#include <filesystem>
#include <functional>

#include "brelvin_resource_ids.h"
#include "e2e_fixture.h"
#include "independent_readers.h"
#include "simulated_wsd_scanner.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

// A JPEG from its first quantisation table on: the device's coding,
// whatever header stands before it.
std::string CodedPart(const std::string& jpeg) {
    const std::size_t at = jpeg.find("\xFF\xDB");
    return at == std::string::npos ? std::string() : jpeg.substr(at);
}

class DevicePages : public E2eFixture {
  protected:
    DevicePages() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
    }
    RunResult Scan(const SimulatedWsdScanner& scanner, const std::string& codes) {
        return Run({"-PUSH_PARAM", "wsd:" + scanner.ServiceUrl(), codes});
    }
    std::string Shown(const std::string& command) {
        const std::string out = home() + "/shown";
        Shell(command + " > '" + out + "' 2>&1");
        return ReadFile(out);
    }
    // The JPEG pictures of the job's files, in page order: JPG page files
    // as they are, PDF pictures as poppler extracts them, OFD pictures as
    // the package holds them.
    std::vector<std::string> Pictures(const std::string& extension) {
        std::vector<std::string> files = ScanFiles(extension);
        std::sort(files.begin(), files.end());
        std::vector<std::string> pictures;
        const std::string out = home() + "/pictures";
        for (const std::string& file : files) {
            fs::remove_all(out);
            fs::create_directories(out);
            if (extension == ".jpg") {
                pictures.push_back(ReadFile(file));
                continue;
            }
            const std::string extract =
                extension == ".pdf" ? "pdfimages -j '" + file + "' '" + out + "/p'"
                                    : "unzip -q -j '" + file + "' 'Doc_0/Res/*' -d '" + out + "'";
            EXPECT_EQ(Shell(extract), 0) << file;
            std::vector<std::string> extracted;
            for (const auto& entry : fs::directory_iterator(out)) {
                extracted.push_back(entry.path());
            }
            std::sort(extracted.begin(), extracted.end());
            for (const std::string& picture : extracted) {
                pictures.push_back(ReadFile(picture));
            }
        }
        return pictures;
    }
};

// Every kind of file the device's JPEG goes into, in colour and grey,
// with the device's habits of writing JPEG: each holds the device's own
// coding, its header says the job's resolution, and readers that users'
// viewers are built on open it.
TEST_F(DevicePages, AJpegPageIsKeptAsTheDeviceCodedIt) {
    if (!Installed("pdfimages") || !Installed("identify")) {
        GTEST_SKIP() << "poppler-utils or ImageMagick is not installed";
    }
    struct Case {
        const char* what;
        const char* codes;  // 75 dpi A4 from the feeder, two sheets
        const char* extension;
        std::function<void(WsdScannerOptions*)> device = [](WsdScannerOptions*) {};
        const char* colourspace = "sRGB";  // of a JPG page file, by ImageMagick
    };
    const std::vector<Case> cases = {
        {"colour JPG page files", "020111", ".jpg"},
        {"grey JPG page files", "010111", ".jpg", [](WsdScannerOptions*) {}, "Gray"},
        {"a colour PDF", "020211", ".pdf"},
        {"a grey PDF", "010211", ".pdf"},
        {"a PDF a page", "020210", ".pdf"},
        {"an OFD", "020311", ".ofd"},
        {"progressive pictures", "020111", ".jpg",
         [](WsdScannerOptions* o) { o->progressive_pictures = true; }},
        {"an Exif header that says the page lies on its side", "020111", ".jpg",
         [](WsdScannerOptions* o) { o->exif_orientation = 6; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(scans());
        MakeDirs(scans());
        WsdScannerOptions options;
        c.device(&options);
        SimulatedWsdScanner scanner(options);
        scanner.LoadSheets(2);
        const RunResult r = Scan(scanner, c.codes);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> sent = scanner.SentPictures();
        const std::vector<std::string> kept = Pictures(c.extension);
        // Two sheets: two pictures, in one document or in a file each.
        ASSERT_EQ(kept.size(), 2u) << r.err;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(CodedPart(kept[i]), CodedPart(sent[i])) << "page " << i + 1;
            EXPECT_EQ(kept[i].find("Exif"), std::string::npos) << "page " << i + 1;
            EXPECT_EQ(kept[i].substr(kept[i].size() - 2), "\xFF\xD9");
        }
        for (const std::string& file : ScanFiles(c.extension)) {
            if (std::string(c.extension) == ".jpg") {
                EXPECT_EQ(Problems(JudgeImage(file)), "");
                const RunResult shown = RunProgram(
                    "/usr/bin/identify",
                    {"-format", "%w %h %x %y %U %[colorspace] %[orientation]", file}, {});
                EXPECT_EQ(shown.out, std::string("620 876 75 75 PixelsPerInch ") + c.colourspace +
                                         " Undefined")
                    << shown.err;
            } else if (std::string(c.extension) == ".pdf") {
                EXPECT_EQ(Problems(JudgePdf(file, 1, 30)), "");
                const std::string images = Shown("pdfimages -list '" + file + "'");
                const bool grey = std::string(c.codes)[1] == '1';
                EXPECT_NE(images.find(grey ? "gray    1   8  jpeg" : "rgb     3   8  jpeg"),
                          std::string::npos)
                    << images;
            } else {
                EXPECT_EQ(Problems(JudgeOfd(file)), "");
            }
        }
    }
}

// The pixels still reach what reads them, and a page that something
// changes, or that the device did not send as the job's page, is encoded
// once from its rows, as a whole JPEG of the job's page.
TEST_F(DevicePages, APageIsEncodedAgainOnlyWhenItsPixelsChange) {
    if (!Installed("identify")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    struct Case {
        const char* what;
        std::function<void(WsdScannerOptions*)> device;
        std::vector<std::string> settings;
        bool kept_as_sent;
    };
    const std::vector<Case> cases = {
        {"blank pages looked for, none found",
         [](WsdScannerOptions*) {},
         {"--skip-blank", "yes"},
         true},
        {"a page laid straight",
         [](WsdScannerOptions* o) {
             o->printed_pictures = {0};
             o->printed_skew_degrees = 3;
         },
         {"--straighten", "yes"},
         false},
        {"a device that scans at another resolution",
         [](WsdScannerOptions* o) { o->resolutions = {150}; },
         {},
         false},
        {"a picture cut short (HP LaserJet MFP M130fw)",
         [](WsdScannerOptions* o) { o->truncated_pictures = true; },
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(scans());
        MakeDirs(scans());
        std::vector<std::string> settings = {"--settings", "--skip-blank", "no", "--straighten",
                                             "no"};
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        ASSERT_EQ(Run(settings).exit_code, 0);
        WsdScannerOptions options;
        c.device(&options);
        SimulatedWsdScanner scanner(options);
        const RunResult r = Scan(scanner, "020100");  // 75 dpi colour A4 JPG, glass
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto jpgs = ScanFiles(".jpg");
        ASSERT_EQ(jpgs.size(), 1u) << r.err;
        const std::string kept = ReadFile(jpgs[0]);
        const std::vector<std::string> sent = scanner.SentPictures();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(CodedPart(kept) == CodedPart(sent[0]), c.kept_as_sent);
        EXPECT_EQ(Problems(JudgeImage(jpgs[0])), "");
        const RunResult shown =
            RunProgram("/usr/bin/identify", {"-format", "%w %h %x %U", jpgs[0]}, {});
        EXPECT_EQ(shown.out, "620 876 75 PixelsPerInch") << shown.err;
    }
}

// A page file whose folder cannot take its name: the page, whose rows
// were never read, is kept in a private folder as the device's file.
TEST_F(DevicePages, APageThatCannotBeSavedIsKeptAsTheDevicesFile) {
    // A path one unit over the limit of 259 with the page's 24-unit name.
    const std::string base = scans() + "/";
    const std::string long_folder = base + std::string(259 - 24 - base.size(), 'f');
    MakeDirs(long_folder);
    WriteSettings(0, 0, long_folder);
    SimulatedWsdScanner scanner;
    const RunResult r = Scan(scanner, "020100");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const auto lines = Lines(r.err);
    const auto said = std::find(lines.begin(), lines.end(), EnglishText(IDS_PAGES_KEPT));
    ASSERT_NE(said, lines.end()) << r.err;
    ASSERT_TRUE(said + 1 != lines.end());
    const std::string kept = *(said + 1);
    EXPECT_EQ(fs::path(kept).extension(), ".jpg") << kept;
    ASSERT_EQ(scanner.SentPictures().size(), 1u);
    EXPECT_EQ(CodedPart(ReadFile(kept)), CodedPart(scanner.SentPictures()[0]));
    EXPECT_EQ(Problems(JudgeImage(kept)), "");
    EXPECT_TRUE(fs::is_empty(long_folder));
}

}  // namespace
}  // namespace brelvin::test
