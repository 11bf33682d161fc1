// uRegistroClasses: the table of the 37 server classes. To add a module: include its
// header and put RegistrarModulo<TSMXxx> in its entry; its Publish says which methods a
// terminal reaches before its login (PublishBeforeLogin) and which providers it adds.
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
#include "bpe/uBPeEventosVenda.h"
#include "bpe/uSMBPe.h"
#include "bpe/uSMNFSe.h"
#include "host/uSMAtualizacao.h"
#include "host/uSMMonitor.h"
#include "host/uSMPrincipal.h"
#include "host/uSMUsuario.h"
#include "payments/uSMCarteiraDigital.h"
#include "payments/uSMCashBack.h"
#include "payments/tbDevolucao.h"
#include "payments/uDevolucaoPagamentos.h"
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
#include "sales/uVendaPassePessoa.h"
#include "sales/uVendasGanchos.h"
#include "schedules/uSMHorarios.h"
// Form stock
#include "stock/uSMImpressos.h"
#include "sales/insurance/uServicoSeguro.h"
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

// The boarding module also lends its fee issue to the host's DadosEmissaoTaxaVirtual.
void RegistrarEmbarqueVirtual(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarModulo<TSMEmbarqueVirtual>(registro, c);
    TSMEmbarqueVirtual::InstalarNoPrincipal();
}

// The sales module also lends the person module its steps for free-pass tickets.
void RegistrarVendas(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarModulo<TSMVendas>(registro, c);
    InstalarVendaPasseNaPessoa();
}

// ALP module: it also lends the sales module the passengers of an ALP itinerary.
void RegistrarAlp(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarModulo<TSMAlp>(registro, c);
    TSMAlp::InstalarNaVenda();
}

// Parcels: the entity module also checks its entities' declarations at start.
void RegistrarEncomendaOO(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarEntidadesEncomenda();
    RegistrarModulo<TSMEncomendaOO>(registro, c);
}

// The wallet module also lends its registration to the sales module's cashback.
void RegistrarCarteiraDigital(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarModulo<TSMCarteiraDigital>(registro, c);
    TSMCarteiraDigital::InstalarNaVenda();
}

// Refunds (payments module): the cashback module lends its credit to the sales module's
// cashback, and the refund module sends its BP-e cancellations through the BP-e module,
// which sits above it.
void RegistrarCashBack(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarModulo<TSMCashBack>(registro, c);
    TSMCashBack::InstalarNaVenda();
}
void RegistrarDevolucao(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarEntidadesDevolucao();
    RegistrarModulo<TSMDevolucao>(registro, c);
    TSMDevolucao::DefinirCancelamentoBPe([](int32_t Passagem_Id) {
        std::string protocolo, chave;
        EnviarCancelamentoBPe(Passagem_Id, protocolo, chave);
    });
    // The sales module's automatic refund numbers and settles its refunds as these do.
    vendasganchos::DefinirDevolucaoPagamentos({&devolucao::ProximoNumero, &TSMPagamento::GravarContaReembolso,
                                               &TSMCashBack::EstornarCashbackNaConexao});
}

// The BP-e module also sends the sales module's cancellation and no-show events.
void RegistrarBPe(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarModulo<TSMBPe>(registro, c);
    InstalarEventosBPeNaVenda();
}

// Excess-baggage and linked tickets are written through the sales, pricing and fares
// modules on the session's connection, inside the stock module's transaction.
void RegistrarEmissaoImpressos() {
    using C = const std::string&;
    auto vendas = [] { return platform::rpc::ServerModule::Create<TSMVendas>(); };
    TServicosEmissao s;
    s.GravarVendaItem = [=](int32_t v, C e, C m, C se, C b) { vendas()->GravarVendaItem(v, e, m, se, b); };
    s.GravarVendaItemECF = [=](int32_t v, C e, C m, C se, C b, int32_t p) {
        vendas()->GravarVendaItemECF(v, e, m, se, b, p);
    };
    s.GravarVendaItemBPe = [=](int32_t v, C e, C m, C se, C b, int32_t p) {
        vendas()->GravarVendaItemBPe(v, e, m, se, b, p);
    };
    s.BPe_GravarVendaItem = [=](int32_t v, int32_t p) {
        vendas()->BPe_GravarVendaItem(v, p, VelumarServidor->ConexaoMysqlGravacao());
    };
    s.GravarVOUCHERInformatizadoECF = [=](int32_t p, int32_t v) { return vendas()->GravarVOUCHERInformatizadoECF(p, v); };
    s.FinalizarVenda = [=](int32_t v) { vendas()->FinalizarVenda(v); };
    s.GerarLayoutImpressao = [=](C e, C m, C se, C b, int32_t t, std::string& layout, std::string& impressora,
                                 std::string& lpp, int32_t& altura, int32_t& largura, C pagamento) {
        vendas()->GerarLayoutImpressao(e, m, se, b, t, layout, impressora, lpp, altura, largura, pagamento, "", "");
    };
    s.GravarMSGP50Complemento = [=](TMSGPA50Complemento& k) {
        vendas()->GravarMSGP50Complemento(k, VelumarServidor->ConexaoMysqlGravacao());
    };
    s.GravarVOUCHEROutrasReceitas = [=](int32_t p, C e, C m, C se, C b, C tipo, platform::Currency valor,
                                        int32_t& voucher, C agencia, C funcionario, int32_t vinculo) {
        return vendas()->GravarVOUCHEROutrasReceitas(p, e, m, se, b, tipo, valor, voucher, agencia, funcionario,
                                                     vinculo);
    };
    s.GravarSeguroViagemCertificado = [](int32_t p) {
        return TServicoSeguro(*VelumarServidor->ConexaoMysqlGravacao()).GravarSeguroViagemCertificado(p);
    };
    s.BuscarTarifaDescontoV1 = [](TTarifaV1& f) {
        return platform::rpc::ServerModule::Create<TSMPrecificacao>()->BuscarTarifaDescontoV1(f, true);
    };
    s.ICMSAgencia = [](C a) { return platform::rpc::ServerModule::Create<TSMTarifa>()->ICMSAgencia(a); };
    TSMImpressos::DefinirServicosEmissao(std::move(s));
}

