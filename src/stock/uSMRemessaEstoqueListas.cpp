// uSMRemessaEstoqueListas: the read methods of TSMRemessaEstoque: stock intervals, the
// shipments to receive, the shipment registers, the items of a shipment split by lost
// forms, the forms an agent may pass on, single shipments and the prints. Every outside
// value is bound.
#include <functional>
#include <memory>
#include <vector>

#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMRemessaEstoque.h"
#include "stock/uSMRemessaEstoqueOO.h"

using platform::FieldType;
using platform::Variant;

namespace {

// An empty string is bound as NULL, which the filters written as (:X IS NULL OR ...) read as "no
// filter". Binding '' instead would make them look for rows whose code is an empty string.
void TextoOuNulo(platform::Param& p, const std::string& s) {
    if (s.empty()) p.Clear(FieldType::String);
    else p.SetAsString(s);
}

// A date of 0 stands for "not given" and becomes NULL, so the matching bound drops out of the
// query. Other dates lose their time part through DateOf, because they are compared with date
// columns.
void DataOuNulo(platform::Param& p, platform::TDateTime d) {
    if (double(d) == 0) p.Clear(FieldType::Date);
    else p.SetAsDate(platform::DateOf(d));
}

// Runs one statement on a fresh read query and returns its rows as a packet. The text is set
// before `parametros` runs, since the parameters it looks up by name come from that text. The
// callback may be left out when the SQL has no parameters.
Variant Pacote(const TContextoChamada& ctx, const std::string& sql, const std::function<void(platform::Query&)>& parametros = {}) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    if (parametros) parametros(*q);
    return ctx.ResultOleVariantQuery(*q);
}

// Shortcut for statements with a single key: the SQL must contain :Id, and that is the only
// parameter bound.
Variant PacoteId(const TContextoChamada& ctx, const std::string& sql, int32_t id) {
    return Pacote(ctx, sql, [&](platform::Query& q) { q.ParamByName("Id").SetAsInteger(id); });
}

// Calls the stock-interval procedure on `q` (its result table belongs to q's connection).
void ChamarEstoqueIntervalo(const TContextoChamada& ctx, platform::Query& q, const TConsEstoqueIntervalo& f) {
    // These stay empty, and so are passed to the procedure as NULL, when no product code is given
    // or when the code is not found. In the second case the product code itself is still passed.
    std::string empresa, modelo, serie;
    if (!f.Produto_Codigo.empty()) {
        // The lookup has its own query on the read connection, so `q` is left untouched until the
        // procedure call is set on it.
        platform::Query p(ctx.ConexaoMysqlLeitura());
        // kJuncaoImpresso brings in PessoaEmpresa, ModeloImpresso and SerieImpresso. It is glued
        // between "Produto" and "WHERE", so it has to carry its own blanks at both ends.
        p.SetSQL(std::string("SELECT PessoaEmpresa.Codigo, ModeloImpresso.Codigo, SerieImpresso.Codigo FROM Produto") +
                 estoque::kJuncaoImpresso + "WHERE Produto.Codigo = :Codigo LIMIT 1");
        p.ParamByName("Codigo").SetAsString(f.Produto_Codigo);
        p.Open();
        if (!p.Eof()) {
            empresa = p.Fields(0).AsString();
            modelo = p.Fields(1).AsString();
            serie = p.Fields(2).AsString();
        }
    }
    q.SetSQL("CALL Proc_EstoqueIntervalo(:Secc, :Func, :Produto, :Empresa, :Modelo, :Serie, :Utilizado, :Cancelado, "
             ":Destruido, :EmTransito, :Extraviado)");
    TextoOuNulo(q.ParamByName("Secc"), f.Seccionamento_Codigo);
    TextoOuNulo(q.ParamByName("Func"), f.Funcionario_Codigo);
    TextoOuNulo(q.ParamByName("Produto"), f.Produto_Codigo);
    TextoOuNulo(q.ParamByName("Empresa"), empresa);
    TextoOuNulo(q.ParamByName("Modelo"), modelo);
    TextoOuNulo(q.ParamByName("Serie"), serie);
    // Each flag has three states: NULL when the caller did not set it, otherwise 1 or 0. Passing 0
    // for an unset flag would merge "not asked" with "asked for No", so the Set member is tested
    // first.
    auto flag = [&](const char* nome, bool set, bool valor) {
        if (set) q.ParamByName(nome).SetAsInteger(valor ? 1 : 0);
        else q.ParamByName(nome).Clear(FieldType::Integer);
    };
    flag("Utilizado", f.UtilizadoSet, f.Utilizado);
    flag("Cancelado", f.CanceladoSet, f.Cancelado);
    flag("Destruido", f.DestruidoSet, f.Destruido);
    flag("EmTransito", f.EmTransitoSet, f.EmTransito);
    flag("Extraviado", f.ExtraviadoSet, f.Extraviado);
    // Nothing is fetched here. The rows are left in the table Proc_EstoqueIntervalo, and both
    // callers then replace the SQL of this same `q` with a SELECT over that table.
    q.ExecSQL();
}

// Adds one column to a memory table that has not been created yet, so calls to it come before
// CreateDataSet. Columns that get no caption keep an empty DisplayLabel.
void Campo(platform::MemTable& t, const char* nome, FieldType tipo, int tamanho, const char* rotulo = "") {
    t.AddFieldDef(nome, tipo, tamanho).DisplayLabel = rotulo;
}

// Column list shared by the item queries. It expects the item table under alias I, Produto joined
// to it and kJuncaoImpresso after that. It ends without a comma, so a caller that adds columns
// starts them with one.
constexpr const char* kItemColunas =
    "Produto.Codigo AS Codigo, Produto.Descricao AS Descricao, PessoaEmpresa.Codigo AS Empresa, ModeloImpresso.Codigo "
    "AS Modelo, SerieImpresso.Codigo AS Serie, I.NumeroInicial, I.NumeroFinal";

}  // namespace

