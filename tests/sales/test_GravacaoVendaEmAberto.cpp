// Open-date tickets over TCP against the private database: the NULL trip columns of a new
// row, the form marking and sale item by model and sale, the company the form belongs to,
// the rewrite of an existing row, the second version's look-up by form key with its single
// net-discount row, a failure after the row was written leaving nothing, and a rewrite by
// form number that keeps to the operator's own ticket.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

using platform::Currency;

constexpr const char* kCodigo = "85002";
constexpr const char* kModelo = "EA85002";
constexpr const char* kModeloECF = "ECF85002";

class EmAbertoTest : public VendasTest {
protected:
    std::unique_ptr<TravaBanco> trava;
    void SetUp() override {
        trava = std::make_unique<TravaBanco>("velumar_emaberto_85002");
        VendasTest::SetUp();
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = 1;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_CodigoSAT = "0007";
        sessao.Funcionario_NomeUsual = "Operador";
        const int pessoa = EmpresaComIdDaPessoa();
        const int serie = dados->Inserir("VRK.SerieImpresso", {{"Codigo", V("1")}});
        for (const char* modelo : {kModelo, kModeloECF}) {
            const int m = dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V(modelo)}});
            const int produto =
                dados->Inserir("VRK.Produto", {{"Codigo", V(modelo)}, {"Pessoa_Id_Empresa", V(pessoa)}});
            dados->Inserir("VRK.ProdutoImpresso",
                           {{"Produto_Id", V(produto)}, {"ModeloImpresso_Id", V(m)}, {"SerieImpresso_Id", V(serie)}});
            for (int n = 1; n <= 9; ++n)
                formulario[modelo].push_back(
                    dados->Inserir("VRK.ProdutoIndividual", {{"Produto_Id", V(produto)}, {"Numero", V(n)}}));
        }
        venda = dados->Inserir("VRK.Venda", {{"Tipo", V(5)}, {"Confirmada", V(0)}, {"Seccionamento_Id", V(1)}});
        Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda));
        Limpeza.push_back("DELETE L FROM DaROD.DescontoLiquido L JOIN DaROD.MSGPA50 P ON P.Id = L.MSGPA50_Id "
                          "WHERE P.Codigo = '85002'");
        Limpeza.push_back("DELETE C FROM DaROD.MSGPA50Complemento C JOIN DaROD.MSGPA50 P ON P.Id = C.MSGPA50_Id "
                          "WHERE P.Codigo = '85002'");
        Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Empresa = '85002'");
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '85002'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '85002'");
    }
    void TearDown() override {
        VendasTest::TearDown();
        trava.reset();
    }

    // The company row's id is its person's, as in the demo data: the used-flag writer
    // joins the company by its own id, the sale item by its person. Other programs number
    // their company rows from the same counter, so the person's id may already be a
    // company's: then the next person is taken, until one's id is free among companies.
    int EmpresaComIdDaPessoa() {
        for (int tentativa = 0; tentativa < 50; ++tentativa) {
            const int pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa em aberto")}});
            platform::Query q(db.get());
            q.SetSQL("INSERT IGNORE INTO VRK.PessoaEmpresa (Id, Codigo, Pessoa_Id) VALUES (:Id, :Codigo, :Id)");
            q.ParamByName("Id").SetAsInteger(pessoa);
            q.ParamByName("Codigo").SetAsString(kCodigo);
            if (q.ExecSQL() == 1) {
                Limpeza.push_back("DELETE FROM VRK.PessoaEmpresa WHERE Id = " + std::to_string(pessoa));
                return pessoa;
            }
        }
        throw std::runtime_error("nenhuma pessoa com id livre entre as empresas");
    }

    // An open ticket of line 1000 on form <modelo> 1 <numero>: no trip dates, times or seat.
    template <class R>
    R Registro(const std::string& numero, const std::string& modelo = kModelo) {
        R r;
        r.Codigo = r.Empresa = kCodigo;
        r.Modelo = modelo;
        r.Serie = "1";
        r.Bilhete = std::string(10 - numero.size(), '0') + numero;
        r.CodLin = "1000";
        r.Sentido = "1";
        r.Categ = "01";
        r.CodOrig = r.CodEmb = "0001";
        r.CodDes = r.Desemb = "0120";
        r.CodAgExt = r.CodOAg = r.Agencia = "0001";
        r.Operador = "0007";
        r.NomePass = "Passageiro em aberto";
        r.TipoBilh = "01";
        r.SitBilh = "N";
        r.Tarifa = Currency::FromPlainString("80.00");
        r.Hora = platform::EncodeTime(10, 30, 0, 0);
        r.Venda_Id = venda;
        return r;
    }

    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    std::string Id(const std::string& numero) {
        return Valor("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '85002' AND Bilhete = '" +
                     std::string(10 - numero.size(), '0') + numero + "'");
    }
    std::string Utilizado(const char* modelo, int numero) {
        return Valor("SELECT CAST(Utilizado AS SIGNED) FROM VRK.ProdutoIndividual WHERE Id = " +
                     std::to_string(formulario[modelo][numero - 1]));
    }
    template <class R>
    int64_t Gravar(const char* metodo, const R& r, const TSessao* s = nullptr) {
        auto a = ChamarTudo(metodo, {platform::rpc::TransferToJson(r), platform::rpc::TransferToJson(s ? *s : sessao),
                                     0});
        return a.Out.at(0).template to_number<int64_t>();
    }

    TSessao sessao;
    int venda = 0;
    std::map<std::string, std::vector<int>> formulario;
};

