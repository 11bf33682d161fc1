// uSMEventoComum: queries, answer forms and the client condition check shared by the
// files of the reference look-up module (see uSMEventoComum.h).
#include "pricing/uSMEventoComum.h"

#include <map>

#include "base/KaDBMisc.h"
#include "base/KaDialogs.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketBuilder.h"

namespace evento {

using platform::FieldType;
using platform::Query;

// The query comes back unopened and owned by the caller. It holds the address of the connection,
// so the connection must outlive it.
std::unique_ptr<Query> Consulta(platform::Connection& c, std::string sql) {
    auto q = std::make_unique<Query>(&c);
    q->SetSQL(std::move(sql));
    return q;
}

namespace {

// Opens the query unless the caller already has, so a scalar helper never runs the statement
// twice. The order of the tests matters: Fields(0) is touched only once a row and a column are
// known to exist.
bool SemValor(Query& q) {
    if (!q.Active()) q.Open();
    return q.IsEmpty() || q.FieldCount() == 0 || q.Fields(0).IsNull();
}

}  // namespace

std::string Texto(Query& q, const std::string& padrao) {
    return SemValor(q) ? padrao : q.Fields(0).AsString();
}

// A stored 0 is a value, not a gap: with padrao 5 a row holding 0 gives 0, while NULL or no row
// gives 5. Real follows the same rule.
int32_t Inteiro(Query& q, int32_t padrao) {
    return SemValor(q) ? padrao : q.Fields(0).AsInteger();
}

double Real(Query& q, double padrao) {
    return SemValor(q) ? padrao : q.Fields(0).AsFloat();
}

// The value must be exactly 1; a column holding 2 or -1 counts as false, so this does not suit a
// column where any non-zero number means yes.
bool Booleano(Query& q) {
    return !SemValor(q) && q.Fields(0).AsInteger() == 1;
}

// Unlike Texto, this separates a missing row from a NULL: the first raises the message, the second
// gives empty text. A caller therefore cannot tell a NULL from a stored empty text.
std::string TextoOuErro(Query& q, const std::string& mensagem) {
    if (!q.Active()) q.Open();
    if (q.IsEmpty()) RaiseError(mensagem);
    return q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString();
}

namespace {

// The field-list rule of the service object's read-server packets: clients read these
// packets with the field types that routine gives.
const platform::FieldListRule& RegraLeitura() {
    // Built once, on the first call, and handed out by reference afterwards; the language makes
    // this first initialisation safe between threads.
    static const platform::FieldListRule r = [] {
        platform::FieldListRule x;
        x.SizeZeroTypes = {FieldType::Integer, FieldType::Float,    FieldType::Currency, FieldType::Date,
                           FieldType::DateTime, FieldType::TimeStamp, FieldType::Byte};
        return x;
    }();
    return r;
}

constexpr const char* kErroTransporte = "Erro ao transportar ResultOleVariant: ";

// The Variant shares ownership of a read-only packet, so copies of the shared pointer do not
// duplicate the rows. The query must be open on entry.
platform::Variant Montar(Query& q) {
    auto pacote = platform::DataPacket::FromDataSet(q, RegraLeitura());
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(std::move(pacote)));
}

}  // namespace

platform::Variant Pacote(Query& q) {
    // Opening, building and closing share one try, so a failure in any of them is logged and
    // raised with the same prefix. The original exception type is lost; its message is kept after
    // the prefix.
    try {
        if (!q.Active()) q.Open();
        platform::Variant v = Montar(q);
        // Closed only after the packet is built from its rows. A later call with the same query
        // finds it inactive and runs the statement again.
        q.Close();
        return v;
    } catch (const std::exception& e) {
        const std::string msg = platform::MessageOf(e);
        Servidor().InserirLog(kErroTransporte + msg);
        throw platform::Exception(kErroTransporte + msg);
    }
}

// Opens the query itself to test for rows and leaves it open, so Pacote reuses the result instead
// of running the statement again. An error while opening here is raised as it comes, without the
// prefix or log entry of Pacote.
platform::Variant PacoteOuErro(Query& q, const std::string& mensagem) {
    if (!q.Active()) q.Open();
    if (q.IsEmpty()) RaiseError(mensagem);
    return Pacote(q);
}

