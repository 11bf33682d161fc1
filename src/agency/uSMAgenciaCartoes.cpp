// uSMAgenciaCartoes: the payment-instrument lists of the cash closing (TEF, P.O.S,
// cheques, PIX, payment links, their cancellations) and the card movement of an agency.
#include <memory>

#include "agency/uAgenciaSql.h"
#include "agency/uFiltroFechamento.h"
#include "agency/uSMAgencia.h"
#include "host/uContextoChamada.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

using agencia::ComPrefixo;
using platform::FieldType;
using platform::Variant;

namespace {

// A confirmed, uncancelled sale of the closing's agency and period, with its seller.
std::string VendaDoFechamento(TFiltroFechamento& f, bool cobrador) {
    // The text is a template: Venda fills %VENDA% with the caller's key column and %JUNCAO% with
    // its extra joins, which have to stand before the WHERE. It ends inside the WHERE, so a caller
    // goes on with " AND ..." and writes no WHERE of its own. The seller comes by LEFT JOIN, so a
    // sale whose seller has no PessoaFuncionario row stays in the list unless a condition on
    // CodigoSAT drops it.
    return " JOIN VRK.Venda ON Venda.Id = %VENDA% JOIN VRK.Seccionamento ON Seccionamento.Id = "
           "Venda.Seccionamento_Id LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = "
           "Venda.Pessoa_Id_Vendedor %JUNCAO% WHERE Venda.Confirmada = 1 AND NOT EXISTS(SELECT 1 FROM "
           "VRK.VendaCancelamento VC WHERE VC.Venda_Id = Venda.Id)" +
           f.Agencia("Seccionamento.Codigo") + f.Periodo("Venda.DataRegistro") +
           f.Agente("PessoaFuncionario.CodigoSAT") + std::string(cobrador ? " AND Venda.Tipo = 'Cobrador'" : "");
}

// A confirmed ALP issued by the closing's agency in the period, with its issuing agent.
std::string AlpDoFechamento(TFiltroFechamento& f) {
    // Same template shape as VendaDoFechamento, with %ALP% for the key, and the tail again stays
    // open for further conditions. The agency is the issuing one, and neither a cancellation test
    // nor a conductor switch applies here.
    return " JOIN VRK.ALP ON ALP.Id = %ALP% JOIN VRK.Seccionamento ON Seccionamento.Id = "
           "ALP.Seccionamento_Id_AgenciaEmitente LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = "
           "ALP.Pessoa_Id_AgenteEmitente %JUNCAO% WHERE ALP.Confirmada = 1" + f.Agencia("Seccionamento.Codigo") +
           f.Periodo("ALP.DataRegistro") + f.Agente("PessoaFuncionario.CodigoSAT");
}

// Replaces each occurrence of `de`. The search resumes behind the inserted text, so a replacement
// that itself contains `de` is not expanded again and the loop ends. `de` must not be empty: an
// empty text is found at each position and the string would grow without end.
std::string Trocar(std::string s, const std::string& de, const std::string& para) {
    for (size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
    return s;
}

// Fills the key first and the joins second, so `juncao` is not searched for %VENDA% and has to
// name its columns outright. With the key "VP.Venda_Id" the text begins " JOIN VRK.Venda ON
// Venda.Id = VP.Venda_Id"; the leading space lets it follow a FROM clause directly.
std::string Venda(TFiltroFechamento& f, const std::string& chave, const std::string& juncao, bool cobrador = false) {
    return Trocar(Trocar(VendaDoFechamento(f, cobrador), "%VENDA%", chave), "%JUNCAO%", juncao);
}
// The ALP counterpart of Venda, with the same order of replacement. It takes no conductor flag,
// because the template has no condition for one.
std::string Alp(TFiltroFechamento& f, const std::string& chave, const std::string& juncao) {
    return Trocar(Trocar(AlpDoFechamento(f), "%ALP%", chave), "%JUNCAO%", juncao);
}

// Tied to a query that calls VRK.VendaPagamento VP. EXISTS looks at the whole situation history,
// so one matching row is enough even if a later row says something else, and several matching rows
// do not multiply the payment.
const char* kSituacao =
    "EXISTS(SELECT 1 FROM VRK.VendaPagamentoSituacao S WHERE S.VendaPagamento_Id = VP.Id AND S.Situacao IN (%S))";
// `lista` is pasted in as SQL, so the quotes belong to the argument: "'Confirmado', 'Aprovado'"
// becomes S.Situacao IN ('Confirmado', 'Aprovado'). Pass literals from the code here, not input.
std::string Situacao(const std::string& lista) { return Trocar(kSituacao, "%S", lista); }

// The company of a settlement plan, for the company rule of TEF settlements.
const char* kPlanoVenda =
    "LEFT JOIN VRK.VendaPlanoAcerto VPA ON VPA.Venda_Id = Venda.Id LEFT JOIN VRK.PlanoAcerto PA ON PA.Id = "
    "VPA.PlanoAcerto_Id LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = PA.PessoaEmpresa_Id";
// Uses the same PA and PessoaEmpresa aliases as kPlanoVenda, so AcertosTEF can put one company
// condition behind both halves. The joins are LEFT, so a settlement without a plan remains as long
// as no company condition is added.
const char* kPlanoAlp =
    "LEFT JOIN VRK.ALPPlanoAcerto APA ON APA.ALP_Id = ALP.Id LEFT JOIN VRK.PlanoAcerto PA ON PA.Id = "
    "APA.PlanoAcerto_Id LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = PA.PessoaEmpresa_Id";

// TEF settlements of sales and of ALPs; `condicao` adds to both.
std::string AcertosTEF(TFiltroFechamento& f, const std::string& condicao, bool cobrador, bool comEmpresa,
                       const std::string& codigoAutorizacao, const std::string& descricao) {
    // Built once and added to both halves. Without `comEmpresa` it is empty, and the plan joins
    // then filter nothing.
    const std::string empresa = comEmpresa ? f.Empresa("PessoaEmpresa.Codigo") : std::string();
    // Shared by both halves because a UNION matches columns by position. `codigoAutorizacao` and
    // `descricao` are SQL expressions over alias A, not values. TipoCartao 0 gives 'Débito';
    // another number, and also NULL, falls to 'Crédito'.
    const std::string colunas = ", A.Valor, " + codigoAutorizacao + " AS CodigoAutorizacao, A.QtdParcela, " +
                                descricao + " AS Descricao, IF(A.TipoCartao = 0, 'Débito', 'Crédito') AS Tipo";
    // Each half fills its own key and leaves the other one blank, in the order Venda_Id, ALP_Id.
    // UNION without ALL removes the repeats the plan joins create: a settlement whose sale has two
    // plans is read twice and listed once. Sameness is judged on the listed columns, so adding or
    // removing a column changes which rows merge.
    return "SELECT A.Venda_Id, '' AS ALP_Id" + colunas + " FROM VRK.AcertoTEF A" +
           Venda(f, "A.Venda_Id", kPlanoVenda, cobrador) + condicao + empresa +
           " UNION SELECT '' AS Venda_Id, A.ALP_Id" + colunas + " FROM VRK.AcertoTEF A" +
           Alp(f, "A.ALP_Id", kPlanoAlp) + condicao + empresa;
}

// The exact opposite of the EXISTS test in ListarPIXTEFAgente, so a settlement goes to the card
// lists or to the PIX list but not to both. Change the two together. It needs the settlement under
// alias A.
const char* kSemPix = " AND NOT EXISTS(SELECT 1 FROM VRK.AcertoTEFPIX X WHERE X.AcertoTEF_Id = A.Id)";

// Joins two sources of card money: payments recorded in VendaPagamento and settlements in
// AcertoTEF. Both pieces of SQL are built from the same `f`, which is then handed to
// PacoteDoFiltro with the finished text.
Variant CartoesTEF(TContextoChamada& ctx, TFiltroFechamento& f, bool cobrador) {
    // The conductor's list has no company argument, so the company condition is left out of both
    // sources.
    const bool empresa = !cobrador;
    // The subquery with MIN(I.Id) joins just the first item of a payment; joining each item would
    // repeat VP.Valor, so a payment of 100 with two items would show as 200. Tipo is derived from
    // the payment form, as 'Cartão de crédito' gives 'Crédito', and other forms show the item's
    // Operacao. Pix and link payments are kept out because they have lists of their own.
    // ComprovanteNSU is grouped on though not shown, which keeps payments with different receipts
    // in separate groups.
    const std::string pagamentos =
        "SELECT VP.Venda_Id, '' AS ALP_Id, VP.Valor, VPI.AutorizacaoCodigo AS CodigoAutorizacao, VPI.QtdParcela, "
        "VP.Tipo AS Descricao, CASE VP.Tipo WHEN 'Cartão de crédito' THEN 'Crédito' WHEN 'Cartão de débito' THEN "
        "'Débito' ELSE VPI.Operacao END AS Tipo, VP.DataHoraRegistro FROM VRK.VendaPagamento VP" +
        Venda(f, "VP.Venda_Id",
              "JOIN VRK.VendaPagamentoItem VPI ON VPI.Id = (SELECT MIN(I.Id) FROM VRK.VendaPagamentoItem I WHERE "
              "I.VendaPagamento_Id = VP.Id) LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = VP.PessoaEmpresa_Id",
              cobrador) +
        " AND " + Situacao("'Confirmado', 'Aprovado'") +
        " AND VP.Valor <> 0 AND VP.Tipo NOT IN ('Pix', 'Pagamento por link')" +
        (empresa ? f.Empresa("PessoaEmpresa.Codigo") : std::string()) +
        " GROUP BY VP.Venda_Id, VP.Valor, VPI.AutorizacaoCodigo, VPI.ComprovanteNSU, VPI.QtdParcela, VP.Tipo, "
        "VPI.Operacao";
    // AcertosTEF yields seven columns and the payments eight, so its UNION is wrapped as T and an
    // empty DataHoraRegistro is added at the end. Without it the outer UNION would fail on the
    // column count. Zero amounts and PIX settlements are excluded, and TipoTransacao 'VENDA'
    // leaves the cancellations to their own list.
    const std::string acertos = "SELECT T.*, NULL AS DataHoraRegistro FROM (" +
                                AcertosTEF(f, " AND A.Valor <> 0 AND A.TipoTransacao = 'VENDA'" + std::string(kSemPix),
                                           cobrador, empresa, "A.CodigoAutorizacao", "A.Descricao") +
                                ") T";
    // The ALPs are the same whether the list is an agent's or a conductor's.
    return PacoteDoFiltro(ctx, pagamentos + " UNION " + acertos, f);
}

}  // namespace

// Runs CartoesTEF for an agent: sales of each Tipo count, and the company condition applies to
// payments and settlements alike.
Variant TSMAgencia::ListarCartoesTEFAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                           const std::string& Empresa_Codigo, TDateTime DataInicio,
                                           TDateTime DataFim) {
    // Comes first, before a filter is built or a query made, and stands outside ComPrefixo, so an
    // error raised here does not pass through that wrapper. The other closing lists keep the same
    // order.
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar cartões TEF do agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        return CartoesTEF(ContextoDe(*this), f, false);
    });
}

