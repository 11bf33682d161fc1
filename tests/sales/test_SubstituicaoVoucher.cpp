// Substitution by voucher and the undo operations over TCP against the private database:
// the new ticket copied under the new form (toll folded on an interstate trip, type "12"
// made "01", the sale confirmed unless paid by link), the refusals that write nothing, two
// terminals substituting one ticket at once, and each undo giving the old ticket back.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "MudancasTeste.h"
#include "base/uTipo_Email.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "platform/rpc/Marshal.h"

namespace vendastest {
namespace {

class SubstituicaoVoucherTest : public MudancasTest {
protected:
    void TearDown() override {
        for (int32_t n : novas) {
            const std::string id = std::to_string(n);
            Limpeza.push_back("DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND "
                              "p.Modelo = h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + id);
            Limpeza.push_back("DELETE FROM DaRod.MSGPA50PedagioIntegrado WHERE MSGPA50_Id = " + id);
            Limpeza.push_back("DELETE FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + id);
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + id);
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + id);
        }
        MudancasTest::TearDown();
    }

    // The new form: "VOUCHER", or a BP-e form of the test's own ("BPE" and the process).
    TImpressoPersistent Forma(const std::string& mod) {
        TImpressoPersistent i;
        i.Empresa_Codigo = "00001";
        i.Modelo_Codigo = mod;
        i.Serie_Codigo = "9";
        i.Bilhete_Numero = NovoNumero();
        return i;
    }
    std::string Bpe() const { return "BPE" + modelo.substr(2); }

