// uParametro: TParametro's query per read (held as a reference read) and its conversions.
#include "host/uParametro.h"

#include <memory>
#include <mutex>

#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/LogSink.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {

// Reads a named parameter, optionally for one agency, with one SQL query and converts its text to
// the type asked for. The typed readers all go through the two-argument AsString, so the
// connection, the lookup and the agency restriction are handled in one place. The connection comes
// from the object's own provider or, when that is empty, from the process-wide one, which must be
// set before the first read that relies on it. The mutex guards just that process-wide slot;
// connecting and querying happen outside it.
std::mutex& ProviderMutex() {
    static std::mutex m;
    return m;
}

// Returns a bare reference to the shared slot, so a caller must hold ProviderMutex for as long as
// it uses it. Being a local static, the slot is built on first use and does not depend on
// initialization order between source files.
TParametro::ConnectionProvider& GlobalProvider() {
    static TParametro::ConnectionProvider provider;
    return provider;
}

// Hands out a copy made under the lock, so the provider is called after the lock is released.
// Calling it under the lock would make other readers wait for a connection, and a provider that
// called SetParametroConexaoLocal would block on itself.
TParametro::ConnectionProvider CurrentGlobalProvider() {
    std::lock_guard<std::mutex> lock(ProviderMutex());
    return GlobalProvider();
}

// One attempt: the provider's connection, opened when it is not.
platform::Connection* Obter(const TParametro::ConnectionProvider& provider) {
    // Calling an empty std::function would raise std::bad_function_call; this check gives the log
    // a readable reason instead.
    if (!provider) throw platform::Exception("Conexão local não configurada.");
    platform::Connection* conn = provider();
    if (!conn) throw platform::Exception("Conexão local indisponível.");
    // Open does nothing on an open connection and takes the connection's own lock, so a
    // connection shared by many threads is never closed under another reader.
    conn->Open();
    return conn;
}

// Yields the value and two flags. A parameter listed for agencies 10 and 20 and read for 30 gives
// ExisteSeccionamento 1 and SeccionamentoOk 0; one without agency rows gives 0 and 0 and applies
// everywhere, so both flags are needed to tell the cases apart.
const char* const kSqlParametro =
    "SELECT   Parametro.Valor,   EXISTS(SELECT ParametroSeccionamento.Id FROM "
    "ParametroSeccionamento     WHERE ParametroSeccionamento.Parametro_Id = Parametro.Id) AS "
    "ExisteSeccionamento,   EXISTS(SELECT ParametroSeccionamento.Id FROM ParametroSeccionamento  "
    "   JOIN Seccionamento ON Seccionamento.Id = ParametroSeccionamento.Seccionamento_Id     "
    "WHERE ParametroSeccionamento.Parametro_Id = Parametro.Id AND       Seccionamento.Codigo = "
    ":Seccionamento_Codigo) AS SeccionamentoOk FROM Parametro WHERE Parametro.Nome = :Nome";

}  // namespace

// Takes effect for reads that start afterwards; a read that already copied the former provider
// finishes with it.
void SetParametroConexaoLocal(TParametro::ConnectionProvider provider) {
    std::lock_guard<std::mutex> lock(ProviderMutex());
    GlobalProvider() = std::move(provider);
}

// Built without a provider of its own, so each read looks up the process-wide one at that moment.
// It may therefore be obtained before SetParametroConexaoLocal runs, as long as nothing is read
// yet.
TParametro& ParametroGlobal() {
    static TParametro instance;
    return instance;
}

TParametro::TParametro(ConnectionProvider conexaoLocal) : FConexaoLocal(std::move(conexaoLocal)) {}

// The provider is chosen once, so both attempts use the same one even if the process-wide provider
// is replaced in between. The first failure is just logged and the second attempt follows at once,
// without a pause.
platform::Connection* TParametro::ObterConexao() const {
    ConnectionProvider provider = FConexaoLocal ? FConexaoLocal : CurrentGlobalProvider();
    try {
        return Obter(provider);
    } catch (const std::exception& e) {
        platform::LogLine(std::string("Erro ao recuperar retornar conexão local: ") + e.what());
    }
    // One more attempt. Success is announced only when it really came back. A read
    // without a connection fails as a database error, never as a plain Exception: a caller
    // that passes plain texts on (the web check) must not show the driver's words.
    try {
        platform::Connection* conn = Obter(provider);
        platform::LogLine("Conexão local restabelecida com sucesso.");
        return conn;
    } catch (const std::exception& e) {
        throw platform::EDatabaseError(std::string("Conexão local com o banco de dados indisponível: ") +
                                       e.what());
    }
}

