// Channel confirmation over TCP against the private database: contract tickets with their
// requisition and requisitioned fares, a refused row undoing the whole call, link and PIX
// sales, fiscal-printer counters, ALP attendance through the ALP module's steps, and the
// session and contract the call needs.
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/PacotesTeste.h"
#include "VendasTeste.h"
#include "sales/uVendasGanchos.h"
#include "base/KaUtils.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "platform/core/Exception.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

using platform::FieldType;
using platform::Variant;

struct LinhaContrato {
    int32_t passagem = 0;
    int32_t item = 0;  // VendaItem_Id
    int32_t pdv = 0;
    double acrescimo = 0, desconto = 0;
    int32_t itinerario = 0;
    std::string embarqueAlternativo;  // "": NULL
};

class ContratoTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        nome = "Contrato " + dados->Codigo("C");
        sessao.Usuario_Id = 3002;
        sessao.Usuario_Login = "admin";
        sessao.Seccionamento_Id = 1;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_Id = 3001;
        sessao.Funcionario_CodigoSAT = "3001";
        sessao.Funcionario_NomeUsual = "Operador";
    }
    void TearDown() override {
        vendasganchos::DefinirBuscarPassagemAtend(nullptr);
        vendasganchos::DefinirVerificarPassagemPendenteCX(nullptr);
        VendasTest::TearDown();
    }
    int32_t Venda() {
        return dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(1)}});
    }
    // A dated BP-e ticket of the test (number unique to the process and call).
    int32_t Passagem(const std::string& tipo, const char* tarifa, const char* sit = "N",
                     const char* modelo = "       BPE") {
        const std::string numero =
            PadZeros("1" + PadZeros(std::to_string(::getpid() % 100000), 5) + PadZeros(std::to_string(++contador), 3),
                     10);
        Limpeza.push_back("DELETE FROM VRK.PassagemTemp WHERE A50cBilhete = '" + numero + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + numero + "'");
        const int32_t id = dados->Inserir("DaROD.MSGPA50",
                              {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V(modelo)},
                               {"Serie", V("    1")}, {"Bilhete", V(numero)}, {"CodLin", V("1000")},
                               {"Linha", V("1000")}, {"Sentido", V("1")}, {"Saida", V("2026-02-02")},
                               {"HorInic", V("08:00:00")}, {"Viagem", V("2026-02-02")}, {"HorPart", V("08:00:00")},
                               {"Categ", V("01")}, {"Poltrona", V("10")}, {"CodOrig", V("0001")},
                               {"CodDes", V("0120")}, {"CodEmb", V("0001")}, {"Desemb", V("0120")},
                               {"CodAgExt", V("0001")}, {"Tarifa", V(tarifa)}, {"Seguro", V("0")},
                               {"TaxaEmb", V("0")}, {"Pedagio", V("0")}, {"Balsa", V("0")}, {"TipoBilh", V(tipo)},
                               {"SitBilh", V(sit)}, {"NomePass", V(nome)}, {"NumReq", V("REQ")},
                               {"Venda", V("2026-01-12")}});
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + std::to_string(id));
        return id;
    }
    TContrato ContratoVazio() { return TContrato{}; }
    json::value Pacote(const std::vector<LinhaContrato>& linhas) {
        std::vector<platform::PacketField> campos = {
            CampoPacote("Bilhete_Empresa", FieldType::String, 5), CampoPacote("Bilhete_Modelo", FieldType::String, 10),
            CampoPacote("Bilhete_Serie", FieldType::String, 5), CampoPacote("Bilhete_Numero", FieldType::String, 10),
            CampoPacote("VendaItem_Id", FieldType::Integer), CampoPacote("PDV", FieldType::Integer),
            CampoPacote("Seccionamento_Origem", FieldType::String, 10),
            CampoPacote("Embarque_Alternativo", FieldType::String, 10),
            CampoPacote("Contrato_ItinerarioID", FieldType::Integer),
            CampoPacote("Contrato_ValorAcrescimo", FieldType::Currency),
            CampoPacote("Contrato_ValorDesconto", FieldType::Currency),
            CampoPacote("DataHoraSaida", FieldType::DateTime)};
        auto p = std::make_shared<platform::DataPacket>(std::move(campos));
        for (const LinhaContrato& l : linhas) {
            platform::Query q(db.get());
            q.SetSQL("SELECT Codigo, TRIM(Modelo), TRIM(Serie), Bilhete FROM DaROD.MSGPA50 WHERE Id = :Id");
            q.ParamByName("Id").SetAsInteger(l.passagem);
            q.Open();
            p->AppendRow({Variant(q.Fields(0).AsString()), Variant(q.Fields(1).AsString()),
                          Variant(q.Fields(2).AsString()), Variant(std::to_string(std::stoll(q.Fields(3).AsString()))),
                          Variant(int64_t(l.item)), Variant(int64_t(l.pdv)), Variant(std::string("0001")),
                          l.embarqueAlternativo.empty() ? Variant::Null() : Variant(l.embarqueAlternativo),
                          l.itinerario ? Variant(int64_t(l.itinerario)) : Variant::Null(),
                          Variant(platform::Currency::FromDouble(l.acrescimo)),
                          Variant(platform::Currency::FromDouble(l.desconto)),
                          Variant(platform::EncodeDate(2026, 2, 2))});
        }
        return platform::rpc::PacketToJson(std::shared_ptr<const platform::DataPacket>(std::move(p)));
    }
    json::array Args(const std::vector<LinhaContrato>& linhas, int32_t venda, int32_t alp = 0) {
        return {Pacote(linhas), venda, "Linha de demonstração", platform::rpc::TransferToJson(sessao), alp};
    }
    velumar::test::RpcReply Requisitada(const std::vector<LinhaContrato>& linhas, int32_t venda, const TContrato& c,
                                        const TKaDadosECF& ecf = {}) {
        json::array a = Args(linhas, venda);
        a.push_back(platform::rpc::TransferToJson(c));
        a.push_back(0.0);
        a.push_back(platform::rpc::TransferToJson(ecf));
        return ChamarTudo("ConfirmarVendaRequisitada", std::move(a));
    }
    std::string Erro(const std::string& metodo, json::array args) { return VendasTest::Erro(metodo, std::move(args)); }
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        if (q.Eof()) return "<nada>";
        std::string r;
        for (int i = 0; i < q.FieldCount(); ++i)
            r += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
        return r;
    }
    std::string Id(int32_t id) { return std::to_string(id); }
    TContrato Contrato() {
        TContrato c;
        c.Id = 86001;
        c.NumeroManual = "M-" + dados->Codigo("M");
        c.Qtd_PassagemEmitir = 5;
        Limpeza.push_back("DELETE FROM VRK.Requisicao WHERE NumeroManual = '" + c.NumeroManual + "'");
        return c;
    }

    // An itinerary of an ALP issued by agency id `agencia`, with its requisition rows
    // removed at the end.
    int32_t Itinerario(int32_t agencia) {
        const int32_t alp = dados->Inserir("VRK.ALP", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
        const int32_t id = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}});
        Limpeza.Primeiro("DELETE FROM VRK.AlpRequisicao WHERE AlpPassagem_Id = " + Id(id));
        return id;
    }

    std::string nome;
    TSessao sessao;
    int contador = 0;
};