    // "" and the new ticket's id, or the refusal.
    std::string Substituir(int32_t antiga, const TImpressoPersistent& forma, int32_t venda, bool v2 = false,
                           bool eBPe = false, int32_t* nova = nullptr, velumar::test::RpcClient* c = nullptr,
                           const std::string& agencia = "0001") {
        json::array args{"00001", "1", modelo, Numero(antiga), agencia, "3001",
                         platform::rpc::TransferToJson(forma), venda, eBPe, platform::rpc::TransferToJson(TKaDadosECF{}), 0};
        if (v2) args.push_back(platform::rpc::TransferToJson(TNFSeDados{}));
        const char* metodo = v2 ? "ConfirmarSubstituicaoDePassagemVoucher_V2" : "ConfirmarSubstituicaoDePassagemVoucher";
        try {
            const auto r = Chamar(c ? *c : Pdv, metodo, std::move(args));
            const int32_t id = int32_t(r.Out.at(0).as_int64());
            novas.push_back(id);
            if (nova) *nova = id;
            return "";
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
    }
    std::vector<int32_t> novas;
};

// Interstate, with the integrated toll on: 100.00 with 7.50 of toll becomes 107.50 with its
// toll row; the new VOUCHER carries the agency's voucher company, type "12" becomes "01",
// the old ticket is "E" with an issue link, the sale holds the new ticket and is confirmed.
TEST_F(SubstituicaoVoucherTest, VoucherCopiesTheTicketAndConfirmsTheSale) {
    TravaBanco trava("velumar_precificacao_parametros");
    velumar::test::ParametrosRestaurados parametros;
    parametros.Definir("PedagioAdicionalIntegrado", "S");
    const int32_t antiga = Passagem({{"Tarifa", "100.00"}, {"Pedagio", "7.50"}, {"TipoBilh", "12"}});
    const int32_t venda = Venda();
    int32_t nova = 0;
    ASSERT_EQ(Substituir(antiga, Forma("VOUCHER"), venda, false, false, &nova), "");
    ASSERT_GT(nova, 0);
    EXPECT_EQ(Coluna(nova, "CONCAT_WS('|', Empresa, TRIM(Modelo), Tarifa, Pedagio, TipoBilh, CodAgExt, Operador, "
                           "NomePass, Poltrona)"),
              "00001|VOUCHER|107.50|0.00|01|0001|3001|TESTE MUDANCA|05");
    EXPECT_EQ(Valor("SELECT FORMAT(Valor, 2, 'en_US') FROM DaRod.MSGPA50PedagioIntegrado WHERE MSGPA50_Id = " + std::to_string(nova)),
              "7.50");
    EXPECT_EQ(Coluna(antiga, "SitBilh"), "E");
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(antiga) +
                     " AND Passagem_Id_Vinculada = " + std::to_string(nova) + " AND Tipo = 10"),
              1);
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(venda) + " AND MSGPA50_Id = " +
                     std::to_string(nova)),
              1);
    EXPECT_EQ(Contar("FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(nova)), 1);
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM Venda WHERE Id = " + std::to_string(venda)), "1");
}

// The refusals write nothing: empty identity, a missing ticket, a ticket already linked to
// a ticket that exists, another agency. A link to a ticket that is gone is cleared instead.
TEST_F(SubstituicaoVoucherTest, RefusalsWriteNothing) {
    const int32_t antiga = Passagem();
    const int32_t venda = Venda();
    {
        json::array args{"00001", "1", modelo, "", "0001", "3001", platform::rpc::TransferToJson(Forma(Bpe())), venda,
                         false, platform::rpc::TransferToJson(TKaDadosECF{}), 0};
        EXPECT_EQ(Erro("ConfirmarSubstituicaoDePassagemVoucher", std::move(args)),
                  "Parâmetros inválido! tente novamente!");
    }
    json::array falta{"00001", "1", modelo, "77", "0001", "3001", platform::rpc::TransferToJson(Forma(Bpe())), venda,
                      false, platform::rpc::TransferToJson(TKaDadosECF{}), 0};
    EXPECT_EQ(Erro("ConfirmarSubstituicaoDePassagemVoucher", falta),
              "Erro ao gravar a substituição de passagem Passagem não encontrada no sistema.");
    falta.push_back(platform::rpc::TransferToJson(TNFSeDados{}));
    EXPECT_EQ(Erro("ConfirmarSubstituicaoDePassagemVoucher_V2", falta),
              "Erro ao gravar a substituição de passagem Passagem não encontrada no sistema.");
    EXPECT_NE(Substituir(antiga, Forma(Bpe()), venda, false, false, nullptr, nullptr, "0120"), "");

    const int32_t outra = Passagem();
    Vinculo(antiga, outra, 10);
    db->ExecSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (" +
                std::to_string(antiga) + ", 999999999, 10)");
    EXPECT_EQ(Substituir(antiga, Forma(Bpe()), venda),
              "Erro ao gravar a substituição de passagem Passagem principal já vinculada!");
    EXPECT_EQ(Coluna(antiga, "SitBilh"), "N");
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(antiga)), 2);
    EXPECT_EQ(Contar("FROM DaROD.MSGPA50 WHERE Modelo = LPAD('" + Bpe() + "', 10, ' ')"), 0);
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM Venda WHERE Id = " + std::to_string(venda)), "0");

    // Only the stale link left: it goes and the substitution is made.
    db->ExecSQL("DELETE FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(outra));
    EXPECT_EQ(Substituir(antiga, Forma(Bpe()), venda), "");
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Vinculada = 999999999"), 0);
}

// A sale paid by link stays unconfirmed; _V2 with a BP-e writes the substitution link and
// its zero-amount row, no item, and leaves the sale as it was.
TEST_F(SubstituicaoVoucherTest, LinkPaidSaleAndTheSecondMember) {
    const int32_t antiga = Passagem(), venda = Venda();
    db->ExecSQL("INSERT INTO VendaPagamentoLink (Venda_Id) VALUES (" + std::to_string(venda) + ")");
    Limpeza.push_back("DELETE FROM VendaPagamentoLink WHERE Venda_Id = " + std::to_string(venda));
    int32_t nova = 0;
    ASSERT_EQ(Substituir(antiga, Forma(Bpe()), venda, false, false, &nova), "");
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE MSGPA50_Id = " + std::to_string(nova)), 1);
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM Venda WHERE Id = " + std::to_string(venda)), "0");

    const int32_t velha = Passagem(), venda2 = Venda();
    int32_t nova2 = 0;
    ASSERT_EQ(Substituir(velha, Forma("VOUCHER"), venda2, true, true, &nova2), "");
    EXPECT_GT(nova2, 0);
    EXPECT_EQ(Coluna(velha, "SitBilh"), "S");
    EXPECT_EQ(Contar("FROM VendaSubstituicao s JOIN PassagemVinculo v ON v.Id = s.PassagemVinculo_Id WHERE s.Venda_Id = " +
                     std::to_string(venda2) + " AND v.Tipo = 3 AND v.Passagem_Id_Vinculada = " + std::to_string(nova2)),
              1);
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(venda2)), 0);
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM Venda WHERE Id = " + std::to_string(venda2)), "0");
    // A second substitution of the same ticket by _V2 is refused.
    EXPECT_EQ(Substituir(velha, Forma(Bpe()), venda2, true, true),
              "Erro ao gravar a substituição de passagem Passagem principal já vinculada!");
}

