// Reservations over TCP against the private database: recording one on the demo
// schedule (the older reservation of the seat replaced and linked, the seat lock gone, the
// number from the agency's series), a refused seat or operator leaving nothing behind,
// manual numbers, and the look-ups of a reservation by its key.
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "platform/db/Transaction.h"
#include "support/FakeHttpServer.h"
#include "base/KaUtils.h"
#include "base/uClassDetalhePassagem.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/reservations/uServicoReservas.h"
#include "host/uConexoesSessao.h"
#include "host/uContextoChamada.h"

namespace vendastest {
namespace {

class ReservasTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        nome = "Reserva " + dados->Codigo("R");
        Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada IN (SELECT Id FROM "
                          "DaROD.MSGPA50 WHERE NomePass = '" + nome + "')");
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, "
                          "Modelo, Serie, Bilhete FROM DaROD.MSGPA50 WHERE NomePass LIKE '%" + nome + "')");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 "
                          "WHERE NomePass = '" + nome + "')");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE NomePass = '" + nome + "'");
    }
    void TearDown() override {
        VendasTest::TearDown();
        trava.reset();
    }
    // Tests that sell seats of the demo departure take turns with the other programs that
    // do, until their rows are gone.
    void Travar() { trava = std::make_unique<TravaBanco>("velumar_horario_demo_passagem"); }
    std::string Data() const { return "2027-07-" + std::to_string(dia); }
    // The detail of a reservation of the 20:00 outbound of demo line 4000 on July <dia>
    // 2027, 0001 to 0120, expiring the day before at 18:30.
    TDetalhePassagem Detalhe(const std::string& poltrona) {
        TDetalhePassagem d;
        d.Tipo = Reserva;
        d.Codigo = d.Empresa = "00001";
        d.Modelo = "   RESERVA";
        d.CodLin = "4000";
        d.Saida = platform::EncodeDate(2027, 7, uint16_t(dia));
        d.HorInic = platform::EncodeTime(20, 0, 0, 0);
        d.Viagem = std::to_string(dia - 1) + "/07/2027";
        d.HorPart = platform::EncodeTime(18, 30, 0, 0);
        d.Sentido = "1";
        d.Categ = "01";
        d.Poltrona = poltrona;
        d.CodOrig = d.CodEmb = "0001";
        d.CodDes = d.Desemb = "0120";
        d.CodAgExt = d.Agencia = "0001";
        d.Operador = "3001";
        d.NomePass = nome;
        d.Fone = "6999990000";
        d.Venda = platform::EncodeDate(2027, 7, 1);
        d.Hora = platform::EncodeTime(10, 15, 0, 0);
        d.Tarifa = platform::Currency::FromDouble(80);
        d.TaxaEmbarque = platform::Currency::FromDouble(5.5);
        return d;
    }
    int32_t Trava(const std::string& poltrona) {
        return dados->Inserir("DaROD.MSGPA90", {{"Agencia", V("0001")}, {"Linha", V("4000")},
                                                {"DataSaida", V(Data())}, {"HoraSaida", V("20:00:00")},
                                                {"Sentido", V("Ida")}, {"Embarque", V("0001")},
                                                {"Desembarque", V("0120")}, {"Poltrona", V(std::stoi(poltrona))},
                                                {"Sistema", V("VRK")}});
    }
    // A ticket number of this process and seat.
    static std::string Numero(const std::string& poltrona) {
        return PadZeros("86" + PadZeros(std::to_string(::getpid() % 100000), 5) + poltrona, 10);
    }
    // A ticket row of the seat on the same departure and stretch.
    int32_t Ocupante(const std::string& poltrona, const std::string& tipo, const std::string& modelo,
                     const std::string& sit) {
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + Numero(poltrona) + "'");
        return dados->Inserir("DaROD.MSGPA50",
                              {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V(modelo)},
                               {"Serie", V("  001")}, {"Bilhete", V(Numero(poltrona))},
                               {"CodLin", V("4000")}, {"Sentido", V("1")}, {"Saida", V(Data())},
                               {"HorInic", V("20:00:00")}, {"Viagem", V(Data())}, {"HorPart", V("19:00:00")},
                               {"TipoBilh", V(tipo)}, {"SitBilh", V(sit)}, {"Poltrona", V(poltrona)},
                               {"CodAgExt", V("0001")}, {"CodEmb", V("0001")}, {"Desemb", V("0120")},
                               {"NomePass", V(nome)}});
    }
    std::string Linha(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        if (q.Eof()) return "<nada>";
        std::string r;
        for (int i = 0; i < q.FieldCount(); ++i)
            r += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
        return r;
    }
    std::string nome;
    int dia = 20;
    std::unique_ptr<TravaBanco> trava;
};

