// Tickets issued at the counter beside an existing one, over TCP: the excess-baggage
// ticket in its three versions, its listing and deletion, and the linked ticket (a child's
// free ticket, a contingency substitution, fiscal-printer counters).
#include <functional>
#include <string>
#include <thread>

#include "base/KaUtils.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "stock/EstoqueTeste.h"
#include "support/FakeHttpServer.h"
#include "stock/uSMImpressos.h"

namespace estoquetest {
namespace {

using platform::rpc::TransferToJson;

// The demo operator's employee code (user 3002, the clients' principal) and the refusal
// of a ticket written in another employee's name.
constexpr const char* kCodigoOperador = "3001";
// The refusal tests compare this text in full after the method's prefix, so it has to equal the
// server's wording character for character.
constexpr const char* kMsgOutroFuncionario = "Operação recusada: a sessão pertence a outro usuário.";

// Fixture for issuing tickets at the counter. SetUp prepares a product with free forms and a
// session that agrees with the connected operator; the helpers insert the passenger's ticket, open
// a paid sale, build the call's objects and read the result back with SQL. A test calls
// LimparEmitidas first, so that what the server writes is removed even if an assertion stops the
// test halfway.
class EmissaoBalcaoTest : public EstoqueTest {
protected:
    EmissaoBalcaoTest() : EstoqueTest("TSMImpressos") {}

    // The base SetUp has to run first, because the product and form helpers come from it. The
    // session repeats the operator's own user, agency and employee code; the refusal tests copy it
    // and spoil a single field, so a refusal can be put down to that field.
    void SetUp() override {
        EstoqueTest::SetUp();
        produto = NovoProduto(10);
        // Forms 1 to 5 exist and are free. A test that issues on the product's model must keep its
        // numbers in this range.
        Formas(produto, 1, 5);
        sessao.Usuario_Id = kUsuario;
        sessao.Seccionamento_Id = kAgencia;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_CodigoSAT = kCodigoOperador;
        sessao.Funcionario_NomeUsual = "Operador";
        sessao.Terminal_Id = 1;
    }

    // A passenger's ticket of the demo company on a form model of the test's own, with a
    // complement of real fare `tarifaReal` (none when negative); its id.
    int32_t PassagemPassageiro(const std::string& bilhete, const std::string& orgExp, double tarifa = 50,
                               double tarifaReal = 80, const std::string& sitBilh = "N",
                               const std::string& tipoBilh = "01") {
        // The model is drawn on the first call and kept, so later passenger tickets of the same
        // test share it. Excesso and Vinculo read this field to build the key, so they need a
        // ticket inserted before them, or the field set by hand.
        modeloPassageiro = modeloPassageiro.empty() ? CodigoUnico("M", 8) : modeloPassageiro;
        const int32_t id = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Categ, Saida, "
            "HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, NomePass, NumDoc, OrgExp, Fone, "
            "TipLin, Class, TipoSI, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, SitBilh, TipoBilh, CodAgExt, Agencia, "
            "Operador, OperConf, Venda) VALUES ('00001', '00001', LPAD('" + modeloPassageiro + "', 10, ' '), '    1', '" +
            bilhete + "', '0101', '0101', '1', '01', '2036-07-01', '08:00', '2036-07-01', '08:00', '07', '0001', "
            "'0045', '0001', '0045', '" + passageiroNome + "', '1234567', " + (orgExp.empty() ? "NULL" : "'" + orgExp + "'") +
            ", '8133334444', '2', '01', '01', " + std::to_string(tarifa) + ", 1.5, 3, 2, 0, '" + sitBilh + "', '" +
            tipoBilh + "', '0001', '0001', 'C1', 'C1', '2036-06-30')");
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
        // Zero and negative are different cases. With 0 a complement is written whose real fare is
        // zero; with -1 there is no complement row at all. Trip 9 and person 77 are the marks by
        // which tests recognise values copied from this row.
        if (tarifaReal >= 0) {
            Inserir("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaReal, TarifaPromocional, "
                    "TarifaTipo, ValorTotalPago, Pessoa_Id, IDAmigo) VALUES (" + std::to_string(id) + ", 9, " +
                    std::to_string(tarifaReal) + ", 70, 'Cheia', 50, 77, '4242')");
            Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(id));
        }
        return id;
    }
    // Opens an unconfirmed sale at the given agency and returns its id. The server compares the
    // sale's agency with the session's, so a test at another agency must pass that agency's id.
    // The deletes cover the three item tables the server may write to: VendaItem, VendaItemECF and
    // VendaItemBPe.
    int32_t VendaAberta(int32_t agencia = kAgencia) {
        const int32_t v = Inserir("INSERT INTO VRK.Venda (Confirmada, Seccionamento_Id) VALUES (0, " +
                                  std::to_string(agencia) + ")");
        const std::string s = std::to_string(v);
        // Paid already: a sale is confirmed only after its payment.
        db->ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + s + ", 'Dinheiro', 35)");
        Limpeza.Primeiro("DELETE FROM VRK.VendaPagamento WHERE Venda_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.Venda WHERE Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.VendaItem WHERE Venda_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.VendaItemECF WHERE Venda_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + s);
        return v;
    }
    // Every ticket written on the test's product forms (and their satellites) goes at the end.
    void LimparEmitidas() {
        const std::string m = "LPAD('" + produto.Modelo + "', 10, ' ')";
        // This is text, evaluated when a delete runs and not now, when no ticket has been issued
        // yet. The deletes that use it must run while the tickets are still in MSGPA50; once those
        // rows are gone it selects nothing and the satellites would stay behind.
        const std::string ids = "(SELECT Id FROM (SELECT Id FROM DaROD.MSGPA50 WHERE Modelo = " + m + ") AS x)";
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Modelo = " + m);
        Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cMod = " + m);
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + ids);
        Limpeza.Primeiro("DELETE FROM VRK.ExcessoBagagem WHERE Passagem_Id_Excesso IN " + ids);
        Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada IN " + ids +
                         " OR Passagem_Id_Principal IN " + ids);
        // The vouchers the sales module issued for them.
        const std::string vouchers = " FROM VRK.PassagemVinculo L JOIN DaROD.MSGPA50 V ON V.Id = L.Passagem_Id_Principal "
                                     "AND V.Modelo = LPAD('VOUCHER', 10, ' ') ";
        // The vouchers are reached through their link to the issued ticket, so this must run
        // before the links and the tickets are deleted. The LEFT JOIN also removes a voucher that
        // has no complement.
        Limpeza.Primeiro("DELETE V, C" + vouchers + "LEFT JOIN DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = V.Id "
                         "WHERE L.Passagem_Id_Vinculada IN " + ids);
        // History rows have no ticket id and are matched by the voucher's four key columns. The
        // voucher row must therefore still exist when this delete runs.
        Limpeza.Primeiro("DELETE H" + vouchers + "JOIN DaROD.MSATA63 H ON H.cCodigo = V.Codigo AND H.cMod = V.Modelo "
                         "AND H.cSerie = V.Serie AND H.cBilhet = V.Bilhete WHERE L.Passagem_Id_Vinculada IN " + ids);
    }
    // The form as a client sends it: model and series without padding and the number as an
    // integer. Tests that need another model or a computerised form change the returned copy.
    TImpresso Forma(int numero) {
        TImpresso i;
        i.Empresa_Codigo = "00001";
        i.Modelo_Codigo = produto.Modelo;
        i.Serie_Codigo = produto.Serie;
        i.Bilhete_Numero = numero;
        return i;
    }
    // The input ticket of an excess on the passenger ticket `bilhete` (key as stored).
    TMSGPA50 Excesso(const std::string& bilhete) {
        // Fare 35 differs from the passenger ticket's 50 and from its real fare 80, so an expected
        // 35 can be traced to this object. Both operator fields hold the session's employee code,
        // since the server refuses a ticket in which either one differs.
        TMSGPA50 p;
        p.Empresa = "00001";
        p.Modelo = PadLeft(modeloPassageiro, 10);
        p.Serie = "    1";
        p.Bilhete = bilhete;
        p.Tarifa = platform::Currency(35);
        p.CodAgExt = "0001";
        p.Operador = p.OpConfir = kCodigoOperador;
        return p;
    }
    // Fills with blanks on the left: eight characters with n = 10 get two blanks in front. s must
    // not be longer than n, because the subtraction is unsigned.
    static std::string PadLeft(const std::string& s, size_t n) { return std::string(n - s.size(), ' ') + s; }

    // A terminal at an agency of the test's own, where the demo operator works; the
    // agency's id, and its code in `codigo`. `sessaoAgencia` is the session object there.
    int32_t ConectarAgenciaPropria(velumar::test::RpcClient& terminal, std::string& codigo, TSessao& sessaoAgencia) {
        // Principal and session object are given the same agency id and code. If they differed,
        // the server would refuse the call for the mismatch before reaching what the test is
        // about. The caller closes the terminal.
        const int32_t id = NovaAgencia("Agência", false, &codigo);
        platform::rpc::Principal principal = Operador;
        principal.Seccionamento_Id = id;
        principal.Seccionamento_Codigo = codigo;
        Conectar(terminal, principal);
        sessaoAgencia = sessao;
        sessaoAgencia.Seccionamento_Id = id;
        sessaoAgencia.Seccionamento_Codigo = codigo;
        return id;
    }
    // A company of the test's own (its person id in `pessoa`); its code.
    std::string EmpresaPropria(int32_t& pessoa) {
        // The company row refers to the person, so the person is inserted first and the company's
        // delete is added ahead of the person's. Both are told apart by the unique code.
        const std::string codigo = CodigoUnico("9", 5);
        pessoa = Inserir("INSERT INTO VRK.Pessoa (Nome, NomeUsual, eEmpresa) VALUES ('Empresa " + codigo + "', 'Empresa " +
                         codigo + "', 1)");
        const int32_t empresa = Inserir("INSERT INTO VRK.PessoaEmpresa (Codigo, Nome, Pessoa_Id) VALUES ('" + codigo +
                                        "', 'Empresa " + codigo + "', " + std::to_string(pessoa) + ")");
        Limpeza.push_back("DELETE FROM VRK.PessoaEmpresa WHERE Id = " + std::to_string(empresa));
        Limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(pessoa));
        return codigo;
    }
    // A print layout for the test's forms at terminal 1: the passenger's name on line 1,
    // the payment text on line 2.
    void LayoutDasFormas() {
        // Ties together what the server needs to print: a layout with two fields, the product's
        // numbers 1 to 999 assigned to it, and a printer for the product at point of sale 1, the
        // Terminal_Id of the session. Call it before issuing, or the answer has no layout to
        // carry.
        const int32_t f = Inserir("INSERT INTO VRK.Formulario (Descricao, Altura, Largura, LPP) VALUES ('Balcão', 120, "
                                  "240, '36')");
        db->ExecSQL("INSERT INTO VRK.FormularioCampo (Formulario_Id, Nome, Superior, Esquerda) VALUES (" +
                    std::to_string(f) + ", 'NomePassageiro', 1, 5), (" + std::to_string(f) + ", 'TipoPagamento', 2, 5)");
        const int32_t pf = Inserir("INSERT INTO VRK.ProdutoFormulario (Produto_Id, Formulario_Id, NumeroInicial, "
                                   "NumeroFinal) VALUES (" + std::to_string(produto.Id) + ", " + std::to_string(f) +
                                   ", 1, 999)");
        const int32_t pi = Inserir("INSERT INTO VRK.ProdutoImpressora (Produto_Id, SeccionamentoPDV_Id, Impressora) "
                                   "VALUES (" + std::to_string(produto.Id) + ", 1, 'Balcão 63')");
        Limpeza.Primeiro("DELETE FROM VRK.ProdutoImpressora WHERE Id = " + std::to_string(pi));
        Limpeza.Primeiro("DELETE FROM VRK.ProdutoFormulario WHERE Id = " + std::to_string(pf));
        Limpeza.Primeiro("DELETE FROM VRK.FormularioCampo WHERE Formulario_Id = " + std::to_string(f));
        Limpeza.Primeiro("DELETE FROM VRK.Formulario WHERE Id = " + std::to_string(f));
    }
    // The print outs of an issuing answer: "layout|printer|lpp|height|width".
    static std::string Saidas(const velumar::test::RpcReply& r) {
        // Reads out parameters 2 to 6. Text is taken as it is and other values as JSON, so a
        // height of 120 becomes "120" without quotes. at() throws if the answer has fewer
        // parameters, which fails the test.
        std::string s;
        for (size_t i = 2; i <= 6; ++i) {
            const auto& v = r.Out.at(i);
            s += (i > 2 ? "|" : "") + (v.is_string() ? std::string(v.as_string()) : boost::json::serialize(v));
        }
        return s;
    }

    // Sends the eight arguments the three versions share. The fixed false, "", false are the
    // observe-only flag, the fiscal printer's serial and the fiscal-printer flag, so this helper
    // covers forms that need no such printer. A null cliente means the fixture's own terminal,
    // Pdv.
    velumar::test::RpcReply ConfirmarExcesso(const std::string& metodo, const TMSGPA50& p, const TImpresso& i,
                                             int32_t marcada, int32_t venda, const TSessao& s,
                                             velumar::test::RpcClient* cliente = nullptr) {
        return Chamar(cliente ? *cliente : Pdv, metodo,
                      {TransferToJson(p), TransferToJson(i), marcada, TransferToJson(s), false, "", false, venda});
    }
    // Adding 0 makes the database return the flag as a number, so the text to compare is "0" or
    // "1".
    std::string EstadoForma(const std::string& coluna, int numero) {
        return Valor("SELECT " + coluna + " + 0 FROM VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(produto.Id) +
                     " AND Numero = " + std::to_string(numero));
    }
    // Lists the excess tickets linked to a passenger ticket in the order they were linked. An
    // empty string means that no link was written, which the refusal test relies on.
    std::string ExcessosDe(int32_t bilhete) {
        return Linhas("SELECT M.TipoBilh, M.SitBilh, M.TipVenda, M.OrgExp, M.Agencia, M.Tarifa, M.Bilhete FROM "
                      "VRK.ExcessoBagagem E JOIN DaROD.MSGPA50 M ON M.Id = E.Passagem_Id_Excesso WHERE "
                      "E.Passagem_Id_Bilhete = " + std::to_string(bilhete) + " ORDER BY E.Id");
    }

    // A fiscal printer of the demo company at agency 0001, point of sale `pdv`, whose last
    // ticket number is `numero`; its serial, and its item id in `item`.
    std::string ImpressoraFiscal(int pdv, int numero, int32_t& item) {
        // The item refers to the printer header, so the header goes in first. NumeroBilhete is the
        // counter the tests watch, and item lets them read it back after issuing.
        const int32_t ecf = Inserir("INSERT INTO VRK.ECF (Seccionamento_Id) VALUES (1)");
        const std::string serial = CodigoUnico("SN", 14);
        item = Inserir("INSERT INTO VRK.ECFItem (ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, NumeroBilhete) VALUES (" +
                       std::to_string(ecf) + ", 2201, '" + serial + "', " + std::to_string(pdv) + ", 1, " +
                       std::to_string(numero) + ")");
        Limpeza.Primeiro("DELETE FROM VRK.ECFItem WHERE Id = " + std::to_string(item));
        Limpeza.Primeiro("DELETE FROM VRK.ECF WHERE Id = " + std::to_string(ecf));
        return serial;
    }

    TProdutoTeste produto;
    TSessao sessao;
    // Empty until the first PassagemPassageiro call, which draws it.
    std::string modeloPassageiro;
    // Unique to the test instance, so tickets can be counted by passenger name without picking up
    // rows of tests that run at the same time.
    const std::string passageiroNome = CodigoUnico("Maria ", 16);
};

