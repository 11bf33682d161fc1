// The free-pass provider dspPessoaPasse end to end over TCP: a pass read with its nested
// details; a new pass and a new period getting their ids back with the apply result; the
// overlap and duplicate checks; the display-only situation, the read-only situation
// history and companions bound to their pass; a deleted pass taking its own rows and
// periods and leaving another pass's.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PessoaTeste.h"
#include "host/uSMUsuario.h"

namespace {

using namespace pessoatest;
using platform::DataPacket;
using platform::FieldType;
using platform::RowState;
using platform::TDateTime;
using platform::Variant;

// Both NovoPasse and NovoPasseLinha use this id, so a stored pass and one sent through the
// provider meet in the same institution, which the duplicate check needs in order to compare them.
constexpr int64_t kInstituicao = 61001;  // the demo institution
constexpr int64_t kUF = 2201;            // SP
// The refusal texts are compared with ERROR_MESSAGE character for character, so a change of
// wording, accent or final period on the server has to be repeated here.
constexpr const char* kMsgDuplicado = "Já existe um passe com o mesmo número para esta instituição.";
constexpr const char* kMsgSobreposta = "A vigência informada inclui datas que já estão em outra vigência.";

using Valores = std::vector<std::pair<const char*, Variant>>;

// A row of the packet's fields: the named values, every other field null (or, for a
// modification, unassigned: "not changed").
std::vector<Variant> Linha(const std::vector<platform::PacketField>& campos, const Valores& valores,
                           RowState estado = RowState::Inserted) {
    // An empty Variant and Variant::Null() mean different things in a delta: in a modified row the
    // empty one leaves the column as stored, while a null would be a value to write. Inserted,
    // deleted and unmodified rows therefore start from nulls.
    std::vector<Variant> linha(campos.size(), estado == RowState::Modified ? Variant() : Variant::Null());
    for (const auto& [nome, valor] : valores) {
        size_t i = 0;
        while (i < campos.size() && campos[i].Name != nome) ++i;
        // A name that the provider no longer sends, or a misspelled one, stops the test here.
        // Otherwise the value would be dropped silently and the test would go on with a null in
        // its place.
        if (i == campos.size()) throw std::runtime_error(std::string("campo ausente: ") + nome);
        // Values are placed by the position of their field, so the order of the pairs is free. If
        // a name is given twice, the later value wins.
        linha[i] = valor;
    }
    return linha;
}

// Wraps a detail packet as the value of a nested field. The Variant is built from a pointer to a
// const packet, so the rows have to be appended before or through the caller's own pointer.
Variant Aninhado(std::shared_ptr<DataPacket> p) { return Variant(std::shared_ptr<const DataPacket>(std::move(p))); }

// Fixture that drives the provider through the client connection and prepares and checks rows
// directly in SQL. The field lists come from the provider itself, so deltas are built with its
// current columns, and dates are counted from the database's own today.
class PessoaPasseProvedorTest : public PessoaTest {
protected:
    void SetUp() override {
        // The base fixture comes first: the two reads below already need its client connection and
        // its database connection.
        PessoaTest::SetUp();
        modelo = Ler(0);  // no pass: the field list alone
        // Day zero of TDateTime is 1899-12-30, so the day difference is today's serial number;
        // 1900-01-01, for example, gives 2. Taking it from CURRENT_DATE keeps the dates sent in
        // packets in step with the dates that the SQL helpers write.
        hoje = std::stoll(Valor("SELECT DATEDIFF(CURRENT_DATE, '1899-12-30')"));
    }

    int64_t Inserir(const std::string& sql) {
        // The insert and the id lookup go through the same connection, because the last inserted
        // id belongs to the connection that ran the insert.
        db->ExecSQL(sql);
        return int64_t(db->LastInsertId());
    }
    int64_t NovoBeneficiario() {
        // Each call creates a new person, so checks that look up or count passes by beneficiary
        // see just the rows of one test case.
        const int64_t p = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Beneficiário do provedor', 'Fisica')");
        Inserir("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF) VALUES (" + std::to_string(p) + ", '" +
                Mascara(NovoCPF()) + "')");
        // Returns the person's id, not that of the PessoaFisica row, since Pessoa_Id_Beneficiario
        // refers to the person.
        return p;
    }
    int64_t NovoPasse(int64_t beneficiario, const std::string& numero, bool digital) {
        // Written straight to the table, so none of the provider's checks run and a test can set
        // up states that the provider would refuse. The pass is already confirmed and has no
        // period until NovaVigencia adds one.
        return Inserir("INSERT INTO VRK.PessoaPasse (DataEmissao, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, "
                       "Pessoa_Id_Instituicao, PasseLivreDigital) VALUES (CURRENT_DATE, '" + numero + "', 'Normal', 1, " +
                       std::to_string(beneficiario) + ", " + std::to_string(kInstituicao) + ", " +
                       (digital ? "1" : "0") + ")");
    }
    // A period of the pass from `inicio` to `fim` days after today (SQL NULL for open).
    int64_t NovaVigencia(int64_t passe, const std::string& inicio, const std::string& fim, bool cancelada = false) {
        // Offsets arrive as text: "5" becomes DATE_ADD(CURRENT_DATE, INTERVAL 5 DAY), "-9" gives a
        // day nine days ago, and "NULL" goes into the statement as it is, leaving that end open.
        auto dia = [](const std::string& d) {
            return d == "NULL" ? d : "DATE_ADD(CURRENT_DATE, INTERVAL " + d + " DAY)";
        };
        // The period is stored first because the link row needs its id. Periods hold no reference
        // to a pass; PessoaPasseVigencia makes the connection.
        const int64_t v = Inserir("INSERT INTO VRK.Vigencia (DataInicial, DataFinal) VALUES (" + dia(inicio) + ", " +
                                  dia(fim) + ")");
        Inserir("INSERT INTO VRK.PessoaPasseVigencia (PessoaPasse_Id, Vigencia_Id) VALUES (" + std::to_string(passe) +
                ", " + std::to_string(v) + ")");
        // Cancelling adds a VigenciaCancel row and leaves the period and its link in place, so a
        // cancelled period still counts when the links of a pass are counted.
        if (cancelada)
            Inserir("INSERT INTO VRK.VigenciaCancel (Vigencia_Id, Usuario_Id, DataCancel, Obs) VALUES (" +
                    std::to_string(v) + ", 3002, CURRENT_DATE, 'cancelada')");
        // The id of the period itself, which packets carry as Vigencia_Id, and not the id of the
        // link row.
        return v;
    }
    // A whole number of days, so midnight of that day; two such values can be compared exactly.
    TDateTime Dia(int64_t deslocamento) const { return TDateTime(double(hoje + deslocamento)); }

