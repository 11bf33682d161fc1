// uLog: the service object's log writers (TServiceLogs) and the log clock.
#include "host/uLog.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uLogArquivo.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/LogSink.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/rpc/Session.h"

using platform::TDateTime;

// ---- Clock ----------------------------------------------------------------------------

namespace {

// Guards the slot returned by ClockSlot. As a function-local static it is built on first use, so a
// log line written during another file's static initialisation still finds it.
std::mutex& ClockMutex() {
    static std::mutex m;
    return m;
}

// The replacement clock, or null while platform::Now() is in use. It is read and replaced only
// under ClockMutex.
std::shared_ptr<const std::function<TDateTime()>>& ClockSlot() {
    static std::shared_ptr<const std::function<TDateTime()>> slot;
    return slot;
}

}  // namespace

// An empty function leaves `next` null, which is how the real clock comes back. The new clock is
// allocated before the lock is taken, so the lock covers little more than the pointer swap.
void SetLogClock(std::function<TDateTime()> clock) {
    std::shared_ptr<const std::function<TDateTime()>> next;
    if (clock) next = std::make_shared<const std::function<TDateTime()>>(std::move(clock));
    std::lock_guard<std::mutex> lock(ClockMutex());
    ClockSlot() = std::move(next);
}

TDateTime LogNow() {
    std::shared_ptr<const std::function<TDateTime()>> clock;
    {
        // Only the pointer is copied under the lock. The clock runs after it is released, so a
        // clock may itself call SetLogClock without deadlock, and one replaced during the call
        // stays alive through this copy.
        std::lock_guard<std::mutex> lock(ClockMutex());
        clock = ClockSlot();
    }
    return clock ? (*clock)() : platform::Now();
}

// ---- Helpers ----------------------------------------------------------------------------

