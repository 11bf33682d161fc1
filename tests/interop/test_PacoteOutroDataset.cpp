// The data packet against another client-dataset implementation: Free Pascal's
// TBufDataset, driven by PacoteDataset.pas, loads the packets this server writes (every
// field type, nulls, characters outside ASCII at the full width of their field) and writes
// delta packets with its own change log, which this server reads and applies through a
// dataset provider of the principal module. Without the Free Pascal compiler the tests
// skip with a message.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

// Runs a Pascal command-line program as a child process and compares what it makes of a packet
// with one table of expected values. Casos() supplies both the packet built by PacoteDeTipos and
// the expected text, so the two cannot drift apart. The tests write packet XML into a folder of
// this process, run Fpc with a listar or alterar command, then check the printed lines or parse
// the delta file. The provider fixture does the same with a packet fetched over RPC, sends the
// delta back and checks the table with SQL. Runs of Fpc must not overlap, because they share the
// same two output files.
extern char** environ;

namespace {

namespace json = boost::json;
using platform::Currency;
using platform::DataPacket;
using platform::FieldType;
using platform::PacketField;
using platform::RowState;
using platform::Variant;

// The path is compiled in through the macro, so installing the compiler later changes nothing
// until the tests are built again. Null is the signal to skip.
const char* ProgramaFpc() {
#ifdef VELUMAR_PACOTE_FPC
    return VELUMAR_PACOTE_FPC;
#else
    return nullptr;
#endif
}

// Has to be a macro expanded in the test body: GTEST_SKIP returns from the function that contains
// it, so inside a helper it would leave the helper and the test would go on.
#define EXIGIR_FPC()                                                                               \
    if (!ProgramaFpc())                                                                            \
    GTEST_SKIP() << "Free Pascal (fpc) não instalado: o pacote não foi conferido com o TBufDataset; " \
                    "instale fp-compiler, fp-units-fcl e fp-units-db (scripts/deps) e compile de novo"

// Created on the first call and kept for the life of the process. The pid in the name keeps test
// processes running side by side apart, and the trailing slash lets callers append a bare file
// name.
const std::string& Pasta() {
    static const std::string p = [] {
        auto d = std::filesystem::temp_directory_path() / ("velumar_interop_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        // Being static, it is destroyed at normal process exit and takes the folder with it. The
        // error_code form of remove_all is needed because an exception leaving a destructor would
        // end the program.
        static const struct Remover {
            std::filesystem::path d;
            ~Remover() {
                std::error_code ec;
                std::filesystem::remove_all(d, ec);
            }
        } remover{d};
        return d.string() + "/";
    }();
    return p;
}

// A file that cannot be opened yields an empty string and no error, so a missing output shows up
// later as a failed comparison or parse.
std::string Ler(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream closes when the function returns, which puts the whole text on disk before a child
// process opens the file.
void Gravar(const std::string& caminho, const std::string& texto) {
    std::ofstream out(caminho, std::ios::binary | std::ios::trunc);
    out << texto;
}

// Codigo stays -1 when the program could not be started and is also -1 when a signal ended it, so
// comparing it with 0 covers both.
struct Execucao {
    int Codigo = -1;
    std::string Saida;
    std::string Erro;
};

// Runs the Pascal program with these arguments (no shell: values travel as they are).
Execucao Fpc(const std::vector<std::string>& args) {
    const std::string saida = Pasta() + "saida.txt", erro = Pasta() + "erro.txt";
    // Needs a non-null program path, since building a std::string from null is undefined. The
    // tests make sure of that with EXIGIR_FPC before they get here.
    std::vector<std::string> todos{ProgramaFpc()};
    todos.insert(todos.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : todos) argv.push_back(a.data());
    // posix_spawn takes no argument count; the null pointer marks the end of the list.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Output goes to files instead of pipes, so the child can write any amount without blocking on
    // a parent that is only waiting for it to end. The descriptors are replaced in the child
    // alone.
    posix_spawn_file_actions_addopen(&fa, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, erro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Execucao r;
    // posix_spawn returns an error number, with zero for success. It takes argv[0] as a path and
    // does not search PATH.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // The wait has to come before the files are read, or the output could still be incomplete.
        waitpid(pid, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit.
        r.Codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.Saida = Ler(saida);
    r.Erro = Ler(erro);
    return r;
}

// getline drops the line end, and a final one adds no empty element: "a\nb\n" gives two lines.
// Empty lines in between are kept.
std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

// ---- every field type, as the server writes it ----

struct CasoCampo {
    PacketField Campo;
    Variant Valor;              // first row; the second row holds null in every field but Id
    std::string TipoFpc;        // the type the other implementation gives the field
    int TamanhoFpc;             // and its size
    std::string TextoFpc;       // the first row's value as the Pascal program prints it
};

// Precision and Scale keep their defaults here; a decimal field sets them on the result.
PacketField Campo(std::string nome, FieldType tipo, int tamanho = 0) {
    PacketField f;
    f.Name = std::move(nome);
    f.Type = tipo;
    f.Size = tamanho;
    return f;
}

// The order is part of the contract. PacoteDeTipos expects Id at index 0, and the delta test reads
// Valor, Hora and Foto at indexes 4, 7 and 9, so a new case belongs at the end.
const std::vector<CasoCampo>& Casos() {
    static const std::vector<CasoCampo> casos = [] {
        PacketField decimal = Campo("Taxa", FieldType::FMTBcd, 2);
        decimal.Precision = 10;
        decimal.Scale = 2;
        PacketField chave = Campo("Chave", FieldType::AutoInc);
        // Several values sit on an edge. 9007199254740993 is 2^53 + 1, which a double cannot hold,
        // so a detour through floating point would print a different last digit. The blob gives
        // its length of 6 explicitly because its first byte is zero and would otherwise end the
        // string. Blob and memo both carry characters that XML must escape.
        return std::vector<CasoCampo>{
            {Campo("Id", FieldType::Integer), Variant(int64_t(1)), "Integer", 0, "1"},
            // Ten characters, fourteen bytes of UTF-8: WIDTH counts characters.
            {Campo("Nome", FieldType::String, 10), Variant(std::string("Ação Ótima")), "String", 10, "Ação Ótima"},
            {Campo("Ativo", FieldType::Boolean), Variant(true), "Boolean", 0, "TRUE"},
            {Campo("Preco", FieldType::Float), Variant(2.5), "Float", 0, "2.5"},
            {Campo("Valor", FieldType::Currency), Variant(Currency::FromPlainString("12.3456")), "Currency", 0,
             "12.3456"},
            {decimal, Variant(Currency::FromPlainString("7.25")), "FMTBcd", 2, "7.25"},
            {Campo("Dia", FieldType::Date), Variant(platform::EncodeDate(2026, 12, 13)), "Date", 0, "2026-12-13"},
            {Campo("Hora", FieldType::Time), Variant(platform::EncodeTime(8, 5, 9, 250)), "Time", 0,
             "08:05:09.250"},
            {Campo("Momento", FieldType::DateTime), Variant(platform::EncodeDateTime(2026, 12, 13, 10, 30, 0, 500)),
             "DateTime", 0, "2026-12-13 10:30:00.500"},
            {Campo("Foto", FieldType::Blob), Variant(platform::Bytes{std::string("\x00\x01\xff<&\"", 6)}), "Blob", 0,
             "0001FF3C2622"},
            {Campo("Obs", FieldType::Memo), Variant(std::string("duas <linhas> & \"aspas\"")), "Memo", 0,
             "duas <linhas> & \"aspas\""},
            {Campo("Grande", FieldType::LargeInt), Variant(int64_t(9007199254740993)), "Largeint", 0,
             "9007199254740993"},
            {chave, Variant(int64_t(7)), "AutoInc", 0, "7"},
        };
    }();
    return casos;
}

// The three vectors are filled in one loop, so position i in a row belongs to field i.
DataPacket PacoteDeTipos() {
    std::vector<PacketField> campos;
    std::vector<Variant> primeira, segunda;
    for (const auto& c : Casos()) {
        campos.push_back(c.Campo);
        primeira.push_back(c.Valor);
        segunda.push_back(Variant::Null());
    }
    DataPacket p(campos);
    p.AppendRow(primeira);
    // Replaces the null the loop put there: the second row needs a key so that it can be found and
    // deleted by Id 2.
    segunda[0] = Variant(int64_t(2));
    p.AppendRow(segunda);
    return p;
}

TEST(PacoteOutroDataset, CarregaCadaTipoDeCampoComValorENulo) {
    EXIGIR_FPC();
    const std::string arquivo = Pasta() + "tipos.xml";
    Gravar(arquivo, PacoteDeTipos().ToXml());
    Execucao r = Fpc({"listar", arquivo});
    ASSERT_EQ(r.Codigo, 0) << r.Erro;
    const std::vector<std::string> linhas = Linhas(r.Saida);

    // The whole output is compared as one list, so a missing, extra or misplaced line fails too.
    // With 13 cases that is 13 field lines and two rows of 14 lines, 41 in all.
    std::vector<std::string> esperadas;
    for (const auto& c : Casos())
        esperadas.push_back("campo " + c.Campo.Name + " " + c.TipoFpc + " " + std::to_string(c.TamanhoFpc));
    esperadas.push_back("linha");
    for (const auto& c : Casos()) esperadas.push_back(c.Campo.Name + "=" + c.TextoFpc);
    esperadas.push_back("linha");
    // Chave is expected as null as well: loading the packet must not give an AutoInc field a
    // number.
    for (const auto& c : Casos()) esperadas.push_back(c.Campo.Name + "=" + (c.Campo.Name == "Id" ? "2" : "<nulo>"));
    EXPECT_EQ(linhas, esperadas);
}

// The Pascal program changes the packet (an edit, an append, a delete) and saves it with
// its change log; this server reads the delta back with every value in its field's type.
TEST(PacoteOutroDataset, DeltaDoOutroDatasetLidoComSeusEstados) {
    EXIGIR_FPC();
    const std::string arquivo = Pasta() + "tipos-delta-origem.xml", delta = Pasta() + "tipos-delta.xml";
    Gravar(arquivo, PacoteDeTipos().ToXml());
    // An edit names the key field, its value, then one field and its new value; an insert starts
    // with the number of pairs, here 5. Both edits hit row 1 and must come back as a single
    // change. In the date-time the last three digits are milliseconds, so 05006 means 5 seconds
    // and 6 ms.
    Execucao r = Fpc({"alterar", arquivo, delta,                                           //
                      "editar", "Id", "1", "Nome", "Ônibus açu",                           //
                      "editar", "Id", "1", "Momento", "20270102T03:04:05006",              //
                      "incluir", "5", "Id", "3", "Dia", "20270101", "Valor", "-0.0001",    //
                      "Foto", "<nulo>", "Obs", "nova",                                     //
                      "excluir", "Id", "2"});
    ASSERT_EQ(r.Codigo, 0) << r.Erro;

    auto p = DataPacket::FromXml(Ler(delta));
    // The other implementation keeps the field list: names, types and text widths.
    ASSERT_EQ(p->FieldCount(), Casos().size());
    // The equal field count asserted above keeps Field(i) within range.
    for (size_t i = 0; i < Casos().size(); ++i) {
        SCOPED_TRACE(Casos()[i].Campo.Name);
        EXPECT_EQ(p->Field(i).Name, Casos()[i].Campo.Name);
        const FieldType t = Casos()[i].Campo.Type;
        // The decimal field is left out of the type check; for it only the name is compared.
        if (t != FieldType::FMTBcd) {
            EXPECT_EQ(p->Field(i).Type, t);
        }
        if (t == FieldType::String) {
            EXPECT_EQ(p->Field(i).Size, 10);
        }
    }

    const auto mudancas = p->Changes();
    ASSERT_EQ(mudancas.size(), 3u);
    // emplace keeps the first change of a kind, so three entries out of three changes prove that
    // no kind occurs twice.
    std::map<RowState, platform::DeltaChange> porTipo;
    for (const auto& m : mudancas) porTipo.emplace(m.Kind, m);
    ASSERT_EQ(porTipo.size(), 3u);

    const auto& alterada = porTipo.at(RowState::Modified);
    ASSERT_GE(alterada.Original, 0);
    EXPECT_EQ(p->OldValue(alterada, p->FieldIndexOf("Nome")).AsString(), "Ação Ótima");
    EXPECT_EQ(p->NewValue(alterada, p->FieldIndexOf("Nome")).AsString(), "Ônibus açu");
    EXPECT_EQ(p->NewValue(alterada, p->FieldIndexOf("Momento")),
              Variant(platform::EncodeDateTime(2027, 1, 2, 3, 4, 5, 6)));
    // Fields the edits did not touch must still give the first row's value through NewValue,
    // including the blob's zero byte and the milliseconds of the time.
    EXPECT_EQ(p->NewValue(alterada, p->FieldIndexOf("Foto")), Casos()[9].Valor);
    EXPECT_EQ(p->NewValue(alterada, p->FieldIndexOf("Valor")), Casos()[4].Valor);
    EXPECT_EQ(p->NewValue(alterada, p->FieldIndexOf("Hora")), Casos()[7].Valor);

    const auto& incluida = porTipo.at(RowState::Inserted);
    EXPECT_EQ(p->NewValue(incluida, p->FieldIndexOf("Id")), Variant(int64_t(3)));
    EXPECT_EQ(p->NewValue(incluida, p->FieldIndexOf("Dia")), Variant(platform::EncodeDate(2027, 1, 1)));
    // The raw value counts ten-thousandths, so -0.0001 is -1, the smallest step a Currency can
    // hold.
    EXPECT_EQ(p->NewValue(incluida, p->FieldIndexOf("Valor")), Variant(Currency::FromRaw(-1)));
    EXPECT_EQ(p->NewValue(incluida, p->FieldIndexOf("Obs")).AsString(), "nova");
    // Foto was given as null and Nome was not given at all. Changed is what tells a field that was
    // left out from one that was set.
    EXPECT_TRUE(p->NewValue(incluida, p->FieldIndexOf("Foto")).IsNull());
    EXPECT_FALSE(p->Changed(incluida, p->FieldIndexOf("Nome")));

    const auto& excluida = porTipo.at(RowState::Deleted);
    EXPECT_EQ(p->OldValue(excluida, p->FieldIndexOf("Id")), Variant(int64_t(2)));
}

// ---- a provider of the server, end to end ----

// A packet of the parameter provider read by a logged-in point of sale, changed by the
// other implementation and applied back through the same provider.
class ProvedorComOutroDataset : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture cannot skip on its own behalf here; it returns with db and servidor empty,
        // and the test body then skips.
        if (!ProgramaFpc()) return;
        // Static, so the instance folder is made once per process, before the first server starts.
        static const std::string instancia = velumar::test::CriarPastaInstancia("interop");
        (void)instancia;
        db = velumar::test::OpenTestDb();
        prefixo = "InteropFpc" + std::to_string(::getpid()) + "_";
        Limpar();
        // Only these two rows exist beforehand. Incluir must be absent, so that finding it later
        // proves the insert.
        for (const char* nome : {"Alterar", "Excluir"})
            db->ExecSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES (" + db->QuoteString(prefixo + nome) +
                        ", 'antes')");
        servidor = velumar::test::IniciarServidorTeste();
        // A fatal failure in SetUp keeps the test body from running, but TearDown still runs.
        ASSERT_TRUE(servidor->Iniciado());
        pdv.Open("127.0.0.1", servidor->PortaTCPEscuta());
        pdv.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        auto login = pdv.Call("TSMPrincipal", "VerificaLoginTerminalSeccionamento",
                              {"admin", "velumar", "1.0.0.0", "CAIXA-01", "DEMO-0001", nullptr});
        ASSERT_EQ(login.Result, json::value(true)) << login.Out;
    }
    // The client closes before its server goes away. This also runs after an early return from
    // SetUp, hence the check of db; resetting an empty servidor does nothing.
    void TearDown() override {
        pdv.Close();
        servidor.reset();
        if (db) Limpar();
    }
    void Limpar() { db->ExecSQL("DELETE FROM VRK.Parametro WHERE Nome LIKE " + db->QuoteString(prefixo + "%")); }

    // Reads the table over the test's own connection, so it sees what the provider stored and not
    // what it answered. A missing row and a NULL value give different texts.
    std::string Valor(const std::string& nome) {
        platform::Query q(db.get());
        q.SetSQL("SELECT Valor FROM VRK.Parametro WHERE Nome = :Nome");
        q.ParamByName("Nome").SetAsString(prefixo + nome);
        q.Open();
        if (q.Eof()) return "<ausente>";
        return q.FieldByName("Valor").IsNull() ? "<nulo>" : q.FieldByName("Valor").AsString();
    }

    std::unique_ptr<platform::Connection> db;
    std::unique_ptr<TVelumarServidor> servidor;
    velumar::test::RpcClient pdv;
    std::string prefixo;
};

TEST_F(ProvedorComOutroDataset, DeltaDoOutroDatasetAplicadoPeloProvedor) {
    EXIGIR_FPC();
    auto lidos = pdv.Call("TSMPrincipal", "AS_GetRecords", {"DSPParametro", -1, 0, "", nullptr, nullptr});
    const std::string origem = Pasta() + "parametros.xml", delta = Pasta() + "parametros-delta.xml";
    Gravar(origem, std::string(lidos.Result.at("packet").as_string()));

    Execucao r = Fpc({"alterar", origem, delta,                                          //
                      "editar", "Nome", prefixo + "Alterar", "Valor", "depois: ação",   //
                      "incluir", "2", "Nome", prefixo + "Incluir", "Valor", "nova",       //
                      "excluir", "Nome", prefixo + "Excluir"});
    ASSERT_EQ(r.Codigo, 0) << r.Erro;

    json::object pacote;
    // The delta travels under the same key, packet, that held the data in the answer of
    // AS_GetRecords.
    pacote["packet"] = Ler(delta);
    auto aplicado = pdv.Call("TSMPrincipal", "AS_ApplyUpdates", {"DSPParametro", pacote, 0, nullptr});
    // A zero here would not prove that anything was written, so the three rows are then read from
    // the table.
    EXPECT_EQ(aplicado.Out[0], json::value(0)) << aplicado.Result;
    EXPECT_EQ(Valor("Alterar"), "depois: ação");
    EXPECT_EQ(Valor("Incluir"), "nova");
    EXPECT_EQ(Valor("Excluir"), "<ausente>");
}

}  // namespace
