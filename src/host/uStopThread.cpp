// uStopThread: the stop watch's loop. Waits are on a condition variable, so a stop of
// the service never waits out a whole interval.
#include "host/uStopThread.h"

#include "host/uConfigLocal.h"
#include "platform/core/LogSink.h"

TStopThread::TStopThread(std::function<void()> AShutDownProc, std::chrono::milliseconds intervalo)
    : ShutDownProc(std::move(AShutDownProc)), FIntervalo(intervalo) {}

TStopThread::~TStopThread() {
    Terminate();
    if (FThread.joinable()) FThread.join();
}

void TStopThread::Start() {
    if (FThread.joinable()) return;
    FThread = std::thread([this] {
        try {
            Execute();
        } catch (const std::exception& e) {
            // An INI error ends the watch; the service keeps running without it.
            platform::LogLine(std::string("TStopThread: ") + e.what());
        }
        {
            std::lock_guard lock(FMutex);
            FFinished = true;
        }
        FCv.notify_all();
    });
}

void TStopThread::Terminate() {
    {
        std::lock_guard lock(FMutex);
        FTerminated = true;
    }
    FCv.notify_all();
}

bool TStopThread::WaitFor(std::chrono::milliseconds timeout) {
    if (!FThread.joinable()) return true;
    std::unique_lock lock(FMutex);
    if (!FCv.wait_for(lock, timeout, [this] { return FFinished.load(); })) return false;
    lock.unlock();
    FThread.join();
    return true;
}

void TStopThread::Execute() {
    TConfigLocal& ini = ConfigLocal();
    bool pedido = false;
    while (!Terminated()) {
        if (ini.GetReinicioForcado()) {
            pedido = true;
            break;
        }
        std::unique_lock lock(FMutex);
        FCv.wait_for(lock, FIntervalo, [this] { return FTerminated.load(); });
    }
    ini.SetReinicioForcado(false);
    if (pedido && !Terminated() && ShutDownProc) {
        FDisparou = true;
        ShutDownProc();
    }
    std::unique_lock lock(FMutex);
    FCv.wait(lock, [this] { return FTerminated.load(); });
}
