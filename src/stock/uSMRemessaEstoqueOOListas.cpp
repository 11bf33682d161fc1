// uSMRemessaEstoqueOO: the item-selection lists, the conductor shipments that carry an
// agency shipment's forms, the received items, the ticket checks and the prints.
#include <string>

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMRemessaEstoqueOO.h"

using platform::Variant;

namespace {

// The forms of agency :Seccionamento (by code), of company :Empresa and product :Produto
// when those are not empty. `comFuncionario`: only forms with a holder, named first,
// whether in transit or not; otherwise only forms not in transit. `impresso` 1 or 2: all
// such forms (2) or the used or cancelled ones (1); any other value: the used forms whose
// ticket was sold between :DataIni and :DataFim (requisitioned tickets only when asked)
// and the cancelled, unused forms of a confirmed, unreversed cancellation write-off dated
// between the two.
std::string SqlSelecaoItens(int32_t impresso, bool comFuncionario, bool requisitada) {
    // Any value but 1 and 2 selects the dated form of the query, including the 0 that
    // CarregarItensRemessaEstoqueRequisitada passes. :DataIni and :DataFim appear in the SQL text
    // in that form alone, which is why SelecaoItens looks them up before setting them.
    const bool datado = impresso != 1 && impresso != 2;
    std::string sql = "SELECT ";
    if (comFuncionario) sql += "Funcionario.NomeUsual AS Funcionario_Nome, ";
    // The list with holders and dates carries no Produto_Id column; the other combinations do. A
    // caller that reads the product key must not expect it there.
    if (!(comFuncionario && datado)) sql += "Produto.Id AS Produto_Id, ";
    sql += "Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, PessoaEmpresa.Codigo AS "
           "Empresa_Codigo, ";
    // Both branches give the same column names, so a caller reads either list the same way. The
    // dated one strips the blanks around the model and series codes and returns the number as a
    // signed integer.
    sql += datado ? "TRIM(ModeloImpresso.Codigo) AS Modelo_Codigo, TRIM(SerieImpresso.Codigo) AS Serie_Codigo, "
                    "CAST(ProdutoIndividual.Numero AS SIGNED) AS Produto_Numero "
                  : "ModeloImpresso.Codigo AS Modelo_Codigo, SerieImpresso.Codigo AS Serie_Codigo, "
                    "ProdutoIndividual.Numero AS Produto_Numero ";
    // The index hint starts the search from the forms of the chosen agency. MySQL rejects the
    // statement if ProdutoIndividual has no index called Seccionamento, so renaming that index
    // breaks these lists.
    sql += "FROM ProdutoIndividual FORCE INDEX(Seccionamento) "
           "JOIN Seccionamento ON Seccionamento.Id = ProdutoIndividual.Seccionamento_Id "
           "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id";
    // This shared fragment has to bring in PessoaEmpresa, ModeloImpresso and SerieImpresso, which
    // the column list and the filters use and nothing else here joins. It must also begin and end
    // with white space, because the text before it stops at "Produto_Id" and the text after it
    // starts directly with JOIN or WHERE.
    sql += estoque::kJuncaoImpresso;
    // The inner join is what limits the list to forms with a holder: a form whose
    // Pessoa_Id_Funcionario is NULL matches no person and drops out.
    if (comFuncionario) sql += "JOIN Pessoa AS Funcionario ON Funcionario.Id = ProdutoIndividual.Pessoa_Id_Funcionario ";
    // An empty company or product switches its own filter off. The agency has no such way out, so
    // its code must be given.
    sql += "WHERE Seccionamento.Codigo = :Seccionamento AND (:Empresa = '' OR PessoaEmpresa.Codigo = :Empresa) "
           "AND (:Produto = '' OR Produto.Codigo = :Produto) ";
    if (!comFuncionario) sql += "AND NOT ProdutoIndividual.EmTransito ";
    if (impresso == 1) sql += "AND (ProdutoIndividual.Utilizado OR ProdutoIndividual.Cancelado) ";
    if (datado) {
        // A used form is tied to its ticket by text keys padded the way the ticket table is
        // searched: model to 10 and series to 5 with blanks on the left, number to 10 with zeros,
        // so form 1234 looks for ticket '0000001234'. Change a width and the sale is no longer
        // found and the form vanishes from the list. EXISTS keeps a form to one row even if
        // several ticket rows match.
        sql += "AND ((ProdutoIndividual.Utilizado AND EXISTS (SELECT 1 FROM DaRod.MSGPA50 AS Passagem WHERE "
               "Passagem.Codigo = PessoaEmpresa.Codigo AND Passagem.Modelo = LPAD(ModeloImpresso.Codigo, 10, ' ') AND "
               "Passagem.Serie = LPAD(SerieImpresso.Codigo, 5, ' ') AND Passagem.Bilhete = "
               "CAST(LPAD(ProdutoIndividual.Numero, 10, '0') AS CHAR) AND Passagem.Venda BETWEEN :DataIni AND :DataFim";
        // This must be added before the parentheses close below, while the text is still inside
        // the Passagem subquery. It narrows the used forms alone; cancelled forms come through the
        // other branch whatever was asked about requisitioned tickets.
        if (requisitada) sql += " AND Passagem.TipoBilh = '02'";
        // The first two parentheses close the ticket subquery and the used branch; the last four
        // close the reversal subquery, the write-off subquery, the cancelled branch and the whole
        // OR. A write-off item holds an interval, so form 120 is found through an item of the same
        // product running from 100 to 149. Without the outer parentheses the OR would escape the
        // agency, company and product filters.
        sql += ")) OR (ProdutoIndividual.Cancelado AND NOT ProdutoIndividual.Utilizado AND EXISTS (SELECT 1 FROM "
               "BaixaEstoqueItem JOIN BaixaEstoque ON BaixaEstoque.Id = BaixaEstoqueItem.BaixaEstoque_Id WHERE "
               "BaixaEstoqueItem.Produto_Id = ProdutoIndividual.Produto_Id AND ProdutoIndividual.Numero BETWEEN "
               "BaixaEstoqueItem.NumeroInicial AND BaixaEstoqueItem.NumeroFinal AND BaixaEstoque.Confirmada AND "
               "BaixaEstoque.Motivo = 'Cancelamento' AND BaixaEstoque.DataBaixa BETWEEN :DataIni AND :DataFim AND "
               "NOT EXISTS (SELECT 1 FROM EstornoBaixaEstoque WHERE EstornoBaixaEstoque.BaixaEstoque_Id = "
               "BaixaEstoque.Id)))) ";
    }
    sql += "ORDER BY ";
    if (comFuncionario) sql += "Funcionario.NomeUsual, ";
    // Number comes last in the ordering, so the consecutive forms of a product stand next to each
    // other, within one holder when holders are listed. The undated list with holders orders
    // products by key, the others by code.
    sql += (comFuncionario && !datado) ? "Produto.Id, " : "Produto.Codigo, ";
    sql += "ProdutoIndividual.Numero";
    return sql;
}

// Common path of the three selection lists: it builds the SQL for the given flags, binds the
// filters and returns the whole result as a packet. The flags passed here decide which parameters
// exist in the text.
Variant SelecaoItens(const TContextoChamada& ctx, int32_t impresso, bool comFuncionario, bool requisitada, const std::string& empresa,
                     const std::string& seccionamento, const std::string& produto, platform::TDateTime ini,
                     platform::TDateTime fim) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(SqlSelecaoItens(impresso, comFuncionario, requisitada));
    q->ParamByName("Seccionamento").SetAsString(seccionamento);
    q->ParamByName("Empresa").SetAsString(empresa);
    q->ParamByName("Produto").SetAsString(produto);
    // The date parameters are missing from the text when impresso is 1 or 2, so they are looked up
    // and skipped if absent; the caller's dates then have no effect. DateOf drops the time of day,
    // which makes the limits whole days.
    if (auto* p = q->FindParam("DataIni")) p->SetAsDate(platform::DateOf(ini));
    if (auto* p = q->FindParam("DataFim")) p->SetAsDate(platform::DateOf(fim));
    return ctx.ResultOleVariantQuery(*q);
}

