// An open-date ticket sold as vouchers over TCP against the private database: every
// voucher numbered from the agency's series with its complement, history and sale item,
// all or none of a call, two clients never sharing a number, an agency without a voucher
// series writing nothing, and the vouchers of an ALP itinerary named after its passengers
// through the ALP module's own step, which the server installs at start.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

class BPeVoucherTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // An agency of this process with its own voucher series; the client works there.
        agencia = dados->Codigo("B");
        // Forms are keyed by company, model, series and number, not agency: tests running at
        // once must not number vouchers of one series, or each counts the other's rows.
        serie = std::to_string(100 + ::getpid() % 900);
        agenciaId = dados->Inserir("Seccionamento", {{"Codigo", V(agencia)},
                                                     {"Nome", V("Agência vouchers em aberto")},
                                                     {"Localidade_Id", V(2201)},
                                                     {"Pessoa_Id_Emitente", V(2201)}});
        dados->Inserir("SerieBilheteContador", {{"Agencia", V(agencia)},
                                                {"Empresa", V("00001")},
                                                {"Modelo", V("VOUCHER")},
                                                {"Serie", V(serie)},
                                                {"UltimoBilhete", V(0)}});
        venda = dados->Inserir("Venda",
                               {{"Seccionamento_Id", V(agenciaId)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
        Entrar(Pdv);
        nome = "ABERTO " + dados->Codigo("N");
        for (const char* t : {"DaRod.MSGPA50Complemento", "VRK.VendaItemBPe"})
            Limpeza.push_back(std::string("DELETE FROM ") + t +
                              " WHERE MSGPA50_Id IN (SELECT Id FROM DaRod.MSGPA50 WHERE CodAgExt = '" + agencia + "')");
        Limpeza.push_back("DELETE FROM DaRod.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, Modelo, "
                          "Serie, Bilhete FROM DaRod.MSGPA50 WHERE CodAgExt = '" + agencia + "')");
        Limpeza.push_back("DELETE FROM DaRod.MSGPA50 WHERE CodAgExt = '" + agencia + "'");
    }
    void Entrar(velumar::test::RpcClient& c) {
        platform::rpc::Principal p;
        p.Usuario_Id = 3002;
        p.Usuario_Login = "admin";
        p.Seccionamento_Id = agenciaId;
        p.Seccionamento_Codigo = agencia;
        p.Terminal_Id = 1;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, c, p));
    }
    TSessao Sessao() const {
        TSessao s;
        s.Usuario_Id = 3002;
        s.Seccionamento_Id = agenciaId;
        s.Seccionamento_Codigo = agencia;
        s.Seccionamento_Nome = "Agência vouchers em aberto";
        s.Funcionario_CodigoSAT = "3001";
        s.Funcionario_NomeUsual = "Operador";
        return s;
    }
    TMSGPA50_v2 Aberta(const std::string& passageiro) const {
        TMSGPA50_v2 m;
        m.Codigo = "00001";
        m.Empresa = "00001";
        m.CodLin = "1000";
        m.Sentido = "1";
        m.Categ = "01";
        m.CodOrig = m.CodEmb = "0001";
        m.CodDes = m.Desemb = "0120";
        m.CodAgExt = agencia;
        m.TipoBilh = "01";
        m.SitBilh = "N";
        m.Tipo = "1";
        m.Classe = "02";
        m.TipoSI = "00";
        m.NomePass = passageiro;
        m.Venda = platform::EncodeDate(2026, 12, 14);
        m.HorInic = m.HorPart = platform::EncodeTime(8, 0, 0, 0);  // no seat: written as NULL
        m.Tarifa = platform::Currency::FromDouble(55);
        m.TarifaTipo = "Líquida";
        m.DescontoValor = platform::Currency::FromDouble(5);
        m.Venda_Id = venda;
        return m;
    }
    json::array Args(const TMSGPA50_v2& m, int qtd, int alp = 0) const {
        return {platform::rpc::TransferToJson(m), platform::rpc::TransferToJson(Sessao()), qtd, alp};
    }
    int64_t Contar(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.Fields(0).AsInteger();
    }
    std::string Vouchers(const std::string& coluna) {
        platform::Query q(db.get());
        q.Open("SELECT GROUP_CONCAT(" + coluna + " ORDER BY Id) FROM DaRod.MSGPA50 WHERE CodAgExt = '" + agencia + "'");
        return q.Fields(0).IsNull() ? "<nenhum>" : q.Fields(0).AsString();
    }

    std::string agencia, nome, serie;
    int32_t agenciaId = 0, venda = 0;
};

