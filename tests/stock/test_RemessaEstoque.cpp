// Agency and conductor shipments over TCP: saving, the checks of a confirmation (whole
// packages, available numbers, stubs, contracts), confirming and reversing, two terminals
// confirming overlapping shipments at once, the acting user, the ticket checks and the
// conductor's print.
#include <thread>

#include "host/uPrincipal.h"
#include "stock/EstoqueTeste.h"

namespace estoquetest {
namespace {

using platform::Variant;

// The inventory parameter two tests set, each under this database lock.
constexpr const char* kTravaInventario = "velumar_estoque_inventario";

// Uses the base's default constructor, so the calls go to the class the base picks when no name is
// given, unlike the forms fixture, which passes one.
class RemessaEstoqueTest : public EstoqueTest {};

// Saving must give the ids of new rows to shipment and items and must not add an item again when
// the screen repeats the same save. The rows in the table, not the returned object, decide the
// second point.
TEST_F(RemessaEstoqueTest, SavingTwiceKeepsOneItemAndANewShipmentsItemsTakeItsId) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 100);
    const int32_t destino = NovaAgencia("Agência");
    TCLRemessaEstoque r = Salvar(Remessa(kAgencia, destino, {{p.Id, 1, 50}}));
    ASSERT_GT(r.Id, 0);
    ASSERT_EQ(r.Itens.size(), 1u);
    EXPECT_EQ(r.Itens[0]->RemessaEstoque_Id, r.Id);
    EXPECT_GT(r.Itens[0]->Id, 0);

    // The screen sends the shipment again with a second, new item.
    auto& novo = r.Itens.Add();
    novo.Produto_Id = p.Id;
    novo.NumeroInicial = 51;
    novo.NumeroFinal = 100;
    // Both results are dropped, so the two saves send the same r, whose second item still has no
    // id from the server. The query below expects that item once, not twice.
    Salvar(r);
    Salvar(r);
    EXPECT_EQ(Linhas("SELECT RemessaEstoque_Id, NumeroInicial, NumeroFinal FROM VRK.RemessaEstoqueItem WHERE "
                     "RemessaEstoque_Id = " + std::to_string(r.Id) + " ORDER BY Id"),
              std::to_string(r.Id) + "|1|50;" + std::to_string(r.Id) + "|51|100;");

    auto carregada = Chamar("CarregarDados", {r.Id});
    TCLRemessaEstoque lida;
    platform::rpc::TransferFromJson(carregada, lida);
    // The load returns codes next to the ids: the destination's code here, product code and form
    // model for the items below.
    EXPECT_EQ(lida.Destino_Codigo, CodigoAgencia(destino));
    ASSERT_EQ(lida.Itens.size(), 2u);
    EXPECT_EQ(lida.Itens[1]->Produto_Codigo, p.Codigo);
    EXPECT_EQ(lida.Itens[1]->ModeloImpresso_Codigo, p.Modelo);
}

// Confirmar returns Ok and one packet per check, in a fixed order: 0 for broken packages, 1 for
// missing numbers, 2 for used forms. Both failing checks are reported in the same answer, so the
// first failure does not hide the second, and nothing may be written.
TEST_F(RemessaEstoqueTest, TheChecksOfAConfirmationReportTheOffendingItemsAndWriteNothing) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 200);
    const int32_t destino = NovaAgencia("Agência");
    // 51..100 covers whole packages; 50..99 and 51..99 do not; 151..250 lacks forms 201-250.
    const TCLRemessaEstoque r =
        Salvar(Remessa(kAgencia, destino, {{p.Id, 51, 100}, {p.Id, 50, 99}, {p.Id, 51, 99}, {p.Id, 151, 250}}));
    const TConfirmacao c = Confirmar(r);
    EXPECT_FALSE(c.Ok);
    ASSERT_EQ(c.Pacotes.size(), 3u);
    EXPECT_EQ(Texto(c.Pacotes[0], {"Codigo", "NumeroInicial", "NumeroFinal"}),
              p.Codigo + "|50|99;" + p.Codigo + "|51|99;");
    // Item 151-250 asks for 100 forms, and 151 to 200 are the ones that exist, so 50 are
    // available. It covers whole packages and is therefore absent from the first packet.
    EXPECT_EQ(Texto(c.Pacotes[1], {"Produto_Codigo", "ModeloImpresso_Codigo", "NumeroInicial", "QtdRemessa",
                                   "QtdDisponivel"}),
              p.Codigo + "|" + p.Modelo + "|151|100|50;");
    // A check with nothing to report leaves a null packet in its place, so the positions of the
    // others do not shift.
    EXPECT_EQ(c.Pacotes[2], nullptr);
    // Transito gives forms in transit over all forms of the product: none of the 200 has moved.
    EXPECT_EQ(Transito(p), "0/200");
    EXPECT_EQ(Valor("SELECT IF(Confirmada,1,0) FROM VRK.RemessaEstoque WHERE Id = " + std::to_string(r.Id)), "0");
}

