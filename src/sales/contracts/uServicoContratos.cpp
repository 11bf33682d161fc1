// uServicoContratos: what the point of sale reads around a sale: the contracts under which
// a customer may buy (requisitioned tickets, discount customers), the sale's fiscal
// receipts, payments and header, an agent's confirmed sales, a travel-insurance
// certificate; whether a refund needs a reimbursement account and whether an agency
// issues a voucher for a departure; and the one writer, a new discount coupon.
//
// Every value a caller sends is bound. Contract look-ups read the read connection; the
// queries the screens run right after a write of their own read the write connection.
// TServicoContratos (contracts/uServicoContratos.h) and its publication on the sales module.
#include <cmath>
#include <set>
#include <string>

#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/contracts/uServicoContratos.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"

namespace {


// The columns and conditions both contract lists share: approved, of the type, in force
// today, of the customer.
std::string ContratosDoCliente(const std::string& colunasExtras, const std::string& condicoesExtras) {
    // Both arguments are spliced into the middle of the statement. colunasExtras must end with a
    // comma, because Contrato.CupomDesctoUnico follows it, and condicoesExtras must start with AND
    // and end with a space, because ORDER BY follows. Empty strings fit both places. The caller
    // binds :Cliente and :Tipo, plus any placeholder its own extras bring. A contract with no
    // ValidoAte never expires, and one whose ValidoAte is today is still listed.
    return "SELECT Contrato.Id AS Contrato_Id, Contrato.Numero AS Contrato_Numero, Cliente.Id AS Cliente_Id, "
           "Cliente.Id AS Cliente_Codigo, Cliente.NomeUsual AS Cliente_NomeUsual, Cliente.Nome AS Cliente_Nome, "
           "Cliente.EmailWeb AS Email, Contrato.Complemento, " +
           colunasExtras +
           "Contrato.CupomDesctoUnico "
           "FROM Contrato JOIN Pessoa AS Cliente ON Cliente.Id = Contrato.Pessoa_Id_Cliente "
           "WHERE Contrato.Pessoa_Id_Cliente = :Cliente AND Contrato.TipoContrato = :Tipo "
           "AND Contrato.StatusContrato = 'Aprovado' "
           "AND (Contrato.ValidoAte IS NULL OR Contrato.ValidoAte >= CURRENT_DATE) " +
           condicoesExtras + "ORDER BY Contrato.Numero, Contrato.Id";
}

// Binds an unset or NaN date as a NULL that still carries its column type, so the stored column
// says "no date" rather than holding a meaningless day. comHora chooses between date with time and
// plain date, for the NULL and for the value alike, and should match the column the parameter
// feeds.
void DataOuNulo(platform::Query& q, const char* nome, platform::TDateTime v, bool comHora) {
    if (v.IsUnset() || std::isnan(v.Value)) q.ParamByName(nome).Clear(comHora ? platform::FieldType::DateTime
                                                                                : platform::FieldType::Date);
    else if (comHora) q.ParamByName(nome).SetAsDateTime(v);
    else q.ParamByName(nome).SetAsDate(v);
}

}  // namespace

// ContratoSeccionamento works as a release list: no rows means every agency, while a single row
// closes the contract to all agencies not listed. With rows for agencies 3 and 7, agency 7 passes
// and agency 5 does not. The outer parentheses keep the OR together when a caller puts the text
// after an AND; without them the second half would bypass the caller's other conditions. The table
// must appear in the query under the name Contrato, not an alias.
std::string CondicaoContratoLiberado() {
    return "(NOT EXISTS (SELECT 1 FROM ContratoSeccionamento AS Bloqueio WHERE Bloqueio.Contrato_Id = Contrato.Id) "
           "OR EXISTS (SELECT 1 FROM ContratoSeccionamento AS Liberada WHERE Liberada.Contrato_Id = Contrato.Id "
           "AND Liberada.Seccionamento_Id = :Agencia))";
}

