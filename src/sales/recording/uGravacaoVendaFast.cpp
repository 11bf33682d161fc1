// uGravacaoVendaFast: the fast recording route. The point of sale hands over the priced ticket
// rows of an open sale; each row becomes a new ticket (row, complement, components, toll,
// discounts, sale item and the side records the row asks for) or rewrites the ticket its
// form already has, and after the last row the child and companion links are made. The
// whole call is one transaction on the session's write connection: a failure anywhere
// leaves nothing of it and answers False with the reason in Msg.
//
// Two clients recording one seat, on this route or any other, are serialised by the one
// seat guard (KaGuardaPoltrona.h) taken before the seat check and held to the end of the
// transaction, which reads committed rows: the second one's seat check sees the first
// one's ticket.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/KaDBClient.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uClassDetalhePassagem.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uUtil.h"
#include "host/uParametro.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uCupomGravacao.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uLinhaVenda.h"
#include "sales/recording/uMemoriaGravacao.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
#include "schedules/checks/uServicoVerificacaoHorario.h"
#include "schedules/uSMHorarios.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"
#include "sales/recording/uMovimentosVenda.h"

// The types the fast route's round holds (named apart: a round's members must not be of
// file-local types).
namespace gravacaorapida {

using platform::Currency;
using platform::TDateTime;

// What one call keeps from row to row.
struct TEstadoFast {
    // Both pointers are borrowed. Rodada fills them before the first row is handled, and what they
    // point to must outlive the round.
    platform::Connection* c = nullptr;
    const TSessao* sessao = nullptr;
    // The round's memory (uMemoriaGravacao.h), for the steps handed this state.
    TMemoriaGravacao* memoria = nullptr;
    // The sale id as the call named it. It may be 0, in which case ConfirmarPassagemFast has made
    // no ownership check on a sale.
    int32_t venda = 0;
    // The agency's local time, read once per round, so all rows of a call carry the same sale day
    // and hour even when recording them crosses a minute or midnight.
    TDateTime dataHoraAgencia;
    // The segment sale that flagged rows hang their items on. It stays 0 until
    // GravarVendaTrechoFast finds or inserts the row, and GravarLigacoes writes no segment item
    // while it is 0.
    int32_t vendaTrecho = 0;
    // The pass holder's ticket and the companion's are collected while the rows run and linked by
    // Rodada after the last one, so the two may come in either order. A later row in the same role
    // replaces the id kept here.
    int32_t titularPasse = 0;
    int32_t acompanhantePasse = 0;
    // Asked once, before the row loop. It stands in front of the rows' own segment flag, so a
    // packet for which it is false goes through no segment step at all.
    bool temTrechoATrecho = false;
};

// The sale items of a call's new BP-e and voucher tickets, in the order the rows wrote the
// tickets, as one statement: an item is written before anything that may read the sale's
// items (Gravar), which a plain row (LinhaSimples) does not do after its item.
struct TItensBPe {
    TItensBPe(platform::Connection* Conexao, int32_t Venda) : c(Conexao), venda(Venda) {}
    platform::Connection* c;
    int32_t venda;
    // Tickets already inserted whose sale item is still to be written. Until Gravar runs, a query
    // on VendaItemBPe does not see them.
    std::vector<int32_t> passagens;

    // Queues the ticket without touching the database. Whoever calls it relies on a later Gravar:
    // GravarVendaItem calls it at once for a row that is not simple, GravarLinha before such a
    // row, and Rodada after the last row.
    void Adiar(int32_t passagem) { passagens.push_back(passagem); }
    // Turns the queue into one multi-row INSERT. Sale 70 with tickets 501 and 502 gives "(70,
    // 501), (70, 502)". With an empty queue it returns early, since VALUES with nothing behind it
    // is not valid SQL; that makes repeated calls harmless.
    void Gravar() {
        if (passagens.empty()) return;
        std::string valores;
        // Plain concatenation will do here because both values are integers; a text column would
        // have to be quoted or bound.
        for (int32_t p : passagens)
            valores += (valores.empty() ? "(" : ", (") + std::to_string(venda) + ", " + std::to_string(p) + ")";
        // Emptied once the text is built, so a second call cannot insert the same tickets again.
        passagens.clear();
        c->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES " + valores);
    }
    // A row that takes no step that may read its sale's items: no calculation memory, net
    // discount, paired sale, free pass, courtesy, shared operation, segment sale, boarding
    // elsewhere, intermediation, insurance, cash discount, loyalty or fare class.
    static bool LinhaSimples(const TLinhaVenda& L, bool intermediacao) {
        // An absent value and a present zero count alike: both mean that the row does not ask for
        // the step.
        const auto naoZero = [](const auto& v) { return v && *v != std::decay_t<decltype(*v)>(); };
        const std::string& tipo = L.TipoBilhete();
        // The four kinds are those GravarPasseLivreFast acts on. A new step that reads the sale's
        // items needs its condition added to this list as well; otherwise it would run while the
        // row's own item, or an earlier row's, is still waiting in the queue.
        return !intermediacao && !L.MemoriaDeCalculo() && !naoZero(L.DescontoLiquidoSeHouver()) &&
               !L.VendaCasadaSeHouver().value_or(false) && tipo != "05" && tipo != "09" && tipo != "06" &&
               tipo != "22" && !naoZero(L.CortesiaAutorizacao_Id()) &&
               !L.eOperacaoSimultaneaSeHouver().value_or(false) && !L.eEmissaoTrechoATrechoSeHouver().value_or(false) &&
               !L.Embarque_Alternativo() && !naoZero(L.SeguroViagemSeHouver()) &&
               !naoZero(L.DescontoAVistaValorSeHouver()) && !naoZero(L.Fidelidade_IdSeHouver()) &&
               !naoZero(L.ClasseTarifaria_IdSeHouver());
    }
};

}  // namespace gravacaorapida

namespace {

using gravacaorapida::TEstadoFast;
using gravacaorapida::TItensBPe;
using platform::Currency;
using platform::TDateTime;

// Shared by GravarNova and ReduzirTarifaPassagem, so the cash discount is booked under one and the
// same component name on both paths.
const char* const kComponenteAVista = "Desconto à vista";

// Rounds a currency to two decimals. Amounts that are compared or added later go through it first,
// as the two parts of the intermediation do.
Currency Centavo(Currency v) { return RoundTo(v, -2); }
// Rounds to two decimals by way of double and RoundDecimals. How a half cent falls is up to that
// helper, so swapping this for Centavo could change the result of a percentage by a cent.
Currency Arredondar2(Currency v) { return Currency::FromDouble(double(RoundDecimals(v.ToDouble(), 2))); }

// Trims before cutting, so " bpe" gives "BPE". A model shorter than three letters comes back whole
// and an empty one stays empty, which matches none of the prefixes compared with it.
std::string Prefixo3(const std::string& modelo) { return platform::UpperCase(platform::Trim(modelo)).substr(0, 3); }

// Seat text as the ticket row stores it: "7" becomes "07" and "12" stays as it is. A null seat, a
// blank one and a text that is no number all give "00".
std::string Poltrona2(const TLinhaVenda& L) {
    if (L.PoltronaNula()) return "00";
    return PadLeft(std::to_string(platform::StrToIntDef(platform::Trim(L.Poltrona()), 0)), 2, U'0');
}

// True when the query yields at least one row. It binds integers only, so a condition on a text
// needs a query of its own. It runs on the round's connection and therefore sees rows this
// transaction has written but not yet committed.
bool Existe(platform::Connection* c, const std::string& sql, const std::vector<std::pair<const char*, int32_t>>& p) {
    platform::Query q(c);
    q.SetSQL(sql);
    for (const auto& [n, v] : p) q.ParamByName(n).SetAsInteger(v);
    q.Open();
    return !q.Eof();
}

// Goes through the round's memory, so the origin and destination states of several rows on one
// stretch need not be read again for each row.
std::string UFDoSeccionamento(platform::Connection* c, const std::string& codigo, TMemoriaGravacao* memoria) {
    return TServicoApoioGravacao::UFNaGravacao(*c, codigo, memoria);
}

}  // namespace

void TGravacaoVenda::PublishFast(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::GravacaoVenda>();
    // The names stand for the method's parameters in their declared order, with Out marking the
    // three that carry answers. A change to the signature has to be repeated here in the same
    // place.
    t.Publish("ConfirmarPassagemFast", &TGravacaoVenda::ConfirmarPassagemFast,
              {"Passagem", "Sessao", "FVenda_Id", Out("Msg"), Out("pVenda_Id"), Out("pPassagem_Id"),
               "pSeccionamentoUFEmiteBPe"})
        .Writes(rule::Owner | rule::State,
                "the recording's TSessao must be the principal's, its agency code and employee code "
                "included, and the sale named must be the principal's agency's (or asked by it); seats are "
                "taken under the seat guard; where agents keep cash sessions, the sold ticket goes once into "
                "the agent's open cash and without one the sale is refused");
    t.Publish("ReduzirTarifaPassagem", &TGravacaoVenda::ReduzirTarifaPassagem, {"pPassagem_Id", "pPercentual"})
        .Writes(rule::Owner,
                "the ticket must be the principal's (its issuing agency or its sale's agency); the "
                "reduction stays within 0 to 100 %");
}

