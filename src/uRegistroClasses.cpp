// uRegistroClasses: the table of the 37 server classes. To add a module: include its
// header and put RegistrarModulo<TSMXxx> in its entry; its Publish says which methods a
// terminal reaches before its login (PublishBeforeLogin) and which providers it adds.
// Registering a class sets no hook: the hooks are set in one place, src/uGanchos.cpp.
#include "uRegistroClasses.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include <boost/core/demangle.hpp>

// Agency back office
#include "agency/uSMAgencia.h"
#include "agency/uSMCarroTransito.h"
// ALP module
#include "alp/uSMAlp.h"
#include "alp/uSMAlpOO.h"
#include "bpe/uSMBPe.h"
#include "bpe/uSMNFSe.h"
#include "host/uSMAtualizacao.h"
#include "host/uSMMonitor.h"
#include "host/uSMPrincipal.h"
#include "host/uSMUsuario.h"
#include "payments/tbDevolucao.h"
#include "payments/uSMCarteiraDigital.h"
#include "payments/uSMCashBack.h"
#include "payments/uSMDevolucao.h"
#include "payments/uSMMovimentoFinanceiro.h"
#include "payments/uSMPagamento.h"
#include "persons/uSMBusca.h"
#include "persons/uSMPessoa.h"
#include "pricing/uSMDesconto.h"
#include "pricing/uSMEvento.h"
#include "pricing/uSMPrecificacao.h"
#include "pricing/uSMPrecificacaoZozidIdoz.h"
#include "pricing/uSMTarifa.h"
#include "sales/boarding/uSMEmbarqueVirtual.h"
#include "sales/changes/uSMManutencaoSuporte.h"
#include "sales/printing/uSMReportsGenerator.h"
#include "sales/recording/uSMPassagem.h"
#include "sales/recording/uSMVendaBilhete.h"
#include "sales/uSMVendas.h"
#include "schedules/uSMHorarios.h"
// Form stock
#include "stock/uSMImpressos.h"
#include "stock/uSMBaixaEstoqueOO.h"
#include "stock/uSMRemessaEstoque.h"
#include "stock/uSMRemessaEstoqueOO.h"

// Parcels: the classic module and the one on the entity model.
#include "parcels/uSMEncomendaOO.h"
#include "parcels/uSMEncomendas.h"

// The fiscal point of sale.
#include "pafecf/uSMPAFECF.h"
#include "pafecf/uSMPAFBPe.h"

