// uSMDevolucaoConfirmacao: the confirmation of a refund (the three members that take the
// checks' rows) and the card-programme refund row. See the header.
//
// A confirmation is a row per ticket read from the packet (TLinhaDevolucao), then steps
// over one TConfirmacaoDevolucao: in one transaction, the tickets locked and checked by the
// refund rule, the header, each ticket refunded (its state, its linked tickets, its item and
// its share of the payments), the card programme, the cash exit, the number, the fine
// vouchers and what goes back to the customer; after the commit, the request e-mail and the
// BP-e events.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "payments/uDevolucaoLinhas.h"
#include "payments/uDevolucaoPagamentos.h"
#include "payments/uSMCarteiraDigital.h"
#include "payments/uSMCashBack.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoVouchers.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"
#include "sales/recording/uMovimentosVenda.h"

namespace dv_confirmacao {

using platform::Currency;

// One row of the checks' packet, as the confirmation reads it.
struct TLinhaDevolucao {
    // In the ids 0 means there is none: DevolverPassagem tests PassagemVinculada_Id > 0,
    // CancelarSeguroViagem returns at once for 0, and the first nonzero Venda_Id and ALP_Id of the
    // packet are the ones kept for the card-programme row.
    int32_t Passagem_Id = 0, PassagemVinculada_Id = 0, Contrato_Id = 0, Venda_Id = 0, ALP_Id = 0,
            VoucherSeguroViagem_Id = 0, Credito = 0;
    platform::TDateTime DataVenda;
    // Agencia, Fatura and Cashback are the three parts given back, and the ones the refund rule is
    // asked about. Tarifa, Intermediacao, Seguro, Pedagio, Outros and TaxaEmbarque serve only the
    // contract credit of GravarFaturaCredito. Multa is taken off that credit, summed into the
    // refund's total and written as a voucher.
    Currency Tarifa, Intermediacao, Seguro, Pedagio, Outros, TaxaEmbarque, Multa, Agencia, Fatura, Cashback;
    std::string TipoBilhete, Modelo, Empresa;
    // Worked out from Modelo at each call. It decides whether the voucher the ticket replaced is
    // looked for and whether the ticket gets a cancellation event after the commit.
    bool BPe() const { return devolucao::ModeloBPe(Modelo); }
};

// Every column is required: a packet without one of them is refused ("Field '<name>' not
// found") rather than read as 0, so a client that drops an amount never refunds nothing.
std::vector<TLinhaDevolucao> LerLinhasDevolucao(const platform::Variant& cdsDados) {
    using devolucao::InteiroDe, devolucao::MoedaDe, devolucao::TextoDe;
    std::vector<TLinhaDevolucao> r;
    // An empty packet gives no rows instead of an error here; RodadaDaConfirmacao turns that into
    // the refusal "Não existe passagem a ser devolvida!" before it locks or writes anything.
    if (cdsDados.IsEmpty()) return r;
    platform::MemTable d;
    platform::DataPacket::FromVariant(cdsDados)->LoadIntoMemTable(d);
    auto campo = [&](const char* f) -> const platform::Field& { return d.FieldByName(f); };
    for (d.First(); !d.Eof(); d.Next()) {
        TLinhaDevolucao l;
        l.Passagem_Id = InteiroDe(campo("Passagem_Id"));
        l.PassagemVinculada_Id = InteiroDe(campo("PassagemVinculada_Id"));
        l.Contrato_Id = InteiroDe(campo("Contrato_Id"));
        l.Venda_Id = InteiroDe(campo("Venda_Id"));
        l.ALP_Id = InteiroDe(campo("ALP_Id"));
        l.VoucherSeguroViagem_Id = InteiroDe(campo("VoucherSeguroViagem_Id"));
        l.Credito = InteiroDe(campo("Credito"));
        // The sale date decides how long a wallet credit lasts, since DevolverPassagem adds 365
        // days to it. A row without a date counts as sold today, so its credit runs for 365 days
        // from now.
        l.DataVenda = devolucao::DataDe(campo("DataVenda")).value_or(platform::Today());
        l.Tarifa = MoedaDe(campo("Tarifa"));
        l.Intermediacao = MoedaDe(campo("Intermediacao"));
        l.Seguro = MoedaDe(campo("Seguro"));
        l.Pedagio = MoedaDe(campo("Pedagio"));
        l.Outros = MoedaDe(campo("Outros"));
        l.TaxaEmbarque = MoedaDe(campo("TaxaEmbarque"));
        l.Multa = MoedaDe(campo("Multa"));
        l.Agencia = MoedaDe(campo("DevolverViaAgencia"));
        l.Fatura = MoedaDe(campo("DevolverViaFatura"));
        l.Cashback = MoedaDe(campo("TotalCashback"));
        l.TipoBilhete = TextoDe(campo("TipoBilhete_Codigo"));
        l.Modelo = TextoDe(campo("Passagem_Modelo"));
        l.Empresa = TextoDe(campo("Passagem_Empresa"));
        r.push_back(std::move(l));
    }
    return r;
}

// Builds the inside of an IN list by position: three ids with prefix "G" give ":G0, :G1, :G2".
// BindListaDv must get the same ids and prefix, or a parameter stays unbound. No ids give an empty
// text, and "in ( )" is not valid SQL, so the caller has to return before it gets here.
std::string ListaParametrosDv(platform::Query& q, const std::vector<int32_t>& ids, const char* prefixo) {
    std::string s;
    for (size_t i = 0; i < ids.size(); ++i) s += (i ? ", :" : ":") + std::string(prefixo) + std::to_string(i);
    return s;
}
// Fills the parameters named by ListaParametrosDv, value i into prefix + i. It goes after SetSQL,
// because the names come from that statement's text.
void BindListaDv(platform::Query& q, const std::vector<int32_t>& ids, const char* prefixo) {
    for (size_t i = 0; i < ids.size(); ++i)
        q.ParamByName(std::string(prefixo) + std::to_string(i)).SetAsInteger(ids[i]);
}

// Finds a refund that stands, meaning in one of the three situations and without a
// DevolucaoPassagemCancel row, for the ticket or for the ticket it replaced by its newest link of
// kind 10. The second branch matters because ConfirmarDevolucaoPassagemV2 writes the item of a
// BP-e ticket under the voucher it replaced, so a search by the ticket alone would miss that
// refund. Confirmada is not tested: an unconfirmed request in these situations counts too.
constexpr const char* kDuplicadaV4 =
    "SELECT DevolucaoPassagem.Id, DevolucaoPassagem.Numero, Passagem.Empresa, Passagem.Modelo, Passagem.Serie, "
    "Passagem.Bilhete FROM DevolucaoPassagemItem JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = "
    "DevolucaoPassagemItem.DevolucaoPassagem_Id JOIN DaROD.MSGPA50 As Passagem ON Passagem.Id = "
    "DevolucaoPassagemItem.MSGPA50_Id WHERE ((DevolucaoPassagemItem.MSGPA50_Id = :Passagem_Id) OR (  "
    "DevolucaoPassagemItem.MSGPA50_Id = (SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE "
    "Passagem_Id_Vinculada = :Passagem_Id     AND Tipo = 10 ORDER BY ID DESC LIMIT 1))) AND DevolucaoPassagem.Situacao "
    "IN (\"SCD\",\"Solicitação\",\"Devolução\") AND NOT EXISTS(   SELECT Id FROM DevolucaoPassagemCancel   WHERE "
    "DevolucaoPassagem_Id = DevolucaoPassagem.Id ) ";
// The older member's question is narrower: the ticket itself, confirmed refunds, and no "SCD". It
// returns the same column names as kDuplicadaV4, with Codigo under the name Empresa, so that
// RecusarDuplicada can be handed either result.
constexpr const char* kDuplicadaV2 =
    "SELECT DevolucaoPassagem.Id, DevolucaoPassagem.Numero, Passagem.Codigo AS Empresa, Passagem.Modelo, "
    "Passagem.Serie, Passagem.Bilhete FROM DevolucaoPassagemItem JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = "
    "DevolucaoPassagemItem.DevolucaoPassagem_Id JOIN DaROD.MSGPA50 As Passagem ON Passagem.Id = "
    "DevolucaoPassagemItem.MSGPA50_Id WHERE DevolucaoPassagemItem.MSGPA50_Id = :Passagem_Id AND "
    "DevolucaoPassagem.Confirmada = 1 AND DevolucaoPassagem.Situacao IN ('Solicitação','Devolução') AND NOT EXISTS(   "
    "SELECT Id FROM DevolucaoPassagemCancel   WHERE DevolucaoPassagem_Id = DevolucaoPassagem.Id ) ";
// Asked while the tickets are being refunded, when this refund's header is already written. It
// therefore also finds the item that an earlier row of the same packet has just made, which is how
// a repeated row is noticed.
constexpr const char* kJaNaDevolucao =
    "SELECT DevolucaoPassagem.Id FROM DevolucaoPassagemItem JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = "
    "DevolucaoPassagemItem.DevolucaoPassagem_Id WHERE DevolucaoPassagemItem.MSGPA50_Id = :Passagem_Id AND "
    "DevolucaoPassagem.Situacao IN (\"SCD\",\"Solicitação\",\"Devolução\") AND NOT EXISTS(   SELECT Id FROM "
    "DevolucaoPassagemCancel   WHERE DevolucaoPassagem_Id = DevolucaoPassagem.Id ) ";

// A linked ticket refunded along with a ticket of the packet. It is kept past the commit because
// eBPe then tells EnviarCancelamentosBPe whether this one needs an event of its own.
struct TBilheteDevolvido {
    int32_t id = 0;
    int32_t tipo = 0;
    bool eBPe = false;
};

// The fine vouchers: a voucher form of the agency's series, written with its sale item on
// the confirmation's connection.
TServicoVouchers::TPassos PassosVoucherDevolucao(platform::Connection& c) {
    TServicoVouchers::TPassos passos;
    passos.BPe_CalcularSerieBilheteUF = [](const std::string& a, const std::string& e, const std::string& m,
                                           const std::string& uf) {
        return dadosreferencia::BPe_CalcularSerieBilheteUF(*VelumarServidor->ConexaoMysqlGravacao(), a, e, m, uf);
    };
    // The hook keeps the address of the confirmation's connection, so that connection has to
    // outlive the voucher service that holds these steps. Writing the sale item there makes it
    // part of the round: it is undone with the refund if a later step fails.
    passos.BPe_GravarVendaItem = [conexao = &c](int32_t v, int32_t p, platform::Connection* cx) {
        TServicoItens(*conexao).BPe_GravarVendaItem(v, p, cx);
    };
    return passos;
}

// What one confirmation carries from step to step. The round's part starts over when a
// round that lost a lock conflict runs again: the database undid it, so what it gathered
// goes with it.
struct TConfirmacaoDevolucao {
    // Members are built in the order they are declared, not in the order of this list.
    // historicoOperacao reads v2, so v2 must stay declared above it; moved below, the text would
    // be chosen from a value not yet set.
    TConfirmacaoDevolucao(platform::Connection& conexao, TSessao& s, TDevolucaoPassagemV2& cabecalho,
                          TContaReembolso* contaReembolso, bool versao2, bool versao3)
        : c(conexao), sessao(s), cab(cabecalho), conta(contaReembolso), v2(versao2), v3(versao3), embarque(conexao),
          vouchers(conexao, *VelumarServidor->ConexaoMysqlLeitura(), PassosVoucherDevolucao(conexao)),
          historicoOperacao(v2 ? "Operação.....: Devolução de passagem (XE)"
                               : "Operação.....: Devolução de passagem (PDV)") {}