// Builds a master and a detail packet from one sorted result: the master gets a row each time the
// key changes, the detail a row for each interval. Both carry the key column under the same name,
// so the receiver can link them.
void TSMRemessaEstoque::CarregarConsEstoqueIntervalo(TConsEstoqueIntervalo& f, Variant& pProduto,
                                                     Variant& pIntervalo) {
    // Only "ctProduto" groups by product; every other Tipo groups by agency.
    const bool porProduto = f.Tipo == "ctProduto";
    platform::MemTable mestre, detalhe;
    // The same name serves as a field of both memory tables and as a column of the SELECT, so the
    // three must stay in step.
    const char* chave = porProduto ? "Produto_Id" : "Agencia_Id";
    if (!porProduto) {
        Campo(mestre, "Agencia_Id", FieldType::Integer, 0);
        Campo(mestre, "Agencia_Codigo", FieldType::String, 4, "Código");
        Campo(mestre, "Agencia_Nome", FieldType::String, 65, "Agência");
    }
    if (porProduto) Campo(mestre, "Produto_Id", FieldType::Integer, 0);
    // The product columns exist in both groupings. By agency they have no caption, and they hold
    // the values of the first row read for that agency, since the master is written only when the
    // key changes.
    Campo(mestre, "Produto_Codigo", FieldType::String, 6, porProduto ? "Código" : "");
    Campo(mestre, "Produto_Descricao", FieldType::String, 50, porProduto ? "Descrição" : "");
    Campo(mestre, "Empresa_Codigo", FieldType::String, 5, porProduto ? "Empresa" : "");
    Campo(mestre, "Modelo_Codigo", FieldType::String, 10, porProduto ? "Modelo" : "");
    Campo(mestre, "Serie_Codigo", FieldType::String, 5, porProduto ? "Série" : "");
    Campo(detalhe, chave, FieldType::Integer, 0);
    Campo(detalhe, "NumeroInicial", FieldType::Integer, 0, "Número inicial");
    Campo(detalhe, "Numerofinal", FieldType::Integer, 0, "Número final");
    Campo(detalhe, "Quantidade", FieldType::Integer, 0, "Quantidade");
    Campo(detalhe, "Validade", FieldType::String, 12, porProduto ? "Validade" : "");
    mestre.CreateDataSet();
    detalhe.CreateDataSet();

    // The procedure call and the SELECT that follows have to share this query's connection,
    // because the result table belongs to it.
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    ChamarEstoqueIntervalo(ContextoDe(*this), q, f);
    // Quantidade counts both ends of the interval: 101 to 150 gives 150 - 101 + 1 = 50. A missing
    // expiry date becomes a blank date mask, so Validade is always text. For "ctAgencia" the rows
    // are sorted by agency name first, to bring each agency's intervals together.
    q.SetSQL(std::string("SELECT Produto_Id, Produto_Codigo, Produto_Descricao, Empresa_Codigo, Modelo_Codigo, "
                         "Serie_Codigo, NumeroInicial, NumeroFinal, Agencia_Id, Agencia_Codigo, Agencia_Nome, "
                         "NumeroFinal - NumeroInicial + 1 AS Quantidade, IFNULL(DATE_FORMAT(DataValidade_AIDF, "
                         "'%d/%m/%Y'), '  /  /    ') AS Validade FROM Proc_EstoqueIntervalo ORDER BY ") +
             (f.Tipo == "ctAgencia" ? "Agencia_Nome, Ordem" : "Ordem"));
    q.Open();
    // `primeiro` forces a master row for the first record. Without it, a first key equal to the
    // starting value 0 of `atual` would be taken for an unchanged key and get no master row.
    bool primeiro = true;
    int64_t atual = 0;
    for (; !q.Eof(); q.Next()) {
        const int64_t k = q.FieldByName(chave).AsLargeInt();
        // The key is compared with the previous row only, so the ORDER BY has to deliver the rows
        // of one key next to each other. A key that came back later would get a second master row.
        if (primeiro || k != atual) {
            primeiro = false;
            atual = k;
            mestre.Append();
            // Copies by name, so every field defined for the master needs a column of the same
            // name in the SELECT above. A new master field therefore means a new column there.
            for (const auto& d : mestre.FieldDefs()) mestre.FieldByName(d.Name).SetValue(q.FieldByName(d.Name).Value());
            mestre.Post();
        }
        // Runs for every row, including the one that has just opened a new master row; otherwise
        // the first interval of each group would be lost.
        detalhe.Append();
        detalhe.FieldByName(chave).SetAsLargeInt(k);
        detalhe.FieldByName("NumeroInicial").SetAsInteger(q.FieldByName("NumeroInicial").AsInteger());
        detalhe.FieldByName("Numerofinal").SetAsInteger(q.FieldByName("NumeroFinal").AsInteger());
        detalhe.FieldByName("Quantidade").SetAsInteger(q.FieldByName("Quantidade").AsInteger());
        detalhe.FieldByName("Validade").SetAsString(q.FieldByName("Validade").AsString());
        detalhe.Post();
    }
    // The outputs are assigned only after both tables are filled, so an exception during the
    // loading leaves the caller's values as they were.
    pProduto = estoque::PacoteDe(mestre);
    pIntervalo = estoque::PacoteDe(detalhe);
}

