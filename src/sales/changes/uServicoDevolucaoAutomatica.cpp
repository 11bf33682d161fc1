/*
 * Issues an automatic ticket refund and records it in one transaction. Three published entry
 * points fill a TPedidoDevolucaoAutomatica, check its user and agency and call Gerar, each with
 * its own TOpcoesDevolucaoAutomatica; those flags, not separate code, make the generations differ.
 * Gerar sets up the log and the transaction level, and Passos runs the steps: limit check, refund
 * header, item, spread over the payments by Ratear, cashback reversal, numbering, ticket situation
 * and history. The steps hang on LAST_INSERT_ID of the one write connection, so each id has to be
 * read before another insert runs on it. The log switch and log file name are members set at the
 * start of Gerar and used by the later steps.
 */
#include "sales/changes/uServicoDevolucaoAutomatica.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/uTipo_Passagem.h"
#include "host/uLog.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "sales/changes/uLimiteDevolucao.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"

using platform::Currency;

namespace {

const char* const kCrLf = "\r\n";

// Formats amounts for the log lines only; the stored values are bound as Currency and never pass
// through this long double.
std::string Dinheiro(Currency v) { return FormatMoney(static_cast<long double>(v.ToDouble())); }

// LAST_INSERT_ID belongs to the connection, so this has to run on the connection that made the
// insert and before any other insert on it; otherwise it returns another row's id.
int32_t UltimoId(platform::Connection& c) {
    platform::Query q(&c);
    q.Open("SELECT LAST_INSERT_ID()");
    return q.Fields(0).AsInteger();
}

// The kinds that go back at the agency: any piece of the list counts (a kind reading only
// "Cartão" does), an empty kind never does.
bool TipoAgencia(const std::string& Tipo) {
    // Both sides are upper-cased, so case does not matter. "Cartão de crédito" is no piece of the
    // list and yields false, which leaves credit card payments to the invoice share in Ratear.
    const std::string t = platform::UpperCase(Tipo);
    return !t.empty() && platform::UpperCase("Dinheiro,Pix,Cartão de débito,Carteira digital").find(t) != std::string::npos;
}

using TPagamento = limitedevolucao::TPagamentoDisponivel;

// Returns the payment hooks only when all three are set, so that Passos can call them without
// testing each one.
vendasganchos::TDevolucaoPagamentos Pagamentos() {
    vendasganchos::TDevolucaoPagamentos p = vendasganchos::DevolucaoPagamentos();
    if (!p.ProximoNumero || !p.GravarContaReembolso || !p.EstornarCashback)
        throw platform::Exception("Devolução automática indisponível neste servidor.");
    return p;
}

}  // namespace

// Silent unless Gerar switched the log on, so the steps can call it unconditionally; texts that
// cost a lookup to build are guarded by the caller instead.
void TServicoDevolucaoAutomatica::Log(const std::string& Texto) {
    if (comLog_) log_(Texto, arquivo_);
}

