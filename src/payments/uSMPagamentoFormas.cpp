// uSMPagamentoFormas: the module's publication and its read-only questions about how a
// sale was paid. See the header.
#include <memory>
#include <string>

#include "host/uContextoChamada.h"
#include "payments/uSMPagamento.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "sales/queries/uConsultasPagamento.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using platform::FieldType;

// Wraps the table's contents as a packet behind a pointer to const, so whoever holds the Variant
// can read the packet but not change it through that pointer. Rows have to be posted before this
// is called.
platform::Variant PacoteDe(platform::MemTable& cds) {
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds)));
}

// A null column and an empty one both come out as an empty string, so callers that must tell them
// apart have to test IsNull themselves.
std::string TextoOuVazio(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
// A null number reads as 0. TravarVendaPagamento leans on this: a sale with no agency recorded
// yields agency id 0 instead of an error.
int32_t InteiroOuZero(const platform::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }

}  // namespace

// Binds each remote name to a method and lists its parameter names in the order of the method's
// signature. Out marks a reference parameter whose value travels back to the caller. Each entry
// ends in Reads or in Writes, and Writes takes the rule flags the method answers for plus a
// sentence explaining them. Adding a parameter to a method means adding its name here at the same
// position.
void TSMPagamento::Publish(platform::rpc::MethodTable<TSMPagamento>& t) {
    namespace rule = platform::rpc::rule;
    // Shared by the three GerarPagamento entries below, so a change of wording applies to all of
    // them. The pointer refers to a string literal, which lives as long as the program, so it
    // stays valid after Publish returns.
    constexpr const char* kRegraPagamento =
        "each sale is the principal's agency's (its agency or requesting agency; a sale recording "
        "neither is refused), checked under the sale's lock; a wallet element's user is the "
        "principal's; a settlement already recorded is found, not written twice, and a wallet "
        "credit pays at most what it still holds";
    constexpr const char* kRegraTransacaoTEF =
        "the sale is the principal's agency's (its agency or requesting agency; a sale recording "
        "neither is refused), checked under the sale's lock; a transaction already reported for "
        "the sale is found, not written twice";
    // Differs from the TEF text above in one condition: here a person types the transaction, so
    // the operator must also be the principal's user.
    constexpr const char* kRegraTransacaoManual =
        "the sale is the principal's agency's (its agency or requesting agency; a sale recording "
        "neither is refused), checked under the sale's lock, and the operator typing it is the "
        "principal's user; a transaction already recorded is found, not written twice";
    // Used by ConfirmarVendaPagamento_Id and ConfirmarVenda. ConfirmarPagamento carries its own
    // text because it also takes a surcharge, which has a condition of its own.
    constexpr const char* kRegraConfirmacao =
        "the sale is the principal's agency's (its agency or requesting agency; a sale recording "
        "neither is refused); a sale is confirmed only when its payments cover it";
    // Repetition is recognised by the total: a cash row with the same total counts as already
    // recorded. Both cash entries declare Owner alone, without State.
    constexpr const char* kRegraDinheiro =
        "the sale is the principal's agency's (its agency or requesting agency; a sale recording "
        "neither is refused) and the user is the principal's; a cash row already recorded with "
        "the same total is not written twice";
    using platform::rpc::Out;
    // The remote name leads to the Publicado method, not to the RetornarFormasDePagamento defined
    // further down. VendaLinkDePagamento and VendaPIX are published in the same way, so a change
    // to the plain methods has to be considered together with their Publicado counterparts.
    t.Publish("RetornarFormasDePagamento", &TSMPagamento::PublicadoRetornarFormasDePagamento, {"pVenda_Id"}).Reads();
    t.Publish("SituacaoPagamento", &TSMPagamento::SituacaoPagamento, {"iVendaPagamento_Id"}).Reads();
    // The three Out names match the Currency references of the method, which fills them with the
    // ticket total, the payment total and the first minus the second.
    t.Publish("ValidarFormasDePagamentoDaVenda", &TSMPagamento::ValidarFormasDePagamentoDaVenda,
              {"iVenda_Id", Out("cValorVenda"), Out("cValorFormas"), Out("cDiferenca")}).Reads();
    t.Publish("VendaLinkDePagamento", &TSMPagamento::PublicadoVendaLinkDePagamento, {"iVenda_Id"}).Reads();
    t.Publish("VendaPagamento", &TSMPagamento::VendaPagamento, {"pVenda_Id"}).Reads();
    t.Publish("VendaPIX", &TSMPagamento::PublicadoVendaPIX, {"iVenda_Id"}).Reads();
    t.Publish("GerarPagamento_EmpresaV2", &TSMPagamento::GerarPagamento_EmpresaV2, {"pPagamento", Out("Resultado")})
        .Writes(rule::Owner | rule::State, kRegraPagamento);
    t.Publish("GerarPagamento_Empresa", &TSMPagamento::GerarPagamento_Empresa, {"pPagamento", Out("Resultado")})
        .Writes(rule::Owner | rule::State, kRegraPagamento);
    t.Publish("GerarPagamento", &TSMPagamento::GerarPagamento, {"pPagamento", Out("Resultado")})
        .Writes(rule::Owner | rule::State, kRegraPagamento);
    // Has its own text because ownership depends on the row: with a refund it follows the refund's
    // issuing agency, even when the sale belongs to another one, and without a refund it follows
    // the sale.
    t.Publish("GravarVendaPagamentoReembolso", &TSMPagamento::GravarVendaPagamentoReembolso, {"ContaReembolso"})
        .Writes(rule::Owner,
                "a refund's reimbursement is the refund's issuing agency's (the agency that pays it, for a "
                "sale of any agency; a refund recording no agency is refused), one with no refund its sale's "
                "agency's or requesting agency's (one recording neither is refused)");
    t.Publish("GravarTransacaoTEF", &TSMPagamento::GravarTransacaoTEF, {"pVendaPagamento"})
        .Writes(rule::Owner | rule::State, kRegraTransacaoTEF);
    t.Publish("GravarTransacaoTEF_Empresa", &TSMPagamento::GravarTransacaoTEF_Empresa, {"pVendaPagamento"})
        .Writes(rule::Owner | rule::State, kRegraTransacaoTEF);
    t.Publish("GravarTransacaoTEFManual", &TSMPagamento::GravarTransacaoTEFManual, {"pVendaPagamento"})
        .Writes(rule::Owner | rule::State, kRegraTransacaoManual);
    t.Publish("GravarTransacaoTEFManual_Empresa", &TSMPagamento::GravarTransacaoTEFManual_Empresa,
              {"pVendaPagamento"})
        .Writes(rule::Owner | rule::State, kRegraTransacaoManual);
    t.Publish("ConfirmarVendaPagamento_Id", &TSMPagamento::ConfirmarVendaPagamento_Id, {"ADados"})
        .Writes(rule::Owner | rule::State, kRegraConfirmacao);
    // Seven names for seven arguments; the discount and surcharge values come from the caller,
    // which is why the rule ties confirmation to the payments covering the sale.
    t.Publish("ConfirmarPagamento", &TSMPagamento::ConfirmarPagamento,
              {"pVenda_Id", "pValorDesconto", "pDescontoPercentual", "pValorAcrescimo", "eMultiEmpresa",
               "pEmpresaCodigo", "pDescontoMsg"})
        .Writes(rule::Owner | rule::State,
                "the sale is the principal's agency's (its agency or requesting agency; a sale recording "
                "neither is refused); a sale is confirmed only when its payments cover it, a surcharge "
                "only when paid");
    t.Publish("ConfirmarVenda", &TSMPagamento::ConfirmarVenda, {"pVenda_Id"})
        .Writes(rule::Owner | rule::State, kRegraConfirmacao);
    t.Publish("GerarPagamentoDinheiro", &TSMPagamento::GerarPagamentoDinheiro, {"iVenda_Id", "iUsuario_Id", "cValor"})
        .Writes(rule::Owner, kRegraDinheiro);
    t.Publish("GerarPagamentoDinheiro_Empresa", &TSMPagamento::GerarPagamentoDinheiro_Empresa,
              {"iVenda_Id", "iUsuario_Id", "iEmpresa_Id", "cValor"})
        .Writes(rule::Owner, kRegraDinheiro);
    // Removal is tied to the sale, the payment and the value together, so a repeated call does not
    // take away a second payment.
    t.Publish("ExcluirVendaPagamento", &TSMPagamento::ExcluirVendaPagamento, {"pParametros"})
        .Writes(rule::Owner | rule::State,
                "the sale is the principal's agency's (its agency or requesting agency; a sale recording "
                "neither is refused), checked under its lock, and the user is the principal's; only a "
                "payment of that sale with that value is removed, once");
    t.Publish("DevolucaoVendaKaCard", &TSMPagamento::DevolucaoVendaKaCard, {"iVenda_Id", "vValor"})
        .Writes(rule::Owner,
                "the sale is the principal's agency's (its agency or requesting agency; a sale recording "
                "neither is refused)");
    // The link entries count as reads although they call an outside service and append to a log
    // file, because they leave the database untouched.
    t.Publish("DadosLinkDePagamento", &TSMPagamento::DadosLinkDePagamento,
              {"iVenda_Id", "iPessoa_Id", "sPessoaTelefone", "sPessoaEmail", "dValorTotal", "eSubstituicao",
               "iPassagem_Id", "temMulta"}).Reads();
    t.Publish("GerarLinkDePagamento", &TSMPagamento::GerarLinkDePagamento,
              {"iVenda_Id", "iPessoa_Id", "sPessoaTelefone", "sPessoaEmail", "dValorTotal"}).Reads();
    t.Publish("GerarLinkDePagamentoSubstituicao", &TSMPagamento::GerarLinkDePagamentoSubstituicao,
              {"iVenda_Id", "iPessoa_Id", "sPessoaTelefone", "sPessoaEmail", "dValorTotal", "iPassagem_Id",
               "temMulta"}).Reads();
    t.Publish("CarregarLinkDePagamento", &TSMPagamento::CarregarLinkDePagamento, {"iVenda_Id"}).Reads();
    // A write, unlike the consultation published next, because the answer of the analysis is
    // stored with the sale.
    t.Publish("EnviarAnaliseAntiFraude", &TSMPagamento::EnviarAnaliseAntiFraude, {"Parametros"})
        .Writes(rule::Owner,
                "the sale is the principal's agency's (its agency or requesting agency; a sale recording "
                "neither is refused); the analysis stored is the service's answer, not the caller's");
    t.Publish("ConsultarAnaliseAntiFraude", &TSMPagamento::ConsultarAnaliseAntiFraude, {"iVenda_Id"}).Reads();
    t.Publish("BuscarCVVDigitado", &TSMPagamento::BuscarCVVDigitado,
              {"URL", "Usuario", "Senha", "Ramal", "TipoChamada"}).Reads();
    t.Publish("ConsFormaPagamento", &TSMPagamento::ConsFormaPagamento,
              {"dDataVenda", "iSeccionamento_Id", "sSistema", "sOperacao"}).Reads();
    t.Publish("ConsFormaPagamento_V2", &TSMPagamento::ConsFormaPagamento_V2,
              {"dDataVenda", "iSeccionamento_Id", "sSistema", "sOperacao", "vValor"}).Reads();
    t.Publish("FormaPagamentoCartaoCredito", &TSMPagamento::FormaPagamentoCartaoCredito, {"iFormaPagamento"}).Reads();
    t.Publish("ExisteConfiguracoresDeParcelamento", &TSMPagamento::ExisteConfiguracoresDeParcelamento,
              {"iVenda_Id", "pAgencia_Codigo", "pDataVenda", Out("pValorMinimo"), Out("pParcelaMaxima")}).Reads();
    t.Publish("ConsultarVendaPagamento", &TSMPagamento::ConsultarVendaPagamento, {"pPassagem_Id", "pVenda_Id"}).Reads();
    t.Publish("CarregarPagamentoTransacaoCartao", &TSMPagamento::CarregarPagamentoTransacaoCartao,
              {"iVenda_Id", Out("eTelevenda")}).Reads();
    // The one payment entry here keyed by a parcel instead of a sale, so ownership is taken from
    // the parcel's sending agency.
    t.Publish("GravarEncomendaPagamento", &TSMPagamento::GravarEncomendaPagamento, {"pEncomenda_Id", "cTipo", "vValor"})
        .Writes(rule::Owner | rule::State,
                "the parcel must exist (an id that names no parcel is refused); it is paid at its sending "
                "agency, which must be the principal's (none recorded: refused); it has one payment row: a "
                "second call finds it and writes nothing (refused when it would pay more)");
}

