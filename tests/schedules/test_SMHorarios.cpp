// The schedule module end to end: its creation reads three switches (exactly "S" is on;
// a missing one fails the client's call), its handlers are not remote, and the trip
// identifiers answer over TCP and REST on a fixture trip of the test's own.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "platform/rpc/Session.h"
#include "schedules/uSMHorarios.h"

namespace {

using namespace horariostest;

// The creation test gives all three the same value, then removes them one at a time. Each text
// also ends the expected error message, so the spelling here has to match what the module reports.
const char* const kParametros[] = {"HabilitarBuscaTarifaConsultaDeHorario",
                                   "DesabilitarHorarioDeLinhaSemRecursoCadastrado",
                                   "DesabilitarBuscaTarifaConsultaDeHorarioEstadualRO"};

// The tests drive the module through a client's calls and then look at the object behind that
// session, which they can reach because the server runs in the test's own process. ModuloDa is the
// way in, and it has to follow a call that made the module.
class SMHorariosTest : public ModuloTest {
protected:
    // The module instance of a client's session (created by an earlier call).
    TSMHorarios* ModuloDa(velumar::test::RpcClient& cliente) {
        auto s = Servidor->DSServer()->Sessions().Find(cliente.SessionName());
        if (!s) return nullptr;
        bool criado = false;
        // The factory runs when the session holds no such module yet. Raising the flag inside it
        // tells an object made by the client's call from one made here, which would prove nothing
        // about that call.
        auto& m = s->ModuleFor("TSMHorarios", [&]() -> std::unique_ptr<platform::rpc::ServerModule> {
            criado = true;
            return std::make_unique<TSMHorarios>();
        });
        // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, and this
        // function has to return a pointer.
        EXPECT_FALSE(criado) << "o módulo deveria existir desde a chamada anterior";
        return dynamic_cast<TSMHorarios*>(&m);
    }
};

TEST_F(SMHorariosTest, CreationSwitchesAreOnOnlyForExactlyS) {
    velumar::test::ParametrosRestaurados guarda;
    struct Caso {
        const char* valor;
        bool ligado;
    };
    // Each value that must read as off rules out one looser comparison: "Sim" a match on the first
    // letter, "s" one that ignores case, "1" a numeric truth value.
    for (const Caso& c : {Caso{"S", true}, Caso{"Sim", false}, Caso{"s", false}, Caso{"1", false}}) {
        SCOPED_TRACE(c.valor);
        for (const char* nome : kParametros) guarda.Definir(nome, c.valor);
        // A new client for each value, because the switches are read when the session's module is
        // created; a session kept from the previous pass would still show the previous value.
        velumar::test::RpcClient cliente;
        Conectar(cliente);
        // The line "nenhuma" does not exist, so the answer is 0. The call matters for its side
        // effect: it creates the module that ModuloDa then looks up, which must happen before the
        // client closes.
        ASSERT_EQ(cliente.Call("TSMHorarios", "Viagem_Id", {"2030-01-15T08:00:00", "nenhuma"}).Result,
                  json::value(0));
        TSMHorarios* m = ModuloDa(cliente);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->HabilitarBuscaTarifaConsultaDeHorario(), c.ligado);
        EXPECT_EQ(m->DesabilitarHorarioDeLinhaSemRecursoCadastrado(), c.ligado);
        EXPECT_EQ(m->DesabilitarBuscaTarifaConsultaDeHorarioEstadualRO(), c.ligado);
        ASSERT_NE(m->MapaLugar(), nullptr);
        EXPECT_EQ(m->MapaLugar()->MapaPoltrona.ItemLista.Count(), 0);
        cliente.Close();
    }
    // Each missing parameter fails the creation, and so the client's call, with its name.
    for (const char* nome : kParametros) {
        SCOPED_TRACE(nome);
        // Every pass starts from all three present, so exactly one is missing. The expected
        // message then does not depend on the order in which the module reads them.
        for (const char* n : kParametros) guarda.Definir(n, "S");
        guarda.Remover(nome);
        velumar::test::RpcClient cliente;
        Conectar(cliente);
        EXPECT_EQ(Erro(cliente, "Viagem_Id", {"2030-01-15T08:00:00", "nenhuma"}),
                  std::string("Parametro não configurado: ") + nome);
        // The failed creation leaves no instance behind: once the row is back, the next
        // call of the same session creates the module.
        guarda.Definir(nome, "S");
        EXPECT_EQ(cliente.Call("TSMHorarios", "Viagem_Id", {"2030-01-15T08:00:00", "nenhuma"}).Result,
                  json::value(0));
        cliente.Close();
    }
}

