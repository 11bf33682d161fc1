// Generic data-access benchmark: what the mapping costs over the same work written as bare
// statements. "carregar" reads the trips of one shipment (100 rows, through the joins and
// the description function) into entities with GerarSelect and SetarDados; "salvar"
// inserts 20 trips and updates them, each with its two history rows, through Salvar. The
// "manual" twins run the same statements by hand with Query. The ratios are printed at
// the end.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "orm/uKaORM.DaoGenerico.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "support/EntidadesTeste.h"

namespace {

using ormteste::TCLRemessaEstoqueCobViagem;
using orm::TGenericDao;

// Rows CriarDados inserts under g_cob and the exact number both load benchmarks expect back, so
// the setup and the checks change together.
constexpr int kLidas = 100;
constexpr int kGravadas = 20;

std::unique_ptr<platform::Connection> g_conn;
// Time per iteration by benchmark name, filled by Relatorio during the run and read by Razao after
// it.
std::map<std::string, double> g_tempos;
// Key of the rows to be read. The save benchmarks write under g_cob + 1, so the rows they add
// never enter the set the load benchmarks count.
int32_t g_cob = 0;
int32_t g_viagem = 0;

// An empty variable is refused like an unset one, so the setup stops with the variable's name
// instead of trying to connect with a blank value.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string(name) + " não definida");
    return v;
}

// The id belongs to the connection's latest insert, so it is read straight after the statement and
// on the same connection.
int32_t Inserir(const std::string& sql) {
    g_conn->ExecSQL(sql);
    return int32_t(g_conn->LastInsertId());
}

void CriarDados() {
    platform::ConnectionParams p;
    p.Server = Env("VELUMAR_TEST_DB_HOST");
    p.Port = unsigned(std::stoul(Env("VELUMAR_TEST_DB_PORT")));
    p.Database = Env("VELUMAR_TEST_DB_DATABASE");
    p.UserName = Env("VELUMAR_TEST_DB_USER");
    p.Password = Env("VELUMAR_TEST_DB_PASSWORD");
    g_conn = std::make_unique<platform::Connection>(p, "Bench");
    g_conn->Open();
    // Unique per run: the line's code is a unique key and runs share the database.
    std::srand(unsigned(::getpid()) ^ unsigned(std::time(nullptr)));
    const std::string codigo = "B" + std::to_string(std::rand() % 100000000);
    // Ids of a range of its own: the test suites' fixtures insert lines, schedules and
    // trips with fixed ids, which an auto-increment id taken here could occupy.
    const std::string id = std::to_string(8100000 + std::rand() % 90000);
    // One id serves the line, the schedule and the trip, inserted in that order because each
    // refers to the one before. The load queries join all three, so a missing one would leave them
    // with no rows.
    Inserir("INSERT INTO Linha (Id, Codigo) VALUES (" + id + ", '" + codigo + "')");
    Inserir("INSERT INTO Horario (Id, Linha_Id, Sentido, HoraSaida) VALUES (" + id + ", " + id +
            ", 'Ida', '08:00:00')");
    g_viagem = Inserir("INSERT INTO Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (" + id + ", " +
                       id + ", '2024-05-05', '08:00:00')");
    // Drawn from 800000000 to 899999999, so g_cob + 1 still fits an int32_t. The rows stay after
    // the run; drawing a key that an earlier run used would bring back more than 100 rows and fail
    // the count.
    g_cob = 800000000 + std::rand() % 100000000;
    for (int i = 0; i < kLidas; ++i)
        g_conn->ExecSQL("INSERT INTO RemessaEstoqueCobViagem (RemessaEstoqueCob_Id, Viagem_Id) VALUES (" +
                        std::to_string(g_cob) + ", " + std::to_string(g_viagem) + ")");
}

// Condition only, without the word WHERE. The manual twin spells out the same condition and order,
// and the two must stay equal for the ratio to mean anything.
const char* const kFiltro = "RemessaEstoqueCobViagem.RemessaEstoqueCob_Id = :Cob ORDER BY Id";

