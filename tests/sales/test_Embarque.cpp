// Boarding marks, boarding queries and boarded sales over TCP against the private
// database: one list's marks in one call (items, seats, cashback, the insurance voucher,
// the list closed), the holder of the list, the principal, a seat taken twice, a boarded
// sale cancelled or moved with its cash counted once, and the cancellation record.
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/PacotesTeste.h"
#include "VendasTeste.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "host/uPermissaoUsuario.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

// One row of the marks packet. The defaults cover the usual case, so a test gives just ticket,
// boarded flag and seat; usuario matches the session user that SetUp fills in, and a mark that
// carries another user gets the whole call refused.
struct Marca {
    int32_t passagem;
    bool embarcou;
    std::string poltrona;
    std::string modelo = "BPE";
    int32_t usuario = 3002;
};

// Turns the marks into the JSON packet that ConfirmarEmbarquePassagens takes as its first
// argument. An empty poltrona travels as an empty string, not as null.
json::value PacoteMarcas(const std::vector<Marca>& marcas) {
    using platform::FieldType;
    // The column order here fixes the order of the values in AppendRow below. Changing one without
    // the other puts values under the wrong field.
    auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
        CampoPacote("Passagem_Id", FieldType::Integer), CampoPacote("ConfirmarEmbarque", FieldType::Boolean),
        CampoPacote("Poltrona", FieldType::String, 3), CampoPacote("Usuario_Id", FieldType::Integer),
        CampoPacote("Modelo", FieldType::String, 10)});
    // Values go in by position, and the packet has Usuario_Id before Modelo while Marca declares
    // modelo before usuario. Follow the packet's order here, not the struct's.
    for (const Marca& m : marcas)
        p->AppendRow({platform::Variant(int64_t(m.passagem)), platform::Variant(m.embarcou), platform::Variant(m.poltrona),
                      platform::Variant(int64_t(m.usuario)), platform::Variant(m.modelo)});
    return platform::rpc::PacketToJson(p);
}

// Gives a test its own line code, an open boarding list and a matching session, plus helpers that
// insert tickets and read back what a call left in the tables. Tests act through Confirmar or Erro
// and then compare plain strings read with De, so that a missing row, a null and a value can be
// told apart.
class EmbarqueTest : public VendasTest {
protected:
    void SetUp() override {
        // The base fixture has to run first: db, dados and Limpeza are inherited and used from
        // here on.
        VendasTest::SetUp();
        // The fee checks read it; a host test removes it while it tries the missing case.
        db->ExecSQL("INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('HabilitarCatracaEletronicaEmitente', 'N')");
        // Tickets made by Passagem share this line, the date 2031-03-04 and the 09:00 departure,
        // which makes them one trip. The taken-seat case depends on that, because two tickets must
        // compete for the same seat map.
        linha = dados->Codigo("L");
        // The session has to agree with the user and agency the connection was authenticated as:
        // the tests below get a refusal by changing the user to 3003 or the agency to 2. The code
        // and name texts are also what the history entries are expected to print, as in "0001 -
        // Agência Central" and "SAT01 - Operador".
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = 1;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_CodigoSAT = "SAT01";
        sessao.Funcionario_NomeUsual = "Operador";
        // Opened by user 3002 with no closing data, so that a closing found later was written by
        // the call under test.
        lista = dados->Inserir("VRK.Embarque", {{"Agencia_Id", V(1)}, {"UsuarioAbertura_Id", V(3002)}});
    }

