// Reservation conversion at attendance over TCP: the reservation ticket copied onto the
// form the terminal chose and issued in the open sale (ticket type, links, complement,
// discounts, seat, form claimed), once however often or by how many terminals it is
// asked, and the refusals that leave everything as it was.
#include <algorithm>
#include <latch>
#include <random>
#include <vector>
#include <string>
#include <thread>

#include "AlpTeste.h"
#include "base/uTipo_Sessao.h"
#include "platform/rpc/Server.h"
#include "platform/rpc/Transfer.h"
#include "sales/uVendasGanchos.h"

namespace alptest {
namespace {

class AlpConversaoTest : public AlpTest {
protected:
    void SetUp() override {
        AlpTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* n : {"O", "D", "E", "S"}) {
            codigo[n] = dados->Codigo(std::string("C") + n);
            estacao[n] = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(codigo[n])}, {"Nome", V(std::string("Parada ") + n)}});
        }
        empresa = std::to_string(10000 + (std::random_device{}() % 90000));
        // The form's product names its company by the person.
        pessoaEmpresa = EmpresaComIdDaPessoa(empresa, "Empresa conversão");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                          "Empresa = '" + empresa + "')");
        Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE Empresa = '" +
                          empresa + "')");
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPE WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE Empresa "
                          "= '" + empresa + "')");
        Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada IN (SELECT Id FROM DaROD.MSGPA50 "
                          "WHERE Empresa = '" + empresa + "')");
        Limpeza.push_back("DELETE D FROM DaROD.Desconto D JOIN DaROD.DescontoItem I ON I.Desconto_Id = D.Id WHERE "
                          "I.Empresa = '" + empresa + "'");
        Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Empresa = '" + empresa + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Empresa = '" + empresa + "'");
        Limpeza.push_back("DELETE FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                          "Empresa = '" + empresa + "')");
        NovaVenda();
    }
    // An open sale of the test's agency sold by the demo agent; the sale items count
    // against the ALP's seats, so each ALP served in one test gets its own.
    void NovaVenda() {
        venda = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(agencia)},
                                             {"Pessoa_Id_Vendedor", V(3001)}});
    }

    // An ALP with one itinerary O-D (E-S) of `quantidade` seats and a reservation ticket
    // per entry of `viagens` (its trip day), priced at 70,00 with a priced complement.
    int32_t AlpComReservas(const std::string& tipo, int quantidade, const std::vector<std::string>& viagens,
                           double descontoCheio = 0, Variant viagemId = Variant::Null()) {
        const int32_t alp = Alp(tipo, 1);
        itinerario = dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(alp)}, {"Quantidade", V(quantidade)},
                                                        {"Seccionamento_Id_Origem", V(estacao["O"])},
                                                        {"Seccionamento_Id_Destino", V(estacao["D"])},
                                                        {"Tarifa", Variant(70.0)}, {"Viagem_Id", viagemId}});
        dados->Inserir("VRK.AlpPassagemRecurso", {{"AlpPassagem_Id", V(itinerario)},
                                                  {"Seccionamento_Id_Embarque", V(estacao["E"])},
                                                  {"Seccionamento_Id_Desembarque", V(estacao["S"])}});
        if (descontoCheio != 0)
            dados->Inserir("VRK.AlpPassagemDesconto", {{"ALPPassagem_Id", V(itinerario)}, {"Valor", Variant(descontoCheio)},
                                                       {"Tipo", V("Efetivo")}, {"TipoTarifa", V("Cheia")}});
        reservas.clear();
        passagens.clear();
        for (const auto& viagem : viagens) {
            const std::string numero = "00" + dados->Codigo("R" + std::to_string(++n));
            const int32_t p = dados->Inserir(
                "DaROD.MSGPA50",
                {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("   RESERVA")}, {"Serie", V("99999")},
                 {"Bilhete", V(numero.substr(numero.size() > 10 ? numero.size() - 10 : 0))}, {"CodLin", V("4000")},
                 {"Linha", V("4000")}, {"Sentido", V("1")}, {"Saida", V(viagem)}, {"HorInic", V("08:00:00")},
                 {"Viagem", V(viagem)}, {"HorPart", V("08:00:00")}, {"Venda", V("2026-12-10")}, {"Categ", V("01")},
                 {"CodOrig", V(codigo["O"])}, {"CodDes", V(codigo["D"])}, {"CodEmb", V(codigo["E"])},
                 {"Desemb", V(codigo["S"])}, {"TipoBilh", V("01")}, {"SitBilh", V("N")}, {"Poltrona", V("12")},
                 {"Tarifa", Variant(70.0)}, {"Seguro", Variant(1.0)}, {"TaxaEmb", Variant(5.0)},
                 {"Pedagio", Variant(2.0)}, {"Balsa", Variant(0.0)}, {"CodAgExt", V("0001")},
                 {"NomePass", V("Passageira ALP")}});
            dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"TarifaTipo", V("Cheia")},
                                                        {"TarifaReal", Variant(70.0)}, {"ValorTotalPago", Variant(78.0)}});
            passagens.push_back(p);
            reservas.push_back(dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(p)}, {"AlpPassagem_Id", V(itinerario)}}));
            // A second-version copy is issued under the line's company: found through its link.
            const std::string copia = "(SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE "
                                      "Passagem_Id_Principal = " + std::to_string(p) + ")";
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + copia);
            Limpeza.push_back("DELETE FROM VRK.VendaItemBPE WHERE MSGPA50_Id IN " + copia);
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id IN " + copia);
            Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(p));
        }
        return alp;
    }
    // A printed ticket form of the company at the test's agency, numbered `numero`.
    void FormularioImpresso(const std::string& modelo, int numero) {
        const int32_t m = dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V(modelo)}});
        const int32_t s = dados->Inserir("VRK.SerieImpresso", {{"Codigo", V("1")}});
        const int32_t produto = dados->Inserir("VRK.Produto", {{"Codigo", V(dados->Codigo("P" + modelo))},
                                                               {"Descricao", V("Bilhete")},
                                                               {"Pessoa_Id_Empresa", V(pessoaEmpresa)},
                                                               {"Tipo", V("Impresso")}, {"ControlaEstoque", V(1)}});
        dados->Inserir("VRK.ProdutoImpresso", {{"Produto_Id", V(produto)}, {"Tipo", V("Passagem")}, {"SubTipo", V("Normal")},
                                               {"Informatizado", V(0)}, {"ModeloImpresso_Id", V(m)},
                                               {"SerieImpresso_Id", V(s)}});
        individual = dados->Inserir("VRK.ProdutoIndividual", {{"Produto_Id", V(produto)}, {"Numero", V(numero)},
                                                              {"Seccionamento_Id", V(agencia)}, {"Utilizado", V(0)}});
        Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE ProdutoIndividual_Id = " + std::to_string(individual));
    }
    json::value Impresso(const std::string& modelo, const std::string& serie, int numero, const std::string& emp = "") {
        TImpressoPersistent f;
        f.Empresa_Codigo = emp.empty() ? empresa : emp;
        f.Modelo_Codigo = modelo;
        f.Serie_Codigo = serie;
        f.Bilhete_Numero = numero;
        return platform::rpc::TransferToJson(f);
    }
    json::array Args(int32_t alp, int32_t reserva, const json::value& impresso, const std::string& agenciaCod = "") {
        return {alp, reserva, venda, agenciaCod.empty() ? agenciaCodigo : agenciaCod, "3001", "PDV-1", impresso, false};
    }
    std::string Converter(int32_t alp, int32_t reserva, const json::value& impresso, const std::string& agenciaCod = "") {
        return Erro("AlpVendaItemReserva", Args(alp, reserva, impresso, agenciaCod));
    }
    // The new ticket of a form number: "tipo/situação/poltrona/tarifa/agência/tipo do complemento".
    std::string Nova(const std::string& modelo, int numero) {
        char b[11];
        std::snprintf(b, sizeof b, "%010d", numero);
        return Valor("SELECT CONCAT_WS('/', COUNT(*), MIN(M.TipoBilh), MIN(M.SitBilh), IFNULL(MIN(M.Poltrona), '-'), "
                     "MIN(M.Tarifa), MIN(M.CodAgExt), IFNULL(MIN(C.TarifaTipo), '-')) FROM DaROD.MSGPA50 M LEFT JOIN "
                     "DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = M.Id WHERE M.Empresa = '" + empresa +
                     "' AND TRIM(M.Modelo) = '" + modelo + "' AND M.Bilhete = '" + b + "'");
    }
    std::string IdNova(int32_t reserva) {
        return Valor("SELECT MSGPA50_Id FROM VRK.AlpPassagemReserva WHERE Id = " + std::to_string(reserva));
    }
    std::string Situacao(int32_t passagem) {
        return Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagem));
    }

    std::map<std::string, std::string> codigo;
    std::map<std::string, int32_t> estacao;
    std::string empresa;
    int32_t pessoaEmpresa = 0, venda = 0, itinerario = 0, individual = 0;
    std::vector<int32_t> reservas, passagens;
    int n = 0;
};

