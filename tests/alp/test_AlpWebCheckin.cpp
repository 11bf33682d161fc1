// The web check-in issue over TCP: every reservation still ahead becomes an issued ticket
// of the open sale in place (form identity, sale item, itinerary link, printer counters),
// the counterpart closes the ALP once, two terminals issue it once, a departed reservation
// fails the whole call, and the print data that follow the commit (free tickets, settlement,
// taxes, layouts) come back with 1000; a failure there says the check-in was issued.
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "AlpTeste.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/Exception.h"
#include "platform/rpc/Transfer.h"
#include "sales/uVendasGanchos.h"
#include "support/RpcClient.h"

namespace alptest {
namespace {

const char* const kFalhaImpressao = "Check-in emitido; falha nos dados de impressão: ";

std::shared_ptr<const platform::DataPacket> PacoteDe(const json::value& v) {
    if (!v.is_object() || !v.as_object().contains("packet")) return nullptr;
    const json::string& xml = v.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
}
std::string Campo(const platform::DataPacket& p, size_t linha, const char* campo) {
    const platform::Variant& v = p.Value(linha, p.FieldIndexOf(campo));
    return v.IsNull() ? std::string("<null>") : v.AsString();
}
// A number of the packet as "%g" ("<null>" when empty).
std::string Num(const platform::DataPacket& p, size_t linha, const char* campo) {
    const platform::Variant& v = p.Value(linha, p.FieldIndexOf(campo));
    if (v.IsNull()) return "<null>";
    char b[32];
    std::snprintf(b, sizeof b, "%g", v.AsFloat());
    return b;
}

struct TEmissao {
    std::string erro;
    bool ok = false;
    int64_t resultado = -1;
    std::shared_ptr<const platform::DataPacket> dados;
    json::array layout;
};

class AlpWebCheckinTest : public AlpTest {
protected:
    void SetUp() override {
        AlpTest::SetUp();
        if (HasFatalFailure()) return;
        uf = dados->Inserir("VRK.Uf", {{"Sigla", V("ZW")}, {"Nome", V("Estado de teste")}, {"ICMSSaida", Variant(12.0)}});
        const int32_t local = dados->Inserir("VRK.Localidade", {{"Nome", V("Cidade de teste")}, {"Uf_Id", V(uf)}});
        for (const char* n : {"O", "D", "E", "S"}) {
            codigo[n] = dados->Codigo(std::string("W") + n);
            estacao[n] = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(codigo[n])},
                                                               {"Nome", V(std::string("Parada ") + n)},
                                                               {"Localidade_Id", V(local)}});
        }
        pessoaEmpresa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa " + dados->Codigo("F"))}});
        empresa = std::to_string(10000 + (std::random_device{}() % 90000));
        dados->Inserir("VRK.PessoaEmpresa", {{"Id", V(pessoaEmpresa)}, {"Codigo", V(empresa)},
                                             {"Nome", V("Empresa check-in")}, {"Pessoa_Id", V(pessoaEmpresa)}});
        const std::string dela = "(SELECT Id FROM DaROD.MSGPA50 WHERE Empresa = '" + empresa + "')";
        for (const char* t : {"VRK.VendaItem", "VRK.VendaItemBPE", "VRK.VendaItemECF", "VRK.AlpPassagemEmitida",
                              "DaROD.MSGPA50Complemento"})
            Limpeza.push_back(std::string("DELETE FROM ") + t + " WHERE MSGPA50_Id IN " + dela);
        Limpeza.push_back("DELETE D FROM DaROD.Desconto D JOIN DaROD.DescontoItem I ON I.Desconto_Id = D.Id WHERE "
                          "I.Empresa IN ('" + empresa + "', '" + empresa + "')");
        Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Empresa = '" + empresa + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '" + empresa + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Empresa = '" + empresa + "'");
        funcionarioCodigo = Valor("SELECT Codigo FROM VRK.PessoaFuncionario WHERE Pessoa_Id = 3001");
        NovaVenda();
    }
    void TearDown() override {
        vendasganchos::DefinirGeradorLayoutImpressao({});
        AlpTest::TearDown();
    }

    void NovaVenda() {
        venda = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(agencia)},
                                             {"Pessoa_Id_Vendedor", V(3001)}, {"Usuarios_Id", V(3002)},
                                             {"DataRegistro", V("2026-12-01")}, {"HoraRegistro", V("10:00:00")}});
    }

    // An ALP of `tipo` with one itinerary O-D (boarding E, alighting S) of `quantidade`
    // seats and a reservation ticket per trip day in `viagens`, of fare `tarifa` and type
    // `tipoBilhete`.
    int32_t AlpComReservas(const std::string& tipo, int quantidade, const std::vector<std::string>& viagens,
                           double tarifa = 100.0, bool idoso = false, const std::string& tipoBilhete = "01") {
        const int32_t alp = Alp(tipo, 1, idoso);
        Limpeza.push_back("DELETE FROM VRK.AlpContraPartida WHERE Alp_Id = " + std::to_string(alp));
        itinerario = dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(alp)}, {"Quantidade", V(quantidade)},
                                                        {"Seccionamento_Id_Origem", V(estacao["O"])},
                                                        {"Seccionamento_Id_Destino", V(estacao["D"])},
                                                        {"Tarifa", Variant(tarifa)}});
        dados->Inserir("VRK.AlpPassagemRecurso", {{"AlpPassagem_Id", V(itinerario)},
                                                  {"Seccionamento_Id_Embarque", V(estacao["E"])},
                                                  {"Seccionamento_Id_Desembarque", V(estacao["S"])}});
        passagens.clear();
        for (const auto& viagem : viagens) {
            const std::string numero = std::to_string(8000000 + (++n) * 37 + (std::random_device{}() % 30));
            const int32_t p = dados->Inserir(
                "DaROD.MSGPA50",
                {{"Codigo", V(empresa)}, {"Empresa", V(empresa)}, {"Modelo", V("   RESERVA")}, {"Serie", V("99999")},
                 {"Bilhete", V("00" + numero)}, {"CodLin", V("4000")}, {"Linha", V("4000")}, {"Sentido", V("1")},
                 {"Saida", V(viagem)}, {"HorInic", V("08:00:00")}, {"Viagem", V(viagem)}, {"HorPart", V("08:00:00")},
                 {"Venda", V("2026-12-10")}, {"Categ", V("01")}, {"CodOrig", V(codigo["O"])},
                 {"CodDes", V(codigo["D"])}, {"CodEmb", V(codigo["E"])}, {"Desemb", V(codigo["S"])},
                 {"TipoBilh", V(tipoBilhete)}, {"SitBilh", V("N")}, {"Poltrona", V("12")}, {"Tarifa", Variant(tarifa)},
                 {"Seguro", Variant(0.0)}, {"TaxaEmb", Variant(0.0)}, {"Pedagio", Variant(0.0)},
                 {"Balsa", Variant(0.0)}, {"CodAgExt", V("0001")}, {"NomePass", V("Passageira Web")}});
            passagens.push_back(p);
            dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(p)}, {"AlpPassagem_Id", V(itinerario)}});
        }
        return alp;
    }

    // A computerised ticket form of the company numbered `numero`, held at the test's
    // agency by the demo agent (the session's employee).
    int32_t FormularioInformatizado(int numero) {
        if (!produto) {
            const int32_t m = dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V(modeloForm = dados->Codigo("I"))}});
            const int32_t s = dados->Inserir("VRK.SerieImpresso", {{"Codigo", V("1")}});
            produto = dados->Inserir("VRK.Produto", {{"Codigo", V(dados->Codigo("PI"))}, {"Descricao", V("Bilhete")},
                                                     {"Pessoa_Id_Empresa", V(pessoaEmpresa)}, {"Tipo", V("Impresso")},
                                                     {"ControlaEstoque", V(1)}, {"Numerado", V(1)},
                                                     {"Consumivel", V(0)}, {"Embalagem_Id", V(61502)}});
            dados->Inserir("VRK.ProdutoImpresso", {{"Produto_Id", V(produto)}, {"Tipo", V("Passagem")},
                                                   {"SubTipo", V("Normal")}, {"Informatizado", V(1)},
                                                   {"ModeloImpresso_Id", V(m)}, {"SerieImpresso_Id", V(s)}});
        }
        const int32_t id = dados->Inserir("VRK.ProdutoIndividual",
                                          {{"Produto_Id", V(produto)}, {"Numero", V(numero)},
                                           {"Seccionamento_Id", V(agencia)}, {"Pessoa_Id_Funcionario", V(3001)},
                                           {"Utilizado", V(0)}, {"Cancelado", V(0)}, {"Destruido", V(0)},
                                           {"EmTransito", V(0)}});
        Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE ProdutoIndividual_Id = " + std::to_string(id));
        return id;
    }

    json::value Sessao() {
        TSessao s;
        s.Usuario_Id = 3002;
        s.Seccionamento_Id = agencia;
        s.Seccionamento_Codigo = agenciaCodigo;
        s.Funcionario_Id = 3001;
        s.Funcionario_Codigo = funcionarioCodigo;
        s.Terminal_Id = 1;
        return platform::rpc::TransferToJson(s);
    }
    // The terminal's form: a printer model when `modelo` begins with "ECF".
    json::value Impresso(const std::string& modelo, int numero) {
        TImpressoPersistent f;
        f.Empresa_Codigo = empresa;
        f.Modelo_Codigo = modelo;
        f.Serie_Codigo = "1";
        f.Bilhete_Numero = numero;
        return platform::rpc::TransferToJson(f);
    }
    json::value Ecf(const std::string& serial = "", bool rede = false) {
        TKaDadosECF e;
        e.NumeroFabricacaoECF = serial;
        e.COO = "10";
        e.CCF = "20";
        e.GRG = "5";
        e.GNF = "7";
        e.CRZ = "3";
        e.PDV = 3;
        e.ModoEmRede = rede;
        return platform::rpc::TransferToJson(e);
    }
    TEmissao Emitir(velumar::test::RpcClient& cliente, int32_t alp, int32_t v, const json::value& impresso,
                    const json::value& ecf) {
        TEmissao r;
        try {
            auto resposta = cliente.Call(Classe, "EmissaoWebChekin", {alp, v, Sessao(), impresso, false, json::array{}, ecf});
            r.ok = resposta.Result.as_bool();
            r.dados = PacoteDe(resposta.Out.at(0));
            r.layout = resposta.Out.at(1).as_array();
            r.resultado = resposta.Out.at(3).to_number<int64_t>();
        } catch (const velumar::test::RpcError& e) {
            r.erro = e.Message;
        }
        return r;
    }
    TEmissao Emitir(int32_t alp, const json::value& impresso, const json::value& ecf = nullptr) {
        return Emitir(Pdv, alp, venda, impresso, ecf.is_null() ? Ecf() : ecf);
    }
    std::string Passagem(int32_t id) {
        return Valor("SELECT CONCAT_WS('/', TRIM(Modelo), Bilhete, TipoBilh, SitBilh, CodAgExt) FROM DaROD.MSGPA50 "
                     "WHERE Id = " + std::to_string(id));
    }
    int Emitidas(int32_t alp) {
        return Contar("VRK.AlpPassagemEmitida E JOIN VRK.AlpPassagem P ON P.Id = E.ALPPassagem_Id WHERE P.Alp_Id = " +
                      std::to_string(alp));
    }

    std::map<std::string, std::string> codigo;
    std::map<std::string, int32_t> estacao;
    std::string empresa, funcionarioCodigo, modeloForm;
    int32_t pessoaEmpresa = 0, venda = 0, itinerario = 0, produto = 0, uf = 0;
    std::vector<int32_t> passagens;
    int n = 0;
};

