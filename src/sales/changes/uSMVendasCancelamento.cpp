// uSMVendasCancelamento: the cancellation record every ticket cancellation writes: the
// method table entry and forward of TSMVendas, and TServicoCancelamento's logic (see
// uServicoCancelamento.h).
#include <string>

#include "base/uTipo_Sessao.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/changes/uServicoCancelamento.h"
#include "sales/uSMVendas.h"

void TSMVendas::PublishCancelamento(platform::rpc::MethodTable<TSMVendas>& t) {
    t.Publish("GravarPassagemCancelamento", &TSMVendas::GravarPassagemCancelamento,
              {"MSGPA50_Id", "pSessao", "pObs"});
}

void TSMVendas::GravarPassagemCancelamento(int32_t MSGPA50_Id, const TSessao& pSessao, const std::string& pObs) {
    VerificarPrincipalSessao(pSessao);
    TServicoCancelamento(*VelumarServidor->ConexaoMysqlGravacao())
        .GravarPassagemCancelamento(MSGPA50_Id, pSessao.Usuario_Id, pSessao.Seccionamento_Id, pObs);
}

void TServicoCancelamento::GravarPassagemCancelamento(int32_t MSGPA50_Id, int32_t Usuario_Id,
                                                      int32_t Seccionamento_Id, const std::string& pObs) {
    platform::Connection* c = &gravacao_;
    {
        platform::Query q(c);
        q.SetSQL("SELECT Empresa, CodEmb, CodAgExt FROM DaROD.MSGPA50 WHERE Id = :Id ");
        q.ParamByName("Id").SetAsInteger(MSGPA50_Id);
        q.Open();
        auto texto = [&](const char* campo) { return q.IsEmpty() ? std::string() : q.FieldByName(campo).AsString(); };
        if (VelumarServidor->VerificarEmissaoTaxaVirtual(texto("Empresa"), texto("CodEmb"), texto("CodAgExt")))
            TServicoEmbarqueVirtual(*c).CancelarTaxaVirtual(MSGPA50_Id);
    }
    // One row per ticket, whoever cancels it last: the unique key makes the write one step.
    platform::Query q(c);
    q.SetSQL("INSERT INTO PassagemCancelamento (MSGPA50_Id, Usuario_Id, Agencia_Id, Obs) "
             "VALUES (:pMSGPA50_Id, :pUsuario_Id, :pAgencia_Id, :pObs) "
             "ON DUPLICATE KEY UPDATE Usuario_Id = VALUES(Usuario_Id), Agencia_Id = VALUES(Agencia_Id), "
             "Obs = VALUES(Obs)");
    q.ParamByName("pMSGPA50_Id").SetAsInteger(MSGPA50_Id);
    q.ParamByName("pUsuario_Id").SetAsInteger(Usuario_Id);
    q.ParamByName("pAgencia_Id").SetAsInteger(Seccionamento_Id);
    q.ParamByName("pObs").SetAsString(pObs);
    q.ExecSQL();
}
