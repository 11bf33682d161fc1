// uSMAgenciaTotais: the single figures of an agent's cash closing and the form check.
// Every sum over no rows is 0, never NULL.
#include "agency/uAgenciaSql.h"
#include "agency/uFiltroFechamento.h"
#include "agency/uSMAgencia.h"
#include "host/uContextoChamada.h"
#include "platform/db/Query.h"

using agencia::ComPrefixo;
using platform::Currency;
using platform::Variant;

namespace {

// Works only once the caller has built every clause of sql from f, because Vincular binds what
// those clauses need. The text is set first, since binding works on the parameters it contains.
// Eof is tested before the field is read, so no row and a NULL Valor both give a default Currency.
// The query is owned here and freed on return.
Currency Soma(std::unique_ptr<platform::Query> q, const std::string& sql, const TFiltroFechamento& f) {
    q->SetSQL(sql);
    f.Vincular(*q);
    q->Open();
    if (q->Eof() || q->FieldByName("Valor").IsNull()) return Currency();
    return q->FieldByName("Valor").AsCurrency();
}

// A confirmed sale without a cancellation.
const char* kVendaValida =
    "Venda.Confirmada = 1 AND NOT EXISTS(SELECT 1 FROM VRK.VendaCancelamento VC WHERE VC.Venda_Id = Venda.Id)";

// The sale of the closing's agency and period, with its seller.
const char* kVendaAgencia =
    " JOIN VRK.Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id "
    "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Venda.Pessoa_Id_Vendedor ";

}  // namespace

// Adds four independent sources inside one SELECT: direct payments, settlement plans, KaPassagem
// payments and ALP documents. The agency check runs outside ComPrefixo, so an error it raises does
// not pass through the prefixing; the other prefixed methods here do the same.
Currency TSMAgencia::ValorVendaEmDinheiroAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                                const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao buscar valores de venda em dinheiro agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // Shared by the first three sums, so they agree on which sales count: confirmed, not
        // cancelled, and within agency, period and agent. The seller is LEFT JOINed, so a sale
        // whose seller has no employee row still counts as long as no agent clause is added.
        const std::string venda = std::string(kVendaValida) + f.Agencia("Seccionamento.Codigo") +
                                  f.Periodo("Venda.DataRegistro") + f.Agente("PessoaFuncionario.CodigoSAT");
        // IFNULL around Venda.Sistema keeps sales where it is NULL; a bare <> would yield NULL and
        // drop them. Sales marked 'kapassagem' are left out here, and their money comes in through
        // the web sum. The company is taken from the payment, so one sale paid to two companies is
        // split between them.
        const std::string pagamentos =
            "IFNULL((SELECT SUM(VP.Valor) FROM VRK.VendaPagamento VP JOIN VRK.Venda ON Venda.Id = VP.Venda_Id" +
            std::string(kVendaAgencia) +
            "LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = VP.PessoaEmpresa_Id WHERE VP.Tipo = 'Dinheiro' AND "
            "IFNULL(Venda.Sistema, '') <> 'kapassagem' AND " + venda + f.Empresa("PessoaEmpresa.Codigo") + "), 0)";
        // Counts the plan's own value, reached through the sale's link row, and filters on the
        // company of the plan. Unlike the direct payments, it does not test Venda.Sistema.
        const std::string planos =
            "IFNULL((SELECT SUM(PA.Valor) FROM VRK.VendaPlanoAcerto VPA JOIN VRK.PlanoAcerto PA ON PA.Id = "
            "VPA.PlanoAcerto_Id JOIN VRK.Venda ON Venda.Id = VPA.Venda_Id" + std::string(kVendaAgencia) +
            "LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = PA.PessoaEmpresa_Id WHERE PA.PlanoPagto_Id = 10 AND " +
            venda + f.Empresa("PessoaEmpresa.Codigo") + "), 0)";
        // Leaves out the whole sale when any of its items has a gateway row. No company clause is
        // added to this part, so a company filter does not narrow it.
        const std::string web =
            "IFNULL((SELECT SUM(KP.Valor) FROM KaPassagem.Pagamento KP JOIN VRK.Venda ON Venda.Id = KP.Venda_Id" +
            std::string(kVendaAgencia) +
            "WHERE KP.Tipo = 'money' AND NOT EXISTS(SELECT 1 FROM KaPassagem.VendaItemGateway G WHERE G.VendaId = "
            "Venda.Id) AND " + venda + "), 0)";
        // Has no Venda row to lean on, so it repeats the agency, period and agent clauses against
        // the ALP columns and tests the document's own Confirmada flag. The agency and agent are
        // those that issued the document.
        const std::string alp =
            "IFNULL((SELECT SUM(PA.Valor) FROM VRK.ALPPlanoAcerto APA JOIN VRK.PlanoAcerto PA ON PA.Id = "
            "APA.PlanoAcerto_Id JOIN VRK.ALP ON ALP.Id = APA.ALP_Id JOIN VRK.Seccionamento ON Seccionamento.Id = "
            "ALP.Seccionamento_Id_AgenciaEmitente LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = "
            "ALP.Pessoa_Id_AgenteEmitente LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = PA.PessoaEmpresa_Id "
            "WHERE PA.PlanoPagto_Id = 10 AND ALP.Confirmada = 1" + f.Agencia("Seccionamento.Codigo") +
            f.Periodo("ALP.DataRegistro") + f.Agente("PessoaFuncionario.CodigoSAT") +
            f.Empresa("PessoaEmpresa.Codigo") + "), 0)";
        // Each part carries its own IFNULL because one NULL would wipe out the whole addition:
        // 100.00 + 50.00 + NULL + 0 is NULL, which Soma would return as zero. With the guards the
        // same case gives 150.00. A new part needs the same wrapping.
        return Soma(
            ContextoDe(*this).CriarADQueryLeitura(),
            "SELECT CAST(" + pagamentos + " + " + planos + " + " + web + " + " + alp + " AS DECIMAL(14,2)) AS Valor",
            f);
    });
}