// Uses the same procedure as the on-screen list but returns totals: one row for each agency and
// product, with the quantities of their intervals added up.
Variant TSMRemessaEstoque::ImprimirConsEstoqueIntervalo(TConsEstoqueIntervalo& f) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    ChamarEstoqueIntervalo(ContextoDe(*this), q, f);
    // Turns a flag into a constant column of the report: set and true gives 'Sim' AS Utilizado,
    // set and false gives 'Não', unset gives an empty text. Only fixed literals enter the SQL
    // here. Each piece ends in a comma, so another column must follow it.
    auto flag = [](const char* nome, bool set, bool valor) {
        return std::string(set ? (valor ? "'Sim'" : "'Não'") : "''") + " AS " + nome + ", ";
    };
    // Intervals 1 to 100 and 201 to 250 of one product in one agency add up to 100 + 50 = 150.
    // Seccionamento begins with the agency code, so sorting by name needs Agencia_Nome, and as
    // that is not a grouping column it goes through MAX.
    q.SetSQL("SELECT CONCAT(:Func, ' ', :Func) AS Funcionario, " + flag("Utilizado", f.UtilizadoSet, f.Utilizado) +
             flag("Cancelado", f.CanceladoSet, f.Cancelado) + flag("Destruido", f.DestruidoSet, f.Destruido) +
             flag("EmTransito", f.EmTransitoSet, f.EmTransito) + flag("Extraviado", f.ExtraviadoSet, f.Extraviado) +
             "CONCAT(Agencia_Codigo, ' - ', Agencia_Nome) AS Seccionamento, CONCAT(Produto_Codigo, ' - ', "
             "Produto_Descricao) AS Produto, SUM(NumeroFinal - NumeroInicial + 1) AS Quantidade FROM "
             "Proc_EstoqueIntervalo GROUP BY Seccionamento, Produto ORDER BY MAX(Agencia_Nome), Produto");
    q.ParamByName("Func").SetAsString(f.Funcionario_Codigo);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

namespace {

// The register filters shared by agency and agent shipments, over header alias H and
// reversal alias E.
std::string FiltrosRegistro(const TRemessaEstoqueClass& f) {
    // Each piece starts with " AND", so the caller's text must already end in a WHERE condition.
    std::string w;
    // The three selectors work alike: -1 adds no filter, 1 asks for yes, and any other value asks
    // for no.
    if (f.Confirmada != -1) w += f.Confirmada == 1 ? " AND H.Confirmada" : " AND NOT H.Confirmada";
    // Relies on the caller joining the reversal table with LEFT JOIN: a shipment without a
    // reversal then has E.Id NULL. An inner join would remove those shipments before this test.
    if (f.Estornada != -1) w += f.Estornada == 1 ? " AND E.Id IS NOT NULL" : " AND E.Id IS NULL";
    // Both limits are inclusive, and each can be left out on its own by binding NULL.
    w += " AND (:DataIni IS NULL OR H.DataRemessa >= :DataIni) AND (:DataFim IS NULL OR H.DataRemessa <= :DataFim)";
    if (f.Recebido != -1) w += f.Recebido == 1 ? " AND H.DataRecebimento IS NOT NULL" : " AND H.DataRecebimento IS NULL";
    // The receipt period only makes sense for received shipments, so its two parameters exist in
    // the text only when Recebido is 1. With 0 or -1 the receipt dates in the filter are ignored.
    if (f.Recebido == 1)
        w += " AND (:RecIni IS NULL OR H.DataRecebimento >= :RecIni) AND (:RecFim IS NULL OR H.DataRecebimento <= "
             ":RecFim)";
    return w;
}

// Binds what FiltrosRegistro wrote into the text and must be given the same filter object. The
// test on Recebido repeats the one made there; if the two drift apart, a parameter is looked up
// that the text lacks, or one in the text stays unbound.
void ParametrosRegistro(platform::Query& q, const TRemessaEstoqueClass& f) {
    DataOuNulo(q.ParamByName("DataIni"), f.DataRemessaInicial);
    DataOuNulo(q.ParamByName("DataFim"), f.DataRemessaFinal);
    if (f.Recebido == 1) {
        DataOuNulo(q.ParamByName("RecIni"), f.DataRecInicial);
        DataOuNulo(q.ParamByName("RecFim"), f.DataRecFinal);
    }
}

}  // namespace

// Register of shipments between agencies. Origin, destination, users and reversal are LEFT JOINs,
// so a shipment stays listed when one of them is missing, unless a filter asks for it. Header and
// reversal must keep the aliases H and E, which FiltrosRegistro uses.
Variant TSMRemessaEstoque::CarregarConsRemessaEstoque(const TRemessaEstoqueClass& f) {
    return Pacote(ContextoDe(*this), 
        "SELECT H.Id, CONCAT(O.Codigo, ' - ', O.Nome) AS Origem, CONCAT(D.Codigo, ' - ', D.Nome) AS Destino, "
        "H.DataRemessa, H.HoraRemessa, H.DataRecebimento, H.HoraRecebimento, UR.Login AS UsuarioRecebimento, UE.Login "
        "AS UsuarioEstorno, E.DataEstorno, E.HoraEstorno FROM RemessaEstoque H LEFT JOIN Seccionamento O ON O.Id = "
        "H.Seccionamento_Id_Origem LEFT JOIN Seccionamento D ON D.Id = H.Seccionamento_Id_Destino LEFT JOIN Usuarios "
        "UR ON UR.IdUser = H.Usuario_Id_Recebimento LEFT JOIN EstornoRemessaEstoque E ON E.RemessaEstoque_Id = H.Id "
        "LEFT JOIN Usuarios UE ON UE.IdUser = E.Usuario_Id WHERE (:Origem IS NULL OR O.Codigo = :Origem) AND "
        "(:Destino IS NULL OR D.Codigo = :Destino)" +
            FiltrosRegistro(f) + " ORDER BY H.DataRemessa, H.HoraRemessa",
        [&](platform::Query& q) {
            TextoOuNulo(q.ParamByName("Origem"), f.Agencia_Origem_Codigo);
            TextoOuNulo(q.ParamByName("Destino"), f.Agencia_Destino_Codigo);
            ParametrosRegistro(q, f);
        });
}