std::string TParametro::AsString(const std::string& Nome,
                                 const std::string& Seccionamento_Codigo) const {
    platform::Query q(ObterConexao());
    q.SetSQL(kSqlParametro);
    // Names the same three tables that kSqlParametro reads; a table added to the query belongs
    // here too, or its changes would not be tied to the held answer.
    q.SetReferencia({"Parametro", "ParametroSeccionamento", "Seccionamento"});
    q.ParamByName("Nome").SetAsString(Nome);
    q.ParamByName("Seccionamento_Codigo").SetAsString(Seccionamento_Codigo);
    q.Open();
    // A missing name raises instead of reading as empty, because an empty text already stands for
    // a parameter that does not apply to the agency.
    if (q.Eof()) RaiseErrorFmt("Parametro não configurado: %s", {platform::Variant(Nome)});
    // Restricted to listed agencies, and this one is not listed.
    if (q.FieldByName("ExisteSeccionamento").AsInteger() != 0 &&
        q.FieldByName("SeccionamentoOk").AsInteger() == 0)
        return {};
    return q.FieldByName("Valor").AsString();
}

std::string TParametro::AsString(const std::string& Nome) const { return AsString(Nome, {}); }

// An agency outside the parameter's list gets an empty text and so false, without an error; a name
// missing from the table still raises.
bool TParametro::AsBoolean(const std::string& Nome, const std::string& Seccionamento_Codigo) const {
    return IsOneOfIgnoreCase(AsString(Nome, Seccionamento_Codigo),
                             {"S", "Sim", "True", "true", "1"});
}
bool TParametro::AsBoolean(const std::string& Nome) const { return AsBoolean(Nome, {}); }

// For an agency outside the parameter's list AsString gives an empty text, so this raises a
// conversion error rather than answering 0. The other numeric and date readers behave the same
// way.
int32_t TParametro::AsInteger(const std::string& Nome, const std::string& Seccionamento_Codigo) const {
    return platform::StrToInt(TrimStr(AsString(Nome, Seccionamento_Codigo)));
}
int32_t TParametro::AsInteger(const std::string& Nome) const { return AsInteger(Nome, {}); }

platform::Currency TParametro::AsCurrency(const std::string& Nome,
                                          const std::string& Seccionamento_Codigo) const {
    return platform::StrToCurr(TrimStr(AsString(Nome, Seccionamento_Codigo)));
}
platform::Currency TParametro::AsCurrency(const std::string& Nome) const {
    return AsCurrency(Nome, {});
}

double TParametro::AsFloat(const std::string& Nome, const std::string& Seccionamento_Codigo) const {
    return platform::StrToFloat(TrimStr(AsString(Nome, Seccionamento_Codigo)));
}
double TParametro::AsFloat(const std::string& Nome) const { return AsFloat(Nome, {}); }

platform::TDateTime TParametro::AsDate(const std::string& Nome,
                                       const std::string& Seccionamento_Codigo) const {
    return platform::StrToDate(TrimStr(AsString(Nome, Seccionamento_Codigo)));
}
platform::TDateTime TParametro::AsDate(const std::string& Nome) const { return AsDate(Nome, {}); }

platform::TDateTime TParametro::AsTime(const std::string& Nome,
                                       const std::string& Seccionamento_Codigo) const {
    return platform::StrToTime(TrimStr(AsString(Nome, Seccionamento_Codigo)));
}
platform::TDateTime TParametro::AsTime(const std::string& Nome) const { return AsTime(Nome, {}); }

platform::TDateTime TParametro::AsDateTime(const std::string& Nome,
                                           const std::string& Seccionamento_Codigo) const {
    return platform::StrToDateTime(TrimStr(AsString(Nome, Seccionamento_Codigo)));
}
platform::TDateTime TParametro::AsDateTime(const std::string& Nome) const {
    return AsDateTime(Nome, {});
}
