// Ticket types for sale over TCP against the private database: when a sale rule is in
// force (weekdays, holidays national and of a state, cancelled validities), its age-band
// discount, the menu of types and the non-transferable types.
#include <string>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uTipo_Tarifa.h"
#include "platform/rpc/Transfer.h"

namespace {

using namespace vendastest;

// Three ticket types of their own, each with one confirmed rule running Monday to Friday
// from 2020: "Z7" includes holidays and gives age bands 0-11 (50 %) and 60-200 (40 %);
// "Z8" excludes holidays and has bands it does not apply; "Z9" runs in a cancelled
// validity. Holidays in March 2041: Saturday the 16th and Wednesday the 13th national,
// Wednesday the 20th only in Minas Gerais (the demo agency 1 is in São Paulo).
class VendaBilheteTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // Taken before any row goes in and kept in a member so that it outlasts SetUp: the March
        // 2041 holidays are plain rows in a shared table and would change the answer for any rule
        // asked about those days.
        trava = std::make_unique<TravaBanco>("velumar_feriados_2041");
        // Regra writes TipoBilhete with its own INSERT and not through dados, so the deletes for
        // these codes are queued here, before the rows exist.
        for (const char* c : {"Z7", "Z8", "Z9"}) {
            Limpeza.push_back(std::string("DELETE FROM VRK.TipoBilhete WHERE Codigo = '") + c + "'");
        }
        vigencia = dados->Inserir("VRK.Vigencia", {{"DataInicial", V("2020-01-01")}});
        // A second period with the same start, because a cancellation is attached to the period
        // and not to the rule: cancelling the one Z7 and Z8 share would end those rules too.
        const int32_t cancelada = dados->Inserir("VRK.Vigencia", {{"DataInicial", V("2020-01-01")}});
        dados->Inserir("VRK.VigenciaCancel", {{"Vigencia_Id", V(cancelada)}});
        z7 = Regra("Z7", 87007, "Incluir", vigencia, 1, 0);
        z8 = Regra("Z8", 87008, "Excluir", vigencia, 0, 1);
        Regra("Z9", 87009, "Incluir", cancelada, 0, 0);
        // Both rules get identical bands, so the only thing that can make their age discounts
        // differ is the PermitirDescontoFaixaEtaria flag given to Regra: 1 for Z7, 0 for Z8.
        for (int32_t r : {z7, z8}) {
            dados->Inserir("VRK.VendaBilheteDescontoFaixaEtaria", {{"VendaBilhete_Id", V(r)}, {"IdadeInicial", V(0)},
                                                                   {"IdadeFinal", V(11)}, {"Percentagem", V(50)}});
            dados->Inserir("VRK.VendaBilheteDescontoFaixaEtaria", {{"VendaBilhete_Id", V(r)}, {"IdadeInicial", V(60)},
                                                                   {"IdadeFinal", V(200)}, {"Percentagem", V(40)}});
        }
        // No UF_Id is set on this row or the next, which is what makes them national; the third
        // holiday differs only by carrying a state.
        dados->Inserir("VRK.Feriado", {{"Descricao", V("Teste nacional")}, {"Tipo", V("Móvel")},
                                       {"DataMovel", V("2041-03-16")}});
        dados->Inserir("VRK.Feriado", {{"Descricao", V("Teste nacional")}, {"Tipo", V("Móvel")},
                                       {"DataMovel", V("2041-03-13")}});
        dados->Inserir("VRK.Feriado", {{"Descricao", V("Teste MG")}, {"Tipo", V("Móvel")},
                                       {"DataMovel", V("2041-03-20")}, {"UF_Id", V(2202)}});
    }
    // Builds a whole sale rule from the bottom up, since each link row needs the ids of the rows
    // it joins: ticket type, rule, weekday frequency, then frequency to period and rule to
    // frequency. Returns the id of the VendaBilhete row, not that of the ticket type.
    int32_t Regra(const char* codigo, int id, const char* feriado, int32_t vig, int faixa, int intransferivel) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO VRK.TipoBilhete (Codigo, Descricao, Id, Classificacao, Intransferivel) "
                 "VALUES (:C, :D, :Id, 'Promocional', :I)");
        q.ParamByName("C").SetAsString(codigo);
        q.ParamByName("D").SetAsString(std::string("Tipo de teste ") + codigo);
        q.ParamByName("Id").SetAsInteger(id);
        q.ParamByName("I").SetAsInteger(intransferivel);
        q.ExecSQL();
        // The flat DescontoValor of 10 is what a passenger gets when no age band applies, and it
        // differs from both band values (50 and 40) so a test can tell which source was used.
        const int32_t regra = dados->Inserir(
            "VRK.VendaBilhete", {{"TipoBilhete_Codigo", V(codigo)}, {"TipoBilhete_Id", V(id)}, {"Confirmado", V(1)},
                                 {"MenuVendaTipo", V("Menu como item individual")}, {"DescontoValor", V(10)},
                                 {"PermitirDescontoFaixaEtaria", V(faixa)}});
        // Saturday and Sunday are left out rather than set to 0; the case of Saturday 9 March
        // relies on an unset day not being in force.
        const int32_t f = dados->Inserir("VRK.Frequencia", {{"Segunda", V(1)}, {"Terca", V(1)}, {"Quarta", V(1)},
                                                           {"Quinta", V(1)}, {"Sexta", V(1)}, {"Feriado", V(feriado)}});
        dados->Inserir("VRK.FrequenciaVigencia", {{"Frequencia_Id", V(f)}, {"Vigencia_Id", V(vig)}});
        dados->Inserir("VRK.VendaBilheteFrequencia", {{"VendaBilhete_Id", V(regra)}, {"Frequencia_Id", V(f)}});
        return regra;
    }
    // Asks as agency 1 at 10:00 on the given day. The transfer object v travels both ways: it is
    // sent as the last argument and its returned state is read from Out[0] of the reply.
    velumar::test::RpcReply Existe(const std::string& tipo, const std::string& data, int idade,
                                   const TVendaBilhete& v = {}) {
        return Pdv.Call("TSMVendaBilhete", "ExisteVendaBilhete",
                        {tipo, 1, data + "T10:00:00", idade, platform::rpc::TransferToJson(v)});
    }
    std::unique_ptr<TravaBanco> trava;
    // Z9 needs no member, since no test refers to its rule by id.
    int32_t vigencia = 0, z7 = 0, z8 = 0;
};