// A printed form and a BP-e number: the copy under the form's key with the ALP's ticket
// type, the reservation substituted and pointing at it, the link, the complement copied,
// the sale item of the form's kind; the printed form is claimed, the BP-e one is not.
TEST_F(AlpConversaoTest, TheReservationBecomesATicketOfTheSale) {
    struct Caso {
        const char* tipo;
        bool impresso;
        const char* tipoBilhete;
        const char* itemTabela;
    } casos[] = {
        {"Agência", true, "03", "VRK.VendaItem"},
        {"Televenda", false, "12", "VRK.VendaItemBPE"},
        {"Remessa", false, "01", "VRK.VendaItemBPE"},
    };
    int numero = 100;
    for (const auto& c : casos) {
        NovaVenda();
        const int32_t alp = AlpComReservas(c.tipo, 1, {"2027-08-17"});
        ++numero;
        const std::string modelo = c.impresso ? dados->Codigo("M") : "BPE";
        if (c.impresso) FormularioImpresso(modelo, numero);
        EXPECT_EQ(Converter(alp, reservas[0], Impresso(modelo, "1", numero)), "") << c.tipo;
        EXPECT_EQ(Nova(modelo, numero), std::string("1/") + c.tipoBilhete + "/N/12/70.00/" + agenciaCodigo + "/Cheia")
            << c.tipo;
        const std::string nova = IdNova(reservas[0]);
        EXPECT_NE(nova, std::to_string(passagens[0])) << c.tipo;
        EXPECT_EQ(Situacao(passagens[0]), "S") << c.tipo;
        EXPECT_EQ(Contar("VRK.PassagemVinculo WHERE Tipo = 7 AND Passagem_Id_Principal = " +
                         std::to_string(passagens[0]) + " AND Passagem_Id_Vinculada = " + nova),
                  1)
            << c.tipo;
        EXPECT_EQ(Contar(std::string(c.itemTabela) + " WHERE Venda_Id = " + std::to_string(venda) +
                         " AND MSGPA50_Id = " + nova),
                  1)
            << c.tipo;
        if (c.impresso)
            EXPECT_EQ(Valor("SELECT CAST(Utilizado AS SIGNED) FROM VRK.ProdutoIndividual WHERE Id = " +
                            std::to_string(individual)),
                      "1");

        // Asked again, the reservation is no longer valid: nothing more is written.
        EXPECT_EQ(Converter(alp, 0, Impresso("BPE", "1", numero + 50)), "") << c.tipo;
        EXPECT_EQ(Nova("BPE", numero + 50), "0/-/-") << c.tipo;
    }
}

