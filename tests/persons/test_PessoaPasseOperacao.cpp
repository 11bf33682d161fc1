// Tickets issued under a free pass, over TCP against the private database, on the 20:00
// outbound of demo line 4000 on 2027-07-24 (0001 to 0120) with a trip row of that day (a
// day no other test program uses, so no one else finds that row or loses its own to it):
// the pass ticket a row becomes by kind, the reservation it takes over, the rows that meet
// an existing ticket, a failing row taking the whole call with it, and two agents issuing
// one seat at once.
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PessoaTeste.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"

namespace {

using namespace pessoatest;
using platform::FieldType;
using platform::Variant;

// The pass and the sale of the fixture's own, numbered by the database.
constexpr int kDoTeste = -1;

// One packet row: the form number, its kind and the seat; the trip is the demo departure.
struct Linha {
    std::string numero;
    std::string tipo = "Normal";
    int poltrona = 0;
    std::string empresa = "85003";
    std::string modelo = "PL85003";
};

json::value Pacote(const std::vector<Linha>& linhas) {
    std::vector<platform::PacketField> campos;
    auto campo = [&](const char* n, FieldType t) {
        platform::PacketField f;
        f.Name = n;
        f.Type = t;
        f.Size = t == FieldType::String ? 60 : 0;
        campos.push_back(f);
    };
    for (const char* n : {"Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero",
                          "Bilhete_TipoDescricao", "Empresa_Codigo", "Linha_Codigo", "Sentido", "Categoria_Codigo",
                          "Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo",
                          "Passageiro_Nome", "Passageiro_NumDoc", "Passageiro_OrgExpDoc", "Passageiro_Telefone"})
        campo(n, FieldType::String);
    campo("DataHoraSaida", FieldType::DateTime);
    campo("DataHoraViagem", FieldType::DateTime);
    campo("Poltrona", FieldType::Integer);
    campo("Semaforo_Id", FieldType::Integer);
    auto p = std::make_shared<platform::DataPacket>(std::move(campos));
    const auto saida = platform::EncodeDateTime(2027, 7, 24, 20, 0, 0, 0);
    for (const Linha& l : linhas)
        p->AppendRow({Variant(l.empresa), Variant(l.modelo), Variant("1"), Variant(l.numero), Variant(l.tipo),
                      Variant("00001"), Variant("4000"), Variant("Ida"), Variant("01"), Variant("0001"),
                      Variant("0120"), Variant("0001"), Variant("0120"), Variant("Beneficiário do passe"),
                      Variant("RG-85003"), Variant("SSP"), Variant("1130000000"), Variant(saida), Variant(saida),
                      Variant(int64_t(l.poltrona)), Variant(int64_t(0))});
    return platform::rpc::PacketToJson(p);
}

class PasseOperacaoTest : public PessoaTest {
protected:
    std::unique_ptr<velumar::test::TravaNomeada> trava;
    void SetUp() override {
        // This fixture's tests insert the same trip and sell the same seats: they take turns.
        trava = std::make_unique<velumar::test::TravaNomeada>("velumar_partida_2027_07_24");
        PessoaTest::SetUp();
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = 1;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_CodigoSAT = "0007";
        sessao.Funcionario_NomeUsual = "Operador";
        const int64_t pessoa = Inserir("INSERT INTO VRK.Pessoa (Nome) VALUES ('Empresa dos passes')");
        Limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(pessoa));
        Limpeza.push_back("DELETE FROM VRK.PessoaEmpresa WHERE Codigo = '85003'");
        Inserir("INSERT INTO VRK.PessoaEmpresa (Codigo, Pessoa_Id) VALUES ('85003', " + std::to_string(pessoa) + ")");
        const int64_t modelo = Inserir("INSERT INTO VRK.ModeloImpresso (Codigo) VALUES ('PL85003')");
        const int64_t serie = Inserir("INSERT INTO VRK.SerieImpresso (Codigo) VALUES ('1')");
        const int64_t produto = Inserir("INSERT INTO VRK.Produto (Codigo, Pessoa_Id_Empresa) VALUES ('PL85003', " +
                                        std::to_string(pessoa) + ")");
        Inserir("INSERT INTO VRK.ProdutoImpresso (Produto_Id, ModeloImpresso_Id, SerieImpresso_Id) VALUES (" +
                std::to_string(produto) + ", " + std::to_string(modelo) + ", " + std::to_string(serie) + ")");
        Limpeza.push_back("DELETE FROM VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(produto));
        Limpeza.push_back("DELETE FROM VRK.ProdutoImpresso WHERE Produto_Id = " + std::to_string(produto));
        Limpeza.push_back("DELETE FROM VRK.Produto WHERE Id = " + std::to_string(produto));
        Limpeza.push_back("DELETE FROM VRK.SerieImpresso WHERE Id = " + std::to_string(serie));
        Limpeza.push_back("DELETE FROM VRK.ModeloImpresso WHERE Id = " + std::to_string(modelo));
        for (int n = 1; n <= 20; ++n)
            Inserir("INSERT INTO VRK.ProdutoIndividual (Produto_Id, Numero, Seccionamento_Id) VALUES (" +
                    std::to_string(produto) + ", " + std::to_string(n) + ", 1)");
        produto_ = produto;
        // The demo departure's trip, so that reservations of its seats are found.
        const int64_t viagem = Inserir("INSERT INTO VRK.Viagem (Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id) "
                                       "VALUES (4003, '2027-07-24', '20:00:00', 3101)");
        Limpeza.push_back("DELETE FROM VRK.ViagemItem WHERE Viagem_Id = " + std::to_string(viagem));
        Limpeza.push_back("DELETE FROM VRK.Viagem WHERE Id = " + std::to_string(viagem));
        for (int rota : {4001, 4002, 4003, 4004})
            Inserir("INSERT INTO VRK.ViagemItem (Viagem_Id, ComplementoRota_Id, TempoTotal) VALUES (" +
                    std::to_string(viagem) + ", " + std::to_string(rota) + ", 0)");
        // The operator's open sale and a pass of the demo institution (61001) the rows record
        // into: their ids name rows, as the database holds them.
        venda_ = int(Inserir("INSERT INTO VRK.Venda (Seccionamento_Id, Confirmada, Tipo) VALUES (1, 0, 'Venda')"));
        Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(venda_));
        const int64_t beneficiario = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Passe 85003', 'Fisica')");
        Limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(beneficiario));
        passe_ = int(Inserir("INSERT INTO VRK.PessoaPasse (Numero, Tipo, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao) "
                             "VALUES ('P85003', 'Idoso', " + std::to_string(beneficiario) + ", 61001)"));
        Limpeza.push_back("DELETE FROM VRK.PessoaPasse WHERE Id = " + std::to_string(passe_));
        Limpeza.push_back("DELETE FROM VRK.VendaItemReserva WHERE Venda_Id = " + std::to_string(venda_));
        Limpeza.push_back("DELETE FROM VRK.PessoaPassePassagem WHERE PessoaPasse_Id = " + std::to_string(passe_));
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo IN ('85003', '85004')");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo IN ('85003', '85004')");
    }
    void TearDown() override {
        PessoaTest::TearDown();
        trava.reset();
    }

    int64_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int64_t(db->LastInsertId());
    }
    // A ticket of the operator's agency already on the form <numero> (seat "" for none); a
    // reservation ("04") of the demo departure when Codigo is 85004.
    int64_t Passagem(const std::string& codigo, const std::string& numero, const std::string& poltrona,
                     const std::string& tipo = "01", const std::string& sit = "N",
                     const std::string& validade = "2027-07-24", const std::string& agencia = "0001") {
        return Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, "
                       "HorInic, Viagem, HorPart, CodEmb, Desemb, Poltrona, TipoBilh, SitBilh, Tarifa, CodAgExt) VALUES ('" +
                       codigo + "', '" + codigo + "', '   PL85003', '    1', '" +
                       std::string(10 - numero.size(), '0') + numero +
                       "', '4000', '1', '2027-07-24', '20:00:00', '" + validade + "', '20:00:00', '0001', '0120', " +
                       (poltrona.empty() ? std::string("NULL") : "'" + poltrona + "'") + ", '" + tipo + "', '" + sit +
                       "', 50, '" + agencia + "')");
    }
    std::string Chamar(const std::vector<Linha>& linhas, bool utilizado = false, const TSessao* s = nullptr,
                       velumar::test::RpcClient* cliente = nullptr, int passe = kDoTeste, int venda = kDoTeste) {
        if (passe == kDoTeste) passe = passe_;
        if (venda == kDoTeste) venda = venda_;
        TImpressoPersistent impresso;
        impresso.Utilizado = utilizado;
        return Erro(cliente ? *cliente : Pdv, "ConfirmarOperacaoPessoaPasse",
                    {passe, venda, Pacote(linhas), platform::rpc::TransferToJson(impresso),
                     platform::rpc::TransferToJson(s ? *s : sessao), venda != 0});
    }
    std::string Id(const std::string& numero) {
        return Valor("SELECT IFNULL(MAX(Id), '') FROM DaROD.MSGPA50 WHERE Codigo = '85003' AND Bilhete = '" +
                     std::string(10 - numero.size(), '0') + numero + "'");
    }
    int Vinculos() { return Contar("SELECT Id FROM VRK.PessoaPassePassagem WHERE PessoaPasse_Id = " + std::to_string(passe_)); }

    TSessao sessao;
    int64_t produto_ = 0;
    int passe_ = 0, venda_ = 0;
};

