// The fast recording route over TCP against the private database: the new ticket's record
// and complement rules, the rewrite of an existing ticket, the free-pass links, a failure
// in a later row leaving nothing of the call, the session's principal, and the cash-payment
// fare reduction; on the demo departure, two clients recording one seat and a blocked
// trip judged by the principal's own profile.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/PacoteFast.h"
#include "LinhasGravadas.h"
#include "VendasTeste.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"

namespace vendastest {
namespace {

using platform::FieldType;
using platform::Variant;
using fast::kEmpresa;
using fast::LinhaBase;
using fast::Linha;
using fast::Pacote;

class FastTest : public VendasTest {
protected:
    // Every case writes and cleans up the same fixed company, sale and pass ids, so cases of
    // parallel test processes take turns until their clean-up is done.
    std::unique_ptr<TravaBanco> travaFast;
    void SetUp() override {
        travaFast = std::make_unique<TravaBanco>("velumar_fast_85001");
        VendasTest::SetUp();
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = 1;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_CodigoSAT = "3001";
        // The operator's open sale the cases record into, numbered by the database.
        vendaFast = dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(vendaFast));
        Limpeza.push_back("DELETE FROM VRK.PessoaPassePassagem WHERE PessoaPasse_Id = 85001");
        Limpeza.push_back("DELETE V FROM VRK.PassagemVinculo V JOIN DaROD.MSGPA50 P ON P.Id = V.Passagem_Id_Principal "
                          "WHERE P.Codigo = '85001'");
        Limpeza.push_back("DELETE C FROM DaROD.MSGPA50Complemento C JOIN DaROD.MSGPA50 P ON P.Id = C.MSGPA50_Id "
                          "WHERE P.Codigo = '85001'");
        Limpeza.push_back("DELETE C FROM VRK.MSGPA50Componente C JOIN DaROD.MSGPA50 P ON P.Id = C.MSGPA50_Id "
                          "WHERE P.Codigo = '85001'");
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '85001'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '85001'");
    }
    void TearDown() override {
        VendasTest::TearDown();
        travaFast.reset();
    }

    struct Resposta {
        bool ok = false;
        std::string msg;
        int64_t venda = -1, passagem = -1;
    };
    Resposta Fast(const std::vector<Linha>& linhas, int32_t passagemAntes = -1, const TSessao* s = nullptr,
                  int32_t venda = kVendaDoTeste) {
        if (venda == kVendaDoTeste) venda = vendaFast;
        auto r = ChamarTudo("ConfirmarPassagemFast", {Pacote(linhas), platform::rpc::TransferToJson(s ? *s : sessao),
                                                      venda, "", -1, passagemAntes, false});
        Resposta a;
        a.ok = r.Result.as_bool();
        a.msg = std::string(r.Out.at(0).as_string());
        a.venda = r.Out.at(1).to_number<int64_t>();
        a.passagem = r.Out.at(2).to_number<int64_t>();
        return a;
    }
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    // A money column as text with two decimals ("" when no row).
    std::string Dinheiro(const std::string& coluna, const std::string& resto) {
        return Valor("SELECT CONCAT(CAST(IFNULL(" + coluna + ", 0) AS DECIMAL(12,2))) " + resto);
    }
    std::string Id(const std::string& numero) {
        return Valor("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '85001' AND Bilhete = '" +
                     std::string(10 - numero.size(), '0') + numero + "'");
    }

