// uSMVendasImpressaoPublicacao: TSMVendas's print methods as the clients see them (the
// method table of the printing topic and one-line forwards to TServicoImpressao) and the
// print service of the calling session, with the two print hooks of uVendasGanchos.h.
#include <string>
#include <utility>
#include <vector>

#include "host/uSMContainer.h"
#include "platform/rpc/Transfer.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"

// Registers the print, ECF and printer-setting methods of TSMVendas for remote calls and answers
// them by handing the work to a TServicoImpressao. The three publishing methods give the argument
// names, the outputs and the read or write mark of each entry. A call then reaches the forward of
// the same name, which asks Impressao() for a new service and passes its arguments on. Nothing is
// kept between calls here: the service gets the session's connections, four other modules and a
// set of steps through which it calls back into the sales module.
void TSMVendas::PublishImpressao(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    // The names in braces stand in the same order as the C++ parameters of the method, so a
    // parameter added, moved or removed there must change here as well.
    t.Publish("ImprimirReciboDesconto", &TSMVendas::ImprimirReciboDesconto, {"Venda_Id"}).Reads();
    t.Publish("TipoBilheteAcaoPromocional", &TSMVendas::TipoBilheteAcaoPromocional, {"pTipoBilhete"}).Reads();
    t.Publish("MensagemDeImpressaoAcaoPromocional", &TSMVendas::MensagemDeImpressaoAcaoPromocional, {"pTipoBilhete"}).Reads();
    t.Publish("FormasDePagamento", &TSMVendas::FormasDePagamento, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    // Out marks an argument that the method fills through a reference; here it is the layout in
    // the sixth place, between inputs. pTipoPagamento is a list of texts in this method, while
    // GerarLayoutImpressao takes a single text under the same name.
    t.Publish("GerarLayoutImpressao_NEW", &TSMVendas::GerarLayoutImpressao_NEW,
              {"Empresa", "Modelo", "Serie", "Bilhete", "Terminal_Id", Out("LayoutImpressao"), "pTipoPagamento", "pICMS",
               "pOutros", "bReimpressao"}).Reads();
    // Five results go back by reference in place of one layout object: Layout, Impressora and LPP
    // as texts, Altura and Largura as integers.
    t.Publish("GerarLayoutImpressao", &TSMVendas::GerarLayoutImpressao,
              {"Empresa", "Modelo", "Serie", "Bilhete", "Terminal_Id", Out("Layout"), Out("Impressora"), Out("LPP"),
               Out("Altura"), Out("Largura"), "pTipoPagamento", "pICMS", "pOutros"}).Reads();
    // The first ten arguments match GerarLayoutImpressao; the last is PessoaPasse_Id instead of
    // the three texts pTipoPagamento, pICMS and pOutros.
    t.Publish("GerarLayoutImpressaoPasse", &TSMVendas::GerarLayoutImpressaoPasse,
              {"Empresa", "Modelo", "Serie", "Bilhete", "Terminal_Id", Out("Layout"), Out("Impressora"), Out("LPP"),
               Out("Altura"), Out("Largura"), "PessoaPasse_Id"}).Reads();
    t.Publish("ImprimirPassagem_NEW", &TSMVendas::ImprimirPassagem_NEW, {"Venda_Id", "Terminal_Id"}).Reads();
    // All ten names stay in the list although the forward passes on only eight: this list is what
    // clients call with, so Agencia and pSubistituicao, spelled as here, keep their places.
    t.Publish("GerarReImpressaoVenda", &TSMVendas::GerarReImpressaoVenda,
              {"Agencia", "Empresa", "Modelo", "Serie", "Bilhete", "Venda_Id", "Terminal_Id", Out("Layout"), "Tarifa",
               "pSubistituicao"}).Reads();
}

void TSMVendas::PublishECF(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    t.Publish("CarregarDadosImpressaoECF", &TSMVendas::CarregarDadosImpressaoECF,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("pDados"), "pVenda_Id"}).Reads();
    t.Publish("CarregarDadosPassagemECF", &TSMVendas::CarregarDadosPassagemECF,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("CarregarDadosCNPJCentralizadorAgencia", &TSMVendas::CarregarDadosCNPJCentralizadorAgencia,
              {"pEmpresa", "pAgencia"}).Reads();
    t.Publish("CarregarDadosProdutoImpressora", &TSMVendas::CarregarDadosProdutoImpressora, {"SeccionamentoPDV_Id"}).Reads();
    // Declared as a write despite its name: according to its rule text the call may register the
    // terminal, so it cannot be treated as a plain load.
    t.Publish("CarregarProdutoImpressora", &TSMVendas::CarregarProdutoImpressora, {"Codigo", "Terminal"})
        .Writes(rule::Owner,
                "registers a terminal only at the principal's own agency (the agency code sent is "
                "checked)");
    t.Publish("ExcluirProdutoImpressora", &TSMVendas::ExcluirProdutoImpressora, {"Produto_Id", "SeccionamentoPDV_Id"})
        .Writes(rule::Owner,
                "the terminal must be registered at the principal's agency; one that cannot be found is "
                "refused");
}

// The three sale prints share one argument list and one rule text, and their forwards end in the
// same ImprimirVenda, so a change to that service method reaches all three entries.
void TSMVendas::PublishImpressaoVenda(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    // pDados, pPagamento and pMsg go back to the caller beside the bool result. Layout is declared
    // as an input, although the C++ parameter is a reference that can be written to.
    t.Publish("ImprimirVendaPassagemFormaPagamentoRateio", &TSMVendas::ImprimirVendaPassagemFormaPagamentoRateio,
              {"Venda_Id", "ALP_Id", "Terminal_Id", Out("pDados"), Out("pPagamento"), "Layout", Out("pMsg")})
        .Writes(rule::Owner,
                "a sale confirmed by its print (ALP -1) must be of the principal's agency; otherwise the "
                "print only gives each ticket its boarding number or credit once, a number taken being "
                "kept");
    t.Publish("ImprimirVendaPassagemTEF", &TSMVendas::ImprimirVendaPassagemTEF,
              {"Venda_Id", "ALP_Id", "Terminal_Id", Out("pDados"), Out("pPagamento"), "Layout", Out("pMsg")})
        .Writes(rule::Owner,
                "a sale confirmed by its print (ALP -1) must be of the principal's agency; otherwise the "
                "print only gives each ticket its boarding number or credit once, a number taken being "
                "kept");
    t.Publish("ImprimirVendaPassagemTEF_v2", &TSMVendas::ImprimirVendaPassagemTEF_v2,
              {"Venda_Id", "ALP_Id", "Terminal_Id", Out("pDados"), Out("pPagamento"), "Layout", Out("pMsg")})
        .Writes(rule::Owner,
                "a sale confirmed by its print (ALP -1) must be of the principal's agency; otherwise the "
                "print only gives each ticket its boarding number or credit once, a number taken being "
                "kept");
    t.Publish("ImprimirVoucherDeViagemDeTurismo", &TSMVendas::ImprimirVoucherDeViagemDeTurismo, {"Venda_Id"}).Reads();
    // The rule covers two things, the terminal sent and the row that Id names, because the two ids
    // arrive separately and need not belong together.
    t.Publish("InserirAtualizarProdutoImpressora", &TSMVendas::InserirAtualizarProdutoImpressora,
              {"Id", "Produto_id", "SeccionamentoPDV_Id", "Impressora"})
        .Writes(rule::Owner,
                "the terminal, and the setting row rewritten by id, must be of the principal's agency; "
                "one that cannot be found is refused");
    t.Publish("VerificarDuplicacao", &TSMVendas::VerificarDuplicacao,
              {"Terminal", "Produto_Id", "Empresa", "Modelo", "Serie", "Impressora"}).Reads();
    // Three lookups around the ticket type: from its text to an id, from an id to a code, and from
    // its text to TipoDescontoBPe.
    t.Publish("TipoBilheteAcaoPromocional_Id", &TSMVendas::TipoBilheteAcaoPromocional_Id, {"pTipoBilhete"}).Reads();
    t.Publish("TipoBilheteAcaoPromocional_Codigo", &TSMVendas::TipoBilheteAcaoPromocional_Codigo, {"pId"}).Reads();
    t.Publish("TipoBilheteAcaoPromocional_TipoDescontoBPe", &TSMVendas::TipoBilheteAcaoPromocional_TipoDescontoBPe,
              {"pTipoBilhete"}).Reads();
    t.Publish("BPe_VerificarEReimprimir", &TSMVendas::BPe_VerificarEReimprimir,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("AVenda_Id"), "pRetransmitir"}).Reads();
}

