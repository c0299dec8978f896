// Push scans through the default driver's SANE backend, against SANE's own
// "test" device enabled through a private SANE_CONFIG_DIR.
#include <string>
#include <utility>

#include "brelvin_resource_ids.h"
#include "e2e_fixture.h"

namespace brelvin::test {
namespace {

// Width and height in the frame header of the JPEG stream that starts at
// `at`, or {0, 0}.
std::pair<int, int> JpegSize(const std::string& bytes, std::size_t at) {
    const auto byte = [&bytes](std::size_t i) {
        return static_cast<int>(static_cast<unsigned char>(bytes[i]));
    };
    for (std::size_t pos = at + 2; pos + 9 < bytes.size() && byte(pos) == 0xFF;) {
        const auto length = static_cast<std::size_t>(byte(pos + 2) << 8 | byte(pos + 3));
        if (byte(pos + 1) == 0xC0) {
            return {byte(pos + 7) << 8 | byte(pos + 8), byte(pos + 5) << 8 | byte(pos + 6)};
        }
        pos += 2 + length;
    }
    return {0, 0};
}

class SaneJobs : public E2eFixture {
  protected:
    SaneJobs() {
        MakeDirs(scans());
        MakeDirs(root_ / "sane");
        WriteFile(root_ / "sane/dll.conf", "test\n");
        env_["SANE_CONFIG_DIR"] = root_ / "sane";
        // No leak check at exit: the test backend cancels its reader thread
        // inside libsane, which can hang the check, and it leaves strings in
        // its globals when libsane unloads it.
        env_["LSAN_OPTIONS"] = "detect_leaks=0";
        WriteSettings(0, 0, scans());
    }
};

TEST_F(SaneJobs, FeederJobBecomesOnePdfWithEveryPage) {
    // 150 dpi, colour, A4, PDF, feeder, one multi-page file; the test
    // device's feeder holds ten sheets.
    const RunResult r = Run({"-PUSH_PARAM", "test:0", "120211"});
    const auto pdfs = ScanFiles(".pdf");
    ASSERT_EQ(pdfs.size(), 1u) << r.err;
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"page scanned :10", "no page."})) << r.err;
    const std::string pdf = ReadFile(pdfs[0]);
    EXPECT_NE(pdf.find("/Count 10"), std::string::npos);
    if (Installed("qpdf")) {
        EXPECT_EQ(Shell("qpdf --check '" + pdfs[0] + "' > /dev/null 2>&1"), 0);
    }
    // The test device's glass is 200 mm wide, so it delivers 1181 of the
    // 1240 pixels of an A4 line. Each image is declared at the job's page
    // size and its JPEG must agree, or readers shear the page.
    const std::string declared = "/Width 1240/Height 1753/Length ";
    std::size_t images = 0;
    for (std::size_t at = pdf.find(declared); at != std::string::npos;
         at = pdf.find(declared, at + 1)) {
        const std::size_t stream = pdf.find("stream\r\n", at);
        ASSERT_NE(stream, std::string::npos);
        EXPECT_EQ(JpegSize(pdf, stream + 8), std::make_pair(1240, 1753)) << "image " << images;
        ++images;
    }
    EXPECT_EQ(images, 10u);
}

// Pages whose end is handled quickly (small pages, encoded while they
// arrive) ask SANE for the frame's end while the backend's reader thread
// may still be freeing its buffer; SANE then cancels that thread. Job after
// job must end, each with its document.
TEST_F(SaneJobs, QuickPageEndsNeverHangTheJob) {
    for (int job = 0; job < 4; ++job) {
        SCOPED_TRACE(job);
        // 150 dpi, colour, JIS B6, PDF, feeder, one multi-page file.
        const RunResult r =
            RunProgram(package_dir_ + "/" + program_name_,
                       {"-PUSH_PARAM", "test:0;test-picture=Color pattern", "12D211"}, env_,
                       /*timeout_seconds=*/30);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"page scanned :10", "no page."})) << r.err;
    }
    EXPECT_EQ(ScanFiles(".pdf").size(), 4u);
}

TEST_F(SaneJobs, JamDuringThePageReportsItAndKeepsTheEarlierPages) {
    // 150 dpi, colour, A4, JPG, feeder, one file per page.
    const RunResult r =
        Run({"-PUSH_PARAM", "test:0;read-return-value@2=SANE_STATUS_JAMMED", "120111"});
    EXPECT_EQ(ScanFiles(".jpg").size(), 1u) << r.err;
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"page scanned :1", "ErrorCode:6"})) << r.err;
    EXPECT_NE(r.err.find(Said(IDS_DRIVER_ERROR_6)), std::string::npos) << r.err;
}

}  // namespace
}  // namespace brelvin::test
