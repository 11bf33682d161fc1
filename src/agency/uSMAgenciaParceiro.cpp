// uSMAgenciaParceiro: the closing of a partner agency. The client records the cash the
// agency owes day by day, pays commissions out of it, carries negative balances of earlier
// closings in, works out the boleto and stores its remittance number and bar code.
//
// Each write runs in one transaction under the row it builds on (the agency for a new
// closing, the closing for its days and balances), so two terminals closing the same
// agency never create two closings, lose a day's amounts or absorb one balance twice.
//
// A closing is written by the partner agency's own terminals or by the back office; a
// day's commission is what the commission payments recorded against that day add up to
// and its balance is its cash less that commission: neither is taken from the caller.
#include <optional>
#include <string>
#include <vector>

#include "agency/uAgenciaSql.h"
#include "agency/uSMAgencia.h"
#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/db/DbError.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"

using platform::Currency;
using platform::Variant;

namespace agencia {

// Guards the writes of a partner agency's closing by returning or throwing. A session not bound to
// a principal passes at once; a bound one passes as the agency's own, or else by holding the
// kObjAdministrarUsuarios permission. It must run before the first write of each method, and on an
// agency id read from the stored closing wherever one already exists.
void ExigirDonoOuRetaguarda(int32_t Seccionamento_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner | platform::rpc::rule::Permission);
    if (!SessaoVinculadaAoPrincipal()) return;
    const std::optional<platform::rpc::Principal> p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    // An id of 0 or less never counts as the caller's own agency, even if the principal's agency
    // id is 0 too. AtualizarFechamentoParceiro passes 0 for "every agency", so a bound session
    // then needs the permission.
    if (Seccionamento_Id > 0 && p->Seccionamento_Id == Seccionamento_Id) return;
    if (UsuarioPossuiPermissao(p->Usuario_Id, kObjAdministrarUsuarios)) return;
    throw platform::Exception("Operação recusada: o fechamento da agência parceira só pode ser alterado pela "
                              "própria agência ou pela retaguarda.");
}

}  // namespace agencia