// Locks the sale's row and returns the id and code of its agency, for the caller to compare with
// the principal's. The lock lasts until the transaction ends, so the caller must already have one
// open on this same connection and do its checks and writes inside it. Outside a transaction the
// lock would be gone as soon as the statement finished, and two payments of one sale could
// interleave.
TAgenciaVenda TravarVendaPagamento(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    // The sale's row alone: the agency's is only read, so sales of one agency never wait
    // for each other.
    q.SetSQL("SELECT Seccionamento_Id FROM Venda WHERE Id = :Venda FOR UPDATE");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    // An unknown sale throws, so it cannot be mistaken for an existing sale that records no
    // agency, which returns normally with Id 0.
    if (q.Eof()) throw platform::Exception("Venda não encontrada: " + std::to_string(Venda_Id));
    TAgenciaVenda a;
    // Read before Close, since the same query object is given the second statement and the sale's
    // row is no longer available afterwards.
    a.Id = InteiroOuZero(q.FieldByName("Seccionamento_Id"));
    q.Close();
    q.SetSQL("SELECT Codigo FROM Seccionamento WHERE Id = :Agencia");
    q.ParamByName("Agencia").SetAsInteger(a.Id);
    q.Open();
    // When no agency has this id, Codigo keeps the value a new TAgenciaVenda starts with. A sale
    // with a null Seccionamento_Id looks up id 0 and normally ends here, so callers must handle a
    // result without an agency.
    if (!q.Eof()) a.Codigo = TextoOuVazio(q.FieldByName("Codigo"));
    return a;
}