// Two requisitioned tickets under one contract: one requisition shared, one requisition
// fare row each with the contract's discount and surcharge, the tickets themselves keep
// their own fare without the requisition number, the sale is confirmed with the agency's
// time, and a second call writes no second fare row.
TEST_F(ContratoTest, RequisitionedTicketsShareOneRequisition) {
    const int32_t venda = Venda();
    const int32_t a = Passagem("02", "100.00"), b = Passagem("02", "80.00");
    const TContrato c = Contrato();
    const auto rep = Requisitada({{a, 0, 0, 0, 10, 7}, {b, 0, 0, 5, 0, 0, "0120"}}, venda, c);
    EXPECT_EQ(rep.Result, json::value(true));
    EXPECT_EQ(Valor("SELECT COUNT(*), MAX(QtdMaxPassagem), MAX(Confirmada) FROM VRK.Requisicao WHERE NumeroManual = '" +
                    c.NumeroManual + "'"),
              "1|5|1");
    const std::string requisicao =
        Valor("SELECT Id FROM VRK.Requisicao WHERE NumeroManual = '" + c.NumeroManual + "'");
    struct Caso {
        int32_t passagem;
        std::string temp, passagemRow;
    };
    for (const Caso& k : std::vector<Caso>{
             {a, "86001|" + requisicao + "|7|110.00|10.00|0.00|Normal", "100.00|0.00|0.00|"},
             {b, "86001|" + requisicao + "|<null>|75.00|0.00|5.00|Normal", "80.00|0.00|0.00|"}}) {
        SCOPED_TRACE(k.passagem);
        EXPECT_EQ(Valor("SELECT T.Contrato_Id, T.Requisicao_Id, T.PassagemRequisitadaItinerario_Id, "
                        "CAST(T.A50nTarifa AS CHAR), CAST(T.ValorDesconto AS CHAR), CAST(T.ValorAcrescimo AS CHAR), "
                        "T.Situacao FROM VRK.PassagemTemp T JOIN DaROD.MSGPA50 P ON P.Bilhete = T.A50cBilhete "
                        "AND P.Codigo = T.A50Codigo WHERE P.Id = " + Id(k.passagem)),
                  k.temp);
        EXPECT_EQ(Valor("SELECT CAST(Tarifa AS CHAR), CAST(Desconto AS CHAR), CAST(Acres AS CHAR), NumReq "
                        "FROM DaROD.MSGPA50 WHERE Id = " + Id(k.passagem)),
                  k.passagemRow);
    }
    EXPECT_EQ(Valor("SELECT Embarque_Codigo FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = " + Id(b)), "0120");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED), DataRegistro IS NOT NULL, HoraRegistro IS NOT NULL FROM VRK.Venda WHERE Id = " +
                    Id(venda)),
              "1|1|1");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Bilhete = H.cBilhet "
                    "WHERE P.Id = " + Id(a) + " AND H.mOp LIKE '%Confirmação de venda - Passagem requisitada%'"),
              "1");

    // A second confirmation of the same tickets writes no second fare row.
    Requisitada({{a, 0, 0, 0, 10, 7}}, venda, c);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemTemp T JOIN DaROD.MSGPA50 P ON P.Bilhete = T.A50cBilhete "
                    "WHERE P.Id IN (" + Id(a) + ", " + Id(b) + ")"),
              "2");
}