// Builds a new service for the call that asks for it. The steps capture this module by pointer, so
// the returned service must not outlive it; the forwards below use it as a temporary within one
// statement.
TServicoImpressao TSMVendas::Impressao() {
    TServicoImpressao::TPassos passos;
    // These steps let the service call back into the sales module without being handed the module
    // itself. They run only when the service invokes them, not while it is being built.
    passos.VendaPorDataViagemVigencia = [this](TDateTime d) { return VendaPorDataViagemVigencia(d); };
    passos.DataHoraSeccionamento = [this](int32_t a) { return DataHoraSeccionamento(a); };
    passos.SeccionamentoId = [this](const std::string& c) { return SeccionamentoId(c); };
    passos.Embarque = vendasganchos::EmbarqueImpressao();
    passos.GeradorLayout = vendasganchos::GeradorLayoutImpressao();
    // The write connection goes first and the read connection second. Both are dereferenced here,
    // so the session needs both even when the method called only reads, and the four modules are
    // likewise obtained on each call.
    return TServicoImpressao(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura(),
                             {SMEvento(), SMDesconto(), SMTarifa(), SMPessoa()}, std::move(passos));
}

// ---- Forwards ----

std::string TSMVendas::FormasDePagamento(const std::string& pEmpresa, const std::string& pModelo,
                                         const std::string& pSerie, const std::string& pBilhete) {
    // The temporary service lives until the end of this statement. The text is returned by value,
    // so the result stays valid after the service is gone.
    return Impressao().FormasDePagamento(pEmpresa, pModelo, pSerie, pBilhete);
}
platform::Variant TSMVendas::ImprimirReciboDesconto(int32_t Venda_Id) {
    return Impressao().ImprimirReciboDesconto(Venda_Id);
}
bool TSMVendas::TipoBilheteAcaoPromocional(const std::string& pTipoBilhete) {
    return Impressao().TipoBilheteAcaoPromocional(pTipoBilhete);
}
std::string TSMVendas::MensagemDeImpressaoAcaoPromocional(const std::string& pTipoBilhete) {
    return Impressao().MensagemDeImpressaoAcaoPromocional(pTipoBilhete);
}
void TSMVendas::GerarLayoutImpressao_NEW(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie, const std::string& Bilhete, int32_t Terminal_Id,
                                         std::unique_ptr<TLayout>& LayoutImpressao,
                                         const std::vector<std::string>& pTipoPagamento, const std::string& pICMS,
                                         const std::string& pOutros, bool bReimpressao) {
    // LayoutImpressao is the caller's own unique_ptr passed by reference: a layout the service
    // puts there belongs to the caller and outlives the temporary service.
    Impressao().GerarLayoutImpressao_NEW(Empresa, Modelo, Serie, Bilhete, Terminal_Id, LayoutImpressao,
                                         pTipoPagamento, pICMS, pOutros, bReimpressao);
}
void TSMVendas::GerarLayoutImpressao(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                     const std::string& Bilhete, int32_t Terminal_Id, std::string& Layout,
                                     std::string& Impressora, std::string& LPP, int32_t& Altura, int32_t& Largura,
                                     const std::string& pTipoPagamento, const std::string& pICMS,
                                     const std::string& pOutros) {
    // Nothing is returned, so the five references are the only results; what they hold after a
    // failed call is up to the service.
    Impressao().GerarLayoutImpressao(Empresa, Modelo, Serie, Bilhete, Terminal_Id, Layout, Impressora, LPP, Altura,
                                     Largura, pTipoPagamento, pICMS, pOutros);
}
void TSMVendas::GerarLayoutImpressaoPasse(const std::string& Empresa, const std::string& Modelo,
                                          const std::string& Serie, const std::string& Bilhete, int32_t Terminal_Id,
                                          std::string& Layout, std::string& Impressora, std::string& LPP,
                                          int32_t& Altura, int32_t& Largura, int32_t PessoaPasse_Id) {
    Impressao().GerarLayoutImpressaoPasse(Empresa, Modelo, Serie, Bilhete, Terminal_Id, Layout, Impressora, LPP,
                                          Altura, Largura, PessoaPasse_Id);
}
platform::Variant TSMVendas::ImprimirPassagem_NEW(int32_t Venda_Id, int32_t Terminal_Id) {
    return Impressao().ImprimirPassagem_NEW(Venda_Id, Terminal_Id);
}
// Agencia and pSubistituicao are accepted but not passed on, and their names are commented out to
// avoid unused-parameter warnings. Two calls that differ only in Agencia ask the service for the
// same reprint.
bool TSMVendas::GerarReImpressaoVenda(const std::string& /*Agencia*/, const std::string& Empresa,
                                      const std::string& Modelo, const std::string& Serie, const std::string& Bilhete,
                                      int32_t Venda_Id, int32_t Terminal_Id, std::unique_ptr<TLayout>& Layout,
                                      double Tarifa, bool /*pSubistituicao*/) {
    return Impressao().GerarReImpressaoVenda(Empresa, Modelo, Serie, Bilhete, Venda_Id, Terminal_Id, Layout, Tarifa);
}