    std::shared_ptr<const DataPacket> Ler(int64_t passe) {
        // The pass id travels as the query's single parameter. An id that matches no pass brings
        // back a packet without rows but with its full field list, which SetUp relies on.
        auto r = Pdv.Call("TSMPessoa", "AS_GetRecords", {"dspPessoaPasse", -1, 0, "", json::array{passe}, nullptr});
        return PacoteDe(r.Result);
    }
    // Applies the delta (any failure undoes every change): the error count and the answer.
    std::pair<int64_t, std::shared_ptr<const DataPacket>> Aplicar(const DataPacket& delta) {
        auto r = Pdv.Call("TSMPessoa", "AS_ApplyUpdates",
                          {"dspPessoaPasse", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
        // Stays null when the answer carries no packet, so callers test the pointer before they
        // read rows or an error text from it.
        std::shared_ptr<const DataPacket> resposta;
        if (r.Result.is_object() && r.Result.as_object().contains("packet")) resposta = PacoteDe(r.Result);
        // The error count comes from the first output parameter, apart from the packet, and is
        // there to check even when no packet came back.
        return {r.Out[0].as_int64(), resposta};
    }
    // The ERROR_MESSAGE of the first failed row, looking into nested rows ("" when none).
    static std::string Erro(const DataPacket& p) {
        // Searches depth first: a row's own message comes before those of its nested rows, and a
        // row with everything below it comes before the next row. A refused period is thus found
        // although its master row has no message.
        for (size_t r = 0; r < p.RowCount(); ++r) {
            const Variant& m = p.Value(r, "ERROR_MESSAGE");
            if (!m.IsEmpty()) return m.AsString();
            for (size_t f = 0; f < p.FieldCount(); ++f)
                if (auto n = p.Nested(r, f)) {
                    // Fields that hold no nested packet give a null pointer and are skipped, so
                    // the recursion ends at the rows without details.
                    std::string e = Erro(*n);
                    if (!e.empty()) return e;
                }
        }
        return {};
    }

    // Returns a reference into modelo, so it can be used only after SetUp has read the packet.
    // Without a name it gives the master's fields, with one those of that nested detail.
    const std::vector<platform::PacketField>& Campos(const char* detalhe = nullptr) const {
        return detalhe ? modelo->Field(modelo->FieldIndexOf(detalhe)).Fields : modelo->Fields();
    }
    // An empty packet with the columns of the named detail, ready for rows built by Linha from the
    // same field list; the two have to match because values are placed by position.
    std::shared_ptr<DataPacket> Detalhe(const char* nome) const { return std::make_shared<DataPacket>(Campos(nome)); }
    // A new pass of the demo institution as the registration screen sends it.
    Valores NovoPasseLinha(int64_t beneficiario, const std::string& numero, bool digital) const {
        // The -1 stands in for an id that the database has yet to assign, and pId goes out as 0.
        // The pass is sent unconfirmed, and tests that need another value change the returned list
        // before building the row.
        return {{"PessoaPasse_Id", Variant(int64_t(-1))},
                {"DataEmissao", Variant(Dia(0))},
                {"Numero", Variant(numero)},
                {"Tipo", Variant("Normal")},
                {"Instituicao_Id", Variant(kInstituicao)},
                {"Beneficiario_Id", Variant(beneficiario)},
                {"Confirmado", Variant(false)},
                {"PasseLivreDigital", Variant(digital)},
                {"ObrigatorioAcompanhante", Variant(false)},
                {"pId", Variant(int64_t(0))}};
    }
    // A delta whose only master row is pass `passe`, unchanged, carrying `detalhe` rows.
    DataPacket NoPasse(int64_t passe, const char* detalhe, std::shared_ptr<DataPacket> linhas) const {
        // The unmodified master row does no more than name the pass and carry the detail, so the
        // changes to apply are those of the nested rows.
        DataPacket delta(Campos());
        delta.AppendRow(Linha(Campos(), {{"PessoaPasse_Id", Variant(passe)}, {detalhe, Aninhado(std::move(linhas))}}),
                        RowState::Unmodified);
        return delta;
    }
    // A delta that adds the period [inicio, fim] (days after today; nullopt for open) to the pass.
    DataPacket NovaVigenciaDelta(int64_t passe, std::optional<int> inicio, std::optional<int> fim) const {
        // No Vigencia_Id is sent, as the period does not exist yet. The text "nova" in ObsInicial
        // marks periods sent this way, and the overlap test searches for it to find leftovers of a
        // refused one.
        auto v = Detalhe("QPessoaPasseVigencia");
        v->AppendRow(Linha(Campos("QPessoaPasseVigencia"),
                           {{"Id", Variant(int64_t(-1))},
                            {"PessoaPasse_Id", Variant(passe)},
                            {"DataInicial", inicio ? Variant(Dia(*inicio)) : Variant::Null()},
                            {"DataFinal", fim ? Variant(Dia(*fim)) : Variant::Null()},
                            {"ObsInicial", Variant("nova")}}),
                     RowState::Inserted);
        return NoPasse(passe, "QPessoaPasseVigencia", v);
    }

    // Packet without rows, read once in SetUp; it supplies the field lists for the deltas and must
    // outlive the references that Campos returns.
    std::shared_ptr<const DataPacket> modelo;
    // Today's serial day number by the database's clock, the base for Dia.
    int64_t hoje = 0;
};

// Fills each kind of detail in a way that would show a wrong order, a missing limit or a missing
// filter by pass, then checks the field types and the nested rows that one read returns.
TEST_F(PessoaPasseProvedorTest, APassWithItsNestedDetails) {
    const int64_t b = NovoBeneficiario();
    const int64_t passe = NovoPasse(b, "LER-" + std::to_string(b), false);
    const int64_t outro = NovoPasse(b, "OUTRO-" + std::to_string(b), false);
    Inserir("INSERT INTO VRK.PessoaPasseUF (PessoaPasse_Id, UF_Id) VALUES (" + std::to_string(passe) + ", 2201)");
    // The later period is inserted first, so a result in insertion order would differ from the
    // expected order by start date.
    NovaVigencia(passe, "5", "9");
    NovaVigencia(passe, "-9", "-5", true);
    // One row more than the history returns: of S1 to S16 the newest fifteen are kept, so the list
    // runs from S16 down to S2 and S1 drops out. The master's own Situacao is the newest, S16.
    for (int i = 1; i <= 16; ++i)
        Inserir("INSERT INTO VRK.PessoaPasseSituacao (PessoaPasse_Id, Situacao, Usuario_Id) VALUES (" +
                std::to_string(passe) + ", 'S" + std::to_string(i) + "', 3002)");
    Inserir("INSERT INTO VRK.PessoaPasseAcompanhante (PessoaPasse_Id, Nome, Documento) VALUES (" +
            std::to_string(passe) + ", 'Do passe', 'D1'), (" + std::to_string(outro) + ", 'De outro', 'D2')");

    auto p = Ler(passe);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "PessoaPasse_Id").AsLargeInt(), passe);
    EXPECT_EQ(p->Value(0, "pId").AsLargeInt(), 0);
    EXPECT_EQ(p->Value(0, "Situacao").AsString(), "S16");
    struct Tipo {
        const char* campo;
        FieldType tipo;
        int largura;
        bool obrigatorio, somenteLeitura;
    };
    // Each entry gives the type, width, required flag and read-only flag expected of a field.
    // Width is a character count for strings and 0 for the other types, and it has to match
    // exactly.
    for (const Tipo& t : {Tipo{"PessoaPasse_Id", FieldType::AutoInc, 0, false, false},
                          Tipo{"pId", FieldType::LargeInt, 0, false, false},
                          Tipo{"Instituicao_Id", FieldType::LongWord, 0, true, false},
                          Tipo{"Beneficiario_Id", FieldType::LongWord, 0, true, false},
                          Tipo{"Instituicao_Nome", FieldType::String, 70, false, true},
                          Tipo{"Beneficiario_NomeUsual", FieldType::String, 50, false, true},
                          Tipo{"Beneficiario_CPF", FieldType::String, 14, true, false},
                          Tipo{"Tipo", FieldType::String, 19, true, false},
                          Tipo{"Situacao", FieldType::String, 9, false, false},
                          Tipo{"Numero", FieldType::String, 30, false, false},
                          Tipo{"Observacao", FieldType::String, 100, false, false},
                          Tipo{"DataEmissao", FieldType::Date, 0, true, false},
                          Tipo{"Confirmado", FieldType::Boolean, 0, false, false}}) {
        const auto& f = p->Field(p->FieldIndexOf(t.campo));
        EXPECT_EQ(f.Type, t.tipo) << t.campo;
        EXPECT_EQ(f.Size, t.largura) << t.campo;
        EXPECT_EQ(f.Required, t.obrigatorio) << t.campo;
        EXPECT_EQ(f.ReadOnly, t.somenteLeitura) << t.campo;
    }