    // A ticket of the test's own trip (its line), seat given or none.
    int32_t Passagem(const std::string& poltrona = "", const std::string& modelo = "BPE", const std::string& tipo = "01",
                     const std::string& agencia = "0001", const std::string& sit = "N") {
        // Ten characters built from the process id and a counter, so that parallel runs rarely
        // meet. With pid 12345 the first ticket gets 892000000 + 2345 * 100 + 1 = 892234501,
        // stored as "0892234501". The block of a process has room for 99 tickets in one test
        // before it runs into the next one.
        const std::string numero = "0" + std::to_string(892000000 + (::getpid() % 10000) * 100 + ++contador);
        // The model is padded on the left to ten characters and the series to five, as the key
        // columns hold them: "BPE" gets seven spaces. The model may have ten characters at most,
        // since the subtraction is unsigned and would wrap. An empty seat is stored as NULL, which
        // Poltrona() reads back as "NULL".
        return dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V(std::string(10 - modelo.size(), ' ') + modelo)},
             {"Serie", V("    1")}, {"Bilhete", V(numero)}, {"CodLin", V(linha)}, {"Sentido", V("1")},
             {"Saida", platform::Variant(platform::EncodeDate(2031, 3, 4))}, {"HorInic", platform::Variant(platform::EncodeTime(9, 0, 0))},
             {"Poltrona", poltrona.empty() ? Nulo() : V(poltrona)}, {"TipoBilh", V(tipo)}, {"SitBilh", V(sit)},
             {"CodEmb", V("0001")}, {"CodAgExt", V(agencia)}, {"Tarifa", platform::Variant(platform::Currency::FromPlainString("40"))}});
    }
    // The direction matters: the first id is the ticket the link starts from. The tests of this
    // file use type 2 from an adult to a child, 10 from a voucher to the ticket issued for it, and
    // 11 from a passenger's ticket to the insurance voucher.
    void Vinculo(int32_t principal, int32_t vinculada, int tipo) {
        dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(principal)},
                                               {"Passagem_Id_Vinculada", V(vinculada)}, {"Tipo", V(tipo)}});
    }
    // Callers start Ativo at the opposite of the value they expect, so that a call that leaves the
    // row alone fails the test. The returned id is the cashback row's, not the ticket's.
    int32_t Cashback(int32_t passagem, int ativo) {
        return dados->Inserir("VRK.CarteiraDigitalItemCashback",
                              {{"CarteiraDigitalItem_Id", V(89999)}, {"Passagem_Id", V(passagem)}, {"Ativo", V(ativo)}});
    }
    // Sends the marks against this test's list and returns the error text, empty on success. A
    // null session means the fixture's own; pass another to try a caller whose session does not
    // match the connection.
    std::string Confirmar(const std::vector<Marca>& marcas, const TSessao* s = nullptr) {
        return Erro("ConfirmarEmbarquePassagens",
                    {PacoteMarcas(marcas), lista, platform::rpc::TransferToJson(s ? *s : sessao)});
    }
    // Reads the first column of the first row as text. No row gives "" and a null gives "NULL"; a
    // column that holds an empty text also gives "", so a query that must tell that from a missing
    // row needs a COUNT or an IFNULL.
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    // The id is appended at the very end, so the query must finish with its comparison, such as
    // "WHERE Id =". Ordering or grouping has to sit inside the select list, as Historico does with
    // GROUP_CONCAT.
    std::string De(int32_t id, const std::string& sql) { return Valor(sql + " " + std::to_string(id)); }
    std::string Poltrona(int32_t p) { return De(p, "SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id ="); }
    // Counts the ticket's items over whatever lists they belong to. COUNT yields a row even when
    // nothing matches, so no item reads as "0" and not as "".
    std::string Itens(int32_t p) { return De(p, "SELECT COUNT(*) FROM VRK.EmbarqueItem WHERE MSGPA50_Id ="); }
    // History rows are reached through the four key columns of the ticket, because the join has no
    // ticket id to use. Entries come in cOrdem order with '|' between them, and IFNULL turns a
    // ticket without history into "", which the tests compare against directly.
    std::string Historico(int32_t p) {
        return De(p, "SELECT IFNULL(GROUP_CONCAT(h.mOp ORDER BY h.cOrdem SEPARATOR '|'), '') FROM DaROD.MSATA63 h "
                     "JOIN DaROD.MSGPA50 t ON t.Codigo = h.cCodigo AND t.Modelo = h.cMod AND t.Serie = h.cSerie "
                     "AND t.Bilhete = h.cBilhet WHERE t.Id =");
    }
    // Items are written by the service and not through dados->Inserir, so their deletes are queued
    // by list id. This has to happen before the base TearDown, the last step of the fixture.
    void TearDown() override {
        Limpeza.push_back("DELETE FROM VRK.EmbarqueItem WHERE Embarque_Id = " + std::to_string(lista));
        Limpeza.push_back("DELETE FROM VRK.EmbarqueSituacao WHERE Embarque_Id = " + std::to_string(lista));
        VendasTest::TearDown();
    }

    // googletest builds a new fixture object for each test, so contador restarts at zero and the
    // same process hands out the same ticket numbers again. Tickets left over from an earlier test
    // would therefore share keys with new ones, and the history join would mix them.
    std::string linha;
    TSessao sessao;
    int32_t lista = 0;
    int contador = 0;
};

