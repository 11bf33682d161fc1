// Transfer and rebooking of a sold ticket over TCP against the private database: the ticket
// rewritten in place with the history block, the caller's hold consumed (and only it), the
// checks that refuse a move (minimum fare, travel insurance, excess baggage, a missing
// ticket), a whole packet undone by a failing row, two transfers racing for one seat, and
// the question whether a ticket's chain holds a late substitution.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "MudancasTeste.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "support/FakeBPeService.h"

namespace vendastest {
namespace {

using platform::FieldType;
using platform::Variant;

// The demo departure of line 4000 (no trip row; the 48-seat layout of its schedule).
const platform::TDateTime kSaida = platform::EncodeDateTime(2027, 7, 20, 20, 0, 0, 0);

platform::PacketField Campo(const char* nome, FieldType tipo, int tamanho = 0) {
    platform::PacketField f;
    f.Name = nome;
    f.Type = tipo;
    f.Size = tamanho;
    return f;
}

struct LinhaTransferencia {
    std::string numero;
    int poltrona = 0;
    int32_t semaforo = 0;
    std::string categoria = "01";
    std::string mod;  // the ticket's model when not the test's own
};

class TransferenciaTest : public MudancasTest {
protected:
    void SetUp() override {
        MudancasTest::SetUp();
        if (HasFatalFailure()) return;
        // The other tests that write seats of the demo departure take turns with these.
        trava = std::make_unique<TravaBanco>("velumar_horario_demo_passagem");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA90 WHERE Linha = '4000' AND DataSaida = '2027-07-20' AND Poltrona "
                          "BETWEEN 40 AND 47");
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = 1;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_CodigoSAT = "3001";
        sessao.Funcionario_NomeUsual = "Operador";
    }
    void TearDown() override {
        MudancasTest::TearDown();
        trava.reset();
    }

    // The client's hold of a seat of the demo departure.
    int32_t Segurar(int poltrona, velumar::test::RpcClient* c = nullptr) {
        auto& cliente = c ? *c : Pdv;
        const json::value id = cliente
                                   .Call("TSMHorarios", "MarcacaoPoltrona",
                                         {"0001", "3001", "4000", "2027-07-20T20:00:00", "Ida", "0001", "0120",
                                          poltrona, false, 0, "Marcar"})
                                   .Result;
        EXPECT_TRUE(id.is_int64() && id.as_int64() > 0) << json::serialize(id);
        return id.is_int64() ? int32_t(id.as_int64()) : 0;
    }

    json::value Pacote(const std::vector<LinhaTransferencia>& linhas) {
        std::vector<platform::PacketField> campos;
        for (const char* n : {"Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Empresa_Codigo", "Linha_Codigo",
                              "Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo", "Sentido",
                              "Categoria_Codigo", "Passageiro_Nome", "Passageiro_Identidade",
                              "Passageiro_OrgaoExpedidor", "Passageiro_Telefone"})
            campos.push_back(Campo(n, FieldType::String, 60));
        for (const char* n : {"DataHoraSaida", "DataHoraViagem"}) campos.push_back(Campo(n, FieldType::DateTime));
        for (const char* n : {"Bilhete_Numero", "Poltrona", "Semaforo_Id"}) campos.push_back(Campo(n, FieldType::Integer));
        auto p = std::make_shared<platform::DataPacket>(campos);
        for (const LinhaTransferencia& l : linhas)
            p->AppendRow({Variant("00001"), Variant(l.mod.empty() ? modelo : l.mod), Variant("1"), Variant("00001"), Variant("4000"),
                          Variant("0001"), Variant("0120"), Variant("0001"), Variant("0120"), Variant("Ida"),
                          Variant(l.categoria), Variant("NOVO PASSAGEIRO"), Variant("RG-59"), Variant("SSP"),
                          Variant("1199990000"), Variant(kSaida), Variant(kSaida),
                          Variant(int64_t(std::stoll(l.numero))), Variant(int64_t(l.poltrona)),
                          Variant(int64_t(l.semaforo))});
        return platform::rpc::PacketToJson(p);
    }