    static constexpr int32_t kVendaDoTeste = -2;
    TSessao sessao;
    int32_t vendaFast = 0;
};

// The record's kind and the complement's benefit rules, one row each, in one call.
TEST_F(FastTest, NewTicketRecordAndComplementRules) {
    struct Caso {
        const char* numero;
        Linha extra;
        const char* tipo;         // MSGPA50.Tipo
        const char* tarifaReal;   // complement
        const char* promocional;
        const char* mensagem;
        const char* percentual;
    };
    using C = platform::Currency;
    const std::vector<Caso> casos = {
        // Partial benefit at 100.00: twice the fare as the real fare, half off.
        {"1", {{"TipoBilhete", Variant("11")}}, "", "200.00", "100.00", "Parcial", "50.00"},
        {"2", {{"TipoBilhete", Variant("11")}, {"MelhorIdade", Variant(true)}}, "5", "200.00", "100.00",
         "Melhor idade", "40.00"},
        // Gratuity at fare 0: the row's real fare is the discount.
        {"3",
         {{"TipoBilhete", Variant("05")}, {"TarifaGravar", Variant(C())}, {"Total", Variant(C())},
          {"TarifaReal", Variant(C::FromPlainString("80"))}},
         "", "80.00", "80.00", "Gratuidade", "100.00"},
        // Normal fare with promotional equal to real: no discount though the row sends one.
        {"4",
         {{"Tipo", Variant("6")}, {"DescontoValor", Variant(C::FromPlainString("9"))},
          {"DescontoMsgPassagem", Variant("Promo")}},
         "", "100.00", "100.00", "", "0.00"},
        {"5", {{"Tipo", Variant("3")}, {"VoucherConfigurado", Variant(true)}}, "8", "100.00", "100.00", "",
         "0.00"},
    };
    std::vector<Linha> linhas;
    for (const Caso& c : casos) {
        Linha l = LinhaBase(c.numero);
        for (const auto& [k, v] : c.extra) l[k] = v;
        linhas.push_back(l);
    }
    Resposta r = Fast(linhas);
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(r.venda, 0);
    EXPECT_EQ(std::to_string(r.passagem), Id("5"));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        const std::string id = Id(c.numero);
        ASSERT_NE(id, "");
        EXPECT_EQ(Valor("SELECT IFNULL(Tipo, '') FROM DaROD.MSGPA50 WHERE Id = " + id), c.tipo);
        const std::string k = "FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + id;
        EXPECT_EQ(Dinheiro("TarifaReal", k), c.tarifaReal);
        EXPECT_EQ(Dinheiro("TarifaPromocional", k), c.promocional);
        EXPECT_EQ(Valor("SELECT IFNULL(DescontoMsgPassagem, '') FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + id),
                  c.mensagem);
        EXPECT_EQ(Dinheiro("DescontoPercentagem", k), c.percentual);
        // A BP-e form is an item of the sale.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(vendaFast) + " AND MSGPA50_Id = " + id), "1");
    }
}

// An existing form is rewritten with the row's unrounded fare, gets no item, and leaves
// the caller's ticket id alone.
TEST_F(FastTest, ExistingTicketIsRewrittenWithoutItem) {
    ASSERT_TRUE(Fast({LinhaBase("10")}).ok);
    const std::string id = Id("10");
    db->ExecSQL("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(vendaFast));
    Linha l = LinhaBase("10");
    l["TarifaGravar"] = l["Total"] = Variant(platform::Currency::FromPlainString("77.125"));
    l["Passageiro_Nome"] = Variant("Outro nome");
    Resposta r = Fast({l}, 4242);
    ASSERT_TRUE(r.ok) << r.msg;
    // An out value: only a new ticket assigns it.
    EXPECT_EQ(r.passagem, 0);
    EXPECT_EQ(Id("10"), id);
    // Written as sent: the column's own rounding takes the half up, where a new ticket's
    // fare is rounded to the even cent first (77.12).
    EXPECT_EQ(Dinheiro("Tarifa", "FROM DaROD.MSGPA50 WHERE Id = " + id), "77.13");
    EXPECT_EQ(Valor("SELECT NomePass FROM DaROD.MSGPA50 WHERE Id = " + id), "Outro nome");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(vendaFast)), "0");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + id), "1");
}