TEST_F(SMHorariosTest, HandlersAreNotRemote) {
    // DSServerModuleDestroy is among the names because a client that reached it could tear down
    // the state its session still needs; the checks after the loop look for that state.
    for (const char* metodo : {"DSServerModuleCreate", "DSServerModuleDestroy", "OnCreate", "OnDestroy",
                               "BuscarSeccionamentoId", "VerificarVendaMultiplasTarifas"}) {
        SCOPED_TRACE(metodo);
        EXPECT_NE(Erro(Pdv, metodo, {}), "");
    }
    // The session's seat-map object is still there for its later calls.
    EXPECT_EQ(Chamar("Viagem_Id", {"2030-01-15T08:00:00", "nenhuma"}), json::value(0));
    // The answered call just above makes sure that the module exists, since the refused calls need
    // not have created one.
    ASSERT_NE(ModuloDa(Pdv), nullptr);
    EXPECT_NE(ModuloDa(Pdv)->MapaLugar(), nullptr);
}

TEST_F(SMHorariosTest, TripIdFromLineAndDeparture) {
    TDados d(*db);
    TViagemTeste f(d);
    // A second trip of the line leaving at the same moment: the lowest id answers.
    const int outro = f.NovaViagem(f.NovoHorario("Ida", "08:00:00"), "08:00:00", f.mapa);
    // The "lowest id" case rests on ids growing with insertion: with outro below f.viagem, the
    // first row of the table would expect the wrong trip.
    ASSERT_GT(outro, f.viagem);
    struct Caso {
        std::string quando, linha;
        int esperado;
    };
    // The departure matches to the second, so 08:00:01 finds nothing. The last case puts quotes
    // and an OR in the line code: taken as a value it names no line and gives 0, while spliced
    // into the SQL it would match a trip.
    const std::vector<Caso> casos = {
        {"2030-01-15T08:00:00", f.linhaCodigo, f.viagem},
        {"2030-01-15T08:00:01", f.linhaCodigo, 0},
        {"2030-01-16T08:00:00", f.linhaCodigo, 0},
        {"2030-01-15T08:00:00", d.Codigo("X"), 0},
        {"2030-01-15T08:00:00", f.linhaCodigo + "' OR '1'='1", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.quando + " " + c.linha);
        EXPECT_EQ(Chamar("Viagem_Id", {c.quando.c_str(), c.linha.c_str()}), json::value(c.esperado));
    }
    // Over REST the arguments are path segments in the order of the method's parameters, and the
    // body is the bare JSON number.
    auto web = Rest("Viagem_Id/2030-01-15T08:00:00/" + f.linhaCodigo);
    ASSERT_EQ(web.Status, 200) << web.Corpo;
    EXPECT_EQ(json::parse(web.Corpo), json::value(f.viagem)) << web.Corpo;
}