// Runs Passos inside EmTransacao and returns the id of the DevolucaoPassagem row. A non-empty
// LinhaErro does double duty: it switches the log on and is the prefix of the logged error.
int32_t TServicoDevolucaoAutomatica::Gerar(const TOpcoesDevolucaoAutomatica& o, const TPedidoDevolucaoAutomatica& p) {
    comLog_ = !o.LinhaErro.empty();
    // The name is fixed once per call, so a refund that runs past midnight stays in one day's
    // file.
    arquivo_ = "DevolucaoAutomatica/" + platform::FormatDateTime("dd-mm-yy", LogNow()) + ".txt";
    Log("");
    Log("--- INICIO SUBSTITUIÇÃO / REMARCAÇÃO / DEVOLUÇÃO AUTOMÁTICA ----");
    Log("");
    // Has to be read before EmTransacao opens a level. When the caller already has a transaction
    // open, its commit or rollback is not ours, and no START, ROLLBACK or COMMIT line is logged.
    const bool propria = !gravacao_.InTransaction();
    const int32_t id = vendastransacao::EmTransacao(gravacao_, "Devolução automática", [&](platform::Connection& c) {
        // With the log off, errors leave as they were raised, without the context prefix added
        // below.
        if (!comLog_) return Passos(c, o, p);
        if (propria) Log("START Transaction");
        try {
            return Passos(c, o, p);
        } catch (const std::exception& e) {
            if (propria) Log("ROLLBACK Realizado");
            // The error is logged before it is rethrown with its context, so the file keeps the
            // original message.
            Log(o.LinhaErro + platform::MessageOf(e));
            vendastransacao::RelancarComContexto(e, "Problemas ao gerar passagem automática: ");
        }
    });
    // Reached only when EmTransacao returned normally; an exception skips this line and the
    // closing banner.
    if (propria) Log("COMMIT Realizado");
    Log("");
    Log("--- FIM SUBSTITUIÇÃO / REMARCAÇÃO / DEVOLUÇÃO AUTOMÁTICA ----");
    Log("");
    return id;
}

