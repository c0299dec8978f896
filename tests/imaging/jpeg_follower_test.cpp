// A page encoded while its rows arrive must give the very bytes of the
// page encoded at once, whatever the rows' pace, and a page given up
// half-way must end without waiting for rows that will not come.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/jpeg_follower.h"
#include "imaging/jpeg_writer.h"
#include "page_fixture.h"

namespace brelvin {
namespace {

// A page as the scan thread fills it: the header first, then the rows top
// first, `step` at a time, each block announced once it is written.
struct ArrivingPage {
    explicit ArrivingPage(const std::vector<std::uint8_t>& finished)
        : source(finished), filling(finished.size(), 0) {
        const BmpImage whole = test::ParseOrDie(source);
        const auto header = static_cast<std::size_t>(whole.pixels - source.data());
        std::memcpy(filling.data(), source.data(), header);
        image = test::ParseOrDie(filling);
    }

    void Deliver(JpegRowFollower& follower, std::int32_t step, std::int32_t up_to,
                 std::int32_t first = 0) {
        const BmpImage from = test::ParseOrDie(source);
        for (std::int32_t y = first; y < up_to; y += step) {
            const std::int32_t end = std::min(y + step, up_to);
            for (std::int32_t row = y; row < end; ++row) {
                std::memcpy(const_cast<std::uint8_t*>(image.Row(row)), from.Row(row),
                            from.row_bytes);
            }
            follower.RowsArrived(end);
            if ((y / step) % 7 == 0) {
                std::this_thread::yield();  // now and then the follower catches up
            }
        }
    }

    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> filling;
    BmpImage image;
};

TEST(JpegRowFollower, GivesTheBytesOfThePageEncodedAtOnce) {
    platform::WorkerThread worker;  // the job's, shared by its pages
    struct Case {
        const char* name;
        std::int32_t width, height, color;
        JpegComponents components;
        JpegCanvas canvas;
        std::int32_t step;  // rows a block
        std::function<void(std::vector<std::uint8_t>*)> paint;
    };
    const auto nothing = [](std::vector<std::uint8_t>*) {};
    const Case cases[] = {
        {"colour pattern, a row at a time", 301, 517, 2, JpegComponents::kAsPage, {}, 1, nothing},
        {"colour pattern, blocks across rows of MCUs",
         640,
         1201,
         2,
         JpegComponents::kAsPage,
         {},
         37,
         nothing},
        {"blank tail and a black band",
         200,
         1600,
         2,
         JpegComponents::kAsPage,
         {},
         64,
         [](auto* page) {
             test::FillRows(page, 100, 300, 0);
             test::FillRows(page, 700, 1600, 255);
         }},
        {"a whole blank page",
         500,
         333,
         2,
         JpegComponents::kAsPage,
         {},
         16,
         [](auto* page) { test::FillRows(page, 0, 333, 255); }},
        {"grey", 203, 611, 1, JpegComponents::kAsPage, {}, 9, nothing},
        {"grey as three components on a larger picture",
         181,
         300,
         1,
         JpegComponents::kThree,
         {200, 340},
         5,
         nothing},
        {"colour page cut to a smaller picture",
         230,
         420,
         2,
         JpegComponents::kThree,
         {200, 353},
         11,
         nothing},
        {"one row of MCUs", 40, 16, 2, JpegComponents::kAsPage, {}, 3, nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> finished = test::MakePage(c.width, c.height, c.color);
        c.paint(&finished);
        std::string want;
        ASSERT_TRUE(EncodeJpeg(test::ParseOrDie(finished), kDefaultJpegQuality, c.components, &want,
                               c.canvas));

        ArrivingPage page(finished);
        auto source = MakeJpegStripSource(page.image, kDefaultJpegQuality, c.components, c.canvas);
        ASSERT_TRUE(source);
        JpegRowFollower follower(*source, page.image.height);
        ASSERT_TRUE(follower.Start(worker));
        page.Deliver(follower, c.step, page.image.height);
        std::string got;
        ASSERT_TRUE(follower.Finish(test::Into(&got)));
        EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size();
    }
}

// Without a thread of its own, the whole page is encoded when it is done.
TEST(JpegRowFollower, WithoutAThreadFinishEncodesTheWholePage) {
    const std::vector<std::uint8_t> finished = test::MakePage(320, 480, 2);
    std::string want;
    ASSERT_TRUE(EncodeJpeg(test::ParseOrDie(finished), kDefaultJpegQuality, JpegComponents::kAsPage,
                           &want));
    const BmpImage image = test::ParseOrDie(finished);
    auto source = MakeJpegStripSource(image, kDefaultJpegQuality, JpegComponents::kAsPage, {});
    ASSERT_TRUE(source);
    JpegRowFollower follower(*source, image.height);
    std::string got;
    ASSERT_TRUE(follower.Finish(test::Into(&got)));
    EXPECT_TRUE(got == want);
}

// A page that fails half-way (the device jams, the user cancels) is given
// up: the follower, waiting for rows, ends with it.
TEST(JpegRowFollower, APageGivenUpHalfWayEndsTheFollower) {
    platform::WorkerThread worker;  // the job's, shared by its pages
    const std::vector<std::uint8_t> finished = test::MakePage(400, 900, 2);
    for (const std::int32_t delivered : {0, 1, 450, 899}) {
        SCOPED_TRACE(delivered);
        ArrivingPage page(finished);
        auto source =
            MakeJpegStripSource(page.image, kDefaultJpegQuality, JpegComponents::kAsPage, {});
        ASSERT_TRUE(source);
        JpegRowFollower follower(*source, page.image.height);
        ASSERT_TRUE(follower.Start(worker));
        page.Deliver(follower, 50, delivered);
    }  // each follower is destroyed waiting
}

// A failing sink fails the page.
TEST(JpegRowFollower, ASinkThatFailsFailsThePage) {
    platform::WorkerThread worker;  // the job's, shared by its pages
    const std::vector<std::uint8_t> finished = test::MakePage(64, 64, 2);
    const BmpImage image = test::ParseOrDie(finished);
    auto source = MakeJpegStripSource(image, kDefaultJpegQuality, JpegComponents::kAsPage, {});
    ASSERT_TRUE(source);
    JpegRowFollower follower(*source, image.height);
    ASSERT_TRUE(follower.Start(worker));
    follower.RowsArrived(image.height);
    EXPECT_FALSE(follower.Finish([](const char*, std::size_t) { return false; }));
}

// A job's pages share one worker: a page's follower starts while the one
// before it is still to be finished (a document page saved aside), and
// each still gives the bytes of its page encoded at once.
TEST(JpegRowFollower, PagesOneAfterAnotherShareTheJobsWorker) {
    platform::WorkerThread worker;
    std::vector<std::vector<std::uint8_t>> pages;
    std::vector<std::string> wanted;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(test::MakePage(200 + 8 * i, 300, 2));
        test::FillRows(&pages.back(), 0, 300, static_cast<std::uint8_t>(40 + 50 * i));
        wanted.emplace_back();
        ASSERT_TRUE(EncodeJpeg(test::ParseOrDie(pages.back()), kDefaultJpegQuality,
                               JpegComponents::kAsPage, &wanted.back()));
    }
    std::unique_ptr<JpegRowFollower> unfinished;
    std::unique_ptr<ArrivingPage> unfinished_page;
    std::size_t finished = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto page = std::make_unique<ArrivingPage>(pages[i]);
        auto source =
            MakeJpegStripSource(page->image, kDefaultJpegQuality, JpegComponents::kAsPage, {});
        ASSERT_TRUE(source);
        auto follower = std::make_unique<JpegRowFollower>(*source, page->image.height);
        ASSERT_TRUE(follower->Start(worker));
        page->Deliver(*follower, 20, page->image.height / 2);
        if (unfinished) {
            std::string got;
            ASSERT_TRUE(unfinished->Finish(test::Into(&got)));
            EXPECT_TRUE(got == wanted[finished]) << "page " << finished;
            ++finished;
        }
        page->Deliver(*follower, 20, page->image.height, page->image.height / 2);
        unfinished = std::move(follower);
        unfinished_page = std::move(page);
    }
    std::string got;
    ASSERT_TRUE(unfinished->Finish(test::Into(&got)));
    EXPECT_TRUE(got == wanted[finished]);
}

}  // namespace
}  // namespace brelvin