// Same sale rules, joins and filters as the direct payments in ValorVendaEmDinheiroAgente, but for
// the 'Carteira digital' type, so a payment row lands in one figure or the other, never both.
Currency TSMAgencia::ValorVendaEmCreditoDigitalAgente(const std::string& Agencia_Codigo,
                                                      const std::string& Agente_Codigo,
                                                      const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                      TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao buscar valores de venda em crédito digital agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // A single IFNULL is enough here: a SUM without GROUP BY returns one row even when nothing
        // matches, and that row then holds 0.
        const std::string sql =
            "SELECT CAST(IFNULL(SUM(VP.Valor), 0) AS DECIMAL(14,2)) AS Valor FROM VRK.VendaPagamento VP JOIN "
            "VRK.Venda ON Venda.Id = VP.Venda_Id" + std::string(kVendaAgencia) +
            "LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Id = VP.PessoaEmpresa_Id WHERE VP.Tipo = 'Carteira digital' "
            "AND IFNULL(Venda.Sistema, '') <> 'kapassagem' AND " + kVendaValida + f.Agencia("Seccionamento.Codigo") +
            f.Periodo("Venda.DataRegistro") + f.Agente("PessoaFuncionario.CodigoSAT") +
            f.Empresa("PessoaEmpresa.Codigo");
        return Soma(ContextoDe(*this).CriarADQueryLeitura(), sql, f);
    });
}