TEST_F(SMHorariosTest, TripByIdGivesItsDescriptiveRow) {
    TDados d(*db);
    TViagemTeste f(d);
    const int volta = f.NovaViagem(f.NovoHorario("Volta", "15:00:00"), "15:00:00", f.mapa, false);
    const int semTipo = f.NovaViagem(f.horario, "09:00:00", f.mapa);
    // Without a vehicle type the trip drops out of the answer altogether, instead of coming back
    // with empty type columns; the table below expects no row for it.
    d.Db().ExecSQL("UPDATE Viagem SET TipoVeiculo_Id = NULL WHERE Id = " + std::to_string(semTipo));
    // The values below are read by position, so this order gives the indexes their meaning: 2 is
    // Estadual, 4 DataSaida, 6 TipoVeiculo_Id and 8 MapaViagem.
    const std::vector<std::string> colunas = {
        "Linha_Codigo",   "Linha_Descricao",       "Estadual",  "Sentido", "DataSaida", "HoraSaida",
        "TipoVeiculo_Id", "TipoVeiculo_Descricao", "MapaViagem"};
    struct Caso {
        int viagem;
        const char* sentido;
        const char* descricao;  // nullptr: no row
    };
    const std::vector<Caso> casos = {
        {f.viagem, "Ida", "Parada A x Parada D"},
        {volta, "Volta", "Parada D x Parada A"},
        {semTipo, "", nullptr},
        {999999999, "", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.viagem);
        auto p = PacoteDe(Chamar("LocalizarViagemPorId", {c.viagem}));
        ASSERT_TRUE(p);
        // Checked before the row count, since an answer without rows still has to carry its
        // columns.
        EXPECT_EQ(Colunas(*p), colunas);
        if (!c.descricao) {
            EXPECT_EQ(p->RowCount(), 0u);
            continue;
        }
        ASSERT_EQ(p->RowCount(), 1u);
        EXPECT_EQ(p->Value(0, 0).AsString(), f.linhaCodigo);
        EXPECT_EQ(p->Value(0, 1).AsString(), c.descricao);
        EXPECT_EQ(p->Value(0, 2).AsInteger(), 0);  // a federal regulator
        EXPECT_EQ(p->Value(0, 3).AsString(), c.sentido);
        EXPECT_EQ(platform::DateOf(p->Value(0, 4).AsDateTime()), DataSaida());
        EXPECT_EQ(p->Value(0, 6).AsInteger(), f.tipoConv);
        EXPECT_EQ(p->Value(0, 7).AsString(), "Convencional teste");
        EXPECT_EQ(p->Value(0, 8).AsInteger(), 777);
    }
    // A state regulator makes the line a state line.
    const int estadual =
        d.Inserir("VRK.PoderConcedente", {{"Descricao", V("Regulador estadual")}, {"UF_Id", V(1)}});
    // Neither the trip nor its schedule is touched. The flag turns from 0 to 1 because it follows
    // the line's regulator at the time of the call.
    d.Db().ExecSQL("UPDATE Linha SET PoderConcedente_Id = " + std::to_string(estadual) +
                   " WHERE Id = " + std::to_string(f.linha));
    auto p = PacoteDe(Chamar("LocalizarViagemPorId", {f.viagem}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, 2).AsInteger(), 1);

    auto web = Rest("LocalizarViagemPorId/" + std::to_string(f.viagem));
    ASSERT_EQ(web.Status, 200) << web.Corpo;
    auto pw = PacoteDe(json::parse(web.Corpo));
    ASSERT_EQ(pw->RowCount(), 1u);
    EXPECT_EQ(pw->Value(0, 0).AsString(), f.linhaCodigo);
}

// The private helpers run in the calling session, as the module's own methods call them.
TEST_F(SMHorariosTest, PrivateLookUpsBindTheirValues) {
    TDados d(*db);
    TViagemTeste f(d);
    const std::string aspas = d.Codigo("'");
    const int agencia =
        d.Inserir("VRK.Seccionamento", {{"Codigo", V(aspas)}, {"Nome", V("Agência com aspas")}});
    const int dois = f.NovoHorario("Ida", "10:00:00");
    // The schedule starts like the fixture's own, whose flag is 0; the value 2 makes the helper
    // answer true.
    d.Db().ExecSQL("UPDATE Horario SET VendaMultiplasTarifas = 2 WHERE Id = " + std::to_string(dois));

    EXPECT_EQ(Chamar("Viagem_Id", {"2030-01-15T08:00:00", "nenhuma"}), json::value(0));
    TSMHorarios* m = ModuloDa(Pdv);
    ASSERT_NE(m, nullptr);
    auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
    // The helpers are called straight from the test, outside any client call, so the scope stands
    // in for one and supplies the session. It holds a raw pointer, so `s` has to be declared first
    // and outlive it.
    platform::rpc::CallScope escopo(s.get(), nullptr);
    EXPECT_EQ(m->BuscarSeccionamentoId(aspas), agencia);
    EXPECT_EQ(m->BuscarSeccionamentoId(f.codigo[1]), f.secc[1]);
    // An unknown code gives 0 and no error, so a caller has to test for 0 before using the id.
    EXPECT_EQ(m->BuscarSeccionamentoId(d.Codigo("?")), 0);
    EXPECT_EQ(m->BuscarSeccionamentoId("' OR ''='"), 0);
    EXPECT_FALSE(m->VerificarVendaMultiplasTarifas(f.horario));  // flag 0
    EXPECT_TRUE(m->VerificarVendaMultiplasTarifas(dois));        // flag 2
    EXPECT_FALSE(m->VerificarVendaMultiplasTarifas(999999999));
}

}  // namespace
