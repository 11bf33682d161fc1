// uMovimentosVenda: the card-programme and cash movements of a sale on the caller's
// connection (see uMovimentosVenda.h).
#include "sales/recording/uMovimentosVenda.h"

#include <string>

#include "host/uDadosReferencia.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace movimentosvenda {

namespace {

// Writes one card-programme row dated by the agency's clock. The card account is found first, then
// the same query object is given the insert. Any failure, in the lookup or the insert, leaves as
// one platform::Exception that keeps the original message after a fixed prefix.
void MovimentoCartao(platform::Connection& c, const char* tipo, int32_t iSeccionamento_Id, int32_t iDevolucao_Id,
                     int32_t iVenda_Id, int32_t iALP_Id, platform::Currency cValor) {
    try {
        platform::Query q(&c);
        int32_t conta = 0;
        // With an agency id the account is the agency's own, lowest Id first. Without one (0) it
        // is taken from a card row already written, so that a later movement can land on the
        // account an earlier one used.
        if (iSeccionamento_Id != 0) {
            q.SetSQL("SELECT Id FROM SeccionamentoCartaoKacard WHERE Seccionamento_Id = :Agencia ORDER BY Id LIMIT 1");
            q.ParamByName("Agencia").SetAsInteger(iSeccionamento_Id);
        } else {
            q.SetSQL(
                "SELECT SeccionamentoCartaoKacard_Id FROM VendaTransacaoCartao "
                "WHERE (Venda_Id IS NULL OR Venda_Id = :Venda_Id) AND (ALP_Id IS NULL OR ALP_Id = :ALP_Id) "
                "ORDER BY Id LIMIT 1");
            q.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
            q.ParamByName("ALP_Id").SetAsInteger(iALP_Id);
        }
        q.Open();
        // An empty result and a NULL account are treated alike: conta stays 0 and the insert goes
        // on with that 0, since this parameter does not pass through idOuNulo.
        if (!q.Eof() && !q.Fields(0).IsNull()) conta = q.Fields(0).AsInteger();
        q.SetSQL(
            "INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKacard_Id, Venda_Id, ALP_Id, "
            "DevolucaoPassagem_Id, Valor, DataHoraRegistro) VALUES (:Tipo, :Conta, :Venda_Id, :ALP_Id, "
            ":Devolucao_Id, :Valor, :DataHora)");
        // An id of 0 means "no such record" and is stored as NULL. A cancellation, which passes 0
        // as its refund id, thus writes DevolucaoPassagem_Id as NULL.
        auto idOuNulo = [&](const char* nome, int32_t v) {
            if (v == 0)
                q.ParamByName(nome).Clear(platform::FieldType::Integer);
            else
                q.ParamByName(nome).SetAsInteger(v);
        };
        q.ParamByName("Tipo").SetAsString(tipo);
        q.ParamByName("Conta").SetAsInteger(conta);
        idOuNulo("Venda_Id", iVenda_Id);
        idOuNulo("ALP_Id", iALP_Id);
        idOuNulo("Devolucao_Id", iDevolucao_Id);
        q.ParamByName("Valor").SetAsCurrency(cValor);
        q.ParamByName("DataHora").SetAsDateTime(dadosreferencia::DataHoraSeccionamento(c, iSeccionamento_Id));
        q.ExecSQL();
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao gravar VendaTransacaoCartao: " + platform::MessageOf(e));
    }
}

}  // namespace

// Refuses an amount of exactly zero before touching the database, then hands over to
// MovimentoCartao with no refund id. The refund counterpart below makes no such test and records
// the amount as it comes.
void CancelamentoCartaoKaCARD(platform::Connection& c, int32_t iSeccionamento_Id, int32_t iVenda_Id, int32_t iALP_Id,
                              platform::Currency cValor) {
    if (cValor == platform::Currency()) throw platform::Exception("Erro ao gravar VendaTransacaoCartão Valor = 0");
    MovimentoCartao(c, "Cancelamento", iSeccionamento_Id, 0, iVenda_Id, iALP_Id, cValor);
}

