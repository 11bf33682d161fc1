// The worker pool: it never runs more threads than its maximum however many tasks wait,
// runs every task it accepted, and drops tasks posted after it stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/rpc/WorkerPool.h"

using platform::rpc::WorkerPool;

TEST(WorkerPool, StaysWithinItsMaximumAndRunsEveryTask) {
    WorkerPool pool(2, 3);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    int running = 0, maxRunning = 0;
    std::atomic<int> done{0};
    for (int i = 0; i < 10; ++i) {
        pool.Post([&] {
            std::unique_lock lock(m);
            maxRunning = std::max(maxRunning, ++running);
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            --running;
            ++done;
        });
    }
    {
        std::unique_lock lock(m);
        // Bounded wait: three tasks must be running at once, and never more.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return running == 3; }));
        EXPECT_LE(pool.ThreadCount(), 3u);
        release = true;
        cv.notify_all();
    }
    pool.Drain();
    EXPECT_EQ(done, 10);
    EXPECT_EQ(maxRunning, 3);

    pool.Stop();
    pool.Post([&] { ++done; });
    pool.Drain();
    EXPECT_EQ(done, 10);
}

TEST(WorkerPool, ATaskThatThrowsDoesNotTakeTheWorkerDown) {
    WorkerPool pool(1, 1);
    std::atomic<int> done{0};
    pool.Post([] { throw std::runtime_error("falha"); });
    pool.Post([&] { ++done; });
    pool.Drain();
    EXPECT_EQ(done, 1);
}