// Takes no company. Agente_Codigo is matched against the seller's CodigoSAT just as for an agent;
// what makes it a conductor's list is the added condition on Venda.Tipo.
Variant TSMAgencia::ListarCartoesTEFCobrador(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                             TDateTime DataInicio, TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar cartões TEF do cobrador: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, "", DataInicio, DataFim);
        // `true` does two things in CartoesTEF: it restricts the sales to Tipo 'Cobrador' and
        // drops the company condition.
        return CartoesTEF(ContextoDe(*this), f, true);
    });
}

// Unites payments that have a 'Cancelado' situation with settlements of TipoTransacao
// 'CANCELAMENTO'. The sale itself must still stand: the Venda template removes sales found in
// VendaCancelamento, so their payments do not appear here.
Variant TSMAgencia::ListarCartoesTEFAgenteCancelamento(const std::string& Agencia_Codigo,
                                                       const std::string& Agente_Codigo,
                                                       const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                       TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar cancelamentos de cartões TEF do agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // Unlike CartoesTEF this joins each item of the payment, so a payment with two different
        // items gives two rows, both with the payment's full Valor. Only 'Pix' is excluded, so a
        // cancelled link payment is listed here.
        const std::string itens =
            "SELECT VP.Venda_Id, '' AS ALP_Id, VP.Valor, VPI.AutorizacaoCodigo AS CodigoAutorizacao, VPI.QtdParcela, "
            "VP.Tipo AS Descricao, VPI.Operacao AS Tipo FROM VRK.VendaPagamento VP" +
            Venda(f, "VP.Venda_Id",
                  "JOIN VRK.VendaPagamentoItem VPI ON VPI.VendaPagamento_Id = VP.Id LEFT JOIN VRK.PessoaEmpresa ON "
                  "PessoaEmpresa.Id = VP.PessoaEmpresa_Id") +
            " AND " + Situacao("'Cancelado'") + " AND VP.Tipo <> 'Pix'" + f.Empresa("PessoaEmpresa.Codigo");
        // Both sides have the same seven columns, so no wrapping is needed. Amounts of zero are
        // not filtered out, in contrast to the list of confirmed cards.
        return PacoteDoFiltro(ContextoDe(*this), itens + " UNION " +
                          AcertosTEF(f, " AND A.TipoTransacao = 'CANCELAMENTO'" + std::string(kSemPix), false, true,
                                     "A.CodigoAutorizacao", "A.Descricao"),
                      f);
    });
}