// Stops a payment on a sale that holds no ticket, by throwing; returning normally means at least
// one was found. It takes no lock, so a caller that needs the answer to stay true should hold the
// sale's lock first.
void ExigirPassagemNaVenda(platform::Connection& c, int32_t Venda_Id) {
    // Names the same State flag that the published writes declare in Publish.
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&c);
    // A ticket may be recorded in any of three tables. A VendaItem row counts only when it points
    // to a ticket, while any row of the other two counts. A sale with one VendaItem whose
    // MSGPA50_Id is null and nothing elsewhere therefore gives 0 and is refused.
    q.SetSQL("SELECT EXISTS (SELECT 1 FROM VendaItem WHERE Venda_Id = :Venda AND MSGPA50_Id IS NOT NULL UNION ALL "
             "SELECT 1 FROM VendaItemBPe WHERE Venda_Id = :Venda UNION ALL SELECT 1 FROM VendaItemECF WHERE Venda_Id = "
             ":Venda)");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    // EXISTS returns exactly one row holding 0 or 1, so the field can be read without testing Eof.
    if (q.Fields(0).AsInteger() == 0)
        throw platform::Exception("A venda " + std::to_string(Venda_Id) + " não tem passagens: não recebe pagamento.");
}

// This and the next two methods only forward to consultaspagamento, where the queries live; their
// rules must be changed there.
bool TSMPagamento::VendaLinkDePagamento(int32_t iVenda_Id) { return consultaspagamento::VendaLinkDePagamento(iVenda_Id); }

