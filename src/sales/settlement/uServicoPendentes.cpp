// uServicoPendentes: payments a sale records before their details are known
// (TServicoPendentes, settlement/uServicoPendentes.h, which says what each method does, its
// connection and its transactions) and their publication on the sales module.
#include <string>

#include "base/uTipo_Pagamento.h"
#include "host/uConfigLocal.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/net/HttpClient.h"
#include "sales/settlement/uRespostaStatusPagamento.h"
#include "sales/settlement/uServicoPendentes.h"
#include "sales/uSMVendas.h"

namespace {

// Lists payments that were recorded without their details, completes them, and publishes both
// steps on the sales module. Cards and cheques share one path each way: ListaPendentes builds the
// same list for either from a table name and a condition, and VerificarPendenteDoPrincipal checks
// the owner before the update that fills in the details. Web payments take another path: an HTTP
// request asks for the payment's status, and the sale is updated only after an approved answer.
// The service is built per use by TSMVendas::Pendentes and keeps no state beyond references to the
// session's context and its two connections.
const char* const kLogVendaWeb = "log\\ConfirmarVendaWeb.txt";

void LogVendaWeb(const TContextoChamada& ctx, const std::string& texto) { ctx.LogTXT(texto, kLogVendaWeb); }

// The failure of the payment-status request as its log line names it.
std::string FalhaRequisicao(const std::exception& e) {
    // Only timeouts and connection failures get fixed wording; an HttpError of another kind falls
    // through to the generic line with its class name, as any other exception does.
    if (auto h = dynamic_cast<const platform::net::HttpError*>(&e)) {
        if (h->Kind() == platform::net::HttpErrorKind::Timeout) return "Timeout trying to connect";
        if (h->Kind() == platform::net::HttpErrorKind::Connect) return std::string("Socket Error: 0 ") + e.what();
    }
    return "Error: [" + platform::ClassNameOf(e) + "] " + e.what();
}

void Inteiro(platform::Query& q, const char* nome, int32_t v) { q.ParamByName(nome).SetAsInteger(v); }

// On a TCP session a pending card or cheque is completed only by the agency that holds it:
// the agency of its sale (VerificarVendaDoPrincipal) or the issuing agency of its ALP. An id
// that names no row is refused, never answered as done; one tied to no sale or ALP is no
// session's to complete.
void VerificarPendenteDoPrincipal(platform::Connection& c, const std::string& tabela, int32_t id,
                                  const std::string& nome) {
    platform::Query q(&c);
    // The table name is pasted into the SQL, so it must be a literal from this code and never
    // caller text: "CartaoPOS" gives VendaCartaoPOS, ALPCartaoPOS and CartaoPOS_Id. Both links are
    // subqueries in the select list, so a payment tied to nothing still returns one row with two
    // NULLs, while an unknown id returns no row. Joins would blur these two cases, which are
    // refused with different messages.
    q.SetSQL("SELECT (SELECT Venda_Id FROM Venda" + tabela + " WHERE " + tabela + "_Id = :Id LIMIT 1) AS Venda_Id, "
             "(SELECT ALP.Seccionamento_Id_AgenciaEmitente FROM ALP" + tabela + " JOIN ALP ON ALP.Id = ALP" + tabela +
             ".ALP_Id WHERE ALP" + tabela + "." + tabela + "_Id = :Id LIMIT 1) AS Alp_Agencia "
             "FROM " + tabela + " WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    // Runs before the session test, so web and in-process callers also get this error. The confirm
    // methods return true without looking at the number of updated rows, so this is where an
    // unknown id is caught.
    if (q.IsEmpty()) throw platform::Exception(nome + " não encontrado: " + std::to_string(id) + ".");
    // This helper is the owner check: it lets the web and in-process callers through and
    // refuses below a session of another agency.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    // The sale link is tried first: if a payment had both links, only the sale's agency would
    // decide.
    if (!q.FieldByName("Venda_Id").IsNull()) {
        VerificarVendaDoPrincipal(c, q.FieldByName("Venda_Id").AsInteger());
    } else if (!q.FieldByName("Alp_Agencia").IsNull()) {
        const auto principal = PrincipalAtual();
        if (!principal) throw platform::Exception(kMsgSessaoNaoAutenticada);
        if (principal->Seccionamento_Id != q.FieldByName("Alp_Agencia").AsInteger())
            throw platform::Exception(kMsgVendaOutroSeccionamento);
    } else {
        throw platform::Exception(kMsgVendaOutroSeccionamento);
    }
}

}  // namespace

// Each rule named in Writes is the one its method marks with Verificado: Owner in
// VerificarPendenteDoPrincipal, State in ConfirmarPagamentoVendaInternet. Change the two together,
// along with the text describing the check. Parameter names are listed in the order of the
// method's parameters.
void TServicoPendentes::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Pendentes>();
    t.Publish("ConsultarPOSPendente", &TServicoPendentes::ConsultarPOSPendente, {"pAgencia", "pUsuario_Id"}).Reads();
    t.Publish("ConfirmarPOSPendente", &TServicoPendentes::ConfirmarPOSPendente, {"Dados"})
        .Writes(rule::Owner,
                "the card payment's sale is the principal's agency's, or its ALP was issued by "
                "that agency; a payment of neither is refused");
    t.Publish("ConsultarChequePendente", &TServicoPendentes::ConsultarChequePendente, {"pAgencia", "pUsuario_Id"}).Reads();
    t.Publish("ConfirmarChequePendente", &TServicoPendentes::ConfirmarChequePendente, {"Dados"})
        .Writes(rule::Owner,
                "the cheque's sale is the principal's agency's, or its ALP was issued by that "
                "agency; a cheque of neither is refused");
    t.Publish("ConsultarPagamentoPendenteInternet", &TServicoPendentes::ConsultarPagamentoPendenteInternet,
              {"iCliente_Id", "DataInicial", "DataFinal"}).Reads();
    t.Publish("ConfirmarPagamentoVendaInternet", &TServicoPendentes::ConfirmarPagamentoVendaInternet, {"iPagamento_Id"})
        .Writes(rule::State,
                "the sale is confirmed only when the web platform's payment service answers "
                "that its payment was approved");
}