// Register of shipments between agents. The rows pass through a memory table, so the packet's
// field types and sizes are the ones defined here, and a search without matches still returns a
// table with all its columns.
Variant TSMRemessaEstoque::CarregarRemessaEstoqueAgente(const TRemessaEstoqueClass& f) {
    platform::MemTable t;
    Campo(t, "Id", FieldType::Integer, 0);
    Campo(t, "Agencia", FieldType::String, 35);
    Campo(t, "AgenteOrigem", FieldType::String, 40);
    Campo(t, "AgenteDestino", FieldType::String, 40);
    Campo(t, "DataRemessa", FieldType::Date, 0);
    Campo(t, "HoraRemessa", FieldType::Time, 0);
    Campo(t, "DataRecebimento", FieldType::Date, 0);
    Campo(t, "HoraRecebimento", FieldType::Time, 0);
    Campo(t, "UsuarioRecebimento", FieldType::String, 35);
    Campo(t, "DataEstorno", FieldType::Date, 0);
    Campo(t, "HoraEstorno", FieldType::Time, 0);
    Campo(t, "UsuarioEstorno", FieldType::String, 30);
    Campo(t, "Tipo", FieldType::String, 20);
    t.CreateDataSet();
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The agents are LEFT JOINs because a shipment may have no destination agent. CONCAT with a
    // NULL part yields NULL, so AgenteDestino is then NULL, and the shipment is listed only when
    // no destination filter is given.
    q->SetSQL("SELECT H.Id, CONCAT(S.Codigo, ' - ', S.Nome) AS Agencia, CONCAT(FO.Codigo, ' - ', PO.NomeUsual) AS "
              "AgenteOrigem, CONCAT(FD.Codigo, ' - ', PD.NomeUsual) AS AgenteDestino, H.DataRemessa, H.HoraRemessa, "
              "H.DataRecebimento, H.HoraRecebimento, UR.Login AS UsuarioRecebimento, E.DataEstorno, E.HoraEstorno, "
              "UE.Login AS UsuarioEstorno, H.Tipo FROM RemessaEstoqueAgente H LEFT JOIN Seccionamento S ON S.Id = "
              "H.Seccionamento_Id LEFT JOIN PessoaFuncionario FO ON FO.Pessoa_Id = H.Pessoa_Id_AgenteOrigem LEFT JOIN "
              "Pessoa PO ON PO.Id = H.Pessoa_Id_AgenteOrigem LEFT JOIN PessoaFuncionario FD ON FD.Pessoa_Id = "
              "H.Pessoa_Id_AgenteDestino LEFT JOIN Pessoa PD ON PD.Id = H.Pessoa_Id_AgenteDestino LEFT JOIN Usuarios "
              "UR ON UR.IdUser = H.Usuario_Id_Recebimento LEFT JOIN EstornoRemessaEstoqueAgente E ON "
              "E.RemessaEstoqueAgente_Id = H.Id LEFT JOIN Usuarios UE ON UE.IdUser = E.Usuario_Id WHERE (:Agencia IS "
              "NULL OR S.Codigo = :Agencia) AND (:Origem IS NULL OR FO.Codigo = :Origem) AND (:Destino IS NULL OR "
              "FD.Codigo = :Destino)" +
              FiltrosRegistro(f) + " ORDER BY H.DataRemessa, H.HoraRemessa");
    TextoOuNulo(q->ParamByName("Agencia"), f.Agencia_Codigo);
    TextoOuNulo(q->ParamByName("Origem"), f.AgenteOrigem_Codigo);
    TextoOuNulo(q->ParamByName("Destino"), f.AgenteDestino_Codigo);
    ParametrosRegistro(*q, f);
    for (q->Open(); !q->Eof(); q->Next()) {
        t.Append();
        // Each field of `t` is looked up by name in the query, so a field added above also needs a
        // column or alias of that name in the SELECT.
        for (const auto& d : t.FieldDefs()) t.FieldByName(d.Name).SetValue(q->FieldByName(d.Name).Value());
        t.Post();
    }
    return estoque::PacoteDe(t);
}

