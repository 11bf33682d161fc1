// uSMImpressosHistorico: the reads that follow a numbered form through the stock: the
// forms of a product with their state and runs of consecutive numbers, the movements one
// number went through, the shipment still carrying it, the write-off that took it out, and
// a product's form identity. None writes; every outside value is bound.
#include <functional>
#include <memory>

#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMImpressos.h"

using platform::FieldType;
using platform::Variant;

namespace {

// Upper size of one form listing.
constexpr int kLimiteFormas = 1000;

// The filters of a form listing over ProdutoIndividual PI, each skipped when its value is
// NULL: number bounds, agency and employee codes and the state flags with their Set twins.
std::string FiltrosImpresso() {
    // Each test is written as ":X IS NULL OR ...", so one fixed statement serves any mix of
    // filters: with Ini = 100 and the rest NULL, the product's forms from number 100 up come back.
    // IF(flag,1,0) makes a NULL flag count as 0. The ORDER BY comes before the LIMIT, so a larger
    // product yields its lowest 1000 numbers, and CarregarProdutoIndividual needs that order to
    // find runs. The text ends the statement, so joins must be added before it.
    return " WHERE P.Codigo = :Produto AND (:Ini IS NULL OR PI.Numero >= :Ini) AND (:Fim IS NULL OR PI.Numero <= :Fim) "
           "AND (:Secc IS NULL OR S.Codigo = :Secc) AND (:Func IS NULL OR F.Codigo = :Func) AND (:Utilizado IS NULL OR "
           "IF(PI.Utilizado,1,0) = :Utilizado) AND (:Cancelado IS NULL OR IF(PI.Cancelado,1,0) = :Cancelado) AND "
           "(:Destruido IS NULL OR IF(PI.Destruido,1,0) = :Destruido) AND (:EmTransito IS NULL OR "
           "IF(PI.EmTransito,1,0) = :EmTransito) AND (:Extraviado IS NULL OR IF(PI.Extraviado,1,0) = :Extraviado) "
           "ORDER BY PI.Numero LIMIT 1000";
}

// Forms without an agency or an employee stay in the listing through the LEFT JOINs, but drop out
// once :Secc or :Func is set, since a NULL code equals nothing. FiltrosImpresso relies on the
// aliases PI, P, S and F. The trailing space lets RelatorioProdutoIndividual append its own joins
// directly.
constexpr const char* kJuncaoForma =
    " FROM ProdutoIndividual PI JOIN Produto P ON P.Id = PI.Produto_Id LEFT JOIN Seccionamento S ON S.Id = "
    "PI.Seccionamento_Id LEFT JOIN PessoaFuncionario F ON F.Pessoa_Id = PI.Pessoa_Id_Funcionario LEFT JOIN Pessoa PF "
    "ON PF.Id = PI.Pessoa_Id_Funcionario ";

// Gives a value or a NULL to each parameter named in FiltrosImpresso, so a filter added there
// needs its binding here. Call it after SetSQL, because the parameters come from the statement's
// text.
void ParametrosImpresso(platform::Query& q, const TImpresso& f) {
    q.ParamByName("Produto").SetAsString(f.Produto_Codigo);
    // Zero means "no bound" for a number, so a bound of exactly 0 cannot be asked for.
    auto inteiro = [&](const char* n, int32_t v) {
        // The NULL carries a type, and it is what makes ":Ini IS NULL" true and switches the test
        // off.
        if (v == 0) q.ParamByName(n).Clear(FieldType::Integer);
        else q.ParamByName(n).SetAsInteger(v);
    };
    // An empty code means "no filter" and is bound as NULL; bound as '' it would match forms whose
    // code is the empty text.
    auto texto = [&](const char* n, const std::string& v) {
        if (v.empty()) q.ParamByName(n).Clear(FieldType::String);
        else q.ParamByName(n).SetAsString(v);
    };
    // The Set twin tells "not asked" from "asked for false". With set = false the parameter is
    // NULL and both states are listed; with set = true and v = false it is 0, and just the forms
    // with the flag off remain.
    auto flag = [&](const char* n, bool set, bool v) {
        if (set) q.ParamByName(n).SetAsInteger(v ? 1 : 0);
        else q.ParamByName(n).Clear(FieldType::Integer);
    };
    inteiro("Ini", f.Produto_NumeroInicial);
    inteiro("Fim", f.Produto_NumeroFinal);
    texto("Secc", f.Seccionamento_Codigo);
    texto("Func", f.Funcionario_CodigoSAT);
    flag("Utilizado", f.UtilizadoSet, f.Utilizado);
    flag("Cancelado", f.CanceladoSet, f.Cancelado);
    flag("Destruido", f.DestruidoSet, f.Destruido);
    flag("EmTransito", f.EmTransitoSet, f.EmTransito);
    flag("Extraviado", f.ExtraviadoSet, f.Extraviado);
}

// These names serve as fields of the memory table, as column aliases of the listing and as PI
// columns in the report. RelatorioProdutoIndividual builds its columns from the list, but
// CarregarProdutoIndividual spells its own out, so a new name also needs an alias in that SELECT.
const char* const kFlags[] = {"Utilizado", "Cancelado", "Destruido", "EmTransito", "Extraviado"};

}  // namespace