// Takes a percentage off a ticket's fare and carries the same amount into the complement, the
// cash-discount component and the cash entry. A fare of 80.00 at 5 % loses 4.00 and becomes 76.00.
// Besides being published, it is called by GravarDescontosESeguro in the middle of a round, so a
// change here also affects the fast route.
void TGravacaoVenda::ReduzirTarifaPassagem(int32_t pPassagem_Id, Currency pPercentual) {
    // A reduction outside 0-100 % would make a negative fare or raise it.
    if (pPercentual < Currency() || pPercentual > Currency::FromDouble(100))
        throw platform::Exception("Percentual de redução inválido: informe um valor entre 0 e 100.");
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    // Comes before the transaction is opened, so a refused caller leaves nothing to roll back.
    VerificarPassagemDoPrincipal(*c, pPassagem_Id);
    platform::Transaction t(*c);
    // Stays zero when the ticket is not found or its fare is NULL, and the discount computed from
    // it is then zero too.
    Currency tarifa;
    {
        platform::Query q(c);
        // The lock holds the fare until the transaction ends, so two reductions of one ticket are
        // worked out one after the other: 100.00 less 10 % is 90.00, and a second 10 % starts from
        // 90.00 and gives 81.00.
        q.SetSQL("SELECT Tarifa FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.Open();
        if (!q.Eof() && !q.Fields(0).IsNull()) tarifa = q.Fields(0).AsCurrency();
    }
    // The ticket's cash entry follows what the passenger now pays.
    const std::optional<Currency> noCaixa = movimentosvenda::ValorDaEntradaNoCaixa(*c, pPassagem_Id);
    // The percentage is turned into an amount once, and that one amount is used everywhere below,
    // so ticket and complement cannot differ by a rounding. For 7 % of 45.30 it is 3.171, booked
    // as 3.17.
    const Currency desconto = Arredondar2(Currency::FromDouble(pPercentual.ToDouble() / 100.0 * tarifa.ToDouble()));
    platform::Query q(c);
    // Subtracts in SQL from the fare locked above instead of writing a computed fare, so a NULL
    // fare remains NULL.
    q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = Tarifa - :ValorDesconto WHERE Id = :Passagem_Id");
    q.ParamByName("ValorDesconto").SetAsCurrency(desconto);
    q.ParamByName("Passagem_Id").SetAsInteger(pPassagem_Id);
    q.ExecSQL();
    // A promotional fare of zero or NULL means there was none, and the reduction then starts from
    // the real fare. With a real fare of 80.00 and a discount of 4.00, no promotional fare gives
    // 76.00, while one of 70.00 gives 66.00. Amount and percentage are added to what is there, so
    // earlier discounts are kept.
    q.SetSQL("UPDATE DaROD.MSGPA50Complemento SET DescontoValor = IFNULL(DescontoValor, 0) + :D, "
             "TarifaPromocional = IF(IFNULL(TarifaPromocional, 0) = 0, IFNULL(TarifaReal, 0) - :D2, "
             "TarifaPromocional - :D3), ValorTotalPago = IFNULL(ValorTotalPago, 0) - :D4, "
             "DescontoPercentagem = IFNULL(DescontoPercentagem, 0) + :P WHERE MSGPA50_Id = :Id");
    // One amount under four names: the statement gives each place where the discount appears a
    // parameter of its own. A further use in the SQL needs its name added to this list.
    for (const char* n : {"D", "D2", "D3", "D4"}) q.ParamByName(n).SetAsCurrency(desconto);
    q.ParamByName("P").SetAsCurrency(pPercentual);
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.ExecSQL();
    ServicoPassagem().GravarMSGPA50Componente(pPassagem_Id, desconto, kComponenteAVista, pPercentual);
    // Closes the pair begun by ValorDaEntradaNoCaixa. The old value had to be read before the fare
    // changed, and this call has to follow the last price written.
    movimentosvenda::MoverEntradaNoCaixa(*c, pPassagem_Id, noCaixa);
    t.Commit();
}

namespace {

// The complement of ticket T from the row and the record (new or as stored).
void GravarComplementoFast(TServicoPassagem passagem, TServicoApoioGravacao reserva, const TLinhaVenda& L,
                           const TMSGPA50& r, int32_t T, platform::Connection* c, TMemoriaGravacao* memoria) {
    // The fields are filled in one of three ways, chosen by the ticket kind and by whether there
    // is a fare to write: a partial benefit, a free ticket, or the row's own figures. The kind
    // comes from the record, the amounts from the row.
    TMSGPA50Complemento k;
    k.MSGPA50_Id = T;
    k.Viagem_Id = L.Viagem_Id();
    // Looked up once per ticket kind and round. An unknown kind or a NULL type gives an empty
    // text, which is in none of the lists below, so the kind code alone then decides.
    const std::string tipoBPe = LembrarNaGravacao(memoria, &TMemoriaGravacao::TiposDescontoBPe, r.TipoBilh, [&] {
        platform::Query q(c);
        q.SetSQL("SELECT TipoDescontoBPe FROM TipoBilhete WHERE Codigo = :Codigo LIMIT 1");
        q.ParamByName("Codigo").SetAsString(r.TipoBilh);
        q.Open();
        return !q.Eof() && !q.Fields(0).IsNull() ? q.Fields(0).AsString() : std::string();
    });
    const auto em = [](const std::string& s, std::initializer_list<const char*> l) {
        for (const char* x : l)
            if (s == x) return true;
        return false;
    };
    // Lets a kind count as a benefit through its registered discount type even when its code is
    // missing from the two literal lists below.
    const bool bpeBeneficio = em(tipoBPe, {"04", "05", "10", "02"});
    // Kinds "10" and "11" stand in both lists, so this value decides between them: anything but
    // zero is a partial benefit, zero is a free ticket.
    const Currency gravar = L.TarifaGravar();
    const std::string tarifaTipo = L.TarifaTipo();
    k.ValorTotalPago = L.Total();
    k.Desconto_Id = L.Desconto_Id();
    if ((em(r.TipoBilh, {"11", "10", "18", "22"}) || bpeBeneficio) && gravar != Currency()) {
        // The fare written is taken as half of the full one: 45.00 gives a real fare of 90.00,
        // with 45.00 as promotional fare, discount and benefit.
        k.TarifaReal = Centavo(gravar * int64_t(2));
        k.TarifaPromocional = k.DescontoValor = k.DescontoBeneficio = Centavo(gravar);
        k.TarifaTipo = tarifaTipo.empty() ? "Líquida" : tarifaTipo;
        // The record's Tipo is "5" when MontarPassagem saw the senior flag on a new ticket; on a
        // rewrite it is the stored one. It changes the message and the percentage, not the amounts
        // set above.
        const bool idoso = r.Tipo == "5";
        k.DescontoMsgPassagem = idoso ? "Melhor idade" : "Parcial";
        k.DescontoPercentagem = Currency::FromDouble(idoso ? 40 : 50);
    } else if ((em(r.TipoBilh, {"11", "10", "16", "26", "06", "08", "09", "05", "17"}) || bpeBeneficio) &&
               gravar == Currency()) {
        // Nothing is charged, so the amounts come from the row's real fare and not from the fare
        // written, which is zero here.
        k.TarifaReal = k.TarifaPromocional = k.DescontoValor = k.DescontoBeneficio = L.TarifaReal();
        k.TarifaTipo = tarifaTipo.empty() ? "Líquida" : tarifaTipo;
        k.DescontoMsgPassagem = "Gratuidade";
        k.DescontoPercentagem = Currency::FromDouble(100);
    } else {
        const Currency real = L.TarifaReal();
        // A row without a real fare has it rebuilt from its parts: a promotional fare of 70.00 and
        // a discount of 10.00 give 80.00.
        k.TarifaReal = real != Currency() ? real : L.TarifaPromocional() + L.DescontoValor();
        k.TarifaPromocional = L.TarifaPromocional();
        k.TarifaTipo = tarifaTipo;
        // When both fares are equal there was no discount, and the discount fields keep their
        // defaults even if the row carries values in them.
        if (k.TarifaPromocional != k.TarifaReal) {
            k.DescontoValor = L.DescontoValor();
            k.DescontoPercentagem = L.DescontoPercentagem();
            k.DescontoMsgPassagem = L.DescontoMsgPassagem();
            k.DescontoBeneficio = L.DescontoBeneficio();
        }
    }
    k.Pessoa_Id = L.Pessoa_Id();
    k.IDAmigo = L.IDAmigo();
    k.Passageiro_Id = L.Passageiro_Id();
    k.Origem_Codigo = L.Origem_Codigo();
    k.Destino_Codigo = L.Destino_Codigo();
    // The state comes from the boarding point, which may lie in another state than the origin
    // given two lines above.
    k.Seccionamento_UF_ICMS = reserva.SeccionamentoUFSigla(L.Embarque_Codigo(), memoria);
    if (const auto& nascimento = L.Passageiro_DataNascimento())
        k.PassageiroDataNascimento = platform::DateOf(*nascimento);
    // ICMS and the other taxes are computed by the complement writer from the stretch.
    passagem.GravarMSGP50Complemento(k, c, memoria);
}

// The net discount of ticket T: one row per ticket (a second write updates it), and the
// coupon's use by the newest coupon of that text.
void GravarDescontoLiquidoFast(const TLinhaVenda& L, int32_t T, platform::Connection* c) {
    // Leaves exactly one statement for the net discount, then goes on to the coupon if the row
    // names one. Callers test for a discount above zero first, so a coupon on a row without a net
    // discount is not recorded here.
    const Currency V = L.DescontoLiquido();
    platform::Query q(c);
    // Prepared as an update and replaced by an insert when the look-up below finds no row.
    q.SetSQL("UPDATE DaROD.DescontoLiquido SET ValorDesconto = :V WHERE MSGPA50_Id = :T");
    q.ParamByName("V").SetAsCurrency(V);
    q.ParamByName("T").SetAsInteger(T);
    // Existence is asked for with a SELECT. MySQL by default counts changed rows, so an UPDATE
    // that repeats the same value could report none although the row is there.
    if (!Existe(c, "SELECT Id FROM DaROD.DescontoLiquido WHERE MSGPA50_Id = :T LIMIT 1", {{"T", T}})) {
        q.SetSQL("INSERT INTO DaROD.DescontoLiquido (ValorDesconto, MSGPA50_Id) VALUES (:V, :T)");
        q.ParamByName("V").SetAsCurrency(V);
        q.ParamByName("T").SetAsInteger(T);
        q.ExecSQL();
        VelumarServidor->InserirLog("Desconto limite adicionado ao bilhete id " + std::to_string(T));
    } else {
        q.ExecSQL();
    }
    const std::string C = L.CupomDesconto();
    if (C.empty()) return;
    // Comes before the coupon's use is written. It returns nothing that is looked at, so a refusal
    // has to arrive as an exception, which ends the call.
    ConferirCupomNaGravacao(*c, C, T, V);
    platform::Query k(c);
    k.SetSQL("SELECT MAX(Id) FROM VRK.CupomDesconto WHERE Cupom = :C");
    k.ParamByName("C").SetAsString(C);
    k.Open();
    // MAX answers one row even when no coupon has this text, and its value is then NULL; that is
    // why the test is on NULL and not on an empty result.
    const int32_t cupom = k.Fields(0).IsNull() ? 0 : k.Fields(0).AsInteger();
    if (Existe(c, "SELECT Id FROM VRK.CupomDescontoItem WHERE MSGPA50_Id = :T AND CupomDesconto_Id = :C LIMIT 1",
               {{"T", T}, {"C", cupom}})) {
        q.SetSQL("UPDATE VRK.CupomDescontoItem SET Valor = :V WHERE MSGPA50_Id = :T AND CupomDesconto_Id = :C");
    } else {
        q.SetSQL("INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id, DataHoraRegistro, Valor) "
                 "VALUES (:C, :T, CURRENT_TIMESTAMP, :V)");
    }
    // Both statements above use the same three parameter names, so one set of bindings serves the
    // update and the insert. A parameter added to one must be added to the other.
    q.ParamByName("V").SetAsCurrency(V);
    q.ParamByName("T").SetAsInteger(T);
    q.ParamByName("C").SetAsInteger(cupom);
    q.ExecSQL();
}

// Splits a ticket's price into the intermediation amount and the net remainder when the agency's
// rule covers the stretch. At 12 % a base of 120.00 gives 14.40 and 105.60. It leaves without
// writing when the rule does not apply, the screen fare is not positive or the percentage is zero.
// Callers check first that intermediation is active for the agency.
void GravarIntermediacaoFast(const std::function<void(const std::string&, const std::string&)>& Log, TEventoSeccionamento evento,
                             const TLinhaVenda& L, const TEstadoFast& e, int32_t I, Currency base) {
    const std::string agencia = e.sessao->Seccionamento_Codigo;
    const std::string tipo = platform::UpperCase(evento.VerificarIntermediacaoTipoTrecho(agencia));
    const bool iguais = UFDoSeccionamento(e.c, L.Origem_Codigo(), e.memoria) ==
                        UFDoSeccionamento(e.c, L.Destino_Codigo(), e.memoria);
    // FEDERAL covers stretches between two states and ESTADUAL those within one. Any other value,
    // an empty one included, covers both.
    const bool aplica = tipo == "FEDERAL" ? !iguais : tipo == "ESTADUAL" ? iguais : true;
    if (!aplica) return;
    // The screen fare decides whether there is anything to split, while the split itself is made
    // on the base handed in by the caller.
    const Currency tela = L.TarifaTela();
    if (tela <= Currency()) {
        // A zero fare is to be expected on free kinds, so a log line is written for kind "01"
        // alone; in both cases the ticket goes on without an intermediation.
        if (L.TipoBilhete() == "01")
            Log("Bilhete do tipo normal com TarifaTela = 0 (" + std::to_string(I) + ")",
                "LogIntermediacao/" + platform::FormatDateTime("dd-mm-yy", platform::Now()) + ".txt");
        return;
    }
    const Currency perc = consultasregrasvenda::EmpresaSeccionamentoPercentualIntermediacao(*VelumarServidor->ConexaoMysqlGravacao(),
        dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), agencia), agencia);
    if (perc == Currency()) return;
    const Currency valor = Centavo(Currency::FromDouble(base.ToDouble() * perc.ToDouble() / 100.0));
    // The net part is what remains after the rounded amount, so the two add up to the base again:
    // 33.35 at 15 % gives 5.0025, booked as 5.00, and leaves 28.35.
    const Currency liquida = Centavo(base - valor);
    // An update that reports failure raises, which undoes the whole call and not just this ticket.
    if (!consultasregrasvenda::AtualizarIntermediacaoPassagem(*VelumarServidor->ConexaoMysqlGravacao(), I, liquida, valor, perc))
        throw platform::Exception("Erro ao emitir intermediação...");
}