namespace {

using agencia::ExigirDonoOuRetaguarda;

// The company of a code: its person id, 0 when no company has the code.
int32_t EmpresaDoCodigo(platform::Connection& c, const std::string& codigo) {
    platform::Query q(&c);
    q.SetSQL("SELECT Pessoa_Id FROM VRK.PessoaEmpresa WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(codigo);
    q.Open();
    // No row and a NULL person id both come back as 0, so callers have a single value to test for
    // "no company".
    return q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

Currency Arred(Currency v) { return agencia::Arredondar(v); }

// The closing's agency, its row locked for the caller's transaction, once the caller may
// write it.
void TravarFechamentoDoDono(platform::Connection& c, int32_t Fechamento_Id) {
    // The agency handed to the check is the one stored in the closing, not one named by the
    // caller. A missing closing throws here, so the caller's later UPDATE cannot pass silently
    // over zero rows.
    platform::Query q(&c);
    q.SetSQL("SELECT Seccionamento_Id FROM VRK.FechamentoParceiro WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Fechamento_Id);
    q.Open();
    if (q.Eof()) throw platform::Exception("Fechamento da agência não encontrado: " + std::to_string(Fechamento_Id));
    ExigirDonoOuRetaguarda(q.Fields(0).AsInteger());
}

// What the commission payments recorded against a closing day add up to, in cents.
Currency ComissaoPagaDoDia(platform::Connection& c, int32_t Item_Id) {
    platform::Query q(&c);
    // SUM over no rows is NULL, hence the IFNULL: a day without payments has a commission of 0.
    q.SetSQL("SELECT IFNULL(SUM(Valor), 0) FROM VRK.ComissaoMovimentoPagamento WHERE FechamentoParceiroItem_Id = :Item");
    q.ParamByName("Item").SetAsInteger(Item_Id);
    q.Open();
    return Arred(q.Fields(0).AsCurrency());
}

Currency Abs(Currency v) { return v.Raw() < 0 ? Currency::FromRaw(-v.Raw()) : v; }

// The company and agency conditions of the period lists (company by its code, a code of no
// company selecting nothing; agency when not 0).
struct TFiltroParceiro {
    // The flags, not the ids, decide whether a condition exists. A company code that finds nothing
    // leaves `empresa` true with empresaId 0, so the list comes back empty instead of widening to
    // every company.
    bool empresa = false, agencia = false;
    int32_t empresaId = 0;
    // Each condition starts with AND and uses the alias FP, so the text must follow an existing
    // WHERE in a query that names FechamentoParceiro FP.
    std::string Sql() const {
        return std::string(empresa ? " AND FP.Empresa_Id = :Empresa" : "") +
               (agencia ? " AND FP.Seccionamento_Id = :Seccionamento" : "");
    }
    // Binds under the same flags that Sql() used, so a parameter is set only when the text
    // contains it. Call it after SetSQL, on the query that Sql() was added to.
    void Vincular(platform::Query& q, int32_t seccionamento) const {
        if (empresa) q.ParamByName("Empresa").SetAsInteger(empresaId);
        if (agencia) q.ParamByName("Seccionamento").SetAsInteger(seccionamento);
    }
};

// `agenciaPositiva` settles what a negative agency id means. With -1 and true the agency condition
// is left out and every agency is listed; with -1 and false the condition stays and looks for
// agency -1. An id of 0 drops the condition in both cases.
TFiltroParceiro FiltroParceiro(TContextoChamada& ctx, const TFechamentoParceiro& d, bool agenciaPositiva) {
    TFiltroParceiro f;
    f.empresa = !d.Empresa_Codigo.empty();
    if (f.empresa) f.empresaId = EmpresaDoCodigo(*ctx.ConexaoMysqlGravacao(), d.Empresa_Codigo);
    f.agencia = agenciaPositiva ? d.Seccionamento_Id > 0 : d.Seccionamento_Id != 0;
    return f;
}

// The closings of exactly the period (with `juncao`'s rows), as a packet: their ids,
// company, agency and the agency's partner code, then `colunas`.
Variant PacoteDoPeriodo(TContextoChamada& ctx, const std::string& prefixo, const std::string& colunas,
                        const std::string& juncao, const std::string& ordem, const TFechamentoParceiro& pDados) {
    return agencia::ComPrefixo(prefixo, [&] {
        const TFiltroParceiro f = FiltroParceiro(ctx, pDados, false);
        auto q = ctx.CriarADQueryGravacao();
        // `colunas`, `juncao` and `ordem` become part of the SQL text, so they must stay fixed
        // literals as in the two callers; values from the caller go in as parameters. `juncao`
        // needs its own leading space, and any alias that `colunas` or `ordem` uses beyond FP and
        // S must come from it.
        q->SetSQL("SELECT FP.Id, FP.Empresa_Id, FP.Seccionamento_Id, S.Codigo AS Seccionamento_Codigo, "
                  "S.GlobusCodigoParceiro AS Seccionamento_GlobusParceiro, " + colunas +
                  " FROM VRK.FechamentoParceiro FP JOIN VRK.Seccionamento S ON S.Id = FP.Seccionamento_Id" + juncao +
                  " WHERE FP.DataFechamentoInicial = :Inicial AND FP.DataFechamentoFinal = :Final" + f.Sql() +
                  " ORDER BY " + ordem);
        // Both ends are compared for equality, so the time of day is cut off first. A closing of
        // days 1 to 15 is not found by asking for 1 to 31; ConsultarFechamentoParceiroBoletoGerado
        // is the list that works by overlap.
        q->ParamByName("Inicial").SetAsDate(platform::DateOf(pDados.DataFechamentoInicial));
        q->ParamByName("Final").SetAsDate(platform::DateOf(pDados.DataFechamentoFinal));
        f.Vincular(*q, pDados.Seccionamento_Id);
        return ctx.ResultOleVariantMasterQuery(*q);
    });
}

}  // namespace

// First step of a closing: finds the agency's closing of exactly this period or inserts one, and
// returns its id either way. A closing that is found goes back to its starting state, so the whole
// sequence can be run again: register each day, carry in the earlier balances with
// VerificarSaldoAnteriorFechamentoParceiro, then total with AtualizarFechamentoParceiro.
int32_t TSMAgencia::VerificarFechamentoParceiro(const TFechamentoParceiro& pDados) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    const int32_t empresa = pDados.Empresa_Codigo.empty() ? 0 : EmpresaDoCodigo(c, pDados.Empresa_Codigo);
    if (pDados.Seccionamento_Id <= 0)
        RaiseError("Erro ao gravar o fechamento da agência! O ID da agência deve ser informado!");
    ExigirDonoOuRetaguarda(pDados.Seccionamento_Id);
    // The closing's cash starts at nothing and each day registered next (RegistrarFechamentoParceiroItem)
    // brings in what the agency's rows took that day: the caller's ValorEmDinheiro is not taken.
    return platform::RetryTransaction(c, "VerificarFechamentoParceiro", [&](platform::Connection& conexao) {
        platform::Query q(&conexao);
        // Two terminals verifying the same closing meet here: the second finds the first's.
        q.SetSQL("SELECT Id FROM VRK.Seccionamento WHERE Id = :Id FOR UPDATE");
        // The agency row serves as the lock because a closing not yet inserted has no row to hold.
        // Its result is not read; the lock lasts until the transaction ends, past the Close below.
        q.ParamByName("Id").SetAsInteger(pDados.Seccionamento_Id);
        q.Open();
        q.Close();
        q.SetSQL(
            "SELECT FechamentoParceiro.Id FROM VRK.FechamentoParceiro WHERE FechamentoParceiro.Seccionamento_Id = "
            ":Seccionamento AND FechamentoParceiro.DataFechamentoInicial = :Inicial AND "
            "FechamentoParceiro.DataFechamentoFinal = :Final AND (:Empresa_Id IS NULL OR FechamentoParceiro.Empresa_Id "
            "= :Empresa_Id) ORDER BY FechamentoParceiro.DataHoraRegistro DESC, FechamentoParceiro.Id DESC LIMIT 1 "
            "FOR UPDATE");
        q.ParamByName("Seccionamento").SetAsInteger(pDados.Seccionamento_Id);
        q.ParamByName("Inicial").SetAsDate(platform::DateOf(pDados.DataFechamentoInicial));
        q.ParamByName("Final").SetAsDate(platform::DateOf(pDados.DataFechamentoFinal));
        // A NULL company switches the company condition off, so the newest closing of the period
        // is taken whatever its company. With a company given, a closing stored without one does
        // not match, since NULL equals nothing.
        if (empresa > 0)
            q.ParamByName("Empresa_Id").SetAsInteger(empresa);
        else
            q.ParamByName("Empresa_Id").Clear(platform::FieldType::Integer);
        q.Open();
        if (!q.Eof()) {
            const int32_t id = q.Fields(0).AsInteger();
            q.Close();
            // Cash must return to 0 because RegistrarFechamentoParceiroItem adds to it. With days
            // of 100.00 and 50.00 the closing holds 150.00; registering both again without this
            // reset would leave 300.00. Commission and boleto keep their old values until
            // AtualizarFechamentoParceiro recalculates them.
            q.SetSQL(
                "UPDATE VRK.FechamentoParceiro SET ValorSaldoAnterior = 0, ValorEmDinheiro = 0, ValorOcorrencia "
                "= :Ocorrencia WHERE Id = :Id");
            q.ParamByName("Ocorrencia").SetAsCurrency(Arred(pDados.ValorOcorrencia));
            q.ParamByName("Id").SetAsInteger(id);
            q.ExecSQL();
            // Lets go of the earlier closings this one had absorbed, to match the
            // ValorSaldoAnterior just zeroed. If they stayed marked,
            // VerificarSaldoAnteriorFechamentoParceiro would pass over them and their negative
            // balances would drop out of the new calculation.
            q.SetSQL("UPDATE VRK.FechamentoParceiro SET FechamentoParceiro_Id = NULL WHERE FechamentoParceiro_Id = :Id");
            q.ParamByName("Id").SetAsInteger(id);
            q.ExecSQL();
            return id;
        }
        q.Close();
        q.SetSQL(
            "INSERT INTO VRK.FechamentoParceiro (Empresa_Id, Seccionamento_Id, TipoDocumento, CodigoReceita, "
            "DataFechamentoInicial, DataFechamentoFinal, DataEmissao, DataVencimento, ValorSaldoAnterior, "
            "ValorEmDinheiro, ValorEmComissao, ValorDoBoleto, ValorOcorrencia) VALUES (:Empresa, :Seccionamento, "
            ":TipoDocumento, :CodigoReceita, :Inicial, :Final, :Emissao, :Vencimento, 0, 0, 0, 0, :Ocorrencia)");
        // Without a company the column is stored as NULL, and such a closing later absorbs no
        // earlier balance.
        if (empresa > 0)
            q.ParamByName("Empresa").SetAsInteger(empresa);
        else
            q.ParamByName("Empresa").Clear(platform::FieldType::Integer);
        q.ParamByName("Seccionamento").SetAsInteger(pDados.Seccionamento_Id);
        q.ParamByName("TipoDocumento").SetAsString(pDados.TipoDocumento);
        q.ParamByName("CodigoReceita").SetAsString(pDados.CodigoReceita);
        // The period is stored without time of day because the search above compares it for
        // equality; issue and due dates are not searched on and keep theirs.
        q.ParamByName("Inicial").SetAsDate(platform::DateOf(pDados.DataFechamentoInicial));
        q.ParamByName("Final").SetAsDate(platform::DateOf(pDados.DataFechamentoFinal));
        q.ParamByName("Emissao").SetAsDateTime(pDados.DataEmissao);
        q.ParamByName("Vencimento").SetAsDateTime(pDados.DataVencimento);
        q.ParamByName("Ocorrencia").SetAsCurrency(Arred(pDados.ValorOcorrencia));
        q.ExecSQL();
        return int32_t(conexao.LastInsertId());
    });
}

// Writes one day of a closing, inserting it or overwriting the row of the same date, and adds its
// cash and occurrence to the closing. The addition happens in both cases, so
// VerificarFechamentoParceiro must have zeroed the closing before its days are registered again.
void TSMAgencia::RegistrarFechamentoParceiroItem(const TFechamentoParceiroItem& pDados) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // The day's cash is what the agency's rows say it took in cash that day (every agent, the
    // closing's company), as its cash closing counts it: never a figure the caller types.
    std::string agenciaCodigo, empresaCodigo;
    {
        // Fetches codes because the cash calculation below takes codes, not ids. A closing without
        // a company gives an empty company code.
        platform::Query q(&c);
        q.SetSQL("SELECT S.Codigo, F.Seccionamento_Id, IFNULL((SELECT PE.Codigo FROM VRK.PessoaEmpresa PE WHERE "
                 "PE.Pessoa_Id = F.Empresa_Id ORDER BY PE.Id LIMIT 1), '') FROM VRK.FechamentoParceiro F JOIN "
                 "VRK.Seccionamento S ON S.Id = F.Seccionamento_Id WHERE F.Id = :Id");
        q.ParamByName("Id").SetAsInteger(pDados.FechamentoParceiro_Id);
        q.Open();
        if (q.Eof())
            throw platform::Exception("Fechamento da agência não encontrado: " +
                                      std::to_string(pDados.FechamentoParceiro_Id));
        // Checked before the cash is calculated, so a refused caller does not set that work off.
        ExigirDonoOuRetaguarda(q.Fields(1).AsInteger());
        agenciaCodigo = q.Fields(0).AsString();
        empresaCodigo = q.Fields(2).AsString();
    }
    const platform::TDateTime dia = platform::DateOf(pDados.DataFechamento);
    // The day is both start and end of the range. The calculation runs before the transaction
    // opens, so the closing's row is not held locked while it lasts.
    const Currency dinheiroDoDia = Arred(ValorVendaEmDinheiroAgente(agenciaCodigo, "", empresaCodigo, dia, dia));
    platform::RetryTransaction(c, "RegistrarFechamentoParceiroItem", [&](platform::Connection& conexao) {
        platform::Query q(&conexao);
        // Days registered at once add to the header one after the other.
        q.SetSQL("SELECT ValorEmDinheiro, ValorOcorrencia, Seccionamento_Id FROM VRK.FechamentoParceiro WHERE Id = :Id "
                 "FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pDados.FechamentoParceiro_Id);
        q.Open();
        if (q.Eof())
            throw platform::Exception("Fechamento da agência não encontrado: " +
                                      std::to_string(pDados.FechamentoParceiro_Id));
        const Currency dinheiro = q.Fields(0).AsCurrency();
        const Currency ocorrencia = q.Fields(1).IsNull() ? Currency() : q.Fields(1).AsCurrency();
        // Checked again on the locked row: the first check read the closing without a lock, and
        // its agency is only certain from here on.
        ExigirDonoOuRetaguarda(q.Fields(2).AsInteger());
        q.Close();
        q.SetSQL(
            "SELECT Id FROM VRK.FechamentoParceiroItem WHERE FechamentoParceiro_Id = :Fechamento AND "
            "DataFechamento = :Data ORDER BY Id LIMIT 1 FOR UPDATE");
        q.ParamByName("Fechamento").SetAsInteger(pDados.FechamentoParceiro_Id);
        q.ParamByName("Data").SetAsDate(platform::DateOf(pDados.DataFechamento));
        q.Open();
        // A new day has no commission paid yet; an existing one keeps what was paid in it.
        const int32_t item = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        const Currency comissao = item != 0 ? ComissaoPagaDoDia(conexao, item) : Currency();
        if (item != 0) {
            // ValorEmDinheiro is replaced by the day's full cash, which undoes any earlier balance
            // spread into it; ValorSaldoAnterior goes back to 0 for the same reason. Earlier
            // balances therefore have to be carried in after the days are registered, not before.
            q.SetSQL(
                "UPDATE VRK.FechamentoParceiroItem SET ValorEmDinheiro = :Dinheiro, ValorOcorrencia = :Ocorrencia, "
                "ValorEmComissao = :Comissao, ValorSaldo = :Saldo, ValorSaldoAnterior = 0 WHERE Id = :Id");
            q.ParamByName("Id").SetAsInteger(item);
        } else {
            q.SetSQL(
                "INSERT INTO VRK.FechamentoParceiroItem (FechamentoParceiro_Id, DataFechamento, ValorEmDinheiro, "
                "ValorEmComissao, ValorSaldo, ValorOcorrencia) VALUES (:Fechamento, :Data, :Dinheiro, :Comissao, "
                ":Saldo, :Ocorrencia)");
            q.ParamByName("Fechamento").SetAsInteger(pDados.FechamentoParceiro_Id);
            q.ParamByName("Data").SetAsDate(platform::DateOf(pDados.DataFechamento));
        }
        // The UPDATE and the INSERT share these four parameter names, so they are bound once for
        // both; what differs was bound inside each branch.
        q.ParamByName("Comissao").SetAsCurrency(comissao);
        q.ParamByName("Dinheiro").SetAsCurrency(dinheiroDoDia);
        q.ParamByName("Ocorrencia").SetAsCurrency(Arred(pDados.ValorOcorrencia));
        // Cash of 500.00 with 60.00 of commission paid leaves 440.00. The result may be negative:
        // 40.00 of cash against the same commission stores -20.00.
        q.ParamByName("Saldo").SetAsCurrency(dinheiroDoDia - comissao);
        q.ExecSQL();
        q.SetSQL(
            "UPDATE VRK.FechamentoParceiro SET ValorEmDinheiro = :Dinheiro, ValorOcorrencia = :Ocorrencia WHERE Id = :Id");
        // Adds to the amount read under the lock: a closing at 150.00 that receives a day of 80.00
        // goes to 230.00. Without the lock, two days registered at once could both start from
        // 150.00 and one would be lost.
        q.ParamByName("Dinheiro").SetAsCurrency(Arred(dinheiro + dinheiroDoDia));
        q.ParamByName("Ocorrencia").SetAsCurrency(Arred(ocorrencia + pDados.ValorOcorrencia));
        q.ParamByName("Id").SetAsInteger(pDados.FechamentoParceiro_Id);
        q.ExecSQL();
    });
}

// Brings a day's commission and balance up to date after commissions were paid in it. The caller's
// ValorEmComissao is only compared with the sum of the payments; a mismatch throws, and the value
// stored is the sum.
void TSMAgencia::AtualizarFechamentoParceiroItem(const TFechamentoParceiroItem& pDados) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "AtualizarFechamentoParceiroItem", [&](platform::Connection& conexao) {
        platform::Query q(&conexao);
        // FOR UPDATE over the join locks the day and its closing together, so the cash read here
        // cannot change before the balance is written.
        q.SetSQL("SELECT F.Seccionamento_Id, I.ValorEmDinheiro, DATE_FORMAT(I.DataFechamento, '%d/%m/%Y') FROM "
                 "VRK.FechamentoParceiroItem I JOIN VRK.FechamentoParceiro F ON F.Id = I.FechamentoParceiro_Id "
                 "WHERE I.Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pDados.Id);
        q.Open();
        if (q.Eof()) throw platform::Exception("Dia do fechamento da agência não encontrado: " + std::to_string(pDados.Id));
        ExigirDonoOuRetaguarda(q.Fields(0).AsInteger());
        const Currency dinheiro = q.Fields(1).IsNull() ? Currency() : q.Fields(1).AsCurrency();
        const std::string dia = q.Fields(2).AsString();
        q.Close();
        const Currency comissao = ComissaoPagaDoDia(conexao, pDados.Id);
        // The caller's figure is rounded before the comparison, so 10.001 is accepted against
        // payments of 10.00 while 10.50 is refused.
        if (Arred(pDados.ValorEmComissao) != comissao)
            throw platform::Exception("A comissão do dia " + dia + " é a soma das comissões pagas nele (" +
                                      agencia::TextoValor(comissao) + "); o valor informado (" +
                                      agencia::TextoValor(pDados.ValorEmComissao) +
                                      ") não é aceito.");
        q.SetSQL("UPDATE VRK.FechamentoParceiroItem SET ValorEmComissao = :Comissao, ValorSaldo = :Saldo WHERE Id = :Id");
        q.ParamByName("Comissao").SetAsCurrency(comissao);
        // Uses the cash stored in the day, which is already lower if an earlier balance was
        // carried into it.
        q.ParamByName("Saldo").SetAsCurrency(dinheiro - comissao);
        q.ParamByName("Id").SetAsInteger(pDados.Id);
        q.ExecSQL();
    });
}

// Totals the days into the closing's commission and boleto, for every closing that matches the
// period, company and agency. Run it after commissions are paid and earlier balances carried in,
// because it reads both from the days; the closing's own ValorEmDinheiro is neither read nor
// changed.
void TSMAgencia::AtualizarFechamentoParceiro(const TFechamentoParceiro& pDados) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    const int32_t empresa = pDados.Empresa_Codigo.empty() ? 0 : EmpresaDoCodigo(c, pDados.Empresa_Codigo);
    ExigirDonoOuRetaguarda(pDados.Seccionamento_Id);
    platform::RetryTransaction(c, "AtualizarFechamentoParceiro", [&](platform::Connection& conexao) {
        platform::Query q(&conexao);
        // The inner join leaves out a closing that has no days, so that closing keeps the
        // commission and boleto it had. A NULL company or agency parameter switches its condition
        // off.
        q.SetSQL(
            "SELECT FechamentoParceiro.Id, SUM(I.ValorEmDinheiro) AS Dinheiro, SUM(I.ValorEmComissao) AS Comissao "
            "FROM VRK.FechamentoParceiro JOIN VRK.FechamentoParceiroItem I ON I.FechamentoParceiro_Id = "
            "FechamentoParceiro.Id WHERE FechamentoParceiro.DataFechamentoInicial = :Inicial AND "
            "FechamentoParceiro.DataFechamentoFinal = :Final AND (:Empresa_Id IS NULL OR FechamentoParceiro.Empresa_Id "
            "= :Empresa_Id) AND (:Seccionamento_Id IS NULL OR FechamentoParceiro.Seccionamento_Id = :Seccionamento_Id) "
            "GROUP BY FechamentoParceiro.Id ORDER BY FechamentoParceiro.Id");
        q.ParamByName("Inicial").SetAsDate(platform::DateOf(pDados.DataFechamentoInicial));
        q.ParamByName("Final").SetAsDate(platform::DateOf(pDados.DataFechamentoFinal));
        if (empresa > 0)
            q.ParamByName("Empresa_Id").SetAsInteger(empresa);
        else
            q.ParamByName("Empresa_Id").Clear(platform::FieldType::Integer);
        if (pDados.Seccionamento_Id != 0)
            q.ParamByName("Seccionamento_Id").SetAsInteger(pDados.Seccionamento_Id);
        else
            q.ParamByName("Seccionamento_Id").Clear(platform::FieldType::Integer);
        q.Open();
        struct TValores {
            int32_t id;
            Currency dinheiro, comissao;
        };
        // The rows are copied out first because the same query object runs the updates below.
        std::vector<TValores> fechamentos;
        for (; !q.Eof(); q.Next())
            fechamentos.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsCurrency(), q.Fields(2).AsCurrency()});
        q.Close();
        for (const TValores& f : fechamentos) {
            // Days of 300.00 and 200.00 with commissions of 30.00 and 20.00 give a commission of
            // 50.00 and a boleto of 450.00.
            const Currency boleto = f.dinheiro - f.comissao;
            q.SetSQL("UPDATE VRK.FechamentoParceiro SET ValorEmComissao = :Comissao, ValorDoBoleto = :Boleto WHERE Id = "
                     ":Id");
            q.ParamByName("Comissao").SetAsCurrency(f.comissao);
            // A boleto is never negative: cash of 800.00 against 950.00 of commission stores 0,
            // not -150.00.
            q.ParamByName("Boleto").SetAsCurrency(boleto.Raw() > 0 ? boleto : Currency());
            q.ParamByName("Id").SetAsInteger(f.id);
            q.ExecSQL();
        }
    });
}