// The seat stays only until two hours after the reserved departure; an "Efetivo" full-fare
// itinerary discount is recorded on the new ticket as "ALP/TELEVENDA".
TEST_F(AlpConversaoTest, SeatAndItineraryDiscount) {
    const int32_t alp = AlpComReservas("Agência", 1, {"2020-01-10"}, 7.5);
    EXPECT_EQ(Converter(alp, reservas[0], Impresso("BPE", "1", 301)), "");
    EXPECT_EQ(Nova("BPE", 301), "1/03/N/-/70.00/" + agenciaCodigo + "/Cheia");
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', D.Nome, D.Agencia, D.UsuarioSAT, I.Tipo, I.ValorDesconto) FROM "
                    "DaROD.DescontoItem I JOIN DaROD.Desconto D ON D.Id = I.Desconto_Id WHERE I.Empresa = '" +
                    empresa + "' AND I.Bilhete = '0000000301'"),
              "ALP/TELEVENDA/" + agenciaCodigo + "/3001/Efetivo/7.50");
}

// What is refused leaves the reservation valid and the sale without items.
TEST_F(AlpConversaoTest, RefusalsWriteNothing) {
    const std::string prefixo = "Erro ao converter reserva em passagem atendimento\r\n";
    const int32_t duas = AlpComReservas("Agência", 2, {"2027-08-17", "2027-08-17"});
    const std::vector<int32_t> passagensDuas = passagens;
    EXPECT_EQ(Converter(duas, 0, Impresso("BPE", "1", 401)),
              prefixo + "A ALP tem 2 reservas válidas: informe a reserva a converter, uma por impresso.");
    EXPECT_EQ(Converter(duas, reservas[0], Impresso("BPE", "1", 401, " ")),
              "Erro ao tentar converter reserva em passagem \"Empresa em branco\"! Tente novamente!");
    EXPECT_EQ(Converter(duas, reservas[0], Impresso("BPE", "1", 401), "0001"),
              "Operação recusada: a sessão pertence a outro seccionamento.");

    const int32_t usado = AlpComReservas("Agência", 1, {"2027-08-17"});
    const std::string modelo = dados->Codigo("MU");
    FormularioImpresso(modelo, 402);
    platform::Query q(db.get());
    q.SetSQL("UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Id = " + std::to_string(individual));
    q.ExecSQL();
    EXPECT_EQ(Converter(usado, reservas[0], Impresso(modelo, "1", 402)).rfind(prefixo, 0), 0u);

    for (const int32_t p : passagensDuas) EXPECT_EQ(Situacao(p), "N");
    EXPECT_EQ(Situacao(passagens[0]), "N");
    EXPECT_EQ(Contar("DaROD.MSGPA50 WHERE Empresa = '" + empresa + "'"), 0);
    EXPECT_EQ(Contar("VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda)), 0);
}

// Two terminals converting one reservation on two BP-e numbers: one ticket, one link.
TEST_F(AlpConversaoTest, TwoTerminalsConvertOneReservationOnce) {
    const int32_t alp = AlpComReservas("Agência", 1, {"2027-08-17"});
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    // Each terminal converts into its own open sale.
    const json::array primeiro = Args(alp, reservas[0], Impresso("BPE", "1", 501));
    const int32_t vendaPrimeiro = venda;
    NovaVenda();
    const json::array segundo = Args(alp, reservas[0], Impresso("BPE", "1", 502));
    std::string e1 = "-", e2 = "-";
    std::thread t1([&] { e1 = Erro(Pdv, "AlpVendaItemReserva", primeiro); });
    std::thread t2([&] { e2 = Erro(outro, "AlpVendaItemReserva", segundo); });
    t1.join();
    t2.join();
    outro.Close();
    EXPECT_EQ(e1, "");
    EXPECT_EQ(e2, "");
    EXPECT_EQ(Contar("DaROD.MSGPA50 WHERE Empresa = '" + empresa + "'"), 1);
    EXPECT_EQ(Contar("VRK.PassagemVinculo WHERE Tipo = 7 AND Passagem_Id_Principal = " + std::to_string(passagens[0])), 1);
    EXPECT_EQ(Contar("VRK.VendaItemBPE WHERE Venda_Id IN (" + std::to_string(vendaPrimeiro) + ", " +
                     std::to_string(venda) + ")"),
              1);
}

// Requisition vouchers: one ticket per seat on the numbers after the form's, each with the
// requisition passenger of its place (none left: an empty name), all items of the sale.
TEST_F(AlpConversaoTest, RequisitionVouchersTakeThePassengersInOrder) {
    struct Caso {
        int quantidade;
        std::vector<std::string> nomes;
        int primeiro;
        std::string esperado;
    } casos[] = {
        {3, {"Ana", "Bruno", "Carla"}, 600, "0000000601:Ana:02|0000000602:Bruno:02|0000000603:Carla:02"},
        {2, {"Davi"}, 700, "0000000701:Davi:02|0000000702::02"},
    };
    for (const auto& c : casos) {
        const int32_t alp = Alp("Requisitada", 1);
        const int32_t it = Itinerario(alp, 40.0, c.quantidade);
        for (const auto& nome : c.nomes)
            dados->Inserir("VRK.AlpRequisitadaPassageiro", {{"AlpPassagem_Id", V(it)}, {"Nome", V(nome)},
                                                            {"NumDoc", V("RG-" + nome)}, {"DataNascimento", V("1950-03-04")}});
        EXPECT_EQ(Erro("GerarVoucherRequisitada", {it, venda, agenciaCodigo, "3001", "PDV-1",
                                                   Impresso("BPE", "1", c.primeiro), false}),
                  "")
            << c.primeiro;
        EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT_WS(':', M.Bilhete, IFNULL(M.NomePass, ''), M.TipoBilh) ORDER BY "
                        "M.Bilhete SEPARATOR '|') FROM DaROD.MSGPA50 M JOIN VRK.VendaItemBPE I ON I.MSGPA50_Id = M.Id "
                        "AND I.Venda_Id = " + std::to_string(venda) + " WHERE M.Empresa = '" + empresa +
                        "' AND M.Bilhete BETWEEN '" + std::string(7, '0') + std::to_string(c.primeiro) + "' AND '" +
                        std::string(7, '0') + std::to_string(c.primeiro + 9) + "'"),
                  c.esperado);
        EXPECT_EQ(Contar("DaROD.MSGPA50Complemento C JOIN DaROD.MSGPA50 M ON M.Id = C.MSGPA50_Id WHERE M.Empresa = '" +
                         empresa + "' AND C.TarifaTipo = 'Líquida' AND M.Bilhete LIKE '0000000" +
                         std::to_string(c.primeiro / 100) + "%'"),
                  c.quantidade);
    }

    // A paper form the agent does not hold: refused, nothing written.
    const int32_t alp = Alp("Requisitada", 1);
    const int32_t it = Itinerario(alp, 40.0, 1);
    EXPECT_EQ(Erro("GerarVoucherRequisitada", {it, venda, agenciaCodigo, "3001", "PDV-1",
                                               Impresso(dados->Codigo("MV"), "1", 800), false}),
              "Erro ao emitir voucher no atendimento\r\nRemessa de passagem não encontrada para o agente");
    EXPECT_EQ(Contar("DaROD.MSGPA50 WHERE Empresa = '" + empresa + "' AND Bilhete = '0000000801'"), 0);
    // Another agency's code is refused before anything is read.
    EXPECT_EQ(Erro("GerarVoucherRequisitada", {it, venda, "0001", "3001", "PDV-1", Impresso("BPE", "1", 800), false}),
              "Operação recusada: a sessão pertence a outro seccionamento.");
}

