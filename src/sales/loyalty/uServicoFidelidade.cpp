// uServicoFidelidade: four small writers of a sale's side records: the loyalty
// programme's pending transaction, the fare of a requisitioned ticket, the remarking
// receipt and a ready-made ticket history entry. Their publication on the sales module,
// then TServicoFidelidade's logic (uServicoFidelidade.h).
#include <initializer_list>
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "host/uParametro.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/loyalty/uServicoFidelidade.h"
#include "sales/uRegrasEscrita.h"
#include "sales/uSMVendas.h"
#include "host/uDadosReferencia.h"

namespace {

// Shared by the log line and the exception in GravarTransacaoFidelidade. The log adds the cause
// after it, while the caller receives this text alone.
constexpr const char* kMsgErroFidelidade = "Erro ao gravar dados da transação do Fidelidade";

// One row of the ticket query, copied out because the same query object later runs the inserts,
// and because the header's total has to be known before the first item is written.
struct BilheteFidelidade {
    int32_t Passagem_Id = 0;
    platform::Currency ValorPago;
    // True when the CPF column is not null, so an empty text still counts as present. It decides
    // whether the ticket gets an item row.
    bool TemCPF = false;
    std::string CPF;
    std::string Email;
    bool PessoaFisica = false;
};

// A requisition's fare lies between 0 and the fare the ticket was priced at (the full fare
// of its complement, else the fare recorded); its other amounts cannot be negative.
void VerificarTarifaRequisitada(platform::Connection& c, int32_t Passagem_Id, double Tarifa,
                                std::initializer_list<double> outros) {
    // Zero is accepted, and the first negative amount raises before the ticket is read.
    for (double v : outros)
        if (v < 0) throw platform::Exception("Valor inválido: os valores da passagem não podem ser negativos.");
    // The reference fare comes from the complement with the lowest Id. NULLIF turns a TarifaReal
    // of 0 into null, so the ticket's own Tarifa takes over: TarifaReal 120 with Tarifa 80 gives
    // 120, and TarifaReal 0 with Tarifa 80 gives 80. In the second case the reference is the
    // column that GravarTarifaRequisitada overwrites, so a fare lowered to 50 makes 50 the limit
    // of the next call.
    platform::Query q(&c);
    q.SetSQL("SELECT IFNULL(NULLIF((SELECT C.TarifaReal FROM DaROD.MSGPA50Complemento C WHERE C.MSGPA50_Id = P.Id "
             "ORDER BY C.Id LIMIT 1), 0), IFNULL(P.Tarifa, 0)) FROM DaROD.MSGPA50 P WHERE P.Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    const double precificada = q.IsEmpty() ? 0 : q.Fields(0).AsFloat();
    // The half cent absorbs the rounding of doubles: against a priced fare of 100.00, 100.004
    // passes and 100.01 is refused. The upper limit applies only when the ticket was found; for an
    // unknown Id just a negative fare is refused here.
    if (Tarifa < 0 || (!q.IsEmpty() && Tarifa > precificada + 0.005))
        throw platform::Exception("Tarifa inválida: informe um valor entre 0 e a tarifa da passagem (" +
                                  platform::CurrToStr(platform::Currency::FromDouble(precificada)) + ").");
}

}  // namespace

void TServicoFidelidade::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // Ties the methods published below to the object that TSMVendas::Fidelidade builds.
    auto t = table.Service<&TSMVendas::Fidelidade>();
    // The names in braces follow the order of the method's C++ parameters, here and in the entries
    // below, so a parameter added or moved there must be changed here too.
    t.Publish("GravarTransacaoFidelidade", &TServicoFidelidade::GravarTransacaoFidelidade, {"Venda_Id"})
        .Writes(rule::Owner, regrasvendas::kVendaDaAgencia);
    // The rule's text describes checks that the method makes itself, through
    // VerificarPassagemDoPrincipal and VerificarTarifaRequisitada. A change to either check needs
    // the same change in this wording.
    t.Publish("GravarTarifaRequisitada", &TServicoFidelidade::GravarTarifaRequisitada,
              {"Passagem_Id", "Tarifa", "Seguro", "TaxaEmbarque", "Balsa", "Pedagio"})
        .Writes(rule::Owner,
                "the ticket is the principal's agency's (its issuing agency or its sale's); the "
                "fare stays between 0 and the ticket's own and no amount is negative");
    t.Publish("GravarVendaRemarcacao", &TServicoFidelidade::GravarVendaRemarcacao,
              {"Seccionamento_Codigo", "Venda_Id", "Passagem_Id", "Pessoa_Id", "Valor"})
        .Writes(rule::Owner,
                "the agency named is the principal's and the sale is that agency's");
    t.Publish("HistoricoPassagem", &TServicoFidelidade::HistoricoPassagem, {"Passagem_Id", "Texto"})
        .Writes(rule::Owner, regrasvendas::kPassagemDaAgencia);
}