// Refusals undo the whole call: a cancelled or replaced ticket after a good one, a contract
// ticket with no contract in the session, another user's session object.
TEST_F(ContratoTest, RefusedCallsLeaveNothingBehind) {
    struct Caso {
        const char* nome;
        std::string tipoSegundo, sitSegundo;
        bool outroUsuario;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"cancelada", "01", "C", false, "Item da venda cancelado ou substituído."},
        {"substituída", "01", "S", false, "Item da venda cancelado ou substituído."},
        {"requisitada sem contrato", "02", "N", false, "Contrato não informado para a venda requisitada."},
        {"cliente com desconto sem contrato", "14", "N", false, "Contrato não informado para a venda requisitada."},
        {"sessão de outro usuário", "01", "N", true, "Operação recusada: a sessão pertence a outro usuário."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t venda = Venda();
        const int32_t boa = Passagem("01", "50.00");
        const int32_t segunda = Passagem(c.tipoSegundo, "60.00", c.sitSegundo.c_str());
        TSessao s = sessao;
        if (c.outroUsuario) s.Usuario_Id = 3999;
        json::array a = Args({{boa}, {segunda}}, venda);
        a[3] = platform::rpc::TransferToJson(s);
        EXPECT_EQ(Erro("ConfirmarVendaAtendimento", a), c.erro);
        EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + Id(venda)), "0");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Bilhete = H.cBilhet "
                        "AND P.Codigo = H.cCodigo WHERE P.Id IN (" + Id(boa) + ", " + Id(segunda) + ")"),
                  "0");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemTemp T JOIN DaROD.MSGPA50 P ON P.Bilhete = T.A50cBilhete "
                        "WHERE P.Id = " + Id(segunda)),
                  "0");
    }
}

