// WorkerPool: see WorkerPool.h.
#include "platform/rpc/WorkerPool.h"

#include <algorithm>

#include "platform/core/LogSink.h"

namespace platform::rpc {

WorkerPool::WorkerPool(size_t poolSize, size_t maxThreads, std::chrono::milliseconds idleExit)
    : poolSize_(std::max<size_t>(1, std::min(poolSize, std::max<size_t>(1, maxThreads)))),
      maxThreads_(std::max<size_t>(1, maxThreads)),
      idleExit_(idleExit) {}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Post(std::function<void()> task) {
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(task));
        pending_.fetch_add(1, std::memory_order_release);
        // A spinning worker takes a task without being woken; tasks beyond what the
        // spinning workers can take wake (or start) another thread each. A thread woken
        // for an earlier task may not have taken it yet: it still counts as idle, so each
        // task queued needs an idle thread of its own, else a wake-up would be lost on it
        // and the task would wait while the pool could grow.
        if (queue_.size() <= spinning_) return;
        if (queue_.size() <= spinning_ + idle_) {
            wake = true;
        } else if (live_ < maxThreads_) {
            // Finished threads that left on their own are joined here, never by themselves.
            for (auto it = threads_.begin(); it != threads_.end();) {
                auto gone = std::find(exited_.begin(), exited_.end(), it->get_id());
                if (gone != exited_.end()) {
                    exited_.erase(gone);
                    it->join();
                    it = threads_.erase(it);
                } else {
                    ++it;
                }
            }
            ++live_;
            threads_.emplace_back([this] { Loop(); });
        }
    }
    // Woken outside the lock, so that the woken thread does not block on it at once.
    if (wake) workCv_.notify_one();
}

void WorkerPool::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) break;
            // Before sleeping, one worker at a time watches the queue for a short while: a
            // task posted meanwhile starts without the cost of waking a sleeping thread.
            // Once per idle period of the pool: a watch that saw nothing is not begun again
            // until a task has been taken, so a pool without work sleeps.
            if (spinning_ < kMaxSpinners && !watchedIdle_) {
                ++spinning_;
                lock.unlock();
                auto until = std::chrono::steady_clock::now() + kSpin;
                for (int i = 1; pending_.load(std::memory_order_acquire) == 0; ++i) {
                    if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) break;
                    std::this_thread::yield();
                }
                lock.lock();
                --spinning_;
                if (queue_.empty()) watchedIdle_ = true;
                continue;
            }
            ++idle_;
            bool woke = workCv_.wait_for(lock, idleExit_, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (!woke && live_ > poolSize_) break;  // above the pool size and idle: leave
            continue;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        pending_.fetch_sub(1, std::memory_order_relaxed);
        watchedIdle_ = false;
        ++busy_;
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            LogLine(std::string("WorkerPool: ") + e.what());
        } catch (...) {
            LogLine("WorkerPool: exceção desconhecida");
        }
        task = nullptr;
        lock.lock();
        --busy_;
        if (queue_.empty() && busy_ == 0) idleCv_.notify_all();
    }
    --live_;
    exited_.push_back(std::this_thread::get_id());
    idleCv_.notify_all();
}

void WorkerPool::Drain() {
    std::unique_lock lock(mutex_);
    idleCv_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
}

void WorkerPool::Stop() {
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
        workCv_.notify_all();
        threads.swap(threads_);
        exited_.clear();
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

size_t WorkerPool::ThreadCount() const {
    std::lock_guard lock(mutex_);
    return live_;
}

}  // namespace platform::rpc