// Carries the negative cash of the agency's earlier closings into this one. Each absorbed balance
// lowers the closing's cash, is spread over its days, and marks the earlier closing with this
// one's id, all in one transaction. The days must exist already, and AtualizarFechamentoParceiro
// has to follow, since the boleto is worked out from the reduced days.
void TSMAgencia::VerificarSaldoAnteriorFechamentoParceiro(int32_t pFechamentoParceiro_Id) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "VerificarSaldoAnteriorFechamentoParceiro", [&](platform::Connection& conexao) {
        platform::Query q(&conexao);
        q.SetSQL(
            "SELECT Empresa_Id, Seccionamento_Id, DataFechamentoInicial, ValorEmDinheiro FROM VRK.FechamentoParceiro "
            "WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pFechamentoParceiro_Id);
        q.Open();
        // A closing that does not exist ends the call quietly, while registering a day or updating
        // one throws in the same situation.
        if (q.Eof()) return;
        const bool semEmpresa = q.Fields(0).IsNull();
        const int32_t empresa = semEmpresa ? 0 : q.Fields(0).AsInteger();
        const int32_t agencia = q.Fields(1).AsInteger();
        const platform::TDateTime inicio = q.Fields(2).AsDateTime();
        Currency r = q.Fields(3).AsCurrency();
        q.Close();
        ExigirDonoOuRetaguarda(agencia);
        if (semEmpresa) return;  // a closing of every company absorbs nothing
        // Locking reads see the latest committed rows: a balance another closing absorbed
        // meanwhile is no longer free here.
        q.SetSQL(
            "SELECT Id, ValorEmDinheiro FROM VRK.FechamentoParceiro WHERE Empresa_Id = :Empresa AND Seccionamento_Id = "
            ":Seccionamento AND ValorEmDinheiro < 0 AND DataFechamentoInicial < :Inicio AND "
            "COALESCE(FechamentoParceiro.FechamentoParceiro_Id, 0) = 0 AND Id <> :Id ORDER BY DataFechamentoInicial, "
            "Id FOR UPDATE");
        q.ParamByName("Empresa").SetAsInteger(empresa);
        q.ParamByName("Seccionamento").SetAsInteger(agencia);
        // Only closings that start strictly before this one qualify. They come oldest first, and a
        // carrying id of either NULL or 0 means the balance is still free.
        q.ParamByName("Inicio").SetAsDate(platform::DateOf(inicio));
        q.ParamByName("Id").SetAsInteger(pFechamentoParceiro_Id);
        platform::escritas::Verificado(platform::rpc::rule::State);  // only negative balances not yet carried
        q.Open();
        // Kept in a list because the loop below reuses the query for its own statements.
        std::vector<std::pair<int32_t, Currency>> anteriores;
        for (; !q.Eof(); q.Next()) anteriores.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsCurrency());
        q.Close();
        for (const auto& [anterior, n] : anteriores) {
            // Both values are signed and `n` is negative, so a balance is skipped only when the
            // running cash is already below it: at -200.00 a balance of -120.00 is left free for a
            // later closing. Cash of 50.00 does absorb -120.00 and goes to -70.00, which a later
            // closing can carry in turn.
            if (r < n) continue;
            // `r` runs on through the loop: 500.00 with balances of -120.00 and -80.00 goes to
            // 380.00, then 300.00. The closing's cash is written from it each time, while
            // ValorSaldoAnterior accumulates in the row.
            r = r + n;
            q.SetSQL(
                "UPDATE VRK.FechamentoParceiro SET ValorSaldoAnterior = ValorSaldoAnterior + :N, ValorEmDinheiro = :R "
                "WHERE Id = :Id");
            q.ParamByName("N").SetAsCurrency(n);
            q.ParamByName("R").SetAsCurrency(r);
            q.ParamByName("Id").SetAsInteger(pFechamentoParceiro_Id);
            q.ExecSQL();
            // Spread the balance over the days that still hold cash, earliest first.
            q.SetSQL(
                "SELECT Id, ValorEmDinheiro FROM VRK.FechamentoParceiroItem WHERE FechamentoParceiro_Id = :Id AND "
                "ValorEmDinheiro > 0 ORDER BY DataFechamento, Id");
            q.ParamByName("Id").SetAsInteger(pFechamentoParceiro_Id);
            q.Open();
            // Read again for each balance, because the one before may have used up the cash of the
            // first days.
            std::vector<std::pair<int32_t, Currency>> dias;
            for (; !q.Eof(); q.Next()) dias.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsCurrency());
            q.Close();
            if (!dias.empty()) {
                // `m` is the part still to be placed, negative until it reaches 0. With -120.00
                // over days of 50.00 and 200.00, the first takes -50.00 and drops to 0, leaving
                // -70.00; the second takes that and ends at 130.00.
                Currency m = n;
                for (const auto& [dia, v] : dias) {
                    // A day gives at most the cash it holds, so this loop can bring it to 0 but
                    // not below.
                    const Currency x = Abs(m) <= v ? m : Currency::FromRaw(-v.Raw());
                    q.SetSQL(
                        "UPDATE VRK.FechamentoParceiroItem SET ValorSaldoAnterior = :X, ValorEmDinheiro = "
                        "ValorEmDinheiro + :X WHERE Id = :Id");
                    q.ParamByName("X").SetAsCurrency(x);
                    q.ParamByName("Id").SetAsInteger(dia);
                    q.ExecSQL();
                    m = m + Abs(x);
                    if (m.Raw() == 0) break;
                }
                // The days together held less than the balance. The rest goes to the earliest of
                // them: with 80.00 in all against -120.00, the remaining -40.00 makes that day
                // negative, in step with the closing's own cash.
                if (m.Raw() != 0) {
                    q.SetSQL(
                        "UPDATE VRK.FechamentoParceiroItem SET ValorSaldoAnterior = ValorSaldoAnterior + :M, "
                        "ValorEmDinheiro = ValorEmDinheiro + :M WHERE Id = :Id");
                    q.ParamByName("M").SetAsCurrency(m);
                    q.ParamByName("Id").SetAsInteger(dias.front().first);
                    q.ExecSQL();
                }
            } else {
                // No day holds positive cash, so the earliest one takes the balance and the
                // closing's resulting cash. ORDER BY with LIMIT 1 keeps the UPDATE to that single
                // row; a closing without days changes nothing here.
                q.SetSQL(
                    "UPDATE VRK.FechamentoParceiroItem SET ValorSaldoAnterior = ValorSaldoAnterior + :N, "
                    "ValorEmDinheiro = :R WHERE FechamentoParceiro_Id = :Id ORDER BY DataFechamento, Id LIMIT 1");
                q.ParamByName("N").SetAsCurrency(n);
                q.ParamByName("R").SetAsCurrency(r);
                q.ParamByName("Id").SetAsInteger(pFechamentoParceiro_Id);
                q.ExecSQL();
            }
            // The earlier closing keeps its negative cash; this id alone shows that it has been
            // carried. Without it the next closing would absorb the same balance again.
            // VerificarFechamentoParceiro clears it when this closing is started over.
            q.SetSQL("UPDATE VRK.FechamentoParceiro SET FechamentoParceiro_Id = :C WHERE Id = :E");
            q.ParamByName("C").SetAsInteger(pFechamentoParceiro_Id);
            q.ParamByName("E").SetAsInteger(anterior);
            q.ExecSQL();
        }
    });
}

