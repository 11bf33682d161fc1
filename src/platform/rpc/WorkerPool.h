// WorkerPool: the bounded pool of threads that runs client calls, so that the transports'
// I/O threads never wait for a method. It keeps up to `poolSize` threads waiting for work
// and grows to `maxThreads` while every thread is busy; threads above the pool size leave
// after a while without work. Tasks beyond what the threads can take wait in order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace platform::rpc {

class WorkerPool {
public:
    WorkerPool(size_t poolSize = 50, size_t maxThreads = 100,
               std::chrono::milliseconds idleExit = std::chrono::seconds(30));
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task. After Stop() tasks are dropped.
    void Post(std::function<void()> task);
    // Waits until the queue is empty and no task runs.
    void Drain();
    // Runs what is queued, then ends every thread.
    void Stop();

    size_t ThreadCount() const;
    size_t MaxThreads() const { return maxThreads_; }

private:
    void Loop();

    static constexpr size_t kMaxSpinners = 1;
    static constexpr std::chrono::microseconds kSpin{50};

    const size_t poolSize_;
    const size_t maxThreads_;
    const std::chrono::milliseconds idleExit_;
    mutable std::mutex mutex_;
    std::condition_variable workCv_;  // waited on with mutex_
    std::condition_variable idleCv_;  // waited on with mutex_
    std::deque<std::function<void()>> queue_ GUARDED_BY(mutex_);
    std::vector<std::thread> threads_ GUARDED_BY(mutex_);
    std::vector<std::thread::id> exited_ GUARDED_BY(mutex_);  // left on their own, not joined yet
    size_t live_ GUARDED_BY(mutex_) = 0;
    size_t idle_ GUARDED_BY(mutex_) = 0;
    size_t busy_ GUARDED_BY(mutex_) = 0;
    size_t spinning_ GUARDED_BY(mutex_) = 0;
    // Set when a worker watched the empty queue for kSpin and saw nothing; cleared when a
    // task is taken.
    bool watchedIdle_ GUARDED_BY(mutex_) = false;
    // Tasks queued: written under mutex_, read without it by the spinning worker.
    std::atomic<size_t> pending_{0};
    bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform::rpc