// A cancelled or refunded form is closed: the rewrite is refused and the ticket keeps its
// fare, passenger and state.
TEST_F(FastTest, CancelledOrRefundedTicketIsNotRewritten) {
    const std::vector<std::pair<const char*, const char*>> casos = {{"11", "C"}, {"12", "D"}};
    for (const auto& [numero, situacao] : casos) {
        SCOPED_TRACE(situacao);
        ASSERT_TRUE(Fast({LinhaBase(numero)}).ok);
        const std::string id = Id(numero);
        ASSERT_NE(id, "");
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = '" + std::string(situacao) + "' WHERE Id = " + id);
        const std::string tarifa = Dinheiro("Tarifa", "FROM DaROD.MSGPA50 WHERE Id = " + id);
        Linha l = LinhaBase(numero);
        l["TarifaGravar"] = l["Total"] = Variant(platform::Currency::FromPlainString("12.00"));
        l["Passageiro_Nome"] = Variant("Outro nome");
        Resposta r = Fast({l});
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.msg.find("cancelada ou devolvida"), std::string::npos) << r.msg;
        EXPECT_EQ(Dinheiro("Tarifa", "FROM DaROD.MSGPA50 WHERE Id = " + id), tarifa);
        EXPECT_NE(Valor("SELECT NomePass FROM DaROD.MSGPA50 WHERE Id = " + id), "Outro nome");
        EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + id), situacao);
    }
}

// A holder and a companion of a free pass are linked (type 12); a later row that fails
// takes the whole call with it, links and earlier tickets included.
TEST_F(FastTest, FreePassLinksAndAFailingLastRowLeavesNothing) {
    // A free pass of the demo institution (61001) for a beneficiary of the test's own.
    const int32_t beneficiario = dados->Inserir("VRK.Pessoa", {{"Nome", V("Passe rápido")}, {"Tipo", V("Fisica")}});
    const int32_t passe = dados->Inserir("VRK.PessoaPasse", {{"Numero", V(dados->Codigo("PR"))},
                                                             {"Tipo", V("Idoso")},
                                                             {"Pessoa_Id_Beneficiario", V(beneficiario)},
                                                             {"Pessoa_Id_Instituicao", V(61001)}});
    const std::string vinculos = "SELECT COUNT(*) FROM VRK.PessoaPassePassagem WHERE PessoaPasse_Id = " + std::to_string(passe);
    Limpeza.push_back("DELETE FROM VRK.PessoaPassePassagem WHERE PessoaPasse_Id = " + std::to_string(passe));
    Linha titular = LinhaBase("20"), acompanhante = LinhaBase("21");
    for (Linha* l : {&titular, &acompanhante}) {
        (*l)["TipoBilhete"] = Variant("05");
        (*l)["TarifaGravar"] = (*l)["Total"] = Variant(platform::Currency());
        (*l)["PasseLivre_Id"] = Variant(int64_t(passe));
    }
    titular["PasseLivre_Acompanhante"] = Variant(false);
    acompanhante["PasseLivre_Acompanhante"] = Variant(true);

    // A paired sale whose outbound ticket does not exist: refused, not guessed.
    Linha casada = LinhaBase("22");
    casada["VendaCasada"] = Variant(true);
    casada["VendaCasada_Empresa"] = Variant(kEmpresa);
    casada["VendaCasada_Modelo"] = Variant("BPE");
    casada["VendaCasada_Serie"] = Variant("1");
    casada["VendaCasada_Bilhete"] = Variant("99");
    Resposta falha = Fast({titular, acompanhante, casada});
    EXPECT_FALSE(falha.ok);
    EXPECT_NE(falha.msg.find("venda casada não encontrada"), std::string::npos) << falha.msg;
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '85001'"), "0");
    EXPECT_EQ(Valor(vinculos), "0");

    Resposta r = Fast({titular, acompanhante});
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(Valor(vinculos), "2");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Tipo = 12 AND Passagem_Id_Principal = " +
                    Id("20") + " AND Passagem_Id_Vinculada = " + Id("21")),
              "1");
}