// Each version on a pre-printed form: the form claimed, the sale item, the history, the
// issuer rule and whether the sale is confirmed; v3 clones the complement at the excess fare.
TEST_F(EmissaoBalcaoTest, AnExcessTicketOnAPrePrintedFormIsWrittenClaimedAndTiedToThePassengersTicket) {
    LimparEmitidas();
    struct Caso {
        const char* metodo;
        std::string orgExp, orgExpGravado;
        const char* confirmada;
        const char* complemento;  // "TarifaReal|TarifaPromocional|ValorTotalPago|Viagem_Id|Pessoa_Id;"
    };
    // OrgExp "rg" is kept as written, while "PASSAPORTE" and a null one are both stored as
    // "OUTROS". Versions 1 and 2 confirm the sale and write no complement. Version 3 leaves the
    // sale open and copies the passenger's complement: 80, 70 and 50 all become 35, while trip 9
    // and person 77 are kept.
    const Caso casos[] = {
        {"ConfirmarExcessoBagagem", "rg", "rg", "1", ""},
        {"ConfirmarExcessoBagagem_v2", "PASSAPORTE", "OUTROS", "1", ""},
        {"ConfirmarExcessoBagagem_v3", "", "OUTROS", "0", "35|35|35|9|77;"},
    };
    int numero = 1;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        const std::string bilhete = CodigoUnico("7", 10);
        const int32_t passageiro = PassagemPassageiro(bilhete, c.orgExp);
        const int32_t venda = VendaAberta();
        const auto r = ConfirmarExcesso(c.metodo, Excesso(bilhete), Forma(numero), passageiro, venda, sessao);
        EXPECT_TRUE(r.Result.as_bool());
        // For form 1 and "rg" this reads "13|N|8|rg|0001|35|0000000001;": type 13, valid, sale
        // type 8, the document issuer, the agency, the fare of the input ticket and the form
        // number padded to ten digits. A second linked ticket would add another group.
        EXPECT_EQ(ExcessosDe(passageiro),
                  "13|N|8|" + c.orgExpGravado + "|0001|35|" + PadZerosInt(numero, 10) + ";");
        const std::string novo = Valor("SELECT Passagem_Id_Excesso FROM VRK.ExcessoBagagem WHERE Passagem_Id_Bilhete = " +
                                       std::to_string(passageiro));
        EXPECT_EQ(EstadoForma("Utilizado", numero), "1");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda) +
                        " AND MSGPA50_Id = " + novo),
                  "1");
        EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(venda)), c.confirmada);
        EXPECT_EQ(Linhas("SELECT TarifaReal, TarifaPromocional, ValorTotalPago, Viagem_Id, Pessoa_Id FROM "
                         "DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + novo),
                  c.complemento);
        // The LIKE picks the confirmation entry, whatever else is in the history of that form. The
        // model must be padded here as it is in the stored key.
        const std::string historico = Valor("SELECT mOp FROM DaROD.MSATA63 WHERE cMod = LPAD('" + produto.Modelo +
                                            "', 10, ' ') AND cBilhet = '" + PadZerosInt(numero, 10) +
                                            "' AND mOp LIKE 'Operação.....: Confirmação%'");
        EXPECT_EQ(historico.rfind("Operação.....: Confirmação de excesso\r\n", 0), 0u) << historico;
        // The passenger's ticket is named by its stored key, so the model keeps its blanks up to
        // ten characters and the series up to five.
        EXPECT_NE(historico.find("Seccionamento: 0001 - Agência Central\r\nUsuário......: 3001 - Operador\r\n"
                                 "Passagem.....: 00001 " + PadLeft(modeloPassageiro, 10) + "     1 " + bilhete + "\r\n"),
                  std::string::npos)
            << historico;
        // The voucher that stands for the excess ticket in the sale.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemVinculo L JOIN DaROD.MSGPA50 V ON V.Id = "
                        "L.Passagem_Id_Principal WHERE L.Passagem_Id_Vinculada = " + novo +
                        " AND V.Modelo = LPAD('VOUCHER', 10, ' ')"),
                  "1");
        // Version 3 gives the new ticket's id as its last out parameter; it is compared with the
        // id found through the link table. The delete test depends on this value.
        if (std::string(c.metodo) == "ConfirmarExcessoBagagem_v3") EXPECT_EQ(r.Out.back().as_int64(), std::stoll(novo));
        ++numero;
    }
    // Only valid excess tickets are listed.
    const int32_t passageiro = std::stoi(Valor("SELECT Passagem_Id_Bilhete FROM VRK.ExcessoBagagem E JOIN DaROD.MSGPA50 "
                                               "M ON M.Id = E.Passagem_Id_Excesso WHERE M.Modelo = LPAD('" +
                                               produto.Modelo + "', 10, ' ') AND M.Bilhete = '0000000001'"));
    EXPECT_EQ(PacoteDe(Chamar("VerificarExcessoBagagem", {passageiro}))->RowCount(), 1u);
    // The state is changed straight in the table to see that the listing filters on it. The link
    // row stays, so a listing that read just the links would still show the ticket.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Modelo = LPAD('" + produto.Modelo +
                "', 10, ' ') AND Bilhete = '0000000001'");
    // Nothing to list may be answered as null or as an empty packet, and both are accepted. The
    // state is set back afterwards because the REST look-up expects to find the ticket again.
    const auto vazio = Chamar("VerificarExcessoBagagem", {passageiro});
    EXPECT_TRUE(vazio.is_null() || PacoteDe(vazio)->RowCount() == 0u);
    // Over REST the same listing and the voucher company of the agency.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Modelo = LPAD('" + produto.Modelo +
                "', 10, ' ') AND Bilhete = '0000000001'");
    const auto lista = Rest("VerificarExcessoBagagem/" + std::to_string(passageiro));
    EXPECT_EQ(lista.Status, 200) << lista.Corpo;
    EXPECT_NE(lista.Corpo.find("0000000001"), std::string::npos) << lista.Corpo;
    const auto empresa = Rest("Empresa_CodigoVoucher/0001");
    EXPECT_EQ(empresa.Status, 200) << empresa.Corpo;
    EXPECT_NE(empresa.Corpo.find("00001"), std::string::npos) << empresa.Corpo;
}