// The select text is generated inside the timed loop, so its cost counts as part of the mapping
// along with SetarDados on each row.
void BM_CarregarDao(benchmark::State& state) {
    for (auto _ : state) {
        platform::Query q(g_conn.get());
        TCLRemessaEstoqueCobViagem modelo;
        q.SetSQL(TGenericDao::GerarSelect(modelo, kFiltro));
        q.ParamByName("Cob").SetAsInteger(g_cob);
        q.Open();
        std::vector<std::unique_ptr<TCLRemessaEstoqueCobViagem>> lista;
        for (; !q.Eof(); q.Next()) {
            auto v = std::make_unique<TCLRemessaEstoqueCobViagem>();
            TGenericDao::SetarDados(*v, q);
            lista.push_back(std::move(v));
        }
        // A read that returned too few or too many rows is flagged as an error, so its time is not
        // taken for a valid result.
        if (lista.size() != kLidas) state.SkipWithError("linhas faltando");
        benchmark::DoNotOptimize(lista.data());
    }
}

void BM_CarregarManual(benchmark::State& state) {
    for (auto _ : state) {
        platform::Query q(g_conn.get());
        q.SetSQL("SELECT RemessaEstoqueCobViagem.Id, RemessaEstoqueCobViagem.RemessaEstoqueCob_Id, "
                 "RemessaEstoqueCobViagem.Viagem_Id, Linha.Codigo, Viagem.DataSaida, Viagem.HoraSaida, "
                 "Horario.Sentido, Func_ViagemDescricao(Viagem.Id) AS Descricao FROM RemessaEstoqueCobViagem "
                 "JOIN Viagem ON Viagem.Id = RemessaEstoqueCobViagem.Viagem_Id JOIN Horario ON "
                 "Horario.Id = Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id "
                 "WHERE RemessaEstoqueCobViagem.RemessaEstoqueCob_Id = :Cob ORDER BY Id");
        q.ParamByName("Cob").SetAsInteger(g_cob);
        q.Open();
        std::vector<std::unique_ptr<TCLRemessaEstoqueCobViagem>> lista;
        for (; !q.Eof(); q.Next()) {
            auto v = std::make_unique<TCLRemessaEstoqueCobViagem>();
            // The positions follow the select list above: 0 is Id, 3 is Linha.Codigo, 7 is
            // Descricao. Moving a column there shifts these numbers with no compile error.
            v->Id = q.Fields(0).AsInteger();
            v->RemessaEstoqueCob_Id = q.Fields(1).AsInteger();
            v->Viagem_Id = q.Fields(2).AsInteger();
            v->Linha_Codigo = q.Fields(3).AsString();
            v->Viagem_DataSaida = platform::TDateTime(q.Fields(4).AsFloat());
            v->Viagem_HoraSaida = platform::TDateTime(q.Fields(5).AsFloat());
            v->Horario_Sentido = q.Fields(6).AsString();
            v->Viagem_Descricao = q.Fields(7).AsString();
            lista.push_back(std::move(v));
        }
        if (lista.size() != kLidas) state.SkipWithError("linhas faltando");
        benchmark::DoNotOptimize(lista.data());
    }
}

// Each trip is saved twice: first with Viagem_Id unset, then with the trip filled in. Going by the
// manual twin, that is an insert, an update and four history rows, six statements a trip and 120
// an iteration.
void BM_SalvarDao(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kGravadas; ++i) {
            TCLRemessaEstoqueCobViagem v;
            v.RemessaEstoqueCob_Id = g_cob + 1;
            v.UsuarioHistorico = 1;
            TGenericDao::Salvar(v, *g_conn);
            v.Viagem_Id = g_viagem;
            TGenericDao::Salvar(v, *g_conn);
        }
    }
}