// Lists the shipments still waiting at a destination: confirmed, with no receipt date and with no
// reversal. The three kinds live in different tables and return different columns, and each uses
// only some of the filters.
Variant TSMRemessaEstoque::CarregarRemessa(const std::string& pSeccOrigem_Codigo,
                                           const std::string& pSeccDestino_Codigo,
                                           const std::string& pAgenteDestino_Codigo,
                                           const std::string& pProduto_Codigo, const std::string& TipoRemessa) {
    std::string sql;
    // The join with the items leaves out shipments that have none, but it repeats a shipment for
    // each item, hence the DISTINCT: three items still give one row. Of the filters, only the
    // destination applies to this kind.
    if (TipoRemessa == "ctCobrador") {
        sql = "SELECT DISTINCT H.Id, H.DataRemessa, H.HoraRemessa, H.Pessoa_Id_Cobrador, CONCAT(O.Codigo, ' - ', "
              "O.Nome) AS SeccOrigem, CONCAT(F.Codigo, ' - ', P.NomeUsual) AS Cobrador FROM RemessaEstoqueCob H JOIN "
              "RemessaEstoqueCobItem I ON I.RemessaEstoqueCob_Id = H.Id JOIN Seccionamento D ON D.Id = "
              "H.Seccionamento_Id_Destino LEFT JOIN Seccionamento O ON O.Id = H.Seccionamento_Id_Origem LEFT JOIN "
              "PessoaFuncionario F ON F.Pessoa_Id = H.Pessoa_Id_Cobrador LEFT JOIN Pessoa P ON P.Id = "
              "H.Pessoa_Id_Cobrador WHERE H.Confirmada AND H.DataRecebimento IS NULL AND NOT EXISTS(SELECT 1 FROM "
              "EstornoRemessaEstoqueCob E WHERE E.RemessaEstoqueCob_Id = H.Id) AND D.Codigo = :Destino";
    } else if (TipoRemessa == "ctAgente") {
        // An empty agent code does not mean "any agent" here. With :Agente NULL the IF picks the
        // shipments that have no destination agent; with a code it picks only the shipments to
        // that agent.
        sql = "SELECT H.Id, H.DataRemessa, H.HoraRemessa, PO.NomeUsual AS AgenteOrigem FROM RemessaEstoqueAgente H "
              "JOIN Seccionamento S ON S.Id = H.Seccionamento_Id LEFT JOIN Pessoa PO ON PO.Id = "
              "H.Pessoa_Id_AgenteOrigem LEFT JOIN PessoaFuncionario FD ON FD.Pessoa_Id = H.Pessoa_Id_AgenteDestino "
              "WHERE H.Confirmada AND H.DataRecebimento IS NULL AND NOT EXISTS(SELECT 1 FROM "
              "EstornoRemessaEstoqueAgente E WHERE E.RemessaEstoqueAgente_Id = H.Id) AND S.Codigo = :Destino AND "
              "IF(:Agente IS NULL, H.Pessoa_Id_AgenteDestino IS NULL, FD.Codigo = :Agente)";
    } else if (TipoRemessa == "ctAgencia") {
        // Origin and product are optional. The product is tested with EXISTS rather than a join,
        // so a shipment with several items of that product is still listed once.
        sql = "SELECT H.Id, H.Lote, H.DataRemessa, H.HoraRemessa, CONCAT(O.Codigo, ' - ', O.Nome) AS SeccOrigem FROM "
              "RemessaEstoque H JOIN Seccionamento D ON D.Id = H.Seccionamento_Id_Destino LEFT JOIN Seccionamento O ON "
              "O.Id = H.Seccionamento_Id_Origem WHERE H.Confirmada AND H.DataRecebimento IS NULL AND NOT "
              "EXISTS(SELECT 1 FROM EstornoRemessaEstoque E WHERE E.RemessaEstoque_Id = H.Id) AND D.Codigo = "
              ":Destino AND (:Origem IS NULL OR O.Codigo = :Origem) AND (:Produto IS NULL OR EXISTS(SELECT 1 FROM "
              "RemessaEstoqueItem I JOIN Produto P ON P.Id = I.Produto_Id WHERE I.RemessaEstoque_Id = H.Id AND "
              "P.Codigo = :Produto))";
    } else {
        // An unknown kind stops here, before a query is created with an empty text.
        throw platform::Exception("Tipo de remessa desconhecido: " + TipoRemessa + ".");
    }
    return Pacote(ContextoDe(*this), sql, [&](platform::Query& q) {
        // :Destino is in all three statements, so it is bound without a check. It is not turned
        // into NULL when empty, because the statements have no "any destination" case.
        q.ParamByName("Destino").SetAsString(pSeccDestino_Codigo);
        // :Agente exists only in the agent statement, :Origem and :Produto only in the agency one,
        // so each is bound only if the chosen text contains it.
        if (auto* p = q.FindParam("Agente")) TextoOuNulo(*p, pAgenteDestino_Codigo);
        if (auto* p = q.FindParam("Origem")) TextoOuNulo(*p, pSeccOrigem_Codigo);
        if (auto* p = q.FindParam("Produto")) TextoOuNulo(*p, pProduto_Codigo);
    });
}