// Each row becomes a zero-fare pass ticket of its kind on the seat, linked to the pass and
// the sale; a "Deficiente" form is used up; the valid reservation of the seat is taken over.
TEST_F(PasseOperacaoTest, RowsBecomePassTicketsByKind) {
    const int64_t reserva = Passagem("85004", "1", "21", "04");
    ASSERT_EQ(Chamar({{"1", "normal", 21}, {"2", "Deficiente", 22}}), "");
    struct Caso {
        const char* numero;
        const char* tipoBilh;
        const char* poltrona;
        const char* utilizado;
    } casos[] = {{"1", "05", "21", "0"}, {"2", "06", "22", "1"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        const std::string id = Id(c.numero);
        ASSERT_NE(id, "");
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', TipoBilh, Poltrona, CAST(Tarifa AS DECIMAL(12,2)), SitBilh, Modelo, "
                        "Empresa, Sentido, Class, CodAgExt, Operador) FROM DaROD.MSGPA50 WHERE Id = " + id),
                  std::string(c.tipoBilh) + "|" + c.poltrona + "|0.00|N|   PL85003|00001|1|02|0001|0007");
        EXPECT_EQ(Valor("SELECT CAST(Utilizado AS SIGNED) FROM VRK.ProdutoIndividual WHERE Produto_Id = " +
                        std::to_string(produto_) + " AND Numero = " + c.numero),
                  c.utilizado);
        EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPassePassagem WHERE PessoaPasse_Id = " + std::to_string(passe_) + " AND MSGPA50_Id = " + id),
                  1);
        EXPECT_EQ(Contar("SELECT Id FROM VRK.VendaItemReserva WHERE Venda_Id = " + std::to_string(venda_) + " AND MSGPA50_Id = " + id), 1);
        EXPECT_EQ(Contar("SELECT Id FROM DaROD.MSATA63 WHERE cCodigo = '85003' AND cBilhet = '000000000" +
                         std::string(c.numero) + "' AND mOp LIKE '%Confirmação de passe%'"),
                  1);
    }
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)), "S");
    EXPECT_EQ(Contar("SELECT Id FROM DaROD.MSATA63 WHERE cCodigo = '85004' AND mOp LIKE '%Substituição de reserva%'"),
              1);
}