    auto uf = p->Nested(0, p->FieldIndexOf("QPessoaPasseUF"));
    ASSERT_TRUE(uf);
    ASSERT_EQ(uf->RowCount(), 1u);
    EXPECT_EQ(uf->Value(0, "UF_Sigla").AsString(), "SP");
    // The details number their rows with a plain LargeInt, unlike the master, whose key is
    // declared AutoInc.
    EXPECT_EQ(uf->Field(uf->FieldIndexOf("Id")).Type, FieldType::LargeInt);
    auto vig = p->Nested(0, p->FieldIndexOf("QPessoaPasseVigencia"));
    ASSERT_EQ(vig->RowCount(), 2u);  // by start date: the cancelled one first
    EXPECT_EQ(vig->Value(0, "Obs").AsString(), "cancelada");
    EXPECT_EQ(vig->Value(1, "DataInicial").AsDateTime().Value, Dia(5).Value);
    EXPECT_EQ(vig->Field(vig->FieldIndexOf("DataInicial")).Type, FieldType::Date);
    auto sit = p->Nested(0, p->FieldIndexOf("QPessoaPasseSituacao"));
    ASSERT_EQ(sit->RowCount(), 15u);  // the newest 15, newest first
    EXPECT_EQ(sit->Value(0, "Situacao").AsString(), "S16");
    EXPECT_EQ(sit->Value(14, "Situacao").AsString(), "S2");
    auto acomp = p->Nested(0, p->FieldIndexOf("QPessoaPasseAcompanhante"));
    // The companion of the second pass was inserted in the same statement, so a second row here
    // would mean that the detail is not limited to its pass.
    ASSERT_EQ(acomp->RowCount(), 1u);
    EXPECT_EQ(acomp->Value(0, "Nome").AsString(), "Do passe");
    // A detail without rows still arrives as a packet, empty but not null, which is why it can be
    // dereferenced directly.
    EXPECT_EQ(p->Nested(0, p->FieldIndexOf("QPessoaPasseCategoria"))->RowCount(), 0u);
}

// Sends a master and its details in one delta. The new pass id must reach the detail rows on the
// server, and the ids assigned there must come back in the answer.
TEST_F(PessoaPasseProvedorTest, ANewPassAndItsFirstPeriodGetTheirIdsBack) {
    const int64_t b = NovoBeneficiario();
    auto uf = Detalhe("QPessoaPasseUF");
    // The row names no pass, because the pass has no id yet; the provider has to fill it in from
    // the master it has just inserted.
    uf->AppendRow(Linha(Campos("QPessoaPasseUF"), {{"Id", Variant(int64_t(-1))}, {"UF_Id", Variant(kUF)}}),
                  RowState::Inserted);
    auto vig = Detalhe("QPessoaPasseVigencia");
    // DataFinal is not given and so goes out as null, which makes this an open period that started
    // yesterday.
    vig->AppendRow(Linha(Campos("QPessoaPasseVigencia"), {{"Id", Variant(int64_t(-1))},
                                                          {"DataInicial", Variant(Dia(-1))},
                                                          {"ObsInicial", Variant("Emissão")}}),
                   RowState::Inserted);
    Valores mestre = NovoPasseLinha(b, "NOVO-" + std::to_string(b), false);
    mestre.emplace_back("Situacao", Variant("Normal"));  // shown only: never written
    mestre.emplace_back("QPessoaPasseUF", Aninhado(uf));
    mestre.emplace_back("QPessoaPasseVigencia", Aninhado(vig));
    DataPacket delta(Campos());
    delta.AppendRow(Linha(Campos(), mestre), RowState::Inserted);

    auto [erros, resposta] = Aplicar(delta);
    ASSERT_EQ(erros, 0) << (resposta ? Erro(*resposta) : "");
    // The beneficiary was created for this test, so the highest id among his passes is that of the
    // pass just sent.
    const int64_t passe = std::stoll(Valor("SELECT MAX(Id) FROM VRK.PessoaPasse WHERE Pessoa_Id_Beneficiario = " +
                                           std::to_string(b)));
    ASSERT_TRUE(resposta);
    ASSERT_EQ(resposta->RowCount(), 1u);
    EXPECT_EQ(resposta->Value(0, "pId").AsLargeInt(), passe);
    EXPECT_EQ(resposta->Value(0, "PessoaPasse_Id").AsLargeInt(), passe);
    EXPECT_TRUE(resposta->Value(0, "ERROR_MESSAGE").IsNull());
    auto vigVolta = resposta->Nested(0, resposta->FieldIndexOf("QPessoaPasseVigencia"));
    ASSERT_TRUE(vigVolta);
    // Sent as null, so a value here can only have come from the server. The next check compares it
    // with the link stored in the database.
    const int64_t vigencia = vigVolta->Value(0, "Vigencia_Id").AsLargeInt();
    EXPECT_EQ(Valor("SELECT CONCAT(PessoaPasse_Id, '/', Vigencia_Id) FROM VRK.PessoaPasseVigencia WHERE "
                    "PessoaPasse_Id = " + std::to_string(passe)),
              std::to_string(passe) + "/" + std::to_string(vigencia));
    // Both comparisons yield 1 when true, so "1/1/Emissão" reads as: starts yesterday, has no end,
    // note stored. A null start date would make the whole CONCAT null and fail the check.
    EXPECT_EQ(Valor("SELECT CONCAT(DataInicial = DATE_SUB(CURRENT_DATE, INTERVAL 1 DAY), '/', DataFinal IS NULL, "
                    "'/', ObsInicial) FROM VRK.Vigencia WHERE Id = " + std::to_string(vigencia)),
              "1/1/Emissão");
    EXPECT_EQ(Valor("SELECT UF_Id FROM VRK.PessoaPasseUF WHERE PessoaPasse_Id = " + std::to_string(passe)), "2201");
    // The master was sent with Situacao "Normal", yet no history row may result from it.
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPasseSituacao WHERE PessoaPasse_Id = " + std::to_string(passe)), 0);
    // Read back, the pass is as written.
    auto lido = Ler(passe);
    EXPECT_EQ(lido->Value(0, "Numero").AsString(), "NOVO-" + std::to_string(b));
    EXPECT_EQ(lido->Nested(0, lido->FieldIndexOf("QPessoaPasseVigencia"))->RowCount(), 1u);
}

// Both ends of a period belong to it, so two periods overlap when each starts no later than the
// other ends. Sharing a single day is enough for a refusal, and a cancelled period does not block
// its dates.
TEST_F(PessoaPasseProvedorTest, APeriodMayNotOverlapAnotherInForce) {
    // Each case: a pass with the period [0, 10] (and a cancelled [20, 30]); the new one.
    struct Caso {
        std::optional<int> inicio, fim;
        bool aceito;
    };
    // Against [0, 10], the pair 10..12 is refused because 10 <= 10 and 12 >= 0, while 11..19
    // passes because 11 > 10. An open start counts as before any date: ending on day -1 it stays
    // clear, ending on day 0 it touches.
    for (const Caso& c : {Caso{11, 19, true},            // between them
                          Caso{10, 12, false},           // touches the end
                          Caso{-5, 0, false},            // touches the start
                          Caso{2, 3, false},             // inside
                          Caso{-5, 15, false},           // around
                          Caso{std::nullopt, -1, true},  // open start, before
                          Caso{std::nullopt, 0, false},  // open start, reaching it
                          Caso{std::nullopt, std::nullopt, false},
                          Caso{22, 25, true}}) {         // only the cancelled one is there
        // The values -999 and 999 stand for open ends in the trace text alone; the delta carries
        // null for them.
        SCOPED_TRACE(std::to_string(c.inicio.value_or(-999)) + ".." + std::to_string(c.fim.value_or(999)));
        const int64_t passe = NovoPasse(NovoBeneficiario(), "VIG", false);
        NovaVigencia(passe, "0", "10");
        NovaVigencia(passe, "20", "30", true);
        auto [erros, resposta] = Aplicar(NovaVigenciaDelta(passe, c.inicio, c.fim));
        // Counts links, the cancelled period included: two from the setup, and a third when the
        // new one is accepted.
        const int periodos = Contar("SELECT Id FROM VRK.PessoaPasseVigencia WHERE PessoaPasse_Id = " + std::to_string(passe));
        if (c.aceito) {
            ASSERT_EQ(erros, 0) << (resposta ? Erro(*resposta) : "");
            EXPECT_EQ(periodos, 3);
            // The new period's id comes back in the pass's row that carried it.
            ASSERT_TRUE(resposta);
            // The pass itself was not changed, so its row comes back unmodified and serves to
            // carry the nested row with the new id.
            EXPECT_EQ(resposta->State(0), RowState::Unmodified);
            auto v = resposta->Nested(0, resposta->FieldIndexOf("QPessoaPasseVigencia"));
            ASSERT_TRUE(v);
            EXPECT_EQ(Valor("SELECT MAX(Vigencia_Id) FROM VRK.PessoaPasseVigencia WHERE PessoaPasse_Id = " +
                            std::to_string(passe)),
                      v->Value(0, "Vigencia_Id").AsString());
        } else {
            EXPECT_EQ(erros, 1);
            ASSERT_TRUE(resposta);
            EXPECT_EQ(Erro(*resposta), kMsgSobreposta);
            EXPECT_EQ(periodos, 2);
            // A refused period must not stay behind without a link. The search takes ids above the
            // last period linked to this pass, so rows from earlier cases, which have lower ids,
            // are not counted.
            EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Vigencia WHERE ObsInicial = 'nova' AND Id > (SELECT "
                            "MAX(Vigencia_Id) FROM VRK.PessoaPasseVigencia WHERE PessoaPasse_Id = " +
                            std::to_string(passe) + ")"),
                      "0");  // nothing half-written
        }
    }
}