// A paired sale names its outbound ticket by its form's key: another agency's ticket is
// neither paired with the new one nor given a history line, and the new ticket is not
// written either; the operator's own outbound ticket is paired.
TEST_F(FastTest, APairedSaleTakesOnlyTheOperatorsOutboundTicket) {
    ASSERT_TRUE(Fast({LinhaBase("23")}).ok);
    const std::string ida = Id("23");
    ASSERT_NE(ida, "");
    // Out of the test's sale and issued by 0120, nothing makes it the operator's.
    db->ExecSQL("DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + ida);
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodAgExt = '0120' WHERE Id = " + ida);
    Limpeza.push_back("DELETE FROM VRK.PassagemVendaCasada WHERE Passagem_Id_Ida = " + ida);
    auto casada = [](const char* numero) {
        Linha l = LinhaBase(numero);
        l["VendaCasada"] = Variant(true);
        l["VendaCasada_Empresa"] = Variant(kEmpresa);
        l["VendaCasada_Modelo"] = Variant("BPE");
        l["VendaCasada_Serie"] = Variant("1");
        l["VendaCasada_Bilhete"] = Variant("23");
        return l;
    };
    const std::string pares = "SELECT COUNT(*) FROM VRK.PassagemVendaCasada WHERE Passagem_Id_Ida = " + ida;
    const std::string historico = "SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '85001' AND cBilhet = "
                                  "'0000000023' AND mOp LIKE '%venda casada%'";
    const Resposta alheia = Fast({casada("24")});
    EXPECT_FALSE(alheia.ok);
    EXPECT_NE(alheia.msg.find("Operação recusada:"), std::string::npos) << alheia.msg;
    EXPECT_EQ(Valor(pares), "0");
    EXPECT_EQ(Valor(historico), "0");
    EXPECT_EQ(Id("24"), "");

    db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodAgExt = '0001' WHERE Id = " + ida);
    const Resposta propria = Fast({casada("25")});
    ASSERT_TRUE(propria.ok) << propria.msg;
    EXPECT_EQ(Valor(pares), "1");
    EXPECT_EQ(Valor(historico), "1");
}

// The tickets take their issuing agency and operator from the session object and join the
// sale named: another user, an agency code that is not the principal's (under the
// principal's agency id), another employee's code, another agency's open sale or a sale
// id that names no sale (one the database handed out and that was deleted, so no sale
// takes it again: another agency's next sale would have held the ticket) records nothing,
// and the client is told why. A sale the operator's agency asked of 0120 takes the ticket.
TEST_F(FastTest, ForeignSessionAgencyAgentOrSaleRecordsNothing) {
    const int32_t nenhuma = dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(1)}, {"Tipo", V("Venda")}});
    db->ExecSQL("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(nenhuma));
    Limpeza.push_back("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(nenhuma));
    const int32_t alheia = dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(kOutraAgencia)},
                                                        {"Confirmada", V(0)},
                                                        {"Tipo", V("Venda")}});
    const int32_t pedida = dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(kOutraAgencia)},
                                                        {"Seccionamento_Id_Solicitante", V(1)},
                                                        {"Confirmada", V(0)},
                                                        {"Tipo", V("Venda")}});
    for (int32_t v : {alheia, pedida})
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(v));
    struct Caso {
        const char* numero;
        std::function<void(TSessao&)> muda;
        int32_t venda;
        std::string erro;
    };
    const Caso casos[] = {
        {"30", [](TSessao& s) { s.Usuario_Id = 3001; }, vendaFast, "Operação recusada: a sessão pertence a outro usuário."},
        {"31", [](TSessao& s) { s.Seccionamento_Codigo = "0120"; }, vendaFast,
         "Operação recusada: a sessão pertence a outro seccionamento."},
        {"32", [](TSessao& s) { s.Funcionario_CodigoSAT = "S3101"; }, vendaFast,
         "Operação recusada: a sessão pertence a outro usuário."},
        {"33", [](TSessao&) {}, alheia, kMsgVendaOutroSeccionamento},
        {"34", [](TSessao&) {}, pedida, ""},
        {"35", [](TSessao&) {}, nenhuma, kMsgVendaInexistente},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        TSessao s = sessao;
        c.muda(s);
        const Resposta r = Fast({LinhaBase(c.numero)}, -1, &s, c.venda);
        EXPECT_EQ(r.msg, c.erro);
        EXPECT_EQ(r.ok, c.erro.empty());
        const std::string id = Id(c.numero);
        EXPECT_EQ(id.empty(), !c.erro.empty());
        if (!id.empty()) {
            EXPECT_EQ(Valor("SELECT CodAgExt FROM DaROD.MSGPA50 WHERE Id = " + id), "0001");
            EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(c.venda) +
                            " AND MSGPA50_Id = " + id),
                      "1");
        }
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(alheia)), "0");
}

