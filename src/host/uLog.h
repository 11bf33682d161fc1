// uLog: the service's log writers, gathered in `TServiceLogs` (one instance owned by the
// service object, which forwards its LogServidor, InserirLog, ... methods here). It
// writes the daily service log (Log/<Month-yyyy>/VelumarServidor dd-mm-yyyy.log), the
// debug log that the INI switch ModoDebug turns on (LogServidor/dd-mm-yy.txt), the topic
// logs of the modules (LogBPe, LogPrecificacao, LinkPagamento, free-form files below the
// instance folder), the system-event table LogSistema and the attribute history table
// Historico.Historico. Every file writer appends one whole line under a per-file lock,
// so lines of concurrent sessions never mix and none is lost; line breaks inside a text
// are written as escapes (logarquivo::UmaLinha), so no text forges a line of its own. The
// service log and the debug log never make their caller fail, the topic logs and the
// history writers do.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/DateTime.h"

namespace platform {
class Connection;
}

// How a history row records what happened to the attribute (stored as 0, 1 and 2).
enum TOperacaoLog { opInclusao = 0, opAlteracao = 1, opExclusao = 2 };

class TServiceLogs {
public:
    // The connection the database logs write on. The host passes the calling session's
    // write connection (ConexaoMysqlGravacao), so that history rows join the caller's
    // transaction; it may return nullptr or raise when there is none.
    using ConnectionProvider = std::function<platform::Connection*()>;
    // The name of the calling client session, "" outside a session.
    using SessionNameProvider = std::function<std::string()>;

    // folder: the instance folder (ExeFolder()), with or without the trailing '/'.
    // An empty session provider takes the rpc layer's current session.
    TServiceLogs(std::string folder, ConnectionProvider conexao,
                 SessionNameProvider sessionName = {});
    ~TServiceLogs();
    TServiceLogs(const TServiceLogs&) = delete;
    TServiceLogs& operator=(const TServiceLogs&) = delete;

    const std::string& Folder() const { return FFolder; }

    // Where ModoDebug is read; by default ConfigLocal().GetModoDebug() at every call.
    void SetModoDebugSource(std::function<bool()> source);

    // One line of the service log; a blank text gives an empty line. Never raises: a
    // line the file cannot take goes to the standard error stream.
    void LogServidor(const std::string& Texto) noexcept;
    // One line of the debug log when ModoDebug is on. Never raises: a failed write is
    // reported once in the service log (again only after a write has succeeded).
    void InserirLog(const std::string& Texto) noexcept;
    // One line of the day's BP-e log; with sArquivo, of the day's file named after it.
    void LogBPeText(const std::string& sMsg, const std::string& sArquivo = {});
    void LogPrecificacao(const std::string& sMsg);
    void LogGeradorDeLinkPagamento(const std::string& Texto);
    // One line appended to ExeFolder + sArquivo (a relative path; "\" counts as "/").
    // A path that leaves the instance folder is refused.
    void LogTXT(const std::string& sTexto, const std::string& sArquivo);
    // Writes nothing: fare and reversal code still hands its errors here.
    void LogTarifaHorario(const std::string& sMsg) noexcept;
    // One row of LogSistema; every error is ignored.
    void LogBanco(const std::string& Sistema, const std::string& Operacao,
                  const std::string& Texto, const std::string& Mensagem, int32_t Atualizado,
                  int32_t Usuario_Id) noexcept;
    // One row of Historico.Historico; database errors reach the caller.
    void LogHistoricoNew(const std::string& Operacao, const std::string& Entidade,
                         const std::string& Atributo, const std::string& Valor, int32_t Tipo,
                         int32_t Chave, int32_t Usuario);
    // One row of Historico.Historico with Tipo 25 and Operacao 0, 1 or 2.
    void LogHistorico(int32_t pUsuario, const std::string& pEntidade, const std::string& pAtributo,
                      int32_t pChave, TOperacaoLog pOperacao, const std::string& pValor);

    // Sends the platform's operator lines (platform::LogLine) to this service log until
    // this object is destroyed or UnplugPlatformLogSink is called. The host calls it at
    // start.
    void PlugPlatformLogSink();
    void UnplugPlatformLogSink();

    // The files of a moment (for the operator and the tests).
    std::string ServiceLogFile(platform::TDateTime when) const;
    std::string DebugLogFile(platform::TDateTime when) const;

private:
    std::string FFolder;
    ConnectionProvider FConexao;
    SessionNameProvider FSessionName;
    std::function<bool()> FModoDebug;
    std::atomic<bool> FDebugFailureReported{false};
    std::atomic<bool> FSinkPlugged{false};
};

// The clock every log writer stamps its lines with: platform::Now() unless replaced (the
// tests fix it). An empty function restores the real clock.
void SetLogClock(std::function<platform::TDateTime()> clock);
platform::TDateTime LogNow();