// The seats of a requisition itinerary are issued once: a second call, in the same sale or
// another, or on an itinerary with a seat already issued, is refused with nothing written;
// its first issue still ties each voucher to the itinerary, where the sale's confirmation
// finds it; cancelled vouchers free their seats.
TEST_F(AlpConversaoTest, RequisitionItineraryIsIssuedOnce) {
    const std::string prefixo = "Erro ao emitir voucher no atendimento\r\n";
    const int32_t alp = Alp("Requisitada", 1);
    const int32_t it = Itinerario(alp, 40.0, 3);
    for (const char* nome : {"Ana", "Bruno", "Carla"})
        dados->Inserir("VRK.AlpRequisitadaPassageiro", {{"AlpPassagem_Id", V(it)}, {"Nome", V(nome)}});
    auto emitir = [&](int32_t itinerario, int32_t naVenda, int numero) {
        return Erro("GerarVoucherRequisitada",
                    {itinerario, naVenda, agenciaCodigo, "3001", "PDV-1", Impresso("BPE", "1", numero), false});
    };
    // Tickets written on the numbers after `numero` and links of the itinerary.
    auto bilhetes = [&](int numero) {
        return Contar("DaROD.MSGPA50 WHERE Empresa = '" + empresa + "' AND Bilhete BETWEEN '" +
                      std::string(7, '0') + std::to_string(numero + 1) + "' AND '" + std::string(7, '0') +
                      std::to_string(numero + 9) + "'");
    };
    auto ligadas = [&](int32_t itinerario) {
        return Contar("VRK.AlpPassagemEmitida E JOIN DaROD.MSGPA50 M ON M.Id = E.MSGPA50_Id WHERE M.SitBilh = 'N' "
                      "AND E.ALPPassagem_Id = " + std::to_string(itinerario));
    };
    const int32_t primeiraVenda = venda;
    ASSERT_EQ(emitir(it, venda, 900), "");
    EXPECT_EQ(bilhetes(900), 3);
    EXPECT_EQ(ligadas(it), 3);
    EXPECT_EQ(Contar("VRK.VendaItemBPE WHERE Venda_Id = " + std::to_string(venda)), 3);

    // The sale's confirmation ties each voucher to the itinerary it was issued for, although
    // the itinerary has no seat left pending.
    {
        auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
        platform::rpc::CallScope escopo(s.get(), nullptr);
        auto buscar = vendasganchos::BuscarPassagemAtend();
        ASSERT_TRUE(bool(buscar));
        const auto r = buscar(alp, empresa, "BPE", "1", "0000000902", db.get());
        EXPECT_EQ(r.AlpPassagem_Id, it);
        EXPECT_EQ(r.Situacao, "N");
    }

    // An itinerary of two seats, one served by a ticket tied to it before.
    const int32_t parcial = Itinerario(alp, 40.0, 2);
    const int32_t servida = dados->Inserir(
        "DaROD.MSGPA50", {{"Codigo", V(empresa)}, {"Empresa", V(empresa)}, {"Modelo", V("       BPE")},
                          {"Serie", V("    1")}, {"Bilhete", V("0000000899")}, {"TipoBilh", V("02")}, {"SitBilh", V("N")}});
    dados->Inserir("VRK.AlpPassagemEmitida", {{"ALPPassagem_Id", V(parcial)}, {"MSGPA50_Id", V(servida)}});

    NovaVenda();
    const int32_t outraVenda = venda;
    struct Caso {
        const char* nome;
        int32_t itinerario, venda;
        int numero;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"again in the same sale", it, primeiraVenda, 910, "As passagens deste itinerário da ALP já foram emitidas: 3 de 3."},
        {"again in another sale", it, outraVenda, 920, "As passagens deste itinerário da ALP já foram emitidas: 3 de 3."},
        {"a seat already issued", parcial, outraVenda, 930, "As passagens deste itinerário da ALP já foram emitidas: 1 de 2."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(emitir(c.itinerario, c.venda, c.numero), prefixo + c.erro);
        EXPECT_EQ(bilhetes(c.numero), 0);
    }
    EXPECT_EQ(ligadas(it), 3);
    EXPECT_EQ(ligadas(parcial), 1);
    EXPECT_EQ(Contar("VRK.VendaItemBPE WHERE Venda_Id = " + std::to_string(primeiraVenda)), 3);
    EXPECT_EQ(Contar("VRK.VendaItemBPE WHERE Venda_Id = " + std::to_string(outraVenda)), 0);

    // Cancelled vouchers give their seats back: the itinerary is issued again.
    platform::Query q(db.get());
    q.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Empresa = '" + empresa +
             "' AND Bilhete BETWEEN '0000000901' AND '0000000903'");
    q.ExecSQL();
    EXPECT_EQ(emitir(it, outraVenda, 940), "");
    EXPECT_EQ(bilhetes(940), 3);
    EXPECT_EQ(ligadas(it), 3);
}