TServicoPendentes TSMVendas::Pendentes() {
    // The write connection goes first and the read connection second. Both have the same type, so
    // swapping them would still compile. The returned object holds references, so it must not
    // outlive the session's context.
    return TServicoPendentes(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura());
}

// A POS card or cheque list: the sale's and the ALP's, of one agency and user, pending.
TServicoPendentes::Variant TServicoPendentes::ListaPendentes(const char* tabela, const char* pendente,
                                                             const std::string& agencia, int32_t usuario) {
    // On a TCP session the list is the session's own agency's and user's.
    VerificarPrincipalSeccionamentoCodigo(agencia);
    VerificarPrincipalUsuario(usuario);
    // A std::string is needed because the SQL below starts from "Venda" + t, and two plain
    // character pointers cannot be added.
    const std::string t = tabela;
    platform::Query q(&leitura_);
    // UNION ALL matches columns by position, so both halves must keep the same column order. The
    // constant 0 fills the link that does not apply: a row with ALP_Id 0 came from a sale, one
    // with Venda_Id 0 from an ALP. The user is matched differently in each half: a sale stores the
    // user id itself, while an ALP stores the issuing person, who is mapped to a user through
    // Usuarios. The pending condition is appended bare after AND, so one containing OR would need
    // its own parentheses.
    q.SetSQL("SELECT Venda" + t + ".Venda_Id, 0 AS ALP_Id, Venda" + t + ".PlanoAcerto_Id, " + t + ".* "
             "FROM Venda" + t + " JOIN " + t + " ON " + t + ".Id = Venda" + t + "." + t + "_Id "
             "JOIN Venda ON Venda.Id = Venda" + t + ".Venda_Id "
             "JOIN Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id "
             "WHERE Seccionamento.Codigo = :Agencia AND Venda.Usuarios_Id = :Usuario AND " + pendente +
             " UNION ALL "
             "SELECT 0 AS Venda_Id, ALP" + t + ".ALP_Id, ALP" + t + ".PlanoAcerto_Id, " + t + ".* "
             "FROM ALP" + t + " JOIN " + t + " ON " + t + ".Id = ALP" + t + "." + t + "_Id "
             "JOIN ALP ON ALP.Id = ALP" + t + ".ALP_Id "
             "JOIN Seccionamento ON Seccionamento.Id = ALP.Seccionamento_Id_AgenciaEmitente "
             "JOIN Usuarios ON Usuarios.Pessoa_Id_Funcionario = ALP.Pessoa_Id_AgenteEmitente "
             "WHERE Seccionamento.Codigo = :Agencia AND Usuarios.IdUser = :Usuario AND " + pendente);
    q.ParamByName("Agencia").SetAsString(agencia);
    q.ParamByName("Usuario").SetAsInteger(usuario);
    q.Open();
    return ctx_.ResultOleVariantQuery(q);
}