// Refusals inside the wrapper leave nothing behind: a used form, a voucher at an agency
// without issuer (v2, v3), another operator's session or employee code, a ticket in
// another employee's name, an unknown passenger ticket.
TEST_F(EmissaoBalcaoTest, ARefusedExcessTicketWritesNothing) {
    LimparEmitidas();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t passageiro = PassagemPassageiro(bilhete, "RG");
    const int32_t venda = VendaAberta();
    // Form 2 is marked as used directly, without a ticket on it. This isolates the check of the
    // form's flag from any look-up of an existing ticket with the same number.
    db->ExecSQL("UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Produto_Id = " + std::to_string(produto.Id) +
                " AND Numero = 2");
    TSessao outroUsuario = sessao;
    outroUsuario.Usuario_Id = kUsuario + 1;
    TSessao outraAgencia = sessao;
    outraAgencia.Seccionamento_Codigo = "0045";
    TSessao outroFuncionario = sessao;
    outroFuncionario.Funcionario_CodigoSAT = "Z9";

    // A terminal of an agency without a voucher issuer, selling into its own sale.
    std::string agenciaSemEmissor;
    const int32_t semEmissorId = NovaAgencia("Agência", false, &agenciaSemEmissor);
    // This session agrees with the principal connected below, and the sale is moved to the same
    // agency. With those checks satisfied, the missing voucher issuer is what is left to refuse in
    // the v2 and v3 cases.
    TSessao semEmissor = sessao;
    semEmissor.Seccionamento_Id = semEmissorId;
    semEmissor.Seccionamento_Codigo = agenciaSemEmissor;
    platform::rpc::Principal principal = Operador;
    principal.Seccionamento_Id = semEmissorId;
    principal.Seccionamento_Codigo = agenciaSemEmissor;
    velumar::test::RpcClient terminalSemEmissor;
    Conectar(terminalSemEmissor, principal);
    const int32_t vendaSemEmissor = VendaAberta();
    // The same sale serves a second purpose: sent from the main terminal, it is the sale that
    // belongs to another agency.
    db->ExecSQL("UPDATE VRK.Venda SET Seccionamento_Id = " + std::to_string(semEmissorId) +
                " WHERE Id = " + std::to_string(vendaSemEmissor));
    TImpresso voucher = Forma(3);
    voucher.Modelo_Codigo = "VOUCHER";
    const std::string semEmissorMsg =
        "\r\rA configuração da empresa emitente do voucher ainda\rnão foi feita para esta agência.\r\r"
        "Informe o comercial sobre este problema!";

    struct Caso {
        const char* nome;
        const char* metodo;
        TImpresso forma;
        TSessao sessao;
        std::string bilhete;
        std::string erro;  // after "1250 ConfirmarExcessoBagagem - "; "*" any refusal
        velumar::test::RpcClient* cliente;
        int32_t venda;
        // The defaults let most cases leave these two out. The last cases set them to another code
        // or to an empty string, to show that operator and confirming operator are checked
        // separately.
        std::string operador = kCodigoOperador, confirmacao = kCodigoOperador;
    };
    const Caso casos[] = {
        {"forma já utilizada", "ConfirmarExcessoBagagem", Forma(2), sessao, bilhete, kMsgImpressoJaUtilizado, &Pdv, venda},
        {"voucher sem emissor v2", "ConfirmarExcessoBagagem_v2", voucher, semEmissor, bilhete, semEmissorMsg,
         &terminalSemEmissor, vendaSemEmissor},
        {"voucher sem emissor v3", "ConfirmarExcessoBagagem_v3", voucher, semEmissor, bilhete, semEmissorMsg,
         &terminalSemEmissor, vendaSemEmissor},
        {"sessão de outro usuário", "ConfirmarExcessoBagagem", Forma(3), outroUsuario, bilhete, "*", &Pdv, venda},
        {"código de outra agência", "ConfirmarExcessoBagagem", Forma(3), outraAgencia, bilhete, "*", &Pdv, venda},
        {"venda de outra agência", "ConfirmarExcessoBagagem", Forma(3), sessao, bilhete,
         "Operação recusada: a venda pertence a outro seccionamento.", &Pdv, vendaSemEmissor},
        {"passagem do passageiro inexistente", "ConfirmarExcessoBagagem", Forma(3), sessao, "0000000000",
         "Passagem do passageiro não encontrada.", &Pdv, venda},
        {"funcionário de outra sessão", "ConfirmarExcessoBagagem_v3", Forma(3), outroFuncionario, bilhete,
         kMsgOutroFuncionario, &Pdv, venda},
        {"operador de outro funcionário", "ConfirmarExcessoBagagem_v2", Forma(3), sessao, bilhete, kMsgOutroFuncionario,
         &Pdv, venda, "Z9"},
        {"operador sem código", "ConfirmarExcessoBagagem", Forma(3), sessao, bilhete, kMsgOutroFuncionario, &Pdv, venda,
         ""},
        {"confirmação por outro funcionário", "ConfirmarExcessoBagagem", Forma(3), sessao, bilhete,
         kMsgOutroFuncionario, &Pdv, venda, kCodigoOperador, "Z9"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TMSGPA50 p = Excesso(c.bilhete);
        p.Operador = c.operador;
        p.OpConfir = c.confirmacao;
        const std::string e = Erro(*c.cliente, c.metodo,
                                   {TransferToJson(p), TransferToJson(c.forma), passageiro, TransferToJson(c.sessao),
                                    false, "", false, c.venda});
        // The prefix names the unversioned method with code 1250 for v2 and v3 too, so the
        // expected text does not depend on c.metodo.
        EXPECT_EQ(e.rfind("1250 ConfirmarExcessoBagagem - ", 0), 0u) << e;
        if (c.erro != "*") {
            EXPECT_EQ(e, "1250 ConfirmarExcessoBagagem - " + c.erro);
        }
        // Checked after each refusal, and also what lets the cases share one passenger ticket,
        // form 3 and the open sales. If one refusal left something behind, the cases after it
        // would start from a changed state.
        EXPECT_EQ(ExcessosDe(passageiro), "");
        // Looks by passenger name and type 13, so a ticket written without its link row, which
        // ExcessosDe would miss, is caught as well.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE NomePass = '" + passageiroNome +
                        "' AND TipoBilh = '13'"),
                  "0");
        EXPECT_EQ(EstadoForma("Utilizado", 3), "0");
        EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(c.venda)), "0");
    }
    terminalSemEmissor.Close();
}