bool TSMPagamento::VendaPIX(int32_t iVenda_Id) { return consultaspagamento::VendaPIX(iVenda_Id); }

platform::Variant TSMPagamento::RetornarFormasDePagamento(int32_t pVenda_Id) {
    return consultaspagamento::RetornarFormasDePagamento(pVenda_Id);
}

// Returns the recorded states of one payment, oldest first by Id, so the last row is the latest.
// The rows are copied into a table of fixed layout, which keeps the packet independent of the
// columns that SELECT * brings. A payment with no recorded state gives a packet with the columns
// and no rows.
platform::Variant TSMPagamento::SituacaoPagamento(int32_t iVendaPagamento_Id) {
    platform::MemTable cds;
    // The packet's names differ from the table's: DataHora comes from DataHoraRegistro,
    // SituacaoMensagem from Mensagem, and the two AntiFraude fields from SituacaoAntifraude and
    // RecomendacaoAntifraude.
    cds.AddFieldDef("DataHora", FieldType::DateTime);
    cds.AddFieldDef("Situacao", FieldType::String, 20);
    cds.AddFieldDef("SituacaoMensagem", FieldType::String, 100);
    cds.AddFieldDef("AntiFraudeSituacao", FieldType::String, 20);
    cds.AddFieldDef("AntiFraudeMensagem", FieldType::String, 200);
    // The fields must all be defined before this call, and rows can be appended only after it.
    cds.CreateDataSet();
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT * FROM VendaPagamentoSituacao WHERE VendaPagamento_Id = :VendaPagamento_Id ORDER BY Id");
    q.ParamByName("VendaPagamento_Id").SetAsInteger(iVendaPagamento_Id);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        cds.Append();
        // A null date leaves the field unset, whereas null texts become empty strings; a client
        // has to expect a state without a time.
        if (!q.FieldByName("DataHoraRegistro").IsNull())
            cds.FieldByName("DataHora").SetAsDateTime(q.FieldByName("DataHoraRegistro").AsDateTime());
        cds.FieldByName("Situacao").SetAsString(TextoOuVazio(q.FieldByName("Situacao")));
        cds.FieldByName("SituacaoMensagem").SetAsString(TextoOuVazio(q.FieldByName("Mensagem")));
        cds.FieldByName("AntiFraudeSituacao").SetAsString(TextoOuVazio(q.FieldByName("SituacaoAntifraude")));
        cds.FieldByName("AntiFraudeMensagem").SetAsString(TextoOuVazio(q.FieldByName("RecomendacaoAntifraude")));
        cds.Post();
    }
    return PacoteDe(cds);
}

