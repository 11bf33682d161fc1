// Where the HTTP transport serves a request: on the I/O loop that read it or on a worker
// (IoLoop.h). The rules as tables; the end-to-end case (a long answer on a loop) is in
// test_Server.cpp.
#include <gtest/gtest.h>

#include "platform/rpc/IoLoop.h"

using namespace platform::rpc;

namespace {

TEST(IoLoopRule, OnlyACheapKeptRequestOnItsOwnLoopThatIsNotBehindIsServedThere) {
    struct Case {
        const char* what;
        InlineFacts facts;
        bool inlineExpected;
    };
    const Case cases[] = {
        {"cheap, kept, own loop, nothing waiting", {true, true, true, 0, 0}, true},
        {"as many waiting as the loop lets wait", {true, true, true, kMaxWaitingBehind, 0}, true},
        {"one more waiting: the loop is behind", {true, true, true, kMaxWaitingBehind + 1, 0}, false},
        {"many waiting (many busy callers on the loop)", {true, true, true, 24, 0}, false},
        {"a little late lately (a handful of busy callers)", {true, true, true, 3, kBackToLoopBelow16 - 1}, true},
        {"behind lately, though nothing waits this turn", {true, true, true, 0, kBackToLoopBelow16}, false},
        {"no session named: opening one is the workers' job", {false, true, true, 0, 0}, false},
        {"target not known to be cheap", {true, false, true, 0, 0}, false},
        {"read by the stand-in while the loop's thread is stuck", {true, true, false, 0, 0}, false},
        {"every worker that may wait on a connection does (many busy callers)", {true, true, true, 0, 0, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseInline(c.facts), c.inlineExpected) << c.what;
}

TEST(IoLoopRule, AWorkerGivesACheapConnectionBackOnlyToALoopThatKeepsUp) {
    using std::chrono::microseconds;
    using Duration = std::chrono::steady_clock::duration;
    const Duration fresh = microseconds(10), stale = kLatenessKept, held = kKeepOnWorker,
                   justTaken = kKeepOnWorker - microseconds(1);
    struct Case {
        const char* what;
        bool cheap;
        uint32_t lateness16;
        Duration sinceLastTurn;
        Duration onWorkerFor;
        bool back;
    };
    const Case cases[] = {
        {"cheap, loop idle lately", true, 0, fresh, held, true},
        {"cheap, loop a little behind", true, kBackToLoopBelow16 - 1, fresh, held, true},
        {"cheap, loop behind lately: the worker keeps the connection", true, kBackToLoopBelow16, fresh, held, false},
        {"cheap, loop was behind but has had no turn since: back", true, 20 * 16, stale, held, true},
        {"cheap, loop idle, but the worker took the connection just now", true, 0, fresh, justTaken, false},
        {"not cheap: the worker keeps the connection", false, 0, fresh, held, false},
        {"not cheap, loop idle for long", false, 0, stale, held, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackToLoop(c.cheap, c.lateness16, c.sinceLastTurn, c.onWorkerFor), c.back) << c.what;
}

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
    const auto shortRun = TargetCosts::kShort / 2, longRun = TargetCosts::kShort;
    auto shortRuns = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) costs.Note("A/m", shortRun);
    };
    EXPECT_FALSE(costs.Cheap("A/m")) << "never seen";
    shortRuns(TargetCosts::kCheapFrom - 1);
    EXPECT_FALSE(costs.Cheap("A/m")) << "one short run too few";
    shortRuns(1);
    EXPECT_TRUE(costs.Cheap("A/m"));
    EXPECT_FALSE(costs.Cheap("A/outro")) << "each target on its own record";

    shortRuns(TargetCosts::kScoreMax);
    costs.Note("A/m", longRun);
    EXPECT_TRUE(costs.Cheap("A/m")) << "one long run among many short ones";
    costs.Note("A/m", longRun);
    EXPECT_FALSE(costs.Cheap("A/m")) << "a second one soon after sends its calls to the workers";
    shortRuns(TargetCosts::kLongRunCost - 1);
    EXPECT_FALSE(costs.Cheap("A/m"));
    shortRuns(1);
    EXPECT_TRUE(costs.Cheap("A/m"));

    for (int i = 0; i < 100; ++i) {
        costs.Note("B/m", shortRun);
        costs.Note("B/m", shortRun);
        costs.Note("B/m", shortRun);
        costs.Note("B/m", longRun);
    }
    EXPECT_FALSE(costs.Cheap("B/m")) << "long one run in four";

    costs.Note("", shortRun);
    EXPECT_FALSE(costs.Cheap(""));
}

TEST(IoLoopRule, TargetsProbedBeyondTheCapAreNotRemembered) {
    TargetCosts costs;
    for (size_t i = 0; i < TargetCosts::kMaxTargets; ++i) costs.Note("C/m" + std::to_string(i), {});
    for (uint32_t i = 0; i < TargetCosts::kCheapFrom; ++i) {
        costs.Note("C/m0", {});
        costs.Note("C/novo", {});
    }
    EXPECT_TRUE(costs.Cheap("C/m0"));
    EXPECT_FALSE(costs.Cheap("C/novo"));
}

}  // namespace
