// uSMCashBack: the cashback of tickets. See the header.
#include "payments/uSMCashBack.h"

#include <memory>
#include <string>

#include "base/KaNumbers.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "host/uDadosReferencia.h"

namespace cb_cashback {

using platform::Currency;

// A payment whose situation says it was cancelled.
bool PagamentoCancelado(platform::Connection& c, int32_t pagamento) {
    platform::Query q(&c);
    // One 'Cancelado' row anywhere in the payment's situations is enough: the query looks at no
    // date or order, so a later row of another kind does not undo it.
    q.SetSQL("SELECT 1 FROM VendaPagamentoSituacao WHERE VendaPagamento_Id = :Pagamento AND Situacao = 'Cancelado' "
             "LIMIT 1");
    q.ParamByName("Pagamento").SetAsInteger(pagamento);
    q.Open();
    return !q.Eof();
}

// Null becomes zero here. A SUM over no rows still returns one row, holding null, so the callers
// below can read the field without testing for Eof and take it as nothing given back or no
// balance.
Currency MoedaCb(const platform::Field& f) {
    // Amounts read as numbers become currency at four decimals.
    return f.IsNull() ? Currency() : RoundTo(f.AsCurrency(), -4);
}

// One give-back: a new unused credit for `Valor` in the spent credit's wallet, with its
// cashback origin, linked to the spent credit (and to the refund share that returned it,
// when one did); the spent credit is marked given back.
void Restituir(platform::Connection& c, platform::Query& item, Currency Valor, int32_t Reembolso_Id,
               int32_t Seccionamento_Id, int32_t Usuario_Id, platform::TDateTime agora) {
    // `item` must stand on a row chosen with kItensConsumidos, since its columns are read by name.
    // `Valor` is written as it comes: the callers have already capped it. The two inserts and the
    // update belong together, so they need the caller's transaction around them, and so do the row
    // locks the cap was worked out under.
    platform::Query q(&c);
    q.SetSQL("INSERT INTO CarteiraDigitalItem (CarteiraDigital_Id, Usuario_Id, Seccionamento_Id, Referencia_Id, Tipo, "
             "Valor, Utilizado, DataHoraRegistro, DataValidade, Observacao, CarteiraDigitalItem_Id_Estornado, "
             "VendaPagamentoReembolso_Id) VALUES (:Carteira, :Usuario, :Agencia, :Referencia, :Tipo, :Valor, 'Não', "
             ":Agora, :Validade, 'Cashback restituído', :Origem, :Reembolso)");
    q.ParamByName("Carteira").SetAsInteger(item.FieldByName("CarteiraDigital_Id").AsInteger());
    q.ParamByName("Usuario").SetAsInteger(Usuario_Id);
    q.ParamByName("Agencia").SetAsInteger(Seccionamento_Id);
    // Reference, type, expiry, rule, ticket and percentage are copied as raw values, so a null in
    // the spent credit stays null in the new one instead of turning into 0 or an empty text.
    q.ParamByName("Referencia").SetValue(item.FieldByName("Referencia_Id").Value());
    q.ParamByName("Tipo").SetValue(item.FieldByName("Tipo").Value());
    q.ParamByName("Valor").SetAsCurrency(Valor);
    q.ParamByName("Agora").SetAsDateTime(agora);
    // The give-back keeps the spent credit's expiry date and does not start a new period: a credit
    // whose date has already passed comes back expired, and the balance queries count it as such.
    q.ParamByName("Validade").SetValue(item.FieldByName("DataValidade").Value());
    // This link is what JaRestituido and JaRestituidoDoPagamento sum by. Without it the new credit
    // would not count against the spent one, and a repeated call would give the same value back
    // again.
    q.ParamByName("Origem").SetAsInteger(item.FieldByName("Id").AsInteger());
    // Zero stands for a give-back that comes from no refund share, as in a sale's reversal. It is
    // stored as null, so it matches no share when JaRestituido sums by that column.
    if (Reembolso_Id == 0) q.ParamByName("Reembolso").Clear(platform::FieldType::Integer);
    else q.ParamByName("Reembolso").SetAsInteger(Reembolso_Id);
    q.ExecSQL();
    // The new item's id has to be taken before the next insert on this connection, which may
    // replace it.
    const int32_t novo = int32_t(c.LastInsertId());
    // The cashback row carries the rule and ticket over to the new item and sets Ativo to 1. The
    // history query joins this table strictly, so an item without such a row would not be listed,
    // and the balance queries would count it as blocked.
    q.SetSQL("INSERT INTO CarteiraDigitalItemCashback (CarteiraDigitalItem_Id, Cashback_Id, Passagem_Id, Percentual, "
             "Ativo, Sistema, DataHoraRegistro) VALUES (:Item, :Cashback, :Passagem, :Percentual, 1, 'VRK', :Agora)");
    q.ParamByName("Item").SetAsInteger(novo);
    q.ParamByName("Cashback").SetValue(item.FieldByName("Cashback_Id").Value());
    q.ParamByName("Passagem").SetValue(item.FieldByName("Passagem_Id").Value());
    q.ParamByName("Percentual").SetValue(item.FieldByName("Percentual").Value());
    q.ParamByName("Agora").SetAsDateTime(agora);
    q.ExecSQL();
    // The flag takes the spent credit out of the history and balance queries, which ask for
    // Estornado = 0. It does not take it out of the reversals: they select flagged credits too, so
    // what is left of a partly returned credit can still come back later.
    if (item.FieldByName("Estornado").AsInteger() == 0) {
        q.SetSQL("UPDATE CarteiraDigitalItem SET Estornado = 1 WHERE Id = :Id ");
        q.ParamByName("Id").SetAsInteger(item.FieldByName("Id").AsInteger());
        q.ExecSQL();
    }
}

// What the give-backs already written took, by the spent credit or by the refund share.
// A locking read: a second give-back waiting on the credit's lock sees the first's rows.
Currency JaRestituido(platform::Connection& c, const char* coluna, int32_t Id) {
    platform::Query q(&c);
    // A column name cannot be bound as a parameter, so it is joined into the text. The callers
    // pass fixed names, and any new caller must do the same. Rows inserted earlier in the same
    // transaction are summed too, which the reversal loops depend on.
    q.SetSQL(std::string("SELECT SUM(Valor) FROM CarteiraDigitalItem WHERE ") + coluna + " = :Id LOCK IN SHARE MODE");
    q.ParamByName("Id").SetAsInteger(Id);
    q.Open();
    return MoedaCb(q.Fields(0));
}

// What the give-backs already written took from a wallet payment: those of every credit it
// spent, whichever path gave them (a refund of one of its tickets, or the sale's reversal).
Currency JaRestituidoDoPagamento(platform::Connection& c, int32_t Pagamento_Id) {
    platform::Query q(&c);
    // The path goes from the payment through the credits it used to the items that name them as
    // origin. It cannot go through the refund share, because a sale's reversal leaves that column
    // null.
    q.SetSQL("SELECT SUM(Dado.Valor) FROM CarteiraDigitalItemVendaPagamento AS Uso JOIN CarteiraDigitalItem AS Dado "
             "ON Dado.CarteiraDigitalItem_Id_Estornado = Uso.CarteiraDigitalItem_Id "
             "WHERE Uso.VendaPagamento_Id = :Pagamento LOCK IN SHARE MODE");
    q.ParamByName("Pagamento").SetAsInteger(Pagamento_Id);
    q.Open();
    return MoedaCb(q.Fields(0));
}

// The consumed cashback items behind a set of wallet payments (the FROM part picks them).
constexpr const char* kItensConsumidos =
    "SELECT Item.Id, Item.CarteiraDigital_Id, Item.Referencia_Id, Item.Tipo, Item.Valor, Item.DataValidade, "
    "Item.Estornado, Cashback.Cashback_Id, Cashback.Passagem_Id, Cashback.Percentual, ";

// This piece follows a FROM part that already has VendaPagamento in it, and it ends inside the
// WHERE clause, so the callers continue it with AND. In the same way kItensConsumidos ends in a
// comma and needs at least one more column after it. The strict join to the cashback row leaves
// out credits that have none.
constexpr const char* kJuncaoItens =
    "JOIN CarteiraDigitalItemVendaPagamento AS Uso ON Uso.VendaPagamento_Id = VendaPagamento.Id "
    "JOIN CarteiraDigitalItemCashback AS Cashback ON Cashback.CarteiraDigitalItem_Id = Uso.CarteiraDigitalItem_Id "
    "JOIN CarteiraDigitalItem AS Item ON Item.Id = Uso.CarteiraDigitalItem_Id "
    "WHERE VendaPagamento.Tipo = 'Carteira digital' AND Item.Tipo = 'Cashback' AND Item.Utilizado = 'Pagamento' ";

}  // namespace cb_cashback
using namespace cb_cashback;