// Returns the items of a shipment with each number interval cut into runs of lost and not lost
// forms. One item can thus give several rows that repeat its Id, so Id does not identify a row of
// the result.
Variant TSMRemessaEstoque::CarregarItensRemessa(int32_t pRemessa_Id, const std::string& TipoRemessa) {
    const char* item;
    const char* chave;
    const bool agencia = TipoRemessa == "ctAgencia";
    // Table and column names cannot be bound as parameters. They are chosen from fixed literals,
    // and TipoRemessa itself never enters the SQL.
    if (agencia) item = "RemessaEstoqueItem", chave = "RemessaEstoque_Id";
    else if (TipoRemessa == "ctAgente") item = "RemessaEstoqueAgenteItem", chave = "RemessaEstoqueAgente_Id";
    else if (TipoRemessa == "ctCobrador") item = "RemessaEstoqueCobItem", chave = "RemessaEstoqueCob_Id";
    else throw platform::Exception("Tipo de remessa desconhecido: " + TipoRemessa + ".");

    platform::MemTable t;
    Campo(t, "Id", FieldType::Integer, 0);
    Campo(t, "Produto_Id", FieldType::Integer, 0);
    Campo(t, "Codigo", FieldType::String, 6);
    Campo(t, "Descricao", FieldType::String, 30);
    Campo(t, "Empresa", FieldType::String, 8);
    Campo(t, "Modelo", FieldType::String, 8);
    Campo(t, "Serie", FieldType::String, 5);
    Campo(t, "NumeroInicial", FieldType::Integer, 0);
    Campo(t, "NumeroFinal", FieldType::Integer, 0);
    Campo(t, "DataValidade", FieldType::Date, 0);
    Campo(t, "Extraviado", FieldType::Boolean, 0);
    t.CreateDataSet();

    platform::Connection* c = ContextoDe(*this).ConexaoMysqlLeitura();
    platform::Query q(c);
    // Only the agency statement reads an expiry date. The other two select NULL under the same
    // name, so that the copy by name in `linha` finds the column for every kind.
    q.SetSQL(std::string("SELECT I.Id, I.Produto_Id, ") + kItemColunas +
             (agencia ? ", I.DataValidade" : ", NULL AS DataValidade") + " FROM " + item +
             " I JOIN Produto ON Produto.Id = I.Produto_Id" + estoque::kJuncaoImpresso + "WHERE I." + chave +
             " = :Id ORDER BY I.Id");
    q.ParamByName("Id").SetAsInteger(pRemessa_Id);
    // The lost forms of the item, in number order: the runs are the gaps between them.
    platform::Query extraviados(c);
    // The text is set once and the query is opened again for each item with new limits. BETWEEN
    // includes both ends, so a lost form at the very edge of the interval is found too.
    extraviados.SetSQL("SELECT Numero FROM ProdutoIndividual WHERE Produto_Id = :Produto AND Numero BETWEEN :Ini AND "
                       ":Fim AND Extraviado ORDER BY Numero");
    for (q.Open(); !q.Eof(); q.Next()) {
        const int32_t ini = q.FieldByName("NumeroInicial").AsInteger();
        const int32_t fim = q.FieldByName("NumeroFinal").AsInteger();
        extraviados.ParamByName("Produto").SetAsInteger(q.FieldByName("Produto_Id").AsInteger());
        extraviados.ParamByName("Ini").SetAsInteger(ini);
        extraviados.ParamByName("Fim").SetAsInteger(fim);
        // Holds the lost numbers of the current item in ascending order. The splitting below
        // depends on that order and on each number appearing once.
        std::vector<int32_t> perdidos;
        for (extraviados.Open(); !extraviados.Eof(); extraviados.Next())
            perdidos.push_back(extraviados.Fields(0).AsInteger());
        // Closed before the next item binds its own product and limits and opens the query again.
        extraviados.Close();
        // Writes one run: the descriptive columns come from the item's current row in `q`, while
        // the limits and the lost mark are those of the run. It must be called before q.Next().
        auto linha = [&](int32_t a, int32_t b, bool perdido) {
            t.Append();
            for (const char* n : {"Id", "Produto_Id", "Codigo", "Descricao", "Empresa", "Modelo", "Serie", "DataValidade"})
                t.FieldByName(n).SetValue(q.FieldByName(n).Value());
            t.FieldByName("NumeroInicial").SetAsInteger(a);
            t.FieldByName("NumeroFinal").SetAsInteger(b);
            t.FieldByName("Extraviado").SetAsBoolean(perdido);
            t.Post();
        };
        // `k` points to the first lost number not yet written out, which is never below `n`. For
        // the interval 1 to 10 with 4, 5 and 8 lost, the rows are 1-3, 4-5 lost, 6-7, 8-8 lost and
        // 9-10.
        size_t k = 0;
        // `n` is 64 bits wide so that fimRun + 1 cannot overflow when the interval ends at the
        // largest 32-bit number. An interval whose start is above its end gives no row.
        for (int64_t n = ini; n <= fim;) {
            const bool perdido = k < perdidos.size() && perdidos[k] == n;
            int64_t fimRun = n;
            if (perdido) {
                while (k + 1 < perdidos.size() && perdidos[k + 1] == perdidos[k] + 1) ++k;
                // The loop above leaves `k` on the last number of the consecutive stretch, which
                // closes the run. With 4, 5 and 8 lost and n = 4, it stops at 5. The increment
                // that follows moves `k` on to 8.
                fimRun = perdidos[k];
                ++k;
            } else {
                // A run of forms that are not lost ends just before the next lost number, or at
                // the end of the interval when no lost number remains. At n = 6 with 8 next, the
                // run is 6 to 7.
                fimRun = k < perdidos.size() ? perdidos[k] - 1 : fim;
            }
            linha(int32_t(n), int32_t(fimRun), perdido);
            // The next run starts right after this one, so the rows cover the interval without
            // gaps or overlaps.
            n = fimRun + 1;
        }
    }
    return estoque::PacoteDe(t);
}

namespace {
// One row for each single form, not for intervals. The inner joins leave out forms without an
// agency or an employee. The text stops after the last join, so callers add kJuncaoImpresso and
// then their WHERE.
constexpr const char* kFormasAgente =
    "SELECT PI.Produto_Id, Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, "
    "PessoaEmpresa.Codigo AS Empresa_Codigo, ModeloImpresso.Codigo AS Modelo_Codigo, SerieImpresso.Codigo AS "
    "Serie_Codigo, PI.Numero FROM ProdutoIndividual PI JOIN Produto ON Produto.Id = PI.Produto_Id JOIN Seccionamento "
    "S ON S.Id = PI.Seccionamento_Id JOIN PessoaFuncionario F ON F.Pessoa_Id = PI.Pessoa_Id_Funcionario";
}

// Lists the forms an agent holds in an agency that are neither used, cancelled nor in transit.
// Both codes are plain equalities, so neither can be left out to widen the search.
Variant TSMRemessaEstoque::CarregarProdutoAutomaticoAgente(const std::string& pAgencia_Codigo,
                                                           const std::string& pAgenteOrigem_Codigo) {
    return Pacote(ContextoDe(*this), std::string(kFormasAgente) + estoque::kJuncaoImpresso +
                      "WHERE S.Codigo = :Agencia AND F.Codigo = :Agente AND NOT PI.Utilizado AND NOT PI.Cancelado AND "
                      "NOT PI.EmTransito ORDER BY Produto.Codigo, PI.Numero",
                  [&](platform::Query& q) {
                      q.ParamByName("Agencia").SetAsString(pAgencia_Codigo);
                      q.ParamByName("Agente").SetAsString(pAgenteOrigem_Codigo);
                  });
}

