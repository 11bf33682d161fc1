// uServicoFechamento: how a recorded sale is closed (TServicoFechamento,
// settlement/uServicoFechamento.h, which says what each method does, its connection and
// its transactions) and its publication on the sales module.
#include <string>

#include "base/KaUtils.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/settlement/uServicoFechamento.h"
#include "sales/uRegrasEscrita.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"

namespace {

using vendaslog::Debug;

// Used for log lines and error messages only; the amounts themselves are compared as Currency,
// never as this text.
std::string Valor(platform::Currency v) { return platform::FormatCurr("#,##0.00", v); }

// COUNT(*) gives one row even when nothing matches, so the field is read without an IsEmpty test.
// A sale with no BP-e items and an id that does not exist both give 0, and callers take 0 as "no
// payment test needed".
int32_t ItensBPe(platform::Connection* c, int32_t venda) {
    platform::Query q(c);
    q.SetSQL("SELECT COUNT(*) FROM VendaItemBPe WHERE Venda_Id = :Venda");
    q.ParamByName("Venda").SetAsInteger(venda);
    q.Open();
    return q.Fields(0).AsInteger();
}

// COALESCE turns the NULL sum of a sale without payments into zero, so "no payments" and "payments
// adding up to zero" look the same here; callers ask only whether the sum is above zero. The
// payment type is not read: the methods that must tell a link payment apart use SomaSemLink
// instead.
platform::Currency SomaPagamentos(platform::Connection* c, int32_t venda) {
    platform::Query q(c);
    q.SetSQL("SELECT COALESCE(SUM(Valor), 0) FROM VendaPagamento WHERE Venda_Id = :Venda");
    q.ParamByName("Venda").SetAsInteger(venda);
    q.Open();
    return q.Fields(0).AsCurrency();
}

// The link payment's type is stored in more than one spelling; a link payment is not paid
// until the payment service says so, so it must never pass for cash.
bool PagamentoPorLink(const std::string& tipo) {
    // Trimmed and lowercased so that " Pagamento por Link" also matches. The SQL of
    // ValidarVendaPagamento makes the same test with LOWER(TRIM(...)); a change to one needs the
    // same change in the other.
    return platform::LowerCase(platform::Trim(tipo)) == "pagamento por link";
}

// Walks the sale's payments in order: false when one is a link payment, else their sum.
bool SomaSemLink(platform::Connection* c, int32_t venda, platform::Currency& soma, bool& algum) {
    platform::Query q(c);
    q.SetSQL("SELECT Tipo, Valor FROM VendaPagamento WHERE Venda_Id = :Venda ORDER BY Id");
    q.ParamByName("Venda").SetAsInteger(venda);
    q.Open();
    soma = platform::Currency();
    // Set before the loop, so it is already right when the first payment is by link and the
    // function leaves early.
    algum = !q.IsEmpty();
    for (; !q.Eof(); q.Next()) {
        // On this early return soma holds only what came before the link payment: with cash 50,
        // link 30 and cash 20 it stays at 50. Callers must test the result before they use soma.
        if (PagamentoPorLink(q.FieldByName("Tipo").AsString())) return false;
        soma = soma + q.FieldByName("Valor").AsCurrency();
    }
    // A sale without payments also ends here, as true with a zero sum. Only algum tells it from a
    // paid sale, so callers have to look at both.
    return true;
}

}  // namespace