// Counterpart of the web part of ValorVendaEmDinheiroAgente: that one takes the 'money' rows of
// KaPassagem.Pagamento and this one takes the other types.
Currency TSMAgencia::ValorVendaEmCartaoKaMaisAgente(const std::string& Agencia_Codigo,
                                                    const std::string& Agente_Codigo,
                                                    const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                    TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao buscar valor venda em cartão KaMais: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // A payment whose Tipo is NULL fails both = 'money' and <> 'money', so it appears in
        // neither figure. There is no gateway test here, and no company clause is added.
        const std::string sql =
            "SELECT CAST(IFNULL(SUM(KP.Valor), 0) AS DECIMAL(14,2)) AS Valor FROM KaPassagem.Pagamento KP JOIN "
            "VRK.Venda ON Venda.Id = KP.Venda_Id" + std::string(kVendaAgencia) + "WHERE KP.Tipo <> 'money' AND " +
            kVendaValida + f.Agencia("Seccionamento.Codigo") + f.Periodo("Venda.DataRegistro") +
            f.Agente("PessoaFuncionario.CodigoSAT");
        return Soma(ContextoDe(*this).CriarADQueryLeitura(), sql, f);
    });
}

// Reads occurrence movements directly, without going through a sale, so the movement's own
// Confirmado flag decides what counts and the sale cancellation rule plays no part.
Currency TSMAgencia::ValorMovimentoOcorrencia(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                              const std::string& Empresa_Codigo, TDateTime DataInicio,
                                              TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao buscar Valor do Movimento de Ocorrência: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // The company is joined by Pessoa_Id, because OM.Empresa_Id holds a person key; the
        // payment queries above join PessoaEmpresa by its Id instead. Values are summed with the
        // sign they are stored with.
        const std::string sql =
            "SELECT CAST(IFNULL(SUM(OM.Valor), 0) AS DECIMAL(14,2)) AS Valor FROM VRK.OcorrenciaMovimento OM "
            "JOIN VRK.Seccionamento ON Seccionamento.Id = OM.Seccionamento_Id "
            "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = OM.Pessoa_Id "
            "LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = OM.Empresa_Id "
            "WHERE OM.Confirmado = 1" + f.Agencia("Seccionamento.Codigo") + f.Periodo("OM.DataMovimento") +
            f.Agente("PessoaFuncionario.CodigoSAT", false) + f.Empresa("PessoaEmpresa.Codigo", false);
        return Soma(ContextoDe(*this).CriarADQueryLeitura(), sql, f);
    });
}

namespace {

// A refund credited to a customer's wallet paid no cash back.
const char* kSemCarteira =
    " AND NOT EXISTS(SELECT 1 FROM VRK.CarteiraDigitalItem CDI WHERE CDI.Tipo = 'Devolução' AND "
    "CDI.Referencia_Id = D.Id)";

// Tickets cancelled at the closing's agency whose sale was paid in cash, PIX or debit:
// Venda_Id, Passagem_Id and the ticket's value (NULL when a part is missing).
std::string CanceladasPagasEmEspecie(TFiltroFechamento& f, bool soVoucher) {
    // Agency, date and agent come from the cancellation, not from the original sale: the agent is
    // the employee behind the user who cancelled. EXISTS keeps a sale paid part in 'Dinheiro' and
    // part in 'Pix' from listing its ticket twice. DATE() drops the time, so a cancellation at
    // 23:50 belongs to that day. The clauses are built on the caller's f, so the caller must bind
    // that same f.
    return "SELECT VI.Venda_Id, Passagem.Id AS Passagem_Id, (Passagem.Tarifa + Passagem.Seguro + Passagem.Balsa + "
           "Passagem.TaxaEmb + Passagem.Pedagio + Comp.IntermediacaoValor + Comp.TaxaServicoValor) AS Valor "
           "FROM VRK.PassagemCancelamento PC JOIN DaRod.MSGPA50 Passagem ON Passagem.Id = PC.MSGPA50_Id "
           "JOIN DaRod.MSGPA50Complemento Comp ON Comp.MSGPA50_Id = Passagem.Id "
           "JOIN VRK.VendaItemBPe VI ON VI.MSGPA50_Id = Passagem.Id "
           "JOIN VRK.Seccionamento ON Seccionamento.Id = PC.Agencia_Id "
           "LEFT JOIN VRK.Usuarios U ON U.IdUser = PC.Usuario_Id "
           "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = U.Pessoa_Id_Funcionario "
           "WHERE EXISTS(SELECT 1 FROM VRK.VendaPagamento VP WHERE VP.Venda_Id = VI.Venda_Id AND VP.Tipo IN "
           "('Dinheiro', 'Pix', 'Cartão de débito'))" +
           std::string(soVoucher ? " AND TRIM(Passagem.Modelo) = 'VOUCHER'" : "") +
           f.Periodo("DATE(PC.DataHoraRegistro)") + f.Agencia("Seccionamento.Codigo") +
           f.Agente("PessoaFuncionario.CodigoSAT", false) + f.Empresa("Passagem.Empresa", false);
}

}  // namespace