// Two terminals substitute one ticket at once: one new ticket; the other call is refused
// and writes nothing.
TEST_F(SubstituicaoVoucherTest, TwoTerminalsMakeOneNewTicket) {
    for (int rodada = 0; rodada < 3; ++rodada) {
        const int32_t antiga = Passagem(), venda = Venda();
        velumar::test::RpcClient outro;
        Conectar(outro);
        const TImpressoPersistent a = Forma(Bpe()), b = Forma(Bpe());
        std::string ea = "-", eb = "-";
        std::thread ta([&] { ea = Substituir(antiga, a, venda); });
        std::thread tb([&] { eb = Substituir(antiga, b, venda, false, false, nullptr, &outro); });
        ta.join();
        tb.join();
        EXPECT_TRUE(ea.empty() != eb.empty()) << ea << " / " << eb;
        EXPECT_EQ(ea + eb, "Erro ao gravar a substituição de passagem Passagem principal já vinculada!");
        EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Tipo = 10 AND Passagem_Id_Principal = " + std::to_string(antiga)), 1);
        EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(venda)), 1);
    }
}

// ---- Undo ------------------------------------------------------------------------------

// The temporary voucher or BP-e goes; the principal is normal again and its stored
// (padded) identity comes back; the sale stays.
TEST_F(SubstituicaoVoucherTest, TemporaryEmissionUndone) {
    const int32_t antiga = Passagem(PartidaPropria()), venda = Venda();
    const TImpressoPersistent forma = Forma(Bpe());
    int32_t nova = 0;
    ASSERT_EQ(Substituir(antiga, forma, venda, false, false, &nova), "");
    const auto r = ChamarTudo("DesfazerBPeTemporario", {"00001", Bpe(), "9", std::to_string(forma.Bilhete_Numero),
                                                        "", "", "", ""});
    EXPECT_TRUE(r.Result.as_bool());
    ASSERT_EQ(r.Out.size(), 4u);
    EXPECT_EQ(r.Out[0].as_string(), "00001");
    EXPECT_EQ(std::string(r.Out[1].as_string()), std::string(10 - modelo.size(), ' ') + modelo);
    EXPECT_EQ(r.Out[2].as_string(), "    1");
    EXPECT_EQ(std::string(r.Out[3].as_string()), PadZeros(Numero(antiga), 10));
    EXPECT_EQ(Coluna(nova, "Id"), "<none>");
    EXPECT_EQ(Coluna(antiga, "SitBilh"), "N");
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(antiga)), 0);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Venda WHERE Id = " + std::to_string(venda)), "1");
    EXPECT_EQ(Erro("DesfazerBPeTemporario", {"00001", modelo, "1", Numero(antiga), "", "", "", ""}),
              "Não existe vinculo de emissão de Voucher/BP-e");
}