// Each entry pairs a published name with the member that answers it, and the braces name the
// member's parameters in the order of its signature. Adding, removing or reordering a parameter
// therefore means changing its list here too.
void TServicoContratos::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // Ties the entries to TSMVendas::Contratos, defined at the end of the code, which builds the
    // service object the members run on.
    auto t = table.Service<&TSMVendas::Contratos>();
    t.Publish("ConsultarContratoRequisitada", &TServicoContratos::ConsultarContratoRequisitada,
              {"Cliente_Id", "Seccionamento_Id"}).Reads();
    t.Publish("ConsultarContratoCliente", &TServicoContratos::ConsultarContratoCliente, {"Cliente_Id"}).Reads();
    // Reads() does not choose the connection: this entry is marked so, yet its method queries the
    // write connection.
    t.Publish("ConsultarContratoRequisitadaAlp", &TServicoContratos::ConsultarContratoRequisitadaAlp, {"Contrato", "Alp_Id"})
        .Reads();
    t.Publish("CarregarContratoRequisitada", &TServicoContratos::CarregarContratoRequisitada, {"Contrato", "Alp_Id"}).Reads();
    t.Publish("ConsultarNumCupomDescto", &TServicoContratos::ConsultarNumCupomDescto, {"Cliente_Id", "NumCupomDescto"}).Reads();
    t.Publish("ConsultarCupomFiscalVenda", &TServicoContratos::ConsultarCupomFiscalVenda, {"pVenda_Id"}).Reads();
    t.Publish("ConsultarVenda", &TServicoContratos::ConsultarVenda,
              {"Venda_Id", "Cliente_Id", "Agencia_Codigo", "Agente_CodigoSAT", "DataRegistro"}).Reads();
    t.Publish("DadosDaVenda", &TServicoContratos::DadosDaVenda, {"pVenda_Id"}).Reads();
    t.Publish("FormasDePagamentoVenda", &TServicoContratos::FormasDePagamentoVenda, {"pVenda_Id"}).Reads();
    t.Publish("PassagemFormaDePagamento", &TServicoContratos::PassagemFormaDePagamento, {"pPassagem_Id", "pVenda_Id"}).Reads();
    t.Publish("ConsultarCertificadoSeguroViagem", &TServicoContratos::ConsultarCertificadoSeguroViagem,
              {"iCertificadoNumero", "sNumeroBilhete"}).Reads();
    t.Publish("ValidarPagamentoContaReembolso", &TServicoContratos::ValidarPagamentoContaReembolso, {"pVenda_Id"}).Reads();
    t.Publish("AgenciaEmiteVoucher", &TServicoContratos::AgenciaEmiteVoucher, {"sAgencia_Codigo", "pDataHoraViagem"}).Reads();
    // The ownership rule declared here is carried out by the two Verificar calls that open
    // GerarCupomDesconto, so the declaration and those calls have to stay in step.
    t.Publish("GerarCupomDesconto", &TServicoContratos::GerarCupomDesconto, {"CupomDesconto"})
        .Writes(rule::Owner,
                "the coupon's user and agency are the principal's");
    // How a contract stands (uServicoContratosSaldo.cpp).
    t.Publish("VerificarContratoRequisitada", &TServicoContratos::VerificarContratoRequisitada, {"Contrato_Id"}).Reads();
    t.Publish("BuscarContratoRequisitadaItinerario", &TServicoContratos::BuscarContratoRequisitadaItinerario,
              {"Contrato_Id"}).Reads();
    t.Publish("BuscarContratoClienteItinerario", &TServicoContratos::BuscarContratoClienteItinerario, {"Contrato_Id"})
        .Reads();
    t.Publish("BuscarContratoRequisitadaUF", &TServicoContratos::BuscarContratoRequisitadaUF, {"Contrato_Id"}).Reads();
}

// Adds the agency filter to the shared list. Since the filter has already dropped contracts closed
// to this agency, ExisteBloqueio = 1 in a returned row means the agency is named on the release
// list, and 0 means the contract has no list and is open to all.
platform::Variant TServicoContratos::ConsultarContratoRequisitada(int32_t Cliente_Id, int32_t Seccionamento_Id) {
    platform::Query q(leitura_());
    q.SetSQL(ContratosDoCliente(
        "EXISTS (SELECT 1 FROM ContratoSeccionamento AS Bloqueio WHERE Bloqueio.Contrato_Id = Contrato.Id) "
        "AS ExisteBloqueio, ",
        "AND " + CondicaoContratoLiberado() + " "));
    q.ParamByName("Cliente").SetAsInteger(Cliente_Id);
    q.ParamByName("Tipo").SetAsString("Passagem Requisitada");
    // :Agencia comes in with CondicaoContratoLiberado, not with the shared text, so this binding
    // belongs to the extra condition and goes if the condition goes.
    q.ParamByName("Agencia").SetAsInteger(Seccionamento_Id);
    return ctx_.ResultOleVariantQuery(q);
}