TEST_F(RemessaEstoqueTest, AShipmentWithoutItemsIsRefusedBeforeAnyOtherCheck) {
    // The destination's contract would fail too: the empty shipment is named first.
    const int32_t destino = NovaAgencia("Agência Terceirizada");
    // The dates cover the shipment, so the inactive status alone is what would make the contract
    // check fail.
    Inserir("INSERT INTO VRK.SeccionamentoContrato (Seccionamento_Id, Situacao, DataInicial, DataFinal) VALUES (" +
            std::to_string(destino) + ", 'Inativo', '2020-01-01', '2099-12-31')");
    const TCLRemessaEstoque r = Salvar(Remessa(kAgencia, destino, {}));
    EXPECT_EQ(Erro("ConfirmarRemessaEstoque", {platform::rpc::TransferToJson(r)}), "Remessa não possui itens...");
}

// The contract rule applies to the two partner types in the table and not to a plain "Agência",
// which passes even with an inactive contract. A partner with no contract row passes too; once it
// has one, the contract must be active and cover the shipment date.
TEST_F(RemessaEstoqueTest, APartnerAgencyNeedsAContractInForceOnTheShipmentDateUnlessItHasNone) {
    struct Caso {
        const char* nome;
        const char* tipo;
        const char* contrato;  // Situacao, DataInicial, DataFinal; "" for no contract
        bool passa;
    };
    // The shipment date is 05/03/2026, as the message below shows. The expired contract ends on
    // 2026-03-04, one day earlier, which tests the edge of the period.
    const Caso casos[] = {
        {"turismo sem contrato", "Agência de Turismo", "", true},
        {"terceirizada com contrato vigente", "Agência Terceirizada", "'Ativo', '2026-01-01', '2026-12-31'", true},
        {"contrato inativo", "Agência Terceirizada", "'Inativo', '2026-01-01', '2026-12-31'", false},
        {"contrato vencido", "Agência de Turismo", "'Ativo', '2025-01-01', '2026-03-04'", false},
        {"agência própria", "Agência", "'Inativo', '2026-01-01', '2026-12-31'", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const TProdutoTeste p = NovoProduto(50);
        Formas(p, 1, 50);
        std::string codigo;
        // The generated code is taken out through the last parameter because the error message
        // names the agency by it.
        const int32_t destino = NovaAgencia(c.tipo, false, &codigo);
        // Looks at the first character: an empty text means that no contract row is written at
        // all, which is not the same case as an inactive contract.
        if (*c.contrato)
            Inserir("INSERT INTO VRK.SeccionamentoContrato (Seccionamento_Id, Situacao, DataInicial, DataFinal) VALUES (" +
                    std::to_string(destino) + ", " + c.contrato + ")");
        const TCLRemessaEstoque r = Salvar(Remessa(kAgencia, destino, {{p.Id, 1, 50}}));
        const std::string erro = Erro("ConfirmarRemessaEstoque", {platform::rpc::TransferToJson(r)});
        if (c.passa) {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(Transito(p), "50/50");
        } else {
            // This refusal comes back as an exception text, not as a packet of offending items,
            // and the forms must be untouched.
            EXPECT_EQ(erro, "Não existe contrato vigente em 05/03/2026 para o seccionamento " + codigo + ".");
            EXPECT_EQ(Transito(p), "0/50");
        }
    }
}

// Type and administrative flag must both fit. A garage without the flag and an agency with it are
// refused, so neither condition is enough alone.
TEST_F(RemessaEstoqueTest, UsedFormsGoOnlyToAnAdministrativeGarageOrDepartment) {
    struct Caso {
        const char* tipo;
        bool administrativo;
        bool passa;
    };
    for (const Caso& c : {Caso{"Garagem", true, true}, Caso{"Departamento", true, true}, Caso{"Garagem", false, false},
                          Caso{"Agência", true, false}}) {
        SCOPED_TRACE(std::string(c.tipo) + (c.administrativo ? " administrativa" : ""));
        const TProdutoTeste p = NovoProduto(50);
        // Marks forms 1 to 3 as used, which gives the 3 unavailable out of 50 in the third packet.
        Formas(p, 1, 50, kAgencia, 0, "Utilizado = (Numero <= 3)");
        const int32_t destino = NovaAgencia(c.tipo, c.administrativo);
        const TConfirmacao r = Confirmar(Salvar(Remessa(kAgencia, destino, {{p.Id, 1, 50}})));
        EXPECT_EQ(r.Ok, c.passa);
        // The third packet is the one for used forms. The text "<vazio>" stands for a packet that
        // is null; at() also requires the position to exist after a successful confirmation.
        EXPECT_EQ(Texto(r.Pacotes.at(2), {"Produto_Codigo", "QtdRemessa", "QtdIndisponivel"}),
                  c.passa ? "<vazio>" : p.Codigo + "|50|3;");
    }
}

// Follows one shipment through save, confirm, reverse and a refused second reversal. The inventory
// works as a journal: a reversal adds "Entrada" rows and leaves the earlier "Saída" rows in place.
TEST_F(RemessaEstoqueTest, ConfirmingAndReversingMoveTheFormsAndRecordTheInventoryOfAListedOrigin) {
    // The origin's code "10" occurs in "101,202": its shipments record inventory movements.
    velumar::test::ParametrosRestaurados parametros(kTravaInventario);
    parametros.Definir("SeccGeraInventarioEstoque", "101,202");
    db->ExecSQL("INSERT IGNORE INTO VRK.Seccionamento (Codigo, Nome, Tipo) VALUES ('10', 'Agência dez', 'Agência')");
    // The id is read from the table because INSERT IGNORE may have kept an agency 10 that was
    // already there.
    const int32_t origem = std::stoi(Valor("SELECT Id FROM VRK.Seccionamento WHERE Codigo = '10'"));
    // The shipment is agency ten's: its operator sends and reverses it.
    Operador.Seccionamento_Id = origem;
    Operador.Seccionamento_Codigo = "10";
    // The session must be bound to the changed operator before the first save; calls made earlier
    // would still act for the previous agency. Without a binding the rest of the test means
    // nothing, so it stops here.
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, Operador));
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 100, origem);
    const int32_t destino = NovaAgencia("Agência");
    const TCLRemessaEstoque r = Salvar(Remessa(origem, destino, {{p.Id, 1, 50}, {p.Id, 51, 100}}));
    const TConfirmacao c = Confirmar(r);
    ASSERT_TRUE(c.Ok);
    EXPECT_EQ(Transito(p), "100/100");
    // Confirming also sets DataRemessa to the database's current date; the second 1 is the result
    // of that comparison.
    EXPECT_EQ(Valor("SELECT CONCAT(IF(Confirmada,1,0), '/', DataRemessa = CURRENT_DATE) FROM VRK.RemessaEstoque "
                    "WHERE Id = " + std::to_string(r.Id)), "1/1");
    const std::string id = std::to_string(origem);
    const std::string inventario = "SELECT Tipo, Seccionamento_Id, NumeroInicial, NumeroFinal FROM "
                                   "VRK.ProdutoInventario WHERE Produto_Id = " + std::to_string(p.Id) + " ORDER BY Id";
    EXPECT_EQ(Linhas(inventario), "Saída|" + id + "|1|50;Saída|" + id + "|51|100;");

    // This object dates from the save and is sent for both reversals unchanged. Nothing in it
    // tells the first from the second, so the refusal further down has to come from what the
    // database holds.
    const json::value objeto = platform::rpc::TransferToJson(r);
    EXPECT_TRUE(Chamar("EstornarRemessaEstoque", {objeto, "Enviada por engano"}).as_bool());
    EXPECT_EQ(Transito(p), "0/100");
    EXPECT_EQ(Linhas(inventario), "Saída|" + id + "|1|50;Saída|" + id + "|51|100;Entrada|" + id + "|1|50;Entrada|" +
                                      id + "|51|100;");
    // The reversal is recorded with the acting user, 3002, and the reason passed in the call.
    EXPECT_EQ(Linhas("SELECT Usuario_Id, Obs FROM VRK.EstornoRemessaEstoque WHERE RemessaEstoque_Id = " +
                     std::to_string(r.Id)), "3002|Enviada por engano;");
    // A second reversal is refused and records nothing more.
    EXPECT_EQ(Erro("EstornarRemessaEstoque", {objeto, "de novo"}), "Este registro já foi estornado.");
    // Two items out and two items back make four rows; the refused reversal adds none.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.ProdutoInventario WHERE Produto_Id = " + std::to_string(p.Id)), "4");
}