// Two reservations on the terminal's printer form from 500: numbers 500 and 501 in place,
// counters of the printer plus 1 and plus 2, the printer's last number, the itinerary
// links, the counterpart with a history line per ticket and the reservations released;
// both tickets print with 1000. Asked again, nothing is pending and the same two rows
// print, with no second counterpart.
TEST_F(AlpWebCheckinTest, PrinterFormIssuesEachReservationOnConsecutiveNumbers) {
    const std::string serial = dados->Codigo("SR");
    const int32_t ecf = dados->Inserir("VRK.ECF", {{"Seccionamento_Id", V(agencia)}});
    const int32_t item = dados->Inserir("VRK.ECFItem", {{"ECF_Id", V(ecf)}, {"Pessoa_Id", V(pessoaEmpresa)},
                                                        {"Serial", V(serial)}, {"PDV", V(3)}, {"NumeroBilhete", V(1)}});
    const int32_t alp = AlpComReservas("Agência", 2, {"2031-03-10", "2031-03-10"});
    const std::string modelo = "ECFWEB";
    for (int vez = 0; vez < 2; ++vez) {
        const TEmissao r = Emitir(alp, Impresso(modelo, 500), Ecf(serial));
        ASSERT_EQ(r.erro, "") << vez;
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.resultado, 1000);
        ASSERT_TRUE(r.dados) << vez;
        ASSERT_EQ(r.dados->RowCount(), 2u) << vez;
        EXPECT_EQ(Campo(*r.dados, 0, "Bilhete"), "0000000500");
        EXPECT_EQ(Campo(*r.dados, 1, "Bilhete"), "0000000501");
        EXPECT_TRUE(r.dados->Value(1, r.dados->FieldIndexOf("Informatizado")).AsBoolean());
        EXPECT_EQ(Campo(*r.dados, 0, "ALP_Id"), std::to_string(alp));
        EXPECT_EQ(Num(*r.dados, 0, "Acerto_Valor"), "100");
        EXPECT_EQ(Num(*r.dados, 0, "ICMSVlr"), "12");
    }
    EXPECT_EQ(Passagem(passagens[0]), modelo.substr(0, 10) + "/0000000500/03/N/" + agenciaCodigo);
    EXPECT_EQ(Passagem(passagens[1]), modelo.substr(0, 10) + "/0000000501/03/N/" + agenciaCodigo);
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT_WS(':', COO, CCF, GRG, GNF, ECFItem_Id, NumeroECF) ORDER BY COO) FROM "
                    "VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(venda)),
              "11:21:6:8:" + std::to_string(item) + ":" + serial + ",12:22:7:9:" + std::to_string(item) + ":" + serial);
    EXPECT_EQ(Valor("SELECT NumeroBilhete FROM VRK.ECFItem WHERE Id = " + std::to_string(item)), "501");
    EXPECT_EQ(Emitidas(alp), 2);
    EXPECT_EQ(Contar("VRK.AlpContraPartida WHERE Alp_Id = " + std::to_string(alp)), 1);
    EXPECT_EQ(Contar("VRK.AlpPassagemReserva WHERE AlpPassagem_Id = " + std::to_string(itinerario)), 0);
    EXPECT_EQ(Contar("DaROD.MSATA63 WHERE cCodigo = '" + empresa + "'"), 2);
}

