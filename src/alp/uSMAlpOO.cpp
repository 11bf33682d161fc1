// uSMAlpOO: the ALP entity's load and save (see uSMAlpOO.h).
#include "alp/uSMAlpOO.h"

#include "alp/uAlpComum.h"
#include "host/uContextoChamada.h"
#include "host/uPrincipal.h"
#include "orm/uKaORM.DaoGenerico.h"
#include "platform/db/Query.h"

// Reads an ALP into its entity and writes one back through the same generic data-access object,
// with the principal checks run ahead of the save so that a refusal leaves nothing written.
TCLAlp TSMAlpOO::CarregarAlp(int32_t pId) {
    TCLAlp alp;
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(orm::TGenericDao::GerarSelect(alp, "Alp.Id = :Id"));
    q->ParamByName("Id").SetAsInteger(pId);
    q->Open();
    if (!q->IsEmpty()) orm::TGenericDao::SetarDados(alp, *q);
    return alp;
}

void TSMAlpOO::Execute(TCLAlp& pAlp) {
    platform::Connection* c = ContextoDe(*this).ConexaoMysqlGravacao();
    if (pAlp.Id == 0) {
        VerificarPrincipalSeccionamento(pAlp.Seccionamento_Id_AgenciaEmitente);
        VerificarPrincipalFuncionario(pAlp.Pessoa_Id_AgenteEmitente, kMsgAgenteOutroUsuario);
    } else {
        // The recorded ALP is judged first, then the agency the incoming entity carries, since the
        // save may write a different one.
        alp::VerificarAlpDoPrincipal(*c, pAlp.Id);
        VerificarPrincipalSeccionamento(pAlp.Seccionamento_Id_AgenciaEmitente);
    }
    orm::TGenericDao::Salvar(pAlp, *c);
}
