/*
 * Checks how a string of push codes becomes a byte command and how that command fills a scan
 * request and the job fields. Most tests go through Decode, which builds the command with the
 * length the model flags call for, runs DecodePushCommandFields on it and captures what that
 * prints to stderr. After the head byte the codes give resolution, colour, paper, save type,
 * source and page mode, and some models read a further mode byte. The printed lines are compared
 * as well, so their wording and order are part of what is tested.
 */
#include "app/push_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/model_flags.h"
#include "output/page_formats.h"
#include "scan/transfer_callback.h"
#include "test_support.h"

namespace brelvin {
namespace {

// Supplies the callback pointer that decoding takes. No test compares the values returned here,
// only whether the request ends up with a pointer.
class StubCallback : public CTransferCallback {
  public:
    std::int32_t GetPageStream(std::int32_t, PageStream**) override { return -40; }
    std::int32_t TransferCallback(std::int32_t, TransferData*) override { return 0; }
};

// Everything one decode leaves behind. The command is kept too because decoding can change it:
// SourcesAndPageMode reads byte 6 back afterwards.
struct Decoded {
    bool ok = false;
    ScanRequest request;
    JobFields job;
    PushCommand command{};
    std::vector<std::string> lines;
};

// Codes must be long enough for the given flags: the optional command is dereferenced without a
// check, so codes that are too short belong in a direct PushCommandFromCodes test.
Decoded Decode(const std::u16string& codes, const ModelFlags& flags = {}) {
    Decoded d;
    // Static because the request inside the returned Decoded carries a callback pointer, which
    // would dangle if the object ended with this call.
    static StubCallback callback;
    // Set before decoding, since the request takes its folder from the job; the reference test
    // expects the same path in request.save_folder.
    d.job.save_folder = "/home/u/Scans";
    d.command = *PushCommandFromCodes(codes, PushParamCommandLength(flags));
    // GoogleTest allows one stderr capture at a time, so each start needs its GetCapturedStderr
    // before the next Decode.
    testing::internal::CaptureStderr();
    d.ok = DecodePushCommandFields(d.command, flags, &callback, d.request, d.job);
    d.lines = test::Lines(testing::internal::GetCapturedStderr());
    return d;
}

class PushCommandTest : public testing::Test {};

TEST_F(PushCommandTest, CodeCharactersBecomeBytes) {
    const auto cmd = PushCommandFromCodes(u"210110", 7);
    ASSERT_TRUE(cmd);
    // The head byte 0x56 counts towards the length, so length 7 takes six codes.
    EXPECT_EQ(FormatPushCommandHex(*cmd, 7), "56 2 1 0 1 1 0 ");
    // A byte is the character minus '0', cut to eight bits, with no upper limit at '9': ':' is
    // 0x3A - 0x30 = 0xA, U+00E9 gives 0xB9, and '/' lies one below '0' and wraps to 0xFF.
    const auto high = PushCommandFromCodes(u":;=I\u00e9/0", 8);
    ASSERT_TRUE(high);
    EXPECT_EQ(FormatPushCommandHex(*high, 8), "56 a b d 19 b9 ff 0 ");
    // Surplus codes are dropped, while the next two cases yield no command: five codes where six
    // are needed, and six where seven are.
    EXPECT_EQ(PushCommandFromCodes(u"2101109999", 7), PushCommandFromCodes(u"210110", 7));
    EXPECT_FALSE(PushCommandFromCodes(u"21011", 7));
    EXPECT_FALSE(PushCommandFromCodes(u"210110", 8));
}

TEST_F(PushCommandTest, ReferenceCommandDecodesToGreyA4JpgMultiPage) {
    const Decoded d = Decode(u"210110");
    ASSERT_TRUE(d.ok);
    const auto& p = d.request.scanParams;
    EXPECT_EQ(p.nXRes, 300);
    EXPECT_EQ(p.nYRes, 300);
    EXPECT_EQ(p.nColor, 1);
    // 1/1200 inch units, fraction dropped: 210 mm / 25.4 * 1200 = 9921.26.
    EXPECT_EQ(p.nWidth, 9921);
    EXPECT_EQ(p.nHeight, 14031);
    EXPECT_EQ(p.nLeft, 0);
    EXPECT_EQ(p.nTop, 0);
    EXPECT_EQ(p.nSource, 1);
    EXPECT_EQ(p.nLevel, 127);
    EXPECT_EQ(d.request.bMultiPage, 1);
    EXPECT_EQ(d.request.bBackRotation, 0);
    EXPECT_EQ(d.request.save_folder, "/home/u/Scans");
    EXPECT_NE(d.request.pCallback, nullptr);
    EXPECT_EQ(d.job.m_nFileType, kSaveJpg);
    EXPECT_EQ(d.job.m_nResolution, 300);
    EXPECT_EQ(d.job.m_nColorMode, 1);
    EXPECT_EQ(d.job.m_nScanSource, 1);
    EXPECT_EQ(d.job.multi_page, 1);
    // The job holds pixels at the chosen resolution, again rounded down: 9921 * 300 / 1200 =
    // 2480.25 and 14031 * 300 / 1200 = 3507.75.
    EXPECT_EQ(d.job.m_nImageWidth, 2480);
    EXPECT_EQ(d.job.m_nImageHeight, 3507);
    // Multi-page scanning and a file type that holds many pages are separate matters: this job has
    // multi_page 1 and still saves as JPG.
    EXPECT_FALSE(HoldsManyPages(d.job.m_nFileType));
    EXPECT_EQ(d.lines, std::vector<std::string>{"multi scan mode"});
}

TEST_F(PushCommandTest, RejectedCommandsStartNothing) {
    const struct {
        std::u16string codes;
        const char* line;
    } cases[] = {{u"510110", "Scan Resolution error"}, {u"230110", "color error"}};
    for (const auto& c : cases) {
        const Decoded d = Decode(c.codes);
        EXPECT_FALSE(d.ok);
        // Comparing the whole list shows that decoding stops at the bad field, because a command
        // that passes also prints its scan mode line.
        EXPECT_EQ(d.lines, std::vector<std::string>{c.line});
    }
    Decoded d;
    // Built by hand, as PushCommandFromCodes puts 0x56 (86) in front and could not produce the
    // wrong head 85.
    d.command = {85, 2, 1, 0, 1, 1, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DecodePushCommandFields(d.command, {}, nullptr, d.request, d.job));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Push CMD Head error!\n");
}

TEST_F(PushCommandTest, Resolutions) {
    const std::pair<char16_t, int> cases[] = {
        {u'0', 75}, {u'1', 150}, {u'2', 300}, {u'3', 600}, {u'4', 200}};
    for (const auto& [code, dpi] : cases) {
        const Decoded d = Decode(std::u16string(1, code) + u"20110");
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.request.scanParams.nXRes, dpi);
        EXPECT_EQ(d.request.scanParams.nYRes, dpi);
    }
}

// Paper sizes are in 1/1200 inch. What the codes must do, not the table
// itself: the common sizes match their millimetres, the sizes only the A3
// model knows differ between the models, and a code no model knows falls
// back to A4 and says so.
TEST_F(PushCommandTest, PaperSizesWithAndWithoutTheA3Model) {
    const auto dots = [](double mm) { return static_cast<int>(mm / 25.4 * 1200); };
    const struct {
        int code;
        const char* what;
        int width, height;  // any model without the A3 flag
        bool known;
        int a3_width, a3_height;  // the A3 model
        bool a3_known;
    } cases[] = {
        {0, "A4", dots(210), dots(297), true, dots(210), dots(297), true},
        {1, "A5", dots(148), dots(210), true, dots(148), dots(210), true},
        {2, "A5 across the plain models' glass, upright on the A3 model", dots(210), dots(148),
         true, dots(148), dots(210), true},
        {13, "A3", dots(297), dots(420), true, dots(297), dots(420), true},
        {18, "known to the A3 model only", dots(216), dots(297), false, dots(210), dots(297), true},
        {24, "B5 on the A3 model only", dots(216), dots(297), false, dots(182), dots(257), true},
        {255, "no size: A4 by the full width", dots(216), dots(297), false, dots(216), dots(297),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + ": " + c.what);
        const PaperSize plain = PaperSizeFromCode(static_cast<std::uint8_t>(c.code), false);
        const PaperSize a3 = PaperSizeFromCode(static_cast<std::uint8_t>(c.code), true);
        // The tolerance absorbs rounding: dots(216) cuts 10204.7 to 10204, while the fallback
        // width is 10205.
        EXPECT_NEAR(plain.width, c.width, 2);
        EXPECT_NEAR(plain.height, c.height, 2);
        EXPECT_EQ(plain.known, c.known);
        EXPECT_NEAR(a3.width, c.a3_width, 2);
        EXPECT_NEAR(a3.height, c.a3_height, 2);
        EXPECT_EQ(a3.known, c.a3_known);
    }
    // Every code gives a page a scan can have.
    for (int code = 0; code < 256; ++code) {
        for (const bool a3_model : {false, true}) {
            // Narrowed only here; a uint8_t counter would wrap from 255 to 0 and the loop would
            // not end.
            const PaperSize size = PaperSizeFromCode(static_cast<std::uint8_t>(code), a3_model);
            EXPECT_GT(size.width, 0) << code;
            EXPECT_GT(size.height, 0) << code;
        }
    }
}

TEST_F(PushCommandTest, ColourA3PageSize) {
    // '=' is 0x3D, so it stands for paper code 13, A3. The model flags stay unset, which shows
    // that this size does not depend on the A3 model.
    const Decoded d = Decode(u"22=100");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.request.scanParams.nWidth, 14031);
    EXPECT_EQ(d.request.scanParams.nHeight, 19842);
    EXPECT_EQ(d.job.m_nImageWidth, 3507);
    EXPECT_EQ(d.job.m_nImageHeight, 4960);
    const Decoded unknown = Decode(u"22<100");  // code 12
    // An unknown size is reported but does not reject the command, and its line comes ahead of the
    // scan mode line.
    EXPECT_EQ(unknown.lines.front(), "scan size error, default full");
    EXPECT_EQ(unknown.request.scanParams.nWidth, 10205);
}

