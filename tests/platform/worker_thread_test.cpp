// A job's worker thread runs what it is handed in order, one piece at a
// time, and nothing handed is lost when it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/background_task.h"
#include "platform/worker_thread.h"

namespace brelvin::platform {
namespace {

TEST(WorkerThread, RunsItsWorkInOrderAndFinishesItBeforeItEnds) {
    std::vector<int> done;  // written by the worker only, read after WaitIdle or its end
    std::atomic<int> at_once{0};
    {
        WorkerThread worker;
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(worker.Run([&, i] {
                EXPECT_EQ(at_once.fetch_add(1), 0);
                done.push_back(i);
                std::this_thread::yield();
                at_once.fetch_sub(1);
            }));
            if (i == 20) {
                worker.WaitIdle();
                EXPECT_EQ(done.size(), 21u);
            }
        }
    }  // the rest runs before the thread ends
    ASSERT_EQ(done.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    }
}

TEST(BackgroundTask, EachPageOfAJobOnTheTasksOneThread) {
    BackgroundTask task;
    std::thread::id first;
    for (int page = 0; page < 5; ++page) {
        std::thread::id ran_on;
        ASSERT_TRUE(task.Start("page", -1, [&ran_on, page] {
            ran_on = std::this_thread::get_id();
            return page == 3 ? -7 : 0;
        }));
        EXPECT_FALSE(task.Start("again", -1, [] { return 0; })) << "one at a time";
        EXPECT_EQ(task.Wait(), page == 3 ? -7 : 0);
        EXPECT_NE(ran_on, std::this_thread::get_id());
        if (page == 0) {
            first = ran_on;
        }
        EXPECT_EQ(ran_on, first) << "a thread a page";
    }
    EXPECT_EQ(task.Wait(), 0);  // nothing running
    ASSERT_TRUE(task.Start("throws", -2, []() -> std::int32_t { throw 1; }));
    EXPECT_EQ(task.Wait(), -2);
}

}  // namespace
}  // namespace brelvin::platform
