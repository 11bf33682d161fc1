// The schedule lists of the schedule module end to end over TCP: fares by floor and by
// category, the loyalty and PIX prices, the permission that hides fares, the state rule,
// the connection's total fare, the failures that answer nothing but leave their cause in
// the service log, and the third version's seat discounts and connection rows.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "support/TarifasTeste.h"
#include "schedules/uSMHorarios.h"

namespace {

using namespace horariostest;
using platform::Currency;

// Gives 0 when the RO row is missing, so a caller has to insert the state first. The id is looked
// up instead of assumed because the row may already exist.
int TipoDaUf(platform::Connection& db) {
    platform::Query q(&db);
    q.Open("SELECT Id FROM Uf WHERE Sigla = 'RO'");
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

// A test seeds its trip and fares, lets OperadorCom choose the user, then calls Listar, unpacks
// the answer with Pacote and finds its schedule with Linha. Operador.Usuario_Id is the shared
// state: Listar sends whatever it holds at that moment, so the user has to be set before listing.
class ListaTest : public ModuloTest {
protected:
    // The operator becomes a user of agency 1 whose profile holds these permissions.
    void OperadorCom(TDados& d, const std::vector<std::string>& permissoes) {
        // The new id goes into Operador before the connection is closed and opened again, so the
        // new connection starts with that user already in place.
        Operador.Usuario_Id = UsuarioComPerfil(d, permissoes);
        Pdv.Close();
        Conectar(Pdv);
    }
    // Asks for the trip from stop 0 to stop 3 of the fixture, boarding and leaving at those same
    // stops. The raw result is returned unchecked, which lets a test of a failing list look at it
    // before any unpacking.
    json::value Listar(const TViagemTeste& f, bool mostrarTarifa = true) {
        json::object sessao = {{"type", "uTipo.TSessao"},
                               {"id", 2},
                               {"fields",
                                {{"Usuario_Id", Operador.Usuario_Id},
                                 {"Seccionamento_Id", 1},
                                 {"Seccionamento_Codigo", "0001"}}}};
        json::object pedido = {{"type", "uTipo.TConsHorarioParam"},
                               {"id", 1},
                               {"fields",
                                {{"FOrigem", f.codigo[0]},
                                 {"FDestino", f.codigo[3]},
                                 {"FEmbarque", f.codigo[0]},
                                 {"FDesembarque", f.codigo[3]},
                                 {"FDataViagem", DataSaida().Value},
                                 {"FSessao", sessao},
                                 {"FMostrarTarifa", mostrarTarifa}}}};
        return Pdv.Call("TSMHorarios", "CarregarHorariosParam", {pedido}).Result;
    }
    // The packet of a list that must answer (the service log tells why when it did not).
    std::shared_ptr<const platform::DataPacket> Pacote(const json::value& r) {
        // An unassigned result fails the test with the log as its message. The caller still gets
        // an empty packet, not a null pointer, so reading its row count stays valid.
        if (NaoAtribuido(r)) {
            ADD_FAILURE() << velumar::test::LerArquivosDaPasta(PastaInstanciaHorarios() + "Log");
            return std::make_shared<platform::DataPacket>();
        }
        return PacoteDe(r);
    }
    // The row of a schedule in a list packet.
    static size_t Linha(const platform::DataPacket& p, int horario) {
        // The first row of the schedule wins. Since 0 is also a valid index, a missing schedule is
        // told by the recorded failure and not by the returned value.
        for (size_t i = 0; i < p.RowCount(); ++i)
            if (p.Value(i, "Horario_Id").AsInteger() == horario) return i;
        ADD_FAILURE() << "horário " << horario << " fora da lista";
        return 0;
    }
};

TEST_F(ListaTest, LoyaltyAndPixPricesOfTheDisplayedFare) {
    TDados d(*db);
    TViagemTeste f(d);
    OperadorCom(d, {});
    Tarifa(d, f, 0, 3, "01", 90.00, 10.00);
    // Agency 1 has the demo loyalty rule of 10 % and every agency a PIX discount of 1 %.
    struct Caso {
        double tarifa, taxa;
        const char *visualizar, *pix, *fidelidade, *fidelidadeComPix;
    };
    // Loyalty takes its 10 % off the fare alone and PIX its 1 % off the whole price. For 90,00 +
    // 10,00, loyalty gives 81,00 + 10,00 = 91,00, PIX gives 99,00, and both give 91,00 less 0,91 =
    // 90,09.
    const std::vector<Caso> casos = {
        {90.00, 10.00, "100,00", "99,00", "91,00", "90,09"},
        // 1 % of 12,50 is 0,125: the half goes to the even cent.
        {12.50, 0.00, "12,50", "12,38", "11,25", "11,14"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.visualizar);
        // The order of the assignments matters: MySQL evaluates SET from left to right, so
        // TarifaCalc receives the Tarifa written just before it.
        d.Db().ExecSQL("UPDATE TarifaTrecho SET Tarifa = " + std::to_string(c.tarifa) +
                       ", TarifaCalc = Tarifa, TaxaEmbarque = " + std::to_string(c.taxa) +
                       " WHERE Linha_Id = " + std::to_string(f.linha));
        auto p = Pacote(Listar(f));
        // The column count pins the layout of this list. As an assertion it ends the test, so a
        // changed layout does not go on to the value checks or the next case.
        ASSERT_EQ(p->FieldCount(), 115u);
        const size_t i = Linha(*p, f.horario);
        EXPECT_EQ(p->Value(i, "TarifaVisualizar").AsString(), c.visualizar);
        // The numeric column already contains the boarding fee: 90,00 + 10,00 is 100,00.
        EXPECT_EQ(p->Value(i, "Tarifa").AsCurrency(), Currency::FromDouble(c.tarifa + c.taxa));
        EXPECT_EQ(p->Value(i, "DescontoForma_Pix").AsString(), c.pix);
        EXPECT_TRUE(p->Value(i, "Fidelidade_Ativo").AsBoolean());
        EXPECT_EQ(p->Value(i, "Fidelidade_TarifaVisualizar").AsString(), c.fidelidade);
        EXPECT_EQ(p->Value(i, "DescontoForma_FidelidadeComPix").AsString(), c.fidelidadeComPix);
        // One bus fare: the trip's own category, priced once per floor of its layout.
        EXPECT_EQ(p->Value(i, "CategoriaSAT_Lista").AsString(), "01");
        EXPECT_EQ(p->Value(i, "ListaTarifaCategoria").AsString(),
                  "01=" + std::string(c.visualizar) + ";01=" + std::string(c.visualizar));
    }
}

TEST_F(ListaTest, MultipleFaresShowEveryCategoryAndKeepTheLast) {
    TDados d(*db);
    TViagemTeste f(d);
    OperadorCom(d, {});
    // The multiple-fare flag is set on a second schedule, and the row is later looked up by h, so
    // the fixture's own schedule keeps its settings.
    const int h = f.NovoHorario("Ida", "10:00:00");
    d.Db().ExecSQL("UPDATE Horario SET VendaMultiplasTarifas = 1 WHERE Id = " + std::to_string(h));
    f.NovaViagem(h, "10:00:00", MapaTresCategorias(d));
    Tarifa(d, f, 0, 3, "01", 50.00, 5.00);
    Tarifa(d, f, 0, 3, "05", 70.00, 6.00);
    Tarifa(d, f, 0, 3, "03", 90.00, 7.00);
    auto p = Pacote(Listar(f));
    const size_t i = Linha(*p, h);
    // Each price is fare plus fee: 50 + 5, 70 + 6 and 90 + 7. The categories come as 01, 05, 03,
    // so the order is not that of their codes, and the three category lists must agree on it.
    EXPECT_EQ(p->Value(i, "TarifaVisualizar").AsString(), "55,00 | 76,00 | 97,00");
    EXPECT_EQ(p->Value(i, "ListaTarifaCategoria").AsString(), "01=55,00;05=76,00;03=97,00");
    EXPECT_EQ(p->Value(i, "ListaAdicionaisCategoria").AsString(), "01=5,00;05=6,00;03=7,00");
    EXPECT_EQ(p->Value(i, "CategVisualizar").AsString(), "CONV,EXEC,LEITO");
    // The single-value columns do not all come from the same category: Tarifa and TarifaBase hold
    // the last one's 97,00, while Adicionais holds the 5,00 of the first.
    EXPECT_EQ(p->Value(i, "Tarifa").AsCurrency(), Currency::FromDouble(97.00));
    EXPECT_EQ(p->Value(i, "TarifaBase").AsCurrency(), Currency::FromDouble(97.00));
    EXPECT_EQ(p->Value(i, "Adicionais").AsCurrency(), Currency::FromDouble(5.00));
    // A category without a base fare shows none, not the previous category's.
    d.Db().ExecSQL("DELETE FROM TarifaTrecho WHERE Linha_Id = " + std::to_string(f.linha) + " AND TipoVeiculo_Id = " +
                   std::to_string(TipoDaCategoria(d.Db(), "03")));
    p = Pacote(Listar(f));
    // The row is searched again because this is a new packet, and the old index belongs to the
    // previous one.
    const size_t j = Linha(*p, h);
    EXPECT_EQ(p->Value(j, "TarifaBase").AsCurrency(), Currency());
    EXPECT_EQ(p->Value(j, "ListaTarifaCategoria").AsString(), "01=55,00;05=76,00;03=0,00");
}

TEST_F(ListaTest, PermissionHidesTheDisplayedFareOnly) {
    TDados d(*db);
    TViagemTeste f(d);
    OperadorCom(d, {"actBloquearVisualizarTarifa"});
    Tarifa(d, f, 0, 3, "01", 90.00, 10.00);
    auto p = Pacote(Listar(f));
    const size_t i = Linha(*p, f.horario);
    // Only the display text is zeroed. The numeric column still carries 90,00 + 10,00, so code
    // that reads Tarifa keeps working for such a user.
    EXPECT_EQ(p->Value(i, "TarifaVisualizar").AsString(), "0,00");
    EXPECT_EQ(p->Value(i, "Tarifa").AsCurrency(), Currency::FromDouble(100.00));
}

TEST_F(ListaTest, StateRuleLeavesFaresToTheRequest) {
    TDados d(*db);
    TViagemTeste f(d);
    Parametros.Definir("DesabilitarBuscaTarifaConsultaDeHorarioEstadualRO", "S");
    OperadorCom(d, {});
    Tarifa(d, f, 0, 3, "01", 90.00, 10.00);
    // Same row as the pricing fixtures' RO, whichever test process writes it first.
    d.Db().ExecSQL("INSERT IGNORE INTO Uf (Id, Sigla, Nome, PaisRegiao_Id, Pais_Id)"
                   " VALUES (51004, 'RO', 'Rondônia', 51001, 51001)");
    // INSERT IGNORE leaves an existing RO row alone, whatever its id, so the town takes the id
    // found by TipoDaUf and not the literal 51004.
    const int localidade = d.Inserir(
        "VRK.Localidade", {{"Nome", V("Cidade RO")}, {"Uf_Id", V(TipoDaUf(d.Db()))}});
    // Both ends of the requested trip, stops 0 and 3, move to the RO town, which makes the journey
    // one within the state. The stops between them are left where they were.
    d.Db().ExecSQL("UPDATE Seccionamento SET Localidade_Id = " + std::to_string(localidade) + " WHERE Id IN (" +
                   std::to_string(f.secc[0]) + ", " + std::to_string(f.secc[3]) + ")");
    auto fechado = Pacote(Listar(f, false));
    const size_t i = Linha(*fechado, f.horario);
    // This closed fare is written with a point, unlike the "0,00" of a fare hidden by permission.
    // The category list is empty here, not filled with zeros.
    EXPECT_EQ(fechado->Value(i, "TarifaVisualizar").AsString(), "0.00");
    EXPECT_EQ(fechado->Value(i, "Tarifa").AsCurrency(), Currency());
    EXPECT_EQ(fechado->Value(i, "ListaTarifaCategoria").AsString(), "");
    // The same search with FMostrarTarifa on brings the fare back while the parameter is still
    // set: the rule holds back fares only when the request does not ask for them.
    auto aberto = Pacote(Listar(f, true));
    EXPECT_EQ(aberto->Value(Linha(*aberto, f.horario), "TarifaVisualizar").AsString(), "100,00");
}

TEST_F(ListaTest, ConnectionEntryShowsTheConnectionsTotal) {
    TDados d(*db);
    TViagemTeste f(d);
    OperadorCom(d, {});
    TConexaoTeste c(d, f);
    c.Perna(f.horario, f.viagem, 0, 3, false);
    Tarifa(d, f, 0, 3, "01", 90.00, 10.00);
    Tarifa(d, f, 0, 3, "05", 110.00, 10.00);
    auto p = Pacote(Listar(f));
    // The row count stands for "not found", as no row can have that index. The assertion after the
    // loop stops the test before such an index is used to read a value.
    size_t conexao = p->RowCount();
    for (size_t i = 0; i < p->RowCount(); ++i)
        if (p->Value(i, "Conexao_Id").AsInteger() == c.id) conexao = i;
    ASSERT_LT(conexao, p->RowCount());
    // The last category of the only leg is the connection's total, for every category.
    EXPECT_EQ(p->Value(conexao, "TarifaVisualizar").AsString(), "120,00");
    EXPECT_EQ(p->Value(conexao, "ListaTarifaCategoria").AsString(), "01=120,00;05=120,00");
}

TEST_F(ListaTest, FailingListAnswersNothingAndLogsWhy) {
    TDados d(*db);
    TViagemTeste f(d);
    Tarifa(d, f, 0, 3, "01", 90.00, 10.00);
    const std::string pasta = PastaInstanciaHorarios() + "Log";
    struct Caso {
        const char* nome;
        const char* texto;
    };
    // The doubled backslash searches the log for the two characters \r, not for a carriage return.
    // The two texts differ, so the message left by the first case cannot satisfy the second.
    const std::vector<Caso> casos = {
        {"user without a profile", "não foi possível determinar o perfil do Usuário!\\rTente novamente por favor."},
        {"missing parameter", "Parametro não configurado: HabilitaCashback"},
    };
    // The order of the cases matters: the parameter is still configured while the missing profile
    // is tested, and it stays removed from the second case on.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (std::string(c.nome) == "user without a profile") {
            // The user is inserted directly, without UsuarioComPerfil, which is what leaves it
            // without a profile.
            Operador.Usuario_Id =
                d.Inserir("VRK.Usuarios", {{"Login", V(d.Codigo("S"))}, {"Nome", V("Sem perfil")}, {"Tipo", V("U")}});
        } else {
            OperadorCom(d, {});
            // Put back as it was once the server stopped.
            Parametros.Remover("HabilitaCashback");
        }
        // Both branches need this new connection: the first has only changed Operador, and the
        // second removed the parameter after OperadorCom had already connected.
        Pdv.Close();
        Conectar(Pdv);
        EXPECT_TRUE(NaoAtribuido(Listar(f)));
        EXPECT_NE(velumar::test::LerArquivosDaPasta(pasta).find(c.texto), std::string::npos);
    }
}