// Two connections issue on the same form at the same time, with a sale each, so that the form is
// the thing they compete for. Whichever arrives first, one ticket must be written and the other
// call must be told that the form is taken.
TEST_F(EmissaoBalcaoTest, TwoTerminalsIssuingExcessBaggageOnOneFormWriteOneTicket) {
    LimparEmitidas();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t passageiro = PassagemPassageiro(bilhete, "RG");
    // Version 3 does not confirm the sale, so the same two sales can be used in all three rounds.
    const int32_t vendaA = VendaAberta(), vendaB = VendaAberta();
    velumar::test::RpcClient outro;
    Conectar(outro);
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const int numero = rodada + 1;
        std::string erroA, erroB;
        // A refusal is stored in the caller's string instead of being thrown on. An exception that
        // left the thread's function would end the whole program. The two calls write to different
        // strings, which are read after the join.
        auto emitir = [&](velumar::test::RpcClient& cliente, int32_t venda, std::string& erro) {
            try {
                ConfirmarExcesso("ConfirmarExcessoBagagem_v3", Excesso(bilhete), Forma(numero), passageiro, venda, sessao,
                                 &cliente);
            } catch (const velumar::test::RpcError& e) {
                erro = e.Message;
            }
        };
        std::thread t([&] { emitir(outro, vendaB, erroB); });
        emitir(Pdv, vendaA, erroA);
        t.join();
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Modelo = LPAD('" + produto.Modelo +
                        "', 10, ' ') AND Bilhete = '" + PadZerosInt(numero, 10) + "'"),
                  "1");
        // Comparing the two "is empty" answers for inequality means that just one terminal failed.
        // The joined text on the next line is then the loser's message, whichever terminal it was.
        EXPECT_NE(erroA.empty(), erroB.empty()) << erroA << " / " << erroB;
        EXPECT_EQ(erroA + erroB, std::string("1250 ConfirmarExcessoBagagem - ") + kMsgImpressoJaUtilizado);
    }
    // Three rounds on forms 1 to 3 must leave three links. The loser's attempts may not add one,
    // even though their ticket was refused.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.ExcessoBagagem WHERE Passagem_Id_Bilhete = " + std::to_string(passageiro)),
              "3");
    outro.Close();
}

// Only an excess-baggage ticket is deleted, with its satellites, the voucher the sale
// wrote for it and the claim on its form (which can then carry another ticket); anything
// else is refused inside the wrapper and left alone. A deletion answers false.
TEST_F(EmissaoBalcaoTest, DeletingRemovesOnlyAnExcessTicket) {
    LimparEmitidas();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t passageiro = PassagemPassageiro(bilhete, "RG");
    const int32_t venda = VendaAberta();
    int32_t novo = 0;
    {
        // Version 3 is used because it returns the new ticket's id, the argument the deletion
        // needs.
        const auto r = ConfirmarExcesso("ConfirmarExcessoBagagem_v3", Excesso(bilhete), Forma(4), passageiro, venda,
                                        sessao);
        novo = int32_t(r.Out.back().as_int64());
    }
    const std::string n = std::to_string(novo);
    struct Caso {
        const char* nome;
        int32_t id;
        std::string erro;
    };
    // These messages are compared in full and, unlike those of issuing, have no number or method
    // name in front. The unknown id lies close to the top of the int32 range, far from ids in use.
    const Caso casos[] = {
        {"passagem comum", passageiro, "Erro ao realizar exclusão de passagem: Passagem não é um excesso de bagagem."},
        {"id desconhecido", 2147483000, "Erro ao realizar exclusão de passagem: Passagem não encontrada."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Erro("ExcluirExcessoBagagem", {c.id}), c.erro);
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passageiro)), "1");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(passageiro)),
              "1");

    // The asserts up to the deletion prove that item, voucher, voucher's sale entry and claim
    // exist. Without them the zero counts afterwards would also pass if nothing had been written
    // in the first place.
    ASSERT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItem WHERE MSGPA50_Id = " + n), "1");
    const std::string voucher = Valor("SELECT Passagem_Id_Principal FROM VRK.PassagemVinculo WHERE Tipo = 10 AND "
                                      "Passagem_Id_Vinculada = " + n);
    ASSERT_NE(voucher, "<none>");
    // The key is read before the deletion, because the history refers to tickets by key and the
    // voucher row is gone afterwards.
    const std::string chaveVoucher = Valor("SELECT CONCAT(Codigo, '|', Modelo, '|', Serie, '|', Bilhete) FROM "
                                           "DaROD.MSGPA50 WHERE Id = " + voucher);
    ASSERT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + voucher), "1");
    ASSERT_EQ(EstadoForma("Utilizado", 4), "1");
    // A deletion that worked answers false; failures come as errors. The result therefore cannot
    // be read as a success flag.
    EXPECT_FALSE(Chamar("ExcluirExcessoBagagem", {novo}).as_bool());
    for (const std::string& t : {"DaROD.MSGPA50 WHERE Id = " + voucher, "DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " +
                                 voucher, "VRK.VendaItemBPe WHERE MSGPA50_Id = " + voucher,
                                 "VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + voucher,
                                 "DaROD.MSATA63 WHERE CONCAT(cCodigo, '|', cMod, '|', cSerie, '|', cBilhet) = '" +
                                     chaveVoucher + "'"})
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM " + t), "0") << t;
    // The claim must be given back along with the rows, or the form could not be used again. The
    // second issue on form 4 further down proves that it can.
    EXPECT_EQ(EstadoForma("Utilizado", 4), "0");
    for (const std::string& t : {"DaROD.MSGPA50 WHERE Id = " + n, "DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + n,
                                 "VRK.ExcessoBagagem WHERE Passagem_Id_Excesso = " + n,
                                 "VRK.VendaItem WHERE MSGPA50_Id = " + n,
                                 "DaROD.MSATA63 WHERE cMod = LPAD('" + produto.Modelo +
                                     "', 10, ' ') AND cBilhet = '0000000004'"})
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM " + t), "0") << t;
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passageiro)), "1");
    // The form given back carries the next excess ticket.
    EXPECT_TRUE(
        ConfirmarExcesso("ConfirmarExcessoBagagem", Excesso(bilhete), Forma(4), passageiro, VendaAberta(), sessao)
            .Result.as_bool());
    EXPECT_EQ(EstadoForma("Utilizado", 4), "1");
}

// A fiscal-printer form: the point of sale's printer gets the form number unless the
// client only observes.
TEST_F(EmissaoBalcaoTest, AnExcessTicketOnTheFiscalPrinterMovesThePrinterNumberUnlessObserved) {
    LimparEmitidas();
    int32_t item = 0;
    // The printer stands at point of sale 7 with its counter at 40. The ticket sent below has the
    // same PDV, and the call has the serial.
    const std::string serial = ImpressoraFiscal(7, 40, item);
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t passageiro = PassagemPassageiro(bilhete, "RG");
    // A model of its own, so the forms of the product are not involved. LimparEmitidas works by
    // the product's model and does not reach these tickets, which is why they need their own
    // deletes.
    const std::string modeloEcf = "ECF" + CodigoUnico("", 5);
    Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Modelo = LPAD('" + modeloEcf + "', 10, ' ')");
    Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cMod = LPAD('" + modeloEcf + "', 10, ' ')");
    Limpeza.Primeiro("DELETE FROM VRK.ExcessoBagagem WHERE Passagem_Id_Bilhete = " + std::to_string(passageiro));
    struct Caso {
        bool observar;
        int numero;
        const char* esperado;
    };
    // Observing with form 41 must leave the counter at 40. Issuing with form 42 moves it to 42.
    // The observed case comes first, so that its expected value is still the starting one.
    for (const Caso& c : {Caso{true, 41, "40"}, Caso{false, 42, "42"}}) {
        SCOPED_TRACE(c.observar);
        const int32_t venda = VendaAberta();
        TImpresso i = Forma(c.numero);
        i.Modelo_Codigo = modeloEcf;
        TMSGPA50 p = Excesso(bilhete);
        p.PDV = 7;
        Chamar(Pdv, "ConfirmarExcessoBagagem",
               {TransferToJson(p), TransferToJson(i), passageiro, TransferToJson(sessao), c.observar, serial, true, venda});
        EXPECT_EQ(Valor("SELECT NumeroBilhete FROM VRK.ECFItem WHERE Id = " + std::to_string(item)), c.esperado);
        // The sale's fiscal item is written in both cases; observing affects the printer's counter
        // and not the sale.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(venda)), "1");
    }
}

