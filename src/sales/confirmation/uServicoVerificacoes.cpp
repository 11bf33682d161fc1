// uServicoVerificacoes: the permission, free-pass, issuing-company and travel-date checks of
// TServicoVerificacoes (confirmation/uServicoVerificacoes.h), the sales module's builder of
// that service and their publication on the sales module.
#include <string>

#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/uSMVendas.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"

void TServicoVerificacoes::PublishPermissoes(platform::rpc::MethodTable<TSMVendas>& table) {
    // The table is tied to the `Verificacoes` accessor defined below, which supplies the service
    // object that the published method runs on.
    auto t = table.Service<&TSMVendas::Verificacoes>();
    // The names in the list follow the C++ parameter order, so a change to the signature has to be
    // made here too.
    t.Publish("VerificarPermissao", &TServicoVerificacoes::VerificarPermissao, {"Permissao", "IdUser"}).Reads();
}

void TServicoVerificacoes::PublishVerificacoes(platform::rpc::MethodTable<TSMVendas>& table) {
    auto t = table.Service<&TSMVendas::Verificacoes>();
    t.Publish("VendaPorDataViagemVigencia", &TServicoVerificacoes::VendaPorDataViagemVigencia, {"DataViagem"}).Reads();
}

// Returns a new service by value on each call, with the write connection passed first and the read
// one second. Both pointers are dereferenced here, so the connections must already exist.
TServicoVerificacoes TSMVendas::Verificacoes() {
    return TServicoVerificacoes(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura());
}

// Kept for the in-process callers of other modules until they build the service themselves.

bool TServicoVerificacoes::VerificarPermissao(const std::string& Permissao, int32_t IdUser) {
    return dadosreferencia::VerificarPermissao(leitura_, Permissao, IdUser);
}

// Raises when the pass has used up its trips for the day of `DataSaida`, and returns silently
// otherwise. Only passes of type 'Normal' are counted, so for another type the count is 0.
void TServicoVerificacoes::VerificarPasseLivreDia(int32_t PessoaPasse_Id, TDateTime DataSaida) {
    platform::Query q(&gravacao_);
    // A ticket counts only with status 'N' or 'E', a trip assigned and a seat number above zero.
    q.SetSQL(
        "SELECT COUNT(*) AS Qtd FROM PessoaPassePassagem "
        "JOIN PessoaPasse ON PessoaPasse.Id = PessoaPassePassagem.PessoaPasse_Id "
        "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = PessoaPassePassagem.MSGPA50_Id "
        "WHERE PessoaPassePassagem.PessoaPasse_Id = :PessoaPasse_Id AND Passagem.Saida = :Saida "
        "AND Passagem.SitBilh IN ('N', 'E') AND Passagem.Viagem IS NOT NULL AND Passagem.Poltrona > 0 "
        "AND PessoaPasse.Tipo = 'Normal'");
    q.ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
    // The time of day is dropped, so departures at 08:00 and 19:30 give the same parameter value.
    q.ParamByName("Saida").SetAsDate(platform::DateOf(DataSaida));
    q.Open();
    // COUNT(*) without grouping yields one row even when nothing matches, so the field can be read
    // without an end-of-data test.
    const int32_t usados = q.FieldByName("Qtd").AsInteger();
    // The limit is the parameter's value: at 2, counts of 0 and 1 pass and a count of 2 raises.
    if (usados >= ParametroGlobal().AsInteger("QtdMaxPasseLivreNormal"))
        throw platform::Exception("O passe já esta marcado duas vezes para este dia.");
}

// Empty codes raise, while a lookup result of zero or less just returns false, so callers must
// handle both outcomes.
bool TServicoVerificacoes::VerificarEmpresaEmitente(const std::string& Empresa_Codigo,
                                                    const std::string& Seccionamento_Codigo) {
    if (Empresa_Codigo.empty()) throw platform::Exception("Empresa não informada!");
    if (Seccionamento_Codigo.empty()) throw platform::Exception("Seccionamento não informado!");
    return dadosreferencia::BPe_ConsEmpresaEmitente(*VelumarServidor->ConexaoMysqlGravacao(), Empresa_Codigo, Seccionamento_Codigo) > 0;
}

bool TServicoVerificacoes::VendaPorDataViagemVigencia(TDateTime DataViagem) {
    return consultasregrasvenda::VendaPorDataViagemVigencia(*VelumarServidor->ConexaoMysqlLeitura(), DataViagem);
}