// Takes no agency and applies no release list: a discount contract is listed even if
// ContratoSeccionamento has rows for it. With no extra text, only :Cliente and :Tipo need values.
platform::Variant TServicoContratos::ConsultarContratoCliente(int32_t Cliente_Id) {
    platform::Query q(leitura_());
    q.SetSQL(ContratosDoCliente("", ""));
    q.ParamByName("Cliente").SetAsInteger(Cliente_Id);
    q.ParamByName("Tipo").SetAsString("Cliente com desconto");
    return ctx_.ResultOleVariantQuery(q);
}

// Walks from the ALP's itineraries through AlpRequisicao to the requisition and its contract. If
// several itineraries have requisitions, the AlpRequisicao row with the lowest Id decides and the
// rest are ignored. Contracts of another type are filtered out in the join, but status and
// validity are not checked.
void TServicoContratos::ConsultarContratoRequisitadaAlp(TContrato& Contrato, int32_t Alp_Id) {
    platform::Query q(gravacao_());
    q.SetSQL(
        "SELECT Contrato.Id, Contrato.Numero, Requisicao.Id AS Requisicao_Id, AlpRequisicao.RequisitadaItinerario_Id "
        "FROM AlpPassagem JOIN AlpRequisicao ON AlpRequisicao.AlpPassagem_Id = AlpPassagem.Id "
        "JOIN Requisicao ON Requisicao.Id = AlpRequisicao.Requisicao_Id "
        "JOIN Contrato ON Contrato.Id = Requisicao.Contrato_Id AND Contrato.TipoContrato = 'Passagem Requisitada' "
        "WHERE AlpPassagem.ALP_Id = :Alp ORDER BY AlpRequisicao.Id LIMIT 1");
    q.ParamByName("Alp").SetAsInteger(Alp_Id);
    q.Open();
    // The zeros overwrite whatever the caller sent, so an old contract cannot pass for this ALP's.
    // Itinerario_Id is not reset and keeps the caller's value.
    if (q.IsEmpty()) {
        Contrato.Id = 0;
        Contrato.Numero = 0;
        Contrato.Requisicao_Id = 0;
        return;
    }
    Contrato.Id = q.FieldByName("Id").AsInteger();
    Contrato.Numero = q.FieldByName("Numero").IsNull() ? 0 : q.FieldByName("Numero").AsInteger();
    Contrato.Requisicao_Id = q.FieldByName("Requisicao_Id").AsInteger();
    const auto& itinerario = q.FieldByName("RequisitadaItinerario_Id");
    // A NULL or 0 itinerary on the requisition leaves the caller's Itinerario_Id in place instead
    // of erasing it.
    if (!itinerario.IsNull() && itinerario.AsInteger() != 0) Contrato.Itinerario_Id = itinerario.AsInteger();
}

// Follows Alp.Requisicao_Id, the requisition held on the ALP row itself, where
// ConsultarContratoRequisitadaAlp goes through the itineraries. Only Contrato.Id is filled;
// number, requisition and itinerary stay as the caller sent them, and neither type nor status is
// checked.
void TServicoContratos::CarregarContratoRequisitada(TContrato& Contrato, int32_t Alp_Id) {
    platform::Query q(leitura_());
    q.SetSQL("SELECT Requisicao.Contrato_Id FROM Alp JOIN Requisicao ON Requisicao.Id = Alp.Requisicao_Id "
             "WHERE Alp.Id = :Alp AND Requisicao.Contrato_Id IS NOT NULL");
    q.ParamByName("Alp").SetAsInteger(Alp_Id);
    q.Open();
    if (!q.IsEmpty()) Contrato.Id = q.Fields(0).AsInteger();
}