// Ties the ticket to the pass used and notes whose ticket it is. The two are independent: a row
// without a pass id still counts as holder or companion for the link Rodada makes at the end.
void GravarPasseLivreFast(const TLinhaVenda& L, TEstadoFast& e, int32_t I) {
    const std::string tipo = platform::UpperCase(L.TipoBilhete());
    if (tipo != "05" && tipo != "09" && tipo != "06" && tipo != "22") return;
    const int32_t passe = L.PasseLivre_Id();
    if (passe > 0) {
        platform::Query q(e.c);
        q.SetSQL("INSERT INTO PessoaPassePassagem (PessoaPasse_Id, MSGPA50_Id) VALUES (:P, :I)");
        q.ParamByName("P").SetAsInteger(passe);
        q.ParamByName("I").SetAsInteger(I);
        q.ExecSQL();
    }
    // The field has three states: absent gives the ticket no role, true makes it the companion's
    // and false the holder's.
    if (const auto& acompanhante = L.PasseLivre_Acompanhante()) {
        if (*acompanhante) e.acompanhantePasse = I;
        else e.titularPasse = I;
    }
}

// The paired sale: the outbound ticket must exist; a missing one is refused rather than
// guessed from the ids.
void GravarVendaCasadaFast(const TLinhaVenda& L, const TEstadoFast& e) {
    // This row's own ticket, found by its form key and not handed in by id. It is there to be
    // found because GravarNova inserts the ticket before GravarLigacoes calls this function.
    const int32_t volta =
        chaveformulario::IdPassagem(e.c, "Codigo", L.Empresa_Codigo(), chaveformulario::Modelo(L.Bilhete_Modelo()),
                                    chaveformulario::Serie(L.Bilhete_Serie()),
                                    chaveformulario::Numero(L.Bilhete_Numero()), chaveformulario::TQual::Primeira);
    const int32_t ida =
        chaveformulario::IdPassagem(e.c, "Codigo", L.VendaCasada_Empresa(),
                                    chaveformulario::Modelo(L.VendaCasada_Modelo()),
                                    chaveformulario::Serie(L.VendaCasada_Serie()),
                                    chaveformulario::Numero(L.VendaCasada_Bilhete()), chaveformulario::TQual::Primeira);
    // IdPassagem answers 0 when no ticket has the form, and either one missing refuses the call
    // before anything is paired.
    if (ida == 0 || volta == 0)
        throw platform::Exception("Passagem de ida da venda casada não encontrada: " +
                                  L.VendaCasada_Bilhete());
    // The outbound ticket is found by the key the client sent: pairing another agency's
    // would write its history and hand it to this sale's owner checks, as the pairing
    // method refuses.
    VerificarPassagemDoPrincipal(*e.c, ida);
    platform::Query q(e.c);
    q.SetSQL("INSERT INTO PassagemVendaCasada (Passagem_Id_Ida, Passagem_Id_Volta) VALUES (:Ida, :Volta)");
    q.ParamByName("Ida").SetAsInteger(ida);
    q.ParamByName("Volta").SetAsInteger(volta);
    q.ExecSQL();
    THistoricoPassagem h;
    h.Operacao = "Passagem venda casada";
    h.Seccionamento_Codigo = e.sessao->Seccionamento_Codigo;
    h.Seccionamento_Nome = e.sessao->Seccionamento_Nome;
    h.Usuario_CodigoSAT = e.sessao->Funcionario_CodigoSAT;
    h.Usuario_Nome = e.sessao->Funcionario_NomeUsual;
    h.Texto = "Id Ida.......: " + std::to_string(ida) + "\r\nId Volta.....: " + std::to_string(volta);
    // Both tickets get the same text with both ids in it, so the pair can be traced from either
    // side.
    for (int32_t id : {ida, volta}) {
        h.Passagem_Id = id;
        GravarHistoricoOperacao(*e.c, h);
    }
}

// Walks the data set GravarNova filled for this same row. GravarLigacoes calls it for a shared
// operation whose load brought rows, which matters because the set still holds an earlier row's
// prefixes otherwise.
void GravarLinhaPrefixoFast(TKaClientDataSet& prefixos, int32_t I, platform::Connection* c) {
    try {
        for (prefixos.First(); !prefixos.Eof(); prefixos.Next()) {
            if (Existe(c, "SELECT Id FROM PassagemLinhaPrefixo WHERE Passagem_Id = :I LIMIT 1", {{"I", I}})) continue;
            platform::Query q(c);
            q.SetSQL("INSERT INTO PassagemLinhaPrefixo (Passagem_Id, Linha_Id, Prefixo) VALUES (:I, :L, :P)");
            q.ParamByName("I").SetAsInteger(I);
            q.ParamByName("L").SetAsInteger(prefixos.FieldByName("Linha_Id").AsInteger());
            q.ParamByName("P").SetAsString(prefixos.FieldByName("Linha_Prefixo").AsString());
            q.ExecSQL();
        }
    } catch (const std::exception& x) {
        vendastransacao::RelancarComContexto(x, "Problemas ao inserir passagem linha prefixo: ");
    }
}

// Finds or creates the segment sale for the whole journey and leaves its id in the state. Sending
// the same sale and stretch again reuses the stored row; with several of them, the lowest id is
// taken.
void GravarVendaTrechoFast(TEstadoFast& e, int32_t origem, int32_t destino) {
    platform::Query q(e.c);
    q.SetSQL("SELECT Id FROM VendaTrecho WHERE Venda_Id = :V AND Seccionamento_Id_Origem = :O AND "
             "Seccionamento_Id_Destino = :D ORDER BY Id LIMIT 1");
    q.ParamByName("V").SetAsInteger(e.venda);
    q.ParamByName("O").SetAsInteger(origem);
    q.ParamByName("D").SetAsInteger(destino);
    q.Open();
    if (!q.Eof()) {
        e.vendaTrecho = q.Fields(0).AsInteger();
        return;
    }
    platform::Query i(e.c);
    i.SetSQL("INSERT INTO VendaTrecho (Venda_Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino) "
             "VALUES (:V, :O, :D)");
    i.ParamByName("V").SetAsInteger(e.venda);
    i.ParamByName("O").SetAsInteger(origem);
    i.ParamByName("D").SetAsInteger(destino);
    i.ExecSQL();
    // Has to follow the INSERT directly and on the same connection: MySQL keeps the last generated
    // id per connection, and the next insert into a table with such an id replaces it.
    e.vendaTrecho = int32_t(e.c->LastInsertId());
}