namespace {

struct TRegistroClasse;
using TRegistrar = void (*)(platform::rpc::Registry&, const TRegistroClasse&);

struct TRegistroClasse {
    std::string_view Registro;  // DSCPrincipal
    std::string_view Classe;    // TSMPrincipal
    TRegistrar Registrar;       // nullptr while the module is not built
};

template <class M>
void RegistrarModulo(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    // The entry's class name is what clients call; it must be the module's own name.
    if (boost::core::demangle(typeid(M).name()) != c.Classe)
        throw std::logic_error("classe do registro " + std::string(c.Registro) + " não é " + std::string(c.Classe));
    registro.Register<M>(std::string(c.Registro), std::string(c.Classe));
}

// Parcels: the entity module also checks its entities' declarations at start.
void RegistrarEncomendaOO(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarEntidadesEncomenda();
    RegistrarModulo<TSMEncomendaOO>(registro, c);
}

// Refunds: the module also checks its entities' declarations at start.
void RegistrarDevolucao(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarEntidadesDevolucao();
    RegistrarModulo<TSMDevolucao>(registro, c);
}

constexpr std::array<TRegistroClasse, 37> kClassesServidor{{
    {"DSCPrincipal", "TSMPrincipal", RegistrarModulo<TSMPrincipal>},
    {"DSCPAFECF", "TSMPAFECF", RegistrarModulo<TSMPAFECF>},
    {"DSPAFBPe", "TSMPAFBPe", RegistrarModulo<TSMPAFBPe>},
    {"DSCAgencia", "TSMAgencia", RegistrarModulo<TSMAgencia>},
    {"DSCDevolucao", "TSMDevolucao", RegistrarDevolucao},
    {"DSCBusca", "TSMBusca", RegistrarModulo<TSMBusca>},
    {"DSCBPe", "TSMBPe", RegistrarModulo<TSMBPe>},
    {"DSCDesconto", "TSMDesconto", RegistrarModulo<TSMDesconto>},
    {"DSManutencaoSuporte", "TSMManutencaoSuporte", RegistrarModulo<TSMManutencaoSuporte>},
    {"DSCEvento", "TSMEvento", RegistrarModulo<TSMEvento>},
    {"DSCEmbarqueVirtual", "TSMEmbarqueVirtual", RegistrarModulo<TSMEmbarqueVirtual>},
    {"DSCAlp", "TSMAlp", RegistrarModulo<TSMAlp>},
    {"DSPrecificacao", "TSMPrecificacao", RegistrarModulo<TSMPrecificacao>},
    {"DSCCarroTransito", "TSMCarroTransito", RegistrarModulo<TSMCarroTransito>},
    {"DSMovimentoFinanceiro", "TSMMovimentoFinanceiro", RegistrarModulo<TSMMovimentoFinanceiro>},
    {"DSCUsuario", "TSMUsuario", RegistrarModulo<TSMUsuario>},
    {"DSNFSe", "TSMNFSe", RegistrarModulo<TSMNFSe>},
    {"DSCImpressos", "TSMImpressos", RegistrarModulo<TSMImpressos>},
    {"DSVendaBilhete", "TSMVendaBilhete", RegistrarModulo<TSMVendaBilhete>},
    {"DSCPessoa", "TSMPessoa", RegistrarModulo<TSMPessoa>},
    {"DSPagamento", "TSMPagamento", RegistrarModulo<TSMPagamento>},
    {"DSCTarifa", "TSMTarifa", RegistrarModulo<TSMTarifa>},
    {"DSCarteiraDigital", "TSMCarteiraDigital", RegistrarModulo<TSMCarteiraDigital>},
    {"DSCVendas", "TSMVendas", RegistrarModulo<TSMVendas>},
    {"DSPrecificacaoZozididoz", "TSMPrecificacaoZozidIdoz", RegistrarModulo<TSMPrecificacaoZozidIdoz>},
    {"DSCHorarios", "TSMHorarios", RegistrarModulo<TSMHorarios>},
    {"DSCashBack", "TSMCashBack", RegistrarModulo<TSMCashBack>},
    {"DSCRemessaEstoque", "TSMRemessaEstoque", RegistrarModulo<TSMRemessaEstoque>},
    {"DSCEncomendas", "TSMEncomendas", RegistrarModulo<TSMEncomendas>},
    {"DSCMonitor", "TSMMonitor", RegistrarModulo<TSMMonitor>},
    {"DSReportsGenerator", "TSMReportsGenerator", RegistrarModulo<TSMReportsGenerator>},
    {"DSEncomendaOO", "TSMEncomendaOO", RegistrarEncomendaOO},
    {"DSCPassagem", "TSMPassagem", RegistrarModulo<TSMPassagem>},
    {"DSBaixaEstoqueOO", "TSMBaixaEstoqueOO", RegistrarModulo<TSMBaixaEstoqueOO>},
    {"DSAtualizacao", "TSMAtualizacao", RegistrarModulo<TSMAtualizacao>},
    {"DSCAlpOO", "TSMAlpOO", RegistrarModulo<TSMAlpOO>},
    {"DSRemessaEstoqueOO", "TSMRemessaEstoqueOO", RegistrarModulo<TSMRemessaEstoqueOO>},
}};

}  // namespace

void RegistrarClasses(platform::rpc::Registry& registro) {
    for (const auto& c : kClassesServidor)
        if (c.Registrar) c.Registrar(registro, c);
}
