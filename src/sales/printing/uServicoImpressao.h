// uServicoImpressao: `TServicoImpressao`, what the sales module prints (printing/), behind
// TSMVendas's print methods: the payment-forms line and the discount receipt
// (uServicoImpressaoRecibo), the ticket layouts (uLayoutTicket), the print data of a sale's
// forms and a ticket's reprint (uImpressaoPassagem), the print data of a sale in three
// versions with their look-ups (uServicoImpressaoVenda, uServicoImpressaoConsultas) and
// the fiscal-printer print data (uServicoImpressaoECF).
//
// Connections: it reads on the write connection it is given (a print follows the sale just
// written, which a replica may not hold yet); the printers of a terminal and the company
// heading are read on the read connection. Transactions: the print data of a sale opens its
// own (a savepoint inside a caller's) for the stock boarding-ticket link and the boarding
// steps, after confirming a sale alone when asked (ALP_Id -1); the printer assignments are
// single statements that join whatever transaction the connection holds; everything else
// only reads.
//
// One instance serves one session: it holds that session's connections and companion
// modules (made for one call by the sales module's accessor Impressao) and is never shared
// between threads. Its methods are published on the sales module by PublishImpressao,
// PublishECF and PublishVenda (uServicoImpressao.cpp), each in its place in the module's
// method table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/uVendasGanchos.h"

class TSMPessoa;
class TLayout;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoImpressao {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // The companion module of the session the prints ask (employees). The discount rules,
    // line and vehicle facts and taxes come from the pricing services on the print's own
    // connections (Precificacao).
    struct TCompanheiros {
        TSMPessoa* Pessoa = nullptr;
    };
    // The electronic-boarding steps the sale print data asks for (the hook of
    // uVendasGanchos.h); all empty means the boarding-code module's own.
    using TEmbarque = vendasganchos::TEmbarqueImpressao;
    // Steps of other sales topics a print asks, handed in by the face.
    struct TPassos {
        // Whether a sale-by-travel-date rule is in force on the travel day.
        std::function<bool(TDateTime)> VendaPorDataViagemVigencia;
        // The agency's local date and time, and an agency's id by its code.
        std::function<TDateTime(int32_t)> DataHoraSeccionamento;
        std::function<int32_t(const std::string&)> SeccionamentoId;
        // The layout builder of a system-printed form in the sale print data, answering
        // the marshalled TLayout (JSON null for none); empty: GerarLayoutImpressao_NEW.
        std::function<boost::json::value(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie, const std::string& Bilhete, int32_t Terminal_Id,
                                         const std::vector<std::string>& pTipoPagamento, const std::string& pICMS,
                                         const std::string& pOutros, bool bReimpressao)>
            GeradorLayout;
        TEmbarque Embarque;
    };

    TServicoImpressao(platform::Connection& Gravacao, platform::Connection& Leitura, TCompanheiros Companheiros,
                      TPassos Passos);

