// Ticket and sale queries and the sale-side checks over TCP against the private database:
// the tickets of a sale across the item tables, a partial payment shared per passenger,
// the link tree and link names, one ticket by key, the agency key for outside APIs, the
// ticket kinds, the refund ancestry, the voucher's issued BP-e, contracts, line types and
// the round trip of a tourism sale. The demo rows of ids 83000-83999 are read, never changed.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "sales/recording/uConsultasVenda.h"
#include "base/KaUtils.h"
#include "platform/core/Convert.h"

namespace vendastest {
namespace {

// Runs sale and ticket queries by name against the server and checks each answer against rows
// whose values are known beforehand. A test either reads the demo rows or builds its own through
// dados, links them to a sale, a passenger or another ticket, and then calls the method. Passagem
// gives back only the row id, so methods that take the ticket key need NumeroDe afterwards, and
// Vinculo joins two ids that already exist. Changes to rows that dados did not insert need their
// own undo statement in Limpeza.
class ConsultasTest : public VendasTest {
protected:
    // A ticket of this test process: company 00001, model BPE, series 1, a number of its own.
    int32_t Passagem(const std::string& tipo, const std::string& situacao, const char* tarifa,
                     const std::string& poltrona = "10") {
        // Each process gets a block of 100 numbers picked by its pid, so parallel runs seldom
        // share a key. With pid 12345 the block starts at 971234500, the first ticket is
        // 971234501, and PadZeros stores it as 0971234501. A test that made 100 tickets or more
        // would run into the block of the next pid.
        const std::string numero = std::to_string(++contador + 970000000 + (::getpid() % 20000) * 100);
        // The key columns are stored padded: Modelo with blanks to ten characters, Serie to five,
        // Bilhete with zeros to ten digits. Tests may still send "BPE" and "1", because the
        // methods called that way have to match the padded form. An empty poltrona is stored as
        // NULL rather than as an empty seat.
        return dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                {"Empresa", V("00001")},
                                                {"Modelo", V("       BPE")},
                                                {"Serie", V("    1")},
                                                {"Bilhete", V(PadZeros(numero, 10))},
                                                {"CodOrig", V("0001")},
                                                {"CodDes", V("0120")},
                                                {"CodEmb", V("0001")},
                                                {"Desemb", V("0120")},
                                                {"Poltrona", poltrona.empty() ? Nulo() : V(poltrona)},
                                                {"TipoBilh", V(tipo)},
                                                {"SitBilh", V(situacao)},
                                                {"Tarifa", V(tarifa)}});
    }
    // Reads the number back from the row instead of computing it again, so it comes with its
    // leading zeros, as stored. The id must exist, since the first row is read without a check for
    // an empty result.
    std::string NumeroDe(int32_t id) {
        platform::Query q(db.get());
        q.SetSQL("SELECT Bilhete FROM DaRod.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        return q.Fields(0).AsString();
    }
    // The direction matters: principal is the ticket the link starts from, vinculada the one that
    // came out of it. The returned id is that of the link row, not of a ticket, and serves to set
    // link columns not filled in here, such as TipoSubstituicao.
    int32_t Vinculo(int32_t principal, int32_t vinculada, int tipo) {
        return dados->Inserir("PassagemVinculo", {{"Passagem_Id_Principal", V(principal)},
                                                  {"Passagem_Id_Vinculada", V(vinculada)},
                                                  {"Tipo", V(tipo)}});
    }
    // Starts at zero in every test, because gtest builds a new fixture object for each one.
    // Tickets made by Passagem and by the trip helper of the look-up test both draw from it, so no
    // value is used twice within a test.
    int contador = 0;
};

// The sale's form ticket and its two BP-e tickets, by item id; only the computerised form
// says Informatizado.
TEST_F(ConsultasTest, SaleTicketsComeFromEveryItemTableInItemOrder) {
    auto p = PacoteDe(Chamar("CarregarPassagensDaVenda", {83001}));
    // Stops the test on a wrong count, since the loop below reads rows 0 to 2 by index.
    ASSERT_EQ(p->RowCount(), 3u);
    const std::vector<int64_t> ids = {83001, 83002, 83003};
    const std::vector<bool> informatizado = {true, false, false};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Inteiro(*p, i, "Id"), ids[i]);
        // The flag arrives as a number, so it is turned into a bool before comparing; any value
        // other than zero counts as true.
        EXPECT_EQ(Inteiro(*p, i, "Informatizado") != 0, informatizado[i]) << i;
        EXPECT_EQ(Texto(*p, i, "Sentido"), "Ida");
        EXPECT_EQ(Inteiro(*p, i, "Venda_Id"), 83001);
    }
    EXPECT_EQ(Texto(*p, 0, "Agencia_Emitente"), "0001 - Agência Central");
    // The procedure stand-in sees the same three.
    EXPECT_EQ(PacoteDe(Chamar("CarregarPassagens", {83001}))->RowCount(), 3u);
}