TEST_F(PushCommandTest, SaveTypes) {
    const struct {
        char16_t code;
        bool tevin;
        int type;
        int pdf_or_ofd;
    } cases[] = {{u'0', false, kSaveTif, 0}, {u'1', false, kSaveJpg, 0}, {u'2', false, kSavePdf, 1},
                 {u'3', false, kSaveOfd, 1}, {u'3', true, kSaveBmp, 0},  {u'4', false, kSaveOfd, 1},
                 {u'5', false, kSavePng, 0}, {u'6', false, kSavePdf, 1}};
    for (const auto& c : cases) {
        // Code 3 is the one that depends on the model here: OFD without tevin, BMP with it.
        ModelFlags flags;
        flags.tevin = c.tevin;
        const Decoded d = Decode(std::u16string(u"210") + c.code + u"00", flags);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.job.m_nFileType, c.type) << static_cast<char>(c.code);
        EXPECT_EQ(HoldsManyPages(d.job.m_nFileType) ? 1 : 0, c.pdf_or_ofd)
            << static_cast<char>(c.code);
        // Searched for anywhere in the output because the scan mode line is printed too. The check
        // works both ways: code 6 must log the fallback and the other codes must not.
        const bool logged = std::find(d.lines.begin(), d.lines.end(),
                                      "save type error, save default PDF") != d.lines.end();
        EXPECT_EQ(logged, c.code == u'6');
    }
}

