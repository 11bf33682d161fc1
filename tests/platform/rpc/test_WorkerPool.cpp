// The worker pool: it never runs more threads than its maximum however many tasks wait,
// runs every task it accepted, and drops tasks posted after it stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/rpc/Session.h"
#include "platform/rpc/WorkerPool.h"

using platform::rpc::SessionManager;
using platform::rpc::TransportKind;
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

TEST(WorkerPool, ASessionGoesOnAfterATaskThatThrowsAnything) {
    // A session runs its calls one at a time through the pool; a call that throws, with
    // an exception of any type, must not leave the session's later calls queued for good.
    WorkerPool pool(2, 2);
    SessionManager sessions(pool);
    auto session = sessions.Create(TransportKind::Tcp);
    std::atomic<int> done{0};
    sessions.Run(session, [] { throw std::runtime_error("falha"); });
    sessions.Run(session, [] { throw 42; });
    sessions.Run(session, [&] { ++done; });
    pool.Drain();
    sessions.Run(session, [] { throw 42; }, true);
    sessions.Run(session, [&] { ++done; });
    pool.Drain();
    EXPECT_EQ(done, 2);
}

TEST(WorkerPool, TasksPostedTogetherRunTogetherWhenThreadsAreFree) {
    // Four tasks that can only finish once all four run at once: a pool that left one of
    // them waiting behind another while threads sat idle, or while it could still grow,
    // would never get past the barrier. The second pool keeps one thread and lets the
    // others go at once, so its rounds start with fewer idle threads than tasks: a
    // wake-up meant for a thread already woken must start a thread instead.
    WorkerPool kept(4, 4);
    WorkerPool shrinking(1, 4, std::chrono::milliseconds(1));
    for (int round = 0; round < 40; ++round) {
        WorkerPool& pool = round % 2 ? shrinking : kept;
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0;
        std::atomic<int> passed{0};
        for (int i = 0; i < 4; ++i) {
            pool.Post([&] {
                std::unique_lock lock(m);
                ++arrived;
                cv.notify_all();
                if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == 4; })) ++passed;
            });
        }
        pool.Drain();
        ASSERT_EQ(passed, 4) << "round " << round;
    }
}