bool TSMVendas::CarregarDadosImpressaoECF(const std::string& pEmpresa, const std::string& pModelo,
                                          const std::string& pSerie, const std::string& pBilhete, Variant& pDados,
                                          int32_t pVenda_Id) {
    return Impressao().CarregarDadosImpressaoECF(pEmpresa, pModelo, pSerie, pBilhete, pDados, pVenda_Id);
}
platform::Variant TSMVendas::CarregarDadosPassagemECF(const std::string& pEmpresa, const std::string& pModelo,
                                                      const std::string& pSerie, const std::string& pBilhete) {
    return Impressao().CarregarDadosPassagemECF(pEmpresa, pModelo, pSerie, pBilhete);
}
platform::Variant TSMVendas::CarregarDadosCNPJCentralizadorAgencia(const std::string& pEmpresa,
                                                                   const std::string& pAgencia) {
    return Impressao().CarregarDadosCNPJCentralizadorAgencia(pEmpresa, pAgencia);
}
platform::Variant TSMVendas::CarregarDadosProdutoImpressora(int32_t SeccionamentoPDV_Id) {
    return Impressao().CarregarDadosProdutoImpressora(SeccionamentoPDV_Id);
}
platform::Variant TSMVendas::CarregarProdutoImpressora(const std::string& Codigo, const std::string& Terminal) {
    return Impressao().CarregarProdutoImpressora(Codigo, Terminal);
}
void TSMVendas::ExcluirProdutoImpressora(int32_t Produto_Id, int32_t SeccionamentoPDV_Id) {
    // Produto_Id comes before the terminal here, while VerificarDuplicacao takes Terminal first;
    // both are int32_t, so swapped arguments would compile unnoticed.
    Impressao().ExcluirProdutoImpressora(Produto_Id, SeccionamentoPDV_Id);
}
// Unlike the other forwards, this one has no entry in the three tables above.
int32_t TSMVendas::ECFItemId(const std::string& Serial, const std::string& Agencia_Codigo) {
    return Impressao().ECFItemId(Serial, Agencia_Codigo);
}