// A changed period is written to the period its row links in the database (not to the
// Vigencia_Id the client sent), and no overlap check runs on a change.
TEST_F(PessoaPasseProvedorTest, AChangedPeriodIsWrittenToItsOwnPeriodWithoutTheOverlapCheck) {
    const int64_t passe = NovoPasse(NovoBeneficiario(), "ALT", false);
    const int64_t outro = NovoPasse(NovoBeneficiario(), "ALT-OUTRO", false);
    NovaVigencia(passe, "0", "10");
    const int64_t segunda = NovaVigencia(passe, "20", "30");
    const int64_t doOutro = NovaVigencia(outro, "20", "30");
    auto lido = Ler(passe);
    auto vigLidas = lido->Nested(0, lido->FieldIndexOf("QPessoaPasseVigencia"));
    ASSERT_EQ(vigLidas->RowCount(), 2u);
    // Details are sorted by start date, so row 1 is the period 20..30; the steps below change that
    // row and depend on this.
    ASSERT_EQ(vigLidas->Value(1, "Vigencia_Id").AsLargeInt(), segunda);

    auto vig = Detalhe("QPessoaPasseVigencia");
    // A change travels as two rows: the original with the values as read, then the modified one
    // with just the new values. The other pass's Vigencia_Id is put into both, so neither half
    // leads to the right period by itself.
    std::vector<Variant> original(vigLidas->Row(1).begin(), vigLidas->Row(1).end());
    original[vigLidas->FieldIndexOf("Vigencia_Id")] = Variant(doOutro);
    vig->AppendRow(original, RowState::Original);
    // With the new start the period runs from day 5 to 30 and shares days 5 to 10 with the first
    // one, 0..10. As a new period it would be refused; as a change it has to go through.
    vig->AppendRow(Linha(Campos("QPessoaPasseVigencia"),
                         {{"DataInicial", Variant(Dia(5))},
                          {"ObsFinal", Variant("estendida")},
                          {"Vigencia_Id", Variant(doOutro)}},  // nor may the link move to it
                         RowState::Modified),
                   RowState::Modified);
    auto [erros, resposta] = Aplicar(NoPasse(passe, "QPessoaPasseVigencia", vig));
    ASSERT_EQ(erros, 0) << (resposta ? Erro(*resposta) : "");
    auto periodo = [&](int64_t id) {
        return Valor("SELECT CONCAT(DATEDIFF(DataInicial, CURRENT_DATE), '..', DATEDIFF(DataFinal, CURRENT_DATE), '/', "
                     "IFNULL(ObsFinal, '-')) FROM VRK.Vigencia WHERE Id = " + std::to_string(id));
    };
    // DataFinal was left unassigned in the modified row, so the end stays at day 30 while the
    // start moves from 20 to 5.
    EXPECT_EQ(periodo(segunda), "5..30/estendida");
    EXPECT_EQ(periodo(doOutro), "20..30/-");
    // The link rows in the order they were inserted: the pass still has its first period and its
    // own second one, and the id sent by the client appears in neither.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(Vigencia_Id ORDER BY Id) FROM VRK.PessoaPasseVigencia WHERE PessoaPasse_Id = " +
                    std::to_string(passe)),
              std::to_string(vigLidas->Value(0, "Vigencia_Id").AsLargeInt()) + "," + std::to_string(segunda));
}