// 50.00 paid on a sale of 200.00, of which passenger A holds 150.00.
TEST_F(ConsultasTest, PartialPaymentIsSharedPerPassenger) {
    const int32_t venda = dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    const int32_t pessoaA = dados->Inserir("Pessoa", {{"Nome", V("Passageira A")}});
    const int32_t pessoaB = dados->Inserir("Pessoa", {{"Nome", V("Passageiro B")}});
    dados->Inserir("PessoaFisica", {{"Pessoa_Id", V(pessoaA)}, {"CPF", V("111.111.111-11")}});
    dados->Inserir("PessoaFisica", {{"Pessoa_Id", V(pessoaB)}, {"CPF", V("222.222.222-22")}});
    // Passenger A holds two tickets and B one, so the answer must add up fares per person: three
    // tickets have to become two rows.
    const std::vector<std::pair<int32_t, const char*>> bilhetes = {
        {pessoaA, "100.00"}, {pessoaA, "50.00"}, {pessoaB, "50.00"}};
    // Each ticket needs both rows: VendaItemBPe ties it to the sale, and the complement ties it to
    // the passenger by whom the query groups.
    for (const auto& [pessoa, tarifa] : bilhetes) {
        const int32_t id = Passagem("01", "N", tarifa);
        dados->Inserir("VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
        dados->Inserir("DaRod.MSGPA50Complemento", {{"MSGPA50_Id", V(id)}, {"Pessoa_Id", V(pessoa)}});
    }
    // The second argument is the amount already paid, which the method spreads over the passengers
    // in proportion to their fares.
    auto p = PacoteDe(Chamar("CarregarPassagensVendaPorCliente", {venda, 50.0}));
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(Inteiro(*p, 0, "Pessoa_Id"), pessoaA);
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TotalBruto"), 150.0);
    // TotalGeral is the sum for the whole sale, 100 + 50 + 50, and is repeated on the passenger's
    // row as the base of the share.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TotalGeral"), 200.0);
    // Passenger A's share is 50.00 x 150 / 200 = 37.50. The amounts were chosen to be exact in
    // binary, so comparing doubles leaves no rounding to allow for.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "ValorAbatido"), 37.5);
    // What passenger A still owes: 150.00 - 37.50 = 112.50.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "Total"), 112.5);
    // Half of the 112.50 in Total.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TotalDisponivel"), 56.25);
    // Passenger B's share is 50.00 x 50 / 200 = 12.50; together with A's 37.50 it gives back the
    // whole 50.00 paid.
    EXPECT_DOUBLE_EQ(Numero(*p, 1, "ValorAbatido"), 12.5);
}

// A voucher issued as a BP-e, the BP-e substituted, an excess-baggage ticket on the
// replacement: the same four tickets whichever is asked for.
TEST_F(ConsultasTest, LinkTreeIsTheSameFromAnyLinkedTicket) {
    // Starting from each of the four in turn makes the search go both ways along the links: from
    // 83010 it only has to go down, from 83013 it has to climb to the root first.
    for (int32_t id : {83010, 83011, 83012, 83013}) {
        auto p = PacoteDe(Chamar("VinculosPassagem", {id}));
        std::vector<int64_t> ids;
        for (size_t i = 0; i < p->RowCount(); ++i) ids.push_back(Inteiro(*p, i, "Passagem_Id"));
        // Comparing whole vectors also fixes the order, ascending by id, and shows a ticket listed
        // twice or the starting ticket left out.
        EXPECT_EQ(ids, (std::vector<int64_t>{83010, 83011, 83012, 83013})) << id;
        // The comparison above does not stop the test when it fails, so the rows are read by index
        // only when all four are there.
        if (p->RowCount() == 4) {
            EXPECT_EQ(Texto(*p, 0, "SitBilh"), "Emitida");
            EXPECT_EQ(Texto(*p, 1, "SitBilh"), "Cancelada");
            EXPECT_EQ(Texto(*p, 3, "TipoBilhete"), "Excesso de bagagem");
        }
    }
}

TEST_F(ConsultasTest, LinkNamesTellTheKindAndTheFine) {
    const int32_t bilhete = Passagem("01", "N", "80.00");
    const int32_t multa = Passagem("28", "N", "12.00");
    const int32_t taxa = Passagem("25", "N", "9.00");
    const int32_t crianca = Passagem("08", "N", "0");
    const int32_t processada = Passagem("01", "N", "80.00");
    // The fine and the fee below hang on the same ticket with the same link type 9 and differ in
    // their own ticket type, 28 against 25.
    Vinculo(bilhete, multa, 9);
    Vinculo(bilhete, taxa, 9);
    // The link's id is kept because Vinculo leaves TipoSubstituicao unset, and the next statement
    // fills it in. Value 3 there is what has to read "Remarcação e Transferência".
    const int32_t substituicao = Vinculo(bilhete, crianca, 3);
    db->ExecSQL("UPDATE PassagemVinculo SET TipoSubstituicao = 3 WHERE Id = " + std::to_string(substituicao));
    Vinculo(bilhete, processada, 8);
    // With this row, five rows join another ticket to bilhete, four in PassagemVinculo and this
    // one in ExcessoBagagem, while four names are expected below.
    dados->Inserir("ExcessoBagagem", {{"Passagem_Id_Bilhete", V(bilhete)}, {"Passagem_Id_Excesso", V(taxa)}});

    auto p = PacoteDe(Chamar("VinculosTiposPassagem", {bilhete}));
    // A multiset leaves the order of the rows open but still counts them, so a name that came
    // twice would fail here, where a plain set would hide it.
    std::multiset<std::string> nomes;
    for (size_t i = 0; i < p->RowCount(); ++i)
        nomes.insert(Texto(*p, i, "TipoVinculo") + "|" + Texto(*p, i, "TipoSubstituicao"));
    // A name ending in the bar has an empty TipoSubstituicao; only the substitution link has text
    // on both sides.
    EXPECT_EQ(nomes, (std::multiset<std::string>{"Outras receitas (multa de devolução)|", "Outras receitas|",
                                                 "Substituição|Remarcação e Transferência",
                                                 "Excesso de bagagem|"}));
}

TEST_F(ConsultasTest, OneTicketByKeyOnlyWhenNormal) {
    const int32_t normal = Passagem("01", "N", "80.00");
    const int32_t cancelada = Passagem("01", "C", "80.00");
    // Both tickets get the same date, time and fees, so the situation, N against C, is all that
    // can explain why one is found and the other is not.
    db->ExecSQL("UPDATE DaRod.MSGPA50 SET Venda = '2026-03-01', Hora = '10:00:00', Pedagio = 4.50, Balsa = 1.00 "
                "WHERE Id IN (" + std::to_string(normal) + "," + std::to_string(cancelada) + ")");
    auto p = PacoteDe(Chamar("BuscarPassagem", {"00001", "BPE", "1", NumeroDe(normal)}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(Inteiro(*p, 0, "Id"), normal);
    EXPECT_EQ(Texto(*p, 0, "Embarque"), "0001 - Agência Central");
    // 80.00 of fare + 4.50 of toll = 84.50.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TotalPassagem"), 84.5);  // the ferry fee is not part of it
    // The two fees together, 4.50 of toll + 1.00 of ferry, so here the ferry does count, unlike in
    // TotalPassagem.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "Adicional"), 5.5);
    // The sale's date and time, 10:00, plus the 180 minutes give 13:00 on the same day. In this
    // format nn stands for minutes, as mm is the month.
    EXPECT_EQ(platform::FormatDateTime("yyyy-mm-dd hh:nn",
                                       p->Value(0, size_t(p->FieldIndexOf("DataHoraEmissaoLimite"))).AsDateTime()),
              "2026-03-01 13:00");  // 180 minutes of the demo parameter
    EXPECT_EQ(PacoteDe(Chamar("BuscarPassagem", {"00001", "BPE", "1", NumeroDe(cancelada)}))->RowCount(), 0u);
    // A number with quotes in it has to be compared as plain text. No ticket has such a number, so
    // the answer is an empty packet; if the text became part of the statement, rows could come
    // back.
    EXPECT_EQ(PacoteDe(Chamar("BuscarPassagem", {"00001", "BPE", "1", "' OR ''='"}))->RowCount(), 0u);
    // The company goes as "1" here, not "00001" as above, and must still find the ticket. The
    // answer is the bare fare of 80.00, without toll or ferry.
    EXPECT_DOUBLE_EQ(Chamar("ValorTarifaPassagem", {"1", "BPE", "1", NumeroDe(normal)}).to_number<double>(), 80.0);
}

TEST_F(ConsultasTest, PassengerTypeOfTheLinePrefix) {
    // The table covers the rules of the prefix: case is ignored, a final "p" makes the partial
    // kind, "gratuito" counts as Idoso, and an empty or unlisted word falls back to Normal. The
    // method is static, so no server call is involved.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", "Normal"},          {"normal", "Normal"},         {"idoso p", "Idoso parcial"},
        {"IDOSO", "Idoso"},      {"gratuito", "Idoso"},        {"jovem p", "Jovem parcial"},
        {"Jovem", "Jovem"},      {"deficiente", "Deficiente"}, {"estudante", "Normal"}};
    for (const auto& [tipo, esperado] : casos)
        EXPECT_EQ(TConsultasVenda::TipoPassageiroPrefixo(tipo), esperado) << tipo;
}

TEST_F(ConsultasTest, AgencyKeyOnlyForTheSessionsAgency) {
    db->ExecSQL("UPDATE Seccionamento SET ApiKey = 'chave-demo' WHERE Codigo = '0001'");
    // The agency is a demo row that dados did not insert, so the key has to be taken off again by
    // a statement of its own; otherwise later tests would find it set.
    Limpeza.push_back("UPDATE Seccionamento SET ApiKey = NULL WHERE Codigo = '0001'");
    EXPECT_EQ(Chamar("SeccionamentoApiKey", {"0001"}), json::value("chave-demo"));
    // For another agency this session gets an error, not an empty key. The web caller at the end
    // of the file asks for the same agency and gets an empty text instead.
    EXPECT_NE(Erro("SeccionamentoApiKey", {"0120"}), "");
}

TEST_F(ConsultasTest, TicketKindByTypeAndFare) {
    struct Caso {
        const char* tipo;
        const char* tarifa;
        std::string esperado;
    };
    // For types 10, 11 and 18 the fare decides: above zero is the partial kind, zero the free one,
    // which type 18 does not have, so it answers an empty text. A negative fare, tried with type
    // 10, matches neither. Type 13 is named here with a fare of 5, and the unlisted type 99 gets
    // an empty text.
    const std::vector<Caso> casos = {{"10", "0", "Jovem"},          {"10", "12.50", "Jovem parcial"},
                                     {"10", "-1", ""},              {"11", "0", "Idoso gratuito"},
                                     {"11", "45.00", "Idoso parcial"}, {"18", "0", ""},
                                     {"18", "30.00", "Estudante parcial"}, {"13", "5", "Excesso de bagagem"},
                                     {"99", "5", ""}};
    for (const Caso& c : casos) {
        const int32_t id = Passagem(c.tipo, "N", c.tarifa);
        // The number goes as an integer: leading zeros need not be sent.
        const std::string numero = std::to_string(std::stoll(NumeroDe(id)));
        EXPECT_EQ(Chamar("VerificarTipoDeBilhete", {"1", "BPE", "1", numero}), json::value(c.esperado))
            << c.tipo << " " << c.tarifa;
        // The type is wrapped in a std::string because comparing two char pointers would compare
        // addresses, not text. Only type 11 counts as Idoso, whether the fare is zero or not.
        EXPECT_EQ(Chamar("TipoBilheteIdoso", {"1", "BPE", "1", numero}), json::value(std::string(c.tipo) == "11"));
    }
    // A well-formed number that no ticket has is no error: the answer is an empty text, the same
    // as for a ticket without a kind.
    EXPECT_EQ(Chamar("VerificarTipoDeBilhete", {"1", "BPE", "1", "999999999"}), json::value(""));
    // Here the number must consist of digits, so a letter raises an error. BuscarPassagem differs:
    // there a number that is not numeric simply finds nothing.
    EXPECT_NE(Erro("VerificarTipoDeBilhete", {"1", "BPE", "1", "12a"}), "");
}

// Substitution links up to three levels: two below a refund answers true, four below false.
TEST_F(ConsultasTest, RefundAncestryIsFollowedThreeLinksUp) {
    EXPECT_EQ(Chamar("VerificaSeExistePassagemVinculo", {83022}), json::value(true));
    // The root is the refunded ticket, situation D. The four added below it are all cancelled, so
    // a true answer can only come from reaching the root.
    std::vector<int32_t> cadeia = {Passagem("01", "D", "50")};
    for (int i = 0; i < 4; ++i) {
        cadeia.push_back(Passagem("01", "C", "50"));
        // The new ticket was pushed just before, so size() - 2 is its parent and back() the ticket
        // itself. The first link has type 10 and the other three type 3, so the climb has to
        // follow both.
        Vinculo(cadeia[cadeia.size() - 2], cadeia.back(), i == 0 ? 10 : 3);
    }
    // Position 0 is the refund itself, which has no ancestor and so answers false. Position 3
    // climbs 3-2-1-0 and reaches it on the third link. Position 4 climbs 4-3-2-1 and stops one
    // short, hence false.
    const std::vector<bool> esperado = {false, true, true, true, false};
    // The elements of a vector<bool> are proxy objects, so each is turned into a real bool before
    // it becomes a JSON value.
    for (size_t i = 0; i < cadeia.size(); ++i)
        EXPECT_EQ(Chamar("VerificaSeExistePassagemVinculo", {cadeia[i]}), json::value(bool(esperado[i]))) << i;
}

// A BP-e counts as issued with a 44-character key and either a contingency time or a
// 15-character protocol.
TEST_F(ConsultasTest, VoucherIssuedAsBPeIncludingContingency) {
    auto r = ChamarTudo("ExisteEmissaoVoucher", {"1", "VOUCHER", "1", "83031"});
    EXPECT_EQ(r.Result, json::value(true));
    // The out values are read by position below, so a shorter answer has to stop the test first.
    // The last two are the number, with its leading zeros, and the id of the BP-e that the voucher
    // became.
    ASSERT_EQ(r.Out.size(), 5u);
    EXPECT_EQ(r.Out[3], json::value("0000083030"));
    EXPECT_EQ(r.Out[4], json::value(83030));
    EXPECT_EQ(ChamarTudo("ExisteEmissaoVoucherId", {83010}).Out.back(), json::value(83011));

    const int32_t voucher = Passagem("01", "E", "50");
    const int32_t bpe = Passagem("01", "N", "50");
    Vinculo(voucher, bpe, 10);
    // The key already has its 44 characters, but the protocol has only 5 and no contingency time
    // is set, so the first question has to be answered false. The item's id is kept so that only
    // the protocol changes afterwards.
    const int32_t item = dados->Inserir("VendaItemBPe", {{"Venda_Id", V(83002)},
                                                         {"MSGPA50_Id", V(bpe)},
                                                         {"ChaveAcesso", V(std::string(44, '3'))},
                                                         {"Protocolo", V("12345")}});
    EXPECT_EQ(ChamarTudo("ExisteEmissaoVoucherId", {voucher}).Result, json::value(false));
    db->ExecSQL("UPDATE VendaItemBPe SET Protocolo = '123456789012345' WHERE Id = " + std::to_string(item));
    EXPECT_EQ(ChamarTudo("ExisteEmissaoVoucherId", {voucher}).Result, json::value(true));
    // The link runs from voucher to BP-e. Asked from the BP-e's end the answer is false, even
    // though the ticket itself is issued.
    EXPECT_EQ(ChamarTudo("ExisteEmissaoVoucherId", {bpe}).Result, json::value(false));
}

TEST_F(ConsultasTest, AgencyContractAndLineType) {
    // A tourism agency with no contract row at all. Codigo("T") gives the same code when called
    // again below, which is how the row is found without its id.
    const int32_t semContrato = dados->Inserir(
        "Seccionamento", {{"Codigo", V(dados->Codigo("T"))}, {"Nome", V("Turismo sem contrato")},
                          {"Tipo", V("Agência de Turismo")}});
    (void)semContrato;
    const double hoje = 46000;  // a day inside the demo contract's dates
    // Zero is the answer for the agency whose contract covers the day, and also for "nenhuma", a
    // code that no agency has. A caller cannot tell the two apart from the number alone.
    EXPECT_EQ(Chamar("VerificarSeccionamentoContrato", {"0830", hoje}), json::value(0));
    EXPECT_EQ(Chamar("VerificarSeccionamentoContrato", {dados->Codigo("T"), hoje}), json::value(1));
    EXPECT_EQ(Chamar("VerificarSeccionamentoContrato", {"0001", hoje}), json::value(1));
    EXPECT_EQ(Chamar("VerificarSeccionamentoContrato", {"nenhuma", hoje}), json::value(0));

    // The origin stays at 0001, so only the destination changes the type. The answer is text, and
    // the last pair shows that it can be empty.
    const std::vector<std::tuple<std::string, std::string, std::string>> linhas = {
        {"0001", "0120", "3"}, {"0001", "0045", "2"}, {"0001", "0900", "4"}, {"0001", "0200", ""}};
    for (const auto& [origem, destino, tipo] : linhas)
        EXPECT_EQ(Chamar("CalcTipLin", {origem, destino}), json::value(tipo)) << origem << " " << destino;
}

TEST_F(ConsultasTest, SaleStateAndTourismRoundTrip) {
    EXPECT_EQ(Chamar("VendaPendente", {83001}), json::value(true));
    EXPECT_EQ(Chamar("VendaPendente", {83002}), json::value(false));
    // An id with no sale behind it counts as pending, so true does not prove that the sale exists.
    EXPECT_EQ(Chamar("VendaPendente", {-5}), json::value(true));

    const int32_t venda = dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    // Passagem always makes a ticket from 0001 to 0120, so the stops are overwritten before the
    // ticket joins the sale as a third-party item.
    auto terceiro = [&](const char* embarque, const char* destino) {
        const int32_t id = Passagem("01", "N", "50");
        db->ExecSQL(std::string("UPDATE DaRod.MSGPA50 SET CodEmb = '") + embarque + "', CodDes = '" + destino +
                    "' WHERE Id = " + std::to_string(id));
        dados->Inserir("VendaItemTerceiro", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
    };
    auto ok = [&]() {
        auto p = PacoteDe(Chamar("VerificarAtendimentoViagemDeTurismoIdaEVolta", {venda}));
        // Answers -1 when the packet does not have exactly one row, so a missing row cannot pass
        // for the 0 of an unbalanced sale.
        return p->RowCount() == 1 ? Inteiro(*p, 0, "IdaEVoltaOK") : -1;
    };
    // One leg out and one back between the same two stops make the balanced case.
    terceiro("0001", "0120");
    terceiro("0120", "0001");
    EXPECT_EQ(ok(), 1);
    // A second group without its return makes the whole sale unbalanced, whichever group
    // the database lists first.
    terceiro("0001", "0045");
    EXPECT_EQ(ok(), 0);
}

// A pending sale resumed at the point of sale: its normal BP-e tickets only, in the row
// layout of priced seats, column by column.
TEST_F(ConsultasTest, PendingSaleRowsKeepThePricedSeatLayout) {
    // The comparison is on names and order together, so a column added, dropped or moved in the
    // query has to be changed here in the same place.
    const std::vector<std::string> colunas = {
        "Ordem", "Linha_Codigo", "Linha_Descricao", "Embarque_Nome", "Desembarque_Nome", "Categoria_Codigo",
        "Poltrona", "CashBack_Valor", "Passageiro_CPF", "Passageiro_Nome", "Passageiro_OrgaoExp",
        "Passageiro_RG", "Passageiro_DataNascimento", "Passageiro_Celular", "Passageiro_Email", "TaxaEmbarque",
        "Seguro", "Pedagio", "Balsa", "TarifaTela", "TarifaPadrao", "TarifaGravar", "DescontoRecurso",
        "DescontoEfetivo", "DescontoAutorizado", "DescontoCupomDesconto", "DescontoCupomDescontoValor",
        "DescontoLimite", "DescontoAvistaValor", "DescontoAVistaPercentual", "TarifaLiquida", "SeguroTemp",
        "TaxaEmbarqueTemp", "Adicional", "AdicionalTemp", "SeguroViagem", "DescontoLiquido", "Total", "ICMS",
        "Outros", "CupomDesconto", "Empresa_Codigo", "Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie",
        "Bilhete_Numero", "Passageiro_Telefone", "Viagem_Id", "Sentido", "Marcacao_Sentido", "Prefixo",
        "Origem_Codigo", "Origem_Nome", "Destino_Codigo", "Destino_Nome", "Embarque_Codigo",
        "Desembarque_Codigo", "PoltronaEspecial", "DataVenda", "Passageiro_Genero",
        "Passageiro_Cidade_LocalidadeDescricao", "Passageiro_Cidade_LocalidadeId", "Passageiro_TipoCadastro",
        "Passageiro_EhDependente", "MotivoViagem", "DataHoraSaida", "DataHoraViagem", "Registrada",
        "Semaforo_Id", "ModeloRmD", "SerieRmD", "NumeroRmD", "Tipo", "VendaCasada", "PassagemVendaCasada_Id",
        "Contrato_ItinerarioID", "Contrato_ValorAcrescimo", "Contrato_ValorDesconto", "PassagemVinculada_Id",
        "PassagemVinculada_Gravar", "Desconto_Id", "TarifaReal", "TarifaPromocional", "TarifaTipo",
        "RecursoTipo", "ValorTotalPago", "DescontoValor", "DescontoPercentagem", "DescontoMsgPassagem",
        "DescontoBeneficio", "IdAmigo", "Pessoa_Id", "ForcarTipoDeBilhete", "CortesiaAutorizacao_Id",
        "PedagioTemp", "BalsaTemp", "PodeSobrePorReserva", "MelhorIdade", "VoucherConfigurado",
        "MarcarTarifaMaior", "TipoBilhete", "Motivo_Codigo", "VendaEmAberto", "VendaCasadaIda",
        "Precificacao_Id", "TarifaPraticada", "TarifaPrecificada", "MemoriaDeCalculo", "Embarque_Alternativo",
        "eEmissaoTrechoATrecho", "JaTemDescontoPromocional", "VendaCasada_Empresa", "VendaCasada_Modelo",
        "VendaCasada_Serie", "VendaCasada_Bilhete", "CashBack_Id", "CashBack_Descricao", "CashBack_Tipo",
        "CashBack_Percentagem", "CashBack_ValorTemp", "PasseLivre_Id", "Passageiro_Id",
        "PasseLivre_Acompanhante", "Fidelidade_Id", "Fidelidade_Descricao", "Fidelidade_Percentual",
        "Fidelidade_ValorDesconto", "Conexao_Id", "ValorPagoSubstituicao"};
    const int32_t venda = dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    const int32_t normal = Passagem("01", "N", "90.00");
    const int32_t cancelada = Passagem("01", "C", "90.00");
    // The cancelled ticket gets the same item and complement rows as the normal one, so only its
    // situation can keep it out of the answer.
    for (int32_t id : {normal, cancelada}) {
        dados->Inserir("VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
        dados->Inserir("DaRod.MSGPA50Complemento", {{"MSGPA50_Id", V(id)},
                                                    {"TarifaReal", V("100.00")},
                                                    {"IntermediacaoValor", V("3.00")},
                                                    {"TaxaServicoValor", V("2.00")},
                                                    {"ICMSValor", V("10.8")}});
    }
    db->ExecSQL("UPDATE DaRod.MSGPA50 SET Seguro = 1.00, Pedagio = 4.00, Balsa = 0.50, TaxaEmb = 6.00, "
                "Sentido = '2' WHERE Id = " + std::to_string(normal));
    auto p = PacoteDe(Chamar("CarregarDadosVendaPendentePDV", {venda}));
    EXPECT_EQ(velumar::test::Colunas(*p), colunas);
    ASSERT_EQ(p->RowCount(), 1u);
    // The real fare of 100.00 plus the two extras, 3.00 of intermediation and 2.00 of service fee.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TarifaTela"), 105.0);
    // The ticket's own fare of 90.00 plus the same 5.00 of extras; the real fare plays no part in
    // it.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TarifaGravar"), 95.0);
    // Traced: 90.00 + 5.00 of extras + 1.00 + 4.00 + 6.00 = 106.00. The 0.50 of ferry is left out
    // of this total, though it is counted in Adicional below.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "Total"), 106.0);  // fare, insurance, toll, boarding fee and the two extras
    // Toll and ferry together: 4.00 + 0.50.
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "Adicional"), 4.5);
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "ICMS"), 10.8);
    EXPECT_EQ(Texto(*p, 0, "Marcacao_Sentido"), "Volta");
    EXPECT_EQ(Texto(*p, 0, "Embarque_Nome"), "Agência Central");
}