// On a computerised form the answer carries the new ticket's print layout (no payment
// text) with the terminal's printer; on a form that is not, the outs stay empty.
TEST_F(EmissaoBalcaoTest, AnExcessTicketOnAComputerisedFormComesBackWithItsPrintLayout) {
    LimparEmitidas();
    LayoutDasFormas();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t passageiro = PassagemPassageiro(bilhete, "RG");
    struct Caso {
        const char* metodo;
        bool informatizado;
        int numero;
        bool layout;
    };
    const Caso casos[] = {
        {"ConfirmarExcessoBagagem", true, 1, true},
        {"ConfirmarExcessoBagagem_v2", false, 2, false},
        {"ConfirmarExcessoBagagem_v3", true, 3, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        // The form itself says whether it is computerised in these calls. The layout exists for
        // the product in all three cases, so case 2 shows that the flag decides and not a missing
        // layout.
        TImpresso forma = Forma(c.numero);
        forma.Informatizado = c.informatizado;
        const auto r = ConfirmarExcesso(c.metodo, Excesso(bilhete), forma, passageiro, VendaAberta(), sessao);
        ASSERT_TRUE(r.Result.as_bool());
        if (c.layout) {
            EXPECT_EQ(Saidas(r), passageiroNome + "_1_5___10_False_False_False@_2_5___10_False_False_False@|Balcão 63|36|120|240");
        } else {
            EXPECT_EQ(r.Out.at(2).as_string(), "");
            EXPECT_EQ(r.Out.at(3).as_string(), "");
        }
    }
}

// ---- Linked tickets ----

class PassagemVinculoTest : public EmissaoBalcaoTest {
protected:
    // The input ticket has the key of the existing ticket it is to be linked to; the form for the
    // new one travels separately. The kind of link goes as text in TipoDescricao, and the sale as
    // Venda_Id inside the ticket, not as an argument. Type "08" is replaced by tests that need
    // another.
    TMSGPA50 Vinculo(const std::string& bilhete, const std::string& tipo, int32_t venda) {
        TMSGPA50 p;
        p.Codigo = "00001";
        p.Modelo = PadLeft(modeloPassageiro, 10);
        p.Serie = "    1";
        p.Bilhete = bilhete;
        p.Empresa = "00001";
        p.Agencia = p.CodAgExt = "0001";
        p.Operador = p.OpConfir = kCodigoOperador;
        p.NomePass = "Joãozinho Souza";
        p.TipoBilh = "08";
        p.Venda_Id = venda;
        p.TipoDescricao = tipo;
        return p;
    }
    // Builds the argument list in the server's order. The printer data goes before the enabling
    // flag, the reverse of this helper's own parameters. The session is a parameter so that tests
    // can send a changed one.
    static boost::json::array Argumentos(const TMSGPA50& p, const TImpresso& i, int32_t marcada, const TSessao& s,
                                         bool ecfHabilitada = false, const TKaDadosECF& ecf = {}) {
        return {TransferToJson(p), TransferToJson(i), marcada, TransferToJson(s), TransferToJson(ecf), ecfHabilitada};
    }
    velumar::test::RpcReply Confirmar(const TMSGPA50& p, const TImpresso& i, int32_t marcada, bool ecfHabilitada = false,
                                      const TKaDadosECF& ecf = {}) {
        return Chamar(Pdv, "ConfirmarPassagemVinculo", Argumentos(p, i, marcada, sessao, ecfHabilitada, ecf));
    }
    // The id of the ticket written on the test's form `numero` ("" when none).
    std::string IdDaForma(int numero) {
        // Linhas ends a row with ";", so "123;" is cut to "123". This counts on one ticket per
        // form; with two, the text would still have a ";" inside and would not work as an id.
        const std::string id = NovaDoForm(numero, "Id");
        return id.empty() ? id : id.substr(0, id.size() - 1);
    }
    std::string NovaDoForm(int numero, const std::string& colunas) {
        // The column list is placed in the SELECT as given, so a caller chooses what to compare.
        // The result is empty when the form has no ticket, which the refusal tests check.
        return Linhas("SELECT " + colunas + " FROM DaROD.MSGPA50 WHERE Modelo = LPAD('" + produto.Modelo +
                      "', 10, ' ') AND Bilhete = '" + PadZerosInt(numero, 10) + "'");
    }
};

TEST_F(PassagemVinculoTest, AChildsFreeTicketIsLinkedPricedAsAFullGratuityAndConfirmsTheSale) {
    LimparEmitidas();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t titular = PassagemPassageiro(bilhete, "RG");
    const int32_t venda = VendaAberta();
    const auto r = Confirmar(Vinculo(bilhete, "Gratuidade de criança", venda), Forma(1), titular);
    EXPECT_TRUE(r.Result.as_bool());
    EXPECT_EQ(NovaDoForm(1, "SitBilh, TipVenda, TipoBilh, NomePass, Poltrona, CodLin, Tarifa"),
              "N|1|08|Joãozinho Souza|07|0101|0;");
    const std::string id = IdDaForma(1);
    EXPECT_EQ(Linhas("SELECT Tipo FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(titular) +
                     " AND Passagem_Id_Vinculada = " + id),
              "2;");
    // The holder's real fare of 80 is kept as the reference and given back whole as a benefit:
    // discount 100 per cent, DescontoBeneficio 80, total paid 0. Trip 9 is taken over from the
    // holder's complement.
    EXPECT_EQ(Linhas("SELECT TarifaReal, TarifaTipo, ValorTotalPago, DescontoPercentagem, DescontoMsgPassagem, "
                     "DescontoBeneficio, Viagem_Id FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + id),
              "80|Líquido|0|100|Gratuidade|80|9;");
    EXPECT_EQ(EstadoForma("Utilizado", 1), "1");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda)), "1");
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "1");
    EXPECT_EQ(Linhas("SELECT SitBilh, Tarifa FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(titular)), "N|50;");
    // The answer carries the new id in the var ticket.
    TMSGPA50 volta;
    // The ticket is returned in out parameter 0 with its Id filled in, so a client can go on with
    // the new ticket without looking it up.
    platform::rpc::TransferFromJson(r.Out.at(0), volta);
    EXPECT_EQ(std::to_string(volta.Id), id);
}

// The old ticket has a child's ticket and a discount attached. The substitution has to do three
// things together: close the old ticket with its values at zero, link the child to the new ticket,
// and move the discount to the new key. Missing one would leave the child or the discount tied to
// a closed ticket.
TEST_F(PassagemVinculoTest, AContingencySubstitutionClosesTheOldTicketAndMovesItsChildAndDiscounts) {
    LimparEmitidas();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t antiga = PassagemPassageiro(bilhete, "RG");
    // The child's ticket is of type "08" with no fare, and the -1 leaves it without a complement.
    const int32_t crianca = PassagemPassageiro(CodigoUnico("7", 10), "RG", 0, -1, "N", "08");
    Inserir("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (" +
            std::to_string(antiga) + ", " + std::to_string(crianca) + ", 2)");
    Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(crianca));
    // The discount is stored with an unpadded model and series, unlike the ticket it belongs to.
    // The server has to find it in spite of that difference.
    const int32_t desconto = Inserir("INSERT INTO DaROD.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, "
                                     "ValorDesconto) VALUES (1, '00001', '" + modeloPassageiro + "', '1', '" + bilhete +
                                     "', 'Efetivo', 5)");
    Limpeza.Primeiro("DELETE FROM DaROD.DescontoItem WHERE Id = " + std::to_string(desconto));
    const int32_t venda = VendaAberta();
    TMSGPA50 p = Vinculo(bilhete, "Substituição de contingência", venda);
    p.TipoBilh = "01";
    p.Tarifa = platform::Currency(50);
    EXPECT_TRUE(Confirmar(p, Forma(2), antiga).Result.as_bool());
    const std::string id = IdDaForma(2);
    // The contingency ticket's operators stay on its substitute.
    EXPECT_EQ(NovaDoForm(2, "Operador, OperConf, TipoBilh, Tarifa"), "C1|C1|01|50;");
    // The ticket had 50, 1.5, 3, 2 and 0; state S with zeros keeps the amounts from being counted
    // both here and on the substitute.
    EXPECT_EQ(Linhas("SELECT SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa FROM DaROD.MSGPA50 WHERE Id = " +
                     std::to_string(antiga)),
              "S|0|0|0|0|0;");
    // The child's old link stays and a second one to the new ticket is added, both of type 2. The
    // order by Id puts the old one first.
    EXPECT_EQ(Linhas("SELECT Passagem_Id_Principal, Tipo FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " +
                     std::to_string(crianca) + " ORDER BY Id"),
              std::to_string(antiga) + "|2;" + id + "|2;");
    EXPECT_EQ(Linhas("SELECT Tipo FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + id), "4;");
    // The same discount row is updated, not copied: its id is unchanged and its key now names the
    // new form, again without padding of model and series.
    EXPECT_EQ(Linhas("SELECT Empresa, Modelo, Serie, Bilhete FROM DaROD.DescontoItem WHERE Id = " +
                     std::to_string(desconto)),
              "00001|" + produto.Modelo + "|" + produto.Serie + "|0000000002;");
}

// A sister company's ticket: its substitute keeps the old extras and type with the
// client's fare and operators; the old ticket is closed with its values.
TEST_F(PassagemVinculoTest, ASisterCompanySubstitutionKeepsTheOldExtrasAndClosesTheOldTicket) {
    LimparEmitidas();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t antiga = PassagemPassageiro(bilhete, "RG");
    const int32_t venda = VendaAberta();
    TMSGPA50 p = Vinculo(bilhete, "Subistituição de bilhete OSTREVAN", venda);
    // Type "99" and extras of 9 are values the server must not use. The expected row has the old
    // ticket's 1,5, 3, 2 and type 01, with the client's fare of 44 and operator 3001.
    p.TipoBilh = "99";
    p.Tarifa = platform::Currency(44);
    p.Seguro = p.TaxaEmb = p.Pedagio = platform::Currency(9);
    EXPECT_TRUE(Confirmar(p, Forma(2), antiga).Result.as_bool());
    const std::string id = IdDaForma(2);
    EXPECT_EQ(NovaDoForm(2, "Tarifa, Seguro, TaxaEmb, Pedagio, TipoBilh, Operador"), "44|1,5|3|2|01|3001;");
    // Here the closed ticket keeps its 50 and 1,5, whereas a contingency substitution sets them to
    // zero.
    EXPECT_EQ(Linhas("SELECT SitBilh, Tarifa, Seguro FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(antiga)),
              "S|50|1,5;");
    // Link type 5 marks this kind; the contingency substitution is stored as 4 and the child's
    // free ticket as 2.
    EXPECT_EQ(Linhas("SELECT Tipo FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + id), "5;");
}

// Nothing to link to: false, nothing written, the sale left open. A paid ticket without
// real fare gets no complement.
TEST_F(PassagemVinculoTest, AnUnknownTicketWritesNothingAndAPaidTicketWithoutRealFareGetsNoComplement) {
    LimparEmitidas();
    const int32_t venda = VendaAberta();
    // No passenger ticket has been inserted yet, so the model is set by hand to give Vinculo a key
    // that matches no ticket. The later PassagemPassageiro call keeps the same model.
    modeloPassageiro = CodigoUnico("M", 8);
    // An unknown ticket is answered with false and not with an error, so a client has to look at
    // the result. Sale and form are untouched, and the second half of the test uses both again.
    EXPECT_FALSE(Confirmar(Vinculo("0000000000", "Gratuidade", venda), Forma(3), 1).Result.as_bool());
    EXPECT_EQ(NovaDoForm(3, "Id"), "");
    EXPECT_EQ(EstadoForma("Utilizado", 3), "0");
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "0");

    const std::string bilhete = CodigoUnico("7", 10);
    // The fare is 50 and the real fare 0. The old ticket does have a complement, so it is the
    // missing real fare, not a missing row, that keeps the new ticket from getting one.
    const int32_t pago = PassagemPassageiro(bilhete, "RG", 50, 0);
    EXPECT_TRUE(Confirmar(Vinculo(bilhete, "Gratuidade", venda), Forma(3), pago).Result.as_bool());
    const std::string novo = IdDaForma(3);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " +
                    novo),
              "0");
}

// Refused before any write when the session, the ticket's agency, its operators or the
// sale are not the principal's: no ticket on the form, the form free, the sale open, the
// old ticket as it was.
TEST_F(PassagemVinculoTest, ALinkedTicketInAnotherOperatorsNameWritesNothing) {
    LimparEmitidas();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t titular = PassagemPassageiro(bilhete, "RG");
    const int32_t venda = VendaAberta();
    const int32_t vendaOutraAgencia = VendaAberta(2202);  // agency 0045
    struct Caso {
        const char* nome;
        // Receives a valid ticket and session and spoils one value in either of them. The last
        // case changes nothing, because there the sale itself is the wrong part.
        std::function<void(TMSGPA50&, TSessao&)> mudar;
        int32_t venda;
        std::string erro;  // after "1701 ConfirmarPassagemVinculo - "; "*" any refusal
    };
    const Caso casos[] = {
        {"sessão de outro usuário", [](TMSGPA50&, TSessao& s) { s.Usuario_Id = kUsuario + 1; }, venda, "*"},
        {"sessão de outra agência", [](TMSGPA50&, TSessao& s) { s.Seccionamento_Codigo = "0045"; }, venda, "*"},
        {"passagem de outra agência", [](TMSGPA50& p, TSessao&) { p.Agencia = "0045"; }, venda,
         "Operação recusada: a sessão pertence a outro seccionamento."},
        {"funcionário de outra sessão", [](TMSGPA50&, TSessao& s) { s.Funcionario_CodigoSAT = "Z9"; }, venda,
         kMsgOutroFuncionario},
        {"operador de outro funcionário", [](TMSGPA50& p, TSessao&) { p.Operador = "Z9"; }, venda,
         kMsgOutroFuncionario},
        {"confirmação por outro funcionário", [](TMSGPA50& p, TSessao&) { p.OpConfir = "Z9"; }, venda,
         kMsgOutroFuncionario},
        {"venda de outra agência", [](TMSGPA50&, TSessao&) {}, vendaOutraAgencia,
         "Operação recusada: a venda pertence a outro seccionamento."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TMSGPA50 p = Vinculo(bilhete, "Substituição de contingência", c.venda);
        TSessao s = sessao;
        // Applied to fresh copies, so one case cannot affect the next or the fixture's own
        // session.
        c.mudar(p, s);
        const std::string e = Erro(Pdv, "ConfirmarPassagemVinculo", Argumentos(p, Forma(1), titular, s));
        EXPECT_EQ(e.rfind("1701 ConfirmarPassagemVinculo - ", 0), 0u) << e;
        if (c.erro != "*") {
            EXPECT_EQ(e, "1701 ConfirmarPassagemVinculo - " + c.erro);
        }
        // The sale checked is the one of the case, so the other agency's sale is covered too.
        // Since nothing may be written, form 1 serves for all the cases.
        EXPECT_EQ(IdDaForma(1), "");
        EXPECT_EQ(EstadoForma("Utilizado", 1), "0");
        EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(c.venda)), "0");
        // A substitution would close the old ticket early in its work. Finding it still at N with
        // 50 shows that the refusal left no half-done change.
        EXPECT_EQ(Linhas("SELECT SitBilh, Tarifa FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(titular)), "N|50;");
    }
}

// The print layout comes back for a child's ticket and for a sister company's substitute
// on a computerised form, with the kind as the payment text; not for another kind, nor on
// a form that is not computerised.
TEST_F(PassagemVinculoTest, ThePrintLayoutComesBackForAChildsTicketOrASisterSubstituteOnAComputerisedForm) {
    LimparEmitidas();
    LayoutDasFormas();
    struct Caso {
        const char* tipoBilh;
        int informatizado;
        std::string tipo;
        bool layout;
    };
    // The first two cases differ just in the flag, and the last two just in the kind, so each pair
    // isolates one condition of the rule.
    const Caso casos[] = {
        {"08", 1, "Gratuidade de criança", true},
        {"08", 0, "Gratuidade de criança", false},
        {"01", 1, "Subistituição de bilhete OSTREVAN", true},
        {"01", 1, "Substituição de contingência", false},
    };
    int numero = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo + "/" + std::to_string(c.informatizado));
        ++numero;
        const std::string bilhete = CodigoUnico("7", 10);
        const int32_t titular = PassagemPassageiro(bilhete, "RG");
        TMSGPA50 p = Vinculo(bilhete, c.tipo, VendaAberta());
        p.TipoBilh = c.tipoBilh;
        // The flag is sent on the ticket here, not on the form as in the excess tests. Forma is
        // passed unchanged in all four cases.
        p.Informatizado = c.informatizado;
        const auto r = Confirmar(p, Forma(numero), titular);
        ASSERT_TRUE(r.Result.as_bool());
        if (c.layout) {
            EXPECT_EQ(Saidas(r), "Joãozinho Souza_1_5___10_False_False_False@" + c.tipo + "_2_5___10_False_False_False@|Balcão 63|36|120|240");
        } else {
            EXPECT_EQ(r.Out.at(2).as_string(), "");
            EXPECT_EQ(r.Out.at(3).as_string(), "");
        }
    }
}

// Travel insurance, at an agency of the test's own whose voucher issuer is a company of
// the test's own: without a voucher series for the ticket's company the ticket goes
// alone; with a series but no free certificate the whole issue fails and nothing is
// written (the series number included); with both, the voucher (type "27", the insurance
// value, the next number of the series) is linked to the new ticket (type 11), holds the
// certificate and enters the sale.
TEST_F(PassagemVinculoTest, TravelInsuranceIssuesItsVoucherOnlyWithASeriesAndAFreeCertificate) {
    LimparEmitidas();
    velumar::test::RpcClient terminal;
    std::string agencia;
    TSessao s;
    // The agency is created for this test so that its issuer and voucher series can be changed
    // without touching agency 0001, which other tests use.
    const int32_t agenciaId = ConectarAgenciaPropria(terminal, agencia, s);
    int32_t pessoa = 0;
    const std::string empresa = EmpresaPropria(pessoa);
    // Makes the test's company the issuer for the agency. PassagemPassageiro writes the demo
    // company, so pedido has to move its ticket to this company as well.
    db->ExecSQL("UPDATE VRK.Seccionamento SET Pessoa_Id_Emitente = " + std::to_string(pessoa) + " WHERE Id = " +
                std::to_string(agenciaId));
    // What the sales side writes under the company: vouchers, their insurance records,
    // links and history.
    const std::string daEmpresa = "(SELECT Id FROM (SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '" + empresa + "') AS x)";
    Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '" + empresa + "'");
    Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '" + empresa + "'");
    Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + daEmpresa);
    Limpeza.Primeiro("DELETE FROM VRK.SeguroViagemPassagem WHERE Passagem_Id IN " + daEmpresa);
    Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada IN " + daEmpresa);
    Limpeza.push_back("DELETE FROM VRK.SerieBilheteContador WHERE Empresa = '" + empresa + "'");
    Limpeza.push_back("DELETE FROM VRK.SeguroViagemCertificado WHERE EmpresaCodigo = '" + empresa + "'");

    // Prepares one attempt: a new passenger ticket moved to the test's company, an open sale at
    // the test's agency, and an input ticket with insurance of 12. Using new rows each time keeps
    // the three steps apart; what they share is the series counter and the certificates.
    auto pedido = [&](int32_t& titular, int32_t& venda) {
        const std::string bilhete = CodigoUnico("7", 10);
        titular = PassagemPassageiro(bilhete, "RG");
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET Codigo = '" + empresa + "', Empresa = '" + empresa + "' WHERE Id = " +
                    std::to_string(titular));
        venda = VendaAberta(agenciaId);
        // The old ticket is of the company; the new one, like its form, of the demo company.
        TMSGPA50 p = Vinculo(bilhete, "Gratuidade", venda);
        // Codigo must name the company the old ticket was moved to, as it is part of the key used
        // to find it.
        p.Codigo = empresa;
        p.Agencia = p.CodAgExt = agencia;
        p.SeguroViagem = platform::Currency(12);
        return p;
    };
    const std::string seguros = "SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Tipo = 11 AND Passagem_Id_Principal = ";
    const std::string confirmada = "SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = ";
    const std::string contador = "SELECT UltimoBilhete FROM VRK.SerieBilheteContador WHERE Empresa = '" + empresa + "'";
    int32_t titular = 0, venda = 0;
    {
        SCOPED_TRACE("sem série de voucher");
        const TMSGPA50 p = pedido(titular, venda);
        EXPECT_TRUE(Chamar(terminal, "ConfirmarPassagemVinculo", Argumentos(p, Forma(1), titular, s)).Result.as_bool());
        const std::string novo = IdDaForma(1);
        ASSERT_NE(novo, "");
        // Without a series the missing voucher is no error: the ticket is written and the sale
        // confirmed, with no link of type 11.
        EXPECT_EQ(Valor(seguros + novo), "0");
        EXPECT_EQ(Valor(confirmada + std::to_string(venda)), "1");
    }
    Inserir("INSERT INTO VRK.SerieBilheteContador (Agencia, Empresa, Modelo, Serie, UltimoBilhete) VALUES ('" + agencia +
            "', '" + empresa + "', 'VOUCHER', '7', 500)");
    {
        SCOPED_TRACE("série sem certificado livre");
        const TMSGPA50 p = pedido(titular, venda);
        const std::string e = Erro(terminal, "ConfirmarPassagemVinculo", Argumentos(p, Forma(2), titular, s));
        EXPECT_EQ(e.rfind("1701 ConfirmarPassagemVinculo - Erro! \r\r", 0), 0u) << e;
        EXPECT_NE(e.find("Não há certificado de seguro viagem disponível para a empresa " + empresa), std::string::npos)
            << e;
        EXPECT_EQ(IdDaForma(2), "");
        EXPECT_EQ(EstadoForma("Utilizado", 2), "0");
        // The counter must still be 500. A number taken for the voucher before the certificate was
        // found missing has to be given back, or the series would have a gap.
        EXPECT_EQ(Valor(contador), "500");
        EXPECT_EQ(Valor(confirmada + std::to_string(venda)), "0");
    }
    // A single certificate is added, so the third attempt must take this one, and its id can be
    // compared below.
    const int32_t certificado = Inserir("INSERT INTO VRK.SeguroViagemCertificado (EmpresaCodigo, Serie, Certificado, "
                                        "NumeroSorte) VALUES ('" + empresa + "', 'T', 1, 'S1')");
    {
        SCOPED_TRACE("série e certificado");
        const TMSGPA50 p = pedido(titular, venda);
        EXPECT_TRUE(Chamar(terminal, "ConfirmarPassagemVinculo", Argumentos(p, Forma(3), titular, s)).Result.as_bool());
        const std::string novo = IdDaForma(3);
        ASSERT_NE(novo, "");
        const std::string voucher = Valor("SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE Tipo = 11 AND "
                                          "Passagem_Id_Principal = " + novo);
        ASSERT_NE(voucher, "<none>");
        // The series stood at 500, so the voucher gets 501, written with ten digits. Its fare is
        // the insurance value 12, and model and series are padded like those of a ticket.
        EXPECT_EQ(Linhas("SELECT Codigo, Modelo, Serie, Bilhete, TipoBilh, Tarifa, Agencia FROM DaROD.MSGPA50 WHERE Id = " +
                         voucher),
                  empresa + "|   VOUCHER|    7|0000000501|27|12|" + agencia + ";");
        EXPECT_EQ(Valor("SELECT SeguroViagemCertificado_Id FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + voucher),
                  std::to_string(certificado));
        // The voucher enters the sale through VendaItemBPe, the table where the excess ticket's
        // voucher is also found.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(venda) +
                        " AND MSGPA50_Id = " + voucher),
                  "1");
        EXPECT_EQ(Valor(contador), "501");
        EXPECT_EQ(Valor(confirmada + std::to_string(venda)), "1");
    }
    terminal.Close();
}