    // The print methods of the sales module, published as its members: the payment text,
    // receipt, promotional types, layouts and reprint; the fiscal-printer data; the print
    // data of a sale and its look-ups.
    static void PublishImpressao(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishECF(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishVenda(platform::rpc::MethodTable<TSMVendas>& t);

    // ---- Payment text, receipt, promotional types (uServicoImpressaoRecibo) ----
    // The payment plans of the ticket's sale as one line for the printed form: "Dinheiro",
    // "Cartão crédito <n>x ", "Cartão débito", "PIX" joined by " | " (another plan adds
    // nothing between its separators); a ticket of type "15" always prints
    // kPagamentoWebTelevenda; a ticket found nowhere gives "".
    std::string FormasDePagamento(const std::string& pEmpresa, const std::string& pModelo,
                                  const std::string& pSerie, const std::string& pBilhete);
    // The plan names of one sale, as FormasDePagamento joins them.
    std::string TextoPlanosPagamento(int32_t Venda_Id);
    static constexpr const char* kPagamentoWebTelevenda = "CARTÃO DE CRÉDITO WEB/TELEVENDA";
    // One row per discount item of each ticket of the sale, with the customer, agency,
    // seller and the receipt's place and date in words. A sale with BP-e tickets lists
    // only those; else its fiscal-printer tickets; else its pre-printed forms (whose
    // discount items must carry model and series exactly). A seller without employee row
    // gives no rows.
    Variant ImprimirReciboDesconto(int32_t Venda_Id);
    // Whether the ticket type has a confirmed promotional sale rule (`VendaBilhete`), and
    // the message its newest confirmed rule asks to print on the ticket ("" when none).
    bool TipoBilheteAcaoPromocional(const std::string& pTipoBilhete);
    std::string MensagemDeImpressaoAcaoPromocional(const std::string& pTipoBilhete);

    // ---- Layouts (uLayoutTicket) ----
    // The print layout of one ticket on its pre-printed form: one item per printed field,
    // the printer of the terminal and the form's page. pTipoPagamento holds the payment
    // lines (line 0 prints in `TipoPagamento`, 1 to 3 in `TipoPagamento1` to
    // `TipoPagamento3`); pICMS and pOutros are "rate;value;" texts or empty. Never raises:
    // a form or ticket not found, or any other failure before the fields, leaves
    // LayoutImpressao empty (null) and writes one service-log line; a failing field loses
    // that item only.
    void GerarLayoutImpressao_NEW(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                  const std::string& Bilhete, int32_t Terminal_Id,
                                  std::unique_ptr<TLayout>& LayoutImpressao,
                                  const std::vector<std::string>& pTipoPagamento, const std::string& pICMS,
                                  const std::string& pOutros, bool bReimpressao);
    // The older layout as one text of records "text_line_column_prefix_suffix_size_bold_
    // italic_underline@" (flags "True"/"False"), with the printer, lines per page and page
    // size apart. Raises "Formulário não disponivel para esse modelo e série.", "Bilhete
    // não encontrado." and "Impressora não cadastrada ou indisponível.".
    void GerarLayoutImpressao(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, int32_t Terminal_Id, std::string& Layout,
                              std::string& Impressora, std::string& LPP, int32_t& Altura, int32_t& Largura,
                              const std::string& pTipoPagamento, const std::string& pICMS,
                              const std::string& pOutros);
    // The text layout of a ticket issued under a free pass, with the pass number (`Passe`)
    // and its end of validity (`VencimentoPasse`); the printer configured last wins. Any
    // failure, a field of an unknown name included, is raised.
    void GerarLayoutImpressaoPasse(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                   const std::string& Bilhete, int32_t Terminal_Id, std::string& Layout,
                                   std::string& Impressora, std::string& LPP, int32_t& Altura, int32_t& Largura,
                                   int32_t PessoaPasse_Id);

    // ---- Forms of a sale and reprint (uImpressaoPassagem) ----
    // The print data of a sale's pre-printed forms, one packet row per form; a
    // system-printed form carries its text layout.
    Variant ImprimirPassagem_NEW(int32_t Venda_Id, int32_t Terminal_Id);
    // The layout of one ticket of a confirmed sale for a reprint; raises "Venda não
    // confirmada!"; true with no layout when the ticket is not found. Agencia and
    // pSubistituicao are not read.
    bool GerarReImpressaoVenda(const std::string& Agencia, const std::string& Empresa, const std::string& Modelo,
                               const std::string& Serie, const std::string& Bilhete, int32_t Venda_Id,
                               int32_t Terminal_Id, std::unique_ptr<TLayout>& Layout, double Tarifa,
                               bool pSubistituicao);
    // The payment plans of a sale, as the payments module answers them (a data packet
    // with at least TipoPagamento, Comprovante1Via and Comprovante2Via).
    static Variant RetornarFormasDePagamento(int32_t Venda_Id);

    // ---- Print data of a sale (uServicoImpressaoVenda, uServicoImpressaoConsultas) ----
    // One ticket row per ticket of every item kind (printed forms, BP-e, fiscal printer,
    // other companies, in that order), the payment rows and the layouts of the forms the
    // server prints. False with pMsg "Venda não confirmada!" CR LF "não é possível
    // imprimir as passagens!" and empty packets when the sale is not confirmed; ALP_Id -1
    // confirms it first (committed alone; on TCP only a sale of the principal's agency).
    // A round lost to another session's lock is run again; any other failure rolls
    // everything back and raises "Erro ao imprimir venda: " + the reason. The three
    // versions differ in their BP-e procedure, field list, boarding rule, payment rule,
    // tax rounding and DAV link.
    enum class TVersaoImpressao { Rateio, TEF, TEF_v2 };
    bool ImprimirVenda(TVersaoImpressao Versao, int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id,
                       Variant& pDados, Variant& pPagamento, boost::json::array& Layout, std::string& pMsg);
    // The three versions as published.
    bool ImprimirVendaPassagemFormaPagamentoRateio(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id,
                                                   Variant& pDados, Variant& pPagamento, boost::json::array& Layout,
                                                   std::string& pMsg) {
        return ImprimirVenda(TVersaoImpressao::Rateio, Venda_Id, ALP_Id, Terminal_Id, pDados, pPagamento, Layout,
                             pMsg);
    }
    bool ImprimirVendaPassagemTEF(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id, Variant& pDados,
                                  Variant& pPagamento, boost::json::array& Layout, std::string& pMsg) {
        return ImprimirVenda(TVersaoImpressao::TEF, Venda_Id, ALP_Id, Terminal_Id, pDados, pPagamento, Layout, pMsg);
    }
    bool ImprimirVendaPassagemTEF_v2(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id, Variant& pDados,
                                     Variant& pPagamento, boost::json::array& Layout, std::string& pMsg) {
        return ImprimirVenda(TVersaoImpressao::TEF_v2, Venda_Id, ALP_Id, Terminal_Id, pDados, pPagamento, Layout,
                             pMsg);
    }
    // The stock boarding-ticket number of a BP-e ticket: the one already linked to it, else
    // the lowest free one, taken under the database's row lock and linked in the caller's
    // transaction; 0 when the stock is empty.
    int32_t NumeroTicketEmbarqueEstoque(int32_t Passagem_Id);
    // The tourism voucher of a sale's other-company tickets, one row per ticket.
    Variant ImprimirVoucherDeViagemDeTurismo(int32_t Venda_Id);
    // Id 0 inserts a printer assignment, any other id updates that row; database errors raise.
    bool InserirAtualizarProdutoImpressora(int32_t Id, int32_t Produto_id, int32_t SeccionamentoPDV_Id,
                                           const std::string& Impressora);
    // False when the terminal already assigns exactly that printer to that product among
    // the products of that company, form model and series.
    bool VerificarDuplicacao(int32_t Terminal, int32_t Produto_Id, const std::string& Empresa,
                             const std::string& Modelo, const std::string& Serie, const std::string& Impressora);
    int32_t TipoBilheteAcaoPromocional_Id(const std::string& pTipoBilhete);
    std::string TipoBilheteAcaoPromocional_Codigo(int32_t pId);
    std::string TipoBilheteAcaoPromocional_TipoDescontoBPe(const std::string& pTipoBilhete);
    // Whether the ticket's BP-e may be printed again without a new issue (a voucher, a
    // retransmission, an issued or contingency BP-e), with its sale.
    bool BPe_VerificarEReimprimir(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                  const std::string& pBilhete, int32_t& AVenda_Id, bool pRetransmitir);

    // ---- Fiscal printer (uServicoImpressaoECF) ----
    // The print record of a ticket (key zero- and blank-filled here) as one row of fixed
    // fields; an unknown ticket gives an empty packet and true. A paid ticket's payment
    // text and receipt come from the payments module: its receipts and value are the last
    // plan's; a free ticket reads "GRATUITO - VENDA PROIBIDA".
    bool CarregarDadosImpressaoECF(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                   const std::string& pBilhete, Variant& pDados, int32_t pVenda_Id);
    Variant CarregarDadosPassagemECF(const std::string& pEmpresa, const std::string& pModelo,
                                     const std::string& pSerie, const std::string& pBilhete);
    Variant CarregarDadosCNPJCentralizadorAgencia(const std::string& pEmpresa, const std::string& pAgencia);
    Variant CarregarDadosProdutoImpressora(int32_t SeccionamentoPDV_Id);
    // The terminal row of the agency, created when missing and then read back on the write
    // connection.
    Variant CarregarProdutoImpressora(const std::string& Codigo, const std::string& Terminal);
    void ExcluirProdutoImpressora(int32_t Produto_Id, int32_t SeccionamentoPDV_Id);
    // The agency's fiscal printer of that serial number; 0 when none.
    int32_t ECFItemId(const std::string& Serial, const std::string& Agencia_Codigo);
    // "Dinheiro", "Cartão crédito <n>x ", "Cartão débito", "PIX" joined by " | ", with the
    // last plan's receipts and value.
    std::string TextoPagamentoECF(int32_t Venda_Id, std::string& TEF1Via, std::string& TEF2Via,
                                  double& Acerto_Valor);

    // What the print engines of this topic share.
    platform::Connection* Gravacao() const { return &gravacao_; }
    platform::Connection* Leitura() const { return &leitura_; }
    TServicosPrecificacao Precificacao() const { return TServicosPrecificacao(gravacao_, leitura_); }
    TSMPessoa* SMPessoa() const { return companheiros_.Pessoa; }
    bool VendaPorDataViagemVigencia(TDateTime DataViagem) const { return passos_.VendaPorDataViagemVigencia(DataViagem); }
    TDateTime DataHoraSeccionamento(int32_t Agencia) const { return passos_.DataHoraSeccionamento(Agencia); }
    int32_t SeccionamentoId(const std::string& Codigo) const { return passos_.SeccionamentoId(Codigo); }
    const TPassos& Passos() const { return passos_; }

private:
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
    TCompanheiros companheiros_;
    TPassos passos_;
};