// A new pass is compared with the beneficiary's passes at the same institution that have a period
// in force today. Number, digital flag and cancellation are varied one at a time from the refused
// base case.
TEST_F(PessoaPasseProvedorTest, ANewPassMayNotRepeatOneValidToday) {
    struct Caso {
        const char* nome;
        const char* numeroExistente;
        bool existenteDigital;
        bool vigenciaCancelada;
        const char* numeroNovo;
        bool novoDigital;
        bool aceito;
    };
    // The digital flag does not work the same way in both directions: a digital pass may join a
    // non-digital one with the same number, but a non-digital one is refused beside a digital one.
    // A blank number is refused as if it were equal to the existing one.
    for (const Caso& c : {
             Caso{"same number", "P-1", false, false, "P-1", false, false},
             Caso{"empty number matches any", "P-1", false, false, "  ", false, false},
             Caso{"another number", "P-1", false, false, "P-2", false, true},
             Caso{"only period cancelled", "P-1", false, true, "P-1", false, true},
             Caso{"digital against non-digital", "P-1", false, false, "P-1", true, true},
             Caso{"non-digital against digital", "P-1", true, false, "P-1", false, false},
             Caso{"digital against digital", "P-1", true, false, "P-1", true, false},
         }) {
        SCOPED_TRACE(c.nome);
        const int64_t b = NovoBeneficiario();
        const int64_t existente = NovoPasse(b, c.numeroExistente, c.existenteDigital);
        // The period runs from ten days ago to ten days ahead and so contains today, without which
        // the existing pass would not take part in the check.
        NovaVigencia(existente, "-10", "10", c.vigenciaCancelada);
        DataPacket delta(Campos());
        delta.AppendRow(Linha(Campos(), NovoPasseLinha(b, c.numeroNovo, c.novoDigital)), RowState::Inserted);
        auto [erros, resposta] = Aplicar(delta);
        // The beneficiary is new in each case, so the count is the existing pass plus the new one
        // if it was accepted: 2 or 1.
        const int passes = Contar("SELECT Id FROM VRK.PessoaPasse WHERE Pessoa_Id_Beneficiario = " + std::to_string(b));
        if (c.aceito) {
            EXPECT_EQ(erros, 0) << (resposta ? Erro(*resposta) : "");
            EXPECT_EQ(passes, 2);
        } else {
            EXPECT_EQ(erros, 1);
            EXPECT_EQ(resposta ? Erro(*resposta) : "", kMsgDuplicado);
            EXPECT_EQ(passes, 1);
        }
    }
}

