// uSMCarteiraDigital: the customer's digital wallet. See the header.
#include "payments/uSMCarteiraDigital.h"

#include <memory>
#include <string>

#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/cards/uServicoCartoes.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::FieldType;

// A usable credit: not used, not expired and, for cashback, released.
constexpr const char* kCreditosUsaveis =
    " FROM CarteiraDigitalItem AS I JOIN CarteiraDigital AS W ON W.Id = I.CarteiraDigital_Id "
    "JOIN Pessoa AS P ON P.Id = W.Pessoa_Id "
    "LEFT JOIN CarteiraDigitalItemCashback AS CB ON CB.Id = (SELECT MIN(X.Id) FROM CarteiraDigitalItemCashback AS X "
    "  WHERE X.CarteiraDigitalItem_Id = I.Id) "
    "WHERE W.Pessoa_Id = :Pessoa_Id AND I.Utilizado = 'Não' AND I.DataValidade >= CURDATE() ";

// Cashback credits count only once released; payments spend only those.
constexpr const char* kSomenteCashbackLiberado = "AND I.Tipo = 'Cashback' AND CB.Ativo = 1 ";

// The new id is read back with LastInsertId on the same connection that ran the insert, because
// MySQL keeps that value per connection; another insert on `c` in between would change the answer.
// The function neither looks for an existing wallet nor locks anything, so Registrar calls it only
// after its locked search came back empty.
int32_t NovaCarteira(platform::Connection& c, int32_t Pessoa_Id) {
    platform::Query q(&c);
    q.SetSQL(" INSERT INTO CarteiraDigital (Pessoa_Id) VALUES (:Pessoa_Id) ");
    q.ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q.ExecSQL();
    return int32_t(c.LastInsertId());
}

}  // namespace

// Each entry ties a method to its published name and lists its parameters in the order of the C++
// signature, with Out marking the ones the method fills by reference. A change to a signature has
// to be carried over here as well. Methods that change data are declared with Writes, the rules
// they keep and the reason; the rest are declared with Reads.
void TSMCarteiraDigital::Publish(platform::rpc::MethodTable<TSMCarteiraDigital>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    // The State rule declared here has its counterpart in Registrar, which calls Verificado with
    // the same rule once the wallet search has run under the lock.
    t.Publish("CadastrarClienteCarteiraDigital", &TSMCarteiraDigital::CadastrarClienteCarteiraDigital,
              {"iPessoa_Id", Out("iCarteiraDigital_Id")})
        .Writes(rule::State,
                "one wallet per person, under the person's lock: a person who has one gets it back (0 "
                "when blocked), an unknown person is refused, and a new wallet is empty until a sale or "
                "a refund credits it through their own checks");
    // Owner is declared on top of State because this entry takes a user id from the caller;
    // VerificarPrincipalUsuario is the step that answers for it.
    t.Publish("CadastrarClienteCarteiraDigitalUsuario", &TSMCarteiraDigital::CadastrarClienteCarteiraDigitalUsuario,
              {"iPessoa_Id", "iUsuario_Id", Out("iCarteiraDigital_Id")})
        .Writes(rule::Owner | rule::State,
                "the user signing is the principal's; one wallet per person, made under the person's "
                "lock, and a blocked wallet is not reopened");
    t.Publish("ClientePossueCarteiraDigital", &TSMCarteiraDigital::ClientePossueCarteiraDigital,
              {"iPessoa_Id", Out("iCarteiraDigital_Id")}).Reads();
    t.Publish("CarregarCarteiraDigitalItens", &TSMCarteiraDigital::CarregarCarteiraDigitalItens,
              {"iPessoa_Id", "eSomenteCashBack"}).Reads();
    t.Publish("CarregarCreditoDigitalPessoa", &TSMCarteiraDigital::CarregarCreditoDigitalPessoa, {"iPessoa_Id"}).Reads();
    t.Publish("CarregarCreditosDigitalPessoa", &TSMCarteiraDigital::CarregarCreditosDigitalPessoa, {"iPessoa_Id"}).Reads();
    t.Publish("ConsultarCarteiraDigitalVendaItemPagamento",
              &TSMCarteiraDigital::ConsultarCarteiraDigitalVendaItemPagamento, {"iVenda_Id"}).Reads();
    t.Publish("ConsultarExtratoCarteiraDigital", &TSMCarteiraDigital::ConsultarExtratoCarteiraDigital,
              {"Pessoa_Id", "Opcao", "Mes"}).Reads();
    t.Publish("ExisteCreditoDigitalMensalDisponivel", &TSMCarteiraDigital::ExisteCreditoDigitalMensalDisponivel,
              {"iPessoa_Id"}).Reads();
}