// The method names and parameter lists given here are what remote callers bind to, so renaming or
// reordering one changes the published interface. Writers declare the rule their body checks
// before it writes; the others are declared as reads. Out marks a parameter that the method fills
// for the caller.
void TServicoFechamento::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    constexpr const char* kRegraAgenciaVenda =
        "the agency named is the principal's and the sale is that agency's (or was "
        "asked by it)";
    using platform::rpc::Out;
    // Published methods run on the service object that TSMVendas::Fechamento builds, not on
    // TSMVendas itself.
    auto t = table.Service<&TSMVendas::Fechamento>();
    t.Publish("ConfirmarVendaSeccionamento", &TServicoFechamento::ConfirmarVendaSeccionamento, {"pVenda_Id", "pAgencia_Id"})
        .Writes(rule::Owner, kRegraAgenciaVenda);
    t.Publish("ConfirmarVendaSeccionamentoValor", &TServicoFechamento::ConfirmarVendaSeccionamentoValor,
              {"pVenda_Id", "pAgencia_Id", "pValor"})
        .Writes(rule::Owner, kRegraAgenciaVenda);
    t.Publish("ConfirmarVenda_Id", &TServicoFechamento::ConfirmarVenda_Id, {"pVenda_Id"})
        .Writes(rule::Owner, regrasvendas::kVendaDaAgencia);
    t.Publish("ConfirmarVenda_Id_Valor", &TServicoFechamento::ConfirmarVenda_Id_Valor, {"pVenda_Id", "vValor"})
        .Writes(rule::Owner, regrasvendas::kVendaDaAgencia);
    // The only method here that declares State as well as Owner: its body has to report both as
    // checked before the update, the ownership first and then the payment of a sale of tickets.
    t.Publish("FinalizarVenda", &TServicoFechamento::FinalizarVenda, {"Venda_Id"})
        .Writes(rule::Owner | rule::State,
                "the sale is the principal's agency's (or was asked by it) and, when it holds "
                "tickets, has a payment recorded");
    t.Publish("VendaConfirmada", &TServicoFechamento::VendaConfirmada, {"iVenda_Id"}).Reads();
    t.Publish("ExisteVendaConfirmada", &TServicoFechamento::ExisteVendaConfirmada, {"pVenda_Id", Out("pPassagens")}).Reads();
    t.Publish("VendaConfirmadaPlanoAcerto", &TServicoFechamento::VendaConfirmadaPlanoAcerto,
              {"pVenda_Id", "pSeccionamento_Id", "pValorVenda"}).Reads();
    t.Publish("VendaConfirmadaPlanoAcertoNEW", &TServicoFechamento::VendaConfirmadaPlanoAcertoNEW,
              {"pVenda_Id", "pSeccionamento_Id", "pValorVenda", Out("pDados")}).Reads();
    t.Publish("ALPTelevendaConfirmadaPlanoAcerto", &TServicoFechamento::ALPTelevendaConfirmadaPlanoAcerto,
              {"pALP_Id", "pSeccionamento_Id", "pValorVenda", Out("pDados")}).Reads();
    t.Publish("Venda_Id", &TServicoFechamento::Venda_Id, {"pEmpresa", "pSerie", "pModelo", "pBilhete"}).Reads();
    t.Publish("ValidarVendaPagamento", &TServicoFechamento::ValidarVendaPagamento, {"pVenda_Id"}).Reads();
}

// The clock lambda captures this module, so the returned service must not outlive it. The
// connection is held by reference, under the same condition.
TServicoFechamento TSMVendas::Fechamento() {
    return TServicoFechamento(*vendasconexoes::Gravacao(),
                              [this](int32_t Agencia) { return ApoioGravacao().DataHoraSeccionamento(Agencia); });
}

// comDatas alone chooses the branch; without it the agency is not read, which is why some callers
// pass 0. The update does not look at the current state: confirming a sale again leaves Confirmada
// at 1 but, with dates, stamps it anew.
void TServicoFechamento::Confirmar(int32_t venda, int32_t agencia, bool comDatas) {
    platform::Query q(&gravacao_);
    if (comDatas) {
        // The clock is read once, so the dates and the time belong to the same moment. Two reads
        // around midnight could join one day's date to the next day's time.
        const platform::TDateTime agora = dataHoraAgencia_(agencia);
        q.SetSQL("UPDATE Venda SET Confirmada = 1, DataOperacao = :Data, DataRegistro = :Data, "
                 "HoraRegistro = :Hora WHERE Id = :Venda");
        // One binding fills both places where :Data stands in the statement, DataOperacao and
        // DataRegistro.
        q.ParamByName("Data").SetAsDate(agora);
        q.ParamByName("Hora").SetAsTime(agora);
    } else {
        q.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Venda");
    }
    q.ParamByName("Venda").SetAsInteger(venda);
    q.ExecSQL();
}

// Only Confirmar is repeated, so a round with dates reads the agency's clock again. The calling
// method's own tests ran once, before the first round.
void TServicoFechamento::ConfirmarComRodadas(int32_t venda, int32_t agencia, bool comDatas) {
    // The update commits alone: run again after a lost lock, unless a caller's
    // transaction holds it (that caller's retry runs it again).
    if (gravacao_.InTransaction())
        Confirmar(venda, agencia, comDatas);
    else
        platform::RetryOnLockConflict("Confirmação de venda", [&] { Confirmar(venda, agencia, comDatas); });
}