// Adds up what the agency gave back: confirmed refunds, SCD write-offs, substitution differences
// and cancelled vouchers. Each part has its own date and agent columns, so the clauses are built
// anew for each one.
Currency TSMAgencia::ValorDevolucaoSubstituicaoAgente(const std::string& Agencia_Codigo,
                                                      const std::string& Agente_Codigo,
                                                      const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                      TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao buscar Valor Devolucao SubstituicaoAgente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // Refunds in situation 'SCD' are skipped here and are picked up by the next sum through
        // their write-off. A NULL Situacao is turned into an empty text so that those refunds stay
        // in.
        const std::string devolucoes =
            "IFNULL((SELECT SUM(DPI.ValorDinheiro) FROM VRK.DevolucaoPassagemItem DPI JOIN VRK.DevolucaoPassagem D ON "
            "D.Id = DPI.DevolucaoPassagem_Id JOIN DaRod.MSGPA50 Passagem ON Passagem.Id = DPI.MSGPA50_Id "
            "JOIN VRK.Seccionamento ON Seccionamento.Id = D.Seccionamento_Id_AgenciaEmitente "
            "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = D.Pessoa_Id_AgenteEmitente "
            "WHERE D.Confirmada = 1 AND IFNULL(D.Situacao, '') <> 'SCD'" + std::string(kSemCarteira) +
            f.Agencia("Seccionamento.Codigo") + f.Periodo("D.DataOperacao") +
            f.Agente("PessoaFuncionario.CodigoSAT", false) + f.Empresa("Passagem.Empresa", false) + "), 0)";
        // Uses the agency, user and date of the write-off rather than of the refund. An SCD refund
        // issued on the 30th and written off on the 2nd therefore belongs to the closing that
        // covers the 2nd.
        const std::string baixasScd =
            "IFNULL((SELECT SUM(DPI.ValorDinheiro) FROM VRK.DevolucaoPassagemBaixaScd B JOIN VRK.DevolucaoPassagemItem "
            "DPI ON DPI.Id = B.DevolucaoPassagemItem_Id JOIN VRK.DevolucaoPassagem D ON D.Id = DPI.DevolucaoPassagem_Id "
            "JOIN DaRod.MSGPA50 Passagem ON Passagem.Id = DPI.MSGPA50_Id "
            "JOIN VRK.Seccionamento ON Seccionamento.Id = B.Seccionamento_Id "
            "LEFT JOIN VRK.Usuarios U ON U.IdUser = B.Usuario_Id "
            "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = U.Pessoa_Id_Funcionario "
            "WHERE D.Confirmada = 1" + std::string(kSemCarteira) + f.Agencia("Seccionamento.Codigo") +
            f.Periodo("B.DataBaixa") + f.Agente("PessoaFuncionario.CodigoSAT", false) +
            f.Empresa("Passagem.Empresa", false) + "), 0)";
        std::string empresaSubst;
        // The substitution row is filtered by company through the tickets of its sale. EXISTS is
        // used because a join would repeat the row: 40.00 on a sale with three tickets would sum
        // to 120.00. One ticket of the company is enough to count the whole amount. Without a
        // company filter the text stays empty, so sales with no ticket item are not lost.
        if (f.TemEmpresa(false))
            empresaSubst = " AND EXISTS(SELECT 1 FROM VRK.VendaItemBPe VI JOIN DaRod.MSGPA50 Passagem ON Passagem.Id = "
                           "VI.MSGPA50_Id WHERE VI.Venda_Id = Venda.Id" + f.Empresa("Passagem.Empresa", false) + ")";
        // The period is tested on Venda.DataOperacao, whereas the sales figures above use
        // Venda.DataRegistro, so one sale can fall in different closings for the two figures.
        const std::string substituicoes =
            "IFNULL((SELECT SUM(VS.ValorRestituirViaAgencia) FROM VRK.VendaSubstituicao VS JOIN VRK.Venda ON Venda.Id "
            "= VS.Venda_Id" + std::string(kVendaAgencia) +
            "WHERE IFNULL(VS.TipoEmissao, '') <> 'Agente fila BPe' AND VS.ValorRestituirViaAgencia <> 0 AND " +
            kVendaValida + f.Agencia("Seccionamento.Codigo") + f.Periodo("Venda.DataOperacao") +
            f.Agente("PessoaFuncionario.CodigoSAT", false) + empresaSubst + "), 0)";
        // Only the 'VOUCHER' model is taken from the cancelled tickets. A ticket whose value is
        // NULL adds nothing, and the outer IFNULL covers the case of no tickets at all.
        const std::string vouchers =
            "IFNULL((SELECT SUM(IFNULL(C.Valor, 0)) FROM (" + CanceladasPagasEmEspecie(f, true) + ") C), 0)";
        // This total runs on a query from CriarADQueryGravacao; the other methods here use
        // CriarADQueryLeitura.
        return Soma(ContextoDe(*this).CriarADQueryGravacao(),
                    "SELECT CAST(" + devolucoes + " + " + baixasScd + " + " + substituicoes + " + " + vouchers +
                        " AS DECIMAL(14,2)) AS Valor",
                    f);
    });
}