// Does the refund's steps on c and returns the new DevolucaoPassagem id. It neither commits nor
// rolls back: an exception from any step leaves that to EmTransacao, so the header, item, payment
// rows and ticket situation stand or fall together.
int32_t TServicoDevolucaoAutomatica::Passos(platform::Connection& c, const TOpcoesDevolucaoAutomatica& o,
                                            const TPedidoDevolucaoAutomatica& p) {
    // Fetched first, so a server without the payment hooks refuses before anything is locked or
    // written.
    const vendasganchos::TDevolucaoPagamentos pagamentos = Pagamentos();
    Log("Agencia emitente Id: " + std::to_string(p.Agencia_Id));
    Log("Usuario emitente: " + std::to_string(p.Usuario_Id));
    Log("Obs: " + p.Obs);
    Log("Valor restituir via agência: " + Dinheiro(p.Agencia));
    Log("Valor restituir via fatura: " + Dinheiro(p.Fatura));
    Log("Valor restituir via cashback: " + Dinheiro(o.Completa ? p.Cashback : Currency()));
    // The guard saves the agency clock lookup when nothing is logged.
    if (comLog_) Log("Data hora: " + platform::DateTimeToStr(reserva_.DataHoraSeccionamento(p.Agencia_Id)));

    // The refund rule, under the ticket's and its payments' locks: a ticket refunded once,
    // from the situation that allows it, for no more than it and its payments hold.
    limitedevolucao::TLimiteDevolucao(c).Verificar(
        p.Passagem_Id, {p.Agencia, p.Fatura, o.Completa ? p.Cashback : Currency()}, p.DevolverTaxaEmbarque);

    // Header.
    const platform::TDateTime local = reserva_.DataHoraSeccionamento(p.Agencia_Id);
    // SCD wins over the invoice: with SCD enabled and an agency amount above zero the situation is
    // "SCD", even if an invoice amount is present. Without SCD, an invoice amount gives
    // "Solicitação", and the rest stays "Devolução". Requests without Completa are always
    // "Devolução".
    std::string situacao = "Devolução";
    bool scd = false;
    platform::TDateTime liberar{};
    if (o.Completa) {
        const int32_t prazo = ctx_.Parametros().AsInteger("PrazoBaixaSCD");
        scd = ctx_.Parametros().AsBoolean("HabilitaDevolucaoSCD") && p.Agencia > Currency();
        if (scd) {
            situacao = "SCD";
            // Counts whole days from the agency's local date, with the time dropped: a term of 30
            // on 10 March at 14:30 gives 9 April.
            liberar = platform::IncDay(platform::DateOf(local), prazo);
        } else if (p.Fatura > Currency()) {
            situacao = "Solicitação";
        }
    }
    platform::Query h(&c);
    // The Completa columns and their placeholders are added in two separate places and must stay
    // in the same order; the binding below is guarded by the same flag. :Data fills both
    // DataOperacao and DataRegistro.
    h.SetSQL(std::string("INSERT INTO DevolucaoPassagem (DevolucaoPassagemTipo_Id, Seccionamento_Id_AgenciaEmitente, "
                         "Usuario_Id, Pessoa_Id_AgenteEmitente, DataOperacao, DataRegistro, HoraRegistro, "
                         "DevolverTaxaEmb, CobrarMulta, CobrarComissao, Obs, Situacao, Confirmada, "
                         "ValorRestituirViaFatura, ValorRestituirViaAgencia, Automatica") +
             (o.Completa ? ", ValorCashback, DataLiberarPagamento" : "") +
             ") VALUES (:Tipo_Id, :Agencia_Id, :Usuario_Id, :Agente_Id, :Data, :Data, :Hora, :DevolverTaxaEmb, 0, 0, "
             ":Obs, :Situacao, :Confirmada, :Fatura, :Agencia, 1" +
             (o.Completa ? ", :Cashback, :DataLiberarPagamento" : "") + ")");
    h.ParamByName("Tipo_Id").SetAsInteger(p.Tipo_Id);
    h.ParamByName("Agencia_Id").SetAsInteger(p.Agencia_Id);
    h.ParamByName("Usuario_Id").SetAsInteger(p.Usuario_Id);
    h.ParamByName("Agente_Id").SetAsInteger(p.Agente_Id);
    h.ParamByName("Data").SetAsDate(platform::DateOf(local));
    h.ParamByName("Hora").SetAsTime(platform::TimeOf(local));
    h.ParamByName("DevolverTaxaEmb").SetAsInteger(p.DevolverTaxaEmbarque ? 1 : 0);
    h.ParamByName("Obs").SetAsString(p.Obs);
    h.ParamByName("Situacao").SetAsString(situacao);
    // 0 is written only when the options honour the caller's flag and the caller passed false. It
    // lasts until the numbering step below sets Confirmada to 1 in the same transaction.
    h.ParamByName("Confirmada").SetAsInteger(o.ContaEConfirmada && !p.Confirmada ? 0 : 1);
    h.ParamByName("Fatura").SetAsCurrency(p.Fatura);
    h.ParamByName("Agencia").SetAsCurrency(p.Agencia);
    if (o.Completa) {
        h.ParamByName("Cashback").SetAsCurrency(p.Cashback);
        // Outside SCD there is no release date, and the column gets NULL, not an empty date.
        if (scd)
            h.ParamByName("DataLiberarPagamento").SetAsDate(liberar);
        else
            h.ParamByName("DataLiberarPagamento").Clear(platform::FieldType::Date);
    }
    try {
        h.ExecSQL();
    } catch (const std::exception& e) {
        // Only the generation with ContaEConfirmada adds context to a failed header insert; the
        // others pass the error on unchanged.
        if (!o.ContaEConfirmada) throw;
        vendastransacao::RelancarComContexto(e, "Problemas ao gerar devolução de passagem: ");
    }
    // Read right after the header insert, because the item and payment inserts that follow change
    // LAST_INSERT_ID.
    const int32_t devolucao = UltimoId(c);
    Log("Devolução Id: " + std::to_string(devolucao));

    // Item (the first generation spreads the money before it writes the item).
    std::string identificador;
    // Writes the single item row and returns its id. It is a lambda because the two branches below
    // need it at different points, before or after the spread.
    auto item = [&] {
        if (scd) identificador = consultasregrasvenda::CalcularIdentificadorSCD(gravacao_);
        platform::Query i(&c);
        i.SetSQL(std::string("INSERT INTO DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id, Comissao, Credito, "
                             "DiferencaTrecho, ValorDinheiro, ValorCredito") +
                 (o.Completa ? ", ValorCashback, Identificador" : "") +
                 ") VALUES (:Devolucao_Id, :Passagem_Id, 0, 0, 0, :Agencia, :Fatura" +
                 (o.Completa ? ", :Cashback, :Identificador" : "") + ")");
        i.ParamByName("Devolucao_Id").SetAsInteger(devolucao);
        i.ParamByName("Passagem_Id").SetAsInteger(p.Passagem_Id);
        i.ParamByName("Agencia").SetAsCurrency(p.Agencia);
        i.ParamByName("Fatura").SetAsCurrency(p.Fatura);
        if (o.Completa) {
            i.ParamByName("Cashback").SetAsCurrency(p.Cashback);
            if (scd)
                i.ParamByName("Identificador").SetAsString(identificador);
            else
                i.ParamByName("Identificador").Clear(platform::FieldType::String);
        }
        i.ExecSQL();
        const int32_t id = UltimoId(c);
        Log("Devolução item Id: " + std::to_string(id));
        return id;
    };
    // The item comes first here so that its id exists when Ratear links payment rows to it. In the
    // other branch Ratear gets 0 as item id, which it binds only when ContaEConfirmada is set.
    if (o.Completa) {
        const int32_t item_id = item();
        Log("Abater pagamento utilizado");
        Ratear(c, o, p, devolucao, item_id);
        Log("Pagamento abatido");
    } else {
        Ratear(c, o, p, devolucao, 0);
        item();
    }

    // The wallet gets back what cashback paid; an SCD refund gives its money later.
    if (o.Completa && p.Cashback > Currency() && !scd) {
        Log("Estorno de cashback");
        pagamentos.EstornarCashback(c, devolucao, p.Agencia_Id, p.Usuario_Id);
    }

    // Number: the refunds' own numbering, whatever the caller asked for Confirmada.
    const int32_t numero = pagamentos.ProximoNumero(c);
    platform::Query n(&c);
    n.SetSQL("UPDATE DevolucaoPassagem SET Confirmada = 1, Numero = :Numero WHERE Id = :Id");
    n.ParamByName("Numero").SetAsInteger(numero);
    n.ParamByName("Id").SetAsInteger(devolucao);
    n.ExecSQL();

    // Comes after the limit check, which judges the ticket by the situation it had before this
    // refund.
    platform::Query s(&c);
    s.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = 'D' WHERE Id = :Id");
    s.ParamByName("Id").SetAsInteger(p.Passagem_Id);
    s.ExecSQL();

    // Writes on c, so a history block disappears with the refund if the transaction is rolled
    // back. An SCD refund gets two blocks, the general one and its own.
    auto historico = [&](const std::string& operacao) {
        dadosreferencia::GravarHistoricoPassagem(
            p.Passagem_Id,
            "Operação.....: " + operacao + kCrLf + "Servidor DS..: " + std::to_string(ctx_.ServidorDS()) +
                kCrLf + "Data e hora..: " + platform::DateTimeToStr(ctx_.GetDataHoraServidor()) +
                " ( Servidor ) " + kCrLf,
            &c);
    };
    historico("Devolução de passagem automática (XE)");
    if (scd) historico("SCD Emitido (Substituição)");
    return devolucao;
}

