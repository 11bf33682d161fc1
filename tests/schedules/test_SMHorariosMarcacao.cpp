// Seat holds end to end over TCP: what reaches the database procedure from each version,
// the procedure's refusal reaching the client unchanged, the exact action words, the
// agency bound to the operator, two terminals racing for one seat, and the seat check
// in process.
#include <atomic>
#include <map>
#include <memory>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "platform/core/Exception.h"
#include "schedules/KaVerificaPoltrona.h"

namespace {

using namespace horariostest;

// Removes the holds the test made on its line.
class LimpaSemaforos {
public:
    LimpaSemaforos(platform::Connection& db, std::string linha) : db_(db), linha_(std::move(linha)) { Limpar(); }
    ~LimpaSemaforos() {
        try {
            Limpar();
        } catch (...) {
        }
    }
    void Limpar() {
        platform::Query q(&db_);
        q.SetSQL("DELETE FROM DaROD.MSGPA90 WHERE Linha = :Linha");
        q.ParamByName("Linha").SetAsString(linha_);
        q.ExecSQL();
    }

private:
    platform::Connection& db_;
    std::string linha_;
};

class MarcacaoTest : public ModuloTest {
protected:
    // A hold names its agent: the seed operator, whose employee code is 3001.
    MarcacaoTest() {
        Operador.Usuario_Id = 3002;
        Operador.Usuario_Login = "admin";
    }
    // The hold with that id as the procedure stored it, every column as text.
    std::map<std::string, std::string> Semaforo(int id) {
        platform::Query q(db.get());
        q.SetSQL(
            "SELECT Agencia, Agente, Linha, DATE_FORMAT(DataSaida, '%Y-%m-%d') AS DataSaida, "
            "TIME_FORMAT(HoraSaida, '%H:%i:%s') AS HoraSaida, Sentido, Origem, Destino, Embarque, Desembarque, "
            "IFNULL(TipoVeiculo_Id, 'NULL') AS TipoVeiculo_Id, Poltrona, PodeSobreporReserva + 0 AS PodeSobreporReserva, "
            "IFNULL(Passagem_Id, 'NULL') AS Passagem_Id, DATE_FORMAT(DataViagem, '%Y-%m-%d') AS DataViagem, "
            "TIME_FORMAT(HoraViagem, '%H:%i:%s') AS HoraViagem FROM DaROD.MSGPA90 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        std::map<std::string, std::string> r;
        if (q.IsEmpty()) return r;
        for (int i = 0; i < q.FieldCount(); ++i) r[q.Fields(i).Name()] = q.Fields(i).AsString();
        return r;
    }
    int Semaforos(const std::string& linha) {
        platform::Query q(db.get());
        q.SetSQL("SELECT COUNT(*) FROM DaROD.MSGPA90 WHERE Linha = :Linha");
        q.ParamByName("Linha").SetAsString(linha);
        q.Open();
        return q.Fields(0).AsInteger();
    }
    // Version 1 on the fixture's departure for a seat and a stretch (stop indexes).
    json::array V1(const TViagemTeste& f, int poltrona, int de, int ate, const char* acao,
                   const std::string& agencia = "0001") {
        return {agencia.c_str(), "3001",  f.linhaCodigo.c_str(), "2030-01-15T08:00:00", "Ida",
                f.codigo[de].c_str(), f.codigo[ate].c_str(), poltrona, false, 0, acao};
    }
};

TEST_F(MarcacaoTest, HoldAndReleaseOverTcp) {
    TDados d(*db);
    TViagemTeste f(d);
    LimpaSemaforos limpa(*db, f.linhaCodigo);

    const json::value id = Chamar("MarcacaoPoltrona", V1(f, 5, 0, 2, "Marcar"));
    ASSERT_TRUE(id.is_int64()) << id;
    ASSERT_GT(id.as_int64(), 0);
    EXPECT_EQ(Semaforo(int(id.as_int64()))["Poltrona"], "5");

    // Another terminal on an overlapping stretch gets the procedure's own text; on a
    // stretch that does not overlap the seat is still free.
    velumar::test::RpcClient outro;
    Conectar(outro);
    EXPECT_EQ(Erro(outro, "MarcacaoPoltrona", V1(f, 5, 1, 3, "Marcar")),
              "Poltrona 5 marcada por outro terminal neste trecho.");
    const json::value livre = outro.Call("TSMHorarios", "MarcacaoPoltrona", V1(f, 5, 2, 3, "Marcar")).Result;
    EXPECT_GT(livre.as_int64(), id.as_int64());
    EXPECT_EQ(Semaforos(f.linhaCodigo), 2);

    // Only the two exact words act; any other text is refused and holds or frees nothing.
    // "Desmarcar" answers 0 and takes the caller's hold.
    for (const char* acao : {"marcar", "MARCAR", "desmarcar", "", "Marcar "}) {
        SCOPED_TRACE(acao);
        EXPECT_EQ(Erro(Pdv, "MarcacaoPoltrona", V1(f, 7, 0, 3, acao)),
                  std::string("Ação de marcação de poltrona inválida: '") + acao + "'. Use Marcar ou Desmarcar.");
    }
    EXPECT_EQ(Semaforos(f.linhaCodigo), 2);
    EXPECT_EQ(Chamar("MarcacaoPoltrona", V1(f, 5, 0, 2, "Desmarcar")), json::value(0));
    EXPECT_TRUE(Semaforo(int(id.as_int64())).empty());
    EXPECT_EQ(Semaforos(f.linhaCodigo), 1);
    EXPECT_EQ(Chamar("MarcacaoPoltrona", V1(f, 5, 0, 2, "Desmarcar")), json::value(0));  // nothing left to free

    // A seat sold on the stretch is refused with the database's text.
    d.Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")},       {"Modelo", V("BPE")},
                                {"Serie", V("001")},          {"Bilhete", V(d.Codigo("1"))},
                                {"Empresa", V(f.empresa)},    {"CodLin", V(f.linhaCodigo)},
                                {"Sentido", V("1")},          {"Saida", V(kDataSaida)},
                                {"HorInic", V("08:00:00")},   {"Viagem", V(kDataSaida)},
                                {"HorPart", V("08:00:00")},   {"TipoBilh", V("01")},
                                {"Tarifa", V(100)},           {"Poltrona", V("09")},
                                {"CodEmb", V(f.codigo[1])},   {"Desemb", V(f.codigo[2])},
                                {"SitBilh", V("N")}});
    EXPECT_EQ(Erro(Pdv, "MarcacaoPoltrona", V1(f, 9, 0, 3, "Marcar")),
              "Poltrona 9 já vendida ou reservada neste trecho.");