// Two terminals issuing one itinerary's vouchers at the same moment, each into its own
// sale: one issues its three seats, the other is refused.
TEST_F(AlpConversaoTest, TwoTerminalsIssueAnItinerarysVouchersOnce) {
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const int32_t alp = Alp("Requisitada", 1);
        const int32_t it = Itinerario(alp, 40.0, 3);
        const int base = 1000 + 100 * rodada;
        const json::array primeiro{it, venda, agenciaCodigo, "3001", "PDV-1", Impresso("BPE", "1", base), false};
        NovaVenda();
        const json::array segundo{it, venda, agenciaCodigo, "3001", "PDV-1", Impresso("BPE", "1", base + 50), false};
        NovaVenda();
        std::string erros[2];
        std::latch largada(2);
        std::thread t1([&] {
            largada.arrive_and_wait();
            erros[0] = Erro(Pdv, "GerarVoucherRequisitada", primeiro);
        });
        std::thread t2([&] {
            largada.arrive_and_wait();
            erros[1] = Erro(outro, "GerarVoucherRequisitada", segundo);
        });
        t1.join();
        t2.join();
        std::vector<std::string> vistos{erros[0], erros[1]};
        std::sort(vistos.begin(), vistos.end());
        EXPECT_EQ(vistos, (std::vector<std::string>{"", "Erro ao emitir voucher no atendimento\r\nAs passagens deste "
                                                        "itinerário da ALP já foram emitidas: 3 de 3."}));
        EXPECT_EQ(Contar("VRK.AlpPassagemEmitida WHERE ALPPassagem_Id = " + std::to_string(it)), 3);
        EXPECT_EQ(Contar("DaROD.MSGPA50 WHERE Empresa = '" + empresa + "' AND Bilhete BETWEEN '" + std::string(6, '0') +
                         std::to_string(base + 1) + "' AND '" + std::string(6, '0') + std::to_string(base + 99) + "'"),
                  3);
    }
    outro.Close();
}