// Spreads the refund over the ticket's payments, one VendaPagamentoReembolso row per share. Each
// total is used up greedily in list order: an agency total of 100 over Dinheiro 80 and Pix 50
// takes 80 from the first, leaving 20, then 20 from the second, leaving 0. A total that has
// reached zero takes no further rows.
void TServicoDevolucaoAutomatica::Ratear(platform::Connection& c, const TOpcoesDevolucaoAutomatica& o,
                                         const TPedidoDevolucaoAutomatica& p, int32_t Devolucao_Id, int32_t Item_Id) {
    // In this mode the agency and invoice amounts are spread as one total, whatever the kind of
    // payment; cashback keeps its own total.
    const bool solicitacao =
        o.Completa && ctx_.Parametros().AsString("TipoSituacaoDevolucaoDinheiro") == "Solicitação";
    Currency agencia = p.Agencia, fatura = p.Fatura, geral = p.Agencia + p.Fatura;
    Currency cashback = o.Completa ? p.Cashback : Currency();
    // The spread of this refund takes the payments by what they hold, largest first.
    const std::vector<TPagamento> lista =
        limitedevolucao::PagamentosDisponiveis(c, p.Passagem_Id, limitedevolucao::TOrdemPagamentos::PorValor);
    Log("Passagem Id: " + std::to_string(p.Passagem_Id));
    Log("Itens");
    Log("Quantidade: " + std::to_string(lista.size()));

    // Chooses the statement with or without the item column; the item parameter in parte is bound
    // under the same flag, since the shorter statement has no such placeholder.
    const bool comItem = o.ContaEConfirmada;
    platform::Query q(&c);
    q.SetSQL(comItem ? "INSERT INTO VendaPagamentoReembolso (VendaPagamento_Id, Valor, ValorPontos, Obs, "
                       "DevolucaoPassagem_Id, DevolucaoPassagemItem_Id, Sistema) VALUES (:VendaPagamento_Id, :Valor, "
                       "0, :Obs, :DevolucaoPassagem_Id, :DevolucaoPassagemItem_Id, \"Velumar PDV\") "
                     : "INSERT INTO VendaPagamentoReembolso (VendaPagamento_Id, Valor, ValorPontos, Obs, "
                       "DevolucaoPassagem_Id, Sistema) VALUES (:VendaPagamento_Id, :Valor, 0, :Obs, "
                       ":DevolucaoPassagem_Id, \"Velumar PDV\") ");
    // Takes the smaller of the total and what the payment holds (a payment that holds 0
    // still gets its row of 0.00) and logs the decision the way the operators read it.
    auto parte = [&](const TPagamento& pg, Currency& total, const char* menor, const char* maior,
                     const char* resto) {
        // When both are equal, say 50 and 50, cabe is false and the payment's 50 is taken, which
        // is the same amount; only the logged sentence differs.
        const bool cabe = total < pg.Disponivel;
        const Currency valor = cabe ? total : pg.Disponivel;
        Log(cabe ? menor : maior);
        q.ParamByName("VendaPagamento_Id").SetAsInteger(pg.VendaPagamento_Id);
        q.ParamByName("Valor").SetAsCurrency(valor);
        q.ParamByName("Obs").SetAsString("Devolução Velumar PDV");
        q.ParamByName("DevolucaoPassagem_Id").SetAsInteger(Devolucao_Id);
        if (comItem) q.ParamByName("DevolucaoPassagemItem_Id").SetAsInteger(Item_Id);
        q.ExecSQL();
        // total is a reference to the caller's running total, so the next payment sees only what
        // is left.
        total = total - valor;
        Log("Valor: " + Dinheiro(valor));
        Log(resto + Dinheiro(total));
    };
    // The customer's account goes with each invoice (or general) share, when accounts are on.
    auto conta = [&] {
        // Must be called straight after parte: UltimoId then returns the payment row just
        // inserted. Nothing happens without a Conta, which the two older entry points never pass.
        if (!o.ContaEConfirmada || !p.Conta) return;
        if (!ctx_.Parametros().AsBoolean("HabilitaDevolucaoContaReembolso")) return;
        // Conta points to the V3 caller's own object, so that object is changed; after several
        // shares it holds the id of the last one.
        p.Conta->VendaPagamentoReembolso_Id = UltimoId(c);
        vendasganchos::DevolucaoPagamentos().GravarContaReembolso(c, *p.Conta);
    };
    int n = 0;
    for (const TPagamento& pg : lista) {
        Log("Item N° " + std::to_string(++n));
        Log("Venda pagamento Id: " + std::to_string(pg.VendaPagamento_Id));
        Log("Tipo: " + pg.Tipo);
        Log("Valor disponível para abater: " + Dinheiro(pg.Disponivel));
        // Split mode: a payment serves at most one total, because the agency kinds, "Cartão de
        // crédito" and "Cashback" do not overlap. The kind picks the total, and a total already at
        // zero is skipped.
        if (!solicitacao) {
            if (agencia > Currency() && TipoAgencia(pg.Tipo))
                parte(pg, agencia, "Total restituir via agência menor que Valor disponível",
                      "Total restituir via agência é maior ou igual que o Valor disponivel",
                      "Total restituir via agência: ");
            if (fatura > Currency() && platform::SameText(pg.Tipo, "Cartão de crédito")) {
                parte(pg, fatura, "Total restituir via fatura menor que Valor disponível",
                      "Total restituir via fatura maior ou igual Valor disponível", "Total restituir via fatura: ");
                conta();
            }
        } else if (geral > Currency()) {
            parte(pg, geral, "Total restituir geral menor que Valor disponível",
                  "Total restituir geral é maior ou igual que o Valor disponivel", "Total restituir geral: ");
            // Here the account is written for every general share, including those taken from cash
            // or Pix payments.
            conta();
        }
        if (cashback > Currency() && platform::SameText(pg.Tipo, "Cashback"))
            parte(pg, cashback, "Total de cashback menor que Valor disponível",
                  "Total de cashback maior ou igual que Valor disponivel", "Total de cashback: ");
    }
}