// Copies the filtered rows into a memory table and adds Intervalo, the index of the run each
// number belongs to. Numbers 5, 6, 7, 10, 11 get 0, 0, 0, 1, 1. Runs are counted over the rows
// that pass the filters: if a flag filter removes 6, then 5 and 7 fall into different runs.
Variant TSMImpressos::CarregarProdutoIndividual(const TImpresso& Impresso) {
    platform::MemTable t;
    t.AddFieldDef("Seccionamento", FieldType::String, 40);
    t.AddFieldDef("Funcionario", FieldType::String, 65);
    t.AddFieldDef("Numero", FieldType::Integer);
    for (const char* f : kFlags) t.AddFieldDef(f, FieldType::Boolean);
    t.AddFieldDef("Intervalo", FieldType::Integer);
    t.CreateDataSet();
    // This listing runs on the write connection, while the other reads of this unit use the read
    // one.
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // CONCAT gives NULL when one part is NULL, so a form with no agency gets a NULL Seccionamento.
    // For the employee, the IF keeps NULL for "nobody", and the IFNULLs keep the name when just
    // the code is missing, as in " - Maria".
    q.SetSQL(std::string("SELECT CONCAT(S.Codigo, ' - ', S.Nome) AS Seccionamento, IF(PI.Pessoa_Id_Funcionario IS NULL, "
                         "NULL, CONCAT(IFNULL(F.Codigo, ''), ' - ', IFNULL(PF.NomeUsual, ''))) AS Funcionario, PI.Numero, "
                         "PI.Utilizado <> 0 AS Utilizado, PI.Cancelado <> 0 AS Cancelado, PI.Destruido <> 0 AS "
                         "Destruido, PI.EmTransito <> 0 AS EmTransito, PI.Extraviado <> 0 AS Extraviado") +
             kJuncaoForma + FiltrosImpresso());
    ParametrosImpresso(q, Impresso);
    int32_t intervalo = 0;
    // Without this mark a listing that begins at 500 would compare 500 with 0 + 1 and number its
    // first run 1 instead of 0.
    bool primeiro = true;
    // Kept in 64 bits, so that adding one to the largest 32-bit number does not overflow.
    int64_t anterior = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        const int64_t n = q.FieldByName("Numero").AsLargeInt();
        // A new run starts wherever the numbers are not consecutive.
        if (!primeiro && n != anterior + 1) ++intervalo;
        primeiro = false;
        // The comparison is with the row just before, so it holds only while the query returns
        // numbers in ascending order. A repeated number would also open a new run, as 5 is not 5 +
        // 1.
        anterior = n;
        t.Append();
        t.FieldByName("Seccionamento").SetValue(q.FieldByName("Seccionamento").Value());
        t.FieldByName("Funcionario").SetValue(q.FieldByName("Funcionario").Value());
        t.FieldByName("Numero").SetAsLargeInt(n);
        for (const char* f : kFlags) t.FieldByName(f).SetAsBoolean(q.FieldByName(f).AsInteger() != 0);
        t.FieldByName("Intervalo").SetAsInteger(intervalo);
        t.Post();
    }
    return estoque::PacoteDe(t);
}

