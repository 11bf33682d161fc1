// uServicoImpressao: the publication of TServicoImpressao's methods on the sales module
// (three parts, each called from TSMVendas::Publish in its place) and the print service of
// the calling session, with the two print hooks of uVendasGanchos.h.
#include <string>
#include <utility>
#include <vector>

#include "base/uLayoutImpressao.h"
#include "host/uSMContainer.h"
#include "platform/rpc/Transfer.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"

// Registers the methods of TServicoImpressao on the method table of the sales module, so that
// clients call them on TSMVendas while the service carries them out. Each of the three publishing
// methods opens a view of the table through TSMVendas::Impressao and lists names, argument order,
// outputs and the read or write mark. Impressao builds that service from the session's write and
// read connections, SMPessoa() and a set of steps. Through the steps the service reaches the
// verification and recording-support services and the two print hooks without being given the
// module itself.
void TServicoImpressao::PublishImpressao(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    // The table is typed for TSMVendas, but the methods belong to TServicoImpressao. Service takes
    // the member that yields the service as a template argument, so the entries below can name
    // service methods directly.
    auto t = table.Service<&TSMVendas::Impressao>();
    t.Publish("ImprimirReciboDesconto", &TServicoImpressao::ImprimirReciboDesconto, {"Venda_Id"}).Reads();
    t.Publish("TipoBilheteAcaoPromocional", &TServicoImpressao::TipoBilheteAcaoPromocional, {"pTipoBilhete"}).Reads();
    t.Publish("MensagemDeImpressaoAcaoPromocional", &TServicoImpressao::MensagemDeImpressaoAcaoPromocional, {"pTipoBilhete"}).Reads();
    t.Publish("FormasDePagamento", &TServicoImpressao::FormasDePagamento, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("GerarLayoutImpressao_NEW", &TServicoImpressao::GerarLayoutImpressao_NEW,
              {"Empresa", "Modelo", "Serie", "Bilhete", "Terminal_Id", Out("LayoutImpressao"), "pTipoPagamento", "pICMS",
               "pOutros", "bReimpressao"}).Reads();
    // Outputs may stand between inputs: places six to ten are results here, and pTipoPagamento,
    // pICMS and pOutros follow them.
    t.Publish("GerarLayoutImpressao", &TServicoImpressao::GerarLayoutImpressao,
              {"Empresa", "Modelo", "Serie", "Bilhete", "Terminal_Id", Out("Layout"), Out("Impressora"), Out("LPP"),
               Out("Altura"), Out("Largura"), "pTipoPagamento", "pICMS", "pOutros"}).Reads();
    t.Publish("GerarLayoutImpressaoPasse", &TServicoImpressao::GerarLayoutImpressaoPasse,
              {"Empresa", "Modelo", "Serie", "Bilhete", "Terminal_Id", Out("Layout"), Out("Impressora"), Out("LPP"),
               Out("Altura"), Out("Largura"), "PessoaPasse_Id"}).Reads();
    t.Publish("ImprimirPassagem_NEW", &TServicoImpressao::ImprimirPassagem_NEW, {"Venda_Id", "Terminal_Id"}).Reads();
    t.Publish("GerarReImpressaoVenda", &TServicoImpressao::GerarReImpressaoVenda,
              {"Agencia", "Empresa", "Modelo", "Serie", "Bilhete", "Venda_Id", "Terminal_Id", Out("Layout"), "Tarifa",
               "pSubistituicao"}).Reads();
}

void TServicoImpressao::PublishECF(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::Impressao>();
    t.Publish("CarregarDadosImpressaoECF", &TServicoImpressao::CarregarDadosImpressaoECF,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("pDados"), "pVenda_Id"}).Reads();
    t.Publish("CarregarDadosPassagemECF", &TServicoImpressao::CarregarDadosPassagemECF,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("CarregarDadosCNPJCentralizadorAgencia", &TServicoImpressao::CarregarDadosCNPJCentralizadorAgencia,
              {"pEmpresa", "pAgencia"}).Reads();
    t.Publish("CarregarDadosProdutoImpressora", &TServicoImpressao::CarregarDadosProdutoImpressora, {"SeccionamentoPDV_Id"}).Reads();
    // One of the two writes in this part: by its rule text the call can register a terminal,
    // whatever the name suggests.
    t.Publish("CarregarProdutoImpressora", &TServicoImpressao::CarregarProdutoImpressora, {"Codigo", "Terminal"})
        .Writes(rule::Owner,
                "registers a terminal only at the principal's own agency (the agency code sent is "
                "checked)");
    t.Publish("ExcluirProdutoImpressora", &TServicoImpressao::ExcluirProdutoImpressora, {"Produto_Id", "SeccionamentoPDV_Id"})
        .Writes(rule::Owner,
                "the terminal must be registered at the principal's agency; one that cannot be found is "
                "refused");
}

void TServicoImpressao::PublishVenda(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // One text serves the three sale prints, so their rules cannot drift apart. It points to a
    // string literal, which stays valid for the whole run, however long the table keeps the
    // pointer.
    constexpr const char* kRegraImpressao =
        "a sale confirmed by its print (ALP -1) must be of the principal's agency; otherwise the "
        "print only gives each ticket its boarding number or credit once, a number taken being "
        "kept";
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::Impressao>();
    // State stands beside Owner for the three sale prints, while the other writes of this service
    // carry Owner alone. By the rule text, the outcome depends on what the ticket already has:
    // printing a ticket a second time keeps the boarding number it took the first time.
    t.Publish("ImprimirVendaPassagemFormaPagamentoRateio", &TServicoImpressao::ImprimirVendaPassagemFormaPagamentoRateio,
              {"Venda_Id", "ALP_Id", "Terminal_Id", Out("pDados"), Out("pPagamento"), "Layout", Out("pMsg")})
        .Writes(rule::Owner | rule::State, kRegraImpressao);
    t.Publish("ImprimirVendaPassagemTEF", &TServicoImpressao::ImprimirVendaPassagemTEF,
              {"Venda_Id", "ALP_Id", "Terminal_Id", Out("pDados"), Out("pPagamento"), "Layout", Out("pMsg")})
        .Writes(rule::Owner | rule::State, kRegraImpressao);
    t.Publish("ImprimirVendaPassagemTEF_v2", &TServicoImpressao::ImprimirVendaPassagemTEF_v2,
              {"Venda_Id", "ALP_Id", "Terminal_Id", Out("pDados"), Out("pPagamento"), "Layout", Out("pMsg")})
        .Writes(rule::Owner | rule::State, kRegraImpressao);
    t.Publish("ImprimirVoucherDeViagemDeTurismo", &TServicoImpressao::ImprimirVoucherDeViagemDeTurismo, {"Venda_Id"}).Reads();
    // Ownership applies twice, to the terminal sent and to the row that Id names, since an update
    // reaches its row by id alone.
    t.Publish("InserirAtualizarProdutoImpressora", &TServicoImpressao::InserirAtualizarProdutoImpressora,
              {"Id", "Produto_id", "SeccionamentoPDV_Id", "Impressora"})
        .Writes(rule::Owner,
                "the terminal, and the setting row rewritten by id, must be of the principal's agency; "
                "one that cannot be found is refused");
    t.Publish("VerificarDuplicacao", &TServicoImpressao::VerificarDuplicacao,
              {"Terminal", "Produto_Id", "Empresa", "Modelo", "Serie", "Impressora"}).Reads();
    t.Publish("TipoBilheteAcaoPromocional_Id", &TServicoImpressao::TipoBilheteAcaoPromocional_Id, {"pTipoBilhete"}).Reads();
    t.Publish("TipoBilheteAcaoPromocional_Codigo", &TServicoImpressao::TipoBilheteAcaoPromocional_Codigo, {"pId"}).Reads();
    t.Publish("TipoBilheteAcaoPromocional_TipoDescontoBPe", &TServicoImpressao::TipoBilheteAcaoPromocional_TipoDescontoBPe,
              {"pTipoBilhete"}).Reads();
    t.Publish("BPe_VerificarEReimprimir", &TServicoImpressao::BPe_VerificarEReimprimir,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("AVenda_Id"), "pRetransmitir"}).Reads();
}

// The lambdas hold this module by pointer, so the returned service must be used while the module
// is alive. Verificacoes() and ApoioGravacao() are called inside the lambdas, when a step runs and
// not while the service is being built, so a print that needs no such step does not ask for them.
TServicoImpressao TSMVendas::Impressao() {
    TServicoImpressao::TPassos passos;
    passos.VendaPorDataViagemVigencia = [this](TDateTime d) { return Verificacoes().VendaPorDataViagemVigencia(d); };
    passos.DataHoraSeccionamento = [this](int32_t a) { return ApoioGravacao().DataHoraSeccionamento(a); };
    passos.SeccionamentoId = [this](const std::string& c) { return ApoioGravacao().SeccionamentoId(c); };
    passos.Embarque = vendasganchos::EmbarqueImpressao();
    passos.GeradorLayout = vendasganchos::GeradorLayoutImpressao();
    // The write connection goes first, the read connection second. Both are dereferenced, so both
    // must exist even for a method published as a read. passos is moved because it is not used
    // again.
    return TServicoImpressao(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura(),
                             {SMPessoa()}, std::move(passos));
}