    // The agency and the agent that hold must be the operator's: another one is refused
    // before the database is asked, in every version.
    const std::string outraAgencia = "Operação recusada: a sessão pertence a outro seccionamento.";
    const std::string outroAgente = "Operação recusada: a sessão pertence a outro usuário.";
    const std::string linha = f.linhaCodigo, de = f.codigo[0], ate = f.codigo[3];
    auto v2 = [&](const char* agencia, const char* agente, const char* acao) {
        return json::array{agencia, agente, linha.c_str(), "2030-01-15T08:00:00", "Ida", de.c_str(), ate.c_str(),
                           11, false, 0, "2030-01-15T08:00:00", acao};
    };
    auto v3 = [&](const char* agencia, const char* agente) {
        return json::array{agencia, agente, linha.c_str(), "2030-01-15T08:00:00", "Ida", de.c_str(), ate.c_str(),
                           de.c_str(), ate.c_str(), 1, 11, false, 0, "2030-01-15T08:00:00", "Marcar"};
    };
    json::array v1 = V1(f, 11, 0, 3, "Marcar");
    v1[1] = "77";
    const struct {
        const char* metodo;
        json::array args;
        const std::string& erro;
    } recusas[] = {
        {"MarcacaoPoltrona", v1, outroAgente},
        {"MarcacaoPoltrona_V2", v2("0001", "S3101", "Marcar"), outroAgente},
        {"MarcacaoPoltrona_V3", v3("0001", ""), outroAgente},
        {"MarcacaoPoltrona", V1(f, 11, 0, 3, "Marcar", "0045"), outraAgencia},
        {"MarcacaoPoltrona_V2", v2("0045", "3001", "Desmarcar"), outraAgencia},
        {"MarcacaoPoltrona_V3", v3("0045", "3001"), outraAgencia},
    };
    for (const auto& r : recusas) {
        SCOPED_TRACE(std::string(r.metodo) + " " + json::serialize(r.args));
        EXPECT_EQ(Erro(Pdv, r.metodo, r.args), r.erro);
    }
    EXPECT_EQ(Semaforos(f.linhaCodigo), 1);
}