// Runs a query whose single parameter is :Id on the read connection and returns its rows as a
// packet. The SQL handed in must contain :Id, and an id that matches nothing gives a packet
// without rows.
Variant PacotePorId(const TContextoChamada& ctx, const std::string& sql, int32_t id) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName("Id").SetAsInteger(id);
    return ctx.ResultOleVariantQuery(*q);
}

}  // namespace

Variant TSMRemessaEstoqueOO::CarregarItensRemessaEstoqueAutoDlg(int32_t pImpresso, const std::string& pEmpresa,
                                                                const std::string& pSeccionamento,
                                                                const std::string& pProduto, TDateTime pDataIni,
                                                                TDateTime pDataFim) {
    // With requisitada false the ticket type is not tested at all, so a dated list holds
    // requisitioned tickets along with the others.
    return SelecaoItens(ContextoDe(*this), pImpresso, false, false, pEmpresa, pSeccionamento, pProduto, pDataIni, pDataFim);
}

Variant TSMRemessaEstoqueOO::CarregarItensRemessaEstoqueRequisitada(const std::string& pEmpresa,
                                                                    const std::string& pSeccionamento,
                                                                    const std::string& pProduto, TDateTime pDataIni,
                                                                    TDateTime pDataFim) {
    // The 0 forces the dated query. Passing 1 or 2 would leave out the ticket subquery, and with
    // it the test for requisitioned tickets.
    return SelecaoItens(ContextoDe(*this), 0, false, true, pEmpresa, pSeccionamento, pProduto, pDataIni, pDataFim);
}

