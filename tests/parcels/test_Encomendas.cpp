// The parcel modules over TCP against the private database: registration and loading in
// both modules (recipient forms, cash date, payment form, JSON null), the dispatch legs
// (order, unknown agencies, packets written whole or not at all, deletes), the provider
// dtspEncomenda with the new id in pId, the return check and the three ways of
// registering a return, its print data, the tracking list and the cash date.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EncomendasTeste.h"
#include "platform/packet/DataPacket.h"

namespace encomendatest {
namespace {

using platform::DataPacket;
using platform::FieldType;
using platform::RowState;
using platform::Variant;

// Ids are spliced into the SQL below as bare digits, so a number is the one thing this may be
// given; text would need quoting.
std::string I(int32_t v) { return std::to_string(v); }

// Each case goes through the whole round: send the parcel, compare the stored columns, then load
// the same row through the classic and the entity module. A registered recipient is stored by id
// alone, a free one by document, name and phone with a NULL id.
TEST_F(EncomendasTest, RegistrationStoresEitherRecipientFormAndLoadsItBack) {
    struct Caso {
        const char* nome;
        int32_t destinatario;
        bool nulos;  // Destinatario and Devolucao sent as JSON null
        // The expected row in the form Linha gives it: columns in the order of the SELECT, joined
        // by "|". NovaEncomenda sets no cash date and no payment form, so the last two are <null>
        // and Dinheiro in each case.
        const char* colunas;
    };
    const std::vector<Caso> casos = {
        {"registered person", kDestinatario, false, "70103|<null>|<null>|<null>|<null>|Dinheiro"},
        {"free recipient", 0, false, "<null>|RG 123|Livre Destinatário|1139999999|<null>|Dinheiro"},
        {"free recipient, nested objects null", 0, true,
         "<null>|RG 123|Livre Destinatário|1139999999|<null>|Dinheiro"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TEncomenda e = NovaEncomenda(kRemetente, c.destinatario);
        json::value j = platform::rpc::TransferToJson(e);
        if (c.nulos) {
            // The nulls are put into the finished JSON because the nested objects of a TEncomenda
            // are serialised as objects. The stored row must be the same as when empty objects
            // with id 0 are sent.
            j.as_object()["fields"].as_object()["Destinatario"] = nullptr;
            j.as_object()["fields"].as_object()["Devolucao"] = nullptr;
        }
        auto r = Pdv.Call(Classe, "InserirEncomenda", {j});
        const int32_t id = int32_t(r.Out.at(0).as_int64());
        // The clean-up is queued before the first assertion: a failing ASSERT leaves the test at
        // once, and the row would stay in the shared database.
        Remover(id);
        ASSERT_GT(id, 0);
        // CONCAT turns the date into text for the comparison, and a NULL date stays NULL, which
        // Linha then shows as <null>.
        EXPECT_EQ(Linha("SELECT Pessoa_Id_Destinatario, Pessoa_Docto_Destinatario, Pessoa_Nome_Destinatario, "
                        "Pessoa_Telefone_Destinatario, CONCAT(DataCaixa), FormaPagamento FROM VRK.Encomenda WHERE Id = " + I(id)),
                  c.colunas);

        const TEncomenda l = Carregar(id);
        EXPECT_EQ(l.Id, id);
        EXPECT_EQ(l.Remetente->Nome, "Paulo Remetente E");
        EXPECT_EQ(l.Remetente->Fisica.CPF, "701.701.701-01");
        // A NULL date column arrives as a date of value 0, so 0 is how a client recognises a
        // parcel without cash date or return.
        EXPECT_EQ(l.DataCaixa.Value, 0);
        EXPECT_EQ(l.DataDevolucao.Value, 0);
        EXPECT_EQ(l.DataRegistro.Value, platform::EncodeDate(2031, 3, 9).Value);
        // The two recipient forms exclude each other on loading too: with a person registered the
        // free name stays empty, and with a free recipient the nested person keeps id 0.
        if (c.destinatario) {
            EXPECT_EQ(l.Destinatario->Id, kDestinatario);
            EXPECT_EQ(l.Destinatario->Nome, "Raul Destinatário E");
            EXPECT_EQ(l.Destinatario->Fisica.CPF, "333.333.333-33");
            EXPECT_EQ(l.Destinatario_Nome, "");
        } else {
            EXPECT_EQ(l.Destinatario->Id, 0);
            EXPECT_EQ(l.Destinatario_Nome, "Livre Destinatário");
            EXPECT_EQ(l.Destinatario_Docto, "RG 123");
        }
        // The entity module reads the same row.
        const TCLEncomenda o = CarregarOO(id);
        // CarregarOO calls TSMEncomendaOO with the same id. The entity is flat where the classic
        // object nests: the sender's CPF arrives as Remetente_Docto and the agency's code as
        // AgenciaEmitente_Codigo.
        EXPECT_EQ(o.Id, id);
        EXPECT_EQ(o.Pessoa_Id_Remetente, kRemetente);
        EXPECT_EQ(o.Remetente_Docto, "701.701.701-01");
        EXPECT_EQ(o.AgenciaEmitente_Codigo, "0001");
    }
}

// InserirEncomenda both inserts and updates: with id 0 it creates a row, with any other id it
// changes that row. The test registers first, puts the id it got into the same object and sends it
// again.
TEST_F(EncomendasTest, UpdateKeepsTheGivenIdAndPaymentFormAndSetsTheCashDate) {
    TEncomenda e = NovaEncomenda(kRemetente);
    e.FormaPagamento = "Cartão";
    e.Id = Registrar(e);
    EXPECT_EQ(Valor("SELECT FormaPagamento FROM VRK.Encomenda WHERE Id = " + I(e.Id)), "Cartão");
    // An empty payment form on an update is stored as it is. It neither keeps the old Cartão nor
    // becomes the Dinheiro that a new parcel gets, hence the expected row below that begins with
    // "|".
    e.FormaPagamento = "";
    e.DataCaixa = platform::EncodeDate(2031, 3, 11);
    e.Obs = "alterada";
    auto r = Pdv.Call(Classe, "InserirEncomenda", {platform::rpc::TransferToJson(e)});
    // The out parameter repeats the id that was sent; a different one would mean that a second row
    // had been inserted.
    EXPECT_EQ(r.Out.at(0).as_int64(), e.Id);
    EXPECT_EQ(Linha("SELECT FormaPagamento, CONCAT(DataCaixa), Obs FROM VRK.Encomenda WHERE Id = " + I(e.Id)),
              "|2031-03-11|alterada");
    EXPECT_EQ(Carregar(e.Id).DataCaixa.Value, platform::EncodeDate(2031, 3, 11).Value);
    // An update of a parcel that does not exist is no success.
    TEncomenda fantasma = NovaEncomenda(kRemetente);
    // Not being 0, the id asks for an update, and no row answers to it. The caller must get the
    // message rather than an id that looks like a success.
    fantasma.Id = -7;
    EXPECT_EQ(Erro("InserirEncomenda", {platform::rpc::TransferToJson(fantasma)}), "Encomenda não encontrada.");
    // The var form gives the object back with its new id.
    TEncomenda n = NovaEncomenda(kRemetente);
    // Here the out parameter carries the whole object, not the bare id as with InserirEncomenda,
    // so it has to be read back into a TEncomenda before its id can be used.
    auto v = Pdv.Call(Classe, "InserirAtualizarEncomenda", {platform::rpc::TransferToJson(n)});
    TEncomenda volta;
    platform::rpc::TransferFromJson(v.Out.at(0), volta);
    Remover(volta.Id);
    EXPECT_GT(volta.Id, e.Id);
    // The same parcel without a payment form is stored with an empty one through this method,
    // while InserirEncomenda stores Dinheiro. A change that merges the two must keep this
    // difference.
    EXPECT_EQ(Valor("SELECT FormaPagamento FROM VRK.Encomenda WHERE Id = " + I(volta.Id)), "");
}

TEST_F(EncomendasTest, NullParcelIsRefusedAndNothingIsWritten) {
    // Other tests register parcels at the same time, always with a sender and a parcel:
    // what a null parcel could leave is a row without them.
    const std::string semDono = "SELECT (SELECT COUNT(*) FROM VRK.Encomenda WHERE IFNULL(Pessoa_Id_Remetente, 0) = 0) + "
                                "(SELECT COUNT(*) FROM VRK.EncomendaDevolucao WHERE IFNULL(Encomenda_Id, 0) = 0)";
    // The count is compared with itself before and after, not with zero, so that rows of this kind
    // already in the database do not fail the test.
    const std::string antes = Valor(semDono);
    EXPECT_EQ(Erro("InserirEncomenda", {nullptr}), "Encomenda não informada.");
    EXPECT_EQ(Erro("DevolverEncomenda", {"motivo", nullptr}), "Encomenda não informada.");
    EXPECT_EQ(Valor(semDono), antes);
}

// An id without a row is no error for CarregarEncomenda: the client gets an object with id 0 and
// empty nested objects, and must look at the id to know that nothing was found. The tariff is
// worked out all the same, over 0 km.
TEST_F(EncomendasTest, UnknownParcelLoadsEmptyWithTheTariffOfNoLegs) {
    const TEncomenda l = Carregar(-5);
    EXPECT_EQ(l.Id, 0);
    EXPECT_EQ(l.Remetente->Nome, "");
    EXPECT_EQ(l.ValorTarifa, platform::Currency::FromDouble(25.55));  // first band above 0 km
}

// Two legs are inserted and read three ways: as classic objects, as entity objects and as a
// packet. The classic list comes oldest first and the entity list newest first, so index 0 is leg
// a in one and leg b in the other.
TEST_F(EncomendasTest, LegsComeInTheirModulesOrderAndUnknownAgenciesAreRefused) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    const int32_t a = NovaPerna(id, "E701", "E702");
    const int32_t b = NovaPerna(id, "E702", "E703");
    auto legs = Chamar("CarregarExpedicao", {id}).as_array();
    // The size is asserted, not just expected, because the lines below index into the array.
    ASSERT_EQ(legs.size(), 2u);
    TExpedicao x;
    platform::rpc::TransferFromJson(legs[0], x);
    EXPECT_EQ(x.Id, a);
    EXPECT_EQ(x.Seccionamento_Inicial->Id, kE701);
    EXPECT_EQ(x.Seccionamento_Final->Descricao, "Meio E");
    // The description is the line's own, from its origin 70101 to its destination 70104. It is not
    // the leg's, which would end in Meio E.
    EXPECT_EQ(x.Linha->Descricao, "Origem E x Longe E");
    // The distance is looked up for the leg's pair of agencies on line E70: E701 to E702 measures
    // 60 km, and leg b, E702 to E703, measures 50.
    EXPECT_EQ(x.KmTrecho, 60);
    EXPECT_EQ(x.Transferido, "NÃO");
    EXPECT_EQ(x.DataSaida.Value, platform::EncodeDate(2031, 3, 10).Value);
    const TCLEncomenda o = CarregarOO(id);
    ASSERT_EQ(o.Expedicao.size(), 2u);
    EXPECT_EQ(o.Expedicao[0]->Id, b);  // newest first
    EXPECT_EQ(o.Expedicao[0]->KmTrecho, 50);
    EXPECT_EQ(o.Expedicao[1]->SeccInicial_Codigo, "E701");
    // A parcel without a return still carries a return object, with id 0; the pointer itself is
    // not null, so clients test the id.
    ASSERT_TRUE(o.EncomendaDevolucao);
    EXPECT_EQ(o.EncomendaDevolucao->Id, 0);

    auto pacote = PacoteDe(Chamar("CarregarExpedicaoDataSet", {id}));
    EXPECT_EQ(pacote->RowCount(), 2u);
    EXPECT_EQ(pacote->Value(0, "Linha_Descricao").AsString(), "Origem E x Longe E");

    // An unknown code writes nothing (it used to store agency 0).
    EXPECT_EQ(Erro("InserirExpedicao", {Perna(id, "E701", "ZZZ9")}), "Seccionamento não encontrado: ZZZ9");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.EncomendaExpedicao WHERE Encomenda_Id = " + I(id)), "2");
    // An update moves the leg; the ids inside the object are not used.
    EXPECT_EQ(Chamar("InserirExpedicao", {Perna(id, "E701", "E705", a)}).as_int64(), a);
    EXPECT_EQ(Valor("SELECT Seccionamento_Id_Final FROM VRK.EncomendaExpedicao WHERE Id = " + I(a)), I(kE705));
}

// Both modules take legs as a packet but name the two agency columns differently. For each of them
// a packet with a bad second row must leave nothing behind, and then a good one must add both its
// rows.
TEST_F(EncomendasTest, LegPacketsAreWrittenWholeOrNotAtAll) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    // Builds the packet by hand: five fields, the last two under the names the module expects, and
    // one row for each pair of agency codes.
    auto pacote = [&](const char* ini, const char* fim, std::vector<std::pair<std::string, std::string>> linhas) {
        DataPacket p;
        for (auto [n, t] : {std::pair{"Id", FieldType::Integer}, {"Encomenda_Id", FieldType::Integer},
                            {"Viagem_Id", FieldType::Integer}, {ini, FieldType::String}, {fim, FieldType::String}}) {
            platform::PacketField f;
            f.Name = n;
            f.Type = t;
            // Only the string fields carry a size, here 10 characters, which is enough for the
            // four-character codes used.
            f.Size = t == FieldType::String ? 10 : 0;
            p.AddField(f);
        }
        // Id 0 marks each row as a new leg. The trip is the shared one, so the codes are all that
        // varies between rows.
        for (auto& [a, b] : linhas)
            p.AppendRow({Variant(int64_t(0)), Variant(int64_t(id)), Variant(int64_t(kViagem)), Variant(a), Variant(b)});
        // The call takes a packet as an object whose "packet" member holds the XML; aplicar in the
        // provider test wraps its delta the same way.
        return json::object{{"packet", p.ToXml()}};
    };
    struct Caso {
        const char* classe;
        const char* ini;
        const char* fim;
    };
    for (const Caso& c : {Caso{"TSMEncomendas", "Seccionamento_Inicial_Codigo", "Seccionamento_Final_Codigo"},
                          Caso{"TSMEncomendaOO", "SeccInicial_Codigo", "SeccFinal_Codigo"}}) {
        SCOPED_TRACE(c.classe);
        // Counted anew for each module, since the legs of the first are still there when the
        // second runs: 0 the first time, 2 the second.
        const std::string antes = Valor("SELECT COUNT(*) FROM VRK.EncomendaExpedicao WHERE Encomenda_Id = " + I(id));
        // The unknown code stands in the second row on purpose. The first row is valid, so writing
        // row by row without undoing would leave one leg behind and the count below would show it.
        EXPECT_EQ(ErroEm(c.classe, "InserirExpedicaoDataSet",
                         {pacote(c.ini, c.fim, {{"E701", "E702"}, {"E702", "X999"}})}),
                  "Seccionamento não encontrado: X999");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.EncomendaExpedicao WHERE Encomenda_Id = " + I(id)), antes);
        EXPECT_TRUE(Pdv.Call(c.classe, "InserirExpedicaoDataSet",
                             {pacote(c.ini, c.fim, {{"E701", "E702"}, {"E702", "E703"}})}).Result.as_bool());
    }
    // Two modules with two good rows each make 4; the refused packets add none.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.EncomendaExpedicao WHERE Encomenda_Id = " + I(id)), "4");
    // An empty packet: false in the classic module, true in the entity module.
    EXPECT_FALSE(Pdv.Call("TSMEncomendas", "InserirExpedicaoDataSet",
                          {pacote("Seccionamento_Inicial_Codigo", "Seccionamento_Final_Codigo", {})}).Result.as_bool());
    EXPECT_TRUE(Pdv.Call("TSMEncomendaOO", "InserirExpedicaoDataSet",
                         {pacote("SeccInicial_Codigo", "SeccFinal_Codigo", {})}).Result.as_bool());
}

// Deleting a leg twice tells the modules apart: the classic one answers true even when the row is
// already gone, the entity one answers true only for the call that found it. Clients may rely on
// either answer, so the two must not be unified.
TEST_F(EncomendasTest, DeletingALegAnswersAsEachModuleDoes) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    const int32_t a = NovaPerna(id, "E701", "E702");
    const int32_t b = NovaPerna(id, "E702", "E703");
    EXPECT_TRUE(Pdv.Call("TSMEncomendas", "ExcluirExpedicao", {a}).Result.as_bool());
    EXPECT_TRUE(Pdv.Call("TSMEncomendas", "ExcluirExpedicao", {a}).Result.as_bool());  // gone already
    EXPECT_TRUE(Pdv.Call("TSMEncomendaOO", "ExcluirExpedicao", {b}).Result.as_bool());
    EXPECT_FALSE(Pdv.Call("TSMEncomendaOO", "ExcluirExpedicao", {b}).Result.as_bool());
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.EncomendaExpedicao WHERE Encomenda_Id = " + I(id)), "0");
}