bool TSMCarteiraDigital::CadastrarClienteCarteiraDigital(int32_t iPessoa_Id, int32_t& iCarteiraDigital_Id) {
    // User 0 is never stored: with situacaoNormal false, Registrar skips the situation row, the
    // one place where the user id is written.
    return Registrar(iPessoa_Id, 0, false, iCarteiraDigital_Id);
}

bool TSMCarteiraDigital::CadastrarClienteCarteiraDigitalUsuario(int32_t iPessoa_Id, int32_t iUsuario_Id,
                                                                int32_t& iCarteiraDigital_Id) {
    // The user is checked before anything is written. The check has to sit here because
    // CadastrarCarteira is static and takes the user id as given.
    VerificarPrincipalUsuario(iUsuario_Id);
    return CadastrarCarteira(iPessoa_Id, iUsuario_Id, iCarteiraDigital_Id);
}

bool TSMCarteiraDigital::CadastrarCarteira(int32_t iPessoa_Id, int32_t iUsuario_Id, int32_t& iCarteiraDigital_Id) {
    return Registrar(iPessoa_Id, iUsuario_Id, true, iCarteiraDigital_Id);
}

// One wallet per person: every reader takes a person's first wallet, so a second one
// would hold credits nobody reaches. A registration of a person who has one answers it.
bool TSMCarteiraDigital::Registrar(int32_t iPessoa_Id, int32_t iUsuario_Id, bool situacaoNormal,
                                   int32_t& iCarteiraDigital_Id) {
    // Cleared before any work, so a call that ends in an exception does not leave an old id in the
    // caller's variable.
    iCarteiraDigital_Id = 0;
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    try {
        platform::Transaction t(c);
        // The person's row locked: two registrations of one customer at once make one
        // wallet (the second waits and finds the first's).
        platform::Query trava(&c);
        // The lock is taken on the Pessoa row because a person without a wallet has no
        // CarteiraDigital row to lock. It must come before the wallet search below; searching
        // first would let two calls both find nothing and both insert.
        trava.SetSQL("SELECT Id FROM Pessoa WHERE Id = :Pessoa_Id FOR UPDATE");
        trava.ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
        trava.Open();
        // Thrown inside the try, so the caller receives it behind the general prefix: for person
        // 42, "Erro ao cadastrar cliente na carteira digital: Pessoa 42 não encontrada."
        if (trava.Eof()) throw platform::Exception("Pessoa " + std::to_string(iPessoa_Id) + " não encontrada.");
        platform::Query q(&c);
        // The wallet with the lowest Id is taken, together with its newest situation, the row with
        // the highest Id. A wallet that has no situation row yields NULL there, which the test
        // below treats as not blocked; wallets made by CadastrarClienteCarteiraDigital start out
        // that way.
        q.SetSQL("SELECT Id, (SELECT Situacao FROM CarteiraDigitalSituacao WHERE CarteiraDigital_Id = CarteiraDigital.Id "
                 "ORDER BY Id DESC LIMIT 1) AS Situacao FROM CarteiraDigital WHERE Pessoa_Id = :Pessoa_Id "
                 "ORDER BY Id LIMIT 1 FOR UPDATE");
        q.ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
        q.Open();
        // The person's own wallet found under the lock decides: an existing one is answered
        // (none when blocked), only a person without one gets a new one.
        platform::escritas::Verificado(platform::rpc::rule::State);
        if (!q.Eof()) {
            // Only the latest situation counts: a wallet with "Bloqueado" followed by "Normal" is
            // answered with its id, the reverse order with 0.
            const bool bloqueada = !q.FieldByName("Situacao").IsNull() && q.FieldByName("Situacao").AsString() == "Bloqueado";
            iCarteiraDigital_Id = bloqueada ? 0 : q.FieldByName("Id").AsInteger();
        } else {
            // The wallet has to be inserted first, since the situation row below refers to its id.
            iCarteiraDigital_Id = NovaCarteira(c, iPessoa_Id);
            if (situacaoNormal) {
                platform::Query s(&c);
                // Written in the same transaction as the wallet, so the two are committed
                // together. An existing wallet never gets this row, even when it has no situation
                // yet.
                s.SetSQL("INSERT INTO CarteiraDigitalSituacao (CarteiraDigital_Id, Usuario_Id, Situacao, Obs) "
                         "VALUES (:Carteira, :Usuario, 'Normal', 'Inclusão automática Velumar PDV')");
                s.ParamByName("Carteira").SetAsInteger(iCarteiraDigital_Id);
                s.ParamByName("Usuario").SetAsInteger(iUsuario_Id);
                s.ExecSQL();
            }
        }
        // Ends the row locks too, which lets a waiting registration of the same person go on and
        // find this wallet.
        t.Commit();
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao cadastrar cliente na carteira digital: ") + e.what());
    }
    // True is returned for a blocked wallet as well. Callers have to look at iCarteiraDigital_Id,
    // where 0 means blocked; failures arrive as exceptions.
    return true;
}