// Adds up the sale's tickets and its payments and hands back both totals with their difference.
// True means the sums were read, not that they agree: the caller must look at cDiferenca. Tickets
// of 150.00 with payments of 100.00 and 30.00 give 150.00, 130.00 and 20.00; a negative difference
// means more was paid than the tickets cost.
bool TSMPagamento::ValidarFormasDePagamentoDaVenda(int32_t iVenda_Id, Currency& cValorVenda, Currency& cValorFormas,
                                                   Currency& cDiferenca) {
    try {
        platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        // Each term counts as 0 when absent: a ticket without a complement row still
        // counts its fare.
        q.SetSQL("SELECT SUM(IFNULL(Passagem.Tarifa, 0) + IFNULL(Passagem.Seguro, 0) + IFNULL(Passagem.Pedagio, 0) + "
                 "IFNULL(Passagem.TaxaEmb, 0) + IFNULL(Passagem.Balsa, 0) + IFNULL(PassagemComp.IntermediacaoValor, 0) "
                 "+ IFNULL(PassagemComp.TaxaServicoValor, 0)) AS TotalPassagem "
                 "FROM DaROD.MSGPA50 AS Passagem "
                 "LEFT JOIN DaROD.MSGPA50Complemento AS PassagemComp ON PassagemComp.MSGPA50_Id = Passagem.Id "
                 "JOIN VendaItemBPe ON VendaItemBPe.MSGPA50_Id = Passagem.Id "
                 "WHERE Passagem.SitBilh = 'N' AND VendaItemBPe.Venda_Id = :Venda_Id");
        // Only tickets linked through VendaItemBPe and with SitBilh 'N' enter the sum, so a ticket
        // in another situation lowers the sale's total while its payment still counts below.
        q.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
        q.Open();
        // SUM over no rows still returns one row, holding null. Testing IsNull turns that into
        // zero, where testing Eof would not notice it.
        cValorVenda = q.FieldByName("TotalPassagem").IsNull() ? Currency() : q.FieldByName("TotalPassagem").AsCurrency();
        q.Close();
        // Every payment row of the sale counts, whatever its Tipo.
        q.SetSQL("SELECT SUM(Valor) AS TotalFormas FROM VendaPagamento WHERE Venda_Id = :Venda_Id");
        q.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
        q.Open();
        cValorFormas = q.FieldByName("TotalFormas").IsNull() ? Currency() : q.FieldByName("TotalFormas").AsCurrency();
        cDiferenca = cValorVenda - cValorFormas;
        return true;
    } catch (const std::exception& e) {
        // Rethrown with a prefix that tells which operation failed, keeping the original text but
        // not the original exception type. cValorVenda may already be set if the second query was
        // the one that failed, so the outputs mean nothing after an exception.
        throw platform::Exception(std::string("Erro ao validar valores da venda e formas de pagamento: ") + e.what());
    }
}