// Same filters and base joins as CarregarProdutoIndividual, but the result goes out straight from
// the query, with no run index. Flags come as text marks, and the product's company, model and
// series are added to each row. pImpresso is only read.
Variant TSMImpressos::RelatorioProdutoIndividual(TImpresso& pImpresso) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    std::string flags;
    // For "Utilizado" this adds ", IF(PI.Utilizado, ' X ', ' ') AS Utilizado". The leading comma
    // is needed because the text follows PI.Numero in the column list.
    for (const char* f : kFlags) flags += std::string(", IF(PI.") + f + ", ' X ', ' ') AS " + f;
    // The pieces must stay in this order: columns, flag columns, FROM with the base joins, extra
    // joins, filters. The extra joins are LEFT, so a product without a company, model or series
    // row still lists its forms, with NULL in those columns. The last join needs no trailing
    // space, as FiltrosImpresso starts with one.
    q->SetSQL(std::string("SELECT 1 AS Quebra, CONCAT(PE.Codigo, ' - ', IFNULL(PEP.NomeUsual, '')) AS Produto_Empresa, "
                          "UPPER(CONCAT(P.Codigo, ' - ', P.Descricao)) AS Produto_Remessa, MI.Codigo AS Produto_Modelo, "
                          "SI.Codigo AS Produto_Serie, CONCAT(S.Codigo, ' - ', S.Nome) AS Seccionamento, "
                          "IF(PI.Pessoa_Id_Funcionario IS NULL, NULL, CONCAT(IFNULL(F.Codigo, ''), ' - ', "
                          "IFNULL(PF.NomeUsual, ''))) AS Funcionario, PI.Numero") +
              flags + kJuncaoForma +
              "LEFT JOIN PessoaEmpresa PE ON PE.Pessoa_Id = P.Pessoa_Id_Empresa LEFT JOIN Pessoa PEP ON PEP.Id = "
              "P.Pessoa_Id_Empresa LEFT JOIN ProdutoImpresso PIm ON PIm.Produto_Id = P.Id LEFT JOIN ModeloImpresso MI ON "
              "MI.Id = PIm.ModeloImpresso_Id LEFT JOIN SerieImpresso SI ON SI.Id = PIm.SerieImpresso_Id" +
              FiltrosImpresso());
    ParametrosImpresso(*q, pImpresso);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