// 5 % off 100.00: fare 95.00, the complement's discount grows by 5.00 and a 5.00/5
// component is added; an unknown ticket subtracts nothing.
TEST_F(FastTest, CashPaymentReduction) {
    ASSERT_TRUE(Fast({LinhaBase("40")}).ok);
    const std::string id = Id("40");
    Chamar("ReduzirTarifaPassagem", {std::stoi(id), 5.0});
    const std::string k = "FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + id;
    EXPECT_EQ(Dinheiro("Tarifa", "FROM DaROD.MSGPA50 WHERE Id = " + id), "95.00");
    EXPECT_EQ(Dinheiro("DescontoValor", k), "5.00");
    EXPECT_EQ(Dinheiro("ValorTotalPago", k), "95.00");
    EXPECT_EQ(Dinheiro("DescontoPercentagem", k), "5.00");
    EXPECT_EQ(Valor("SELECT CONCAT(CAST(Valor AS DECIMAL(12,2)), '/', CAST(Referencia AS DECIMAL(12,2))) "
                    "FROM VRK.MSGPA50Componente WHERE MSGPA50_Id = " + id + " AND Tipo = 'Desconto à vista'"),
              "5.00/5.00");
    EXPECT_NO_THROW(Chamar("ReduzirTarifaPassagem", {0, 5.0}));
}

// The web platform records a fast-route row over REST as its client does: a POST of the
// packet, the session object and the sale; no operator binding applies there.
TEST_F(FastTest, WebPlatformRecordsOverRest) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    const auto r = velumar::test::HttpPost(
        Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/ConfirmarPassagemFast",
        json::serialize(json::array{Pacote({LinhaBase("90")}), platform::rpc::TransferToJson(sessao), vendaFast, "", -1, -1,
                                    false}),
        velumar::test::BasicAuth(web.Usuario, web.Senha));
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_NE(r.Corpo.find("true"), std::string::npos) << r.Corpo;
    const std::string id = Id("90");
    ASSERT_NE(id, "");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(vendaFast) + " AND MSGPA50_Id = " + id), "1");
}