// The parameter lists follow the order of each method's arguments. GerarCredito, GravarCredito and
// EstornarCashbackNaConexao are not published: they make no check of the principal, so the
// published methods must do it before calling them.
void TSMCashBack::Publish(platform::rpc::MethodTable<TSMCashBack>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    t.Publish("ConsultarCashBack", &TSMCashBack::ConsultarCashBack, {"pParam", Out("CashBack")}).Reads();
    t.Publish("GerarCreditoDigitalCashBack", &TSMCashBack::GerarCreditoDigitalCashBack, {"pParam"})
        .Writes(rule::Owner | rule::State,
                "the user and agency are the principal's and the ticket is the principal's agency's (its "
                "issuing agency or its sale's agencies; one recording none is refused); only a valid "
                "ticket earns it, once, at its rule's share of what was paid, and only into the wallet "
                "of the ticket's passenger or of a customer of a sale holding it");
    t.Publish("EstornarCashback", &TSMCashBack::EstornarCashback,
              {"AtivarTransacao", "pDevolucao_Id", "pSeccionamento_Id", "pUsuario_Id"})
        .Writes(rule::Owner | rule::State,
                "the user and agency are the principal's and the refund is the principal's agency's (one "
                "recording no agency is refused); under the spent credit's lock, a refund share gives "
                "back at most its value and a spent credit at most what it held, so a repeated call "
                "adds nothing");
    t.Publish("EstornarCreditoDigitalCashBack", &TSMCashBack::EstornarCreditoDigitalCashBack,
              {"cdsCashback", "AtivarTransacao", "pSeccionamento_Id", "pUsuario_Id"})
        .Writes(rule::Owner | rule::State,
                "the user and agency are the principal's and each sale is the principal's agency's (its "
                "agency or requesting agency; one recording neither is refused); under the sale's spent "
                "credits' lock, a payment gives back at most its value and a spent credit at most what "
                "it held, less what refunds already gave back, so a repeated call adds nothing");
    t.Publish("ConsultarHistoricoCashback", &TSMCashBack::ConsultarHistoricoCashback,
              {"pCarteiraDigital_Id", "pDataInicial", "pDataFinal", Out("pSaldoDisponivelAnterior"),
               Out("pSaldoBloqueadoAnterior")}).Reads();
    t.Publish("ConsultarSaldoCashback", &TSMCashBack::ConsultarSaldoCashback,
              {"pCarteiraDigital_Id", "pDataInicial", "pDataFinal", Out("pValorUtilizado"), Out("pValorVencido"),
               Out("pValorBloqueado"), Out("pValorDisponivel")}).Reads();
}