TEST_F(PushCommandTest, SourcesAndPageMode) {
    const struct {
        const char16_t* codes;
        int source;
        int multi;
        const char* first_line;
    } cases[] = {
        {u"210100", 0, 0, "single scan mode"},
        {u"210110", 1, 1, "multi scan mode"},
        {u"210120", 2, 0, "single scan mode"},
        {u"210121", 2, 1, "multi scan mode"},
        {u"210130", 3, 0, "single scan mode"},
        {u"210150", 3, 1, "multi scan mode"},  // code 5: multi-page even with byte 6 = 0
        {u"210140", 0, 0, "ScanSource error, default flatbed"},
        {u"210172", 0, 0, "ScanSource error, default flatbed"},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(c.codes);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.request.scanParams.nSource, c.source);
        EXPECT_EQ(d.request.bMultiPage, c.multi);
        EXPECT_EQ(d.job.multi_page, c.multi);
        // Only the front line is compared, so a source error has to be printed before anything
        // else.
        EXPECT_EQ(d.lines.front(), c.first_line);
    }
    // Source code 5 is turned into multi-page by writing 1 into byte 6 of the caller's command,
    // which arrived as 0.
    EXPECT_EQ(Decode(u"210150").command[6], 1);
}

TEST_F(PushCommandTest, PlatformCTakesSourceAndModeFromTheModeByte) {
    ModelFlags c_platform;
    c_platform.platform_c = true;
    const Decoded multi = Decode(u"2101051", c_platform);  // bytes 5, 6 ignored
    ASSERT_TRUE(multi.ok);
    EXPECT_EQ(multi.request.scanParams.nSource, 4);
    EXPECT_EQ(multi.request.bMultiPage, 1);
    // Save code 1 means JPG, yet mode byte 1 makes it PDF; the single-page case below has the same
    // save code and stays JPG.
    EXPECT_EQ(multi.job.m_nFileType, kSavePdf);
    EXPECT_EQ(multi.lines, std::vector<std::string>{"C平台 multi scan mode"});
    EXPECT_EQ(multi.request.bBackRotation, 0);

    const Decoded single = Decode(u"2101110", c_platform);
    EXPECT_EQ(single.request.scanParams.nSource, 8);
    EXPECT_EQ(single.request.bMultiPage, 0);
    EXPECT_EQ(single.job.m_nFileType, kSaveJpg);
    EXPECT_EQ(single.lines, std::vector<std::string>{"C平台 single scan mode"});

    // Mode byte 2 matches neither mode: source and page mode stay 0 and nothing is printed, but
    // the decode is not reported as an error.
    const Decoded other = Decode(u"2101112", c_platform);
    EXPECT_EQ(other.request.scanParams.nSource, 0);
    EXPECT_EQ(other.request.bMultiPage, 0);
    EXPECT_TRUE(other.lines.empty());
}