// Undoing a substitution deletes its own refund (the old ticket's newest live one) with its
// reimbursement rows, keeps an earlier reversed refund, and takes away the new ticket, its
// sale, the links and the last history line of each ticket.
TEST_F(SubstituicaoVoucherTest, UndoKeepsAnEarlierReversedRefund) {
    const int32_t antiga = Passagem(PartidaPropria({{"SitBilh", "S"}})), nova = Passagem(), venda = Venda();
    Vinculo(antiga, nova, 3);
    const std::string vinculo = Valor("SELECT MAX(Id) FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " +
                                      std::to_string(nova));
    db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " +
                std::to_string(nova) + ")");
    db->ExecSQL("INSERT INTO VendaSubstituicao (Venda_Id, PassagemVinculo_Id) VALUES (" + std::to_string(venda) + ", " +
                vinculo + ")");
    auto devolucao = [&]() {
        db->ExecSQL("INSERT INTO DevolucaoPassagem (Numero) VALUES (NULL)");
        const std::string d = std::to_string(db->LastInsertId());
        db->ExecSQL("INSERT INTO DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id) VALUES (" + d + ", " +
                    std::to_string(antiga) + ")");
        db->ExecSQL("INSERT INTO VendaPagamentoReembolso (VendaPagamento_Id, DevolucaoPassagem_Id, Valor) VALUES (0, " +
                    d + ", 10)");
        Limpeza.push_back("DELETE FROM VendaPagamentoReembolso WHERE DevolucaoPassagem_Id = " + d);
        Limpeza.push_back("DELETE FROM DevolucaoPassagemCancel WHERE DevolucaoPassagem_Id = " + d);
        Limpeza.push_back("DELETE FROM DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + d);
        Limpeza.push_back("DELETE FROM DevolucaoPassagem WHERE Id = " + d);
        return d;
    };
    const std::string anterior = devolucao();
    db->ExecSQL("INSERT INTO DevolucaoPassagemCancel (DevolucaoPassagem_Id) VALUES (" + anterior + ")");
    const std::string automatica = devolucao();
    int ordem = 0;
    for (int32_t id : {antiga, antiga, nova}) {
        const std::string n = std::to_string(++ordem);
        db->ExecSQL("INSERT INTO DaROD.MSATA63 (cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) SELECT Codigo, Modelo, "
                    "Serie, Bilhete, '0" + n + "', 'Linha " + n + "' FROM DaROD.MSGPA50 WHERE Id = " +
                    std::to_string(id));
    }
    ASSERT_EQ(Historico(antiga).size(), 2u);

    TVendaSubstituicaoV3 s;
    s.Venda_Id = venda;
    s.PassagemVinculo_Principal = antiga;
    s.PassagemVinculo_Vinculada = nova;
    EXPECT_TRUE(Chamar("DesfazerSubstituicaoDePassagem_V3",
                       {platform::rpc::TransferToJson(s), false, platform::rpc::TransferToJson(TKaDadosECF{})})
                    .as_bool());
    EXPECT_EQ(Contar("FROM DevolucaoPassagem WHERE Id = " + anterior), 1);
    EXPECT_EQ(Contar("FROM DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + anterior), 1);
    EXPECT_EQ(Contar("FROM VendaPagamentoReembolso WHERE DevolucaoPassagem_Id = " + anterior), 1);
    EXPECT_EQ(Contar("FROM DevolucaoPassagem WHERE Id = " + automatica), 0);
    EXPECT_EQ(Contar("FROM DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + automatica), 0);
    EXPECT_EQ(Contar("FROM VendaPagamentoReembolso WHERE DevolucaoPassagem_Id = " + automatica), 0);
    EXPECT_EQ(Coluna(antiga, "SitBilh"), "N");
    EXPECT_EQ(Coluna(nova, "Id"), "<none>");
    EXPECT_EQ(Contar("FROM Venda WHERE Id = " + std::to_string(venda)), 0);
    EXPECT_EQ(Contar("FROM VendaSubstituicao WHERE Venda_Id = " + std::to_string(venda)), 0);
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(antiga)), 0);
    ASSERT_EQ(Historico(antiga).size(), 1u);
    EXPECT_EQ(Historico(antiga)[0], "Linha 1");
}

// A sale whose new ticket's BP-e was authorised, or issued in contingency, is not undone;
// a key that is not a whole access key does not stop it.
TEST_F(SubstituicaoVoucherTest, IssuedBPeRefusesTheUndo) {
    struct Caso {
        const char* chave;
        const char* protocolo;
        const char* contingencia;
        std::string msg;
    };
    const std::string chave(44, '3');
    const std::vector<Caso> casos = {
        {chave.c_str(), "135000000000001", nullptr,
         "O BP-e referênte a este bilhete já foi emitido, consulte os detalhes da passagem e realize a impressão."},
        {chave.c_str(), "1350", "2027-07-01 10:00:00",
         "O BP-e referênte a este bilhete foi emitido em contingência, consulte os detalhes da passagem e realize a "
         "impressão."},
        {"3512", "135000000000001", nullptr, ""},
    };
    for (const Caso& c : casos) {
        const int32_t antiga = Passagem(PartidaPropria({{"SitBilh", "S"}})), nova = Passagem(), venda = Venda();
        Vinculo(antiga, nova, 3);
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, DataHoraContingencia) VALUES "
                 "(:V, :P, :C, :Pr, :D)");
        q.ParamByName("V").SetAsInteger(venda);
        q.ParamByName("P").SetAsInteger(nova);
        q.ParamByName("C").SetAsString(c.chave);
        q.ParamByName("Pr").SetAsString(c.protocolo);
        if (c.contingencia) q.ParamByName("D").SetAsString(c.contingencia);
        else q.ParamByName("D").SetValue(platform::Variant::Null());
        q.ExecSQL();
        const auto r = ChamarTudo("DesfazerProcessoSubstituicaoEmissaoBPe_v2", {venda, ""});
        EXPECT_EQ(std::string(r.Out.at(0).as_string()), c.msg);
        EXPECT_EQ(r.Result.as_bool(), c.msg.empty());
        EXPECT_EQ(Contar("FROM Venda WHERE Id = " + std::to_string(venda)), c.msg.empty() ? 0 : 1);
        EXPECT_EQ(Coluna(nova, "COUNT(*)"), c.msg.empty() ? "0" : "1");
        EXPECT_EQ(Coluna(antiga, "SitBilh"), c.msg.empty() ? "N" : "S");
    }
}

