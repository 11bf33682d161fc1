// uSMVendasPermissoes: the small checks the seat confirmation runs before a seat is
// priced: the operator's permission of the point-of-sale program, the day limit of a
// normal free pass and the BP-e issuing company of the ticket's company at the agency.
#include <string>

#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "sales/uSMVendas.h"

void TSMVendas::PublishPermissoes(platform::rpc::MethodTable<TSMVendas>& t) {
    t.Publish("VerificarPermissao", &TSMVendas::VerificarPermissao, {"Permissao", "IdUser"});
}

bool TSMVendas::VerificarPermissao(const std::string& Permissao, int32_t IdUser) {
    // Clients ask about the supervisor who authorises a step, not only about themselves.
    return TVelumarServidor::VerificarPermissaoConexao(VelumarServidor->ConexaoMysqlLeitura(), Permissao,
                                                       IdUser);
}

void TSMVendas::VerificarPasseLivreDia(int32_t PessoaPasse_Id, TDateTime DataSaida) {
    platform::Query q(VelumarServidor->ConexaoMysqlGravacao());
    q.SetSQL(
        "SELECT COUNT(*) AS Qtd FROM PessoaPassePassagem "
        "JOIN PessoaPasse ON PessoaPasse.Id = PessoaPassePassagem.PessoaPasse_Id "
        "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = PessoaPassePassagem.MSGPA50_Id "
        "WHERE PessoaPassePassagem.PessoaPasse_Id = :PessoaPasse_Id AND Passagem.Saida = :Saida "
        "AND Passagem.SitBilh IN ('N', 'E') AND Passagem.Viagem IS NOT NULL AND Passagem.Poltrona > 0 "
        "AND PessoaPasse.Tipo = 'Normal'");
    q.ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
    q.ParamByName("Saida").SetAsDate(platform::DateOf(DataSaida));
    q.Open();
    const int32_t usados = q.FieldByName("Qtd").AsInteger();
    if (usados >= ParametroGlobal().AsInteger("QtdMaxPasseLivreNormal"))
        throw platform::Exception("O passe já esta marcado duas vezes para este dia.");
}

bool TSMVendas::VerificarEmpresaEmitente(const std::string& Empresa_Codigo,
                                         const std::string& Seccionamento_Codigo) {
    if (Empresa_Codigo.empty()) throw platform::Exception("Empresa não informada!");
    if (Seccionamento_Codigo.empty()) throw platform::Exception("Seccionamento não informado!");
    return VelumarServidor->BPe_ConsEmpresaEmitente(Empresa_Codigo, Seccionamento_Codigo) > 0;
}