namespace {

// One movement kind of a form: its rows for product :Produto and number :Numero with the
// columns Ordem (the kind's place), TipoMov, DataMov, HoraMov, Seccionamento, Funcionario,
// Usuario, NumeroInicial, NumeroFinal, Id.
std::string UsuarioConfirmou(const char* entidade, const char* chave) {
    // A scalar subselect naming the user of the latest 'Confirmada' history entry of one record.
    // Historico keeps its key as text, hence the CAST. The LIMIT 1 matters because a record may
    // have several such entries, and a scalar subselect with two rows is an error; with none the
    // result is NULL. Both arguments are pasted into the SQL, so they must be literals from the
    // code, not outside values.
    return std::string("(SELECT U.Nome FROM Historico.Historico HI JOIN Usuarios U ON U.IdUser = HI.Usuario WHERE "
                       "HI.Entidade = '") +
           entidade + "' AND HI.Atributo = 'Confirmada' AND HI.Chave = CAST(" + chave +
           " AS CHAR) ORDER BY HI.DataOperacao DESC, HI.HoraOperacao DESC LIMIT 1)";
}

// `id` is an SQL expression of the outer query, such as H.Seccionamento_Id, not a value. The
// unqualified columns belong to Seccionamento inside the subselect. A NULL or unmatched id gives
// NULL, so the outer row survives without an agency.
std::string Agencia(const char* id) {
    return std::string("(SELECT CONCAT(Codigo, ' - ', Nome) FROM Seccionamento WHERE Id = ") + id + ")";
}

// Starts from Pessoa, so a person with no PessoaFuncionario row still shows as " - name"; an id
// that matches no person gives NULL. The aliases P and F are local to the subselect and do not
// clash with the outer ones.
std::string Funcionario(const char* id) {
    return std::string("(SELECT CONCAT(IFNULL(F.Codigo, ''), ' - ', IFNULL(P.NomeUsual, '')) FROM Pessoa P LEFT JOIN "
                       "PessoaFuncionario F ON F.Pessoa_Id = P.Id WHERE P.Id = ") +
           id + ")";
}

// Used where the record itself stores the user; where it does not, UsuarioConfirmou finds the user
// in the history instead.
std::string NomeUsuario(const char* id) { return std::string("(SELECT Nome FROM Usuarios WHERE IdUser = ") + id + ")"; }

constexpr const char* kProduto = " JOIN Produto PR ON PR.Id = I.Produto_Id AND PR.Codigo = :Produto";
// Both ends are included: form 105 belongs to an item of 100 to 150, and so do 100 and 150. The
// leading space lets it follow "AND" directly.
constexpr const char* kNoIntervalo = " :Numero BETWEEN I.NumeroInicial AND I.NumeroFinal";

// Builds one UNION ALL of eleven SELECTs, one per movement kind. :Produto and :Numero repeat
// across the branches under the same names, so the caller sets each once.
std::string SqlMovimentacao() {
    // UNION ALL matches columns by position, so what replaces this tail must also supply first
    // number, last number and Id, in that order.
    const std::string cols = ", I.NumeroInicial, I.NumeroFinal, H.Id";
    std::string u;
    // Appends one branch. `data`, `hora`, `secc`, `func` and `usuario` are SQL expressions, and
    // `tipo` is one too, which is why fixed names arrive already quoted. The first branch gives
    // the union its column names.
    auto parte = [&](int ordem, const std::string& tipo, const std::string& data, const std::string& hora,
                     const std::string& secc, const std::string& func, const std::string& usuario,
                     const std::string& de, const std::string& cond, const std::string& numeros = "") {
        if (!u.empty()) u += " UNION ALL ";
        u += "SELECT " + std::to_string(ordem) + " AS Ordem, " + tipo + " AS TipoMov, " + data + " AS DataMov, " +
             hora + " AS HoraMov, " + secc + " AS Seccionamento, " + func + " AS Funcionario, " + usuario +
             " AS Usuario" + (numeros.empty() ? cols : numeros) + " FROM " + de + " WHERE " + cond;
    };
    // An entry counts once confirmed, and disappears from the history when an
    // EstornoEntradaEstoque row reverses it.
    parte(1, "'Entrada'", "H.DataEntrada", "H.HoraEntrada", Agencia("H.Seccionamento_Id"), "NULL",
          UsuarioConfirmou("EntradaEstoque", "H.Id"),
          std::string("EntradaEstoque H JOIN EntradaEstoqueItem I ON I.EntradaEstoque_Id = H.Id") + kProduto,
          std::string("H.Confirmada AND NOT EXISTS(SELECT 1 FROM EstornoEntradaEstoque E WHERE E.EntradaEstoque_Id = "
                      "H.Id) AND") + kNoIntervalo);
    // The sending side shows the origin agency and the user who confirmed; the receiving side is a
    // row of its own in kind 3.
    parte(2, "'Remessa'", "H.DataRemessa", "H.HoraRemessa", Agencia("H.Seccionamento_Id_Origem"), "NULL",
          UsuarioConfirmou("RemessaEstoque", "H.Id"),
          std::string("RemessaEstoque H JOIN RemessaEstoqueItem I ON I.RemessaEstoque_Id = H.Id") + kProduto,
          std::string("H.Confirmada AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoque E WHERE E.RemessaEstoque_Id = "
                      "H.Id) AND") + kNoIntervalo);
    // The range tested is that of the received item, not of the sent one. If 100 to 200 was sent
    // and just 100 to 150 received, number 180 shows the shipment but no receipt. A reversed
    // shipment hides its receipt as well.
    parte(3, "'Rec. remessa'", "H.DataRecebimento", "H.HoraRecebimento", Agencia("H.Seccionamento_Id_Destino"), "NULL",
          NomeUsuario("H.Usuario_Id_Recebimento"),
          std::string("RemessaEstoque H JOIN RemessaEstoqueItem IT ON IT.RemessaEstoque_Id = H.Id JOIN "
                      "RemessaEstoqueItemRec I ON I.RemessaEstoqueItem_Id = IT.Id JOIN Produto PR ON PR.Id = "
                      "IT.Produto_Id AND PR.Codigo = :Produto"),
          std::string("H.DataRecebimento IS NOT NULL AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoque E WHERE "
                      "E.RemessaEstoque_Id = H.Id) AND") + kNoIntervalo);
    // Same rules as kind 2 on the RemessaEstoqueCob tables, with the person of Pessoa_Id_Cobrador
    // in the employee column.
    parte(4, "'Remessa cobrador'", "H.DataRemessa", "H.HoraRemessa", Agencia("H.Seccionamento_Id_Origem"),
          Funcionario("H.Pessoa_Id_Cobrador"), UsuarioConfirmou("RemessaEstoqueCob", "H.Id"),
          std::string("RemessaEstoqueCob H JOIN RemessaEstoqueCobItem I ON I.RemessaEstoqueCob_Id = H.Id") + kProduto,
          std::string("H.Confirmada AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoqueCob E WHERE "
                      "E.RemessaEstoqueCob_Id = H.Id) AND") + kNoIntervalo);
    // Receipt of kind 4: the range again comes from the received item, and the employee column is
    // NULL.
    parte(5, "'Rec. remessa cobrador'", "H.DataRecebimento", "H.HoraRecebimento", Agencia("H.Seccionamento_Id_Destino"),
          "NULL", NomeUsuario("H.Usuario_Id_Recebimento"),
          std::string("RemessaEstoqueCob H JOIN RemessaEstoqueCobItem IT ON IT.RemessaEstoqueCob_Id = H.Id JOIN "
                      "RemessaEstoqueCobItemRec I ON I.RemessaEstoqueCobItem_Id = IT.Id JOIN Produto PR ON PR.Id = "
                      "IT.Produto_Id AND PR.Codigo = :Produto"),
          std::string("H.DataRecebimento IS NOT NULL AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoqueCob E WHERE "
                      "E.RemessaEstoqueCob_Id = H.Id) AND") + kNoIntervalo);
    // Shipments between agents have a single agency, so kinds 6 and 7 show the same one and differ
    // in the person: the origin agent here, the destination agent on receipt.
    parte(6, "'Remessa agente'", "H.DataRemessa", "H.HoraRemessa", Agencia("H.Seccionamento_Id"),
          Funcionario("H.Pessoa_Id_AgenteOrigem"), UsuarioConfirmou("RemessaEstoqueAgente", "H.Id"),
          std::string("RemessaEstoqueAgente H JOIN RemessaEstoqueAgenteItem I ON I.RemessaEstoqueAgente_Id = H.Id") +
              kProduto,
          std::string("H.Confirmada AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoqueAgente E WHERE "
                      "E.RemessaEstoqueAgente_Id = H.Id) AND") + kNoIntervalo);
    parte(7, "'Rec. remessa agente'", "H.DataRecebimento", "H.HoraRecebimento", Agencia("H.Seccionamento_Id"),
          Funcionario("H.Pessoa_Id_AgenteDestino"), NomeUsuario("H.Usuario_Id_Recebimento"),
          std::string("RemessaEstoqueAgente H JOIN RemessaEstoqueAgenteItem IT ON IT.RemessaEstoqueAgente_Id = H.Id "
                      "JOIN RemessaEstoqueAgenteItemRec I ON I.RemessaEstoqueAgenteItem_Id = IT.Id JOIN Produto PR ON "
                      "PR.Id = IT.Produto_Id AND PR.Codigo = :Produto"),
          std::string("H.DataRecebimento IS NOT NULL AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoqueAgente E WHERE "
                      "E.RemessaEstoqueAgente_Id = H.Id) AND") + kNoIntervalo);
    // The movement's name is the write-off's own Motivo. Unlike the kinds above, a reversed
    // write-off stays listed, because kind 9 adds its reversal as a separate row.
    parte(8, "H.Motivo", "H.DataBaixa", "H.HoraBaixa", Agencia("H.Seccionamento_Id"), "NULL",
          UsuarioConfirmou("BaixaEstoque", "H.Id"),
          std::string("BaixaEstoque H JOIN BaixaEstoqueItem I ON I.BaixaEstoque_Id = H.Id") + kProduto,
          std::string("H.Confirmada AND") + kNoIntervalo);
    // Dated and signed by the reversal, while the agency and the range are those of the write-off.
    // A Motivo of 'Venda' reads 'Estorno venda'. The substr(1) drops the leading space of
    // kNoIntervalo, as here it opens the condition instead of following an "AND".
    parte(9, "CONCAT('Estorno ', LOWER(H.Motivo))", "E.DataEstorno", "E.HoraEstorno", Agencia("H.Seccionamento_Id"),
          "NULL", NomeUsuario("E.Usuario_Id"),
          std::string("BaixaEstoque H JOIN EstornoBaixaEstoque E ON E.BaixaEstoque_Id = H.Id JOIN BaixaEstoqueItem I ON "
                      "I.BaixaEstoque_Id = H.Id") + kProduto,
          std::string(kNoIntervalo).substr(1));
    // These records carry one number instead of a range, so it fills both the first and the last
    // number.
    const std::string malote = ", H.NumeroMalote, H.NumeroMalote, H.Id";
    // RemessaMalote is read without item rows, so the match is an equality on NumeroMalote, and
    // :Produto plays no part in kinds 10 and 11.
    parte(10, "'Remessa de malote'", "H.DataRemessa", "H.HoraRemessa", Agencia("H.Seccionamento_Id_Origem"), "NULL",
          UsuarioConfirmou("RemessaMalote", "H.Id"), "RemessaMalote H",
          "H.Confirmada AND H.NumeroMalote = :Numero AND NOT EXISTS(SELECT 1 FROM EstornoRemessaMalote E WHERE "
          "E.RemessaMalote_Id = H.Id)",
          malote);
    // A receipt is recognised here by its user being filled in, not by its date as in kinds 3, 5
    // and 7.
    parte(11, "'Rec. remessa de malote'", "H.DataRecebimento", "H.HoraRecebimento",
          Agencia("H.Seccionamento_Id_Destino"), "NULL", NomeUsuario("H.Usuario_Id_Recebimento"), "RemessaMalote H",
          "H.Confirmada AND H.Usuario_Id_Recebimento IS NOT NULL AND H.NumeroMalote = :Numero AND NOT EXISTS(SELECT 1 "
          "FROM EstornoRemessaMalote E WHERE E.RemessaMalote_Id = H.Id)",
          malote);
    // The wrapper lets the ORDER BY use the column names over all the branches. Ordem settles
    // ties: a shipment and its receipt stamped with the same date and time come out as 2, then 3.
    return "SELECT * FROM (" + u + ") M ORDER BY DataMov, HoraMov, Ordem";
}

}  // namespace