Variant TSMRemessaEstoque::CarregarItensAutomaticoAgenteAgencia(int32_t pTodos, const std::string& pAgencia_Codigo,
                                                                const std::string& pAgenteOrigem_Codigo,
                                                                TDateTime pDataInicial, TDateTime pDataFinal) {
    // Neither 1 nor 2 asks for a period. Used forms need a sale in it, matched on padded keys:
    // number 1234 is compared as 0000001234, model and series are filled with blanks to 10 and 5
    // characters. Cancelled forms need a confirmed write-off with the reason Cancelamento, dated
    // in the period, not reversed, and with an interval that contains the number.
    std::string filtro;
    // pTodos chooses the scope: 2 takes every form of the agent that is not in transit, 1 only the
    // used or cancelled ones of any date, and any other value those used or cancelled between the
    // two dates.
    if (pTodos == 2) filtro = " ORDER BY Produto.Codigo, PI.Numero";
    else if (pTodos == 1) filtro = " AND (PI.Utilizado OR PI.Cancelado) ORDER BY Produto.Codigo, PI.Numero";
    else
        filtro = " AND ((PI.Utilizado AND EXISTS(SELECT 1 FROM DaRod.MSGPA50 M WHERE M.Codigo = PessoaEmpresa.Codigo "
                 "AND M.Modelo = LPAD(ModeloImpresso.Codigo, 10, ' ') AND M.Serie = LPAD(SerieImpresso.Codigo, 5, ' ') "
                 "AND M.Bilhete = CAST(LPAD(PI.Numero, 10, '0') AS CHAR) AND M.Venda BETWEEN :Ini AND :Fim)) OR "
                 "(PI.Cancelado AND EXISTS(SELECT 1 FROM BaixaEstoqueItem BI JOIN BaixaEstoque B ON B.Id = "
                 "BI.BaixaEstoque_Id WHERE BI.Produto_Id = PI.Produto_Id AND PI.Numero BETWEEN BI.NumeroInicial AND "
                 "BI.NumeroFinal AND B.Confirmada AND B.Motivo = 'Cancelamento' AND B.DataBaixa BETWEEN :Ini AND :Fim "
                 "AND NOT EXISTS(SELECT 1 FROM EstornoBaixaEstoque EB WHERE EB.BaixaEstoque_Id = B.Id))))";
    // The transit test stands outside `filtro`, so it holds for every scope. `filtro` comes last
    // because it may bring the ORDER BY with it.
    return Pacote(ContextoDe(*this), std::string(kFormasAgente) + estoque::kJuncaoImpresso +
                      "WHERE S.Codigo = :Agencia AND F.Codigo = :Agente AND NOT PI.EmTransito" + filtro,
                  [&](platform::Query& q) {
                      q.ParamByName("Agencia").SetAsString(pAgencia_Codigo);
                      q.ParamByName("Agente").SetAsString(pAgenteOrigem_Codigo);
                      // The period parameters exist only in the dated scope, hence the check.
                      // Unlike in the registers, a zero date is not turned into NULL, so the
                      // caller has to give both limits for that scope.
                      if (auto* p = q.FindParam("Ini")) p->SetAsDate(platform::DateOf(pDataInicial));
                      if (auto* p = q.FindParam("Fim")) p->SetAsDate(platform::DateOf(pDataFinal));
                  });
}

// Lists the trips tied to a conductor shipment in order of departure. Timetable and line are LEFT
// JOINs, so a trip without a timetable is still listed, with its line code and direction NULL.
Variant TSMRemessaEstoque::CarregarRemessaViagem(int32_t pRemessaEstoqueCob_Id) {
    return PacoteId(ContextoDe(*this), "SELECT L.Codigo AS Linha_Codigo, V.DataSaida AS Viagem_DataSaida, V.HoraSaida AS "
                    "Viagem_HoraSaida, H.Sentido AS Horario_Sentido, Func_ViagemDescricao(V.Id) AS Viagem_Descricao "
                    "FROM RemessaEstoqueCobViagem RV JOIN Viagem V ON V.Id = RV.Viagem_Id LEFT JOIN Horario H ON H.Id = "
                    "V.Horario_Id LEFT JOIN Linha L ON L.Id = H.Linha_Id WHERE RV.RemessaEstoqueCob_Id = :Id ORDER BY "
                    "V.DataSaida, V.HoraSaida",
                    pRemessaEstoqueCob_Id);
}

namespace {
// The user of the latest confirmation history entry of the entity's row H.Id.
std::string UsuarioConfirmacao(const char* entidade) {
    // A scalar subquery may return one row at most, so the history is sorted newest first and cut
    // with LIMIT 1. Without an entry the column is NULL. The history key is compared as text,
    // hence the CAST of H.Id. `entidade` is written straight into the SQL, so pass only fixed
    // names.
    return std::string("(SELECT U.Nome FROM Historico.Historico HI JOIN Usuarios U ON U.IdUser = HI.Usuario WHERE "
                       "HI.Entidade = '") +
           entidade +
           "' AND HI.Atributo = 'Confirmada' AND HI.Chave = CAST(H.Id AS CHAR) ORDER BY HI.DataOperacao DESC, "
           "HI.HoraOperacao DESC LIMIT 1) AS UsuarioRemessa";
}
}  // namespace

// Header data of one agent shipment, whatever its state: it is not filtered by confirmation,
// receipt or reversal. The sending user comes from the confirmation history, while the receiving
// user is read from the header and is NULL until one is recorded.
Variant TSMRemessaEstoque::DetalhesRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id) {
    return PacoteId(ContextoDe(*this), "SELECT H.Id, H.DataRemessa, H.HoraRemessa, CONCAT(S.Codigo, ' - ', S.Nome) AS Agencia, "
                    "CONCAT(FO.Codigo, ' - ', PO.NomeUsual) AS AgenteOrigem, CONCAT(FD.Codigo, ' - ', PD.NomeUsual) AS "
                    "AgenteDestino, " +
                        UsuarioConfirmacao("RemessaEstoqueAgente") +
                        ", H.DataRecebimento, H.HoraRecebimento, UR.Nome AS UsuarioRecebimento FROM "
                        "RemessaEstoqueAgente H LEFT JOIN Seccionamento S ON S.Id = H.Seccionamento_Id LEFT JOIN "
                        "PessoaFuncionario FO ON FO.Pessoa_Id = H.Pessoa_Id_AgenteOrigem LEFT JOIN Pessoa PO ON PO.Id = "
                        "H.Pessoa_Id_AgenteOrigem LEFT JOIN PessoaFuncionario FD ON FD.Pessoa_Id = "
                        "H.Pessoa_Id_AgenteDestino LEFT JOIN Pessoa PD ON PD.Id = H.Pessoa_Id_AgenteDestino LEFT JOIN "
                        "Usuarios UR ON UR.IdUser = H.Usuario_Id_Recebimento WHERE H.Id = :Id",
                    pRemessaEstoqueAgente_Id);
}