namespace {

// Plans of sales and ALPs paid with a stand-alone terminal receipt or a cheque.
Variant PlanosComDocumento(TContextoChamada& ctx, TFiltroFechamento& f, const std::string& vendaDoc, const std::string& alpDoc,
                           const std::string& docJuncao, const std::string& colunas, const std::string& semCancelado) {
    // Goes into %JUNCAO%, behind the FROM clause that defines PA and D, so `docJuncao` may refer
    // to D. It has to introduce the document as C, the alias that `colunas` and `semCancelado`
    // use.
    const std::string plano =
        " LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = PA.PessoaEmpresa_Id " + docJuncao;
    // The document is matched on plan and sale together, so a document of another sale under the
    // same plan is not picked up. Valor is the plan's amount, not one read from the document.
    const std::string venda =
        "SELECT 'Venda' AS Processo, PA.Valor, " + colunas + " FROM VRK.VendaPlanoAcerto VPA JOIN VRK.PlanoAcerto PA "
        "ON PA.Id = VPA.PlanoAcerto_Id JOIN VRK." + vendaDoc + " D ON D.PlanoAcerto_Id = PA.Id AND D.Venda_Id = "
        "VPA.Venda_Id" + Venda(f, "VPA.Venda_Id", plano) + semCancelado + f.Empresa("PessoaEmpresa.Codigo");
    // Must keep the column order of the sale half; Processo tells the two apart, and since it
    // differs, a sale row and an ALP row cannot merge in the UNION.
    const std::string alp =
        "SELECT 'ALP' AS Processo, PA.Valor, " + colunas + " FROM VRK.ALPPlanoAcerto APA JOIN VRK.PlanoAcerto PA ON "
        "PA.Id = APA.PlanoAcerto_Id JOIN VRK." + alpDoc + " D ON D.PlanoAcerto_Id = PA.Id AND D.ALP_Id = APA.ALP_Id" +
        Alp(f, "APA.ALP_Id", plano) + semCancelado + f.Empresa("PessoaEmpresa.Codigo");
    return PacoteDoFiltro(ctx, venda + " UNION " + alp, f);
}

}  // namespace