// Forms are put in transit by a confirmation, so reversing a shipment that was merely saved must
// not release them, even when its numbers are the same as those of a confirmed one.
TEST_F(RemessaEstoqueTest, AReceivedShipmentIsNotReversedAndAnUnconfirmedOneLeavesOtherShipmentsFormsInTransit) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 50);
    const int32_t destino = NovaAgencia("Agência");
    const TCLRemessaEstoque confirmada = Salvar(Remessa(kAgencia, destino, {{p.Id, 1, 50}}));
    ASSERT_TRUE(Confirmar(confirmada).Ok);
    // A second shipment of the same forms, saved only, reversed: the forms stay in transit.
    const TCLRemessaEstoque salva = Salvar(Remessa(kAgencia, destino, {{p.Id, 1, 50}}));
    // The call succeeds, as an unconfirmed shipment may be cancelled, but 50/50 shows that the
    // forms still belong to the first shipment.
    EXPECT_TRUE(Chamar("EstornarRemessaEstoque", {platform::rpc::TransferToJson(salva), "cancelada"}).as_bool());
    EXPECT_EQ(Transito(p), "50/50");

    // The receipt date is written straight into the table, and the object sent next was built
    // before it. The refusal therefore depends on the stored row and not on the client's copy.
    db->ExecSQL("UPDATE VRK.RemessaEstoque SET DataRecebimento = CURRENT_DATE WHERE Id = " +
                std::to_string(confirmada.Id));
    EXPECT_EQ(Erro("EstornarRemessaEstoque", {platform::rpc::TransferToJson(confirmada), "tarde"}),
              "Esta remessa já foi recebida.");
    EXPECT_EQ(Transito(p), "50/50");
}