// Four marks go in together, each meant for a different outcome: a boarding that reaches a linked
// child, a no-show that frees a seat and cancels insurance, a no-show with an empty seat in the
// mark, and a no-show for a ticket that had no seat.
TEST_F(EmbarqueTest, OneListsMarksInOneCall) {
    // Created without a seat, so "05" on it afterwards can only have come from the mark.
    const int32_t adulto = Passagem();
    // The child gets no mark of its own. Its seat and its boarding item have to arrive through the
    // type 2 link.
    const int32_t crianca = Passagem("", "BPE", "08");
    Vinculo(adulto, crianca, 2);
    const int32_t cbAdulto = Cashback(adulto, 0);
    const int32_t ficou = Passagem("07");
    const int32_t cbFicou = Cashback(ficou, 1);
    // The insurance voucher hangs on the passenger who stays behind and is not marked either. The
    // call has to find it through the type 11 link and cancel it.
    const int32_t voucher = Passagem("", "VOUCHER", "27");
    Vinculo(ficou, voucher, 11);
    // Lies between 89000 and 89998: pid 12345 leaves 357 when divided by 999, giving 89357.
    const int32_t certificado = 89000 + ::getpid() % 999;
    const int32_t seguro = dados->Inserir("VRK.SeguroViagemPassagem",
                                          {{"SeguroViagemCertificado_Id", V(certificado)}, {"Passagem_Id", V(voucher)}});
    // The cancellation row is written by the service. Its delete is queued before the call because
    // a failing ASSERT leaves the test body at once, and later lines would not run.
    Limpeza.push_back("DELETE FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " +
                      std::to_string(seguro));
    // Holds seat 09, but its mark carries an empty seat. The expected result is that nothing
    // changes: the seat stays and no history is written.
    const int32_t semPoltrona = Passagem("09");
    const int32_t semAssento = Passagem();  // not boarded and never seated: no history

    ASSERT_EQ(Confirmar({{adulto, true, "05"}, {ficou, false, "07"}, {semPoltrona, false, ""}, {semAssento, false, "11"}}),
              "");

    EXPECT_EQ(Poltrona(adulto), "05");
    // The child ends up on the adult's seat 05, with a boarding item of its own.
    EXPECT_EQ(Poltrona(crianca), "05");
    EXPECT_EQ(Itens(adulto), "1");
    EXPECT_EQ(Itens(crianca), "1");
    // Adding zero makes the database answer with a number whatever the column's type, so the text
    // can be compared with "1". The flag went from 0 to 1 for the boarded adult, and below it goes
    // from 1 to 0 for the one who stayed.
    EXPECT_EQ(De(cbAdulto, "SELECT Ativo + 0 FROM VRK.CarteiraDigitalItemCashback WHERE Id ="), "1");
    // The search stops right after the server label because the value that follows is not fixed by
    // the test. The next check picks the entry up again at the agency line.
    EXPECT_NE(Historico(adulto).find("Operação.....: Ajuste para embarque realizado\r\nServidor DS..: "), std::string::npos);
    EXPECT_NE(Historico(adulto).find("Seccionamento: 0001 - Agência Central\r\nUsuário......: SAT01 - Operador\r\n"
                                     "Poltrona.....: 05\r\n"),
              std::string::npos);

    // The mark still names seat 07, but a passenger who did not board gives the seat back.
    EXPECT_EQ(Poltrona(ficou), "NULL");
    EXPECT_EQ(Itens(ficou), "0");
    EXPECT_EQ(De(cbFicou, "SELECT Ativo + 0 FROM VRK.CarteiraDigitalItemCashback WHERE Id ="), "0");
    EXPECT_NE(Historico(ficou).find("Ajuste para embarque não realizado"), std::string::npos);
    // Cancelling the voucher shows in three places: its status becomes "C", it gets a history
    // entry of its own, and one insurance cancellation row appears.
    EXPECT_EQ(De(voucher, "SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id ="), "C");
    EXPECT_NE(Historico(voucher).find("Operação.....: Cancelamento de passagem ( Desmarcação ) \r\n"), std::string::npos);
    EXPECT_EQ(De(seguro, "SELECT COUNT(*) FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id ="), "1");

    EXPECT_EQ(Poltrona(semPoltrona), "09");
    EXPECT_EQ(Historico(semPoltrona), "");
    EXPECT_EQ(Historico(semAssento), "");

    // CONCAT is null when either part is null, so a half-written closing would read as "NULL" and
    // fail the next check. That check tests for a text that starts with "3002 ", because the time
    // after it varies.
    const std::string fechamento = De(lista, "SELECT CONCAT(UsuarioFechamento_Id, ' ', DataHoraFechamento) FROM VRK.Embarque WHERE Id =");
    EXPECT_EQ(fechamento.rfind("3002 ", 0), 0u) << fechamento;

    // Again on the closed list: the adult keeps one item, the child gains another, the
    // insurance is cancelled once and the closing stays as it was.
    ASSERT_EQ(Confirmar({{adulto, true, "05"}, {ficou, false, "07"}}), "");
    EXPECT_EQ(Itens(adulto), "1");
    EXPECT_EQ(Itens(crianca), "2");
    EXPECT_EQ(De(seguro, "SELECT COUNT(*) FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id ="), "1");
    // The whole text is compared, time included, so a second closing by the same user at a later
    // time would show.
    EXPECT_EQ(De(lista, "SELECT CONCAT(UsuarioFechamento_Id, ' ', DataHoraFechamento) FROM VRK.Embarque WHERE Id ="),
              fechamento);
}

// Another terminal holds this test's boarding list past the lock wait when the list is
// closed: the whole list runs again and each ticket keeps one boarding item, instead of
// the lost lock reaching the operator as a failed confirmation.
TEST_F(EmbarqueTest, ListRunsAgainAfterALostLock) {
    // Starts without a seat, while the other ticket starts on seat 07, so both results below are
    // changes the call had to make.
    const int32_t adulto = Passagem();
    const int32_t ficou = Passagem("07");
    EXPECT_EQ(ComBloqueioAteNovaRodada("SELECT Id FROM VRK.Embarque WHERE Id = " + std::to_string(lista) + " FOR UPDATE",
                                       // The boarding item names the list, so its write is the
                                       // first to wait on the list's lock.
                                       "INSERT INTO EmbarqueItem",
                                       [&] { return Confirmar({{adulto, true, "05"}, {ficou, false, "07"}}); }),
              "");
    // The end state must be that of a call that met no lock: seat given, one item, the other seat
    // free and the list closed by the session's user.
    EXPECT_EQ(Poltrona(adulto), "05");
    EXPECT_EQ(Itens(adulto), "1");
    EXPECT_EQ(Poltrona(ficou), "NULL");
    EXPECT_EQ(De(lista, "SELECT UsuarioFechamento_Id FROM VRK.Embarque WHERE Id ="), "3002");
}

// The mark names the issued ticket while the cashback row belongs to the voucher it came from, so
// the call has to go back along the type 10 link to find it.
TEST_F(EmbarqueTest, BPeFromAVoucherSwitchesTheVouchersCashback) {
    const int32_t voucher = Passagem("", "VOUCHER");
    const int32_t bpe = Passagem("03");
    Vinculo(voucher, bpe, 10);
    // Starts active, and the three calls below go not boarded, boarded, not boarded. The flag must
    // read 0, 1, 0, so a call that silently did nothing fails at its own step.
    const int32_t cb = Cashback(voucher, 1);
    ASSERT_EQ(Confirmar({{bpe, false, "03", "BPE"}}), "");
    EXPECT_EQ(De(cb, "SELECT Ativo + 0 FROM VRK.CarteiraDigitalItemCashback WHERE Id ="), "0");
    ASSERT_EQ(Confirmar({{bpe, true, "03", "BPE"}}), "");
    EXPECT_EQ(De(cb, "SELECT Ativo + 0 FROM VRK.CarteiraDigitalItemCashback WHERE Id ="), "1");
    // Another terminal holds the cashback past the lock wait: the list runs again.
    EXPECT_EQ(ComBloqueioAteNovaRodada("SELECT Id FROM VRK.CarteiraDigitalItemCashback WHERE Id = " +
                                           std::to_string(cb) + " FOR UPDATE",
                                       "UPDATE CarteiraDigitalItemCashback SET Ativo",
                                       [&] { return Confirmar({{bpe, false, "03", "BPE"}}); }),
              "");
    // The flag stood at 1 before the locked call, so reading 0 here shows that the repeated run
    // wrote its change and did not merely report success.
    EXPECT_EQ(De(cb, "SELECT Ativo + 0 FROM VRK.CarteiraDigitalItemCashback WHERE Id ="), "0");
}