// Lists the sale's payments with one row per payment item. The outer joins keep a payment that has
// no item, company or agency, with those columns null. A payment with two items appears twice and
// repeats its value: one of 100.00 would add up to 200.00, so totals must count each
// VendaPagamento_Id once. CarteiraDigital_Tipo is empty for other kinds of payment and null for a
// wallet payment linked to no item.
platform::Variant TSMPagamento::VendaPagamento(int32_t pVenda_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // A wallet payment linked to two items names the lowest one's type.
    q.SetSQL("SELECT VendaPagamento.Id AS VendaPagamento_Id, PessoaEmpresa.Codigo AS Empresa_Codigo, "
             "VendaPagamento.Tipo AS VendaPagamento_Tipo, VendaPagamento.Valor AS VendaPagamento_Valor, "
             "VendaPagamentoItem.Id AS VendaPagamentoItem_Id, VendaPagamentoItem.CartaoNumero AS "
             "VendaPagamentoItem_CartaoNumero, VendaPagamentoItem.Operacao AS VendaPagamentoItem_Operacao, "
             "VendaPagamentoItem.QtdParcela AS VendaPagamentoItem_QtdParcela, VendaPagamentoItem.ComprovanteNSU AS "
             "VendaPagamentoItem_NSU, VendaPagamentoItem.DataHoraRegistro AS VendaPagamentoItem_DataHoraRegistro, "
             "Seccionamento.Codigo AS Agencia_Codigo, "
             "IF(VendaPagamento.Tipo = 'Carteira digital', "
             "   (SELECT CarteiraDigitalItem.Tipo FROM CarteiraDigitalItemVendaPagamento "
             "    JOIN CarteiraDigitalItem ON CarteiraDigitalItem.Id = CarteiraDigitalItemVendaPagamento.CarteiraDigitalItem_Id "
             "    WHERE CarteiraDigitalItemVendaPagamento.VendaPagamento_Id = VendaPagamento.Id "
             "    ORDER BY CarteiraDigitalItem.Id LIMIT 1), '') AS CarteiraDigital_Tipo "
             "FROM VendaPagamento "
             "JOIN Venda ON Venda.Id = VendaPagamento.Venda_Id "
             "LEFT JOIN Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id "
             "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Id = VendaPagamento.PessoaEmpresa_Id "
             "LEFT JOIN VendaPagamentoItem ON VendaPagamentoItem.VendaPagamento_Id = VendaPagamento.Id "
             "WHERE VendaPagamento.Venda_Id = :Venda_Id ORDER BY VendaPagamento.Id, VendaPagamentoItem.Id");
    q.ParamByName("Venda_Id").SetAsInteger(pVenda_Id);
    // The query is passed on with its parameter bound but not opened here.
    return ContextoDe(*this).ResultOleVariantQuery(q);
}