TEST_F(VendaBilheteTest, RegraEmVigorPorDiaEFeriado) {
    struct Caso {
        const char* tipo;
        const char* data;
        bool vigente;
        const char* porque;
    } casos[] = {
        {"Z7", "2041-03-06", true, "quarta-feira"},
        {"Z7", "2041-03-09", false, "sábado"},
        {"Z7", "2041-03-16", true, "feriado nacional num sábado, regra que inclui feriados"},
        {"Z8", "2041-03-06", true, "quarta-feira"},
        {"Z8", "2041-03-13", false, "feriado nacional numa quarta, regra que exclui feriados"},
        {"Z8", "2041-03-20", true, "feriado de outro estado não conta na agência"},
        {"Z9", "2041-03-06", false, "vigência cancelada"},
        {"ZZ", "2041-03-06", false, "tipo desconhecido"},
    };
    // Age 30 falls between the bands 0-11 and 60-200, so the age discount plays no part in these
    // answers.
    for (const Caso& c : casos) {
        const auto rep = Existe(c.tipo, c.data, 30);
        EXPECT_EQ(rep.Result.as_bool(), c.vigente) << c.tipo << " " << c.data << ": " << c.porque;
    }
    // The menu lists the rules in force that day, once per rule.
    auto menu = [&](const std::string& data) {
        const auto rep = Pdv.Call("TSMVendaBilhete", "ListarTiposDeBilhetesParaVendaPDV", {1, data + "T10:00:00"});
        const auto p = platform::rpc::PacketFromJson(rep.Result);
        std::string codigos;
        for (size_t i = 0; p && i < p->RowCount(); ++i)
            for (size_t c = 0; c < p->FieldCount(); ++c)
                if (p->Field(c).Name == "Codigo" && p->Value(i, c).AsString()[0] == 'Z')
                    codigos += p->Value(i, c).AsString() + " ";
        return codigos;
    };
    // On the 13th the national holiday removes Z8; on the 20th the Minas Gerais holiday does not,
    // so Z8 is back. Z9 appears on neither day because its period is cancelled.
    EXPECT_EQ(menu("2041-03-13"), "Z7 ");
    EXPECT_EQ(menu("2041-03-20"), "Z7 Z8 ");
}