// The cases run one after another on the same tickets and the same list. That works because a
// refused call writes nothing; a case that did succeed would disturb the ones after it.
TEST_F(EmbarqueTest, RefusalsLeaveEverythingAsItWas) {
    const int32_t p = Passagem();
    const int32_t ocupada = Passagem("06");  // another passenger of the trip holds seat 06
    // A seatless ticket of line 4000's 20:00 outbound, whose seat map has 48 seats.
    const int32_t demo = dados->Inserir(
        "DaROD.MSGPA50",
        {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("       BPE")}, {"Serie", V("    1")},
         {"Bilhete", V("0" + std::to_string(893000000 + (::getpid() % 10000) * 100))}, {"CodLin", V("4000")},
         {"Sentido", V("1")}, {"Saida", V("2027-07-26")}, {"HorInic", V("20:00:00")}, {"TipoBilh", V("01")},
         {"SitBilh", V("N")}, {"CodEmb", V("0001")}, {"Desemb", V("0120")}, {"CodAgExt", V("0001")}});
    // The call is kept as a function, so it runs inside the loop under its own trace and not while
    // the table is being built.
    struct Caso {
        std::string nome;
        std::function<std::string()> chamar;
        std::string erro;
    };
    // A copy of the valid session that differs in the user alone, so the refusal can have no other
    // cause.
    TSessao outra = sessao;
    outra.Usuario_Id = 3003;
    // The lambdas capture by reference, so the tickets and sessions above must outlive the loop.
    // In the seat map case the first mark, seat 05 for p, is valid by itself and the second asks
    // for seat 60 of 48. Finding p still without a seat proves that one bad mark undoes the whole
    // list.
    const std::vector<Caso> casos = {
        {"poltrona dupla", [&] { return Confirmar({{p, true, "06"}}); },
         "Erro ao realizar a confirmação de embarque!\rPoltrona 06 já ocupada pela passagem Id " + std::to_string(ocupada) +
             "."},
        {"poltrona fora do mapa", [&] { return Confirmar({{p, true, "05"}, {demo, true, "60"}}); },
         "Erro ao realizar a confirmação de embarque!\rPoltrona 60 não existe no mapa de poltronas desta partida."},
        {"sessão de outro usuário", [&] { return Confirmar({{p, true, "05"}}, &outra); },
         "Operação recusada: a sessão pertence a outro usuário."},
        {"marca em nome de outro", [&] { return Confirmar({{p, true, "05", "BPE", 3003}}); },
         "Operação recusada: a sessão pertence a outro usuário."},
        {"lista inexistente",
         [&] {
             // Calls the service directly because Confirmar sends the fixture's list. The number
             // is close to the top of a 32-bit integer, so it fits the parameter while no list is
             // expected to have it.
             return Erro("ConfirmarEmbarquePassagens",
                         {PacoteMarcas({{p, true, "05"}}), 2147483000, platform::rpc::TransferToJson(sessao)});
         },
         "Lista de embarque 2147483000 não encontrada."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.chamar(), c.erro);
        // Both tickets are read after every case, including those that do not name demo, so a
        // write that slipped through is pinned to the case that caused it.
        EXPECT_EQ(Poltrona(p), "NULL");
        EXPECT_EQ(Poltrona(demo), "NULL");
        EXPECT_EQ(Itens(p), "0");
        // IFNULL maps a missing closing time to a readable word, so the check says that the list
        // is still open.
        EXPECT_EQ(De(lista, "SELECT IFNULL(DataHoraFechamento, 'aberta') FROM VRK.Embarque WHERE Id ="), "aberta");
    }
}

// Who holds the list is read from its EmbarqueSituacao rows, which the test inserts directly.
TEST_F(EmbarqueTest, AnotherAgentHoldsTheListUntilItEnds) {
    const int32_t p = Passagem();
    dados->Inserir("VRK.EmbarqueSituacao", {{"Embarque_Id", V(lista)}, {"Situacao", V("Em andamento")}, {"Usuario_Id", V(3002)}});
    // Comes after the row of user 3002, and that order is the point: an earlier claim of one's own
    // does not help once another user has taken the list over.
    dados->Inserir("VRK.EmbarqueSituacao", {{"Embarque_Id", V(lista)}, {"Situacao", V("Em andamento")}, {"Usuario_Id", V(3003)}});
    EXPECT_EQ(Confirmar({{p, true, "05"}}),
              "Tempo expirado para ajuste de embarque! Registro indisponível.\r\n\r\nInicie novamente o processo.");
    EXPECT_EQ(Itens(p), "0");
    // The end is recorded as a further row by the same user 3003; the two earlier rows stay. The
    // identical call that was refused above now goes through.
    dados->Inserir("VRK.EmbarqueSituacao", {{"Embarque_Id", V(lista)}, {"Situacao", V("Concluído")}, {"Usuario_Id", V(3003)}});
    EXPECT_EQ(Confirmar({{p, true, "05"}}), "");
    EXPECT_EQ(Itens(p), "1");
}

