// The existing-ticket step of the recordings, in process against the private database:
// the checks in their order (state, kind, seat, boarding points), the category rule of a
// stretch within RO that decides whether the minimum fare is checked, the minimum fare
// itself, and the confirmed ticket rewritten with the row's trip, seat and passenger.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uCLPassagem.h"
#include "base/uTipo_Passagem.h"
#include "platform/core/DateTime.h"
#include "platform/db/MemTable.h"
#include "sales/recording/uGravacaoVenda.h"

// The step is private to the recording service; the test reaches it as its friend.
struct TGravacaoVendaTeste {
    static void ConfirmarPassagemExistente(TGravacaoVenda& g, TMSGPA50& p, platform::DataSet& t,
                                           const uCLPassagem::TConfirmacaoParam& param, std::string& msg,
                                           bool& resultado, int32_t& id) {
        g.ConfirmarPassagemExistente(p, t, param, "1", "12", 99, msg, resultado, id);
    }
};

namespace vendastest {
namespace {

class PassagemExistenteTest : public VendasTest {
protected:
    // One packet row: the form, the trip (line 1000, 0001 - 0120) and the passenger.
    void Linha(platform::MemTable& t, const std::string& embarque, const std::string& categoria,
               const std::string& poltrona) {
        using platform::FieldType;
        for (const char* c : {"Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Poltrona",
                              "Sentido", "Embarque_Codigo", "Desembarque_Codigo", "Origem_Codigo", "Destino_Codigo",
                              "Empresa_Codigo", "Linha_Codigo", "Categoria_Codigo", "Passageiro_Nome",
                              "Passageiro_OrgaoExp", "Passageiro_RG", "Passageiro_Telefone"})
            t.AddFieldDef(c, FieldType::String, 60);
        t.AddFieldDef("DataHoraViagem", FieldType::DateTime);
        t.AddFieldDef("DataHoraSaida", FieldType::DateTime);
        t.CreateDataSet();
        t.Append();
        auto set = [&](const char* c, const std::string& v) { t.FieldByName(c).SetAsString(v); };
        set("Bilhete_Empresa", "00001");
        set("Bilhete_Modelo", "BPE");
        set("Bilhete_Serie", "1");
        set("Bilhete_Numero", std::to_string(numero));
        if (!poltrona.empty()) set("Poltrona", poltrona);
        set("Sentido", "Ida");
        set("Embarque_Codigo", embarque);
        set("Desembarque_Codigo", destino);
        set("Origem_Codigo", embarque);
        set("Destino_Codigo", destino);
        set("Empresa_Codigo", "00001");
        set("Linha_Codigo", "1000");
        set("Categoria_Codigo", categoria);
        set("Passageiro_Nome", "NOVO NOME");
        set("Passageiro_RG", "RG9");
        t.FieldByName("DataHoraViagem").SetAsDateTime(platform::EncodeDateTime(2030, 5, 2, 7, 30, 0, 0));
        t.FieldByName("DataHoraSaida").SetAsDateTime(platform::EncodeDateTime(2030, 5, 2, 7, 30, 0, 0));
        t.Post();
    }
    TMSGPA50 Ticket(const std::string& sit, const std::string& tipo, const std::string& poltrona,
                    const std::string& categ = "01") {
        TMSGPA50 p;
        p.Id = dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                {"Modelo", V("       BPE")},
                                                {"Serie", V("    1")},
                                                {"Bilhete", V(PadZerosInt(numero, 10))},
                                                {"CodEmb", V(origem)},
                                                {"Desemb", V(destino)},
                                                {"Categ", V(categ)},
                                                {"Tarifa", V("50.00")},
                                                {"TipoBilh", V(tipo)},
                                                {"SitBilh", V(sit)}});
        p.Codigo = "00001";
        p.Modelo = "       BPE";
        p.Serie = "    1";
        p.Bilhete = PadZerosInt(numero, 10);
        p.SitBilh = sit;
        p.TipoBilh = tipo;
        p.Poltrona = poltrona;
        p.CodEmb = origem;
        p.Desemb = destino;
        p.Categ = categ;
        p.Tarifa = platform::Currency(50);
        return p;
    }
    uCLPassagem::TConfirmacaoParam Param(bool marcarTarifaMaior = true) {
        uCLPassagem::TConfirmacaoParam p;
        p.Agencia_Codigo = "0001";
        p.Agente_CodigoSAT = "0007";
        p.MarcarTarifaMaior = marcarTarifaMaior;
        p.Sessao.Usuario_Id = 3002;
        p.Sessao.Seccionamento_Codigo = "0001";
        return p;
    }
    // The step's text, or "" when it went through.
    std::string Confirmar(TMSGPA50& p, platform::MemTable& t, const uCLPassagem::TConfirmacaoParam& param) {
        auto e = Escopo();
        std::string msg;
        bool resultado = true;
        int32_t id = 0;
        try {
            TGravacaoVendaTeste::ConfirmarPassagemExistente(Modulo()->GravacaoVenda(), p, t, param, msg, resultado, id);
        } catch (const platform::EAbort&) {
            EXPECT_FALSE(resultado);
            return msg.empty() ? "(abort sem texto)" : msg;
        }
        EXPECT_TRUE(resultado);
        return "";
    }
    std::string origem = "0001", destino = "0120";
    // A form number of this process: the history lines are keyed by it.
    const int32_t numero = 100000 + int32_t(::getpid() % 800000);
};