// The three sale prints differ only in the TVersaoImpressao constant they put in front; ids,
// references and layout go through unchanged. An ALP_Id of -1 is therefore not treated here but
// reaches ImprimirVenda as it came.
bool TSMVendas::ImprimirVendaPassagemFormaPagamentoRateio(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id,
                                                          Variant& pDados, Variant& pPagamento,
                                                          boost::json::array& Layout, std::string& pMsg) {
    return Impressao().ImprimirVenda(TServicoImpressao::TVersaoImpressao::Rateio, Venda_Id, ALP_Id, Terminal_Id,
                                     pDados, pPagamento, Layout, pMsg);
}
bool TSMVendas::ImprimirVendaPassagemTEF(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id, Variant& pDados,
                                         Variant& pPagamento, boost::json::array& Layout, std::string& pMsg) {
    return Impressao().ImprimirVenda(TServicoImpressao::TVersaoImpressao::TEF, Venda_Id, ALP_Id, Terminal_Id, pDados,
                                     pPagamento, Layout, pMsg);
}
// TEF and TEF_v2 take identical arguments, so passing the wrong constant would still compile and
// the client would get the other version's print.
bool TSMVendas::ImprimirVendaPassagemTEF_v2(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id, Variant& pDados,
                                            Variant& pPagamento, boost::json::array& Layout, std::string& pMsg) {
    return Impressao().ImprimirVenda(TServicoImpressao::TVersaoImpressao::TEF_v2, Venda_Id, ALP_Id, Terminal_Id,
                                     pDados, pPagamento, Layout, pMsg);
}
platform::Variant TSMVendas::ImprimirVoucherDeViagemDeTurismo(int32_t Venda_Id) {
    return Impressao().ImprimirVoucherDeViagemDeTurismo(Venda_Id);
}
bool TSMVendas::InserirAtualizarProdutoImpressora(int32_t Id, int32_t Produto_id, int32_t SeccionamentoPDV_Id,
                                                  const std::string& Impressora) {
    // Id is handed on as received, with no test of its value here; telling an insert from an
    // update is left to the service.
    return Impressao().InserirAtualizarProdutoImpressora(Id, Produto_id, SeccionamentoPDV_Id, Impressora);
}
bool TSMVendas::VerificarDuplicacao(int32_t Terminal, int32_t Produto_Id, const std::string& Empresa,
                                    const std::string& Modelo, const std::string& Serie,
                                    const std::string& Impressora) {
    return Impressao().VerificarDuplicacao(Terminal, Produto_Id, Empresa, Modelo, Serie, Impressora);
}
int32_t TSMVendas::TipoBilheteAcaoPromocional_Id(const std::string& pTipoBilhete) {
    return Impressao().TipoBilheteAcaoPromocional_Id(pTipoBilhete);
}
std::string TSMVendas::TipoBilheteAcaoPromocional_Codigo(int32_t pId) {
    return Impressao().TipoBilheteAcaoPromocional_Codigo(pId);
}
std::string TSMVendas::TipoBilheteAcaoPromocional_TipoDescontoBPe(const std::string& pTipoBilhete) {
    return Impressao().TipoBilheteAcaoPromocional_TipoDescontoBPe(pTipoBilhete);
}
bool TSMVendas::BPe_VerificarEReimprimir(const std::string& pEmpresa, const std::string& pModelo,
                                         const std::string& pSerie, const std::string& pBilhete, int32_t& AVenda_Id,
                                         bool pRetransmitir) {
    // AVenda_Id is a plain int32_t reference, so the caller's variable keeps its earlier value if
    // the service leaves it alone; give it a known value before the call.
    return Impressao().BPe_VerificarEReimprimir(pEmpresa, pModelo, pSerie, pBilhete, AVenda_Id, pRetransmitir);
}