TEST_F(EmbarqueTest, AgencyBoardingFlagsAndQueries) {
    // Three starting points: a complement row with the flag at 0, no row but boarded, and no row
    // and not boarded. They lead to an update, an insert and no write.
    const int32_t comComplemento = Passagem("02");
    const int32_t complemento = dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(comComplemento)}, {"EmbarqueRealizado", V(0)}});
    const int32_t semComplemento = Passagem("03");
    const int32_t naoEmbarcou = Passagem("04");
    // Rows the service may add have no Inserir behind them, so their deletes are queued here,
    // ahead of the ASSERT that could end the test. The ticket that did not board is included in
    // case a row is wrongly created for it.
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (" + std::to_string(semComplemento) + ", " +
                      std::to_string(naoEmbarcou) + ")");
    using platform::FieldType;
    // Here the flag is an integer column called EmbarqueRealizado, unlike the boolean
    // ConfirmarEmbarque in the marks packet of the boarding list.
    auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
        CampoPacote("Passagem_Id", FieldType::Integer), CampoPacote("EmbarqueRealizado", FieldType::Integer)});
    // One element has to name std::pair, because the element type of the braced list is deduced
    // from it; the bare pairs then convert to that type.
    for (auto [id, e] : {std::pair{comComplemento, 1}, {semComplemento, 1}, {naoEmbarcou, 0}})
        p->AppendRow({platform::Variant(int64_t(id)), platform::Variant(int64_t(e))});
    ASSERT_EQ(Erro("ConfirmarEmbarqueAgencia", {platform::rpc::PacketToJson(p), platform::rpc::TransferToJson(sessao)}), "");
    EXPECT_EQ(De(complemento, "SELECT EmbarqueRealizado + 0 FROM DaROD.MSGPA50Complemento WHERE Id ="), "1");
    // GROUP_CONCAT checks value and row count in one go: "1" means exactly one row with the flag
    // set, while a duplicate would read "1,1".
    EXPECT_EQ(De(semComplemento, "SELECT GROUP_CONCAT(EmbarqueRealizado + 0) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id ="), "1");
    EXPECT_EQ(De(naoEmbarcou, "SELECT COUNT(*) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id ="), "0");
    EXPECT_NE(Historico(semComplemento).find("Operação.....: Embarque realizado\r\n"), std::string::npos);

    const std::string numero = De(semComplemento, "SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id =");
    // The same ticket written in several ways, with the answer expected for each.
    struct Caso {
        std::string modelo, serie, bilhete;
        bool esperado;
    };
    // The query must accept the model and series trimmed or padded, and the number without its
    // leading zero, as "892234502" for "0892234502". Series 2 belongs to no ticket with this
    // number and must answer false.
    for (const Caso& c : {Caso{"BPE", "1", numero, true}, Caso{"       BPE", "    1", numero, true},
                          Caso{"BPE", "1", std::to_string(std::stoll(numero)), true},
                          Caso{"BPE", "2", numero, false}}) {
        SCOPED_TRACE(c.modelo + "/" + c.serie + "/" + c.bilhete);
        EXPECT_EQ(Chamar("VerificarEmbarquePassagem", {"00001", c.modelo, c.serie, c.bilhete}), c.esperado);
    }
    EXPECT_EQ(Chamar("VerificarEmbarquePassagem", {"00001", "BPE", "1", De(naoEmbarcou, "SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id =")}),
              false);

    // The alternative boarding point: one row per ticket, the last code kept.
    EXPECT_EQ(Chamar("InformarEmbarqueAlternativo", {naoEmbarcou, "0120"}), true);
    EXPECT_EQ(Chamar("InformarEmbarqueAlternativo", {naoEmbarcou, "0002"}), true);
    // A second row would make this read "0120,0002", so the single code shows that the later call
    // replaced the earlier one.
    EXPECT_EQ(De(naoEmbarcou, "SELECT GROUP_CONCAT(Embarque_Codigo) FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id ="),
              "0002");
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = " + std::to_string(naoEmbarcou));
}

// Baggage is recorded on the adult's boarding item alone, and the queries are then asked through
// the adult, the excess baggage ticket and the child.
TEST_F(EmbarqueTest, BoardingAndBaggageQueriesFollowLinks) {
    const int32_t adulto = Passagem();
    const int32_t crianca = Passagem("", "BPE", "08");
    Vinculo(adulto, crianca, 2);
    ASSERT_EQ(Confirmar({{adulto, true, "05"}}), "");
    // Tied to the adult through ExcessoBagagem and not through PassagemVinculo, so the baggage
    // query has to follow a second kind of link.
    const int32_t excesso = Passagem("", "BPE", "13");
    dados->Inserir("VRK.ExcessoBagagem", {{"Passagem_Id_Bilhete", V(adulto)}, {"Passagem_Id_Excesso", V(excesso)}});
    // Relies on the ASSERT above: without a boarding item De returns "" and std::stoi throws.
    const int32_t item = std::stoi(De(adulto, "SELECT Id FROM VRK.EmbarqueItem WHERE MSGPA50_Id ="));
    // Falls between 800000 and 899999; pid 12345 gives 812345.
    const std::string etiqueta = std::to_string(800000 + ::getpid() % 100000);
    dados->Inserir("VRK.EmbarqueItemBagagem", {{"EmbarqueItem_Id", V(item)}, {"Empresa", V("00001")}, {"Modelo", V("ETQ")},
                                               {"Serie", V("1")}, {"Numero", V(etiqueta)}, {"EmbarqueUsuario_Id", V(3002)}});

    auto embarque = PacoteDe(Chamar("CarregarEmbarquePorPassagem", {adulto}));
    ASSERT_EQ(embarque->RowCount(), 1u);
    // Columns are looked up by name, so a new or moved column in the answer does not break the
    // test.
    EXPECT_EQ(embarque->Value(0, size_t(embarque->FieldIndexOf("Agencia"))).AsString(), "0001 - Agência Central");
    EXPECT_EQ(embarque->Value(0, size_t(embarque->FieldIndexOf("UsuarioFechamento"))).AsString().rfind("3002 - ", 0), 0u);

    // etiqueta works as a flag: empty means that the row must come without a baggage number, and
    // other text means that it must have one.
    struct Caso {
        int32_t passagem;
        size_t linhas;
        const char* etiqueta;
    };
    // The excess ticket must show the adult's baggage. The child has a boarding item but no
    // baggage, so it still gets one row, with a null Numero.
    for (const Caso c : {Caso{adulto, 1, "s"}, Caso{excesso, 1, "s"}, Caso{crianca, 1, ""}}) {
        SCOPED_TRACE(c.passagem);
        auto b = PacoteDe(Chamar("CarregarListaBagagensPorPassagem", {c.passagem}));
        ASSERT_EQ(b->RowCount(), c.linhas);
        EXPECT_EQ(b->Value(0, size_t(b->FieldIndexOf("Numero"))).IsNull(), std::string(c.etiqueta).empty());
    }
    // The opposite direction: from the printed tag back to the ticket, compared by the number
    // stored on the adult's ticket.
    auto dadosBagagem = PacoteDe(Chamar("CarregarDadosBagagem", {"00001", "ETQ", "1", etiqueta}));
    ASSERT_EQ(dadosBagagem->RowCount(), 1u);
    EXPECT_EQ(dadosBagagem->Value(0, size_t(dadosBagagem->FieldIndexOf("Bilhete"))).AsString(),
              De(adulto, "SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id ="));
}