// SELECT EXISTS without a FROM gives exactly one row, so the caller reads JaExiste as 0 or 1 and
// need not handle an empty result. The search covers all of the customer's approved requisition
// contracts, not one contract, and does not look at ValidoAte: a number used under an expired
// contract that is still marked approved counts as taken.
platform::Variant TServicoContratos::ConsultarNumCupomDescto(int32_t Cliente_Id, const std::string& NumCupomDescto) {
    platform::Query q(leitura_());
    q.SetSQL(
        "SELECT EXISTS (SELECT 1 FROM Requisicao JOIN Contrato ON Contrato.Id = Requisicao.Contrato_Id "
        "  WHERE Contrato.Pessoa_Id_Cliente = :Cliente AND Contrato.TipoContrato = 'Passagem Requisitada' "
        "  AND Contrato.StatusContrato = 'Aprovado' AND Requisicao.NumeroManual = :Numero) AS JaExiste");
    q.ParamByName("Cliente").SetAsInteger(Cliente_Id);
    q.ParamByName("Numero").SetAsString(NumCupomDescto);
    return ctx_.ResultOleVariantQuery(q);
}

// A receipt with COOCancelado filled in is left out, so a sale whose receipts were all cancelled
// gives an empty result, just like a sale that never had one.
platform::Variant TServicoContratos::ConsultarCupomFiscalVenda(int32_t pVenda_Id) {
    platform::Query q(leitura_());
    q.SetSQL("SELECT COO, CCF, NumeroECF FROM VendaItemECF WHERE Venda_Id = :Venda AND COOCancelado IS NULL "
             "ORDER BY Id");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    return ctx_.ResultOleVariantQuery(q);
}

// Valor takes the sum of the settlement plans when the sale has any, otherwise the sum of its
// payments, otherwise 0; SUM over no rows is NULL, which lets COALESCE move on. Plans of 60 and 40
// give 100 whatever the payments say. A sale with a VendaRemarcacao row shows 'Remarcação' in
// place of its own Tipo. Agency and agent always filter, even when blank.
platform::Variant TServicoContratos::ConsultarVenda(int32_t Venda_Id, int32_t Cliente_Id, const std::string& Agencia_Codigo,
                                                    const std::string& Agente_CodigoSAT, TDateTime DataRegistro) {
    // Only the whole-day part decides whether there is a date filter. A value of 0.75 is a time on
    // the zero date, its floor is 0, and the filter is dropped; 45000.75 has floor 45000 and
    // filters.
    const bool comData = !DataRegistro.IsUnset() && !std::isnan(DataRegistro.Value) &&
                         std::floor(DataRegistro.Value) != 0;
    // Plans and payments are summed apart: joined together each plan would count once per
    // payment.
    std::string sql =
        "SELECT EXISTS (SELECT 1 FROM VendaCancelamento WHERE VendaCancelamento.Venda_Id = Venda.Id) AS Cancelado, "
        "Venda.Id, Venda.DataRegistro, "
        "IF(EXISTS (SELECT 1 FROM VendaRemarcacao WHERE VendaRemarcacao.Venda_Id = Venda.Id), 'Remarcação', "
        "  Venda.Tipo) AS Tipo, "
        "Agencia.Nome AS AgenciaEmitente, Agente.CodigoSAT AS Agente_CodigoSAT, Vendedor.Nome AS Agente_Nome, "
        "IFNULL(Cliente.Nome, 'CONSUMIDOR FINAL') AS Cliente_Nome, ' ' AS Agencia_Solicitante, "
        "' ' AS Agente_Solicitante, IF(Venda.Confirmada = 1, 'Sim', 'Não') AS Confirmada, "
        "CAST(COALESCE((SELECT SUM(PlanoAcerto.Valor) FROM VendaPlanoAcerto "
        "    JOIN PlanoAcerto ON PlanoAcerto.Id = VendaPlanoAcerto.PlanoAcerto_Id "
        "    WHERE VendaPlanoAcerto.Venda_Id = Venda.Id), "
        "  (SELECT SUM(VendaPagamento.Valor) FROM VendaPagamento WHERE VendaPagamento.Venda_Id = Venda.Id), 0) "
        "  AS DECIMAL(12,2)) AS Valor, "
        "' ' AS Grupo, ' ' AS Rede, ' ' AS Comprovante1Via, ' ' AS Comprovante2Via "
        "FROM Venda JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id "
        "JOIN PessoaFuncionario AS Agente ON Agente.Pessoa_Id = Venda.Pessoa_Id_Vendedor "
        "LEFT JOIN Pessoa AS Vendedor ON Vendedor.Id = Venda.Pessoa_Id_Vendedor "
        "LEFT JOIN Pessoa AS Cliente ON Cliente.Id = Venda.Pessoa_Id_Cliente "
        "WHERE Venda.Confirmada = 1 AND Agencia.Codigo = :Agencia AND Agente.CodigoSAT = :Agente ";
    // Each optional condition brings its own placeholder, and the same test guards its binding
    // further down. Change both places together, or the text and the bound values no longer match.
    if (Venda_Id != 0) sql += "AND Venda.Id = :Venda ";
    if (comData) sql += "AND Venda.DataRegistro = :Data ";
    if (Cliente_Id != 0) sql += "AND Venda.Pessoa_Id_Cliente = :Cliente ";
    sql += "ORDER BY Venda.Id DESC";
    // The write connection lets an agent see a sale confirmed a moment ago.
    platform::Query q(gravacao_());
    q.SetSQL(sql);
    q.ParamByName("Agencia").SetAsString(Agencia_Codigo);
    q.ParamByName("Agente").SetAsString(Agente_CodigoSAT);
    if (Venda_Id != 0) q.ParamByName("Venda").SetAsInteger(Venda_Id);
    if (comData) q.ParamByName("Data").SetAsDate(DataRegistro);
    if (Cliente_Id != 0) q.ParamByName("Cliente").SetAsInteger(Cliente_Id);
    return ctx_.ResultOleVariantQuery(q);
}