    // The references and the pointer own nothing. They belong to the caller of Confirmar, and this
    // object lives no longer than that one call.
    platform::Connection& c;
    TSessao& sessao;
    TDevolucaoPassagemV2& cab;
    // The refund account, present only for ConfirmarDevolucaoPassagemV4 and null for the other
    // two. It is passed on to the spread over the payments.
    TContaReembolso* conta;
    // Which member was called: at most one flag is true, and both false means V4. Tests on !v2
    // therefore cover V3 and V4 together, the ones the comments here call the newer members.
    const bool v2, v3;
    TServicoEmbarqueVirtual embarque;
    TServicoVouchers vouchers;
    const std::string historicoOperacao;

    // The round's.
    std::vector<TLinhaDevolucao> linhas;
    std::vector<TBilheteDevolvido> devolvidos;  // the linked tickets refunded with them
    // The DevolucaoPassagem row of this round. It is 0 until GravarCabecalhoDevolucao has run, and
    // every later step needs it: items, shares, cash exit and number, then the e-mail, the log
    // lines and the returned value.
    int32_t id = 0;
    devolucao::TTotais totais;
    // The expiry of a wallet credit. Each refunded ticket sets it again, so the last one refunded
    // decides it, and DevolverAoCliente reads it once after all the tickets.
    platform::TDateTime validade;
    // The first nonzero sale and ALP id met in the packet. The card-programme row is one per
    // refund, so it can name only one of each.
    int32_t vendaGuardada = 0, alpGuardada = 0;