TEST_F(ListaTest, ThirdVersionSeatDiscountsAndConnectionRows) {
    TDados d(*db);
    TViagemTeste f(d);
    OperadorCom(d, {});
    Tarifa(d, f, 0, 3, "01", 100.00, 5.00);
    // The discounts are tied to the line's code and a seat number, so they apply to the fixture's
    // trip without naming it.
    d.Inserir("VRK.DescontoPoltrona", {{"Linha_Codigo", V(f.linhaCodigo)}, {"Poltrona", V(5)}, {"Percentagem", V(10)}});
    d.Inserir("VRK.DescontoPoltrona", {{"Linha_Codigo", V(f.linhaCodigo)}, {"Poltrona", V(12)}, {"Percentagem", V(20)}});
    // A connection whose first leg is the direct trip itself.
    TConexaoTeste c(d, f);
    c.Perna(f.horario, f.viagem, 0, 3, false);
    // Only the agency code varies; the other arguments are positional and must keep their order.
    // The literal date has to be the departure day of the fixture's trip, which the other lists
    // take from DataSaida().
    auto listar = [&](const char* usuarioAgencia) {
        return Pdv.Call("TSMHorarios", "CarregarHorariosParam_v3",
                        {f.codigo[0].c_str(), f.codigo[3].c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(),
                         "2030-01-15T00:00:00", usuarioAgencia, 0, Operador.Usuario_Id, true, false, "", "",
                         "1899-12-30T00:00:00"})
            .Result;
    };
    auto p = Pacote(listar("0001"));
    ASSERT_EQ(p->FieldCount(), 59u);
    // The connection exists in the data and uses the listed trip as its leg, yet it must get no
    // row of its own in this version.
    for (size_t i = 0; i < p->RowCount(); ++i) EXPECT_NE(p->Value(i, "Conexao_Id").AsInteger(), c.id);
    const size_t i = Linha(*p, f.horario);
    // Each entry is seat=price&percentage, with the discount taken off the fare and not the fee:
    // seat 5 costs 90 + 5 = 95,00 and seat 12 costs 80 + 5 = 85,00.
    EXPECT_EQ(p->Value(i, "ListaDescontoPoltrona").AsString(), "05=95,00&10,00;12=85,00&20,00");
    // Tarifa and the displayed price take the cheapest seat, 85,00, while TarifaMax keeps the
    // undiscounted 100 + 5 = 105,00. TarifaPromocional marks the row as having a reduced price.
    EXPECT_EQ(p->Value(i, "Tarifa").AsCurrency(), Currency::FromDouble(85.00));
    EXPECT_EQ(p->Value(i, "TarifaMax").AsCurrency(), Currency::FromDouble(105.00));
    EXPECT_EQ(p->Value(i, "TarifaPromocional").AsInteger(), 1);
    EXPECT_EQ(p->Value(i, "TarifaVisualizar").AsString(), "85,00");
    // The discounts are asked in the agency's name: only the operator's own.
    EXPECT_FALSE(Erro("CarregarHorariosParam_v3",
                      {f.codigo[0].c_str(), f.codigo[3].c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(),
                       "2030-01-15T00:00:00", "0045", 0, Operador.Usuario_Id, true, false, "", "",
                       "1899-12-30T00:00:00"})
                     .empty());
}