Variant TSMRemessaEstoqueOO::VerificarImpressoComFuncionario(int32_t pImpresso, const std::string& pEmpresa,
                                                             const std::string& pSeccionamento,
                                                             const std::string& pProduto, TDateTime pDataIni,
                                                             TDateTime pDataFim) {
    // Asking for holders also lifts the in-transit condition, so a form can appear here that
    // CarregarItensRemessaEstoqueAutoDlg leaves out for the same filters.
    return SelecaoItens(ContextoDe(*this), pImpresso, true, false, pEmpresa, pSeccionamento, pProduto, pDataIni, pDataFim);
}

// Goes from the agency shipment to conductor shipments that leave from its destination agency, and
// keeps those confirmed but neither received nor reversed.
Variant TSMRemessaEstoqueOO::CarregarRemessaCobrador(int32_t pRemessa_Id) {
    // Two intervals overlap when each starts no later than the other ends: against an item 100 to
    // 199, a conductor item 150 to 250 passes (150 <= 199 and 250 >= 100), while 200 to 250 fails.
    // DISTINCT folds the repeats that arise when one conductor item overlaps several items of the
    // shipment. The inner join on Linha drops a conductor shipment without a line, and IFNULL is
    // needed because CONCAT gives NULL if one part is NULL.
    return PacotePorId(ContextoDe(*this), 
        "SELECT DISTINCT Cob.Id, CONCAT(Origem.Codigo, ' - ', Origem.Nome) AS SeccOrigem, CONCAT(Destino.Codigo, ' - ', "
        "Destino.Nome) AS SeccDestino, Linha.Codigo AS Linha_Codigo, Cob.DataSaida AS Viagem_DataSaida, Cob.HoraSaida AS "
        "Viagem_HoraSaida, Cob.Sentido AS Horario_Sentido, CONCAT(Produto.Codigo, ' - ', Produto.Descricao) AS "
        "Produto_Descricao, CobItem.NumeroInicial AS RemessaCobInicial, CobItem.NumeroFinal AS RemessaCobFinal, "
        "CONCAT(IFNULL(PessoaFuncionario.Codigo, ''), ' - ', IFNULL(Pessoa.NomeUsual, '')) AS Cobrador FROM RemessaEstoque "
        "JOIN RemessaEstoqueItem ON RemessaEstoqueItem.RemessaEstoque_Id = RemessaEstoque.Id "
        "JOIN RemessaEstoqueCob AS Cob ON Cob.Seccionamento_Id_Origem = RemessaEstoque.Seccionamento_Id_Destino "
        "JOIN RemessaEstoqueCobItem AS CobItem ON CobItem.RemessaEstoqueCob_Id = Cob.Id AND CobItem.NumeroInicial <= "
        "RemessaEstoqueItem.NumeroFinal AND CobItem.NumeroFinal >= RemessaEstoqueItem.NumeroInicial "
        "JOIN Linha ON Linha.Id = Cob.Linha_Id JOIN Produto ON Produto.Id = CobItem.Produto_Id "
        "LEFT JOIN Seccionamento AS Origem ON Origem.Id = Cob.Seccionamento_Id_Origem "
        "LEFT JOIN Seccionamento AS Destino ON Destino.Id = Cob.Seccionamento_Id_Destino "
        "LEFT JOIN Pessoa ON Pessoa.Id = Cob.Pessoa_Id_Cobrador "
        "LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id "
        "WHERE RemessaEstoque.Id = :Id AND Cob.Confirmada AND Cob.DataRecebimento IS NULL AND NOT EXISTS (SELECT 1 "
        "FROM EstornoRemessaEstoqueCob WHERE EstornoRemessaEstoqueCob.RemessaEstoqueCob_Id = Cob.Id) ORDER BY Cob.Id",
        pRemessa_Id);
}

