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
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
    if (idle_ > 0) {
        workCv_.notify_one();
        return;
    }
    if (live_ < maxThreads_) {
        // Finished threads that left on their own are joined here, never by themselves.
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (std::find(exited_.begin(), exited_.end(), it->get_id()) != exited_.end()) {
                exited_.erase(std::find(exited_.begin(), exited_.end(), it->get_id()));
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

void WorkerPool::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) break;
            ++idle_;
            bool woke = workCv_.wait_for(lock, idleExit_, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (!woke && live_ > poolSize_) break;  // above the pool size and idle: leave
            continue;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            LogLine(std::string("WorkerPool: ") + e.what());
        } catch (...) {
            LogLine("WorkerPool: exceção desconhecida");
        }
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