TEST(PercentualAcumulado, TwoDiscountsAsOne) {
    struct Caso {
        double a, b, r;
    };
    // The second discount applies to what the first leaves: 10 and 20 leave 0,9 x 0,8 = 0,72,
    // hence 28. For 33,333 and 10 the exact result is 39,9997 and 39,99 is expected, so the result
    // is cut to two places, not rounded to 40,00. A zero changes nothing, and 100 stays 100.
    for (const Caso& c : {Caso{10, 20, 28}, Caso{33.333, 10, 39.99}, Caso{0, 15, 15}, Caso{100, 10, 100}}) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(TSMHorarios::CalcularPercentualAcumulado(Currency::FromDouble(c.a), Currency::FromDouble(c.b)),
                  Currency::FromDouble(c.r));
    }
}

}  // namespace

namespace {

using namespace horariostest;
using platform::Currency;

// The demo day of the seed data, as the demo operator of agency 0001 lists it.
class DemoTest : public ModuloTest {
protected:
    // The operator is set in the constructor because GoogleTest runs it before SetUp, so no
    // reconnection is needed as in the lists above.
    DemoTest() {
        Operador.Usuario_Id = 3002;
        Operador.Usuario_Login = "admin";
    }
    std::shared_ptr<const platform::DataPacket> Listar(const char* origem, const char* destino) {
        // The user id repeats the one set in the constructor; the two have to change together.
        json::object sessao = {{"type", "uTipo.TSessao"},
                               {"id", 2},
                               {"fields",
                                {{"Usuario_Id", 3002}, {"Seccionamento_Id", 1}, {"Seccionamento_Codigo", "0001"}}}};
        json::object pedido = {{"type", "uTipo.TConsHorarioParam"},
                               {"id", 1},
                               {"fields",
                                {{"FOrigem", origem},
                                 {"FDestino", destino},
                                 {"FEmbarque", origem},
                                 {"FDesembarque", destino},
                                 {"FDataViagem", platform::EncodeDate(2027, 6, 15).Value},
                                 {"FSessao", sessao},
                                 {"FMostrarTarifa", true}}}};
        const json::value r = Pdv.Call("TSMHorarios", "CarregarHorariosParam", {pedido}).Result;
        if (NaoAtribuido(r)) {
            ADD_FAILURE() << velumar::test::LerArquivosDaPasta(PastaInstanciaHorarios() + "Log");
            return std::make_shared<platform::DataPacket>();
        }
        return PacoteDe(r);
    }
};

TEST_F(DemoTest, DayWithFaresAndTheConnection) {
    // 0001 -> 0200: the 10:00 sells its three categories, each with its loyalty and
    // PIX prices.
    auto p = Listar("0001", "0200");
    // The row count again means "not found" until schedule 42001, the 10:00 departure, turns up.
    size_t dez = p->RowCount();
    for (size_t i = 0; i < p->RowCount(); ++i)
        if (p->Value(i, "Horario_Id").AsInteger() == 42001) dez = i;
    ASSERT_LT(dez, p->RowCount());
    EXPECT_EQ(p->Value(dez, "TarifaVisualizar").AsString(), "155,00 | 195,00 | 255,00");
    EXPECT_EQ(p->Value(dez, "ListaTarifaCategoria").AsString(), "01=155,00;05=195,00;03=255,00");
    // PIX takes 1 % off each whole price: 155,00 less 1,55 is 153,45. Loyalty takes 10 % off the
    // fare part only: 155,00 falls by 15,00 to 140,00, which is 10 % of 150,00 with the other 5,00
    // untouched.
    EXPECT_EQ(p->Value(dez, "DescontoForma_Pix").AsString(), "153,45 | 193,05 | 252,45");
    EXPECT_EQ(p->Value(dez, "Fidelidade_TarifaVisualizar").AsString(), "140,00 | 176,00 | 230,00");

    // 0001 -> 0300 is the connection: its discount leg at 10 % (95,00 and 122,00, the
    // executive's kept) and the second leg's 63,00.
    auto c = Listar("0001", "0300");
    // Exactly one row means there is no direct trip between these stops on that day, so row 0 can
    // be read without a search.
    ASSERT_EQ(c->RowCount(), 1u);
    EXPECT_EQ(c->Value(0, "Conexao_Id").AsInteger(), 4001);
    // The total is the executive price of the first leg plus the second leg: 122,00 + 63,00 =
    // 185,00. Both categories show it.
    EXPECT_EQ(c->Value(0, "TarifaVisualizar").AsString(), "185,00");
    EXPECT_EQ(c->Value(0, "ListaTarifaCategoria").AsString(), "01=185,00;05=185,00");

    // The same checks answer over REST.
    auto web = Rest("VerificaHorarioConexaoDesconto/4001");
    // The status is asserted first so that the body of a failed request is shown as text and never
    // reaches the JSON parser.
    ASSERT_EQ(web.Status, 200) << web.Corpo;
    // A successful answer is the bare connection id as a JSON number, not an object.
    EXPECT_EQ(json::parse(web.Corpo), json::value(4001)) << web.Corpo;
}

}  // namespace