// Returns the cancelled tickets themselves, one row each with its value, and compares nothing.
// Passing false includes every model, so the list can be wider than the voucher part of
// ValorDevolucaoSubstituicaoAgente. It runs without ComPrefixo, so errors carry no prefix.
Variant TSMAgencia::ValidarValorDevolucaoSubstituicaoAgente(const std::string& Agencia_Codigo,
                                                            const std::string& Agente_Codigo,
                                                            const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                            TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(CanceladasPagasEmEspecie(f, false));
    f.Vincular(*q);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// SelecaoPassagemAgente writes the filter text itself and only needs to know which filters apply,
// so f serves here to answer that and to bind the values.
int32_t TSMAgencia::QuantidadePassagemSubstituidaAgente(const std::string& Agencia_Codigo,
                                                        const std::string& Agente_Codigo,
                                                        const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                        TDateTime DataFim, bool Cobrador) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
    // The returned text is thrown away; the call matters only for what it leaves in f for Vincular
    // to bind. The "x" passed here and below is a dummy column that never reaches the SQL.
    f.Periodo("x");
    const bool agencia = !f.Agencia("x", true).empty();
    const bool agente = !f.Agente("x").empty();
    const bool empresa = !f.Empresa("x").empty();
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // DISTINCT counts each link once even if the joins of the selection repeat it: link 7
    // appearing on two rows still adds 1.
    q->SetSQL("SELECT COUNT(DISTINCT Substituicao.Id) AS Qtd " +
              agencia::SelecaoPassagemAgente(agencia, agente, empresa, Cobrador, false,
                                             "JOIN VRK.PassagemVinculo Substituicao ON "
                                             "Substituicao.Passagem_Id_Vinculada = Passagem.Id AND "
                                             "Substituicao.Tipo = 3 "));
    f.Vincular(*q);
    q->Open();
    return q->Eof() ? 0 : q->FieldByName("Qtd").AsInteger();
}