// Three vouchers, each numbered by the series, each with complement, history and sale
// item; no seat leaves the times empty; the line's company fills Empresa of a ticket
// without a trip; a net fare with a discount records it.
TEST_F(BPeVoucherTest, ThreeVouchersWithTheirRows) {
    ChamarTudo("BPe_ConfirmarPassagemEmAberto_Voucher", Args(Aberta(nome), 3));
    EXPECT_EQ(Vouchers("CONCAT(TRIM(Modelo), '/', TRIM(Serie), '/', Bilhete)"),
              "VOUCHER/" + serie + "/0000000001,VOUCHER/" + serie + "/0000000002,VOUCHER/" + serie + "/0000000003");
    EXPECT_EQ(Vouchers("CONCAT_WS('/', IFNULL(HorInic, 'null'), IFNULL(Poltrona, 'null'), IFNULL(Viagem, 'null'))"),
              "null/null/null,null/null/null,null/null/null");
    const std::string ids = "(SELECT Id FROM DaRod.MSGPA50 WHERE CodAgExt = '" + agencia + "')";
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(venda) +
                     " AND MSGPA50_Id IN " + ids),
              3);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id IN " + ids), 3);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, "
                     "Modelo, Serie, Bilhete FROM DaRod.MSGPA50 WHERE CodAgExt = '" + agencia + "')"),
              3);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.DescontoLiquido WHERE MSGPA50_Id IN " + ids), 3);
    Limpeza.Primeiro("DELETE FROM DaRod.DescontoLiquido WHERE MSGPA50_Id IN " + ids);
}

// A group whose series number waits past the lock time runs again from the ticket as it
// came: the call answers, each voucher numbered once, with its complement.
TEST_F(BPeVoucherTest, AGroupRunsAgainAfterALostLock) {
    EXPECT_EQ(ComBloqueioAteNovaRodada(
                  "SELECT Id FROM SerieBilheteContador WHERE Agencia = '" + agencia + "' FOR UPDATE",
                  "SerieBilheteContador",
                  [&] { return Erro("BPe_ConfirmarPassagemEmAberto_Voucher", Args(Aberta(nome), 2)); }),
              "");
    EXPECT_EQ(Vouchers("Bilhete"), "0000000001,0000000002");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM "
                     "DaRod.MSGPA50 WHERE CodAgExt = '" + agencia + "')"),
              2);
}

// Two clients selling three vouchers each at once get six numbers.
TEST_F(BPeVoucherTest, TwoClientsSixNumbers) {
    velumar::test::RpcClient outro;
    outro.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    outro.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    Entrar(outro);
    auto m = Aberta(nome);
    m.TarifaTipo = "Integral";
    std::vector<std::thread> fios;
    for (velumar::test::RpcClient* c : {&Pdv, &outro})
        fios.emplace_back([&, c] { c->Call("TSMVendas", "BPe_ConfirmarPassagemEmAberto_Voucher", Args(m, 3)); });
    for (auto& f : fios) f.join();
    EXPECT_EQ(Contar("SELECT COUNT(DISTINCT Bilhete) FROM DaRod.MSGPA50 WHERE CodAgExt = '" + agencia + "'"), 6);
    outro.Close();
}

// What leaves nothing behind: a company without a voucher series at the agency, another
// agency's session, an ALP itinerary that does not exist.
TEST_F(BPeVoucherTest, FailuresWriteNothing) {
    auto semSerie = Aberta(nome);
    semSerie.Empresa = "00002";
    semSerie.TarifaTipo = "";
    EXPECT_EQ(Erro("BPe_ConfirmarPassagemEmAberto_Voucher", Args(semSerie, 2)),
              "SMVendas.ConfirmarPassagemEmAberto_Voucher - Série de VOUCHER não configurada para a agência " + agencia +
                  " Exception");
    EXPECT_EQ(Erro("BPe_ConfirmarPassagemEmAberto_Voucher", Args(Aberta(nome), 2, 77)),
              "Itinerário de ALP não encontrado: 77.");
    // Another agency, by id or only by the code the series is looked up with.
    for (int32_t id : {1, agenciaId}) {
        json::array alheia = Args(Aberta(nome), 1);
        TSessao outra = Sessao();
        outra.Seccionamento_Codigo = "0001";
        outra.Seccionamento_Id = id;
        alheia[1] = platform::rpc::TransferToJson(outra);
        EXPECT_NE(Erro("BPe_ConfirmarPassagemEmAberto_Voucher", std::move(alheia)), "") << id;
    }
    EXPECT_EQ(Vouchers("Id"), "<nenhum>");
}

