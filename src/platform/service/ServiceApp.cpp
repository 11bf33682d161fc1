// ServiceApp: argument parsing, systemd unit files and the control loop of the service
// stand-in. Signals are taken synchronously (sigwait) by one thread and queued; the
// handlers run on the thread that called Run, one after another.
#include "platform/service/ServiceApp.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <unistd.h>

#include "platform/core/Exception.h"

namespace platform::service {

namespace fs = std::filesystem;

std::string UsageText(const std::string& program) {
    return "uso: " + program +
           " [--home PASTA] [--install | --uninstall] [--unit-dir PASTA]\n"
           "  --home PASTA      pasta da instância (INI, Log, LogServidor, Report)\n"
           "  --install         grava a unidade systemd do serviço\n"
           "  --uninstall       remove a unidade systemd do serviço\n"
           "  --unit-dir PASTA  pasta das unidades (padrão /etc/systemd/system)\n"
           "  --configurar      grava no INI da instância o banco de VELUMAR_DB_* e a porta de\n"
           "                    VELUMAR_PORTA (senhas embaralhadas) e termina\n";
}

// Walks the arguments once from argv[1]; a later option overrides an earlier one, so "--install
// --uninstall" ends as Uninstall. argv[0] must exist, because the error texts quote it.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine cl;
    // Takes i by reference and moves it on to the value, so that the loop's own ++i lands on the
    // next option: with "--home /srv/a --install", i goes from 1 to 2 here and to 3 in the loop. A
    // missing or empty value raises.
    auto value = [&](int& i, const std::string& opt) -> std::string {
        if (i + 1 >= argc || std::string(argv[i + 1]).empty())
            throw Exception("Opção " + opt + " sem valor.\n" + UsageText(argv[0]));
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--home") cl.Home = value(i, a);
        else if (a.rfind("--home=", 0) == 0) cl.Home = a.substr(7);
        else if (a == "--install" || a == "/install") cl.Acao = CommandLine::Action::Install;
        else if (a == "--uninstall" || a == "/uninstall") cl.Acao = CommandLine::Action::Uninstall;
        else if (a == "--unit-dir") cl.UnitDir = value(i, a);
        else if (a == "--configurar") cl.Acao = CommandLine::Action::Configure;
        else if (a == "/name" || a == "--name") cl.Name = value(i, a);
        else if (a == "/silent" || a == "--silent") {}
        else if (a == "--help" || a == "-h") cl.Acao = CommandLine::Action::Help;
        else throw Exception("Argumento desconhecido: " + a + "\n" + UsageText(argv[0]));
    }
    // Filled in after the loop, so the default counts only when no --unit-dir was given, wherever
    // that option stood.
    if (cl.UnitDir.empty()) cl.UnitDir = DefaultUnitDir();
    return cl;
}

std::string DefaultUnitDir() {
    const char* d = std::getenv("VELUMAR_SYSTEMD_DIR");
    // A variable that is set but empty counts as not set.
    return d && *d ? d : "/etc/systemd/system";
}

std::string UnitText(const ServiceIdentity& id) {
    std::string t;
    t += "# " + id.DisplayName + "\n";
    t += "[Unit]\n";
    t += "Description=" + id.DisplayName + "\n";
    t += "After=network-online.target\n";
    t += "Wants=network-online.target\n\n";
    t += "[Service]\n";
    t += "Type=simple\n";
    // systemd ignores keys that start with "X-", so the long description stays in the file without
    // changing how the unit runs.
    t += "X-Description=" + id.Description + "\n";
    t += "ExecStart=" + id.CommandLine + "\n";
    // systemd fills in $MAINPID, not this program. SignalLoop turns SIGUSR2 into
    // Control::Continue, so reloading the unit continues a paused service.
    t += "ExecReload=/bin/kill -USR2 $MAINPID\n";
    t += "KillSignal=SIGTERM\n";
    // The Stop handler and the rest of the shutdown have 30 seconds after SIGTERM before systemd
    // kills the process.
    t += "TimeoutStopSec=30\n";
    // The program does not restart itself after a forced restart: systemd does.
    t += "Restart=on-failure\n";
    t += "SuccessExitStatus=0\n\n";
    t += "[Install]\n";
    t += "WantedBy=multi-user.target\n";
    return t;
}