// On a fiscal printer not in network mode the counters are stored one higher than given,
// with the printer found by serial; in network mode only the sale item is written.
TEST_F(PassagemVinculoTest, FiscalPrinterCountersAreStoredOneHigherUnlessThePrinterIsNetworked) {
    LimparEmitidas();
    int32_t item = 0;
    // The printer stands at point of sale 8 with its counter at 10, a value neither case expects,
    // so an untouched counter would show.
    const std::string serial = ImpressoraFiscal(8, 10, item);
    struct Caso {
        bool rede;
        int numero;
        std::string itemEcf;  // COO|CCF|GRG|GNF|ECFItem_Id of the new ticket's item
        const char* numeroImpressora;
    };
    // Not networked: COO "000123" becomes 124, CCF 8 becomes 9, GRG 0 becomes 1, GNF 99 becomes
    // 100, and the printer takes form number 4. Networked: the item has nulls and the printer
    // stays at 4 although form 5 was issued, so the order of the cases matters.
    const Caso casos[] = {
        {false, 4, "124|9|1|100|" + std::to_string(item) + ";", "4"},
        {true, 5, "<null>|<null>|<null>|<null>|<null>;", "4"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.rede);
        const std::string bilhete = CodigoUnico("7", 10);
        const int32_t titular = PassagemPassageiro(bilhete, "RG");
        const int32_t venda = VendaAberta();
        TMSGPA50 p = Vinculo(bilhete, "Gratuidade", venda);
        p.PDV = 8;
        TKaDadosECF d;
        d.NumeroFabricacaoECF = serial;
        d.COO = "000123";
        d.CCF = "8";
        d.GRG = "0";
        d.GNF = "99";
        d.ModoEmRede = c.rede;
        // The true enables the fiscal printer for both cases; without it ModoEmRede would not be
        // the one thing that differs.
        EXPECT_TRUE(Confirmar(p, Forma(c.numero), titular, true, d).Result.as_bool());
        const std::string novo = IdDaForma(c.numero);
        EXPECT_EQ(Linhas("SELECT COO, CCF, GRG, GNF, ECFItem_Id FROM VRK.VendaItemECF WHERE MSGPA50_Id = " +
                         novo),
                  c.itemEcf);
        EXPECT_EQ(Valor("SELECT NumeroBilhete FROM VRK.ECFItem WHERE Id = " + std::to_string(item)),
                  c.numeroImpressora);
    }
}

