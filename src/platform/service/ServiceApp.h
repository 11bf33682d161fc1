// ServiceApp: the stand-in of the service application on Linux. The program runs in the
// foreground (under systemd or a terminal); SIGTERM and SIGINT stop it, SIGUSR1 pauses
// and SIGUSR2 continues it, and the program itself may ask for a stop (RequestStop) as the
// service's own controller would. `--install` and `--uninstall` write or remove a systemd
// unit named after the service, with its display name, description and command line;
// `--home DIR` names the instance folder. Control requests are handled one at a time on
// the thread that called Run, never inside a signal handler.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform::service {

struct ServiceIdentity {
    std::string Name;          // unit file name without ".service"
    std::string DisplayName;
    std::string Description;
    std::string CommandLine;   // what systemd runs
};

struct CommandLine {
    enum class Action { Run, Install, Uninstall, Configure, Help };
    Action Acao = Action::Run;
    std::string Home;      // --home DIR ("" = the executable's folder)
    std::string UnitDir;   // --unit-dir DIR (default: VELUMAR_SYSTEMD_DIR or /etc/systemd/system)
    std::string Name;      // "/name X" as the service manager passes it back (informative)
};

// Reads the arguments; raises platform::Exception with a usage text for an unknown one.
CommandLine ParseCommandLine(int argc, const char* const* argv);
std::string UsageText(const std::string& program);

// The folder unit files go to when --unit-dir is not given.
std::string DefaultUnitDir();
// The unit file's text for the identity.
std::string UnitText(const ServiceIdentity& id);
// Writes <dir>/<name>.service (replacing it); returns the path. Raises on a write error.
std::string InstallUnit(const ServiceIdentity& id, const std::string& dir);
// Removes <dir>/<name>.service; false when there was none.
bool UninstallUnit(const std::string& name, const std::string& dir);

// The absolute path of the running executable.
std::string ExecutablePath();

struct ServiceHandlers {
    std::function<void()> Start;
    std::function<void()> Stop;
    std::function<void()> Pause;
    std::function<void()> Continue;
};

class ServiceApplication {
public:
    // Blocks the control signals in the calling thread, so that threads started
    // afterwards inherit the mask and only the application's signal thread takes them.
    // Call first thing in main, before any thread exists.
    static void BlockControlSignals();

    explicit ServiceApplication(ServiceHandlers handlers);
    ~ServiceApplication();
    ServiceApplication(const ServiceApplication&) = delete;
    ServiceApplication& operator=(const ServiceApplication&) = delete;

    // Runs Start, then serves control requests until a stop; runs Stop and returns 0.
    int Run();
    // Thread-safe requests, as the signals make them.
    void RequestStop();
    void RequestPause();
    void RequestContinue();

private:
    enum class Control { Stop, Pause, Continue };
    void Post(Control c);
    void SignalLoop();

    ServiceHandlers handlers_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Control> queue_;
    std::thread signalThread_;
    bool finished_ = false;
};

}  // namespace platform::service