// Form stock: a second copy takes the payment forms from the sales module and the tax
// shares from the fares module, both above it.
void RegistrarImpressos(platform::rpc::Registry& registro, const TRegistroClasse& c) {
    RegistrarModulo<TSMImpressos>(registro, c);
    TSMImpressos::DefinirServicosSegundaVia(
        {[](const std::string& e, const std::string& m, const std::string& s, const std::string& b) {
             return platform::rpc::ServerModule::Create<TSMVendas>()->FormasDePagamento(e, m, s, b);
         },
         [](const std::string& a) { return platform::rpc::ServerModule::Create<TSMTarifa>()->ICMSAgencia(a); },
         [](const std::string& p) { return platform::rpc::ServerModule::Create<TSMTarifa>()->OutrosTributos(p); }});
    RegistrarEmissaoImpressos();
}

constexpr std::array<TRegistroClasse, 37> kClassesServidor{{
    {"DSCPrincipal", "TSMPrincipal", RegistrarModulo<TSMPrincipal>},
    {"DSCPAFECF", "TSMPAFECF", RegistrarModulo<TSMPAFECF>},
    {"DSPAFBPe", "TSMPAFBPe", RegistrarModulo<TSMPAFBPe>},
    {"DSCAgencia", "TSMAgencia", RegistrarModulo<TSMAgencia>},
    {"DSCDevolucao", "TSMDevolucao", RegistrarDevolucao},
    {"DSCBusca", "TSMBusca", RegistrarModulo<TSMBusca>},
    {"DSCBPe", "TSMBPe", RegistrarBPe},
    {"DSCDesconto", "TSMDesconto", RegistrarModulo<TSMDesconto>},
    {"DSManutencaoSuporte", "TSMManutencaoSuporte", RegistrarModulo<TSMManutencaoSuporte>},
    {"DSCEvento", "TSMEvento", RegistrarModulo<TSMEvento>},
    {"DSCEmbarqueVirtual", "TSMEmbarqueVirtual", RegistrarEmbarqueVirtual},
    {"DSCAlp", "TSMAlp", RegistrarAlp},
    {"DSPrecificacao", "TSMPrecificacao", RegistrarModulo<TSMPrecificacao>},
    {"DSCCarroTransito", "TSMCarroTransito", RegistrarModulo<TSMCarroTransito>},
    {"DSMovimentoFinanceiro", "TSMMovimentoFinanceiro", RegistrarModulo<TSMMovimentoFinanceiro>},
    {"DSCUsuario", "TSMUsuario", RegistrarModulo<TSMUsuario>},
    {"DSNFSe", "TSMNFSe", RegistrarModulo<TSMNFSe>},
    {"DSCImpressos", "TSMImpressos", RegistrarImpressos},
    {"DSVendaBilhete", "TSMVendaBilhete", RegistrarModulo<TSMVendaBilhete>},
    {"DSCPessoa", "TSMPessoa", RegistrarModulo<TSMPessoa>},
    {"DSPagamento", "TSMPagamento", RegistrarModulo<TSMPagamento>},
    {"DSCTarifa", "TSMTarifa", RegistrarModulo<TSMTarifa>},
    {"DSCarteiraDigital", "TSMCarteiraDigital", RegistrarCarteiraDigital},
    {"DSCVendas", "TSMVendas", RegistrarVendas},
    {"DSPrecificacaoZozididoz", "TSMPrecificacaoZozidIdoz", RegistrarModulo<TSMPrecificacaoZozidIdoz>},
    {"DSCHorarios", "TSMHorarios", RegistrarModulo<TSMHorarios>},
    {"DSCashBack", "TSMCashBack", RegistrarCashBack},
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