// A free ticket linked to one sold at no fare and without a real fare is priced by the
// pricing pipeline (outside dynamic pricing allowed, pointed at a fake service on
// 127.0.0.1), on a line of the test's own: the tests of this fixture run beside each other
// and beside the pricing tests, and share no pricing rows with them.
class PassagemVinculoPrecificadaTest : public PassagemVinculoTest {
protected:
    // The base SetUp comes first, then the parameters are taken and the address of the outside
    // service is set to the local fake. The fake's price of 123,45 differs from the base fare of
    // 80, so the tests can tell which of the two was used.
    void SetUp() override {
        PassagemVinculoTest::SetUp();
        // The pricing parameters are global: the pricing tests change them under this lock.
        parametros = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_precificacao_parametros");
        parametros->Definir("PrecificacaoZozidIdozURL", Fake.BaseUrl() + "/");
        Fake.On("GET", "/suggested_price/", velumar::test::FakeResponse::Json(R"([{"c":"Convencional","p":"123,45"}])"));
    }
    // The parameters are let go before the base cleans up, so that other tests waiting for them
    // are not held up by this test's deletes.
    void TearDown() override {
        parametros.reset();
        PassagemVinculoTest::TearDown();
    }
    // A line of the test's own between two agencies in São Paulo state (the complement's
    // tax reads the state of the stretch): its 08:30 outbound schedule, a trip on
    // 10/07/2030 on a four-seat layout, the stretch's base fare of 80.00 in category "06"
    // and an outside-service pricing rule for the stretch.
    struct TLinhaPropria {
        std::string Codigo, Origem, Destino;
    };
    TLinhaPropria LinhaPropria() {
        // The codes are drawn at random for line, origin and destination. They appear in the
        // request to the fake service and in the refusal message, where the tests compare them.
        TLinhaPropria l{CodigoUnico("Q", 5), CodigoUnico("Q", 7), CodigoUnico("Q", 7)};
        const std::string origem = std::to_string(Inserir(
            "INSERT INTO VRK.Seccionamento (Codigo, Nome, Localidade_Id) VALUES ('" + l.Origem + "', 'Origem Q', 2201)"));
        const std::string destino = std::to_string(Inserir(
            "INSERT INTO VRK.Seccionamento (Codigo, Nome, Localidade_Id) VALUES ('" + l.Destino + "', 'Destino Q', 2202)"));
        const std::string linha = std::to_string(Inserir("INSERT INTO VRK.Linha (Codigo) VALUES ('" + l.Codigo + "')"));
        // Used as a subquery in schedule, trip and fare, so all three get the same vehicle type.
        // PassagemDaLinha writes the matching category '06' on the ticket.
        const std::string tipo = "(SELECT MIN(Id) FROM VRK.TipoVeiculo WHERE CategoriaSAT = '06')";
        const std::string mapa =
            std::to_string(Inserir("INSERT INTO VRK.MapaPoltrona (Descricao) VALUES ('Vínculo " + l.Codigo + "')"));
        db->ExecSQL("INSERT INTO VRK.MapaPoltronaItem (MapaPoltrona_Id, Numero, Linha, Coluna, Andar) VALUES (" + mapa +
                    ", 1, 1, 1, 1), (" + mapa + ", 2, 1, 2, 1), (" + mapa + ", 3, 2, 1, 1), (" + mapa + ", 4, 2, 2, 1)");
        const std::string horario = std::to_string(
            Inserir("INSERT INTO VRK.Horario (Linha_Id, HoraSaida, Sentido, TipoVeiculo_Id, MapaPoltrona_Id) SELECT " +
                    linha + ", '08:30:00', 'Ida', " + tipo + ", " + mapa));
        const std::string viagem = std::to_string(
            Inserir("INSERT INTO VRK.Viagem (Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id) SELECT " +
                    horario + ", '2030-07-10', '08:30:00', " + tipo + ", " + mapa));
        // The base fare of the stretch is 80, valid from 2020-01-01 and so before the trip in
        // 2030. This is the amount sent to the outside service.
        const std::string tarifa = std::to_string(Inserir(
            "INSERT INTO VRK.TarifaTrecho (Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial, Mensagem, "
            "TarifaCalc, Tarifa, TarifaReferencial, TaxaEmbarque, KmTotal, KmRecurso, TarifaAntesDoRecurso) SELECT " +
            linha + ", " + origem + ", " + destino + ", " + tipo + ", '2020-01-01', 'OK', 80, 80, 80, 5, 100, 0, 80"));
        const std::string regra = std::to_string(Inserir("INSERT INTO VRK.PrecificacaoZozididoz (Linha_Id, Origem_Id, "
                                                         "Destino_Id) VALUES (" + linha + ", " + origem + ", " +
                                                         destino + ")"));
        // Deletes run from the rows that refer to others towards those referred to: rule, fare,
        // trip, schedule, seat map, line and at last the two agencies.
        Limpeza.push_back("DELETE FROM VRK.PrecificacaoZozididoz WHERE Id = " + regra);
        Limpeza.push_back("DELETE FROM VRK.TarifaTrecho WHERE Id = " + tarifa);
        Limpeza.push_back("DELETE FROM VRK.Viagem WHERE Id = " + viagem);
        Limpeza.push_back("DELETE FROM VRK.Horario WHERE Id = " + horario);
        Limpeza.push_back("DELETE FROM VRK.MapaPoltronaItem WHERE MapaPoltrona_Id = " + mapa);
        Limpeza.push_back("DELETE FROM VRK.MapaPoltrona WHERE Id = " + mapa);
        Limpeza.push_back("DELETE FROM VRK.Linha WHERE Id = " + linha);
        Limpeza.push_back("DELETE FROM VRK.Seccionamento WHERE Id IN (" + origem + ", " + destino + ")");
        return l;
    }
    // A ticket of that line's trip, sold at no fare.
    int32_t PassagemDaLinha(const std::string& bilhete, const TLinhaPropria& l, double tarifaReal) {
        const int32_t id = PassagemPassageiro(bilhete, "RG", 0, tarifaReal);
        // Date, hour, line, category and stops must agree with the rows of LinhaPropria, or the
        // pricing could not find the trip and its fare. The sale date, 1 July 2030, lies before
        // the departure on 10 July.
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodLin = '" + l.Codigo + "', Linha = '" + l.Codigo + "', Categ = '06', "
                    "Saida = '2030-07-10', HorInic = '08:30', Viagem = '2030-07-10', HorPart = '08:30', CodOrig = '" +
                    l.Origem + "', CodEmb = '" + l.Origem + "', CodDes = '" + l.Destino + "', Desemb = '" + l.Destino +
                    "', Venda = '2030-07-01' WHERE Id = " + std::to_string(id));
        return id;
    }

    velumar::test::FakeHttpServer Fake;
    // Held by pointer so that it is created in SetUp and released in TearDown, not with the
    // fixture object.
    std::unique_ptr<velumar::test::ParametrosRestaurados> parametros;
};