// The payments decide what follows: a link payment leaves the sale open after a complete
// call; a PIX payment moves each BP-e ticket to the PIX voucher company's series, its
// history copied to the new key and kept under the old one.
TEST_F(ContratoTest, LinkSaleStaysOpenAndPixTicketsAreRenumbered) {
    const int32_t link = Venda();
    const int32_t pl = Passagem("01", "40.00");
    dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(link)}, {"MSGPA50_Id", V(pl)}});
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(link)}, {"Tipo", V("Pagamento por Link")}, {"Valor", V("40")}});
    const auto r = ChamarTudo("ConfirmarVendaAtendimento", Args({{pl}}, link));
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + Id(link)), "0");

    const int32_t pix = Venda();
    const int32_t pp = Passagem("01", "40.00");
    dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(pix)}, {"MSGPA50_Id", V(pp)}});
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(pix)}, {"Tipo", V("PIX")}, {"Valor", V("40")}});
    const std::string antiga = Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + Id(pp));
    Chamar("ConfirmarVendaAtendimento", Args({{pp}}, pix));
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + Id(pix)), "1");
    EXPECT_EQ(Valor("SELECT Codigo, Modelo, Serie FROM DaROD.MSGPA50 WHERE Id = " + Id(pp)), "00086|   VOUCHER|86");
    const std::string nova = Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + Id(pp));
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00086' AND cBilhet = '" + nova + "'");
    EXPECT_NE(nova, antiga);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '00086' AND cBilhet = '" + nova + "'"), "1");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + antiga + "'"), "1");
}

// Three fiscal-printer tickets: the counters move by the fiscal ordinal (1, then 3 for the
// second ticket's COO, the third counted as 4), the printer's last number follows; a
// networked point of sale gets no counters and needs no printer.
TEST_F(ContratoTest, FiscalPrinterCounters) {
    TravaBanco trava("velumar_ecf_vk860001");
    const int32_t venda = Venda();
    std::vector<int32_t> passagens, itens;
    for (int i = 0; i < 3; ++i) {
        passagens.push_back(Passagem("01", "10.00", "N", "  ECF00011"));
        itens.push_back(dados->Inserir("VRK.VendaItemECF", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(passagens.back())}}));
    }
    TKaDadosECF ecf;
    ecf.NumeroFabricacaoECF = "VK860001";
    ecf.COO = "100";
    ecf.GRG = "10";
    ecf.GNF = "20";
    ecf.CCF = "30";
    ecf.CRZ = "4";
    ecf.TotalizadorParcial = 5;
    ecf.NF = 0;
    json::array a = Args({{passagens[0], itens[0], 1}, {passagens[1], itens[1], 1}, {passagens[2], itens[2], 1}}, venda);
    a.push_back(platform::rpc::TransferToJson(ContratoVazio()));
    a.push_back(0.0);
    a.push_back(platform::rpc::TransferToJson(ecf));
    ChamarTudo("ConfirmarVendaRequisitada", std::move(a));
    const std::vector<std::string> esperado = {"VK860001|101|11|21|31|4|86001|<null>|12.00",
                                               "VK860001|103|12|22|32|4|86001|<null>|12.00",
                                               "VK860001|107|14|24|34|4|86001|<null>|12.00"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Valor("SELECT NumeroECF, COO, GRG, GNF, CCF, CRZ, ECFItem_Id, NF, CAST(Aliquota AS CHAR) "
                        "FROM VRK.VendaItemECF WHERE Id = " + Id(itens[i])),
                  esperado[i])
            << i;
    EXPECT_EQ(Valor("SELECT NumeroBilhete FROM VRK.ECFItem WHERE Id = 86001"),
              std::to_string(std::stoll(Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + Id(passagens[2])))));

    const int32_t rede = Venda();
    const int32_t p = Passagem("01", "10.00", "N", "  ECF00011");
    const int32_t item = dados->Inserir("VRK.VendaItemECF", {{"Venda_Id", V(rede)}, {"MSGPA50_Id", V(p)}});
    ecf.ModoEmRede = true;
    json::array b = Args({{p, item, 99}}, rede);
    b.push_back(platform::rpc::TransferToJson(ContratoVazio()));
    b.push_back(0.0);
    b.push_back(platform::rpc::TransferToJson(ecf));
    ChamarTudo("ConfirmarVendaRequisitada", std::move(b));
    EXPECT_EQ(Valor("SELECT NumeroECF, COO FROM VRK.VendaItemECF WHERE Id = " + Id(item)), "<null>|<null>");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + Id(rede)), "1");
}