// A new ticket: the open ticket's trip columns NULL, its history, and the form, sale item
// and company as the model, sale and selling company say.
TEST_F(EmAbertoTest, NewTicketMarksFormAndItemByModelAndSale) {
    struct Caso {
        const char* numero;
        const char* modelo;
        bool comVenda;
        const char* empresa;  // the line's company on the record
        const char* utilizado;
        const char* item;     // ProdutoIndividual of the sale item, "" when there is none
    };
    const std::string formulario1 = std::to_string(formulario[kModelo][0]);
    const std::vector<Caso> casos = {
        // The form is the selling company's: marked and tied to the sale by Codigo.
        {"1", kModelo, true, "85009", "1", formulario1.c_str()},
        // A fiscal printer's ticket is neither marked nor an item.
        {"2", kModeloECF, true, kCodigo, "0", ""},
        {"3", kModelo, false, kCodigo, "1", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        TMSGPA50 r = Registro<TMSGPA50>(c.numero, c.modelo);
        r.Empresa = c.empresa;
        if (!c.comVenda) r.Venda_Id = 0;
        const int64_t devolvido = Gravar("ConfirmarPassagemEmAberto", r);
        const std::string id = Id(c.numero);
        ASSERT_NE(id, "");
        EXPECT_EQ(std::to_string(devolvido), id);
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Empresa, IFNULL(Saida, 'N'), IFNULL(Viagem, 'N'), IFNULL(HorInic, 'N'), "
                        "IFNULL(HorPart, 'N'), IFNULL(Poltrona, 'N'), IFNULL(Venda, 'N'), Modelo, Serie, TipVenda) "
                        "FROM DaROD.MSGPA50 WHERE Id = " + id),
                  std::string(c.empresa) + "|N|N|N|N|N|N|" + std::string(10 - std::string(c.modelo).size(), ' ') +
                      c.modelo + "|    1|1");
        EXPECT_EQ(Utilizado(c.modelo, std::stoi(c.numero)), c.utilizado);
        EXPECT_EQ(Valor("SELECT IFNULL(MAX(ProdutoIndividual_Id), '') FROM VRK.VendaItem WHERE MSGPA50_Id = " + id),
                  c.item);
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '85002' AND cBilhet = '000000000" +
                        std::string(c.numero) + "' AND mOp LIKE '%Venda de passagem em aberto%'"),
                  "1");
    }
}