TEST_F(VendaBilheteTest, DescontoPorFaixaEtaria) {
    struct Caso {
        const char* tipo;
        int idade;
        double desconto;
    } casos[] = {{"Z7", 60, 40}, {"Z7", 11, 50}, {"Z7", 30, 10}, {"Z8", 60, 10}};
    for (const Caso& c : casos) {
        const auto rep = Existe(c.tipo, "2041-03-06", c.idade);
        // Stops at the first refusal, because the checks below read a discount that only a rule in
        // force fills in.
        ASSERT_TRUE(rep.Result.as_bool());
        TVendaBilhete v;
        platform::rpc::TransferFromJson(rep.Out.at(0), v);
        EXPECT_DOUBLE_EQ(double(v.DescontoValor), c.desconto) << c.tipo << " idade " << c.idade;
        EXPECT_EQ(v.Codigo, c.tipo);
        EXPECT_TRUE(v.FrequenciaOk);
    }
    // Unknown type: the caller's object comes back as it was sent.
    TVendaBilhete enviado;
    // Recognisable values that no rule would supply, so an answer that cleared or overwrote the
    // object would show.
    enviado.VendaBilhete_Id = 123;
    enviado.Descricao = "do cliente";
    const auto rep = Existe("ZZ", "2041-03-06", 60, enviado);
    EXPECT_FALSE(rep.Result.as_bool());
    TVendaBilhete v;
    platform::rpc::TransferFromJson(rep.Out.at(0), v);
    EXPECT_EQ(v.VendaBilhete_Id, 123);
    EXPECT_EQ(v.Descricao, "do cliente");

    // Asks for the band directly by rule id, without a date or a ticket type. Age 200 is the last
    // one of the 60-200 band, so this also checks the upper limit.
    const auto faixa = Pdv.Call("TSMVendaBilhete", "ConsultarDescontoFaixaEtaria", {z7, 200});
    EXPECT_TRUE(faixa.Result.as_bool());
    EXPECT_DOUBLE_EQ(faixa.Out.at(0).to_number<double>(), 40.0);
}

TEST_F(VendaBilheteTest, TiposIntransferiveis) {
    // Z8 was created with Intransferivel 1 and Z7 with 0; the flag belongs to the ticket type, so
    // no date is needed.
    EXPECT_TRUE(Pdv.Call("TSMVendaBilhete", "TipoBilheteIntransferivel", {"Z8"}).Result.as_bool());
    EXPECT_FALSE(Pdv.Call("TSMVendaBilhete", "TipoBilheteIntransferivel", {"Z7"}).Result.as_bool());
    // Found by its description even though the only rule of Z9 runs in a cancelled period: this
    // lookup does not depend on a rule being in force.
    EXPECT_EQ(json::value_to<std::string>(
                  Pdv.Call("TSMVendaBilhete", "TipoBilhetePorDescricao", {"Tipo de teste Z9"}).Result),
              "Z9");
    const auto rep = Pdv.Call("TSMVendaBilhete", "TiposBilhetesIntranferiveis", {});
    const auto p = platform::rpc::PacketFromJson(rep.Result);
    // The list may hold other types of the database, so the test looks for two codes instead of
    // comparing the whole content. Without a packet both flags stay false and the Z8 check fails.
    bool temZ8 = false, temZ7 = false;
    for (size_t i = 0; p && i < p->RowCount(); ++i)
        for (size_t c = 0; c < p->FieldCount(); ++c)
            if (p->Field(c).Name == "Codigo") {
                temZ8 = temZ8 || p->Value(i, c).AsString() == "Z8";
                temZ7 = temZ7 || p->Value(i, c).AsString() == "Z7";
            }
    EXPECT_TRUE(temZ8);
    EXPECT_FALSE(temZ7);
}

// The classification a terminal reads by the type's description: the newest confirmed rule
// of that type, with its ticket type's code and class; an unknown description, no row.
TEST_F(VendaBilheteTest, ClassificacaoPelaDescricao) {
    // Reads a column of the first row by name. A missing packet, an empty one or an unknown column
    // all give "<ausente>", so a comparison fails with a readable value instead of reading out of
    // range.
    const auto celula = [](const std::shared_ptr<const platform::DataPacket>& p, const std::string& coluna) {
        for (size_t c = 0; p && p->RowCount() > 0 && c < p->FieldCount(); ++c)
            if (p->Field(c).Name == coluna) return p->Value(0, c).AsString();
        return std::string("<ausente>");
    };
    const auto p = platform::rpc::PacketFromJson(
        Pdv.Call("TSMVendaBilhete", "TipoBilheteClassificacao", {"Tipo de teste Z7", "0001"}).Result);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(celula(p, "Codigo"), "Z7");
    EXPECT_EQ(celula(p, "Classificacao"), "Promocional");
    // The id column must be that of the rule returned by Regra, not the ticket type's own id
    // 87007.
    EXPECT_EQ(celula(p, "VendaBilhete_Id"), std::to_string(z7));
    const auto nenhum = platform::rpc::PacketFromJson(
        Pdv.Call("TSMVendaBilhete", "TipoBilheteClassificacao", {"Tipo que não existe", "0001"}).Result);
    // No packet at all and a packet without rows both count as "not found".
    EXPECT_TRUE(!nenhum || nenhum->RowCount() == 0);
}

}  // namespace