// Records the loyalty discount in its own table and then in the complement. It needs both a
// loyalty id and a discount above zero; with either missing, nothing is touched.
void GravarFidelidadeFast(const TLinhaVenda& L, int32_t I, platform::Connection* c) {
    if (!L.TemFidelidade_Id() || L.Fidelidade_Id() <= 0 ||
        !(L.Fidelidade_ValorDesconto() > Currency()))
        return;
    try {
        platform::Query q(c);
        q.SetSQL("INSERT INTO FidelidadePassagem (Fidelidade_Id, MSGPA50_Id, Porcentagem, ValorDesconto) "
                 "VALUES (:F, :I, :P, :V)");
        q.ParamByName("F").SetAsInteger(L.Fidelidade_Id());
        q.ParamByName("I").SetAsInteger(I);
        q.ParamByName("P").SetAsCurrency(L.Fidelidade_Percentual());
        q.ParamByName("V").SetAsCurrency(L.Fidelidade_ValorDesconto());
        q.ExecSQL();
    } catch (const std::exception& x) {
        vendastransacao::RelancarComContexto(x, "Problemas ao inserir dados do Fidelidade passagem: ");
    }
    try {
        platform::Query q(c);
        // Overwrites the discount fields of the complement instead of adding to them. The
        // complement must exist by then, and whatever GravarComplementoFast or the cash reduction
        // put into these three fields is replaced.
        q.SetSQL("UPDATE DaROD.MSGPA50Complemento SET DescontoValor = :V, DescontoPercentagem = :P, "
                 "DescontoMsgPassagem = :M WHERE MSGPA50_Id = :I");
        q.ParamByName("V").SetAsCurrency(L.Fidelidade_ValorDesconto());
        q.ParamByName("P").SetAsCurrency(L.Fidelidade_Percentual());
        q.ParamByName("M").SetAsString(L.Fidelidade_Descricao());
        q.ParamByName("I").SetAsInteger(I);
        q.ExecSQL();
    } catch (const std::exception& x) {
        vendastransacao::RelancarComContexto(x, "Problemas ao atualizar o complemento fidelidade: ");
    }
}

void GravarClasseTarifariaFast(const TLinhaVenda& L, const TMSGPA50& r, int32_t I, platform::Connection* c) {
    if (!L.TemClasseTarifaria_Id() || L.ClasseTarifaria_Id() == 0) return;
    // Free tickets take no fare class. On a new ticket the record is the one just written; on a
    // rewrite it is the one loaded before the new prices.
    if (TGravacaoVenda::EhTipoBilheteGratuidade(r.TipoBilh, r.Tarifa)) return;
    // A ticket keeps the fare class it was first given, so rewriting it adds no second row.
    if (Existe(c, "SELECT Id FROM ClasseTarifariaPassagem WHERE Passagem_Id = :I LIMIT 1", {{"I", I}})) return;
    try {
        platform::Query q(c);
        q.SetSQL("INSERT INTO ClasseTarifariaPassagem (ClasseTarifaria_Id, Passagem_Id, Tipo, Percentual, "
                 "ValorAcrescimo) VALUES (:C, :I, :T, :P, :V)");
        q.ParamByName("C").SetAsInteger(L.ClasseTarifaria_Id());
        q.ParamByName("I").SetAsInteger(I);
        q.ParamByName("T").SetAsString(L.ClasseTarifaria_Tipo());
        q.ParamByName("P").SetAsCurrency(L.ClasseTarifaria_Percentual());
        q.ParamByName("V").SetAsCurrency(L.ClasseTarifaria_ValorAcrescimo());
        q.ExecSQL();
    } catch (const std::exception& x) {
        vendastransacao::RelancarComContexto(x, "Problemas ao adicionar classe tarifária passagem: ");
    }
}

// The courtesy stands in for the ticket's first discount item.
void GravarCortesiaFast(const TLinhaVenda& L, const TMSGPA50& r, int32_t I, platform::Connection* c) {
    // An absent authorisation and id 0 both mean that there is no courtesy.
    const auto& cortesia = L.CortesiaAutorizacao_Id();
    if (!cortesia || *cortesia == 0) return;
    platform::Query q(c);
    // Discount items are found by form, not by ticket id, and the one with the lowest id goes.
    // GravarNova calls GravarDescontosPassagem earlier, so an item written there is already in
    // reach of this DELETE.
    q.SetSQL("DELETE FROM DaROD.DescontoItem WHERE Empresa = :Empresa AND Modelo = :Modelo AND Serie = :Serie "
             "AND Bilhete = :Bilhete ORDER BY Id LIMIT 1");
    q.ParamByName("Empresa").SetAsString(r.Empresa);
    q.ParamByName("Modelo").SetAsString(platform::Trim(r.Modelo));
    q.ParamByName("Serie").SetAsString(platform::Trim(r.Serie));
    q.ParamByName("Bilhete").SetAsString(r.Bilhete);
    q.ExecSQL();
    q.SetSQL("INSERT INTO CortesiaAutorizacaoPassagem (CortesiaAutorizacao_Id, MSGPA50_Id) VALUES (:A, :P)");
    q.ParamByName("A").SetAsInteger(*cortesia);
    q.ParamByName("P").SetAsInteger(I);
    q.ExecSQL();
}

// The key is the two tickets and the type together, so a pair can hold links of different types,
// while repeating a call adds nothing. This route uses type 2 from adult to child and type 12 from
// pass holder to companion.
void InserirVinculoSeFalta(platform::Connection* c, int32_t principal, int32_t vinculada, int32_t tipo) {
    if (Existe(c,
               "SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :P AND Passagem_Id_Vinculada = :V "
               "AND Tipo = :T LIMIT 1",
               {{"P", principal}, {"V", vinculada}, {"T", tipo}}))
        return;
    platform::Query q(c);
    q.SetSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (:P, :V, :T)");
    q.ParamByName("P").SetAsInteger(principal);
    q.ParamByName("V").SetAsInteger(vinculada);
    q.ParamByName("T").SetAsInteger(tipo);
    q.ExecSQL();
}

// The child tickets among the call's rows linked to the adult ticket on their seat. The
// rows' child tickets are looked up in one read (the first of each form, as one look-up per
// row found it), then linked in the rows' order.
void GravarVinculosCriancaFast(platform::DataSet& d, platform::Connection* c) {
    // Holds the rows' form keys in packet order, which is the order the links are made in,
    // whatever order the query answers in.
    std::vector<std::string> chaves;
    std::string onde;
    for (d.First(); !d.Eof(); d.Next()) {
        const TLinhaVenda L(d, TLinhaVenda::TTextos::Procurados);
        // Model, series and number go through the same helpers that fill the ticket, so the texts
        // compared have the shape of the stored ones.
        const std::string e = L.Bilhete_Empresa(), m = chaveformulario::Modelo(L.Bilhete_Modelo()),
                          s = chaveformulario::Serie(L.Bilhete_Serie()), b = chaveformulario::Numero(L.Bilhete_Numero());
        // The separator keeps neighbouring fields apart: without it "1" and "23" would give the
        // same key as "12" and "3".
        chaves.push_back(e + '\x1f' + m + '\x1f' + s + '\x1f' + b);
        // The number of conditions varies with the rows, so the values go into the text as quoted
        // literals instead of named parameters. Two rows give two bracketed conditions joined by
        // OR.
        onde += std::string(onde.empty() ? "" : " OR ") + "(Crianca.Empresa = " + c->QuoteString(e) +
                " AND Crianca.Modelo = " + c->QuoteString(m) + " AND Crianca.Serie = " + c->QuoteString(s) +
                " AND Crianca.Bilhete = " + c->QuoteString(b) + ")";
    }
    // With no rows the query would end in "AND ()", which is not valid SQL.
    if (chaves.empty()) return;
    platform::Query q(c);
    // The adult is the lowest id among the tickets in situation 'N' with the same seat, departure
    // day, starting hour, line and direction and of a kind other than '08'. In SQL, NULL equals
    // nothing, so a child ticket without a seat or departure finds no adult. Tickets of other
    // kinds among the rows are left out by the outer condition.
    q.SetSQL("SELECT Crianca.Empresa, Crianca.Modelo, Crianca.Serie, Crianca.Bilhete, Crianca.Id, (SELECT Adulto.Id "
             "FROM DaROD.MSGPA50 AS Adulto WHERE Adulto.Poltrona = "
             "Crianca.Poltrona AND Adulto.Saida = Crianca.Saida AND Adulto.CodLin = Crianca.CodLin AND "
             "Adulto.HorInic = Crianca.HorInic AND Adulto.Sentido = Crianca.Sentido AND Adulto.TipoBilh <> '08' "
             "AND Adulto.SitBilh = 'N' ORDER BY Adulto.Id LIMIT 1) AS Passagem_Id_Adulto "
             "FROM DaROD.MSGPA50 AS Crianca WHERE Crianca.TipoBilh = '08' AND (" + onde + ") ORDER BY Crianca.Id");
    q.Open();
    std::map<std::string, std::pair<int32_t, int32_t>> achadas;
    for (q.First(); !q.Eof(); q.Next()) {
        const std::string chave = q.Fields(0).AsString() + '\x1f' + q.Fields(1).AsString() + '\x1f' +
                                  q.Fields(2).AsString() + '\x1f' + q.Fields(3).AsString();
        // Keeps the first entry for a key and ignores later ones; with the query ordered by id,
        // that is the lowest ticket id. A NULL adult becomes 0 and leads to no link below.
        achadas.emplace(chave, std::make_pair(int32_t(q.Fields(4).AsInteger()),
                                              q.Fields(5).IsNull() ? 0 : int32_t(q.Fields(5).AsInteger())));
    }
    // Rows whose ticket is not a child ticket have no entry in the map and are passed over. A form
    // that occurs twice in the packet is linked once, since the insert checks for the link first.
    for (const std::string& chave : chaves) {
        auto it = achadas.find(chave);
        if (it == achadas.end()) continue;
        const auto [crianca, adulto] = it->second;
        if (crianca > 0 && adulto > 0) InserirVinculoSeFalta(c, adulto, crianca, 2);
    }
}

}  // namespace