void TServicoFechamento::ConfirmarRegistrando(int32_t venda, int32_t agencia, bool comDatas) {
    try {
        ConfirmarComRodadas(venda, agencia, comDatas);
        Debug("UPDATE realizado: Venda confirmada " + std::to_string(venda));
    } catch (const std::exception& e) {
        Debug("Problemas ao confirmar venda n° " + std::to_string(venda) + " Erro: " + e.what());
        // A lock conflict goes up as it came, because an outer retry recognises it with
        // IsLockConflict. Wrapped in the general exception below, it would look like a final
        // failure and the caller's round would not run again.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao confirmar venda n° " + std::to_string(venda) + " Erro: " + e.what());
    }
}

// Both ownership checks come before any read or write of the sale. Since the method returns
// nothing, a caller that needs to know whether the sale was really closed has to ask afterwards,
// for example with VendaConfirmada.
void TServicoFechamento::ConfirmarVendaSeccionamento(int32_t pVenda_Id, int32_t pAgencia_Id) {
    VerificarPrincipalSeccionamento(pAgencia_Id);
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    Debug("ConfirmarVenda_Id Venda: " + std::to_string(pVenda_Id));
    const int32_t itens = ItensBPe(&gravacao_, pVenda_Id);
    Debug("Quantidade de passagens no VendaItemBPe " + std::to_string(itens));
    if (itens > 0) {
        const Currency soma = SomaPagamentos(&gravacao_, pVenda_Id);
        Debug("SUM(Valor) VendaPagamento da venda N° " + std::to_string(pVenda_Id) + " Valor: " +
              platform::CurrToStr(soma));
        // With two tickets and no payment the sum is 0, so the method returns here and the Venda
        // row is untouched. A sale without BP-e items never reaches this test and goes straight to
        // the update.
        if (!(soma > Currency())) return;
    }
    ConfirmarRegistrando(pVenda_Id, pAgencia_Id, true);
}

bool TServicoFechamento::ConfirmarVendaSeccionamentoValor(int32_t pVenda_Id, int32_t pAgencia_Id, Currency pValor) {
    VerificarPrincipalSeccionamento(pAgencia_Id);
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    Debug("Function -> ConfirmarVendaSeccionamentoValor: " + std::to_string(pVenda_Id) +
          " Seccionamento Id: " + std::to_string(pAgencia_Id) + " Valor R$: " + Valor(pValor));
    // pValor counts only for a sale with BP-e items; for other sales it appears in the log and is
    // not compared.
    if (ItensBPe(&gravacao_, pVenda_Id) > 0) {
        Currency soma;
        bool algum = false;
        // A link payment and a sale with no payment both answer false with nothing written.
        // SomaSemLink has to run first, since it fills algum.
        if (!SomaSemLink(&gravacao_, pVenda_Id, soma, algum) || !algum) return false;
        // Only an excess is refused. For pValor 100.00, payments of 60.00 and 50.00 raise an error
        // with a difference of 10.00, while 60.00 and 40.00, or 60.00 alone, go on to the
        // confirmation.
        if (soma > pValor) {
            Debug("Valor total pago: " + Valor(pValor) + " Valor total na venda pagamento: " + Valor(soma));
            throw platform::Exception("Valor da venda n° " + std::to_string(pVenda_Id) + "\r\n" +
                                      "Valor dos pagamento(s): " + Valor(soma) + "\r\n" +
                                      "Valor da venda: " + Valor(pValor) + "\r\n" +
                                      "Diferença: " + Valor(soma - pValor));
        }
    }
    try {
        ConfirmarComRodadas(pVenda_Id, pAgencia_Id, true);
    } catch (const std::exception& e) {
        // As in ConfirmarRegistrando, the conflict keeps its type so that a caller's retry can
        // still see it.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(std::string("Erro ao atualizar venda: ") + e.what());
    }
    return true;
}

