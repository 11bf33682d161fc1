// The ticket-issue module over TCP against the private database: tickets written from a
// client's packet on the demo trip (all or nothing), the RMD number and the NULL rule of
// the ticket row, the issuing operator bound to the session, and the RMD condition of the
// passenger summaries.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PacotesTeste.h"
#include "VendasTeste.h"
#include "base/uCLPassagem.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"

namespace {

using namespace vendastest;
using platform::EncodeDateTime;
using platform::FieldType;
using platform::Variant;

// Tests fill this by position, so the field order is part of every call: `{8, nome, "", "7010",
// 30, 22}` is seat 8, no phone, number 7010, fare 30, on the 22nd. Leaving off the last value
// keeps the default day.
struct Linha {
    int Poltrona = 0;
    std::string Nome;
    std::string Telefone;
    std::string Numero;
    double Tarifa = 30;
    int Dia = 20;  // of July 2027
};

// The client's ticket packet for the 20:00 outbound of demo line 4000 on a day of July 2027
// (by default the 20th, which has no trip row), 0001 to 0120.
Variant PacoteExecutar(const std::vector<Linha>& linhas) {
    // Columns are declared in four groups by type (3 integers, 17 strings, 2 date-times, 8
    // currencies), and the row values further down are matched to them by position only. A column
    // added here needs its value at the same place in AppendRow, or the values after it shift to
    // the wrong field.
    const FieldType S = FieldType::String, I = FieldType::Integer, C = FieldType::Currency, D = FieldType::DateTime;
    std::vector<platform::PacketField> campos;
    for (const char* n : {"Poltrona", "Semaforo_Id", "MotivoViagem_Id"}) campos.push_back(CampoPacote(n, I));
    for (const char* n : {"Linha_Codigo", "Linha_Descricao", "Sentido", "Origem_Codigo", "Destino_Codigo",
                          "Embarque_Codigo", "Desembarque_Codigo", "Categoria_Codigo", "Empresa_Codigo",
                          "Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Passageiro_Nome",
                          "Passageiro_CPF", "Passageiro_RG", "Passageiro_Telefone"})
        campos.push_back(CampoPacote(n, S, 60));
    for (const char* n : {"DataHoraSaida", "DataHoraViagem"}) campos.push_back(CampoPacote(n, D));
    for (const char* n : {"TarifaGravar", "Seguro", "TaxaEmbarque", "Adicional", "DescontoRecurso", "DescontoEfetivo",
                          "DescontoAutorizado", "DescontoLimite"})
        campos.push_back(CampoPacote(n, C));
    auto p = std::make_shared<platform::DataPacket>(std::move(campos));
    // One packet row per ticket, in the order given. That order matters to the tests: the last row
    // is the one whose id comes back, and a repeated seat is refused on its second row.
    for (const Linha& l : linhas) {
        // The same 20:00 moment fills both DataHoraSaida and DataHoraViagem, so departure and trip
        // date never differ in these packets.
        const auto saida = EncodeDateTime(2027, 7, uint16_t(l.Dia), 20, 0, 0, 0);
        // Apart from the fare, the only amount that is not zero is the 2 under DescontoRecurso;
        // seat, number, name, phone, fare and day come from the Linha, and the rest is the same
        // for all rows.
        p->AppendRow({Variant(int64_t(l.Poltrona)), Variant(int64_t(0)), Variant(int64_t(5001)), Variant("4000"),
                      Variant("Linha de demonstração"), Variant("Ida"), Variant("0001"), Variant("0120"),
                      Variant("0001"), Variant("0120"), Variant("01"), Variant("00001"), Variant("00001"),
                      Variant("BPR"), Variant("1"), Variant(l.Numero), Variant(l.Nome), Variant("12345678909"),
                      Variant(""), Variant(l.Telefone), Variant(saida), Variant(saida),
                      Variant(platform::Currency::FromDouble(l.Tarifa)), Variant(platform::Currency()),
                      Variant(platform::Currency()), Variant(platform::Currency()),
                      Variant(platform::Currency::FromDouble(2)), Variant(platform::Currency()),
                      Variant(platform::Currency()), Variant(platform::Currency())});
    }
    // The packet is handed over as a pointer to const, so it can no longer be changed through the
    // Variant once its rows are in.
    return Variant(std::shared_ptr<const platform::DataPacket>(std::move(p)));
}

// Builds the sale header that goes with the packet. Agency 0001 and operator 3001 are the issuer
// the server accepts for this session; EmitenteDeveSerOPrincipal changes one of them at a time and
// expects a refusal. The tests pass type "01" for a sale and "04" for a reservation.
uCLPassagem::TPassagem Emissao(const std::string& tipo) {
    uCLPassagem::TPassagem p;
    p.FOperacao = 0;
    p.FTipo = tipo;
    p.FAgencia_Emitiu.FCodigo = "0001";
    p.FAgencia_Emitiu.FNome = "Agência 0001";
    p.FAgencia_Marcou.FCodigo = "0001";
    p.FOperador_Emitiu.FCodigoSAT = "3001";
    p.FOperador_Emitiu.FNomeUsual = "Operador";
    p.FOperador_Emitiu.FTipoRMD = "01";
    return p;
}

// Fixture that works from two sides: Pdv calls the server as a client would, while db and dados
// read and prepare rows straight in the database. A check made through db therefore sees what the
// server really stored, not what it answered.
class PassagemTest : public VendasTest {
protected:
    // The base SetUp has to come first, since `dados` is used below to build the passenger name.
    void SetUp() override {
        VendasTest::SetUp();
        // The tests of this file sell the same seats of the demo schedule: they take turns.
        trava = std::make_unique<TravaBanco>("velumar_horario_demo_passagem");
        // This name is the tag of the test's tickets: Passagens() finds them by it and the
        // clean-up statements delete by it. A ticket written under another name is missed by both
        // and needs its own clean-up.
        nome = "Passageiro " + dados->Codigo("P");
        // History rows carry no passenger name, so they are found through the tickets' four key
        // columns. This has to run while the tickets still exist; after the next delete the
        // subquery would find nothing and the history would stay behind.
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, "
                          "Modelo, Serie, Bilhete FROM DaROD.MSGPA50 WHERE NomePass = '" + nome + "')");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE NomePass = '" + nome + "'");
        // Same dependency as for the history: the items are reached through their Desconto, so
        // they must go before the parent row does.
        Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Desconto_Id IN (SELECT Id FROM DaROD.Desconto "
                          "WHERE Nome = '" + nome + "')");
        Limpeza.push_back("DELETE FROM DaROD.Desconto WHERE Nome = '" + nome + "'");
    }
    // Sends the rows and the header as the two parameters of the remote method. The header also
    // comes back, as the first entry of the reply's Out. A refusal by the server arrives as an
    // RpcError, which fails a test that does not catch it.
    velumar::test::RpcReply Executar(const std::vector<Linha>& linhas, const uCLPassagem::TPassagem& p) {
        return Pdv.Call("TSMPassagem", "Executar",
                        {PacoteJson(PacoteExecutar(linhas)), platform::rpc::TransferToJson(p)});
    }
    // Turns a refusal into its message and a successful call into an empty string, so tests can
    // check either outcome with empty(). Only RpcError is caught; another exception still ends the
    // test.
    std::string ErroExecutar(const std::vector<Linha>& linhas, const uCLPassagem::TPassagem& p) {
        try {
            Executar(linhas, p);
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    // The test's tickets by seat: number, RMD number, phone (NULL as "<null>"), fare, and
    // how many history entries each has.
    std::map<std::string, std::vector<std::string>> Passagens() {
        // Reads the table directly. Query column c lands in v[c - 1], since column 0 becomes the
        // map key: [0] number, [1] RMD, [2] phone, [3] fare, [4] history count, [5] SitBilh, [6]
        // TipLin, [7] Id. Tests use these indexes, so new columns belong at the end, with the loop
        // limit raised.
        platform::Query q(db.get());
        q.SetSQL("SELECT Poltrona, Bilhete, NumRmd, IFNULL(Fone, '<null>'), CAST(Tarifa AS CHAR), "
                 "(SELECT COUNT(*) FROM DaROD.MSATA63 H WHERE H.cCodigo = P.Codigo AND H.cMod = P.Modelo "
                 " AND H.cSerie = P.Serie AND H.cBilhet = P.Bilhete), SitBilh, TipLin, Id "
                 "FROM DaROD.MSGPA50 P WHERE NomePass = :Nome ORDER BY Id");
        q.ParamByName("Nome").SetAsString(nome);
        q.Open();
        std::map<std::string, std::vector<std::string>> r;
        for (q.First(); !q.Eof(); q.Next()) {
            std::vector<std::string> v;
            // NULL gets a visible marker so that it cannot be confused with an empty string, a
            // difference the phone check depends on.
            for (int c = 1; c < 9; ++c) v.push_back(q.Fields(c).IsNull() ? "<null>" : q.Fields(c).AsString());
            // A second ticket on the same seat would replace the first here, leaving the one with
            // the higher Id because of the ORDER BY. The map's size counts seats, not tickets.
            r[q.Fields(0).AsString()] = v;
        }
        return r;
    }
    // Held as a member so that the lock lasts beyond SetUp and covers the test body.
    std::unique_ptr<TravaBanco> trava;
    std::string nome;
};

TEST_F(PassagemTest, ExecutarGravaCadaPoltronaComHistoricoERmd) {
    // The two rows differ on purpose: the first has no phone and a fare, the second a phone and a
    // zero fare, so one call covers both sides of the NULL rule.
    const auto rep = Executar({{2, nome, "", "7001", 30}, {3, nome, "6999990000", "7002", 0}}, Emissao("01"));
    const auto t = Passagens();
    ASSERT_EQ(t.size(), 2u);
    // Seats are stored with two digits, so the packet's 2 is looked up as "02". Ticket numbers are
    // padded as well, to ten digits: "7001" becomes "0000007001".
    const auto& a = t.at("02");
    const auto& b = t.at("03");
    EXPECT_EQ(a[0], "0000007001");
    EXPECT_EQ(a[2], "<null>") << "empty phone is written as NULL";
    EXPECT_EQ(b[2], "6999990000");
    EXPECT_EQ(std::stod(b[3]), 0.0) << "a zero fare is written as 0, not NULL";
    EXPECT_EQ(a[4], "1");
    EXPECT_EQ(a[5], "N");
    EXPECT_NE(a[1], "<null>");
    EXPECT_EQ(a[1].size(), 6u);
    EXPECT_EQ(a[6], "3") << "0001 (SP) to 0120 (MG): same country, another state";
    // The object comes back with the last ticket written.
    const auto& obj = rep.Out.at(0).as_object().at("fields").as_object();
    // b is the second packet row, hence the last written; its Id read from the table must equal
    // the id in the returned object.
    EXPECT_EQ(std::to_string(obj.at("FPassagem_Id").to_number<int64_t>()), b[7]);
}

TEST_F(PassagemTest, ReservaTemRmdZerado) {
    // Type "04" is what makes this a reservation. Its RMD number is six zeros rather than NULL,
    // unlike the sale above, which only has to show six characters.
    Executar({{4, nome, "", "7003", 0}}, Emissao("04"));
    EXPECT_EQ(Passagens().at("04")[1], "000000");
}

TEST_F(PassagemTest, FalhaNumaLinhaNaoDeixaNada) {
    // The second row takes the seat the first one just sold: the seat check refuses it and
    // the first ticket, its discount and its history go with it.
    const std::string erro = ErroExecutar({{5, nome, "", "7004", 30}, {5, nome, "", "7005", 30}}, Emissao("01"));
    EXPECT_FALSE(erro.empty());
    EXPECT_TRUE(Passagens().empty());
    platform::Query q(db.get());
    // Passagens() looks only at tickets, so the discounts are counted separately, by the same
    // passenger name.
    q.SetSQL("SELECT COUNT(*) FROM DaROD.Desconto WHERE Nome = :Nome");
    q.ParamByName("Nome").SetAsString(nome);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

TEST_F(PassagemTest, EmitenteDeveSerOPrincipal) {
    struct Caso {
        const char* nome;
        std::string agencia, sat;
    } casos[] = {{"outra agência", "0045", "3001"}, {"outro operador", "0001", "9999"}};
    // One field is wrong in each case while the other keeps its accepted value, so neither check
    // can hide behind the other. Seat 6 can be used twice because a refused call sells nothing,
    // which the last line confirms.
    for (const Caso& c : casos) {
        auto p = Emissao("01");
        p.FAgencia_Emitiu.FCodigo = c.agencia;
        p.FOperador_Emitiu.FCodigoSAT = c.sat;
        EXPECT_FALSE(ErroExecutar({{6, nome, "", "7006", 30}}, p).empty()) << c.nome;
    }
    EXPECT_TRUE(Passagens().empty());
}

TEST_F(PassagemTest, FiltroRmdDosResumos) {
    struct Caso {
        std::string filtro;
        bool aceito;
    } casos[] = {{"", true},
                 {"AND NumRmd = '000123'", true},
                 {"NumRmd = '000123' AND CodOAg = '01'", true},
                 {"OR 1=1", false},
                 {"AND NumRmd IN (SELECT Senha FROM VRK.Usuarios)", false},
                 {"AND NumRmd = '1'; DELETE FROM DaROD.MSGPA50", false},
                 {"AND Inexistente = 1", false}};
    // Each filter goes through all three summary methods, so a rule applied in only one or two of
    // them shows up as a failure naming the method.
    for (const char* metodo : {"ResumoPassagensItinerario", "ResumoPassagensTipo", "ResumoPassagensTrecho"})
        for (const Caso& c : casos) {
            std::string erro;
            try {
                Pdv.Call("TSMPassagem", metodo,
                         {"4000", "Ida", c.filtro, "", "2027-07-20T00:00:00", "2027-07-20T00:00:00"});
            } catch (const velumar::test::RpcError& e) {
                erro = e.Message;
            }
            // Only acceptance is compared here, not the figures; an accepted filter may well match
            // no ticket.
            EXPECT_EQ(erro.empty(), c.aceito) << metodo << " [" << c.filtro << "] " << erro;
        }
}

TEST_F(PassagemTest, ResumoContaAsPassagensDoFiltro) {
    Executar({{7, nome, "", "7007", 30}}, Emissao("01"));
    // The RMD number is given by the server at issue, so it has to be read back before it can be
    // used in a filter.
    const std::string rmd = Passagens().at("07")[1];
    // Adds up QtdPassagem over all rows, because the summary may split the tickets into several. A
    // reply without a packet counts as 0.
    auto contar = [&](const std::string& filtro) {
        const auto rep = Pdv.Call("TSMPassagem", "ResumoPassagensTipo",
                                  {"4000", "Ida", filtro, "20:00", "2027-07-20T00:00:00", "2027-07-20T00:00:00"});
        auto p = platform::rpc::PacketFromJson(rep.Result);
        int64_t total = 0;
        for (size_t i = 0; p && i < p->RowCount(); ++i)
            for (size_t c = 0; c < p->FieldCount(); ++c)
                if (p->Field(c).Name == "QtdPassagem") total += p->Value(i, c).AsLargeInt();
        return total;
    };
    // Without a filter other tickets on the same trip may be counted too, so only a minimum is
    // checked. Number and name together narrow it to the one ticket just sold.
    EXPECT_GE(contar(""), 1);
    EXPECT_EQ(contar("AND NumRmd = '" + rmd + "' AND NomePass = '" + nome + "'"), 1);
    EXPECT_EQ(contar("AND NomePass = 'ninguém com este nome'"), 0);
}

}  // namespace

namespace {

// A reservation ticket on seat 8 of the 20:00 of 2027-07-22 (0001 to 0120), with the
// schedule's trip of that day so that the overwrite finds it. No other test program uses
// that day, so none finds this trip row or loses its own to it.
TEST_F(PassagemTest, ReservaValidaSoESobrepostaComPermissao) {
    const int32_t viagem = dados->Inserir("VRK.Viagem", {{"Horario_Id", V(4003)}, {"DataSaida", V("2027-07-22")},
                                                         {"HoraSaida", V("20:00:00")}, {"TipoVeiculo_Id", V(3101)}});
    for (int rota : {4001, 4002, 4003, 4004})
        dados->Inserir("VRK.ViagemItem", {{"Viagem_Id", V(viagem)}, {"ComplementoRota_Id", V(rota)},
                                          {"TempoTotal", V(0)}});
    // Inserted directly, bypassing the server. The name is "Reserva " plus the test's name, so
    // Passagens(), which compares the whole name, never counts the reservation. Modelo and Serie
    // are padded on the left with blanks, to ten and five characters.
    const int32_t reserva = dados->Inserir(
        "DaROD.MSGPA50",
        {{"Codigo", V("00001")}, {"Modelo", V("   RESERVA")}, {"Serie", V("  001")}, {"Bilhete", V("0000087008")},
         {"Empresa", V("00001")}, {"CodLin", V("4000")}, {"Sentido", V("1")}, {"Saida", V("2027-07-22")},
         {"HorInic", V("20:00:00")}, {"Viagem", V("2027-07-22")}, {"HorPart", V("20:00:00")},
         {"TipoBilh", V("04")}, {"SitBilh", V("N")}, {"Poltrona", V("08")}, {"CodAgExt", V("0001")},
         {"CodEmb", V("0001")}, {"Desemb", V("0120")}, {"NomePass", V("Reserva " + nome)}});
    // The clean-up from SetUp finds history through tickets with the exact test name, which this
    // reservation does not have. The history that the overwrite writes for it is therefore deleted
    // by ticket number.
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cBilhet = '0000087008'");
    // Gives status and history count as one text, so a single comparison covers both: "N/0" is the
    // untouched reservation, "S/1" the replaced one with one entry.
    auto situacao = [&] {
        platform::Query q(db.get());
        q.SetSQL("SELECT SitBilh, (SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cBilhet = '0000087008') "
                 "FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(reserva);
        q.Open();
        return q.Fields(0).AsString() + "/" + q.Fields(1).AsString();
    };

    // Without the permission the sale must fail and leave both sides as they were: the reservation
    // unchanged and no new ticket.
    EXPECT_FALSE(ErroExecutar({{8, nome, "", "7010", 30, 22}}, Emissao("01")).empty());
    EXPECT_EQ(situacao(), "N/0");
    EXPECT_TRUE(Passagens().empty());

    auto p = Emissao("01");
    // The permission is the only difference from the refused call. Seat, number and day are the
    // same, so the change in outcome comes from this flag.
    p.PodeSobreporReserva = true;
    Executar({{8, nome, "", "7010", 30, 22}}, p);
    EXPECT_EQ(situacao(), "S/1") << "the reservation ends replaced, with its history entry";
    EXPECT_EQ(Passagens().size(), 1u);
}

// Boarding answers: a plain ticket, a ticket without a seat, and a BP-e issued for a
// voucher that boarded (the voucher's boarding is reported with the BP-e's key).
TEST_F(PassagemTest, EmbarqueRealizadoDoBilheteEDoVoucher) {
    // Creates a ticket with just enough columns for the boarding question; no trip, agency or
    // route is set.
    auto bilhete = [&](const std::string& numero, const std::string& poltrona) {
        return dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")},
                                                {"Modelo", V("       BPE")}, {"Serie", V("    1")},
                                                {"Bilhete", V(numero)}, {"Poltrona", V(poltrona)},
                                                {"SitBilh", V("N")}, {"NomePass", V(nome)}});
    };
    // One boarding record serves all the boarded tickets; the lambda below adds an item per
    // ticket, with a fixed time that the messages must repeat.
    const int32_t embarque = dados->Inserir("VRK.Embarque", {{"Seccionamento_Id", V(1)}});
    auto embarcar = [&](int32_t id) {
        dados->Inserir("VRK.EmbarqueItem", {{"MSGPA50_Id", V(id)}, {"Embarque_Id", V(embarque)},
                                            {"DataHoraEmbarque", V("2027-07-20 19:45:10")}});
    };
    const int32_t comPoltrona = bilhete("0000087101", "05");
    // "00" stands for no seat. This ticket does get a boarding item, yet the expected answer is
    // false.
    const int32_t semPoltrona = bilhete("0000087102", "00");
    const int32_t voucher = bilhete("0000087103", "06");
    const int32_t bpe = bilhete("0000087104", "06");
    const int32_t naoEmbarcou = bilhete("0000087105", "07");
    embarcar(comPoltrona);
    embarcar(semPoltrona);
    embarcar(voucher);
    // The BP-e has no boarding item of its own. Its positive answer can only be reached through
    // this link to the voucher, which has one.
    dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(voucher)},
                                           {"Passagem_Id_Vinculada", V(bpe)}, {"Tipo", V(10)}});
    struct Caso {
        const char* nome;
        int32_t id;
        bool embarcou;
        // `inicio` is the start of the expected message, and `bilhete` the ticket number expected
        // in the fifth output, filled only when the boarding is found through a voucher.
        std::string inicio, bilhete;
    } casos[] = {
        {"com poltrona", comPoltrona, true, "Embarque já realizado!\r\nAgência: 0001", ""},
        {"sem poltrona", semPoltrona, false, "", ""},
        {"não embarcou", naoEmbarcou, false, "", ""},
        {"BP-e do voucher", bpe, true, "BP-e já emitido para este VOUCHER\r\nBP-e 00001 /        BPE /     1 / 0000087104",
         "0000087104"},
    };
    for (const Caso& c : casos) {
        const auto rep = Pdv.Call("TSMPassagem", "EmbarqueRealizado", {c.id});
        EXPECT_EQ(rep.Result.as_bool(), c.embarcou) << c.nome;
        const std::string msg(rep.Out.at(0).as_string());
        // Compares just the beginning, as the rest of the text varies. With an empty `inicio` this
        // accepts any message, so for the tickets answered false the result and the number are
        // what is tested.
        EXPECT_EQ(msg.substr(0, c.inicio.size()), c.inicio) << c.nome << ": " << msg;
        EXPECT_EQ(std::string(rep.Out.at(4).as_string()), c.bilhete) << c.nome;
        // The stored 2027-07-20 19:45:10 must appear in day/month/year form. For the BP-e this is
        // the voucher's boarding time.
        if (c.embarcou) EXPECT_NE(msg.find("Data e hora do embarque: 20/07/2027 19:45:10"), std::string::npos) << c.nome;
    }
}