// One reservation recorded on a seat that an older, still valid reservation held (and
// another terminal kept locked past the lock wait): the older one ends "S" and linked
// (type 6) to the new one, the seat lock is gone, the row carries the expiry in the trip
// columns and the detail comes back numbered.
TEST_F(ReservasTest, ConfirmarReservaReplacesTheOlderReservationAndReleasesTheLock) {
    // The departure's trip: a reservation is replaced only while its trip exists. It is on
    // a day no other test uses, so no one else finds this trip row.
    dia = 28;
    const int32_t viagem = dados->Inserir("VRK.Viagem", {{"Horario_Id", V(4003)}, {"DataSaida", V(Data())},
                                                         {"HoraSaida", V("20:00:00")}, {"TipoVeiculo_Id", V(3101)}});
    for (int rota : {4001, 4002, 4003, 4004})
        dados->Inserir("VRK.ViagemItem", {{"Viagem_Id", V(viagem)}, {"ComplementoRota_Id", V(rota)},
                                          {"TempoTotal", V(0)}});
    const int32_t antiga = Ocupante("31", "04", "   RESERVA", "N");
    const int32_t semaforo = Trava("31");
    TDetalhePassagem d = Detalhe("31");
    d.Semaforo_Id = semaforo;
    d.MelhorIdade = true;
    d.NumAlp = "0";
    d.Passageiro_Id = 0;
    d.Pessoa_Id = 6001;
    // Another terminal holds the older reservation past the lock wait: the call waits its
    // turn and records the reservation once, in a new round.
    velumar::test::RpcReply rep;
    EXPECT_EQ(ComBloqueioAteNovaRodada("SELECT Id FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(antiga) +
                                           " FOR UPDATE",
                                       "SET SitBilh = 'S' WHERE Id", [&]() -> std::string {
                                           try {
                                               rep = ChamarTudo("ConfirmarReserva", {platform::rpc::TransferToJson(d)});
                                           } catch (const velumar::test::RpcError& e) {
                                               return e.Message;
                                           }
                                           return "";
                                       }),
              "");
    ASSERT_FALSE(rep.Out.empty());
    const json::object& fields = rep.Out[0].as_object().at("fields").as_object();
    const int64_t id = fields.at("MSGPA50_Id").to_number<int64_t>();
    ASSERT_GT(id, 0);
    const std::string bilhete(fields.at("Bilhete").as_string());
    EXPECT_EQ(bilhete.size(), 10u);
    EXPECT_EQ(std::string(fields.at("Serie").as_string()), "86");

    EXPECT_EQ(Linha("SELECT TipoBilh, SitBilh, Serie, Bilhete, Viagem, HorPart, Tipo, NumAlp, CAST(Tarifa AS CHAR), "
                    "CAST(TaxaEmb AS CHAR), Operador FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id)),
              "04|N|   86|" + bilhete + "|2027-07-27|18:30:00|5|<null>|80.00|5.50|3001");
    EXPECT_EQ(Linha("SELECT Pessoa_Id, Passageiro_Id, PassageiroDataNascimento FROM DaROD.MSGPA50Complemento "
                    "WHERE MSGPA50_Id = " + std::to_string(id)),
              "6001|<null>|<null>");
    EXPECT_EQ(Linha("SELECT SitBilh, (SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " +
                    std::to_string(antiga) + " AND Passagem_Id_Vinculada = " + std::to_string(id) +
                    " AND Tipo = 6) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(antiga)),
              "S|1");
    EXPECT_EQ(Linha("SELECT COUNT(*) FROM DaROD.MSGPA90 WHERE Id = " + std::to_string(semaforo)), "0");
}

// The web platform records a reservation over REST with the same detail; it acts for
// every agency, so no operator binding applies there.
TEST_F(ReservasTest, WebCallerRecordsAReservationOverRest) {
    Travar();
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    TDetalhePassagem d = Detalhe("41");
    d.Operador = "S3101";
    const auto r = velumar::test::HttpPost(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/ConfirmarReserva",
                                           json::serialize(json::array{platform::rpc::TransferToJson(d)}),
                                           velumar::test::BasicAuth(web.Usuario, web.Senha));
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_NE(r.Corpo.find("MSGPA50_Id"), std::string::npos) << r.Corpo;
    EXPECT_EQ(Linha("SELECT TipoBilh, Operador, Poltrona FROM DaROD.MSGPA50 WHERE NomePass = '" + nome + "'"),
              "04|S3101|41");
}

// Refusals undo everything: a seat sold on the stretch fails inside the transaction with
// the "5219" wrapper (no row, the lock kept, the series not moved); a detail in another
// operator's name is refused before anything runs.
TEST_F(ReservasTest, RefusedReservationLeavesNothingBehind) {
    Travar();
    Ocupante("32", "01", "       BPE", "N");
    const int32_t semaforo = Trava("32");
    // The demo company's series numbers other programs' reservations at the same moment: the
    // refusals here reserve for a company code of this process, with a series of its own.
    const std::string empresa = dados->Codigo("E");
    const int32_t serie = dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V("0001")}, {"Empresa", V(empresa)},
                                                                      {"Modelo", V("RESERVA")}, {"Serie", V("87")},
                                                                      {"UltimoBilhete", V(0)}});
    const std::string contador = "SELECT UltimoBilhete FROM VRK.SerieBilheteContador WHERE Id = " + std::to_string(serie);
    struct Caso {
        const char* nome;
        std::string operador, empresa, poltrona;
        std::string inicio;
        double tarifa = 80;
    };
    const std::vector<Caso> casos = {
        {"poltrona vendida", "3001", empresa, "32",
         "5219 ConfirmarReserva - Poltrona 32 já vendida ou reservada neste trecho."},
        {"outro operador", "S3101", empresa, "32", "Operação recusada: a sessão pertence a outro usuário."},
        // A company without a reservation series at the agency gets no number at all.
        {"sem série de reserva", "3001", "00002", "33",
         "5219 ConfirmarReserva - Série de reserva não configurada para a agência 0001 e a empresa 00002."},
        {"poltrona fora do mapa", "3001", empresa, "97",
         "5219 ConfirmarReserva - Poltrona 97 não existe no mapa de poltronas desta partida."},
        {"tarifa negativa", "3001", empresa, "33", "5219 ConfirmarReserva - Valor negativo não é aceito em tarifa: -30.",
         -30},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TDetalhePassagem d = Detalhe(c.poltrona);
        // The hold is seat 32's: another seat names none (a hold of another seat is refused
        // as such before the seat is checked).
        d.Semaforo_Id = c.poltrona == "32" ? semaforo : 0;
        d.Operador = c.operador;
        d.Empresa = c.empresa;
        d.Tarifa = platform::Currency::FromDouble(c.tarifa);
        const std::string erro = Erro("ConfirmarReserva", {platform::rpc::TransferToJson(d)});
        EXPECT_EQ(erro.substr(0, c.inicio.size()), c.inicio) << erro;
        EXPECT_EQ(Linha("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE NomePass = '" + nome + "' AND TipoBilh = '04'"), "0");
        EXPECT_EQ(Linha("SELECT COUNT(*) FROM DaROD.MSGPA90 WHERE Id = " + std::to_string(semaforo)), "1");
        EXPECT_EQ(Linha(contador), "0");
    }
}