// A voucher record that names a seat of a departure (line 4000's 20:00 outbound on
// 2027-07-25, a day no other test uses) takes it as every seat-writing route does: the
// seat once, and never a seat the departure's map lacks.
TEST_F(BPeVoucherTest, VoucherNamingASeatTakesIt) {
    auto m = Aberta(nome);
    m.CodLin = "4000";
    m.Saida = m.Viagem = platform::EncodeDate(2027, 7, 25);
    m.HorInic = m.HorPart = platform::EncodeTime(20, 0, 0, 0);
    m.Poltrona = "5";
    ChamarTudo("BPe_ConfirmarPassagemEmAberto_Voucher", Args(m, 1));
    EXPECT_EQ(Vouchers("Poltrona"), "5");
    struct Caso {
        const char* poltrona;
        int quantidade;
        const char* erro;
    } casos[] = {{"5", 1, "Poltrona 5 já vendida ou reservada neste trecho."},
                 {"6", 2, "Poltrona 6 já vendida ou reservada neste trecho."},
                 {"99", 1, "Poltrona 99 não existe no mapa de poltronas desta partida."}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.poltrona);
        m.Poltrona = c.poltrona;
        const std::string erro = Erro("BPe_ConfirmarPassagemEmAberto_Voucher", Args(m, c.quantidade));
        EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
        EXPECT_EQ(Vouchers("Poltrona"), "5");
    }
}

// The ALP module's passengers of an itinerary name the vouchers in order. A failure on
// the third voucher (an issuing body the ticket row cannot hold) takes the first two with
// it; an itinerary of another agency's ALP names no one.
TEST_F(BPeVoucherTest, AlpPassengersNameTheVouchersInOrder) {
    const int32_t alp = dados->Inserir("VRK.Alp", {{"Tipo", V("Requisitada")},
                                                   {"Seccionamento_Id_AgenciaEmitente", V(agenciaId)}});
    const int32_t itinerario = dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(alp)}, {"Quantidade", V(3)}});
    const char* const orgaos[] = {"SSP", "DETRAN", "ORGAO EMISSOR X"};
    for (int k = 0; k < 3; ++k)
        dados->Inserir("VRK.AlpRequisitadaPassageiro", {{"AlpPassagem_Id", V(itinerario)},
                                                        {"Nome", V(nome + " " + char('A' + k))},
                                                        {"NumDoc", V(std::to_string(k + 1))},
                                                        {"OrgExp", V(orgaos[k])}});
    auto m = Aberta(nome);
    m.TarifaTipo = "";
    const std::string erro = Erro("BPe_ConfirmarPassagemEmAberto_Voucher", Args(m, 3, itinerario));
    EXPECT_EQ(erro.rfind("SMVendas.ConfirmarPassagemEmAberto_Voucher - Erro na classe: ", 0), 0u) << erro;
    EXPECT_EQ(Vouchers("Id"), "<nenhum>");

    ChamarTudo("BPe_ConfirmarPassagemEmAberto_Voucher", Args(m, 2, itinerario));
    EXPECT_EQ(Vouchers("CONCAT_WS('/', NomePass, NumDoc, OrgExp)"), nome + " A/1/SSP," + nome + " B/2/DETRAN");

    const int32_t alheia = dados->Inserir("VRK.Alp", {{"Tipo", V("Requisitada")},
                                                      {"Seccionamento_Id_AgenciaEmitente", V(1)}});
    const int32_t itinerarioAlheio = dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(alheia)}, {"Quantidade", V(1)}});
    EXPECT_EQ(Erro("BPe_ConfirmarPassagemEmAberto_Voucher", Args(m, 1, itinerarioAlheio)),
              "Operação recusada: a venda pertence a outro seccionamento.");
    EXPECT_EQ(Vouchers("NomePass"), nome + " A," + nome + " B");
}

}  // namespace
}  // namespace vendastest