void TServicoFechamento::ConfirmarVenda_Id(int32_t pVenda_Id) {
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    Debug("ConfirmarVenda_Id Venda: " + std::to_string(pVenda_Id));
    {
        // An unpaid sale is left open without a word, as callers expect; a sale that does not
        // exist is the caller's mistake and must not pass for one.
        platform::Query q(&gravacao_);
        q.SetSQL("SELECT 1 FROM Venda WHERE Id = :Venda");
        q.ParamByName("Venda").SetAsInteger(pVenda_Id);
        q.Open();
        if (q.IsEmpty()) throw platform::Exception("Venda não encontrada: " + std::to_string(pVenda_Id));
    }
    const int32_t itens = ItensBPe(&gravacao_, pVenda_Id);
    Debug("Quantidade de passagens no VendaItemBPe " + std::to_string(itens));
    if (itens > 0) {
        // A ticket reissued for processing was paid in the sale it came from.
        platform::Query q(&gravacao_);
        // One such item is enough to excuse the whole sale from the payment test: of three tickets
        // with one reissued, the sale is confirmed even when no payment is recorded.
        q.SetSQL("SELECT 1 FROM VendaItemBPe AS Item JOIN PassagemVinculo AS Vinculo "
                 "ON Vinculo.Passagem_Id_Vinculada = Item.MSGPA50_Id AND Vinculo.Tipo = 8 "
                 "WHERE Item.Venda_Id = :Venda LIMIT 1");
        q.ParamByName("Venda").SetAsInteger(pVenda_Id);
        q.Open();
        if (q.IsEmpty()) {
            const Currency soma = SomaPagamentos(&gravacao_, pVenda_Id);
            Debug("SUM(Valor) VendaPagamento da venda N° " + std::to_string(pVenda_Id) + " Valor: " +
                  platform::CurrToStr(soma));
            if (!(soma > Currency())) return;
        }
    }
    // No agency and no dates: DataOperacao, DataRegistro and HoraRegistro keep the values they
    // already had.
    ConfirmarRegistrando(pVenda_Id, 0, false);
}

// Unlike ConfirmarVendaSeccionamentoValor, this tests the payments of a sale with or without BP-e
// items, raises when there are none, and answers false rather than raising when they exceed the
// value.
bool TServicoFechamento::ConfirmarVenda_Id_Valor(int32_t pVenda_Id, Currency vValor) {
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    Debug("Function->ConfirmarVenda_Id_Valor Venda: " + std::to_string(pVenda_Id) + " Valor: " + Valor(vValor));
    if (vValor == Currency()) throw platform::Exception("Valor do pagamento não informado!");
    Currency soma;
    bool algum = false;
    const bool semLink = SomaSemLink(&gravacao_, pVenda_Id, soma, algum);
    // Must come before the test below. A sale without payments gives semLink true and a sum of
    // zero, which is not above a positive vValor, so it would otherwise be confirmed.
    if (!algum)
        throw platform::Exception("Venda " + std::to_string(pVenda_Id) + " informada não existe formas de pagamento!");
    // For vValor 100.00, payments of 80.00 or 100.00 are confirmed and 100.01 gives false. When a
    // link payment was found soma is only a partial sum, but the first condition has already
    // decided.
    if (!semLink || soma > vValor) return false;
    try {
        ConfirmarComRodadas(pVenda_Id, 0, false);
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Problemas ao confirmar venda n° " + std::to_string(pVenda_Id));
    }
    return true;
}

void TServicoFechamento::FinalizarVenda(int32_t Venda_Id) {
    VerificarVendaDoPrincipal(gravacao_, Venda_Id);
    // The payment rule of the other confirmers: a sale of tickets needs its payment first.
    if (ItensBPe(&gravacao_, Venda_Id) > 0 && !(SomaPagamentos(&gravacao_, Venda_Id) > Currency()))
        throw platform::Exception("Venda " + std::to_string(Venda_Id) +
                                  " sem pagamento registrado: não é possível finalizá-la.");
    // Reports the State rule declared in Publish as checked. It stands after the payment test it
    // speaks for and before the write; if the test moves, this line has to stay behind it.
    platform::escritas::Verificado(platform::rpc::rule::State);
    // Calls Confirmar directly, without the retry rounds or the error wrapping of the other
    // methods, so a failure, lock conflicts included, reaches the caller unchanged.
    Confirmar(Venda_Id, 0, false);
}

// An unknown sale answers false, the same as one that is still open.
bool TServicoFechamento::VendaConfirmada(int32_t iVenda_Id) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT Confirmada FROM Venda WHERE Id = :Venda");
    q.ParamByName("Venda").SetAsInteger(iVenda_Id);
    q.Open();
    return !q.IsEmpty() && q.Fields(0).AsInteger() == 1;
}