TEST_F(PushCommandTest, A3ModelRotatesTheBackSideOnModeByteOne) {
    ModelFlags a3;
    a3.merro_a3 = true;
    // The seventh code is the mode byte. It reaches the decoder only if PushParamCommandLength
    // gives 8 for this model; with 7 it would be dropped as surplus and both cases would decode
    // alike.
    EXPECT_EQ(Decode(u"2101101", a3).request.bBackRotation, 1);
    EXPECT_EQ(Decode(u"2101100", a3).request.bBackRotation, 0);
    ModelFlags c_platform;
    c_platform.platform_c = true;
    EXPECT_EQ(Decode(u"2101101", c_platform).request.bBackRotation, 0);
}

TEST_F(PushCommandTest, Kl7743FeederSourceMakesTheOutputMultiPage) {
    ModelFlags kl;
    kl.kl7743 = true;
    const Decoded d = Decode(u"210120", kl);
    // Request and job differ on purpose: the scan itself stays single-page while the job's output
    // becomes multi-page.
    EXPECT_EQ(d.request.bMultiPage, 0);
    EXPECT_EQ(d.job.multi_page, 1);
    EXPECT_EQ(d.lines,
              (std::vector<std::string>{"single scan mode", "g_bKL7743：m_MutilePage = 1"}));
    // Source 1 with byte 6 set is multi-page already, so the extra line is absent.
    EXPECT_EQ(Decode(u"210110", kl).lines, std::vector<std::string>{"multi scan mode"});
}

}  // namespace
}  // namespace brelvin