// The issue writes nothing unless the whole ALP can be served: a reservation whose trip
// has left leaves its itinerary pending and the call fails; a network printer keeps its
// counters; an ALP already closed by a counterpart still gets its tickets, without a second
// counterpart, history lines or the release of its reservations.
TEST_F(AlpWebCheckinTest, PendingItineraryCounterpartAndNetworkPrinter) {
    const std::string modelo = "ECFWEB";
    {
        const int32_t alp = AlpComReservas("Agência", 2, {"2020-01-10", "2031-03-10"});
        const TEmissao r = Emitir(alp, Impresso(modelo, 600));
        EXPECT_EQ(r.erro, "Erro ao emitir check-in Existem itinerários pendentes nesta ALP.");
        EXPECT_EQ(Valor("SELECT TRIM(Modelo) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagens[1])),
                  "RESERVA");
        EXPECT_EQ(Emitidas(alp), 0);
        EXPECT_EQ(Contar("VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(venda)), 0);
        EXPECT_EQ(Contar("VRK.AlpContraPartida WHERE Alp_Id = " + std::to_string(alp)), 0);
    }
    {
        NovaVenda();
        const int32_t alp = AlpComReservas("Agência", 1, {"2031-03-10"});
        dados->Inserir("VRK.AlpContraPartida", {{"ALP_Id", V(alp)}, {"Informatizada", V(1)},
                                                {"Seccionamento_Id_AgenciaEmitente", V(agencia)},
                                                {"Pessoa_Id_AgenteEmitente", V(3001)}});
        const TEmissao r = Emitir(alp, Impresso(modelo, 700), Ecf("", true));
        ASSERT_EQ(r.erro, "");
        EXPECT_EQ(r.resultado, 1000);
        EXPECT_EQ(Emitidas(alp), 1);
        EXPECT_EQ(Contar("VRK.AlpContraPartida WHERE Alp_Id = " + std::to_string(alp)), 1);
        EXPECT_EQ(Contar("VRK.AlpPassagemReserva WHERE AlpPassagem_Id = " + std::to_string(itinerario)), 1);
        EXPECT_EQ(Contar("DaROD.MSATA63 WHERE cCodigo = '" + empresa + "'"), 0);
        EXPECT_EQ(Valor("SELECT IFNULL(COO, 'sem') FROM VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(venda)),
                  "sem");
        // The link stayed, so the reservation is listed again: it is not issued twice.
        NovaVenda();
        const TEmissao de_novo = Emitir(alp, Impresso(modelo, 800), Ecf("", true));
        ASSERT_EQ(de_novo.erro, "");
        EXPECT_EQ(Emitidas(alp), 1);
        EXPECT_EQ(Contar("VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(venda)), 0);
    }
}

// Two terminals issuing one ALP at once into their own sales: the ticket is issued once,
// into one sale; the other terminal gets its (empty) print data with 1000.
TEST_F(AlpWebCheckinTest, TwoTerminalsIssueOnce) {
    const int32_t alp = AlpComReservas("Agência", 1, {"2031-03-10"});
    const std::string modelo = "ECFWEB";
    const int32_t venda1 = venda;
    NovaVenda();
    const int32_t venda2 = venda;
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    TEmissao r1, r2;
    std::thread t1([&] { r1 = Emitir(Pdv, alp, venda1, Impresso(modelo, 900), Ecf()); });
    std::thread t2([&] { r2 = Emitir(outro, alp, venda2, Impresso(modelo, 950), Ecf()); });
    t1.join();
    t2.join();
    EXPECT_EQ(r1.erro, "");
    EXPECT_EQ(r2.erro, "");
    EXPECT_EQ(r1.resultado, 1000);
    EXPECT_EQ(r2.resultado, 1000);
    EXPECT_EQ(Emitidas(alp), 1);
    EXPECT_EQ(Contar("VRK.VendaItemECF WHERE Venda_Id IN (" + std::to_string(venda1) + ", " + std::to_string(venda2) +
                     ")"),
              1);
    ASSERT_TRUE(r1.dados && r2.dados);
    EXPECT_EQ(r1.dados->RowCount() + r2.dados->RowCount(), 1u);
    EXPECT_EQ(Contar("VRK.AlpContraPartida WHERE Alp_Id = " + std::to_string(alp)), 1);
}

// Without a printer or BP-e, each ticket takes the agent's next free computerised form,
// claimed: a form another terminal is using is passed over for the next one once that
// terminal commits. The layout builder receives the ticket's payment and tax texts; when it
// fails after the commit, the answer says the check-in was issued and the ticket stays.
TEST_F(AlpWebCheckinTest, AgentFormsAreClaimedAndAPrintFailureSaysIssued) {
    std::vector<std::string> pedidos;
    vendasganchos::DefinirGeradorLayoutImpressao(
        [&](const std::string&, const std::string&, const std::string&, const std::string& bilhete, int32_t,
            const std::vector<std::string>& pagamentos, const std::string& icms, const std::string& outros,
            bool) -> json::value {
            std::string p;
            for (const auto& s : pagamentos) p += s + "|";
            pedidos.push_back(bilhete + "/" + p + "/" + icms);
            return json::object{{"bilhete", bilhete}};
        });
    const int32_t f700 = FormularioInformatizado(700);
    FormularioInformatizado(701);
    const int32_t alp = AlpComReservas("Agência", 1, {"2031-03-10"});
    // Another terminal holds form 700 in an open transaction and then commits its use.
    auto outra = velumar::test::OpenTestDb();
    outra->ExecSQL("START TRANSACTION");
    outra->ExecSQL("UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Id = " + std::to_string(f700));
    std::thread confirma([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        outra->ExecSQL("COMMIT");
    });
    const TEmissao r = Emitir(alp, Impresso("NADA", 1));
    confirma.join();
    Limpeza.push_back("UPDATE VRK.ProdutoIndividual SET Utilizado = 0 WHERE Id = " + std::to_string(f700));
    ASSERT_EQ(r.erro, "");
    EXPECT_EQ(r.resultado, 1000);
    EXPECT_EQ(Passagem(passagens[0]), modeloForm + "/0000000701/03/N/" + agenciaCodigo);
    EXPECT_EQ(Valor("SELECT CAST(Utilizado AS SIGNED) FROM VRK.ProdutoIndividual WHERE Produto_Id = " +
                    std::to_string(produto) + " AND Numero = 701"),
              "1");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0], "701//12,00;12,00;");
    ASSERT_EQ(r.layout.size(), 1u);
    EXPECT_EQ(json::serialize(r.layout[0]), "{\"bilhete\":\"701\"}");
    ASSERT_TRUE(r.dados);
    EXPECT_EQ(Campo(*r.dados, 0, "TituloImpressao"), modeloForm + "-1|701");

    // The builder fails: the tickets are issued all the same, and the answer says so.
    vendasganchos::DefinirGeradorLayoutImpressao(
        [](const std::string&, const std::string&, const std::string&, const std::string&, int32_t,
           const std::vector<std::string>&, const std::string&, const std::string&, bool) -> json::value {
            throw platform::Exception("impressora fora do ar");
        });
    FormularioInformatizado(702);
    NovaVenda();
    const int32_t alp2 = AlpComReservas("Agência", 1, {"2031-03-10"});
    const TEmissao f = Emitir(alp2, Impresso("NADA", 1));
    EXPECT_EQ(f.erro, std::string(kFalhaImpressao) + "impressora fora do ar");
    EXPECT_EQ(Passagem(passagens[0]), modeloForm + "/0000000702/03/N/" + agenciaCodigo);
    EXPECT_EQ(Emitidas(alp2), 1);
    EXPECT_EQ(Contar("VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda)), 1);
}

// The print rules of a form ticket, one ALP each: a free elderly ticket prints its
// gratuity with no settlement and no tax texts; a priced web ("15") ticket gets no
// settlement and an empty payment list; a free ticket of a type without a label prints an
// empty payment text (it used to fail after the commit); a priced agency ticket of 100,00
// boarding in a state of ICMS 12 settles 100 and prints 12,00.
TEST_F(AlpWebCheckinTest, FormTicketPrintRules) {
    std::vector<std::string> pedidos;
    vendasganchos::DefinirGeradorLayoutImpressao(
        [&](const std::string&, const std::string&, const std::string&, const std::string&, int32_t,
            const std::vector<std::string>& pagamentos, const std::string& icms, const std::string& outros,
            bool) -> json::value {
            std::string p;
            for (const auto& s : pagamentos) p += s + "|";
            pedidos.push_back(p + "/" + icms + "/" + outros);
            return nullptr;
        });
    struct Caso {
        const char* tipoAlp;
        bool idoso;
        double tarifa;
        const char* tipoBilhete;  // of the reservation ("Remessa" keeps it)
        const char* pagamento;    // TipoPagamento
        const char* acerto;       // Acerto_Valor
        const char* icmsVlr;
        const char* pedido;       // payments / ICMS text / other-tax text given to the layout
    } casos[] = {
        {"Agência", true, 0.0, "01", "Bilhete de viagem do idoso", "0", "<null>", "Bilhete de viagem do idoso|//"},
        {"Internet", false, 100.0, "01", "<null>", "<null>", "12", "/12,00;12,00;/1,50;1,50;"},
        {"Remessa", false, 0.0, "04", "", "0", "<null>", "//"},
        {"Agência", false, 100.0, "01", "<null>", "100", "12", "/12,00;12,00;/1,50;1,50;"},
    };
    int numero = 800;
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.tipoAlp) + " " + c.tipoBilhete);
        pedidos.clear();
        NovaVenda();
        FormularioInformatizado(++numero);
        const int32_t alp = AlpComReservas(c.tipoAlp, 1, {"2031-03-10"}, c.tarifa, c.idoso, c.tipoBilhete);
        const TEmissao r = Emitir(alp, Impresso("NADA", 1));
        ASSERT_EQ(r.erro, "");
        ASSERT_TRUE(r.dados);
        ASSERT_EQ(r.dados->RowCount(), 1u);
        EXPECT_EQ(Campo(*r.dados, 0, "TipoPagamento"), c.pagamento);
        EXPECT_EQ(Num(*r.dados, 0, "Acerto_Valor"), c.acerto);
        EXPECT_EQ(Num(*r.dados, 0, "ICMSVlr"), c.icmsVlr);
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0], c.pedido);
    }
}

// A sale with BP-e items prints only those, whatever else it holds; a BP-e ticket boarding
// at the turnstile station keeps its turnstile number across prints, and the next ticket
// takes another.
TEST_F(AlpWebCheckinTest, BPeItemsPrintAloneWithTheirTurnstileNumber) {
    // The sales print's tests count on the lowest free numbers of the stock: ours are taken
    // under the same lock, from numbers below everyone's.
    velumar::test::TravaBanco trava("velumar_ticket_embarque_estoque");
    const int32_t lote = dados->Inserir("VRK.TicketEmbarque", {{"Seccionamento_Id_Embarque", V(estacao["E"])},
                                                               {"Confirmado", V(1)}});
    for (int numero : {-8, -9})
        db->ExecSQL("INSERT INTO VRK.TicketEmbarqueEstoque (TicketEmbarque_Id, Numero, Ticket) VALUES (" +
                    std::to_string(lote) + ", " + std::to_string(numero) + ", 'W" + std::to_string(numero) + "')");
    // Gone before the lock is: freed, they would be everyone's lowest numbers.
    struct Estoque {
        platform::Connection& db;
        int32_t lote;
        ~Estoque() { db.ExecSQL("DELETE FROM VRK.TicketEmbarqueEstoque WHERE TicketEmbarque_Id = " + std::to_string(lote)); }
    } estoque{*db, lote};
    const std::string modelo = "ECFWEB";
    const int32_t alp = AlpComReservas("Agência", 1, {"2031-03-10"});
    ASSERT_EQ(Emitir(alp, Impresso(modelo, 300)).erro, "");
    // Two BP-e tickets boarding at the turnstile station join the sale.
    std::vector<int32_t> bpe;
    for (int i = 0; i < 2; ++i) {
        const int32_t p = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V(empresa)}, {"Empresa", V(empresa)}, {"Modelo", V("       BPE")}, {"Serie", V("  001")},
             {"Bilhete", V("00000" + std::to_string(40000 + i + 10 * n))}, {"CodLin", V("4000")}, {"Sentido", V("1")},
             {"Viagem", V("2031-03-10")}, {"Venda", V("2026-12-10")}, {"CodOrig", V(codigo["O"])},
             {"CodDes", V(codigo["D"])}, {"CodEmb", V("0209")}, {"Desemb", V(codigo["S"])}, {"TipoBilh", V("01")},
             {"SitBilh", V("N")}, {"Tarifa", Variant(50.0)}, {"TaxaEmb", Variant(0.0)}});
        dados->Inserir("VRK.VendaItemBPE", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(p)}});
        bpe.push_back(p);
    }
    for (int vez = 0; vez < 2; ++vez) {
        const TEmissao r = Emitir(alp, Impresso(modelo, 300));
        ASSERT_EQ(r.erro, "");
        ASSERT_TRUE(r.dados);
        ASSERT_EQ(r.dados->RowCount(), 2u);
        EXPECT_EQ(Campo(*r.dados, 0, "Modelo"), "       BPE");
        EXPECT_EQ(Campo(*r.dados, 1, "Modelo"), "       BPE");
        const std::string a = Campo(*r.dados, 0, "Sequencial"), b = Campo(*r.dados, 1, "Sequencial");
        EXPECT_EQ(a + "/" + b, "-9/-8") << vez;
        EXPECT_EQ(Num(*r.dados, 0, "Acerto_Valor"), "50");
    }
    EXPECT_EQ(Valor("SELECT Numero FROM VRK.TicketEmbarqueEstoque WHERE Passagem_Id = " + std::to_string(bpe[0])),
              "-9");
}

}  // namespace
}  // namespace alptest