// The vehicle category is first turned into an id, the procedure is called with it, and its
// outcome is then read from Proc_ConsCashback on the same connection. The result is true only when
// a rule with a non-zero id applies to agencies; finding none is false, not an error.
bool TSMCashBack::ConsultarCashBack(TConsCashBak& pParam, TCashBack& CashBack) {
    // Cleared before anything can fail, so the caller does not read a rule left from an earlier
    // call when this one returns false or throws.
    CashBack = TCashBack();
    bool achou = false;
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::Transaction t(c);
        platform::Query q(&c);
        q.SetSQL("SELECT Id FROM TipoVeiculo WHERE CategoriaSAT = :Codigo ");
        q.ParamByName("Codigo").SetAsString(pParam.Categoria_Codigo);
        q.Open();
        // An unknown category stops the query with an error. Returning false instead would look
        // the same as a trip that simply has no cashback.
        if (q.Eof()) throw platform::Exception("Tipo de veículo ID não encontrado categoria SAT: " + pParam.Categoria_Codigo);
        const int32_t tipoVeiculo = q.Fields(0).AsInteger();
        q.SetSQL("CALL Proc_ConsCashback(   :DataVenda,   :DataViagem,   :Linha_Codigo,   :DataSaida,   :HoraSaida,   "
                 ":Horario_Sentido,   :Origem_Codigo,   :Destino_Codigo,   :Embarque_Codigo,   :Desembarque_Codigo,   "
                 ":Agencia_Codigo,   :TipoVeiculo_Id )");
        // The date and time parts are cut out here, so a sale made at 15:40 is looked up by its
        // day alone and the departure time goes without a date.
        q.ParamByName("DataVenda").SetAsDate(platform::DateOf(pParam.DataVenda));
        q.ParamByName("DataViagem").SetAsDate(platform::DateOf(pParam.DataViagem));
        q.ParamByName("Linha_Codigo").SetAsString(pParam.Linha_Codigo);
        q.ParamByName("DataSaida").SetAsDate(platform::DateOf(pParam.DataSaida));
        q.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(pParam.HoraSaida));
        q.ParamByName("Horario_Sentido").SetAsString(pParam.Horario_Sentido);
        q.ParamByName("Origem_Codigo").SetAsString(pParam.Origem_Codigo);
        q.ParamByName("Destino_Codigo").SetAsString(pParam.Destino_Codigo);
        q.ParamByName("Embarque_Codigo").SetAsString(pParam.Embarque_Codigo);
        q.ParamByName("Desembarque_Codigo").SetAsString(pParam.Desembarque_Codigo);
        q.ParamByName("Agencia_Codigo").SetAsString(pParam.Agencia_Codigo);
        q.ParamByName("TipoVeiculo_Id").SetAsInteger(tipoVeiculo);
        q.ExecSQL();
        q.SetSQL("SELECT * FROM Proc_ConsCashback");
        q.Open();
        // Only the first row is read, so when there are several, the order in which they come back
        // decides which rule is used.
        if (!q.Eof()) {
            const std::string emissor = q.FieldByName("Cashback_Emissor").AsString();
            // A rule found for any other issuer is passed over: CashBack stays empty and the
            // result is false, although the procedure returned a row.
            if (platform::SameText(emissor, "Agência") || platform::SameText(emissor, "Agência, internet e aplicativo")) {
                // These two readers accept a column that is missing as well as one that is null,
                // giving an empty text or 0. The issuer and the value are read with FieldByName
                // instead, outside this tolerance.
                auto texto = [&](const char* f) {
                    platform::Field* x = q.FindField(f);
                    return x && !x->IsNull() ? x->AsString() : std::string();
                };
                auto inteiro = [&](const char* f) {
                    platform::Field* x = q.FindField(f);
                    return x && !x->IsNull() ? x->AsInteger() : 0;
                };
                CashBack.Id = inteiro("CashBack_Id");
                CashBack.Descricao = texto("CashBack_Descricao");
                CashBack.Emissor = emissor;
                CashBack.Tipo = texto("CashBack_Tipo");
                CashBack.Valor = MoedaCb(q.FieldByName("CashBack_Valor"));
                CashBack.AplicarSobreDescontos = inteiro("CashBack_AplicarSobreDescontos") == 1;
                CashBack.Precedencia = inteiro("CashBack_Precedencia");
                // A row with a null or zero id fills the other fields but still counts as not
                // found, so callers must go by the result and not by whether CashBack has content.
                achou = CashBack.Id != 0;
            }
        }
        t.Commit();
    } catch (const std::exception& e) {
        // A lock conflict goes up unchanged, because the callers that repeat the work recognise it
        // by the exception itself. Wrapped in the message below, it would look like a final
        // failure. The other catch blocks that test for it do so for the same reason.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao consultar cash back: " + platform::MessageOf(e));
    }
    return achou;
}

// The entry for outside callers: user, agency and ticket are checked against the principal before
// anything is written. GerarCredito trusts its caller for all three.
bool TSMCashBack::GerarCreditoDigitalCashBack(TGerarCashback& pParam) {
    VerificarPrincipalUsuario(pParam.Usuario_Id);
    VerificarPrincipalSeccionamento(pParam.Seccionamento_Id);
    VerificarPassagemDoPrincipal(*ContextoDe(*this).ConexaoMysqlGravacao(), pParam.Passagem_Id);
    return GerarCredito(pParam);
}

bool TSMCashBack::GerarCredito(TGerarCashback& pParam) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    // In a sale's transaction the sale runs it again when it loses a lock conflict; alone it
    // runs again itself.
    if (!c.InTransaction())
        return platform::RetryOnLockConflict("Crédito de cashback", [&]() { return GravarCredito(c, pParam); });
    // Repeating just this part inside a sale's transaction would not do: a deadlock in MySQL rolls
    // back the whole transaction, so the sale's earlier writes would be gone while the credit was
    // written alone.
    return GravarCredito(c, pParam);
}