Variant TSMAgencia::ListarCartoesPOSAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                           const std::string& Empresa_Codigo, TDateTime DataInicio,
                                           TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar cartões P.O.S do agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // The arguments are SQL fragments for PlanosComDocumento: link tables for sale and ALP,
        // the join that defines C, the columns, and the test that removes receipts found in
        // CartaoPOSCancelado. Here too a card Tipo of 0 reads 'Débito' and anything else
        // 'Crédito'.
        return PlanosComDocumento(ContextoDe(*this),
            f, "VendaCartaoPOS", "ALPCartaoPOS", "JOIN VRK.CartaoPOS C ON C.Id = D.CartaoPOS_Id",
            "C.NumeroAutorizacao, C.NumeroDocumento, IF(C.Tipo = 0, 'Débito', 'Crédito') AS Tipo",
            " AND NOT EXISTS(SELECT 1 FROM VRK.CartaoPOSCancelado X WHERE X.CartaoPOS_Id = C.Id)");
    });
}

Variant TSMAgencia::ListarChequesAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                        const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar cheques do agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // The bank is a LEFT JOIN, so a cheque without one stays listed. CONCAT returns NULL if
        // one part is NULL, hence the IFNULL around both: code 12 and name X give '12 - X', a
        // missing bank gives ' - '.
        return PlanosComDocumento(ContextoDe(*this),
            f, "VendaCheque", "ALPCheque",
            "JOIN VRK.Cheque C ON C.Id = D.Cheque_Id LEFT JOIN VRK.Banco B ON B.Id = C.Banco_Id",
            "C.NumeroCheque, CONCAT(IFNULL(B.Codigo, ''), ' - ', IFNULL(B.Nome, '')) AS Banco",
            " AND NOT EXISTS(SELECT 1 FROM VRK.ChequeCancelado X WHERE X.Cheque_Id = C.Id)");
    });
}

