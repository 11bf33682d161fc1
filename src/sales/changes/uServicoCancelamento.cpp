// uServicoCancelamento: TServicoCancelamento's logic (see uServicoCancelamento.h), its
// publication on the sales module and the sales module's accessor of it.
#include <string>

#include "base/uTipo_Sessao.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/changes/uServicoCancelamento.h"
#include "sales/uSMVendas.h"
#include "host/uDadosReferencia.h"

// Records who cancelled a ticket, with a note, and cancels the ticket's virtual boarding fee where
// one applies. A published call comes in with a session, which is checked against the caller and
// reduced to its user and agency ids; the overload taking ids then handles the fee and ends in the
// single statement that stores the row. Callers inside the server can enter at the overload with
// ids, or at the row alone. All writes use the connection held by the service, so they share the
// caller's transaction.
void TServicoCancelamento::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::RegistroCancelamento>();
    // The cast picks the overload with a TSessao; without it the name is ambiguous, and the
    // overload with bare ids makes no identity check.
    t.Publish("GravarPassagemCancelamento", static_cast<void (TServicoCancelamento::*)(int32_t, const TSessao&, const std::string&)>(
                  &TServicoCancelamento::GravarPassagemCancelamento),
              {"MSGPA50_Id", "pSessao", "pObs"})
        .Writes(rule::Owner,
                "the record names the principal's own user and agency (the TSessao is checked); one row "
                "per ticket, a later cancellation overwriting it; another agency's ticket may be "
                "recorded, as a cancellation at another agency is");
}

TServicoCancelamento TSMVendas::RegistroCancelamento() {
    return TServicoCancelamento(*VelumarServidor->ConexaoMysqlGravacao());
}

void TServicoCancelamento::GravarPassagemCancelamento(int32_t MSGPA50_Id, const TSessao& pSessao,
                                                      const std::string& pObs) {
    VerificarPrincipalSessao(pSessao);
    GravarPassagemCancelamento(MSGPA50_Id, pSessao.Usuario_Id, pSessao.Seccionamento_Id, pObs);
}

void TServicoCancelamento::GravarPassagemCancelamento(int32_t MSGPA50_Id, int32_t Usuario_Id,
                                                      int32_t Seccionamento_Id, const std::string& pObs) {
    platform::Connection* c = &gravacao_;
    {
        platform::Query q(c);
        q.SetSQL("SELECT Empresa, CodEmb, CodAgExt FROM DaROD.MSGPA50 WHERE Id = :Id ");
        q.ParamByName("Id").SetAsInteger(MSGPA50_Id);
        q.Open();
        // An unknown ticket id gives three empty texts here and not a read from an empty result,
        // so the question about the fee is still asked.
        auto texto = [&](const char* campo) { return q.IsEmpty() ? std::string() : q.FieldByName(campo).AsString(); };
        if (dadosreferencia::VerificarEmissaoTaxaVirtual(*VelumarServidor->ConexaoMysqlGravacao(), texto("Empresa"), texto("CodEmb"), texto("CodAgExt")))
            TServicoEmbarqueVirtual(*c).CancelarTaxaVirtual(MSGPA50_Id);
    }
    GravarRegistro(MSGPA50_Id, Usuario_Id, Seccionamento_Id, pObs);
}

void TServicoCancelamento::GravarRegistro(int32_t MSGPA50_Id, int32_t Usuario_Id, int32_t Seccionamento_Id,
                                          const std::string& pObs) {
    // One row per ticket, whoever cancels it last: the unique key makes the write one step.
    platform::Query q(&gravacao_);
    // VALUES(...) refers to the row that failed to insert, so a repeat for ticket 10 replaces
    // user, agency and note and leaves one row. This relies on a unique key over MSGPA50_Id.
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