// The intervals come from the receipt rows and not from the shipped item, which serves to reach
// the product and the shipment. An item received in two parts gives two rows, and one with no
// receipt gives none.
Variant TSMRemessaEstoqueOO::ItensRecebido(int32_t pRemessa_Id) {
    return PacotePorId(ContextoDe(*this), 
        "SELECT Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, PessoaEmpresa.Codigo AS "
        "Empresa_Codigo, ModeloImpresso.Codigo AS ModeloImpresso_Codigo, SerieImpresso.Codigo AS SerieImpresso_Codigo, "
        "Rec.NumeroInicial, Rec.NumeroFinal FROM RemessaEstoqueItemRec AS Rec JOIN RemessaEstoqueItem ON "
        "RemessaEstoqueItem.Id = Rec.RemessaEstoqueItem_Id JOIN Produto ON Produto.Id = RemessaEstoqueItem.Produto_Id" +
            std::string(estoque::kJuncaoImpresso) + "WHERE RemessaEstoqueItem.RemessaEstoque_Id = :Id ORDER BY Rec.Id",
        pRemessa_Id);
}

// Follows the same path as ItensRecebido through the conductor tables, but returns no company,
// model or series, so it needs no form join.
Variant TSMRemessaEstoqueOO::ItensRecebidoRemessaEstoqueCob(int32_t pId) {
    return PacotePorId(ContextoDe(*this), 
        "SELECT Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, Rec.NumeroInicial, "
        "Rec.NumeroFinal FROM RemessaEstoqueCobItemRec AS Rec JOIN RemessaEstoqueCobItem ON RemessaEstoqueCobItem.Id "
        "= Rec.RemessaEstoqueCobItem_Id JOIN Produto ON Produto.Id = RemessaEstoqueCobItem.Produto_Id WHERE "
        "RemessaEstoqueCobItem.RemessaEstoqueCob_Id = :Id ORDER BY Rec.Id",
        pId);
}

// Tells whether the shipment holds at least one form with a ticket of the wanted kind. It runs on
// the write connection, unlike the lists above, so it can see items written on that connection and
// not yet committed.
bool TSMRemessaEstoqueOO::PassagensDaRemessa(int32_t Remessa_Id, bool requisitada) {
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // The shipment's intervals are first opened into single forms, matched by product as well as
    // number since a number alone does not identify a form. Each form is then looked up with the
    // same padded ticket key as in SqlSelecaoItens, so the two must change together. A ticket
    // whose TipoBilh is NULL satisfies neither the '=' nor the '<>' test. LIMIT 1 is enough
    // because the answer is whether a row exists.
    q->SetSQL(std::string("SELECT 1 FROM RemessaEstoqueItem JOIN ProdutoIndividual ON ProdutoIndividual.Produto_Id = "
                          "RemessaEstoqueItem.Produto_Id AND ProdutoIndividual.Numero BETWEEN "
                          "RemessaEstoqueItem.NumeroInicial AND RemessaEstoqueItem.NumeroFinal JOIN Produto ON "
                          "Produto.Id = RemessaEstoqueItem.Produto_Id") +
              estoque::kJuncaoImpresso +
              "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Codigo = PessoaEmpresa.Codigo AND Passagem.Modelo = "
              "LPAD(ModeloImpresso.Codigo, 10, ' ') AND Passagem.Serie = LPAD(SerieImpresso.Codigo, 5, ' ') AND "
              "Passagem.Bilhete = CAST(LPAD(ProdutoIndividual.Numero, 10, '0') AS CHAR) WHERE "
              "RemessaEstoqueItem.RemessaEstoque_Id = :Id AND ProdutoImpresso.Tipo = 'Passagem' AND " +
              (requisitada ? "Passagem.TipoBilh = '02'" : "Passagem.TipoBilh <> '02'") + " LIMIT 1");
    q->ParamByName("Id").SetAsInteger(Remessa_Id);
    q->Open();
    return !q->Eof();
}