// The counterpart for a conductor shipment. The entity name passed to UsuarioConfirmacao has to
// match the header table used here; with another name, the history of an unrelated row with the
// same Id would be read.
Variant TSMRemessaEstoque::DetalhesRemessaEstoqueCob(int32_t RemessaEstoqueCob_Id) {
    return PacoteId(ContextoDe(*this), "SELECT H.Id, H.DataRemessa, H.HoraRemessa, CONCAT(O.Codigo, ' - ', O.Nome) AS SeccOrigem, "
                    "CONCAT(D.Codigo, ' - ', D.Nome) AS SeccDestino, CONCAT(F.Codigo, ' - ', P.NomeUsual) AS Cobrador, " +
                        UsuarioConfirmacao("RemessaEstoqueCob") +
                        ", H.DataRecebimento, H.HoraRecebimento, UR.Nome AS UsuarioRecebimento FROM RemessaEstoqueCob "
                        "H LEFT JOIN Seccionamento O ON O.Id = H.Seccionamento_Id_Origem LEFT JOIN Seccionamento D ON "
                        "D.Id = H.Seccionamento_Id_Destino LEFT JOIN PessoaFuncionario F ON F.Pessoa_Id = "
                        "H.Pessoa_Id_Cobrador LEFT JOIN Pessoa P ON P.Id = H.Pessoa_Id_Cobrador LEFT JOIN Usuarios UR ON "
                        "UR.IdUser = H.Usuario_Id_Recebimento WHERE H.Id = :Id",
                    RemessaEstoqueCob_Id);
}

// Returns the item intervals as they are stored, in order of entry by Id. Unlike
// CarregarItensRemessa, it does not split them by lost forms.
Variant TSMRemessaEstoque::ItensConsRemessaEstoque(int32_t pRemessaEstoque_Id) {
    return PacoteId(ContextoDe(*this), std::string("SELECT ") + kItemColunas +
                        " FROM RemessaEstoqueItem I JOIN Produto ON Produto.Id = I.Produto_Id" +
                        estoque::kJuncaoImpresso + "WHERE I.RemessaEstoque_Id = :Id ORDER BY I.Id",
                    pRemessaEstoque_Id);
}

// Same columns as the agency version, since both use kItemColunas; only the item table and its key
// differ.
Variant TSMRemessaEstoque::ItensRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id) {
    return PacoteId(ContextoDe(*this), std::string("SELECT ") + kItemColunas +
                        " FROM RemessaEstoqueAgenteItem I JOIN Produto ON Produto.Id = I.Produto_Id" +
                        estoque::kJuncaoImpresso + "WHERE I.RemessaEstoqueAgente_Id = :Id ORDER BY I.Id",
                    pRemessaEstoqueAgente_Id);
}

// One row for each item, with the header data repeated on every row and Quebra fixed at 1, so all
// rows share one break value. A shipment without items gives no rows. Without a destination agent
// the whole Remessa_AgenteDestino is NULL, label included. Produto_Qtd counts both ends: 500 to
// 599 gives 599 + 1 - 500 = 100.
Variant TSMRemessaEstoque::ImprimirRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id) {
    return PacoteId(ContextoDe(*this), 
        std::string("SELECT 1 AS Quebra, UPPER(H.Tipo) AS Remessa_Tipo, H.Id AS Remessa_Numero, "
                    "DATE_FORMAT(H.DataRemessa, '%d/%m/%Y') AS Remessa_Data, TIME_FORMAT(H.HoraRemessa, '%H:%i:%s') AS "
                    "Remessa_Hora, UPPER(CONCAT(S.Codigo, ' - ', S.Nome)) AS Remessa_AgenciaOrigem, CONCAT('AGENTE "
                    "ORIGEM.: ', UPPER(CONCAT(FO.Codigo, ' - ', PO.NomeUsual))) AS Remessa_AgenteOrigem, "
                    "CONCAT('AGENTE DESTINO: ', UPPER(CONCAT(FD.Codigo, ' - ', PD.NomeUsual))) AS "
                    "Remessa_AgenteDestino, CONCAT(PessoaEmpresa.Codigo, ' ', PE.NomeUsual) AS Produto_Empresa, "
                    "UPPER(CONCAT(Produto.Codigo, ' - ', Produto.Descricao)) AS Remessa_Produto, ModeloImpresso.Codigo "
                    "AS Produto_Modelo, SerieImpresso.Codigo AS Produto_Serie, I.NumeroInicial AS Produto_NumInicial, "
                    "I.NumeroFinal AS Produto_NumFinal, I.NumeroFinal + 1 - I.NumeroInicial AS Produto_Qtd FROM "
                    "RemessaEstoqueAgenteItem I JOIN RemessaEstoqueAgente H ON H.Id = I.RemessaEstoqueAgente_Id JOIN "
                    "Produto ON Produto.Id = I.Produto_Id") +
            estoque::kJuncaoImpresso +
            "LEFT JOIN Pessoa PE ON PE.Id = Produto.Pessoa_Id_Empresa LEFT JOIN Seccionamento S ON S.Id = "
            "H.Seccionamento_Id LEFT JOIN PessoaFuncionario FO ON FO.Pessoa_Id = H.Pessoa_Id_AgenteOrigem LEFT JOIN "
            "Pessoa PO ON PO.Id = H.Pessoa_Id_AgenteOrigem LEFT JOIN PessoaFuncionario FD ON FD.Pessoa_Id = "
            "H.Pessoa_Id_AgenteDestino LEFT JOIN Pessoa PD ON PD.Id = H.Pessoa_Id_AgenteDestino WHERE "
            "I.RemessaEstoqueAgente_Id = :Id ORDER BY I.Id",
        pRemessaEstoqueAgente_Id);
}

Variant TSMRemessaEstoque::ImprimirRemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id) {
    // The conductor shipment's print is the shipment module's own report.
    return platform::rpc::ServerModule::Create<TSMRemessaEstoqueOO>(Context())->ImprimirRemessaEstoqueCob(RemessaEstoqueCob_Id);
}