namespace alptest {
namespace {

// BP-e switched on for the test's agency only, with a company that issues BP-e at neither
// stop: each ticket takes the next voucher number of the company's counter, the item is a
// BP-e item and the print data come from the BP-e rows.
TEST_F(AlpWebCheckinTest, BPeAgencyWithoutIssuingCompanyTakesVoucherNumbers) {
    // The parameter is "S" only for agencies listed, ours alone: the list goes in first
    // and leaves last, so no other agency ever reads it on.
    const int32_t parametro = std::stoi(Valor("SELECT Id FROM VRK.Parametro WHERE Nome = 'BPeHabilitado_Seccionamento'"));
    db->ExecSQL("INSERT INTO VRK.ParametroSeccionamento (Parametro_Id, Seccionamento_Id) VALUES (" +
                std::to_string(parametro) + ", " + std::to_string(agencia) + ")");
    using Self = std::remove_reference_t<decltype(*this)>;
    struct Lista {
        Self& t;
        int32_t parametro;
        ~Lista() {
            t.Parametros2.Restaurar();
            t.db->ExecSQL("DELETE FROM VRK.ParametroSeccionamento WHERE Parametro_Id = " + std::to_string(parametro) +
                          " AND Seccionamento_Id = " + std::to_string(t.agencia));
        }
    } lista{*this, parametro};
    Parametros2.Definir("BPeHabilitado_Seccionamento", "S");
    dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V(agenciaCodigo)}, {"Empresa", V(empresa)},
                                                {"Modelo", V("VOUCHER")}, {"Serie", V("7")},
                                                {"UltimoBilhete", V(41000)}});
    const int32_t alp = AlpComReservas("Agência", 2, {"2031-03-10", "2031-03-10"});
    const TEmissao r = Emitir(alp, Impresso("ECX", 1));
    ASSERT_EQ(r.erro, "");
    EXPECT_EQ(r.resultado, 1000);
    EXPECT_EQ(Passagem(passagens[0]), "VOUCHER/0000041001/03/N/" + agenciaCodigo);
    EXPECT_EQ(Passagem(passagens[1]), "VOUCHER/0000041002/03/N/" + agenciaCodigo);
    EXPECT_EQ(Contar("VRK.VendaItemBPE WHERE Venda_Id = " + std::to_string(venda)), 2);
    EXPECT_EQ(Contar("VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda)), 0);
    ASSERT_TRUE(r.dados);
    ASSERT_EQ(r.dados->RowCount(), 2u);
    EXPECT_EQ(Campo(*r.dados, 0, "Bilhete"), "0000041001");
    EXPECT_EQ(Num(*r.dados, 0, "Acerto_Valor"), "100");
    EXPECT_TRUE(r.layout.empty());
}

}  // namespace
}  // namespace alptest