// A hold records the terminal that took it; the same operator at another terminal may not
// release it, though the procedure's release matches agency and agent only.
TEST_F(MarcacaoTest, AHoldIsReleasedOnlyByItsTerminal) {
    TDados d(*db);
    TViagemTeste f(d);
    LimpaSemaforos limpa(*db, f.linhaCodigo);
    const json::value id = Chamar("MarcacaoPoltrona", V1(f, 5, 0, 2, "Marcar"));
    ASSERT_TRUE(id.is_int64()) << id;
    platform::Query q(db.get());
    q.SetSQL("SELECT IFNULL(Terminal_Id, 0) FROM DaROD.MSGPA90 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(int32_t(id.as_int64()));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsInteger(), Operador.Terminal_Id);

    platform::rpc::Principal outroTerminal = Operador;
    outroTerminal.Terminal_Id = Operador.Terminal_Id + 1;
    velumar::test::RpcClient outro;
    Conectar(outro, outroTerminal);
    EXPECT_EQ(Erro(outro, "MarcacaoPoltrona", V1(f, 5, 0, 2, "Desmarcar")), "Poltrona 5 marcada por outro terminal.");
    EXPECT_FALSE(Semaforo(int(id.as_int64())).empty());
    EXPECT_EQ(Chamar("MarcacaoPoltrona", V1(f, 5, 0, 2, "Desmarcar")), json::value(0));
    EXPECT_TRUE(Semaforo(int(id.as_int64())).empty());
}

TEST_F(MarcacaoTest, EachVersionSendsItsInputs) {
    TDados d(*db);
    const std::string linha = d.Codigo("M");
    LimpaSemaforos limpa(*db, linha);
    struct Caso {
        const char* metodo;
        json::array args;
        std::map<std::string, std::string> esperado;
    };
    const std::string l = linha;
    const std::vector<Caso> casos = {
        // Version 1 has no travel moment: the departure goes in its place.
        {"MarcacaoPoltrona",
         {"0001", "3001", l.c_str(), "2024-05-10T14:30:00", "Ida", "E1", "D1", 3, true, 0, "Marcar"},
         {{"DataSaida", "2024-05-10"}, {"HoraSaida", "14:30:00"}, {"DataViagem", "2024-05-10"},
          {"HoraViagem", "14:30:00"}, {"Origem", "E1"}, {"Destino", "D1"}, {"Embarque", "E1"},
          {"Desembarque", "D1"}, {"TipoVeiculo_Id", "NULL"}, {"Passagem_Id", "NULL"},
          {"PodeSobreporReserva", "1"}, {"Agente", "3001"}, {"Sentido", "Ida"}}},
        {"MarcacaoPoltrona_V2",
         {"0001", "3001", l.c_str(), "2024-05-10T14:30:00", "Volta", "E2", "D2", 4, false, 812,
          "2024-05-11T01:15:00", "Marcar"},
         {{"DataSaida", "2024-05-10"}, {"HoraSaida", "14:30:00"}, {"DataViagem", "2024-05-11"},
          {"HoraViagem", "01:15:00"}, {"Origem", "E2"}, {"Destino", "D2"}, {"TipoVeiculo_Id", "NULL"},
          {"Passagem_Id", "812"}, {"PodeSobreporReserva", "0"}, {"Sentido", "Volta"}}},
        {"MarcacaoPoltrona_V3",
         {"0001", "3001", l.c_str(), "2024-05-10T14:30:00", "Ida", "O3", "T3", "E3", "D3", 0, 6, false, 0,
          "2024-05-10T18:05:00", "Marcar"},
         {{"DataViagem", "2024-05-10"}, {"HoraViagem", "18:05:00"}, {"Origem", "O3"}, {"Destino", "T3"},
          {"Embarque", "E3"}, {"Desembarque", "D3"}, {"TipoVeiculo_Id", "0"}, {"Passagem_Id", "NULL"}}},
        {"MarcacaoPoltrona_V3",
         {"0001", "3001", l.c_str(), "2024-05-10T14:30:00", "Ida", "O4", "T4", "E4", "D4", 3102, 7, false, 5,
          "2024-05-10T14:30:00", "Marcar"},
         {{"TipoVeiculo_Id", "3102"}, {"Passagem_Id", "5"}, {"Poltrona", "7"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        const json::value id = Chamar(c.metodo, c.args);
        ASSERT_TRUE(id.is_int64()) << id;
        auto linhaBd = Semaforo(int(id.as_int64()));
        ASSERT_FALSE(linhaBd.empty());
        EXPECT_EQ(linhaBd["Linha"], linha);
        for (const auto& [coluna, valor] : c.esperado) EXPECT_EQ(linhaBd[coluna], valor) << coluna;
    }
}

// Terminals asking for one seat at the same moment: the database gives it to one.
TEST_F(MarcacaoTest, TwoTerminalsAtOnceGetOneHold) {
    TDados d(*db);
    TViagemTeste f(d);
    LimpaSemaforos limpa(*db, f.linhaCodigo);
    constexpr int kTerminais = 4;
    std::vector<std::unique_ptr<velumar::test::RpcClient>> clientes;
    for (int i = 0; i < kTerminais; ++i) {
        clientes.push_back(std::make_unique<velumar::test::RpcClient>());
        Conectar(*clientes.back());
    }
    for (int poltrona : {3, 8, 12}) {
        SCOPED_TRACE(poltrona);
        std::barrier largada(kTerminais);
        std::atomic<int> concedidas{0}, recusadas{0};
        std::vector<std::thread> fios;
        for (int i = 0; i < kTerminais; ++i) {
            fios.emplace_back([&, i] {
                largada.arrive_and_wait();
                try {
                    const json::value r =
                        clientes[size_t(i)]->Call("TSMHorarios", "MarcacaoPoltrona", V1(f, poltrona, 0, 3, "Marcar"))
                            .Result;
                    if (r.is_int64() && r.as_int64() > 0) ++concedidas;
                } catch (const velumar::test::RpcError& e) {
                    if (e.Message.find("Poltrona " + std::to_string(poltrona)) == 0) ++recusadas;
                }
            });
        }
        for (auto& t : fios) t.join();
        EXPECT_EQ(concedidas.load(), 1);
        EXPECT_EQ(recusadas.load(), kTerminais - 1);
    }
    EXPECT_EQ(Semaforos(f.linhaCodigo), 3);
}

// The seat check in process, on the test's own connection.
TEST_F(MarcacaoTest, SeatCheckHonoursTheCallersOwnHoldAndTicket) {
    TDados d(*db);
    TViagemTeste f(d);
    LimpaSemaforos limpa(*db, f.linhaCodigo);
    const int semaforo = int(Chamar("MarcacaoPoltrona", V1(f, 6, 0, 2, "Marcar")).as_int64());
    // A valid ticket on the whole stretch whose seat is written `poltrona`.
    auto bilhete = [&](const std::string& numero, const std::string& poltrona) {
        return d.Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")},     {"Modelo", V("BPE")},
                                           {"Serie", V("001")},        {"Bilhete", V(d.Codigo(numero))},
                                           {"Empresa", V(f.empresa)},  {"CodLin", V(f.linhaCodigo)},
                                           {"Sentido", V("1")},        {"Saida", V(kDataSaida)},
                                           {"HorInic", V("08:00:00")}, {"Viagem", V(kDataSaida)},
                                           {"HorPart", V("08:00:00")}, {"TipoBilh", V("01")},
                                           {"Tarifa", V(100)},         {"Poltrona", V(poltrona)},
                                           {"CodEmb", V(f.codigo[0])}, {"Desemb", V(f.codigo[3])},
                                           {"SitBilh", V("N")}});
    };
    const int passagem = bilhete("2", "10");
    // The seat text is read as a number, as a terminal's seat is: leading zeros and blanks
    // and text after the digits do not count, a text without digits is no seat.
    bilhete("3", "07");
    bilhete("4", " 8");
    bilhete("5", "9A");
    bilhete("6", "X3");
    struct Caso {
        int poltrona, de, ate, passagem, semaforo;
        const char* recusa;  // nullptr: the seat may be used
    };
    const std::vector<Caso> casos = {
        {6, 0, 2, 0, 0, "Poltrona 6 marcada por outro terminal neste trecho."},
        {6, 0, 2, 0, semaforo, nullptr},
        {6, 2, 3, 0, 0, nullptr},
        {10, 1, 2, 0, 0, "Poltrona 10 já vendida ou reservada neste trecho."},
        {10, 1, 2, passagem, 0, nullptr},
        {11, 0, 3, 0, 0, nullptr},
        {7, 0, 1, 0, 0, "Poltrona 7 já vendida ou reservada neste trecho."},
        {8, 2, 3, 0, 0, "Poltrona 8 já vendida ou reservada neste trecho."},
        {9, 1, 2, 0, 0, "Poltrona 9 já vendida ou reservada neste trecho."},
        {3, 0, 3, 0, 0, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.poltrona) + " " + std::to_string(c.passagem) + " " +
                     std::to_string(c.semaforo));
        TKaVerificaPoltrona v;
        v.Connection = db.get();
        v.Agencia = "0001";
        v.Agente = "77";
        v.Linha = f.linhaCodigo;
        v.DataSaida = DataSaida();
        v.HoraSaida = platform::EncodeTime(8, 0, 0);
        v.Sentido = "Ida";
        v.Embarque = f.codigo[c.de];
        v.Desembarque = f.codigo[c.ate];
        v.Poltrona = c.poltrona;
        v.Passagem_Id = c.passagem;
        v.Semaforo_Id = c.semaforo;
        if (!c.recusa) {
            EXPECT_NO_THROW(v.Verificar());
            continue;
        }
        try {
            v.Verificar();
            ADD_FAILURE() << "deveria recusar";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), c.recusa);
        }
    }
}

// The web platform holds for the agency it names: its calls carry no operator.
TEST_F(MarcacaoTest, WebCallerHoldsOverRest) {
    TDados d(*db);
    TViagemTeste f(d);
    LimpaSemaforos limpa(*db, f.linhaCodigo);
    const std::string base = "MarcacaoPoltrona/0045/web/" + f.linhaCodigo + "/2030-01-15T08:00:00/Ida/" + f.codigo[0] +
                             "/" + f.codigo[3] + "/4/false/0/";
    auto marcar = Rest(base + "Marcar");
    ASSERT_EQ(marcar.Status, 200) << marcar.Corpo;
    const json::value id = json::parse(marcar.Corpo);
    ASSERT_TRUE(id.is_int64()) << marcar.Corpo;
    EXPECT_EQ(Semaforo(int(id.as_int64()))["Agencia"], "0045");
    auto desmarcar = Rest(base + "Desmarcar");
    ASSERT_EQ(desmarcar.Status, 200) << desmarcar.Corpo;
    EXPECT_EQ(json::parse(desmarcar.Corpo), json::value(0));
    EXPECT_EQ(Semaforos(f.linhaCodigo), 0);
}

}  // namespace
