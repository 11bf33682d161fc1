// uSMPagamentoConsultas: what the point of sale asks while taking a payment and when it
// shows a sale (payment forms, instalment tables and plans, the recorded payments, the
// card transactions of a confirmed sale), and the payment row of a parcel. See the header.
#include <memory>
#include <string>

#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uSMPagamento.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "payments/uSMPagamentoComum.h"
#include "sales/uVendasTransacao.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using platform::FieldType;

// The tickets of a sale, however they are linked to it.
constexpr const char* kPassagensDaVenda =
    "(SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = :Venda "
    "UNION SELECT MSGPA50_Id FROM VendaItemBPe WHERE Venda_Id = :Venda "
    "UNION SELECT MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Venda)";

// What the passenger paid for a ticket: its fare parts less its discounts.
std::string ValorPago(const std::string& p) {
    // Builds SQL text, not a value. p is the ticket's alias and p + "C" that of its complement, so
    // "N" reads N.Tarifa and NC.TaxaServicoValor, and the query using it must join both names.
    // IFNULL on each part keeps one missing value from turning the whole sum into NULL.
    return "(IFNULL(" + p + ".Tarifa, 0) + IFNULL(" + p + "C.IntermediacaoValor, 0) + IFNULL(" + p +
           "C.TaxaServicoValor, 0) + IFNULL(" + p + ".Seguro, 0) + IFNULL(" + p + ".Pedagio, 0) + IFNULL(" + p +
           ".Balsa, 0) + IFNULL(" + p + ".TaxaEmb, 0) - IFNULL((SELECT SUM(D.ValorDesconto) FROM DaROD.DescontoItem D "
           "WHERE D.Empresa = " + p + ".Codigo AND TRIM(D.Modelo) = TRIM(" + p + ".Modelo) AND TRIM(D.Serie) = TRIM(" +
           p + ".Serie) AND D.Bilhete = " + p + ".Bilhete), 0))";
}

// The CALL's own output is not used: the rows are read afterwards from a relation with the
// procedure's name. Both statements therefore go through the same query object, on one connection
// and in this order. The name is joined into the SQL because it cannot be a bound parameter, so
// callers pass fixed names.
platform::Variant FormasDoProcedimento(const TContextoChamada& ctx, const std::string& procedimento, platform::TDateTime data, int32_t agencia,
                                       const std::string& sistema, const std::string& operacao,
                                       const platform::Currency* valor) {
    platform::Query q(ctx.ConexaoMysqlGravacao());
    q.SetSQL("CALL " + procedimento + "(:DataVenda, :Seccionamento_Id, :Sistema, :Operacao" +
             (valor ? ", :Valor" : "") + "); ");
    // The time of day is dropped; the procedure receives the date alone.
    q.ParamByName("DataVenda").SetAsDate(platform::DateOf(data));
    q.ParamByName("Seccionamento_Id").SetAsInteger(agencia);
    q.ParamByName("Sistema").SetAsString(sistema);
    q.ParamByName("Operacao").SetAsString(operacao);
    // Has to follow the same test as the SQL above: :Valor exists in the text only when the
    // pointer is set.
    if (valor) q.ParamByName("Valor").SetAsCurrency(*valor);
    q.ExecSQL();
    q.SetSQL("SELECT * FROM " + procedimento);
    return ctx.ResultOleVariantQuery(q);
}

}  // namespace

platform::Variant TSMPagamento::ConsFormaPagamento(platform::TDateTime dDataVenda, int32_t iSeccionamento_Id,
                                                   const std::string& sSistema, const std::string& sOperacao) {
    return FormasDoProcedimento(ContextoDe(*this), "Proc_ConsFormaPagamento", dDataVenda, iSeccionamento_Id, sSistema, sOperacao, nullptr);
}

platform::Variant TSMPagamento::ConsFormaPagamento_V2(platform::TDateTime dDataVenda, int32_t iSeccionamento_Id,
                                                      const std::string& sSistema, const std::string& sOperacao,
                                                      Currency vValor) {
    // The pointer to vValor is what selects the five-argument call; ConsFormaPagamento passes null
    // for the four-argument one.
    return FormasDoProcedimento(ContextoDe(*this), "Proc_ConsFormaPagamento2", dDataVenda, iSeccionamento_Id, sSistema, sOperacao, &vValor);
}