namespace {

// Items of sale payments of one form, one row per situation row of the given kinds.
std::string ItensPorSituacao(TFiltroFechamento& f, const std::string& forma, const std::string& situacoes,
                             const std::string& alp) {
    // The situation is joined, not tested with EXISTS, so rows multiply: two items and two
    // matching situations give four rows, kept apart by Situacao_Id. `alp` is the SQL expression
    // for the empty ALP column, and `situacoes` a quoted list. The text ends inside the WHERE, so
    // a caller may add a condition or an ORDER BY.
    return "SELECT VP.Venda_Id, " + alp + " AS ALP_Id, VP.Valor, VPI.AutorizacaoCodigo AS CodigoAutorizacao, "
           "VPI.QtdParcela, VP.Tipo AS Descricao, VPI.Operacao AS Tipo, S.Id AS Situacao_Id FROM VRK.VendaPagamento VP" +
           Venda(f, "VP.Venda_Id",
                 "JOIN VRK.VendaPagamentoItem VPI ON VPI.VendaPagamento_Id = VP.Id JOIN VRK.VendaPagamentoSituacao S "
                 "ON S.VendaPagamento_Id = VP.Id AND S.Situacao IN (" + situacoes +
                     ") LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = VP.PessoaEmpresa_Id") +
           " AND VP.Tipo = '" + forma + "'" + f.Empresa("PessoaEmpresa.Codigo");
}

}  // namespace

Variant TSMAgencia::ListarPIXTEFAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                       const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar PIX do agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // The outer SELECT drops Situacao_Id, leaving the seven columns AcertosTEF returns. Rows
        // that differed just by situation become equal, and the UNION below reduces them to one.
        const std::string itens =
            "SELECT P.Venda_Id, P.ALP_Id, P.Valor, P.CodigoAutorizacao, P.QtdParcela, P.Descricao, P.Tipo FROM (" +
            ItensPorSituacao(f, "Pix", "'Confirmado'", "''") + ") P";
        // For settlements described as 'CARDSE' the code comes from the AcertoTEFPIX row with the
        // lowest Id and the label becomes 'PIX'; others keep their own values. LIMIT 1 is
        // required, since a subquery used as a value may not return several rows.
        const std::string acertos = AcertosTEF(
            f, " AND EXISTS(SELECT 1 FROM VRK.AcertoTEFPIX X WHERE X.AcertoTEF_Id = A.Id)", false, true,
            "IF(A.Descricao = 'CARDSE', (SELECT X.CodigoAutorizacao FROM VRK.AcertoTEFPIX X WHERE X.AcertoTEF_Id = "
            "A.Id ORDER BY X.Id LIMIT 1), A.CodigoAutorizacao)",
            "IF(A.Descricao = 'CARDSE', 'PIX', A.Descricao)");
        return PacoteDoFiltro(ContextoDe(*this), "SELECT U.* FROM (" + itens + ") U UNION SELECT * FROM (" + acertos + ") T", f);
    });
}

Variant TSMAgencia::ListarPIXTEFAgenteCancelamento(const std::string& Agencia_Codigo,
                                                   const std::string& Agente_Codigo,
                                                   const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                   TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar PIX cancelados do agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // Reads payments alone, without settlements. There is no UNION or DISTINCT, so a payment
        // appears once for each pair of item and 'Cancelado' situation row.
        return PacoteDoFiltro(ContextoDe(*this), "SELECT P.Venda_Id, P.ALP_Id, P.Valor, P.CodigoAutorizacao, P.QtdParcela, P.Descricao, P.Tipo "
                      "FROM (" + ItensPorSituacao(f, "Pix", "'Cancelado'", "0") + ") P",
                      f);
    });
}

