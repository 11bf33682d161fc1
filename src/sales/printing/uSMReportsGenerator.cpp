// uSMReportsGenerator: the report definitions a client prints from. Each packet has fixed
// field definitions and is filled column by column from the query column of the same
// name, so a column added to the tables never changes what an older client receives.
#include "sales/printing/uSMReportsGenerator.h"

#include <memory>
#include <string>
#include <vector>

#include "host/uContextoChamada.h"
#include "platform/db/Field.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

namespace {

using platform::FieldType;

// Reads report definitions from VRK.Geralst and VRK.Geradet and returns them as in-memory packets
// with a fixed list of fields. Each of the two packets has a static field table and a statement
// builder; the published methods pick a pair, bind the key and let Pacote run the query and copy
// it row by row. The copy goes by name, so a field added to a table needs an output column of the
// same name in its statement, while the order of the selected columns does not matter.
struct TCampoRelatorio {
    const char* Nome;
    FieldType Tipo;
    int Tamanho;
};

// Flags read as 1/0 in the statement; the two the clients take as text come as "1"/"0".
std::string Flag(const char* coluna) { return std::string("IF(") + coluna + ", 1, 0) AS " + coluna; }
// MySQL's IF takes a NULL condition as false, so an unset flag comes out as '0' and not as null.
// FlagTexto("Traco") gives IF(Traco, '1', '0') AS Traco; the alias keeps the name that Pacote
// looks up.
std::string FlagTexto(const char* coluna) { return std::string("IF(") + coluna + ", '1', '0') AS " + coluna; }

const std::vector<TCampoRelatorio>& CamposRelatorio() {
    static const std::vector<TCampoRelatorio> campos = [] {
        const FieldType I = FieldType::Integer, S = FieldType::String;
        std::vector<TCampoRelatorio> c{{"Codigo", I, 0},     {"Numero", I, 0},       {"Titulo", S, 150},
                              {"SubTitulo", S, 150}, {"Alias", S, 80},       {"SQL", S, 150},
                              {"LPP", I, 0},        {"Formulario", I, 0},   {"Fonte", I, 0},
                              {"FonteQuebra1", I, 0}, {"FonteQuebra2", I, 0}, {"FonteQuebra3", I, 0},
                              {"FonteQuebra4", I, 0}, {"FonteQuebra5", I, 0}, {"LinDetalhe", I, 0},
                              {"LinQuebra1", I, 0}, {"LinQuebra2", I, 0},   {"LinQuebra3", I, 0},
                              {"LinRodape", I, 0},  {"Traco", S, 30},       {"QteColunas", I, 0}};
        for (const char* q : {"Quebra1", "Quebra2", "Quebra3", "Quebra4", "Quebra5", "Quebra6", "Quebra7", "Quebra8"})
            c.push_back({q, S, 30});
        for (const char* n : {"NewPage1", "NewPage2", "NewPage3", "Espaco1", "Espaco2", "Espaco3"}) c.push_back({n, I, 0});
        c.push_back({"Cabecalho", S, 10});
        // QtdLinhas and TotalLinhas are selected as stored; the other twelve are flags that
        // SqlRelatorio passes through Flag, so a flag added here must be added to its loop too.
        for (const char* n : {"QtdLinhas", "TotalLinhas", "TituloColunaQuebra1", "TituloColunaQuebra2",
                              "TituloColunaQuebra3", "RepeteQuebraPagina1", "RepeteQuebraPagina2",
                              "RepeteQuebraPagina3", "Documento", "ImpRodape1", "ImpRodape2", "ImpRodape3",
                              "ImpRodape4", "Bloqueio"})
            c.push_back({n, I, 0});
        return c;
    }();
    return campos;
}

// Imprimir, Negrito, Italico, Centralizado and Direita arrive as 1/0 from Flag; Totalizar is an
// Integer too but is selected as stored.
const std::vector<TCampoRelatorio>& CamposColunas() {
    static const std::vector<TCampoRelatorio> campos = [] {
        const FieldType I = FieldType::Integer, S = FieldType::String;
        return std::vector<TCampoRelatorio>{{"Relatorio", I, 0},  {"Ordem", I, 0},       {"NomeCampo", S, 80},
                                   {"TituloCampo", S, 150}, {"MascCampo", S, 60}, {"SizeCampo", I, 0},
                                   {"Linha", I, 0},      {"Coluna", I, 0},      {"Imprimir", I, 0},
                                   {"Totalizar", I, 0},  {"Tipo", S, 10},       {"Contar", S, 10},
                                   {"Negrito", I, 0},    {"Italico", I, 0},     {"Centralizado", I, 0},
                                   {"Direita", I, 0},    {"Cor", I, 0},         {"Quebra", I, 0}};
    }();
    return campos;
}

// SQL is a reserved word in MySQL, hence the backquotes; the result column is still named SQL, as
// the field table expects. The text ends in a comma because SqlRelatorio appends straight to it.
const char* const kSelectRelatorio =
    "SELECT Codigo, Numero, Titulo, SubTitulo, Alias, `SQL`, LPP, Formulario, Fonte, FonteQuebra1, FonteQuebra2, "
    "FonteQuebra3, FonteQuebra4, FonteQuebra5, LinDetalhe, LinQuebra1, LinQuebra2, LinQuebra3, LinRodape, ";

std::string SqlRelatorio() {
    std::string sql = kSelectRelatorio;
    sql += FlagTexto("Traco") + ", QteColunas, Quebra1, Quebra2, Quebra3, Quebra4, Quebra5, Quebra6, Quebra7, Quebra8, ";
    sql += Flag("NewPage1") + ", " + Flag("NewPage2") + ", " + Flag("NewPage3") + ", Espaco1, Espaco2, Espaco3, ";
    sql += FlagTexto("Cabecalho") + ", QtdLinhas, TotalLinhas";
    // The separator goes in front of each flag, so the text before the loop must end without a
    // comma and FROM can follow the last flag directly.
    for (const char* f : {"TituloColunaQuebra1", "TituloColunaQuebra2", "TituloColunaQuebra3", "RepeteQuebraPagina1",
                          "RepeteQuebraPagina2", "RepeteQuebraPagina3", "Documento", "ImpRodape1", "ImpRodape2",
                          "ImpRodape3", "ImpRodape4", "Bloqueio"})
        sql += ", " + Flag(f);
    return sql + " FROM VRK.Geralst WHERE Numero = :Numero";
}

std::string SqlColunas() {
    // DISTINCT compares the selected values, after the flags are reduced: two rows equal in all
    // else, with Negrito stored as 1 and as 2, both give 1 and come back as one row.
    std::string sql = "SELECT DISTINCT Relatorio, Ordem, NomeCampo, TituloCampo, MascCampo, SizeCampo, Linha, Coluna, " +
                      Flag("Imprimir") + ", Totalizar, Tipo, Contar";
    for (const char* f : {"Negrito", "Italico", "Centralizado", "Direita"}) sql += ", " + Flag(f);
    // Without an ORDER BY the rows come in no guaranteed order; Ordem travels in the packet as a
    // field.
    return sql + ", Cor, Quebra FROM VRK.Geradet WHERE Relatorio = :Relatorio";
}

// The caller sets the statement and its parameters beforehand, since the query is opened here. The
// fields are defined before any row is read, so a query with no rows still yields a packet with
// its full structure.
platform::Variant Pacote(const std::vector<TCampoRelatorio>& campos, platform::Query& q) {
    platform::MemTable cds;
    for (const TCampoRelatorio& c : campos) cds.AddFieldDef(c.Nome, c.Tipo, c.Tamanho);
    cds.CreateDataSet();
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        cds.Append();
        for (const TCampoRelatorio& c : campos) {
            const platform::Field& origem = q.FieldByName(c.Nome);
            platform::Field& destino = cds.FieldByName(c.Nome);
            // A null column is skipped, not written as an empty text or 0, which would make it
            // look like a stored value.
            if (origem.IsNull()) continue;
            // The field tables use just String and Integer, so the else branch stands for Integer;
            // a third type would need its own branch.
            if (c.Tipo == FieldType::String) destino.SetAsString(origem.AsString());
            else destino.SetAsInteger(origem.AsInteger());
        }
        cds.Post();
    }
    cds.First();
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds)));
}

}  // namespace

void TSMReportsGenerator::Publish(platform::rpc::MethodTable<TSMReportsGenerator>& t) {
    t.Publish("BuscarConfiguracaoRelatorio", &TSMReportsGenerator::BuscarConfiguracaoRelatorio, {"Relatorio_Numero"}).Reads();
    t.Publish("BuscarConfiguracaoCampos", &TSMReportsGenerator::BuscarConfiguracaoCampos, {"Relatorio_Codigo"}).Reads();
}

platform::Variant TSMReportsGenerator::BuscarConfiguracaoRelatorio(int32_t Relatorio_Numero) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(SqlRelatorio());
    q.ParamByName("Numero").SetAsInteger(Relatorio_Numero);
    return Pacote(CamposRelatorio(), q);
}

// The key is matched against Geradet.Relatorio and is the report's code, not the Numero by which
// the header is found; the header packet carries both.
platform::Variant TSMReportsGenerator::BuscarConfiguracaoCampos(int32_t Relatorio_Codigo) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(SqlColunas());
    q.ParamByName("Relatorio").SetAsInteger(Relatorio_Codigo);
    return Pacote(CamposColunas(), q);
}