    std::string Transferir(const std::vector<LinhaTransferencia>& linhas, bool tarifaMaior = false,
                           velumar::test::RpcClient* c = nullptr, const std::string& metodo =
                                                                      "ConfirmarOperacaoTransferirPassagem",
                           bool parcial = false) {
        json::array args{Pacote(linhas), platform::rpc::TransferToJson(sessao), tarifaMaior, parcial,
                         "1899-12-30T00:00:00", "2027-07-01T00:00:00", "AUT-59"};
        return c ? Erro(*c, metodo, std::move(args)) : Erro(metodo, std::move(args));
    }
    std::string Remarcar(const std::vector<LinhaTransferencia>& linhas) {
        return Transferir(linhas, false, nullptr, "ConfirmarOperacaoRemarcarPassagem");
    }
    int Semaforos(int32_t id) { return Contar("FROM DaROD.MSGPA90 WHERE Id = " + std::to_string(id)); }

    TSessao sessao;
    std::unique_ptr<TravaBanco> trava;
};

// One row: the ticket keeps its id and key and takes the new trip, seat, passenger and
// agent; the history tells where it came from and where it went; the hold is consumed; the
// companion moves along with the trip only.
TEST_F(TransferenciaTest, MovesTheTicketAndItsCompanion) {
    const int32_t id = Passagem({{"Tarifa", "9999.00"}});
    const int32_t companheira = Passagem({{"NomePass", "ACOMPANHANTE"}, {"Tarifa", "0.00"}, {"TipoBilh", "08"}});
    Vinculo(id, companheira, 10);
    const int32_t semaforo = Segurar(41);
    ASSERT_EQ(Transferir({{Numero(id), 41, semaforo}}), "");

    EXPECT_EQ(Coluna(id, "CONCAT_WS('|', Saida, HorInic, Viagem, HorPart, Poltrona, Sentido, CodLin, OperConf)"),
              "2027-07-20|20:00:00|2027-07-20|20:00:00|41|1|4000|3001");
    EXPECT_EQ(Coluna(id, "CONCAT_WS('|', NomePass, NumDoc, OrgExp, Fone)"), "NOVO PASSAGEIRO|RG-59|SSP|1199990000");
    EXPECT_EQ(Semaforos(semaforo), 0);
    const auto h = Historico(id);
    ASSERT_FALSE(h.empty());
    EXPECT_NE(h.back().find("Transferência"), std::string::npos);
    EXPECT_NE(h.back().find("  DE\r\nLinha........: 4000 - "), std::string::npos) << h.back();
    EXPECT_NE(h.back().find("Sentido......: Ida     Poltrona.....: 05"), std::string::npos) << h.back();
    EXPECT_NE(h.back().find("  PARA\r\n"), std::string::npos);
    EXPECT_NE(h.back().find("Sentido......: Ida     Poltrona.....: 41"), std::string::npos);
    EXPECT_NE(h.back().find("às 20:00\r\nEmbarque.....: 0001\r\nDesembarque..: 0120"), std::string::npos);

    EXPECT_EQ(Coluna(companheira, "CONCAT_WS('|', Saida, Poltrona, NomePass)"), "2027-07-20|41|ACOMPANHANTE");
    EXPECT_FALSE(Historico(companheira).empty());
}

// The minimum fare of the new schedule: exempt kinds, models and the caller's permission
// let a ticket paid far below it move; anything else is refused and nothing changes.
TEST_F(TransferenciaTest, MinimumFare) {
    struct Caso {
        const char* tipo;
        const char* tarifa;
        const char* mod;  // "" for the test's own model; "CORT" is a courtesy model of the demo data
        bool tarifaMaior;
        bool passa;
    };
    const std::vector<Caso> casos = {
        {"01", "0.01", "", false, false},    {"01", "0.01", "", true, true},   {"10", "0.00", "", false, true},
        {"10", "0.01", "", false, false},    {"11", "0.00", "", false, true},  {"06", "0.01", "", false, true},
        {"13", "0.01", "", false, true},     {"01", "0.01", "CORT", false, true},
        {"01", "9999.00", "", false, true},
    };
    const int poltrona = 42;
    for (const Caso& c : casos) {
        const int32_t id = Passagem({{"TipoBilh", c.tipo}, {"Tarifa", c.tarifa}}, c.mod);
        if (*c.mod)
            Limpeza.push_back("DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND "
                              "p.Modelo = h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " +
                              std::to_string(id));
        LinhaTransferencia l{Numero(id), poltrona, Segurar(poltrona), "01", c.mod};
        const std::string erro = Transferir({l}, c.tarifaMaior);
        if (c.passa) {
            EXPECT_EQ(erro, "") << c.tipo << " " << c.tarifa << " " << c.mod;
            EXPECT_EQ(Coluna(id, "Poltrona"), std::to_string(poltrona));
            // Off the departure again, so that the seat serves the next case.
            db->ExecSQL("UPDATE DaROD.MSGPA50 SET Saida = '2027-07-19' WHERE Id = " + std::to_string(id));
        } else {
            EXPECT_EQ(erro.rfind("3488 ConfirmarOperacaoTransferirPassagem - A tarifa da passagem " + l.numero +
                                     " está menor que o mínimo permitido para este horário.",
                                 0),
                      0u)
                << erro;
            EXPECT_EQ(Coluna(id, "Poltrona"), "05");
            EXPECT_EQ(Semaforos(l.semaforo), 1);
            db->ExecSQL("DELETE FROM DaROD.MSGPA90 WHERE Id = " + std::to_string(l.semaforo));
        }
    }
}

// Skipping the least fare is the principal's right, not the client's word: a plain
// operator, or the administrator with the object blocked for him alone, sending the flag
// is refused before anything moves (the administrator's profile holds the right: the
// table above moves with it).
TEST_F(TransferenciaTest, SkippingTheLeastFareNeedsThePrincipalsPermission) {
    struct Caso {
        int32_t usuario;
        const char* login;
        bool bloqueado;  // the object blocked for this user alone
    };
    const int poltrona = 43;
    for (const Caso& c : {Caso{3004, "operador", false}, Caso{3002, "admin", true}}) {
        SCOPED_TRACE(c.login);
        if (c.bloqueado) {
            const std::string bloqueio = "FROM VRK.Permissoes WHERE IdUser = " + std::to_string(c.usuario) +
                                         " AND ObjName = 'actMarcarPassagemTarifaMaior'";
            db->ExecSQL("INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES (" +
                        std::to_string(c.usuario) + ", 'ZUVIVO', 'actMarcarPassagemTarifaMaior', 1)");
            Limpeza.push_back("DELETE " + bloqueio);
        }
        velumar::test::RpcClient terminal;
        platform::rpc::Principal principal = Operador;
        principal.Usuario_Id = c.usuario;
        principal.Usuario_Login = c.login;
        Conectar(terminal, principal);
        const int32_t id = Passagem({{"TipoBilh", "01"}, {"Tarifa", "0.01"}});
        LinhaTransferencia l{Numero(id), poltrona, Segurar(poltrona)};
        sessao.Usuario_Id = c.usuario;
        const std::string erro = Transferir({l}, true, &terminal);
        sessao.Usuario_Id = Operador.Usuario_Id;
        EXPECT_EQ(erro,
                  "3488 ConfirmarOperacaoTransferirPassagem - Usuário sem permissão para transferir passagem para "
                  "horário de tarifa maior. Exception");
        EXPECT_EQ(Coluna(id, "Poltrona"), "05");
        EXPECT_EQ(Semaforos(l.semaforo), 1);
        db->ExecSQL("DELETE FROM DaROD.MSGPA90 WHERE Id = " + std::to_string(l.semaforo));
    }
}

// A half-fare ticket (the client's partial-ticket flag) needs only half the minimum: with
// the new stretch's fare as the fare module gives it (the demo discount rules of line 4000
// bring the minimum between 60 % and 75 % of it), a ticket that paid 60 % moves only as a
// partial one, and one that paid 30 % moves neither way.
TEST_F(TransferenciaTest, HalfFareTicketNeedsHalfTheMinimum) {
    TTarifaClass in;
    in.FLinha = "4000";
    in.FOrigem = in.FEmbarque = "0001";
    in.FDestino = in.FDesembarque = "0120";
    in.FCategoria = "01";
    in.FTipoVeiculo = int32_t(Pdv.Call("TSMEvento", "TipoVeiculo_Id", {"01"}).Result.to_number<int64_t>());
    in.FDataOperacao = platform::EncodeDate(2027, 7, 1);
    in.FBuscarLinhaEstadual = true;
    const auto r = Pdv.Call("TSMTarifa", "BuscarTarifa", {platform::rpc::TransferToJson(in)});
    ASSERT_TRUE(r.Result.as_bool());
    TTarifaClass fora;
    platform::rpc::TransferFromJson(r.Out.at(0), fora);
    const double base = (fora.FTarifa - fora.FDescontoRecurso).ToDouble();
    ASSERT_GT(base, 1.0);
    struct Caso {
        double fracao;
        bool parcial;
        bool passa;
    };
    const int poltrona = 43;
    for (const Caso& c : {Caso{0.60, false, false}, Caso{0.60, true, true}, Caso{0.30, true, false}}) {
        char tarifa[32];
        std::snprintf(tarifa, sizeof tarifa, "%.2f", base * c.fracao);
        const int32_t id = Passagem({{"TipoBilh", "01"}, {"Tarifa", tarifa}});
        LinhaTransferencia l{Numero(id), poltrona, Segurar(poltrona)};
        const std::string erro = Transferir({l}, false, nullptr, "ConfirmarOperacaoTransferirPassagem", c.parcial);
        if (c.passa) {
            EXPECT_EQ(erro, "") << tarifa;
            EXPECT_EQ(Coluna(id, "Poltrona"), std::to_string(poltrona));
            db->ExecSQL("UPDATE DaROD.MSGPA50 SET Saida = '2027-07-19' WHERE Id = " + std::to_string(id));
        } else {
            EXPECT_NE(erro.find("A tarifa da passagem " + l.numero + " está menor que o mínimo permitido"),
                      std::string::npos)
                << tarifa << " " << c.parcial << ": " << erro;
            EXPECT_EQ(Coluna(id, "Poltrona"), "05");
            db->ExecSQL("DELETE FROM DaROD.MSGPA90 WHERE Id = " + std::to_string(l.semaforo));
        }
    }
}

// A ticket with travel insurance cannot be transferred, but it can be rebooked; an excess-
// baggage ticket cannot be rebooked, and its hold stays.
TEST_F(TransferenciaTest, InsuranceAndExcessBaggage) {
    const int32_t segurada = Passagem({{"Tarifa", "9999.00"}});
    const int32_t voucher = Passagem({{"Tarifa", "5.00"}, {"TipoBilh", "27"}});
    Vinculo(segurada, voucher, 11);
    const int32_t s1 = Segurar(43);
    const std::string erro = Transferir({{Numero(segurada), 43, s1}});
    EXPECT_NE(erro.find("Não é possível transferir a passagem!\r\nExiste um seguro viagem configurado para a "
                        "passagem, use a devolução ou substituição de passagem."),
              std::string::npos)
        << erro;
    EXPECT_EQ(Coluna(segurada, "Poltrona"), "05");
    EXPECT_EQ(Remarcar({{Numero(segurada), 43, s1}}), "");
    EXPECT_EQ(Coluna(segurada, "Poltrona"), "43");
    EXPECT_EQ(Semaforos(s1), 0);
    EXPECT_NE(Historico(segurada).back().find("Remarcação de passagem"), std::string::npos);

    const int32_t bagagem = Passagem({{"TipoBilh", "13"}});
    const int32_t s2 = Segurar(44);
    const std::string recusa = Remarcar({{Numero(bagagem), 44, s2}});
    EXPECT_EQ(recusa.rfind("A passagem " + Numero(bagagem) +
                               " não pode ser confirmada porque é de excesso de bagagem.",
                           0),
              0u)
        << recusa;
    EXPECT_EQ(Semaforos(s2), 1);
    EXPECT_EQ(Coluna(bagagem, "Poltrona"), "05");
}

// A packet is moved whole or not at all; another agency's hold named by the row is not
// released.
TEST_F(TransferenciaTest, PacketIsAtomicAndOnlyTheCallersHoldGoes) {
    const int32_t primeira = Passagem({{"Tarifa", "9999.00"}});
    const int32_t s1 = Segurar(45);
    const std::string erro = Transferir({{Numero(primeira), 45, s1}, {"999999999", 46, 0}});
    EXPECT_NE(erro.find("Passagem não encontrada ou indisponível no sistema.\rEmpresa: 00001\rModelo: " + modelo +
                        "\rSérie: 1\rBilhete: 0999999999"),
              std::string::npos)
        << erro;
    EXPECT_EQ(Coluna(primeira, "Poltrona"), "05");
    EXPECT_EQ(Semaforos(s1), 1);

    // A hold on the same seat taken in another agency's name is no hold of this caller.
    db->ExecSQL("UPDATE DaROD.MSGPA90 SET Agencia = '0120' WHERE Id = " + std::to_string(s1));
    const std::string outra = Transferir({{Numero(primeira), 45, s1}});
    EXPECT_NE(outra, "");
    EXPECT_EQ(Semaforos(s1), 1);
    EXPECT_EQ(Coluna(primeira, "Poltrona"), "05");
}

// Two terminals move two tickets onto one seat at once: one gets it, the other is refused
// by the seat check, and the seat is sold once.
TEST_F(TransferenciaTest, TwoTransfersOntoOneSeat) {
    for (int rodada = 0; rodada < 3; ++rodada) {
        const int32_t a = Passagem({{"Tarifa", "9999.00"}}), b = Passagem({{"Tarifa", "9999.00"}});
        velumar::test::RpcClient outro;
        Conectar(outro);
        std::string ea = "-", eb = "-";
        std::thread ta([&] { ea = Transferir({{Numero(a), 46, 0}}); });
        std::thread tb([&] { eb = Transferir({{Numero(b), 46, 0}}, false, &outro); });
        ta.join();
        tb.join();
        EXPECT_TRUE((ea.empty()) != (eb.empty())) << ea << " / " << eb;
        EXPECT_EQ(Contar("FROM DaROD.MSGPA50 WHERE Id IN (" + std::to_string(a) + ", " + std::to_string(b) +
                         ") AND Poltrona = '46'"),
                  1);
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET Poltrona = '05', Saida = '2027-07-19' WHERE Id IN (" +
                    std::to_string(a) + ", " + std::to_string(b) + ")");
    }
}

// Another agency's session object is refused before anything is read.
// A ticket moves only while it is the operator's and still in force: cancelled, refunded,
// another agency's or of no agency, it keeps its trip and seat and the hold stays, while the
// operator's valid ticket beside it moves.
TEST_F(TransferenciaTest, OnlyTheOperatorsTicketInForceMoves) {
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> casos = {
        {{{"SitBilh", "C"}}, "Passagem cancelada ou devolvida."},
        {{{"SitBilh", "D"}}, "Passagem cancelada ou devolvida."},
        {{{"CodAgExt", "0120"}, {"Agencia", "0120"}}, "Operação recusada: a venda pertence a outro seccionamento."},
        {{{"CodAgExt", "<null>"}, {"Agencia", "<null>"}}, "Operação recusada: a venda pertence a outro seccionamento."},
    };
    for (const auto& [colunas, texto] : casos) {
        for (const char* metodo : {"ConfirmarOperacaoTransferirPassagem", "ConfirmarOperacaoRemarcarPassagem"}) {
            SCOPED_TRACE(std::string(metodo) + " " + texto);
            const int32_t id = Passagem(colunas);
            const int32_t semaforo = Segurar(42);
            const std::string erro = Transferir({{Numero(id), 42, semaforo}}, false, nullptr, metodo);
            EXPECT_NE(erro.find(texto), std::string::npos) << erro;
            EXPECT_EQ(Coluna(id, "CONCAT_WS('|', Saida, Poltrona)"), "2027-07-19|05");
            EXPECT_TRUE(Historico(id).empty());
            EXPECT_EQ(Semaforos(semaforo), 1);
            db->ExecSQL("DELETE FROM DaROD.MSGPA90 WHERE Id = " + std::to_string(semaforo));
        }
    }
    const int32_t id = Passagem({{"Tarifa", "9999.00"}});
    const int32_t semaforo = Segurar(42);
    ASSERT_EQ(Transferir({{Numero(id), 42, semaforo}}), "");
    EXPECT_EQ(Coluna(id, "CONCAT_WS('|', Saida, Poltrona)"), "2027-07-20|42");
}

TEST_F(TransferenciaTest, OnlyThePrincipalsSession) {
    const int32_t id = Passagem({{"Tarifa", "9999.00"}});
    sessao.Seccionamento_Id = 2;
    sessao.Seccionamento_Codigo = "0120";
    EXPECT_NE(Transferir({{Numero(id), 47, 0}}), "");
    EXPECT_NE(Remarcar({{Numero(id), 47, 0}}), "");
    EXPECT_EQ(Coluna(id, "Poltrona"), "05");
}

// The transfer docs/operations.md shows, sent as written, on demo ticket 72001 and its
// companion; the demo rows are put back afterwards.
TEST_F(TransferenciaTest, DocumentedTransferOnDemoData) {
    TravaBanco documentada("velumar_transferencia_documentada");
    std::ifstream in(std::string(VELUMAR_DOCS_DIR) + "/operations.md");
    std::stringstream texto;
    texto << in.rdbuf();
    const std::string doc = texto.str();
    const size_t secao = doc.find("## Transfer, rebooking and unmarking");
    ASSERT_NE(secao, std::string::npos);
    const size_t inicio = doc.find("```json\n", secao);
    ASSERT_NE(inicio, std::string::npos);
    const json::array args = json::parse(doc.substr(inicio + 8, doc.find("```", inicio + 8) - inicio - 8)).as_array();
    for (const char* sql :
         {"UPDATE DaROD.MSGPA50 SET Saida = '2027-08-10', HorInic = '20:00:00', Viagem = '2027-08-10', HorPart = "
          "'20:00:00', Poltrona = '10', OperConf = NULL, NomePass = IF(Id = 72001, 'PASSAGEIRO DEMO', 'CRIANCA DEMO'), "
          "NumDoc = NULL, OrgExp = NULL, Fone = NULL WHERE Id IN (72001, 72002)",
          "INSERT IGNORE INTO DaROD.MSGPA90 (Id, Agencia, Agente, Linha, DataSaida, HoraSaida, Sentido, Origem, Destino, "
          "Embarque, Desembarque, Poltrona) VALUES (72001, '0001', '3001', '4000', '2027-08-10', '20:00:00', 'Ida', "
          "'0001', '0120', '0001', '0120', 11)",
          "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND "
          "p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id IN (72001, 72002)"}) {
        db->ExecSQL(sql);
        Limpeza.push_back(sql);
    }
    ASSERT_EQ(Erro("ConfirmarOperacaoTransferirPassagem", args), "");
    EXPECT_EQ(Coluna(72001, "CONCAT_WS('|', Poltrona, NumDoc)"), "11|RG-72001");
    EXPECT_EQ(Coluna(72002, "Poltrona"), "11");
    EXPECT_EQ(Semaforos(72001), 0);
    EXPECT_EQ(Historico(72001).size(), 1u);
}

// A BP-e ticket moved by transfer gets its seat-change event from the BP-e service (the
// fake here); a rebooking sends none.
class TransferenciaBPeTest : public TransferenciaTest {
protected:
    void SetUp() override {
        travaBPe = std::make_unique<velumar::test::TravaNomeada>("velumar_bpe_parametros");
        servico = std::make_unique<velumar::test::FakeBPeService>(velumar::test::FakeBPeService::kTokenDemo,
                                                                  velumar::test::OpenTestDb());
        parametros.Definir("ApiBPeHostProducao", servico->BaseUrl());
        parametros.Definir("ApiBPeHostHomologacao", servico->BaseUrl());
        parametros.Definir("ApiBPeToken", velumar::test::FakeBPeService::kTokenDemo);
        TransferenciaTest::SetUp();
        if (HasFatalFailure()) return;
        servico->TipoAmbiente(std::stoi(Valor("SELECT Valor FROM Parametro WHERE Nome = 'BPeTipoAmbiente'")));
    }
    void TearDown() override {
        TransferenciaTest::TearDown();
        parametros.Restaurar();
        travaBPe.reset();
    }
    // A BP-e ticket with an authorised BP-e of a sale of its own.
    int32_t Bpe() {
        const std::string mod = "BPE" + modelo.substr(2);
        const int32_t id = Passagem({{"Tarifa", "9999.00"}}, mod);
        Limpeza.push_back("DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = "
                          "h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM PassagemEvento WHERE MSGPA50_Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VendaItemBPe WHERE MSGPA50_Id = " + std::to_string(id));
        const std::string chave = "50" + std::string(30, '1') + PadZerosInt(id, 12);
        db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, Processado) VALUES (" +
                    std::to_string(Venda()) + ", " + std::to_string(id) + ", '" + chave + "', '135" +
                    PadZerosInt(id, 12) + "', 1)");
        return id;
    }
    std::unique_ptr<velumar::test::TravaNomeada> travaBPe;
    std::unique_ptr<velumar::test::FakeBPeService> servico;
    velumar::test::ParametrosRestaurados parametros;
};