bool TSMCarteiraDigital::ClientePossueCarteiraDigital(int32_t iPessoa_Id, int32_t& iCarteiraDigital_Id) {
    // The question is passed on to TServicoCartoes over the read connection, so the rule for what
    // counts as having a wallet is kept there and not repeated here.
    return TServicoCartoes::ClientePossueCarteiraDigital(ContextoDe(*this).ConexaoMysqlLeitura(), iPessoa_Id,
                                                         iCarteiraDigital_Id);
}

platform::Variant TSMCarteiraDigital::CarregarCarteiraDigitalItens(int32_t iPessoa_Id, bool eSomenteCashBack) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // This list is wider than the balance: it also holds credits that are not cashback, unless
    // eSomenteCashBack is set. With a released cashback of 30.00 and another credit of 50.00, it
    // shows both rows, while CarregarCreditoDigitalPessoa answers 30.00. The pieces of SQL are
    // joined as plain text, so each needs its trailing space.
    q.SetSQL(std::string("SELECT 'x' AS Selecionado, P.Id, P.NomeUsual, I.CarteiraDigital_Id, I.Id AS "
                         "CarteiraDigitalItem_Id, I.Valor, I.DataValidade, IF(CB.Id IS NULL OR CB.Ativo = 1, 1, 0) AS Ativo") +
             kCreditosUsaveis + "AND (I.Tipo <> 'Cashback' OR CB.Ativo = 1) " +
             (eSomenteCashBack ? "AND I.Tipo = 'Cashback' " : "") + "ORDER BY I.DataValidade DESC, I.Id");
    q.ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

platform::Currency TSMCarteiraDigital::CarregarCreditoDigitalPessoa(int32_t iPessoa_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The shared join takes only the cashback row with the lowest Id for each credit. Without
    // that, a credit with two cashback rows would come out twice and SUM would count its value
    // double.
    q.SetSQL(std::string("SELECT SUM(I.Valor) AS Total") + kCreditosUsaveis + kSomenteCashbackLiberado);
    q.ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
    q.Open();
    // SUM without GROUP BY returns one row even when no credit matches, with NULL in it; that NULL
    // becomes a zero balance.
    return q.FieldByName("Total").IsNull() ? Currency() : q.FieldByName("Total").AsCurrency();
}

std::vector<TCreditoDigital> TSMCarteiraDigital::Creditos(platform::Connection& c, int32_t Pessoa_Id, bool travar) {
    platform::Query q(&c);
    // I.Id breaks ties between credits of equal validity, so the order is the same on each call.
    // FOR UPDATE has to close the statement, after ORDER BY, and its locks last only as long as
    // the caller's transaction, so travar is of use only when one is open on `c`.
    q.SetSQL(std::string("SELECT I.CarteiraDigital_Id, I.Id AS CarteiraDigitalItem_Id, CB.Id AS "
                         "CarteiraDigitalItemCashback_Id, I.Valor") +
             kCreditosUsaveis + kSomenteCashbackLiberado + "ORDER BY I.DataValidade DESC, I.Id" +
             (travar ? " FOR UPDATE" : ""));
    q.ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q.Open();
    std::vector<TCreditoDigital> r;
    for (; !q.Eof(); q.Next()) {
        TCreditoDigital cr;
        cr.CarteiraDigital_Id = q.FieldByName("CarteiraDigital_Id").AsInteger();
        cr.CarteiraDigitalItem_Id = q.FieldByName("CarteiraDigitalItem_Id").AsInteger();
        // The filter CB.Ativo = 1 already drops credits without a cashback row, so the 0 is just a
        // fallback, matching the default in TCreditoDigital.
        cr.CarteiraDigitalItemCashback_Id =
            q.FieldByName("CarteiraDigitalItemCashback_Id").IsNull() ? 0 : q.FieldByName("CarteiraDigitalItemCashback_Id").AsInteger();
        cr.Valor = q.FieldByName("Valor").AsCurrency();
        r.push_back(cr);
    }
    return r;
}