// One round of the fast route: the call's session and answers, the round's memory and what
// its rows share and pass on, and the steps each row takes.
struct TGravacaoVenda::TRapida {
    // One packet row on its way.
    struct TRegistro {
        explicit TRegistro(const TLinhaVenda& Linha) : L(Linha) {}
        // A reference to the wrapper built in Rodada's loop, so a record must not be kept beyond
        // its own pass.
        const TLinhaVenda& L;
        bool simples = false;  // takes no step that may read its sale's items (TItensBPe)
        std::string sentido;   // "1" outbound, "2" return
        // Two-digit text from Poltrona2, "00" when the row names no seat. The seat detail takes
        // the seat as sent when there is a trip.
        std::string poltrona;
        // The model as the client sent it, untrimmed. The shape used as a key is kept in the seat
        // detail.
        std::string modelo;
        // False when the row has no boarding date and time. Dates then stay zero, and the schedule
        // check, the seat guard and the replacement of a reservation are all skipped.
        bool temViagem = false;
        bool semCheca = false;  // child and excess-baggage kinds: no seat check
        // The departure, which fills Saida and HorInic. Boarding time is a moment of its own and
        // fills Viagem and HorPart.
        TDateTime saida;
        // Read by the steps that close the row. On a rewrite it remains the ticket as loaded, with
        // its old fare; GravarNova puts the record it has written in its place.
        std::unique_ptr<TMSGPA50> r;
        Currency pedagio;
        std::string fone;
        // Zero until the ticket is known: taken from the loaded record on a rewrite, or filled in
        // by GravarMSGP50 when the ticket is new.
        int32_t id = 0;
    };

    // The answers are held by reference, so what a step writes to them reaches the caller's
    // variables at once, even if the round fails afterwards. That is why the caller resets them at
    // the start of each round.
    TRapida(TGravacaoVenda& Gravacao, const TSessao& Sessao_, int32_t Venda_Id, std::string& Mensagem,
            int32_t& VendaRespondida, int32_t& PassagemRespondida, platform::Connection* Conexao)
        : g(Gravacao), Sessao(Sessao_), FVenda_Id(Venda_Id), Msg(Mensagem), pVenda_Id(VendaRespondida),
          pPassagem_Id(PassagemRespondida), c(Conexao), itensBPe(Conexao, Venda_Id) {}

    TGravacaoVenda& g;
    const TSessao& Sessao;
    const int32_t FVenda_Id;
    // A step that refuses a row appends its reason here and then throws EAbort, which is created
    // without a text of its own.
    std::string& Msg;
    int32_t& pVenda_Id;
    int32_t& pPassagem_Id;
    platform::Connection* c;
    // What this round has read (uMemoriaGravacao.h), handed to the steps that read the
    // same things again.
    TMemoriaGravacao memoria;
    TEstadoFast e;
    // Agency and operator come from the session and not from the packet, and they are the same for
    // all rows.
    std::string agencia;
    std::string operador;
    // Read once in Rodada, since the permission belongs to the user and not to a row.
    bool podeBloqueado = false;
    // The BP-e items of the call's new tickets, written together (see TItensBPe).
    TItensBPe itensBPe;
    // The line prefixes of the last row that loaded them.
    TKaClientDataSet prefixos;
    // The seat data; a row without a trip whose kind needs no seat check keeps the previous
    // row's seat lock.
    TDetalhePassagem sd;

    void Rodada(const platform::Variant& Passagem);
    void GravarLinha(TRegistro& x);
    void MontarDetalhe(TRegistro& x);
    void ChecarLinha(const TLinhaVenda& L);
    void ChecarHorario(TRegistro& x);
    void Regravar(TRegistro& x);
    void GravarNova(TRegistro& x);
    TMSGPA50 MontarPassagem(TRegistro& x);
    THistoricoPassagem Historico(const TMSGPA50& n, TDateTime saida);
    void GravarVendaItem(TRegistro& x, const TMSGPA50& n);
    void GravarSatelites(TRegistro& x);
    void GravarLigacoes(TRegistro& x, const TMSGPA50& n, bool simultanea);
    void GravarDescontosESeguro(TRegistro& x);
    // Asked before a row is written, to judge whether its item may wait, and again when the
    // intermediation is due. The round's memory gives both the same answer; if they differed, the
    // step could run while the item is still queued.
    bool IntermediacaoAtiva() {
        return LembrarNaGravacao(&memoria, &TMemoriaGravacao::Intermediacoes, agencia,
                                 [&] { return bool(g.Precificacao().Seccionamento.VerificarIntermediacaoAtiva(agencia)); });
    }
};

// Checks the caller first and then runs the recording in rounds, each with a TRapida of its own.
// Failures in either part are turned into the False answer here, so a step below can simply throw.
bool TGravacaoVenda::ConfirmarPassagemFast(const Variant& Passagem, const TSessao& Sessao, int32_t FVenda_Id,
                                           std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id,
                                           bool /*pSeccionamentoUFEmiteBPe*/) {
    Msg.clear();
    pVenda_Id = 0;
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    // The identity checks stand outside the transaction and have a handler of their own: a refusal
    // here answers the bare message, while a failure in the round also gets the exception's class
    // name.
    try {
        VerificarPrincipalSessao(Sessao);
        // The tickets take their issuing agency and operator from the session object and
        // join the sale named: all three are the operator's own on a terminal, as on the
        // main route.
        VerificarPrincipalSeccionamentoCodigo(Sessao.Seccionamento_Codigo);
        VerificarPrincipalCodigoSAT(Sessao.Funcionario_CodigoSAT);
        // Without a sale named there is no owner to check, and the call goes on with sale 0.
        if (FVenda_Id != 0) VerificarVendaGravavelDoPrincipal(*c, FVenda_Id);
    } catch (const std::exception& x) {
        Msg = platform::MessageOf(x);
        return false;
    }
    VelumarServidor->InserirLog("ConfirmarPassagem_v3 - Utilizado");
    // A round lost to another session's lock starts again from the call as it came, each
    // round reading what others committed: the seat check after the guard must see the
    // ticket the guard's previous holder committed.
    const int32_t passagemRecebida = pPassagem_Id;
    try {
        vendastransacao::EmTransacaoLeituraConfirmada(*c, "ConfirmarPassagemFast", [&](platform::Connection&) {
            // The steps append to Msg, so text from a lost round would otherwise turn up in the
            // answer of the one that succeeds.
            Msg.clear();
            pVenda_Id = 0;
            pPassagem_Id = passagemRecebida;
            // Built anew for each round. The memory and the queued items of a lost round must not
            // be carried over, because the queue names tickets that the rollback removed.
            TRapida rodada(*this, Sessao, FVenda_Id, Msg, pVenda_Id, pPassagem_Id, c);
            rodada.Rodada(Passagem);
        });
        return true;
    } catch (const std::exception& x) {
        // Appended, not assigned: before an EAbort the step has already put the reason into Msg.
        Msg += platform::MessageOf(x) + " " + platform::ClassNameOf(x);
        return false;
    }
}

// Runs one whole round: unpack the rows, fill the shared state, prepare the segment sale, record
// row by row, and then do what needs all tickets to be there. It commits nothing itself; the
// transaction belongs to the caller.
void TGravacaoVenda::TRapida::Rodada(const platform::Variant& Passagem) {
    TKaClientDataSet d;
    platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(d);
    // A filter left on would hide rows from the loops, and these would be neither recorded nor
    // linked.
    d.SetFiltered(false);
    e.c = c;
    e.sessao = &Sessao;
    e.memoria = &memoria;
    e.venda = FVenda_Id;
    agencia = Sessao.Seccionamento_Codigo;
    operador = Sessao.Funcionario_CodigoSAT;
    e.dataHoraAgencia = LembrarNaGravacao(&memoria, &TMemoriaGravacao::HorasLocais, agencia,
                                          [&] { return TDateTime(g.Precificacao().Seccionamento.Seccionamento_DataHora(agencia)); });
    e.temTrechoATrecho = TLinhaVenda(d, TLinhaVenda::TTextos::Procurados).TemEmissaoTrechoATrecho();
    if (e.temTrechoATrecho && !d.IsEmpty()) {
        d.First();
        // The first row's flag decides for the call. The segment sale spans from the first row's
        // origin to the last row's destination, so rows A to B and B to C give A to C, which makes
        // the order of the rows matter.
        if (const TLinhaVenda primeira(d, TLinhaVenda::TTextos::Procurados); primeira.eEmissaoTrechoATrecho()) {
            const int32_t origem = g.ServicoApoioGravacao().SeccionamentoIdNaGravacao(primeira.Origem_Codigo(), &memoria);
            // The origin was taken above, while the cursor was still on the first row. The row
            // loop starts with First again, so leaving the cursor at the end does no harm.
            d.Last();
            const TLinhaVenda ultima(d, TLinhaVenda::TTextos::Procurados);
            GravarVendaTrechoFast(e, origem, g.ServicoApoioGravacao().SeccionamentoIdNaGravacao(ultima.Destino_Codigo(), &memoria));
        }
    }
    // Blocked schedules: judged for the session's user with the profile stored for it.
    podeBloqueado = g.ServicoVerificacoes().VerificarPermissao("actPermitirVenderHorarioBloqueado", Sessao.Usuario_Id);
    for (d.First(); !d.Eof(); d.Next()) {
        const TLinhaVenda L(d, TLinhaVenda::TTextos::Procurados);
        TRegistro x(L);
        GravarLinha(x);
    }
    // Writes the items still waiting from the last simple rows; without this call their tickets
    // would belong to no sale.
    itensBPe.Gravar();
    // Has to wait for the last row, since a child's ticket may come before the adult's in the
    // packet.
    GravarVinculosCriancaFast(d, c);
    // One half alone makes no link: holder and companion must both have come in this call.
    if (e.titularPasse > 0 && e.acompanhantePasse > 0) {
        try {
            InserirVinculoSeFalta(c, e.titularPasse, e.acompanhantePasse, 12);
        } catch (const std::exception& x) {
            vendastransacao::RelancarComContexto(x, "Problemas ao inserir passagem vinculo do tipo passe acompanhante: ");
        }
    }
}