// Gives one row per payment item, or one per payment without items, with the sale's columns
// repeated. A payment of 100 with two items comes back as two rows of 100, so adding up Valor over
// the rows would count it twice. The payment join is an inner one: a sale with no payment returns
// nothing, not even its header.
platform::Variant TServicoContratos::DadosDaVenda(int32_t pVenda_Id) {
    platform::Query q(leitura_());
    q.SetSQL(
        "SELECT Venda.Id, Venda.Seccionamento_Id, Venda.Pessoa_Id_Cliente, Venda.Pessoa_Id_Vendedor, "
        "Venda.Usuarios_Id, Venda.DataOperacao, Venda.DataRegistro, Venda.HoraRegistro, Venda.Tipo, "
        "Venda.Confirmada, Venda.Seccionamento_Id_Solicitante, Venda.Pessoa_Id_Solicitante, Venda.Sistema, "
        "Pagamento.Id AS VendaPagamento_Id, Pagamento.PessoaEmpresa_Id, Pagamento.Tipo AS VendaPagamento_Tipo, "
        "Pagamento.Valor, Pagamento.DataHoraRegistro, Item.Operacao, Item.Operadora, Item.AutorizacaoCodigo "
        "FROM Venda JOIN VendaPagamento AS Pagamento ON Pagamento.Venda_Id = Venda.Id "
        "LEFT JOIN VendaPagamentoItem AS Item ON Item.VendaPagamento_Id = Pagamento.Id "
        "WHERE Venda.Id = :Venda ORDER BY Pagamento.Id, Item.Id");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    return ctx_.ResultOleVariantQuery(q);
}

// The '0' columns are constants that keep the result's shape; they carry no data of the sale. The
// wallet subquery stands in the select list and may yield only one value, hence LIMIT 1 on the
// first use by Id; for other payment types CarteiraDigital_Tipo is NULL. As in DadosDaVenda, a
// payment with several items repeats its value on each row.
platform::Variant TServicoContratos::FormasDePagamentoVenda(int32_t pVenda_Id) {
    platform::Query q(gravacao_());
    q.SetSQL(
        "SELECT '0' AS Empresa_Codigo, '0' AS PlanoAcerto_Id, '0' AS Cheque_Id, '0' AS CartaoPOS_Id, "
        "'0' AS PlanoPagto_Id, Pagamento.Tipo AS FormaDePagamento, Pagamento.Tipo AS Descricao, Pagamento.Valor, "
        "Pagamento.Valor AS ValorPago, Item.CartaoNumero, Item.Operacao AS TipoCartao, Item.QtdParcela, "
        "Agencia.Codigo AS Agencia, "
        "IF(Pagamento.Tipo = 'Carteira digital', (SELECT CarteiraItem.Tipo FROM CarteiraDigitalItemVendaPagamento "
        "    AS Uso JOIN CarteiraDigitalItem AS CarteiraItem ON CarteiraItem.Id = Uso.CarteiraDigitalItem_Id "
        "    WHERE Uso.VendaPagamento_Id = Pagamento.Id ORDER BY Uso.Id LIMIT 1), NULL) AS CarteiraDigital_Tipo "
        "FROM VendaPagamento AS Pagamento JOIN Venda ON Venda.Id = Pagamento.Venda_Id "
        "LEFT JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id "
        "LEFT JOIN VendaPagamentoItem AS Item ON Item.VendaPagamento_Id = Pagamento.Id "
        "WHERE Pagamento.Venda_Id = :Venda ORDER BY Pagamento.Id, Item.Id");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    return ctx_.ResultOleVariantQuery(q);
}

