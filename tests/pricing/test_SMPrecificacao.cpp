// The pricing module's look-ups over TCP against the private database: the seat spaces of
// a trip (the packet the seat map copies), the space of one seat, and the calculation
// memory of a ticket written in the caller's transaction.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "PrecificacaoTeste.h"
#include "platform/db/Query.h"
#include "pricing/uSMPrecificacao.h"

namespace {

class SMPrecificacaoTest : public eventotest::EventoTest {
protected:
    void SetUp() override {
        EventoTest::SetUp();
        precificacaotest::GarantirMundo(*db);
    }
    eventotest::json::value Chamar(const std::string& metodo, eventotest::json::array args = {}) {
        return Pdv.Call("TSMPrecificacao", metodo, std::move(args)).Result;
    }
};

TEST_F(SMPrecificacaoTest, SeatSpacesOfATripListEverySeatWithTheTripsOwnSpaceFirst) {
    const auto r = Chamar("PrecificacaoPoltronaTipo", {52001, 52003});
    const std::vector<std::string> poltronas = eventotest::ColunaDe(r, "Poltrona");
    const std::vector<std::string> tipos = eventotest::ColunaDe(r, "Tipo");
    ASSERT_EQ(poltronas.size(), 44u);
    std::map<std::string, std::string> porPoltrona;
    for (size_t i = 0; i < poltronas.size(); ++i) porPoltrona[poltronas[i]] = tipos[i];
    EXPECT_EQ(poltronas.front(), "1");
    EXPECT_EQ(poltronas.back(), "44");
    EXPECT_EQ(porPoltrona["1"], "Espaço panorâmico");
    EXPECT_EQ(porPoltrona["2"], "Espaço confort");  // the trip's row beats the layout's
    EXPECT_EQ(porPoltrona["5"], "Espaço mulher");
    EXPECT_EQ(porPoltrona["44"], "Normal");

    // A trip without a layout: the packet keeps its columns and has no rows.
    const auto vazio = Chamar("PrecificacaoPoltronaTipo", {52002, 52003});
    EXPECT_TRUE(eventotest::ColunaDe(vazio, "Tipo").empty());
}

TEST_F(SMPrecificacaoTest, SpaceOfOneSeat) {
    struct Caso {
        int viagem, poltrona;
        const char* tipo;
    };
    const std::vector<Caso> casos = {
        {52001, 3, "Espaço panorâmico"}, {52001, 2, "Espaço confort"}, {52001, 5, "Espaço mulher"},
        {52001, 30, "Normal"},           {52001, 45, ""},              {52002, 1, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.viagem) + "/" + std::to_string(c.poltrona));
        EXPECT_EQ(Chamar("ConsPrecificacaoPoltronaTipo", {c.viagem, 52003, c.poltrona}).as_string(), c.tipo);
    }
}

TEST_F(SMPrecificacaoTest, SpaceOfOneSeatOverRest) {
    const auto r = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(),
                                          "/datasnap/rest/TSMPrecificacao/ConsPrecificacaoPoltronaTipo/52001/52003/2",
                                          velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(eventotest::json::parse(r.Corpo), eventotest::json::value("Espaço confort")) << r.Corpo;
}