TEST_F(TransferenciaBPeTest, SeatChangeEventOnTransferOnly) {
    const int32_t id = Bpe();
    ASSERT_EQ(Transferir({{Numero(id), 47, Segurar(47), "01", "BPE" + modelo.substr(2)}}), "");
    EXPECT_EQ(Coluna(id, "Poltrona"), "47");
    EXPECT_EQ(servico->Contar("alterar-poltrona"), 1u);
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Saida = '2027-07-19' WHERE Id = " + std::to_string(id));
    LinhaTransferencia l{Numero(id), 47, Segurar(47), "01", "BPE" + modelo.substr(2)};
    std::vector<LinhaTransferencia> linhas{l};
    json::array args{Pacote(linhas), platform::rpc::TransferToJson(sessao), false, false, "1899-12-30T00:00:00",
                     "2027-07-01T00:00:00", ""};
    EXPECT_EQ(Erro("ConfirmarOperacaoRemarcarPassagem", std::move(args)), "");
    EXPECT_EQ(servico->Contar("alterar-poltrona"), 1u);
}

// A substitution sold within the limit before the previous ticket's departure counts; one
// sold days earlier, or a chain without a substitution link, does not.
TEST_F(TransferenciaTest, LateSubstitutionInTheChain) {
    struct Caso {
        const char* vendaNova;
        const char* horaNova;
        int tipo;
        bool existe;
    };
    // MaxAntRemarcarPassagem is 180 minutes in the demo data.
    const std::vector<Caso> casos = {{"2027-07-19", "07:00:00", 3, true},
                                     {"2027-07-19", "09:30:00", 3, true},
                                     {"2027-07-10", "07:00:00", 3, false},
                                     {"2027-07-19", "07:00:00", 8, false}};
    for (const Caso& c : casos) {
        const int32_t antiga = Passagem();
        const int32_t nova = Passagem({{"Venda", c.vendaNova}, {"Hora", c.horaNova}});
        Vinculo(antiga, nova, c.tipo);
        EXPECT_EQ(Chamar("ExisteRemarcacao", {antiga}).as_bool(), c.existe) << c.vendaNova << " " << c.horaNova;
    }
    const int32_t aberta = Passagem({{"Viagem", "<null>"}, {"HorPart", "<null>"}});
    EXPECT_FALSE(Chamar("ExisteRemarcacao", {aberta}).as_bool());
}

}  // namespace
}  // namespace vendastest