platform::Variant TSMPagamento::FormaPagamentoCartaoCredito(int32_t iFormaPagamento) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // One row for each number of instalments, in ascending order. A payment form without rows in
    // FormaPagamentoCartaoCredito gives an empty result, not an error.
    q.SetSQL("SELECT C.QtdParcela, C.AcrescimoPorcentagem, F.TipoJuros FROM FormaPagamentoCartaoCredito C "
             "JOIN FormaPagamento F ON F.Id = C.FormaPagamento_Id WHERE C.FormaPagamento_Id = :Forma "
             "ORDER BY C.QtdParcela");
    q.ParamByName("Forma").SetAsInteger(iFormaPagamento);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

bool TSMPagamento::ExisteConfiguracoresDeParcelamento(int32_t iVenda_Id, const std::string& pAgencia_Codigo,
                                                      platform::TDateTime pDataVenda, Currency& pValorMinimo,
                                                      int32_t& pParcelaMaxima) {
    try {
        // A plan counts when it is active and confirmed, covers the agency, is valid on the date
        // and includes the line of at least one ticket of the sale. Of those, the one with the
        // most instalments wins, then the lowest minimum, then the lowest id. Among 6 instalments
        // from 100,00, 10 from 300,00 and 10 from 200,00, the answer is 10 and 200,00.
        platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        // A plan reaching no validity period applies on every date.
        q.SetSQL(std::string(
                     "SELECT P.QtdParcelas, P.ValorMinimo FROM Parcelamento P WHERE P.eVRK = 1 AND P.Confirmado = 1 "
                     "AND EXISTS (SELECT 1 FROM ParcelamentoSeccionamento PS JOIN Seccionamento S ON S.Id = "
                     "PS.Seccionamento_Id WHERE PS.Parcelamento_Id = P.Id AND S.Codigo = :Agencia) "
                     "AND (NOT EXISTS (SELECT 1 FROM ParcelamentoFrequencia PF JOIN FrequenciaVigencia FV ON "
                     "FV.Frequencia_Id = PF.Frequencia_Id JOIN Vigencia V ON V.Id = FV.Vigencia_Id WHERE "
                     "PF.Parcelamento_Id = P.Id) "
                     "OR EXISTS (SELECT 1 FROM ParcelamentoFrequencia PF JOIN FrequenciaVigencia FV ON "
                     "FV.Frequencia_Id = PF.Frequencia_Id JOIN Vigencia V ON V.Id = FV.Vigencia_Id WHERE "
                     "PF.Parcelamento_Id = P.Id AND (V.DataInicial IS NULL OR V.DataInicial <= :Data) AND "
                     "(V.DataFinal IS NULL OR V.DataFinal >= :Data))) "
                     "AND EXISTS (SELECT 1 FROM ParcelamentoLinha PL JOIN Linha L ON L.Id = PL.Linha_Id "
                     "JOIN DaROD.MSGPA50 T ON T.CodLin = L.Codigo WHERE PL.Parcelamento_Id = P.Id AND T.Id IN ") +
                 kPassagensDaVenda + ") ORDER BY P.QtdParcelas DESC, P.ValorMinimo ASC, P.Id LIMIT 1");
        q.ParamByName("Agencia").SetAsString(pAgencia_Codigo);
        // Without the time of day, a plan whose DataFinal is the sale's own date still applies
        // until that day ends.
        q.ParamByName("Data").SetAsDate(platform::DateOf(pDataVenda));
        q.ParamByName("Venda").SetAsInteger(iVenda_Id);
        q.Open();
        // The two output parameters keep the caller's values here, so they mean something only
        // after a true result.
        if (q.Eof()) return false;
        pValorMinimo = q.FieldByName("ValorMinimo").AsCurrency();
        pParcelaMaxima = q.FieldByName("QtdParcelas").AsInteger();
        return true;
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao buscar configurações de parcelamento: " + platform::MessageOf(e));
    }
}

