// uSMVendasCancelamento: the cancellation record every ticket cancellation writes. It
// neither changes the ticket's status nor writes its history (the cancelling operation
// does both); it runs on the session's write connection inside the caller's transaction.
#include <string>

#include "base/uTipo_Sessao.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "sales/boarding/uSMEmbarqueVirtual.h"
#include "sales/uSMVendas.h"

void TSMVendas::PublishCancelamento(platform::rpc::MethodTable<TSMVendas>& t) {
    t.Publish("GravarPassagemCancelamento", &TSMVendas::GravarPassagemCancelamento,
              {"MSGPA50_Id", "pSessao", "pObs"});
}

void TSMVendas::GravarPassagemCancelamento(int32_t MSGPA50_Id, const TSessao& pSessao, const std::string& pObs) {
    VerificarPrincipalSessao(pSessao);
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    {
        platform::Query q(c);
        q.SetSQL("SELECT Empresa, CodEmb, CodAgExt FROM DaROD.MSGPA50 WHERE Id = :Id ");
        q.ParamByName("Id").SetAsInteger(MSGPA50_Id);
        q.Open();
        auto texto = [&](const char* campo) {
            return q.IsEmpty() || q.FieldByName(campo).IsNull() ? std::string() : q.FieldByName(campo).AsString();
        };
        if (VelumarServidor->VerificarEmissaoTaxaVirtual(texto("Empresa"), texto("CodEmb"), texto("CodAgExt"))) {
            auto embarque = platform::rpc::ServerModule::Create<TSMEmbarqueVirtual>();
            embarque->CancelarTaxaVirtual(MSGPA50_Id);
        }
    }
    // One row per ticket, whoever cancels it last: the unique key makes the write one step.
    platform::Query q(c);
    q.SetSQL("INSERT INTO PassagemCancelamento (MSGPA50_Id, Usuario_Id, Agencia_Id, Obs) "
             "VALUES (:pMSGPA50_Id, :pUsuario_Id, :pAgencia_Id, :pObs) "
             "ON DUPLICATE KEY UPDATE Usuario_Id = VALUES(Usuario_Id), Agencia_Id = VALUES(Agencia_Id), "
             "Obs = VALUES(Obs)");
    q.ParamByName("pMSGPA50_Id").SetAsInteger(MSGPA50_Id);
    q.ParamByName("pUsuario_Id").SetAsInteger(pSessao.Usuario_Id);
    q.ParamByName("pAgencia_Id").SetAsInteger(pSessao.Seccionamento_Id);
    q.ParamByName("pObs").SetAsString(pObs);
    q.ExecSQL();
}