// Adds a boarded sale to the boarding fixture: two vouchers, a ticket issued for the first of
// them, 50 in cash and 30 by card, recorded at an agency created for the test. A second agency
// stands ready as the target of a move.
class VendaEmbarcadaTest : public EmbarqueTest {
protected:
    void SetUp() override {
        EmbarqueTest::SetUp();
        agenciaVelha = dados->Codigo("V");
        agenciaNova = dados->Codigo("N");
        idVelha = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(agenciaVelha)}, {"Nome", V("Velha")}});
        idNova = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(agenciaNova)}, {"Nome", V("Nova")}});
        // The agency that recorded the boarded sale settles it: the operator works there.
        platform::rpc::Principal p = Operador;
        // The connection's principal and the session sent in the calls are both moved to the old
        // agency. Changing just one of them would make the two disagree, and the calls check them
        // against each other.
        p.Seccionamento_Id = idVelha;
        p.Seccionamento_Codigo = agenciaVelha;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, p));
        sessao.Seccionamento_Id = idVelha;
        sessao.Seccionamento_Codigo = agenciaVelha;
        sessao.Seccionamento_Nome = "Velha";
        // Cash movements are tied to an agency through its SeccionamentoCartaoKacard row. Both
        // agencies need one, since a move books a return at the old agency and a charge at the new
        // one.
        for (int32_t a : {idVelha, idNova})
            dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(a)}, {"Ativo", V(1)}, {"Token", V("t")}});
        venda = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Tipo", V("Cobrador")}, {"Seccionamento_Id", V(idVelha)}});
        // Two vouchers of the same sale and a ticket issued for one of them.
        for (int i = 0; i < 2; ++i) {
            // Each voucher is both a boarded ticket and an item of the sale. There are two of them
            // so that cash counted per ticket would show up as two movements or as 100.00.
            vouchers.push_back(Passagem("", "VOUCHER", "01", agenciaVelha));
            dados->Inserir("Embarcado.Passagem", {{"MSGPA50_Id", V(vouchers.back())}, {"Venda_Id", V(venda)}});
            dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(vouchers.back())}});
        }
        // Linked to the first voucher but given no item in the sale, so a move of the sale reaches
        // it through the link alone.
        emitida = Passagem("", "EMB", "01", agenciaVelha);
        Vinculo(vouchers[0], emitida, 10);
        dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Dinheiro")},
                                              {"Valor", platform::Variant(platform::Currency::FromPlainString("50"))}});
        // The card payment's id is kept because cancelling must mark this payment, while the cash
        // one must get no status row.
        cartao = dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Cartão de crédito")},
                                                       {"Valor", platform::Variant(platform::Currency::FromPlainString("30"))}});
        // These rows are written by the calls under test, so they are removed by sale, payment or
        // ticket id.
        Limpeza.push_back("DELETE FROM VRK.VendaPagamentoSituacao WHERE VendaPagamento_Id = " + std::to_string(cartao));
        Limpeza.push_back("DELETE FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + std::to_string(venda));
        Limpeza.push_back("DELETE FROM VRK.PassagemCancelamento WHERE MSGPA50_Id IN (" + std::to_string(vouchers[0]) +
                          ", " + std::to_string(vouchers[1]) + ")");
    }
    // Lists the sale's cash movements in the order they were written, each as type, agency id and
    // value, such as "Devolução 12 50.00" for agency 12. The cast fixes two decimals, and a sale
    // without movements reads as "".
    std::string Movimentos() {
        return De(venda, "SELECT IFNULL(GROUP_CONCAT(CONCAT(t.Tipo, ' ', k.Seccionamento_Id, ' ', CAST(t.Valor AS DECIMAL(12,2))) "
                         "ORDER BY t.Id SEPARATOR ', '), '') FROM VRK.VendaTransacaoCartao t "
                         "JOIN VRK.SeccionamentoCartaoKacard k ON k.Id = t.SeccionamentoCartaoKacard_Id WHERE t.Venda_Id =");
    }

    // vouchers is filled by SetUp, and index 0 is the one that emitida was issued for.
    std::string agenciaVelha, agenciaNova;
    int32_t idVelha = 0, idNova = 0, venda = 0, cartao = 0, emitida = 0;
    std::vector<int32_t> vouchers;
};