    // Must clear whatever a round gathers. Without it a second run would add to the first: an
    // agency total of 50.00 would reach 100.00 and be paid out as such, and tickets of the undone
    // round would still get cancellation events. A new per-round field has to be reset here as
    // well.
    void IniciarRodada() {
        linhas.clear();
        devolvidos.clear();
        id = 0;
        totais = {};
        validade = {};
        vendaGuardada = alpGuardada = 0;
    }
};

// ---- a ticket's state, its virtual boarding fee and its linked tickets ----

void HistoricoDaDevolucao(TConfirmacaoDevolucao& x, int32_t passagem, const std::string& primeira) {
    // The history goes through the round's own connection, so the line disappears together with
    // the refund when the round is undone.
    dadosreferencia::GravarHistoricoPassagem(passagem, devolucao::TextoHistorico(primeira, x.sessao), &x.c);
}

void MarcarDevolvida(TConfirmacaoDevolucao& x, int32_t passagem) {
    // Ids of 0 or less are passed over, which lets callers hand in an optional link without
    // testing it first. The update itself does not look at the ticket's present state; for the
    // packet's tickets VerificarLimitesDevolucao has done that earlier in the round.
    if (passagem <= 0) return;
    platform::Query q(&x.c);
    q.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = \"D\" WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(passagem);
    q.ExecSQL();
    HistoricoDaDevolucao(x, passagem, x.historicoOperacao);
}

void CancelarTaxaDaDevolvida(TConfirmacaoDevolucao& x, int32_t passagem) {
    // The older member leaves the virtual boarding fee alone. For the others the ticket's company,
    // boarding code and outside agency are read first, since those three decide whether a virtual
    // fee is issued at all; only then is it cancelled. An unknown ticket is passed over without an
    // error.
    if (x.v2 || passagem <= 0) return;
    platform::Query q(&x.c);
    q.SetSQL("SELECT Empresa, CodEmb, CodAgExt FROM DaROD.MSGPA50 WHERE Id = :Passagem_Id ");
    q.ParamByName("Passagem_Id").SetAsInteger(passagem);
    q.Open();
    if (q.Eof()) return;
    if (dadosreferencia::VerificarEmissaoTaxaVirtual(*VelumarServidor->ConexaoMysqlGravacao(),
                                                     devolucao::TextoDe(q.Fields(0)), devolucao::TextoDe(q.Fields(1)),
                                                     devolucao::TextoDe(q.Fields(2))))
        x.embarque.CancelarTaxaVirtual(passagem);
}

// The tickets linked to the ticket, from the sales queries' packet.
std::vector<int32_t> VinculosDaDevolvida(int32_t passagem) {
    std::vector<int32_t> grupo;
    try {
        auto p = platform::DataPacket::FromVariant(TConsultasVenda().VinculosPassagem(passagem));
        // A packet without this column gives a negative index, and the loop then does not run: the
        // ticket counts as having no links. Empty cells are skipped for the same reason.
        const int k = p->FieldIndex("Passagem_Id");
        for (size_t i = 0; k >= 0 && i < p->RowCount(); ++i)
            if (!p->Value(i, size_t(k)).IsEmpty()) grupo.push_back(int32_t(p->Value(i, size_t(k)).AsInteger()));
    } catch (const std::exception& e) {
        // A lock conflict has to go up as it came. The retry around the round and the test in
        // Confirmar must recognise it, and a new exception with a text in front would look like an
        // ordinary failure, so the round would not run again. The other catch blocks of the round
        // keep to the same rule.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao buscar vínculos: " + platform::MessageOf(e));
    }
    return grupo;
}

// The linked tickets of kind "08" go with the ticket.
void DevolverFilhas(TConfirmacaoDevolucao& x, int32_t passagem) {
    const std::vector<int32_t> grupo = VinculosDaDevolvida(passagem);
    // Needed before the query is built, because an empty IN list is a syntax error.
    if (grupo.empty()) return;
    platform::Query q(&x.c);
    q.SetSQL("select id as passagem_id, modelo, bilhete, TipoBilh from darod.msgpa50 passagem where passagem.id in ( " +
             ListaParametrosDv(q, grupo, "G") + ") and TipoBilh = :TipoBilh ");
    BindListaDv(q, grupo, "G");
    q.ParamByName("TipoBilh").SetAsString("08");
    q.Open();
    // The result is read to its end before the first update, so the writes that follow on the same
    // connection do not run in the middle of the reading.
    std::vector<TBilheteDevolvido> achadas;
    for (; !q.Eof(); q.Next()) {
        TBilheteDevolvido b;
        b.id = q.Fields(0).AsInteger();
        int32_t tipo = 0;
        platform::TryStrToInt(devolucao::TextoDe(q.Fields(3)), tipo);
        b.tipo = tipo;
        b.eBPe = devolucao::ModeloBPe(q.Fields(1).AsString());
        achadas.push_back(b);
    }
    for (const auto& b : achadas) {
        MarcarDevolvida(x, b.id);
        CancelarTaxaDaDevolvida(x, b.id);
        // Remembered for after the commit, when EnviarCancelamentosBPe sends events for the BP-e
        // ones. The tickets linked to a replaced voucher end up here too, since DevolverVinculadas
        // calls this for both.
        x.devolvidos.push_back(b);
    }
}

// The travel insurance of the ticket (or, comVinculo, of its insurance voucher) is
// cancelled once, and the ticket refunded.
void CancelarSeguroViagem(TConfirmacaoDevolucao& x, int32_t passagem, bool comVinculo) {
    if (passagem == 0) return;
    platform::Query q(&x.c);
    q.SetSQL("SELECT Id FROM SeguroViagemPassagem WHERE Passagem_Id = :Passagem_Id   AND NOT EXISTS(SELECT "
             "DataHoraRegistro FROM SeguroViagemPassagemCancelamento     WHERE SeguroViagemPassagem_Id = "
             "SeguroViagemPassagem.Id) ");
    q.ParamByName("Passagem_Id").SetAsInteger(passagem);
    q.Open();
    // Nothing open under the ticket itself: the insurance may be recorded under the ticket linked
    // to it by kind 11, so that one is tried next. ConfirmarDevolucaoPassagemV2 asks without this
    // step.
    if (q.Eof() && comVinculo) {
        q.SetSQL("SELECT Id FROM SeguroViagemPassagem WHERE Passagem_Id = (select Passagem_Id_Vinculada from "
                 "passagemvinculo where tipo = :TipoVinculo and Passagem_Id_Principal = :Passagem_Id limit 1)  AND "
                 "NOT EXISTS(SELECT DataHoraRegistro FROM SeguroViagemPassagemCancelamento     WHERE "
                 "SeguroViagemPassagem_Id = SeguroViagemPassagem.Id) ");
        q.ParamByName("TipoVinculo").SetAsInteger(11);
        q.ParamByName("Passagem_Id").SetAsInteger(passagem);
        q.Open();
    }
    // Without an insurance still open the function ends here, and the ticket is not marked as
    // refunded by it.
    if (q.Eof()) return;
    const int32_t seguro = q.Fields(0).AsInteger();
    q.SetSQL("SELECT Id FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = :SeguroViagemPassagem_Id");
    q.ParamByName("SeguroViagemPassagem_Id").SetAsInteger(seguro);
    q.Open();
    // The cancellation is a row of its own, and its mere presence is what the look-ups above test.
    // It is added only when there is none, so one insurance has one cancellation.
    if (q.Eof()) {
        q.SetSQL("INSERT INTO SeguroViagemPassagemCancelamento(SeguroViagemPassagem_Id) VALUES "
                 "(:SeguroViagemPassagem_Id)");
        q.ParamByName("SeguroViagemPassagem_Id").SetAsInteger(seguro);
        q.ExecSQL();
    }
    // Marks the ticket that was asked about, even when the insurance was found under its linked
    // ticket. DevolverBilheteSeguro is the step that marks the linked one.
    MarcarDevolvida(x, passagem);
}

// Refunds the ticket joined by a link of kind 11, whether or not an insurance record exists for
// it. Only the first link found is followed.
void DevolverBilheteSeguro(TConfirmacaoDevolucao& x, int32_t passagem) {
    platform::Query q(&x.c);
    q.SetSQL("select Passagem_Id_Vinculada from passagemvinculo where tipo = :TipoVinculo and Passagem_Id_Principal = "
             ":Passagem_Id ");
    q.ParamByName("TipoVinculo").SetAsInteger(11);
    q.ParamByName("Passagem_Id").SetAsInteger(passagem);
    q.Open();
    if (!q.Eof()) MarcarDevolvida(x, q.Fields(0).AsInteger());
}

// The issued voucher a BP-e ticket replaced; 0 when none.
int32_t VoucherPrincipal(TConfirmacaoDevolucao& x, int32_t passagem) {
    // Follows the newest link of kind 10 backwards, from the ticket to the one it replaced, and
    // accepts it only as a "VOUCHER" still in state "E". Callers must ask before they mark that
    // voucher as refunded: once it is "D" this query no longer finds it and answers 0.
    platform::Query q(&x.c);
    q.SetSQL("SELECT   PassagemVinculo.Passagem_Id_Principal FROM PassagemVinculo JOIN DaROD.MSGPA50 AS "
             "PassagemPrincipal ON PassagemPrincipal.Id = PassagemVinculo.Passagem_Id_Principal WHERE "
             "PassagemVinculo.Passagem_Id_Vinculada = :Passagem_Id_Vinculada   AND PassagemVinculo.Tipo = "
             ":TIPOPassagemVinculo_Substituicao   AND TRIM(PassagemPrincipal.Modelo) = \"VOUCHER\"   AND "
             "PassagemPrincipal.SitBilh = \"E\" ORDER BY PassagemVinculo.Id DESC LIMIT 1 ");
    q.ParamByName("Passagem_Id_Vinculada").SetAsInteger(passagem);
    q.ParamByName("TIPOPassagemVinculo_Substituicao").SetAsInteger(10);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// The newer members refund with the ticket its children, its insurance and its insurance
// ticket, and the same of the voucher it replaced.
void DevolverVinculadas(TConfirmacaoDevolucao& x, const TLinhaDevolucao& l) {
    DevolverFilhas(x, l.Passagem_Id);
    // With the id at 0 the call does nothing, so in effect the insurance voucher is handled
    // whenever the row names one, for BP-e and other tickets alike.
    if (!l.BPe() || l.VoucherSeguroViagem_Id != 0) CancelarSeguroViagem(x, l.VoucherSeguroViagem_Id, true);
    DevolverBilheteSeguro(x, l.Passagem_Id);
    CancelarTaxaDaDevolvida(x, l.Passagem_Id);
    // Only a BP-e ticket can have replaced a voucher in the sense of VoucherPrincipal. What hangs
    // on that voucher (children, insurance, fee) was linked to the old id and would otherwise stay
    // active after the refund.
    if (!l.BPe()) return;
    if (const int32_t principal = VoucherPrincipal(x, l.Passagem_Id)) {
        DevolverFilhas(x, principal);
        CancelarSeguroViagem(x, principal, true);
        DevolverBilheteSeguro(x, principal);
        CancelarTaxaDaDevolvida(x, principal);
    }
}

// ---- the round: the tickets checked, the header ----

// The tickets locked, then their sales' payments: two clients refunding one ticket (or two
// tickets of one sale) at once run one after the other from here, and the second sees the
// first's refund.
void TravarPassagensDevolvidas(TConfirmacaoDevolucao& x) {
    // The ids go to the lock in one call, and the locks last until the transaction ends. This has
    // to come before RecusarDuplicadas and VerificarLimitesDevolucao: an answer read before the
    // lock could be out of date by the time the refund is written.
    std::vector<int32_t> ids;
    for (const auto& l : x.linhas) ids.push_back(l.Passagem_Id);
    limitedevolucao::Travar(x.c, ids);
}

// Runs before this refund's header exists, so any row it finds belongs to another refund and the
// whole packet is refused, not just that ticket.
void RecusarDuplicadas(TConfirmacaoDevolucao& x) {
    for (const auto& l : x.linhas) {
        platform::Query q(&x.c);
        q.SetSQL(x.v2 ? kDuplicadaV2 : kDuplicadaV4);
        q.ParamByName("Passagem_Id").SetAsInteger(l.Passagem_Id);
        q.Open();
        if (!q.Eof()) devolucao::RecusarDuplicada(q);
    }
}

// Each ticket by the refund rule: its situation, no standing refund, and the money sent
// back within what it and its sale's payments still hold, rows before it included. A
// repeated row of the newer members refunds nothing more.
void VerificarLimitesDevolucao(TConfirmacaoDevolucao& x) {
    // One object serves all the rows, because it has to remember what earlier rows of the packet
    // took from the same sale. A new one for each row would let two tickets claim the same
    // payment.
    limitedevolucao::TLimiteDevolucao limite(x.c);
    std::set<int32_t> vistas;
    for (const auto& l : x.linhas) {
        // This skip must agree with the one at the top of DevolverPassagem. Take ticket 7 sent
        // twice with 30.00: the newer members check 30.00 and later pay 30.00, while the older one
        // treats both rows and so has 30.00 checked twice. A row skipped here but paid there would
        // go out unchecked.
        if (!vistas.insert(l.Passagem_Id).second && !x.v2) continue;
        // The fine is not among the amounts given to the rule below, so its sign is tested here. A
        // negative one would raise the contract credit in GravarFaturaCredito and lower the
        // refund's total of fines.
        if (l.Multa < Currency()) throw platform::Exception(kMsgPagamentosInsuficientes);
        limite.Verificar(l.Passagem_Id, {l.Agencia, l.Fatura, l.Cashback}, x.cab.DevolverTaxaEmbarque);
    }
}

// The header is written first because items and shares need its id. At that moment the totals are
// not known, so the amounts go in as zero and Confirmada as 0; the totals gathered ticket by
// ticket are handed to devolucao::Numerar near the end of the round.
void GravarCabecalhoDevolucao(TConfirmacaoDevolucao& x) {
    const TDevolucaoPassagemV2& cab = x.cab;
    const bool v2 = x.v2;
    const int32_t prazoSCD = v2 ? 0 : ParametroGlobal().AsInteger("PrazoBaixaSCD");
    // Date and time are those of the issuing agency, not of the server, so that the operation
    // falls on the agency's own day.
    const platform::TDateTime local =
        dadosreferencia::DataHoraSeccionamento(*VelumarServidor->ConexaoMysqlGravacao(), cab.AgenciaEmitente_Id);
    try {
        platform::Query q(&x.c);
        q.SetSQL(v2 ? "INSERT INTO DevolucaoPassagem(DevolucaoPassagemTipo_Id, Seccionamento_Id_AgenciaEmitente, "
                      "Usuario_Id, Pessoa_Id_AgenteEmitente,   Pessoa_Id_Cliente, DataOperacao, DataRegistro, "
                      "HoraRegistro, DevolverTaxaEmb, CobrarMulta, CobrarComissao, Obs, Confirmada,   Situacao, "
                      "ValorRestituirViaFatura, ValorRestituirViaAgencia, ValorMulta, Automatica) VALUE "
                      "(:DevolucaoPassagemTipo_Id, :Seccionamento_Id_AgenciaEmitente, :Usuario_Id, "
                      ":Pessoa_Id_AgenteEmitente,   :Pessoa_Id_Cliente, :DataOperacao, :DataRegistro, :HoraRegistro, "
                      ":DevolverTaxaEmb, :CobrarMulta, :CobrarComissao, :Obs, :Confirmada,   :Situacao, "
                      ":ValorRestituirViaFatura, :ValorRestituirViaAgencia, :ValorMulta, :Automatica) "
                    : "INSERT INTO DevolucaoPassagem(DevolucaoPassagemTipo_Id, Seccionamento_Id_AgenciaEmitente, "
                      "Usuario_Id, Pessoa_Id_AgenteEmitente,   Pessoa_Id_Cliente, DataOperacao, DataRegistro, "
                      "HoraRegistro, DevolverTaxaEmb, CobrarMulta, CobrarComissao, Obs, Confirmada,   Situacao, "
                      "ValorRestituirViaFatura, ValorRestituirViaAgencia, ValorMulta, ValorCashback, Automatica, "
                      "RestituirCarteiraDigital,   Pessoa_Nome_Cliente, Pessoa_Documento_Cliente, "
                      "DataLiberarPagamento ) VALUE (:DevolucaoPassagemTipo_Id, :Seccionamento_Id_AgenciaEmitente, "
                      ":Usuario_Id, :Pessoa_Id_AgenteEmitente,   :Pessoa_Id_Cliente, :DataOperacao, :DataRegistro, "
                      ":HoraRegistro, :DevolverTaxaEmb, :CobrarMulta, :CobrarComissao, :Obs, :Confirmada,   "
                      ":Situacao, :ValorRestituirViaFatura, :ValorRestituirViaAgencia, :ValorMulta, :ValorCashback, "
                      ":Automatica, :RestituirCarteiraDigital,   :Pessoa_Nome_Cliente, :Pessoa_Documento_Cliente, "
                      ":DataLiberarPagamento)");
        q.ParamByName("DevolucaoPassagemTipo_Id").SetAsInteger(cab.DevolucaoPassagemTipo_Id);
        q.ParamByName("Seccionamento_Id_AgenciaEmitente").SetAsInteger(cab.AgenciaEmitente_Id);
        q.ParamByName("Usuario_Id").SetAsInteger(x.sessao.Usuario_Id);
        q.ParamByName("Pessoa_Id_AgenteEmitente").SetAsInteger(cab.AgenteEmitente_Id);
        // The newer members store an unknown customer as NULL; the older one stores the 0 it was
        // sent.
        if (cab.PessoaCliente_Id == 0 && !v2) q.ParamByName("Pessoa_Id_Cliente").Clear(platform::FieldType::Integer);
        else q.ParamByName("Pessoa_Id_Cliente").SetAsInteger(cab.PessoaCliente_Id);
        q.ParamByName("DataOperacao").SetAsDate(platform::DateOf(local));
        q.ParamByName("DataRegistro").SetAsDate(platform::DateOf(local));
        q.ParamByName("HoraRegistro").SetAsTime(platform::TimeOf(local));
        q.ParamByName("DevolverTaxaEmb").SetAsInteger(cab.DevolverTaxaEmbarque ? 1 : 0);
        q.ParamByName("CobrarMulta").SetAsInteger(cab.CobrarMulta ? 1 : 0);
        q.ParamByName("CobrarComissao").SetAsInteger(0);
        q.ParamByName("Obs").SetAsString(cab.Observacao);
        q.ParamByName("Confirmada").SetAsInteger(0);
        q.ParamByName("Situacao").SetAsString(cab.Situacao);
        for (const char* f : {"ValorRestituirViaFatura", "ValorRestituirViaAgencia", "ValorMulta"})
            q.ParamByName(f).SetAsCurrency(Currency());
        q.ParamByName("Automatica").SetAsInteger(0);
        if (!v2) {
            q.ParamByName("ValorCashback").SetAsCurrency(Currency());
            q.ParamByName("RestituirCarteiraDigital").SetAsInteger(cab.RestituirCarteiraDigital ? 1 : 0);
            q.ParamByName("Pessoa_Nome_Cliente").SetAsString(cab.PessoaCliente_nome);
            q.ParamByName("Pessoa_Documento_Cliente").SetAsString(cab.PessoaCliente_doc);
            // Only an SCD refund has a date from which it may be paid: the agency's day plus the
            // PrazoBaixaSCD parameter. With 3 days, a refund made on the 10th gets the 13th. The
            // other situations store NULL.
            if (cab.Situacao == "SCD")
                q.ParamByName("DataLiberarPagamento").SetAsDate(platform::IncDay(platform::DateOf(local), prazoSCD));
            else q.ParamByName("DataLiberarPagamento").Clear(platform::FieldType::Date);
        }
        q.ExecSQL();
        // Read straight after the insert and on the same connection, since another insert in
        // between would replace the value.
        x.id = int32_t(x.c.LastInsertId());
    } catch (const std::exception& e) {
        // The older member lets the error through as it is, and Confirmar adds its general text.
        // The newer ones name the failed step first, so their message carries both texts.
        if (v2 || platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao gerar devolução de passagem: " + platform::MessageOf(e));
    }
}

// ---- the round: each ticket ----

// The newer members skip a ticket already in a live refund (this one's included).
bool JaNaDevolucao(TConfirmacaoDevolucao& x, int32_t passagem) {
    platform::Query q(&x.c);
    q.SetSQL(kJaNaDevolucao);
    q.ParamByName("Passagem_Id").SetAsInteger(passagem);
    q.Open();
    return !q.Eof();
}

// The ticket's money spread over its sale's payments (the newer members); item 0 writes
// the rows without an item.
void RatearDevolvida(TConfirmacaoDevolucao& x, const TLinhaDevolucao& l, int32_t item) {
    // The older member records no shares. Fatura, Agencia and Cashback go to the spread as the row
    // brought them; VerificarLimitesDevolucao has already compared them with what the ticket and
    // the payments hold.
    if (x.v2) return;
    devolucao::TRateio r;
    r.Devolucao_Id = x.id;
    r.Item_Id = x.v3 ? 0 : item;
    r.Passagem_Id = l.Passagem_Id;
    r.Agencia = l.Agencia;
    r.Fatura = l.Fatura;
    r.Cashback = l.Cashback;
    r.Conta = x.conta;
    devolucao::Ratear(x.c, r);
}

// A requisitioned ticket ("02") is credited to its contract's invoice.
void GravarFaturaCredito(TConfirmacaoDevolucao& x, const TLinhaDevolucao& l) {
    try {
        // What the contract gets back is the price without the boarding fee, less the fine. With
        // fare 100.00, mediation 5.00, insurance 2.00, toll 3.00, others 0 and a fine of 5.50 the
        // credit is 104.50; when the boarding fee of 6.00 is refunded too, it is 110.50.
        Currency credito = l.Tarifa + l.Intermediacao + l.Seguro + l.Pedagio + l.Outros - l.Multa;
        if (x.cab.DevolverTaxaEmbarque) credito += l.TaxaEmbarque;
        platform::Query q(&x.c);
        q.SetSQL("INSERT INTO RequisitadaFaturaCredito(MSGPA50_Id, Contrato_Id, Valor) VALUES(:Passagem_Id, "
                 ":Contrato_Id, :Valor)");
        q.ParamByName("Passagem_Id").SetAsInteger(l.Passagem_Id);
        q.ParamByName("Contrato_Id").SetAsInteger(l.Contrato_Id);
        q.ParamByName("Valor").SetAsCurrency(credito);
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (x.v2 || platform::IsLockConflict(e)) throw;
        throw platform::Exception("Problemas ao registrar fatura de crédito: " + platform::MessageOf(e));
    }
}

// A confirmed BP-e sale item of the ticket is marked cancelled.
void CancelarItemBPeDevolvido(TConfirmacaoDevolucao& x, int32_t passagem) {
    platform::Query q(&x.c);
    q.SetSQL("SELECT IFNULL(VendaItemBPe.Id, 0) AS Id FROM VendaItemBPe JOIN KaPassagem.VendaItemStatus ON "
             "KaPassagem.VendaItemStatus.VendaItem_Id = VendaItemBPe.Id WHERE MSGPA50_Id = :Passagem_Id   AND "
             "Status = \"confirmed\" ");
    q.ParamByName("Passagem_Id").SetAsInteger(passagem);
    q.Open();
    if (q.Eof() || q.Fields(0).AsInteger() <= 0) return;
    const int32_t vi = q.Fields(0).AsInteger();
    // The status is a history: a new "canceled" row is added and the "confirmed" one stays as it
    // was. A ticket without a confirmed BP-e sale item has left the function above.
    q.SetSQL("INSERT INTO KaPassagem.VendaItemStatus(VendaItem_Tipo, VendaItem_Id, Status, "
             "DataHoraCriacao) VALUES(\"VendaItemBPe\", :VendaItem_Id, \"canceled\", :DataHoraCriacao)");
    q.ParamByName("VendaItem_Id").SetAsInteger(vi);
    q.ParamByName("DataHoraCriacao").SetAsDateTime(platform::Now());
    q.ExecSQL();
}

// The refund's item of the ticket (found when written already), with its SCD document's
// identifier when the agency part is paid later as SCD.
int32_t GravarItemDevolucao(TConfirmacaoDevolucao& x, const TLinhaDevolucao& l, int32_t passagem) {
    const bool v2 = x.v2;
    platform::Query q(&x.c);
    q.SetSQL("SELECT Id FROM DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = :DevolucaoPassagem_Id AND "
             "MSGPA50_Id = :MSGPA50_Id");
    q.ParamByName("DevolucaoPassagem_Id").SetAsInteger(x.id);
    q.ParamByName("MSGPA50_Id").SetAsInteger(passagem);
    q.Open();
    // One refund has one item per ticket. When it is already there its id is returned and the
    // amounts stored in it are not changed.
    if (!q.Eof()) return q.Fields(0).AsInteger();
    std::string identificador;
    // The identifier is for money that will be paid at the counter later, so three things are
    // needed: a newer member, situation "SCD" and an agency part above zero. A ticket that returns
    // only to the card or as cashback stores NULL instead.
    if (!v2 && l.Agencia > Currency() && x.cab.Situacao == "SCD")
        identificador = consultasregrasvenda::CalcularIdentificadorSCD(*VelumarServidor->ConexaoMysqlGravacao());
    try {
        q.SetSQL(v2 ? "INSERT INTO DevolucaoPassagemItem(DevolucaoPassagem_Id, MSGPA50_Id, Comissao, Credito, "
                      "DiferencaTrecho, ValorDinheiro, ValorCredito) VALUES(:DevolucaoPassagem_Id, "
                      ":MSGPA50_Id, 0, :Credito, 0, :ValorDinheiro, :ValorCredito)"
                    : "INSERT INTO DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id, Comissao, Credito, "
                      "DiferencaTrecho,  ValorDinheiro, ValorCredito, ValorCashback, Identificador) VALUES "
                      "(:DevolucaoPassagem_Id, :MSGPA50_Id, 0, :Credito, 0, :ValorDinheiro,  :ValorCredito, "
                      ":ValorCashback, :Identificador)");
        q.ParamByName("DevolucaoPassagem_Id").SetAsInteger(x.id);
        q.ParamByName("MSGPA50_Id").SetAsInteger(passagem);
        q.ParamByName("Credito").SetAsInteger(l.Credito == 1 ? 1 : 0);
        q.ParamByName("ValorDinheiro").SetAsCurrency(l.Agencia);
        q.ParamByName("ValorCredito").SetAsCurrency(l.Fatura);
        if (!v2) {
            q.ParamByName("ValorCashback").SetAsCurrency(l.Cashback);
            if (identificador.empty()) q.ParamByName("Identificador").Clear(platform::FieldType::String);
            else q.ParamByName("Identificador").SetAsString(identificador);
        }
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (v2 || platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao gerar devolução passagem item: " + platform::MessageOf(e));
    }
    // Has to be taken before the history line below, which writes on this same connection and
    // could leave a different last id.
    const int32_t novo = int32_t(x.c.LastInsertId());
    if (!identificador.empty()) HistoricoDaDevolucao(x, passagem, "Operação.....: SCD Emitido");
    return novo;
}

void DevolverPassagem(TConfirmacaoDevolucao& x, const TLinhaDevolucao& l) {
    // A repeated row leaves here with nothing done: no totals, no share, no history. Ticket 7 sent
    // twice with 30.00 adds 30.00 to the agency total once. The older member has no such test and
    // handles each row.
    if (!x.v2 && JaNaDevolucao(x, l.Passagem_Id)) return;
    x.validade = platform::TDateTime(l.DataVenda + 365.0);
    MarcarDevolvida(x, l.Passagem_Id);
    CancelarTaxaDaDevolvida(x, l.Passagem_Id);
    // The ticket that the row itself names as linked is refunded without a look at its kind,
    // unlike those DevolverFilhas searches for. Its own amounts are not added: the row's totals
    // already stand for both.
    if (l.PassagemVinculada_Id > 0) {
        MarcarDevolvida(x, l.PassagemVinculada_Id);
        CancelarTaxaDaDevolvida(x, l.PassagemVinculada_Id);
    }
    x.totais.Multa += l.Multa;
    // The older member has no cashback column in its header or items, so it leaves this total at
    // zero.
    if (!x.v2) x.totais.Cashback += l.Cashback;
    x.totais.Fatura += l.Fatura;
    x.totais.Agencia += l.Agencia;

    // V3 spreads the money before any item exists and writes the shares without one. V4 spreads it
    // at the end of this function, because its shares carry the id of the item written just
    // before.
    if (x.v3) RatearDevolvida(x, l, 0);
    if (platform::SameText(l.TipoBilhete, "02")) GravarFaturaCredito(x, l);
    CancelarItemBPeDevolvido(x, l.Passagem_Id);
    if (!x.vendaGuardada) x.vendaGuardada = l.Venda_Id;
    if (!x.alpGuardada) x.alpGuardada = l.ALP_Id;

    if (x.v2) {
        // The voucher is looked up before it is marked, as VoucherPrincipal needs. The older
        // member then records the item under the voucher when there is one, and under the ticket
        // otherwise; kDuplicadaV4 relies on this when it also searches by the replaced ticket.
        const int32_t principal = l.BPe() ? VoucherPrincipal(x, l.Passagem_Id) : 0;
        if (principal) MarcarDevolvida(x, principal);
        GravarItemDevolucao(x, l, principal ? principal : l.Passagem_Id);
        if (l.VoucherSeguroViagem_Id > 0) CancelarSeguroViagem(x, l.VoucherSeguroViagem_Id, false);
        return;
    }
    DevolverVinculadas(x, l);
    const int32_t item = GravarItemDevolucao(x, l, l.Passagem_Id);
    if (!x.v3) RatearDevolvida(x, l, item);
}

// ---- the round: the money out ----

void GravarCartaoPrograma(TConfirmacaoDevolucao& x) {
    // The row stands for money that leaves through the agency. There is none when it goes to the
    // wallet instead or when the agency part is zero, an amount that GravarDevolucaoCartaoKaCARD
    // refuses with an error that would undo the refund.
    if (x.cab.RestituirCarteiraDigital || x.totais.Agencia <= Currency()) return;
    platform::Query q(&x.c);
    q.SetSQL("SELECT SeccionamentoCartaoKacard.* FROM SeccionamentoCartaoKacard WHERE "
             "SeccionamentoCartaoKacard.Ativo = 1   AND SeccionamentoCartaoKacard.Seccionamento_Id = "
             ":Seccionamento_Id ORDER BY SeccionamentoCartaoKacard.Id DESC ");
    q.ParamByName("Seccionamento_Id").SetAsInteger(x.cab.AgenciaEmitente_Id);
    q.Open();
    // An agency without an active card-programme account simply gets no row; its refund goes on.
    if (q.Eof()) return;
    try {
        TSMDevolucao::GravarDevolucaoCartaoKaCARD(x.c, x.cab.AgenciaEmitente_Id, x.id, x.vendaGuardada, x.alpGuardada,
                                                  x.totais.Agencia);
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao gravar a devolução de passagem para transações Kacard: " +
                                  platform::MessageOf(e));
    }
}

// An agency that keeps agents' cash sessions hands a refund paid now at the counter out of
// the agent's open cash: it is the exit the closing subtracts, and without an open cash
// (none, or only a closed one) the refund is refused whole.
void GravarSaidaDoCaixa(TConfirmacaoDevolucao& x) {
    // All four conditions are needed: paid now, not sent to the wallet, an agency part above zero,
    // and an agency (the session's, by its code) with shift closing turned on. A "Solicitação" or
    // an "SCD" takes nothing out of the cash here, since it is not paid at this moment.
    if (platform::SameText(x.cab.Situacao, "Devolução") && !x.cab.RestituirCarteiraDigital &&
        x.totais.Agencia > Currency() &&
        ParametroGlobal().AsBoolean("HabilitarFechamentoDeTurno",
                                    dadosreferencia::Seccionamento_Codigo(*VelumarServidor->ConexaoMysqlGravacao(),
                                                                          x.sessao.Seccionamento_Id)))
        movimentosvenda::GravarMovimentoFinanceiro(
            *VelumarServidor->ConexaoMysqlGravacao(),
            movimentosvenda::MovimentoFinanceiroEmAberto_Id(*VelumarServidor->ConexaoMysqlGravacao(),
                                                            x.sessao.Seccionamento_Id, x.sessao.Usuario_Id),
            3, x.id, Currency(), x.totais.Agencia);
}

// Each ticket's fine is an "Outras Receitas" voucher of the agency's series.
void GravarVouchersMulta(TConfirmacaoDevolucao& x) {
    const bool algumaMulta = x.totais.Multa > Currency();
    for (const auto& l : x.linhas) {
        if (l.Multa <= Currency()) {
            if (x.v2) break;
            continue;
        }
        if (x.v2 && !algumaMulta) break;
        // The form is asked for inside the loop, so each fine gets a voucher number of its own,
        // from the series of the session's agency and the ticket's company. Without a usable
        // number the exception undoes the whole refund, so no refund is left with a fine that has
        // no voucher.
        auto form = dadosreferencia::BPe_CalcularSerieBilheteUF(
            *VelumarServidor->ConexaoMysqlGravacao(), x.sessao.Seccionamento_Codigo, l.Empresa, "VOUCHER", "");
        if (!form || form->Bilhete.empty()) throw platform::Exception("Erro ao gravar o VOUCHER Outras Receitas!");
        int32_t voucher = 0;
        x.vouchers.GravarVOUCHEROutrasReceitas(l.Passagem_Id, form->Codigo, form->Modelo, form->Serie, form->Bilhete,
                                               "24", l.Multa, voucher, x.sessao.Seccionamento_Codigo,
                                               x.sessao.Funcionario_CodigoSAT, 9);
    }
}

// The agency part credited to the wallet when asked, and the cashback reversed unless it
// waits for an SCD document.
void DevolverAoCliente(TConfirmacaoDevolucao& x) {
    // This is the counterpart of GravarSaidaDoCaixa and GravarCartaoPrograma: with
    // RestituirCarteiraDigital the agency total is credited once to the customer's wallet and
    // those two write nothing, so the same money does not go out twice.
    if (x.totais.Agencia > Currency() && x.cab.RestituirCarteiraDigital)
        TSMCarteiraDigital::CreditarDevolucao(x.c, x.cab.PessoaCliente_Id, x.sessao.Usuario_Id,
                                              x.cab.AgenciaEmitente_Id, x.id, "Devolução", x.totais.Agencia,
                                              x.validade);
    // The give-back works from this refund's shares, found by its id, so it has to come after the
    // tickets were spread over the payments. For an SCD refund it waits until ConfirmarBaixaSCD
    // pays the document.
    if (!x.v2 && x.totais.Cashback > Currency() && !platform::SameText(x.cab.Situacao, "SCD"))
        TSMCashBack::EstornarCashbackNaConexao(x.c, x.id, x.cab.AgenciaEmitente_Id, x.sessao.Usuario_Id);
}

void RodadaDaConfirmacao(TConfirmacaoDevolucao& x, const platform::Variant& cdsDados) {
    // Each round starts from nothing and reads the packet again, which is what makes it possible
    // to run this function twice.
    x.IniciarRodada();
    // Every step up to Commit belongs to this transaction. An exception from any of them leaves it
    // without a commit, and header, items, vouchers and credits all go back together.
    platform::Transaction t(x.c);
    x.linhas = LerLinhasDevolucao(cdsDados);
    if (x.linhas.empty()) throw platform::Exception("Não existe passagem a ser devolvida!");
    TravarPassagensDevolvidas(x);
    RecusarDuplicadas(x);
    VerificarLimitesDevolucao(x);
    GravarCabecalhoDevolucao(x);
    // The steps after this loop depend on what it gathered: the totals, the first sale and the
    // expiry. Moved above it, they would see zero amounts and write nothing.
    for (const auto& l : x.linhas) DevolverPassagem(x, l);
    GravarCartaoPrograma(x);
    GravarSaidaDoCaixa(x);
    // The refund takes its number late, once the totals are complete. The lock on the numbering is
    // held until the commit, so work added after this line lengthens the wait of other refunds.
    devolucao::Numerar(x.c, x.id, x.totais, !x.v2);
    GravarVouchersMulta(x);
    DevolverAoCliente(x);
    t.Commit();
}

// ---- after the commit: what fails here is logged; the refund stays ----

void GravarEmailDaSolicitacao(TConfirmacaoDevolucao& x) {
    if (!platform::SameText(x.cab.Situacao, "Solicitação")) return;
    try {
        // The e-mail has a transaction of its own, with its own repeats after a lock conflict,
        // since the refund's is over by now. A failure ends in the log and does not reach the
        // caller, who still gets the refund's id.
        platform::RetryTransaction(x.c, "E-mail da devolução", [&](platform::Connection& cx) {
            TSMDevolucao::GravarEmailDevolucao(cx, x.id);
        });
    } catch (const std::exception& e) {
        VelumarServidor->InserirLog("Devolução " + std::to_string(x.id) + ": e-mail da solicitação não gravado: " +
                                    platform::MessageOf(e));
    }
}

void EnviarCancelamentosBPe(TConfirmacaoDevolucao& x) {
    std::vector<int32_t> enviar;
    auto incluir = [&](int32_t p) {
        // Drops ids of 0 and repeated ones but keeps the order. That matters below, where the
        // linked tickets are offered again for each BP-e row: with two such rows and one linked
        // ticket, the ticket still gets a single event.
        if (p > 0 && std::find(enviar.begin(), enviar.end(), p) == enviar.end()) enviar.push_back(p);
    };
    for (const auto& l : x.linhas) {
        if (!l.BPe()) continue;
        incluir(l.Passagem_Id);
        incluir(l.PassagemVinculada_Id);
        if (x.v2) continue;
        for (const auto& b : x.devolvidos)
            if (b.eBPe) incluir(b.id);
    }
    if (enviar.empty()) return;
    // The hook may not have been set. It is then tested inside the loop's try block, so each
    // ticket gets its own line in the log saying its event was not sent.
    const TSMDevolucao::TCancelarBPe cancelar = TSMDevolucao::CancelamentoBPe();
    for (int32_t p : enviar) {
        // One try per ticket: when the event of the first fails, the others are still sent.
        try {
            if (!cancelar) throw platform::Exception("Cancelamento de BP-e indisponível neste servidor.");
            cancelar(p);
        } catch (const std::exception& e) {
            VelumarServidor->InserirLog("Devolução " + std::to_string(x.id) + ": evento de cancelamento do BP-e da "
                                        "passagem " + std::to_string(p) + " não enviado: " + platform::MessageOf(e));
        }
    }
}

}  // namespace dv_confirmacao
using namespace dv_confirmacao;

// The only one that takes a refund account and ties each share of the money to its item. The
// cashback packet is not read; the amount comes from the TotalCashback column of each row.
int32_t TSMDevolucao::ConfirmarDevolucaoPassagemV4(const Variant& cdsDados, const Variant& /*cdsCashback*/,
                                                   TSessao& pSessao, TDevolucaoPassagemV2& pDevolucaoPassagemV2,
                                                   TContaReembolso& pContaReembolso) {
    return Confirmar(TVersao::V4, cdsDados, pSessao, pDevolucaoPassagemV2, &pContaReembolso);
}
// Like V4 but without a refund account, and with shares that name no item. Its cashback packet is
// not read either.
int32_t TSMDevolucao::ConfirmarDevolucaoPassagemV3(const Variant& cdsDados, const Variant& /*cdsCashback*/,
                                                   TSessao& pSessao, TDevolucaoPassagemV2& pDevolucaoPassagemV2) {
    return Confirmar(TVersao::V3, cdsDados, pSessao, pDevolucaoPassagemV2, nullptr);
}
// The older behaviour: no cashback, no shares over the payments, no virtual fee cancelled, and the
// item of a replaced voucher written under that voucher.
int32_t TSMDevolucao::ConfirmarDevolucaoPassagemV2(const Variant& cdsDados, TSessao& pSessao,
                                                   TDevolucaoPassagemV2& pDevolucaoPassagemV2) {
    return Confirmar(TVersao::V2, cdsDados, pSessao, pDevolucaoPassagemV2, nullptr);
}

int32_t TSMDevolucao::Confirmar(TVersao versao, const Variant& cdsDados, TSessao& pSessao, TDevolucaoPassagemV2& cab,
                                TContaReembolso* conta) {
    // Session and issuing agency are checked before anything is built or read, and outside the try
    // block, so a refusal reaches the caller with its own text.
    VerificarPrincipalSessao(pSessao);
    VerificarPrincipalSeccionamento(cab.AgenciaEmitente_Id);
    TConfirmacaoDevolucao x(*VelumarServidor->ConexaoMysqlGravacao(), pSessao, cab, conta, versao == TVersao::V2,
                   versao == TVersao::V3);
    // A round that lost a lock conflict to another refund or sale is run again whole.
    auto rodada = [&]() { RodadaDaConfirmacao(x, cdsDados); };
    try {
        // Inside a caller's transaction the round runs once. What the caller wrote earlier cannot
        // be repeated from here, so a lock conflict is passed up unchanged for the caller to deal
        // with. With no transaction open, the round is the whole unit and may be repeated.
        if (x.c.InTransaction()) rodada();
        else platform::RetryOnLockConflict("Devolução de passagem", rodada);
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao gravar a devolução de passagem: " + platform::MessageOf(e));
    }
    // The order differs between members: the older one sends the events first, the newer ones
    // queue the e-mail first. Neither step raises its own failure, so the second one runs even
    // when the first did not succeed.
    if (x.v2) {
        EnviarCancelamentosBPe(x);
        GravarEmailDaSolicitacao(x);
    } else {
        GravarEmailDaSolicitacao(x);
        EnviarCancelamentosBPe(x);
    }
    return x.id;
}

void TSMDevolucao::DevolucaoCartaoKaCARD(int32_t iSeccionamento_Id, int32_t iDevolucaoPassagem_Id, int32_t iVenda_Id,
                                         int32_t iALP_Id, Currency cValor) {
    // The checks sit in this public member; GravarDevolucaoCartaoKaCARD does not repeat them,
    // because the confirmation reaches it with an agency already checked. A negative value is
    // refused here and zero there.
    VerificarPrincipalSeccionamento(iSeccionamento_Id);
    if (cValor < Currency())
        throw platform::Exception("Valor negativo não é aceito na devolução do cartão.");
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    // A sale id of 0 means the row names no sale, so there is no owner to check.
    if (iVenda_Id != 0) VerificarVendaDoPrincipal(c, iVenda_Id);
    auto gravar = [&]() { GravarDevolucaoCartaoKaCARD(c, iSeccionamento_Id, iDevolucaoPassagem_Id, iVenda_Id, iALP_Id, cValor); };
    if (c.InTransaction()) gravar();
    else platform::RetryOnLockConflict("Devolução do cartão", gravar);
}

void TSMDevolucao::GravarDevolucaoCartaoKaCARD(platform::Connection& c, int32_t iSeccionamento_Id,
                                               int32_t iDevolucaoPassagem_Id, int32_t iVenda_Id, int32_t iALP_Id,
                                               Currency cValor) {
    // Refused before any query. GravarCartaoPrograma avoids the error by not calling for a total
    // of zero.
    if (cValor == Currency()) throw platform::Exception("Erro ao gravar VendaTransacaoCartao valor = 0");
    platform::Query q(&c);
    // Stores 0 as NULL, so the row does not point to a sale, ALP or refund that does not exist. It
    // acts on the statement q holds at the moment, so it is called after SetSQL.
    auto idOuNulo = [&](const char* nome, int32_t v) {
        if (v == 0) q.ParamByName(nome).Clear(platform::FieldType::Integer);
        else q.ParamByName(nome).SetAsInteger(v);
    };
    int32_t conta = 0;
    if (iSeccionamento_Id != 0) {
        q.SetSQL("SELECT Id FROM SeccionamentoCartaoKacard WHERE Seccionamento_Id = :Agencia ORDER BY Id LIMIT 1");
        q.ParamByName("Agencia").SetAsInteger(iSeccionamento_Id);
    } else {
        // Without an agency, the account comes from the oldest card transaction that fits the sale
        // and the ALP. The <=> operator treats NULL as a value: a missing sale id matches only
        // rows without a sale, where a plain = would give no answer. Rows that name no sale fit
        // any.
        q.SetSQL("SELECT SeccionamentoCartaoKacard_Id FROM VendaTransacaoCartao WHERE (Venda_Id IS NULL OR Venda_Id <=> "
                 ":Venda) AND (ALP_Id IS NULL OR ALP_Id <=> :Alp) ORDER BY Id LIMIT 1");
        idOuNulo("Venda", iVenda_Id);
        idOuNulo("Alp", iALP_Id);
    }
    q.Open();
    if (!q.Eof() && !q.Fields(0).IsNull()) conta = q.Fields(0).AsInteger();
    try {
        q.SetSQL("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKacard_Id, ALP_Id, Venda_Id, "
                 "DevolucaoPassagem_Id, Valor, DataHoraRegistro) VALUES (\"Devolução\", :Conta, :Alp, :Venda, "
                 ":Devolucao, :Valor, :DataHora)");
        q.ParamByName("Conta").SetAsInteger(conta);
        idOuNulo("Alp", iALP_Id);
        idOuNulo("Venda", iVenda_Id);
        idOuNulo("Devolucao", iDevolucaoPassagem_Id);
        q.ParamByName("Valor").SetAsCurrency(cValor);
        q.ParamByName("DataHora").SetAsDateTime(dadosreferencia::DataHoraSeccionamento(*VelumarServidor->ConexaoMysqlGravacao(), iSeccionamento_Id));
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao gravar VendaTransacaoCartao: " + platform::MessageOf(e));
    }
}