std::string InstallUnit(const ServiceIdentity& id, const std::string& dir) {
    fs::path p = fs::path(dir) / (id.Name + ".service");
    std::error_code ec;
    // The error is not looked at here: without the folder, opening the temporary file below fails
    // and raises.
    fs::create_directories(dir, ec);
    // The text is written beside the target and then renamed over it, so a reader finds either the
    // old unit or the complete new one. Staying in the same folder keeps the rename within one
    // file system.
    fs::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw Exception("Não foi possível gravar a unidade do serviço em " + p.string());
        out << UnitText(id);
        // Flushing before the check brings out write errors, such as a full disk, that the buffer
        // would hide until the stream closes.
        out.flush();
        if (!out) throw Exception("Não foi possível gravar a unidade do serviço em " + p.string());
    }
    fs::rename(tmp, p, ec);
    if (ec) throw Exception("Não foi possível gravar a unidade do serviço em " + p.string() + ": " + ec.message());
    return p.string();
}

bool UninstallUnit(const std::string& name, const std::string& dir) {
    std::error_code ec;
    // A file that does not exist gives false and leaves ec clear, so only a real failure raises.
    bool removed = fs::remove(fs::path(dir) / (name + ".service"), ec);
    if (ec) throw Exception("Não foi possível remover a unidade do serviço: " + ec.message());
    return removed;
}

std::string ExecutablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

namespace {
sigset_t ControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    return set;
}
}  // namespace

void ServiceApplication::BlockControlSignals() {
    sigset_t set = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ServiceApplication::ServiceApplication(ServiceHandlers handlers) : handlers_(std::move(handlers)) {}

ServiceApplication::~ServiceApplication() {
    {
        // finished_ has to be set before the signal is sent: SignalLoop reads it on waking, and
        // would otherwise queue the SIGUSR2 as a Continue and wait again, leaving the join
        // blocked.
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    if (signalThread_.joinable()) {
        // Wakes the sigwait; the loop sees finished_ and leaves.
        pthread_kill(signalThread_.native_handle(), SIGUSR2);
        signalThread_.join();
    }
}

void ServiceApplication::Post(Control c) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(c);
    }
    cv_.notify_all();
}

void ServiceApplication::RequestStop() { Post(Control::Stop); }
void ServiceApplication::RequestPause() { Post(Control::Pause); }
void ServiceApplication::RequestContinue() { Post(Control::Continue); }

void ServiceApplication::SignalLoop() {
    sigset_t set = ControlSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
        }
        if (sig == SIGTERM || sig == SIGINT) {
            Post(Control::Stop);
        } else if (sig == SIGUSR1) {
            Post(Control::Pause);
        } else if (sig == SIGUSR2) {
            Post(Control::Continue);
        }
    }
}

int ServiceApplication::Run() {
    // Comes before the thread is created, since a new thread inherits its creator's mask and
    // sigwait needs these signals blocked.
    BlockControlSignals();
    signalThread_ = std::thread([this] { SignalLoop(); });
    // Requests that arrive while Start runs wait in queue_ and are served in order once it
    // returns.
    if (handlers_.Start) handlers_.Start();
    for (;;) {
        Control c;
        {
            // The lock covers only the taking of one request. Handlers run without it, so a
            // handler may itself call RequestStop.
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return !queue_.empty(); });
            c = queue_.front();
            queue_.pop_front();
        }
        // With Pause, Stop, Continue queued, the Pause handler runs, then Stop ends the loop and
        // the Continue is left unserved.
        if (c == Control::Stop) break;
        if (c == Control::Pause && handlers_.Pause) handlers_.Pause();
        if (c == Control::Continue && handlers_.Continue) handlers_.Continue();
    }
    if (handlers_.Stop) handlers_.Stop();
    return 0;
}

}  // namespace platform::service