// Runs the statement of SqlMovimentacao and copies its rows into a memory table, which fixes the
// type and width of each column whatever the branches return.
Variant TSMImpressos::CarregarProdutoIndividualMovimentacao(const std::string& pProduto_Codigo, int32_t pNumero) {
    platform::MemTable t;
    t.AddFieldDef("Id", FieldType::Integer);
    t.AddFieldDef("TipoMov", FieldType::String, 25);
    t.AddFieldDef("DataMov", FieldType::Date);
    t.AddFieldDef("HoraMov", FieldType::Time);
    t.AddFieldDef("Seccionamento", FieldType::String, 40);
    t.AddFieldDef("Funcionario", FieldType::String, 60);
    t.AddFieldDef("Usuario", FieldType::String, 30);
    t.AddFieldDef("NumeroInicial", FieldType::Integer);
    t.AddFieldDef("NumeroFinal", FieldType::Integer);
    t.CreateDataSet();
    // One statement for the eleven kinds, in date and time order (kinds in their order on
    // ties): the same rows as one query per kind sorted afterwards.
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(SqlMovimentacao());
    q->ParamByName("Produto").SetAsString(pProduto_Codigo);
    q->ParamByName("Numero").SetAsInteger(pNumero);
    for (q->Open(); !q->Eof(); q->Next()) {
        t.Append();
        // Copies by name, so each field defined above needs a column of that name in the union.
        // Ordem has no field here and is left behind after doing its sorting.
        for (const auto& d : t.FieldDefs()) t.FieldByName(d.Name).SetValue(q->FieldByName(d.Name).Value());
        t.Post();
    }
    return estoque::PacoteDe(t);
}