// Lists what settled the sale: its payments first, then the earlier tickets whose value was
// carried into the given ticket. The two ids are used separately, the sale for the first part and
// the ticket for the second, and nothing here checks that they belong together.
platform::Variant TSMPagamento::ConsultarVendaPagamento(int32_t pPassagem_Id, int32_t pVenda_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The LEFT JOIN keeps payments without an item; one with two items appears twice, with its
    // full Valor in both rows. An earlier ticket counts for the smaller of the two values: 100,00
    // carried into a ticket of 80,00 shows 80,00, and 50,00 shows 50,00. UNION ALL matches columns
    // by position, so both halves must keep the same order. Ordem, Id and ItemId serve only the
    // sorting.
    q.SetSQL("SELECT VP.Tipo AS FormaDePagamento, VP.Valor, VP.Valor AS ValorPago, I.Comprovante1Via, "
             "I.Comprovante2Via, I.CartaoNumero AS NumeroCartao, I.Operacao AS TipoCartao, I.Operadora AS Descricao, "
             "I.QtdParcela, CONCAT(IFNULL(S.Codigo, ''), ' - ', IFNULL(S.Nome, '')) AS Agencia, 0 AS Ordem, VP.Id, "
             "I.Id AS ItemId "
             "FROM VendaPagamento VP JOIN Venda V ON V.Id = VP.Venda_Id "
             "LEFT JOIN Seccionamento S ON S.Id = V.Seccionamento_Id "
             "LEFT JOIN VendaPagamentoItem I ON I.VendaPagamento_Id = VP.Id WHERE VP.Venda_Id = :Venda "
             "UNION ALL "
             "SELECT CONCAT(A.Codigo, ' / ', TRIM(A.Modelo), ' / ', TRIM(A.Serie), ' / ', A.Bilhete), "
             "LEAST(" + ValorPago("N") + ", " + ValorPago("A") + "), LEAST(" + ValorPago("N") + ", " +
             ValorPago("A") + "), NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, PV.Id, 0 "
             "FROM PassagemVinculo PV JOIN DaROD.MSGPA50 N ON N.Id = PV.Passagem_Id_Vinculada "
             "LEFT JOIN DaROD.MSGPA50Complemento NC ON NC.MSGPA50_Id = N.Id "
             "JOIN DaROD.MSGPA50 A ON A.Id = PV.Passagem_Id_Principal "
             "LEFT JOIN DaROD.MSGPA50Complemento AC ON AC.MSGPA50_Id = A.Id "
             "WHERE PV.Tipo = 3 AND PV.Passagem_Id_Vinculada = :Passagem "
             "ORDER BY Ordem, Id, ItemId");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    q.ParamByName("Passagem").SetAsInteger(pPassagem_Id);
    q.Open();

    platform::MemTable cds;
    struct Campo {
        const char* nome;
        FieldType tipo;
        int tamanho;
    };
    // The order here must follow the first ten columns of the query, since the copy below goes by
    // position. A column added to one has to be added at the same place in the other.
    const Campo campos[] = {{"FormaDePagamento", FieldType::String, 50}, {"Valor", FieldType::Currency, 0},
                            {"ValorPago", FieldType::Currency, 0},       {"Comprovante1via", FieldType::String, 500},
                            {"Comprovante2via", FieldType::String, 500}, {"NumeroCartao", FieldType::String, 50},
                            {"TipoCartao", FieldType::String, 50},       {"Descricao", FieldType::String, 80},
                            {"QtdParcela", FieldType::Integer, 0},       {"Agencia", FieldType::String, 50}};
    for (const Campo& c : campos) cds.AddFieldDef(c.nome, c.tipo, c.tamanho);
    cds.CreateDataSet();
    for (; !q.Eof(); q.Next()) {
        cds.Append();
        // Stops at the size of campos, so the three sorting columns at the end are not copied.
        for (int i = 0; i < int(std::size(campos)); ++i) {
            const platform::Field& f = q.Fields(i);
            // The field stays unset in the new row, so a missing receipt or card number remains
            // distinct from an empty text or a zero.
            if (f.IsNull()) continue;
            platform::Field& d = cds.FieldByName(campos[i].nome);
            // Cuts the text to the declared size: a receipt to 500 characters, the joined agency
            // code and name to 50.
            if (campos[i].tipo == FieldType::String) d.SetAsString(platform::CharSubstr(f.AsString(), 0, campos[i].tamanho));
            else if (campos[i].tipo == FieldType::Currency) d.SetAsCurrency(f.AsCurrency());
            else d.SetAsInteger(f.AsInteger());
        }
        cds.Post();
    }
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds)));
}

platform::Variant TSMPagamento::CarregarPagamentoTransacaoCartao(int32_t iVenda_Id, bool& eTelevenda) {
    try {
        platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        q.SetSQL("SELECT Tipo FROM Venda WHERE Id = :Venda");
        q.ParamByName("Venda").SetAsInteger(iVenda_Id);
        q.Open();
        // Set from the sale's type alone, before the confirmation is looked at. A missing sale or
        // a NULL type gives false, and a televenda not yet confirmed gives true with an empty
        // result.
        eTelevenda = !q.Eof() && !q.Fields(0).IsNull() && q.Fields(0).AsString() == "Televenda";
        q.Close();
        // The inner joins leave out payments that have no item, and a payment with several items
        // gives one row for each. Descricao and TipoCartao both carry the payment's Tipo. An
        // unconfirmed sale yields no rows.
        q.SetSQL("SELECT V.Id AS Numero, V.Id, V.Tipo AS TipoALP, I.Id AS AcertoTEF_Id, I.ComprovanteNSU AS "
                 "NSUComprovante, I.DataHoraRegistro AS DataRegistro, I.AutorizacaoCodigo AS CodigoAutorizacao, "
                 "I.CartaoNumero AS NumeroCartao, VP.Tipo AS Descricao, VP.Tipo AS TipoCartao, VP.Valor "
                 "FROM Venda V JOIN VendaPagamento VP ON VP.Venda_Id = V.Id "
                 "JOIN VendaPagamentoItem I ON I.VendaPagamento_Id = VP.Id "
                 "WHERE V.Id = :Venda AND V.Confirmada = 1 ORDER BY VP.Id, I.Id");
        q.ParamByName("Venda").SetAsInteger(iVenda_Id);
        return ContextoDe(*this).ResultOleVariantQuery(q);
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao carregar forma de pagamento venda: " + platform::MessageOf(e));
    }
}