// ALP attendance through the ALP module's steps: the ticket is tied to its itinerary and
// the history says so; an ALP with a pending itinerary undoes everything; without the ALP
// module an ALP cannot be served.
TEST_F(ContratoTest, AlpAttendance) {
    const int32_t venda = Venda();
    const int32_t p = Passagem("01", "70.00");
    json::array a = Args({{p}}, venda, 777);
    // The server installs the ALP module's steps at start; without them the sale refuses.
    vendasganchos::DefinirBuscarPassagemAtend(nullptr);
    vendasganchos::DefinirVerificarPassagemPendenteCX(nullptr);
    EXPECT_EQ(Erro("ConfirmarVendaAtendimento", a), "Erro interno: o módulo de ALP não foi registrado neste servidor.");

    const int32_t alp = dados->Inserir("VRK.Alp", {{"Tipo", V("Televenda")}});
    const int32_t itinerario = dados->Inserir("VRK.AlpPassagem", {{"ALP_Id", V(alp)}});
    vendasganchos::DefinirBuscarPassagemAtend([&](int32_t, const std::string&, const std::string&, const std::string&,
                                                  const std::string&, platform::Connection*) {
        vendasganchos::TPassagemAtendAlp r;
        r.AlpPassagem_Id = itinerario;
        r.MSGPA50_Id = p;
        return r;
    });
    vendasganchos::DefinirVerificarPassagemPendenteCX(
        [](int32_t, platform::Connection*) { throw platform::Exception("Existem itinerários pendentes nesta ALP."); });
    a = Args({{p}}, venda, alp);
    EXPECT_EQ(Erro("ConfirmarVendaAtendimento", a), "Existem itinerários pendentes nesta ALP.");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + Id(p)), "0");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + Id(venda)), "0");

    vendasganchos::DefinirVerificarPassagemPendenteCX([](int32_t, platform::Connection*) {});
    Chamar("ConfirmarVendaAtendimento", Args({{p}}, venda, alp));
    Chamar("ConfirmarVendaAtendimento", Args({{p}}, venda, alp));
    EXPECT_EQ(Valor("SELECT COUNT(*), MAX(ALPPassagem_Id) FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + Id(p)),
              "1|" + Id(itinerario));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Bilhete = H.cBilhet "
                    "AND P.Codigo = H.cCodigo WHERE P.Id = " + Id(p) +
                    " AND H.mOp LIKE '%ALP/Televenda/Web%' AND H.mOp LIKE '%ALP ID.......: " + Id(alp) + "%'"),
              "2");
}