// A shipment counts as pending while it is confirmed, has no DataRecebimento and has no reversal.
// The three shipment tables are searched in one UNION ALL; a number that is not in transit gives
// an empty result.
Variant TSMImpressos::RemessaPendente(const std::string& pProduto_Codigo, int32_t pNumero) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The first branch names the columns, and the other two must follow its order. Agent shipments
    // show their one agency as both origin and destination, and the CASE turns their Tipo into a
    // direction: 'Devolução' becomes 'Agente para agência', while an unlisted Tipo is shown as it
    // is.
    q->SetSQL(
        "SELECT H.Id, H.DataRemessa, H.HoraRemessa, 'Entre seccionamentos' AS Tipo, " + Agencia("H.Seccionamento_Id_Origem") +
        " AS SeccOrigem, " + Agencia("H.Seccionamento_Id_Destino") +
        " AS SeccDestino, NULL AS FuncOrigem, NULL AS FuncDestino, I.NumeroInicial, I.NumeroFinal FROM RemessaEstoque H "
        "JOIN RemessaEstoqueItem I ON I.RemessaEstoque_Id = H.Id" + kProduto +
        " WHERE H.Confirmada AND H.DataRecebimento IS NULL AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoque E WHERE "
        "E.RemessaEstoque_Id = H.Id) AND" + kNoIntervalo +
        " UNION ALL SELECT H.Id, H.DataRemessa, H.HoraRemessa, 'Cobrador', " + Agencia("H.Seccionamento_Id_Origem") +
        ", " + Agencia("H.Seccionamento_Id_Destino") + ", NULL, " + Funcionario("H.Pessoa_Id_Cobrador") +
        ", I.NumeroInicial, I.NumeroFinal FROM RemessaEstoqueCob H JOIN RemessaEstoqueCobItem I ON "
        "I.RemessaEstoqueCob_Id = H.Id" + kProduto +
        " WHERE H.Confirmada AND H.DataRecebimento IS NULL AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoqueCob E "
        "WHERE E.RemessaEstoqueCob_Id = H.Id) AND" + kNoIntervalo +
        " UNION ALL SELECT H.Id, H.DataRemessa, H.HoraRemessa, CASE TRIM(H.Tipo) WHEN 'Remessa' THEN 'Agência para "
        "agente' WHEN 'Transferência' THEN 'Agente para agente' WHEN 'Devolução' THEN 'Agente para agência' ELSE "
        "H.Tipo END, " + Agencia("H.Seccionamento_Id") + ", " + Agencia("H.Seccionamento_Id") + ", " +
        Funcionario("H.Pessoa_Id_AgenteOrigem") + ", " + Funcionario("H.Pessoa_Id_AgenteDestino") +
        ", I.NumeroInicial, I.NumeroFinal FROM RemessaEstoqueAgente H JOIN RemessaEstoqueAgenteItem I ON "
        "I.RemessaEstoqueAgente_Id = H.Id" + kProduto +
        " WHERE H.Confirmada AND H.DataRecebimento IS NULL AND NOT EXISTS(SELECT 1 FROM EstornoRemessaEstoqueAgente E "
        "WHERE E.RemessaEstoqueAgente_Id = H.Id) AND" + kNoIntervalo);
    q->ParamByName("Produto").SetAsString(pProduto_Codigo);
    q->ParamByName("Numero").SetAsInteger(pNumero);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Returns at most one row: the newest write-off of the given reason that covers the number and was