TServicoPendentes::Variant TServicoPendentes::ConsultarPOSPendente(const std::string& pAgencia, int32_t pUsuario_Id) {
    // All three columns must be NULL for a card to count as pending, so filling any one takes it
    // off the list. ConfirmarPOSPendente writes these same three; keep the two in step.
    return ListaPendentes("CartaoPOS",
                          "CartaoPOS.Empresa_Id IS NULL AND CartaoPOS.RedeTEF_Id IS NULL AND "
                          "CartaoPOS.BandeiraTEF_Id IS NULL",
                          pAgencia, pUsuario_Id);
}

TServicoPendentes::Variant TServicoPendentes::ConsultarChequePendente(const std::string& pAgencia,
                                                                     int32_t pUsuario_Id) {
    // Columns carry the table name because this text lands in a query joining several tables.
    // ConfirmarChequePendente fills the same three columns.
    return ListaPendentes("Cheque",
                          "Cheque.Empresa_Id IS NULL AND Cheque.Banco_Id IS NULL AND Cheque.Pessoa_Id IS NULL",
                          pAgencia, pUsuario_Id);
}

bool TServicoPendentes::ConfirmarPOSPendente(const TCartaoPOS& Dados) {
    // The check uses the write connection, the same one as the update, so it also sees rows the
    // caller's open transaction has not yet committed.
    VerificarPendenteDoPrincipal(gravacao_, "CartaoPOS", Dados.Id, "Cartão POS");
    platform::Query q(&gravacao_);
    // Only the descriptive columns are set; whatever else was recorded at settlement, such as the
    // amount, stays as it was.
    q.SetSQL("UPDATE CartaoPOS SET Empresa_Id = :Empresa_Id, RedeTEF_Id = :RedeTEF_Id, "
             "BandeiraTEF_Id = :BandeiraTEF_Id, Tipo = :Tipo, NumeroDocumento = :NumeroDocumento WHERE Id = :Id");
    Inteiro(q, "Empresa_Id", Dados.Empresa_Id);
    Inteiro(q, "RedeTEF_Id", Dados.RedeTEF_Id);
    Inteiro(q, "BandeiraTEF_Id", Dados.BandeiraTEF_Id);
    Inteiro(q, "Tipo", Dados.Tipo);
    q.ParamByName("NumeroDocumento").SetAsString(Dados.NumeroDocumento);
    Inteiro(q, "Id", Dados.Id);
    q.ExecSQL();
    return true;
}