Variant TSMAgencia::ConsultarFechamentoParceiro(const TFechamentoParceiro& pDados) {
    return PacoteDoPeriodo(ContextoDe(*this),
        "Erro ao consultar o fechamento da agência para integração com o Globus: ",
        "FP.ValorEmDinheiro, FP.ValorEmComissao, FP.ValorDoBoleto, S.Pessoa_Id", "", "FP.Id", pDados);
}

// Gives one row per day, so a closing with three days appears three times and one without days
// does not appear. Occurrence, cash and commission are the day's own, not the closing's totals.
Variant TSMAgencia::ConsultarFechamentoParceiroItem(const TFechamentoParceiro& pDados) {
    return PacoteDoPeriodo(ContextoDe(*this),
        "Erro ao consultar o fechamento da agência para cálculo das comissões: ",
        "I.Id AS FechamentoParceiroItem_Id, I.ValorOcorrencia, I.ValorEmDinheiro, I.ValorEmComissao, "
        "I.ValorSaldo, I.DataFechamento",
        " JOIN VRK.FechamentoParceiroItem I ON I.FechamentoParceiro_Id = FP.Id",
        "FP.Empresa_Id, FP.Seccionamento_Id, I.DataFechamento", pDados);
}

// Lists closings by period, company and agency alone; having a remittance number or bar code
// stored is not a condition. An agency id of 0 or less lists every agency.
Variant TSMAgencia::ConsultarFechamentoParceiroBoletoGerado(const TFechamentoParceiro& pDados) {
    return agencia::ComPrefixo("Erro ao consultar o fechamento da agência. Boleto já gerado: ", [&] {
        const double inicio = platform::DateOf(pDados.DataFechamentoInicial).Value;
        const double fim = platform::DateOf(pDados.DataFechamentoFinal).Value;
        // Needed because the overlap test would still find rows for an inverted period: asking
        // from day 20 to day 10, a closing of days 1 to 31 starts before the 10th and ends after
        // the 20th.
        if (inicio > fim) throw platform::Exception("o período não tem nenhum dia (início após o fim).");
        const TFiltroParceiro f = FiltroParceiro(ContextoDe(*this), pDados, true);
        // A closing covers a day of the period when the two periods overlap.
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // For a period of days 10 to 20, a closing of 1 to 10 is listed because it shares the
        // 10th, and one of 21 to 31 is not, as it starts after the end.
        q->SetSQL(
            "SELECT FP.Id, FP.Seccionamento_Id, S.Codigo AS Seccionamento_Codigo, S.Nome AS Seccionamento_Nome, "
            "S.GlobusCodigoParceiro AS Seccionamento_GlobusParceiro, FP.DataFechamentoInicial, FP.DataFechamentoFinal, "
            "IFNULL(FP.ValorSaldoAnterior, 0) AS ValorSaldoAnterior, IFNULL(FP.ValorOcorrencia, 0) AS ValorOcorrencia, "
            "FP.ValorEmDinheiro, FP.ValorEmComissao, FP.ValorDoBoleto FROM VRK.FechamentoParceiro FP JOIN "
            "VRK.Seccionamento S ON S.Id = FP.Seccionamento_Id WHERE (FP.DataFechamentoInicial <= :Fim AND "
            "FP.DataFechamentoFinal >= :Inicio)" +
            f.Sql() + " ORDER BY FP.Empresa_Id, FP.Seccionamento_Id, FP.DataFechamentoInicial");
        q->ParamByName("Inicio").SetAsDate(platform::TDateTime(inicio));
        q->ParamByName("Fim").SetAsDate(platform::TDateTime(fim));
        f.Vincular(*q, pDados.Seccionamento_Id);
        return ContextoDe(*this).ResultOleVariantMasterQuery(*q);
    });
}