// Returns a small object by value that holds only references to the module's call context and
// write connection, so it must not outlive them.
TServicoFidelidade TSMVendas::Fidelidade() { return TServicoFidelidade(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao()); }

// ---- TServicoFidelidade ----

void TServicoFidelidade::GravarTransacaoFidelidade(int32_t Venda_Id) {
    // Stands outside the try so that a refusal reaches the caller with its own message instead of
    // the general loyalty text.
    VerificarVendaDoPrincipal(*Gravacao(), Venda_Id);
    try {
        platform::Connection* c = Gravacao();
        // Covers the header and its items, so neither stays without the other. It is declared
        // inside the try, so it has already ended when the catch writes its log line.
        platform::Transaction t(*c);
        // The SQL looks for the ticket's type inside this text with LOCATE, so a type is left out
        // when it occurs anywhere in it. A null type is left out as well, since NOT NULL is not
        // true.
        const std::string naoPontua = platform::Trim(ctx_.Parametros().AsString("TipoBilheteNaoPontuaFidelidade"));
        platform::Query q(c);
        // Each item table once: a sale whose tickets sit in two kinds of item still counts
        // every ticket one time.
        q.SetSQL(
            "SELECT Passagem.Id AS Passagem_Id, "
            "  IFNULL(Passagem.Tarifa, 0) + IFNULL(Complemento.IntermediacaoValor, 0) "
            "  + IFNULL(Complemento.TaxaServicoValor, 0) + IFNULL(Passagem.Seguro, 0) + IFNULL(Passagem.Balsa, 0) "
            "  + IFNULL(Passagem.Pedagio, 0) + IFNULL(Passagem.TaxaEmb, 0) "
            "  - IFNULL((SELECT SUM(DescontoItem.ValorDesconto) FROM DaRod.DescontoItem "
            "            WHERE DescontoItem.Empresa = Passagem.Codigo AND DescontoItem.Modelo = TRIM(Passagem.Modelo) "
            "              AND DescontoItem.Serie = TRIM(Passagem.Serie) "
            "              AND DescontoItem.Bilhete = Passagem.Bilhete), 0) AS ValorPago, "
            "  (SELECT PessoaFisica.CPF FROM PessoaFisica WHERE PessoaFisica.Pessoa_Id = Pessoa.Id "
            "    ORDER BY PessoaFisica.Id LIMIT 1) AS CPF, "
            "  EXISTS (SELECT 1 FROM PessoaFisica WHERE PessoaFisica.Pessoa_Id = Pessoa.Id) AS TemPessoaFisica, "
            "  LOWER(Pessoa.eMailWeb) AS Email "
            "FROM (SELECT MSGPA50_Id FROM VendaItemBPe WHERE Venda_Id = :Venda_Id "
            "      UNION SELECT MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Venda_Id "
            "      UNION SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = :Venda_Id "
            "      UNION SELECT MSGPA50_Id FROM VendaItemTerceiro WHERE Venda_Id = :Venda_Id) AS Item "
            "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id "
            "LEFT JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
            "LEFT JOIN Pessoa ON Pessoa.Id = Complemento.Pessoa_Id "
            "WHERE Passagem.SitBilh = 'N' AND NOT LOCATE(Passagem.TipoBilh, :NaoPontua) "
            "  AND IFNULL(Passagem.Tarifa, 0) > 0 "
            "ORDER BY Passagem.Id");
        q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
        q.ParamByName("NaoPontua").SetAsString(naoPontua);
        // Only tickets with SitBilh 'N' and a fare above zero come back, ordered by Id, which is
        // also the order in which the items are written.
        q.Open();
        std::vector<BilheteFidelidade> bilhetes;
        platform::Currency totalComCPF;
        for (q.First(); !q.Eof(); q.Next()) {
            BilheteFidelidade b;
            b.Passagem_Id = q.FieldByName("Passagem_Id").AsInteger();
            // Fare, intermediation, service fee, insurance, ferry, toll and boarding fee, less the
            // discounts recorded for the ticket: 100 + 5 + 2 + 3 + 0 + 1 + 4 - 10 = 105. Each part
            // has its own IFNULL because a single null would make the whole sum null.
            b.ValorPago = q.FieldByName("ValorPago").AsCurrency();
            b.TemCPF = !q.FieldByName("CPF").IsNull();
            b.CPF = q.FieldByName("CPF").AsString();
            b.Email = q.FieldByName("Email").AsString();
            b.PessoaFisica = q.FieldByName("TemPessoaFisica").AsInteger() == 1;
            if (b.PessoaFisica) totalComCPF = totalComCPF + b.ValorPago;
            bilhetes.push_back(b);
        }
        // Zero means that the header has not been written yet. It is inserted at the first ticket
        // with a CPF, so a sale without such a ticket leaves no rows at all.
        int32_t cabecalho = 0;
        for (const BilheteFidelidade& b : bilhetes) {
            if (!b.TemCPF) continue;
            if (cabecalho == 0) {
                q.SetSQL(
                    "SELECT Venda.Pessoa_Id_Vendedor, "
                    "  (SELECT COUNT(*) FROM VendaPagamento WHERE VendaPagamento.Venda_Id = Venda.Id) AS Qtd, "
                    "  (SELECT VendaPagamento.Tipo FROM VendaPagamento WHERE VendaPagamento.Venda_Id = Venda.Id "
                    "    ORDER BY VendaPagamento.Id LIMIT 1) AS Tipo, "
                    "  (SELECT VendaPagamentoItem.QtdParcela FROM VendaPagamentoItem "
                    "    JOIN VendaPagamento ON VendaPagamento.Id = VendaPagamentoItem.VendaPagamento_Id "
                    "    WHERE VendaPagamento.Venda_Id = Venda.Id AND VendaPagamentoItem.Operacao = 'Crédito' "
                    "    ORDER BY VendaPagamentoItem.Id LIMIT 1) AS NumeroParcela "
                    "FROM Venda WHERE Venda.Id = :Venda_Id");
                q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
                q.Open();
                // The seller, payment count and instalments are copied to locals because the next
                // SetSQL reuses q. If the sale's row is not found, the seller and the count fall
                // back to 0.
                const int32_t vendedor = q.Eof() ? 0 : q.FieldByName("Pessoa_Id_Vendedor").AsInteger();
                const int64_t qtd = q.Eof() ? 0 : q.FieldByName("Qtd").AsInteger();
                // Two or more payments give "Multi pagamento", one gives its own Tipo, and none
                // gives "Dinheiro".
                const std::string forma = qtd > 1    ? std::string("Multi pagamento")
                                          : qtd == 1 ? q.FieldByName("Tipo").AsString()
                                                     : std::string("Dinheiro");
                // The instalments come from the sale's first 'Crédito' payment item by Id. Without
                // one the column is written as null, and the 0 held in parcelas is not used.
                const bool semParcela = q.Eof() || q.FieldByName("NumeroParcela").IsNull();
                const int32_t parcelas = semParcela ? 0 : q.FieldByName("NumeroParcela").AsInteger();
                q.SetSQL("INSERT INTO TransacaoFidelidade (Referencia_Id, ReferenciaTipo, Pessoa_Id, ValorTotal, "
                         "ValorDesconto, FormaPagamento, NumeroParcela, Sistema) VALUES (:Venda_Id, 'Venda', "
                         ":Pessoa_Id, :ValorTotal, 0, :FormaPagamento, :NumeroParcela, 'Vrk')");
                q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
                q.ParamByName("Pessoa_Id").SetAsInteger(vendedor);
                q.ParamByName("ValorTotal").SetAsCurrency(totalComCPF);
                q.ParamByName("FormaPagamento").SetAsString(forma);
                if (semParcela) q.ParamByName("NumeroParcela").Clear(platform::FieldType::Integer);
                else q.ParamByName("NumeroParcela").SetAsInteger(parcelas);
                q.ExecSQL();
                // Has to be read before the item inserts run on the same connection, since they
                // may change the last insert id. The items link to the header through this value.
                cabecalho = int32_t(c->LastInsertId());
            }
            // The statement is set again on each turn because the first turn has used q for the
            // header.
            q.SetSQL("INSERT INTO TransacaoFidelidadeItens (TransacaoFidelidade_Id, Documento, Email, MSGPA50_Id, "
                     "Valor, SituacaoBilhete, SituacaoTransacao) VALUES (:Cabecalho, :CPF, :Email, :Passagem_Id, "
                     ":Valor, 'Novo', 'pending')");
            q.ParamByName("Cabecalho").SetAsInteger(cabecalho);
            q.ParamByName("CPF").SetAsString(b.CPF);
            // A ticket with no e-mail is stored as null, not as an empty text.
            if (b.Email.empty()) q.ParamByName("Email").Clear(platform::FieldType::String);
            else q.ParamByName("Email").SetAsString(b.Email);
            q.ParamByName("Passagem_Id").SetAsInteger(b.Passagem_Id);
            q.ParamByName("Valor").SetAsCurrency(b.ValorPago);
            q.ExecSQL();
        }
        t.Commit();
    } catch (const std::exception& e) {
        // The caller gets only the general text, so the real cause is found in this log line
        // alone.
        ctx_.InserirLog(std::string(kMsgErroFidelidade) + ": " + platform::MessageOf(e));
        // A lost lock goes up as it is, for the retry of the confirmation that called.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(kMsgErroFidelidade);
    }
}