platform::Variant TSMCarteiraDigital::CarregarCreditosDigitalPessoa(int32_t iPessoa_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // Same columns, filter and order as Creditos, without the lock and returned as a data packet.
    // The two should change together, or the list shown would differ from the one payments go
    // through.
    q.SetSQL(std::string("SELECT I.CarteiraDigital_Id, I.Id AS CarteiraDigitalItem_Id, CB.Id AS "
                         "CarteiraDigitalItemCashback_Id, I.Valor") +
             kCreditosUsaveis + kSomenteCashbackLiberado + "ORDER BY I.DataValidade DESC, I.Id");
    q.ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

platform::Variant TSMCarteiraDigital::ConsultarCarteiraDigitalVendaItemPagamento(int32_t iVenda_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The query starts from the sale's payments and uses left joins, so a wallet payment with no
    // linked item still appears, with empty wallet columns. The value shown is the payment's, not
    // the credit's; a payment linked to two items gives two rows, each with the full payment
    // value.
    q.SetSQL("SELECT Pessoa.Nome AS CarteiraDigital_Nome, CarteiraDigital.Id AS CarteiraDigital_Id, "
             "CarteiraDigitalItem.Id AS CarteiraDigitalItem_Id, VendaPagamento.Valor AS CarteiraDigital_Valor, "
             "VendaPagamento.DataHoraRegistro FROM VendaPagamento "
             "LEFT JOIN CarteiraDigitalItemVendaPagamento ON CarteiraDigitalItemVendaPagamento.VendaPagamento_Id = "
             "VendaPagamento.Id "
             "LEFT JOIN CarteiraDigitalItem ON CarteiraDigitalItem.Id = CarteiraDigitalItemVendaPagamento.CarteiraDigitalItem_Id "
             "LEFT JOIN CarteiraDigital ON CarteiraDigital.Id = CarteiraDigitalItem.CarteiraDigital_Id "
             "LEFT JOIN Pessoa ON Pessoa.Id = CarteiraDigital.Pessoa_Id "
             "WHERE VendaPagamento.Venda_Id = :Venda_Id AND VendaPagamento.Tipo = 'Carteira digital' "
             "ORDER BY CarteiraDigital.Id, VendaPagamento.Id");
    q.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

platform::Variant TSMCarteiraDigital::ConsultarExtratoCarteiraDigital(int32_t Pessoa_Id, int32_t Opcao, int32_t Mes) {
    try {
        // Builds the statement in three steps: the query gives one row per item and ticket, the
        // loop turns these into rows with a running balance, and a last row holds the totals.
        platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
        std::string sql =
            "SELECT I.Id, I.CarteiraDigital_Id, I.Valor, I.DataHoraRegistro, I.Utilizado, I.DataValidade, "
            "I.Tipo AS Referencia_Tipo, I.Referencia_Id, VPP.Passagem_Id, "
            // An item that paid several tickets is one debit: its value counts once in
            // the totals, on its first ticket's row.
            "ROW_NUMBER() OVER (PARTITION BY I.Id ORDER BY VPP.Passagem_Id) AS Ordem "
            "FROM CarteiraDigitalItem AS I JOIN CarteiraDigital AS W ON W.Id = I.CarteiraDigital_Id "
            "LEFT JOIN CarteiraDigitalItemCashback AS CB ON CB.Id = (SELECT MIN(X.Id) FROM CarteiraDigitalItemCashback AS X "
            "  WHERE X.CarteiraDigitalItem_Id = I.Id) "
            "LEFT JOIN CarteiraDigitalItemVendaPagamento AS L ON L.CarteiraDigitalItem_Id = I.Id "
            "LEFT JOIN VendaPagamentoPassagem AS VPP ON VPP.VendaPagamento_Id = L.VendaPagamento_Id "
            "WHERE W.Pessoa_Id = :Pessoa_Id AND I.Estornado = 0 AND (I.Tipo <> 'Cashback' OR CB.Ativo = 1) ";
        // Mes 0 means no month filter. MONTH compares the month number alone, so 3 selects March
        // whatever the year.
        if (Mes != 0) sql += "AND MONTH(I.DataHoraRegistro) = :Mes ";
        // Opcao 0 lists used and expired items too; any other value keeps only unused items that
        // are still valid, including those whose validity ends today.
        if (Opcao != 0) sql += "AND I.Utilizado = 'Não' AND I.DataValidade >= :Hoje ";
        // Sorted by time, then item, then ticket, because the balance is accumulated in reading
        // order. The ticket order also agrees with the one in ROW_NUMBER, so the row that carries
        // an item's value comes before its other rows.
        q.SetSQL(sql + "ORDER BY I.DataHoraRegistro, I.Id, VPP.Passagem_Id");
        q.ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
        // A parameter exists only if its condition was added to the text, so these two tests must
        // stay the same as the ones above.
        if (Mes != 0) q.ParamByName("Mes").SetAsInteger(Mes);
        if (Opcao != 0) q.ParamByName("Hoje").SetAsDate(platform::DateOf(platform::Now()));
        q.Open();
        // An empty statement is reported as an error, not as an empty table, and the message gets
        // the prefix of the catch below.
        if (q.Eof()) throw platform::Exception("Nenhum registro encontrado.");

        platform::MemTable cds;
        cds.AddFieldDef("Marcado", FieldType::Boolean);
        cds.AddFieldDef("Credito", FieldType::Currency);
        cds.AddFieldDef("Debito", FieldType::Currency);
        cds.AddFieldDef("Saldo", FieldType::Currency);
        cds.AddFieldDef("CarteiraDigital_Id", FieldType::Integer);
        cds.AddFieldDef("CarteiraDigitalItem_Id", FieldType::Integer);
        cds.AddFieldDef("Passagem_Id", FieldType::Integer);
        cds.AddFieldDef("Referencia_Id", FieldType::Integer);
        cds.AddFieldDef("Referencia_Tipo", FieldType::String, 15);
        cds.AddFieldDef("DataHoraRegistro", FieldType::DateTime);
        cds.AddFieldDef("Utilizado", FieldType::String, 15);
        cds.AddFieldDef("DataValidade", FieldType::DateTime);
        cds.CreateDataSet();
        Currency creditos, debitos, saldo;
        // Turns NULL into 0; an item that paid no ticket therefore shows Passagem_Id 0.
        auto inteiro = [&](const char* f) { return q.FieldByName(f).IsNull() ? 0 : q.FieldByName(f).AsInteger(); };
        for (; !q.Eof(); q.Next()) {
            const Currency valor = q.FieldByName("Valor").IsNull() ? Currency() : q.FieldByName("Valor").AsCurrency();
            // Guards each sum below. Take an unused item of 50.00, then a used one of 30.00 that
            // paid tickets 7 and 9. The first row gives credits 50.00 and balance 50.00; ticket 7
            // raises credits to 80.00 and debits to 30.00; ticket 9 has Ordem 2 and adds nothing.
            // The totals are 80.00, 30.00 and 50.00.
            const bool primeira = q.FieldByName("Ordem").AsInteger() == 1;
            const std::string utilizado = q.FieldByName("Utilizado").IsNull() ? std::string() : q.FieldByName("Utilizado").AsString();
            cds.Append();
            cds.FieldByName("Marcado").SetAsBoolean(false);
            cds.FieldByName("CarteiraDigital_Id").SetAsInteger(inteiro("CarteiraDigital_Id"));
            cds.FieldByName("CarteiraDigitalItem_Id").SetAsInteger(inteiro("Id"));
            cds.FieldByName("Passagem_Id").SetAsInteger(inteiro("Passagem_Id"));
            cds.FieldByName("Referencia_Id").SetAsInteger(inteiro("Referencia_Id"));
            cds.FieldByName("Referencia_Tipo").SetValue(q.FieldByName("Referencia_Tipo").Value());
            cds.FieldByName("DataHoraRegistro").SetValue(q.FieldByName("DataHoraRegistro").Value());
            cds.FieldByName("DataValidade").SetValue(q.FieldByName("DataValidade").Value());
            if (primeira) creditos += valor;
            // Any other value, including the empty text that stands for NULL, is handled as used
            // in the else branch.
            if (platform::SameText(utilizado, "Não")) {
                cds.FieldByName("Credito").SetAsCurrency(valor);
                cds.FieldByName("Debito").SetAsCurrency(Currency());
                // Only unused items move the balance. A used one adds the same amount to credits
                // and debits, so the balance stays equal to credits minus debits after each row.
                if (primeira) saldo += valor;
            } else {
                // Set for used items only; the rows of unused ones leave this column unfilled.
                cds.FieldByName("Utilizado").SetAsString(utilizado);
                // The value goes into both columns on each ticket's row, so adding up the rows
                // outside would count an item with several tickets more than once. The TOTAL row
                // is the one to use.
                cds.FieldByName("Credito").SetAsCurrency(valor);
                cds.FieldByName("Debito").SetAsCurrency(valor);
                if (primeira) debitos += valor;
            }
            // Taken after the sums, so the row includes its own item; further tickets of that item
            // repeat the same balance.
            cds.FieldByName("Saldo").SetAsCurrency(saldo);
            cds.Post();
        }
        // The closing row is told apart by "TOTAL" in Referencia_Tipo; ids and dates are not
        // filled in, so readers must not treat it as an item.
        cds.Append();
        cds.FieldByName("Marcado").SetAsBoolean(false);
        cds.FieldByName("Referencia_Tipo").SetAsString("TOTAL");
        cds.FieldByName("Credito").SetAsCurrency(creditos);
        cds.FieldByName("Debito").SetAsCurrency(debitos);
        cds.FieldByName("Saldo").SetAsCurrency(saldo);
        cds.Post();
        return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds)));
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao gerar o extrato da carteira digital: ") + e.what());
    }
}