// A ticket tied only provisionally goes with its items; its sale stays while another
// ticket is still in it. A ticket that is also a substitution's new ticket is not touched.
TEST_F(SubstituicaoVoucherTest, PendingLinkUndone) {
    const int32_t principal = Passagem(), pendente = Passagem(), outra = Passagem(), venda = Venda();
    Vinculo(principal, pendente, 8);
    for (int32_t id : {pendente, outra})
        db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " +
                    std::to_string(id) + ")");
    const int32_t ambas = Passagem();
    Vinculo(principal, ambas, 8);
    Vinculo(principal, ambas, 3);
    EXPECT_EQ(Erro("DesfazerVinculoProcessando_v2", {"1", " " + modelo, "1", Numero(ambas)}),
              "Não existe vinculo substituição/remarcação em processamento!");

    EXPECT_TRUE(Chamar("DesfazerVinculoProcessando_v2", {"1", " " + modelo, "1", Numero(pendente)}).as_bool());
    EXPECT_EQ(Coluna(pendente, "Id"), "<none>");
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(venda)), 1);
    EXPECT_EQ(Contar("FROM Venda WHERE Id = " + std::to_string(venda)), 1);
    EXPECT_EQ(Coluna(principal, "SitBilh"), "N");
}

// The BP-e that failed becomes a cancelled voucher under the given identity, its links and
// items go and the principal is normal again.
TEST_F(SubstituicaoVoucherTest, FailedBPeBecomesACancelledVoucher) {
    const int32_t principal = Passagem(PartidaPropria({{"SitBilh", "E"}})), temporaria = Passagem(), venda = Venda();
    Vinculo(principal, temporaria, 10);
    db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " +
                std::to_string(temporaria) + ")");
    EXPECT_TRUE(
        Chamar("AtualizarPassagemVoucher", {"Rejeição 999", temporaria, "00001", modelo, "7", "123"}).as_bool());
    EXPECT_EQ(Coluna(temporaria, "CONCAT_WS('|', Codigo, TRIM(Modelo), Serie, Bilhete, SitBilh)"),
              "00001|" + modelo + "|    7|0000000123|C");
    EXPECT_EQ(Coluna(principal, "SitBilh"), "N");
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(temporaria)), 0);
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE MSGPA50_Id = " + std::to_string(temporaria)), 0);
}