// A call's answer in one line: its result, then each out value after " | "; a packet
// reads "N linhas" and, when it has rows, its first row's first column.
std::string Resumo(const velumar::test::RpcReply& r) {
    // Tells a packet from a plain value by its "packet" member. Plain values are written as JSON,
    // so a text keeps its quotes: an expected "\"Venda\"" is the text, while true or 0 stand bare.
    const auto um = [](const json::value& v) -> std::string {
        if (v.is_object() && v.as_object().contains("packet")) {
            const auto p = PacoteDe(v);
            std::string s = std::to_string(p->RowCount()) + " linhas";
            if (p->RowCount() > 0) s += ": " + p->Field(0).Name + "=" + p->Value(0, size_t(0)).AsString();
            return s;
        }
        return json::serialize(v);
    };
    std::string s = um(r.Result);
    // Out values get the same treatment as the result, so a call with one of them reads like "6 |
    // 123".
    for (const json::value& o : r.Out) s += " | " + um(o);
    return s;
}

// The read methods on the demo data, each with the answer its rows give (a statement the
// database refuses fails here too): sale 83001 (a computerised form and two BP-e tickets,
// one cancelled), voucher 83010 issued as BP-e 83011, sale 86003 paid by card (NSU
// 860001), the demo agencies 0001 and 0120.
TEST_F(ConsultasTest, EveryQueryAnswersOnDemoData) {
    struct Caso {
        const char* metodo;
        json::array args;
        std::string esperado;
    };
    // Expected texts have the form that Resumo writes. An entry starting "2+ linhas" gives a least
    // number of rows instead of an exact one, for a list that rows of other tests may lengthen.
    const std::vector<Caso> casos = {
        {"CarregarPassagensCancelamento", {83001}, "3 linhas: Id=83001"},
        {"CarregarPassagensCanceladas", {83002}, "1 linhas: Id=83011"},
        {"CarregarPassagem50", {83010}, "1 linhas: Id=83011"},
        {"BuscarPassagemConfirmacao", {"00001", "BPE", "1", "83002"}, "1 linhas: Id=83002"},
        {"BuscarDadosDaPassagem", {"00001", "       BPE", "    1", "0000083002"}, "1 linhas: Id=83002"},
        {"RetornaTipoVenda", {83001}, "\"Venda\""},
        {"VerificarEmpresaLinha", {"1000"}, "\"00001\""},
        {"VerificarEmpresaAnteriorLinha", {"1000"}, "\"00002\""},
        {"ConsultarUFReducaoBaseCalculoICMS", {"SP"}, "1 linhas: AliquotaReducaoBaseCalculo=41,67"},
        {"VendaPendentePassagem", {"1", "BPE", "1", "83002"}, "true"},
        {"VerificarVendaItemTransferencia", {"00001", "BPC", "3", "5001"}, "true"},
        {"ValidarVendaPassagemCancelada", {83002}, "true"},
        {"BilheteECFEmAberto", {"1", "VOUCHER", "1", "83010"}, "true"},
        {"VerificarVendaCasada", {83002}, "false"},
        {"VerificaSeEmiteBPe", {1, 1, "01", 10.0}, "true"},
        {"VerificaSeEmiteBPeEmbarqueTipoBilhete", {1, 1, 1, "01", 10.0}, "true"},
        {"VerificaSeEmitiBPe", {1, 1}, "true"},
        {"VerificaSeEmitiBPeEmbarque", {1, 1, 1}, "true"},
        {"VerificarRodoviario", {1}, "true"},
        // Published look-ups of other topics that no other test reaches.
        {"SeccionamentoId", {"0120"}, "2203"},
        {"SeccionamentoId", {"ZZZZ"}, "0"},
        {"RetornaNumeroDAV", {83002}, "0"},
        {"RetornaNumeroDAV", {90002}, "90001"},
        {"TransacaoTEFNSU", {86003}, "0 linhas"},
        {"TransacaoTEFNSU", {95002}, "1 linhas: Empresa_Codigo="},
        {"CarregarComprovanteTEF", {95002}, "1 linhas: AutorizacaoCodigo=A95002"},
        // Every open card settlement of the day, the settlement tests' ones too: at least the
        // demo's two, the demo's first.
        {"CarregarCaixaCartao", {1}, "2+ linhas: AcertoTEF=86001"},
        {"ObterNomeAmigavelCampo", {"passengers.0.cpf"}, "\"Passageiro 1 - CPF\""},
        {"ObterNomeAmigavelCampo", {"plan_id"}, "\"plan_id\""},
    };
    // A refused call becomes the text "erro: ..." instead of ending the test, so one run shows
    // every method that fails, each with its message.
    for (const Caso& c : casos) {
        std::string obtido;
        try {
            obtido = Resumo(ChamarTudo(c.metodo, c.args));
        } catch (const velumar::test::RpcError& e) {
            obtido = "erro: " + e.Message;
        }
        const size_t mais = c.esperado.find("+ linhas");
        // The loose comparison needs a packet on both sides. If the call failed or gave a plain
        // value, it drops to the exact comparison below and fails there with the full text.
        if (mais != std::string::npos && obtido.find(" linhas") != std::string::npos) {
            // stoi reads the leading digits and stops at the first other character, so "2+ linhas"
            // gives 2 and "5 linhas" gives 5.
            EXPECT_GE(std::stoi(obtido), std::stoi(c.esperado)) << c.metodo;
            // Skips the count and the word on both sides, 7 characters for " linhas" and 8 for "+
            // linhas", and compares what is left, here ": AcertoTEF=86001".
            EXPECT_EQ(obtido.substr(obtido.find(" linhas") + 7), c.esperado.substr(mais + 8)) << c.metodo;
            continue;
        }
        EXPECT_EQ(obtido, c.esperado) << c.metodo << " " << json::serialize(c.args);
    }
}