// A rewrite by Id: one row, the empty seat kept as empty text, zero dates still NULL, the
// time of the rewrite from the database clock.
TEST_F(EmAbertoTest, RewriteByIdKeepsOneRow) {
    TMSGPA50 r = Registro<TMSGPA50>("4");
    Gravar("ConfirmarPassagemEmAberto", r);
    const std::string id = Id("4");
    r.Id = std::stoi(id);
    r.NomePass = "Outro passageiro";
    r.Hora = platform::TDateTime();
    Gravar("ConfirmarPassagemEmAberto", r);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '85002'"), "1");
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', NomePass, CONCAT('[', Poltrona, ']'), IFNULL(Saida, 'N'), "
                    "Hora IS NOT NULL) FROM DaROD.MSGPA50 WHERE Id = " + id),
              "Outro passageiro|[]|N|1");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '85002'"), "2");
}

// A rewrite never brings back a ticket whose money went back: a cancelled or refunded one
// (or one a standing refund holds) is refused by both versions and stays as it was; nor
// does any version record a discount above the ticket's fare.
TEST_F(EmAbertoTest, RewriteKeepsCancelledAndRefundedTicketsAndDiscountsWithinTheFare) {
    struct Caso {
        const char* nome;
        const char* situacao;  // the stored ticket's
        bool devolucaoVigente;
        const char* estado;    // in the message
    } casos[] = {
        {"cancelada", "C", false, "cancelada"},
        {"devolvida", "D", false, "devolvida"},
        {"com devolução vigente", "N", true, "devolvida"},
    };
    int numero = 6;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string n = std::to_string(numero++);
        TMSGPA50_v2 r = Registro<TMSGPA50_v2>(n);
        Gravar("ConfirmarPassagemEmAberto_v2", r);
        const std::string id = Id(n);
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = '" + std::string(c.situacao) + "' WHERE Id = " + id);
        if (c.devolucaoVigente) {
            const int d = dados->Inserir("VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(1)},
                                                                   {"Confirmada", V(1)}});
            dados->Inserir("VRK.DevolucaoPassagemItem", {{"DevolucaoPassagem_Id", V(d)}, {"MSGPA50_Id", V(std::stoi(id))}});
        }
        const std::string msg = "A passagem " + id + " está " + c.estado + ": não pode ser regravada.";
        TMSGPA50 v1 = Registro<TMSGPA50>(n);
        v1.Id = std::stoi(id);
        for (const std::string& erro :
             {Erro("ConfirmarPassagemEmAberto", {platform::rpc::TransferToJson(v1), platform::rpc::TransferToJson(sessao), 0}),
              Erro("ConfirmarPassagemEmAberto_v2",
                   {platform::rpc::TransferToJson(r), platform::rpc::TransferToJson(sessao), 0})})
            EXPECT_NE(erro.find(msg), std::string::npos) << erro;
        EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + id), c.situacao);
    }

    // 80,00 of fare: a discount of 80,01 over the kinds is refused with nothing written,
    // 80,00 is recorded.
    TMSGPA50_v2 r = Registro<TMSGPA50_v2>("9");
    r.DescontoRecurso = Currency::FromPlainString("50.00");
    r.DescontoEfetivo = Currency::FromPlainString("30.01");
    const std::string erro =
        Erro("ConfirmarPassagemEmAberto_v2", {platform::rpc::TransferToJson(r), platform::rpc::TransferToJson(sessao), 0});
    EXPECT_NE(erro.find("Desconto acima da tarifa da passagem: no máximo 80,00."), std::string::npos) << erro;
    EXPECT_EQ(Id("9"), "");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.DescontoItem WHERE Empresa = '85002' AND Bilhete = '0000000009'"), "0");
    r.DescontoEfetivo = Currency::FromPlainString("30.00");
    Gravar("ConfirmarPassagemEmAberto_v2", r);
    EXPECT_EQ(Valor("SELECT CAST(SUM(ValorDesconto) AS DECIMAL(12,2)) FROM DaROD.DescontoItem WHERE Empresa = '85002' "
                    "AND Bilhete = '0000000009'"),
              "80");
}

