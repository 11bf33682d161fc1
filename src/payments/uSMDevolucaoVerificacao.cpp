// uSMDevolucaoVerificacao: the refund module's publication and its checks: whether a
// ticket may be refunded and for how much, the re-checks of a saved refund's tickets, the
// round-trip pairs, the permission and the fine. See the header.
//
// A check opens the tickets asked for, reads each row once (TPassagemVerificada), runs it
// through the refusals, works out its money and customer over one TVerificacaoDevolucao, and
// writes one answer row (TRespostaVerificacao) for it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uGancho.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uDevolucaoLinhas.h"
#include "payments/uDevolucaoPagamentos.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/uVendasConexoes.h"
#include "sales/contracts/uServicoContratos.h"
#include "host/uDadosReferencia.h"

namespace dv_verificacao {

using platform::Currency;
using platform::FieldType;

// The ticket's sale: through its pre-printed form's plain sale item, else its BP-e,
// fiscal-printer or third-party sale item.
constexpr const char* kVendaDaPassagem =
    "COALESCE((SELECT VI.Venda_Id FROM VendaItem AS VI WHERE VI.MSGPA50_Id = P.Id ORDER BY VI.Id LIMIT 1), "
    "(SELECT VB.Venda_Id FROM VendaItemBPe AS VB WHERE VB.MSGPA50_Id = P.Id ORDER BY VB.Id LIMIT 1), "
    "(SELECT VE.Venda_Id FROM VendaItemECF AS VE WHERE VE.MSGPA50_Id = P.Id ORDER BY VE.Id LIMIT 1), "
    "(SELECT VT.Venda_Id FROM VendaItemTerceiro AS VT WHERE VT.MSGPA50_Id = P.Id ORDER BY VT.Id LIMIT 1), 0)";

// Needs the ticket aliased as P. The discount rows are matched by company, trimmed model, trimmed
// series and number rather than by ticket id, and a ticket without discounts gives 0, so the
// totals it is subtracted from do not become NULL.
constexpr const char* kDescontos =
    "IFNULL((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
    "AND D.Modelo = TRIM(P.Modelo) AND D.Serie = TRIM(P.Serie) AND D.Bilhete = P.Bilhete), 0)";

// Short names for SQL text kept in devolucao. This one is the tail of a subquery, written after
// "SELECT PI.<column> ", so it supplies the FROM and the alias PI for the ticket P.
constexpr const char* kFormulario = devolucao::kFormularioDaPassagem;
// A condition on the ticket P, used as a value by the check and inside an IF and a WHERE by
// PassagensDaDevolucao.
constexpr const char* kFaturada = devolucao::kPassagemFaturada;

// Puts the given words in the middle of one sentence and adds the full stop: "faturada" becomes "A
// passagem informada está faturada." Longer texts with line breaks are passed too, so they should
// not end in a full stop of their own.
std::string SituacaoDv(const std::string& s) { return "A passagem informada está " + s + "."; }

// The web total of a ticket: issued from a confirmed ALP of the web portals (its ALP
// ticket's amounts, with their additional values when asked), sold by the web platform, or
// an internet ticket of a confirmed sale; false when it is none of those.
bool TotalWeb(platform::Connection& c, int32_t Passagem_Id, Currency& total, bool comAdicionais) {
    platform::Query q(&c);
    // The extras are added only when comAdicionais is set. A portal ticket with fare 100, boarding
    // tax 5, insurance 2, intermediation 3 and extras of 10 totals 120 with them and 110 without.
    q.SetSQL(std::string("SELECT IFNULL(AP.Tarifa, 0) + IFNULL(AP.TaxaEmbarque, 0) + IFNULL(AP.Seguro, 0) "
                         "  + IFNULL(AP.IntermediacaoValor, 0) ") +
             (comAdicionais ? "+ IFNULL((SELECT SUM(AD.Valor) FROM AlpPassagemAdicional AS AD "
                              "    WHERE AD.ALPPassagem_Id = AP.Id), 0) "
                            : "") +
             "AS Total FROM ALPPassagemEmitida AS AE JOIN ALPPassagem AS AP ON AP.Id = AE.ALPPassagem_Id "
             "JOIN ALP ON ALP.Id = AP.ALP_Id AND ALP.Confirmada = 1 AND ALP.Emissor = 'Portais' "
             "WHERE AE.MSGPA50_Id = :Id ORDER BY AE.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    // An ALP ticket is answered here and the second query never runs, so a ticket that meets both
    // descriptions takes its ALP amounts.
    if (!q.Eof()) {
        total = devolucao::MoedaDe(q.Fields(0));
        return true;
    }
    // Here the amounts come from the issued ticket itself, toll and ferry included, and
    // comAdicionais makes no difference. The sale has to be confirmed and linked through a BP-e
    // item, so an internet ticket sold by another kind of item does not count as web.
    q.SetSQL("SELECT IFNULL(P.Tarifa, 0) + IFNULL(P.TaxaEmb, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) "
             "  + IFNULL(P.Balsa, 0) + IFNULL((SELECT C.IntermediacaoValor FROM DaROD.MSGPA50Complemento AS C "
             "    WHERE C.MSGPA50_Id = P.Id ORDER BY C.Id LIMIT 1), 0) AS Total "
             "FROM DaROD.MSGPA50 AS P JOIN VendaItemBPe AS VB ON VB.MSGPA50_Id = P.Id "
             "JOIN Venda ON Venda.Id = VB.Venda_Id AND Venda.Confirmada = 1 "
             "WHERE P.Id = :Id AND (Venda.Sistema = 'portais' OR P.TipoBilh = '15') LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    // total is not written on this path, so the caller's value stays and must not be read without
    // checking the result.
    if (q.Eof()) return false;
    total = devolucao::MoedaDe(q.Fields(0));
    return true;
}

// Appends one column definition; size matters for the text columns and stays 0 for the others.
void CampoDv(std::vector<platform::PacketField>& f, const char* n, FieldType t, int size = 0) {
    platform::PacketField p;
    p.Name = n;
    p.Type = t;
    p.Size = size;
    f.push_back(p);
}

// Defines the columns of the check's answer for both members. The text sizes here are repeated as
// cut lengths in EscreverRespostaVerificacao, so a width has to be changed in both places. The V1
// answer differs in the width of NomePass, 70 instead of 100, and in three more columns at the
// end.
std::vector<platform::PacketField> CamposResultado(bool v1) {
    std::vector<platform::PacketField> f;
    auto campo = [&](const char* n, FieldType t, int size = 0) { CampoDv(f, n, t, size); };
    campo("Passagem_Id", FieldType::Integer);
    campo("Passagem_Empresa", FieldType::String, 5);
    campo("Passagem_Modelo", FieldType::String, 10);
    campo("Passagem_Serie", FieldType::String, 5);
    campo("Passagem_Bilhete", FieldType::String, 10);
    campo("Empresa_CodigoNome", FieldType::String, 70);
    campo("AgenciaEmitente_CodigoNome", FieldType::String, 70);
    campo("TipoBilhete_Codigo", FieldType::String, 2);
    campo("TipoBilhete_CodigoDescricao", FieldType::String, 30);
    campo("Linha_CodigoDescricao", FieldType::String, 70);
    campo("Sentido", FieldType::String, 5);
    campo("DataVenda", FieldType::DateTime);
    campo("DataSaida", FieldType::DateTime);
    campo("HoraSaida", FieldType::DateTime);
    campo("Categoria", FieldType::String, 2);
    campo("NomePass", FieldType::String, v1 ? 70 : 100);
    campo("NumDoc", FieldType::String, 30);
    campo("DataViagem", FieldType::DateTime);
    campo("HoraViagem", FieldType::DateTime);
    campo("Poltrona", FieldType::String, 2);
    campo("Origem_CodigoNome", FieldType::String, 70);
    campo("Destino_CodigoNome", FieldType::String, 70);
    campo("Embarque_CodigoNome", FieldType::String, 70);
    campo("Desembarque_CodigoNome", FieldType::String, 70);
    // A column name added to this list also needs its line in EscreverRespostaVerificacao, which
    // fills the columns by name.
    for (const char* n : {"Tarifa", "Seguro", "Pedagio", "Outros", "TaxaEmbarque", "Intermediacao", "TaxaServicoValor",
                          "Descontos", "TotalPago", "Multa", "TotalCashback", "TotalDevolver", "DevolverViaAgencia",
                          "DevolverViaFatura"})
        campo(n, FieldType::Currency);
    for (const char* n : {"TemPagtoCartaoCredito", "TemPagtoCupomDesconto", "ALP_Id", "Venda_Id", "VendaTrecho_Id",
                          "VendaPagamento_VendaId", "PassagemVinculada_Id", "Contrato_Id", "Credito", "Cliente_Id"})
        campo(n, FieldType::Integer);
    campo("Cliente_Nome", FieldType::String, 70);
    campo("Cliente_NumDocto", FieldType::String, 30);
    campo("Cliente_Telefone", FieldType::String, 30);
    campo("VoucherSeguroViagem_Id", FieldType::Integer);
    campo("JaRemarcada", FieldType::Integer);
    campo("VoucherSeguroViagem_Valor", FieldType::Currency);
    campo("QtdItens", FieldType::Integer);
    // Appended last, so the columns shared by the two members keep the same positions in both
    // answers.
    if (v1) {
        campo("Pessoa_Id", FieldType::Integer);
        campo("Passageiro_Id", FieldType::Integer);
        campo("CodAgExt", FieldType::String, 5);
    }
    return f;
}

std::string CortarTexto(const std::string& s, int n) { return LeftChars(s, n); }

}  // namespace dv_verificacao
using namespace dv_verificacao;

// ---- publication, hook ----

namespace dv_verificacao {
// One holder shared by the whole process, not by a service object: what DefinirCancelamentoBPe
// stores is what later calls of CancelamentoBPe get, whichever object they serve.
TGancho<TSMDevolucao::TCancelarBPe> gCancelamentoBPe;
}  // namespace dv_verificacao
using namespace dv_verificacao;

// Takes the function by value and moves it into the holder, replacing the one set before.
void TSMDevolucao::DefinirCancelamentoBPe(TCancelarBPe f) { gCancelamentoBPe.Definir(std::move(f)); }
TSMDevolucao::TCancelarBPe TSMDevolucao::CancelamentoBPe() { return gCancelamentoBPe.Obter(); }

// Binds each remote name to its method and declares whether it reads or writes. The parameter
// names are listed in the order of the method's own parameters, and Out marks values that go back
// to the caller. For a writing method the flags name the kinds of check it makes and the text
// spells them out, so a change to a method's checks has to be reflected here.
void TSMDevolucao::Publish(platform::rpc::MethodTable<TSMDevolucao>& t) {
    namespace rule = platform::rpc::rule;
    // Shared by the V2, V3 and V4 confirmations, so an edit changes the declared rule of all
    // three. ConfirmarDevolucaoPassagem confirms an already saved request and has a text of its
    // own.
    constexpr const char* kRegraDevolucao =
        "the session object and the refund's issuing agency are the principal's: a refund is made "
        "at the agency that pays it, for a ticket of any agency; only a valid ticket is refunded, "
        "once, for no more than its payments still hold; where agents keep cash sessions, one paid "
        "at the counter now needs the agent's open cash";
    using platform::rpc::Out;
    t.Publish("VerificarPassagemV1", &TSMDevolucao::VerificarPassagemV1,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("TemPagtoCartaoCredito"), Out("TemPagtoCupomDesconto"),
               "CobrarMulta", "DevolverTaxaEmbarque", "DevolverViaAgencia", "DevolverViaFatura", "TotalEmCashback",
               "pSessao", "cdsCashback", "ePermitirGerarDevolucao"}).Reads();
    t.Publish("VerificarPassagem", &TSMDevolucao::VerificarPassagem,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("TemPagtoCartaoCredito"), Out("TemPagtoCupomDesconto"),
               "CobrarMulta", "DevolverTaxaEmbarque", "DevolverViaAgencia", "DevolverViaFatura", "TotalEmCashback",
               "pSessao", "cdsCashback"}).Reads();
    t.Publish("VerificarPassagens", &TSMDevolucao::VerificarPassagens, {"pDevolucao_Id"}).Reads();
    t.Publish("VerificarPassagensMarcadas", &TSMDevolucao::VerificarPassagensMarcadas, {"pDevolucao_Id"}).Reads();
    t.Publish("VerificarVendaCasada", &TSMDevolucao::VerificarVendaCasada, {"pPassagens"}).Reads();
    t.Publish("ConfirmarDevolucaoPassagemV4", &TSMDevolucao::ConfirmarDevolucaoPassagemV4,
              {"cdsDados", "cdsCashback", "pSessao", "pDevolucaoPassagemV2", "pContaReembolso"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
    t.Publish("ConfirmarDevolucaoPassagemV3", &TSMDevolucao::ConfirmarDevolucaoPassagemV3,
              {"cdsDados", "cdsCashback", "pSessao", "pDevolucaoPassagemV2"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
    t.Publish("ConfirmarDevolucaoPassagemV2", &TSMDevolucao::ConfirmarDevolucaoPassagemV2,
              {"cdsDados", "pSessao", "pDevolucaoPassagemV2"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
    t.Publish("ConfirmarDevolucaoPassagem", &TSMDevolucao::ConfirmarDevolucaoPassagem,
              {"pDevolucao_Id", "pSessao", "pSolicitacao", Out("ePagamentoPrazo")})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's and the refund's issuing agency is the principal's "
                "(a request recording none is refused); a request is confirmed once, under its lock, and "
                "a reversed one not at all");
    t.Publish("DevolucaoCartaoKaCARD", &TSMDevolucao::DevolucaoCartaoKaCARD,
              {"iSeccionamento_Id", "iDevolucaoPassagem_Id", "iVenda_Id", "iALP_Id", "cValor"})
        .Writes(rule::Owner,
                "the agency is the principal's and a sale named is the principal's agency's (one "
                "recording no agency is refused)");
    t.Publish("GerarEmailDevolucao", &TSMDevolucao::GerarEmailDevolucao, {"pDevolucao_Id"})
        .Writes(rule::Owner,
                "the refund's issuing agency is the principal's (a request recording none is refused)");
    t.Publish("DevolucaoPassagemItem", &TSMDevolucao::DevolucaoPassagemItem,
              {"pDevolucao_Id", "pEmpresa", "pSerie", "pModelo", "pBilhete", "pDevolverTaxaEmbarque", "pCobrarComissao",
               "pSessao"}).Reads();
    t.Publish("CarregarDevolucao", &TSMDevolucao::CarregarDevolucao, {"pId"}).Reads();
    t.Publish("CarregarDevolucaoPassagemPorId", &TSMDevolucao::CarregarDevolucaoPassagemPorId, {"pId"}).Reads();
    t.Publish("CarregarDevolucaoPassagemV2", &TSMDevolucao::CarregarDevolucaoPassagemV2, {"pDevolucaoPassagemV2"}).Reads();
    t.Publish("ExecuteItens", &TSMDevolucao::ExecuteItens, {"pDados"})
        .Writes(rule::Owner | rule::State,
                "the refund's issuing agency is the principal's (a request recording none is refused) for "
                "every item's request; items change only on a request neither confirmed nor reversed, "
                "under its lock");
    t.Publish("DevolucaoConfirmada", &TSMDevolucao::DevolucaoConfirmada, {"pDevolucao_Id"}).Reads();
    t.Publish("DevolucaoNumero", &TSMDevolucao::DevolucaoNumero, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("ProtocoloDevolucao", &TSMDevolucao::ProtocoloDevolucao, {"pDevolucao_Id"}).Reads();
    t.Publish("TipoDeDevolucao", &TSMDevolucao::TipoDeDevolucao, {"pTipo_Id"}).Reads();
    t.Publish("CarregarSeguroViagemCrianca", &TSMDevolucao::CarregarSeguroViagemCrianca, {"pId"}).Reads();
    t.Publish("Execute", &TSMDevolucao::Execute, {"pDevolucao"})
        .Writes(rule::Owner | rule::State,
                "the agency named is the principal's and an existing request's issuing agency is too (one "
                "recording none is refused); confirmation and number stay as stored");
    t.Publish("ExcluirItemDevolucao", &TSMDevolucao::ExcluirItemDevolucao, {"pDevolucao_Id", "pMSGPA50_Id"})
        .Writes(rule::Owner | rule::State,
                "the refund's issuing agency is the principal's (a request recording none is refused); "
                "items change only on a request neither confirmed nor reversed, under its lock");
    // This and AlterarDataCaixa are the two entries here that declare a permission as well as
    // ownership.
    t.Publish("AlterarAgenciaEmitente", &TSMDevolucao::AlterarAgenciaEmitente, {"pDevolucao_Id", "pAgencia_Id"})
        .Writes(rule::Permission | rule::Owner,
                "on a terminal the principal needs the user administration permission (the support "
                "module's corrections); the refund's issuing agency is the principal's (a request "
                "recording none is refused) and the agency set is the principal's");
    t.Publish("AlterarDataCaixa", &TSMDevolucao::AlterarDataCaixa, {"pDevolucao_Id", "pDataCaixa"})
        .Writes(rule::Permission | rule::Owner,
                "on a terminal the principal needs the user administration permission (the support "
                "module's cash-date corrections); the refund's issuing agency is the principal's (a "
                "request recording none is refused)");
    t.Publish("DevolverSaldoCliente", &TSMDevolucao::DevolverSaldoCliente, {"pDevolucao_Id", "Sessao"})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's and the refund's issuing agency is the principal's "
                "(a request recording none is refused); the balance is paid once, under its lock");
    t.Publish("EstornarDevolucao", &TSMDevolucao::EstornarDevolucao, {"pDevolucao_Id", "pNumero", "pObs", "Sessao"})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's and the refund's issuing agency is the principal's "
                "(a request recording none is refused); only a confirmed request is reversed, once, under "
                "its lock, and not once an SCD document of it was paid or when it gave money back to a "
                "credit card, as cashback or to the wallet; its tickets take their seats back "
                "under the seat guard (refused when a seat was sold or reserved meanwhile) and what it "
                "took out of a cash comes back as an entry in the agent's open cash");
    t.Publish("VerificarSCD", &TSMDevolucao::VerificarSCD, {"pLocalizador"}).Reads();
    t.Publish("ConsultarDevolucaoItemSCD", &TSMDevolucao::ConsultarDevolucaoItemSCD,
              {"pDevolucaoPassagem_Id", "pPassagem_Id"}).Reads();
    t.Publish("ImpressaoReciboSCD", &TSMDevolucao::ImpressaoReciboSCD, {"pDevolucaoPassagemItem_Id"}).Reads();
    t.Publish("VerificarAutorizacaoImpressaoSCD", &TSMDevolucao::VerificarAutorizacaoImpressaoSCD, {"pPassagem_Id"}).Reads();
    // The State declared here corresponds to the Verificado(rule::State) call inside the method,
    // made once the unused authorisation is locked.
    t.Publish("ConfirmarAutorizacaoImpressaoSCD", &TSMDevolucao::ConfirmarAutorizacaoImpressaoSCD,
              {"pPassagem_Id", "pSessao", Out("pMsg")})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's; an authorisation is used for printing once, under "
                "its lock");
    // Declared with State as well: the method makes its Verificado call after it has found the
    // document unpaid, and still compares the amount before writing.
    t.Publish("ConfirmarBaixaSCD", &TSMDevolucao::ConfirmarBaixaSCD,
              {"pDevolucaoPassagemItem_Id", "pSeccionamento_Id", "pPassagem_Id", "pValor", "pSessao", Out("pMsg")})
        .Writes(rule::Owner | rule::State,
                "the session object and the agency are the principal's; an SCD item is paid out once, "
                "under its lock, and only while its refund stands and its ticket is refunded by that "
                "refund alone");
    t.Publish("ConsultarPagamentosDisponiveis", &TSMDevolucao::ConsultarPagamentosDisponiveis,
              {"pPassagem_Id", Out("ValorDinheiro"), Out("ValorCredito"), Out("ValorCashback"),
               Out("ValorCarteiraDigital")}).Reads();
    t.Publish("ImprimirReciboPagamento", &TSMDevolucao::ImprimirReciboPagamento, {"pDevolucao_Id"}).Reads();
}

// ---- permission, fine ----

bool TSMDevolucao::VerificarPermissao(const std::string& Permissao, int32_t IdUser) {
    // Takes its connection from the server object and not from the call's context, because
    // Verificar passes this method to the check as a plain function pointer, so there is no
    // service object to ask.
    return dadosreferencia::VerificarPermissao(*VelumarServidor->ConexaoMysqlLeitura(), Permissao, IdUser);
}

// Multiplies the base by a fixed rate, written in raw Currency units, and rounds to two decimals.
// The caller decides what enters the base: ValoresDaVerificada passes fare, intermediation and
// service fee. It is handed over as a plain function pointer, so it must go on working without an
// object.
platform::Currency TSMDevolucao::CalcularMulta(Currency Base) { return RoundTo(Base * Currency::FromRaw(500), -2); }

// ---- the checks' steps ----

namespace dv_verificacao {

// The ticket asked for, keyed as the tickets table holds it; the model and series as given
// name it in the refusal.
struct TChaveVerificada {
    // The padded form that Verificar builds: model to 10, series to 5 and number to 10 positions.
    // The queries compare these directly with the stored columns, so an unpadded value would find
    // nothing.
    std::string Empresa, Modelo, Serie, Bilhete;
    std::string ModeloInformado, SerieInformada;
    // Binds all four parts, so a statement given to it must contain :Empresa, :Modelo, :Serie and
    // :Bilhete.
    void Ligar(platform::Query& q) const {
        q.ParamByName("Empresa").SetAsString(Empresa);
        q.ParamByName("Modelo").SetAsString(Modelo);
        q.ParamByName("Serie").SetAsString(Serie);
        q.ParamByName("Bilhete").SetAsString(Bilhete);
    }
};

// What one check carries from ticket to ticket: the caller's options, the parameters read
// once and the refund module's permission check and fine.
struct TVerificacaoDevolucao {
    // The connection and the parameters are held by reference and not owned; both must outlive the
    // check.
    platform::Connection& c;
    TParametro& par;
    bool v1 = false;
    bool scd = false;
    // A blank parameter was already replaced by "Devolução" in Verificar. RepartirDevolucao
    // compares it with "Solicitação" to decide whether agency money may stay at the agency.
    std::string tipoSituacao;
    int32_t usuario = 0;
    bool cobrarMulta = false, devolverTaxaEmbarque = false, permitirGerarDevolucao = false;
    // What the rows before this one already send back at the agency, on the invoice and as cashback.
    Currency viaAgencia, viaFatura, emCashback;
    // The module's own permission check and fine, handed in by Verificar (they are private).
    bool (*permissao)(const std::string&, int32_t) = nullptr;
    // Set together with permissao in Verificar. Neither pointer is tested before it is called, so
    // whoever builds this struct must fill both.
    Currency (*calcularMulta)(Currency) = nullptr;
    TServicoContratos contratos;
    TConsultasVenda consultas;

    // Makes a fresh look-up on each call; nothing is remembered. That is why RecusarPelaOrigem
    // tests the ticket's own columns first and asks for the permission last.
    bool Permitido(const char* p) const { return permissao(p, usuario); }
};

// One ticket of the check's query, every column it reads.
struct TPassagemVerificada {
    // 0 stands for "none" in the optional links, because the query wraps them in IFNULL(..., 0).
    // Later steps rely on it: without a Venda_Id there is no withdrawal period and no payment-link
    // test, and without an ALP_Id no points test.
    int32_t Passagem_Id = 0, Venda_Id = 0, ALP_Id = 0, AgenciaEmitente_Id = 0, Pessoa_Id = 0, Passageiro_Id = 0,
            VendaTrecho_Id = 0, PassagemVinculada_Id = 0, Contrato_Id = 0, VoucherSeguroViagem_Id = 0;
    std::string Codigo, Modelo, Serie, Bilhete, TipoBilh, Sentido, Categ, NomePass, NumDoc, Poltrona, CodAgExt,
        Empresa_CodigoNome, AgenciaEmitente_CodigoNome, TipoBilhete_CodigoDescricao, Linha_CodigoDescricao,
        Origem_CodigoNome, Destino_CodigoNome, Embarque_CodigoNome, Desembarque_CodigoNome;
    // TotalPago is the query's own sum, already net of Descontos, so the discounts must not be
    // subtracted from it again.
    Currency TotalPago, Tarifa, Seguro, Pedagio, Balsa, TaxaEmb, Intermediacao, TaxaServico, Descontos,
        VoucherSeguroViagem_Valor;
    // Empty when the column is NULL, which matters for the rules: without a DataViagem the
    // departure deadline is not applied, and a missing HorPart counts as midnight.
    std::optional<platform::TDateTime> DataVenda, Saida, HorInic, DataViagem, HorPart;
    // Computed in SQL as 1 or 0. ViagemRealizada needs a seat and PassagemNaoEmbarcada needs a
    // blank one, so the two cannot both be true for one ticket.
    bool JaRemarcada = false, JaSubstituida = false, TemPassagemMulta = false, ViagemRealizada = false,
         PassagemNaoEmbarcada = false, Faturada = false, Cancelado = false, Extraviado = false;
};

// Copies the current row into a plain struct, by the column aliases of SqlPassagensVerificadas; an
// alias renamed there must be renamed here. The later steps then work without the ticket query,
// and each opens queries of its own.
TPassagemVerificada LerPassagemVerificada(const platform::Query& q) {
    using devolucao::DataDe, devolucao::InteiroDe, devolucao::MoedaDe, devolucao::TextoDe;
    // The reference return type is spelled out because a lambda with a deduced type would return a
    // copy of the field.
    auto campo = [&](const char* f) -> const platform::Field& { return q.FieldByName(f); };
    // Exactly 1 counts as yes, matching the 1 and 0 that the query's EXISTS and IF expressions
    // give.
    auto sim = [&](const char* f) { return InteiroDe(campo(f)) == 1; };
    TPassagemVerificada p;
    p.Passagem_Id = InteiroDe(campo("Passagem_Id"));
    p.Venda_Id = InteiroDe(campo("Venda_Id"));
    p.ALP_Id = InteiroDe(campo("ALP_Id"));
    p.AgenciaEmitente_Id = InteiroDe(campo("AgenciaEmitente_Id"));
    p.Pessoa_Id = InteiroDe(campo("Pessoa_Id"));
    p.Passageiro_Id = InteiroDe(campo("Passageiro_Id"));
    p.VendaTrecho_Id = InteiroDe(campo("VendaTrecho_Id"));
    p.PassagemVinculada_Id = InteiroDe(campo("PassagemVinculada_Id"));
    p.Contrato_Id = InteiroDe(campo("Contrato_Id"));
    p.VoucherSeguroViagem_Id = InteiroDe(campo("VoucherSeguroViagem_Id"));
    p.Codigo = TextoDe(campo("Codigo"));
    p.Modelo = TextoDe(campo("Modelo"));
    p.Serie = TextoDe(campo("Serie"));
    p.Bilhete = TextoDe(campo("Bilhete"));
    p.TipoBilh = TextoDe(campo("TipoBilh"));
    p.Sentido = TextoDe(campo("Sentido"));
    p.Categ = TextoDe(campo("Categ"));
    p.NomePass = TextoDe(campo("NomePass"));
    p.NumDoc = TextoDe(campo("NumDoc"));
    p.Poltrona = TextoDe(campo("Poltrona"));
    p.CodAgExt = TextoDe(campo("CodAgExt"));
    p.Empresa_CodigoNome = TextoDe(campo("Empresa_CodigoNome"));
    p.AgenciaEmitente_CodigoNome = TextoDe(campo("AgenciaEmitente_CodigoNome"));
    p.TipoBilhete_CodigoDescricao = TextoDe(campo("TipoBilhete_CodigoDescricao"));
    p.Linha_CodigoDescricao = TextoDe(campo("Linha_CodigoDescricao"));
    p.Origem_CodigoNome = TextoDe(campo("Origem_CodigoNome"));
    p.Destino_CodigoNome = TextoDe(campo("Destino_CodigoNome"));
    p.Embarque_CodigoNome = TextoDe(campo("Embarque_CodigoNome"));
    p.Desembarque_CodigoNome = TextoDe(campo("Desembarque_CodigoNome"));
    // The one column whose alias differs from the member's name.
    p.TotalPago = MoedaDe(campo("Passagem_TotalPago"));
    p.Tarifa = MoedaDe(campo("Tarifa"));
    p.Seguro = MoedaDe(campo("Seguro"));
    p.Pedagio = MoedaDe(campo("Pedagio"));
    p.Balsa = MoedaDe(campo("Balsa"));
    p.TaxaEmb = MoedaDe(campo("TaxaEmb"));
    p.Intermediacao = MoedaDe(campo("Intermediacao"));
    p.TaxaServico = MoedaDe(campo("TaxaServico"));
    p.Descontos = MoedaDe(campo("Descontos"));
    p.VoucherSeguroViagem_Valor = MoedaDe(campo("VoucherSeguroViagem_Valor"));
    p.DataVenda = DataDe(campo("DataVenda"));
    p.Saida = DataDe(campo("Saida"));
    p.HorInic = DataDe(campo("HorInic"));
    p.DataViagem = DataDe(campo("DataViagem"));
    p.HorPart = DataDe(campo("HorPart"));
    p.JaRemarcada = sim("JaRemarcada");
    p.JaSubstituida = sim("JaSubstituida");
    p.TemPassagemMulta = sim("TemPassagemMulta");
    p.ViagemRealizada = sim("ViagemRealizada");
    p.PassagemNaoEmbarcada = sim("PassagemNaoEmbarcada");
    p.Faturada = sim("Faturada");
    p.Cancelado = sim("Cancelado");
    p.Extraviado = sim("Extraviado");
    return p;
}

// The money of one ticket: what it paid, its fine, and what goes back where.
struct TValoresDevolvidos {
    // totalDevolver changes on the way: it starts as total less fine, and DescontarPagamentos
    // takes the cashback part out of it. totalPago and multa keep their first values.
    Currency totalPago, multa, totalDevolver, totalCashback, agencia, fatura;
    // comCashback tells a ticket whose payments still hold cashback from one with none; without it
    // the TotalCashback column stays unwritten instead of showing 0.
    bool comCashback = false, cupom = false;
    int credito = 0;
};

// The customer data offered for the refund, read from Pessoa by LerClienteDevolucao.
struct TClienteDevolucao {
    int32_t Id = 0;
    std::string Nome, NumDocto, Telefone;
};

// One row of the check's answer (CamposResultado's columns): texts before their cut to the
// columns' sizes, an empty optional for a column left NULL.
struct TRespostaVerificacao {
    // Filled by RespostaDaVerificada from the ticket and its money. Cliente and QtdItens are added
    // afterwards by VerificarPassagemDaDevolucao, since they need queries of their own.
    int32_t Passagem_Id = 0;
    std::string Passagem_Empresa, Passagem_Modelo, Passagem_Serie, Passagem_Bilhete, Empresa_CodigoNome,
        AgenciaEmitente_CodigoNome, TipoBilhete_Codigo, TipoBilhete_CodigoDescricao, Linha_CodigoDescricao, Sentido,
        Categoria, NomePass, NumDoc, Poltrona, Origem_CodigoNome, Destino_CodigoNome, Embarque_CodigoNome,
        Desembarque_CodigoNome;
    std::optional<platform::TDateTime> DataVenda, DataSaida, HoraSaida, DataViagem, HoraViagem;
    Currency Tarifa, Seguro, Pedagio, Outros, TaxaEmbarque, Intermediacao, TaxaServicoValor, Descontos, TotalPago,
        Multa, TotalDevolver, DevolverViaAgencia, DevolverViaFatura, VoucherSeguroViagem_Valor;
    // Left empty unless the payments still held cashback when the ticket was checked.
    std::optional<Currency> TotalCashback;
    int32_t TemPagtoCartaoCredito = 0, TemPagtoCupomDesconto = 0, ALP_Id = 0, Venda_Id = 0, VendaTrecho_Id = 0,
            VendaPagamento_VendaId = 0, PassagemVinculada_Id = 0, Contrato_Id = 0, Credito = 0, QtdItens = 0;
    // Empty when no customer was found, and then the four Cliente columns are not written.
    std::optional<TClienteDevolucao> Cliente;
    std::optional<int32_t> VoucherSeguroViagem_Id;
    // The V1 member's.
    int32_t Pessoa_Id = 0, Passageiro_Id = 0;
    std::string CodAgExt;
};

// Appends one row and fills it by column name, so the order of the calls does not matter but the
// names must exist in CamposResultado. The lengths given to texto repeat the column widths there.
// v1 must be the value the packet was created with, because it decides both the name width and the
// last three columns.
void EscreverRespostaVerificacao(platform::DataPacket& pacote, const TRespostaVerificacao& r, bool v1) {
    auto linha = pacote.AppendRow();
    auto por = [&](const char* f) -> platform::Variant& { return linha[pacote.FieldIndexOf(f)]; };
    auto texto = [&](const char* f, const std::string& s, int n) { por(f) = platform::Variant(CortarTexto(s, n)); };
    auto data = [&](const char* f, const std::optional<platform::TDateTime>& d) {
        // A missing date is written as an explicit null, so it cannot be read as day zero.
        por(f) = d ? platform::Variant(*d) : platform::Variant::Null();
    };
    auto inteiro = [&](const char* f, int32_t i) { por(f) = platform::Variant(int64_t(i)); };
    auto moeda = [&](const char* f, Currency m) { por(f) = platform::Variant(m); };
    inteiro("Passagem_Id", r.Passagem_Id);
    texto("Passagem_Empresa", r.Passagem_Empresa, 5);
    texto("Passagem_Modelo", r.Passagem_Modelo, 10);
    texto("Passagem_Serie", r.Passagem_Serie, 5);
    texto("Passagem_Bilhete", r.Passagem_Bilhete, 10);
    texto("Empresa_CodigoNome", r.Empresa_CodigoNome, 70);
    texto("AgenciaEmitente_CodigoNome", r.AgenciaEmitente_CodigoNome, 70);
    texto("TipoBilhete_Codigo", r.TipoBilhete_Codigo, 2);
    texto("TipoBilhete_CodigoDescricao", r.TipoBilhete_CodigoDescricao, 30);
    texto("Linha_CodigoDescricao", r.Linha_CodigoDescricao, 70);
    // Not cut, because RespostaDaVerificada writes just "Ida" or "Volta", and both fit the
    // column's 5 characters.
    por("Sentido") = platform::Variant(r.Sentido);
    data("DataVenda", r.DataVenda);
    data("DataSaida", r.DataSaida);
    data("HoraSaida", r.HoraSaida);
    texto("Categoria", r.Categoria, 2);
    // The width depends on the member, as in CamposResultado.
    texto("NomePass", r.NomePass, v1 ? 70 : 100);
    texto("NumDoc", r.NumDoc, 30);
    data("DataViagem", r.DataViagem);
    data("HoraViagem", r.HoraViagem);
    texto("Poltrona", r.Poltrona, 2);
    texto("Origem_CodigoNome", r.Origem_CodigoNome, 70);
    texto("Destino_CodigoNome", r.Destino_CodigoNome, 70);
    texto("Embarque_CodigoNome", r.Embarque_CodigoNome, 70);
    texto("Desembarque_CodigoNome", r.Desembarque_CodigoNome, 70);
    moeda("Tarifa", r.Tarifa);
    moeda("Seguro", r.Seguro);
    moeda("Pedagio", r.Pedagio);
    moeda("Outros", r.Outros);
    moeda("TaxaEmbarque", r.TaxaEmbarque);
    moeda("Intermediacao", r.Intermediacao);
    moeda("TaxaServicoValor", r.TaxaServicoValor);
    moeda("Descontos", r.Descontos);
    moeda("TotalPago", r.TotalPago);
    moeda("Multa", r.Multa);
    // Skipped when empty, which leaves the column as the appended row had it and lets a client
    // tell "no cashback" from an amount.
    if (r.TotalCashback) moeda("TotalCashback", *r.TotalCashback);
    moeda("TotalDevolver", r.TotalDevolver);
    moeda("DevolverViaAgencia", r.DevolverViaAgencia);
    moeda("DevolverViaFatura", r.DevolverViaFatura);
    inteiro("TemPagtoCartaoCredito", r.TemPagtoCartaoCredito);
    inteiro("TemPagtoCupomDesconto", r.TemPagtoCupomDesconto);
    inteiro("ALP_Id", r.ALP_Id);
    inteiro("Venda_Id", r.Venda_Id);
    inteiro("VendaTrecho_Id", r.VendaTrecho_Id);
    inteiro("VendaPagamento_VendaId", r.VendaPagamento_VendaId);
    inteiro("PassagemVinculada_Id", r.PassagemVinculada_Id);
    inteiro("Contrato_Id", r.Contrato_Id);
    inteiro("Credito", r.Credito);
    // The customer columns are written together or not at all, so a row never mixes a customer's
    // id with missing companions.
    if (r.Cliente) {
        inteiro("Cliente_Id", r.Cliente->Id);
        texto("Cliente_Nome", r.Cliente->Nome, 70);
        texto("Cliente_NumDocto", r.Cliente->NumDocto, 30);
        texto("Cliente_Telefone", r.Cliente->Telefone, 30);
    }
    if (r.VoucherSeguroViagem_Id) inteiro("VoucherSeguroViagem_Id", *r.VoucherSeguroViagem_Id);
    moeda("VoucherSeguroViagem_Valor", r.VoucherSeguroViagem_Valor);
    inteiro("QtdItens", r.QtdItens);
    // These columns exist only in a packet built for V1, so the test has to stay in step with
    // CamposResultado.
    if (v1) {
        inteiro("Pessoa_Id", r.Pessoa_Id);
        inteiro("Passageiro_Id", r.Passageiro_Id);
        texto("CodAgExt", r.CodAgExt, 5);
    }
}

// ---- before the tickets ----

// The journey of the ticket when it is a valid ticket of one: then every ticket of it is checked.
int32_t TrechoDaVerificada(TVerificacaoDevolucao& v, const TChaveVerificada& chave) {
    // Gives the journey's id, or 0 when the ticket is on no journey or is not in state 'N'.
    // AbrirPassagensVerificadas takes a positive value as the request to load the whole journey,
    // so asking about one leg also checks the others.
    platform::Query q(&v.c);
    q.SetSQL("SELECT VendaTrechoItem.VendaTrecho_Id FROM DaRod.MSGPA50 AS Passagem  JOIN VendaTrechoItem ON "
             "VendaTrechoItem.MSGPA50_Id = Passagem.Id WHERE Passagem.Codigo = :Empresa AND Passagem.Modelo = :Modelo "
             "AND Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete AND Passagem.SitBilh = 'N' LIMIT 1");
    chave.Ligar(q);
    q.Open();
    return q.Eof() ? 0 : devolucao::InteiroDe(q.Fields(0));
}

// With `aguardar`, a locking read: a refund of the ticket still being written (it holds
// the ticket's row) is waited for, so the snapshot the later reads take begins after it.
void RecusarDevolvidaOuCancelada(TVerificacaoDevolucao& v, const TChaveVerificada& chave, bool aguardar) {
    platform::Query q(&v.c);
    // Takes the lowest id when the key is stored more than once. The shared lock is asked for only
    // when Verificar opened its own transaction; inside a caller's transaction it stays a plain
    // read.
    q.SetSQL(std::string("SELECT SitBilh FROM DaRod.MSGPA50 WHERE Codigo = :Empresa AND Modelo = :Modelo AND Serie = "
                         ":Serie AND Bilhete = :Bilhete ORDER BY Id LIMIT 1") +
             (aguardar ? " LOCK IN SHARE MODE" : ""));
    chave.Ligar(q);
    q.Open();
    // An unknown ticket is not refused here; AbrirPassagensVerificadas does it, with a message
    // that names the ticket.
    if (q.Eof()) return;
    const std::string sit = devolucao::TextoDe(q.Fields(0));
    // Returned and cancelled tickets get a message of their own. A ticket in any other state than
    // 'N' passes here and is then left out by the main query, so it is reported as not found or
    // unavailable.
    if (sit == "D") throw platform::Exception("A passagem informada já foi devolvida!");
    if (sit == "C") throw platform::Exception("A passagem informada está cancelada!");
}

// Builds the one statement that feeds LerPassagemVerificada, with a condition at the end for a
// journey or for a single ticket. The extra ticket data and the journey item are joined through
// the lowest id, so a ticket with several such rows still gives one row from them. Other links are
// subqueries with LIMIT 1 for the same reason. Both forms contain the two :TIPOPassagemVinculo
// parameters.
std::string SqlPassagensVerificadas(bool porTrecho) {
    // Passagem_TotalPago adds fare, intermediation, service fee, insurance, toll, ferry and
    // boarding tax and takes off the discounts. With 100, 4, 0, 2, 3, 0 and 5 and a discount of 10
    // it is 104. The additions are wrapped in IFNULL because a single NULL would make the whole
    // sum NULL.
    std::string sql =
        std::string("SELECT P.Id AS Passagem_Id, P.Codigo, P.Modelo, P.Serie, P.Bilhete, P.TipoBilh, P.Tarifa, P.Seguro, "
                    "P.Pedagio, P.Balsa, P.TaxaEmb, P.Poltrona, P.NomePass, P.NumDoc, P.Categ, P.Venda AS DataVenda, "
                    "P.Saida, P.HorInic, P.Viagem, CAST(NULLIF(P.Viagem, '') AS DATE) AS DataViagem, P.HorPart, P.Sentido, P.CodAgExt, "
                    "IFNULL(C.IntermediacaoValor, 0) AS Intermediacao, IFNULL(C.TaxaServicoValor, 0) AS TaxaServico, "
                    "IFNULL(C.Pessoa_Id, 0) AS Pessoa_Id, IFNULL(C.Passageiro_Id, 0) AS Passageiro_Id, ") +
        kDescontos + " AS Descontos, " +
        "IFNULL(P.Tarifa, 0) + IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0) + IFNULL(P.Seguro, 0) "
        "+ IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + IFNULL(P.TaxaEmb, 0) - " +
        kDescontos + " AS Passagem_TotalPago, " +
        "EXISTS(SELECT 1 FROM VendaRemarcacao AS VR WHERE VR.Msgpa50_Id = P.Id) AS JaRemarcada, "
        "EXISTS(SELECT 1 FROM PassagemVinculo AS V3 WHERE V3.Passagem_Id_Vinculada = P.Id AND V3.Tipo = 3) AS "
        "JaSubstituida, "
        "EXISTS(SELECT 1 FROM PassagemVinculo AS V9 JOIN DaROD.MSGPA50 AS M ON M.Id = V9.Passagem_Id_Vinculada "
        "  WHERE V9.Passagem_Id_Principal = P.Id AND V9.Tipo = 9 AND M.TipoBilh = '25') AS TemPassagemMulta, "
        "IF(IFNULL(TRIM(P.Poltrona), '') <> '' AND NULLIF(P.Viagem, '') IS NOT NULL AND "
        "   TIMESTAMP(P.Viagem, IFNULL(P.HorPart, '00:00:00')) < CURRENT_TIMESTAMP, 1, 0) AS ViagemRealizada, "
        "IF(IFNULL(TRIM(P.Poltrona), '') = '' AND NULLIF(P.Viagem, '') IS NOT NULL, 1, 0) AS PassagemNaoEmbarcada, " +
        kFaturada + " AS Faturada, " + "IFNULL((SELECT PI.Cancelado " + kFormulario + "), 0) AS Cancelado, " +
        "IFNULL((SELECT PI.Extraviado " + kFormulario + "), 0) AS Extraviado, " + kVendaDaPassagem + " AS Venda_Id, " +
        "IFNULL((SELECT AP.ALP_Id FROM ALPPassagemEmitida AS AE JOIN ALPPassagem AS AP ON AP.Id = AE.ALPPassagem_Id "
        "  WHERE AE.MSGPA50_Id = P.Id ORDER BY AE.Id LIMIT 1), 0) AS ALP_Id, "
        "AgEmit.Id AS AgenciaEmitente_Id, CONCAT(IFNULL(AgEmit.Codigo, P.CodAgExt), ' - ', IFNULL(AgEmit.Nome, '')) AS "
        "AgenciaEmitente_CodigoNome, "
        "IFNULL((SELECT VS.Passagem_Id_Vinculada FROM PassagemVinculo AS VS WHERE VS.Passagem_Id_Principal = P.Id AND "
        "  VS.Tipo = :TIPOPassagemVinculo_SeguroViagem ORDER BY VS.Id LIMIT 1), 0) AS VoucherSeguroViagem_Id, "
        "IFNULL((SELECT M.Tarifa FROM PassagemVinculo AS VS JOIN DaROD.MSGPA50 AS M ON M.Id = VS.Passagem_Id_Vinculada "
        "  WHERE VS.Passagem_Id_Principal = P.Id AND VS.Tipo = :TIPOPassagemVinculo_SeguroViagem ORDER BY VS.Id "
        "  LIMIT 1), 0) AS VoucherSeguroViagem_Valor, "
        "IFNULL((SELECT VC.Passagem_Id_Vinculada FROM PassagemVinculo AS VC WHERE VC.Passagem_Id_Principal = P.Id AND "
        "  VC.Tipo = :TIPOPassagemVinculo_Crianca ORDER BY VC.Id LIMIT 1), 0) AS PassagemVinculada_Id, "
        "IFNULL((SELECT PT.Contrato_Id FROM PassagemTemp AS PT WHERE PT.A50Codigo = P.Codigo AND PT.A50cModelo = "
        "  P.Modelo AND PT.A50cSerie = P.Serie AND PT.A50cBilhete = P.Bilhete ORDER BY PT.Id LIMIT 1), 0) AS "
        "Contrato_Id, "
        "IFNULL(VTI.VendaTrecho_Id, 0) AS VendaTrecho_Id, "
        "CONCAT(P.Codigo, ' - ', IFNULL(Empresa.NomeUsual, IFNULL(Empresa.Nome, ''))) AS Empresa_CodigoNome, "
        "CONCAT(IFNULL(P.TipoBilh, ''), ' - ', IFNULL(TB.Descricao, '')) AS TipoBilhete_CodigoDescricao, "
        "CONCAT(IFNULL(P.CodLin, ''), ' - ', IFNULL(LO.Nome, ''), ' x ', IFNULL(LD.Nome, '')) AS "
        "Linha_CodigoDescricao, "
        "CONCAT(P.CodOrig, ' - ', IFNULL(SO.Nome, '')) AS Origem_CodigoNome, "
        "CONCAT(P.CodDes, ' - ', IFNULL(SD.Nome, '')) AS Destino_CodigoNome, "
        "CONCAT(IFNULL(P.CodEmb, ''), ' - ', IFNULL(SE.Nome, '')) AS Embarque_CodigoNome, "
        "CONCAT(IFNULL(P.Desemb, ''), ' - ', IFNULL(SDe.Nome, '')) AS Desembarque_CodigoNome "
        "FROM DaROD.MSGPA50 AS P "
        "LEFT JOIN DaROD.MSGPA50Complemento AS C ON C.Id = (SELECT MIN(X.Id) FROM DaROD.MSGPA50Complemento AS X "
        "  WHERE X.MSGPA50_Id = P.Id) "
        "JOIN PessoaEmpresa AS PE ON PE.Codigo = P.Codigo "
        "LEFT JOIN Pessoa AS Empresa ON Empresa.Id = PE.Pessoa_Id "
        "LEFT JOIN Seccionamento AS AgEmit ON AgEmit.Codigo = P.CodAgExt "
        "LEFT JOIN Seccionamento AS SO ON SO.Codigo = P.CodOrig "
        "LEFT JOIN Seccionamento AS SD ON SD.Codigo = P.CodDes "
        "LEFT JOIN Seccionamento AS SE ON SE.Codigo = P.CodEmb "
        "LEFT JOIN Seccionamento AS SDe ON SDe.Codigo = P.Desemb "
        "LEFT JOIN TipoBilhete AS TB ON TB.Codigo = P.TipoBilh "
        "LEFT JOIN Linha ON Linha.Codigo = P.CodLin "
        "LEFT JOIN Seccionamento AS LO ON LO.Id = Linha.SeccionamentoOrigem_Id "
        "LEFT JOIN Seccionamento AS LD ON LD.Id = Linha.SeccionamentoDestino_Id "
        "LEFT JOIN VendaTrechoItem AS VTI ON VTI.Id = (SELECT MIN(Y.Id) FROM VendaTrechoItem AS Y WHERE Y.MSGPA50_Id = "
        "  P.Id) "
        "WHERE P.SitBilh = 'N' AND ";
    // The text so far ends in "AND ", so each branch must go on with a condition. A journey brings
    // back its valid tickets in id order; a single ticket is also required not to be an item of
    // any refund, confirmed or not, and is limited to one row.
    if (porTrecho)
        sql += "P.Id IN (SELECT MSGPA50_Id FROM VendaTrechoItem WHERE VendaTrecho_Id = :Trecho) ORDER BY P.Id";
    else
        sql += "P.Codigo = :Empresa AND P.Modelo = :Modelo AND P.Serie = :Serie AND P.Bilhete = :Bilhete AND NOT "
               "EXISTS(SELECT 1 FROM DevolucaoPassagemItem AS DI WHERE DI.MSGPA50_Id = P.Id) ORDER BY P.Id LIMIT 1";
    return sql;
}

// Opens the valid tickets to check (the journey's, else the one asked for when no refund
// holds it); none is refused.
void AbrirPassagensVerificadas(platform::Query& q, const TChaveVerificada& chave, int32_t trecho) {
    // The same trecho > 0 test picks the statement here and the parameters below; both must agree
    // or a placeholder would stay unbound.
    q.SetSQL(SqlPassagensVerificadas(trecho > 0));
    // Both link types are bound whichever form was built, since their subqueries are in the shared
    // part of the statement. The insurance one appears there twice and is bound by name once.
    q.ParamByName("TIPOPassagemVinculo_SeguroViagem").SetAsInteger(11);
    q.ParamByName("TIPOPassagemVinculo_Crianca").SetAsInteger(2);
    if (trecho > 0) q.ParamByName("Trecho").SetAsInteger(trecho);
    else chave.Ligar(q);
    q.Open();
    // Covers an unknown key, a state other than 'N' and a ticket already held by a refund. The
    // message shows the model and series as the caller typed them, trimmed, but the number in its
    // padded form.
    if (q.Eof())
        throw platform::Exception("Passagem não encontrada ou indisponível no sistema.\r\rEmpresa: " + chave.Empresa +
                                  "\rModelo: " + platform::Trim(chave.ModeloInformado) + "\rSérie: " +
                                  platform::Trim(chave.SerieInformada) + "\rBilhete: " + chave.Bilhete);
}

// ---- each ticket: the refusals ----

// 1. Boarding recorded (or the voucher's BP-e issued); 2. bought with loyalty points.
void RecusarEmbarcadaOuResgatada(TVerificacaoDevolucao& v, const TPassagemVerificada& p) {
    using devolucao::TextoDe;
    // One query object serves the three look-ups in turn, so anything needed from an earlier
    // result is copied before the next SetSQL.
    platform::Query x(&v.c);
    x.SetSQL("SELECT EI.DataHoraEmbarque, CONCAT(IFNULL(S.Codigo, ''), ' - ', IFNULL(S.Nome, '')) AS Agencia "
             "FROM EmbarqueItem AS EI LEFT JOIN Embarque AS E ON E.Id = EI.Embarque_Id LEFT JOIN Seccionamento "
             "AS S ON S.Id = E.Agencia_Id WHERE EI.MSGPA50_Id = :Id ORDER BY EI.Id LIMIT 1");
    x.ParamByName("Id").SetAsInteger(p.Passagem_Id);
    x.Open();
    if (!x.Eof()) {
        // Agency and time are saved as text now, because the voucher look-up below replaces this
        // result before the boarding message is put together.
        const std::string agencia = TextoDe(x.FieldByName("Agencia"));
        const std::string quando = TextoDe(x.FieldByName("DataHoraEmbarque"));
        // A boarding row on a voucher can mean that its BP-e was issued. If the ticket is the main
        // side of a type 3 link, the message names that BP-e; without such a link it is a real
        // boarding, reported with its agency and time. Either way the refund is refused.
        x.SetSQL("SELECT M.Codigo, M.Modelo, M.Serie, M.Bilhete FROM PassagemVinculo AS V JOIN DaROD.MSGPA50 "
                 "AS M ON M.Id = V.Passagem_Id_Vinculada WHERE V.Passagem_Id_Principal = :Id AND V.Tipo = 3 "
                 "ORDER BY V.Id LIMIT 1");
        x.ParamByName("Id").SetAsInteger(p.Passagem_Id);
        x.Open();
        if (x.Eof())
            throw platform::Exception("Embarque já realizado!\r\nAgência: " + agencia +
                                      " \r\nData e hora do embarque: " + quando);
        throw platform::Exception("BP-e já emitido para este VOUCHER\r\nBP-e " + TextoDe(x.Fields(0)) + " / " +
                                  platform::Trim(TextoDe(x.Fields(1))) + " / " + platform::Trim(TextoDe(x.Fields(2))) +
                                  " / " + PadZeros(TextoDe(x.Fields(3)), 10) + ".");
    }
    // The points test looks at the ALP order, so a ticket without one has nothing to be tested.
    if (!p.ALP_Id) return;
    x.SetSQL("SELECT 1 FROM TransacaoFidelidadeResgate WHERE Referencia_Id = :Alp AND ReferenciaTipo = "
             "'Alp' LIMIT 1");
    x.ParamByName("Alp").SetAsInteger(p.ALP_Id);
    x.Open();
    if (!x.Eof())
        throw platform::Exception("A compra da passagem informada foi realizada através de troca de "
                                  "pontos. \r\nNão é possível realizar a devolução!");
}

// 3-6. Rebooked, replaced with a fine, a travel-insurance voucher, requisitioned.
void RecusarPelaOrigem(TVerificacaoDevolucao& v, const TPassagemVerificada& p) {
    // A rebooked trip is refused outright; no permission is asked for.
    if (p.JaRemarcada) throw platform::Exception(SituacaoDv("com viagem remarcada"));
    // Both marks are needed: the ticket came from a replacement and has a fine ticket linked to
    // it. A replacement without a fine passes, and with a fine the permission lets it through.
    if (p.JaSubstituida && p.TemPassagemMulta && !v.Permitido("actPermitirDevolucaoDePassagemRemarcada"))
        throw platform::Exception("A passagem informada foi realizada através de remarcação.\r\nNão é "
                                  "possível realizar a devolução!");
    // Insurance vouchers are not refunded by themselves. Their value is added to the ticket they
    // are linked to, through VoucherSeguroViagem_Valor in ValoresDaVerificada.
    if (p.TipoBilh == "27")
        throw platform::Exception("A passagem informada não pode ser devolvida.\r\nSeguro viagem vinculado "
                                  "com VOUCHER!");
    if (p.TipoBilh == "02" && !v.Permitido("actPermitirDevolucaoRequisitada"))
        throw platform::Exception("Devolução de passagem requisitada não disponível!\r\n\r\nUse a "
                                  "substituição de passagem para remarcar esta passagem\r\nou entre em "
                                  "contato com o comercial!");
}

// 7. A remote sale within the withdrawal period is refunded without a fine.
bool NoPrazoDeArrependimento(TVerificacaoDevolucao& v, const TPassagemVerificada& p) {
    // Answers whether the fine is waived and refuses nothing: false just means that the ordinary
    // fine rule applies. A ticket without a sale has no withdrawal period.
    if (!p.Venda_Id) return false;
    auto dados = platform::DataPacket::FromVariant(v.contratos.DadosDaVenda(p.Venda_Id));
    if (dados->RowCount() == 0) return false;
    auto valor = [&](const char* f) {
        const int i = dados->FieldIndex(f);
        // A column absent from the contract data reads as an empty text and then matches none of
        // the names below.
        return i < 0 ? std::string() : dados->Value(0, size_t(i)).AsString();
    };
    const std::string sistema = valor("Sistema"), tipoVenda = valor("Tipo"), pagamento = valor("VendaPagamento_Tipo");
    // The starting test is shared: a telephone sale or a payment by link.
    bool remota = platform::SameText(tipoVenda, "Televenda") || platform::SameText(pagamento, "Pagamento por Link");
    // On V1 that starting test is enough by itself, and the four named systems count as well. On
    // the older member the system decides: three systems count as they are and VRK only together
    // with the starting test. A telephone sale on a system not named here is therefore remote for
    // V1 and not for the older member.
    if (v.v1) {
        for (const char* s : {"portais", "ecommerce", "app_brevona", "app_kamais"})
            remota = remota || platform::SameText(sistema, s);
    } else {
        remota = platform::SameText(sistema, "portais") || platform::SameText(sistema, "kapassagem") ||
                 platform::SameText(sistema, "ecommerce") || (platform::SameText(sistema, "VRK") && remota);
    }
    if (!remota) return false;
    // 0 switches the waiver off. A negative setting is used by its size, so -7 gives the same
    // period as 7.
    const int32_t prazo = v.par.AsInteger("PrazoDireitoDeArrependimento");
    if (prazo == 0) return false;
    // A ticket without a sale date is treated as sold today, which puts it inside any period that
    // is switched on.
    const platform::TDateTime dataVenda = p.DataVenda.value_or(platform::Today());
    // Whole dates are compared and the last day counts: with a period of 7, a ticket sold on the
    // 1st is still free of the fine on the 8th.
    return platform::DaysBetween(platform::Today(), platform::DateOf(dataVenda)) <=
           (prazo < 0 ? -int64_t(prazo) : int64_t(prazo));
}

// 8. A booked trip near its departure; 9. expired; 10-11. travelled.
void RecusarForaDoPrazo(TVerificacaoDevolucao& v, const TPassagemVerificada& p) {
    // A ticket without a travel date has no departure to be near, so this test is passed over for
    // open tickets.
    if (p.DataViagem) {
        const platform::TDateTime hora = p.HorPart.value_or(platform::TDateTime());
        // The limit is the departure less the configured minutes. With 60 minutes and a departure
        // at 14:00 it is 13:00, and a request at exactly 13:00 is already late. Without a
        // departure time the limit is counted back from midnight at the start of the travel day.
        const platform::TDateTime limite =
            platform::IncMinute(platform::TDateTime(platform::DateOf(*p.DataViagem) + platform::TimeOf(hora)),
                                -v.par.AsInteger("MaxAntDevolverPassagem"));
        // The current time is the one of the agency that issued the ticket, not of the server. The
        // permission is looked up last, once the limit has passed.
        if (dadosreferencia::DataHoraSeccionamento(v.c, p.AgenciaEmitente_Id) >=
                limite &&
            !v.Permitido("actPermitirDevolucaoEmbarqueConfigurado"))
            throw platform::Exception("Passagem com o embarque configurado!\r\rO prazo máximo era até " +
                                      platform::DateTimeToStr(limite) + "\r" + "para a devolução dessa passagem.");
    }
    platform::Query x(&v.c);
    // Uses the original sale date, so the date of the ticket in hand is not the one that starts
    // the twelve months.
    x.SetSQL("SELECT Func_PassagemDataVendaOriginal(:Id) AS Data");
    x.ParamByName("Id").SetAsInteger(p.Passagem_Id);
    x.Open();
    // A NULL date skips the test. The anniversary itself is still accepted: an original sale on 10
    // March can be refunded until 10 March of the next year and needs the permission from the
    // 11th.
    if (!x.Fields(0).IsNull() &&
        platform::Today() > platform::IncMonth(platform::DateOf(x.Fields(0).AsDateTime()), 12) &&
        !v.Permitido("actPermitirDevolucaoDePassagemVencida"))
        throw platform::Exception(SituacaoDv("vencida.\rNão é possível fazer a devolução sem permissão"));
    // This permission is the same one that opens the departure deadline above.
    if (!v.Permitido("actPermitirDevolucaoEmbarqueConfigurado") && p.ViagemRealizada)
        throw platform::Exception(
            SituacaoDv("com a viagem realizada\r\nNão é possível fazer a devolução: Use a substtiuição/remarcação"));
    // Reached with ViagemRealizada set only by a user who holds the permission just tested, so a
    // finished trip needs both permissions.
    if (!v.Permitido("actPermitirDevolucaoPassagemForaDoPrazo") && !p.PassagemNaoEmbarcada && p.ViagemRealizada)
        throw platform::Exception(SituacaoDv("com a viagem realizada\r\ne sem o evento de não embarque "
                                             "registrado.\r\n\r\nNão é possível fazer a devolução:\r\nUse a "
                                             "substtiuição/remarcação"));
}

// 12. A payment link not yet paid; 13-15. invoiced, cancelled or lost form; a free ticket.
void RecusarIndisponivel(TVerificacaoDevolucao& v, const TPassagemVerificada& p) {
    // The payment-link test needs a sale; the tests after it depend on the ticket alone and run in
    // either case.
    if (p.Venda_Id) {
        platform::Query x(&v.c);
        // Looks at the sale's newest payment by link and at whether it ever reached 'Aprovado'. An
        // older link that was approved does not help when a newer one is still open.
        x.SetSQL("SELECT VP.Id, (SELECT S.Id FROM VendaPagamentoSituacao AS S WHERE S.VendaPagamento_Id = VP.Id "
                 "  AND S.Situacao = 'Aprovado' ORDER BY S.Id DESC LIMIT 1) AS Aprovado FROM VendaPagamento AS "
                 "VP WHERE VP.Venda_Id = :Venda AND VP.Tipo = 'Pagamento por link' ORDER BY VP.Id DESC LIMIT 1");
        x.ParamByName("Venda").SetAsInteger(p.Venda_Id);
        x.Open();
        // No row means that the sale has no payment by link, which is no obstacle.
        if (!x.Eof() && x.FieldByName("Aprovado").IsNull())
            throw platform::Exception(SituacaoDv(
                "como \"Pendente de pagamento\".\rPagamento por link não identificado.\r\rNão é possível "
                "realizar a devolução dessa passagem.\rTente realizar o cancelamento de passagem"));
    }
    if (p.Faturada) throw platform::Exception(SituacaoDv("faturada"));
    if (p.Cancelado) throw platform::Exception(SituacaoDv("cancelada"));
    if (p.Extraviado) throw platform::Exception(SituacaoDv("extraviada"));
    // A ticket with any value is done here. The refusals below concern tickets that cost nothing,
    // where there is no money to give back and the no-show event is used instead.
    if (p.TotalPago != Currency()) return;
    if (p.TipoBilh == "11")
        throw platform::Exception("A passagem informada é idoso gratuita.\r\nNão é possível fazer a "
                                  "devolução: Realize o evento não embarque.");
    // The young-person and disabled-pass refusals belong to V1; on the older member a free ticket
    // of these two kinds goes on through the check.
    if (v.v1 && p.TipoBilh == "10")
        throw platform::Exception("A passagem informada é jovem gratuito.\r\nNão é possível fazer a "
                                  "devolução: Realize o evento não embarque.");
    if (v.v1 && p.TipoBilh == "06")
        throw platform::Exception("A passagem informada é passe deficiente.\r\nNão é possível fazer a "
                                  "devolução: Realize o evento não embarque.");
}

// ---- each ticket: the money ----

// The money source of a BP-e ticket is the voucher it replaced, when it replaced one.
int32_t PassagemDoDinheiro(TVerificacaoDevolucao& v, const TPassagemVerificada& p) {
    // Other models stand for themselves; the link is searched for BP-e tickets only.
    if (!devolucao::ModeloBPe(p.Modelo)) return p.Passagem_Id;
    platform::Query x(&v.c);
    // The ticket is the linked side and the voucher the main side of a type 10 link; with several
    // links the newest is used. ValoresDaVerificada passes the id found to TotalWeb, so a BP-e
    // issued from a web voucher is still recognised as a web sale.
    x.SetSQL("SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id AND Tipo "
             "= 10 ORDER BY Id DESC LIMIT 1");
    x.ParamByName("Id").SetAsInteger(p.Passagem_Id);
    x.Open();
    return x.Eof() ? p.Passagem_Id : x.Fields(0).AsInteger();
}

// What the sale's payments still hold (an exchanged web ticket's total counting as agency
// money), less what the rows before this one send back: a ticket asking more is refused,
// and the cashback goes back first.
std::vector<devolucao::TPagamentoDisponivel> DescontarPagamentos(TVerificacaoDevolucao& v, const TPassagemVerificada& p,
                                                                 TValoresDevolvidos& m) {
    std::vector<devolucao::TPagamentoDisponivel> pagamentos;
    try {
        Currency agencia, cartao, cashback;
        platform::Query x(&v.c);
        // Asks the database for the ticket this one goes back to, so that web money paid for the
        // original is not lost after an exchange.
        x.SetSQL("SELECT Func_PassagemOriginal(:Id)");
        x.ParamByName("Id").SetAsInteger(p.Passagem_Id);
        x.Open();
        Currency webOriginal;
        // The original's web total is counted without its extras and joins the agency sum.
        if (!x.Fields(0).IsNull() && TotalWeb(v.c, x.Fields(0).AsInteger(), webOriginal, false)) agencia = webOriginal;
        pagamentos = devolucao::PagamentosDisponiveis(v.c, p.Passagem_Id);
        // Payments are sorted into invoice, agency or cashback, in that order of tests. A kind
        // that belongs to none of them adds nothing, so it cannot cover a refund.
        for (const auto& d : pagamentos) {
            if (devolucao::TipoFatura(d.Tipo)) cartao += d.Disponivel;
            else if (devolucao::TipoAgencia(d.Tipo)) agencia += d.Disponivel;
            else if (devolucao::TipoCashback(d.Tipo)) cashback += d.Disponivel;
        }
        // Takes off the amounts the caller passed to the check, so that several tickets of one
        // sale cannot be promised the same money twice.
        agencia -= v.viaAgencia;
        cartao -= v.viaFatura;
        cashback -= v.emCashback;
        // With 50 left for the invoice, 30 at the agency and no cashback, a refund of 90 exceeds
        // the 80 available and is refused. Asking for exactly 80 passes.
        if (m.totalDevolver > cartao + agencia + cashback) throw platform::Exception(kMsgPagamentosInsuficientes);
        if (cashback > Currency()) {
            m.comCashback = true;
            // The cashback covers the whole refund: a refund of 20 against 30 of cashback gives
            // totalCashback 20 and leaves 0 for the agency and the invoice.
            if (m.totalDevolver <= cashback) {
                m.totalCashback = m.totalDevolver;
                m.totalDevolver = Currency();
            } else {
                // The cashback covers a part: a refund of 100 against 30 gives 30 back as cashback
                // and leaves 70 in totalDevolver for the other two ways.
                m.totalCashback = cashback;
                m.totalDevolver -= cashback;
            }
        }
    } catch (const std::exception& e) {
        // A lock conflict is passed on unchanged, because wrapped in a new exception it could no
        // longer be recognised by IsLockConflict in Verificar. Anything else gets the prefix,
        // including the insufficient-payments refusal thrown above in this same block.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao verificar total de pagamento a devolver disponível: " +
                                  platform::MessageOf(e));
    }
    return pagamentos;
}

// What goes back at the agency and on the card invoice: a web sale's total whole (at the
// agency as SCD, else on the invoice), any other by its payments, newest first.
void RepartirDevolucao(TVerificacaoDevolucao& v, const TPassagemVerificada& p, bool vendaWeb, Currency web,
                       const std::vector<devolucao::TPagamentoDisponivel>& pagamentos, TValoresDevolvidos& m) {
    Currency agencia, fatura;
    // ValoresDaVerificada leaves the list empty on purpose for a web sale. It can also be empty
    // for another ticket without payments, and then vendaWeb is false and both amounts stay at 0.
    if (pagamentos.empty()) {
        if (vendaWeb && web > Currency()) {
            // With SCD refunds enabled the web total is paid at an agency, otherwise it goes back
            // on the invoice. Either way the fine is taken off the web total and not off the
            // ticket's own: 120 with a fine of 5 sends 115 one way.
            if (v.scd) {
                // The permission for internet tickets is asked on V1 only, and only where the
                // money would be paid as SCD.
                if (v.v1 && p.TipoBilh == "15" && !v.Permitido("actPermitirDevolucaoSCDBilheteInternet"))
                    throw platform::Exception(
                        "Não é possível fazer a devolução SCD sem permissão para bilhete internet.");
                agencia = web - m.multa;
            } else {
                fatura = web - m.multa;
            }
        }
    } else {
        // What is still to be placed. It falls with each payment used and cannot go below 0,
        // because no more than the remainder is taken from a payment.
        Currency resta = m.totalDevolver;
        for (const auto& d : pagamentos) {
            // The smaller of what the payment holds and what is missing. To place 100 over an
            // invoice payment of 60 and then an agency payment of 80, the first gives 60 and the
            // second 40.
            const Currency t = d.Disponivel < resta ? d.Disponivel : resta;
            if (devolucao::TipoFatura(d.Tipo)) fatura += t, resta -= t;
            else if (devolucao::TipoAgencia(d.Tipo)) agencia += t, resta -= t;
            else if (devolucao::TipoCashback(d.Tipo)) resta -= t;
        }
    }
    // Under "Solicitação" nothing is paid at the counter, so the agency part moves over to the
    // invoice side. V1 can keep it at the agency when its caller passed ePermitirGerarDevolucao;
    // the older member has no such choice.
    if (v.tipoSituacao == "Solicitação" && (!v.v1 || !v.permitirGerarDevolucao) && agencia != Currency()) {
        fatura += agencia;
        agencia = Currency();
    }
    // Taken from the split as it stands here, after the move above; the requisition case that
    // follows changes the amounts but not this mark.
    m.credito = fatura > Currency() ? 1 : 0;
    // A requisitioned ticket is settled on the invoice whole, whatever the split worked out
    // before.
    if (p.TipoBilh == "02") {
        agencia = Currency();
        fatura = m.totalDevolver;
    }
    m.agencia = agencia;
    m.fatura = fatura;
}

// The ticket's total and fine, then where its money goes back: a web-sold ticket (or the
// BP-e ticket of one) whole, any other by what its sale's payments still hold.
TValoresDevolvidos ValoresDaVerificada(TVerificacaoDevolucao& v, const TPassagemVerificada& p, bool arrependimento) {
    TValoresDevolvidos m;
    // The boarding tax is left out of the total when it is not to be returned, and a linked
    // insurance voucher is added. From 104 paid with a tax of 5 kept back and a voucher of 8, the
    // total is 107.
    m.totalPago = (v.devolverTaxaEmbarque ? p.TotalPago : p.TotalPago - p.TaxaEmb) + p.VoucherSeguroViagem_Valor;
    // The fine is charged on fare, intermediation and service fee; boarding tax, toll, ferry and
    // insurance stay out of its base. A sale within the withdrawal period keeps the initial 0 even
    // when the caller asked for the fine.
    if (v.cobrarMulta && !arrependimento) m.multa = v.calcularMulta(p.Tarifa + p.Intermediacao + p.TaxaServico);
    m.totalDevolver = m.totalPago - m.multa;
    // Reported to the caller as a mark on the row; it does not change the amounts here.
    m.cupom = v.consultas.ValidarPassagemComCupomDesconto(p.Passagem_Id);
    Currency web;
    // The extras are included, unlike in DescontarPagamentos, because for a web sale this total is
    // itself what goes back.
    const bool vendaWeb = TotalWeb(v.c, PassagemDoDinheiro(v, p), web, true);
    std::vector<devolucao::TPagamentoDisponivel> pagamentos;
    // A web sale skips the payments on purpose: the empty list is what sends RepartirDevolucao
    // down its web branch. For other tickets this step may also lower m.totalDevolver by the
    // cashback, so it has to run before the split.
    if (!vendaWeb) pagamentos = DescontarPagamentos(v, p, m);
    RepartirDevolucao(v, p, vendaWeb, web, pagamentos, m);
    return m;
}

// ---- each ticket: the customer and the answer ----

bool LerClienteDevolucao(TVerificacaoDevolucao& v, int32_t pessoa, bool documentoZero,
                         std::optional<TClienteDevolucao>& cliente) {
    using devolucao::TextoDe;
    // Reads one person. The document is the CPF or, without one, the CNPJ, and the telephone is
    // the first of the three that is not empty; NULLIF turns empty texts into NULL so COALESCE can
    // pass over them.
    platform::Query x(&v.c);
    x.SetSQL("SELECT Pessoa.Id, Pessoa.Nome, COALESCE(NULLIF(PessoaFisica.CPF, ''), "
             "NULLIF(PessoaJuridica.CNPJ, '')) AS Documento, COALESCE(NULLIF(Pessoa.Telefone1, ''), "
             "NULLIF(Pessoa.Telefone2, ''), NULLIF(Pessoa.Telefone3, '')) AS Telefone FROM Pessoa LEFT JOIN "
             "PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaJuridica ON "
             "PessoaJuridica.Pessoa_Id = Pessoa.Id WHERE Pessoa.Id = :Id LIMIT 1");
    x.ParamByName("Id").SetAsInteger(pessoa);
    x.Open();
    // cliente is left untouched when the person does not exist, so an earlier result is not wiped
    // and the caller can try another source.
    if (x.Eof()) return false;
    TClienteDevolucao c;
    c.Id = x.Fields(0).AsInteger();
    c.Nome = TextoDe(x.Fields(1));
    c.NumDocto = TextoDe(x.Fields(2));
    // Only the V1 fallbacks ask for this, so there a person without a document shows "0", while
    // the sale's own customer keeps an empty one.
    if (c.NumDocto.empty() && documentoZero) c.NumDocto = "0";
    c.Telefone = TextoDe(x.Fields(3));
    cliente = std::move(c);
    return true;
}

// The sale's customer; on the V1 member, else the ticket's person or passenger.
std::optional<TClienteDevolucao> ClienteDaVerificada(TVerificacaoDevolucao& v, const TPassagemVerificada& p) {
    std::optional<TClienteDevolucao> cliente;
    // Stays false both when the sale names no customer and when the person named is not found, so
    // V1 falls back in either case.
    bool achou = false;
    if (p.Venda_Id > 0) {
        platform::Query x(&v.c);
        x.SetSQL("SELECT IFNULL(Pessoa_Id_Cliente, 0) FROM Venda WHERE Id = :Id");
        x.ParamByName("Id").SetAsInteger(p.Venda_Id);
        x.Open();
        // 0 covers a missing sale and a sale without a customer alike.
        const int32_t id = x.Eof() ? 0 : devolucao::InteiroDe(x.Fields(0));
        if (id) achou = LerClienteDevolucao(v, id, false, cliente);
    }
    // The ticket's person comes first; the passenger is tried only when the ticket has no person
    // id, not when that person's row is missing. Both ids are looked up in Pessoa.
    if (v.v1 && !achou) {
        if (p.Pessoa_Id) LerClienteDevolucao(v, p.Pessoa_Id, true, cliente);
        else if (p.Passageiro_Id) LerClienteDevolucao(v, p.Passageiro_Id, true, cliente);
    }
    return cliente;
}

// Counts the sale's BP-e items and no other kind, so a sale made of other items answers 0, as does
// a ticket without a sale.
int32_t ItensDaVendaVerificada(TVerificacaoDevolucao& v, int32_t venda) {
    if (!venda) return 0;
    platform::Query x(&v.c);
    x.SetSQL("SELECT COUNT(*) FROM VendaItemBPe WHERE Venda_Id = :Venda");
    x.ParamByName("Venda").SetAsInteger(venda);
    x.Open();
    return x.Fields(0).AsInteger();
}

// Copies the ticket and its money into the answer without reading the database. The texts go in
// whole and are cut when the row is written.
TRespostaVerificacao RespostaDaVerificada(const TVerificacaoDevolucao& v, const TPassagemVerificada& p,
                                          const TValoresDevolvidos& m) {
    TRespostaVerificacao r;
    r.Passagem_Id = p.Passagem_Id;
    r.Passagem_Empresa = p.Codigo;
    r.Passagem_Modelo = p.Modelo;
    r.Passagem_Serie = p.Serie;
    r.Passagem_Bilhete = p.Bilhete;
    r.Empresa_CodigoNome = p.Empresa_CodigoNome;
    r.AgenciaEmitente_CodigoNome = p.AgenciaEmitente_CodigoNome;
    r.TipoBilhete_Codigo = p.TipoBilh;
    r.TipoBilhete_CodigoDescricao = p.TipoBilhete_CodigoDescricao;
    r.Linha_CodigoDescricao = p.Linha_CodigoDescricao;
    // "1" is the outbound direction; any other value, an empty one included, is shown as the
    // return.
    r.Sentido = p.Sentido == "1" ? "Ida" : "Volta";
    r.DataVenda = p.DataVenda;
    r.DataSaida = p.Saida;
    r.HoraSaida = p.HorInic;
    r.Categoria = p.Categ;
    r.NomePass = p.NomePass;
    r.NumDoc = p.NumDoc;
    r.DataViagem = p.DataViagem;
    r.HoraViagem = p.HorPart;
    r.Poltrona = p.Poltrona;
    r.Origem_CodigoNome = p.Origem_CodigoNome;
    r.Destino_CodigoNome = p.Destino_CodigoNome;
    r.Embarque_CodigoNome = p.Embarque_CodigoNome;
    r.Desembarque_CodigoNome = p.Desembarque_CodigoNome;
    r.Tarifa = p.Tarifa;
    // The voucher's value is shown inside the insurance as well as in its own column, which
    // matches totalPago, where it was added too.
    r.Seguro = p.Seguro + p.VoucherSeguroViagem_Valor;
    r.Pedagio = p.Pedagio;
    r.Outros = p.Balsa;
    // Shown as 0 when the tax is not given back, so that the row agrees with a total from which it
    // was taken out.
    r.TaxaEmbarque = v.devolverTaxaEmbarque ? p.TaxaEmb : Currency();
    r.Intermediacao = p.Intermediacao;
    r.TaxaServicoValor = p.TaxaServico;
    r.Descontos = p.Descontos;
    r.TotalPago = m.totalPago;
    r.Multa = m.multa;
    // Assigned only when cashback was available, so the optional stays empty otherwise.
    if (m.comCashback) r.TotalCashback = m.totalCashback;
    r.TotalDevolver = m.totalDevolver;
    r.DevolverViaAgencia = m.agencia;
    r.DevolverViaFatura = m.fatura;
    r.TemPagtoCartaoCredito = m.credito;
    r.TemPagtoCupomDesconto = m.cupom ? 1 : 0;
    r.ALP_Id = p.ALP_Id;
    r.Venda_Id = p.Venda_Id;
    r.VendaTrecho_Id = p.VendaTrecho_Id;
    r.PassagemVinculada_Id = p.PassagemVinculada_Id;
    r.Contrato_Id = p.Contrato_Id;
    r.Credito = m.credito;
    // 0 means no linked voucher, and the column is then left unwritten rather than holding an id
    // of 0.
    if (p.VoucherSeguroViagem_Id) r.VoucherSeguroViagem_Id = p.VoucherSeguroViagem_Id;
    r.VoucherSeguroViagem_Valor = p.VoucherSeguroViagem_Valor;
    r.Pessoa_Id = p.Pessoa_Id;
    r.Passageiro_Id = p.Passageiro_Id;
    r.CodAgExt = p.CodAgExt;
    return r;
}

// One ticket by every refusal in turn, then its money, its customer and its sale's items.
TRespostaVerificacao VerificarPassagemDaDevolucao(TVerificacaoDevolucao& v, const TPassagemVerificada& p) {
    // The refusals run in a fixed order, and the first one that applies ends the check by
    // exception, so a ticket with several obstacles reports just the first. Moving a step changes
    // which message the user sees.
    RecusarEmbarcadaOuResgatada(v, p);
    RecusarPelaOrigem(v, p);
    // Not a refusal: the answer is kept to decide on the fine in ValoresDaVerificada.
    const bool arrependimento = NoPrazoDeArrependimento(v, p);
    RecusarForaDoPrazo(v, p);
    RecusarIndisponivel(v, p);
    // Reached only by a ticket that no rule refused. This step can still refuse it, when the
    // payments left do not cover the amount or the SCD permission is missing.
    const TValoresDevolvidos m = ValoresDaVerificada(v, p, arrependimento);
    TRespostaVerificacao r = RespostaDaVerificada(v, p, m);
    r.Cliente = ClienteDaVerificada(v, p);
    r.QtdItens = ItensDaVendaVerificada(v, p.Venda_Id);
    return r;
}

}  // namespace dv_verificacao
using namespace dv_verificacao;


// ---- the checks ----

platform::Variant TSMDevolucao::VerificarPassagemV1(const std::string& pEmpresa, const std::string& pModelo,
                                                    const std::string& pSerie, const std::string& pBilhete,
                                                    bool& TemPagtoCartaoCredito, bool& TemPagtoCupomDesconto,
                                                    bool CobrarMulta, bool DevolverTaxaEmbarque,
                                                    Currency DevolverViaAgencia, Currency DevolverViaFatura,
                                                    Currency TotalEmCashback, TSessao& pSessao, Variant& cdsCashback,
                                                    bool ePermitirGerarDevolucao) {
    // Both flags always go back false. The actual answers are given per ticket, in the columns of
    // the same names.
    TemPagtoCartaoCredito = TemPagtoCupomDesconto = false;
    return Verificar(TVersaoVerificacao::V1, pEmpresa, pModelo, pSerie, pBilhete, CobrarMulta, DevolverTaxaEmbarque,
                     DevolverViaAgencia, DevolverViaFatura, TotalEmCashback, pSessao, cdsCashback,
                     ePermitirGerarDevolucao);
}

platform::Variant TSMDevolucao::VerificarPassagem(const std::string& pEmpresa, const std::string& pModelo,
                                                  const std::string& pSerie, const std::string& pBilhete,
                                                  bool& TemPagtoCartaoCredito, bool& TemPagtoCupomDesconto,
                                                  bool CobrarMulta, bool DevolverTaxaEmbarque,
                                                  Currency DevolverViaAgencia, Currency DevolverViaFatura,
                                                  Currency TotalEmCashback, TSessao& pSessao, Variant& cdsCashback) {
    TemPagtoCartaoCredito = TemPagtoCupomDesconto = false;
    // The older member has no ePermitirGerarDevolucao, so false is passed; RepartirDevolucao looks
    // at it on V1 only.
    return Verificar(TVersaoVerificacao::V0, pEmpresa, pModelo, pSerie, pBilhete, CobrarMulta, DevolverTaxaEmbarque,
                     DevolverViaAgencia, DevolverViaFatura, TotalEmCashback, pSessao, cdsCashback, false);
}

// The common body of both members: checks the session, gathers options and parameters, opens the
// snapshot, refuses a ticket already returned or cancelled, then loads the tickets and writes one
// row for each. A single ticket that is refused ends the whole call with its message, so a journey
// never comes back with part of its tickets.
platform::Variant TSMDevolucao::Verificar(TVersaoVerificacao versao, const std::string& pEmpresa,
                                          const std::string& pModelo, const std::string& pSerie,
                                          const std::string& pBilhete, bool CobrarMulta, bool DevolverTaxaEmbarque,
                                          Currency DevolverViaAgencia, Currency DevolverViaFatura,
                                          Currency TotalEmCashback, TSessao& pSessao, Variant& cdsCashback,
                                          bool ePermitirGerarDevolucao) {
    // Comes first because the user id of this session is what the permission look-ups below are
    // made with.
    VerificarPrincipalSessao(pSessao);
    const bool v1 = versao == TVersaoVerificacao::V1;
    {
        // The cashback packet comes back empty, with its one field.
        std::vector<platform::PacketField> f;
        CampoDv(f, "Venda_Id", FieldType::Integer);
        cdsCashback = platform::Variant(std::shared_ptr<const platform::DataPacket>(std::make_shared<platform::DataPacket>(f)));
    }
    TParametro& par = ContextoDe(*this).Parametros();
    const bool scd = par.AsBoolean("HabilitaDevolucaoSCD");
    std::string tipoSituacao = par.AsString("TipoSituacaoDevolucaoDinheiro");
    // A blank or all-blank setting means a plain refund, so agency money is not moved to the
    // invoice.
    if (platform::Trim(tipoSituacao).empty()) tipoSituacao = "Devolução";
    par.AsString("TempoCancelarPassagem");

    // Brings the key to the stored form: model "63" gets eight characters in front, series "1"
    // four, and number "123" becomes "0000000123". The model and series as typed are kept beside
    // them for the not-found message.
    const TChaveVerificada chave{pEmpresa, PadLeft(pModelo, 10), PadLeft(pSerie, 5), PadZeros(pBilhete, 10),
                                 pModelo, pSerie};
    // Named initialisers have to follow the order in which TVerificacaoDevolucao declares its
    // members. The check works on the write connection throughout, because the snapshot and the
    // lock opened below belong to that connection.
    TVerificacaoDevolucao v{.c = *ContextoDe(*this).ConexaoMysqlGravacao(),
                            .par = par,
                            .v1 = v1,
                            .scd = scd,
                            .tipoSituacao = tipoSituacao,
                            .usuario = pSessao.Usuario_Id,
                            .cobrarMulta = CobrarMulta,
                            .devolverTaxaEmbarque = DevolverTaxaEmbarque,
                            .permitirGerarDevolucao = ePermitirGerarDevolucao,
                            .viaAgencia = DevolverViaAgencia,
                            .viaFatura = DevolverViaFatura,
                            .emCashback = TotalEmCashback,
                            .permissao = &TSMDevolucao::VerificarPermissao,
                            .calcularMulta = &TSMDevolucao::CalcularMulta,
                            .contratos = TServicoContratos(ContextoDe(*this), vendasconexao::Gravacao(ContextoDe(*this)),
                                                           vendasconexao::Leitura(ContextoDe(*this)))};
    // The ticket's state and its payments are read in one snapshot, taken once a refund
    // of the ticket being written by another terminal has ended: read apart, that refund
    // could land between them and show a valid ticket whose payments are already given
    // back, blaming the payments instead of saying the ticket was refunded. Nothing is
    // written: the level is undone when the check ends.
    std::optional<platform::Transaction> leitura;
    // Inside a caller's transaction neither the level nor the transaction is touched, and leitura
    // stays empty; the refusal below then reads without a lock.
    if (!v.c.InTransaction()) {
        // In MySQL this form applies to the next transaction only, so it must come directly before
        // the transaction is opened.
        v.c.ExecSQL("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        leitura.emplace(v.c);
    }
    // Has to be the first read of the transaction. The locking read waits for a refund in
    // progress, and the snapshot is fixed by the first ordinary read, which comes after it; the
    // other way round the later reads would show the state from before the wait.
    RecusarDevolvidaOuCancelada(v, chave, leitura.has_value());
    const int32_t trecho = TrechoDaVerificada(v, chave);
    platform::Query q(&v.c);
    AbrirPassagensVerificadas(q, chave, trecho);

    auto pacote = std::make_shared<platform::DataPacket>(CamposResultado(v1));
    try {
        // The ticket query stays open while the steps of each ticket run queries of their own, so
        // each row is first copied into a struct.
        for (; !q.Eof(); q.Next())
            EscreverRespostaVerificacao(*pacote, VerificarPassagemDaDevolucao(v, LerPassagemVerificada(q)), v1);
    } catch (const std::exception& e) {
        // A lock conflict goes out as it came, so a caller can still recognise it; other errors
        // leave as a platform exception carrying just the message.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(pacote));
}


platform::Variant TSMDevolucao::VerificarPassagens(int32_t pDevolucao_Id) { return PassagensDaDevolucao(pDevolucao_Id, false); }
platform::Variant TSMDevolucao::VerificarPassagensMarcadas(int32_t pDevolucao_Id) {
    return PassagensDaDevolucao(pDevolucao_Id, true);
}

// Serves both re-checks of a saved refund. With marcadas it lists the tickets that still have a
// seat and a travel date; without it, those with something against a refund: cancelled, returned,
// not boarded, travelled, rebooked, form cancelled or lost, or invoiced. An empty answer therefore
// means that nothing of the kind was found.
platform::Variant TSMDevolucao::PassagensDaDevolucao(int32_t pDevolucao_Id, bool marcadas) {
    // Stricter than PassagemNaoEmbarcada in the check's query: besides a blank seat and a travel
    // date, the ticket must not be of type 11 and must have a value above 0 after discounts.
    const std::string naoEmbarcada =
        "(IFNULL(TRIM(P.Poltrona), '') = '' AND NULLIF(P.Viagem, '') IS NOT NULL AND IFNULL(P.TipoBilh, '') <> '11' "
        "AND IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + IFNULL(P.TaxaEmb, "
        "0) - " + std::string(kDescontos) + " > 0)";
    const std::string remarcada = "EXISTS(SELECT 1 FROM VendaRemarcacao AS VR WHERE VR.Msgpa50_Id = P.Id)";
    // The same test as ViagemRealizada in SqlPassagensVerificadas, with a missing departure time
    // read as midnight; a change to one should be made in the other.
    const std::string realizada =
        "(IFNULL(TRIM(P.Poltrona), '') <> '' AND NULLIF(P.Viagem, '') IS NOT NULL AND TIMESTAMP(P.Viagem, "
        "IFNULL(P.HorPart, '00:00:00')) < CURRENT_TIMESTAMP)";
    const std::string marcada = "(IFNULL(TRIM(P.Poltrona), '') <> '' AND NULLIF(P.Viagem, '') IS NOT NULL)";
    // Turns a condition into a "Sim" or "Não" column and ends it with a comma, so another column
    // must always follow; DI.Id closes the list below.
    auto simNao = [](const std::string& e, const char* nome) {
        return "IF(" + e + ", 'Sim', 'Não') AS " + nome + ", ";
    };
    // The conditions are used twice, as columns to show and in the WHERE to select, so a listed
    // ticket also shows why it is there. The form is an inner join, so a ticket for which
    // kFormulario finds none is not listed at all.
    std::string sql =
        "SELECT P.Codigo, P.Modelo, P.Serie, P.Bilhete, CASE P.SitBilh WHEN 'N' THEN 'Normal' WHEN 'C' THEN "
        "'Cancelada' WHEN 'D' THEN 'Devolvida' ELSE P.SitBilh END AS Situacao, P.TipoBilh, "
        "IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + IFNULL(P.TaxaEmb, 0) - " +
        std::string(kDescontos) + " AS Passagem_Total, " + simNao(naoEmbarcada, "PassagemNaoEmbarcada") +
        simNao(remarcada, "ViagemRemarcada") + simNao(realizada, "ViagemRealizada") +
        simNao("PI.Cancelado = 1", "Cancelado") + simNao("PI.Extraviado = 1", "Extraviado") +
        (marcadas ? simNao(marcada, "ViagemMarcada") : std::string()) + simNao(kFaturada, "Faturada") +
        "DI.Id AS Item_Id FROM DevolucaoPassagemItem AS DI JOIN DaROD.MSGPA50 AS P ON P.Id = DI.MSGPA50_Id "
        "JOIN ProdutoIndividual AS PI ON PI.Id = (SELECT PI.Id " + kFormulario + ") "
        "WHERE DI.DevolucaoPassagem_Id = :Devolucao AND ";
    // The statement so far ends in "AND ", and the alternatives of the second branch are put in
    // brackets so that the OR does not reach past the refund's own items.
    if (marcadas)
        sql += marcada;
    else
        sql += "(P.SitBilh IN ('C', 'D') OR " + naoEmbarcada + " OR " + realizada + " OR " + remarcada +
               " OR PI.Cancelado = 1 OR PI.Extraviado = 1 OR " + kFaturada + ")";
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(sql + " ORDER BY DI.Id");
    q.ParamByName("Devolucao").SetAsInteger(pDevolucao_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Takes a JSON list of ticket ids and returns, for each one that belongs to a round-trip pair, the
// two tickets of that pair, outbound first. The ids are handled one by one without removing
// repeats: [10, 11] for the pair 10 and 11 gives four rows.
platform::Variant TSMDevolucao::VerificarVendaCasada(const std::string& pPassagens) {
    boost::json::value v;
    try {
        v = boost::json::parse(pPassagens);
    } catch (const std::exception&) {
        throw platform::Exception("Lista de passagens inválida: informe um vetor JSON de números.");
    }
    // Valid JSON that is not a list gets the same message as text that cannot be parsed. An empty
    // list is accepted and gives a packet without rows.
    if (!v.is_array()) throw platform::Exception("Lista de passagens inválida: informe um vetor JSON de números.");
    std::vector<platform::PacketField> campos;
    auto campo = [&](const char* n, FieldType t, int s = 0) { CampoDv(campos, n, t, s); };
    // The seven columns are in the order of the SELECT further down, because the values are copied
    // by position; MSGPA50_Id receives the ticket's Id.
    campo("MSGPA50_Id", FieldType::Integer);
    campo("Codigo", FieldType::String, 5);
    campo("Empresa", FieldType::String, 5);
    campo("Modelo", FieldType::String, 10);
    campo("Serie", FieldType::String, 5);
    campo("Bilhete", FieldType::String, 10);
    campo("SitBilh", FieldType::String, 2);
    auto pacote = std::make_shared<platform::DataPacket>(campos);
    // Two query objects are needed: q keeps the pair while t reads its two tickets.
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    platform::Query t(ContextoDe(*this).ConexaoMysqlLeitura());
    for (const auto& e : v.as_array()) {
        // Ids may come as numbers or as texts, so 12 and "12" name the same ticket; both are
        // brought to plain text before the conversion.
        const std::string texto = e.is_string() ? std::string(e.as_string()) : boost::json::serialize(e);
        const int32_t id = platform::StrToInt(texto);
        // The id may stand on either side of the pair. If it is in more than one pair, the one
        // recorded first is used.
        q.SetSQL("SELECT Passagem_Id_Ida, Passagem_Id_Volta FROM PassagemVendaCasada WHERE Passagem_Id_Ida = :Id OR "
                 "Passagem_Id_Volta = :Id ORDER BY Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        // A ticket outside any pair adds no row and is not an error.
        if (q.Eof()) continue;
        for (int i = 0; i < 2; ++i) {
            t.SetSQL("SELECT Id, Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh FROM DaROD.MSGPA50 WHERE Id = :Id");
            t.ParamByName("Id").SetValue(q.Fields(i).Value());
            t.Open();
            // The row is added before the result is tested, so a pair always takes two rows. If
            // one of its tickets is missing, that row stays without values instead of shifting the
            // ones after it.
            auto linha = pacote->AppendRow();
            if (t.Eof()) continue;
            // The limit of 7 has to match both the SELECT above and the column list of the packet.
            for (int k = 0; k < 7; ++k) linha[size_t(k)] = t.Fields(k).Value();
        }
    }
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(pacote));
}