// The registry records a pass; its confirmation, the approval of free travel, takes the
// administrator permission here as through ConfirmarPessoaPasse. The plain operator's
// new pass comes in pending, a confirmed one is refused whole.
TEST_F(PessoaPasseProvedorTest, OnlyAnAdministratorConfirmsThroughTheRegistry) {
    platform::rpc::Principal operador = Operador;
    operador.Usuario_Id = 3004;
    operador.Usuario_Login = "operador";
    // Binds the connection to the plain operator before any delta is sent. It is asserted because
    // under the previous identity the expected refusals would prove nothing.
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, operador));
    struct Caso {
        bool confirmado;
        bool aceito;
    };
    for (const Caso& c : {Caso{false, true}, Caso{true, false}}) {
        SCOPED_TRACE(c.confirmado);
        const int64_t b = NovoBeneficiario();
        Valores linha = NovoPasseLinha(b, "C-" + std::to_string(b), true);
        // The pair is bound by reference, so the assignment changes the value inside the list that
        // builds the row below.
        for (auto& [nome, valor] : linha)
            if (std::string(nome) == "Confirmado") valor = Variant(c.confirmado);
        DataPacket delta(Campos());
        delta.AppendRow(Linha(Campos(), linha), RowState::Inserted);
        auto [erros, resposta] = Aplicar(delta);
        EXPECT_EQ(erros, c.aceito ? 0 : 1);
        if (!c.aceito) EXPECT_EQ(resposta ? Erro(*resposta) : "", kMsgSomenteAdministrador);
        EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPasse WHERE Pessoa_Id_Beneficiario = " + std::to_string(b) +
                         " AND Confirmado = 0"),
                  c.aceito ? 1 : 0);
    }
    // Nor does the operator confirm a pending pass by changing the row.
    const int64_t b = NovoBeneficiario();
    const int64_t passe = NovoPasse(b, "M-" + std::to_string(b), true);
    // NovoPasse stores a confirmed pass, so it is set back to pending in SQL; otherwise the change
    // below would not be a confirmation.
    db->ExecSQL("UPDATE VRK.PessoaPasse SET Confirmado = 0 WHERE Id = " + std::to_string(passe));
    auto lido = Ler(passe);
    ASSERT_EQ(lido->RowCount(), 1u);
    DataPacket delta(Campos());
    delta.AppendRow(std::vector<Variant>(lido->Row(0).begin(), lido->Row(0).end()), RowState::Original);
    // Confirmado is the single assigned field, so the refusal can be put down to the confirmation
    // and not to some other change.
    delta.AppendRow(Linha(Campos(), {{"Confirmado", Variant(true)}}, RowState::Modified), RowState::Modified);
    auto [erros, resposta] = Aplicar(delta);
    EXPECT_EQ(erros, 1);
    EXPECT_EQ(resposta ? Erro(*resposta) : "", kMsgSomenteAdministrador);
    EXPECT_EQ(Valor("SELECT CAST(Confirmado AS SIGNED) FROM VRK.PessoaPasse WHERE Id = " + std::to_string(passe)), "0");
}