// An unpriced reservation is priced at attendance; for an elderly passenger fare and
// discounts are halved and the extras are not charged (type "11").
TEST_F(AlpConversaoTest, UnpricedReservationIsPricedHalfForTheElderly) {
    auto converter = [&](bool idoso, int numero) {
        NovaVenda();
        const int32_t alp = Alp("Agência", 1, idoso);
        const int32_t it = dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(alp)}, {"Quantidade", V(1)},
                                                              {"Seccionamento_Id_Origem", V(1)},
                                                              {"Seccionamento_Id_Destino", V(2203)},
                                                              {"Viagem_Id", V(4001)}, {"Tarifa", Variant(0.0)}});
        const std::string bilhete = "00" + dados->Codigo("U" + std::to_string(numero));
        const int32_t p = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("   RESERVA")}, {"Serie", V("99999")},
             {"Bilhete", V(bilhete.substr(bilhete.size() > 10 ? bilhete.size() - 10 : 0))}, {"CodLin", V("4000")},
             {"Linha", V("4000")}, {"Sentido", V("1")}, {"Saida", V("2027-06-15")}, {"HorInic", V("08:00:00")},
             {"Viagem", V("2027-06-15")}, {"HorPart", V("08:00:00")}, {"Venda", V("2027-06-01")}, {"Categ", V("01")},
             {"CodOrig", V("0001")}, {"CodDes", V("0120")}, {"CodEmb", V("0001")}, {"Desemb", V("0120")},
             {"TipoBilh", V("01")}, {"SitBilh", V("N")}, {"Tarifa", Variant(0.0)}, {"Seguro", Variant(0.0)},
             {"TaxaEmb", Variant(0.0)}, {"Pedagio", Variant(0.0)}, {"Balsa", Variant(0.0)}, {"CodAgExt", V("0001")}});
        const int32_t r = dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(p)}, {"AlpPassagem_Id", V(it)}});
        const std::string copia = "(SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " +
                                  std::to_string(p) + ")";
        Limpeza.push_back("DELETE D FROM DaROD.Desconto D JOIN DaROD.DescontoItem I ON I.Desconto_Id = D.Id WHERE "
                          "I.Empresa = '" + empresa + "'");
        Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Empresa = '" + empresa + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + copia);
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPE WHERE MSGPA50_Id IN " + copia);
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id IN " + copia);
        Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(p));
        EXPECT_EQ(Converter(alp, r, Impresso("BPE", "1", numero)), "") << idoso;
        return Valor("SELECT CONCAT_WS('/', TipoBilh, Tarifa, Seguro + TaxaEmb + Pedagio + Balsa) FROM DaROD.MSGPA50 "
                     "WHERE Id = " + IdNova(r));
    };
    const std::string inteira = converter(false, 1101), idosa = converter(true, 1102);
    const double tarifa = std::stod(inteira.substr(3)), meia = std::stod(idosa.substr(3));
    EXPECT_EQ(inteira.substr(0, 3), "03/");
    EXPECT_GT(tarifa, 0);
    EXPECT_NEAR(meia, tarifa / 2, 0.011) << inteira << " " << idosa;
    EXPECT_EQ(idosa.substr(0, 3), "11/");
    EXPECT_EQ(idosa.substr(idosa.rfind('/')), "/0.00");
}