// Binds all nine parameters on every call, so the caller can prepare h once and run it four times
// with nothing left over from the previous row.
void Historico(platform::Query& h, const char* atributo, int32_t chave, const char* operacao, int32_t valor) {
    h.ParamByName("Usuario").SetAsInteger(1);
    h.ParamByName("Entidade").SetAsString("RemessaEstoqueCobViagem");
    h.ParamByName("Atributo").SetAsString(atributo);
    h.ParamByName("Chave").SetAsInteger(chave);
    h.ParamByName("Operacao").SetAsString(operacao);
    h.ParamByName("Tipo").SetAsInteger(2);
    h.ParamByName("Valor").SetAsString(std::to_string(valor));
    // Read once for both fields: two readings around midnight could pair one day's date with the
    // next day's time.
    const platform::TDateTime agora = platform::Now();
    h.ParamByName("DataOperacao").SetAsDate(agora);
    h.ParamByName("HoraOperacao").SetAsTime(agora);
    h.ExecSQL();
}

void BM_SalvarManual(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kGravadas; ++i) {
            platform::Query q(g_conn.get());
            q.SetSQL("INSERT INTO RemessaEstoqueCobViagem (RemessaEstoqueCob_Id, Viagem_Id) VALUES (:Cob, :Viagem)");
            q.ParamByName("Cob").SetAsInteger(g_cob + 1);
            // Binds a typed NULL, the counterpart of the unset Viagem_Id in the first Salvar.
            q.ParamByName("Viagem").Clear(platform::FieldType::Integer);
            if (q.ExecSQL() != 1) state.SkipWithError("insert");
            // Must be taken before the history inserts, which run on the same connection and could
            // replace its last id.
            const int32_t id = int32_t(g_conn->LastInsertId());
            platform::Query h(g_conn.get());
            h.SetSQL("INSERT INTO Historico.Historico(Usuario, Entidade, Atributo, Chave, Operacao, Tipo, "
                     "Valor, DataOperacao, HoraOperacao) VALUES (:Usuario, :Entidade, :Atributo, :Chave, "
                     ":Operacao, :Tipo, :Valor, :DataOperacao, :HoraOperacao)");
            Historico(h, "RemessaEstoqueCob_Id", id, "Inclusão", g_cob + 1);
            Historico(h, "Viagem_Id", id, "Inclusão", 0);
            platform::Query u(g_conn.get());
            u.SetSQL("UPDATE RemessaEstoqueCobViagem SET RemessaEstoqueCob_Id = :Cob, Viagem_Id = :Viagem WHERE Id = :Id");
            u.ParamByName("Cob").SetAsInteger(g_cob + 1);
            u.ParamByName("Viagem").SetAsInteger(g_viagem);
            u.ParamByName("Id").SetAsInteger(id);
            // MariaDB by default counts only rows whose values change. Viagem_Id goes from NULL to
            // g_viagem here, so exactly one row is expected.
            if (u.ExecSQL() != 1) state.SkipWithError("update");
            Historico(h, "RemessaEstoqueCob_Id", id, "Alteração", g_cob + 1);
            Historico(h, "Viagem_Id", id, "Alteração", g_viagem);
        }
    }
}

// These names are the keys main passes to Razao. A rename, or an option that adds a suffix to the
// name, such as Arg or Iterations, makes the lookup miss and the ratio vanish silently.
BENCHMARK(BM_CarregarDao)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarManual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalvarDao)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalvarManual)->Unit(benchmark::kMillisecond);

// Records each time, then leaves the usual console output to the base class. A later run with the
// same name overwrites the earlier one.
class Relatorio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) g_tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// Prints a divided by b: 6 ms against 4 ms gives 1.50. If a filter left either benchmark out,
// nothing is printed; count is asked first because operator[] would add a zero entry.
void Razao(const char* nome, const std::string& a, const std::string& b) {
    if (g_tempos.count(a) && g_tempos.count(b) && g_tempos[b] > 0)
        std::printf("%s: %.2f\n", nome, g_tempos[a] / g_tempos[b]);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Has to come before the run, since the benchmarks use the connection and keys it sets.
    CriarDados();
    Relatorio rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    Razao("carregar dao/manual", "BM_CarregarDao", "BM_CarregarManual");
    Razao("salvar dao/manual", "BM_SalvarDao", "BM_SalvarManual");
    return 0;
}