// Works in two steps: the agent's CodigoSAT is turned into the employee's Codigo, then the printed
// tickets held under that employee are listed if they were used or cancelled in the period.
Variant TSMAgencia::VerificarBilhetesComAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                               const std::string& Empresa_Codigo, TDateTime DataInicio,
                                               TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao verificar bilhetes \"informatizados\" com o agente: ", [&] {
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        q->SetSQL("SELECT Codigo FROM VRK.PessoaFuncionario WHERE CodigoSAT = :Agente LIMIT 1");
        q->ParamByName("Agente").SetAsString(Agente_Codigo);
        q->Open();
        // When no employee has this code the name stays empty and the second query still runs with
        // it, so the caller gets a result set rather than an error.
        const std::string funcionario = q->Eof() ? std::string() : q->FieldByName("Codigo").AsString();

        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // A used ticket needs a sale in MSGPA50 within the period. An unused, cancelled one needs
        // a confirmed 'Cancelamento' write-off in the period whose range covers its number and
        // that was not reversed. A ticket flagged both ways follows the used rule only. The LPADs
        // rebuild the stored key, so number 1234 is looked up as 0000001234, while the range test
        // compares numbers: '0015' lies between 10 and 20. Without a company, model or series row
        // the used rule cannot match.
        const std::string sql =
            "SELECT Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, PessoaEmpresa.Codigo AS "
            "Empresa_Codigo, TRIM(ModeloImpresso.Codigo) AS Modelo_Codigo, TRIM(SerieImpresso.Codigo) AS "
            "Serie_Codigo, CAST(PI.Numero AS SIGNED) AS Produto_Numero "
            "FROM VRK.ProdutoIndividual PI JOIN VRK.Produto ON Produto.Id = PI.Produto_Id "
            "JOIN VRK.ProdutoImpresso PRI ON PRI.Produto_Id = Produto.Id AND PRI.Tipo = 'Passagem' "
            "JOIN VRK.Seccionamento ON Seccionamento.Id = PI.Seccionamento_Id "
            "JOIN VRK.PessoaFuncionario Funcionario ON Funcionario.Pessoa_Id = PI.Pessoa_Id_Funcionario "
            "LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
            "LEFT JOIN VRK.ModeloImpresso ON ModeloImpresso.Id = PRI.ModeloImpresso_Id "
            "LEFT JOIN VRK.SerieImpresso ON SerieImpresso.Id = PRI.SerieImpresso_Id "
            "WHERE Funcionario.Codigo = :Funcionario AND IFNULL(PI.EmTransito, 0) = 0 AND (PI.Utilizado = 1 OR "
            "PI.Cancelado = 1)" + f.Agencia("Seccionamento.Codigo") + f.Empresa("PessoaEmpresa.Codigo") +
            " AND ((PI.Utilizado = 1 AND EXISTS(SELECT 1 FROM DaRod.MSGPA50 T WHERE T.Codigo = PessoaEmpresa.Codigo "
            "AND T.Modelo = LPAD(ModeloImpresso.Codigo, 10, ' ') AND T.Serie = LPAD(SerieImpresso.Codigo, 5, ' ') "
            "AND T.Bilhete = LPAD(PI.Numero, 10, '0')" + f.Periodo("T.Venda") + ")) "
            "OR (PI.Utilizado = 0 AND PI.Cancelado = 1 AND EXISTS(SELECT 1 FROM VRK.BaixaEstoque B JOIN "
            "VRK.BaixaEstoqueItem BI ON BI.BaixaEstoque_Id = B.Id WHERE B.Confirmada = 1 AND B.Motivo = "
            "'Cancelamento' AND BI.Produto_Id = PI.Produto_Id AND CAST(PI.Numero AS SIGNED) BETWEEN "
            "BI.NumeroInicial AND BI.NumeroFinal AND NOT EXISTS(SELECT 1 FROM VRK.EstornoBaixaEstoque EB WHERE "
            "EB.BaixaEstoque_Id = B.Id)" + f.Periodo("B.DataBaixa") + ")))";
        auto l = ContextoDe(*this).CriarADQueryLeitura();
        l->SetSQL(sql);
        f.Vincular(*l);
        // This parameter is not one of the filter's, so it is set by hand. The agent is matched
        // through it alone, which is why f.Agente is not called in this method.
        l->ParamByName("Funcionario").SetAsString(funcionario);
        return ContextoDe(*this).ResultOleVariantQuery(*l);
    });
}