// The logic lives in the stored procedure of the same name; this method only binds the two ids and
// passes its result set on. A change to the procedure's columns reaches the caller directly.
platform::Variant TServicoContratos::PassagemFormaDePagamento(int32_t pPassagem_Id, int32_t pVenda_Id) {
    platform::Query q(gravacao_());
    q.SetSQL("CALL PassagemFormaDePagamento(:Passagem, :Venda)");
    q.ParamByName("Passagem").SetAsInteger(pPassagem_Id);
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    return ctx_.ResultOleVariantQuery(q);
}

// Two tickets meet here: Voucher is the one the insurance was issued on, and Passagem is the
// principal ticket linked to it by a PassagemVinculo of Tipo 11. sNumeroBilhete is compared with
// the principal ticket, so passing the insurance voucher's own number does not match on that
// ground. DataHoraSeguroCancelamento is NULL while the insurance has no cancellation and the
// latest moment if it has several.
platform::Variant TServicoContratos::ConsultarCertificadoSeguroViagem(int32_t iCertificadoNumero,
                                                                      const std::string& sNumeroBilhete) {
    platform::Query q(gravacao_());
    q.SetSQL(
        "SELECT Certificado.Id, Certificado.EmpresaCodigo, Certificado.Serie, Certificado.Certificado, "
        "Certificado.NumeroSorte, Seguro.Id AS PassagemSeguroViagem_Id, "
        "Voucher.Codigo AS Codigo_VoucherSeguro, Voucher.Modelo AS Modelo_VoucherSeguro, "
        "Voucher.Serie AS Serie_VoucherSeguro, Voucher.Bilhete AS Bilhete_VoucherSeguro, "
        "Passagem.Codigo AS Codigo_VoucherPassagem, Passagem.Modelo AS Modelo_VoucherPassagem, "
        "Passagem.Serie AS Serie_VoucherPassagem, Passagem.Bilhete AS Bilhete_VoucherPassagem, "
        "Seguro.ValorReferencia AS ValorSeguro, Seguro.KmReferencia, Seguro.CanalVenda, Seguro.DataHoraRegistro, "
        "(SELECT MAX(Cancelamento.DataHoraRegistro) FROM SeguroViagemPassagemCancelamento AS Cancelamento "
        "  WHERE Cancelamento.SeguroViagemPassagem_Id = Seguro.Id) AS DataHoraSeguroCancelamento "
        "FROM SeguroViagemCertificado AS Certificado "
        "JOIN SeguroViagemPassagem AS Seguro ON Seguro.SeguroViagemCertificado_Id = Certificado.Id "
        "JOIN DaROD.MSGPA50 AS Voucher ON Voucher.Id = Seguro.Passagem_Id "
        "JOIN PassagemVinculo AS Vinculo ON Vinculo.Passagem_Id_Vinculada = Voucher.Id AND Vinculo.Tipo = 11 "
        "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Vinculo.Passagem_Id_Principal "
        "WHERE Certificado.Certificado = :Certificado AND Passagem.Bilhete = :Bilhete "
        "ORDER BY Seguro.Id");
    q.ParamByName("Certificado").SetAsInteger(iCertificadoNumero);
    q.ParamByName("Bilhete").SetAsString(sNumeroBilhete);
    return ctx_.ResultOleVariantQuery(q);
}

