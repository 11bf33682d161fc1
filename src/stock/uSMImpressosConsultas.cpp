// uSMImpressosConsultas: the small ticket look-ups of the point of sale: a ticket's id by
// its key (matched on the issuing company or on the ticket's company code), its state,
// whether it was already rebooked, and the ticket types. The caller's key values are
// padded as the ticket table stores them.
#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Query.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMImpressos.h"

using platform::Variant;

namespace {

// The ticket of the key, matched on `coluna` ("Empresa" or "Codigo"): the first row's
// columns, or no row.
std::unique_ptr<platform::Query> PassagemPorChave(const TContextoChamada& ctx, const std::string& colunas, const char* coluna,
                                                  const std::string& empresa, const std::string& modelo,
                                                  const std::string& serie, const std::string& bilhete) {
    // `coluna` and `colunas` are joined into the SQL text because a column name cannot be bound as
    // a parameter, so callers must pass fixed literals here. The four key values go in as
    // parameters.
    auto q = ctx.CriarADQueryLeitura();
    // LPAD widens the given value, not the column: company 7 becomes '00007', ticket 123 becomes
    // '0000000123', while model and series are filled with spaces on the left. A value longer than
    // the width is cut to it, and a NULL matches nothing. If several rows share the key, the
    // lowest Id is answered.
    q->SetSQL("SELECT " + colunas + " FROM DaRod.MSGPA50 Passagem WHERE Passagem." + coluna +
              " = LPAD(:Empresa, 5, '0') AND Passagem.Modelo = LPAD(:Modelo, 10, ' ') AND Passagem.Serie = "
              "LPAD(:Serie, 5, ' ') AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY Passagem.Id LIMIT 1");
    // The parameter stays :Empresa even when the column compared is Codigo, so one helper can bind
    // the key for both look-ups. A statement given to it needs these same four names.
    estoque::VincularChavePassagem(*q, empresa, modelo, serie, bilhete);
    q->Open();
    // The caller owns the query, already open on its first row, and must test Eof before reading a
    // field.
    return q;
}

}  // namespace