void DevolucaoCartaoKaCARD(platform::Connection& c, int32_t iSeccionamento_Id, int32_t iDevolucaoPassagem_Id,
                           int32_t iVenda_Id, int32_t iALP_Id, platform::Currency cValor) {
    MovimentoCartao(c, "Devolução", iSeccionamento_Id, iDevolucaoPassagem_Id, iVenda_Id, iALP_Id, cValor);
}

// SQL for what was paid for one ticket, to be placed in a SELECT whose MSGPA50 row has the alias
// P. Each part has its own IFNULL because one NULL would turn the whole sum into NULL; the outer
// one covers a ticket with no complement row. Fare 50.00, insurance 2.00, boarding tax 3.00, toll
// and ferry NULL and a complement of 4.00 give 59.00. LancarPassagemVendidaNoCaixa and
// ValorDaEntradaNoCaixa share it, so a part added here changes both the first entry and its later
// corrections.
const char* const kValorPagoPassagem =
    "(IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmb, 0) + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + "
    "IFNULL((SELECT IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0) FROM DaROD.MSGPA50Complemento C "
    "WHERE C.MSGPA50_Id = P.Id ORDER BY C.Id LIMIT 1), 0))";

// Raises when the sale has at least one item of any of the three item tables and its payments do
// not add up to more than zero. It asks whether something was paid, not whether it covers the
// price. A sale without items passes.
void ExigirPagamentoRegistrado(platform::Connection& c, int32_t iVenda_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&c);
    // SUM over no rows is NULL, so each of the three payment sources is brought to 0 before the
    // addition. Otherwise a sale paid wholly through one source would come out as NULL because the
    // other two are empty.
    q.SetSQL("SELECT EXISTS (SELECT 1 FROM VendaItem WHERE Venda_Id = :Venda UNION ALL SELECT 1 FROM VendaItemBPe "
             "WHERE Venda_Id = :Venda UNION ALL SELECT 1 FROM VendaItemECF WHERE Venda_Id = :Venda) AS Itens, "
             "(SELECT COALESCE(SUM(Valor), 0) FROM VendaPagamento WHERE Venda_Id = :Venda) + "
             "(SELECT COALESCE(SUM(Valor), 0) FROM KaPassagem.Pagamento WHERE Venda_Id = :Venda) + "
             "(SELECT COALESCE(SUM(PA.Valor), 0) FROM VendaPlanoAcerto VP JOIN PlanoAcerto PA ON PA.Id = "
             "VP.PlanoAcerto_Id WHERE VP.Venda_Id = :Venda) AS Pago");
    q.ParamByName("Venda").SetAsInteger(iVenda_Id);
    q.Open();
    if (q.FieldByName("Itens").AsInteger() != 0 && !(q.FieldByName("Pago").AsCurrency() > platform::Currency()))
        throw platform::Exception("Venda " + std::to_string(iVenda_Id) +
                                  " sem pagamento registrado: não é possível confirmá-la.");
}