// Every flow that makes a put-aside ticket valid again takes its seat back under the seat
// guard: with the seat sold again meanwhile it is refused with the seat refusal and changes
// nothing (one valid ticket on the seat); with the seat still free it works as before.
TEST_F(SubstituicaoVoucherTest, UndoGivesTheSeatBackOnlyWhenItIsFree) {
    struct Desfeita {
        int32_t antiga = 0, nova = 0, venda = 0;
    };
    // The put-aside state each flow undoes, and its call.
    struct Caso {
        const char* metodo;
        const char* situacao;  // the old ticket's, while put aside
        int tipo;              // the link from the old ticket to the new one
        std::string modelo;    // of the new ticket ("" the test's)
        std::function<velumar::test::RpcReply(const Desfeita&)> chamar;
        std::vector<std::pair<std::string, std::string>> colunas = {};  // of the old ticket
    };
    const auto substituicao = [&](auto objeto, const char* metodo) {
        return [&, objeto, metodo](const Desfeita& d) mutable {
            objeto.Venda_Id = d.venda;
            objeto.PassagemVinculo_Principal = d.antiga;
            objeto.PassagemVinculo_Vinculada = d.nova;
            return ChamarTudo(metodo, {platform::rpc::TransferToJson(objeto), false,
                                       platform::rpc::TransferToJson(TKaDadosECF{})});
        };
    };
    const std::vector<Caso> casos = {
        {"DesfazerSubstituicaoDePassagem", "S", 3, "",
         substituicao(TVendaSubstituicao{}, "DesfazerSubstituicaoDePassagem")},
        {"DesfazerSubstituicaoDePassagem_V2", "S", 3, "",
         substituicao(TVendaSubstituicaoV2{}, "DesfazerSubstituicaoDePassagem_V2")},
        {"DesfazerSubstituicaoDePassagem_V3", "S", 3, "",
         substituicao(TVendaSubstituicaoV3{}, "DesfazerSubstituicaoDePassagem_V3")},
        {"DesfazerProcessoSubstituicaoEmissaoBPe", "S", 3, "",
         [&](const Desfeita& d) { return ChamarTudo("DesfazerProcessoSubstituicaoEmissaoBPe", {d.venda}); }},
        {"DesfazerProcessoSubstituicaoEmissaoBPe_v2", "S", 3, "",
         [&](const Desfeita& d) { return ChamarTudo("DesfazerProcessoSubstituicaoEmissaoBPe_v2", {d.venda, ""}); }},
        {"DesfazerBPeTemporario", "E", 10, "",
         [&](const Desfeita& d) {
             return ChamarTudo("DesfazerBPeTemporario", {"00001", modelo, "1", Numero(d.nova), "", "", "", ""});
         }},
        {"AtualizarPassagemVoucher", "E", 10, "",
         [&](const Desfeita& d) {
             return ChamarTudo("AtualizarPassagemVoucher",
                               {"Rejeição 999", d.nova, "00001", modelo, "7", std::to_string(NovoNumero())});
         }},
        {"ExcluirItem", "S", 3, "VOUCHER",
         [&](const Desfeita& d) {
             return ChamarTudo("ExcluirItem", {"1", "VOUCHER", "1", "01", Numero(d.nova), 0});
         }},
        // The support correction, on a ticket of an agency outside the card programme (one the
        // agency table does not know).
        {"AlterarSitBilhete", "C", 0, "",
         [&](const Desfeita& d) {
             return Pdv.Call("TSMManutencaoSuporte", "AlterarSitBilhete", {3002, d.antiga, "N"});
         },
         {{"CodAgExt", "Z" + std::to_string(::getpid() % 100000)}}},
    };
    for (const Caso& c : casos) {
        for (const bool revendida : {true, false}) {
            SCOPED_TRACE(std::string(c.metodo) + (revendida ? ": poltrona revendida" : ": poltrona livre"));
            Desfeita d;
            auto colunas = c.colunas;
            colunas.emplace_back("SitBilh", c.situacao);
            const auto partida = PartidaPropria(colunas);
            d.antiga = Passagem(partida);
            d.nova = Passagem({}, c.modelo);
            d.venda = Venda();
            if (c.tipo) Vinculo(d.antiga, d.nova, c.tipo);
            db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(d.venda) + ", " +
                        std::to_string(d.nova) + ")");
            if (c.tipo == 3)
                db->ExecSQL("INSERT INTO VendaSubstituicao (Venda_Id, PassagemVinculo_Id) SELECT " +
                            std::to_string(d.venda) + ", MAX(Id) FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " +
                            std::to_string(d.nova));
            // The seat the exchange freed, sold again: seat 05 of the old ticket's departure.
            const std::vector<std::pair<std::string, std::string>> revenda(partida.end() - 2, partida.end());
            const int32_t outra = revendida ? Passagem(revenda) : 0;
            const std::string poltrona = "CodLin = '4000' AND Saida = '2027-07-19' AND HorInic = '" +
                                         revenda[0].second + "' AND Poltrona = '05' AND SitBilh = 'N'";
            std::string erro;
            try {
                c.chamar(d);
            } catch (const velumar::test::RpcError& e) {
                erro = e.Message;
            }
            if (revendida) {
                EXPECT_NE(erro.find("Poltrona 5 já vendida ou reservada neste trecho."), std::string::npos) << erro;
                EXPECT_EQ(Coluna(d.antiga, "SitBilh"), c.situacao);
                EXPECT_EQ(Coluna(d.nova, "SitBilh"), "N") << "nothing of the undo stays";
                EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(d.venda)), 1);
                EXPECT_EQ(Contar("FROM DaROD.MSGPA50 WHERE " + poltrona), 1);
                EXPECT_EQ(Coluna(outra, "SitBilh"), "N");
            } else {
                EXPECT_EQ(erro, "");
                EXPECT_EQ(Coluna(d.antiga, "SitBilh"), "N");
                EXPECT_EQ(Contar("FROM DaROD.MSGPA50 WHERE " + poltrona), 1);
            }
        }
    }
}