TEST_F(PassagemTest, QuestoesDaSubstituicao) {
    // The ids in these first questions belong to rows that must already be in the demo data; the
    // test does not create them.
    EXPECT_TRUE(Pdv.Call("TSMPassagem", "ExisteAutorizacaoParaSubstituicao", {4001}).Result.as_bool());
    EXPECT_FALSE(Pdv.Call("TSMPassagem", "ExisteAutorizacaoParaSubstituicao", {4002}).Result.as_bool());
    const auto v2 = Pdv.Call("TSMPassagem", "ExisteIsencaoSubstituicaoV2", {87001});
    EXPECT_TRUE(v2.Result.as_bool());
    // Comparing the serialized outputs checks the three flags, their order and their number in one
    // go.
    EXPECT_EQ(json::serialize(v2.Out), "[true,false,true]");
    EXPECT_FALSE(Pdv.Call("TSMPassagem", "ExisteIsencaoSubstituicao", {87999}).Result.as_bool());

    // An ALP ticket's total is its fare and fees with the intermediation; any NULL part
    // makes it 0, and a ticket that is not an ALP ticket answers 0 with no ALP.
    auto alp = [&](const char* intermediacao) {
        // Builds the whole chain that makes a ticket an ALP ticket: ticket, complement, ALP,
        // ALPPassagem and the row joining the last to the ticket. Returns the ticket id and the
        // ALP id, since the method called takes the first and reports the second.
        const int32_t id = dados->Inserir(
            "DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("       ALP")}, {"Serie", V("    1")},
                              {"Bilhete", V("0000087201")}, {"Tarifa", V("100")}, {"TaxaEmb", V("4.5")},
                              {"Seguro", V("1.5")}, {"Pedagio", V("6.4")}, {"Balsa", V("0")},
                              {"SitBilh", V("N")}, {"NomePass", V(nome)}});
        // A null pointer stores NULL in IntermediacaoValor, the one part of the total that differs
        // between the two tickets.
        dados->Inserir("DaROD.MSGPA50Complemento",
                       {{"MSGPA50_Id", V(id)}, {"IntermediacaoValor", intermediacao ? V(intermediacao) : Nulo()}});
        const int32_t a = dados->Inserir("VRK.ALP", {{"Tipo", V("Passagem")}});
        const int32_t ap = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(a)}});
        dados->Inserir("VRK.ALPPassagemEmitida", {{"ALPPassagem_Id", V(ap)}, {"MSGPA50_Id", V(id)}});
        return std::make_pair(id, a);
    };
    const auto [comValor, alpComValor] = alp("2.6");
    const auto [comNulo, alpComNulo] = alp(nullptr);
    auto total = [&](int32_t id) { return Pdv.Call("TSMPassagem", "TotalPassagemPrincipal", {id}); };
    auto r = total(comValor);
    // 100 fare + 4.5 + 1.5 + 6.4 + 0 + 2.6 intermediation = 115.
    EXPECT_DOUBLE_EQ(r.Result.to_number<double>(), 115.0);
    EXPECT_EQ(r.Out.at(0).to_number<int64_t>(), alpComValor);
    r = total(comNulo);
    EXPECT_DOUBLE_EQ(r.Result.to_number<double>(), 0.0);
    // A total of 0 does not mean that no ALP was found: with the NULL part the ALP id is still
    // returned, whereas ticket 4001 below gives 0 for both.
    EXPECT_EQ(r.Out.at(0).to_number<int64_t>(), alpComNulo);
    r = total(4001);
    EXPECT_DOUBLE_EQ(r.Result.to_number<double>(), 0.0);
    EXPECT_EQ(r.Out.at(0).to_number<int64_t>(), 0);

    // A segment-by-segment sale: either ticket names both of the sale's tickets; a ticket
    // sold whole names none.
    const int32_t trecho = dados->Inserir("VRK.VendaTrecho", {{"Venda_Id", V(0)}});
    dados->Inserir("VRK.VendaTrechoItem", {{"VendaTrecho_Id", V(trecho)}, {"MSGPA50_Id", V(comValor)}});
    dados->Inserir("VRK.VendaTrechoItem", {{"VendaTrecho_Id", V(trecho)}, {"MSGPA50_Id", V(comNulo)}});
    // Asking with the second ticket of the sale shows that the answer does not depend on starting
    // from the first. Ticket 4001 is in no such sale.
    for (const auto& [id, linhas] : {std::pair{comNulo, size_t(2)}, std::pair{4001, size_t(0)}}) {
        SCOPED_TRACE(id);
        const auto t = Pdv.Call("TSMPassagem", "ExisteTrechoaTrecho", {id});
        EXPECT_EQ(t.Out.at(0).as_bool(), linhas > 0);
        const auto p = platform::rpc::PacketFromJson(t.Result);
        // No packet and a packet without rows are both taken as zero tickets.
        EXPECT_EQ(p ? p->RowCount() : size_t(0), linhas);
    }
}

}  // namespace