// Locks the movement's row and raises unless it exists and is still open. Call it before writing
// to the movement and inside a transaction: FOR UPDATE holds the row only until the transaction
// ends, so outside one the answer could be out of date by the next statement.
void TravarMovimentoFinanceiroAberto(platform::Connection& c, int32_t iMovimentoFinanceiro_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    // 0 is what MovimentoFinanceiroEmAberto_Id returns when it finds nothing, so callers may pass
    // its result straight on and the refusal is raised here.
    if (iMovimentoFinanceiro_Id == 0)
        throw platform::Exception(
            "Não há movimento financeiro aberto para o agente nesta agência: abra o caixa antes de lançar a operação.");
    platform::Query q(&c);
    // The locking read sees the latest closing, and a closing waits for this transaction.
    q.SetSQL(
        "SELECT DATE_FORMAT(DataHoraFechamento, '%d/%m/%Y %H:%i:%s') FROM MovimentoFinanceiro WHERE Id = :Id "
        "FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(iMovimentoFinanceiro_Id);
    q.Open();
    if (q.Eof())
        throw platform::Exception("Movimento financeiro não encontrado: " + std::to_string(iMovimentoFinanceiro_Id));
    // DATE_FORMAT of a NULL closing time is NULL, so this one column both tells an open movement
    // from a closed one and supplies the text for the message.
    if (!q.Fields(0).IsNull())
        throw platform::Exception("O movimento financeiro " + std::to_string(iMovimentoFinanceiro_Id) +
                                  " foi fechado em " + q.Fields(0).AsString() +
                                  ": nada mais pode ser lançado nele nem alterado.");
}

namespace {

// The item itself, under the movement's lock: inside the caller's transaction when one is
// open (the lock lasts to its commit), else in one of its own.
void MovimentosVendaInserirItem(platform::Connection& c, int32_t iMovimentoFinanceiro_Id, int32_t iDocumentoFinanceiro_Id,
                          int32_t iDocumentoFinanceiro_Documento_Id, platform::Currency vValorEntrada,
                          platform::Currency vValorSaida) {
    // Takes the connection as a parameter so that the same steps serve both branches below: the
    // caller's open transaction, or the one RetryTransaction runs.
    auto gravar = [&](platform::Connection& cx) {
        // Comes before the insert, so that no closing can slip in between, and outside the try, so
        // that its refusals reach the user in their own words without the insert's prefix.
        TravarMovimentoFinanceiroAberto(cx, iMovimentoFinanceiro_Id);
        try {
            platform::Query q(&cx);
            q.SetSQL(
                "INSERT INTO MovimentoFinanceiroItem (MovimentoFinanceiro_Id, DocumentoFinanceiro_Id, "
                "DocumentoFinanceiro_Documento_Id, ValorEntrada, ValorSaida) VALUES (:Movimento, :Documento, "
                ":DocumentoDocumento, :Entrada, :Saida)");
            q.ParamByName("Movimento").SetAsInteger(iMovimentoFinanceiro_Id);
            q.ParamByName("Documento").SetAsInteger(iDocumentoFinanceiro_Id);
            // A movement item without a document (id 0) keeps the column empty.
            if (iDocumentoFinanceiro_Documento_Id == 0)
                q.ParamByName("DocumentoDocumento").Clear(platform::FieldType::Integer);
            else
                q.ParamByName("DocumentoDocumento").SetAsInteger(iDocumentoFinanceiro_Documento_Id);
            // A zero amount is stored as NULL on either side: an entry of 59.00 with no exit
            // leaves ValorSaida NULL. Whoever reads or adds to these columns must allow for that,
            // as MoverEntradaNoCaixa does with IFNULL.
            if (vValorEntrada == platform::Currency())
                q.ParamByName("Entrada").Clear(platform::FieldType::Currency);
            else
                q.ParamByName("Entrada").SetAsCurrency(vValorEntrada);
            if (vValorSaida == platform::Currency())
                q.ParamByName("Saida").Clear(platform::FieldType::Currency);
            else
                q.ParamByName("Saida").SetAsCurrency(vValorSaida);
            q.ExecSQL();
        } catch (const std::exception& e) {
            // The caller's transaction runs again after a lost lock conflict: it must see it.
            if (platform::IsLockConflict(e)) throw;
            throw platform::Exception("Não foi possível gravar na tabela MovimentoFinanceiroItem: " +
                                      platform::MessageOf(e));
        }
    };
    // Inside the caller's transaction (a sale, a refund) the lock lasts to its commit.
    if (c.InTransaction()) {
        platform::Transaction t(c);
        gravar(c);
        t.Commit();
    } else {
        // gravar may run more than once here. It takes the lock and builds its query anew on each
        // run, and carries nothing over from a failed one.
        platform::RetryTransaction(c, "Item do movimento financeiro", gravar);
    }
}

}  // namespace

// Checks the signs, the document kind and the direction before anything is locked or written. It
// returns true or raises; no path returns false.
bool GravarMovimentoFinanceiro(platform::Connection& c, int32_t iMovimentoFinanceiro_Id,
                               int32_t iDocumentoFinanceiro_Id, int32_t iDocumentoFinanceiro_Documento_Id,
                               platform::Currency vValorEntrada, platform::Currency vValorSaida) {
    // The column says which way the cash went; a sold ticket only brings cash in and a
    // refund only takes it out.
    if (vValorEntrada.Raw() < 0 || vValorSaida.Raw() < 0)
        throw platform::Exception(
            "Valor negativo não é aceito no movimento financeiro: a entrada e a saída são "
            "lançadas cada uma com o seu valor, sem sinal.");
    if (iDocumentoFinanceiro_Id < 1 || iDocumentoFinanceiro_Id > 10)
        throw platform::Exception("Tipo de documento financeiro inválido: " + std::to_string(iDocumentoFinanceiro_Id) +
                                  " (os tipos vão de 1 a 10).");
    if (iDocumentoFinanceiro_Id == 1 && vValorSaida.Raw() != 0)
        throw platform::Exception("Passagem vendida só lança entrada no movimento financeiro.");
    // An entry of kind 3 can only be made through GravarEstornoDevolucaoFinanceiro, which does not
    // pass through this check.
    if (iDocumentoFinanceiro_Id == 3 && vValorEntrada.Raw() != 0)
        throw platform::Exception("Devolução de passagem só lança saída no movimento financeiro.");
    MovimentosVendaInserirItem(c, iMovimentoFinanceiro_Id, iDocumentoFinanceiro_Id, iDocumentoFinanceiro_Documento_Id,
                         vValorEntrada, vValorSaida);
    return true;
}

// Undoes a refund in the cash movement by an entry under the same kind 3 and refund id. A refund
// of 45.00 taken out and then undone leaves both items in place, with a net of zero. It calls the
// insert directly because GravarMovimentoFinanceiro refuses an entry of kind 3.
bool GravarEstornoDevolucaoFinanceiro(platform::Connection& c, int32_t iMovimentoFinanceiro_Id, int32_t iDevolucao_Id,
                                      platform::Currency vValor) {
    if (vValor.Raw() <= 0) throw platform::Exception("O estorno de devolução só lança entrada de valor positivo.");
    MovimentosVendaInserirItem(c, iMovimentoFinanceiro_Id, 3, iDevolucao_Id, vValor, platform::Currency());
    return true;
}

// Gives the newest open movement of this user at this agency, or 0 when there is none. With travar
// false the read takes no lock, so the movement may be closed before it is used;
// TravarMovimentoFinanceiroAberto checks it again before each item is written.
int32_t MovimentoFinanceiroEmAberto_Id(platform::Connection& c, int32_t iSeccionamento_Id, int32_t iUsuario_Id,
                                       bool travar) {
    platform::Query q(&c);
    // Locking read: inside a writer's transaction it finds the movement open now (not as
    // the transaction's first read saw it) and keeps it open until the commit.
    q.SetSQL(std::string("SELECT Id FROM MovimentoFinanceiro WHERE Seccionamento_Id = :Agencia AND Usuario_Id = :Usuario "
                         "AND DataHoraFechamento IS NULL ORDER BY Id DESC LIMIT 1") +
             (travar ? " FOR UPDATE" : ""));
    q.ParamByName("Agencia").SetAsInteger(iSeccionamento_Id);
    q.ParamByName("Usuario").SetAsInteger(iUsuario_Id);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

// Records a sold ticket as a cash entry, where the agency has shift closing enabled. The amount is
// read back from the ticket and its complement, so both must be written before this call.
void LancarPassagemVendidaNoCaixa(platform::Connection& c, const std::string& agenciaCodigo, int32_t agencia_Id,
                                  int32_t usuario_Id, int32_t passagem_Id) {
    if (passagem_Id == 0 || !ParametroGlobal().AsBoolean("HabilitarFechamentoDeTurno", agenciaCodigo)) return;
    platform::Query q(&c);
    q.SetSQL(std::string("SELECT ") + kValorPagoPassagem + " AS Valor, EXISTS (SELECT 1 FROM MovimentoFinanceiroItem I "
             "WHERE I.DocumentoFinanceiro_Id = 1 AND I.DocumentoFinanceiro_Documento_Id = P.Id) AS Lancada "
             "FROM DaROD.MSGPA50 P WHERE P.Id = :Id");
    q.ParamByName("Id").SetAsInteger(passagem_Id);
    q.Open();
    // A ticket already in a movement (confirmed again by another route) is not taken twice.
    if (q.Eof() || q.FieldByName("Lancada").AsInteger() != 0) return;
    // If the user has no open movement the id is 0 and the insert raises, so with shift closing
    // enabled a ticket cannot be recorded without an open cash movement.
    GravarMovimentoFinanceiro(c, MovimentoFinanceiroEmAberto_Id(c, agencia_Id, usuario_Id), 1, passagem_Id,
                              q.FieldByName("Valor").AsCurrency(), platform::Currency());
}

// The amount the ticket's cash entry should stand for now, surcharges included. It is nullopt when
// the ticket does not exist or has no kind 1 item, which keeps "not in the cash" apart from an
// amount of 0.
std::optional<platform::Currency> ValorDaEntradaNoCaixa(platform::Connection& c, int32_t passagem_Id) {
    platform::Query q(&c);
    // The closing spreads a surcharge over the sale's BP-e items: for a printed-form or
    // fiscal-printer ticket, the voucher issued beside it (link kind 10) takes it in its place.
    q.SetSQL(std::string("SELECT ") + kValorPagoPassagem + " + IFNULL((SELECT SUM(A.Valor) FROM VendaPagamentoAcrescimo A "
             "WHERE A.Passagem_Id = P.Id OR A.Passagem_Id IN (SELECT X.Passagem_Id_Principal FROM PassagemVinculo X "
             "WHERE X.Tipo = 10 AND X.Passagem_Id_Vinculada = P.Id)), 0) FROM DaROD.MSGPA50 P WHERE P.Id = :Id AND "
             "EXISTS (SELECT 1 FROM "
             "MovimentoFinanceiroItem I WHERE I.DocumentoFinanceiro_Id = 1 AND I.DocumentoFinanceiro_Documento_Id = P.Id)");
    q.ParamByName("Id").SetAsInteger(passagem_Id);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return q.Fields(0).AsCurrency();
}

// Brings the cash entry in line after a ticket's amounts change. The caller takes
// ValorDaEntradaNoCaixa before the change, makes the change, then passes the earlier result here.
// It opens no transaction of its own, so the locks and updates rely on the caller's.
void MoverEntradaNoCaixa(platform::Connection& c, int32_t passagem_Id, const std::optional<platform::Currency>& antes) {
    if (!antes) return;
    const std::optional<platform::Currency> agora = ValorDaEntradaNoCaixa(c, passagem_Id);
    // An unchanged amount leaves before any lock is taken, so an edit that does not alter the
    // price is accepted even when the movement is already closed.
    if (!agora || *agora == *antes) return;
    platform::Query q(&c);
    q.SetSQL("SELECT Id, MovimentoFinanceiro_Id FROM MovimentoFinanceiroItem WHERE DocumentoFinanceiro_Id = 1 "
             "AND DocumentoFinanceiro_Documento_Id = :Passagem ORDER BY Id");
    q.ParamByName("Passagem").SetAsInteger(passagem_Id);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TravarMovimentoFinanceiroAberto(c, q.Fields(1).AsInteger());
        // A second query object, because q is still walking through the items.
        platform::Query u(&c);
        // Applies the difference rather than the new total: 59.00 before and 64.00 now add 5.00 to
        // whatever the entry holds. GREATEST stops a reduction at zero, so an entry of 10.00 with
        // a difference of -15.00 becomes 0.
        u.SetSQL("UPDATE MovimentoFinanceiroItem SET ValorEntrada = GREATEST(IFNULL(ValorEntrada, 0) + :Diferenca, 0) "
                 "WHERE Id = :Id");
        u.ParamByName("Diferenca").SetAsCurrency(*agora - *antes);
        u.ParamByName("Id").SetAsInteger(q.Fields(0).AsInteger());
        u.ExecSQL();
    }
}

// Records a refund as a cash exit of kind 3. An amount of zero or less is skipped silently, as is
// an agency without shift closing; otherwise the user must have an open movement or the call
// raises.
void LancarSaidaDeDevolucaoNoCaixa(platform::Connection& c, const std::string& agenciaCodigo, int32_t agencia_Id,
                                   int32_t usuario_Id, int32_t devolucao_Id, platform::Currency valor) {
    if (!(valor > platform::Currency()) || !ParametroGlobal().AsBoolean("HabilitarFechamentoDeTurno", agenciaCodigo))
        return;
    GravarMovimentoFinanceiro(c, MovimentoFinanceiroEmAberto_Id(c, agencia_Id, usuario_Id), 3, devolucao_Id,
                              platform::Currency(), valor);
}

void LancarSaqueCarteiraNoCaixa(platform::Connection& c, const std::string& agenciaCodigo, int32_t agencia_Id,
                                int32_t usuario_Id, platform::Currency valor) {
    // A withdrawal has no refund record, so it goes out as kind 3 with id 0, which the insert
    // stores as a NULL document.
    LancarSaidaDeDevolucaoNoCaixa(c, agenciaCodigo, agencia_Id, usuario_Id, 0, valor);
}

// The same entry for callers that know the agent by employee code. It resolves the user and the
// agency id, then leaves the rest to LancarPassagemVendidaNoCaixa.
void LancarPassagemVendidaNoCaixaDoAgente(platform::Connection& c, const std::string& agenciaCodigo,
                                          const std::string& funcionarioCodigoSAT, int32_t passagem_Id) {
    // Repeats the test the called function makes, to spare the user and agency lookups when there
    // is nothing to record.
    if (passagem_Id == 0 || !ParametroGlobal().AsBoolean("HabilitarFechamentoDeTurno", agenciaCodigo)) return;
    platform::Query q(&c);
    // The subquery sits inside IFNULL in a SELECT without a table, so exactly one row comes back,
    // with 0 for an unknown code; that is why no Eof test follows.
    q.SetSQL("SELECT IFNULL((SELECT U.IdUser FROM Usuarios U JOIN PessoaFuncionario F ON F.Id = "
             "U.Pessoa_Id_Funcionario WHERE F.CodigoSAT = :Funcionario ORDER BY U.IdUser LIMIT 1), 0) AS Usuario");
    q.ParamByName("Funcionario").SetAsString(platform::Trim(funcionarioCodigoSAT));
    q.Open();
    int32_t usuario = q.FieldByName("Usuario").AsInteger();
    // When the session is bound to a principal, that user's cash takes the entry, whatever the
    // employee code led to. The code's user counts only when there is no such principal.
    if (SessaoVinculadaAoPrincipal())
        if (const auto p = PrincipalAtual()) usuario = p->Usuario_Id;
    LancarPassagemVendidaNoCaixa(c, agenciaCodigo, dadosreferencia::Seccionamento_Id(c, agenciaCodigo), usuario,
                                 passagem_Id);
}

}  // namespace movimentosvenda