// The undo members delete a sale, its items, payments and refund and a ticket named by the
// ids sent: each one refuses, with nothing deleted, a new sale or new ticket of another
// agency, and one that records no agency at all. Beside them the flows they must keep: the
// operator's own undo, also of an exchange whose old ticket another agency issued.
TEST_F(SubstituicaoVoucherTest, UndoKeepsToTheOperatorsSaleAndTickets) {
    struct Desfeita {
        int32_t antiga = 0, nova = 0, venda = 0;
    };
    struct Caso {
        const char* metodo;
        const char* situacao;  // the old ticket's, while put aside
        int tipo;              // the link from the old ticket to the new one
        std::function<std::string(const Desfeita&)> chamar;
    };
    const auto substituicao = [&](auto objeto, const char* metodo) {
        return [&, objeto, metodo](const Desfeita& d) mutable {
            objeto.Venda_Id = d.venda;
            objeto.PassagemVinculo_Principal = d.antiga;
            objeto.PassagemVinculo_Vinculada = d.nova;
            return Erro(metodo, {platform::rpc::TransferToJson(objeto), false,
                                 platform::rpc::TransferToJson(TKaDadosECF{})});
        };
    };
    const std::vector<Caso> casos = {
        {"DesfazerSubstituicaoDePassagem", "S", 3, substituicao(TVendaSubstituicao{}, "DesfazerSubstituicaoDePassagem")},
        {"DesfazerSubstituicaoDePassagem_V2", "S", 3,
         substituicao(TVendaSubstituicaoV2{}, "DesfazerSubstituicaoDePassagem_V2")},
        {"DesfazerSubstituicaoDePassagem_V3", "S", 3,
         substituicao(TVendaSubstituicaoV3{}, "DesfazerSubstituicaoDePassagem_V3")},
        {"DesfazerProcessoSubstituicaoEmissaoBPe", "S", 3,
         [&](const Desfeita& d) { return Erro("DesfazerProcessoSubstituicaoEmissaoBPe", {d.venda}); }},
        {"DesfazerProcessoSubstituicaoEmissaoBPe_v2", "S", 3,
         [&](const Desfeita& d) { return Erro("DesfazerProcessoSubstituicaoEmissaoBPe_v2", {d.venda, ""}); }},
        {"DesfazerBPeTemporario", "E", 10,
         [&](const Desfeita& d) {
             return Erro("DesfazerBPeTemporario", {"00001", modelo, "1", Numero(d.nova), "", "", "", ""});
         }},
        {"AtualizarPassagemVoucher", "E", 10,
         [&](const Desfeita& d) {
             return Erro("AtualizarPassagemVoucher",
                         {"Rejeição 999", d.nova, "00001", modelo, "7", std::to_string(NovoNumero())});
         }},
        {"DesfazerVinculoProcessando_v2", "S", 8,
         [&](const Desfeita& d) { return Erro("DesfazerVinculoProcessando_v2", {"1", " " + modelo, "1", Numero(d.nova)}); }},
    };
    // Who owns the new sale and ticket, and the old ticket; "<null>" records no agency.
    struct Dono {
        const char* nome;
        const char* vendaAgencia;  // Venda.Seccionamento_Id
        const char* nova;          // the new ticket's CodAgExt
        const char* antiga;        // the old ticket's CodAgExt
        bool recusa;
    };
    const Dono donos[] = {
        {"de outra agência", "2", "0120", "0001", true},
        {"sem agência", "NULL", "<null>", "0001", true},
        {"do operador", "1", "0001", "0001", false},
        {"troca de passagem de outra agência", "1", "0001", "0120", false},
    };
    for (const Caso& c : casos) {
        for (const Dono& k : donos) {
            SCOPED_TRACE(std::string(c.metodo) + ": " + k.nome);
            Desfeita d;
            d.antiga = Passagem(PartidaPropria({{"SitBilh", c.situacao}, {"CodAgExt", k.antiga}, {"Agencia", k.antiga}}));
            d.nova = Passagem({{"CodAgExt", k.nova}, {"Agencia", k.nova}});
            db->ExecSQL(std::string("INSERT INTO Venda (Confirmada, Tipo, Seccionamento_Id) VALUES (0, 'Venda', ") +
                        k.vendaAgencia + ")");
            d.venda = int32_t(db->LastInsertId());
            vendas.push_back(d.venda);
            Vinculo(d.antiga, d.nova, c.tipo);
            db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(d.venda) + ", " +
                        std::to_string(d.nova) + ")");
            if (c.tipo == 3)
                db->ExecSQL("INSERT INTO VendaSubstituicao (Venda_Id, PassagemVinculo_Id) SELECT " +
                            std::to_string(d.venda) + ", MAX(Id) FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " +
                            std::to_string(d.nova));
            const std::string erro = c.chamar(d);
            if (k.recusa) {
                EXPECT_NE(erro.find("Operação recusada: a venda pertence a outro seccionamento."), std::string::npos)
                    << erro;
                EXPECT_EQ(Coluna(d.antiga, "SitBilh"), c.situacao);
                EXPECT_EQ(Coluna(d.nova, "SitBilh"), "N");
                EXPECT_EQ(Contar("FROM Venda WHERE Id = " + std::to_string(d.venda)), 1);
                EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(d.venda)), 1);
                EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(d.nova)), 1);
            } else {
                EXPECT_EQ(erro, "");
                EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(d.venda) +
                                 " AND MSGPA50_Id = " + std::to_string(d.nova)), 0);
            }
        }
    }
}

TEST_F(SubstituicaoVoucherTest, SimilarLinkComparesExactly) {
    const int32_t id = Passagem();
    struct Caso {
        int32_t id;
        const char *embarque, *desembarque, *sentido, *categoria;
        bool similar;
    };
    const std::vector<Caso> casos = {{id, "0001", "0120", "1", "01", true},
                                     {id, "0001", "0120", "2", "01", false},
                                     {id, "0001", "0121", "1", "01", false},
                                     {id, "0001", "0120", "1", "1", false},
                                     {999999999, "0001", "0120", "1", "01", false}};
    for (const Caso& c : casos)
        EXPECT_EQ(Chamar("VerificarPassagemVinculoEhSimilar", {c.id, c.embarque, c.desembarque, c.sentido, c.categoria})
                      .as_bool(),
                  c.similar)
            << c.sentido << c.desembarque << c.categoria;
}

}  // namespace
}  // namespace vendastest