// Example: D'Oeste becomes 'D''Oeste', and an empty text becomes two quotes with nothing between
// them.
std::string Literal(const std::string& texto) {
    std::string r = "'";
    for (char c : texto) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

namespace {

// Columns that hold secrets are never offered to a client's condition.
bool ColunaSecreta(const std::string& nome) { return NomeDeSegredo(nome); }

// Each column read from the catalogue lands in exactly one of the two maps. Keeping the secret
// ones, rather than dropping them, lets ValidarFiltro name them as refused.
struct Catalogo {
    std::map<std::string, std::vector<std::string>> colunas;    // by lower-case table name
    std::map<std::string, std::vector<std::string>> secretas;   // columns never offered
};

// The columns of the tables, as the catalogue of the connection's server lists them.
Catalogo ColunasDoCatalogo(platform::Connection& conexao, const std::vector<std::string>& tabelas) {
    // DATABASE() limits the answer to the connection's current schema, so a table of the same name
    // elsewhere on the server adds no columns. Names are compared in lower case on both sides.
    std::string sql =
        "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS"
        " WHERE TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) IN (";
    // One parameter per table: two names give "LOWER(:T0), LOWER(:T1)", bound in the same order
    // below. The list must not be empty, as IN () is not valid SQL; ValidarFiltro meets this by
    // starting from its three sub-select tables.
    for (size_t i = 0; i < tabelas.size(); ++i) sql += (i ? ", LOWER(:T" : "LOWER(:T") + std::to_string(i) + ")";
    sql += ") ORDER BY TABLE_NAME, ORDINAL_POSITION";
    auto q = Consulta(conexao, sql);
    for (size_t i = 0; i < tabelas.size(); ++i) q->ParamByName("T" + std::to_string(i)).SetAsString(tabelas[i]);
    q->Open();
    Catalogo c;
    for (q->First(); !q->Eof(); q->Next()) {
        const std::string coluna = q->Fields(1).AsString();
        const std::string tabela = platform::LowerCase(q->Fields(0).AsString());
        (ColunaSecreta(coluna) ? c.secretas : c.colunas)[tabela].push_back(coluna);
    }
    return c;
}

}  // namespace

// A blank condition returns before the catalogue is read and so costs no query. Otherwise one
// catalogue query serves the statement's tables and the sub-select tables, the rules are filled
// from it, and the validator decides.
platform::SqlFilterResult ValidarFiltro(platform::Connection& conexao, const std::string& Filtro, const std::vector<TabelaFiltro>& tabelas) {
    if (platform::Trim(Filtro).empty()) return {};
    static const std::vector<std::string> kSubSelects = {"UsuarioSeccionamento", "UsuarioGrupoSeccionamento",
                                                        "GrupoSeccionamentoItem"};
    std::vector<std::string> nomes = kSubSelects;
    for (const TabelaFiltro& t : tabelas) nomes.push_back(t.Tabela);
    const auto catalogo = ColunasDoCatalogo(conexao, nomes);
    // A table the catalogue does not list gives an empty list instead of an error, so none of its
    // columns are offered.
    auto de = [](const std::map<std::string, std::vector<std::string>>& m, const std::string& tabela) {
        auto it = m.find(platform::LowerCase(tabela));
        return it == m.end() ? std::vector<std::string>() : it->second;
    };
    auto colunasDe = [&](const std::string& tabela) { return de(catalogo.colunas, tabela); };
    platform::SqlFilterRules regras;
    // Each column is entered twice, qualified and bare: table Pessoa under the name P with a
    // column Id gives "P.Id" and "Id". The qualifier is t.Nome, so it must match the alias used in
    // the statement.
    for (const TabelaFiltro& t : tabelas) {
        for (const std::string& c : colunasDe(t.Tabela)) {
            regras.Columns.push_back(t.Nome + "." + c);
            regras.Columns.push_back(c);
        }
        for (const std::string& c : de(catalogo.secretas, t.Tabela)) {
            regras.RefusedColumns.push_back(t.Nome + "." + c);
            regras.RefusedColumns.push_back(c);
        }
    }
    // The keys keep the spelling of kSubSelects; the lower-casing happens only inside the look-up.
    // Secret columns of these tables are simply absent from the lists.
    for (const std::string& s : kSubSelects) regras.SubqueryTables[s] = colunasDe(s);
    return platform::SqlFilter::Validate(Filtro, regras);
}

}  // namespace evento