// The second version finds the ticket by its form key, answers its id, and keeps one
// net-discount row with the latest value however often the ticket is recorded.
TEST_F(EmAbertoTest, SecondVersionFindsByKeyAndKeepsOneNetDiscount) {
    TMSGPA50_v2 r = Registro<TMSGPA50_v2>("5");
    r.TarifaTipo = "Líquida";
    r.TarifaReal = Currency::FromPlainString("90.00");
    r.DescontoValor = Currency::FromPlainString("10.00");
    const int64_t primeiro = Gravar("ConfirmarPassagemEmAberto_v2", r);
    const std::string id = Id("5");
    ASSERT_EQ(std::to_string(primeiro), id);
    EXPECT_EQ(Valor("SELECT CONCAT(CAST(TarifaReal AS DECIMAL(12,2))) FROM DaROD.MSGPA50Complemento "
                    "WHERE MSGPA50_Id = " + id),
              "90.00");
    // A zero sale day is written as it comes by this version.
    EXPECT_EQ(Valor("SELECT DATE_FORMAT(Venda, '%Y-%m-%d') FROM DaROD.MSGPA50 WHERE Id = " + id), "1899-12-30");

    r.DescontoValor = Currency::FromPlainString("12.00");
    EXPECT_EQ(Gravar("ConfirmarPassagemEmAberto_v2", r), primeiro);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '85002'"), "1");
    EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), '/', MAX(ValorDesconto)) FROM DaROD.DescontoLiquido WHERE MSGPA50_Id = " +
                    id),
              "1/12.00");
}

// Another terminal holds the ticket's discount row (this test's own) past the lock wait
// while a new open ticket is recorded: the record runs again from the call as it came and
// writes one ticket, one sale item and the discount, instead of reporting the lost lock.
TEST_F(EmAbertoTest, NewTicketRunsAgainAfterALostLock) {
    TMSGPA50 r = Registro<TMSGPA50>("3");
    r.DescontoEfetivo = Currency::FromPlainString("8.00");
    const int32_t desconto = dados->Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(0)},
                                                                   {"Empresa", V(kCodigo)},
                                                                   {"Modelo", V(kModelo)},
                                                                   {"Serie", V("1")},
                                                                   {"Bilhete", V(r.Bilhete)},
                                                                   {"Tipo", V("Efetivo")},
                                                                   {"ValorDesconto", V("5.00")}});
    EXPECT_EQ(ComBloqueioAteNovaRodada(
                  "SELECT Id FROM DaROD.DescontoItem WHERE Id = " + std::to_string(desconto) + " FOR UPDATE",
                  "SET ValorDesconto",
                  [&] {
                      return Erro("ConfirmarPassagemEmAberto",
                                  {platform::rpc::TransferToJson(r), platform::rpc::TransferToJson(sessao), 0});
                  }),
              "");
    const std::string id = Id("3");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '85002'"), "1");
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(MSGPA50_Id) FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda)), id);
    EXPECT_EQ(Valor("SELECT CONCAT(CAST(ValorDesconto AS DECIMAL(12,2))) FROM DaROD.DescontoItem WHERE Id = " +
                    std::to_string(desconto)),
              "8.00");
    EXPECT_EQ(Utilizado(kModelo, 3), "1");
}

// A step that fails after the row was written takes the row and its history with it, and
// the caller reads the wrapped text; another operator's session writes nothing either.
TEST_F(EmAbertoTest, FailureLeavesNothing) {
    TMSGPA50_v2 r = Registro<TMSGPA50_v2>("6");
    r.IDAmigo = std::string(40, '9');  // longer than the complement's column
    const std::string erro = Erro("ConfirmarPassagemEmAberto_v2",
                                  {platform::rpc::TransferToJson(r), platform::rpc::TransferToJson(sessao), 0});
    EXPECT_EQ(erro.rfind("4174 ConfirmarPassagemEmAberto - ", 0), 0u) << erro;
    EXPECT_EQ(Id("6"), "");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '85002'"), "0");

    TSessao alheia = sessao;
    alheia.Usuario_Id = 3001;
    TMSGPA50 r1 = Registro<TMSGPA50>("7");
    EXPECT_NE(Erro("ConfirmarPassagemEmAberto",
                   {platform::rpc::TransferToJson(r1), platform::rpc::TransferToJson(alheia), 0}),
              "");
    EXPECT_EQ(Id("7"), "");
    EXPECT_EQ(Utilizado(kModelo, 7), "0");
}

