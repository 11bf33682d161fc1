// uStopThread: `TStopThread`, the stop watch. Between the service's start and stop it
// reads the INI switch ReinicioForcado about once a second; when an operator (or an
// update tool) sets it, the watch clears it and asks the service to stop, once per start.
// The service does not restart itself: the unit's restart policy does that.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TStopThread {
public:
    // Created suspended, as the service creates it before starting it.
    explicit TStopThread(std::function<void()> AShutDownProc,
                         std::chrono::milliseconds intervalo = std::chrono::milliseconds(1000));
    ~TStopThread();  // terminates and joins
    TStopThread(const TStopThread&) = delete;
    TStopThread& operator=(const TStopThread&) = delete;

    void Start();
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // Waits for the thread to end; false when it is still running after `timeout`.
    bool WaitFor(std::chrono::milliseconds timeout);
    // True once the shutdown procedure was called.
    bool Disparou() const { return FDisparou.load(); }

    std::function<void()> ShutDownProc;

private:
    void Execute();

    std::chrono::milliseconds FIntervalo;
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FCv;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FDisparou{false};
};