// Takes one row through checks, look-up, recording and closing steps. Whether its form already has
// a ticket decides between rewriting and a new ticket, and the closing discounts and insurance run
// after both.
void TGravacaoVenda::TRapida::GravarLinha(TRegistro& x) {
    const TLinhaVenda& L = x.L;
    x.simples = TItensBPe::LinhaSimples(L, IntermediacaoAtiva());
    // A row that may read the sale's items must find those of the rows before it, so the queue is
    // emptied before the row begins.
    if (!x.simples) itensBPe.Gravar();
    MontarDetalhe(x);
    ChecarLinha(L);
    // An open ticket has no departure that could be checked.
    if (x.temViagem) ChecarHorario(x);
    // Looks the form up under the model as sent. An Id of 0 in the record means that the form has
    // no ticket yet.
    x.r = g.ServicoPassagem().CarregarPassagemConfirmacao(L.Bilhete_Empresa(), x.modelo, L.Bilhete_Serie(),
                                                           L.Bilhete_Numero(), c);
    // When the row does not carry a toll, its Adicional value is used as the toll.
    x.pedagio = L.TemPedagio() ? L.Pedagio() : L.Adicional();
    x.fone = L.TemPassageiro_Celular() ? L.Passageiro_Celular() : std::string();
    // The mobile number comes first. The other telephone is used both when the field is missing
    // and when it is there but empty.
    if (x.fone.empty()) x.fone = L.Passageiro_Telefone();
    x.id = x.r->Id;
    if (x.id != 0) Regravar(x);
    else GravarNova(x);
    GravarDescontosESeguro(x);
}

void TGravacaoVenda::TRapida::MontarDetalhe(TRegistro& x) {
    const TLinhaVenda& L = x.L;
    // Any text other than "Ida", an empty one included, counts as the return direction.
    x.sentido = platform::SameText(L.Sentido(), "Ida") ? "1" : "2";
    x.poltrona = Poltrona2(L);
    const std::string& tipoBilhete = L.TipoBilhete();
    x.modelo = L.Bilhete_Modelo();
    x.temViagem = !L.DataHoraViagemNula();
    x.semCheca = platform::SameText(tipoBilhete, "08") || platform::SameText(tipoBilhete, "13");
    x.saida = x.temViagem ? L.DataHoraSaida() : TDateTime();
    // The seat detail lives longer than the row. A field set under a condition keeps the previous
    // row's value when the condition fails, so a new field should be set here for each row.
    sd.Sentido = x.sentido;
    // With a trip the seat goes as the client sent it; without one it is the padded text, which is
    // "00" for a null seat.
    sd.Poltrona = x.temViagem ? L.Poltrona() : x.poltrona;
    sd.Codigo = L.Empresa_Codigo();
    // With a trip the row's company code serves for both fields; without one the company is the
    // one registered for the line.
    sd.Empresa = x.temViagem ? sd.Codigo : g.Precificacao().Linha.CodigoEmpresaLInha(L.Linha_Codigo());
    sd.Modelo = chaveformulario::Modelo(x.modelo);
    sd.Serie = chaveformulario::Serie(L.Bilhete_Serie());
    sd.Bilhete = chaveformulario::Numero(L.Bilhete_Numero());
    if (x.temViagem || !x.semCheca) sd.Semaforo_Id = L.Semaforo_Id();
    sd.CodAgExt = sd.Agencia = agencia;
    sd.Operador = operador;
    sd.PodeSobrepor = L.PodeSobreporReserva();
    sd.CodLin = L.Linha_Codigo();
    // Departure and boarding are split into day and hour separately. For a bus leaving at 22:30
    // and boarding at 01:10 the next day, Saida is the first day, HorInic 22:30 and HorPart 01:10.
    sd.Saida = x.temViagem ? platform::DateOf(x.saida) : TDateTime();
    sd.HorInic = x.temViagem ? platform::TimeOf(x.saida) : TDateTime();
    sd.HorPart = x.temViagem ? platform::TimeOf(L.DataHoraViagem()) : TDateTime();
    sd.Hora = platform::TimeOf(e.dataHoraAgencia);
    sd.CodOrig = L.Origem_Codigo();
    sd.CodDes = L.Destino_Codigo();
    sd.CodEmb = L.Embarque_Codigo();
    sd.Desemb = L.Desembarque_Codigo();
    sd.Categ = L.Categoria_Codigo();
}

// Bad input is refused before anything of the row is written.
void TGravacaoVenda::TRapida::ChecarLinha(const TLinhaVenda& L) {
    // A trip shared by several rows is looked up once. The check gives no result, so a missing
    // trip can show only as an exception, and the value true just tells the memory that the trip
    // was found.
    LembrarNaGravacao(&memoria, &TMemoriaGravacao::ViagensVerificadas, L.Viagem_Id(), [&] {
        vendasoperador::VerificarViagemExiste(L.Viagem_Id(), c);
        return true;
    });
    // Neither this check nor the next returns anything, so they refuse by throwing. They run
    // before the ticket is loaded or written, for rewrites as well as for new tickets.
    vendasoperador::RecusarValoresNegativos(L);
    vendasoperador::RecusarTotalForaDaSoma(L);
}

// The schedule check reads the departure's rows (trip, its and its schedule's state,
// stoppages, frequency, route, sale restrictions), never the seat: the rows of one call on
// one departure, stretch and connection are judged by one reading. It was made twice in a
// row, the second time with the first one's settings when the user may not sell a blocked
// schedule and with nothing between them: once is the same judgement.
void TGravacaoVenda::TRapida::ChecarHorario(TRegistro& x) {
    const TLinhaVenda& L = x.L;
    // Kind "11" with a fare to pay is the partial senior benefit and without one the free ticket,
    // the same division GravarComplementoFast makes.
    sd.MarcacaoIdosoParcial = L.TipoBilhete() == "11" && L.TarifaGravar() != Currency();
    sd.Tipo = Confirmacao;
    sd.MelhorIdade = L.MelhorIdade();
    const int32_t conexao = L.Conexao_Id();
    // The key holds the row's values that the judgement depends on. If Verificar is given another
    // input that differs between rows, it must join the key, or a row would get the answer worked
    // out for another.
    const std::string r = LembrarNaGravacao(
        &memoria,
        &TMemoriaGravacao::Horarios,
        TMemoriaGravacao::TChaveHorario(sd.CodLin, sd.CodOrig, sd.CodDes, sd.CodEmb, sd.Desemb, L.Sentido(), sd.Categ,
                                        x.saida.Value, conexao),
        [&] {
            return TServicoVerificacaoHorario(*c, ParametroGlobal())
                .Verificar({.Linha = sd.CodLin, .Origem = sd.CodOrig, .Destino = sd.CodDes, .Embarque = sd.CodEmb,
                            .Desembarque = sd.Desemb, .Sentido = L.Sentido(), .Categoria = sd.Categ,
                            .Base = hvDataSaida, .DataHoraSaida = x.saida, .DataAtual = platform::Now(),
                            .Poltrona = platform::StrToIntDef(L.Poltrona(), 0),
                            .PodeMarcarHorarioBloqueado = podeBloqueado, .Conexao_Id = conexao});
        });
    // An empty text means the schedule may be sold. Anything else is the reason, and it ends the
    // whole call, the rows already recorded included.
    if (!r.empty()) {
        Msg += r;
        throw platform::EAbort();
    }
}

// An existing ticket is rewritten with the row's prices and passenger.
void TGravacaoVenda::TRapida::Regravar(TRegistro& x) {
    const TLinhaVenda& L = x.L;
    // A cancelled or refunded ticket is closed: its money went back or was never taken, and
    // new prices and passenger on it would sell it again.
    const std::string situacao = platform::Trim(x.r->SitBilh);
    platform::escritas::Verificado(platform::rpc::rule::State);
    // Tested before the cash entry is read and before anything of the ticket is written.
    if (situacao == "C" || situacao == "D") {
        Msg += "A passagem " + platform::Trim(x.r->Bilhete) + " está cancelada ou devolvida: não pode ser regravada.";
        throw platform::EAbort();
    }
    // Its cash entry, if a movement holds it, follows the new prices.
    const std::optional<Currency> noCaixa = movimentosvenda::ValorDaEntradaNoCaixa(*c, x.id);
    platform::Query q(c);
    // Prices, passenger and the sale's day and hour change. Trip, seat, kind and issuing agency
    // stay as stored, which is why this path takes no seat guard and makes no seat check. It also
    // writes no new sale item.
    q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :Tarifa, Seguro = :Seguro, Pedagio = :Pedagio, "
             "TaxaEmb = :TaxaEmb, NomePass = :NomePass, NumDoc = :NumDoc, OrgExp = :OrgExp, Fone = :Fone, "
             "Venda = :Venda, Hora = :Hora WHERE Id = :Id");
    q.ParamByName("Tarifa").SetAsCurrency(L.TarifaGravar());
    q.ParamByName("Seguro").SetAsCurrency(L.Seguro());
    q.ParamByName("Pedagio").SetAsCurrency(x.pedagio);
    q.ParamByName("TaxaEmb").SetAsCurrency(L.TaxaEmbarque());
    q.ParamByName("NomePass").SetAsString(L.Passageiro_Nome());
    q.ParamByName("NumDoc").SetAsString(L.Passageiro_RG());
    q.ParamByName("OrgExp").SetAsString(L.Passageiro_OrgaoExp());
    q.ParamByName("Fone").SetAsString(x.fone);
    q.ParamByName("Venda").SetAsDateTime(platform::DateOf(e.dataHoraAgencia));
    q.ParamByName("Hora").SetAsDateTime(platform::TimeOf(e.dataHoraAgencia));
    q.ParamByName("Id").SetAsInteger(x.id);
    q.ExecSQL();
    // The record passed is the one loaded before the UPDATE. Its stored kind selects the way the
    // complement is filled, while the amounts come from the row.
    GravarComplementoFast(g.ServicoPassagem(), g.ServicoApoioGravacao(), L, *x.r, x.id, c, &memoria);
    if (IntermediacaoAtiva()) GravarIntermediacaoFast(g.FServicos.Log, g.Precificacao().Seccionamento, L, e, x.id, L.TarifaTela());
    if (L.DescontoLiquido() > Currency()) GravarDescontoLiquidoFast(L, x.id, c);
    GravarPasseLivreFast(L, e, x.id);
    // Follows the last price change of this step, with the old value read before the first one.
    movimentosvenda::MoverEntradaNoCaixa(*c, x.id, noCaixa);
}