TEST_F(SMPrecificacaoTest, CalculationMemoryIsWrittenInTheCallersTransaction) {
    // A ticket of the session's agency: the memory is written only under a ticket that
    // exists and is the caller's.
    db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, CodAgExt, SitBilh) VALUES ('52000', "
                "'MEM', '1', '" + std::to_string(::getpid()) + "', '0001', 'N')");
    const int passagem = int(db->LastInsertId());
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagem));
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50MemoriaCalculo WHERE MSGPA50_Id IN (" + std::to_string(passagem) + ", " +
                      std::to_string(passagem + 1) + ")");
    EXPECT_TRUE(Chamar("GravarMemoriaDeCalculo", {passagem, 52001, 100.5, 90.25, "base 90,25 + ótimo"}).as_bool());
    platform::Query q;
    q.SetConnection(db.get());
    q.SetSQL("SELECT Precificacao_Id, TarifaPraticada, TarifaPrecificada, MemoriaCalculo"
             " FROM DaROD.MSGPA50MemoriaCalculo WHERE MSGPA50_Id = :Id");
    q.ParamByName("Id").SetAsInteger(passagem);
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.Fields(0).AsInteger(), 52001);
    EXPECT_EQ(q.Fields(1).AsCurrency(), platform::Currency::FromDouble(100.5));
    EXPECT_EQ(q.Fields(2).AsCurrency(), platform::Currency::FromDouble(90.25));
    EXPECT_EQ(q.Fields(3).AsString(), "base 90,25 + ótimo");
    q.Close();

    // In process, inside a transaction the caller rolls back, nothing stays.
    auto modulo = platform::rpc::ServerModule::Create<TSMPrecificacao>();
    auto outra = velumar::test::OpenTestDb();
    modulo->SetConexao(outra.get());
    outra->StartTransaction();
    EXPECT_TRUE(modulo->Memoria().GravarMemoriaDeCalculo(passagem + 1, 52001, platform::Currency(1), platform::Currency(2), "x"));
    outra->Rollback();
    q.ParamByName("Id").SetAsInteger(passagem + 1);
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
}

// A client writes a calculation memory only for a ticket of its own agency: another
// agency's ticket and one that records no agency are refused with nothing written.
// An id that names no ticket (one the database handed out and that was deleted, so no
// ticket takes it again) takes no memory either: a later ticket would inherit it.
TEST_F(SMPrecificacaoTest, CalculationMemoryOfAClientOnlyForItsAgencysTicket) {
    // The tickets' ids come from the database (an id picked here could be one it hands
    // another test); their numbers are this process's own.
    const int base = 52100000 + int(::getpid() % 100000) * 4;
    std::vector<int32_t> passagens;
    const std::string alheia = "Operação recusada: a venda pertence a outro seccionamento.";
    struct Caso {
        const char* oque;
        const char* agencia;  // the ticket's issuing agency (NULL: none recorded)
        std::string erro;
        bool apagada = false;  // the ticket is deleted before the call
    };
    const std::vector<Caso> casos = {{"a passagem da própria agência", "'0001'", ""},
                                     {"a passagem de outra agência", "'7101'", alheia},
                                     {"uma passagem sem agência", "NULL", alheia},
                                     {"um id que não nomeia passagem", "'0001'",
                                      "Operação recusada: a passagem informada não existe.", true}};
    for (size_t i = 0; i < casos.size(); ++i) {
        const std::string numero = std::to_string(base + int(i));
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, CodAgExt, SitBilh) VALUES ('00001', "
                    "'BPE', '521', '" + numero + "', " + casos[i].agencia + ", 'N')");
        passagens.push_back(int32_t(db->LastInsertId()));
        const std::string id = std::to_string(passagens.back());
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + id);
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50MemoriaCalculo WHERE MSGPA50_Id = " + id);
        if (casos[i].apagada) db->ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Id = " + id);
    }
    for (size_t i = 0; i < casos.size(); ++i) {
        const Caso& c = casos[i];
        std::string erro;
        try {
            Chamar("GravarMemoriaDeCalculo", {passagens[i], 52001, 10.0, 9.0, "memória"});
        } catch (const velumar::test::RpcError& e) {
            erro = e.Message;
        }
        EXPECT_EQ(erro, c.erro) << c.oque;
        platform::Query q;
        q.SetConnection(db.get());
        q.SetSQL("SELECT COUNT(*) FROM DaROD.MSGPA50MemoriaCalculo WHERE MSGPA50_Id = " + std::to_string(passagens[i]));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), c.erro.empty() ? 1 : 0) << c.oque;
    }
}

}  // namespace