// Publishes the three generations side by side under their own names. The parameter names are
// listed in the order of each method's arguments, so a change to a signature has to be made here
// too.
void TServicoDevolucaoAutomatica::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // One text serves all three entries, since they share the same checks and the same Passos.
    constexpr const char* kRegraDevolucao =
        "the refund is issued in the principal's own user and agency (checked); the ticket, "
        "locked, is refunded once, from a situation the refund rule allows, for no more than its "
        "payments hold; the old ticket of an exchange made here may be another agency's";
    auto t = table.Service<&TSMVendas::DevolucaoAutomatica>();
    t.Publish("GerarDevolucaoPassagemAutomatica_V3", &TServicoDevolucaoAutomatica::GerarDevolucaoPassagemAutomatica_V3,
              {"pDevolucaoPassagemTipo_Id", "pAgenciaEmitente_Id", "pAgenteEmitente_Id", "pUsuario_Id", "pPassagem_Id",
               "pObs", "pDevolverTaxaEmbarque", "pValorRestituirViaAgencia", "pValorRestituirViaFatura",
               "pValorCashback", "pContaReembolso", "pConfirmada", "eTransacao"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
    t.Publish("GerarDevolucaoPassagemAutomatica_V2", &TServicoDevolucaoAutomatica::GerarDevolucaoPassagemAutomatica_V2,
              {"pDevolucaoPassagemTipo_Id", "pAgenciaEmitente_Id", "pAgenteEmitente_Id", "pUsuario_Id", "pPassagem_Id",
               "pObs", "pDevolverTaxaEmbarque", "pValorRestituirViaAgencia", "pValorRestituirViaFatura",
               "pValorCashback", "eTransacao"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
    t.Publish("GerarDevolucaoPassagemAutomatica", &TServicoDevolucaoAutomatica::GerarDevolucaoPassagemAutomatica,
              {"pDevolucaoPassagemTipo_Id", "pAgenciaEmitente_Id", "pAgenteEmitente_Id", "pUsuario_Id", "pPassagem_Id",
               "pObs", "pDevolverTaxaEmbarque", "pValorRestituirViaAgencia", "pValorRestituirViaFatura"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
}

// Builds a new service by value on the session's write connection, so the log state Gerar keeps in
// members is not shared between calls.
TServicoDevolucaoAutomatica TSMVendas::DevolucaoAutomatica() {
    return TServicoDevolucaoAutomatica(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), ApoioGravacao(), EscritorLog());
}

namespace {
// The refund is issued in the name of the session's user and agency.
void VerificarPedido(const TPedidoDevolucaoAutomatica& p) {
    // Both checks run before Gerar, and their results are not used: a refusal has to come as an
    // exception, which then stops the call before the log and the transaction start.
    VerificarPrincipalUsuario(p.Usuario_Id);
    VerificarPrincipalSeccionamento(p.Agencia_Id);
}
}  // namespace

// The only entry that passes on a reimbursement account and the caller's pConfirmada. eTransacao
// is accepted but has no effect.
int32_t TServicoDevolucaoAutomatica::GerarDevolucaoPassagemAutomatica_V3(
    int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id, int32_t pAgenteEmitente_Id, int32_t pUsuario_Id,
    int32_t pPassagem_Id, const std::string& pObs, bool pDevolverTaxaEmbarque,
    platform::Currency pValorRestituirViaAgencia, platform::Currency pValorRestituirViaFatura,
    platform::Currency pValorCashback, TContaReembolso& pContaReembolso, bool pConfirmada,
    bool /*eTransacao: every call is one level, its own or the caller's*/) {
    // Filled by position: the four leading ids share one type and so do the three amounts, so a
    // swapped pair would compile without complaint.
    const TPedidoDevolucaoAutomatica p{pDevolucaoPassagemTipo_Id, pAgenciaEmitente_Id, pAgenteEmitente_Id, pUsuario_Id,
                                       pPassagem_Id, pObs, pDevolverTaxaEmbarque, pValorRestituirViaAgencia,
                                       pValorRestituirViaFatura, pValorCashback, &pContaReembolso, pConfirmada};
    VerificarPedido(p);
    return Gerar(kDevolucaoV3, p);
}

int32_t TServicoDevolucaoAutomatica::GerarDevolucaoPassagemAutomatica_V2(
    int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id, int32_t pAgenteEmitente_Id, int32_t pUsuario_Id,
    int32_t pPassagem_Id, const std::string& pObs, bool pDevolverTaxaEmbarque,
    platform::Currency pValorRestituirViaAgencia, platform::Currency pValorRestituirViaFatura,
    platform::Currency pValorCashback, bool /*eTransacao*/) {
    // Without an account or a confirmation argument, the request carries a null Conta and
    // Confirmada true.
    const TPedidoDevolucaoAutomatica p{pDevolucaoPassagemTipo_Id, pAgenciaEmitente_Id, pAgenteEmitente_Id, pUsuario_Id,
                                       pPassagem_Id, pObs, pDevolverTaxaEmbarque, pValorRestituirViaAgencia,
                                       pValorRestituirViaFatura, pValorCashback, nullptr, true};
    VerificarPedido(p);
    return Gerar(kDevolucaoV2, p);
}

int32_t TServicoDevolucaoAutomatica::GerarDevolucaoPassagemAutomatica(
    int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id, int32_t pAgenteEmitente_Id, int32_t pUsuario_Id,
    int32_t pPassagem_Id, const std::string& pObs, bool pDevolverTaxaEmbarque,
    platform::Currency pValorRestituirViaAgencia, platform::Currency pValorRestituirViaFatura) {
    // This generation takes no cashback, so the amount is set to zero; account and confirmation
    // are fixed as in V2.
    const TPedidoDevolucaoAutomatica p{pDevolucaoPassagemTipo_Id, pAgenciaEmitente_Id, pAgenteEmitente_Id, pUsuario_Id,
                                       pPassagem_Id, pObs, pDevolverTaxaEmbarque, pValorRestituirViaAgencia,
                                       pValorRestituirViaFatura, platform::Currency(), nullptr, true};
    VerificarPedido(p);
    return Gerar(kDevolucaoV1, p);
}