// A form that already has a ticket: rewritten in place while the client's form record is
// not used; with a used form, refused when the ticket has a seat, else only linked (the
// sale item and the pass link name that ticket). The ticket is found by its form's key:
// another agency's ticket on it is neither rewritten nor taken into the operator's sale.
TEST_F(PasseOperacaoTest, FormWithATicket) {
    struct Caso {
        const char* numero;
        const char* poltronaAntes;
        bool utilizado;
        const char* erro;    // "Operação recusada:": any refusal of that kind
        const char* depois;  // seat and kind of the stored row after the call
        const char* agencia = "0001";
    } casos[] = {
        {"3", "", false, "", "23/1"},
        {"4", "05", true, "A passagem \"4\" não pode ser confirmada porque já está marcada.", "05/-"},
        {"5", "", true, "", "-/-"},
        {"11", "", false, "Operação recusada:", "-/-", "0120"},
        {"12", "", true, "Operação recusada:", "-/-", "0120"},
    };
    int seat = 23;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        const std::string antes =
            std::to_string(Passagem("85003", c.numero, c.poltronaAntes, "01", "N", "2027-07-24", c.agencia));
        const std::string erro = Chamar({{c.numero, "Normal", seat++}}, c.utilizado);
        if (std::string(c.erro) == "Operação recusada:")
            EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
        else
            EXPECT_EQ(erro, c.erro);
        EXPECT_EQ(Id(c.numero), antes);
        EXPECT_EQ(Valor("SELECT CONCAT(IFNULL(Poltrona, '-'), '/', IFNULL(Tipo, '-')) FROM DaROD.MSGPA50 WHERE Id = " +
                        antes),
                  c.depois);
        const int ligado = *c.erro ? 0 : 1;
        EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPassePassagem WHERE MSGPA50_Id = " + antes), ligado);
        EXPECT_EQ(Contar("SELECT Id FROM VRK.VendaItemReserva WHERE MSGPA50_Id = " + antes), ligado);
    }
}