// The issuing agency the record writes decides whose the ticket is, and its sale gets the
// new ticket as an item: another agency's code (or none) is refused, so is another
// agency's sale and a rewrite that moves the operator's ticket to another agency; nothing
// of the call stays. A ticket issued by 0120 in a sale the operator's agency asked of 0120
// is written.
TEST_F(EmAbertoTest, IssuingAgencyAndSaleOfTheRecordAreTheOperators) {
    const int32_t alheia = dados->Inserir("VRK.Venda", {{"Tipo", V(5)}, {"Confirmada", V(0)},
                                                        {"Seccionamento_Id", V(kOutraAgencia)}});
    const int32_t pedida = dados->Inserir("VRK.Venda", {{"Tipo", V(5)}, {"Confirmada", V(0)},
                                                        {"Seccionamento_Id", V(kOutraAgencia)},
                                                        {"Seccionamento_Id_Solicitante", V(1)}});
    for (int32_t v : {alheia, pedida})
        Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(v));
    // The operator's own ticket on form 9, which a case tries to move to 0120.
    const std::string bilhete9 = "0000000009";
    const int32_t propria = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V(kCodigo)},
                                                             {"Empresa", V(kCodigo)},
                                                             {"Modelo", V(PadLeft(kModelo, 10, U' '))},
                                                             {"Serie", V("    1")},
                                                             {"Bilhete", V(bilhete9)},
                                                             {"CodAgExt", V("0001")},
                                                             {"Tarifa", V("30.00")}});
    const std::string recusaEmitente = "Operação recusada: a agência emitente da passagem não é a agência da sessão.";
    struct Caso {
        const char* metodo;
        const char* numero;
        const char* agencia;  // the record's CodAgExt
        int32_t venda;
        std::string erro;     // "" when written
    };
    const Caso casos[] = {
        {"ConfirmarPassagemEmAberto_v2", "4", "0120", venda, recusaEmitente},
        {"ConfirmarPassagemEmAberto_v2", "5", "", venda, recusaEmitente},
        {"ConfirmarPassagemEmAberto", "6", "0120", venda, recusaEmitente},
        {"ConfirmarPassagemEmAberto_v2", "7", "0001", alheia, kMsgVendaOutroSeccionamento},
        {"ConfirmarPassagemEmAberto_v2", "9", "0120", venda, recusaEmitente},
        {"ConfirmarPassagemEmAberto_v2", "8", "0120", pedida, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + c.numero);
        const bool v2 = std::string(c.metodo) == "ConfirmarPassagemEmAberto_v2";
        json::value registro;
        if (v2) {
            TMSGPA50_v2 r = Registro<TMSGPA50_v2>(c.numero);
            r.CodAgExt = c.agencia;
            r.Venda_Id = c.venda;
            r.Tarifa = Currency::FromPlainString("0.01");
            registro = platform::rpc::TransferToJson(r);
        } else {
            TMSGPA50 r = Registro<TMSGPA50>(c.numero);
            r.CodAgExt = c.agencia;
            r.Venda_Id = c.venda;
            registro = platform::rpc::TransferToJson(r);
        }
        const std::string erro = Erro(c.metodo, {registro, platform::rpc::TransferToJson(sessao), 0});
        const std::string bilhete = std::string(9, '0') + c.numero;
        const std::string historico =
            "SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '85002' AND cBilhet = '" + bilhete + "'";
        if (!c.erro.empty()) {
            EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
            EXPECT_EQ(Valor(historico), "0");
            EXPECT_EQ(Utilizado(kModelo, std::stoi(c.numero)), "0");
            if (std::string(c.numero) == "9")
                EXPECT_EQ(Valor("SELECT CONCAT_WS('|', CodAgExt, CAST(Tarifa AS DECIMAL(12,2))) FROM DaROD.MSGPA50 "
                                "WHERE Id = " + std::to_string(propria)),
                          "0001|30.00");
            else
                EXPECT_EQ(Id(c.numero), "");
        } else {
            EXPECT_EQ(erro, "");
            const std::string id = Id(c.numero);
            EXPECT_EQ(Valor("SELECT CodAgExt FROM DaROD.MSGPA50 WHERE Id = " + id), c.agencia);
            EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(c.venda) +
                            " AND MSGPA50_Id = " + id),
                      "1");
        }
    }
    for (int32_t v : {venda, alheia})
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(v)), "0") << v;
}