// Two clients confirm shipments that share block 51-100. One must win whole and the other must
// fail whole: the loser's other block, which nobody contests, may not move either.
TEST_F(RemessaEstoqueTest, TwoTerminalsConfirmingOverlappingShipmentsPutEachFormInTransitOnce) {
    velumar::test::ParametrosRestaurados parametros(kTravaInventario);
    // Lists the sending agency, so the confirmations write inventory rows and a duplicate would be
    // seen in the count.
    parametros.Definir("SeccGeraInventarioEstoque", "0001");
    velumar::test::RpcClient outro;
    Conectar(outro);
    // The race can go either way, so it is run three times, each with a new product, new forms and
    // new shipments.
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const TProdutoTeste p = NovoProduto(50);
        Formas(p, 1, 150);
        const int32_t destino = NovaAgencia("Agência");
        // Items in different orders: the locks must not depend on them.
        const TCLRemessaEstoque a = Salvar(Remessa(kAgencia, destino, {{p.Id, 1, 50}, {p.Id, 51, 100}}));
        const TCLRemessaEstoque b = Salvar(Remessa(kAgencia, destino, {{p.Id, 101, 150}, {p.Id, 51, 100}}));
        TConfirmacao ra, rb;
        // The second client belongs to the thread and writes rb; the main thread uses the default
        // client and writes ra. Both are read after the join.
        std::thread t([&] { rb = Confirmar(b, &outro); });
        ra = Confirmar(a);
        t.join();
        EXPECT_NE(ra.Ok, rb.Ok);
        const TConfirmacao& perdeu = ra.Ok ? rb : ra;
        // All 50 forms of the shared block are in transit for the winner, so the loser finds 0
        // available from 51. Its own first block is not listed.
        EXPECT_EQ(Texto(perdeu.Pacotes.at(1), {"NumeroInicial", "QtdDisponivel"}), "51|0;");
        // The winner's two blocks make 100. A loser that moved its free block before failing would
        // give 150.
        EXPECT_EQ(Transito(p), "100/150");
        EXPECT_EQ(Valor("SELECT SUM(Confirmada) FROM VRK.RemessaEstoque WHERE Id IN (" + std::to_string(a.Id) + ", " +
                        std::to_string(b.Id) + ")"), "1");
        // One "Saída" row for each of the winner's two items; a third or fourth would come from
        // the loser.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.ProdutoInventario WHERE Tipo = 'Saída' AND Produto_Id = " +
                        std::to_string(p.Id)), "2");
    }
    outro.Close();
}

