// uContextoChamada: the context's forwards to the service object, and the maker the
// service object sets so that each module it creates gets one.
#include "host/uContextoChamada.h"

#include "host/uPrincipal.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"

// Hands each call a module makes on its context to the one service object the context was built
// on, adding no check, cache or state, so results and errors are those of the service object.
// Parameters and principal are the exceptions: they come from global look-ups and not from
// FServidor. The two functions at the end work from the module's side, turning the generic context
// a module holds back into this type and raising when that fails. A module therefore goes through
// them first and makes its calls on what they return.
platform::Connection* TContextoChamada::ConexaoMysqlGravacao() const { return FServidor.ConexaoMysqlGravacao(); }
platform::Connection* TContextoChamada::ConexaoMysqlLeitura() const { return FServidor.ConexaoMysqlLeitura(); }
platform::Connection* TContextoChamada::ConexaoMysqlLeituraLocal() const {
    return FServidor.ConexaoMysqlLeituraLocal();
}
// The methods are const although the calls behind them write rows and logs: FServidor is a
// reference, so constness covers the context alone and not the service object it names.
platform::Connection* TContextoChamada::ConexaoMysqlGravacaoLocal() const {
    return FServidor.ConexaoMysqlGravacaoLocal();
}
// The caller owns the query it gets, while the connection under it stays the host's. Let the query
// go before the call ends, because the session's connection may not outlast it.
std::unique_ptr<platform::Query> TContextoChamada::CriarADQueryGravacao() const {
    return FServidor.CriarADQueryGravacao();
}
std::unique_ptr<platform::Query> TContextoChamada::CriarADQueryLeitura() const {
    return FServidor.CriarADQueryLeitura();
}
std::unique_ptr<platform::Query> TContextoChamada::CriarADQueryLeituraLocal() const {
    return FServidor.CriarADQueryLeituraLocal();
}

platform::Variant TContextoChamada::ResultOleVariant(const std::string& SQL) const {
    return FServidor.ResultOleVariant(SQL);
}
platform::Variant TContextoChamada::ResultOleVariantMaster(const std::string& SQL) const {
    return FServidor.ResultOleVariantMaster(SQL);
}
// The query is passed by reference and remains the caller's, so it must live until this returns.
platform::Variant TContextoChamada::ResultOleVariantMasterQuery(platform::Query& q) const {
    return FServidor.ResultOleVariantMasterQuery(q);
}
platform::Variant TContextoChamada::ResultOleVariantQuery(platform::Query& q) const {
    return FServidor.ResultOleVariantQuery(q);
}
// Here, as in the other methods that take a connection, the caller picks it and the pointer goes
// on unchecked.
platform::Variant TContextoChamada::ResultOleVariantConexao(const std::string& SQL, platform::Connection* c) const {
    return FServidor.ResultOleVariantConexao(SQL, c);
}
bool TContextoChamada::ResultOleVariantBool(const std::string& SQL, platform::Variant& pacote) const {
    return FServidor.ResultOleVariantBool(SQL, pacote);
}
std::string TContextoChamada::Query_AsString(const std::string& SQL) const { return FServidor.Query_AsString(SQL); }
// An insert id belongs to the connection that ran the insert, so pass that same connection;
// another one would answer for its own last insert.
int32_t TContextoChamada::GetLastInsertId(platform::Connection* c) const { return FServidor.GetLastInsertId(c); }
platform::TDateTime TContextoChamada::GetDataHoraServidor() const { return FServidor.GetDataHoraServidor(); }
bool TContextoChamada::ExecuteSQL(const std::string& SQL, platform::Connection* c) const {
    return FServidor.ExecuteSQL(SQL, c);
}
std::unique_ptr<platform::Query> TContextoChamada::GetDataSet(const std::string& SQL, platform::Connection* c) const {
    return FServidor.GetDataSet(SQL, c);
}
void TContextoChamada::ExecutarDlgDataSet(platform::DataSet& cds) const { FServidor.ExecutarDlgDataSet(cds); }

TServiceLogs& TContextoChamada::Logs() const { return FServidor.Logs(); }
void TContextoChamada::LogServidor(const std::string& Texto) const { FServidor.LogServidor(Texto); }
void TContextoChamada::InserirLog(const std::string& Texto) const { FServidor.InserirLog(Texto); }
void TContextoChamada::LogBPeText(const std::string& sMsg, const std::string& sArquivo) const {
    FServidor.LogBPeText(sMsg, sArquivo);
}
void TContextoChamada::LogPrecificacao(const std::string& sMsg) const { FServidor.LogPrecificacao(sMsg); }
void TContextoChamada::LogGeradorDeLinkPagamento(const std::string& Texto) const {
    FServidor.LogGeradorDeLinkPagamento(Texto);
}
void TContextoChamada::LogTXT(const std::string& sTexto, const std::string& sArquivo) const {
    FServidor.LogTXT(sTexto, sArquivo);
}
void TContextoChamada::LogTarifaHorario(const std::string& sMsg) const { FServidor.LogTarifaHorario(sMsg); }
void TContextoChamada::LogBanco(const std::string& Sistema, const std::string& Operacao, const std::string& Texto,
                                const std::string& Mensagem, int32_t Atualizado, int32_t Usuario_Id) const {
    FServidor.LogBanco(Sistema, Operacao, Texto, Mensagem, Atualizado, Usuario_Id);
}
void TContextoChamada::LogHistoricoNew(const std::string& Operacao, const std::string& Entidade,
                                       const std::string& Atributo, const std::string& Valor, int32_t Tipo,
                                       int32_t Chave, int32_t Usuario) const {
    FServidor.LogHistoricoNew(Operacao, Entidade, Atributo, Valor, Tipo, Chave, Usuario);
}
void TContextoChamada::LogHistorico(int32_t pUsuario, const std::string& pEntidade, const std::string& pAtributo,
                                    int32_t pChave, TOperacaoLog pOperacao, const std::string& pValor) const {
    FServidor.LogHistorico(pUsuario, pEntidade, pAtributo, pChave, pOperacao, pValor);
}

// Comes from the global accessor, so contexts built on different service objects still reach their
// parameters by the same route.
TParametro& TContextoChamada::Parametros() const { return ParametroGlobal(); }
int TContextoChamada::ServidorDS() const { return FServidor.ServidorDS(); }
std::optional<platform::rpc::Principal> TContextoChamada::Principal() const { return PrincipalAtual(); }

TContextoChamadaPtr ContextoPartilhadoDe(const platform::rpc::ServerModule& modulo) {
    // The cast gives an empty pointer both when the module holds no context and when it holds
    // another kind of ModuleContext, so the one test below covers the two cases.
    auto c = std::dynamic_pointer_cast<TContextoChamada>(modulo.Context());
    if (!c) throw platform::Exception("Módulo sem contexto de chamada: servidor de aplicação não iniciado.");
    return c;
}

// The shared pointer made here is gone once this returns, so the reference relies on the module
// keeping its context. Use ContextoPartilhadoDe where the context must outlast the module.
TContextoChamada& ContextoDe(const platform::rpc::ServerModule& modulo) { return *ContextoPartilhadoDe(modulo); }