// The first sale in the chain that has payments decides. The answer is true when at least one
// payment counts; credit cards, payment links with a credit item and, depending on the parameter,
// cash do not. For a sale paid by credit card and cash, Contam is 0 and the answer false when the
// parameter says "Devolução"; otherwise the cash counts and the answer is true.
bool TServicoContratos::ValidarPagamentoContaReembolso(int32_t pVenda_Id) {
    platform::Connection* c = leitura_();
    // Read once before the loop, so the whole chain is judged by the same setting. Any text other
    // than "Devolução" after trimming makes cash count.
    const bool dinheiroDevolvido =
        platform::Trim(ctx_.Parametros().AsString("TipoSituacaoDevolucaoDinheiro")) == "Devolução";
    std::set<int32_t> visitadas;
    int32_t venda = pVenda_Id;
    // A chain of substitutions can lead back to a sale already seen: it ends there.
    for (int passo = 0; passo < kMaxPassosContaReembolso && venda != 0; ++passo) {
        // insert reports false for a sale already in the set. For a chain A, B, A the third step
        // stops here, since neither sale had payments to decide by.
        if (!visitadas.insert(venda).second) return false;
        platform::Query q(c);
        q.SetSQL(
            "SELECT COUNT(*) AS Pagamentos, "
            "IFNULL(SUM(Pagamento.Tipo <> 'Cartão de crédito' "
            "  AND NOT (Pagamento.Tipo = 'Pagamento por link' AND EXISTS (SELECT 1 FROM VendaPagamentoItem AS Item "
            "    WHERE Item.VendaPagamento_Id = Pagamento.Id AND Item.Operacao = 'Crédito')) "
            "  AND NOT (:SemDinheiro = 1 AND Pagamento.Tipo = 'Dinheiro')), 0) AS Contam "
            "FROM VendaPagamento AS Pagamento WHERE Pagamento.Venda_Id = :Venda");
        q.ParamByName("SemDinheiro").SetAsInteger(dinheiroDevolvido ? 1 : 0);
        q.ParamByName("Venda").SetAsInteger(venda);
        q.Open();
        // Contam is 0 both for a sale without payments and for one whose payments are all exempt,
        // so Pagamentos has to be tested first. Only the sale without payments goes on to an
        // earlier one; the exempt one answers false here.
        if (q.FieldByName("Pagamentos").AsInteger() > 0) return q.FieldByName("Contam").AsInteger() > 0;
        // Steps back through the ticket link of Tipo 3: this sale's ticket is the linked side, the
        // earlier one the principal. When several tickets lead to different sales, the ordering
        // and LIMIT 1 pick one path and the others are not followed. The query object is reused
        // with new text, so :Venda is bound again.
        q.SetSQL(
            "SELECT Anterior.Venda_Id FROM VendaItemBPE AS Atual "
            "JOIN PassagemVinculo AS Vinculo ON Vinculo.Passagem_Id_Vinculada = Atual.MSGPA50_Id AND Vinculo.Tipo = 3 "
            "JOIN VendaItemBPE AS Anterior ON Anterior.MSGPA50_Id = Vinculo.Passagem_Id_Principal "
            "WHERE Atual.Venda_Id = :Venda ORDER BY Atual.Id, Vinculo.Id, Anterior.Id LIMIT 1");
        q.ParamByName("Venda").SetAsInteger(venda);
        q.Open();
        // With no earlier sale, 0 ends the loop through its condition.
        venda = q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
    }
    // Reached when the chain runs out or the step limit is used up without finding a payment. With
    // the limit at 10, an eleventh sale is not read even if it has payments.
    return false;
}

// ABS makes the distance the same for a departure ahead or behind. The comparison is strict and
// TIMESTAMPDIFF drops the seconds: with a limit of 60, a distance of 60 minutes 59 seconds counts
// as 60 and gives false, while 61 minutes gives true. If the local-time function returns NULL, the
// 1899 fallback makes the distance tens of millions of minutes.
bool TServicoContratos::AgenciaEmiteVoucher(const std::string& sAgencia_Codigo, TDateTime pDataHoraViagem) {
    platform::Query q(leitura_());
    q.SetSQL(
        "SELECT Agencia.TempoEmissaoVoucher, "
        "ABS(TIMESTAMPDIFF(MINUTE, :Viagem, IFNULL(Func_HoraLocalSecc(Agencia.Id, CURRENT_TIMESTAMP), "
        "  '1899-12-30 00:00:00'))) AS Minutos "
        "FROM Seccionamento AS Agencia WHERE Agencia.Codigo = :Codigo ORDER BY Agencia.Id LIMIT 1");
    q.ParamByName("Viagem").SetAsDateTime(pDataHoraViagem);
    q.ParamByName("Codigo").SetAsString(sAgencia_Codigo);
    q.Open();
    // An unknown agency, an agency without a limit and a distance that cannot be computed all
    // answer false. A limit of 0 is not the same as NULL: it gives true from one full minute on.
    if (q.IsEmpty() || q.FieldByName("TempoEmissaoVoucher").IsNull() || q.FieldByName("Minutos").IsNull())
        return false;
    return q.FieldByName("Minutos").AsLargeInt() > q.FieldByName("TempoEmissaoVoucher").AsInteger();
}