// A total is checked against its parts before anything is written: above fare, fees and
// every extra, or below fare and fees less every discount, it is refused; a total with the
// fees on top, or net of the row's discounts, is accepted.
TEST_F(FastTest, TotalAgainstItsParts) {
    struct Caso {
        const char* numero;
        std::map<std::string, const char*> valores;
        std::string erro;
    };
    const Caso casos[] = {
        {"81", {{"Total", "100.00"}}, ""},
        {"82", {{"Total", "107.00"}, {"Seguro", "2.00"}, {"TaxaEmbarque", "5.00"}}, ""},
        {"83", {{"Total", "85.00"}, {"DescontoRecurso", "10.00"}, {"DescontoCupomDescontoValor", "5.00"}}, ""},
        {"84", {{"Total", "130.00"}, {"TaxaEmbarque", "5.00"}},
         "Total 130 não confere com a soma das partes da passagem (105)."},
        {"85", {{"Total", "80.00"}, {"Pedagio", "3.00"}, {"DescontoRecurso", "10.00"}},
         "Total 80 não confere com a soma das partes da passagem (de 93 a 103)."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        Linha l = LinhaBase(c.numero);
        for (const auto& [coluna, valor] : c.valores) l[coluna] = Variant(platform::Currency::FromPlainString(valor));
        const Resposta r = Fast({l});
        EXPECT_EQ(r.ok, c.erro.empty()) << r.msg;
        if (!c.erro.empty()) {
            EXPECT_NE(r.msg.find(c.erro), std::string::npos) << r.msg;
            EXPECT_EQ(Id(c.numero), "");
        }
    }
}

// Line 4000's 20:00 outbound (0001 to 0120) on 2027-07-21, a day no other test program
// uses, with its trip row: another program's trip row of the same departure would be
// found by these sales (and its own cleanup would pull it away from under them).
class FastViagemTest : public FastTest {
protected:
    std::unique_ptr<TravaBanco> travaDemo;
    void SetUp() override {
        // This fixture's tests insert the same trip: they take turns.
        travaDemo = std::make_unique<TravaBanco>("velumar_partida_2027_07_21");
        FastTest::SetUp();
        viagem = dados->Inserir("VRK.Viagem", {{"Horario_Id", V(4003)}, {"DataSaida", V("2027-07-21")},
                                               {"HoraSaida", V("20:00:00")}, {"TipoVeiculo_Id", V(3101)}});
        for (int rota : {4001, 4002, 4003, 4004})
            dados->Inserir("VRK.ViagemItem",
                           {{"Viagem_Id", V(viagem)}, {"ComplementoRota_Id", V(rota)}, {"TempoTotal", V(0)}});
    }
    void TearDown() override {
        FastTest::TearDown();
        travaDemo.reset();
    }
    Linha NaViagem(const std::string& numero, int poltrona) {
        Linha l = LinhaBase(numero);
        const Variant saida(platform::EncodeDateTime(2027, 7, 21, 20, 0, 0, 0));
        l["Linha_Codigo"] = Variant("4000");
        l["Destino_Codigo"] = l["Desembarque_Codigo"] = Variant("0120");
        l["DataHoraSaida"] = l["DataHoraViagem"] = saida;
        l["Poltrona"] = Variant(int64_t(poltrona));
        l["Viagem_Id"] = Variant(int64_t(viagem));
        return l;
    }
    int viagem = 0;
};

// Two clients recording one seat at once: one ticket; the other answers False with the
// seat check's text and leaves nothing.
TEST_F(FastViagemTest, TwoClientsOneSeat) {
    velumar::test::RpcClient outro;
    outro.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    outro.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    platform::rpc::Principal p;
    p.Usuario_Id = 3002;
    p.Usuario_Login = "admin";
    p.Seccionamento_Id = 1;
    p.Seccionamento_Codigo = "0001";
    p.Terminal_Id = 1;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, outro, p));
    velumar::test::RpcClient* clientes[] = {&Pdv, &outro};
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const int poltrona = 44 + rodada;
        std::vector<bool> ok(2);
        std::vector<std::string> msg(2);
        std::vector<std::thread> fios;
        for (int i = 0; i < 2; ++i)
            fios.emplace_back([&, i] {
                auto r = clientes[i]->Call(
                    "TSMVendas", "ConfirmarPassagemFast",
                    {Pacote({NaViagem(std::to_string(50 + 2 * rodada + i), poltrona)}),
                     platform::rpc::TransferToJson(sessao), vendaFast, "", -1, -1, false});
                ok[i] = r.Result.as_bool();
                msg[i] = std::string(r.Out.at(0).as_string());
            });
        for (auto& f : fios) f.join();
        EXPECT_NE(ok[0], ok[1]) << msg[0] << " / " << msg[1];
        EXPECT_NE((ok[0] ? msg[1] : msg[0]).find("Poltrona " + std::to_string(poltrona) + " já vendida"),
                  std::string::npos)
            << msg[0] << " / " << msg[1];
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '85001' AND Poltrona = '" +
                        std::to_string(poltrona) + "'"),
                  "1");
    }
    outro.Close();
}