namespace {
constexpr const char* kMsgEncomendaOutroSeccionamento = "Operação recusada: a encomenda pertence a outro seccionamento.";
}  // namespace

// Repeating a call is harmless: an existing payment that covers the value counts as success and
// nothing is written. True therefore means that the parcel is paid for at least vValor, not that
// this call inserted the row.
bool TSMPagamento::GravarEncomendaPagamento(int32_t pEncomenda_Id, const std::string& cTipo, Currency vValor) {
    // Zero is accepted; only an amount below it is refused.
    if (vValor < Currency()) throw platform::Exception("Valor do pagamento da encomenda não pode ser negativo.");
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The payment hangs on its parcel: one written for an id not yet used would be carried
    // by the parcel that later takes it, so the parcel must exist whoever calls. On TCP it
    // is paid at the agency that sends it.
    q.SetSQL("SELECT Seccionamento_Id_AgenciaEmitente FROM Encomenda WHERE Id = :Encomenda");
    q.ParamByName("Encomenda").SetAsInteger(pEncomenda_Id);
    q.Open();
    if (q.Eof()) throw platform::Exception("Encomenda " + std::to_string(pEncomenda_Id) + " não encontrada.");
    // A parcel without a sending agency becomes 0, which the check below refuses for a session
    // bound to its user.
    const int32_t agencia = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    // Over REST and in process the company's own callers pay any parcel.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    // p is fetched first, but the condition is whether the session is bound to a principal;
    // callers for whom it is not skip the agency check. A bound session without a principal is
    // refused as not authenticated.
    if (const auto p = PrincipalAtual(); SessaoVinculadaAoPrincipal()) {
        if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
        if (agencia == 0 || agencia != p->Seccionamento_Id) throw platform::Exception(kMsgEncomendaOutroSeccionamento);
    }
    // The parcel's row is unique: when another client wrote it between the read and the
    // insert, its row is judged like one found by the read.
    for (int vez = 0; vez < 2; ++vez) {
        q.SetSQL("SELECT Valor FROM EncomendaPagamento WHERE Encomenda_Id = :Encomenda");
        q.ParamByName("Encomenda").SetAsInteger(pEncomenda_Id);
        q.Open();
        // One payment row per parcel, the unique key catching a concurrent insert.
        platform::escritas::Verificado(platform::rpc::rule::State);
        if (!q.Eof()) {
            const Currency pago = q.Fields(0).IsNull() ? Currency() : q.Fields(0).AsCurrency();
            // With 50,00 recorded, a request for 40,00 or 50,00 succeeds and one for 60,00 is
            // refused with the recorded value. The Tipo is not compared, so the first payment's
            // type stays.
            if (pago < vValor)
                throw platform::Exception("Já existe pagamento para encomenda informada: " +
                                          std::to_string(pEncomenda_Id) + " valor pago: " + pagamento::Dinheiro(pago));
            return true;
        }
        q.Close();
        try {
            q.SetSQL("INSERT INTO EncomendaPagamento (Encomenda_Id, Tipo, Valor) VALUES (:Encomenda, :Tipo, :Valor)");
            q.ParamByName("Encomenda").SetAsInteger(pEncomenda_Id);
            q.ParamByName("Tipo").SetAsString(cTipo);
            q.ParamByName("Valor").SetAsCurrency(vValor);
            q.ExecSQL();
            return true;
        } catch (const std::exception& e) {
            // Only a duplicate key on the first pass leads back to the read. A second duplicate,
            // or any other error, goes to the caller with the context added.
            if (platform::IsDuplicateKey(e) && vez == 0) continue;
            vendastransacao::RelancarComContexto(e, "Erro ao gravar encomenda pagamento: ");
        }
    }
    return true;
}