// The second version issues under the company of the trip's line (BP-e number after the
// line company's key), never writes the voucher type, gives a contract ALP's voucher the
// contract's company code, and names a reservation whose itinerary has no trip instead of
// skipping it.
TEST_F(AlpConversaoTest, SecondVersionIssuesUnderTheLineCompany) {
    const int numero = 9000000 + int(std::random_device{}() % 900000);
    const int32_t alp = AlpComReservas("Televenda", 1, {"2027-08-17"}, 0, V(4001));
    json::array args = Args(alp, reservas[0], Impresso("BPE", "1", numero));
    args[7] = true;  // a voucher terminal: the second version still writes no voucher type
    EXPECT_EQ(Erro("AlpVendaItemReserva_V2", args), "");
    const std::string nova = IdNova(reservas[0]);
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', Empresa, Codigo, TipoBilh, IFNULL(Tipo, '-'), Tarifa, CodAgExt) FROM "
                    "DaROD.MSGPA50 WHERE Id = " + nova),
              "00001/00001/12/-/70.00/" + agenciaCodigo);
    EXPECT_EQ(Situacao(passagens[0]), "S");
    EXPECT_EQ(Contar("VRK.VendaItemBPE WHERE Venda_Id = " + std::to_string(venda) + " AND MSGPA50_Id = " + nova), 1);
    EXPECT_EQ(Valor("SELECT TarifaTipo FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + nova), "Cheia");

    // A voucher form of a contract ALP: the ticket's company code is the contract's.
    NovaVenda();
    const int32_t contratada = AlpComReservas("Requisitada", 1, {"2027-08-17"}, 0, V(4001));
    const int32_t contrato = dados->Inserir("VRK.Contrato", {{"Pessoa_Id_Cliente", V(64001)}, {"TipoContrato", V("Requisição")},
                                                             {"StatusContrato", V("Ativo")},
                                                             {"Pessoa_Id_Empresa", V(pessoaEmpresa)}});
    const int32_t requisicao = dados->Inserir("VRK.Requisicao", {{"Contrato_Id", V(contrato)}});
    platform::Query q(db.get());
    q.SetSQL("UPDATE VRK.Alp SET Requisicao_Id = " + std::to_string(requisicao) + " WHERE Id = " +
             std::to_string(contratada));
    q.ExecSQL();
    EXPECT_EQ(Erro("AlpVendaItemReserva_V2", Args(contratada, reservas[0], Impresso("VOUCHER", "1", numero + 1))), "");
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', Empresa, Codigo, TipoBilh) FROM DaROD.MSGPA50 WHERE Id = " +
                    IdNova(reservas[0])),
              "00001/" + empresa + "/02");

    NovaVenda();
    const int32_t outra = AlpComReservas("Televenda", 1, {"2027-08-17"});
    EXPECT_EQ(Erro("AlpVendaItemReserva_V2", Args(outra, reservas[0], Impresso("BPE", "1", numero + 2))),
              "Erro ao converter reserva em passagem atendimento\r\nA reserva " + std::to_string(reservas[0]) +
                  " da ALP não tem viagem, linha ou empresa da linha.");
    EXPECT_EQ(Situacao(passagens[0]), "N");
}

}  // namespace
}  // namespace alptest