// The same race for conductor shipments, with one range inside the other: 1-100 against 51-100.
// The whole range is refused to the loser even when part of it is free.
TEST_F(RemessaEstoqueTest, TwoTerminalsConfirmingOverlappingConductorShipmentsGiveEachFormToOneConductor) {
    velumar::test::RpcClient outro;
    Conectar(outro);
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const TProdutoTeste p = NovoProduto(50);
        Formas(p, 1, 100);
        // Builds and saves a conductor shipment with a single item; both go to the same conductor
        // and differ in their range.
        auto cob = [&](int ini, int fim) {
            TCLRemessaEstoqueCob r;
            r.Seccionamento_Id_Origem = kAgencia;
            r.Seccionamento_Id_Destino = 2203;
            r.Destino_Codigo = "0120";
            r.Pessoa_Id_Cobrador = 61501;
            r.UsuarioHistorico = kUsuario;
            auto& i = r.Itens.Add();
            i.Produto_Id = p.Id;
            i.NumeroInicial = ini;
            i.NumeroFinal = fim;
            return SalvarCob(r);
        };
        const TCLRemessaEstoqueCob a = cob(1, 100), b = cob(51, 100);
        TConfirmacao ra, rb;
        std::thread t([&] {
            // Resposta turns the raw answer into the same Ok and packets that Confirmar gives, so
            // the two results can be compared alike.
            rb = Resposta(outro.Call(Classe, "ConfirmarRemessaEstoqueCob", {platform::rpc::TransferToJson(b)}));
        });
        ra = Resposta(Pdv.Call(Classe, "ConfirmarRemessaEstoqueCob", {platform::rpc::TransferToJson(a)}));
        t.join();
        EXPECT_NE(ra.Ok, rb.Ok);
        // If a wins, all 100 forms are in transit. If b wins, it is 51 to 100, and 1 to 50 must
        // have stayed behind when a failed.
        EXPECT_EQ(Transito(p), ra.Ok ? "100/100" : "50/100");
    }
    outro.Close();
}

TEST_F(RemessaEstoqueTest, TheMethodsAnswerOverRestToo) {
    // The method's parameter goes in the path: 61501 is the id of a stored conductor shipment. The
    // text looked for is part of the destination's name in the print.
    const auto r = Rest("ImprimirRemessaEstoqueCob/61501");
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_NE(r.Corpo.find("ACERTO DE CAIXA"), std::string::npos) << r.Corpo;
}