// Both ownership checks come before the connection is taken, so a refused caller neither draws a
// code nor writes a row. Their results are not examined here, which means a refusal has to arrive
// as an exception.
bool TServicoContratos::GerarCupomDesconto(TCupomDesconto& CupomDesconto) {
    VerificarPrincipalUsuario(CupomDesconto.Usuario_Id);
    VerificarPrincipalSeccionamento(CupomDesconto.Seccionamento_Id);
    platform::Connection* c = gravacao_();
    platform::Query q(c);
    q.Open("SELECT Func_CalcularCupomDesconto() AS Cupom");
    // The code goes into the caller's object before the insert. If the insert then fails, the
    // object already holds a code that has no row, so it counts only once the method has returned.
    CupomDesconto.CupomDesconto = q.FieldByName("Cupom").AsString();
    // Emissor, Tipo, TipoDesconto, OpcaoEmissao and AplicarSobreDescontos are fixed in the text,
    // so a caller cannot choose them through CupomDesconto.
    q.SetSQL(
        "INSERT INTO CupomDesconto (Emissor, Tipo, TipoDesconto, Cupom, Seccionamento_Id, Usuario_Id, Pessoa_Id, "
        "Percentagem, DescontoMaximoPermitido, Observacao, DataVigenciaInicial, DataVigenciaFinal, DataHoraRegistro, "
        "Confirmado, OpcaoEmissao, SomenteUnicaCompra, AplicarSobreDescontos, Passagem_Id) VALUES (5, 2, 2, :Cupom, "
        ":Seccionamento_Id, :Usuario_Id, :Pessoa_Id, :Percentagem, :Maximo, :Observacao, :Inicial, :Final, "
        ":Registro, :Confirmado, 1, :Unica, 1, :Passagem_Id)");
    q.ParamByName("Cupom").SetAsString(CupomDesconto.CupomDesconto);
    q.ParamByName("Seccionamento_Id").SetAsInteger(CupomDesconto.Seccionamento_Id);
    q.ParamByName("Usuario_Id").SetAsInteger(CupomDesconto.Usuario_Id);
    q.ParamByName("Pessoa_Id").SetAsInteger(CupomDesconto.Pessoa_Id);
    q.ParamByName("Percentagem").SetAsInteger(CupomDesconto.Percentagem);
    q.ParamByName("Maximo").SetAsCurrency(CupomDesconto.DescontoMaximoPermitido);
    q.ParamByName("Observacao").SetAsString(CupomDesconto.Observacao);
    // The validity limits are stored as plain dates and the registration moment with its time. An
    // unset limit becomes NULL, not the zero date, which would read as a real day long past.
    DataOuNulo(q, "Inicial", CupomDesconto.DataVigenciaInicial, false);
    DataOuNulo(q, "Final", CupomDesconto.DataVigenciaFinal, false);
    DataOuNulo(q, "Registro", CupomDesconto.DataHoraRegistro, true);
    q.ParamByName("Confirmado").SetAsInteger(CupomDesconto.Confirmado ? 1 : 0);
    q.ParamByName("Unica").SetAsInteger(CupomDesconto.SomenteUnicaCompra ? 1 : 0);
    q.ParamByName("Passagem_Id").SetAsInteger(CupomDesconto.Passagem_Id);
    q.ExecSQL();
    // No path returns false; a failure can reach the caller only as an exception.
    return true;
}

// The write connection comes first and the read connection second. Both have the same type, so
// swapping them would still compile, but coupons would be written through the read connection and
// the queries that follow a write would read from it too. The service keeps a reference to the
// context, which must therefore outlive it.
TServicoContratos TSMVendas::Contratos() {
    return TServicoContratos(ContextoDe(*this), vendasconexao::Gravacao(ContextoDe(*this)), vendasconexao::Leitura(ContextoDe(*this)));
}

