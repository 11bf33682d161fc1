// LogSink: the replaceable destination of operator lines written by code that has no
// service log at hand. The sink is swapped under a lock and called outside it, so a sink
// that itself logs cannot dead-lock; the default sink serialises its stderr writes.
#include "platform/core/LogSink.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const LogSinkFn>& SinkSlot() {
    static std::shared_ptr<const LogSinkFn> slot;
    return slot;
}

void StderrLine(const std::string& line) {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void SetLogSink(LogSinkFn sink) {
    std::shared_ptr<const LogSinkFn> next;
    if (sink) next = std::make_shared<const LogSinkFn>(std::move(sink));
    std::lock_guard<std::mutex> lock(SinkMutex());
    SinkSlot() = std::move(next);
}

void LogLine(const std::string& line) {
    try {
        std::shared_ptr<const LogSinkFn> sink;
        {
            std::lock_guard<std::mutex> lock(SinkMutex());
            sink = SinkSlot();
        }
        if (sink)
            (*sink)(line);
        else
            StderrLine(line);
    } catch (...) {
        // A log line is never worth failing the caller for.
    }
}

}  // namespace platform
