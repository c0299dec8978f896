// The default driver's SANE backend against SANE's own "test" backend,
// enabled for these tests only through a private SANE_CONFIG_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "brelvin_resource_ids.h"
#include "engine_fixture.h"
#include "scan/scanner.h"

namespace brelvin::test {
namespace {

class SaneDriver : public EngineFixture {
  protected:
    SaneDriver() : sane_config_("SANE_CONFIG_DIR", dir_ / "sane") {
        MakeDirs(dir_ / "sane");
        WriteFile(dir_ / "sane/dll.conf", "test\n");
    }

    // A 75-dpi request of `height` 1/1200 inch from the test device.
    void PrepareSane(const std::string& options, std::int32_t color, std::int32_t source,
                     std::int32_t height = 4724 /* 100 mm */) {
        Prepare("test:0" + options);
        // The fixture appends its trace option for the simulated device;
        // SANE paths take none.
        std::strncpy(request_.szDevicePath, ("test:0" + options).c_str(),
                     sizeof request_.szDevicePath - 1);
        request_.scanParams.nColor = color;
        request_.scanParams.nSource = source;
        request_.scanParams.nWidth = 4724;  // 100 mm
        request_.scanParams.nHeight = height;
    }

    const std::string& Page(std::size_t i) { return callback_.pages.at(i); }

