// uSMPagamentoReembolso: the customer's reimbursement accounts (PIX keys and bank
// accounts) linked to the refund-payment rows. See the header.
#include <string>

#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uSMDevolucao.h"
#include "payments/uSMPagamento.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace pg_reembolso {

// The stored texts of the codes; a code outside its list has no text and is written NULL.
const char* TextoTipoChave(int32_t c) {
    static const char* const k[] = {"CPF", "CNPJ", "Telefone", "Aleatória", "E-Mail"};
    return c >= 0 && c < 5 ? k[c] : nullptr;
}
const char* TextoTipoConta(int32_t c) {
    static const char* const k[] = {"Conta poupança", "Conta corrente", "Conta salário"};
    return c >= 0 && c < 3 ? k[c] : nullptr;
}

void TextoOuNulo(platform::Query& q, const char* nome, const char* texto) {
    if (texto) q.ParamByName(nome).SetAsString(texto);
    else q.ParamByName(nome).Clear(platform::FieldType::String);
}
void VazioNulo(platform::Query& q, const char* nome, const std::string& v) {
    if (v.empty()) q.ParamByName(nome).Clear(platform::FieldType::String);
    else q.ParamByName(nome).SetAsString(v);
}

void Vincular(platform::Connection& c, int32_t Conta_Id, int32_t Reembolso_Id) {
    try {
        platform::Query q(&c);
        q.SetSQL("UPDATE VendaPagamentoReembolso SET ContaReembolso_Id = :ContaReembolso_Id WHERE Id = "
                 ":VendaPagamentoReembolso_Id");
        q.ParamByName("ContaReembolso_Id").SetAsInteger(Conta_Id);
        q.ParamByName("VendaPagamentoReembolso_Id").SetAsInteger(Reembolso_Id);
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Problemas ao atualizar venda pagamento reembolso: " + platform::MessageOf(e));
    }
}

}  // namespace pg_reembolso
using namespace pg_reembolso;

void TSMPagamento::GravarVendaPagamentoReembolso(TContaReembolso& ContaReembolso) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    if (SessaoVinculadaAoPrincipal()) {
        platform::Query q(&c);
        q.SetSQL("SELECT VendaPagamento.Venda_Id, VendaPagamentoReembolso.DevolucaoPassagem_Id FROM "
                 "VendaPagamentoReembolso JOIN VendaPagamento ON VendaPagamento.Id = "
                 "VendaPagamentoReembolso.VendaPagamento_Id WHERE VendaPagamentoReembolso.Id = :Id");
        q.ParamByName("Id").SetAsInteger(ContaReembolso.VendaPagamentoReembolso_Id);
        q.Open();
        // A refund's money is paid by the agency that made the refund, which may have sold
        // nothing of the sale: the refund's issuing agency owns it. Without a refund, the sale's.
        if (!q.Eof() && !q.Fields(1).IsNull()) VerificarDevolucaoDoPrincipal(c, q.Fields(1).AsInteger());
        else if (!q.Eof()) VerificarVendaDoPrincipal(c, q.Fields(0).AsInteger());
    }
    // Inside a caller's transaction the account goes with the caller's work (and its retry).
    if (c.InTransaction()) {
        GravarContaReembolso(c, ContaReembolso);
        return;
    }
    // Each round starts from the account as sent: a lost round must not leave its new Id behind.
    const TContaReembolso enviada = ContaReembolso;
    platform::RetryTransaction(c, "Conta de reembolso", [&](platform::Connection& cx) {
        ContaReembolso = enviada;
        GravarContaReembolso(cx, ContaReembolso);
    });
}

