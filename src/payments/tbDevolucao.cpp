// tbDevolucao: the registration of the refund entities. See the header.
#include "payments/tbDevolucao.h"

#include "orm/uKaORM.RegistrarClasse.h"

void RegistrarEntidadesDevolucao() {
    orm::TRegistrarEntidade::Register<TCLDevolucaoCancel>();
    orm::TRegistrarEntidade::Register<TCLDevolucaoPassagem>();
    orm::TRegistrarEntidade::Register<TCLDevolucaoPassagemItem>();
    orm::TRegistrarEntidade::Register<TCLDevolucaoSaldo>();
    orm::TRegistrarEntidade::Register<TCLDevolucao>();
}
