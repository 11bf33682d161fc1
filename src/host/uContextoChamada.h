// uContextoChamada: `TContextoChamada`, what a module and its services may reach of the
// host: the calling session's write and read connections and queries bound to them, the
// data-packet builders, the logs, the parameters, the server's time, the last insert id
// and the principal. The host builds one for a session and hands it to each module it
// creates (platform::rpc::ServerModule::Context(), set before the creation handler runs);
// a module creating a companion passes its own on (`Create<TSMEvento>(Context())`), and a
// face hands it, or only the part a service needs (a connection, the log), to the
// service's constructor. Nothing else of the host is open to module code: the service
// object itself stays in src/host and the composition root (the test
// GlobalSoNoHospedeiro refuses it elsewhere).
//
// The connections are those of the session whose call the calling thread runs, as the
// host keeps them (a web session's only for the request): the context never holds one
// across calls. One context serves its session's modules; it keeps no state of its own,
// so it may be used from any of the session's calls.
//
// Tests and benches that create a module directly get a context from the host the same
// way (ServerModule::Create<M>() while a service object exists), or build one on their
// test server: `std::make_shared<TContextoChamada>(servidor)`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/uLog.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"
#include "platform/rpc/Session.h"

class TVelumarServidor;
class TParametro;

namespace platform {
class DataSet;
}

class TContextoChamada : public platform::rpc::ModuleContext {
public:
    explicit TContextoChamada(TVelumarServidor& servidor) : FServidor(servidor) {}

    // ---- The session's connections (the host owns them: never close or free one) ----
    // Raise the driver's error when they cannot be opened, a clear one outside a call.
    platform::Connection* ConexaoMysqlGravacao() const;
    platform::Connection* ConexaoMysqlLeitura() const;
    platform::Connection* ConexaoMysqlLeituraLocal() const;
    // The process-wide local connection; nullptr when it cannot be opened (logged).
    platform::Connection* ConexaoMysqlGravacaoLocal() const;
    std::unique_ptr<platform::Query> CriarADQueryGravacao() const;
    std::unique_ptr<platform::Query> CriarADQueryLeitura() const;
    std::unique_ptr<platform::Query> CriarADQueryLeituraLocal() const;

    // ---- Data packets and SQL helpers (the packet rules: host/uRegrasPacote.h) ----
    platform::Variant ResultOleVariant(const std::string& SQL) const;
    platform::Variant ResultOleVariantMaster(const std::string& SQL) const;
    platform::Variant ResultOleVariantMasterQuery(platform::Query& q) const;
    platform::Variant ResultOleVariantQuery(platform::Query& q) const;
    platform::Variant ResultOleVariantConexao(const std::string& SQL, platform::Connection* c) const;
    bool ResultOleVariantBool(const std::string& SQL, platform::Variant& pacote) const;
    std::string Query_AsString(const std::string& SQL) const;
    int32_t GetLastInsertId(platform::Connection* c) const;
    platform::TDateTime GetDataHoraServidor() const;
    bool ExecuteSQL(const std::string& SQL, platform::Connection* c) const;
    std::unique_ptr<platform::Query> GetDataSet(const std::string& SQL, platform::Connection* c) const;
    void ExecutarDlgDataSet(platform::DataSet& cds) const;

    // ---- Logs ----
    TServiceLogs& Logs() const;
    void LogServidor(const std::string& Texto) const;
    void InserirLog(const std::string& Texto) const;
    void LogBPeText(const std::string& sMsg, const std::string& sArquivo = {}) const;
    void LogPrecificacao(const std::string& sMsg) const;
    void LogGeradorDeLinkPagamento(const std::string& Texto) const;
    void LogTXT(const std::string& sTexto, const std::string& sArquivo) const;
    void LogTarifaHorario(const std::string& sMsg) const;
    void LogBanco(const std::string& Sistema, const std::string& Operacao, const std::string& Texto,
                  const std::string& Mensagem, int32_t Atualizado, int32_t Usuario_Id) const;
    void LogHistoricoNew(const std::string& Operacao, const std::string& Entidade, const std::string& Atributo,
                         const std::string& Valor, int32_t Tipo, int32_t Chave, int32_t Usuario) const;
    void LogHistorico(int32_t pUsuario, const std::string& pEntidade, const std::string& pAtributo,
                      int32_t pChave, TOperacaoLog pOperacao, const std::string& pValor) const;

    // ---- Parameters, identity, principal ----
    // The company's run-time settings (host/uParametro.h).
    TParametro& Parametros() const;
    // The TCP port of the INI as read now (DataSnapPortaTCP), which names this server in
    // the rows it keeps per server.
    int ServidorDS() const;
    // The calling session's principal; empty outside a call, on HTTP and before login.
    std::optional<platform::rpc::Principal> Principal() const;

private:
    TVelumarServidor& FServidor;
};

using TContextoChamadaPtr = std::shared_ptr<TContextoChamada>;

// The context a module was handed. Raises when it has none (a module created with no
// service object about), so a module never runs on a host that is not there.
TContextoChamada& ContextoDe(const platform::rpc::ServerModule& modulo);
// The same, shared: what a module passes on to a companion it creates or a service that
// outlives the call.
TContextoChamadaPtr ContextoPartilhadoDe(const platform::rpc::ServerModule& modulo);