// Copies the result row by row into a typed in-memory table, so the column types and sizes of the
// packet are fixed here and not by the query.
Variant TSMAgencia::ListarCartoesPagamentoPorLink(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                                  const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                  TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The ORDER BY can be appended because the helper's text ends in its WHERE. The item and
    // situation keys at the end give rows of the same payment a fixed order.
    q->SetSQL(ItensPorSituacao(f, "Pagamento por link", "'Confirmado', 'Aprovado'", "0") +
              " ORDER BY VP.Venda_Id, VP.Id, VPI.Id, S.Id");
    // Has to follow SetSQL, whose text holds the parameters, and precede Open. It must be the same
    // `f` that built the text.
    f.Vincular(*q);
    q->Open();
    platform::MemTable t;
    t.AddFieldDef("Venda_Id", FieldType::Integer, 0);
    t.AddFieldDef("ALP_Id", FieldType::Integer, 0);
    t.AddFieldDef("Valor", FieldType::Currency, 0);
    // The sizes 15, 30 and 10 of the text fields are repeated in the `texto` calls below; change
    // both places together.
    t.AddFieldDef("CodigoAutorizacao", FieldType::String, 15);
    t.AddFieldDef("QtdParcela", FieldType::Integer, 0);
    t.AddFieldDef("Descricao", FieldType::String, 30);
    t.AddFieldDef("Tipo", FieldType::String, 10);
    t.CreateDataSet();
    // Leaves the target field unset when the source is NULL, and otherwise cuts the text to `tam`
    // so it fits the field declared above.
    auto texto = [&](const char* de, const char* para, size_t tam) {
        if (!q->FieldByName(de).IsNull())
            t.FieldByName(para).SetAsString(platform::CharSubstr(q->FieldByName(de).AsString(), 0, tam));
    };
    for (; !q->Eof(); q->Next()) {
        t.Append();
        // Needs no NULL test, unlike the amount and the instalments: the inner join on Venda.Id
        // lets through no payment without a sale.
        t.FieldByName("Venda_Id").SetAsInteger(q->FieldByName("Venda_Id").AsInteger());
        t.FieldByName("ALP_Id").SetAsInteger(0);
        if (!q->FieldByName("Valor").IsNull()) t.FieldByName("Valor").SetAsCurrency(q->FieldByName("Valor").AsCurrency());
        texto("CodigoAutorizacao", "CodigoAutorizacao", 15);
        if (!q->FieldByName("QtdParcela").IsNull())
            t.FieldByName("QtdParcela").SetAsInteger(q->FieldByName("QtdParcela").AsInteger());
        texto("Descricao", "Descricao", 30);
        texto("Tipo", "Tipo", 10);
        t.Post();
    }
    t.First();
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

namespace {

// The order of the cases matters: credit with one instalment, none or NULL is caught first as
// 'Crédito à vista', so 3 instalments reach 'Crédito parcelado'. An Operacao outside the list
// gives NULL. The query must name the item VPI.
const char* kTipoTransacaoItem =
    "CASE WHEN VPI.Operacao = 'Crédito' AND IFNULL(VPI.QtdParcela, 0) <= 1 THEN 'Crédito à vista' WHEN "
    "VPI.Operacao = 'Crédito' THEN 'Crédito parcelado' WHEN VPI.Operacao = 'Débito' THEN 'Débito' WHEN "
    "VPI.Operacao = 'Link' THEN 'Pagamento por link' END";

// Binds the four parameters both movement queries share. Tipo is left to ListarMovtoCartao, the
// one query that has it.
void VincularMovto(platform::Query& q, const std::string& agencia, const std::string& uf, TSMAgencia::TDateTime ini,
                   TSMAgencia::TDateTime fim) {
    auto texto = [&](const char* p, const std::string& v) {
        // An empty text is bound as NULL, which makes ":UF IS NULL OR ..." true and so switches
        // that filter off.
        if (v.empty()) q.ParamByName(p).Clear(FieldType::String);
        else q.ParamByName(p).SetAsString(v);
    };
    texto("UF", platform::UpperCase(uf));
    texto("AgenciaCodigo", agencia);
    // Both ends lose their time of day, and the queries compare with >= and <=, so the first and
    // the last day are included.
    q.ParamByName("dataInicio").SetAsDate(platform::DateOf(ini));
    q.ParamByName("dataFim").SetAsDate(platform::DateOf(fim));
}

}  // namespace

// Lists card movement from three sources: settlements in AcertoTEF, confirmed web transactions of
// ALPs, and items of sale payments. An empty agency, UF or type leaves that filter open.
Variant TSMAgencia::ListarMovtoCartao(const std::string& Agencia_Codigo, const std::string& Agencia_Tipo,
                                      const std::string& Sigla_UF, TDateTime DataInicio, TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    const std::string ufAgencia =
        " LEFT JOIN VRK.Localidade Loc ON Loc.Id = S.Localidade_Id LEFT JOIN VRK.Uf ON Uf.Id = Loc.Uf_Id ";
    // Added to each of the three branches, so each must call the agency S and bring in Uf through
    // `ufAgencia`.
    const std::string filtros =
        " AND (:UF IS NULL OR Uf.Sigla = :UF) AND (:AgenciaCodigo IS NULL OR S.Codigo = :AgenciaCodigo)";
    // The branches must agree in their 13 columns by position, since the names come from the first
    // one. DISTINCT works within a branch; UNION ALL keeps equal rows of different branches. M
    // exists to apply Valor > 0 once. The web brand is looked up by the code padded to five
    // digits, so 33 is sought as '00033'; if that finds nothing, FIELD gives its position 6 and
    // ELT the sixth name, 'Diners'. A code outside the list gives NULL.
    q->SetSQL(
        "SELECT M.* FROM ("
        "SELECT DISTINCT S.Codigo AS AgenciaCodigo, S.Nome AS AgenciaNome, A.DataRegistro, R.Descricao AS Operadora, "
        "'PDV' AS Tipo, B.Descricao AS Bandeira, CASE WHEN A.TipoCartao = 1 AND IFNULL(A.QtdParcela, 0) <= 1 THEN "
        "'Crédito à vista' WHEN A.TipoCartao = 1 THEN 'Crédito parcelado' WHEN A.TipoCartao = 0 THEN 'Débito' END AS "
        "TipoTransacao, A.QtdParcela AS Parcelas, A.Valor, A.Estabelecimento AS CodigoEstabelecimento, Uf.Sigla AS "
        "UF, A.NumeroCartao, A.CodigoAutorizacao AS NumeroAutorizacao FROM VRK.AcertoTEF A JOIN VRK.Seccionamento S "
        "ON S.Codigo = A.Agencia" + ufAgencia +
        "LEFT JOIN VRK.RedeTEF R ON R.Id = A.RedeTEF_Id LEFT JOIN VRK.BandeiraTEF B ON B.Id = A.BandeiraTEF_Id "
        "WHERE A.DataRegistro >= :dataInicio AND A.DataRegistro <= :dataFim AND (:Tipo IS NULL OR :Tipo = 'PDV')" +
        filtros +
        " UNION ALL SELECT DISTINCT S.Codigo, S.Nome, W.DataRegistro, 'Cielo', 'WEB', IFNULL((SELECT B.Descricao FROM "
        "VRK.BandeiraTEF B WHERE B.Codigo = LPAD(W.Autorizadora, 5, '0') LIMIT 1), ELT(FIELD(W.Autorizadora, 1, 2, "
        "3, 5, 6, 33, 41), 'Visa', 'Mastercard', 'Amex', 'Hipercard', 'Aura', 'Diners', 'Elo')), CASE WHEN "
        "W.TipoPagamento = 'C' AND IFNULL(W.Parcelas, 0) <= 1 THEN 'Crédito à vista' WHEN W.TipoPagamento = 'C' THEN "
        "'Crédito parcelado' WHEN W.TipoPagamento = 'D' THEN 'Débito' END, W.Parcelas, W.Valor, "
        "W.CodigoEstabelecimento, Uf.Sigla, REPLACE(TP.CartaoBinNumero, 'X', '*'), W.NumeroAutorizacao "
        "FROM VRK.AlpTransacaoWeb W JOIN VRK.ALP ON ALP.Id = W.ALP_Id JOIN VRK.Seccionamento S ON S.Id = "
        "ALP.Seccionamento_Id_AgenciaEmitente" + ufAgencia +
        "LEFT JOIN VRK.AlpTransacaoPagamento TP ON TP.Id = ALP.AlpTransacaoPagamento_Id "
        "WHERE W.Situacao = 'CON' AND IFNULL(ALP.Emissor, '') <> 'Portais' AND W.DataRegistro >= :dataInicio AND "
        "W.DataRegistro <= :dataFim AND (:Tipo IS NULL OR :Tipo = 'WEB')" + filtros +
        " UNION ALL SELECT DISTINCT S.Codigo, S.Nome, DATE(VPI.DataHoraRegistro), VPI.Operadora, 'PDV', "
        "VPI.CartaoBandeira, " + kTipoTransacaoItem + ", VPI.QtdParcela, VP.Valor, VPI.EstabelecimentoCodigo, "
        "Uf.Sigla, VPI.CartaoNumero, VPI.AutorizacaoCodigo FROM VRK.VendaPagamentoItem VPI JOIN VRK.VendaPagamento VP "
        "ON VP.Id = VPI.VendaPagamento_Id JOIN VRK.Venda V ON V.Id = VP.Venda_Id JOIN VRK.Seccionamento S ON S.Id = "
        "V.Seccionamento_Id" + ufAgencia +
        "WHERE EXISTS(SELECT 1 FROM VRK.VendaPagamentoSituacao X WHERE X.VendaPagamento_Id = VP.Id AND X.Situacao "
        "IN ('Confirmado', 'Aprovado')) AND DATE(VPI.DataHoraRegistro) >= :dataInicio AND DATE(VPI.DataHoraRegistro) "
        "<= :dataFim AND (:Tipo IS NULL OR :Tipo = 'PDV')" + filtros + ") M WHERE M.Valor > 0");
    VincularMovto(*q, Agencia_Codigo, Sigla_UF, DataInicio, DataFim);
    // 'PDV' opens the first and third branches, 'WEB' the second, and NULL all three. Another
    // value matches no branch and gives an empty list.
    if (Agencia_Tipo.empty()) q->ParamByName("Tipo").Clear(FieldType::String);
    else q->ParamByName("Tipo").SetAsString(Agencia_Tipo);
    q->Open();
    return ComPrefixo("Erro ao listar movimento de cartão: ",
                      [&] { return ContextoDe(*this).ResultOleVariantQuery(*q); });
}

// Reads sale payment items alone, and also takes in cancelled payments, whose state is visible in
// the situacao column.
Variant TSMAgencia::ListarMovtoCartao_v2(const std::string& Agencia_Codigo, const std::string& Sigla_UF,
                                         TDateTime DataInicio, TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // EXISTS admits a payment by its history, while situacao shows the row with the highest Id, so
    // the two can differ. Gateways without a mapping appear as stored. Operacao is limited to
    // credit and debit, so the link case of kTipoTransacaoItem does not occur. The std::string
    // around that constant is needed because two character pointers cannot be added.
    q->SetSQL(
        "SELECT DISTINCT S.Codigo AS AgenciaCodigo, S.Nome AS AgenciaNome, DATE(VPI.DataHoraRegistro) AS DataRegistro, "
        "VPI.Operadora, CASE VPI.Gateway WHEN 'paymentcielo' THEN 'Cielo' WHEN 'paymentpaymee' THEN 'Paymee' ELSE "
        "VPI.Gateway END AS Gateway, VPI.CartaoBandeira AS Bandeira, " + std::string(kTipoTransacaoItem) +
        " AS TipoTransacao, VPI.QtdParcela AS Parcelas, VP.Valor, VPI.EstabelecimentoCodigo AS CodigoEstabelecimento, "
        "Uf.Sigla AS UF, VPI.CartaoNumero, VPI.CartaoTitular, VPI.AutorizacaoCodigo AS NumeroAutorizacao, "
        "VP.Venda_Id AS venda_id, IF(IFNULL(VPI.TransacaoAutenticada, 0) = 0, 'Não', 'SIM') AS TransacaoAutenticada, "
        "VPI.AdquirenteCodigo, (SELECT X.Situacao FROM VRK.VendaPagamentoSituacao X WHERE X.VendaPagamento_Id = VP.Id "
        "ORDER BY X.Id DESC LIMIT 1) AS situacao "
        "FROM VRK.VendaPagamentoItem VPI JOIN VRK.VendaPagamento VP ON VP.Id = VPI.VendaPagamento_Id "
        "JOIN VRK.Venda V ON V.Id = VP.Venda_Id JOIN VRK.Seccionamento S ON S.Id = V.Seccionamento_Id "
        "LEFT JOIN VRK.Localidade Loc ON Loc.Id = S.Localidade_Id LEFT JOIN VRK.Uf ON Uf.Id = Loc.Uf_Id "
        "WHERE EXISTS(SELECT 1 FROM VRK.VendaPagamentoSituacao X WHERE X.VendaPagamento_Id = VP.Id AND X.Situacao IN "
        "('Confirmado', 'Aprovado', 'Cancelado')) AND VP.Valor > 0 AND VPI.Operacao IN ('Crédito', 'Débito') "
        "AND DATE(VPI.DataHoraRegistro) >= :dataInicio AND DATE(VPI.DataHoraRegistro) <= :dataFim "
        "AND (:UF IS NULL OR Uf.Sigla = :UF) AND (:AgenciaCodigo IS NULL OR S.Codigo = :AgenciaCodigo)");
    VincularMovto(*q, Agencia_Codigo, Sigla_UF, DataInicio, DataFim);
    q->Open();
    return ComPrefixo("Erro ao listar movimento de cartão: ",
                      [&] { return ContextoDe(*this).ResultOleVariantQuery(*q); });
}

Variant TSMAgencia::ListarPlanosDeAcerto(int32_t pPlanoAcerto_Id) {
    // The third argument names the parameter in the SQL text, so the two must change together.
    // SELECT * passes a column added to the table on to the caller.
    return PacotePorId(ContextoDe(*this), "SELECT * FROM VRK.PlanoAcerto WHERE Id = :Id", "Id", pPlanoAcerto_Id);
}