bool TSMRemessaEstoqueOO::VerificarPassagemNormalAgencia(int32_t pRemessaEstoque_Id,
                                                         const std::string& pAgenciaDestino) {
    // The query runs before the destination is compared. For agency 3000 this check can be true
    // and the requisitioned one cannot; for other agencies it is the reverse, so a caller that
    // wants both rules applied has to call both methods.
    return PassagensDaRemessa(pRemessaEstoque_Id, false) && pAgenciaDestino == "3000";
}

bool TSMRemessaEstoqueOO::VerificarPassagemRequisitadaAgencia(int32_t pRemessaEstoque_Id,
                                                              const std::string& pAgenciaDestino) {
    return PassagensDaRemessa(pRemessaEstoque_Id, true) && pAgenciaDestino != "3000";
}

Variant TSMRemessaEstoqueOO::ImprimirRemessa(int32_t pRemessa_Id) {
    // Builds the name and city columns for one end of the shipment. "Origem" gives EmpresaOrigem
    // and CidadeUFOrigem, read from PessoaOrigem, LocalidadeOrigem and UFOrigem. The text ends in
    // a comma, so another column must follow it.
    const auto agencia = [](const char* a) {
        return std::string("UPPER(Pessoa") + a + ".Nome) AS Empresa" + a + ", CONCAT(UPPER(Localidade" + a +
               ".Nome), '/', UF" + a + ".Sigla) AS CidadeUF" + a + ", ";
    };
    // Supplies the aliases that agencia reads, so both must be called with the same names. Left
    // joins keep the shipment printable when an agency lacks a person or a locality; the columns
    // concerned are then NULL. The leading blank is needed because the text before each call ends
    // without one.
    const auto juncao = [](const char* a, const char* coluna) {
        return std::string(" LEFT JOIN Seccionamento AS ") + a + " ON " + a + ".Id = RemessaEstoque." + coluna +
               " LEFT JOIN Pessoa AS Pessoa" + a + " ON Pessoa" + a + ".Id = " + a + ".Pessoa_Id LEFT JOIN Localidade "
               "AS Localidade" + a + " ON Localidade" + a + ".Id = " + a + ".Localidade_Id LEFT JOIN UF AS UF" + a +
               " ON UF" + a + ".Id = Localidade" + a + ".Uf_Id";
    };
    // Gives one row for each item, with the shipment's own data repeated on each. The inner join
    // on items means a shipment without items prints nothing. Both ends of an interval count, so
    // 100 to 149 gives a quantity of 50. A missing validity becomes a blank date mask, as wide as
    // a printed date.
    return PacotePorId(ContextoDe(*this), 
        "SELECT 1 AS Quebra, " + agencia("Origem") + agencia("Destino") +
            "RemessaEstoque.Id AS Remessa_Numero, RemessaEstoque.Lote AS Remessa_Lote, "
            "DATE_FORMAT(RemessaEstoque.DataRemessa, '%d/%m/%Y') AS Remessa_Data, TIME_FORMAT(RemessaEstoque.HoraRemessa, "
            "'%H:%i:%s') AS Remessa_Hora, CONCAT(Origem.Codigo, ' - ', UPPER(Origem.Nome)) AS Remessa_Origem, "
            "CONCAT(Destino.Codigo, ' - ', UPPER(Destino.Nome)) AS Remessa_Destino, CONCAT(PessoaEmpresa.Codigo, ' ', "
            "IFNULL(EmpresaPessoa.NomeUsual, '')) AS Produto_Empresa, CONCAT(Produto.Codigo, ' - ', UPPER(Produto.Descricao)) AS "
            "Remessa_Produto, ModeloImpresso.Codigo AS Produto_Modelo, SerieImpresso.Codigo AS Produto_Serie, "
            "RemessaEstoqueItem.NumeroInicial AS Produto_NumInicial, RemessaEstoqueItem.NumeroFinal AS Produto_NumFinal, "
            "RemessaEstoqueItem.NumeroFinal + 1 - RemessaEstoqueItem.NumeroInicial AS Produto_Qtd, "
            "IFNULL(DATE_FORMAT(RemessaEstoqueItem.DataValidade, '%d/%m/%Y'), '  /  /    ') AS Produto_Validade "
            "FROM RemessaEstoque JOIN RemessaEstoqueItem ON RemessaEstoqueItem.RemessaEstoque_Id = RemessaEstoque.Id "
            "JOIN Produto ON Produto.Id = RemessaEstoqueItem.Produto_Id" +
            std::string(estoque::kJuncaoImpresso) + "LEFT JOIN Pessoa AS EmpresaPessoa ON EmpresaPessoa.Id = "
            "Produto.Pessoa_Id_Empresa" + juncao("Origem", "Seccionamento_Id_Origem") +
            juncao("Destino", "Seccionamento_Id_Destino") + " WHERE RemessaEstoque.Id = :Id ORDER BY RemessaEstoqueItem.Id",
        pRemessa_Id);
}