// Covers three rules on what a client may write: the master's Situacao is ignored, a companion
// goes to the pass that carries it whatever id it names, and the situation history refuses
// changes.
TEST_F(PessoaPasseProvedorTest, SituationIsShownOnlyAndCompanionsBelongToTheirPass) {
    const int64_t b = NovoBeneficiario();
    const int64_t passe = NovoPasse(b, "SIT", false);
    const int64_t outro = NovoPasse(b, "SIT-OUTRO", false);
    Inserir("INSERT INTO VRK.PessoaPasseSituacao (PessoaPasse_Id, Situacao, Usuario_Id) VALUES (" +
            std::to_string(passe) + ", 'Normal', 3002)");
    auto lido = Ler(passe);
    const auto linha = lido->Row(0);

    // The master's Situacao and Obs changed: Obs is written, the situation is not.
    DataPacket delta(Campos());
    delta.AppendRow(std::vector<Variant>(linha.begin(), linha.end()), RowState::Original);
    // The ignored field and a writable one go in the same row, which shows that Situacao is left
    // out without an error and without holding back the rest.
    delta.AppendRow(Linha(Campos(), {{"Situacao", Variant("Suspenso")}, {"Observacao", Variant("alterado")}},
                          RowState::Modified),
                    RowState::Modified);
    ASSERT_EQ(Aplicar(delta).first, 0);
    // The packet's Observacao is stored in the column Obs.
    EXPECT_EQ(Valor("SELECT Obs FROM VRK.PessoaPasse WHERE Id = " + std::to_string(passe)), "alterado");
    // Had the situation been recorded, the list would hold "Suspenso" as well.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(Situacao) FROM VRK.PessoaPasseSituacao WHERE PessoaPasse_Id = " +
                    std::to_string(passe)),
              "Normal");

    // A companion sent with another pass's id is written for the pass that carries it.
    auto acomp = Detalhe("QPessoaPasseAcompanhante");
    acomp->AppendRow(Linha(Campos("QPessoaPasseAcompanhante"), {{"Id", Variant(int64_t(-1))},
                                                                {"PessoaPasse_Id", Variant(outro)},
                                                                {"Nome", Variant("Ana Acompanhante")},
                                                                {"Documento", Variant("RG-9")}}),
                     RowState::Inserted);
    ASSERT_EQ(Aplicar(NoPasse(passe, "QPessoaPasseAcompanhante", acomp)).first, 0);
    // The search covers both passes, so a companion written to the wrong one would show the other
    // id, and one written to both would show two.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(PessoaPasse_Id) FROM VRK.PessoaPasseAcompanhante WHERE Nome = 'Ana "
                    "Acompanhante' AND PessoaPasse_Id IN (" + std::to_string(passe) + ", " + std::to_string(outro) + ")"),
              std::to_string(passe));

    // The situation history refuses any change, with a text the operator understands.
    auto sit = Detalhe("QPessoaPasseSituacao");
    sit->AppendRow(Linha(Campos("QPessoaPasseSituacao"), {{"Situacao", Variant("Normal")}}), RowState::Deleted);
    auto [erros, resposta] = Aplicar(NoPasse(passe, "QPessoaPasseSituacao", sit));
    EXPECT_EQ(erros, 1);
    ASSERT_TRUE(resposta);
    EXPECT_EQ(Erro(*resposta), "O histórico de situações do passe não pode ser alterado pelo cadastro do passe.");
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPasseSituacao WHERE PessoaPasse_Id = " + std::to_string(passe)), 1);
}