bool TServicoFechamento::ExisteVendaConfirmada(int32_t pVenda_Id, Variant& pPassagens) {
    // Cleared first, so that a false answer leaves no earlier content in the caller's variable.
    pPassagens = Variant();
    if (!VendaConfirmada(pVenda_Id)) return false;
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete "
             "FROM VendaItemBPe AS Item JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id "
             "WHERE Item.Venda_Id = :Venda ORDER BY Item.Id");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    // True says only that the sale is confirmed; one without BP-e items still answers true, with
    // no tickets to list.
    pPassagens = VelumarServidor->ResultOleVariantMasterQuery(q);
    return true;
}

bool TServicoFechamento::VendaConfirmadaPlanoAcerto(int32_t pVenda_Id, int32_t pSeccionamento_Id, double pValorVenda) {
    Debug("Verificando se existe acerto: " + std::to_string(pVenda_Id));
    platform::Query q(&gravacao_);
    // The sources are tried in order, not added. Plans of 100 and payments of 80 give 100; no plan
    // and payments of 80 give 80; neither gives 0. SUM over no rows is NULL, which is what lets
    // COALESCE move on to the next source.
    q.SetSQL("SELECT COALESCE((SELECT SUM(Plano.Valor) FROM VendaPlanoAcerto AS VP "
             "JOIN PlanoAcerto AS Plano ON Plano.Id = VP.PlanoAcerto_Id WHERE VP.Venda_Id = Venda.Id), "
             "(SELECT SUM(Pag.Valor) FROM VendaPagamento AS Pag WHERE Pag.Venda_Id = Venda.Id), 0) AS Acertado "
             "FROM Venda WHERE Venda.Id = :Venda AND Venda.Seccionamento_Id = :Agencia");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    q.ParamByName("Agencia").SetAsInteger(pSeccionamento_Id);
    q.Open();
    // No row means that the sale does not exist or belongs to another agency; both answer false.
    if (q.IsEmpty()) return false;
    // Compared in cents: the client sends the value as a float.
    const Currency acertado = q.Fields(0).AsCurrency();
    if (acertado == Currency::FromDouble(pValorVenda)) {
        Debug("Valor da Venda : " + platform::FloatToStr(pValorVenda) + " Valor Acerto: " +
              platform::FloatToStr(acertado.ToDouble()));
        return true;
    }
    Debug("Valor diferente: " + platform::FloatToStr(acertado.ToDouble()));
    return false;
}

// The value parameter is unnamed because nothing is compared with it: true means that this
// agency's sale has at least one payment, whatever the amount.
bool TServicoFechamento::VendaConfirmadaPlanoAcertoNEW(int32_t pVenda_Id, int32_t pSeccionamento_Id, double,
                                              Variant& pDados) {
    Debug("Verificando se existe acerto: " + std::to_string(pVenda_Id));
    pDados = Variant();
    platform::Query q(&gravacao_);
    // The left joins keep a payment that has no card item or company. A payment with several items
    // comes back once per item, each row with the full Pag.Valor: 100 with two items gives two
    // rows of 100, so adding up the rows would count it twice. DataRegistro and HoraRegistro both
    // carry the same full date and time.
    q.SetSQL("SELECT Pag.Tipo AS TipoPagamento, CONCAT(COALESCE(Empresa.Codigo, ''), ' - ', "
             "COALESCE(Pessoa.NomeUsual, '')) AS Empresa, Empresa.Codigo AS Empresa_Codigo, Pag.Valor, "
             "Pag.DataHoraRegistro AS DataRegistro, Pag.DataHoraRegistro AS HoraRegistro, "
             "Item.ComprovanteNSU AS NSU, Item.Comprovante1Via, Item.Comprovante2Via, Item.QtdParcela, "
             "Item.AutorizacaoCodigo AS CodigoAutorizacao, Item.Operacao AS TipoCartao "
             "FROM Venda JOIN VendaPagamento AS Pag ON Pag.Venda_Id = Venda.Id "
             "LEFT JOIN VendaPagamentoItem AS Item ON Item.VendaPagamento_Id = Pag.Id "
             "LEFT JOIN PessoaEmpresa AS Empresa ON Empresa.Id = Pag.PessoaEmpresa_Id "
             "LEFT JOIN Pessoa ON Pessoa.Id = Empresa.Pessoa_Id "
             "WHERE Venda.Id = :Venda AND Venda.Seccionamento_Id = :Agencia ORDER BY Pag.Id, Item.Id");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    q.ParamByName("Agencia").SetAsInteger(pSeccionamento_Id);
    q.Open();
    if (q.IsEmpty()) return false;
    pDados = VelumarServidor->ResultOleVariantMasterQuery(q);
    return true;
}