// A failing row takes the rows before it with it; the failure's own text reaches the caller.
TEST_F(PasseOperacaoTest, AFailingRowLeavesNothing) {
    Passagem("85003", "7", "", "01", "C");
    Passagem("85003", "8", "");
    const int64_t vencida = Passagem("85004", "9", "33", "04", "N", "2020-01-01");
    TSessao semAgente = sessao;
    semAgente.Funcionario_CodigoSAT.clear();
    struct Caso {
        const char* nome;
        std::vector<Linha> linhas;
        bool utilizado;
        const TSessao* sessao;
        std::string erro;
    } casos[] = {
        {"cancelada", {{"6", "Normal", 31}, {"7", "Normal", 32}}, false, &sessao, "Passagem cancelada ou devolvida."},
        // The missing agent stops only the row whose ticket is written: the first one, an
        // existing used form without a seat, passes.
        {"sem agente", {{"8", "Normal", 0}, {"6", "Normal", 31}}, true, &semAgente,
         "O passe \"" + std::to_string(passe_) + "\" não pode ser confirmado porque o agente emitente não foi "
         "informado."},
        // A reservation whose validity is over is not taken over: the seat stays taken.
        {"reserva vencida", {{"6", "Normal", 31}, {"10", "Normal", 33}}, false, &sessao,
         "Poltrona 33 já vendida ou reservada neste trecho."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Chamar(c.linhas, c.utilizado, c.sessao), c.erro);
        EXPECT_EQ(Id("6"), "");
        EXPECT_EQ(Id("10"), "");
        EXPECT_EQ(Vinculos(), 0);
        EXPECT_EQ(Contar("SELECT Id FROM VRK.VendaItemReserva WHERE Venda_Id = " + std::to_string(venda_)), 0);
    }
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(vencida)), "N");

    // An empty packet writes nothing and raises nothing; another operator's session is refused.
    EXPECT_EQ(Chamar({}), "");
    TSessao alheia = sessao;
    alheia.Usuario_Id = 3001;
    EXPECT_NE(Chamar({{"6", "Normal", 31}}, false, &alheia), "");
    EXPECT_EQ(Id("6"), "");
    EXPECT_EQ(Vinculos(), 0);
}

// Two agents issuing one seat at once: one ticket, and the other agent reads why.
TEST_F(PasseOperacaoTest, TwoAgentsOneSeat) {
    velumar::test::RpcClient outro;
    Conectar(outro);
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const int poltrona = 40 + rodada;
        std::vector<std::string> erros(2);
        std::vector<std::thread> fios;
        velumar::test::RpcClient* clientes[] = {&Pdv, &outro};
        for (int i = 0; i < 2; ++i)
            fios.emplace_back([&, i] {
                erros[i] = Chamar({{std::to_string(11 + 2 * rodada + i), "Normal", poltrona}}, false, nullptr,
                                  clientes[i]);
            });
        for (auto& f : fios) f.join();
        EXPECT_EQ((erros[0].empty() ? 1 : 0) + (erros[1].empty() ? 1 : 0), 1) << erros[0] << " / " << erros[1];
        const std::string recusa = erros[0].empty() ? erros[1] : erros[0];
        EXPECT_EQ(recusa, "Poltrona " + std::to_string(poltrona) + " já vendida ou reservada neste trecho.");
        EXPECT_EQ(Contar("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '85003' AND Poltrona = '" +
                         std::to_string(poltrona) + "'"),
                  1);
    }
    outro.Close();
}

// The call docs/operations.md shows, on the seeded pass that requires a companion and a
// demo paper form: a disabled passenger's ticket on seat 9 and the form used up.
TEST_F(PasseOperacaoTest, DocumentedCallOnDemoData) {
    const std::string usado = Valor("SELECT CAST(Utilizado AS SIGNED) FROM VRK.ProdutoIndividual "
                                    "WHERE Produto_Id = 8001 AND Numero = 1097");
    Limpeza.push_back("UPDATE VRK.ProdutoIndividual SET Utilizado = " + usado +
                      " WHERE Produto_Id = 8001 AND Numero = 1097");
    Limpeza.push_back("DELETE FROM VRK.PessoaPassePassagem WHERE PessoaPasse_Id = 85010");
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '0000001097'");
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '00001' AND Bilhete = '0000001097'");
    Linha l{"1097", "Deficiente", 9};
    l.empresa = "00001";
    l.modelo = "BPR";
    ASSERT_EQ(Chamar({l}, false, nullptr, nullptr, 85010, 0), "");
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', TipoBilh, Poltrona, Modelo) FROM DaROD.MSGPA50 WHERE Codigo = '00001' "
                    "AND Bilhete = '0000001097'"),
              "06|09|       BPR");
    EXPECT_EQ(Contar("SELECT L.Id FROM VRK.PessoaPassePassagem L JOIN DaROD.MSGPA50 P ON P.Id = L.MSGPA50_Id "
                     "WHERE L.PessoaPasse_Id = 85010 AND P.Bilhete = '0000001097'"),
              1);
    EXPECT_EQ(Valor("SELECT CAST(Utilizado AS SIGNED) FROM VRK.ProdutoIndividual WHERE Produto_Id = 8001 "
                    "AND Numero = 1097"),
              "1");
}

}  // namespace