    ScopedEnv sane_config_;
};

std::int32_t Width(const std::string& page) {
    std::int32_t w = 0;
    std::memcpy(&w, page.data() + 18, 4);
    return w;
}

std::size_t PixelOffset(const std::string& page) {
    return static_cast<std::size_t>(static_cast<unsigned char>(page[10])) |
           (static_cast<std::size_t>(static_cast<unsigned char>(page[11])) << 8);
}

TEST_F(SaneDriver, FlatbedGreyAndColourPages) {
    PrepareSane(";test-picture=Solid black", 1, 0);
    EXPECT_EQ(RunJob(), 0);
    ASSERT_EQ(callback_.pages.size(), 1u);  // the flatbed gives one page
    const std::string& grey = Page(0);
    EXPECT_EQ(static_cast<unsigned char>(grey[PixelOffset(grey)]), 0);  // black

    RecordingCallback colour_callback;
    colour_callback.SetUserInterface(&ui_, &resources_);
    PrepareSane(";test-picture=Color pattern", 2, 0);
    request_.pCallback = &colour_callback;
    RunJob();
    ASSERT_EQ(colour_callback.pages.size(), 1u);
    const std::string& colour = colour_callback.pages[0];
    const std::set<char> values(colour.begin() + static_cast<long>(PixelOffset(colour)),
                                colour.end());
    EXPECT_GT(values.size(), 2u);  // a pattern, not a flat page
}

TEST_F(SaneDriver, LineArtKeepsBlackAsZero) {
    for (const auto& [picture, expected] : std::vector<std::pair<std::string, unsigned char>>{
             {"Solid black", 0x00}, {"Solid white", 0xFF}}) {
        RecordingCallback callback;
        callback.SetUserInterface(&ui_, &resources_);
        PrepareSane(";test-picture=" + picture, 0, 0);
        request_.pCallback = &callback;
        RunJob();
        ASSERT_EQ(callback.pages.size(), 1u) << picture;
        const std::string& page = callback.pages[0];
        EXPECT_EQ(static_cast<unsigned char>(page[PixelOffset(page)]), expected) << picture;
        EXPECT_EQ(page.substr(54, 8), std::string("\x00\x00\x00\x00\xff\xff\xff\x00", 8));
    }
}

TEST_F(SaneDriver, FeederGivesItsTenPages) {
    PrepareSane("", 1, 1);
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(callback_.pages.size(), 10u);
    EXPECT_TRUE(Logged("no page."));
    EXPECT_TRUE(ui_.Errors().empty());
}

TEST_F(SaneDriver, ShortReadsAndLostPixelsGiveTheSamePage) {
    PrepareSane(";test-picture=Grid", 1, 0);
    RunJob();
    ASSERT_EQ(callback_.pages.size(), 1u);
    const std::string plain = Page(0);
    for (const std::string options :
         {";test-picture=Grid;read-limit=yes;read-limit-size=7", ";test-picture=Grid;ppl-loss=5"}) {
        RecordingCallback callback;
        callback.SetUserInterface(&ui_, &resources_);
        PrepareSane(options, 1, 0);
        request_.pCallback = &callback;
        RunJob();
        ASSERT_EQ(callback.pages.size(), 1u) << options;
        if (options.find("read-limit") != std::string::npos) {
            EXPECT_EQ(callback.pages[0], plain);
        } else {
            // The device's lines lose 5 pixels; the page is that much narrower.
            EXPECT_EQ(Width(callback.pages[0]), Width(plain) - 5);
        }
    }
}

// The device path's numbers are written with a dot; a user whose locale
// writes a decimal comma (the desktop takes the locale from the session)
// must get the same options. Under de_DE, "5.9" used to read as 5.
TEST_F(SaneDriver, OptionNumbersReadTheSameInEveryLocale) {
    PrepareSane(";test-picture=Grid", 1, 0);
    RunJob();
    ASSERT_EQ(callback_.pages.size(), 1u);
    const std::int32_t plain = Width(Page(0));

    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: run scripts/install-deps.sh";
    RecordingCallback callback;
    callback.SetUserInterface(&ui_, &resources_);
    PrepareSane(";test-picture=Grid;ppl-loss=5.9", 1, 0);
    request_.pCallback = &callback;
    RunJob();
    std::setlocale(LC_ALL, old.c_str());
    ASSERT_EQ(callback.pages.size(), 1u);
    EXPECT_EQ(Width(callback.pages[0]), plain - 6);  // 5.9 rounds to 6
}

TEST_F(SaneDriver, JamDuringPageTwoShowsItsMessageAndKeepsPageOne) {
    PrepareSane(";read-return-value@2=SANE_STATUS_JAMMED", 1, 1);
    RunJob();
    EXPECT_EQ(NRet(), 6);
    EXPECT_EQ(callback_.pages.size(), 1u);
    EXPECT_EQ(ui_.Errors(), std::vector<std::string>{resources_.String(IDS_DRIVER_ERROR_6)});
}

TEST_F(SaneDriver, CancelDuringAPage) {
    PrepareSane(";read-delay=yes;read-delay-duration=5000;read-limit=yes;read-limit-size=64", 1, 1);
    CancelAtFirstProgress();
    RunJob();
    EXPECT_EQ(NRet(), 202);
    EXPECT_TRUE(callback_.pages.empty());
    EXPECT_TRUE(ui_.Errors().empty());
}

TEST_F(SaneDriver, HandScannerAndShortPagesEndInWhite) {
    // A request longer than the test device's 200 mm, and a hand scanner
    // that does not know its height: both end with white lines, no hang.
    for (const std::string options :
         {";test-picture=Solid black", ";test-picture=Solid black;hand-scanner=yes"}) {
        RecordingCallback callback;
        callback.SetUserInterface(&ui_, &resources_);
        PrepareSane(options, 1, 0, 14031);  // A4 height
        request_.pCallback = &callback;
        RunJob();
        ASSERT_EQ(callback.pages.size(), 1u) << options;
        const std::string& page = callback.pages[0];
        EXPECT_EQ(static_cast<unsigned char>(page[PixelOffset(page)]), 0) << options;
        const std::size_t row_bytes = (static_cast<std::size_t>(Width(page)) + 3) / 4 * 4;
        EXPECT_EQ(static_cast<unsigned char>(page[page.size() - row_bytes]), 0xFF)
            << options;  // bottom: white
    }
}

// The engine ignores what StartScan returns, so a first sheet that cannot be
// started must be reported by the first read. The test device's feeder holds
// ten sheets; on the same connection the next job finds it empty.
TEST_F(SaneDriver, EmptyFeederAtTheStartOfAJobSaysNoPaper) {
    PrepareSane("", 2, 1);
    ScanParameters params = request_.scanParams;
    CScanner scanner;
    ASSERT_EQ(scanner.LoadDriver(SimulatedDriverPath()), 0);
    ASSERT_EQ(scanner.Open("test:0", 1), 0);
    std::vector<std::uint8_t> block(8 * 1024 * 1024);
    std::uint32_t bytes = 0;
    std::int32_t percent = 0;
    const auto read_page = [&] {
        std::int32_t r = 0;
        while ((r = scanner.ReadData(block.data(), static_cast<std::uint32_t>(block.size()), &bytes,
                                     &percent)) == 0) {
        }
        return r;
    };
    ASSERT_EQ(scanner.StartScan(params), 0);
    ASSERT_EQ(read_page(), 201);
    for (int sheet = 2; sheet <= 10; ++sheet) {
        ASSERT_EQ(scanner.GetNextPushStatus(), 0) << sheet;
        scanner.StartPage();
        ASSERT_EQ(read_page(), 201) << sheet;
    }
    EXPECT_EQ(scanner.StartScan(params), 0);
    EXPECT_EQ(
        scanner.ReadData(block.data(), static_cast<std::uint32_t>(block.size()), &bytes, &percent),
        8);  // no paper
    scanner.Close();
}

TEST_F(SaneDriver, UnknownDeviceCannotBeOpened) {
    PrepareSane("", 1, 0);
    std::strcpy(request_.szDevicePath, "nosuchbackend:0");
    RunJob();
    EXPECT_EQ(callback_.Summary(), "0(3)");
    EXPECT_EQ(ui_.Errors(), std::vector<std::string>{resources_.String(IDS_DEVICE_ERROR)});
}

}  // namespace
}  // namespace brelvin::test
