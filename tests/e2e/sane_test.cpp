// Push scans through the default driver's SANE backend, against SANE's own
// "test" device enabled through a private SANE_CONFIG_DIR.
#include "e2e_fixture.h"

namespace brelvin::test {
namespace {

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
    EXPECT_NE(ReadFile(pdfs[0]).find("/Count 10"), std::string::npos);
    if (Installed("qpdf")) {
        EXPECT_EQ(Shell("qpdf --check '" + pdfs[0] + "' > /dev/null 2>&1"), 0);
    }
}

TEST_F(SaneJobs, JamDuringThePageReportsItAndKeepsTheEarlierPages) {
    // 150 dpi, colour, A4, JPG, feeder, one file per page.
    const RunResult r =
        Run({"-PUSH_PARAM", "test:0;read-return-value@2=SANE_STATUS_JAMMED", "120111"});
    EXPECT_EQ(ScanFiles(".jpg").size(), 1u) << r.err;
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"page scanned :1", "ErrorCode:6"})) << r.err;
    EXPECT_NE(r.err.find("Brelvin: Paper jam. Remove the jammed paper and try again."),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace brelvin::test