bool TServicoPendentes::ConfirmarChequePendente(const TCheque& Dados) {
    // Must come before the update: it throws when the cheque is unknown or belongs to another
    // agency, and nothing is written.
    VerificarPendenteDoPrincipal(gravacao_, "Cheque", Dados.Id, "Cheque");
    platform::Query q(&gravacao_);
    q.SetSQL("UPDATE Cheque SET Empresa_Id = :Empresa_Id, Banco_Id = :Banco_Id, Pessoa_Id = :Pessoa_Id, "
             "Agencia = :Agencia, Conta = :Conta, DataPredatado = :DataPredatado, Observacao = :Observacao "
             "WHERE Id = :Id");
    Inteiro(q, "Empresa_Id", Dados.Empresa_Id);
    Inteiro(q, "Banco_Id", Dados.Banco_Id);
    Inteiro(q, "Pessoa_Id", Dados.Pessoa_Id);
    q.ParamByName("Agencia").SetAsString(Dados.Agencia);
    q.ParamByName("Conta").SetAsString(Dados.Conta);
    // The field and the column have different names: DataHoraPreDatado is stored in DataPredatado.
    q.ParamByName("DataPredatado").SetAsDateTime(Dados.DataHoraPreDatado);
    q.ParamByName("Observacao").SetAsString(Dados.Observacao);
    Inteiro(q, "Id", Dados.Id);
    q.ExecSQL();
    return true;
}

TServicoPendentes::Variant TServicoPendentes::ConsultarPagamentoPendenteInternet(int32_t iCliente_Id,
                                                                                 TDateTime DataInicial,
                                                                                 TDateTime DataFinal) {
    platform::Query q(&gravacao_);
    // A ticket reaches its sale through one of three item tables; COALESCE takes BPe first, then
    // ECF, then VendaItem. GROUP BY undoes the multiplication by tickets: a sale with 3 tickets
    // and 2 payments joins to 6 rows and returns 2. A NULL or empty situation counts as pending,
    // but a payment with no situation row is not listed, and one approved row hides it whatever
    // older pending rows remain. The document is the first non-empty CPF, otherwise the CNPJ.
    q.SetSQL(
        "SELECT Venda.Id AS Venda_Id, Venda.DataOperacao, Pessoa.Nome AS Cliente_Nome, "
        "IFNULL((SELECT PessoaFisica.CPF FROM PessoaFisica WHERE PessoaFisica.Pessoa_Id = Pessoa.Id "
        "        AND IFNULL(PessoaFisica.CPF, '') <> '' LIMIT 1), "
        "       (SELECT PessoaJuridica.CNPJ FROM PessoaJuridica WHERE PessoaJuridica.Pessoa_Id = Pessoa.Id LIMIT 1)) "
        "  AS Cliente_Documento, "
        "VendaPagamento.Id AS PagamentoId, VendaPagamento.Tipo AS PagamentoTipo, "
        "VendaPagamento.Valor AS PagamentoValor, VendaPagamento.DataHoraRegistro AS PagamentoDataHora, "
        "(SELECT s.Situacao FROM VendaPagamentoSituacao s WHERE s.VendaPagamento_Id = VendaPagamento.Id "
        "   AND IFNULL(s.Situacao, '') IN ('', 'Pendente') ORDER BY s.Id DESC LIMIT 1) AS Situacao "
        "FROM DaRod.MSGPA50 Passagem "
        "LEFT JOIN VendaItemBPe ON VendaItemBPe.MSGPA50_Id = Passagem.Id "
        "LEFT JOIN VendaItemECF ON VendaItemECF.MSGPA50_Id = Passagem.Id "
        "LEFT JOIN VendaItem ON VendaItem.MSGPA50_Id = Passagem.Id "
        "JOIN Venda ON Venda.Id = COALESCE(VendaItemBPe.Venda_Id, VendaItemECF.Venda_Id, VendaItem.Venda_Id) "
        "JOIN Pessoa ON Pessoa.Id = Venda.Pessoa_Id_Cliente "
        "JOIN VendaPagamento ON VendaPagamento.Venda_Id = Venda.Id "
        "WHERE Passagem.TipoBilh = '15' AND Passagem.Venda BETWEEN :DataInicial AND :DataFinal "
        "AND (:Cliente = 0 OR Venda.Pessoa_Id_Cliente = :Cliente) "
        "AND EXISTS(SELECT * FROM VendaPagamentoSituacao s WHERE s.VendaPagamento_Id = VendaPagamento.Id "
        "   AND IFNULL(s.Situacao, '') IN ('', 'Pendente')) "
        "AND NOT EXISTS(SELECT * FROM VendaPagamentoSituacao s WHERE s.VendaPagamento_Id = VendaPagamento.Id "
        "   AND s.Situacao IN ('Aprovado', 'Confirmado', 'Autorizado')) "
        "GROUP BY Venda.Id, VendaPagamento.Id "
        "ORDER BY Venda.Id DESC, VendaPagamento.Id");
    q.ParamByName("DataInicial").SetAsDate(DataInicial);
    q.ParamByName("DataFinal").SetAsDate(DataFinal);
    q.ParamByName("Cliente").SetAsInteger(iCliente_Id);
    q.Open();
    return ctx_.ResultOleVariantQuery(q);
}