// The look-ups whose demo answer is their default, each on rows of its own that give a
// real answer and beside them a row that must still give the default: a method that
// always answers one of the two fails. The trip of the schedule test fixture leaves at
// 08:00 on its day; its ticket boards at the first stop.
TEST_F(ConsultasTest, LookUpsAnswerTheRowsTheyLookFor) {
    horariostest::TViagemTeste v(*dados);
    db->ExecSQL("UPDATE VRK.Viagem SET Confirmado = 1 WHERE Id = " + std::to_string(v.viagem));
    // Makes a ticket that carries the trip's line, date and time but no trip id, so the methods
    // have to find the trip from those. Its numbers start at 960000000, apart from those of
    // Passagem, which start at 970000000.
    auto passagemDaViagem = [&](const char* sentido, const std::string& embarque) {
        return dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                {"Modelo", V("       BPE")},
                                                {"Serie", V("    1")},
                                                {"Bilhete", V(std::to_string(++contador + 960000000 +
                                                                             (::getpid() % 20000) * 100))},
                                                {"CodLin", V(v.linhaCodigo)},
                                                {"Sentido", V(sentido)},
                                                {"Saida", V(horariostest::kDataSaida)},
                                                {"HorInic", V("08:00:00")},
                                                {"CodEmb", V(embarque)},
                                                {"TipoBilh", V("01")},
                                                {"SitBilh", V("N")}});
    };
    const int32_t naViagem = passagemDaViagem("1", v.codigo[0]);
    // Same stop, line and time as the first ticket but the other direction, for which no schedule
    // exists, so CarregarHorarioId must answer 0.
    const int32_t voltaSemHorario = passagemDaViagem("2", v.codigo[0]);
    // Boards at the second stop, where the bus has no transit row, so this ticket must not count
    // as one whose bus is already under way.
    const int32_t emOutraParada = passagemDaViagem("1", v.codigo[1]);
    // The bus already stands at the first stop.
    dados->Inserir("VRK.CarroTransito", {{"ViagemItem_Id", V(v.itemViagem[0])},
                                         {"DataSaida", V("2020-01-01")},
                                         {"HoraSaida", V("08:00:00")}});

    const int32_t conexao = dados->Inserir("VRK.HorarioConexao", {{"Descricao", V("Conexão de teste")},
                                                                 {"Seccionamento_Id_Origem", V(v.secc[0])},
                                                                 {"Seccionamento_Id_Destino", V(v.secc[3])}});
    const int32_t outraViagem = v.NovaViagem(v.horario, "09:00:00", v.mapa);
    // Both trips belong to the same connection between the same stops; the discount flag is 1 for
    // the first and 0 for the second. Only the first may lead back to the connection.
    for (const auto& [viagem, emite] : {std::pair{v.viagem, 1}, std::pair{outraViagem, 0}})
        dados->Inserir("VRK.HorarioConexaoTrecho", {{"HorarioConexao_Id", V(conexao)},
                                                    {"Horario_Id", V(v.horario)},
                                                    {"Viagem_Id", V(viagem)},
                                                    {"Seccionamento_Id_Inicial", V(v.secc[0])},
                                                    {"Seccionamento_Id_Final", V(v.secc[3])},
                                                    {"EmitirDescto", V(emite)}});

    // A ticket of an open sale recorded by a user of this test, with a CC-e and CRE
    // number, a coupon and an insurance component; another ticket with none of them.
    const int32_t usuario = Usuario(0);
    const int32_t vendedor = dados->Inserir("VRK.Pessoa", {{"Nome", V("Vendedor de teste")}});
    const int32_t venda = dados->Inserir("Venda", {{"Confirmada", V(0)},
                                                   {"Tipo", V("Venda")},
                                                   {"Seccionamento_Id", V(1)},
                                                   {"Pessoa_Id_Vendedor", V(vendedor)},
                                                   {"Usuarios_Id", V(usuario)},
                                                   {"Sistema", V("VRK")}});
    const int32_t comTudo = Passagem("01", "N", "50.00");
    // Belongs to no sale and has none of the linked rows, so it stands for the default answer of
    // each ticket look-up below.
    const int32_t semNada = Passagem("01", "N", "50.00");
    dados->Inserir("VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(comTudo)}});
    dados->Inserir("VRK.CCEPassagem", {{"Passagem_Id", V(comTudo)}, {"Numero", V(4711)}});
    dados->Inserir("VRK.CREPassagem", {{"Passagem_Id", V(comTudo)}, {"Numero", V(815)}});
    dados->Inserir("VRK.CupomDesconto", {{"Cupom", V(dados->Codigo("CUP"))}, {"Passagem_Id", V(comTudo)}});
    dados->Inserir("VRK.MSGPA50Componente",
                   {{"MSGPA50_Id", V(comTudo)}, {"Tipo", V("Seguro")}, {"Valor", V("4.20")}});

    // Two agencies with an instalment exception: one with sales left, one used up.
    auto agencia = [&](const char* sufixo) {
        return dados->Inserir("VRK.Seccionamento",
                              {{"Codigo", V(dados->Codigo(sufixo))}, {"Nome", V("Agência de parcelamento")}});
    };
    const int32_t comSaldo = agencia("X"), esgotada = agencia("Y");
    // Two sales are allowed and one is recorded just below, so one is left: the answer is 6
    // instalments, with this exception's id as the out value.
    const int32_t excecao = dados->Inserir("VRK.VendaParcelamentoExcecao", {{"Seccionamento_Id", V(comSaldo)},
                                                                          {"DataExpiracao", V("2099-01-01")},
                                                                          {"QtdMaxVendas", V(2)},
                                                                          {"QtdMaxParcelas", V(6)}});
    dados->Inserir("VRK.VendaParcelamentoExcecaoItem",
                   {{"VendaParcelamentoExcecao_Id", V(excecao)}, {"Venda_Id", V(venda)}});
    // One sale is allowed and the item below uses it up, so the answer falls back to 0 for both
    // the instalments and the id, although the exception has not expired.
    const int32_t usada = dados->Inserir("VRK.VendaParcelamentoExcecao", {{"Seccionamento_Id", V(esgotada)},
                                                                        {"DataExpiracao", V("2099-01-01")},
                                                                        {"QtdMaxVendas", V(1)},
                                                                        {"QtdMaxParcelas", V(10)}});
    dados->Inserir("VRK.VendaParcelamentoExcecaoItem",
                   {{"VendaParcelamentoExcecao_Id", V(usada)}, {"Venda_Id", V(venda)}});

    // A ticket kind of this test with its BP-e discount kind.
    db->ExecSQL("DELETE FROM VRK.TipoBilhete WHERE Codigo = 'Q9'");
    // The code Q9 is fixed, so a row left by an interrupted run is deleted first; the deletion in
    // Limpeza then takes this one away after the test.
    db->ExecSQL("INSERT INTO VRK.TipoBilhete (Codigo, Descricao, TipoDescontoBPe) VALUES ('Q9', 'Ação de teste', '04')");
    Limpeza.push_back("DELETE FROM VRK.TipoBilhete WHERE Codigo = 'Q9'");

    const std::string numero = NumeroDe(comTudo), outroNumero = NumeroDe(semNada);
    struct Caso {
        const char* metodo;
        json::array args;
        std::string esperado;
    };
    // Most methods appear at least twice, once with rows that match and once with a neighbour that
    // differs in one respect. The insurance look-up needs three: right ticket and kind, right
    // ticket with another kind, and another ticket with the right kind.
    const std::vector<Caso> casos = {
        {"CarregarHorarioId", {naViagem}, std::to_string(v.horario)},
        {"CarregarHorarioId", {voltaSemHorario}, "0"},
        {"ValidarPassagemCarroEmTransito", {naViagem}, "true"},
        {"ValidarPassagemCarroEmTransito", {emOutraParada}, "false"},
        {"Viagem_IdHorarioConexao", {v.viagem}, std::to_string(conexao)},
        {"Viagem_IdHorarioConexao", {outraViagem}, "0"},
        {"VerificarVenda", {1, vendedor, usuario}, "1 linhas: Id=" + std::to_string(venda)},
        {"VerificarVenda", {1, vendedor, 3002}, "0 linhas"},
        {"VendaPendentePassagemUsuario", {"1", "BPE", "1", numero}, "\"Teste vendas\""},
        {"VendaPendentePassagemUsuario", {"1", "BPE", "1", outroNumero}, "\"\""},
        {"RetornaNumeroCCE", {comTudo}, "4711"},
        {"RetornaNumeroCCE", {semNada}, "0"},
        {"RetornaNumeroCRE", {comTudo}, "815"},
        {"RetornaNumeroCRE", {semNada}, "0"},
        {"ValidarPassagemComCupomDesconto", {comTudo}, "true"},
        {"ValidarPassagemComCupomDesconto", {semNada}, "false"},
        {"VerificaSeExistePassagemComponente", {comTudo, "Seguro"}, "true"},
        {"VerificaSeExistePassagemComponente", {comTudo, "Pedagio"}, "false"},
        {"VerificaSeExistePassagemComponente", {semNada, "Seguro"}, "false"},
        {"VerificaVendaParcelamentoExcecao", {comSaldo}, "6 | " + std::to_string(excecao)},
        {"VerificaVendaParcelamentoExcecao", {esgotada}, "0 | 0"},
        {"TipoBilheteAcaoPromocional_TipoDescontoBPe", {"Q9"}, "\"04\""},
        {"TipoBilheteAcaoPromocional_TipoDescontoBPe", {"11"}, "\"\""},
        // Published as always false: even an open voucher without a seat is not "open" here.
        {"ExistePassagemEmAberto", {83010}, "false"},
    };
    for (const Caso& c : casos) {
        std::string obtido;
        try {
            obtido = Resumo(ChamarTudo(c.metodo, c.args));
        } catch (const velumar::test::RpcError& e) {
            obtido = "erro: " + e.Message;
        }
        EXPECT_EQ(obtido, c.esperado) << c.metodo << " " << json::serialize(c.args);
    }
}