// A user id other than the session's must be refused by save, confirm and reversal alike. After
// each group of calls the tables are read to see that the refusal came before any write.
TEST_F(RemessaEstoqueTest, TheActingUserMustBeTheSessionsOwnBeforeAnyWrite) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 50);
    const int32_t destino = NovaAgencia("Agência");
    TCLRemessaEstoque r = Remessa(kAgencia, destino, {{p.Id, 1, 50}});
    r.UsuarioHistorico = 3001;
    // A refused save returns no id, so a unique lot is the handle for checking that no shipment
    // was stored.
    r.Lote = CodigoUnico("L", 20);
    EXPECT_NE(Erro("Execute", {platform::rpc::TransferToJson(r)}), "");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.RemessaEstoque WHERE Lote = '" + r.Lote + "'"), "0");

    // Saved under the right user first and changed afterwards, so the refusals that follow are due
    // to the user and not to a missing shipment.
    TCLRemessaEstoque salva = Salvar(Remessa(kAgencia, destino, {{p.Id, 1, 50}}));
    salva.UsuarioHistorico = 3001;
    EXPECT_NE(Erro("ConfirmarRemessaEstoque", {platform::rpc::TransferToJson(salva)}), "");
    EXPECT_NE(Erro("EstornarRemessaEstoque", {platform::rpc::TransferToJson(salva), "x"}), "");
    EXPECT_EQ(Transito(p), "0/50");
    // Here the user is a plain argument, not a field of an object, and has to be checked just the
    // same.
    EXPECT_NE(Erro("GerarEstornoRemessaEstoqueCobrador", {61501, 3001, "x"}), "");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.EstornoRemessaEstoque WHERE RemessaEstoque_Id = " +
                    std::to_string(salva.Id)), "0");
}

// The two questions treat the destination in opposite ways. A type 01 ticket counts as normal with
// destination 3000 and not with 0001; a type 02 ticket counts as requisitioned with 0001 and not
// with 3000. So for each type one of the two destinations gives false twice.
TEST_F(RemessaEstoqueTest, TicketsOnAShipmentsFormsAreNormalOrRequisitionedAgainstDestination3000) {
    struct Caso {
        const char* tipoBilhete;
        const char* destino;
        bool normal, requisitada;
    };
    const Caso casos[] = {{"01", "3000", true, false}, {"01", "0001", false, false}, {"02", "3000", false, false},
                          {"02", "0001", false, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipoBilhete) + " para " + c.destino);
        const TProdutoTeste p = NovoProduto(50);
        Formas(p, 1, 50, kAgencia, 0, "Utilizado = 1");
        // Ticket number 7 lies inside the item range 1-50, and model and series are padded to 10
        // and 5 as stored tickets are; that is what ties the ticket to the shipment's forms.
        const int32_t bilhete = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, TipoBilh, SitBilh) VALUES ('00001', LPAD('" +
            p.Modelo + "', 10, ' '), LPAD('" + p.Serie + "', 5, ' '), '0000000007', '" + c.tipoBilhete + "', 'N')");
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(bilhete));
        // Saving is enough: both questions are answered for a shipment that has not been
        // confirmed.
        const TCLRemessaEstoque r = Salvar(Remessa(kAgencia, NovaAgencia("Agência"), {{p.Id, 1, 50}}));
        EXPECT_EQ(Chamar("VerificarPassagemNormalAgencia", {r.Id, c.destino}).as_bool(), c.normal);
        EXPECT_EQ(Chamar("VerificarPassagemRequisitadaAgencia", {r.Id, c.destino}).as_bool(), c.requisitada);
    }
}

