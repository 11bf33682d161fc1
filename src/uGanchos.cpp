// uGanchos: every hook of the server, set in one place (see the header). Each entry names
// the module that owns the hook and the module above it that serves the step; the sales
// steps are built as the sales services on the calling session's connections, the
// companions a step reads (events, fares, persons) created for the call.
#include "uGanchos.h"

#include <string>
#include <utility>
#include <vector>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "bpe/uBPeEventosVenda.h"
#include "host/uConexoesSessao.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "payments/tbDevolucao.h"
#include "payments/uDevolucaoPagamentos.h"
#include "payments/uSMCarteiraDigital.h"
#include "payments/uSMCashBack.h"
#include "payments/uSMDevolucao.h"
#include "payments/uSMPagamento.h"
#include "persons/uSMPessoa.h"
#include "persons/uVendaPasse.h"
#include "platform/core/Exception.h"
#include "platform/rpc/Module.h"
#include "pricing/uTarifaTributos.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/counter/uServicoEmissaoBalcao.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/settlement/uServicoFechamento.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/insurance/uServicoSeguro.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uVendaPassePessoa.h"
#include "sales/uVendasGanchos.h"
#include "stock/uSMImpressos.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::rpc::ServerModule;

platform::Connection& Gravacao() { return *VelumarServidor->ConexaoMysqlGravacao(); }
platform::Connection& Leitura() { return *VelumarServidor->ConexaoMysqlLeitura(); }

// The agency's local clock and an agency's id by its code, as the sales module reads them.
platform::TDateTime HoraLocalAgencia(int32_t Agencia) {
    return TServicoApoioGravacao(conexoessessao::Gravacao, conexoessessao::Leitura).DataHoraSeccionamento(Agencia);
}

// The voucher writer: the form's series from the host, the sale item on the write connection.
TServicoVouchers Vouchers() {
    TServicoVouchers::TPassos passos;
    passos.BPe_CalcularSerieBilheteUF = [](const std::string& a, const std::string& e, const std::string& m,
                                           const std::string& uf) {
        return dadosreferencia::BPe_CalcularSerieBilheteUF(*VelumarServidor->ConexaoMysqlGravacao(), a, e, m, uf);
    };
    passos.BPe_GravarVendaItem = [](int32_t v, int32_t p, platform::Connection* c) {
        TServicoItens(Gravacao()).BPe_GravarVendaItem(v, p, c);
    };
    return TServicoVouchers(Gravacao(), Leitura(), std::move(passos));
}

// The text layout of a ticket's form: the layout engine reads the pricing services, the
// persons module, the travel-date rule and the agency clock.
void GerarLayoutTexto(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                      const std::string& Bilhete, int32_t Terminal_Id, std::string& Layout, std::string& Impressora,
                      std::string& LPP, int32_t& Altura, int32_t& Largura, const std::string& TipoPagamento) {
    auto pessoa = ServerModule::Create<TSMPessoa>();
    auto reserva = [&] { return TServicoApoioGravacao(conexoessessao::Gravacao, conexoessessao::Leitura); };
    TServicoImpressao::TPassos passos;
    passos.VendaPorDataViagemVigencia = [](platform::TDateTime d) {
        return TServicoVerificacoes(Gravacao(), Leitura()).VendaPorDataViagemVigencia(d);
    };
    passos.DataHoraSeccionamento = [&](int32_t a) { return reserva().DataHoraSeccionamento(a); };
    passos.SeccionamentoId = [&](const std::string& c) { return reserva().SeccionamentoId(c); };
    TServicoImpressao(Gravacao(), Leitura(), {pessoa.get()}, std::move(passos))
        .GerarLayoutImpressao(Empresa, Modelo, Serie, Bilhete, Terminal_Id, Layout, Impressora, LPP, Altura, Largura,
                              TipoPagamento, "", "");
}

// Form stock: excess-baggage and linked tickets are issued by the sales counter-issue
// service on the session's connections, its sale steps on the write connection, inside the
// service's transaction.
TServicoEmissaoBalcao EmissaoBalcao() {
    TServicoEmissaoBalcao::TServicos servicos{TServicoItens(Gravacao()),
                                              Vouchers(),
                                              TServicoPassagem(Gravacao(), conexoessessao::Leitura, {}),
                                              TServicoSeguro(Gravacao()),
                                              TServicoFechamento(Gravacao(), &HoraLocalAgencia),
                                              &GerarLayoutTexto,
                                              ParametroGlobal(),
                                              [](const std::string& t) { VelumarServidor->InserirLog(t); }};
    return TServicoEmissaoBalcao(Gravacao(), Leitura(), std::move(servicos));
}