// not reversed. The movement history differs in that it keeps reversed write-offs.
Variant TSMImpressos::DetalhesBaixaEstoque(const std::string& pProduto_Codigo, const std::string& pMotivo,
                                           int32_t pNumero) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // Newest means by DataBaixa and HoraBaixa, the write-off's own moment, not the moment of its
    // confirmation.
    q->SetSQL("SELECT H.Id, H.DataBaixa, H.HoraBaixa, " + Agencia("H.Seccionamento_Id") + " AS Seccionamento, " +
              UsuarioConfirmou("BaixaEstoque", "H.Id") +
              " AS Usuario, H.Obs, I.NumeroInicial, I.NumeroFinal FROM BaixaEstoque H JOIN BaixaEstoqueItem I ON "
              "I.BaixaEstoque_Id = H.Id" + kProduto +
              " WHERE H.Confirmada AND H.Motivo = :Motivo AND NOT EXISTS(SELECT 1 FROM EstornoBaixaEstoque E WHERE "
              "E.BaixaEstoque_Id = H.Id) AND" + kNoIntervalo + " ORDER BY H.DataBaixa DESC, H.HoraBaixa DESC LIMIT 1");
    q->ParamByName("Produto").SetAsString(pProduto_Codigo);
    q->ParamByName("Motivo").SetAsString(pMotivo);
    q->ParamByName("Numero").SetAsInteger(pNumero);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// The pointer returned is never null. An unknown product gives an object whose three codes were
// not filled in, so callers test the codes, not the pointer.
std::shared_ptr<TImpresso> TSMImpressos::ProdutoDetalhe(const std::string& pProduto_Codigo) {
    auto r = std::make_shared<TImpresso>();
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // "WHERE" is attached directly to kJuncaoImpresso, so that constant has to end in a space, and
    // begin with one to follow "Produto".
    q.SetSQL(std::string("SELECT PessoaEmpresa.Codigo, ModeloImpresso.Codigo, SerieImpresso.Codigo FROM Produto") +
             estoque::kJuncaoImpresso + "WHERE Produto.Codigo = :Codigo LIMIT 1");
    q.ParamByName("Codigo").SetAsString(pProduto_Codigo);
    q.Open();
    if (!q.Eof()) {
        // Read by position because the three columns share the name Codigo; reordering the SELECT
        // would swap the values silently.
        r->Empresa_Codigo = q.Fields(0).AsString();
        r->Modelo_Codigo = q.Fields(1).AsString();
        r->Serie_Codigo = q.Fields(2).AsString();
    }
    return r;
}