// Differs from an agency shipment in three ways: it may be confirmed without items, its forms are
// also assigned to the conductor, and it leaves no inventory rows. The check for whole packages
// still applies.
TEST_F(RemessaEstoqueTest, AConductorShipmentIsConfirmedWithoutItemsAndItsFormsGoToTheConductor) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 100);
    auto cob = [&](std::vector<std::pair<int, int>> itens) {
        TCLRemessaEstoqueCob r;
        r.Seccionamento_Id_Origem = kAgencia;
        r.Seccionamento_Id_Destino = 2203;
        r.Destino_Codigo = "0120";
        r.Pessoa_Id_Cobrador = 61501;
        r.DataRemessa = platform::EncodeDate(2026, 3, 5);
        r.UsuarioHistorico = kUsuario;
        for (auto [ini, fim] : itens) {
            auto& i = r.Itens.Add();
            i.Produto_Id = p.Id;
            i.NumeroInicial = ini;
            i.NumeroFinal = fim;
        }
        // Every shipment built here carries one trip, so the empty one lacks items but not a trip.
        auto& v = r.Viagens.Add();
        v.Viagem_Id = 4001;
        return SalvarCob(r);
    };
    const TCLRemessaEstoqueCob vazia = cob({});
    auto ok = Pdv.Call(Classe, "ConfirmarRemessaEstoqueCob", {platform::rpc::TransferToJson(vazia)});
    // An agency shipment with no items is refused with a message; this one is confirmed.
    EXPECT_TRUE(ok.Result.as_bool());

    TCLRemessaEstoqueCob r = cob({{1, 50}, {52, 100}});
    // The trip was added without a shipment id and takes the one given by the save, as items do.
    EXPECT_EQ(r.Viagens.at(0)->RemessaEstoqueCob_Id, r.Id);
    const TConfirmacao falha =
        Resposta(Pdv.Call(Classe, "ConfirmarRemessaEstoqueCob", {platform::rpc::TransferToJson(r)}));
    EXPECT_FALSE(falha.Ok);
    // 52-100 starts one form after a package begins at 51, so it is reported; 1-50 is whole and is
    // not.
    EXPECT_EQ(Texto(falha.Pacotes.at(0), {"NumeroInicial", "NumeroFinal"}), "52|100;");
    // The screen corrects the item and saves before confirming again.
    r.Itens.at(1)->NumeroInicial = 51;
    // The result replaces r, so the confirmation sends what was stored. The count of 2 shows that
    // the corrected item was updated and not added as a third.
    r = SalvarCob(r);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.RemessaEstoqueCobItem WHERE RemessaEstoqueCob_Id = " + std::to_string(r.Id)),
              "2");
    EXPECT_TRUE(Pdv.Call(Classe, "ConfirmarRemessaEstoqueCob", {platform::rpc::TransferToJson(r)}).Result.as_bool());
    // Summing the comparison counts the forms that now have conductor 61501. All 100 are in
    // transit and all 100 are his.
    EXPECT_EQ(Valor("SELECT CONCAT(SUM(EmTransito), '/', SUM(Pessoa_Id_Funcionario = 61501)) FROM "
                    "VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(p.Id)), "100/100");
    // No inventory movement for conductor shipments.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.ProdutoInventario WHERE Produto_Id = " + std::to_string(p.Id)), "0");
}

// The print comes as rows of ready-made text. Ordem begins with the part of the report, 1 to 7,
// followed by a sort key inside the parts that can repeat, so trips (3) come before items (7)
// whatever their ids are.
TEST_F(RemessaEstoqueTest, TheConductorPrintIsAFixedWidthReportTripsFirst) {
    const TProdutoTeste p = NovoProduto(50);
    TCLRemessaEstoqueCob r;
    r.Seccionamento_Id_Origem = kAgencia;
    r.Seccionamento_Id_Destino = 2203;
    r.Pessoa_Id_Cobrador = 61501;
    r.DataRemessa = platform::EncodeDate(2026, 3, 5);
    r.HoraRemessa = platform::EncodeTime(9, 30, 0, 0);
    r.UsuarioHistorico = kUsuario;
    auto& i = r.Itens.Add();
    i.Produto_Id = p.Id;
    i.NumeroInicial = 101;
    i.NumeroFinal = 150;
    r.Viagens.Add().Viagem_Id = 4001;
    const TCLRemessaEstoqueCob salva = SalvarCob(r);
    auto pacote = PacoteDe(Chamar("ImprimirRemessaEstoqueCob", {salva.Id}));
    // One trip and one item give seven rows: two headings, three rules, one trip and one item. The
    // loop below reads rows by index, so a wrong count has to stop the test.
    ASSERT_EQ(pacote->RowCount(), 7u);

    const std::string tracos(160, '-');
    // The id is zero-filled to 10 digits so that keys compare in number order as text; unpadded,
    // 10 would come before 9.
    const std::string item = PadZerosInt(salva.Itens.at(0)->Id, 10);
    const std::vector<std::pair<std::string, std::string>> esperado = {
        {"1", PadRight("LINHA", 8) + PadRight("DATA SAÍDA", 15) + PadRight("HORA SAÍDA", 15) + PadRight("SENTIDO", 10) +
                  PadRight("DESCRIÇÃO", 70)},
        {"2", tracos},
        {"34000202706150800Ida", PadRight("4000", 8) + PadRight("15/06/2027", 15) + PadRight("08:00", 15) +
                                     PadRight("Ida", 10) + PadRight("4000 15/06/2027 08:00 Ida", 70)},
        {"4", tracos},
        {"5", PadRight("EMPRESA", 41) + PadRight("MODELO", 11) + PadRight("SÉRIE", 6) + PadRight("PRODUTO", 41) +
                  PadLeft("Nº INICIAL", 11) + PadLeft("Nº FINAL", 11) + PadLeft("QUANTIDADE", 11)},
        {"6", tracos},
        {"7" + item, PadRight("00001 - " + Valor("SELECT IFNULL(NomeUsual, '') FROM VRK.Pessoa WHERE Id = 2201"), 41) +
                         PadRight(p.Modelo, 11) + PadRight(p.Serie, 6) + PadRight(p.Codigo + " - Produto de teste", 41) +
                         PadLeft("101", 11) + PadLeft("150", 11) + PadLeft("50", 11)},
    };
    for (size_t n = 0; n < esperado.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pacote->Value(n, "Ordem").AsString(), esperado[n].first);
        EXPECT_EQ(pacote->Value(n, "Detalhe").AsString(), esperado[n].second);
        // The first four rows, including the second rule, belong to the trips group and the rest
        // to the products.
        EXPECT_EQ(pacote->Value(n, "Quebra2").AsString(), n < 4 ? "VIAGENS" : "PRODUTOS");
    }
    EXPECT_EQ(pacote->Value(0, "Remessa_Data").AsString(), "05/03/2026");
    EXPECT_EQ(pacote->Value(0, "Remessa_Hora").AsString(), "09:30:00");
    EXPECT_EQ(pacote->Value(0, "Remessa_AgenciaDestino").AsString(), "0120 - AGÊNCIA POUSO ALEGRE - ACERTO DE CAIXA");
    EXPECT_EQ(pacote->Value(0, "Remessa_Cobrador").AsString(), "6101 - COBRADOR DEMO");
    // The total is 150 - 101 + 1 = 50 forms. The first row carries it and the second leaves it
    // empty, so it is not repeated down the report.
    EXPECT_EQ(pacote->Value(0, "TotalItens").AsInteger(), 50);
    EXPECT_TRUE(pacote->Value(1, "TotalItens").IsEmpty());
}