TEmissaoBalcao EmissaoBalcaoEstoque() {
    TEmissaoBalcao e;
    e.ConfirmarExcessoBagagem = [](auto&&... a) { return EmissaoBalcao().ConfirmarExcessoBagagem(a...); };
    e.ConfirmarExcessoBagagem_v2 = [](auto&&... a) { return EmissaoBalcao().ConfirmarExcessoBagagem_v2(a...); };
    e.ConfirmarExcessoBagagem_v3 = [](auto&&... a) { return EmissaoBalcao().ConfirmarExcessoBagagem_v3(a...); };
    e.ConfirmarPassagemVinculo = [](auto&&... a) { return EmissaoBalcao().ConfirmarPassagemVinculo(a...); };
    return e;
}

// Form stock: a second copy takes the payment forms from the sales print service and the
// tax shares from the fare tax service.
TServicosSegundaVia ServicosSegundaVia() {
    return {[](const std::string& e, const std::string& m, const std::string& s, const std::string& b) {
                // The payment text reads the write connection and needs no companion.
                return TServicoImpressao(Gravacao(), Leitura(), {}, {}).FormasDePagamento(e, m, s, b);
            },
            [](const std::string& a) { return TTarifaTributos(Gravacao(), Leitura()).ICMSAgencia(a); },
            [](const std::string& p) { return TTarifaTributos(Gravacao(), Leitura()).OutrosTributos(p); }};
}

}  // namespace

void InstalarGanchos() {
    // ---- host ----
    // The boarding fee of TSMPrincipal::DadosEmissaoTaxaVirtual: the sales boarding service.
    TSMPrincipal::DefinirQRCodeEmbarque([](const std::string& empresa, const std::string& agencia,
                                           const std::string& orgao, double distancia, int32_t passagem,
                                           TRespostaEmbarqueVirtual& resposta) {
        return TServicoEmbarqueVirtual(Gravacao()).QRCode(empresa, agencia, orgao, distancia, passagem, resposta);
    });

    // ---- stock ----
    TSMImpressos::DefinirEmissaoBalcao(EmissaoBalcaoEstoque());
    TSMImpressos::DefinirServicosSegundaVia(ServicosSegundaVia());

    // ---- persons ----
    // Free-pass tickets are written through the sales module.
    DefinirVendaPasse(&CriarVendaPassePorVendas);

    // ---- sales: the ALP module ----
    vendasganchos::DefinirCarregarPassageirosRequisitadaItinerario([](int32_t AlpPassagem_Id) {
        // Vouchers for an itinerary that does not exist would name no one: refused.
        if (alp::AlpDoItinerario(Gravacao(), AlpPassagem_Id) == 0)
            throw platform::Exception("Itinerário de ALP não encontrado: " + std::to_string(AlpPassagem_Id) + ".");
        auto modulo = ServerModule::Create<TSMAlp>();
        return modulo->CarregarPassageirosRequisitadaItinerario(AlpPassagem_Id);
    });
    vendasganchos::DefinirBuscarPassagemAtend([](int32_t Alp_Id, const std::string& Codigo, const std::string& Modelo,
                                                 const std::string& Serie, const std::string& Bilhete,
                                                 platform::Connection* c) {
        return TSMAlp::BuscarPassagemAtend(Alp_Id, Codigo, Modelo, Serie, Bilhete, *c);
    });
    vendasganchos::DefinirVerificarPassagemPendenteCX(
        [](int32_t Alp_Id, platform::Connection* c) { TSMAlp::VerificarPassagemPendenteCX(Alp_Id, *c); });

    // ---- sales: the BP-e module ----
    vendasganchos::DefinirEventosBPe({&EnviarCancelamentoBPe, &EnviarNaoEmbarqueBPe, &EnviarAlterarPoltronaBPe, &StatusBPe});

    // ---- sales: the payments modules ----
    // The automatic refund numbers and settles its refunds as the refund module does.
    vendasganchos::DefinirDevolucaoPagamentos(
        {&devolucao::ProximoNumero, &TSMPagamento::GravarContaReembolso, &TSMCashBack::EstornarCashbackNaConexao});
    vendasganchos::DefinirCadastroCarteiraDigital(&TSMCarteiraDigital::CadastrarCarteira);
    vendasganchos::DefinirGeracaoCashback(&TSMCashBack::GerarCredito);
    // The print stand-ins (GeradorLayoutImpressao, EmbarqueImpressao) stay empty: the print
    // service's own layout and boarding steps.

    // ---- payments ----
    // The refund's BP-e cancellation goes through the BP-e module, above payments.
    TSMDevolucao::DefinirCancelamentoBPe([](int32_t Passagem_Id) {
        std::string protocolo, chave;
        EnviarCancelamentoBPe(Passagem_Id, protocolo, chave);
    });
}