// A child ("08") rides on an adult's seat: its seat is not checked, and after the last row
// it is linked to the adult (type 2).
TEST_F(FastViagemTest, ChildOnTheAdultsSeatIsLinked) {
    Linha adulto = NaViagem("70", 48), crianca = NaViagem("71", 48);
    crianca["TipoBilhete"] = Variant("08");
    Resposta r = Fast({adulto, crianca});
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Tipo = 2 AND Passagem_Id_Principal = " + Id("70") +
                    " AND Passagem_Id_Vinculada = " + Id("71")),
              "1");
}

// A blocked trip is sold only when the principal's own profile allows it: a session object
// naming another profile that holds the permission grants nothing.
TEST_F(FastViagemTest, BlockedTripByThePrincipalsProfile) {
    dados->Inserir("VRK.ViagemSituacao", {{"Viagem_Id", V(viagem)}, {"DataSituacao", V("2020-01-01")},
                                          {"Situacao", V("Bloqueada")}});
    const int perfilProprio = Usuario(0, "P");
    const int perfilAlheio = Usuario(0, "P");
    Permissao(perfilAlheio, "ZUVIVO", "actPermitirVenderHorarioBloqueado", 0);
    const int usuario = Usuario(perfilProprio);
    // The session's employee code must be the user's own: the demo operator's employee.
    db->ExecSQL("UPDATE VRK.Usuarios SET Pessoa_Id_Funcionario = 3001 WHERE IdUser = " + std::to_string(usuario));
    Vincular(usuario, "operador-fast");
    sessao.Usuario_Id = usuario;
    sessao.Perfil_Id = perfilAlheio;
    Resposta r = Fast({NaViagem("60", 47)});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.msg.find("bloquead"), std::string::npos) << r.msg;
    EXPECT_EQ(Id("60"), "");

    Permissao(perfilProprio, "ZUVIVO", "actPermitirVenderHorarioBloqueado", 0);
    r = Fast({NaViagem("61", 47)});
    EXPECT_TRUE(r.ok) << r.msg;
    EXPECT_NE(Id("61"), "");
}