// Records a new ticket in an order that matters: seat guard, seat check, form check and ticket row
// first, then everything that needs the ticket's id, and the seat's reservation and lock last,
// when the ticket itself already holds the seat.
void TGravacaoVenda::TRapida::GravarNova(TRegistro& x) {
    const TLinhaVenda& L = x.L;
    // Taken also for the kinds whose seat check is skipped below. An open sale and a row without a
    // trip occupy no seat of a departure and need no guard. The departure is passed twice, once
    // for its day and once for its hour.
    if (x.temViagem && !L.VendaEmAbertoSeHouver().value_or(false))
        GuardarPoltrona(c, sd.CodLin, x.sentido, x.saida, x.saida, platform::StrToIntDef(x.poltrona, 0));
    if (!x.semCheca) g.ServicoPoltronas().VerificarPoltronaReserva(sd, c);
    const bool simultanea = L.eOperacaoSimultanea();
    // The prefixes are read here, ahead of the ticket, and linked to it in GravarLigacoes once its
    // id exists.
    if (simultanea) {
        Variant p = g.Consultas().PrefixoLinhaTrecho(L.Viagem_Id(), g.ServicoApoioGravacao().SeccionamentoIdNaGravacao(sd.CodOrig, &memoria),
                                                     g.ServicoApoioGravacao().SeccionamentoIdNaGravacao(sd.CodDes, &memoria), sd.Categ,
                                                     L.OperacaoSimultanea_TipoBilhete());
        // The set is shared by the rows, so the previous row's prefixes are dropped before the new
        // ones are loaded.
        prefixos.Close();
        platform::DataPacket::FromVariant(p)->LoadIntoMemTable(prefixos);
    }
    TMSGPA50 n = MontarPassagem(x);
    // Integrated toll.
    const bool integrado = ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
    Currency pedagioIntegrado;
    bool comPedagio = false;
    // The integrated toll concerns stretches between two states; within one state the row's toll
    // stays in its own column.
    if (integrado && !platform::SameText(g.ServicoApoioGravacao().SeccionamentoUFSigla(n.CodOrig, &memoria),
                                         g.ServicoApoioGravacao().SeccionamentoUFSigla(n.CodDes, &memoria))) {
        // A toll on the row moves into the fare: 80.00 with a toll of 6.50 is written as a fare of
        // 86.50 and a toll of zero, and the 6.50 is recorded separately below.
        if (n.Pedagio != Currency()) {
            pedagioIntegrado = n.Pedagio;
            n.Pedagio = Currency();
            n.Tarifa = n.Tarifa + pedagioIntegrado;
            comPedagio = true;
        } else {
            // Without a toll on the row, the amount is looked up for the stretch. It is then
            // recorded beside the ticket and not added to the fare, and a result of zero records
            // nothing.
            pedagioIntegrado = g.Precificacao().Tributos.Func_ConsPedagio(n.Linha, n.Categ, n.CodEmb, n.Desemb, n.Sentido, n.Venda);
            comPedagio = pedagioIntegrado != Currency();
        }
    }
    THistoricoPassagem h = Historico(n, x.saida);
    // Checked right before the insert, with id 0 because no ticket holds the form yet as far as
    // this row knows.
    vendasoperador::VerificarFormularioLivre(n.Codigo, n.Modelo, n.Serie, n.Bilhete, 0, c);
    // Fills x.id, which all the steps below use as the ticket's key.
    g.ServicoPassagem().GravarMSGP50(n, h, x.id, c);
    if (integrado && comPedagio) g.ServicoPassagem().GravarMSGPA50PedagioIntegrado(x.id, pedagioIntegrado, c);
    // At no cash discount a component is only taken over from a ticket this one is linked
    // to, and a ticket written a moment ago is linked to none yet.
    if (n.DescontoAVistaValor != Currency())
        g.ServicoPassagem().GravarMSGPA50Componente(x.id, n.DescontoAVistaValor, kComponenteAVista,
                                                    n.DescontoAVistaPercentual);
    GravarComplementoFast(g.ServicoPassagem(), g.ServicoApoioGravacao(), L, n, x.id, c, &memoria);
    GravarVendaItem(x, n);
    // Set again for each new ticket, so a call with several of them answers the id of the last
    // one. A rewritten ticket does not change it.
    pPassagem_Id = x.id;
    n.Id = x.id;
    // Comes after the ticket row and its sale item, and runs once per new ticket. The rewriting
    // path moves an existing entry instead.
    movimentosvenda::LancarPassagemVendidaNoCaixa(*c, agencia, Sessao.Seccionamento_Id, Sessao.Usuario_Id, x.id);
    // The form's company (a voucher's is the agency's), the passenger and the operator, as
    // the other recording route books them.
    g.ServicoPassagem().GravarDescontosPassagem(L, agencia, operador, &memoria);
    GravarSatelites(x);
    // A net discount of zero writes no row, and with it the row's coupon is not looked at.
    if (L.DescontoLiquido() > Currency()) GravarDescontoLiquidoFast(L, x.id, c);
    VelumarServidor->InserirLog("Confirmando passagem - " + n.Modelo + " " + n.Serie + " " + n.Bilhete +
                                " venda = " + std::to_string(pVenda_Id));
    // From here on the row's record is the one written, with the toll moved if that applied, and
    // not the empty one from the look-up. The closing steps compare fares against it.
    x.r = std::make_unique<TMSGPA50>(n);
    // The reservation gives way once the ticket exists, so the seat is held by one or the other
    // throughout.
    if (x.temViagem) g.ServicoApoioGravacao().SubstituirReserva(sd, c, x.id);
    // A row without a seat lock (id 0) has none to release: no lock row has id 0.
    if (sd.Semaforo_Id != 0) g.ServicoPoltronas().LiberarSemaforoPoltrona(sd, c);
    GravarLigacoes(x, n, simultanea);
}

// The new ticket's record.
TMSGPA50 TGravacaoVenda::TRapida::MontarPassagem(TRegistro& x) {
    // Builds the record from the row, the seat detail and the session. MontarDetalhe must have run
    // for this row, since codes, direction and form key are taken from what it prepared.
    const TLinhaVenda& L = x.L;
    TMSGPA50 n;
    const bool voucher = platform::SameText(platform::Trim(x.modelo), "VOUCHER");
    const bool emAberto = L.VendaEmAberto();
    // A voucher is issued under the agency's own voucher company, whatever company the row names.
    n.Codigo = voucher ? dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), agencia)
                       : L.Empresa_Codigo();
    n.Empresa = L.Bilhete_Empresa();
    n.Modelo = sd.Modelo;
    n.Serie = sd.Serie;
    n.Bilhete = sd.Bilhete;
    n.CodLin = n.Linha = sd.CodLin;
    n.Categ = sd.Categ;
    n.Sentido = x.sentido;
    // An open sale keeps no seat, even if the row carries one.
    n.Poltrona = emAberto ? std::string() : x.poltrona;
    // Left unset, the four date fields keep their zero, which stands for a ticket without a trip.
    if (!emAberto && x.temViagem) {
        n.Saida = platform::DateOf(x.saida);
        n.HorInic = platform::TimeOf(x.saida);
        n.Viagem = platform::DateOf(L.DataHoraViagem());
        n.HorPart = platform::TimeOf(L.DataHoraViagem());
    }
    n.Venda = platform::DateOf(e.dataHoraAgencia);
    n.Hora = platform::TimeOf(e.dataHoraAgencia);
    n.CodOrig = sd.CodOrig;
    n.CodDes = sd.CodDes;
    n.CodEmb = sd.CodEmb;
    n.Desemb = sd.Desemb;
    n.Desconto_Id = L.Desconto_Id();
    // Rounded to cents here, while the row may carry more decimals; a later comparison with the
    // row's fare sees that difference.
    n.Tarifa = Centavo(L.TarifaGravar());
    if (L.TemDescontoAVistaValor()) n.DescontoAVistaValor = Centavo(L.DescontoAVistaValor());
    if (L.TemDescontoAVistaPercentual()) n.DescontoAVistaPercentual = L.DescontoAVistaPercentual();
    n.Seguro = L.Seguro();
    n.TaxaEmb = L.TaxaEmbarque();
    n.Pedagio = x.pedagio;
    n.Balsa = L.TemBalsa() ? L.Balsa() : Currency();
    n.TipVenda = "1";
    // The senior flag wins over the row's own Tipo, and a row with "6" leaves the field empty.
    if (L.MelhorIdade()) n.Tipo = "5";
    else if (L.Tipo() != "6") n.Tipo = L.Tipo();
    // Stands last on purpose: a configured voucher sets "8" over whatever was chosen above, the
    // senior's "5" included.
    if (L.VoucherConfigurado().value_or(false)) n.Tipo = "8";
    n.MotViag = g.ServicoApoioGravacao().ViagemMotivoTipoId(L.MotivoViagem(), &memoria);
    n.CodAgExt = n.CodOAg = agencia;
    n.OpConfir = n.Operador = operador;
    n.TipoBilh = L.TipoBilhete();
    n.NumReq = L.Contrato_ItinerarioIDTexto();
    // The situation GravarVinculosCriancaFast asks of an adult ticket, so a child recorded in the
    // same call can be linked to this one.
    n.SitBilh = "N";
    n.NomePass = L.Passageiro_Nome();
    n.OrgExp = L.Passageiro_OrgaoExp();
    n.NumDoc = L.Passageiro_RG();
    n.Fone = x.fone;
    n.Classe = "02";
    n.TipoSI = "00";
    n.TipLin = g.Consultas().CalcTipLinNaGravacao(n.CodOrig, n.CodDes, &memoria);
    return n;
}

THistoricoPassagem TGravacaoVenda::TRapida::Historico(const TMSGPA50& n, TDateTime saida) {
    THistoricoPassagem h;
    h.Operacao = "Venda de Passagem FAST ( VRK XE )";
    h.Seccionamento_Codigo = agencia;
    h.Seccionamento_Nome = Sessao.Seccionamento_Nome;
    h.Usuario_CodigoSAT = operador;
    h.Usuario_Nome = Sessao.Funcionario_NomeUsual;
    // Several rows on one line need its description once, so it is kept under the line code.
    const std::string descricao = LembrarNaGravacao(&memoria, &TMemoriaGravacao::DescricoesLinha, n.Linha,
                                                    [&] { return g.SMPrincipal()->Linha_Descricao(n.Linha); });
    // In this format "nn" is the minutes; "mm" would be read as the month, as in the log file's
    // name in GravarIntermediacaoFast.
    h.Texto = "Linha........: " + n.Linha + "\r\nDescrição....: " + descricao + "\r\nData saída...: " +
              platform::DateToStr(saida) + "\r\nHora saída...: " + platform::FormatDateTime("hh:nn", saida);
    return h;
}