// Manual numbers: user id followed by "01" for an operator without one; then the highest
// of that company, model, series and operator plus one (other operators, models and
// companies do not count).
TEST_F(ReservasTest, ManualReservationNumbers) {
    const std::string operador = "R" + std::to_string(::getpid() % 100000);
    EXPECT_EQ(Chamar("GerarNumBilheteReserva", {"00001", operador, 12}), json::value(1201));
    auto manual = [&](const char* codigo, const char* modelo, const char* serie, const char* numero,
                      const std::string& op) {
        dados->Inserir("DaROD.MSGPA50", {{"Codigo", V(codigo)}, {"Modelo", V(modelo)}, {"Serie", V(serie)},
                                         {"Bilhete", V(numero)}, {"Operador", V(op)}, {"TipoBilh", V("01")},
                                         {"SitBilh", V("N")}, {"NomePass", V(nome)}});
    };
    manual("00001", "   RESERVA", "99999", "0000001207", operador);
    manual("00001", "   RESERVA", "99999", "0000001299", "outro");
    manual("00001", "   RESERVA", "  999", "0000001399", operador);
    manual("00002", "   RESERVA", "99999", "0000001499", operador);
    EXPECT_EQ(Chamar("GerarNumBilheteReserva", {"00001", operador, 12}), json::value(1208));
    EXPECT_EQ(Chamar("GerarNumBilheteReserva", {"00001", operador, 12}), json::value(1208));
}

