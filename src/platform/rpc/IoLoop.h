// IoLoop: one I/O loop of the server (its own io_context, run by one thread, and the
// connections accepted onto it), what the HTTP transport needs to answer a cheap request
// on the loop that read it instead of handing it to a worker, and the stand-in thread that
// keeps a loop's other connections served while one such answer takes long.
//
// Why serve on the loop at all: a request handed to a worker costs a thread wake-up and a
// context switch of its own, where a loop takes several ready sockets per epoll_wait. Why
// not always: a loop is one thread; with many busy callers the workers, spread over every
// core, answer sooner. Hence the rule (ChooseInline): only a target whose recent runs were
// all short, only while the loop has few busy callers (BusyCallers), and only while few
// requests wait behind it on the loop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "platform/core/ThreadAnnotations.h"

namespace platform::rpc {

// How many of a loop's connections are busy callers: the distinct connections that sent a
// request within the current window of kWindow or the one before (the larger of the two
// counts). Their requests are counted wherever they are served, on the loop or on a worker
// waiting on the connection: so the figure does not change as connections move between the
// two, and a rule that moves them by it does not swing them back and forth.
// Noted by the loop's thread and the workers at once; a count lost as a window turns over
// costs a request's decision at most.
class BusyCallers {
public:
    static constexpr auto kWindow = std::chrono::milliseconds(1);

    // A request of the connection whose own record is `seen` (the last window it was
    // counted in; only the thread serving the connection touches it).
    void Note(int64_t& seen, std::chrono::steady_clock::time_point now);
    uint32_t Count(std::chrono::steady_clock::time_point now) const;

private:
    static int64_t WindowOf(std::chrono::steady_clock::time_point t) {
        return t.time_since_epoch() / kWindow;
    }
    std::atomic<int64_t> window_{0};
    std::atomic<uint32_t> current_{0};
    std::atomic<uint32_t> previous_{0};
};

struct IoLoop {
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
    // Requests read on this loop whose turn to be served (or handed on) has not come yet.
    std::atomic<uint32_t> waiting{0};
    // The loop's connections that are busy callers, wherever they are served.
    BusyCallers busy;
    // Start (steady clock, ns) of the answer the loop's thread is giving now; 0 when none.
    std::atomic<int64_t> servingSince{0};
    // Answers begun on the loop's thread so far.
    std::atomic<uint64_t> served{0};
};

// The loop whose thread this is; null on any other thread (workers, the stand-in).
IoLoop* OwnLoop();
// Runs the loop on the calling thread until it is stopped.
void RunLoop(IoLoop& loop);

// What decides where a request read by a loop is served.
struct InlineFacts {
    // Its recent runs were all short (TargetCosts): the target's runs for a request that
    // names its session, the runs that opened a session for one that names none.
    bool cheapTarget = false;
    bool ownLoop = false;      // this thread is the loop that read it (not the stand-in)
    uint32_t waitingBehind = 0;  // requests read on the loop, waiting their turn after it
    uint32_t busyCallers = 0;    // IoLoop::busy as this turn came
};
// A loop answers its callers itself only while they are few: a handful of busy callers
// (a web front's kept connections) it answers in turn sooner than a worker wakes up for
// each, while dozens of busy callers would each wait for all the others on the loop's one
// thread, where the workers spread over every core answer them side by side. Sixteen short
// answers in turn cost the last caller about what a worker's wake-up costs on a busy
// machine, and each answer on the loop costs about half the CPU of one handed to a worker
// (the hand-off's wake-up and the worker's wait on the connection: 64 callers over four
// loops took 35-40 us and 0.35 context switches per request on the loops, 60-65 us and 0.93
// on the workers); beyond that the callers go to the workers before they queue on the
// loop (50 callers over two loops do).
inline constexpr uint32_t kMaxInlineCallers = 16;
// And at most as many requests may wait behind one served on the loop as it has callers it
// answers itself: those may all send at once and be read in one wake-up. More waiting means
// the loop is behind; the rest go to the workers.
inline constexpr uint32_t kMaxWaitingBehind = kMaxInlineCallers;
bool ChooseInline(const InlineFacts& f);

// After a worker answered a cheap target on a kept connection: whether the connection goes
// back to its loop (which will likely answer the next request itself) rather than the
// worker waiting on it for the next request. Only while the loop's callers are few enough
// for it to answer them (the same bound as ChooseInline's): else the loop would send the
// request to a worker again. And a worker keeps a connection it took for at least
// kKeepOnWorker, so that a loop whose callers hover about the bound does not hand its
// connections each way on every request.
inline constexpr auto kKeepOnWorker = std::chrono::milliseconds(50);
bool BackToLoop(bool cheapTarget, uint32_t busyCallers, std::chrono::steady_clock::duration onWorkerFor);

// Per target ("Class/Method"), whether its runs have lately been short: a score that each
// short run raises by one (up to kScoreMax) and each long run lowers by kLongRunCost; cheap
// from kCheapFrom. A target that runs long more than about one time in nine never gets
// there; one that a busy machine slows now and then (a thread preempted mid-call) stays.
class TargetCosts {
public:
    static constexpr auto kShort = std::chrono::microseconds(200);
    static constexpr uint32_t kScoreMax = 32;
    static constexpr uint32_t kCheapFrom = 24;
    static constexpr uint32_t kLongRunCost = 8;
    // Targets remembered at most (a caller probing paths must not grow the map for good).
    static constexpr size_t kMaxTargets = 4096;

    bool Cheap(std::string_view target) const;
    // Counts a run; returns whether the target is cheap after it (Cheap, without a second
    // look-up).
    bool Note(std::string_view target, std::chrono::steady_clock::duration took);

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::unique_ptr<std::atomic<uint32_t>>, std::less<>> scores_ GUARDED_BY(mutex_);
};

// "Class/Method" of a REST target; empty when the target is not that form.
std::string_view RestTargetKey(std::string_view target);

// The stand-in: while a loop's thread has been answering one request for longer than
// kTakeOverAfter, this thread runs that loop's io_context, so its other connections are
// still read (and their requests go to the workers): a long answer holds them for at most
// that long and a tick. The bound is well above a short call's time plus what a busy
// machine adds by preempting the loop's thread mid-call (a takeover sends a burst of
// requests to the workers). It ticks only while answers are being given on loops, and
// sleeps otherwise. One loop is taken over at a time.
class LoopStandIn {
public:
    static constexpr auto kTakeOverAfter = std::chrono::milliseconds(10);

    explicit LoopStandIn(std::vector<std::unique_ptr<IoLoop>>& loops);
    ~LoopStandIn();
    LoopStandIn(const LoopStandIn&) = delete;
    LoopStandIn& operator=(const LoopStandIn&) = delete;

    // A loop's thread, as it begins an answer: wakes the stand-in when it sleeps.
    void Begin(IoLoop& loop);
    void End(IoLoop& loop);
    // Times a loop was taken over so far.
    uint64_t TakeOvers() const { return takeOvers_.load(); }

private:
    void Run();
    void TakeOver(IoLoop& loop);

    std::vector<std::unique_ptr<IoLoop>>& loops_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool wake_ GUARDED_BY(mutex_) = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ticking_{false};
    std::atomic<uint64_t> takeOvers_{0};
    std::thread thread_;
};

}  // namespace platform::rpc