// Answers in two ways: the two checks raise when they refuse the call, while a failure of the
// update itself is logged and returned as false. A caller has to handle both.
bool TServicoFidelidade::GravarTarifaRequisitada(int32_t Passagem_Id, double Tarifa, double Seguro, double TaxaEmbarque,
                                        double Balsa, double Pedagio) {
    // Ownership comes before the fare check because the refusal text of the latter quotes the
    // ticket's priced fare.
    VerificarPassagemDoPrincipal(*Gravacao(), Passagem_Id);
    VerificarTarifaRequisitada(*Gravacao(), Passagem_Id, Tarifa,
                               {Seguro, TaxaEmbarque, Balsa, Pedagio});
    try {
        platform::Query q(Gravacao());
        q.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :Tarifa, Seguro = :Seguro, TaxaEmb = :TaxaEmb, Balsa = :Balsa, "
                 "Pedagio = :Pedagio WHERE Id = :Id");
        // The amounts arrive as doubles and become Currency only here, after the checks have
        // compared them as doubles.
        q.ParamByName("Tarifa").SetAsCurrency(platform::Currency::FromDouble(Tarifa));
        q.ParamByName("Seguro").SetAsCurrency(platform::Currency::FromDouble(Seguro));
        q.ParamByName("TaxaEmb").SetAsCurrency(platform::Currency::FromDouble(TaxaEmbarque));
        q.ParamByName("Balsa").SetAsCurrency(platform::Currency::FromDouble(Balsa));
        q.ParamByName("Pedagio").SetAsCurrency(platform::Currency::FromDouble(Pedagio));
        q.ParamByName("Id").SetAsInteger(Passagem_Id);
        if (q.ExecSQL() == 0) {
            ctx_.InserirLog("GravarTarifaRequisitada: passagem não encontrada. Id: " +
                                        std::to_string(Passagem_Id));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // A lock conflict also ends as false here, unlike in GravarTransacaoFidelidade, which lets
        // it through for a retry.
        ctx_.InserirLog("GravarTarifaRequisitada: " + platform::MessageOf(e));
        return false;
    }
}