namespace alptest {
namespace {

// The session object must be the terminal's (agency, employee) and the sale of its agency,
// before anything is written.
TEST_F(AlpWebCheckinTest, SessionAndSaleMustBeTheTerminals) {
    const int32_t alp = AlpComReservas("Agência", 1, {"2031-03-10"});
    auto chamar = [&](const json::value& sessao, int32_t v) {
        try {
            Pdv.Call(Classe, "EmissaoWebChekin", {alp, v, sessao, Impresso("ECFWEB", 1), false, json::array{}, Ecf()});
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return std::string();
    };
    json::value outraAgencia = Sessao();
    outraAgencia.at("fields").as_object()["Seccionamento_Id"] = 1;
    outraAgencia.at("fields").as_object()["Seccionamento_Codigo"] = "0001";
    json::value outroAgente = Sessao();
    outroAgente.at("fields").as_object()["Funcionario_Id"] = 61501;
    const int32_t vendaDe0001 = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")},
                                                             {"Seccionamento_Id", V(1)}, {"Pessoa_Id_Vendedor", V(3001)}});
    EXPECT_NE(chamar(outraAgencia, venda), "");
    EXPECT_NE(chamar(outroAgente, venda), "");
    EXPECT_NE(chamar(Sessao(), vendaDe0001), "");
    EXPECT_EQ(Emitidas(alp), 0);
    EXPECT_EQ(Valor("SELECT TRIM(Modelo) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagens[0])), "RESERVA");
}

}  // namespace
}  // namespace alptest