TEST_F(VendaEmbarcadaTest, CancellingCountsTheSalesCashOnce) {
    ASSERT_EQ(Erro("CancelarVendaEmbarcada", {venda, platform::rpc::TransferToJson(sessao)}), "");
    for (int32_t v : vouchers) {
        EXPECT_EQ(De(v, "SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id ="), "C");
        EXPECT_EQ(De(v, "SELECT CONCAT(Usuario_Id, ' ', Agencia_Id, ' ', Obs) FROM VRK.PassagemCancelamento WHERE MSGPA50_Id ="),
                  "3002 " + std::to_string(idVelha) + " Cancelamento de passagem (Venda embarcada)");
        EXPECT_NE(Historico(v).find("Operação........: Cancelamento de passagem (Venda embarcada)\r\nServidor DS..: "),
                  std::string::npos);
    }
    // Exactly one status row for the card payment; a repeated one would read
    // "Cancelado,Cancelado".
    EXPECT_EQ(De(cartao, "SELECT GROUP_CONCAT(Situacao) FROM VRK.VendaPagamentoSituacao WHERE VendaPagamento_Id ="), "Cancelado");
    EXPECT_EQ(De(venda, "SELECT COUNT(*) FROM VRK.VendaPagamentoSituacao s JOIN VRK.VendaPagamento p ON p.Id = s.VendaPagamento_Id "
                        "WHERE p.Tipo = 'Dinheiro' AND p.Venda_Id ="),
              "0");
    // One return of 50.00 for a sale with two vouchers: the cash is counted per sale, and the 30
    // paid by card stays out of it.
    EXPECT_EQ(Movimentos(), "Devolução " + std::to_string(idVelha) + " 50.00");

    EXPECT_EQ(Erro("CancelarVendaEmbarcada", {venda, platform::rpc::TransferToJson(sessao)}),
              "Erro ao cancelar as passagens da venda: Nenhum registro disponível para esta operação.");
    // The sale has nothing left to cancel by now, yet the session message is the one expected. The
    // caller's identity is therefore checked before the state of the sale.
    TSessao outra = sessao;
    outra.Usuario_Id = 3003;
    EXPECT_EQ(Erro("CancelarVendaEmbarcada", {venda, platform::rpc::TransferToJson(outra)}),
              "Operação recusada: a sessão pertence a outro usuário.");
}

TEST_F(VendaEmbarcadaTest, MovingToAnotherAgencyReturnsAndChargesTheCashOnce) {
    ASSERT_EQ(Erro("AlterarAgenciaEmitenteVendaEmbarcada", {venda, agenciaNova, platform::rpc::TransferToJson(sessao)}), "");
    // The issued ticket moves along with the vouchers although it is not an item of the sale.
    for (int32_t p : {vouchers[0], vouchers[1], emitida})
        EXPECT_EQ(De(p, "SELECT CodAgExt FROM DaROD.MSGPA50 WHERE Id ="), agenciaNova) << p;
    EXPECT_EQ(De(venda, "SELECT Seccionamento_Id FROM VRK.Venda WHERE Id ="), std::to_string(idNova));
    // The return at the old agency is written before the charge at the new one, for the same
    // 50.00, so the two balance.
    EXPECT_EQ(Movimentos(), "Devolução " + std::to_string(idVelha) + " 50.00, Venda " + std::to_string(idNova) + " 50.00");
    EXPECT_NE(Historico(vouchers[0]).find("Agência anterior: " + agenciaVelha + " - Velha\r\nAgência nova....: " + agenciaNova +
                                          " - Nova\r\nData e hora.....: "),
              std::string::npos);

    // A sale without boarded tickets: nothing, no error.
    const int32_t vazia = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(idVelha)}});
    EXPECT_EQ(Erro("AlterarAgenciaEmitenteVendaEmbarcada", {vazia, agenciaNova, platform::rpc::TransferToJson(sessao)}), "");
}

// Moving a boarded sale or a ticket to another agency's books is a back-office correction:
// a plain operator of the sale's own agency is refused, and no ticket, sale, card-programme
// row or history line moves.
TEST_F(VendaEmbarcadaTest, OnlyAnAdministratorMovesToAnotherAgency) {
    // A second connection with its own principal, because the fixture's Pdv connection is the one
    // allowed to make these moves.
    velumar::test::RpcClient operador;
    platform::rpc::Principal p = Operador;
    p.Usuario_Id = 3004;
    p.Usuario_Login = "operador";
    p.Seccionamento_Id = idVelha;
    p.Seccionamento_Codigo = agenciaVelha;
    Conectar(operador, p);
    // The session's user is changed along with the principal's. Otherwise the call would be
    // refused for a foreign session and the role check would not be reached.
    TSessao s = sessao;
    s.Usuario_Id = 3004;
    // A ticket of the same agency that belongs to no sale, so the refusal is also tried where no
    // sale is involved.
    const int32_t avulsa = Passagem("", "BPE", "01", agenciaVelha);
    struct Caso {
        const char* metodo;
        int32_t alvo;
    };
    for (const Caso& c : {Caso{"AlterarAgenciaEmitenteVendaEmbarcada", venda},
                          Caso{"AlterarAgenciaEmitentePassagem", vouchers[0]},
                          Caso{"AlterarAgenciaEmitentePassagem", avulsa}}) {
        SCOPED_TRACE(std::string(c.metodo) + " " + std::to_string(c.alvo));
        EXPECT_EQ(Erro(operador, c.metodo, {c.alvo, agenciaNova, platform::rpc::TransferToJson(s)}),
                  kMsgSomenteAdministrador);
    }
    // Covers the tickets that a successful move would have changed, including the one reached
    // through a link.
    for (int32_t t : {vouchers[0], vouchers[1], emitida, avulsa}) {
        EXPECT_EQ(De(t, "SELECT CodAgExt FROM DaROD.MSGPA50 WHERE Id ="), agenciaVelha) << t;
        EXPECT_EQ(Historico(t), "") << t;
    }
    EXPECT_EQ(De(venda, "SELECT Seccionamento_Id FROM VRK.Venda WHERE Id ="), std::to_string(idVelha));
    EXPECT_EQ(Movimentos(), "");
    operador.Close();
}