bool TServicoPendentes::ConfirmarPagamentoVendaInternet(int32_t iPagamento_Id) {
    const std::string base = ctx_.Parametros().AsString("APIv4URL");
    // A missing address throws, unlike a failed request, which returns false. Trim serves this
    // test only: the value is used below as configured, so it must end with a slash. For payment
    // 42 the text appended is "sales/vrk/payment_status/42".
    if (platform::Trim(base).empty())
        throw platform::Exception("Parâmetro não configurado para confirmar pagamento venda internet: APIv4URL");

    std::string corpo;
    // Whatever building or sending the request throws becomes one log line and false, leaving the
    // sale untouched. Reading the reply happens after this block, so an exception there would
    // reach the caller.
    try {
        platform::net::HttpRequest r;
        r.Method = platform::net::HttpMethod::Get;
        r.Url = base + "sales/vrk/payment_status/" + std::to_string(iPagamento_Id);
        r.Headers = {{"Authorization", ConfigLocal().GetSChaveAPIv4()},
                     {"Content-Type", "application/json; charset=UTF-8"}};
        // One minute to connect and two minutes for the request, in milliseconds. The wait comes
        // before this method's update, so it holds no row lock of its own meanwhile.
        r.ConnectTimeoutMs = 60000;
        r.TimeoutMs = 120000;
        // The key is meant for the platform alone.
        r.RedirectsSameHostOnly = true;
        // 1u << 20 is 1,048,576 bytes, or 1 MiB.
        r.MaxResponseBytes = 1u << 20;
        const auto resposta = platform::net::Send(r);
        if (!resposta.Ok()) {
            LogVendaWeb(ctx_, "HTTP Error: " + std::to_string(resposta.StatusCode) + " " + resposta.StatusText);
            return false;
        }
        corpo = resposta.Body;
    } catch (const std::exception& e) {
        LogVendaWeb(ctx_, FalhaRequisicao(e));
        return false;
    }

    const TStatusPagamentoWeb status = LerStatusPagamentoWeb(corpo);
    // Logging and approval are separate: a status that is simply not approved, with Falha empty,
    // returns false without a log line.
    if (!status.Falha.empty()) LogVendaWeb(ctx_, status.Falha + " (pagamento " + std::to_string(iPagamento_Id) + ")");
    if (!status.Aprovado) return false;
    // Marks the State rule as checked, so it must stay after the approval test and before the
    // write.
    platform::escritas::Verificado(platform::rpc::rule::State);

    platform::Query q(&gravacao_);
    q.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = (SELECT Venda_Id FROM VendaPagamento WHERE Id = :Id)");
    q.ParamByName("Id").SetAsInteger(iPagamento_Id);
    // For an unknown payment the subquery yields NULL, which equals no Id, so no row is updated
    // and the answer is false.
    return q.ExecSQL() > 0;
}
