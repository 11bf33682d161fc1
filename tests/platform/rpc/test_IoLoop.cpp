// Where the HTTP transport serves a request: on the I/O loop that read it or on a worker
// (IoLoop.h). The rules as tables; the end-to-end case (a long answer on a loop) is in
// test_Server.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "platform/rpc/IoLoop.h"

using namespace platform::rpc;

namespace {

// Facts stand in this order: target known to be cheap, read on the loop's own thread, requests
// waiting behind, busy callers. Every refused row differs from an accepted one in a single fact,
// so each condition is shown to be enough alone to send the request to a worker. Both limits are
// inclusive: kMaxInlineCallers is still served on the loop, one more is not.
TEST(IoLoopRule, OnlyACheapRequestOnItsOwnLoopWithFewBusyCallersIsServedThere) {
    struct Case {
        const char* what;
        InlineFacts facts;
        bool inlineExpected;
    };
    const Case cases[] = {
        {"cheap, own loop, nothing waiting, one caller", {true, true, 0, 1}, true},
        {"as many waiting as the loop lets wait", {true, true, kMaxWaitingBehind, 4}, true},
        {"one more waiting: the loop is behind", {true, true, kMaxWaitingBehind + 1, 4}, false},
        {"a web front's 16 connections over two loops", {true, true, 3, 8}, true},
        {"as many busy callers as the loop answers itself", {true, true, 0, kMaxInlineCallers}, true},
        {"one busy caller more: they go to the workers", {true, true, 0, kMaxInlineCallers + 1}, false},
        {"50 busy callers over two loops, though none waits this turn", {true, true, 0, 25}, false},
        {"target not known to be cheap", {false, true, 0, 1}, false},
        {"read by the stand-in while the loop's thread is stuck", {true, false, 0, 1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseInline(c.facts), c.inlineExpected) << c.what;
}

TEST(IoLoopRule, AWorkerGivesACheapConnectionBackOnlyToALoopWithFewBusyCallers) {
    using std::chrono::microseconds;
    using Duration = std::chrono::steady_clock::duration;
    // The time on the worker is an inclusive lower bound: exactly kKeepOnWorker lets the
    // connection go back, one microsecond less keeps it.
    const Duration held = kKeepOnWorker, justTaken = kKeepOnWorker - microseconds(1);
    struct Case {
        const char* what;
        bool cheap;
        uint32_t busyCallers;
        Duration onWorkerFor;
        bool back;
    };
    const Case cases[] = {
        {"cheap, loop idle", true, 0, held, true},
        {"cheap, as many busy callers as the loop answers itself", true, kMaxInlineCallers, held, true},
        {"cheap, one busy caller more: the worker keeps the connection", true, kMaxInlineCallers + 1, held, false},
        {"cheap, loop idle, but the worker took the connection just now", true, 0, justTaken, false},
        {"not cheap: the worker keeps the connection", false, 0, held, false},
    };
    for (const auto& c : cases) EXPECT_EQ(BackToLoop(c.cheap, c.busyCallers, c.onWorkerFor), c.back) << c.what;
}

// Busy callers are the distinct connections with a request in the current window or the
// one before; a connection counts once per window however many requests it sends, and a
// loop no request reached for two windows has none.
TEST(IoLoopRule, BusyCallersCountsDistinctConnectionsOfTheLastWindows) {
    using Clock = std::chrono::steady_clock;
    // The start is a whole multiple of kWindow after the clock's epoch, so the offsets w, 2 * w
    // and 5 * w land on whole multiples too and mid lies halfway between two of them.
    const Clock::time_point t0{BusyCallers::kWindow * 1000};
    const auto w = BusyCallers::kWindow;
    const auto mid = w / 2;
    struct Request {
        int connection;
        Clock::duration at;  // after t0
    };
    struct Case {
        const char* what;
        std::vector<Request> requests;
        Clock::duration countAt;
        uint32_t expected;
    };
    // The two windows are never added up. With connections 0, 1 and 2 in the first window and 0
    // again in the second, the answer is 3, where a sum would give 4; with 0 in the first and 1,
    // 2, 3, 0 in the second it is 4, not 5.
    const Case cases[] = {
        {"none yet", {}, {}, 0},
        {"one connection, many requests", {{0, {}}, {0, mid / 2}, {0, mid}}, mid, 1},
        {"three connections", {{0, {}}, {1, {}}, {2, mid}}, mid, 3},
        {"the window before counts while the new one fills",
         {{0, {}}, {1, {}}, {2, {}}, {0, w + mid}},
         w + mid,
         3},
        {"the new window counts once it holds more",
         {{0, {}}, {1, w}, {2, w}, {3, w}, {0, w + mid}},
         w + mid,
         4},
        {"a connection busy in both windows counts once", {{0, {}}, {0, w}}, w, 1},
        {"the window before, read before any request of the next", {{0, {}}, {1, {}}}, w + mid, 2},
        {"nothing for two windows: no busy caller", {{0, {}}, {1, {}}}, 2 * w, 0},
        {"a quiet spell in between is not carried over",
         {{0, {}}, {1, {}}, {2, {}}, {0, 5 * w}},
         5 * w,
         1},
    };
    for (const auto& c : cases) {
        BusyCallers busy;
        // Each connection has its own slot, -1 before its first request, and the same slot goes to
        // Note with every request it sends. Four slots cover connections 0 to 3; a case using a
        // higher number would index past the end.
        std::vector<int64_t> seen(4, -1);
        for (const auto& r : c.requests) busy.Note(seen[size_t(r.connection)], t0 + r.at);
        // Count is given the time as well, so old requests lapse without a new one arriving: two
        // requests at 0 still count as 2 at w + mid and as 0 at 2 * w.
        EXPECT_EQ(busy.Count(t0 + c.countAt), c.expected) << c.what;
    }
}

// The key ends at the next slash or question mark after the method, so calls that differ only in
// arguments share one cost record. A path with another prefix, or lacking the class or the method,
// gives the empty key.
TEST(IoLoopRule, RestTargetKeyIsClassAndMethod) {
    struct Case {
        const char* target;
        const char* key;
    };
    const Case cases[] = {
        {"/datasnap/rest/TSMBench/Eco/x", "TSMBench/Eco"},
        {"/datasnap/rest/TSMBench/Eco", "TSMBench/Eco"},
        {"/datasnap/rest/TSMBench/Eco?x=1", "TSMBench/Eco"},
        {"/datasnap/rest/TSMBench/", ""},
        {"/datasnap/rest/TSMBench", ""},
        {"/datasnap/rest//Eco", ""},
        {"/outro/TSMBench/Eco", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RestTargetKey(c.target), c.key) << c.target;
}

TEST(IoLoopRule, ATargetIsCheapWhileItsShortRunsOutweighItsLongOnes) {
    TargetCosts costs;
    // kShort is an exclusive limit: a run lasting exactly that long already counts as long, so
    // longRun is the shortest one that does.
    const auto shortRun = TargetCosts::kShort / 2, longRun = TargetCosts::kShort;
    auto shortRuns = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) costs.Note("A/m", shortRun);
    };
    EXPECT_FALSE(costs.Cheap("A/m")) << "never seen";
    shortRuns(TargetCosts::kCheapFrom - 1);
    EXPECT_FALSE(costs.Cheap("A/m")) << "one short run too few";
    EXPECT_TRUE(costs.Note("A/m", shortRun)) << "the run that makes it cheap says so";
    EXPECT_TRUE(costs.Cheap("A/m"));
    EXPECT_FALSE(costs.Cheap("A/outro")) << "each target on its own record";

    // More short runs than the score can hold, so it stands at its cap. That cap is what lets two
    // long runs undo any length of good history.
    shortRuns(TargetCosts::kScoreMax);
    costs.Note("A/m", longRun);
    EXPECT_TRUE(costs.Cheap("A/m")) << "one long run among many short ones";
    EXPECT_FALSE(costs.Note("A/m", longRun)) << "a second one soon after sends its calls to the workers";
    EXPECT_FALSE(costs.Cheap("A/m"));
    // Winning the target back takes exactly kLongRunCost short runs after the second long one; one
    // fewer still leaves its calls with the workers.
    shortRuns(TargetCosts::kLongRunCost - 1);
    EXPECT_FALSE(costs.Cheap("A/m"));
    shortRuns(1);
    EXPECT_TRUE(costs.Cheap("A/m"));

    // Three short runs do not make up for one long run, and repeating the mix 100 times shows that
    // the score does not creep up to cheap over time.
    for (int i = 0; i < 100; ++i) {
        costs.Note("B/m", shortRun);
        costs.Note("B/m", shortRun);
        costs.Note("B/m", shortRun);
        costs.Note("B/m", longRun);
    }
    EXPECT_FALSE(costs.Cheap("B/m")) << "long one run in four";

    // The empty key, which RestTargetKey gives for a path it cannot read, is never recorded and
    // never cheap.
    EXPECT_FALSE(costs.Note("", shortRun));
    EXPECT_FALSE(costs.Cheap(""));
}

TEST(IoLoopRule, TargetsProbedBeyondTheCapAreNotRemembered) {
    TargetCosts costs;
    // Fills the table to its cap with distinct targets, so C/novo arrives when no place is left.
    // Both targets then get kCheapFrom runs of zero length, and only the one already in the table
    // can become cheap.
    for (size_t i = 0; i < TargetCosts::kMaxTargets; ++i) costs.Note("C/m" + std::to_string(i), {});
    for (uint32_t i = 0; i < TargetCosts::kCheapFrom; ++i) {
        costs.Note("C/m0", {});
        costs.Note("C/novo", {});
    }
    EXPECT_TRUE(costs.Cheap("C/m0"));
    EXPECT_FALSE(costs.Cheap("C/novo"));
}

}  // namespace