// Matches the key on the Empresa column, where IdPassagem uses Codigo, so the same four values may
// find different tickets. 0 means that no ticket has the key.
int32_t TSMImpressos::BuscarPassagemId(const std::string& Empresa_Codigo, const std::string& Modelo,
                                       const std::string& Serie, const std::string& Bilhete) {
    auto q = PassagemPorChave(ContextoDe(*this), "Passagem.Id", "Empresa", Empresa_Codigo, Modelo, Serie, Bilhete);
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

// Looks the key up by Codigo and also tells through eEmAberto whether the ticket has no trip. The
// flag is written on every normal return, so the caller's earlier value does not survive: a
// missing ticket gives 0 and false.
int32_t TSMImpressos::BuscarPassagemId_Codigo(const std::string& Codigo, const std::string& Modelo,
                                              const std::string& Serie, const std::string& Bilhete, bool& eEmAberto) {
    // The IS NULL expression comes back as a second column holding 1 or 0, which saves a separate
    // query for the trip.
    auto q = PassagemPorChave(ContextoDe(*this), "Passagem.Id, Passagem.Viagem IS NULL", "Codigo", Codigo, Modelo, Serie, Bilhete);
    // Eof is tested first, so the second column is read only when there is a row.
    eEmAberto = !q->Eof() && q->Fields(1).AsInteger() != 0;
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

// Finds the same ticket as BuscarPassagemId_Codigo, without the open flag: pEmpresa is compared
// with Codigo, not with the Empresa column. 0 means not found.
int32_t TSMImpressos::IdPassagem(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                 const std::string& pBilhete) {
    auto q = PassagemPorChave(ContextoDe(*this), "Passagem.Id", "Codigo", pEmpresa, pModelo, pSerie, pBilhete);
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

// Answers SitBilh as stored, matched on Codigo. An empty text means no such ticket, which a caller
// cannot tell from a ticket whose state is stored empty.
std::string TSMImpressos::SituacaoBilhete(const std::string& pEmpresa, const std::string& pModelo,
                                          const std::string& pSerie, const std::string& pBilhete) {
    auto q = PassagemPorChave(ContextoDe(*this), "Passagem.SitBilh", "Codigo", pEmpresa, pModelo, pSerie, pBilhete);
    return q->Eof() ? std::string() : q->Fields(0).AsString();
}

// Follows PassagemVinculo in two ways: from the ticket itself, and from the principal of its
// latest type 10 link, the voucher side that ExcluirExcessoBagagem also reads. Either one counts
// when a type 9 link leads from it to a ticket with TipoBilh '25'.
bool TSMImpressos::PassagemJaRemarcada(int32_t pPassagem_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // Example: ticket 100 is linked to principal 200 by type 10, and 200 to ticket 300 by type 9.
    // With TipoBilh '25' on 300, asking for 100 answers true. Without a type 10 link the subquery
    // is NULL, and IN (100, NULL) still matches principal 100 and nothing else.
    q.SetSQL("SELECT 1 FROM PassagemVinculo V JOIN DaRod.MSGPA50 M ON M.Id = V.Passagem_Id_Vinculada WHERE V.Tipo = 9 "
             "AND M.TipoBilh = '25' AND V.Passagem_Id_Principal IN (:Id, (SELECT X.Passagem_Id_Principal FROM "
             "PassagemVinculo X WHERE X.Tipo = 10 AND X.Passagem_Id_Vinculada = :Id ORDER BY X.Id DESC LIMIT 1)) "
             "LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    return !q.Eof();
}

// Descricao goes out under the name Tipo, which is the column name clients receive. The statement
// asks for no order, so none may be relied on.
Variant TSMImpressos::CarregarTiposBilhete() {
    return ContextoDe(*this).ResultOleVariant("SELECT Codigo, Descricao AS Tipo FROM TipoBilhete");
}

Variant TSMImpressos::BuscarPassagemDetalhada(const std::string& Empresa_Codigo, const std::string& Modelo,
                                              const std::string& Serie, const std::string& Bilhete) {
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // The key is passed to the procedure without LPAD in the statement, unlike the SELECTs on
        // the ticket table in this unit.
        q->SetSQL("CALL Proc_ConsDetalhesPassagem2(:Empresa, :Modelo, :Serie, :Bilhete);");
        estoque::VincularChavePassagem(*q, Empresa_Codigo, Modelo, Serie, Bilhete);
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        // No return follows, so this relies on RaiseError throwing. The prefix tells the client
        // which call failed and keeps the original message.
        RaiseError("390 BuscarPassagemDetalhada - " + platform::MessageOf(e));
    }
}

// Gathers a ticket's discounts from three sources into one list: agency discounts, coupon uses and
// discount items. UNION ALL keeps equal rows, so two identical discounts both show. No order is
// set between the sources.
Variant TSMImpressos::BuscarDesconto(const std::string& Empresa_Codigo, const std::string& Modelo,
                                     const std::string& Serie, const std::string& Bilhete) {
    // Agency discounts and discount items are kept under the key as the caller gives it;
    // coupon uses hang on the ticket row, found under the padded key.
    static const std::string kPassagem =
        "DaROD.MSGPA50 M WHERE M.Codigo = :Empresa AND M.Modelo = LPAD(:Modelo, 10, ' ') AND M.Serie = LPAD(:Serie, 5, "
        "' ') AND M.Bilhete = LPAD(:Bilhete, 10, '0')";
    try {
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        // The branches are matched by position and named by the first, so a column added to one
        // must be added at the same place in all three. NumeroRecibo carries the receipt number,
        // then the coupon's Id, then the discount item's Id. PodeExcluir is 1 only for discount
        // items. CONCAT_WS skips NULLs, so an employee without a person record shows just the
        // code.
        q->SetSQL(
            "SELECT 0 AS PodeExcluir, A.TipoDesconto AS PorValor, CAST(A.TipoDesconto AS CHAR(20)) AS TipoDesconto, "
            "A.NumeroRecibo, CAST(NULL AS CHAR(30)) AS CupomDesconto, A.Valor AS Desconto, A.DataCaixa, A.Agencia, "
            "CONCAT_WS(' - ', A.Funcionario, PA.Nome) AS Funcionario, CONCAT_WS(' - ', A.CodAutorizou, "
            "A.NomeAutorizou) AS AutorizadoPor, A.DataGravou, A.HoraGravou FROM DaROD.DescontoAgencia A LEFT JOIN "
            "VRK.PessoaFuncionario FA ON FA.Codigo = A.Funcionario LEFT JOIN VRK.Pessoa PA ON PA.Id = FA.Pessoa_Id "
            "WHERE A.Empresa = :Empresa AND A.Modelo = :Modelo AND A.Serie = :Serie AND A.Bilhete = LPAD(:Bilhete, 10, "
            "'0') "
            "UNION ALL SELECT 0, IF(C.TipoDesconto = 1, 1, 0), 'Líquida', C.Id, C.Cupom, (SELECT DL.ValorDesconto FROM "
            "DaROD.DescontoLiquido DL WHERE DL.MSGPA50_Id = M.Id ORDER BY DL.Id LIMIT 1), NULL, S.Codigo, "
            "CONCAT_WS(' - ', U.IdUser, U.Nome), NULL, DATE(CI.DataHoraRegistro), TIME(CI.DataHoraRegistro) FROM "
            "VRK.CupomDescontoItem CI JOIN VRK.CupomDesconto C ON C.Id = CI.CupomDesconto_Id JOIN DaROD.MSGPA50 M ON "
            "M.Id = CI.MSGPA50_Id LEFT JOIN VRK.Seccionamento S ON S.Id = C.Seccionamento_Id LEFT JOIN VRK.Usuarios U "
            "ON U.IdUser = C.Usuario_Id WHERE M.Codigo = :Empresa AND M.Modelo = LPAD(:Modelo, 10, ' ') AND M.Serie = "
            "LPAD(:Serie, 5, ' ') AND M.Bilhete = LPAD(:Bilhete, 10, '0') "
            "UNION ALL SELECT 1, 1, I.Tipo, I.Id, (SELECT C.Cupom FROM VRK.CupomDescontoItem CI JOIN VRK.CupomDesconto C "
            "ON C.Id = CI.CupomDesconto_Id WHERE CI.MSGPA50_Id = (SELECT M.Id FROM " + kPassagem +
            " ORDER BY M.Id LIMIT 1) ORDER BY CI.Id LIMIT 1), I.ValorDesconto, I.DataCaixa, D.Agencia, "
            "CONCAT_WS(' - ', D.UsuarioSAT, PD.Nome), NULL, D.DataGravacao, D.HoraGravacao FROM DaROD.DescontoItem I "
            "JOIN DaROD.Desconto D ON D.Id = I.Desconto_Id LEFT JOIN VRK.PessoaFuncionario FD ON FD.CodigoSAT = "
            "D.UsuarioSAT LEFT JOIN VRK.Pessoa PD ON PD.Id = FD.Pessoa_Id WHERE I.Empresa = :Empresa AND I.Modelo = "
            ":Modelo AND I.Serie = :Serie AND I.Bilhete = LPAD(:Bilhete, 10, '0')");
        estoque::VincularChavePassagem(*q, Empresa_Codigo, Modelo, Serie, Bilhete);
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        RaiseError("Erro ao buscar desconto: " + platform::MessageOf(e));
    }
}

// Works in two steps: the sale's last form item gives a ticket key, then that key loads the ticket
// with its sections, trip and discounts. There is no catch here, so a database error goes up
// without a prefix.
Variant TSMImpressos::BuscarPassagemDetalhadaVenda(int32_t pVenda_Id) {
    platform::Connection* c = ContextoDe(*this).ConexaoMysqlGravacao();
    // Only the last form item's ticket is answered, so only that one is looked up.
    platform::Query f(c);
    // The inner joins skip sale items that are not printed forms: if item 11 has no
    // ProdutoImpresso row, item 10 is taken. Model, series and company are left joins, so a form
    // lacking one of them still gives a row, with NULL there.
    f.SetSQL("SELECT PE.Codigo AS Empresa, MI.Codigo AS Modelo, SI.Codigo AS Serie, PI.Numero FROM VendaItem VI JOIN "
             "ProdutoIndividual PI ON PI.Id = VI.ProdutoIndividual_Id JOIN Produto P ON P.Id = PI.Produto_Id JOIN "
             "ProdutoImpresso PIM ON PIM.Produto_Id = P.Id LEFT JOIN ModeloImpresso MI ON MI.Id = PIM.ModeloImpresso_Id "
             "LEFT JOIN SerieImpresso SI ON SI.Id = PIM.SerieImpresso_Id LEFT JOIN PessoaEmpresa PE ON PE.Pessoa_Id = "
             "P.Pessoa_Id_Empresa WHERE VI.Venda_Id = :Venda ORDER BY VI.Id DESC LIMIT 1");
    f.ParamByName("Venda").SetAsInteger(pVenda_Id);
    f.Open();
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // The trip comes from a subquery limited to one row and the discounts are summed per key, so
    // neither join multiplies a ticket. Items Efetivo 5 and 2 and Limite 1 give DescontoEfetivo 7,
    // DescontoLimite 1 and 0 for the others. A ticket with NULL Codigo matches whatever the
    // company, but joins no discounts. The section joins are inner: a ticket whose boarding or
    // landing section is unknown drops out.
    q->SetSQL(
        "SELECT M.Id, M.Codigo, M.Empresa, M.Modelo, M.Serie, M.Tipo, CONCAT(E.Nome, ' x ', D.Nome) AS Descricao, "
        "CONCAT(E.Codigo, '-', E.Nome) AS Embarque, CONCAT(D.Codigo, '-', D.Nome) AS Desembarque, M.Bilhete, "
        "M.CodAgExt, M.Operador, M.Venda, M.DataCaixa, M.Saida, M.HorInic, M.Viagem, M.HorPart, M.CodLin, "
        "IF(M.Sentido = '1', 'Ida', 'Volta') AS Sentido, M.Categ, M.Poltrona, M.CodOrig, M.CodDes, M.CodEmb, "
        "M.Desemb, M.Tarifa, IFNULL(M.Balsa, 0) AS Balsa, IFNULL(M.Pedagio, 0) AS Pedagio, UFD.Sigla AS "
        "Desembarque_UF, UFD.Id AS UFDesemb_Id, UFE.Id AS UFEmb_Id, UFE.Sigla AS Embarque_UF, "
        "Func_LinhaPrefixoANTT(M.CodLin, M.Categ, TIMESTAMP(M.Venda, IFNULL(M.Hora, '00:00:00'))) AS Linha_Prefixo, "
        "V.Id AS Viagem_Id, Func_ViagemItemPlataforma(V.Id, E.Id) AS Plataforma, Func_LinhaKmPercurso(M.CodLin, "
        "M.CodDes, M.Sentido) AS KMPercurso, V.Tipo AS Viagem_Tipo, M.Seguro, M.TaxaEmb, IFNULL(M.Balsa, 0) + "
        "IFNULL(M.Pedagio, 0) AS Adicional, IFNULL(DI.Recurso, 0) AS DescontoRecurso, IFNULL(DI.Efetivo, 0) AS "
        "DescontoEfetivo, IFNULL(DI.Limite, 0) AS DescontoLimite, IFNULL(DI.Autorizado, 0) AS DescontoAutorizado, "
        "IFNULL(DI.Primeiro, 0) AS DescontoItem_Id, M.TipoBilh, M.SitBilh, M.NomePass, M.NumDoc, M.OrgExp, M.Fone, "
        "(SELECT AP.ALP_Id FROM ALPPassagemEmitida AE JOIN ALPPassagem AP ON AP.Id = AE.ALPPassagem_Id JOIN ALP A ON "
        "A.Id = AP.ALP_Id WHERE AE.MSGPA50_Id = M.Id LIMIT 1) AS ALP_Id FROM (SELECT X.*, (SELECT Viagem.Id FROM "
        "Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id WHERE "
        "Viagem.Confirmado AND Linha.Codigo = X.CodLin AND Horario.Sentido = IF(X.Sentido = '1', 'Ida', 'Volta') AND "
        "Viagem.DataSaida = X.Saida AND Viagem.HoraSaida = X.HorInic ORDER BY Viagem.Id LIMIT 1) AS ViagemConfirmada "
        "FROM DaROD.MSGPA50 X WHERE (X.Codigo IS NULL OR X.Codigo = LPAD(:Empresa, 5, '0')) AND X.Modelo = "
        "LPAD(:Modelo, 10, ' ') AND X.Serie = LPAD(:Serie, 5, ' ') AND X.Bilhete = LPAD(:Bilhete, 10, '0')) M JOIN "
        "Seccionamento E ON E.Codigo = IFNULL(M.CodEmb, M.CodOrig) JOIN Seccionamento D ON D.Codigo = "
        "IFNULL(M.Desemb, M.CodDes) LEFT JOIN Localidade LE ON LE.Id = E.Localidade_Id LEFT JOIN Uf UFE ON UFE.Id = "
        "LE.Uf_Id LEFT JOIN Localidade LD ON LD.Id = D.Localidade_Id LEFT JOIN Uf UFD ON UFD.Id = LD.Uf_Id LEFT JOIN "
        "Viagem V ON V.Id = M.ViagemConfirmada LEFT JOIN (SELECT I.Empresa, I.Modelo, I.Serie, I.Bilhete, "
        "SUM(IF(I.Tipo = 'Recurso', I.ValorDesconto, 0)) AS Recurso, SUM(IF(I.Tipo = 'Efetivo', I.ValorDesconto, 0)) "
        "AS Efetivo, SUM(IF(I.Tipo = 'Limite', I.ValorDesconto, 0)) AS Limite, SUM(IF(I.Tipo = 'Autorizado', "
        "I.ValorDesconto, 0)) AS Autorizado, MIN(I.Id) AS Primeiro FROM DaROD.DescontoItem I WHERE I.Modelo = "
        "LPAD(:Modelo, 10, ' ') AND I.Serie = LPAD(:Serie, 5, ' ') AND I.Bilhete = LPAD(:Bilhete, 10, '0') GROUP BY "
        "I.Empresa, I.Modelo, I.Serie, I.Bilhete) DI ON DI.Empresa = M.Codigo AND DI.Modelo = M.Modelo AND DI.Serie = "
        "M.Serie AND DI.Bilhete = M.Bilhete ORDER BY M.Id");
    // LPAD of NULL is NULL and no equality holds on it, so the cleared model, series and number
    // exclude even the tickets whose Codigo is NULL.
    if (f.Eof()) {
        // No form item: the statement runs on a key nothing has, for its columns.
        for (const char* p : {"Empresa", "Modelo", "Serie", "Bilhete"}) q->ParamByName(p).Clear();
    } else {
        // A NULL company leaves just the tickets without a Codigo to match. An empty text would be
        // padded to '00000' and could match a stored code.
        if (f.FieldByName("Empresa").IsNull())
            q->ParamByName("Empresa").Clear();
        else
            q->ParamByName("Empresa").SetAsString(f.FieldByName("Empresa").AsString());
        q->ParamByName("Modelo").SetAsString(f.FieldByName("Modelo").AsString());
        q->ParamByName("Serie").SetAsString(f.FieldByName("Serie").AsString());
        // The form number is an integer without leading zeros; LPAD in the statement restores the
        // stored width, 4521 becoming '0000004521'.
        q->ParamByName("Bilhete").SetAsString(std::to_string(f.FieldByName("Numero").AsInteger()));
    }
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

Variant TSMImpressos::BuscarPassagemDetalhadaECF(const std::string& Empresa_Codigo, const std::string& Modelo,
                                                 const std::string& Serie, const std::string& Bilhete) {
    try {
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        // A ticket may have several fiscal printer records; each gives a row, in the order of
        // their Ids. A ticket without any gives no rows, not an error.
        q->SetSQL("SELECT E.COO, E.CCF, E.DataImpressao, E.NumeroECF FROM VendaItemECF E JOIN DaRod.MSGPA50 M ON M.Id = "
                  "E.MSGPA50_Id WHERE M.Codigo = :Empresa AND M.Modelo = LPAD(:Modelo, 10, ' ') AND M.Serie = "
                  "LPAD(:Serie, 5, ' ') AND M.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY E.Id");
        estoque::VincularChavePassagem(*q, Empresa_Codigo, Modelo, Serie, Bilhete);
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        RaiseError("Erro ao buscar passagem detalhada ECF: " + platform::MessageOf(e));
    }
}

// Checks the contract type first, then lists the requisition's tickets from PassagemTemp. An empty
// Variant means an unknown requisition, one without a contract, or another contract type; a
// requisition of the right type without tickets goes through the second query instead.
Variant TSMImpressos::BuscarItensRequisicao(int32_t Requisicao_Id) {
    try {
        platform::Query t(ContextoDe(*this).ConexaoMysqlLeitura());
        t.SetSQL("SELECT C.TipoContrato FROM Requisicao R JOIN Contrato C ON C.Id = R.Contrato_Id WHERE R.Id = :Id");
        t.ParamByName("Id").SetAsInteger(Requisicao_Id);
        t.Open();
        // Only requisitioned tickets have items here; other contracts answer nothing.
        if (t.Eof() || t.Fields(0).AsString() != "Passagem Requisitada") return Variant();
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        // Unitario is fare, insurance, extras and boarding fee; Valor adds the surcharge and takes
        // off the discount. With 100, 2, 3 and 5, Unitario is 110; a surcharge of 4 and a discount
        // of 10 make Valor 104. IFNULL keeps one missing amount from turning the sum into NULL.
        // Cancelled tickets stay listed with their amounts, marked only by '(Cancelada)' in Tipo.
        q->SetSQL("SELECT 1 AS Quantidade, :Tipo AS TipoContrato, CONCAT(IFNULL(P.A50cBilhete, ''), ' - ', "
                  "IFNULL(O.Nome, ''), ' X ', IFNULL(D.Nome, ''), ' - ', TRIM(IFNULL(P.A50cModelo, '')), ' / ', "
                  "TRIM(IFNULL(P.A50cSerie, ''))) AS Descricao, IFNULL(P.A50nTarifa, 0) AS ValorTarifa, "
                  "IFNULL(P.Seguro, 0) AS ValorSeguro, IFNULL(P.Adicionais, 0) AS ValorAdicionais, "
                  "IFNULL(P.TaxaEmbarque, 0) AS ValorTaxaEmbarque, IFNULL(P.A50nTarifa, 0) + IFNULL(P.Seguro, 0) + "
                  "IFNULL(P.Adicionais, 0) + IFNULL(P.TaxaEmbarque, 0) AS Unitario, IFNULL(P.ValorDesconto, 0) AS "
                  "Desconto, IFNULL(P.ValorAcrescimo, 0) AS Acrescimo, IFNULL(P.A50nTarifa, 0) + IFNULL(P.Seguro, 0) + "
                  "IFNULL(P.Adicionais, 0) + IFNULL(P.TaxaEmbarque, 0) + IFNULL(P.ValorAcrescimo, 0) - "
                  "IFNULL(P.ValorDesconto, 0) AS Valor, IF(P.Situacao = 'Cancelada', CONCAT('(', P.Situacao, ')'), "
                  "P.Situacao) AS Tipo FROM PassagemTemp P LEFT JOIN Seccionamento O ON O.Codigo = P.A50cCodOrig LEFT "
                  "JOIN Seccionamento D ON D.Codigo = P.A50cCodDes WHERE P.Requisicao_Id = :Id ORDER BY P.Id");
        // The type is read from the first query, which must still be on its row here. After the
        // test above it can only be 'Passagem Requisitada', repeated on each item.
        q->ParamByName("Tipo").SetAsString(t.Fields(0).AsString());
        q->ParamByName("Id").SetAsInteger(Requisicao_Id);
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        RaiseError("Erro ao buscar itens de requisição: " + platform::MessageOf(e));
    }
}