// The result lies between zero and what was paid, in whole cents when `Pago` is. "Percentual"
// takes a share of the amount paid and "Valor" is a fixed amount; case and outer spaces in the
// type do not matter.
Currency TSMCashBack::ValorCashback(const std::string& TipoRegra, Currency ValorRegra, Currency Pago) {
    // Nothing paid earns nothing, and this comes before the type is looked at, so an unknown type
    // raises no error for a free ticket.
    if (Pago <= Currency()) return Currency();
    Currency v;
    if (platform::SameText(platform::Trim(TipoRegra), "Percentual")) {
        // Pago x percentage / 100 to the cent, halves to the even cent, in integers: the
        // product of two four-decimal amounts is in units of 1e-8, so the percentage of it in
        // units of 1e-10, of which a cent is 1e8.
        const __int128 produto = __int128(Pago.Raw()) * __int128(ValorRegra.Raw());
        // For 123.45 at 5 percent the raw values are 1234500 and 50000, and their product is
        // 61725000000. Divided by a cent's 100000000 it gives 617 with 25000000 left over, less
        // than half, so the cashback is 6.17. The wide integer is needed because the product of
        // two 64-bit amounts may not fit in 64 bits.
        const __int128 centavo = 100000000;
        __int128 centavos = produto / centavo;
        const __int128 resto = produto % centavo;
        // An exact half goes to the even cent. At 5 percent, 1.50 gives 7 cents and a half, and
        // the odd 7 rises to 8; 0.50 gives 2 cents and a half, and the even 2 stays.
        if (resto * 2 > centavo || (resto * 2 == centavo && centavos % 2 != 0)) ++centavos;
        // Raw amounts count ten-thousandths, so each cent is 100 of them: 617 cents become 61700,
        // which is 6.17.
        v = Currency::FromRaw(int64_t(centavos * 100));
    } else if (platform::SameText(platform::Trim(TipoRegra), "Valor")) {
        v = RoundTo(ValorRegra, -2);
    } else {
        throw platform::Exception("Tipo de regra de cashback desconhecido: " + TipoRegra);
    }
    // A negative rule value ends as zero and takes nothing from the wallet.
    if (v < Currency()) return Currency();
    // The cap matters for fixed amounts and for percentages above 100: a rule of 10.00 on a ticket
    // paid at 7.50 gives 7.50.
    return v > Pago ? Pago : v;
}