// Plays the part of a client dataset: it reads a parcel through dtspEncomenda, then builds deltas
// by hand from the provider's own field list and applies them, first an insert and then an update.
TEST_F(EncomendasTest, ProviderNestsTheLegsAndGivesANewParcelsIdInPId) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    NovaPerna(id, "E701", "E702");
    // The count of -1 asks for all records, and the array holds the provider's single parameter,
    // the parcel's id.
    auto ler = [&](int32_t i) {
        return PacoteDe(Pdv.Call(Classe, "AS_GetRecords", {"dtspEncomenda", -1, 0, "", json::array{i}, nullptr}).Result);
    };
    auto p = ler(id);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Encomenda_Id").AsInteger(), id);
    EXPECT_EQ(p->Value(0, "Remetente_Nome").AsString(), "Paulo Remetente E");
    // The legs do not come as rows beside the parcel but as a packet inside its QExpedicao field,
    // so they are reached through the row and the index of that field.
    auto legs = p->Nested(0, p->FieldIndexOf("QExpedicao"));
    ASSERT_TRUE(legs);
    ASSERT_EQ(legs->RowCount(), 1u);
    EXPECT_EQ(legs->Value(0, "SeccionamentoFinal_Codigo").AsString(), "E702");

    // Sends a delta with no errors tolerated and checks that the error count comes back as 0. The
    // result is null when the answer holds no packet, so callers must test it before reading rows.
    auto aplicar = [&](const DataPacket& delta) {
        auto r = Pdv.Call(Classe, "AS_ApplyUpdates", {"dtspEncomenda", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
        EXPECT_EQ(r.Out.at(0).as_int64(), 0);
        return r.Result.is_object() && r.Result.as_object().contains("packet") ? PacoteDe(r.Result) : nullptr;
    };
    const auto modelo = ler(0);  // no parcel: the field list alone
    // A reference into modelo, which therefore has to live as long as the lambda and the deltas
    // built from it.
    const auto& campos = modelo->Fields();
    // Builds a row as wide as the field list from the few values named. Columns not named are NULL
    // in an inserted or original row but unset in a modified one, so that a change of Obs does not
    // read as setting the other columns to NULL.
    auto linha = [&](std::vector<std::pair<const char*, Variant>> valores, RowState estado) {
        std::vector<Variant> l(campos.size(), estado == RowState::Modified ? Variant() : Variant::Null());
        // The index is looked up in p while the row follows the fields of modelo. This holds
        // because both packets come from the same provider with the same field order; each name
        // given must exist there.
        for (auto& [n, v] : valores) l[size_t(p->FieldIndexOf(n))] = v;
        // The nested legs travel as a packet of their own, here without rows.
        const size_t pernas = p->FieldIndexOf("QExpedicao");
        // The empty packet is made from the nested field's own column list, so the legs keep their
        // structure even without rows.
        l[pernas] = Variant(std::shared_ptr<const DataPacket>(std::make_shared<DataPacket>(campos[pernas].Fields)));
        return l;
    };
    // A new parcel: its id comes back in pId.
    DataPacket novo(campos);
    // The key of -1 is only a placeholder, and pId starts at 0 for the server to fill. The state
    // is passed twice: linha uses it to choose the filler, AppendRow to mark the row.
    novo.AppendRow(linha({{"Encomenda_Id", Variant(int64_t(-1))},
                          {"DataRegistro", Variant(platform::EncodeDate(2031, 3, 9))},
                          {"HoraRegistro", Variant(platform::EncodeTime(9, 0, 0))},
                          {"AgenciaEmitente_Id", Variant(int64_t(kAgenciaOperador))},
                          {"Pessoa_Id_AgenteEmitente", Variant(int64_t(kAgente))},
                          {"Pessoa_Id_Remetente", Variant(int64_t(kRemetente))},
                          {"Pessoa_Nome_Destinatario", Variant("Pelo provedor")},
                          {"FormaPagamento", Variant("Dinheiro")},
                          {"Confirmada", Variant(false)},
                          {"Cortesia", Variant(false)},
                          {"pId", Variant(int64_t(0))}},
                         RowState::Inserted),
                   RowState::Inserted);
    auto resposta = aplicar(novo);
    // An insert must be answered with a packet, as the new id has no other way back to the client.
    ASSERT_TRUE(resposta);
    const int64_t novoId = resposta->Value(0, "pId").AsLargeInt();
    ASSERT_GT(novoId, id);
    Remover(int32_t(novoId));
    EXPECT_EQ(Valor("SELECT Pessoa_Nome_Destinatario FROM VRK.Encomenda WHERE Id = " + std::to_string(novoId)),
              "Pelo provedor");
    // An update answers nothing in pId.
    DataPacket alterado(campos);
    // An update travels as two rows in this order: the original one, which here carries the key
    // that finds the parcel, and the modified one with the new values.
    alterado.AppendRow(linha({{"Encomenda_Id", Variant(int64_t(id))}}, RowState::Original), RowState::Original);
    alterado.AppendRow(linha({{"Obs", Variant("pelo provedor")}}, RowState::Modified), RowState::Modified);
    auto r2 = aplicar(alterado);
    // After an update there may be no packet at all; if there is one, pId has to be empty in each
    // row, or a client would take it for a newly given id.
    if (r2)
        for (size_t i = 0; i < r2->RowCount(); ++i) EXPECT_TRUE(r2->Value(i, "pId").IsEmpty());
    EXPECT_EQ(Valor("SELECT Obs FROM VRK.Encomenda WHERE Id = " + I(id)), "pelo provedor");
}

// Both modules must give the same answer for the same parcel. An arrival (Entrada) does not block
// a return; a release (Saída) or a pick-up does.
TEST_F(EncomendasTest, ReturnCheckRefusesAReleasedOrPickedUpParcel) {
    struct Caso {
        const char* nome;
        const char* sql;  // %d: the parcel
        bool pode;
    };
    const std::vector<Caso> casos = {
        {"no movement", "", true},
        {"arrived only", "INSERT INTO VRK.EncomendaMovimento (Encomenda_Id, Tipo) VALUES (%d, 'Entrada')", true},
        {"released", "INSERT INTO VRK.EncomendaMovimento (Encomenda_Id, Tipo) VALUES (%d, 'Saída')", false},
        {"picked up", "INSERT INTO VRK.EncomendaRetirada (Encomenda_Id, Usuario_Id) VALUES (%d, 3002)", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case needs a fresh parcel, since a movement or pick-up left from the case before
        // would decide the answer.
        const int32_t id = Registrar(NovaEncomenda(kRemetente));
        std::string sql = c.sql;
        // The case without a movement has no SQL to run, and replace would throw on it because
        // there is no %d to find.
        if (!sql.empty()) db->ExecSQL(sql.replace(sql.find("%d"), 2, I(id)));
        EXPECT_EQ(Pdv.Call("TSMEncomendas", "VerificarDevolucao", {id}).Result.as_bool(), c.pode);
        EXPECT_EQ(Pdv.Call("TSMEncomendaOO", "VerificarDevolucao", {id}).Result.as_bool(), c.pode);
    }
}

// Covers the three ways of registering a return on three parcels, and checks what is stored, what
// is printed and what each module loads afterwards.
TEST_F(EncomendasTest, ReturnsRecordTheirAgentAndPrintWithTheirOwnDates) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    // Without a return: an empty object.
    TEncomendaDevolucao vazia;
    platform::rpc::TransferFromJson(Chamar("ImprimirDevolucao", {id}), vazia);
    EXPECT_EQ(vazia.Id, 0);
    EXPECT_EQ(vazia.Motivo, "");

    // DevolverEncomenda takes the parcel's stored agent, whatever the object says.
    TEncomenda e = NovaEncomenda(kRemetente);
    e.Id = id;
    // An agent different from the parcel's own is sent on purpose; the row read below must name
    // 3001, the agent the parcel was registered with.
    e.AgenteEmitente->Id = 99999;
    EXPECT_TRUE(Chamar("DevolverEncomenda", {"Remetente desistiu", platform::rpc::TransferToJson(e)}).as_bool());
    EXPECT_EQ(Linha("SELECT Pessoa_Id_AgenteEmitente, Motivo, DataRegistro IS NOT NULL FROM VRK.EncomendaDevolucao "
                    "WHERE Encomenda_Id = " + I(id)),
              "3001|Remetente desistiu|1");
    TEncomendaDevolucao d;
    platform::rpc::TransferFromJson(Chamar("ImprimirDevolucao", {id}), d);
    EXPECT_GT(d.Id, 0);
    EXPECT_EQ(d.Motivo, "Remetente desistiu");
    EXPECT_EQ(d.DataDevolucao.Value, platform::EncodeDate(2031, 3, 9).Value);  // the parcel's day
    EXPECT_EQ(d.AgenteEmitente->NomeUsual, "Operador de Demonstração");
    EXPECT_EQ(d.AgenciaEmitente->Codigo, "0001");
    const TEncomenda l = Carregar(id);
    // The parcel's own DataDevolucao is only checked for being set, while the date inside the
    // nested return must be 09/03/2031, the day NovaEncomenda registers on.
    EXPECT_NE(l.DataDevolucao.Value, 0);
    EXPECT_EQ(l.Devolucao->Id, d.Id);
    EXPECT_EQ(l.Devolucao->DataRegistro.Value, platform::EncodeDate(2031, 3, 9).Value);

    // The classic form with its own object, and the entity form in a transaction of its own.
    const int32_t outra = Registrar(NovaEncomenda(kRemetente));
    TEncomendaDevolucao dv;
    dv.Encomenda_Id = outra;
    dv.AgenteEmitente->Id = kAgente;
    dv.DataRegistro = platform::EncodeDate(2031, 3, 12);
    dv.HoraRegistro = platform::EncodeTime(8, 15, 0);
    dv.Motivo = "Endereço errado";
    EXPECT_TRUE(Chamar("DevolucaoEncomenda", {platform::rpc::TransferToJson(dv)}).as_bool());
    const int32_t terceira = Registrar(NovaEncomenda(kRemetente));
    TCLEncomendaDevolucao ov;
    ov.Encomenda_Id = terceira;
    ov.Pessoa_Id_AgenteEmitente = kAgente;
    ov.DataRegistro = platform::EncodeDate(2031, 3, 13);
    // The entity takes a full date and time here where the classic object takes the time alone.
    // Both must end up as a plain time in the column, 08:15:00 and 09:45:00.
    ov.HoraRegistro = platform::EncodeDateTime(2031, 3, 13, 9, 45, 0);
    ov.Motivo = "Desistência";
    // Has to be the user of the session; with another one the entity module refuses the call, as
    // EntityWritesNameThePrincipalsUser shows.
    ov.UsuarioHistorico = kUsuario;
    EXPECT_TRUE(Pdv.Call("TSMEncomendaOO", "DevolucaoEncomenda", {platform::rpc::TransferToJson(ov)}).Result.as_bool());
    // Ids are not known in advance, so the comparison Encomenda_Id = outra is printed instead: 1
    // for the classic return and 0 for the entity's. ORDER BY Id keeps them in the order of
    // registration.
    EXPECT_EQ(Linha("SELECT GROUP_CONCAT(CONCAT(Encomenda_Id = " + I(outra) + ", ' ', DataRegistro, ' ', HoraRegistro, "
                    "' ', Motivo) ORDER BY Id SEPARATOR ';') FROM VRK.EncomendaDevolucao WHERE Encomenda_Id IN (" +
                    I(outra) + ", " + I(terceira) + ")"),
              "1 2031-03-12 08:15:00 Endereço errado;0 2031-03-13 09:45:00 Desistência");
    // The return written by the classic module is read through the entity module, which shows that
    // both work on the same row.
    const TCLEncomenda o = CarregarOO(outra);
    EXPECT_EQ(o.EncomendaDevolucao->Motivo, "Endereço errado");
    EXPECT_EQ(o.EncomendaDevolucao->Agente_Nome, "Operador de Demonstração");
}

// A return needs a parcel that is still at its agency and was not returned: each way of
// registering one refuses a released, picked-up, already returned or unknown parcel with
// nothing written; a parcel that only arrived somewhere is returned, once.
TEST_F(EncomendasTest, ReturnNeedsAStateThatAllowsItOnce) {
    // The three writers, each given the parcel to return.
    const std::vector<std::pair<const char*, std::function<std::string(int32_t)>>> vias = {
        {"DevolverEncomenda", [&](int32_t id) {
             TEncomenda e = NovaEncomenda(kRemetente);
             e.Id = id;
             return Erro("DevolverEncomenda", {"Remetente desistiu", platform::rpc::TransferToJson(e)});
         }},
        {"DevolucaoEncomenda", [&](int32_t id) {
             TEncomendaDevolucao d;
             d.Encomenda_Id = id;
             d.AgenteEmitente->Id = kAgente;
             d.DataRegistro = d.HoraRegistro = platform::EncodeDateTime(2031, 3, 12, 8, 0, 0);
             d.Motivo = "Endereço errado";
             return Erro("DevolucaoEncomenda", {platform::rpc::TransferToJson(d)});
         }},
        {"TSMEncomendaOO.DevolucaoEncomenda", [&](int32_t id) {
             TCLEncomendaDevolucao d;
             d.Encomenda_Id = id;
             d.Pessoa_Id_AgenteEmitente = kAgente;
             d.DataRegistro = d.HoraRegistro = platform::EncodeDateTime(2031, 3, 12, 8, 0, 0);
             d.Motivo = "Endereço errado";
             d.UsuarioHistorico = kUsuario;
             // ErroEm is used here because this call goes to the entity module, while Erro takes
             // no module name. In each of the three writers an empty text means that the return
             // was accepted.
             return ErroEm("TSMEncomendaOO", "DevolucaoEncomenda", {platform::rpc::TransferToJson(d)});
         }},
    };
    struct Caso {
        const char* nome;
        const char* sql;  // %d: the parcel
        // Compared character for character, including the carriage return inside the text, so
        // rewording a message on the server breaks these cases.
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"released", "INSERT INTO VRK.EncomendaMovimento (Encomenda_Id, Tipo) VALUES (%d, 'Saída')",
         "Encomenda já liberada.\r Impossivel devolver!"},
        {"picked up", "INSERT INTO VRK.EncomendaRetirada (Encomenda_Id, Usuario_Id) VALUES (%d, 3002)",
         "Encomenda já retirada pelo destinatário.\rImpossivel devolver!"},
        {"already returned",
         "INSERT INTO VRK.EncomendaDevolucao (Encomenda_Id, Pessoa_Id_AgenteEmitente, Motivo) VALUES (%d, 3001, 'antes')",
         "Encomenda já devolvida.\rImpossivel devolver!"},
    };
    auto devolucoes = [&](int32_t id) {
        return Valor("SELECT COUNT(*) FROM VRK.EncomendaDevolucao WHERE Encomenda_Id = " + I(id));
    };
    // Each writer meets each blocking state on a parcel of its own, nine in all, and then the
    // unknown parcel and the one that only arrived.
    for (const auto& [via, devolver] : vias) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(via) + ", " + c.nome);
            const int32_t id = Registrar(NovaEncomenda(kRemetente));
            std::string sql = c.sql;
            db->ExecSQL(sql.replace(sql.find("%d"), 2, I(id)));
            // The parcel already returned starts with one row and the others with none, so the
            // count is held against its earlier value.
            const std::string antes = devolucoes(id);
            EXPECT_EQ(devolver(id), c.erro);
            EXPECT_EQ(devolucoes(id), antes);
        }
        SCOPED_TRACE(via);
        EXPECT_EQ(devolver(-9), "Encomenda não encontrada.");
        // The message alone would not show that a return had been stored for a parcel that does
        // not exist.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.EncomendaDevolucao WHERE Encomenda_Id = -9"), "0");
        // Arrived at an agency only: returned once; a second return is refused.
        const int32_t id = Registrar(NovaEncomenda(kRemetente));
        db->ExecSQL("INSERT INTO VRK.EncomendaMovimento (Encomenda_Id, Tipo) VALUES (" + I(id) + ", 'Entrada')");
        // The first call is accepted and its own row is what makes the second one fail, so the
        // count must stop at 1.
        EXPECT_EQ(devolver(id), "");
        EXPECT_EQ(devolver(id), "Encomenda já devolvida.\rImpossivel devolver!");
        EXPECT_EQ(devolucoes(id), "1");
    }
}