// Of five forms, 2 is in transit and 4 is used. With first argument 2 the list holds every form
// not in transit, used or not: 1, 3, 4, 5. With 1 it holds the used ones: 4.
TEST_F(RemessaEstoqueTest, TheSelectionListGivesTheAgencysFormsNotInTransit) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 5);
    // One statement sets both flags for all five forms: each comparison yields 1 for the named
    // number and 0 for the others.
    ExecutarFormas("UPDATE VRK.ProdutoIndividual SET EmTransito = (Numero = 2), Utilizado = (Numero = 4) WHERE Produto_Id = " +
                   std::to_string(p.Id));
    const platform::TDateTime d = platform::EncodeDate(2026, 1, 1);
    auto todos = PacoteDe(Chamar("CarregarItensRemessaEstoqueAutoDlg",
                                 {2, "", "0001", p.Codigo, platform::rpc::Marshal<platform::TDateTime>::To(d),
                                  platform::rpc::Marshal<platform::TDateTime>::To(d)}));
    EXPECT_EQ(Texto(todos, {"Produto_Codigo", "Modelo_Codigo", "Produto_Numero"}),
              p.Codigo + "|" + p.Modelo + "|1;" + p.Codigo + "|" + p.Modelo + "|3;" + p.Codigo + "|" + p.Modelo + "|4;" +
                  p.Codigo + "|" + p.Modelo + "|5;");
    auto usados = PacoteDe(Chamar("CarregarItensRemessaEstoqueAutoDlg",
                                  {1, "", "0001", p.Codigo, platform::rpc::Marshal<platform::TDateTime>::To(d),
                                   platform::rpc::Marshal<platform::TDateTime>::To(d)}));
    EXPECT_EQ(Texto(usados, {"Produto_Numero"}), "4;");
}

}  // namespace
}  // namespace estoquetest