// The steps run from the ticket to its earlier credit, the rule, the wallet and its owner, and
// then the two inserts. True does not mean that a credit was written: it is also returned when the
// ticket already had one or when the rule yields zero. Refusals come as exceptions.
bool TSMCashBack::GravarCredito(platform::Connection& c, TGerarCashback& pParam) {
    try {
        platform::Transaction t(c);
        platform::Query q(&c);
        // The ticket's row locked first: the credit is its own, taken once, so two clients
        // crediting one ticket meet here and the second finds the first's credit.
        q.SetSQL("SELECT SitBilh, Func_PassagemValorPago(Id) AS Pago FROM DaROD.MSGPA50 WHERE Id = :Passagem FOR UPDATE");
        q.ParamByName("Passagem").SetAsInteger(pParam.Passagem_Id);
        q.Open();
        if (q.Eof()) throw platform::Exception("Passagem não encontrada: " + std::to_string(pParam.Passagem_Id));
        // A null situation is read as empty, which is neither of the two accepted values, so such
        // a ticket is refused.
        const std::string situacao = q.FieldByName("SitBilh").IsNull() ? std::string() : q.FieldByName("SitBilh").AsString();
        if (situacao != "N" && situacao != "E")
            throw platform::Exception("A passagem " + std::to_string(pParam.Passagem_Id) +
                                      " não está válida (situação \"" + situacao + "\"): não gera cashback.");
        platform::escritas::Verificado(platform::rpc::rule::State);
        // A null amount paid counts as zero, which ends further down as no cashback and not as an
        // error.
        const Currency pago = q.FieldByName("Pago").IsNull() ? Currency() : q.FieldByName("Pago").AsCurrency();
        q.Close();

        // Credited once whatever the value: any cashback item of the ticket (its credit, the
        // remainder of a partly spent one, one given back by a refund) is its credit.
        q.SetSQL("SELECT 1 FROM CarteiraDigitalItemCashback WHERE Passagem_Id = :Passagem "
                 "UNION ALL SELECT 1 FROM CarteiraDigitalItem WHERE Referencia_Id = :Passagem AND Tipo = 'Cashback' "
                 "LIMIT 1");
        q.ParamByName("Passagem").SetAsInteger(pParam.Passagem_Id);
        q.Open();
        // On this path pParam.Valor and pParam.Percentual are left as the caller sent them,
        // because the rule is not read. They say nothing about the credit that already exists.
        if (!q.Eof()) {
            t.Commit();
            return true;
        }
        q.Close();

        q.SetSQL("SELECT Tipo, Valor FROM Cashback WHERE Id = :Cashback");
        q.ParamByName("Cashback").SetAsInteger(pParam.Cashback_Id);
        q.Open();
        if (q.Eof()) throw platform::Exception("Regra de cashback não encontrada: " + std::to_string(pParam.Cashback_Id));
        // A null type becomes an empty text, which ValorCashback rejects as unknown whenever
        // something was paid.
        const std::string tipoRegra = q.FieldByName("Tipo").IsNull() ? std::string() : q.FieldByName("Tipo").AsString();
        const Currency valorRegra = q.FieldByName("Valor").IsNull() ? Currency() : q.FieldByName("Valor").AsCurrency();
        q.Close();
        // The amount is the rule's on what was paid for the ticket, whatever the caller sent.
        pParam.Valor = ValorCashback(tipoRegra, valorRegra, pago);
        // The calculated value and percentage go back to the caller through pParam. Under a
        // fixed-amount rule the percentage is zero, and that is what the cashback row stores.
        pParam.Percentual = platform::SameText(platform::Trim(tipoRegra), "Percentual") ? valorRegra : Currency();
        // With nothing to credit it stops before the wallet is read, so a wrong wallet raises no
        // error here. No row is left behind either, so a later call for this ticket works the
        // value out again.
        if (pParam.Valor == Currency()) {
            t.Commit();
            return true;
        }

        // The wallet's row stays locked until the transaction ends, so its owner cannot change
        // between the check below and the insert. A wallet without a person gives 0.
        q.SetSQL("SELECT IFNULL(Pessoa_Id, 0) FROM CarteiraDigital WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pParam.CarteiraDigital_Id);
        q.Open();
        if (q.Eof()) throw platform::Exception("Carteira digital não encontrada: " + std::to_string(pParam.CarteiraDigital_Id));
        const int32_t dono = q.Fields(0).AsInteger();
        q.Close();
        // The ticket's cashback belongs to whom the ticket records: its passenger or the
        // customer of a sale it was sold in, never a wallet the caller picks.
        q.SetSQL("SELECT 1 FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Passagem "
                 "  AND (Passageiro_Id = :Pessoa OR Pessoa_Id = :Pessoa) "
                 "UNION ALL SELECT 1 FROM Venda JOIN (SELECT Venda_Id FROM VendaItem WHERE MSGPA50_Id = :Passagem "
                 "  UNION SELECT Venda_Id FROM VendaItemBPe WHERE MSGPA50_Id = :Passagem "
                 "  UNION SELECT Venda_Id FROM VendaItemECF WHERE MSGPA50_Id = :Passagem) AS Itens "
                 "  ON Itens.Venda_Id = Venda.Id WHERE Venda.Pessoa_Id_Cliente = :Pessoa LIMIT 1");
        q.ParamByName("Passagem").SetAsInteger(pParam.Passagem_Id);
        q.ParamByName("Pessoa").SetAsInteger(dono);
        q.Open();
        // The test for 0 stands apart from the query because a ticket or sale might itself record
        // person 0, and a wallet without an owner would then match it.
        if (dono == 0 || q.Eof())
            throw platform::Exception("A carteira digital " + std::to_string(pParam.CarteiraDigital_Id) +
                                      " não é do passageiro nem do comprador da passagem " +
                                      std::to_string(pParam.Passagem_Id) + ": o cashback vai para a carteira de um deles.");
        q.Close();

        q.SetSQL("INSERT INTO CarteiraDigitalItem (CarteiraDigital_Id, Usuario_Id, Seccionamento_Id, Referencia_Id, "
                 "Tipo, Valor, Utilizado, DataHoraRegistro, DataValidade, Observacao) VALUES (:Carteira, :Usuario, "
                 ":Agencia, :Referencia, 'Cashback', :Valor, :Utilizado, :Registro, :Validade, :Observacao)");
        q.ParamByName("Carteira").SetAsInteger(pParam.CarteiraDigital_Id);
        q.ParamByName("Usuario").SetAsInteger(pParam.Usuario_Id);
        q.ParamByName("Agencia").SetAsInteger(pParam.Seccionamento_Id);
        // The item's reference is the ticket's id. The second half of the earlier-credit query
        // looks for exactly this, so the ticket is found as credited even through an item that has
        // no cashback row.
        q.ParamByName("Referencia").SetAsInteger(pParam.Passagem_Id);
        q.ParamByName("Valor").SetAsCurrency(pParam.Valor);
        // The caller decides the state the credit starts in. The balance queries count it as
        // unspent only when this text is 'Não'; any other value puts it among the used ones.
        q.ParamByName("Utilizado").SetAsString(pParam.Utilizado);
        q.ParamByName("Registro").SetAsDateTime(pParam.DataOperacao);
        q.ParamByName("Validade").SetAsDateTime(pParam.DataValidade);
        q.ParamByName("Observacao").SetAsString(pParam.Observacao);
        q.ExecSQL();
        const int32_t item = int32_t(c.LastInsertId());
        q.SetSQL("INSERT INTO CarteiraDigitalItemCashback (CarteiraDigitalItem_Id, Cashback_Id, Passagem_Id, "
                 "Percentual, Ativo, Sistema, DataHoraRegistro) VALUES (:Item, :Cashback, :Passagem, :Percentual, "
                 ":Ativo, 'VRK', :Agora)");
        q.ParamByName("Item").SetAsInteger(item);
        q.ParamByName("Cashback").SetAsInteger(pParam.Cashback_Id);
        q.ParamByName("Passagem").SetAsInteger(pParam.Passagem_Id);
        q.ParamByName("Percentual").SetAsCurrency(pParam.Percentual);
        // An inactive credit is stored with its full value but shows up as blocked, not available,
        // in the balances until Ativo becomes 1.
        q.ParamByName("Ativo").SetAsInteger(pParam.Ativo ? 1 : 0);
        // The cashback row is dated by the agency's date and time from dadosreferencia, while the
        // item above carries the caller's DataOperacao, so the two dates may differ.
        q.ParamByName("Agora").SetAsDateTime(dadosreferencia::DataHoraSeccionamento(c, pParam.Seccionamento_Id));
        q.ExecSQL();
        t.Commit();
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao gerar crédito digital no cash back: " + platform::MessageOf(e));
    }
    return true;
}

// The principal is checked once, before the work that may be repeated. AtivarTransacao makes a
// difference only when a transaction is already open; otherwise one is opened whatever its value.
void TSMCashBack::EstornarCashback(bool AtivarTransacao, int32_t pDevolucao_Id, int32_t pSeccionamento_Id,
                                   int32_t pUsuario_Id) {
    VerificarPrincipalUsuario(pUsuario_Id);
    VerificarPrincipalSeccionamento(pSeccionamento_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    VerificarDevolucaoDoPrincipal(c, pDevolucao_Id);
    auto estornar = [&](platform::Connection& cx) {
        EstornarCashbackNaConexao(cx, pDevolucao_Id, pSeccionamento_Id, pUsuario_Id);
    };
    if (c.InTransaction()) {
        // Joined to the caller's transaction, the give-backs are not committed here: they stand or
        // fall with the rest of the caller's work.
        if (!AtivarTransacao) {
            estornar(c);
            return;
        }
        platform::Transaction t(c);
        estornar(c);
        t.Commit();
    } else {
        // With no transaction to join, the credits' locks must still hold until the
        // give-backs are written: it opens its own either way.
        platform::RetryTransaction(c, "Estorno de cashback", estornar);
    }
}

// Expects an open transaction, since the locks taken by the first query must last until the last
// insert, and expects the caller to have checked the refund and the agency.
void TSMCashBack::EstornarCashbackNaConexao(platform::Connection& c, int32_t pDevolucao_Id, int32_t pSeccionamento_Id,
                                            int32_t pUsuario_Id) {
    // The spent credits locked before anything is summed: a refund confirmed twice, or two
    // terminals giving back one refund at once, meet on them and the later one finds the
    // give-backs already written.
    platform::Query itens(&c);
    // There is one row for each pair of refund share and spent credit, so a credit can come up
    // under several shares. The fixed order makes two calls for one refund go through the rows
    // alike, and the share's own value arrives as ValorCredito, apart from the credit's Valor.
    itens.SetSQL(std::string(kItensConsumidos) +
                 "Reembolso.Id AS Reembolso_Id, Reembolso.Valor AS ValorCredito FROM VendaPagamentoReembolso AS Reembolso "
                 "JOIN VendaPagamento ON VendaPagamento.Id = Reembolso.VendaPagamento_Id " +
                 kJuncaoItens + "AND Reembolso.DevolucaoPassagem_Id = :Devolucao ORDER BY Reembolso.Id, Item.Id FOR UPDATE");
    itens.ParamByName("Devolucao").SetAsInteger(pDevolucao_Id);
    itens.Open();
    // Each give-back below is what is left of its refund share and of its credit, read
    // under these locks: that bound is the check a repeated call meets.
    platform::escritas::Verificado(platform::rpc::rule::State);
    // A refund whose payments used no cashback ends here without error, before the agency's time
    // is read.
    if (itens.Eof()) return;
    try {
        const platform::TDateTime agora =
            dadosreferencia::DataHoraSeccionamento(c, pSeccionamento_Id);
        for (itens.First(); !itens.Eof(); itens.Next()) {
            // A refund share gives back at most its value over all the credits its payment
            // spent, and a credit never gets back more than it held, whatever refunds of
            // its payment come: each is what is left of both.
            const int32_t reembolso = itens.FieldByName("Reembolso_Id").AsInteger();
            // Both sums are read again for each row because Restituir has just added to them. With
            // a share of 30.00 over credits of 20.00 and 25.00, the first row gives 20.00; the
            // second finds 10.00 left of the share and gives 10.00. A repeat finds 0.00 left and
            // gives nothing.
            const Currency doReembolso =
                MoedaCb(itens.FieldByName("ValorCredito")) - JaRestituido(c, "VendaPagamentoReembolso_Id", reembolso);
            const Currency doCredito = MoedaCb(itens.FieldByName("Valor")) -
                                       JaRestituido(c, "CarteiraDigitalItem_Id_Estornado", itens.FieldByName("Id").AsInteger());
            const Currency valor = doReembolso < doCredito ? doReembolso : doCredito;
            // Skips what is used up, and also a negative remainder, so no zero or negative credit
            // is written.
            if (valor <= Currency()) continue;
            Restituir(c, itens, valor, reembolso, pSeccionamento_Id, pUsuario_Id, agora);
        }
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao clonar crédito digital de cashback: " + platform::MessageOf(e));
    }
}

// Of the packet only the Venda_Id column is read. Each row's sale is handled on its own; when this
// method opens the transactions itself, a failure at the third sale leaves the first two
// committed.
void TSMCashBack::EstornarCreditoDigitalCashBack(const Variant& cdsCashback, bool AtivarTransacao,
                                                 int32_t pSeccionamento_Id, int32_t pUsuario_Id) {
    VerificarPrincipalUsuario(pUsuario_Id);
    VerificarPrincipalSeccionamento(pSeccionamento_Id);
    auto dados = platform::DataPacket::FromVariant(cdsCashback);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    const int campo = dados->FieldIndex("Venda_Id");
    // A packet without the column is treated as having nothing to reverse: the method returns
    // quietly, with no error.
    if (campo < 0) return;
    for (size_t i = 0; i < dados->RowCount(); ++i) {
        const platform::Variant v = dados->Value(i, size_t(campo));
        // An empty cell is skipped and the remaining rows still count. A sale listed twice does no
        // harm, as its second pass finds its give-backs already summed.
        if (v.IsEmpty()) continue;
        const int32_t venda = int32_t(v.AsInteger());
        // A sale's wallet payments go back to the wallet only at the sale's own agency.
        VerificarVendaDoPrincipal(c, venda);
        auto estornar = [&]() {
            std::unique_ptr<platform::Transaction> t;
            if (AtivarTransacao) t = std::make_unique<platform::Transaction>(c);
            // Locked: two reversals of one sale at once credit it once.
            platform::Query itens(&c);
            // The locks are taken in payment and credit order, and the payment's own value arrives
            // as ValorCredito. The sale's tickets are looked at only after this.
            itens.SetSQL(std::string(kItensConsumidos) +
                         "VendaPagamento.Id AS Pagamento_Id, VendaPagamento.Valor AS ValorCredito FROM VendaPagamento " +
                         kJuncaoItens + "AND VendaPagamento.Venda_Id = :Venda ORDER BY VendaPagamento.Id, Item.Id "
                                        "FOR UPDATE");
            itens.ParamByName("Venda").SetAsInteger(venda);
            itens.Open();
            // Each give-back below is what is left of its payment and of its credit, read
            // under these locks: that bound is the check a repeated call meets.
            platform::escritas::Verificado(platform::rpc::rule::State);
            // A spent credit comes back only when what it paid is undone: the sale holds no
            // standing ticket (each was cancelled or refunded) or the payment was cancelled.
            // A standing sale's wallet payment is still the company's.
            platform::Query vigente(&c);
            // A null situation is turned into an empty text so that it counts as standing; NOT IN
            // on a null would be null and the ticket would drop out of the test. A sale with no
            // ticket in the three tables counts as not standing.
            vigente.SetSQL("SELECT EXISTS (SELECT 1 FROM (SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = :Venda "
                           "UNION SELECT MSGPA50_Id FROM VendaItemBPe WHERE Venda_Id = :Venda UNION SELECT MSGPA50_Id "
                           "FROM VendaItemECF WHERE Venda_Id = :Venda) I JOIN DaROD.MSGPA50 P ON P.Id = I.MSGPA50_Id "
                           "WHERE IFNULL(P.SitBilh, '') NOT IN ('C', 'D'))");
            vigente.ParamByName("Venda").SetAsInteger(venda);
            vigente.Open();
            const bool vendaVigente = vigente.Fields(0).AsInteger() != 0;
            const platform::TDateTime agora =
                dadosreferencia::DataHoraSeccionamento(*ContextoDe(*this).ConexaoMysqlGravacao(), pSeccionamento_Id);
            // A payment gives back at most its value over all the credits it spent, and a
            // credit at most what it held, less what refunds of the sale's tickets already
            // gave back of either.
            for (itens.First(); !itens.Eof(); itens.Next()) {
                const int32_t pagamento = itens.FieldByName("Pagamento_Id").AsInteger();
                // The test is made for each payment. If a sale still has a standing ticket and two
                // wallet payments, of which only the first was cancelled, the first passes and the
                // second throws before the commit is reached.
                if (vendaVigente && !PagamentoCancelado(c, pagamento))
                    throw platform::Exception("A venda " + std::to_string(venda) +
                                              " tem passagens válidas e o pagamento " + std::to_string(pagamento) +
                                              " não foi cancelado: o crédito da carteira só volta quando a venda ou o "
                                              "pagamento é desfeito.");
                // Take a payment of 50.00 that used credits of 30.00 and 40.00, where a refund
                // already gave back 10.00 of the first. The first row has 40.00 left of the
                // payment and 20.00 of the credit, so it gives 20.00. The second has 20.00 and
                // 40.00 left and gives 20.00, which brings the total to 50.00.
                const Currency doPagamento = MoedaCb(itens.FieldByName("ValorCredito")) -
                                             JaRestituidoDoPagamento(c, itens.FieldByName("Pagamento_Id").AsInteger());
                const Currency doCredito =
                    MoedaCb(itens.FieldByName("Valor")) -
                    JaRestituido(c, "CarteiraDigitalItem_Id_Estornado", itens.FieldByName("Id").AsInteger());
                const Currency valor = doPagamento < doCredito ? doPagamento : doCredito;
                if (valor <= Currency()) continue;
                // No refund share is behind this give-back, hence the 0.
                Restituir(c, itens, valor, 0, pSeccionamento_Id, pUsuario_Id, agora);
            }
            if (t) t->Commit();
        };
        try {
            // It repeats the work only when the transaction is its own. Inside another one the
            // conflict goes up to whoever opened it, as only that caller can run the whole again.
            if (AtivarTransacao && !c.InTransaction()) platform::RetryOnLockConflict("Estorno de cashback", estornar);
            else estornar();
        } catch (const std::exception& e) {
            if (platform::IsLockConflict(e)) throw;
            throw platform::Exception("Erro ao clonar crédito digital de cashback: " + platform::MessageOf(e));
        }
    }
}

// Returns the movements of the period and, through the two output amounts, what the wallet held
// from before it. Both queries use the read connection and leave out spent credits that were given
// back.
platform::Variant TSMCashBack::ConsultarHistoricoCashback(int32_t pCarteiraDigital_Id, TDateTime pDataInicial,
                                                          TDateTime pDataFinal, Currency& pSaldoDisponivelAnterior,
                                                          Currency& pSaldoBloqueadoAnterior) {
    try {
        platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
        // The opening balances are seen from today: of the items registered before the first day,
        // they add those still unspent and not expired now. An item spent since then is absent
        // even if it was available on that day.
        q.SetSQL("SELECT "
                 "  SUM(IF(Item.Utilizado = 'Não' AND IFNULL(Cashback.Ativo, 0) = 1, Item.Valor, 0)) AS Disponivel, "
                 "  SUM(IF(Item.Utilizado = 'Não' AND IFNULL(Cashback.Ativo, 0) <> 1, Item.Valor, 0)) AS Bloqueado "
                 "FROM CarteiraDigitalItem AS Item "
                 "LEFT JOIN CarteiraDigitalItemCashback AS Cashback ON Cashback.CarteiraDigitalItem_Id = Item.Id "
                 "WHERE Item.CarteiraDigital_Id = :Carteira AND Item.Tipo = 'Cashback' AND Item.Estornado = 0 "
                 "  AND Item.DataValidade >= CURDATE() AND Item.DataHoraRegistro < :Inicio");
        q.ParamByName("Carteira").SetAsInteger(pCarteiraDigital_Id);
        // This bound excludes the first day and the movements below include it, so an item
        // registered on that day is listed there and not summed here as well.
        q.ParamByName("Inicio").SetAsDate(platform::DateOf(pDataInicial));
        q.Open();
        pSaldoDisponivelAnterior = MoedaCb(q.FieldByName("Disponivel"));
        pSaldoBloqueadoAnterior = MoedaCb(q.FieldByName("Bloqueado"));

        platform::Query h(ContextoDe(*this).ConexaoMysqlLeitura());
        // Anything other than an unspent, unexpired item is a debit. An unspent 10.00 that expired
        // yesterday shows 'Débito', a balance of -10.00 and 10.00 as expired; a spent 10.00 shows
        // the same debit with 0 as expired. The strict joins and the seat and situation conditions
        // leave out items that the balance methods still count, so the listed lines need not add
        // up to those balances.
        h.SetSQL(
            "SELECT Cashback.Passagem_Id, "
            "  IF(Item.Utilizado = 'Não' AND Item.DataValidade >= CURDATE(), 'Crédito', 'Débito') AS TipoMovimento, "
            "  Item.Valor, "
            "  IF(Item.Utilizado = 'Não' AND Item.DataValidade >= CURDATE(), Item.Valor, -Item.Valor) AS Saldo, "
            "  IF(Item.Utilizado = 'Não' AND Item.DataValidade < CURDATE(), Item.Valor, 0) AS ValorVencido, "
            "  Item.DataValidade, Item.DataHoraRegistro, "
            "  IF(Item.Utilizado = 'Não', 'Não', 'Sim') AS Utilizado, "
            "  IF(Cashback.Ativo = 1, 'Sim', 'Não') AS Disponivel, "
            "  IF(Item.DataValidade < CURDATE(), 'Sim', 'Não') AS Vencido, "
            "  Item.Referencia_Id AS Venda_Id_Entrada, "
            "  IFNULL((SELECT Uso.VendaPagamento_Id FROM CarteiraDigitalItemVendaPagamento AS Uso "
            "          WHERE Uso.CarteiraDigitalItem_Id = Item.Id ORDER BY Uso.Id DESC LIMIT 1), 0) AS Venda_Id_Saida, "
            "  Item.Observacao, "
            "  CONCAT(Regra.Id, ' - ', Regra.Descricao) AS Descricao_Cashback, "
            "  CONCAT(Agencia.Codigo, ' - ', Agencia.Nome) AS Seccionamento_Origem "
            "FROM CarteiraDigitalItem AS Item "
            "JOIN CarteiraDigital AS Carteira ON Carteira.Id = Item.CarteiraDigital_Id "
            "JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Carteira.Pessoa_Id "
            "JOIN CarteiraDigitalItemCashback AS Cashback ON Cashback.CarteiraDigitalItem_Id = Item.Id "
            "JOIN Cashback AS Regra ON Regra.Id = Cashback.Cashback_Id "
            "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Cashback.Passagem_Id "
            "LEFT JOIN Seccionamento AS Agencia ON Agencia.Id = Item.Seccionamento_Id "
            "WHERE Item.CarteiraDigital_Id = :Carteira AND Item.Tipo = 'Cashback' AND Item.Estornado = 0 "
            "  AND Passagem.SitBilh IN ('E', 'N', 'D') AND CAST(IFNULL(NULLIF(TRIM(Passagem.Poltrona), ''), '0') AS "
            "UNSIGNED) > 0 "
            "  AND DATE(Item.DataHoraRegistro) BETWEEN :Inicio AND :Fim");
        h.ParamByName("Carteira").SetAsInteger(pCarteiraDigital_Id);
        h.ParamByName("Inicio").SetAsDate(platform::DateOf(pDataInicial));
        // The last day is included in full, because the query compares the date part of the
        // registration time.
        h.ParamByName("Fim").SetAsDate(platform::DateOf(pDataFinal));
        return ContextoDe(*this).ResultOleVariantQuery(h);
    } catch (const std::exception& e) {
        throw platform::Exception("Ocorreu um erro ao retornar histórico de cashback: " + platform::MessageOf(e));
    }
}

// Each item with a known state and expiry falls into one of four sums. A spent one counts as used
// whatever its expiry; an unspent one is expired if its date has passed, and otherwise available
// or blocked according to Ativo. Items without a cashback row count as blocked while still valid.
// Errors go up as they are, without an added message.
void TSMCashBack::ConsultarSaldoCashback(int32_t pCarteiraDigital_Id, TDateTime pDataInicial, TDateTime pDataFinal,
                                         Currency& pValorUtilizado, Currency& pValorVencido, Currency& pValorBloqueado,
                                         Currency& pValorDisponivel) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // Joining just the cashback row with the lowest id keeps an item to a single line. With a
    // plain join, an item of 10.00 having two such rows would add 20.00.
    q.SetSQL("SELECT "
             "  SUM(IF(Item.Utilizado = 'Não' AND Item.DataValidade >= CURDATE() AND IFNULL(Cashback.Ativo, 0) = 1, "
             "         Item.Valor, 0)) AS Disponivel, "
             "  SUM(IF(Item.Utilizado = 'Não' AND Item.DataValidade >= CURDATE() AND IFNULL(Cashback.Ativo, 0) <> 1, "
             "         Item.Valor, 0)) AS Bloqueado, "
             "  SUM(IF(Item.Utilizado = 'Não' AND Item.DataValidade < CURDATE(), Item.Valor, 0)) AS Vencido, "
             "  SUM(IF(Item.Utilizado <> 'Não', Item.Valor, 0)) AS Utilizado "
             "FROM CarteiraDigitalItem AS Item "
             "LEFT JOIN CarteiraDigitalItemCashback AS Cashback ON Cashback.Id = (SELECT MIN(X.Id) FROM "
             "  CarteiraDigitalItemCashback AS X WHERE X.CarteiraDigitalItem_Id = Item.Id) "
             "WHERE Item.CarteiraDigital_Id = :Carteira AND Item.Tipo = 'Cashback' AND Item.Estornado = 0 "
             "  AND DATE(Item.DataHoraRegistro) BETWEEN :Inicio AND :Fim");
    q.ParamByName("Carteira").SetAsInteger(pCarteiraDigital_Id);
    q.ParamByName("Inicio").SetAsDate(platform::DateOf(pDataInicial));
    q.ParamByName("Fim").SetAsDate(platform::DateOf(pDataFinal));
    q.Open();
    // A wallet with no items in the period gives null sums, which come out as zero in all four
    // amounts.
    pValorDisponivel = MoedaCb(q.FieldByName("Disponivel"));
    pValorBloqueado = MoedaCb(q.FieldByName("Bloqueado"));
    pValorVencido = MoedaCb(q.FieldByName("Vencido"));
    pValorUtilizado = MoedaCb(q.FieldByName("Utilizado"));
}