// Another terminal holds the sale's row past the lock wait when the confirmation reaches
// it: the whole confirmation runs again from the start and writes everything once.
TEST_F(ContratoTest, ConfirmationRunsAgainAfterALostLock) {
    const int32_t venda = Venda();
    const int32_t a = Passagem("02", "100.00");
    const TContrato c = Contrato();
    const std::string erro = ComBloqueioAteNovaRodada(
        "SELECT Id FROM VRK.Venda WHERE Id = " + Id(venda) + " FOR UPDATE", "SET Confirmada = 1", [&] {
            json::array args = Args({{a, 0, 0, 0, 10, 7}}, venda);
            args.push_back(platform::rpc::TransferToJson(c));
            args.push_back(0.0);
            args.push_back(platform::rpc::TransferToJson(TKaDadosECF{}));
            return Erro("ConfirmarVendaRequisitada", std::move(args));
        });
    EXPECT_EQ(erro, "");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + Id(venda)), "1");
    // One requisition and one fare row: the lost round left nothing and was not kept as done.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Requisicao WHERE NumeroManual = '" + c.NumeroManual + "'"), "1");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemTemp T JOIN DaROD.MSGPA50 P ON P.Bilhete = T.A50cBilhete "
                    "AND P.Codigo = T.A50Codigo WHERE P.Id = " + Id(a) + " AND T.Requisicao_Id = (SELECT Id FROM "
                    "VRK.Requisicao WHERE NumeroManual = '" + c.NumeroManual + "')"),
              "1");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Bilhete = H.cBilhet "
                    "AND P.Codigo = H.cCodigo WHERE P.Id = " + Id(a)),
              "1");
}

// Another terminal ties the same ticket to an ALP while this confirmation runs: the link
// cannot be written, so the confirmation fails whole (no confirmed sale, no history) and
// the other terminal's link stays.
TEST_F(ContratoTest, AlpLinkThatCannotBeWrittenFailsTheConfirmation) {
    const int32_t venda = Venda();
    const int32_t p = Passagem("01", "70.00");
    const int32_t alp = dados->Inserir("VRK.Alp", {{"Tipo", V("Televenda")}});
    const int32_t itinerario = dados->Inserir("VRK.AlpPassagem", {{"ALP_Id", V(alp)}});
    const int32_t outro = dados->Inserir("VRK.AlpPassagem", {{"ALP_Id", V(alp)}});
    vendasganchos::DefinirBuscarPassagemAtend([&](int32_t, const std::string&, const std::string&, const std::string&,
                                                  const std::string&, platform::Connection*) {
        // The other terminal commits its link after this call's transaction began reading.
        auto outra = velumar::test::OpenTestDb();
        outra->ExecSQL("INSERT INTO VRK.AlpPassagemEmitida (ALPPassagem_Id, MSGPA50_Id) VALUES (" + Id(outro) + ", " +
                       Id(p) + ")");
        vendasganchos::TPassagemAtendAlp r;
        r.AlpPassagem_Id = itinerario;
        r.MSGPA50_Id = p;
        return r;
    });
    vendasganchos::DefinirVerificarPassagemPendenteCX([](int32_t, platform::Connection*) {});
    EXPECT_EQ(Erro("ConfirmarVendaAtendimento", Args({{p}}, venda, alp)),
              "Erro ao vincular a passagem " + Id(p) + " à ALP " + Id(alp) + ": a passagem já está vinculada a uma ALP.");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + Id(venda)), "0");
    EXPECT_EQ(Valor("SELECT COUNT(*), MAX(ALPPassagem_Id) FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + Id(p)),
              "1|" + Id(outro));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Bilhete = H.cBilhet "
                    "AND P.Codigo = H.cCodigo WHERE P.Id = " + Id(p)),
              "0");
}

// The requisition writers: one requisition per contract without one, and the ALP
// itinerary's requisition only for an itinerary id made of digits.
TEST_F(ContratoTest, RequisitionWriters) {
    TContrato c = Contrato();
    auto r = ChamarTudo("GravarRequisicao", {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao), ""});
    const int64_t requisicao = r.Out.at(0).as_object().at("fields").as_object().at("Requisicao_Id").to_number<int64_t>();
    EXPECT_GT(requisicao, 0);
    c.Requisicao_Id = int32_t(requisicao);
    ChamarTudo("GravarRequisicao", {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao), ""});
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Requisicao WHERE NumeroManual = '" + c.NumeroManual + "'"), "1");

    Limpeza.push_back("DELETE FROM VRK.AlpRequisicao WHERE Requisicao_Id = " + std::to_string(requisicao));
    c.Itinerario_Id = 3;
    const std::string itinerario = Id(Itinerario(1));
    Chamar("GravarAlpRequisicao", {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao), itinerario});
    for (const std::string ruim : {itinerario + " OR 1=1", std::string(), std::string("-1"), itinerario + "a"})
        EXPECT_EQ(Erro("GravarAlpRequisicao", {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao),
                                               ruim}),
                  std::string("Itinerário da ALP inválido: \"") + ruim + "\".")
            << ruim;
    EXPECT_EQ(Valor("SELECT AlpPassagem_Id, RequisitadaItinerario_Id FROM VRK.AlpRequisicao WHERE Requisicao_Id = " +
                    std::to_string(requisicao)),
              itinerario + "|3");
}