// A call of 40 tickets of one departure writes, column by column, the rows kept in
// tests/sales/linhas: tickets, complements, components, histories, sale items, discounts
// and the seat and form guards.
TEST_F(FastTest, FortyTicketsWriteTheKeptRows) {
    TravaBanco partida("velumar_partida_2027_07_24");
    const std::string saida = "2027-07-24";
    const platform::TDateTime quando = platform::EncodeDateTime(2027, 7, 24, 20, 0, 0, 0);
    std::vector<Linha> quarenta;
    std::string in;
    linhas::Mapa mapa;
    for (int i = 0; i < 40; ++i) {
        const std::string numero = std::to_string(7001 + i);
        Linha l = LinhaBase(numero);
        l["Linha_Codigo"] = Variant("4000");
        l["Destino_Codigo"] = l["Desembarque_Codigo"] = Variant("0120");
        l["DataHoraSaida"] = l["DataHoraViagem"] = Variant(quando);
        l["Poltrona"] = Variant(int64_t(i + 1));
        l["Passageiro_Nome"] = Variant("Passageiro " + std::to_string(i + 1));
        if (i % 10 == 3) {
            l["DescontoRecurso"] = Variant(platform::Currency::FromPlainString("10"));
            l["Total"] = Variant(platform::Currency::FromPlainString("90"));
        }
        if (i % 10 == 5) l["Passageiro_Telefone"] = Variant("1130000000");
        if (i % 10 == 7) {
            l["TarifaGravar"] = l["TarifaReal"] = l["TarifaPromocional"] = l["Total"] =
                Variant(platform::Currency::FromPlainString("80"));
        }
        const std::string bilhete = std::string(10 - numero.size(), '0') + numero;
        in += (in.empty() ? "'" : ", '") + bilhete + "'";
        mapa.Marcar("B", bilhete);
        quarenta.push_back(l);
    }
    const std::string tickets = "(SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '85001' AND Bilhete IN (" + in + "))";
    const std::string descontos = "(SELECT Desconto_Id FROM DaROD.DescontoItem WHERE Empresa = '85001' AND Bilhete IN (" +
                                  in + "))";
    Limpeza.Primeiro("DELETE FROM DaROD.Desconto WHERE Id IN " + descontos);
    Limpeza.Primeiro("DELETE FROM DaROD.DescontoItem WHERE Empresa = '85001' AND Bilhete IN (" + in + ")");
    Limpeza.Primeiro("DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id IN " + tickets);
    Limpeza.push_back("DELETE FROM VRK.PoltronaGuarda WHERE Linha = '4000' AND DataSaida = '" + saida + "'");
    Limpeza.push_back("DELETE FROM VRK.FormularioGuarda WHERE Codigo = '85001' AND Bilhete IN (" + in + ")");
    velumar::test::ExecutarLimpeza(*db, "DELETE FROM VRK.PoltronaGuarda WHERE Linha = '4000' AND DataSaida = '" + saida + "'");

    const Resposta r = Fast(quarenta);
    ASSERT_TRUE(r.ok) << r.msg;

    using linhas::Tabela;
    const std::vector<Tabela> tabelas = {
        {"DaROD.MSGPA50", "Id IN " + tickets, "Bilhete", {{"Id", "P"}}, {"Venda", "Hora"}},
        {"DaROD.MSGPA50Complemento", "MSGPA50_Id IN " + tickets, "MSGPA50_Id", {{"Id", "C"}, {"MSGPA50_Id", "P"}}, {}},
        {"VRK.MSGPA50Componente", "MSGPA50_Id IN " + tickets, "MSGPA50_Id, Id", {{"Id", "K"}, {"MSGPA50_Id", "P"}}, {}},
        {"DaROD.MSGPA50PedagioIntegrado", "MSGPA50_Id IN " + tickets, "MSGPA50_Id", {{"Id", "T"}, {"MSGPA50_Id", "P"}}, {}},
        {"DaROD.MSATA63", "cCodigo = '85001' AND cBilhet IN (" + in + ")", "cBilhet, cOrdem", {{"Id", "H"}}, {"dData", "cHora"}},
        {"VRK.VendaItemBPe", "MSGPA50_Id IN " + tickets, "MSGPA50_Id",
         {{"Id", "I"}, {"Venda_Id", "V"}, {"MSGPA50_Id", "P"}}, {}},
        {"DaROD.Desconto", "Id IN " + descontos, "Id", {{"Id", "D"}}, {"DataGravacao", "HoraGravacao"}},
        {"DaROD.DescontoItem", "Empresa = '85001' AND Bilhete IN (" + in + ")", "Bilhete, Tipo",
         {{"Id", "E"}, {"Desconto_Id", "D"}}, {"DataCaixa"}},
        {"VRK.PoltronaGuarda", "Linha = '4000' AND DataSaida = '" + saida + "'", "Poltrona", {{"Id", "G"}}, {}},
        {"VRK.FormularioGuarda", "Codigo = '85001' AND Bilhete IN (" + in + ")", "Bilhete", {{"Id", "F"}}, {}},
    };
    const std::string hoje = Valor("SELECT CAST(CURRENT_DATE AS CHAR)");
    linhas::Comparar("rapida_40.txt", linhas::Linhas(*db, tabelas, mapa, hoje));
}

}  // namespace
}  // namespace vendastest