bool TServicoFechamento::ALPTelevendaConfirmadaPlanoAcerto(int32_t pALP_Id, int32_t pSeccionamento_Id, double,
                                                  Variant& pDados) {
    Debug("Verificando se existe acerto ALP/Televenda: " + std::to_string(pALP_Id));
    pDados = Variant();
    platform::Query alp(&gravacao_);
    // Establishes that this agency issued the ALP before anything about its payments is read; the
    // queries below filter by ALP only. The value parameter is not used here either.
    alp.SetSQL("SELECT Id FROM ALP WHERE Id = :ALP AND Seccionamento_Id_AgenciaEmitente = :Agencia");
    alp.ParamByName("ALP").SetAsInteger(pALP_Id);
    alp.ParamByName("Agencia").SetAsInteger(pSeccionamento_Id);
    alp.Open();
    if (alp.IsEmpty()) return false;

    // One row per distinct NSU: the first transaction reported with it.
    platform::Query q(&gravacao_);
    // With transactions 11 and 12 sharing an NSU and 15 having another, rows 11 and 15 come back.
    // The inner MIN(X.Id) picks a single plan of this ALP for each transaction, so one tied to
    // several plans is not repeated; one tied to none stays, with a NULL company.
    q.SetSQL("SELECT Empresa.Codigo AS Empresa_Codigo, Tef.DataRegistro, Tef.HoraRegistro, Tef.NSU, "
             "Tef.Comprovante1Via, Tef.Comprovante2Via, Tef.QtdParcela, Tef.CodigoAutorizacao, Tef.Valor, "
             "Tef.TipoCartao FROM AcertoTEF AS Tef "
             "LEFT JOIN PlanoAcertoTEF AS PT ON PT.Id = (SELECT MIN(X.Id) FROM PlanoAcertoTEF AS X "
             "JOIN ALPPlanoAcerto AS AP ON AP.PlanoAcerto_Id = X.PlanoAcerto_Id AND AP.ALP_Id = :ALP "
             "WHERE X.AcertoTEF_Id = Tef.Id) "
             "LEFT JOIN PlanoAcerto AS Plano ON Plano.Id = PT.PlanoAcerto_Id "
             "LEFT JOIN PessoaEmpresa AS Empresa ON Empresa.Id = Plano.PessoaEmpresa_Id "
             "WHERE Tef.Id IN (SELECT MIN(T.Id) FROM AcertoTEF AS T WHERE T.ALP_Id = :ALP GROUP BY T.NSU) "
             "ORDER BY Tef.Id");
    q.ParamByName("ALP").SetAsInteger(pALP_Id);
    q.Open();
    if (!q.IsEmpty()) {
        pDados = VelumarServidor->ResultOleVariantMasterQuery(q);
        return true;
    }
    platform::Query p(&gravacao_);
    // Reached only when no transaction names the ALP. Constants stand in for the card columns so
    // that both results have the same column names in the same order; keep the two lists in step.
    // Date and time are the ALP's own, not the plan's.
    p.SetSQL("SELECT Empresa.Codigo AS Empresa_Codigo, ALP.DataRegistro, ALP.HoraRegistro, '' AS NSU, "
             "'' AS Comprovante1Via, '' AS Comprovante2Via, 1 AS QtdParcela, '' AS CodigoAutorizacao, "
             "Plano.Valor, 0 AS TipoCartao FROM ALP JOIN ALPPlanoAcerto AS AP ON AP.ALP_Id = ALP.Id "
             "JOIN PlanoAcerto AS Plano ON Plano.Id = AP.PlanoAcerto_Id "
             "LEFT JOIN PessoaEmpresa AS Empresa ON Empresa.Id = Plano.PessoaEmpresa_Id "
             "WHERE ALP.Id = :ALP ORDER BY AP.Id");
    p.ParamByName("ALP").SetAsInteger(pALP_Id);
    p.Open();
    if (p.IsEmpty()) return false;
    pDados = VelumarServidor->ResultOleVariantMasterQuery(p);
    return true;
}