namespace {

// The stretch summary of demo line 4000 on its demo day: the route's four agencies in
// kilometre order, each with the day's 08:00 trip, and the boardings counted at the stop.
TEST_F(PassagemTest, ResumoPorTrechoSegueARota) {
    const auto rep = Pdv.Call("TSMPassagem", "ResumoPassagensTrecho",
                              {"4000", "Ida", "AND CodLin = '4000'", "08:00", "2027-06-15T00:00:00",
                               "2027-06-15T00:00:00"});
    const auto p = platform::rpc::PacketFromJson(rep.Result);
    ASSERT_TRUE(p);
    std::string ordem;
    for (size_t i = 0; i < p->RowCount(); ++i)
        for (size_t c = 0; c < p->FieldCount(); ++c) {
            // Codes are joined in row order, so the final comparison catches a missing, repeated
            // or misplaced agency at once. Cells are picked by column name, leaving the packet
            // free to order its columns differently.
            if (p->Field(c).Name == "Secc_Codigo") ordem += p->Value(i, c).AsString() + " ";
            if (p->Field(c).Name == "Viagem_id") EXPECT_EQ(p->Value(i, c).AsInteger(), 4001);
            if (p->Field(c).Name == "Periodo") EXPECT_EQ(p->Value(i, c).AsString(), "15/06/2027 até 15/06/2027");
            // Row 0 is agency 0001, the first stop of the route. The count is a minimum, so
            // further boardings there do not break the test.
            if (p->Field(c).Name == "QtdEmbarque" && i == 0) EXPECT_GE(p->Value(i, c).AsInteger(), 3);
        }
    EXPECT_EQ(ordem, "0001 0045 0120 0200 ");
}

}  // namespace