// Look-ups by key: BuscarReserva pads what the client typed and shows any ticket with the
// expiry; VerificarReservaVendaPassagem takes the key as stored and answers only an
// active ticket whose two agencies lie in a state.
TEST_F(ReservasTest, ReservationLookUps) {
    Travar();  // its reservations hold seats the refusal cases above try
    const int32_t ativa = Ocupante("33", "04", "   RESERVA", "N");
    const int32_t cancelada = Ocupante("34", "04", "   RESERVA", "C");
    const int32_t substituida = Ocupante("35", "04", "   RESERVA", "S");
    const int32_t semEstado = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(dados->Codigo("S"))},
                                                                    {"Nome", V("Agência sem estado")}});
    const std::string codigoSemEstado = Linha("SELECT Codigo FROM VRK.Seccionamento WHERE Id = " +
                                              std::to_string(semEstado));
    const int32_t foraDoEstado = Ocupante("36", "04", "   RESERVA", "N");
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Desemb = '" + codigoSemEstado + "' WHERE Id = " +
                std::to_string(foraDoEstado));
    dados->Inserir("DaRod.DescontoItem", {{"Empresa", V("00001")}, {"Modelo", V("RESERVA")}, {"Serie", V("001")},
                                          {"Bilhete", V(Linha("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                                                              std::to_string(ativa)))},
                                          {"Tipo", V("Recurso")}, {"ValorDesconto", V("7.25")}, {"Desconto_Id", V(0)}});
    auto chave = [&](int32_t id) {
        return Linha("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
    };

    const std::string numero = std::to_string(std::stoll(chave(cancelada)));
    auto p = PacoteDe(Chamar("BuscarReserva", {"00001", "RESERVA", "001", numero}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(Campo(*p, 0, "Id"), std::to_string(cancelada));
    EXPECT_EQ(Campo(*p, 0, "Situacao"), "Cancelada");
    EXPECT_EQ(Campo(*p, 0, "Sentido"), "Ida");
    EXPECT_EQ(Campo(*p, 0, "DataExpira"), "2027-07-20");
    EXPECT_EQ(Campo(*p, 0, "Agencia_Codigo"), "0001");

    struct Caso {
        const char* nome;
        int32_t id;
        size_t linhas;
    };
    for (const Caso& c : std::vector<Caso>{{"ativa", ativa, 1}, {"cancelada", cancelada, 0},
                                           {"substituída", substituida, 0}, {"agência sem estado", foraDoEstado, 0}}) {
        SCOPED_TRACE(c.nome);
        auto r = PacoteDe(Chamar("VerificarReservaVendaPassagem", {"00001", "   RESERVA", "  001", chave(c.id)}));
        ASSERT_EQ(r->RowCount(), c.linhas);
    }
    auto r = PacoteDe(Chamar("VerificarReservaVendaPassagem", {"00001", "   RESERVA", "  001", chave(ativa)}));
    EXPECT_DOUBLE_EQ(r->Value(0, size_t(r->FieldIndex("Descontos"))).AsFloat(), 7.25);
    EXPECT_EQ(Campo(*r, 0, "JaRemarcada"), "0");
    // Without a complement: the sale day and hour (NULL here) give no limit.
    EXPECT_EQ(Campo(*r, 0, "DataHoraEmissaoLimite"), "<null>");
    // Not padded by the method: the typed key finds nothing.
    EXPECT_EQ(PacoteDe(Chamar("VerificarReservaVendaPassagem", {"00001", "RESERVA", "001", chave(ativa)}))->RowCount(),
              0u);
}

// An internet ALP's reservation answers true; one of another ALP type, or a ticket with
// no ALP, false.
TEST_F(ReservasTest, ReservationOfAnInternetAlp) {
    struct Caso {
        const char* tipo;  // nullptr: no ALP
        bool esperado;
        const char* poltrona;
    };
    for (const Caso& c :
         std::vector<Caso>{{"Internet", true, "37"}, {"Televenda", false, "38"}, {nullptr, false, "39"}}) {
        SCOPED_TRACE(c.tipo ? c.tipo : "sem ALP");
        const int32_t reserva = Ocupante(c.poltrona, "04", "   RESERVA", "N");
        if (c.tipo) {
            const int32_t alp = dados->Inserir("VRK.Alp", {{"Tipo", V(c.tipo)}});
            const int32_t item = dados->Inserir("VRK.AlpPassagem", {{"ALP_Id", V(alp)}});
            dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(reserva)}, {"AlpPassagem_Id", V(item)}});
        }
        const std::string numero = std::to_string(std::stoll(Linha("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                                                                   std::to_string(reserva))));
        EXPECT_EQ(Chamar("VerificarReservaAlpWeb", {"1", "RESERVA", "001", numero}), json::value(c.esperado));
    }
}

// The log entry of a confirmed reservation: written for the session's own operator with
// the operator's user; refused for another operator's code.
TEST_F(ReservasTest, ReservationLogEntry) {
    const std::string linhaLog = "L" + std::to_string(::getpid() % 100000);
    Limpeza.push_back("DELETE FROM VRK.LogSistema WHERE Texto LIKE '%Linha........: " + linhaLog + "%'");
    Chamar("GravarReservarHistorico", {"2027-07-19T18:30:00", "2027-07-20T20:00:00", "0001", "Agência Demo", "3001",
                                       "Operador", linhaLog, 0});
    const std::string r = Linha("SELECT Usuario_Id, Sistema, Operacao, Texto FROM VRK.LogSistema WHERE Texto LIKE "
                                "'%Linha........: " + linhaLog + "%'");
    EXPECT_EQ(r.substr(0, r.find("|Operação")), "3002|VRK|Confirmação de reserva (VRK XE)") << r;
    for (const char* trecho : {"Seccionamento: 0001 - Agência Demo\r\n", "Usuário......: 3001 - Operador\r\n",
                               "Data saída...: 20/07/2027\r\nHora saída...: 20:00\r\n",
                               "Data expirar.: 19/07/2027\r\nHora expirar.: 18:30"})
        EXPECT_NE(r.find(trecho), std::string::npos) << trecho;
    EXPECT_EQ(Erro("GravarReservarHistorico", {"2027-07-19T18:30:00", "2027-07-20T20:00:00", "0001", "Agência Demo",
                                               "S3101", "Outro", linhaLog, 0}),
              "Operação recusada: a sessão pertence a outro usuário.");
}

// An ALP telephone-sale reservation is priced by the fare pipeline (the outside pricing
// service is a fake on 127.0.0.1 that offers no price) on a line of the test's own with a
// table fare of 100.00; an elderly passenger with a partial benefit is written with half
// of it, any other with the whole fare. In process, rolled back at the end.
TEST_F(ReservasTest, AlpTelephoneReservationIsPricedFirst) {
    TravaBanco trava("velumar_precificacao_parametros");
    velumar::test::FakeHttpServer fake;
    fake.On("GET", "/suggested_price/", velumar::test::FakeResponse::Json("[]"));
    // The pricing parameters are global: the pricing tests change them under the same lock.
    velumar::test::ParametrosRestaurados parametros;
    parametros.Definir("PrecificacaoZozidIdozURL", fake.BaseUrl() + "/");
    // A reservation keeps the line code in a five-character column too.
    const std::string linha = "9" + PadZeros(std::to_string(::getpid() % 10000), 4);
    const int32_t linhaId = dados->Inserir("VRK.Linha", {{"Codigo", V(linha)}});
    const std::string origem = dados->Codigo("A"), destino = dados->Codigo("B");
    const int32_t origemId = dados->Inserir(
        "VRK.Seccionamento", {{"Codigo", V(origem)}, {"Nome", V("Parada A")}, {"Localidade_Id", V(2201)}});
    const int32_t destinoId = dados->Inserir(
        "VRK.Seccionamento", {{"Codigo", V(destino)}, {"Nome", V("Parada B")}, {"Localidade_Id", V(2202)}});
    dados->Inserir("VRK.TarifaTrecho", {{"Linha_Id", V(linhaId)}, {"Embarque_Id", V(origemId)},
                                        {"Desembarque_Id", V(destinoId)}, {"TipoVeiculo_Id", V(3101)},
                                        {"DataInicial", V("2020-01-01")}, {"Mensagem", V("OK")},
                                        {"TarifaCalc", V("100")}, {"Tarifa", V("100")},
                                        {"TarifaReferencial", V("100")}});
    dados->Inserir("VRK.PrecificacaoRegra",
                   {{"Origem_Id", V(origemId)}, {"Destino_Id", V(destinoId)}, {"Preco", V("100")}});
    struct Caso {
        const char* nome;
        bool idosoParcial;
        const char* tarifa;
    };
    for (const Caso& c : std::vector<Caso>{{"idoso parcial", true, "50.00"}, {"inteira", false, "100.00"}}) {
        SCOPED_TRACE(c.nome);
        TDetalhePassagem d = Detalhe("00");
        d.CodLin = linha;
        d.CodOrig = d.CodEmb = origem;
        d.CodDes = d.Desemb = destino;
        d.Saida = platform::EncodeDate(2036, 7, 1);
        d.HorInic = platform::EncodeTime(8, 0, 0, 0);
        d.Viagem = "30/06/2036";
        d.Serie = "86";
        d.Bilhete = Numero("40");
        d.Tarifa = platform::Currency();
        d.AlpTelevenda = true;
        d.MarcacaoIdosoParcial = c.idosoParcial;
        TSMVendas* m = Modulo();
        auto escopo = Escopo();
        platform::Connection* cx = VelumarServidor->ConexaoMysqlGravacao();
        platform::Transaction t(*cx);
        // The reservation service on the session's connections and companions, as the
        // sales module builds it for ConfirmarReserva.
        TServicoReservas reservas(
            ContextoDe(*m), conexoessessao::Gravacao, conexoessessao::Leitura,
            TServicoReservas::TApoio{
                m->SMPrincipal(),
                [] { return TServicoPoltronas(*conexoessessao::Gravacao(), *conexoessessao::Leitura()); },
                [] { return TServicoApoioGravacao(conexoessessao::Gravacao, conexoessessao::Leitura); },
                [] { return TServicoVerificacoes(*conexoessessao::Gravacao(), *conexoessessao::Leitura()); }});
        reservas.GravarReserva(d, cx);
        EXPECT_EQ(d.Tarifa, platform::Currency::FromDouble(100));
        platform::Query q(cx);
        q.SetSQL("SELECT CAST(Tarifa AS CHAR) FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(d.MSGPA50_Id);
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Fields(0).AsString(), c.tarifa);
        t.Rollback();
    }
}

}  // namespace
}  // namespace vendastest