// The entity's writes carry the user their history is filed under, and the server accepts only the
// user of the session. The same change to Obs is sent twice, first under user 1 and then under
// 3002.
TEST_F(EncomendasTest, EntityWritesNameThePrincipalsUser) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    TCLEncomenda e = CarregarOO(id);
    e.Obs = "outro usuário";
    e.UsuarioHistorico = 1;
    const char* recusa = "Operação recusada: a sessão pertence a outro usuário.";
    EXPECT_EQ(ErroEm("TSMEncomendaOO", "Execute", {platform::rpc::TransferToJson(e)}), recusa);
    TCLEncomendaDevolucao d;
    d.Encomenda_Id = id;
    d.Pessoa_Id_AgenteEmitente = kAgente;
    d.Motivo = "outro";
    d.UsuarioHistorico = 1;
    EXPECT_EQ(ErroEm("TSMEncomendaOO", "DevolucaoEncomenda", {platform::rpc::TransferToJson(d)}), recusa);
    // One row shows that both refused calls left nothing: an empty Obs, with NULL read as empty,
    // and no return, which gives "|0".
    EXPECT_EQ(Linha("SELECT IFNULL(Obs, ''), (SELECT COUNT(*) FROM VRK.EncomendaDevolucao WHERE Encomenda_Id = " + I(id) +
                    ") FROM VRK.Encomenda WHERE Id = " + I(id)),
              "|0");

    // The principal's own user: saved, with the history of its ffHistory fields.
    e.UsuarioHistorico = kUsuario;
    auto r = Pdv.Call("TSMEncomendaOO", "Execute", {platform::rpc::TransferToJson(e)});
    EXPECT_EQ(Valor("SELECT Obs FROM VRK.Encomenda WHERE Id = " + I(id)), "outro usuário");
    // The test alters only Obs and the history user, yet three history rows are expected for this
    // single save, so a change to which fields keep history changes this number.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Historico.Historico WHERE Entidade = 'Encomenda' AND Chave = " + I(id) +
                    " AND Usuario = 3002 AND Operacao = 'Alteração'"),
              "3");
    // Remover does not cover the history table, so these rows need a line of their own in the
    // clean-up.
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Entidade = 'Encomenda' AND Chave = " + I(id));
}