// Proposes the next remittance number: 1 while none is stored, 42 when the highest is 41. Nothing
// is reserved, so two callers may get the same number before either stores it with
// AtualizarFechamentoParceiroDadosBoleto.
int32_t TSMAgencia::RetornarFechamentoParceiroSequencia() {
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("SELECT COALESCE(MAX(NumeroDaRemessaBoleto), 0) + 1 FROM VRK.FechamentoParceiro");
    q->Open();
    return q->Fields(0).AsInteger();
}

void TSMAgencia::AtualizarFechamentoParceiroDadosBoleto(int32_t pFechamento_Id, int32_t pNumSequencia,
                                                       const std::string& pCodigoBarras) {
    TravarFechamentoDoDono(*ContextoDe(*this).ConexaoMysqlGravacao(), pFechamento_Id);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(
        "UPDATE VRK.FechamentoParceiro SET NumeroDaRemessaBoleto = :Numero, CodigoDeBarrasBoleto = :Codigo WHERE Id = "
        ":Id");
    q->ParamByName("Numero").SetAsInteger(pNumSequencia);
    q->ParamByName("Codigo").SetAsString(pCodigoBarras);
    q->ParamByName("Id").SetAsInteger(pFechamento_Id);
    try {
        q->ExecSQL();
    } catch (const std::exception& e) {
        // Only a duplicate key becomes the message about a used number, which tells the client to
        // ask for a new sequence; any other error goes on unchanged.
        if (!platform::IsDuplicateKey(e)) throw;
        throw platform::Exception("Número de remessa do boleto já utilizado: " + std::to_string(pNumSequencia));
    }
}