// The sale item by the form's model.
void TGravacaoVenda::TRapida::GravarVendaItem(TRegistro& x, const TMSGPA50& n) {
    const TLinhaVenda& L = x.L;
    const std::string p3 = Prefixo3(x.modelo);
    // Each model has its own item table. The fiscal printer's item and the electronic one are
    // written with whatever sale id the call has, while the printed forms further down ask for a
    // sale above zero.
    if (p3 == "ECF") {
        platform::Query q(c);
        q.SetSQL("INSERT INTO VendaItemECF (Venda_Id, MSGPA50_Id) VALUES (:V, :I)");
        q.ParamByName("V").SetAsInteger(FVenda_Id);
        // Finds the ticket by its form under the Empresa column, so the row has to be inserted
        // before this step.
        q.ParamByName("I").SetAsInteger(chaveformulario::IdPassagem(c, "Empresa", n.Empresa, n.Modelo, n.Serie,
                                                                    chaveformulario::Numero(L.Bilhete_Numero()),
                                                                    chaveformulario::TQual::Primeira));
        q.ExecSQL();
        VelumarServidor->InserirLog("Venda ECF " + std::to_string(FVenda_Id) + " item gerada bilhete " +
                                    L.Bilhete_Numero());
    } else if (p3 == "BPE" || platform::Trim(x.modelo) == "VOUCHER") {
        // A ticket written a moment ago has no item yet: the row's own steps below read
        // none, so the item waits for the call's others unless the row takes a step that
        // may look at its sale's items.
        itensBPe.Adiar(x.id);
        // A row that is not simple has its item written at once, because its later steps may look
        // for it.
        if (!x.simples) itensBPe.Gravar();
    } else if (FVenda_Id > 0) {
        // This model is a third party's product, so it gets an item of its own kind and no stock
        // row is searched.
        if (platform::SameText(platform::Trim(x.modelo), "TURISMO")) {
            g.ServicoItens().GravarVendaItemTerceiro(FVenda_Id, x.id, c);
            return;
        }
        platform::Query q(c);
        // The item is made from the stock row the SELECT finds by company, model, series and
        // number. A form that the stock does not know gives no row, and then nothing is inserted.
        q.SetSQL("INSERT INTO VendaItem (MSGPA50_Id, Venda_Id, ProdutoIndividual_Id) "
                 "SELECT :I, :V, ProdutoIndividual.Id FROM ProdutoIndividual "
                 "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
                 "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                 "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
                 "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
                 "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
                 "WHERE PessoaEmpresa.Codigo = :E AND ModeloImpresso.Codigo = :M AND "
                 "SerieImpresso.Codigo = :S AND ProdutoIndividual.Numero = :N LIMIT 1");
        q.ParamByName("I").SetAsInteger(x.id);
        q.ParamByName("V").SetAsInteger(FVenda_Id);
        q.ParamByName("E").SetAsString(n.Empresa);
        q.ParamByName("M").SetAsString(platform::Trim(x.modelo));
        q.ParamByName("S").SetAsString(platform::Trim(L.Bilhete_Serie()));
        q.ParamByName("N").SetAsInteger(platform::StrToIntDef(L.Bilhete_Numero(), 0));
        q.ExecSQL();
        VelumarServidor->InserirLog("Venda " + std::to_string(FVenda_Id) + " item gerada bilhete " + L.Bilhete_Numero());
    }
}

// The pricing's calculation memory and the boarding point elsewhere.
void TGravacaoVenda::TRapida::GravarSatelites(TRegistro& x) {
    const TLinhaVenda& L = x.L;
    // Needs both the memory and the id of the pricing it belongs to; with either missing, nothing
    // is stored.
    if (const auto& memoriaCalculo = L.MemoriaDeCalculo(); memoriaCalculo && L.Precificacao_Id() != 0) {
                g.Precificacao().Memoria().GravarMemoriaDeCalculo(x.id, L.Precificacao_Id(), L.TarifaPraticada(), L.TarifaGravar(),
                                             *memoriaCalculo);
    }
    const auto& embarque = L.Embarque_Alternativo();
    if (!embarque || Existe(c, "SELECT MSGPA50_Id FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = :I LIMIT 1",
                            {{"I", x.id}}))
        return;
    try {
        platform::Query q(c);
        q.SetSQL("INSERT INTO DaROD.MSGPA50EmbarqueAlternativo (MSGPA50_Id, Embarque_Codigo) VALUES (:I, :E)");
        q.ParamByName("I").SetAsInteger(x.id);
        q.ParamByName("E").SetAsString(*embarque);
        q.ExecSQL();
    } catch (const std::exception& ex) {
        // A lock conflict has to pass unchanged so that the transaction can recognise it and start
        // the round again. Wrapped in the message below, it would look like an ordinary failure.
        if (platform::IsLockConflict(ex)) throw;
        throw platform::Exception("Erro ao gravar Embarque Auxiliar");
    }
}

// After the seat is released: the form marked used, the paired sale, the free pass, the
// courtesy, the line prefix, the fiscal-printer voucher, the segment sale's item and the
// intermediation.
void TGravacaoVenda::TRapida::GravarLigacoes(TRegistro& x, const TMSGPA50& n, bool simultanea) {
    const TLinhaVenda& L = x.L;
    const std::string p3 = Prefixo3(x.modelo);
    // An electronic ticket has no printed form in stock to mark. Vouchers and fiscal-printer
    // models do go through this step.
    if (p3 != "BPE")
        g.ServicoImpressos().MarcarImpressoComoUtilizado(L.Bilhete_Empresa(), x.modelo, L.Bilhete_Serie(),
                                                          platform::StrToIntDef(L.Bilhete_Numero(), 0), c);
    if (L.VendaCasada()) GravarVendaCasadaFast(L, e);
    GravarPasseLivreFast(L, e, x.id);
    GravarCortesiaFast(L, n, x.id, c);
    // The flag is needed besides the row count, because the shared set may still hold the prefixes
    // of an earlier row.
    if (simultanea && !prefixos.IsEmpty()) GravarLinhaPrefixoFast(prefixos, x.id, c);
    // The call is made for what it writes, and the tests before it decide whether it is made at
    // all: electronic tickets and vouchers do not reach it. An answer of false undoes the whole
    // call.
    if (p3 != "BPE" && platform::Trim(x.modelo) != "VOUCHER" && !g.ServicoVouchers().GravarVOUCHERInformatizadoECF(x.id, FVenda_Id))
        throw platform::Exception("Não foi possível gerar o voucher informatizado/ecf");
    // A flagged row without a segment sale has nothing to hang its item on.
    if (e.temTrechoATrecho && x.id > 0 && L.eEmissaoTrechoATrecho() && e.vendaTrecho > 0 &&
        !Existe(c, "SELECT Id FROM VendaTrechoItem WHERE VendaTrecho_Id = :V AND MSGPA50_Id = :I LIMIT 1",
                {{"V", e.vendaTrecho}, {"I", x.id}})) {
        // The look-up in the condition keeps a ticket from being hung twice on the same segment
        // sale.
        platform::Query q(c);
        q.SetSQL("INSERT INTO VendaTrechoItem (VendaTrecho_Id, MSGPA50_Id) VALUES (:V, :I)");
        q.ParamByName("V").SetAsInteger(e.vendaTrecho);
        q.ParamByName("I").SetAsInteger(x.id);
        q.ExecSQL();
    }
    // An agency with active intermediation has no simple rows, so the sale item is in its table by
    // the time this runs.
    if (x.id > 0 && IntermediacaoAtiva())
        GravarIntermediacaoFast(g.FServicos.Log, g.Precificacao().Seccionamento, L, e, x.id, Centavo(L.TarifaTela()));
}

// Every row: insurance, cash-payment reduction, loyalty, fare class.
void TGravacaoVenda::TRapida::GravarDescontosESeguro(TRegistro& x) {
    const TLinhaVenda& L = x.L;
    // Runs for new and rewritten tickets alike; an insurance value of zero makes no voucher.
    if (L.SeguroViagem() > Currency())
        g.ServicoVouchers().GravarVoucherSeguroViagemSubstituicao(agencia, operador, L.Empresa_Codigo(), L.Pessoa_Id(),
                                                                  x.id, FVenda_Id, L.SeguroViagem(), false);
    // The last condition compares the row's fare with the record: on a rewrite that is the fare
    // before this call, on a new ticket the fare as written, with the toll included if it was
    // moved there. Equal fares leave the ticket alone.
    if (x.id > 0 && L.TemDescontoAVistaValor() && L.DescontoAVistaValor() > Currency() &&
        L.TarifaGravar() != x.r->Tarifa) {
        // The percentage comes from the global parameter and not from the row. The call books the
        // discount in the complement and the component, and also lowers the fare, which the UPDATE
        // below then sets.
        g.ReduzirTarifaPassagem(x.id, ParametroGlobal().AsCurrency("PercentualReducaoVendaDinheiroOuDebitoTEF"));
        // Read again here because the reduction has just moved the entry; a value taken before it
        // would be out of date.
        const std::optional<Currency> noCaixa = movimentosvenda::ValorDaEntradaNoCaixa(*c, x.id);
        platform::Query q(c);
        // Puts the row's own fare back over the reduced one. With a fare of 95.00 already written
        // and a parameter of 5 %, the reduction leaves 90.25 and this statement returns the ticket
        // to 95.00.
        q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :T WHERE Id = :I");
        q.ParamByName("T").SetAsCurrency(Centavo(L.TarifaGravar()));
        q.ParamByName("I").SetAsInteger(x.id);
        q.ExecSQL();
        movimentosvenda::MoverEntradaNoCaixa(*c, x.id, noCaixa);
    }
    // Comes after the cash reduction, since it overwrites the complement's discount fields and
    // would otherwise have the reduction added on top.
    GravarFidelidadeFast(L, x.id, c);
    GravarClasseTarifariaFast(L, *x.r, x.id, c);
}