// The classic AlterarDataCaixa takes only the parcel, answers false and leaves the date NULL. The
// entity's version takes the date as well and stores it.
TEST_F(EncomendasTest, CashDateIsSetByTheEntityModuleOnly) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    EXPECT_FALSE(Chamar("AlterarDataCaixa", {id}).as_bool());
    EXPECT_EQ(Valor("SELECT CONCAT(DataCaixa) FROM VRK.Encomenda WHERE Id = " + I(id)), "<null>");
    // The date travels as its numeric value and includes 17:00, but the column must hold the day
    // alone, 2031-03-20.
    EXPECT_TRUE(Pdv.Call("TSMEncomendaOO", "AlterarDataCaixa",
                         {id, platform::EncodeDateTime(2031, 3, 20, 17, 0, 0).Value}).Result.as_bool());
    EXPECT_EQ(Valor("SELECT CONCAT(DataCaixa) FROM VRK.Encomenda WHERE Id = " + I(id)), "2031-03-20");
    EXPECT_TRUE(Pdv.Call("TSMEncomendaOO", "AlterarDataCaixa", {-1, 1.0}).Result.as_bool());  // no row: still true
}

// One row is listed for each leg, not for each parcel. Parcel a, of 01/03, has two legs and b, of
// 09/03, has one, so together they give three rows, and the differing days and senders let each
// filter pick one of them.
TEST_F(EncomendasTest, TrackingListsLegRowsNewestFirstUnderItsFilters) {
    TEncomenda velha = NovaEncomenda(kRemetente);
    velha.DataRegistro = platform::EncodeDate(2031, 3, 1);
    const int32_t a = Registrar(velha);
    NovaPerna(a, "E701", "E702");
    NovaPerna(a, "E702", "E703");
    const int32_t b = Registrar(NovaEncomenda(kRemetenteDesconto));
    NovaPerna(b, "E701", "E703");
    db->ExecSQL("INSERT INTO VRK.EncomendaRetirada (Encomenda_Id, DataRegistro, HoraRegistro, Usuario_Id) VALUES (" +
                I(b) + ", '2031-03-12', '10:00:00', 3002)");

    // The filters in order are parcel, sender, start and end of the leg, and registration day.
    // Zero or an empty text switches a filter off.
    auto rastrear = [&](int32_t enc, int32_t cliente, const char* origem, const char* destino, double data) {
        return PacoteDe(Chamar("RastrearEncomenda", {enc, cliente, origem, destino, data}));
    };
    // Every filter empty: every leg row of the database, newest registration first. Other
    // tests add parcels at the same time, so the answer is checked for this test's rows.
    auto todos = rastrear(0, 0, "", "", 0);
    size_t nossasLinhas = 0;
    for (size_t i = 0; i < todos->RowCount(); ++i) {
        const int32_t e = todos->Value(i, "Encomenda").AsInteger();
        if (e == a || e == b) ++nossasLinhas;
    }
    EXPECT_EQ(nossasLinhas, 3u);
    // The order is checked over the whole answer, rows of other tests included; equal dates are
    // allowed, as many trips may leave on one day.
    for (size_t i = 1; i < todos->RowCount(); ++i)
        EXPECT_GE(todos->Value(i - 1, "DataSaida").AsDateTime().Value, todos->Value(i, "DataSaida").AsDateTime().Value);

    struct Caso {
        const char* nome;
        int32_t enc, cliente;
        const char* origem;
        const char* destino;
        double data;
        std::vector<int32_t> esperadas;
    };
    const double dia1 = platform::EncodeDate(2031, 3, 1).Value;
    // The agencies are matched against single legs: a travels from E701 to E703 over two legs and
    // is not found by that pair, while b, with one direct leg, is. Filtering by parcel a gives its
    // id twice, once for each leg.
    const std::vector<Caso> casos = {
        {"by parcel", a, 0, "", "", 0, {a, a}},
        {"by sender", 0, kRemetenteDesconto, "", "", 0, {b}},
        {"by leg start", a, 0, "E702", "", 0, {a}},
        {"by leg end", 0, 0, "E701", "E703", 0, {b}},
        {"by day", 0, kRemetente, "E701", "", dia1, {a}},
        {"nothing on that day", b, 0, "", "", dia1, {}},
        {"newest first", 0, 0, "E701", "", 0, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto p = rastrear(c.enc, c.cliente, c.origem, c.destino, c.data);
        // This case ignores its empty expected list. Starting at E701 there is one leg of a and
        // one of b, and b must come first because it was registered later.
        if (std::string(c.nome) == "newest first") {
            std::vector<int32_t> nossas;
            for (size_t i = 0; i < p->RowCount(); ++i) {
                const int32_t e = p->Value(i, "Encomenda").AsInteger();
                if (e == a || e == b) nossas.push_back(e);
            }
            EXPECT_EQ(nossas, (std::vector<int32_t>{b, a}));
            continue;
        }
        std::vector<int32_t> ids;
        for (size_t i = 0; i < p->RowCount(); ++i) {
            const int32_t e = p->Value(i, "Encomenda").AsInteger();
            // Other tests may use the same senders and agencies at the same time, so rows that
            // belong to neither parcel are left out before comparing.
            if (e == a || e == b) ids.push_back(e);
        }
        EXPECT_EQ(ids, c.esperadas);
    }
    auto p = rastrear(b, 0, "", "", 0);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Itinerario").AsString(), "Origem E X Destino E");
    EXPECT_EQ(p->Value(0, "Remetente").AsString(), "Quésia Remetente E");
    EXPECT_EQ(p->Value(0, "Destinatario").AsString(), "Livre Destinatário");
    // SIM follows from the pick-up inserted above. No movement, return or confirmation was
    // recorded for b, so the other three flags stay NÃO.
    EXPECT_EQ(p->Value(0, "Retirada").AsString(), "SIM");
    EXPECT_EQ(p->Value(0, "Saida").AsString(), "NÃO");
    EXPECT_EQ(p->Value(0, "Devolvida").AsString(), "NÃO");
    EXPECT_EQ(p->Value(0, "Confirmada").AsString(), "NÃO");
    // The name is read from the users table, so the test does not depend on what the demo user is
    // called.
    EXPECT_EQ(p->Value(0, "Agente").AsString(), Valor("SELECT Nome FROM VRK.Usuarios WHERE IdUser = 3002"));
    auto pa = rastrear(a, 0, "", "", 0);
    ASSERT_EQ(pa->RowCount(), 2u);
    // The itinerary spans the parcel's whole way, from the start of its first leg to the end of
    // its last. Either leg taken alone would show Meio E at one end.
    EXPECT_EQ(pa->Value(0, "Itinerario").AsString(), "Origem E X Destino E");
}

// The same methods are reached over REST with the parcel's id as part of the path. Its single leg
// of 60 km falls below 100 km, which gives 25.55.
TEST_F(EncomendasTest, RestCallsReachTheModules) {
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    NovaPerna(id, "E701", "E702");
    auto r = Rest("CalcularTarifa/" + I(id));
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    // Only the value is searched for, so the wrapping of the answer may change; the body is
    // printed when the check fails.
    EXPECT_NE(r.Corpo.find("25.55"), std::string::npos) << r.Corpo;
    auto v = Rest("VerificarDevolucao/" + I(id));
    // A parcel without movement or pick-up may be returned, hence true.
    EXPECT_NE(v.Corpo.find("true"), std::string::npos) << v.Corpo;
}

}  // namespace
}  // namespace encomendatest