Variant TSMAgencia::VerificarSeccionamentoGlobusParceiro(const std::string& pAgencia_Codigo) {
    return agencia::ComPrefixo("Erro ao consultar as agências parceiras: ", [&] {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // A partner agency is one whose GlobusCodigoParceiro is not NULL. An empty agency code
        // lists them all, and :Codigo then is not in the text, which is why the binding below
        // repeats the same test.
        q->SetSQL(std::string("SELECT Id, Codigo, Nome, GlobusCodigoParceiro FROM VRK.Seccionamento WHERE "
                              "GlobusCodigoParceiro IS NOT NULL") +
                  (pAgencia_Codigo.empty() ? "" : " AND Codigo = :Codigo") + " ORDER BY Id");
        if (!pAgencia_Codigo.empty()) q->ParamByName("Codigo").SetAsString(pAgencia_Codigo);
        return ContextoDe(*this).ResultOleVariantMasterQuery(*q);
    });
}

Variant TSMAgencia::ConsultarFechamentoParceiroDadosResponsavel(int32_t pPessoa_Id) {
    return agencia::ComPrefixo("Erro ao consultar os dados do responsável: ", [&] {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // The LEFT JOINs keep a person who lacks a document or an address, with empty strings in
        // those columns; an unknown id gives no row. CNPJ comes before CPF when both exist.
        // MAX(X.Id) picks the address with the highest id, so several addresses do not multiply
        // the row.
        q->SetSQL(
            "SELECT IFNULL(COALESCE(PJ.CNPJ, PF.CPF), '') AS CNPJCPF, IFNULL(P.Nome, '') AS Nome, "
            "IFNULL(E.Logradouro, '') AS Logradouro, IFNULL(E.Bairro, '') AS Bairro, IFNULL(E.Numero, '') AS Numero, "
            "IFNULL(E.CEP, '') AS CEP, IFNULL(L.Nome, '') AS Municipio, IFNULL(UF.Sigla, '') AS UF "
            "FROM VRK.Pessoa P LEFT JOIN VRK.PessoaJuridica PJ ON PJ.Pessoa_Id = P.Id "
            "LEFT JOIN VRK.PessoaFisica PF ON PF.Pessoa_Id = P.Id "
            "LEFT JOIN VRK.PessoaEndereco E ON E.Id = (SELECT MAX(X.Id) FROM VRK.PessoaEndereco X WHERE X.Pessoa_Id = "
            "P.Id) LEFT JOIN VRK.Localidade L ON L.Id = E.Localidade_Id LEFT JOIN VRK.UF ON UF.Id = L.Uf_Id "
            "WHERE P.Id = :Pessoa");
        q->ParamByName("Pessoa").SetAsInteger(pPessoa_Id);
        return ContextoDe(*this).ResultOleVariantMasterQuery(*q);
    });
}
