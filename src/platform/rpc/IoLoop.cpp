// IoLoop: see IoLoop.h.
#include "platform/rpc/IoLoop.h"

#include <algorithm>

namespace platform::rpc {

namespace {
thread_local IoLoop* tOwnLoop = nullptr;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

IoLoop* OwnLoop() { return tOwnLoop; }

void RunLoop(IoLoop& loop) {
    tOwnLoop = &loop;
    loop.io.run();
    tOwnLoop = nullptr;
}

void BusyCallers::Note(int64_t& seen, std::chrono::steady_clock::time_point now) {
    const int64_t w = WindowOf(now);
    int64_t was = window_.load(std::memory_order_relaxed);
    if (was < w && window_.compare_exchange_strong(was, w, std::memory_order_relaxed)) {
        // This thread turns the window over; a connection counted meanwhile in the new
        // window lands in the old one's count instead: one caller less for a window.
        const uint32_t ended = current_.exchange(0, std::memory_order_relaxed);
        previous_.store(was == w - 1 ? ended : 0, std::memory_order_relaxed);
    }
    if (seen == w) return;
    seen = w;
    current_.fetch_add(1, std::memory_order_relaxed);
}

uint32_t BusyCallers::Count(std::chrono::steady_clock::time_point now) const {
    const int64_t w = WindowOf(now), last = window_.load(std::memory_order_relaxed);
    if (last == w) return std::max(current_.load(std::memory_order_relaxed), previous_.load(std::memory_order_relaxed));
    if (last == w - 1) return current_.load(std::memory_order_relaxed);  // the one before, all of it
    return 0;
}

bool ChooseInline(const InlineFacts& f) {
    return f.cheapTarget && f.ownLoop && f.waitingBehind <= kMaxWaitingBehind &&
           f.busyCallers <= kMaxInlineCallers;
}

bool BackToLoop(bool cheapTarget, uint32_t busyCallers, std::chrono::steady_clock::duration onWorkerFor) {
    return cheapTarget && onWorkerFor >= kKeepOnWorker && busyCallers <= kMaxInlineCallers;
}

std::string_view RestTargetKey(std::string_view target) {
    constexpr std::string_view prefix = "/datasnap/rest/";
    if (target.substr(0, prefix.size()) != prefix) return {};
    target.remove_prefix(prefix.size());
    auto slash = target.find('/');
    if (slash == 0 || slash == std::string_view::npos) return {};
    auto end = target.find_first_of("/?", slash + 1);
    auto key = target.substr(0, end);
    if (key.size() == slash + 1) return {};  // no method name
    return key;
}

bool TargetCosts::Cheap(std::string_view target) const {
    if (target.empty()) return false;
    std::shared_lock lock(mutex_);
    auto it = scores_.find(target);
    return it != scores_.end() && it->second->load(std::memory_order_relaxed) >= kCheapFrom;
}

bool TargetCosts::Note(std::string_view target, std::chrono::steady_clock::duration took) {
    if (target.empty()) return false;
    std::atomic<uint32_t>* score = nullptr;
    {
        std::shared_lock lock(mutex_);
        auto it = scores_.find(target);
        if (it != scores_.end()) score = it->second.get();
    }
    if (!score) {
        std::unique_lock lock(mutex_);
        auto it = scores_.find(target);
        if (it == scores_.end()) {
            if (scores_.size() >= kMaxTargets) return false;
            it = scores_.emplace(std::string(target), std::make_unique<std::atomic<uint32_t>>(0)).first;
        }
        score = it->second.get();
    }
    // Two threads noting the same target at once may lose one update: a run more or less.
    const uint32_t was = score->load(std::memory_order_relaxed);
    const uint32_t now = took >= kShort ? (was > kLongRunCost ? was - kLongRunCost : 0) : std::min(was + 1, kScoreMax);
    if (now != was) score->store(now, std::memory_order_relaxed);
    return now >= kCheapFrom;
}

LoopStandIn::LoopStandIn(std::vector<std::unique_ptr<IoLoop>>& loops) : loops_(loops), thread_([this] { Run(); }) {}

LoopStandIn::~LoopStandIn() {
    stop_ = true;
    {
        std::lock_guard lock(mutex_);
        wake_ = true;
    }
    cv_.notify_one();
    thread_.join();
}

void LoopStandIn::Begin(IoLoop& loop) {
    loop.served.fetch_add(1, std::memory_order_relaxed);
    loop.servingSince.store(NowNs());
    // Paired with Run's store of ticking_ and read of servingSince: one of the two sees
    // the other's write, so an answer never begins unwatched while the stand-in sleeps.
    if (!ticking_.load()) {
        {
            std::lock_guard lock(mutex_);
            wake_ = true;
        }
        cv_.notify_one();
    }
}

void LoopStandIn::End(IoLoop& loop) { loop.servingSince.store(0, std::memory_order_release); }

void LoopStandIn::Run() {
    const int64_t limit = std::chrono::duration_cast<std::chrono::nanoseconds>(kTakeOverAfter).count();
    std::vector<uint64_t> lastServed(loops_.size(), 0);
    while (!stop_) {
        {
            std::unique_lock lock(mutex_);
            ticking_.store(false);
            bool busy = false;
            for (auto& l : loops_) busy = busy || l->servingSince.load() != 0;
            if (!busy) cv_.wait(lock, [&] { return wake_; });
            wake_ = false;
            ticking_.store(true);
        }
        // Ticks while the loops keep answering; a tick that saw no answer begun and none
        // under way puts the stand-in back to sleep.
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                cv_.wait_for(lock, kTakeOverAfter / 2, [&] { return stop_.load(); });
            }
            if (stop_) return;
            bool active = false;
            const int64_t now = NowNs();
            for (size_t i = 0; i < loops_.size(); ++i) {
                IoLoop& l = *loops_[i];
                const uint64_t served = l.served.load(std::memory_order_relaxed);
                const int64_t since = l.servingSince.load();
                active = active || served != lastServed[i] || since != 0;
                lastServed[i] = served;
                if (since != 0 && now - since > limit) TakeOver(l);
            }
            if (!active) break;
        }
    }
}

// Runs the loop's handlers here until its thread's answer is over. Requests read here go to
// the workers (this thread owns no loop).
void LoopStandIn::TakeOver(IoLoop& loop) {
    takeOvers_.fetch_add(1, std::memory_order_relaxed);
    const uint64_t served = loop.served.load();
    while (!stop_ && !loop.io.stopped() && loop.servingSince.load() != 0 && loop.served.load() == served)
        loop.io.run_one_for(kTakeOverAfter / 2);
}

}  // namespace platform::rpc