namespace {

// Gives the folder its closing '/', which the path builders rely on because they append names
// directly: "/srv/app" becomes "/srv/app/". An empty folder means ExeFolder().
std::string ComBarra(std::string folder) {
    if (folder.empty()) folder = ExeFolder();
    if (folder.back() != '/') folder += '/';
    return folder;
}

// The part before the last '/': "a/b/c.log" gives "a/b". A bare file name gives "", for which
// CriarPastas does nothing.
std::string PastaDoArquivo(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The month folder of the service log: "Dezembro-2026" (first character upper case).
std::string PastaDoMes(TDateTime when) {
    std::string name = platform::FormatDateTime("mmmmm-yyyy", when);
    // Works on code points rather than bytes, so a first letter that takes several bytes in UTF-8
    // is changed as a whole.
    std::u32string chars = platform::Utf8Decode(name);
    if (!chars.empty()) chars[0] = platform::UpperChar(chars[0]);
    return platform::Utf8Encode(chars);
}

// `folder` must already end in '/'. With "/srv/app/", 5 December 2026 gives
// "/srv/app/Log/Dezembro-2026/VelumarServidor 05-12-2026.log".
std::string ArquivoDoServico(const std::string& folder, TDateTime when) {
    return folder + "Log/" + PastaDoMes(when) + "/VelumarServidor " +
           platform::FormatDateTime("dd-mm-yyyy", when) + ".log";
}

// The service log's writer; a free function so that the platform sink never refers to
// a service object that may be gone. Every entry is one line whatever the text holds
// (logins, commands and messages that callers sent end up here).
void GravarServico(const std::string& folder, const std::string& texto) noexcept {
    try {
        // Read once for both the path and the stamp, so a line written around midnight lands in
        // the file of the day it shows.
        TDateTime now = LogNow();
        std::string path = ArquivoDoServico(folder, now);
        std::string line;
        // Text that trims to nothing gets no stamp, so the entry is just the line break added
        // below.
        if (!TrimStr(texto).empty())
            line = "[" + platform::FormatDateTime("dd/mm/yyyy hh:mm:ss", now) + "] " + logarquivo::UmaLinha(texto);
        line += '\n';
        // Must come before Gravar, whose open call can create a file but not its folder; the first
        // line of a month needs a new one.
        logarquivo::CriarPastas(PastaDoArquivo(path));
        logarquivo::Gravar(path, line);
    } catch (const std::exception& e) {
        // The caller never learns of it; the line goes to the standard error stream,
        // which the service manager keeps in its journal, instead of being lost.
        try {
            // Building this text allocates and can raise as well, hence the inner try: an
            // exception leaving this noexcept function would end the process.
            std::string msg = "Log do serviço indisponível (" + std::string(e.what()) + "): " +
                              logarquivo::UmaLinha(texto) + "\n";
            std::fwrite(msg.data(), 1, msg.size(), stderr);
            std::fflush(stderr);
        } catch (...) {
        }
    } catch (...) {
    }
}

// A day file of a topic log: "dd/mm/yyyy hh:nn:ss | text".
void GravarTopico(const std::string& path, const std::string& texto, TDateTime now) {
    // Exceptions from both calls pass through to the caller. The caller supplies `now` because it
    // has already named the day file from it, so name and stamp agree.
    logarquivo::CriarPastas(PastaDoArquivo(path));
    logarquivo::Gravar(path, platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", now) + " | " +
                                 logarquivo::UmaLinha(texto) + "\n");
}

// Besides both slashes this finds a NUL, at which the path would end when handed to open() as a C
// string.
bool TemSeparador(const std::string& name) {
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find('\0') != std::string::npos;
}

}  // namespace

// ---- TServiceLogs -------------------------------------------------------------------------

TServiceLogs::TServiceLogs(std::string folder, ConnectionProvider conexao,
                           SessionNameProvider sessionName)
    : FFolder(ComBarra(std::move(folder))),
      FConexao(std::move(conexao)),
      FSessionName(std::move(sessionName)),
      FModoDebug([] { return ConfigLocal().GetModoDebug(); }) {
    // The default asks for the current session at each call, not once here, so one instance serves
    // lines from many sessions.
    if (!FSessionName)
        FSessionName = [] {
            platform::rpc::Session* s = platform::rpc::Session::Current();
            return s ? s->Name() : std::string();
        };
}

TServiceLogs::~TServiceLogs() { UnplugPlatformLogSink(); }

// An empty function is accepted and turns the debug log off, since InserirLog tests for it before
// calling.
void TServiceLogs::SetModoDebugSource(std::function<bool()> source) {
    FModoDebug = std::move(source);
}

// Only computes the path, creating nothing. It shares ArquivoDoServico with the writer, so the two
// can't drift apart.
std::string TServiceLogs::ServiceLogFile(TDateTime when) const {
    return ArquivoDoServico(FFolder, when);
}

std::string TServiceLogs::DebugLogFile(TDateTime when) const {
    return FFolder + "LogServidor/" + platform::FormatDateTime("dd-mm-yy", when) + ".txt";
}

void TServiceLogs::LogServidor(const std::string& Texto) noexcept { GravarServico(FFolder, Texto); }

void TServiceLogs::InserirLog(const std::string& Texto) noexcept {
    try {
        // Tested first, so with debugging off a call costs no clock reading, session lookup or
        // file access.
        if (!FModoDebug || !FModoDebug()) return;
    } catch (...) {
        return;  // an unreadable INI leaves the debug log off
    }
    try {
        std::string sessao;
        // A failing session lookup costs only the name: the line is still written, with blanks in
        // its place.
        try {
            sessao = FSessionName ? FSessionName() : std::string();
        } catch (...) {
        }
        TDateTime now = LogNow();
        std::string path = DebugLogFile(now);
        logarquivo::CriarPastas(PastaDoArquivo(path));
        // The session name is padded to 25 characters to line up the texts, and is escaped
        // together with the text, so a line break in the name can't split the entry either.
        logarquivo::Gravar(path, platform::FormatDateTime("hh:nn:ss", now) + " | " +
                                     logarquivo::UmaLinha(PadRight(sessao, 25) + Texto) + "\n");
        // A successful write rearms the report, so the next run of failures is announced once
        // again.
        FDebugFailureReported.store(false);
    } catch (const std::exception& e) {
        // A full disk or a locked folder must not fail the client's call; the operator
        // learns of it once, not once per line.
        if (!FDebugFailureReported.exchange(true))
            LogServidor(std::string("InserirLog: falha ao gravar o log de depuração: ") + e.what());
    } catch (...) {
        // exchange returns the previous value, so when several threads fail together only the one
        // that finds false reports.
        if (!FDebugFailureReported.exchange(true))
            LogServidor("InserirLog: falha ao gravar o log de depuração.");
    }
}

void TServiceLogs::LogBPeText(const std::string& sMsg, const std::string& sArquivo) {
    // Checked before anything is created. A name such as ".." passes but stays an ordinary part of
    // the file name, as the date precedes it and ".txt" follows.
    if (TemSeparador(sArquivo))
        throw platform::Exception("Nome de arquivo de log inválido: " + sArquivo);
    TDateTime now = LogNow();
    std::string name = platform::FormatDateTime("dd-mm-yy", now);
    // For 5 December 2026, "abc" gives "05-12-26_abc.txt", and an empty name gives "05-12-26.txt".
    if (!sArquivo.empty()) name += "_" + sArquivo;
    GravarTopico(FFolder + "LogBPe/" + name + ".txt", sMsg, now);
}

void TServiceLogs::LogPrecificacao(const std::string& sMsg) {
    TDateTime now = LogNow();
    GravarTopico(FFolder + "LogPrecificacao/" + platform::FormatDateTime("dd-mm-yy", now) + ".txt",
                 sMsg, now);
}

void TServiceLogs::LogGeradorDeLinkPagamento(const std::string& Texto) {
    TDateTime now = LogNow();
    GravarTopico(FFolder + "LinkPagamento/" + platform::FormatDateTime("dd-mm-yy", now) + ".txt",
                 Texto, now);
}

void TServiceLogs::LogTXT(const std::string& sTexto, const std::string& sArquivo) {
    // Backslashes are turned first, so the checks below see every separator in one form:
    // "..\x.txt" is caught like "../x.txt".
    std::string rel = ReplaceAll(sArquivo, "\\", "/");
    bool valido = !rel.empty() && rel.front() != '/' && rel.back() != '/' &&
                  rel.find('\0') == std::string::npos;
    // Compares whole path parts: "a/../b.txt" is refused, while "a..b.txt" is an ordinary name and
    // passes.
    for (const std::string& part : platform::SplitString(rel, "/"))
        if (part == "..") valido = false;
    if (!valido)
        throw platform::Exception("Caminho de log fora da pasta da instância: " + sArquivo);
    std::string path = FFolder + rel;
    logarquivo::CriarPastas(PastaDoArquivo(path));
    logarquivo::Gravar(path, platform::DateTimeToStr(LogNow()) + " " + logarquivo::UmaLinha(sTexto) + "\n");
}

void TServiceLogs::LogTarifaHorario(const std::string&) noexcept {}

void TServiceLogs::LogBanco(const std::string& Sistema, const std::string& Operacao,
                            const std::string& Texto, const std::string& Mensagem,
                            int32_t Atualizado, int32_t Usuario_Id) noexcept {
    try {
        platform::Connection* conn = FConexao ? FConexao() : nullptr;
        // No connection means no row and no error. A provider that raises ends the same way, in
        // the catch below.
        if (!conn) return;
        platform::Query q(conn);
        // Date and time come from the database server, so a clock set through SetLogClock has no
        // effect on these rows.
        q.SetSQL(
            "INSERT INTO LogSistema(Usuario_Id, DataOperacao, HoraOperacao, Sistema, Operacao, "
            "Texto, Mensagem, Atualizado) VALUES(:Usuario_Id, CURRENT_DATE, CURRENT_TIME, "
            ":Sistema, :Operacao, :Texto, :Mensagem, :Atualizado)");
        q.ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
        q.ParamByName("Sistema").SetAsString(Sistema);
        q.ParamByName("Operacao").SetAsString(Operacao);
        q.ParamByName("Texto").SetAsString(Texto);
        q.ParamByName("Mensagem").SetAsString(Mensagem);
        q.ParamByName("Atualizado").SetAsInteger(Atualizado);
        q.ExecSQL();
    } catch (...) {
        // A system-event row is never worth failing the operation it describes.
    }
}

namespace {

// Unlike LogBanco, the history writers treat a missing connection as an error, so a change can't
// go through with its history silently skipped.
platform::Connection* ConexaoDoHistorico(const TServiceLogs::ConnectionProvider& provider) {
    platform::Connection* conn = provider ? provider() : nullptr;
    if (!conn) throw platform::Exception("Conexão de gravação indisponível para gravar o histórico.");
    return conn;
}

}  // namespace

// Here the caller chooses Operacao, as text, and Tipo; LogHistorico fills the same columns with
// the enum's number and a fixed Tipo.
void TServiceLogs::LogHistoricoNew(const std::string& Operacao, const std::string& Entidade,
                                   const std::string& Atributo, const std::string& Valor,
                                   int32_t Tipo, int32_t Chave, int32_t Usuario) {
    platform::Query q(ConexaoDoHistorico(FConexao));
    q.SetSQL(
        "INSERT INTO Historico.Historico(Operacao, Entidade, Chave, Atributo, Valor, Tipo, "
        "DataOperacao, HoraOperacao, Usuario) VALUES(:Operacao, :Entidade, :Chave, :Atributo, "
        ":Valor, :Tipo, CURRENT_DATE, CURRENT_TIME, :Usuario)");
    q.ParamByName("Operacao").SetAsString(Operacao);
    q.ParamByName("Entidade").SetAsString(Entidade);
    q.ParamByName("Chave").SetAsInteger(Chave);
    q.ParamByName("Atributo").SetAsString(Atributo);
    q.ParamByName("Valor").SetAsString(Valor);
    q.ParamByName("Tipo").SetAsInteger(Tipo);
    q.ParamByName("Usuario").SetAsInteger(Usuario);
    q.ExecSQL();
}

void TServiceLogs::LogHistorico(int32_t pUsuario, const std::string& pEntidade,
                                const std::string& pAtributo, int32_t pChave,
                                TOperacaoLog pOperacao, const std::string& pValor) {
    platform::Query q(ConexaoDoHistorico(FConexao));
    q.SetSQL(
        "INSERT INTO Historico.Historico (Usuario, Entidade, Atributo, Chave, Operacao, Tipo, "
        "Valor, DataOperacao, HoraOperacao) VALUE (:Usuario, :Entidade, :Atributo, :Chave, "
        ":Operacao, :Tipo, :Valor, CURRENT_DATE, CURRENT_TIME) ");
    q.ParamByName("Usuario").SetAsInteger(pUsuario);
    q.ParamByName("Entidade").SetAsString(pEntidade);
    q.ParamByName("Atributo").SetAsString(pAtributo);
    q.ParamByName("Chave").SetAsInteger(pChave);
    // The enum's number is what gets stored, opExclusao as 2, so renumbering TOperacaoLog would
    // change the meaning of rows already written.
    q.ParamByName("Operacao").SetAsInteger(int32_t(pOperacao));
    q.ParamByName("Tipo").SetAsInteger(25);
    q.ParamByName("Valor").SetAsString(pValor);
    q.ExecSQL();
}

void TServiceLogs::PlugPlatformLogSink() {
    std::string folder = FFolder;
    platform::SetLogSink([folder](const std::string& line) { GravarServico(folder, line); });
    // Records that this object installed the sink; without it the destructor would leave the sink
    // in place.
    FSinkPlugged.store(true);
}

void TServiceLogs::UnplugPlatformLogSink() {
    // Acts only if this object plugged the sink, and only once. After an explicit unplug, the
    // destructor therefore doesn't remove a sink that someone else has set since.
    if (FSinkPlugged.exchange(false)) platform::SetLogSink({});
}