// The conductor shipment's print: a text report of fixed-width rows, the trips first.
Variant TSMRemessaEstoqueOO::ImprimirRemessaEstoqueCob(int32_t pId) {
    // This query stays open on its row for the whole method, because the linha helper below reads
    // the header fields from it.
    auto cab = ContextoDe(*this).CriarADQueryLeitura();
    // TotalItens counts forms and not item rows: items 1 to 50 and 101 to 150 give 100. The sum is
    // NULL when the shipment has no items.
    cab->SetSQL("SELECT Cob.Id, DATE_FORMAT(Cob.DataRemessa, '%d/%m/%Y') AS Data, TIME_FORMAT(Cob.HoraRemessa, "
                "'%H:%i:%s') AS Hora, CONCAT(Origem.Codigo, ' - ', UPPER(Origem.Nome)) AS Origem, "
                "CONCAT(Destino.Codigo, ' - ', UPPER(Destino.Nome), ' - ACERTO DE CAIXA') AS Destino, "
                "CONCAT(IFNULL(PessoaFuncionario.Codigo, ''), ' - ', UPPER(IFNULL(Pessoa.NomeUsual, ''))) AS Cobrador, "
                "(SELECT SUM(NumeroFinal - NumeroInicial + 1) FROM RemessaEstoqueCobItem WHERE RemessaEstoqueCob_Id "
                "= Cob.Id) AS TotalItens FROM RemessaEstoqueCob AS Cob LEFT JOIN Seccionamento AS Origem ON Origem.Id "
                "= Cob.Seccionamento_Id_Origem LEFT JOIN Seccionamento AS Destino ON Destino.Id = "
                "Cob.Seccionamento_Id_Destino LEFT JOIN Pessoa ON Pessoa.Id = Cob.Pessoa_Id_Cobrador LEFT JOIN "
                "PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id WHERE Cob.Id = :Id");
    cab->ParamByName("Id").SetAsInteger(pId);
    cab->Open();

    platform::MemTable t;
    // Sort key of the report. Its first character is the section, from 1 to 7; a trip adds line
    // code, 8 digits of date, 4 of time and the direction, which leaves 27 of the 40 characters
    // for the code and the direction together.
    t.AddFieldDef("Ordem", platform::FieldType::String, 40);
    t.AddFieldDef("Quebra1", platform::FieldType::Integer);
    t.AddFieldDef("Quebra2", platform::FieldType::String, 10);
    t.AddFieldDef("Remessa_Numero", platform::FieldType::Integer);
    t.AddFieldDef("Remessa_Data", platform::FieldType::String, 10);
    t.AddFieldDef("Remessa_Hora", platform::FieldType::String, 8);
    t.AddFieldDef("Remessa_AgenciaOrigem", platform::FieldType::String, 100);
    t.AddFieldDef("Remessa_AgenciaDestino", platform::FieldType::String, 120);
    t.AddFieldDef("Remessa_Cobrador", platform::FieldType::String, 100);
    t.AddFieldDef("Detalhe", platform::FieldType::String, 200);
    t.AddFieldDef("TotalItens", platform::FieldType::Integer);
    t.CreateDataSet();
    // Rows leave the table ordered by this key as text, not in the order they were appended, so a
    // new kind of row needs a key that sorts into its place.
    t.SetIndexFieldNames("Ordem");
    // An unknown shipment returns a packet with the columns and no rows. The test stands after
    // CreateDataSet so that the structure exists by then.
    if (cab->Eof()) return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));

    // The header fields go on the first row appended and stay unset on the rest. That row has to
    // be the one with key "1", which also sorts first; appending another row before it would move
    // the header into the body of the report.
    bool primeira = true;
    const auto linha = [&](const std::string& ordem, const std::string& detalhe) {
        t.Append();
        t.FieldByName("Ordem").SetAsString(ordem);
        t.FieldByName("Quebra1").SetAsInteger(1);
        // Sections 1 to 4 form the trips group and 5 to 7 the products group, so this limit must
        // move if the sections are renumbered. The key must not be empty, as its first character
        // is read here.
        t.FieldByName("Quebra2").SetAsString(ordem[0] <= '4' ? "VIAGENS" : "PRODUTOS");
        t.FieldByName("Detalhe").SetAsString(detalhe);
        if (primeira) {
            t.FieldByName("Remessa_Numero").SetAsInteger(cab->FieldByName("Id").AsInteger());
            t.FieldByName("Remessa_Data").SetAsString(cab->FieldByName("Data").AsString());
            t.FieldByName("Remessa_Hora").SetAsString(cab->FieldByName("Hora").AsString());
            t.FieldByName("Remessa_AgenciaOrigem").SetAsString(cab->FieldByName("Origem").AsString());
            t.FieldByName("Remessa_AgenciaDestino").SetAsString(cab->FieldByName("Destino").AsString());
            t.FieldByName("Remessa_Cobrador").SetAsString(cab->FieldByName("Cobrador").AsString());
            t.FieldByName("TotalItens").SetAsInteger(cab->FieldByName("TotalItens").AsInteger());
            primeira = false;
        }
        t.Post();
    };
    // Wide enough for both tables: the trip columns add up to 118 and the item columns to 132,
    // within the 200 of Detalhe.
    const std::string tracos(160, '-');
    // The widths here are repeated in the trip rows below, and the columns line up as long as the
    // two agree.
    linha("1", PadRight("LINHA", 8) + PadRight("DATA SAÍDA", 15) + PadRight("HORA SAÍDA", 15) + PadRight("SENTIDO", 10) +
                   PadRight("DESCRIÇÃO", 70));
    linha("2", tracos);
    auto viagens = ContextoDe(*this).CriarADQueryLeitura();
    // Date and time are each fetched twice, once to sort and once to print. 5 March 2024 sorts as
    // 20240305 and prints as 05/03/2024; sorted by the printed form, 02/12/2024 would come before
    // it. The left joins keep a trip that has no schedule or line.
    viagens->SetSQL("SELECT Linha.Codigo, DATE_FORMAT(Viagem.DataSaida, '%Y%m%d') AS DataOrdem, "
                    "DATE_FORMAT(Viagem.DataSaida, '%d/%m/%Y') AS Data, TIME_FORMAT(Viagem.HoraSaida, '%H%i') AS "
                    "HoraOrdem, TIME_FORMAT(Viagem.HoraSaida, '%H:%i') AS Hora, Horario.Sentido, "
                    "Func_ViagemDescricao(Viagem.Id) AS Descricao FROM RemessaEstoqueCobViagem JOIN Viagem ON Viagem.Id "
                    "= RemessaEstoqueCobViagem.Viagem_Id LEFT JOIN Horario ON Horario.Id = Viagem.Horario_Id LEFT JOIN "
                    "Linha ON Linha.Id = Horario.Linha_Id WHERE RemessaEstoqueCobViagem.RemessaEstoqueCob_Id = :Id "
                    "ORDER BY RemessaEstoqueCobViagem.Id");
    viagens->ParamByName("Id").SetAsInteger(pId);
    for (viagens->Open(); !viagens->Eof(); viagens->Next()) {
        const std::string linhaCodigo = viagens->FieldByName("Codigo").AsString();
        const std::string sentido = viagens->FieldByName("Sentido").AsString();
        linha("3" + linhaCodigo + viagens->FieldByName("DataOrdem").AsString() +
                  viagens->FieldByName("HoraOrdem").AsString() + sentido,
              PadRight(linhaCodigo, 8) + PadRight(viagens->FieldByName("Data").AsString(), 15) +
                  PadRight(viagens->FieldByName("Hora").AsString(), 15) + PadRight(sentido, 10) +
                  PadRight(viagens->FieldByName("Descricao").AsString(), 70));
    }
    // Sorts after the trips whatever their number, since a trip's key begins with 3. With no trips
    // the heading and both rules are still printed.
    linha("4", tracos);
    // Opens the products group. These widths must match those of the item rows below.
    linha("5", PadRight("EMPRESA", 41) + PadRight("MODELO", 11) + PadRight("SÉRIE", 6) + PadRight("PRODUTO", 41) +
                   PadLeft("Nº INICIAL", 11) + PadLeft("Nº FINAL", 11) + PadLeft("QUANTIDADE", 11));
    linha("6", tracos);
    auto itens = ContextoDe(*this).CriarADQueryLeitura();
    itens->SetSQL(std::string("SELECT RemessaEstoqueCobItem.Id, CONCAT(PessoaEmpresa.Codigo, ' - ', "
                              "IFNULL(EmpresaPessoa.NomeUsual, '')) AS Empresa, ModeloImpresso.Codigo AS Modelo, "
                              "SerieImpresso.Codigo AS Serie, CONCAT(Produto.Codigo, ' - ', Produto.Descricao) AS "
                              "Produto, RemessaEstoqueCobItem.NumeroInicial, RemessaEstoqueCobItem.NumeroFinal FROM "
                              "RemessaEstoqueCobItem JOIN Produto ON Produto.Id = RemessaEstoqueCobItem.Produto_Id") +
                  estoque::kJuncaoImpresso +
                  "LEFT JOIN Pessoa AS EmpresaPessoa ON EmpresaPessoa.Id = Produto.Pessoa_Id_Empresa WHERE "
                  "RemessaEstoqueCobItem.RemessaEstoqueCob_Id = :Id ORDER BY RemessaEstoqueCobItem.Id");
    itens->ParamByName("Id").SetAsInteger(pId);
    for (itens->Open(); !itens->Eof(); itens->Next()) {
        const int32_t ini = itens->FieldByName("NumeroInicial").AsInteger();
        const int32_t fim = itens->FieldByName("NumeroFinal").AsInteger();
        // The zeros make text order equal numeric order: item 9 becomes 0000000009 and stays ahead
        // of 0000000010, where plain "10" would sort before "9". Ten digits hold the largest
        // 32-bit key. The quantity counts both ends, as TotalItens does, so the printed quantities
        // add up to it.
        linha("7" + PadZerosInt(itens->FieldByName("Id").AsInteger(), 10),
              PadRight(itens->FieldByName("Empresa").AsString(), 41) + PadRight(itens->FieldByName("Modelo").AsString(), 11) +
                  PadRight(itens->FieldByName("Serie").AsString(), 6) +
                  PadRight(itens->FieldByName("Produto").AsString(), 41) + PadLeft(std::to_string(ini), 11) +
                  PadLeft(std::to_string(fim), 11) + PadLeft(std::to_string(fim - ini + 1), 11));
    }
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}