// One ticket moved to another issuing agency: its agency and its history change; another
// agency's ticket, or another user's session, is refused and leaves the ticket as it was.
TEST_F(VendaEmbarcadaTest, OneTicketMovesToAnotherIssuingAgency) {
    // Three owners: the session's own agency, another agency, and an empty agency code.
    const int32_t propria = Passagem("", "BPE", "01", agenciaVelha);
    const int32_t alheia = Passagem("", "BPE", "01", "0120");
    const int32_t semAgencia = Passagem("", "BPE", "01", "");
    TSessao outra = sessao;
    outra.Usuario_Id = 3003;
    // The ticket is one the agency may move, so the foreign session is the sole reason for the
    // refusal.
    EXPECT_EQ(Erro("AlterarAgenciaEmitentePassagem", {propria, agenciaNova, platform::rpc::TransferToJson(outra)}),
              "Operação recusada: a sessão pertence a outro usuário.");
    // A ticket without an agency is treated like another agency's: ownership that cannot be shown
    // counts as refused.
    for (int32_t p : {alheia, semAgencia})
        EXPECT_EQ(Erro("AlterarAgenciaEmitentePassagem", {p, agenciaNova, platform::rpc::TransferToJson(sessao)}),
                  kMsgVendaOutroSeccionamento)
            << p;
    // Read before the accepted move below, which changes the first ticket and gives it a history
    // entry.
    const std::pair<int32_t, std::string> esperadas[] = {{propria, agenciaVelha}, {alheia, "0120"}, {semAgencia, ""}};
    for (const auto& [p, agencia] : esperadas) {
        EXPECT_EQ(De(p, "SELECT CodAgExt FROM DaROD.MSGPA50 WHERE Id ="), agencia) << p;
        EXPECT_EQ(Historico(p), "") << p;
    }
    ASSERT_EQ(Erro("AlterarAgenciaEmitentePassagem", {propria, agenciaNova, platform::rpc::TransferToJson(sessao)}), "");
    EXPECT_EQ(De(propria, "SELECT CodAgExt FROM DaROD.MSGPA50 WHERE Id ="), agenciaNova);
    EXPECT_NE(Historico(propria).find("Agência anterior: " + agenciaVelha + " - Velha\r\nAgência nova....: " +
                                      agenciaNova + " - Nova\r\nData e hora.....: "),
              std::string::npos);
}

// Recording the same ticket twice must overwrite the first row; two rows would read as a list
// separated by a comma.
TEST_F(EmbarqueTest, CancellationRecordIsOneRowPerTicket) {
    const int32_t p = Passagem("04");
    Limpeza.push_back("DELETE FROM VRK.PassagemCancelamento WHERE MSGPA50_Id = " + std::to_string(p));
    ASSERT_EQ(Erro("GravarPassagemCancelamento", {p, platform::rpc::TransferToJson(sessao), "primeiro"}), "");
    ASSERT_EQ(Erro("GravarPassagemCancelamento", {p, platform::rpc::TransferToJson(sessao), "segundo"}), "");
    EXPECT_EQ(De(p, "SELECT GROUP_CONCAT(CONCAT(Usuario_Id, ' ', Agencia_Id, ' ', Obs)) FROM VRK.PassagemCancelamento WHERE MSGPA50_Id ="),
              "3002 1 segundo");
    // Writing the record does not cancel the ticket: its status is still "N".
    EXPECT_EQ(De(p, "SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id ="), "N");
    // Same user but another agency, which has a refusal message of its own.
    TSessao outra = sessao;
    outra.Seccionamento_Id = 2;
    EXPECT_EQ(Erro("GravarPassagemCancelamento", {p, platform::rpc::TransferToJson(outra), "terceiro"}),
              "Operação recusada: a sessão pertence a outro seccionamento.");
}

// The web platform reaches the boarding answers over REST.
TEST_F(EmbarqueTest, WebCallerReachesBoardingOverRest) {
    const int32_t p = Passagem("02");
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"EmbarqueRealizado", V(1)}});
    const std::string numero = De(p, "SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id =");
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    // Arguments travel as path segments in the order of the method's parameters. The second path
    // differs in the series alone, so a false answer is shown to arrive as a normal 200 response
    // too.
    const std::vector<std::pair<std::string, json::value>> casos = {
        {"TSMVendas/VerificarEmbarquePassagem/00001/BPE/1/" + numero, true},
        {"TSMVendas/VerificarEmbarquePassagem/00001/BPE/2/" + numero, false},
        {"TSMEmbarqueVirtual/CancelarTaxaVirtual/" + std::to_string(p), true},
    };
    for (const auto& [caminho, esperado] : casos) {
        auto r = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/" + caminho,
                                        velumar::test::BasicAuth(web.Usuario, web.Senha));
        // Stops here on another status, since the body of a failed request need not be JSON and
        // json::parse would throw.
        ASSERT_EQ(r.Status, 200) << caminho << " " << r.Corpo;
        // The body must be the bare value: the same answer wrapped in an object would not compare
        // equal.
        EXPECT_EQ(json::parse(r.Corpo), esperado) << caminho;
    }
}

}  // namespace
}  // namespace vendastest