// On a TCP session a requisition is written only under a contract the operator's agency
// may use: one released to another agency only, or one that does not exist, is refused
// and nothing is written; the ALP's requisition is judged by the contract its requisition
// row has, not by the one the caller sends.
TEST_F(ContratoTest, RequisitionsOnlyUnderAContractOfTheOperatorsAgency) {
    const std::string soDeOutra = "Operação recusada: o contrato 87003 não está liberado para o seccionamento da sessão.";
    struct Caso {
        int32_t id;  // the contract, then the requisition
        std::string erro;
    };
    for (const Caso& k : std::vector<Caso>{{87003, soDeOutra}, {2000000000, "Contrato não encontrado: 2000000000."}}) {
        SCOPED_TRACE(k.id);
        TContrato c = Contrato();
        c.Id = k.id;
        EXPECT_EQ(Erro("GravarRequisicao", {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao), ""}),
                  k.erro);
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Requisicao WHERE NumeroManual = '" + c.NumeroManual + "'"), "0");
    }

    const int32_t alheia = dados->Inserir("VRK.Requisicao", {{"Contrato_Id", V(87003)}, {"Confirmada", V(1)}});
    Limpeza.push_back("DELETE FROM VRK.AlpRequisicao WHERE Requisicao_Id = " + Id(alheia));
    const std::string itinerario = Id(Itinerario(1));
    for (const Caso& k : std::vector<Caso>{{alheia, soDeOutra},
                                           {2000000000, "Requisição não encontrada: 2000000000."}}) {
        SCOPED_TRACE(k.id);
        TContrato c = Contrato();
        c.Id = 87001;  // a contract the agency may use, which the requisition is not of
        c.Requisicao_Id = k.id;
        EXPECT_EQ(Erro("GravarAlpRequisicao",
                       {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao), itinerario}),
                  k.erro);
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.AlpRequisicao WHERE Requisicao_Id = " + Id(alheia)), "0");
}

// The point of sale lists a customer's requisition contracts by the agency they are
// released to, and the requisition writer takes exactly those: one released to no agency,
// to the operator's, or to it and another; never one released to another agency only.
TEST_F(ContratoTest, RequisitionsTakeExactlyTheContractsTheListShows) {
    const int32_t cliente = dados->Inserir("VRK.Pessoa", {{"Nome", V(nome)}});
    const std::vector<std::vector<int32_t>> liberacoes = {{}, {1}, {kOutraAgencia}, {1, kOutraAgencia}};
    std::vector<int64_t> contratos;
    for (const auto& agencias : liberacoes) {
        const int32_t id = dados->Inserir("VRK.Contrato", {{"Numero", V(90 + int(contratos.size()))},
                                                           {"Pessoa_Id_Cliente", V(cliente)},
                                                           {"TipoContrato", V("Passagem Requisitada")},
                                                           {"StatusContrato", V("Aprovado")}});
        for (int32_t a : agencias)
            dados->Inserir("VRK.ContratoSeccionamento", {{"Contrato_Id", V(id)}, {"Seccionamento_Id", V(a)}});
        contratos.push_back(id);
    }
    const auto lista = PacoteDe(Chamar("ConsultarContratoRequisitada", {cliente, 1}));
    const std::vector<int64_t> listados = Coluna(*lista, "Contrato_Id");
    std::vector<int64_t> aceitos;
    for (int64_t id : contratos) {
        TContrato c = Contrato();
        c.Id = int32_t(id);
        const std::string erro =
            Erro("GravarRequisicao", {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao), ""});
        if (erro.empty()) aceitos.push_back(id);
        else EXPECT_EQ(erro, "Operação recusada: o contrato " + Id(int32_t(id)) +
                                 " não está liberado para o seccionamento da sessão.");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Requisicao WHERE Contrato_Id = " + Id(int32_t(id))),
                  erro.empty() ? "1" : "0");
    }
    EXPECT_EQ(aceitos, listados);
    EXPECT_EQ(listados, (std::vector<int64_t>{contratos[0], contratos[1], contratos[3]}));
}