int32_t TServicoFidelidade::GravarVendaRemarcacao(const std::string& Seccionamento_Codigo, int32_t Venda_Id,
                                         int32_t Passagem_Id, int32_t Pessoa_Id, platform::Currency Valor) {
    // Both ownership checks run before the try, so their refusals keep their own text and do not
    // get the receipt's error prefix.
    VerificarPrincipalSeccionamentoCodigo(Seccionamento_Codigo);
    platform::Connection* c = Gravacao();
    // The new sale is the operator's; the ticket rebooked may be another agency's (an
    // exchange made here of a ticket sold there).
    VerificarVendaDoPrincipal(*c, Venda_Id);
    try {
        platform::Transaction t(*c);
        const std::string naoCobra = ctx_.Parametros().AsString("SeccNaoCobraRemarcacaoPass");
        platform::Query q(c);
        q.SetSQL("INSERT INTO VendaRemarcacao (Venda_Id, Msgpa50_Id, Pessoa_Id, Valor, PassReimpressa) "
                 "VALUES (:Venda_Id, :Passagem_Id, :Pessoa_Id, :Valor, :PassReimpressa)");
        q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
        q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
        // A Pessoa_Id of 0 means that no person was given and is stored as null.
        if (Pessoa_Id == 0) q.ParamByName("Pessoa_Id").Clear(platform::FieldType::Integer);
        else q.ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
        q.ParamByName("Valor").SetAsCurrency(Valor);
        // Stores 0 when Contains matches the agency's code with the SeccNaoCobraRemarcacaoPass
        // parameter, and 1 otherwise.
        q.ParamByName("PassReimpressa").SetAsInteger(Contains(Seccionamento_Codigo, naoCobra) ? 0 : 1);
        q.ExecSQL();
        // Taken right after the insert and kept in a local, so that the value returned does not
        // depend on what the commit does to the connection.
        const int32_t id = int32_t(c->LastInsertId());
        t.Commit();
        return id;
    } catch (const std::exception& e) {
        // Here the cause goes to the caller as well as to the log. The new exception replaces the
        // original type, so a caller cannot tell a lock conflict by its type.
        const std::string texto = "Erro ao gravar o recibo da remarcação: " + platform::MessageOf(e);
        ctx_.InserirLog(texto);
        throw platform::Exception(texto);
    }
}

void TServicoFidelidade::HistoricoPassagem(int32_t Passagem_Id, const std::string& Texto) {
    // Tested before the ownership check, so that a zero id is logged and ignored instead of being
    // passed on to that check.
    if (Passagem_Id == 0) {
        ctx_.InserirLog("Erro ao gravar histórico de passagem! Passagem_Id = 0");
        return;
    }
    VerificarPassagemDoPrincipal(*Gravacao(), Passagem_Id);
    // Writes on the same connection, so the entry stands or falls with the caller's transaction.
    // There is no catch here, and a failure goes up unchanged.
    dadosreferencia::GravarHistoricoPassagem(Passagem_Id, Texto, Gravacao());
}