TEST_F(PassagemExistenteTest, ChecksInTheirOrder) {
    struct Caso {
        const char* sit;
        const char* tipo;
        const char* poltrona;
        const char* embarque;
        std::string esperado;
    };
    const std::string n = std::to_string(numero);
    const std::vector<Caso> casos = {
        {"C", "13", "05", "0045", "Passagem cancelada ou devolvida."},
        {"D", "01", "", "0001", "Passagem cancelada ou devolvida."},
        {"N", "13", "05", "0045", "A passagem " + n + " não pode ser confirmada porque é de excesso de bagagem."},
        {"N", "01", "05", "0045", "A passagem " + n + " não pode ser confirmada porque já está marcada."},
        {"N", "01", "00", "0045", "Não é permitido alterar o embarque da passagem " + n + "."},
        {"N", "01", "", "0001", ""},
    };
    for (const Caso& c : casos) {
        TMSGPA50 p = Ticket(c.sit, c.tipo, c.poltrona);
        platform::MemTable t;
        Linha(t, c.embarque, "01", "12");
        EXPECT_EQ(Confirmar(p, t, Param()), c.esperado) << c.sit << c.tipo << c.poltrona << c.embarque;
    }
}

// The confirmed ticket carries the row's trip, seat and passenger, and its history.
TEST_F(PassagemExistenteTest, ConfirmedTicketIsRewritten) {
    TMSGPA50 p = Ticket("N", "01", "");
    platform::MemTable t;
    Linha(t, origem, "01", "12");
    ASSERT_EQ(Confirmar(p, t, Param()), "");
    platform::Query q(db.get());
    q.SetSQL("SELECT Poltrona, NomePass, NumDoc, CodLin, Saida, Agencia FROM DaRod.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(p.Id);
    q.Open();
    EXPECT_EQ(q.FieldByName("Poltrona").AsString(), "12");
    EXPECT_EQ(q.FieldByName("NomePass").AsString(), "NOVO NOME");
    EXPECT_EQ(q.FieldByName("NumDoc").AsString(), "RG9");
    EXPECT_EQ(q.FieldByName("CodLin").AsString(), "1000");
    EXPECT_EQ(q.FieldByName("Agencia").AsString(), "0001");
    Limpeza.push_back("DELETE FROM DaRod.MSATA63 WHERE cMod = '       BPE' AND cBilhet = '" + PadZerosInt(numero, 10) +
                      "'");
}

// 100.00 with a 10 % effective rule and a 30 % limit rule: 90.00 - 27.00 = 63.00; half of
// 90.00 for a partial elderly sale.
TEST_F(PassagemExistenteTest, MinimumFare) {
    struct Caso {
        double base, efetivoValor, efetivoPct, autorizado, limitePct;
        bool idosoParcial;
        double minimo;
    };
    const std::vector<Caso> casos = {{100, 0, 10, 0, 30, false, 63.0},
                                     {100, 0, 10, 0, 30, true, 45.0},
                                     {100, 12.5, 10, 0, 0, false, 87.5},
                                     {100, 0, 10, 20, 30, false, 70.0},
                                     {33.33, 0, 10, 0, 0, true, 15.0}};
    for (const Caso& c : casos)
        EXPECT_NEAR(TGravacaoVenda::TarifaMinimaPermitida(c.base, c.efetivoValor, c.efetivoPct, c.autorizado,
                                                          c.limitePct, c.idosoParcial),
                    c.minimo, 1e-9)
            << c.base << " " << c.idosoParcial;
}

// Within RO the minimum fare is checked only when the category moves up (01 to 07); the
// stretch of this test has no fare, so a check that runs refuses with the fare's text.
TEST_F(PassagemExistenteTest, CategoryRuleWithinRO) {
    platform::Query u(db.get());
    // The pricing tests create this state with a fixed id; the same row from either side
    // keeps both fixtures whole whichever test process runs first.
    u.SetSQL("INSERT IGNORE INTO Uf (Id, Sigla, Nome, PaisRegiao_Id, Pais_Id)"
             " VALUES (51004, 'RO', 'Rondônia', 51001, 51001)");
    u.ExecSQL();
    u.SetSQL("SELECT Id FROM Uf WHERE Sigla = 'RO'");
    u.Open();
    const int32_t ro = u.Fields(0).AsInteger();
    const int32_t local = dados->Inserir("Localidade", {{"Nome", V("Porto Velho teste")}, {"Uf_Id", V(ro)}});
    origem = dados->Codigo("A");
    destino = dados->Codigo("B");
    for (const std::string& c : {origem, destino})
        dados->Inserir("Seccionamento", {{"Codigo", V(c)}, {"Nome", V("RO " + c)}, {"Localidade_Id", V(local)}});
    struct Caso {
        const char* de;
        const char* para;
        bool verifica;
    };
    for (const Caso& c : std::vector<Caso>{{"01", "07", true}, {"01", "01", false}, {"07", "03", true},
                                           {"07", "07", false}}) {
        TMSGPA50 p = Ticket("N", "01", "", c.de);
        platform::MemTable t;
        Linha(t, origem, c.para, "12");
        const std::string r = Confirmar(p, t, Param(false));
        EXPECT_EQ(!r.empty(), c.verifica) << c.de << " -> " << c.para << ": " << r;
        Limpeza.push_back("DELETE FROM DaRod.MSATA63 WHERE cMod = '       BPE' AND cBilhet = '" +
                          PadZerosInt(numero, 10) + "'");
    }
}

}  // namespace
}  // namespace vendastest