// Builds two passes alike for one beneficiary, removes first a period and then the whole pass from
// one of them, and compares row counts of both after each step.
TEST_F(PessoaPasseProvedorTest, ADeletedPassTakesItsOwnRowsAndPeriodsOnly) {
    const int64_t b = NovoBeneficiario();
    struct Passe {
        int64_t id, vigencia, cancelada;
    };
    // Gives a pass one row in each detail table, one current period and one cancelled period, and
    // keeps the period ids so that they can still be counted once the links are gone.
    auto montar = [&](const std::string& numero) {
        Passe p{NovoPasse(b, numero, false), 0, 0};
        const std::string id = std::to_string(p.id);
        Inserir("INSERT INTO VRK.PessoaPasseUF (PessoaPasse_Id, UF_Id) VALUES (" + id + ", 2201)");
        Inserir("INSERT INTO VRK.PessoaPasseSeccionamento (PessoaPasse_Id, Seccionamento_Id) VALUES (" + id + ", 2202)");
        Inserir("INSERT INTO VRK.PessoaPasseCategoria (PessoaPasse_Id, TipoVeiculo_Id) VALUES (" + id + ", 1)");
        Inserir("INSERT INTO VRK.PessoaPasseAcompanhante (PessoaPasse_Id, Nome) VALUES (" + id + ", 'Acomp')");
        Inserir("INSERT INTO VRK.PessoaPasseSituacao (PessoaPasse_Id, Situacao) VALUES (" + id + ", 'Normal')");
        p.vigencia = NovaVigencia(p.id, "0", "10");
        p.cancelada = NovaVigencia(p.id, "-30", "-20", true);
        return p;
    };
    const Passe apagar = montar("APAGAR"), manter = montar("MANTER");
    // Counts what is left of a pass, table by table. Periods and cancellations are looked up by
    // their saved ids, because after a deletion no link would lead to them.
    auto linhas = [&](const Passe& p) {
        const std::string id = std::to_string(p.id);
        const std::string vs = std::to_string(p.vigencia) + ", " + std::to_string(p.cancelada);
        return std::vector<int>{
            Contar("SELECT Id FROM VRK.PessoaPasse WHERE Id = " + id),
            Contar("SELECT Id FROM VRK.PessoaPasseUF WHERE PessoaPasse_Id = " + id),
            Contar("SELECT Id FROM VRK.PessoaPasseSeccionamento WHERE PessoaPasse_Id = " + id),
            Contar("SELECT Id FROM VRK.PessoaPasseCategoria WHERE PessoaPasse_Id = " + id),
            Contar("SELECT Id FROM VRK.PessoaPasseAcompanhante WHERE PessoaPasse_Id = " + id),
            Contar("SELECT Id FROM VRK.PessoaPasseSituacao WHERE PessoaPasse_Id = " + id),
            Contar("SELECT Id FROM VRK.PessoaPasseVigencia WHERE PessoaPasse_Id = " + id),
            Contar("SELECT Id FROM VRK.Vigencia WHERE Id IN (" + vs + ")"),
            Contar("SELECT Id FROM VRK.VigenciaCancel WHERE Vigencia_Id IN (" + vs + ")"),
        };
    };
    // In the order of the counts above: the pass, five details with one row each, two links, two
    // periods and one cancellation.
    const std::vector<int> inteiro = {1, 1, 1, 1, 1, 1, 2, 2, 1};
    ASSERT_EQ(linhas(apagar), inteiro);

    // A period row deleted with another pass's Vigencia_Id removes its own period only.
    auto lido = Ler(apagar.id);
    auto vigLidas = lido->Nested(0, lido->FieldIndexOf("QPessoaPasseVigencia"));
    // Rows come sorted by start date, so the cancelled period that began 30 days ago is first and
    // the search ends at index 1. The period was inserted above and has to be among the rows.
    size_t atual = 0;
    while (vigLidas->Value(atual, "Vigencia_Id").AsLargeInt() != apagar.vigencia) ++atual;
    std::vector<Variant> forjada(vigLidas->Row(atual).begin(), vigLidas->Row(atual).end());
    // Only Vigencia_Id is replaced; the rest of the row, its own link id included, stays as read,
    // and that is what leads the provider to the right period.
    forjada[vigLidas->FieldIndexOf("Vigencia_Id")] = Variant(manter.vigencia);
    auto vig = Detalhe("QPessoaPasseVigencia");
    vig->AppendRow(std::move(forjada), RowState::Deleted);
    ASSERT_EQ(Aplicar(NoPasse(apagar.id, "QPessoaPasseVigencia", vig)).first, 0);
    // Links and periods go from 2 to 1. The cancellation stays at 1 because it belongs to the
    // other period, which was not deleted.
    EXPECT_EQ(linhas(apagar), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(linhas(manter), inteiro);

    // The pass itself.
    DataPacket delta(Campos());
    // Read again because a period has been removed since the first read, so the deleted row
    // carries the values now stored.
    auto agora = Ler(apagar.id);
    delta.AppendRow(std::vector<Variant>(agora->Row(0).begin(), agora->Row(0).end()), RowState::Deleted);
    auto [erros, resposta] = Aplicar(delta);
    ASSERT_EQ(erros, 0) << (resposta ? Erro(*resposta) : "");
    // The situation history goes with the pass too, although its rows cannot be deleted one by one
    // through the nested detail.
    EXPECT_EQ(linhas(apagar), std::vector<int>(9, 0));
    EXPECT_EQ(linhas(manter), inteiro);
}

}  // namespace