// The web platform reaches the same answers over REST; it is not bound to an agency, so
// an agency's outside-API key answers there.
TEST_F(ConsultasTest, WebCallerGetsTheSameAnswersOverRest) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    // The arguments follow the method's name as parts of the path, so they arrive as text and the
    // server has to convert ids such as 83002 itself.
    auto rest = [&](const std::string& caminho) {
        return velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/" + caminho,
                                      velumar::test::BasicAuth(web.Usuario, web.Senha));
    };
    const std::vector<std::pair<std::string, json::value>> casos = {
        {"VendaPendente/83002", false},
        {"VerificaSeExistePassagemVinculo/83022", true},
        {"CalcTipLin/0001/0120", "3"},
        {"SeccionamentoApiKey/0120", ""},
    };
    for (const auto& [caminho, esperado] : casos) {
        auto r = rest(caminho);
        // Stops on any other status, with the body as the message, because the body of a failed
        // call need not be JSON that can be parsed and compared.
        ASSERT_EQ(r.Status, 200) << caminho << " " << r.Corpo;
        EXPECT_EQ(json::parse(r.Corpo), esperado) << caminho;
    }
    // Starts from the excess-baggage ticket at the lower end of the tree, so the four rows show
    // that the climb to the voucher also works over REST.
    auto r = rest("VinculosPassagem/83013");
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(PacoteDe(json::parse(r.Corpo))->RowCount(), 4u);
}

}  // namespace
}  // namespace vendastest