// A free ticket of a ticket sold at no fare, without a complement or with one of no real
// fare, is priced as a full gratuity of the fare the pipeline finds: the outside service's
// price of the stretch (asked with the stretch's base fare), not the base fare itself.
TEST_F(PassagemVinculoPrecificadaTest, AFreeTicketOfAnUnpricedTicketTakesThePipelinesFareAsItsGratuity) {
    LimparEmitidas();
    const TLinhaPropria linha = LinhaPropria();
    struct Caso {
        const char* nome;
        double tarifaReal;  // of the old ticket's complement; negative: none
        std::string complemento;
    };
    // TarifaReal|TarifaPromocional|DescontoValor|DescontoBeneficio|TarifaTipo|ValorTotalPago|
    // DescontoPercentagem|DescontoMsgPassagem|Viagem_Id|Pessoa_Id
    const Caso casos[] = {
        {"sem complemento", -1, "123,45|123,45|123,45|123,45|Líquida|0|100|Gratuidade|<null>|<null>;"},
        {"complemento sem tarifa real", 0, "123,45|123,45|123,45|123,45|Cheia|0|100|Gratuidade|9|77;"},
    };
    int numero = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ++numero;
        // Drops the requests of the case before, so the count of one below belongs to the current
        // ticket.
        Fake.ClearRequests();
        const std::string bilhete = CodigoUnico("7", 10);
        const int32_t antiga = PassagemDaLinha(bilhete, linha, c.tarifaReal);
        const int32_t venda = VendaAberta();
        ASSERT_TRUE(Confirmar(Vinculo(bilhete, "Gratuidade de criança", venda), Forma(numero), antiga).Result.as_bool());
        const std::string novo = IdDaForma(numero);
        ASSERT_NE(novo, "");
        // Real fare, promotional fare and both discounts are 123,45, with nothing to pay. Without
        // an old complement the fare type is "Líquida" and trip and person are null; with one,
        // "Cheia", trip 9 and person 77 are taken from it.
        EXPECT_EQ(Linhas("SELECT TarifaReal, TarifaPromocional, DescontoValor, DescontoBeneficio, TarifaTipo, "
                         "ValorTotalPago, DescontoPercentagem, DescontoMsgPassagem, Viagem_Id, Pessoa_Id FROM "
                         "DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + novo),
                  c.complemento);
        const auto pedidos = Fake.Requests();
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos.front().QueryParam("origin"), linha.Origem);
        EXPECT_EQ(pedidos.front().QueryParam("destination"), linha.Destino);
        EXPECT_EQ(pedidos.front().QueryParam("line"), linha.Codigo);
        // The base fare is sent with a point and two decimals, while the service's answer has a
        // decimal comma. Both formats have to be handled for 123,45 to reach the complement.
        EXPECT_EQ(pedidos.front().QueryParam("baseTicketPrice"), "80.00");
        EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "1");
    }
}

// The stretch has no fare: the pipeline's refusal inside the wrapper, and nothing written.
TEST_F(PassagemVinculoPrecificadaTest, AFreeTicketOfAnUnpricedTicketFailsWhenThePipelineFindsNoFare) {
    LimparEmitidas();
    const TLinhaPropria linha = LinhaPropria();
    const int32_t venda = VendaAberta();
    const std::string bilhete = CodigoUnico("7", 10);
    const int32_t semTarifa = PassagemDaLinha(bilhete, linha, -1);
    // Alighting at a stop the line has no fare to.
    const std::string destino = CodigoUnico("Q", 7);
    // Just the destination is changed, to a code no fare was entered for. Line, trip and origin
    // still exist, so the missing fare of the stretch is what stops the pricing.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodDes = '" + destino + "', Desemb = '" + destino + "' WHERE Id = " +
                std::to_string(semTarifa));
    const std::string e = Erro(Pdv, "ConfirmarPassagemVinculo",
                               {TransferToJson(Vinculo(bilhete, "Gratuidade", venda)), TransferToJson(Forma(2)),
                                semTarifa, TransferToJson(sessao), TransferToJson(TKaDadosECF{}), false});
    // The message is compared whole and names origin and destination, which shows that the stretch
    // was read from the old ticket; the input ticket does not have it.
    EXPECT_EQ(e, "1701 ConfirmarPassagemVinculo - Tarifa não cadastrada para o trecho " + linha.Origem + " x " +
                     destino + ".");
    EXPECT_EQ(NovaDoForm(2, "Id"), "");
    EXPECT_EQ(EstadoForma("Utilizado", 2), "0");
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "0");
    // Along with the ticket, form and sale above, the link must be absent too: the fare failure
    // has to undo the whole issue.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " +
                    std::to_string(semTarifa)),
              "0");
}

}  // namespace
}  // namespace estoquetest