void TSMPagamento::GravarContaReembolso(platform::Connection& c, TContaReembolso& conta) {
    if (conta.ChavePix.empty() && conta.Conta.empty()) return;
    const bool pix = conta.TipoReembolso == 0;
    platform::Query q(&c);
    std::string sql =
        " SELECT     VendaPagamento.Tipo   FROM VendaPagamentoReembolso    JOIN VendaPagamento ON VendaPagamento.Id = "
        "VendaPagamentoReembolso.VendaPagamento_Id   LEFT JOIN VendaPagamentoItem ON "
        "VendaPagamentoItem.VendaPagamento_Id = VendaPagamento.Id   WHERE VendaPagamentoReembolso.Id = "
        ":VendaPagamentoReembolso_Id   AND ((VendaPagamento.Tipo <> \"Cartão de crédito\") AND        "
        "NOT((VendaPagamento.Tipo = \"Pagamento por link\") AND (VendaPagamentoItem.Operacao = \"Crédito\"))) ";
    if (ParametroGlobal().AsString("TipoSituacaoDevolucaoDinheiro") == "Devolução")
        sql += "  AND (VendaPagamento.Tipo <> \"Dinheiro\") ";
    q.SetSQL(sql);
    q.ParamByName("VendaPagamentoReembolso_Id").SetAsInteger(conta.VendaPagamentoReembolso_Id);
    q.Open();
    if (q.Eof()) return;

    // Two clients giving one customer the same account would both miss it and both add it:
    // the customer's row is held until the account is found or added, and the look-up is a
    // locking read so that it sees the account the other client has just committed.
    if (conta.Pessoa_Id > 0) {
        q.SetSQL("SELECT Id FROM Pessoa WHERE Id = :Pessoa_Id FOR UPDATE");
        q.ParamByName("Pessoa_Id").SetAsInteger(conta.Pessoa_Id);
        q.Open();
    }

    q.SetSQL("SELECT ContaReembolso.Id FROM PessoaContaReembolso   JOIN ContaReembolso ON ContaReembolso.Id = "
             "PessoaContaReembolso.ContaReembolso_Id   WHERE PessoaContaReembolso.Pessoa_Id = :Pessoa_Id AND " +
             std::string(pix ? "ContaReembolso.TipoReembolso = 'PIX' AND ContaReembolso.TipoChave <=> :TipoChave AND "
                               "ContaReembolso.ChavePIX = :ChavePIX "
                             : "ContaReembolso.TipoReembolso = 'Conta bancária' AND ContaReembolso.TipoConta <=> "
                               ":TipoConta AND ContaReembolso.Banco = :Banco AND ContaReembolso.Agencia = :Agencia AND "
                               "ContaReembolso.Conta = :Conta ") +
             "ORDER BY ContaReembolso.Id LIMIT 1 FOR UPDATE");
    q.ParamByName("Pessoa_Id").SetAsInteger(conta.Pessoa_Id);
    if (pix) {
        TextoOuNulo(q, "TipoChave", TextoTipoChave(conta.TipoChave));
        q.ParamByName("ChavePIX").SetAsString(conta.ChavePix);
    } else {
        TextoOuNulo(q, "TipoConta", TextoTipoConta(conta.TipoConta));
        q.ParamByName("Banco").SetAsString(conta.Banco);
        q.ParamByName("Agencia").SetAsString(conta.Agencia);
        q.ParamByName("Conta").SetAsString(conta.Conta);
    }
    q.Open();
    if (!q.Eof()) {
        Vincular(c, q.Fields(0).AsInteger(), conta.VendaPagamentoReembolso_Id);
        return;
    }

    try {
        q.SetSQL("INSERT INTO ContaReembolso (TipoReembolso, TipoChave, ChavePIX, Banco, Agencia, Conta, TipoConta) "
                 "VALUES  (:TipoReembolso, :TipoChave, :ChavePIX, :Banco, :Agencia, :Conta, :TipoConta); ");
        q.ParamByName("TipoReembolso").SetAsString(pix ? "PIX" : "Conta bancária");
        TextoOuNulo(q, "TipoChave", TextoTipoChave(conta.TipoChave));
        TextoOuNulo(q, "TipoConta", TextoTipoConta(conta.TipoConta));
        VazioNulo(q, "ChavePIX", conta.ChavePix);
        VazioNulo(q, "Banco", conta.Banco);
        VazioNulo(q, "Agencia", conta.Agencia);
        VazioNulo(q, "Conta", conta.Conta);
        q.ExecSQL();
        conta.Id = int32_t(c.LastInsertId());
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Problemas ao gravar conta reembolso: " + platform::MessageOf(e));
    }
    if (conta.Pessoa_Id > 0) {
        try {
            q.SetSQL("INSERT INTO PessoaContaReembolso (Pessoa_Id, ContaReembolso_Id) VALUE (:Pessoa_Id, "
                     ":ContaReembolso_Id); ");
            q.ParamByName("Pessoa_Id").SetAsInteger(conta.Pessoa_Id);
            q.ParamByName("ContaReembolso_Id").SetAsInteger(conta.Id);
            q.ExecSQL();
        } catch (const std::exception& e) {
            if (platform::IsLockConflict(e)) throw;
            throw platform::Exception("Problemas ao gravar Pessoa conta reembolso: " + platform::MessageOf(e));
        }
    }
    Vincular(c, conta.Id, conta.VendaPagamentoReembolso_Id);
}