// The second version finds an existing ticket by its form number and rewrites it: only a
// ticket of the operator's agency. Another agency's ticket, and one that records no agency
// and no sale, keep their passenger, fare and history; the operator's own is rewritten.
TEST_F(EmAbertoTest, RewritingByFormNumberKeepsToTheOperatorsTicket) {
    struct Caso {
        const char* numero;
        const char* agencia;  // CodAgExt of the ticket already on the form
        bool recusada;
    } casos[] = {{"1", "0120", true}, {"2", "", true}, {"8", "0001", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string("agência '") + c.agencia + "'");
        const std::string bilhete = std::string(9, '0') + c.numero;
        const int32_t id = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V(kCodigo)},
                                                            {"Empresa", V(kCodigo)},
                                                            {"Modelo", V(PadLeft(kModelo, 10, U' '))},
                                                            {"Serie", V("    1")},
                                                            {"Bilhete", V(bilhete)},
                                                            {"CodAgExt", V(c.agencia)},
                                                            {"NomePass", V("Passageiro original")},
                                                            {"Tarifa", V("30.00")},
                                                            {"TipoBilh", V("01")},
                                                            {"SitBilh", V("N")}});
        TMSGPA50_v2 r = Registro<TMSGPA50_v2>(c.numero);
        r.NomePass = "Outro passageiro";
        r.Tarifa = Currency::FromPlainString("0.01");
        const std::string erro = Erro("ConfirmarPassagemEmAberto_v2",
                                      {platform::rpc::TransferToJson(r), platform::rpc::TransferToJson(sessao), 0});
        const std::string linha = "SELECT CONCAT_WS('|', NomePass, CAST(Tarifa AS DECIMAL(12,2))) FROM DaROD.MSGPA50 "
                                  "WHERE Id = " + std::to_string(id);
        const std::string historico = "SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '85002' AND cBilhet = '" +
                                      bilhete + "'";
        if (c.recusada) {
            EXPECT_NE(erro.find(kMsgVendaOutroSeccionamento), std::string::npos) << erro;
            EXPECT_EQ(Valor(linha), "Passageiro original|30.00");
            EXPECT_EQ(Valor(historico), "0");
        } else {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(Valor(linha), "Outro passageiro|0.01");
            EXPECT_EQ(Valor(historico), "1");
        }
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '85002' AND Bilhete = '" + bilhete + "'"),
                  "1");
    }
}

// The web platform records an open-date ticket over REST as a point of sale does over TCP,
// and reads the same wrapped text when the call fails.
TEST_F(EmAbertoTest, WebCallerOverRest) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    auto postar = [&](const TMSGPA50_v2& r) {
        return velumar::test::HttpPost(
            Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/ConfirmarPassagemEmAberto_v2",
            json::serialize(json::array{platform::rpc::TransferToJson(r), platform::rpc::TransferToJson(sessao), 0}),
            velumar::test::BasicAuth(web.Usuario, web.Senha));
    };
    const auto ok = postar(Registro<TMSGPA50_v2>("8"));
    ASSERT_EQ(ok.Status, 200) << ok.Corpo;
    EXPECT_NE(Id("8"), "");

    TMSGPA50_v2 r = Registro<TMSGPA50_v2>("9");
    r.IDAmigo = std::string(40, '9');
    const auto falha = postar(r);
    EXPECT_NE(falha.Status, 200);
    const std::string erro = std::string(json::parse(falha.Corpo).at("error").as_string());
    EXPECT_EQ(erro.rfind("4174 ConfirmarPassagemEmAberto - ", 0), 0u) << falha.Corpo;
    EXPECT_EQ(Id("9"), "");
}

}  // namespace
}  // namespace vendastest