int32_t TServicoFechamento::Venda_Id(const std::string& pEmpresa, const std::string& pSerie, const std::string& pModelo,
                            const std::string& pBilhete) {
    platform::Query q(&gravacao_);
    // The function takes the model before the series, while this method takes the series first;
    // binding by name keeps the two orders from being mixed up.
    q.SetSQL("SELECT Func_BilheteVenda_Id(:Empresa, :Modelo, :Serie, :Bilhete)");
    q.ParamByName("Empresa").SetAsString(pEmpresa);
    q.ParamByName("Modelo").SetAsString(platform::Trim(pModelo));
    q.ParamByName("Serie").SetAsString(platform::Trim(pSerie));
    // The number is parsed and then padded to ten digits, so "1234" and " 0001234" search for the
    // same ticket, 0000001234.
    q.ParamByName("Bilhete").SetAsString(PadZerosInt(platform::StrToInt(platform::Trim(pBilhete)), 10));
    q.Open();
    // A row holding NULL and no row at all both mean that no sale was found.
    return q.IsEmpty() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

bool TServicoFechamento::ValidarVendaPagamento(int32_t pVenda_Id) {
    platform::Query tipo(&gravacao_);
    // One ticket, taken from any of the three item tables, decides the type for the whole sale. A
    // sale without tickets gives no row and goes on to the payment tests.
    tipo.SetSQL("SELECT Passagem.TipoBilh FROM DaRod.MSGPA50 AS Passagem WHERE Passagem.Id IN ("
                "SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = :Venda UNION "
                "SELECT MSGPA50_Id FROM VendaItemBPE WHERE Venda_Id = :Venda UNION "
                "SELECT MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Venda) LIMIT 1");
    tipo.ParamByName("Venda").SetAsInteger(pVenda_Id);
    tipo.Open();
    // Leaves before any plan or payment is read, so false says nothing about whether the sale was
    // paid.
    if (!tipo.IsEmpty() && tipo.Fields(0).AsString() == "15") return false;

    platform::Query planos(&gravacao_);
    planos.SetSQL("SELECT COUNT(*), ROUND(COALESCE(SUM(Plano.Valor), 0), 2) FROM VendaPlanoAcerto AS VP "
                  "JOIN PlanoAcerto AS Plano ON Plano.Id = VP.PlanoAcerto_Id WHERE VP.Venda_Id = :Venda");
    planos.ParamByName("Venda").SetAsInteger(pVenda_Id);
    planos.Open();
    // Once a plan exists the plans alone decide and VendaPagamento is not read. Any total other
    // than zero counts as paid, without comparison to the value of the tickets; plans that add up
    // to zero abort.
    if (planos.Fields(0).AsInteger() > 0) {
        if (planos.Fields(1).AsCurrency() == Currency()) throw platform::EAbort();
        return true;
    }

    // Every link payment must have been approved by the payment service; the other forms
    // count as paid when recorded.
    platform::Query q(&gravacao_);
    // MIN over the flags is 1 only when each payment gives 1: cash 1, approved link 1 and pending
    // link 0 make 0. With no payments MIN is NULL and becomes 0. There is no GROUP BY, so one row
    // comes back in any case.
    q.SetSQL("SELECT ROUND(COALESCE(SUM(Pag.Valor), 0), 2) AS Total, Func_VendaValorTotalPassagens(:Venda) AS Venda, "
             "COALESCE(MIN(CASE WHEN LOWER(TRIM(Pag.Tipo)) <> 'pagamento por link' THEN 1 "
             "WHEN EXISTS (SELECT 1 FROM VendaPagamentoSituacao AS S WHERE S.VendaPagamento_Id = Pag.Id "
             "AND S.Situacao = 'Aprovado') THEN 1 ELSE 0 END), 0) AS Aprovado "
             "FROM VendaPagamento AS Pag WHERE Pag.Venda_Id = :Venda");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    q.Open();
    const Currency total = q.FieldByName("Total").AsCurrency();
    // For a sale worth 120.00, payments of 120.00 or 130.00 pass and 119.99 aborts. The zero test
    // comes first, so a sale worth nothing still needs a payment to count as paid.
    if (total == Currency() || q.FieldByName("Venda").AsCurrency() > total ||
        q.FieldByName("Aprovado").AsInteger() != 1)
        throw platform::EAbort();
    return true;
}