bool TSMCarteiraDigital::ExisteCreditoDigitalMensalDisponivel(int32_t iPessoa_Id) {
    try {
        platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        // The monthly rule itself lives in the database function. A SELECT without FROM gives one
        // row, which is why the result is read without testing Eof.
        q.SetSQL("SELECT Func_CarteiraDigitalDisponivel(:iPessoa_Id) AS Disponivel; ");
        q.ParamByName("iPessoa_Id").SetAsInteger(iPessoa_Id);
        q.Open();
        // NULL and 0 both mean no credit available; any other number means there is one.
        return !q.FieldByName("Disponivel").IsNull() && q.FieldByName("Disponivel").AsInteger() != 0;
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Problemas ao verificar se existe crédito disponivel mensal: ") + e.what());
    }
}

// Adds one unused credit to the customer's wallet, first obtaining the wallet through the usual
// registration. Nothing is committed on `c` here: whether the credit stays is decided by the
// caller's transaction.
void TSMCarteiraDigital::CreditarDevolucao(platform::Connection& c, int32_t Pessoa_Id, int32_t Usuario_Id,
                                           int32_t Agencia_Id, int32_t Referencia_Id, const std::string& Tipo,
                                           Currency Valor, platform::TDateTime Validade) {
    // Person 0 is nobody: a credit there would be lost money.
    if (Pessoa_Id <= 0) throw platform::Exception("Cliente não informado para crédito na carteira digital.");
    int32_t carteira = 0;
    CadastrarCarteira(Pessoa_Id, Usuario_Id, carteira);
    // Zero can only mean blocked at this point, since an unknown person or a database failure has
    // already raised an exception. Stopping here keeps the credit from being inserted with wallet
    // id 0.
    if (carteira == 0)
        throw platform::Exception("A carteira digital do cliente está bloqueada: o crédito da devolução não foi gravado.");
    platform::Query q(&c);
    // The credit starts as 'Não', so it counts as unused at once. Tipo decides where it shows up:
    // a type other than 'Cashback' appears in CarregarCarteiraDigitalItens and in the statement
    // but not in the balance or in Creditos, which take released cashback only.
    q.SetSQL("INSERT INTO CarteiraDigitalItem (CarteiraDigital_Id, Usuario_Id, Seccionamento_Id, Referencia_Id, Tipo, "
             "Valor, Utilizado, DataHoraRegistro, DataValidade) VALUES (:Carteira, :Usuario, :Agencia, :Referencia, "
             ":Tipo, :Valor, 'Não', :Agora, :Validade)");
    q.ParamByName("Carteira").SetAsInteger(carteira);
    q.ParamByName("Usuario").SetAsInteger(Usuario_Id);
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.ParamByName("Referencia").SetAsInteger(Referencia_Id);
    q.ParamByName("Tipo").SetAsString(Tipo);
    q.ParamByName("Valor").SetAsCurrency(Valor);
    // The registration time is asked for the agency given, not taken from the server's clock; the
    // statement sorts and filters by month on this value.
    q.ParamByName("Agora").SetAsDateTime(dadosreferencia::DataHoraSeccionamento(c, Agencia_Id));
    q.ParamByName("Validade").SetAsDateTime(Validade);
    q.ExecSQL();
}