// The channel confirmation writes the operator's own sale and tickets only: another
// agency's sale, another agency's ticket among the operator's and an unknown sale are
// refused before anything is written, the operator's own tickets of the call included.
TEST_F(ContratoTest, ConfirmationKeepsToTheOperatorsSaleAndTickets) {
    struct Caso {
        const char* nome;
        int32_t agenciaVenda;  // 0: a sale that does not exist
        const char* agenciaSegunda;
        bool recusada;
    };
    const Caso casos[] = {
        {"venda e passagens do operador", 1, "0001", false},
        {"venda de outra agência", kOutraAgencia, "0001", true},
        {"passagem de outra agência", 1, "0120", true},
        {"venda desconhecida", 0, "0001", true},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const int32_t venda = k.agenciaVenda ? dados->Inserir("VRK.Venda", {{"Confirmada", V(0)},
                                                                            {"Tipo", V("Venda")},
                                                                            {"Seccionamento_Id", V(k.agenciaVenda)}})
                                             : 2000000000;
        const int32_t propria = Passagem("01", "50.00"), segunda = Passagem("01", "60.00");
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodAgExt = '" + std::string(k.agenciaSegunda) + "' WHERE Id = " +
                    Id(segunda));
        json::array a = Args({{propria}, {segunda}}, venda);
        a.push_back(platform::rpc::TransferToJson(TKaDadosECF{}));
        const std::string esperado = !k.recusada         ? ""
                                     : k.agenciaVenda == 0 ? "Venda não encontrada: 2000000000"
                                                           : kMsgVendaOutroSeccionamento;
        EXPECT_EQ(Erro("ConfirmarValidarVenda", std::move(a)), esperado);
        if (k.agenciaVenda)
            EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + Id(venda)),
                      k.recusada ? "0" : "1");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Bilhete = H.cBilhet "
                        "AND P.Codigo = H.cCodigo WHERE P.Id IN (" + Id(propria) + ", " + Id(segunda) + ")"),
                  k.recusada ? "0" : "2");
    }
}

// The requisition of an ALP itinerary is written for an itinerary of an ALP the operator's
// agency issued; another agency's itinerary and an unknown one are refused and nothing is
// written.
TEST_F(ContratoTest, AlpRequisitionOnlyForTheOperatorsItinerary) {
    TContrato c = Contrato();
    c.Id = 87001;
    auto r = ChamarTudo("GravarRequisicao", {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao), ""});
    c.Requisicao_Id = int32_t(r.Out.at(0).as_object().at("fields").as_object().at("Requisicao_Id").to_number<int64_t>());
    Limpeza.Primeiro("DELETE FROM VRK.AlpRequisicao WHERE Requisicao_Id = " + Id(c.Requisicao_Id));
    struct Caso {
        const char* nome;
        int32_t itinerario;
        std::string erro;
    };
    const Caso casos[] = {
        {"do operador", Itinerario(1), ""},
        {"de outra agência", Itinerario(kOutraAgencia), kMsgVendaOutroSeccionamento},
        {"desconhecido", 999999999, "Itinerário da ALP não encontrado: 999999999."},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        EXPECT_EQ(Erro("GravarAlpRequisicao",
                       {platform::rpc::TransferToJson(c), platform::rpc::TransferToJson(sessao), Id(k.itinerario)}),
                  k.erro);
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.AlpRequisicao WHERE AlpPassagem_Id = " + Id(k.itinerario)),
                  k.erro.empty() ? "1" : "0");
    }
}

}  // namespace
}  // namespace vendastest
