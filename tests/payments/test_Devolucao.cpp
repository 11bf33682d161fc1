// Refunds over TCP against the private database: reimbursement accounts, cashback, the
// refund checks and the confirmation (numbering, spread over payments, companions, BP-e
// events after the commit, two clients at once), the card-programme row and the e-mail.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <mutex>

#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "host/uDonoVenda.h"
#include "host/uPermissaoUsuario.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Convert.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "sales/VendasTeste.h"
#include "support/FakeBPeService.h"

namespace vendastest {
namespace devolucao_teste {

platform::Variant D(double v) { return platform::Variant(v); }

// Reads a reply shaped as an object whose "packet" member is the packet's XML text. The calls that
// return a row set go through here, so a reply of another shape ends the test at this point and is
// not read as an empty packet.
std::shared_ptr<platform::DataPacket> Pacote(const json::value& v) {
    const json::string& xml = v.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
}
// The reverse of Pacote. A packet that a check returned can be changed in memory and sent back as
// the first argument of a confirmation, as the tests with altered rows do.
json::value ComoJson(const platform::DataPacket& p) { return json::object{{"packet", p.ToXml()}}; }
// An empty cell counts as 0.0, so an expected 0 in a test accepts both "no value" and a stored
// zero. The value passes through Currency before it becomes a double, which keeps amounts such as
// 33,33 comparable with a literal.
double Valor(const platform::DataPacket& p, size_t linha, const char* campo) {
    const platform::Variant& v = p.Value(linha, campo);
    return v.IsEmpty() ? 0.0 : v.AsCurrency().ToDouble();
}

// Every ticket a test makes gets a number of this process's own.
std::string NovoBilhete() {
    // The counter is shared by every fixture of the process and is atomic, so two threads asking
    // at once still get different numbers.
    static std::atomic<int> n{0};
    // Each process has a block of 10000 numbers chosen by its pid: with pid 12345 the first ticket
    // is 1000000000 + 123450000 + 1 = 1123450001. The result has ten digits, which the substr(0,
    // 10) calls further down rely on when they cut the ";" that Linhas adds.
    return std::to_string(1000000000LL + (::getpid() % 90000) * 10000LL + ++n);
}

// Base of the refund fixtures. Each test gets an agency and a customer of its own, and the helpers
// build on one another: Passagem makes a ticket, Venda puts it in a sale, Pagamento pays the sale,
// Verificar asks the service for the refund rows and Confirmar sends them back. Rows the service
// writes by itself are found again through the agency, so a test that changes the agency has to
// clean up after itself.
class DevolucaoTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so it has to be asked for
        // here. Without this return the lines below would go on with a fixture that was not fully
        // built.
        if (HasFatalFailure()) return;
        // The code is more than a key: it is written into observations and e-mails, and the
        // cleaning statements and several queries look for it to tell this test's rows from
        // others.
        agenciaCodigo = dados->Codigo("D");
        agencia = dados->Inserir("VRK.Seccionamento",
                                 {{"Codigo", V(agenciaCodigo)}, {"Nome", V("Agência devoluções")}, {"Localidade_Id", V(2201)},
                                  {"Pessoa_Id_Emitente", V(2201)}});
        // The CPF stored with this person is the same one that Cabecalho, the cashback sale and
        // the Pix keys use, so the customer found by document is this row.
        cliente = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente devolução")}, {"Tipo", V("Fisica")}});
        dados->Inserir("VRK.PessoaFisica", {{"Pessoa_Id", V(cliente)}, {"CPF", V("99988877766")}});
        // Operador must name the new agency before the client is connected again below. The
        // session object passed in the calls names the same agency, and the service refuses a call
        // when the two disagree.
        Operador.Seccionamento_Id = agencia;
        Operador.Seccionamento_Codigo = agenciaCodigo;
        // The connection opened by the base SetUp was made before this test's agency was put into
        // Operador, so it is closed and made again.
        Pdv.Close();
        Conectar(Pdv);
        // The user here is the one the open and closed cash sessions of the later tests are
        // created for. A test that changes this field also has to rebind the connection's
        // principal, or the call is refused.
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = agencia;
        sessao.Seccionamento_Codigo = agenciaCodigo;
        sessao.Seccionamento_Nome = "Agência devoluções";
        sessao.Terminal_Id = 1;
        sessao.Funcionario_CodigoSAT = "3001";
        sessao.Funcionario_NomeUsual = "Operador";
        // The refund parameters are the same rows for every test process: one at a time.
        travaParametros = std::make_unique<TravaBanco>("velumar_devolucao_parametros");
        // This is the starting value for each test. Tests that switch it to "Solicitação" do so
        // while the lock taken just above is held, so no other test process sees the change.
        Parametros.Definir("TipoSituacaoDevolucaoDinheiro", "Devolução");
        Parametros.Definir("HabilitaDevolucaoSCD", "N");
        // Counted in days from the sale. The cases further down show the edge: 7 days after the
        // sale no fine is charged, after 8 days it is.
        Parametros.Definir("PrazoDireitoDeArrependimento", "7");
        // Counted in minutes before departure. A ticket leaving in 60 minutes falls inside these
        // 180 and needs the supervisor's permission.
        Parametros.Definir("MaxAntDevolverPassagem", "180");
        Parametros.Definir("HabilitaDevolucaoContaReembolso", "S");
        // What the refunds write goes at the end, before the rows they name.
        Limpeza.Primeiro("DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
                         "VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia) + ")");
        // The refund ids come from the service and are not known here, so the statements select
        // them by the issuing agency. That only finds something while the refund rows themselves
        // still exist.
        Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
                         "VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia) + ")");
        Limpeza.Primeiro("DELETE FROM VRK.VendaTransacaoCartao WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
                         "VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia) + ")");
        Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemCancel WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
                         "VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia) + ")");
        // The refund headers are the rows that the four statements above look up in their
        // subqueries, so this deletion has to come after them. If it ran first, the items, shares,
        // card rows and reversals would no longer be found.
        Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " +
                          std::to_string(agencia));
        // An e-mail row holds no refund id to select by here. It is recognised by the agency code,
        // which reaches the message through the observation that Cabecalho fills in.
        Limpeza.push_back("DELETE FROM VRK.EnviarEmail WHERE Destinatario = 'devolucoes@velumar.example' AND "
                          "Mensagem LIKE '%" + agenciaCodigo + "%'");
    }

    // A ticket of the test's agency (issuing agency, company 00001, model BPE unless told).
    int32_t Passagem(double tarifa, double taxa = 0, const std::string& tipo = "01", const std::string& modelo = "BPE",
                     const std::string& viagem = "", const std::string& poltrona = "") {
        const std::string numero = NovoBilhete();
        // The model is stored right-aligned in ten characters: "BPE" gets seven spaces in front
        // and "VOUCHER" three. A model longer than ten characters must not be passed, because 10 -
        // modelo.size() is unsigned and would wrap round. Without a trip date the departure time
        // stays null too; with one it is 08:00:00 until a test changes it.
        const int32_t p = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V(std::string(10 - modelo.size(), ' ') + modelo)},
             {"Serie", V("    1")}, {"Bilhete", V(numero)}, {"CodOrig", V("0001")}, {"CodDes", V("0120")},
             {"CodEmb", V("0001")}, {"Desemb", V("0120")}, {"CodAgExt", V(agenciaCodigo)}, {"Tarifa", D(tarifa)},
             {"TaxaEmb", D(taxa)}, {"Seguro", D(0)}, {"Pedagio", D(0)}, {"Balsa", D(0)}, {"TipoBilh", V(tipo)},
             {"SitBilh", V("N")}, {"NomePass", V("PASSAGEIRO DEVOLUCAO")},
             {"Venda", V(platform::FormatDateTime("yyyy-mm-dd", platform::Today()))},
             {"Viagem", viagem.empty() ? Nulo() : V(viagem)}, {"HorPart", viagem.empty() ? Nulo() : V("08:00:00")},
             {"Poltrona", poltrona.empty() ? Nulo() : V(poltrona)}});
        // The history table is keyed by company code and ticket number, not by the ticket's Id, so
        // the cleaning uses the number made above. This is one more reason why the numbers may not
        // repeat between processes.
        Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + numero + "'");
        // Status rows are added by the service when a ticket is refunded. They are reached through
        // the sale item, so this has to run while the VendaItemBPe row of the ticket is still
        // there.
        Limpeza.Primeiro("DELETE FROM KaPassagem.VendaItemStatus WHERE VendaItem_Id IN (SELECT Id FROM VRK.VendaItemBPe "
                         "WHERE MSGPA50_Id = " + std::to_string(p) + ")");
        return p;
    }
    // Writes a confirmed sale of the test's agency with one item per ticket. It records no
    // payment: a test that wants one calls Pagamento afterwards, and a test that leaves it out is
    // usually about exactly that. A pessoa of 0 leaves the customer null.
    int32_t Venda(const std::vector<int32_t>& passagens, const std::string& sistema = "VRK",
                  const std::string& tipo = "Venda", int32_t pessoa = 0) {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(agencia)},
                                                       {"Sistema", V(sistema)}, {"Tipo", V(tipo)},
                                                       {"Pessoa_Id_Cliente", pessoa ? V(pessoa) : Nulo()}});
        for (int32_t p : passagens) dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(p)}});
        return v;
    }
    // The order of the calls matters. A refund takes from the newest payment first, so paying
    // 60,00 in cash and then 100,00 by card gives another split than the same two payments the
    // other way round.
    int32_t Pagamento(int32_t venda, const std::string& tipo, double valor) {
        return dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V(tipo)}, {"Valor", D(valor)}});
    }

    // Built anew at each call from the fixture's sessao, so a change to that object shows in the
    // next call without any other step.
    json::value Sessao() const { return platform::rpc::TransferToJson(sessao); }

    // VerificarPassagemV1 of a ticket by id (its key read back).
    json::array ArgsVerificar(int32_t passagem, bool multa, bool taxa, double ag = 0, double fat = 0, double cb = 0,
                              bool permitir = false) {
        // The check identifies a ticket by company, model, series and number, not by Id. Reading
        // the key back with TRIM takes off the padding that Passagem stored, so "       BPE" is
        // sent as "BPE".
        const std::string chave = Linhas("SELECT Codigo, TRIM(Modelo), TRIM(Serie), Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                                         std::to_string(passagem));
        // Linhas gives one row as "00001|BPE|1|1123450001;". Cutting at each "|" and at the
        // closing ";" leaves four parts. For an id that does not exist the text is empty, there
        // are no parts, and at(0) below throws instead of sending a half-empty key.
        std::vector<std::string> p;
        std::string atual;
        for (char ch : chave) {
            if (ch == '|' || ch == ';') { p.push_back(atual); atual.clear(); } else atual += ch;
        }
        // The positions are those of VerificarPassagemV1. The last one, index 11, is the
        // permission flag, and the table of splits overwrites it there by index, so a new argument
        // in the middle would have to be followed by a change to that test.
        return json::array{p.at(0), p.at(1), p.at(2), p.at(3), multa, taxa, ag, fat, cb, Sessao(), nullptr, permitir};
    }
    // For checks that should succeed: a refusal leaves here as an RpcError and fails the test.
    // ErroVerificar is the counterpart for tests that want to read the refusal.
    std::shared_ptr<platform::DataPacket> Verificar(int32_t passagem, bool multa = false, bool taxa = true) {
        return Pacote(Pdv.Call("TSMDevolucao", "VerificarPassagemV1", ArgsVerificar(passagem, multa, taxa)).Result);
    }
    // An empty text means that the check accepted the ticket, which is why tests compare with ""
    // to say that it passes.
    std::string ErroVerificar(int32_t passagem, bool multa = false, bool taxa = true) {
        return ErroDe(Pdv, "VerificarPassagemV1", ArgsVerificar(passagem, multa, taxa));
    }
    // Turns a refusal into its message and a success into an empty text. Only RpcError is caught,
    // so a broken connection or a fault in the test is not mistaken for a refusal. A call that
    // unexpectedly succeeds has still done its writing.
    std::string ErroDe(velumar::test::RpcClient& c, const std::string& metodo, json::array args) {
        try {
            c.Call("TSMDevolucao", metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    // A header that a plain refund accepts as it stands. The fine flag defaults to off and should
    // be given the same value as in the check that produced the rows, as the full-refund test does
    // by passing true to both.
    TDevolucaoPassagemV2 Cabecalho(const std::string& situacao = "Devolução", bool multa = false) {
        TDevolucaoPassagemV2 c;
        c.AgenciaEmitente_Id = agencia;
        c.AgenteEmitente_Id = 3001;
        c.DevolucaoPassagemTipo_Id = 54001;
        c.PessoaCliente_Id = cliente;
        c.PessoaCliente_nome = "Cliente devolução";
        c.PessoaCliente_doc = "99988877766";
        c.DevolverTaxaEmbarque = true;
        c.CobrarMulta = multa;
        c.Situacao = situacao;
        // The agency code in the observation is what lets the request e-mail be found by a test
        // and deleted at the end.
        c.Observacao = "teste " + agenciaCodigo;
        return c;
    }
    // The five arguments of ConfirmarDevolucaoPassagemV4 in order: rows, a null, session, header
    // and reimbursement account. An account left at its default means that none is given. The
    // older V2 and V3 take fewer arguments, so their test builds its own list.
    json::array ArgsConfirmar(const platform::DataPacket& linhas, const TDevolucaoPassagemV2& cab,
                              const TContaReembolso& conta = TContaReembolso()) {
        return json::array{ComoJson(linhas), nullptr, Sessao(), platform::rpc::TransferToJson(cab),
                           platform::rpc::TransferToJson(conta)};
    }
    // Returns the id of the new refund. Passing another client sends the same call over a second
    // connection, which the tests with two terminals need. A refusal leaves as an RpcError.
    int32_t Confirmar(const platform::DataPacket& linhas, const TDevolucaoPassagemV2& cab,
                      velumar::test::RpcClient* c = nullptr) {
        auto r = (c ? *c : Pdv).Call("TSMDevolucao", "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(linhas, cab));
        return int32_t(r.Result.as_int64());
    }
    // Gives a whole result as one text to compare: "|" between columns, ";" after each row,
    // "<null>" for null and an empty text for no rows. Plain amounts come out in the local form,
    // as in "12,5", so queries that want "53.0000" cast the column to CHAR. Callers that need the
    // bare value of one cell must cut off the last ";".
    std::string Linhas(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        std::string r;
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i)
                r += (i ? "|" : "") + (q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
            r += ";";
        }
        return r;
    }
    void Executar(const std::string& sql) {
        platform::Query q(db.get());
        q.ExecSQL(sql);
    }
    // The refund writes a row in VendaTransacaoCartao only in tests that called this first and so
    // gave their agency an active account.
    void ContaCartao() {
        dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(agencia)}, {"Ativo", V(1)}});
    }
    // Gives the agency a number series for vouchers, which the confirmation needs to issue the
    // voucher for the fine.
    void SerieVoucher() {
        // The counter starts at a value of the process's own: with pid 12345 it is 500000000 +
        // 12345 * 1000 = 512345000. The highest start lies below 590000000, far from the ticket
        // numbers of NovoBilhete, which begin at 1000000000.
        dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V(agenciaCodigo)}, {"Empresa", V("00001")},
                                                   {"Modelo", V("VOUCHER")}, {"Serie", V("1")},
                                                   {"UltimoBilhete", V(int64_t(500000000 + ::getpid() % 90000 * 1000))}});
        // The voucher and its link are made by the service, so their ids are unknown here. The
        // link is found through the refunded ticket, whose CodAgExt is the test's agency.
        Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Tipo = 9 AND Passagem_Id_Principal IN (SELECT Id FROM "
                         "DaROD.MSGPA50 WHERE CodAgExt = '" + agenciaCodigo + "')");
        // The voucher itself carries the agency in the column Agencia, where Passagem leaves
        // tickets without one. The complement is selected through the voucher and has to go before
        // it, which is why the two statements stand in this order.
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                          "TipoBilh = '24' AND Agencia = '" + agenciaCodigo + "')");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE TipoBilh = '24' AND Agencia = '" + agenciaCodigo + "'");
    }

    std::string agenciaCodigo;
    int32_t agencia = 0;
    int32_t cliente = 0;
    // This is the session object sent as an argument. What the connection itself is bound to is a
    // separate thing, taken from Operador or from VincularPrincipal, and the service compares the
    // two.
    TSessao sessao;
    // Released after the parameters are back (the fixture's members outlive TearDown).
    std::unique_ptr<TravaBanco> travaParametros;
};

// ---- Reimbursement accounts ----

TEST_F(DevolucaoTest, ReimbursementAccountsAreLinkedReusedOrLeftOut) {
    // One sale of 100,00 is paid in three ways so that the same account data can be offered for
    // each kind of payment. Only the shares of the Pix payment end up linked to an account.
    const int32_t p = Passagem(100);
    const int32_t venda = Venda({p}, "VRK", "Venda", cliente);
    const int32_t pix = Pagamento(venda, "Pix", 40);
    const int32_t cartao = Pagamento(venda, "Cartão de crédito", 30);
    const int32_t dinheiro = Pagamento(venda, "Dinheiro", 30);
    // The share names no refund, so the right to register an account for it is judged by the
    // sale's agency, which here is the caller's own.
    auto reembolso = [&](int32_t pagamento) {
        return dados->Inserir("VRK.VendaPagamentoReembolso", {{"VendaPagamento_Id", V(pagamento)}, {"Valor", D(10)}});
    };
    // The accounts are found through the customer's links, so this statement only finds them while
    // the rows of PessoaContaReembolso still exist.
    Limpeza.Primeiro("DELETE FROM VRK.ContaReembolso WHERE Id IN (SELECT ContaReembolso_Id FROM VRK.PessoaContaReembolso "
                     "WHERE Pessoa_Id = " + std::to_string(cliente) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.PessoaContaReembolso WHERE Pessoa_Id = " + std::to_string(cliente));
    // Sends one account for one share and returns the Id that comes back in the first output
    // argument. The Id goes out as 0, so a result of 0 says that no account was added, either
    // because an equal one was reused or because the payment takes none.
    auto gravar = [&](int32_t r, int32_t tipoChave, const std::string& chave) {
        TContaReembolso c;
        c.TipoReembolso = 0;
        c.TipoChave = tipoChave;
        c.ChavePix = chave;
        c.Pessoa_Id = cliente;
        c.VendaPagamentoReembolso_Id = r;
        auto out = Pdv.Call("TSMPagamento", "GravarVendaPagamentoReembolso", {platform::rpc::TransferToJson(c)});
        TContaReembolso volta;
        platform::rpc::TransferFromJson(out.Out.at(0), volta);
        return volta.Id;
    };
    // The shares are created in this order so that ORDER BY Id below lists them as Pix, Pix, card,
    // cash, Pix.
    const int32_t r1 = reembolso(pix), r2 = reembolso(pix), r3 = reembolso(cartao), r4 = reembolso(dinheiro),
                  r5 = reembolso(pix);
    const int32_t nova = gravar(r1, 0, "99988877766");
    EXPECT_GT(nova, 0);
    EXPECT_EQ(gravar(r2, 0, "99988877766"), 0) << "same data reuses the account, Id left as given";
    EXPECT_EQ(gravar(r3, 0, "99988877766"), 0);
    EXPECT_EQ(gravar(r4, 0, "99988877766"), 0);
    // The key text is the same as before and only its type differs. The service stores the unknown
    // type 9 as null and treats the pair as new, so the customer ends with two accounts.
    EXPECT_GT(gravar(r5, 9, "99988877766"), nova) << "an unknown key type is another account";
    const std::string ids = std::to_string(r1) + "," + std::to_string(r2) + "," + std::to_string(r3) + "," +
                            std::to_string(r4) + "," + std::to_string(r5);
    // The query prints "nova" for a share linked to the first account, "nada" for one with no link
    // and the account's number for any other. The first four words with their separators are
    // exactly 20 characters, so the cut leaves out the fifth share, whose account number is not
    // known beforehand.
    EXPECT_EQ(Linhas("SELECT IF(ContaReembolso_Id = " + std::to_string(nova) +
                     ", 'nova', IFNULL(ContaReembolso_Id, 'nada')) FROM VRK.VendaPagamentoReembolso WHERE Id IN (" + ids +
                     ") ORDER BY Id")
                  .substr(0, 20),
              "nova;nova;nada;nada;");
    // Shows how the codes sent are stored: reimbursement type 0 becomes "PIX", key type 0 becomes
    // "CPF" and key type 9 becomes null. Two rows prove that the other three calls added nothing.
    EXPECT_EQ(Linhas("SELECT C.TipoReembolso, IFNULL(C.TipoChave, 'NULL'), C.ChavePix, IFNULL(C.TipoConta, 'NULL') FROM "
                     "VRK.ContaReembolso C JOIN VRK.PessoaContaReembolso P ON P.ContaReembolso_Id = C.Id WHERE "
                     "P.Pessoa_Id = " + std::to_string(cliente) + " ORDER BY C.Id"),
              "PIX|CPF|99988877766|Conta poupança;PIX|NULL|99988877766|Conta poupança;");
}

// A reimbursement belongs to the refund that pays it: the refunding agency registers the
// account even for another agency's sale (a refund made at another agency), but not for
// another agency's refund, a refund recording no agency, or, with no refund, another
// agency's sale; a refusal links nothing.
TEST_F(DevolucaoTest, ReimbursementAccountFollowsTheRefundThatPaysIt) {
    // The sale belongs to agency 1 while the caller works for the test's agency, so the sale alone
    // would not give the caller any right to the share.
    const int32_t vendaAlheia = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(1)},
                                                             {"Pessoa_Id_Cliente", V(cliente)}});
    const int32_t pix = Pagamento(vendaAlheia, "Pix", 40);
    // Takes a Variant and not a number, so that a refund without any agency can be written as
    // well.
    auto devolucao = [&](const platform::Variant& dona) {
        return dados->Inserir("VRK.DevolucaoPassagem",
                              {{"Seccionamento_Id_AgenciaEmitente", dona}, {"Usuario_Id", V(3002)},
                               {"DevolucaoPassagemTipo_Id", V(54001)}, {"Confirmada", V(1)}, {"Situacao", V("Devolução")},
                               {"Obs", V("agência " + agenciaCodigo)}});
    };
    const int32_t minha = devolucao(V(agencia)), alheia = devolucao(V(1)), semAgencia = devolucao(Nulo());
    Limpeza.Primeiro("DELETE FROM VRK.ContaReembolso WHERE Id IN (SELECT ContaReembolso_Id FROM VRK.PessoaContaReembolso "
                     "WHERE Pessoa_Id = " + std::to_string(cliente) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.PessoaContaReembolso WHERE Pessoa_Id = " + std::to_string(cliente));
    // A null refund makes a share that belongs to the sale only. The check then falls back on the
    // sale's agency.
    auto reembolso = [&](const platform::Variant& refund) {
        return dados->Inserir("VRK.VendaPagamentoReembolso",
                              {{"VendaPagamento_Id", V(pix)}, {"Valor", D(10)}, {"DevolucaoPassagem_Id", refund}});
    };
    // Only the share's id changes from case to case. The account data stays the same, so a
    // different answer can only come from who owns the refund or the sale.
    auto erro = [&](int32_t r) {
        TContaReembolso c;
        c.TipoReembolso = 0;
        c.TipoChave = 0;
        c.ChavePix = "99988877766";
        c.Pessoa_Id = cliente;
        c.VendaPagamentoReembolso_Id = r;
        try {
            Pdv.Call("TSMPagamento", "GravarVendaPagamentoReembolso", {platform::rpc::TransferToJson(c)});
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return std::string();
    };
    const std::string outraSessao = "Operação recusada: a sessão pertence a outro seccionamento.";
    struct Caso {
        const char* nome;
        int32_t reembolso;
        std::string erro;
    };
    // All four shares are written while this list is built, before the first call. The accepted
    // case stands last, so the three refusals are made while the customer has no account yet.
    const std::vector<Caso> casos = {
        {"another agency's refund", reembolso(V(alheia)), outraSessao},
        {"refund without agency", reembolso(V(semAgencia)), kMsgDevolucaoSemAgencia},
        {"another agency's sale, no refund", reembolso(Nulo()), kMsgVendaOutroSeccionamento},
        {"own refund of another agency's sale", reembolso(V(minha)), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(erro(c.reembolso), c.erro);
        // A refused call must leave the share without an account, and the accepted one must link
        // it. Checking the row as well as the message catches an account that is linked before the
        // refusal is raised.
        EXPECT_EQ(Linhas("SELECT IF(ContaReembolso_Id IS NULL, 0, 1) FROM VRK.VendaPagamentoReembolso WHERE Id = " +
                         std::to_string(c.reembolso)),
                  c.erro.empty() ? "1;" : "0;");
    }
}

// Two points of sale giving one customer the same new key at once add one account, and
// both refund rows point at it (rounds of fresh keys, so a race has several chances).
TEST_F(DevolucaoTest, TwoClientsGivingTheSameNewAccountAddItOnce) {
    // Both clients will register the account for shares of this one payment. The sale belongs to
    // the caller's agency, so neither is refused for ownership.
    const int32_t venda = Venda({Passagem(20)}, "VRK", "Venda", cliente);
    const int32_t pix = Pagamento(venda, "Pix", 20);
    Limpeza.Primeiro("DELETE FROM VRK.ContaReembolso WHERE Id IN (SELECT ContaReembolso_Id FROM VRK.PessoaContaReembolso "
                     "WHERE Pessoa_Id = " + std::to_string(cliente) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.PessoaContaReembolso WHERE Pessoa_Id = " + std::to_string(cliente));
    velumar::test::RpcClient outro;
    Conectar(outro);
    for (int rodada = 0; rodada < 5; ++rodada) {
        // A key not used before in each round makes every round a fresh chance for both clients to
        // find no account and add one.
        const std::string chave = "chave" + agenciaCodigo + "-" + std::to_string(rodada);
        const int32_t a = dados->Inserir("VRK.VendaPagamentoReembolso", {{"VendaPagamento_Id", V(pix)}, {"Valor", D(10)}});
        const int32_t b = dados->Inserir("VRK.VendaPagamentoReembolso", {{"VendaPagamento_Id", V(pix)}, {"Valor", D(10)}});
        // The two argument lists differ only in the share's id, so the service sees the same
        // customer, type and key twice.
        auto args = [&](int32_t r) {
            TContaReembolso c;
            c.TipoReembolso = 0;
            c.TipoChave = 3;
            c.ChavePix = chave;
            c.Pessoa_Id = cliente;
            c.VendaPagamentoReembolso_Id = r;
            return json::array{platform::rpc::TransferToJson(c)};
        };
        // The thread keeps its error as text because an exception that leaves a std::thread ends
        // the whole process. The text may be read only after join.
        std::string erroB;
        std::thread t([&] {
            try {
                outro.Call("TSMPagamento", "GravarVendaPagamentoReembolso", args(b));
            } catch (const std::exception& e) {
                erroB = e.what();
            }
        });
        Pdv.Call("TSMPagamento", "GravarVendaPagamentoReembolso", args(a));
        t.join();
        ASSERT_EQ(erroB, "");
        // The join on the key multiplies shares by accounts. One account gives 2 rows; had both
        // clients added one, the count would be 4. The other two columns say that both shares
        // point at one account and that it is the one with this key.
        EXPECT_EQ(Linhas("SELECT COUNT(*), COUNT(DISTINCT R.ContaReembolso_Id), MIN(R.ContaReembolso_Id) = MIN(C.Id) FROM "
                         "VRK.VendaPagamentoReembolso R JOIN VRK.ContaReembolso C ON C.ChavePix = '" + chave +
                         "' WHERE R.Id IN (" + std::to_string(a) + "," + std::to_string(b) + ")"),
                  "2|1|1;")
            << "round " << rodada;
        // Counts through the customer's links, so it also fails when there is one account but it
        // was linked to the customer twice.
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.ContaReembolso C JOIN VRK.PessoaContaReembolso P ON P.ContaReembolso_Id "
                         "= C.Id WHERE P.Pessoa_Id = " + std::to_string(cliente) + " AND C.ChavePix = '" + chave + "'"),
                  "1;")
            << "round " << rodada;
    }
}

// ---- Cashback ----

TEST_F(DevolucaoTest, CashbackIsCreditedOnceAndGivenBackOnARefund) {
    // The wallet exists before any credit is made, so the calls below have to use this one and
    // every item can be selected by its id.
    const int32_t carteira = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(cliente)}});
    dados->Inserir("VRK.CarteiraDigitalSituacao", {{"CarteiraDigital_Id", V(carteira)}, {"Situacao", V("Normal")}});
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                     "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira));
    // The customer is the passenger of the tickets credited: their cashback is theirs.
    auto passagemDoCliente = [&]() {
        const int32_t id = Passagem(50);
        dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(id)}, {"Passageiro_Id", V(cliente)}});
        return id;
    };
    const int32_t p = passagemDoCliente();
    // 0,25 % of the 50,00 paid is 0,125: credited as 0,12, whatever value the call sends.
    const int32_t regra = dados->Inserir("VRK.Cashback", {{"Linha_Id", V(4001)}, {"Descricao", V("Quarto por cento")},
                                                          {"Tipo", V("Percentual")}, {"Valor", D(0.25)}});
    // The call carries an amount, but the amount credited comes from the rule and what was paid
    // for the ticket. Referencia_Id and Passagem_Id both name the ticket.
    TGerarCashback g;
    g.CarteiraDigital_Id = carteira;
    g.Usuario_Id = 3002;
    g.Seccionamento_Id = agencia;
    g.Cashback_Id = regra;
    g.Passagem_Id = p;
    g.Referencia_Id = p;
    g.Tipo = "Cashback";
    // Halves of a cent go to the even neighbour: 0,125 becomes 0,12 here, while the 0,375 of the
    // second ticket below becomes 0,38.
    g.Valor = platform::Currency::FromDouble(0.125);
    g.Utilizado = "Não";
    g.DataOperacao = platform::Now();
    g.DataValidade = platform::IncMonth(platform::Today(), 12);
    // The second call also answers true, yet the wallet must still hold one item. Asking again for
    // a ticket already credited is therefore not an error for the caller.
    for (int vez = 0; vez < 2; ++vez)
        EXPECT_EQ(Pdv.Call("TSMCashBack", "GerarCreditoDigitalCashBack", {platform::rpc::TransferToJson(g)}).Result,
                  json::value(true));
    // Prints each wallet item's amount with the number of cashback rows tied to it. The count
    // shows both an item without its cashback row and an item that got two.
    const std::string itens = "SELECT I.Valor, COUNT(C.Id) FROM VRK.CarteiraDigitalItem I LEFT JOIN "
                              "VRK.CarteiraDigitalItemCashback C ON C.CarteiraDigitalItem_Id = I.Id WHERE "
                              "I.CarteiraDigital_Id = " + std::to_string(carteira) + " GROUP BY I.Id ORDER BY I.Id";
    EXPECT_EQ(Linhas(itens), "0,12|1;");

    // Two clients crediting one ticket at once make one item (0,75 % of 50,00: 0,38).
    g.Cashback_Id = dados->Inserir("VRK.Cashback", {{"Linha_Id", V(4001)}, {"Descricao", V("Tres quartos")},
                                                    {"Tipo", V("Percentual")}, {"Valor", D(0.75)}});
    // A ticket not credited before is needed, because both clients must find the credit missing at
    // the start. The rule and the amount are changed as well.
    g.Passagem_Id = g.Referencia_Id = passagemDoCliente();
    g.Valor = platform::Currency::FromDouble(0.375);
    velumar::test::RpcClient outro;
    Conectar(outro);
    // The thread reads g by reference while the main thread reads it too. That is in order only
    // because nobody changes g until join has returned.
    std::thread t([&] { outro.Call("TSMCashBack", "GerarCreditoDigitalCashBack", {platform::rpc::TransferToJson(g)}); });
    Pdv.Call("TSMCashBack", "GerarCreditoDigitalCashBack", {platform::rpc::TransferToJson(g)});
    t.join();
    EXPECT_EQ(Linhas(itens), "0,12|1;0,38|1;");

    // A refund whose wallet payment spent a cashback credit gives it back.
    const int32_t venda = Venda({p});
    // The payment of 20,00 is what the refund below takes from. The consumed wallet item and its
    // link to this payment are added by hand, as if the customer had paid with earlier cashback.
    const int32_t pagamento = Pagamento(venda, "Carteira digital", 20);
    // The item is already marked as used for a payment. Its Id is kept because the query after the
    // refund lists the items from this one on.
    const int32_t consumido = dados->Inserir(
        "VRK.CarteiraDigitalItem", {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Cashback")}, {"Valor", D(20)},
                                    {"Referencia_Id", V(p)}, {"Utilizado", V("Pagamento")}, {"DataValidade", V("2099-12-31")}});
    dados->Inserir("VRK.CarteiraDigitalItemCashback", {{"CarteiraDigitalItem_Id", V(consumido)}, {"Cashback_Id", V(1)},
                                                       {"Passagem_Id", V(p)}, {"Ativo", V(1)}});
    // This row closes the path the reversal follows: refund, its share of the payment, the
    // payment, and from there the wallet item that was spent on it.
    dados->Inserir("VRK.CarteiraDigitalItemVendaPagamento",
                   {{"CarteiraDigitalItem_Id", V(consumido)}, {"VendaPagamento_Id", V(pagamento)}});
    const int32_t devolucao = dados->Inserir("VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
    // The refund gives back 12,50 of the 20,00. The remaining 7,50 stay open and come back later
    // through the reversal of the sale.
    dados->Inserir("VRK.VendaPagamentoReembolso",
                   {{"VendaPagamento_Id", V(pagamento)}, {"Valor", D(12.5)}, {"DevolucaoPassagem_Id", V(devolucao)}});
    // From here, another agency's refund or one recording no agency gives nothing back, nor
    // does the reversal of another agency's sale whose wallet payment spent the same credit.
    auto erroCashback = [&](const char* metodo, json::array args) {
        try {
            Pdv.Call("TSMCashBack", metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return std::string();
    };
    // Each refund made here has a share of the same wallet payment, so money to give back does
    // exist. Only the agency recorded on the refund, another one or none, explains the refusal.
    for (const auto& [dona, recusa] : {std::pair<platform::Variant, std::string>{V(1), "Operação recusada: a sessão "
                                                                                       "pertence a outro seccionamento."},
                                       {Nulo(), kMsgDevolucaoSemAgencia}}) {
        const int32_t d = dados->Inserir("VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", dona}});
        dados->Inserir("VRK.VendaPagamentoReembolso",
                       {{"VendaPagamento_Id", V(pagamento)}, {"Valor", D(12.5)}, {"DevolucaoPassagem_Id", V(d)}});
        EXPECT_EQ(erroCashback("EstornarCashback", {true, d, agencia, 3002}), recusa);
    }
    // The sale of agency 1 is linked to the same consumed credit. Were it accepted, a credit of
    // this customer would come back through a sale the caller has no right to.
    const int32_t vendaAlheia = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(1)}});
    const int32_t pagamentoAlheio = Pagamento(vendaAlheia, "Carteira digital", 20);
    dados->Inserir("VRK.CarteiraDigitalItemVendaPagamento",
                   {{"CarteiraDigitalItem_Id", V(consumido)}, {"VendaPagamento_Id", V(pagamentoAlheio)}});
    // The reversal takes its sales as a packet with a single integer column. The same field list
    // serves for the caller's own sales further down.
    std::vector<platform::PacketField> campoVenda(1);
    campoVenda[0].Name = "Venda_Id";
    campoVenda[0].Type = platform::FieldType::Integer;
    platform::DataPacket vendas(campoVenda);
    vendas.AppendRow({platform::Variant(int64_t(vendaAlheia))});
    EXPECT_EQ(erroCashback("EstornarCreditoDigitalCashBack", {ComoJson(vendas), true, agencia, 3002}),
              kMsgVendaOutroSeccionamento);
    // After the refused calls the accepted one shows that they left nothing behind: exactly one
    // new item appears.
    Pdv.Call("TSMCashBack", "EstornarCashback", {true, devolucao, agencia, 3002});
    // The consumed item is kept and marked as reversed, and a new unused item of 12,50 is added
    // after it. The amount is the refund's share, not the whole 20,00 of the item.
    EXPECT_EQ(Linhas("SELECT Valor, Utilizado, Observacao, Estornado FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " +
                     std::to_string(carteira) + " AND Id >= " + std::to_string(consumido) + " ORDER BY Id"),
              "20|Pagamento|<null>|True;12,5|Não|Cashback restituído|False;");

    // The sale's reversal gives back what the refund left of the payment, once, and only once
    // the sale is undone; a payment of 15,00 that spent two credits (10,00 and 8,00) gives
    // back 15,00 over both.
    const int32_t passagemDupla = passagemDoCliente();
    const int32_t vendaDupla = Venda({passagemDupla});
    const int32_t pagamentoDuplo = Pagamento(vendaDupla, "Carteira digital", 15);
    // The two credits add up to 18,00 although the payment was 15,00, so giving both back in full
    // would return 3,00 too much.
    for (double valor : {10.0, 8.0}) {
        const int32_t credito = dados->Inserir(
            "VRK.CarteiraDigitalItem", {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Cashback")}, {"Valor", D(valor)},
                                        {"Referencia_Id", V(p)}, {"Utilizado", V("Pagamento")},
                                        {"DataValidade", V("2099-12-31")}});
        dados->Inserir("VRK.CarteiraDigitalItemCashback", {{"CarteiraDigitalItem_Id", V(credito)},
                                                           {"Cashback_Id", V(1)}, {"Passagem_Id", V(p)}, {"Ativo", V(1)}});
        // Both credits hang on the same payment, which is what makes the service spread one amount
        // over two items.
        dados->Inserir("VRK.CarteiraDigitalItemVendaPagamento",
                       {{"CarteiraDigitalItem_Id", V(credito)}, {"VendaPagamento_Id", V(pagamentoDuplo)}});
    }
    // Both sales go in one packet. The refusal below names the first of them, and nothing may be
    // given back for the second either.
    platform::DataPacket minhas(campoVenda);
    minhas.AppendRow({platform::Variant(int64_t(venda))});
    minhas.AppendRow({platform::Variant(int64_t(vendaDupla))});
    // Lists only the items that a return created, oldest first, so the steps can be followed as
    // one growing text.
    const std::string devolvidos = "SELECT Valor FROM VRK.CarteiraDigitalItem WHERE Observacao = 'Cashback restituído' "
                                   "AND CarteiraDigital_Id = " + std::to_string(carteira) + " ORDER BY Id";
    // While a ticket of the sale stands, its wallet payment is the company's: nothing comes
    // back, however often it is asked.
    for (int vez = 0; vez < 3; ++vez)
        EXPECT_EQ(erroCashback("EstornarCreditoDigitalCashBack", {ComoJson(minhas), true, agencia, 3002}),
                  "Erro ao clonar crédito digital de cashback: A venda " + std::to_string(venda) +
                      " tem passagens válidas e o pagamento " + std::to_string(pagamento) +
                      " não foi cancelado: o crédito da carteira só volta quando a venda ou o pagamento é desfeito.");
    EXPECT_EQ(Linhas(devolvidos), "12,5;");
    // Cancelling the tickets is what undoes the sales in the eyes of the service. The payments
    // themselves are left as they are.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id IN (" + std::to_string(p) + ", " +
                std::to_string(passagemDupla) + ")");
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        Pdv.Call("TSMCashBack", "EstornarCreditoDigitalCashBack", {ComoJson(minhas), true, agencia, 3002});
        // The 12,50 is from the refund. Of the first sale's 20,00 there remain 7,50. The second
        // sale's 15,00 becomes 10,00 for the first credit and 5,00 of the 8,00 for the second. The
        // second round of the loop must leave the list as it is.
        EXPECT_EQ(Linhas(devolvidos), "12,5;7,5;10;5;");
    }
}

// Goes through the sales module and not the cashback module, and lets the service find or make the
// customer's wallet from the CPF in the row.
TEST_F(DevolucaoTest, TheSaleCreditsCashbackThroughTheInstalledHook) {
    const int32_t p = Passagem(50);
    // The passenger recorded on the ticket is the customer whose CPF is sent below, so the credit
    // belongs to the person it is asked for.
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"Passageiro_Id", V(cliente)}});
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE Passagem_Id = " + std::to_string(p));
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE Referencia_Id = " + std::to_string(p) +
                     " AND Tipo = 'Cashback'");
    // The test creates no wallet, so the one the service makes has an unknown id and is cleaned up
    // through its owner. The situation row is selected through the wallet and must go before it.
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN (SELECT Id FROM "
                      "VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(cliente) + ")");
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(cliente));
    const std::string bilhete = Linhas("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p));
    const int32_t regra = dados->Inserir("VRK.Cashback", {{"Linha_Id", V(4001)}, {"Descricao", V("Volte com 2,50")},
                                                          {"Tipo", V("Valor")}, {"Valor", D(2.5)}});
    // The columns are added in three groups by type, and AppendRow below gives its values in that
    // same order: five texts, one integer, two amounts. A column added to a group needs its value
    // at the same place.
    platform::DataPacket linhas;
    for (const char* f : {"Empresa_Codigo", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Passageiro_CPF"}) {
        platform::PacketField c;
        c.Name = f;
        c.Size = 20;
        linhas.AddField(c);
    }
    for (const char* f : {"CashBack_Id"}) {
        platform::PacketField c;
        c.Name = f;
        c.Type = platform::FieldType::Integer;
        linhas.AddField(c);
    }
    for (const char* f : {"CashBack_Valor", "CashBack_Percentagem"}) {
        platform::PacketField c;
        c.Name = f;
        c.Type = platform::FieldType::Currency;
        linhas.AddField(c);
    }
    // The row claims a value of 25,00 and a percentage of 5, while the rule says 2,50. The wallet
    // must show 2,50, so the amounts in the packet do not decide the credit. The number loses its
    // last character because Linhas ends it with ";".
    linhas.AppendRow({platform::Variant(std::string("00001")), platform::Variant(std::string("BPE")),
                      platform::Variant(std::string("1")), platform::Variant(bilhete.substr(0, bilhete.size() - 1)),
                      platform::Variant(std::string("99988877766")), platform::Variant(int64_t(regra)),
                      platform::Variant(platform::Currency::FromDouble(25)),
                      platform::Variant(platform::Currency::FromDouble(5))});
    // Sent twice, as a terminal may repeat a call. Both answers are true and the query below must
    // still find one item.
    for (int vez = 0; vez < 2; ++vez)
        EXPECT_EQ(Pdv.Call("TSMVendas", "VerificarEIncluirCashbackVenda", {0, ComoJson(linhas), Sessao()}).Result,
                  json::value(true));
    // The credit is made inactive at first: the amount is there, but Ativo reads False.
    EXPECT_EQ(Linhas("SELECT I.Valor, C.Ativo FROM VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigitalItemCashback C ON "
                     "C.CarteiraDigitalItem_Id = I.Id WHERE I.Referencia_Id = " + std::to_string(p)),
              "2,5|False;");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// ---- Eligibility ----

TEST_F(DevolucaoTest, EligibilityRefusesWhatCannotBeRefunded) {
    const int32_t devolvida = Passagem(50);
    const int32_t cancelada = Passagem(50);
    // The situation is set directly in the table, so the refusals are judged by the ticket's state
    // alone and without any refund record behind it.
    Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(devolvida));
    Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + std::to_string(cancelada));
    EXPECT_EQ(ErroVerificar(devolvida), "A passagem informada já foi devolvida!");
    EXPECT_EQ(ErroVerificar(cancelada), "A passagem informada está cancelada!");

    // The ticket has type "11" and no fare. The one below has the same type with a fare of 1,00
    // that was paid, and it passes, so it is not the type alone that blocks the refund.
    const int32_t idoso = Passagem(0, 0, "11");
    Venda({idoso});
    EXPECT_EQ(ErroVerificar(idoso), "A passagem informada é idoso gratuita.\r\nNão é possível fazer a devolução: "
                                    "Realize o evento não embarque.");
    const int32_t idosoPago = Passagem(1, 0, "11");
    Pagamento(Venda({idosoPago}), "Dinheiro", 1);
    EXPECT_EQ(ErroVerificar(idosoPago), "");

    // The ticket costs 100,00 but its sale holds only 50,00 in payments. The check refuses the
    // whole refund and does not offer the part that is covered.
    const int32_t semDinheiro = Passagem(100);
    Pagamento(Venda({semDinheiro}), "Dinheiro", 50);
    EXPECT_EQ(ErroVerificar(semDinheiro), std::string("Erro ao verificar total de pagamento a devolver disponível: ") +
                                              kMsgPagamentosInsuficientes);

    // A trip leaving within MaxAntDevolverPassagem minutes needs the supervisor's permission.
    const platform::TDateTime saida = platform::IncMinute(platform::Now(), 60);
    // The date and the time below are formatted from the same instant, so a test that runs shortly
    // before midnight still describes a departure one hour ahead.
    const int32_t proxima = Passagem(80, 0, "01", "BPE", platform::FormatDateTime("yyyy-mm-dd", saida), "10");
    // Passagem writes 08:00:00 as the departure time of every ticket with a trip, so the real time
    // has to be put in afterwards.
    Executar("UPDATE DaROD.MSGPA50 SET HorPart = '" + platform::FormatDateTime("hh:nn:ss", saida) +
             "' WHERE Id = " + std::to_string(proxima));
    Pagamento(Venda({proxima}), "Dinheiro", 80);
    // rfind with start 0 only asks whether the text begins this way. The end of the message holds
    // a time limit that changes with every run.
    EXPECT_EQ(ErroVerificar(proxima).rfind("Passagem com o embarque configurado!\r\rO prazo máximo era até ", 0), 0u);
    // The permission is looked up for the user, so a user of its own is made for it. The
    // connection must then be bound to that user and the session object changed to match; with
    // only one of the two steps the call would be refused.
    const int32_t supervisor = Usuario(3001);
    Permissao(supervisor, "ZUVIVO", "actPermitirDevolucaoEmbarqueConfigurado", 0);
    platform::rpc::Principal p = Operador;
    p.Usuario_Id = supervisor;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, p));
    sessao.Usuario_Id = supervisor;
    EXPECT_EQ(ErroVerificar(proxima), "");
    // Another user's session object is refused on TCP.
    sessao.Usuario_Id = 3002;
    // The connection still belongs to the supervisor, who may do this. The refusal therefore comes
    // from the session object naming user 3002 and not from a missing permission.
    EXPECT_NE(ErroVerificar(proxima), "");
}

// Amounts of one ticket: fare, fine, the withdrawal period, how the payments split and
// what the refund situation and ticket type change.
TEST_F(DevolucaoTest, EligibilitySplitsTheRefundOverItsPayments) {
    // Each case states the ticket, its payments and the parameter, then the three amounts the
    // check must give: fine, counter part and invoice part.
    struct Caso {
        const char* nome;
        double tarifa;
        std::vector<std::pair<const char*, double>> pagamentos;  // oldest first
        bool multa;
        std::string tipoVenda, sistema, tipoBilhete;
        int diasDesdeVenda;
        std::string situacao;  // TipoSituacaoDevolucaoDinheiro
        bool permitir;
        double esperadaMulta, agencia, fatura;
    };
    // Payments are listed oldest first and used newest first. With cash 60 and then card 100, the
    // card covers all 100. With the card first, cash gives 60 and the card the other 40. The fine
    // is 5 %: 33,33 gives 1,6665, rounded to 1,67, and 31,66 is left. The days without a fine
    // count for "Televenda"; a "Venda" of the same day is fined.
    const std::vector<Caso> casos = {
        {"cartão listado primeiro", 100, {{"Dinheiro", 60}, {"Cartão de crédito", 100}}, false, "Venda", "VRK", "01", 0,
         "Devolução", false, 0, 0, 100},
        {"dinheiro listado primeiro", 100, {{"Cartão de crédito", 100}, {"Dinheiro", 60}}, false, "Venda", "VRK", "01", 0,
         "Devolução", false, 0, 60, 40},
        {"multa de 100", 100, {{"Dinheiro", 100}}, true, "Venda", "VRK", "01", 0, "Devolução", false, 5, 95, 0},
        {"multa de 33,33", 33.33, {{"Dinheiro", 33.33}}, true, "Venda", "VRK", "01", 0, "Devolução", false, 1.67, 31.66,
         0},
        {"último dia do arrependimento", 100, {{"Dinheiro", 100}}, true, "Televenda", "VRK", "01", 7, "Devolução", false,
         0, 100, 0},
        {"dia seguinte", 100, {{"Dinheiro", 100}}, true, "Televenda", "VRK", "01", 8, "Devolução", false, 5, 95, 0},
        {"solicitação vai para a fatura", 60, {{"Dinheiro", 60}}, false, "Venda", "VRK", "01", 0, "Solicitação", false, 0,
         0, 60},
        {"solicitação com devolução permitida", 60, {{"Dinheiro", 60}}, false, "Venda", "VRK", "01", 0, "Solicitação",
         true, 0, 60, 0},
        {"requisitada na fatura", 70, {{"Dinheiro", 70}}, false, "Venda", "VRK", "02", 0, "Devolução", false, 0, 0, 70},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Set again for every case, so no case depends on the one before. The last case puts back
        // the value that SetUp chose.
        Parametros.Definir("TipoSituacaoDevolucaoDinheiro", c.situacao);
        const int32_t p = Passagem(c.tarifa, 0, c.tipoBilhete);
        // The sale date is moved back by whole days counted from the database's own date, so the
        // 7-day limit is tested exactly at its edge.
        Executar("UPDATE DaROD.MSGPA50 SET Venda = DATE_SUB(CURDATE(), INTERVAL " + std::to_string(c.diasDesdeVenda) +
                 " DAY) WHERE Id = " + std::to_string(p));
        const int32_t venda = Venda({p}, c.sistema, c.tipoVenda);
        // Inserted one after the other in list order, which gives the newest payment the highest
        // Id.
        for (const auto& [tipo, valor] : c.pagamentos) Pagamento(venda, tipo, valor);
        auto args = ArgsVerificar(p, c.multa, true);
        // Index 11 is the permission flag of ArgsVerificar. With "Solicitação" it moves the 60,00
        // of the cash payment from the invoice back to the counter.
        args[11] = c.permitir;
        auto r = Pacote(Pdv.Call("TSMDevolucao", "VerificarPassagemV1", args).Result);
        ASSERT_EQ(r->RowCount(), 1u);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "Multa"), c.esperadaMulta);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaAgencia"), c.agencia);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaFatura"), c.fatura);
        // A requisition ticket's invoice amount is set after the flags, which keep the split's.
        EXPECT_EQ(r->Value(0, "TemPagtoCartaoCredito").AsInteger(), c.fatura > 0 && c.tipoBilhete != "02" ? 1 : 0);
        EXPECT_EQ(r->Value(0, "Venda_Id").AsInteger(), venda);
    }
}

TEST_F(DevolucaoTest, WebTicketsAndJourneys) {
    // The sale has no payment at all. Since it came from the portals, the check does not refuse it
    // for missing money, as it does with a counter sale.
    const int32_t web = Passagem(80);
    Venda({web}, "portais");
    // The same ticket is checked under both values of the parameter. Nothing is written by a
    // check, so the second round starts from the same state.
    for (const char* scd : {"N", "S"}) {
        SCOPED_TRACE(scd);
        Parametros.Definir("HabilitaDevolucaoSCD", scd);
        auto r = Verificar(web);
        // With "N" the whole 80,00 goes to the invoice, with "S" the whole 80,00 is paid at the
        // counter. The amount is not divided in either case.
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaAgencia"), scd[0] == 'S' ? 80 : 0);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaFatura"), scd[0] == 'S' ? 0 : 80);
    }
    // Every normal ticket of the journey comes back, asked by any one of them.
    const int32_t ida = Passagem(40), volta = Passagem(45);
    const int32_t venda = Venda({ida, volta});
    Pagamento(venda, "Dinheiro", 85);
    // The journey row ties the two tickets together. Being in the same sale is not what this case
    // is about, so both get their own row under one VendaTrecho.
    const int32_t trecho = dados->Inserir("VRK.VendaTrecho", {{"Venda_Id", V(venda)}});
    dados->Inserir("VRK.VendaTrechoItem", {{"VendaTrecho_Id", V(trecho)}, {"MSGPA50_Id", V(ida)}});
    dados->Inserir("VRK.VendaTrechoItem", {{"VendaTrecho_Id", V(trecho)}, {"MSGPA50_Id", V(volta)}});
    // Asked with the return ticket only. The rows come in ticket order, so the outward ticket is
    // row 0 although it was not the one asked for.
    auto r = Verificar(volta);
    ASSERT_EQ(r->RowCount(), 2u);
    EXPECT_EQ(r->Value(0, "Passagem_Id").AsInteger(), ida);
    EXPECT_EQ(r->Value(1, "Passagem_Id").AsInteger(), volta);
    EXPECT_EQ(r->Value(1, "VendaTrecho_Id").AsInteger(), trecho);
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// The demo BP-e sale at the test's agency: ticket (140,00 and a boarding fee of 15,00) with
// its child ticket and its travel-insurance voucher (5,00), paid 60,00 cash and then
// 100,00 by card.
struct VendaBPe {
    // The members are database ids and stay 0 until Cenario has filled them. voucher is the Id of
    // the voucher's ticket row, while seguro is the Id of the insurance row that points at it.
    int32_t venda = 0, passagem = 0, crianca = 0, voucher = 0, seguro = 0, dinheiro = 0, cartao = 0;
};

// Adds a listener for the BP-e cancellation events to the refund fixture. The hook is a static one
// of the service, shared by the whole process, so it has to be put back before the fixture goes
// away.
class DevolucaoConfirmacaoTest : public DevolucaoTest {
protected:
    void SetUp() override {
        DevolucaoTest::SetUp();
        if (HasFatalFailure()) return;
        // The BP-e events are watched here; the service's own client comes back at the end.
        anterior = TSMDevolucao::CancelamentoBPe();
        // The function captures this fixture by address. Leaving it installed after the test would
        // make a later refund call into an object that no longer exists, which is why TearDown
        // restores the earlier one first.
        TSMDevolucao::DefinirCancelamentoBPe([this](int32_t p) {
            // Events are raised by the server's side of the call while the test's own thread may
            // read the list, so both take the mutex.
            std::lock_guard<std::mutex> l(mutex);
            // What the event sees is the committed refund.
            platform::Query q(outraConexao.get());
            // The ticket is read over a connection of its own. That connection sees only what is
            // committed, so a "D" recorded here proves that the event came after the commit; an
            // event raised inside the transaction would record "N".
            q.SetSQL("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p));
            q.Open();
            // Recorded before the possible failure below, so the list shows attempts. A ticket
            // that is gone is recorded with an empty situation.
            eventos.push_back({p, q.Eof() ? std::string() : q.Fields(0).AsString()});
            // Lets a test show that a failing event neither undoes the refund nor stops the events
            // of the other tickets.
            if (falharEvento) throw platform::Exception("serviço BP-e fora do ar");
        });
        // Opened after the hook is in place. No refund has been made at this point, so the hook
        // cannot run before the connection exists.
        outraConexao = velumar::test::OpenTestDb();
    }
    void TearDown() override {
        // Restored before the base class takes down the server and the data, so nothing that
        // happens there can still reach this fixture.
        TSMDevolucao::DefinirCancelamentoBPe(anterior);
        DevolucaoTest::TearDown();
    }
    // Builds the sale that most confirmation tests use. Ticket 140,00, fee 15,00 and voucher 5,00
    // make 160,00, exactly the 60,00 plus 100,00 paid, so any extra amount in a refund row exceeds
    // the sale.
    VendaBPe Cenario() {
        VendaBPe v;
        v.passagem = Passagem(140, 15);
        v.crianca = Passagem(0, 0, "08");
        v.voucher = Passagem(5, 0, "27", "VOUCHER");
        // Type 2 ties the child's ticket and type 11 the insurance voucher to the main ticket. The
        // confirmation finds both through these links and refunds them with it.
        dados->Inserir("VRK.PassagemVinculo",
                       {{"Passagem_Id_Principal", V(v.passagem)}, {"Passagem_Id_Vinculada", V(v.crianca)}, {"Tipo", V(2)}});
        dados->Inserir("VRK.PassagemVinculo",
                       {{"Passagem_Id_Principal", V(v.passagem)}, {"Passagem_Id_Vinculada", V(v.voucher)}, {"Tipo", V(11)}});
        v.seguro = dados->Inserir("VRK.SeguroViagemPassagem", {{"Passagem_Id", V(v.voucher)}, {"ValorReferencia", D(5)}});
        // The cancellation of the insurance is written by the service during the refund, so it
        // needs a cleaning statement of its own.
        Limpeza.Primeiro("DELETE FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " +
                         std::to_string(v.seguro));
        // Only the ticket and the child are items of the sale. The voucher is reached solely
        // through its link to the ticket.
        v.venda = Venda({v.passagem, v.crianca}, "VRK", "Venda", cliente);
        const std::string item = Linhas("SELECT Id FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + std::to_string(v.passagem));
        // A status must exist beforehand so that the test can see the refund add a second one and
        // not change the first. The item's id is read back with Linhas, whose closing ";" is cut
        // off.
        Executar("INSERT INTO KaPassagem.VendaItemStatus (VendaItem_Tipo, VendaItem_Id, Status) VALUES ('VendaItemBPe', " +
                 item.substr(0, item.size() - 1) + ", 'confirmed')");
        // Cash is recorded before the card on purpose. The card is then the newest payment and
        // gives its 100,00 first; cash gives only what is still missing.
        v.dinheiro = Pagamento(v.venda, "Dinheiro", 60);
        v.cartao = Pagamento(v.venda, "Cartão de crédito", 100);
        // The card details hang on the card payment. The number is stored in full here, and the
        // mail test with a similar row checks that it does not go out that way.
        dados->Inserir("VRK.VendaPagamentoItem",
                       {{"VendaPagamento_Id", V(v.cartao)}, {"Operacao", V("Crédito")}, {"QtdParcela", V(1)},
                        {"ComprovanteNSU", V("540777")}, {"AutorizacaoCodigo", V("AUT777")},
                        {"CartaoNumero", V("4111111111111111")}, {"Operadora", V("REDE TESTE")},
                        {"Comprovante1Via", V("VIA CLIENTE\r\nLINHA 2\r\nLINHA 3\r\nFIM")}});
        return v;
    }
    // Returns 0 for a refund that has no number yet and -1 for one that does not exist. stoi stops
    // at the ";" that Linhas puts after the value.
    int32_t Numero(int32_t devolucao) {
        const std::string n = Linhas("SELECT IFNULL(Numero, 0) FROM VRK.DevolucaoPassagem WHERE Id = " +
                                     std::to_string(devolucao));
        return n.empty() ? -1 : std::stoi(n);
    }

    TSMDevolucao::TCancelarBPe anterior;
    std::mutex mutex;
    // Filled by the hook in the order in which the events were raised, so a test can compare the
    // whole list.
    std::vector<std::pair<int32_t, std::string>> eventos;  // ticket and its situation seen
    bool falharEvento = false;
    std::unique_ptr<platform::Connection> outraConexao;
};

// The whole road: checked with the fine, confirmed, numbered; the ticket, its child and its
// insurance voucher refunded with history; the money spread newest payment first; the
// card-programme row, the fine voucher, the sale-item status; each BP-e event once after
// the commit, all tried although the first fails; the same ticket again is a duplicate.
TEST_F(DevolucaoConfirmacaoTest, ARefundIsRecordedWholeAndOnce) {
    ContaCartao();
    SerieVoucher();
    const VendaBPe v = Cenario();
    // Checked with the fine. The 5 % is taken from the fare of 140,00 and gives 7,00; the boarding
    // fee of 15,00 is not fined.
    auto linhas = Verificar(v.passagem, true, true);
    ASSERT_EQ(linhas->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(Valor(*linhas, 0, "Multa"), 7);
    EXPECT_DOUBLE_EQ(Valor(*linhas, 0, "TotalPago"), 160);
    EXPECT_DOUBLE_EQ(Valor(*linhas, 0, "DevolverViaFatura"), 100);
    // 160,00 less the fine leaves 153,00. The card, being newer, takes its full 100,00, and 53,00
    // remain for cash. The fine therefore reduces the counter part.
    EXPECT_DOUBLE_EQ(Valor(*linhas, 0, "DevolverViaAgencia"), 53);
    EXPECT_EQ(linhas->Value(0, "PassagemVinculada_Id").AsInteger(), v.crianca);

    // The events fail from here on. Everything checked below must hold all the same, because the
    // refund is already committed when they are sent.
    falharEvento = true;
    const int32_t id = Confirmar(*linhas, Cabecalho("Devolução", true));
    ASSERT_GT(id, 0);
    // A refund gets its number when it is confirmed; Numero would give 0 if it were missing.
    EXPECT_GT(Numero(id), 1);
    const std::string d = std::to_string(id);
    EXPECT_EQ(Linhas("SELECT Confirmada, CAST(ValorMulta AS CHAR), CAST(ValorRestituirViaFatura AS CHAR), "
                     "CAST(ValorRestituirViaAgencia AS CHAR), Pessoa_Id_Cliente FROM VRK.DevolucaoPassagem WHERE Id = " + d),
              "True|7.0000|100.0000|53.0000|" + std::to_string(cliente) + ";");
    // Only the main ticket has an item in the refund. The child and the voucher follow it through
    // their links and change their situation without an item of their own.
    EXPECT_EQ(Linhas("SELECT MSGPA50_Id, CAST(ValorDinheiro AS CHAR), CAST(ValorCredito AS CHAR) FROM "
                     "VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + d),
              std::to_string(v.passagem) + "|53.0000|100.0000;");
    const std::string tickets = std::to_string(v.passagem) + "," + std::to_string(v.crianca) + "," + std::to_string(v.voucher);
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id IN (" + tickets + ") ORDER BY Id"), "D;D;D;");
    // Counts ticket numbers and not history rows, so it asks that each of the three tickets has
    // history and leaves open how many lines each one got.
    EXPECT_EQ(Linhas("SELECT COUNT(DISTINCT h.cBilhet) FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo "
                     "AND p.Bilhete = h.cBilhet WHERE p.Id IN (" + tickets + ")"),
              "3;");
    // The shares are written in the order in which the money is taken, the card first. The last
    // column says that V4 ties each share to its refund item, which V3 does not do.
    EXPECT_EQ(Linhas("SELECT VendaPagamento_Id, CAST(Valor AS CHAR), DevolucaoPassagemItem_Id IS NOT NULL FROM "
                     "VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id = " + d + " ORDER BY Id"),
              std::to_string(v.cartao) + "|100.0000|1;" + std::to_string(v.dinheiro) + "|53.0000|1;");
    // The row holds 53,00, the counter part alone. The 100,00 that goes back over the invoice is
    // not in it.
    EXPECT_EQ(Linhas("SELECT Tipo, CAST(Valor AS CHAR), Venda_Id FROM VRK.VendaTransacaoCartao WHERE "
                     "DevolucaoPassagem_Id = " + d),
              "Devolução|53.0000|" + std::to_string(v.venda) + ";");
    // The fine is turned into a voucher linked to the refunded ticket, for exactly the 7,00 kept
    // back. Without the series from SerieVoucher there would be no number for it.
    EXPECT_EQ(Linhas("SELECT M.TipoBilh, CAST(M.Tarifa AS CHAR) FROM VRK.PassagemVinculo V JOIN DaROD.MSGPA50 M ON M.Id = "
                     "V.Passagem_Id_Vinculada WHERE V.Tipo = 9 AND V.Passagem_Id_Principal = " + std::to_string(v.passagem)),
              "24|7.00;");
    // The new status is added after the old one, so the history of the item stays readable.
    EXPECT_EQ(Linhas("SELECT S.Status FROM KaPassagem.VendaItemStatus S JOIN VRK.VendaItemBPe I ON I.Id = S.VendaItem_Id "
                     "WHERE I.MSGPA50_Id = " + std::to_string(v.passagem) + " ORDER BY S.Id"),
              "confirmed;canceled;");
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " +
                     std::to_string(v.seguro)),
              "1;");
    {
        std::lock_guard<std::mutex> l(mutex);
        // One event each for the ticket and the child, and none for the voucher. The second one
        // shows that the failure of the first did not end the loop, and "D" shows that both came
        // after the commit.
        EXPECT_EQ(eventos, (std::vector<std::pair<int32_t, std::string>>{{v.passagem, "D"}, {v.crianca, "D"}}));
    }

    // Again: the ticket has a live refund.
    const std::string erro = ErroDe(Pdv, "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(*linhas, Cabecalho()));
    // Only the beginning is compared, since the message goes on with the ticket and the number of
    // the refund that stands.
    EXPECT_EQ(erro.rfind("Erro ao gravar a devolução de passagem: Já existe uma devolução para o bilhete abaixo: ", 0), 0u)
        << erro;
    EXPECT_NE(erro.find("Nº Devolução: " + std::to_string(Numero(id))), std::string::npos) << erro;
    EXPECT_EQ(ErroVerificar(v.passagem), "A passagem informada já foi devolvida!");
}

// Another terminal refunds the ticket while this one checks it: the check sees the ticket
// and its payments from before that refund or from after it, never the ticket from before
// and the payments from after (which read as money missing). The refund is started just
// after the check has read the ticket and run until it commits or waits on the check.
TEST_F(DevolucaoConfirmacaoTest, ACheckMeetsARefundWholeOrNotAtAll) {
    const VendaBPe v = Cenario();
    auto linhas = Verificar(v.passagem, false, true);
    // The second client has a session of its own, and the id of its writing connection is what the
    // wait below looks for in the server's process list.
    velumar::test::RpcClient outro;
    Conectar(outro);
    const uint64_t sessaoOutro = SessaoGravacao(outro);
    platform::Connection* conexao = nullptr;
    {
        // The connection that carries out the check is needed to hang an observer on it. The scope
        // is only for this lookup, and the pointer is used after it has closed.
        auto escopo = Escopo();
        conexao = VelumarServidor->ConexaoMysqlGravacao();
    }
    // The refund waits on the ticket's row lock (its locking read of the ticket runs on
    // and on); the server shows it as a long-running statement of that session.
    auto esperaTrava = [&] {
        // The half second separates a statement that waits for a lock from one that merely passes
        // by. The process list is read over the test's own connection, which takes no part in
        // either transaction.
        platform::Query q(db.get());
        q.SetSQL("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = :Id AND INFO LIKE "
                 "'%MSGPA50%FOR UPDATE%' AND TIME_MS > 500");
        q.ParamByName("Id").SetAsLargeInt(int64_t(sessaoOutro));
        q.Open();
        return q.Fields(0).AsInteger() > 0;
    };
    std::thread devolucao;
    std::atomic<bool> terminou{false};
    int32_t id = 0;
    std::string erroDevolucao;
    conexao->SetStatementObserver([&](const platform::StatementEvent& e) {
        // The observer is called for each statement of the check. It acts only on the one that
        // reads the ticket with its paid total, and joinable() makes sure that the refund is
        // started once.
        if (devolucao.joinable() || e.Sql.find("AS Passagem_TotalPago") == std::string_view::npos) return;
        devolucao = std::thread([&] {
            try {
                // The result and the error text are written by this thread and read by the test
                // only after join.
                id = Confirmar(*linhas, Cabecalho(), &outro);
            } catch (const velumar::test::RpcError& erro) {
                erroDevolucao = erro.Message;
            }
            // Set after a refusal as well as after a success, so that the wait below ends in both
            // cases.
            terminou = true;
        });
        // A limit of one minute keeps the test from hanging for ever should the refund neither
        // finish nor show up as waiting.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The check is held still inside its own statement until the refund has committed or is
        // stuck on the check's lock. Only then does the check read the payments, which is the
        // moment where an old ticket could meet new payments.
        while (!terminou && !esperaTrava() && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const std::string erro = ErroVerificar(v.passagem);
    // Taken off before anything else runs on that connection: the function refers to local
    // variables of this test, and the last check below must not start it again.
    conexao->SetStatementObserver({});
    // Stops here when the observer did not see the expected statement. Otherwise the test would
    // pass without the two calls having met at all.
    ASSERT_TRUE(devolucao.joinable()) << "a verificação não leu a passagem";
    devolucao.join();
    // Both whole views are accepted: the ticket from before the refund, without an error, or
    // already refunded. A complaint about missing payments would mean that the two were mixed.
    EXPECT_TRUE(erro.empty() || erro == "A passagem informada já foi devolvida!") << erro;
    EXPECT_GT(id, 0) << erroDevolucao;
    EXPECT_EQ(ErroVerificar(v.passagem), "A passagem informada já foi devolvida!");
}

// Money the rows send back is checked against the ticket and its sale's payments: nothing
// is written for an inflated or a negative row, nor for two rows that together exceed the
// sale.
TEST_F(DevolucaoConfirmacaoTest, RowsCannotSendBackMoreThanWasPaid) {
    // The sale holds exactly 160,00, split by the check into 60,00 at the counter and 100,00 on
    // the invoice, so even a small addition goes beyond it.
    const VendaBPe v = Cenario();
    auto base = Verificar(v.passagem, false, true);
    struct Caso {
        const char* nome;
        double agencia, fatura, cashback;
        std::string erro = kMsgPagamentosInsuficientes;
    };
    // 160 + 100 is 260,00 against the 160,00 paid. In the last case the split is right, but 5,00
    // of cashback is claimed from a sale without a wallet payment. The negative row has a message
    // of its own.
    for (const Caso& c : std::vector<Caso>{{"inflada", 160, 100, 0},
                                           {"negativa", -10, 100, 0, "Valor de devolução negativo não é aceito."},
                                           {"cashback sem pagamento", 60, 100, 5}}) {
        SCOPED_TRACE(c.nome);
        // A new check for each case gives untouched rows, so the amounts changed in one case do
        // not carry over to the next. That it succeeds at all shows that the refusal before left
        // the ticket refundable.
        auto linhas = Verificar(v.passagem, false, true);
        linhas->Value(0, linhas->FieldIndexOf("DevolverViaAgencia")) = platform::Variant(platform::Currency::FromDouble(c.agencia));
        linhas->Value(0, linhas->FieldIndexOf("DevolverViaFatura")) = platform::Variant(platform::Currency::FromDouble(c.fatura));
        linhas->Value(0, linhas->FieldIndexOf("TotalCashback")) = platform::Variant(platform::Currency::FromDouble(c.cashback));
        EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(*linhas, Cabecalho())),
                  "Erro ao gravar a devolução de passagem: " + c.erro);
    }
    // The child ticket sent as a second row of 10,00 on top of the whole sale.
    auto duas = Verificar(v.passagem, false, true);
    // The second row is a copy of the first with another ticket and other amounts. Taken alone,
    // 10,00 would fit into the payments; together with the 160,00 of the first row it does not.
    std::vector<platform::Variant> copia(duas->Row(0).begin(), duas->Row(0).end());
    duas->AppendRow(copia);
    duas->Value(1, duas->FieldIndexOf("Passagem_Id")) = platform::Variant(int64_t(v.crianca));
    duas->Value(1, duas->FieldIndexOf("DevolverViaAgencia")) = platform::Variant(platform::Currency::FromDouble(0));
    duas->Value(1, duas->FieldIndexOf("DevolverViaFatura")) = platform::Variant(platform::Currency::FromDouble(10));
    EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(*duas, Cabecalho())),
              std::string("Erro ao gravar a devolução de passagem: ") + kMsgPagamentosInsuficientes);
    // Asked once at the end for all the refusals above. A header left behind by any of them would
    // show, as the agency is this test's own.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " +
                     std::to_string(agencia)),
              "0;");
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(v.passagem)), "N;");
    // Has the right columns but no row, so the refusal is about the empty refund and not about a
    // missing field.
    const platform::DataPacket vazio(base->Fields());
    EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(vazio, Cabecalho())),
              "Erro ao gravar a devolução de passagem: Não existe passagem a ser devolvida!");
}

// Two clients refunding one ticket at once write one refund; two clients refunding two
// tickets at once get two numbers.
TEST_F(DevolucaoConfirmacaoTest, ConcurrentRefundsAreSerialised) {
    velumar::test::RpcClient outro;
    Conectar(outro);
    for (int rodada = 0; rodada < 2; ++rodada) {
        SCOPED_TRACE(rodada == 0 ? "um bilhete" : "dois bilhetes");
        const VendaBPe a = Cenario();
        // In the first round both clients hold the same ticket, in the second each has its own.
        // The rest of the loop is shared by both rounds.
        const VendaBPe b = rodada == 0 ? a : Cenario();
        // Both checks are made before either confirmation. Each client therefore holds rows that
        // were valid when read, and only the confirmation itself can notice the other one.
        auto la = Verificar(a.passagem, false, true);
        auto lb = Verificar(b.passagem, false, true);
        std::string erroA, erroB;
        int32_t idA = 0, idB = 0;
        std::thread t([&] {
            try {
                idB = Confirmar(*lb, Cabecalho(), &outro);
            } catch (const velumar::test::RpcError& e) {
                erroB = e.Message;
            }
        });
        try {
            idA = Confirmar(*la, Cabecalho());
        } catch (const velumar::test::RpcError& e) {
            erroA = e.Message;
        }
        // The ids and messages of the second client may be read only from here on.
        t.join();
        if (rodada == 0) {
            // Exactly one of the two may get an id. Both messages are printed on failure, since
            // either client may be the one that wins.
            EXPECT_EQ((idA > 0) + (idB > 0), 1) << erroA << " / " << erroB;
            const std::string erro = idA > 0 ? erroB : erroA;
            EXPECT_NE(erro.find("Já existe uma devolução para o bilhete abaixo"), std::string::npos) << erro;
            EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " +
                             std::to_string(a.passagem)),
                      "1;");
        } else {
            ASSERT_GT(idA, 0) << erroA;
            ASSERT_GT(idB, 0) << erroB;
            EXPECT_NE(Numero(idA), Numero(idB));
            // The difference of exactly 1 says that the two refunds took neighbouring numbers:
            // none was given twice and none was lost between them.
            EXPECT_EQ(std::abs(Numero(idA) - Numero(idB)), 1);
        }
    }
}

// A refund locks the payments of its own ticket's sale only: another cashier holding a
// payment of another sale neither holds it up nor is touched.
TEST_F(DevolucaoConfirmacaoTest, ARefundLeavesOtherSalesPaymentsAlone) {
    // Both sales belong to the same agency and have the same kinds of payment, so only a lock
    // limited to the ticket's own sale keeps them apart.
    const VendaBPe outra = Cenario();
    const VendaBPe v = Cenario();
    auto linhas = Verificar(v.passagem, false, true);
    int32_t id = 0;
    // Runs the confirmation while another connection holds a payment of the other sale with FOR
    // UPDATE. A refund that locked more than its own sale's payments would have to wait for that
    // lock, and the text returned here would not be empty.
    EXPECT_EQ(ComOutroBloqueio("SELECT Id FROM VRK.VendaPagamento WHERE Id = " + std::to_string(outra.dinheiro) +
                                   " FOR UPDATE",
                               [&] {
                                   try {
                                       id = Confirmar(*linhas, Cabecalho());
                                   } catch (const velumar::test::RpcError& e) {
                                       return e.Message;
                                   }
                                   return std::string();
                               }),
              "");
    EXPECT_GT(id, 0);
    // The rows come in ticket order, so the expected text depends on which of the two sales got
    // the lower id.
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id IN (" + std::to_string(v.passagem) + "," +
                     std::to_string(outra.passagem) + ") ORDER BY Id"),
              v.passagem < outra.passagem ? "D;N;" : "N;D;");
}

// SCD: identifiers for the agency part and the release date; a wallet refund credits the
// customer for 365 days and refuses customer 0; a request queues the desk's e-mail with
// three detail lines and the masked card; the card-programme row refuses 0.
TEST_F(DevolucaoConfirmacaoTest, ScdWalletAndRequestEMail) {
    // The number of days between the refund and the day its money is released. The query below
    // expects the same 30 as the difference of the two dates.
    Parametros.Definir("PrazoBaixaSCD", "30");
    {
        const VendaBPe v = Cenario();
        // The rows are checked as usual; only the situation "SCD" in the header makes the refund a
        // document with an identifier.
        const int32_t id = Confirmar(*Verificar(v.passagem, false, true), Cabecalho("SCD"));
        EXPECT_EQ(Linhas("SELECT DATEDIFF(DataLiberarPagamento, DataOperacao), Identificador IS NOT NULL FROM "
                         "VRK.DevolucaoPassagem D JOIN VRK.DevolucaoPassagemItem I ON I.DevolucaoPassagem_Id = D.Id "
                         "WHERE D.Id = " + std::to_string(id)),
                  "30|1;");
    }
    {
        const int32_t p = Passagem(50);
        Pagamento(Venda({p}, "VRK", "Venda", cliente), "Dinheiro", 50);
        // The credit is written by the service under a refund id unknown beforehand, so it is
        // selected by its type and the agency.
        Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE Tipo = 'Devolução' AND Seccionamento_Id = " +
                         std::to_string(agencia));
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN (SELECT Id FROM "
                          "VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(cliente) + ")");
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(cliente));
        auto linhas = Verificar(p);
        auto cab = Cabecalho();
        cab.RestituirCarteiraDigital = true;
        // The refund goes to the wallet but names no customer. The same rows are sent again below
        // with the customer and accepted, which shows that the refusal wrote nothing for the
        // ticket.
        cab.PessoaCliente_Id = 0;
        EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(*linhas, cab)),
                  "Erro ao gravar a devolução de passagem: Cliente não informado para crédito na carteira digital.");
        cab.PessoaCliente_Id = cliente;
        const int32_t id = Confirmar(*linhas, cab);
        // The credit has the full 50,00, is valid for 365 days from today and refers to the refund
        // by its id. The reversal tests use that reference to recognise a wallet refund.
        EXPECT_EQ(Linhas("SELECT CAST(I.Valor AS CHAR), DATEDIFF(I.DataValidade, CURDATE()), I.Referencia_Id FROM "
                         "VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigital C ON C.Id = I.CarteiraDigital_Id WHERE "
                         "C.Pessoa_Id = " + std::to_string(cliente) + " AND I.Tipo = 'Devolução'"),
                  "50.0000|365|" + std::to_string(id) + ";");
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaTransacaoCartao WHERE DevolucaoPassagem_Id = " + std::to_string(id)),
                  "0;");
    }
    {
        // Three tickets of one card-paid sale, refunded as a request.
        Parametros.Definir("TipoSituacaoDevolucaoDinheiro", "Solicitação");
        // 30 + 30 + 40 make the 100,00 paid by card. Three tickets are needed because the e-mail
        // has one detail line for each.
        const int32_t a = Passagem(30), b = Passagem(30), c = Passagem(40);
        const int32_t venda = Venda({a, b, c}, "VRK", "Venda", cliente);
        const int32_t cartao = Pagamento(venda, "Cartão de crédito", 100);
        dados->Inserir("VRK.VendaPagamentoItem",
                       {{"VendaPagamento_Id", V(cartao)}, {"Operacao", V("Crédito")}, {"ComprovanteNSU", V("540888")},
                        {"CartaoNumero", V("5555666677778888")}, {"Operadora", V("REDE")},
                        {"Comprovante1Via", V("L1\r\nL2\r\nL3\r\nL4")}});
        auto linhas = Verificar(a);
        // Each ticket is checked by itself and its row is added to the first packet. This works
        // because all checks return the same columns in the same order.
        for (int32_t x : {b, c}) {
            auto mais = Verificar(x);
            linhas->AppendRow(std::vector<platform::Variant>(mais->Row(0).begin(), mais->Row(0).end()));
        }
        const int32_t id = Confirmar(*linhas, Cabecalho("Solicitação"));
        // Takes the newest message that holds this agency's code, which the header's observation
        // has put there.
        const std::string email = Linhas("SELECT Assunto, Mensagem FROM VRK.EnviarEmail WHERE Mensagem LIKE '%" +
                                         agenciaCodigo + "%' ORDER BY Id DESC LIMIT 1");
        EXPECT_EQ(email.rfind("Solicitação de cancelamento ( Nº " + std::to_string(Numero(id)) + " )|", 0), 0u) << email;
        // The mail frames its detail lines between two rows of 97 dashes. The text between the
        // first and the second is cut out, and its line ends are counted.
        const std::string sep(97, '-');
        const size_t i1 = email.find(sep), i2 = email.find(sep, i1 + 97);
        ASSERT_NE(i2, std::string::npos);
        const std::string detalhes = email.substr(i1 + 97, i2 - i1 - 97);
        EXPECT_EQ(std::count(detalhes.begin(), detalhes.end(), '\n'), 4) << detalhes;  // line end + 3 items
        EXPECT_NE(email.find("Receberei da Empresa "), std::string::npos);
        // The full card number stored with the payment must not appear anywhere in the message,
        // not only in the detail lines.
        EXPECT_EQ(email.find("5555666677778888"), std::string::npos) << "card number in the clear";
        // The card receipt is carried over with all four lines and their order intact.
        EXPECT_NE(email.find("L1\r\nL2\r\nL3\r\nL4\r\n"), std::string::npos);
        Parametros.Definir("TipoSituacaoDevolucaoDinheiro", "Devolução");
    }
    // The first argument is the agency and the amount is 0. The refusal is raised by the direct
    // call too, so the rule does not depend on the confirmation that normally leads here.
    EXPECT_EQ(ErroDe(Pdv, "DevolucaoCartaoKaCARD", {agencia, 0, 0, 0, 0}), "Erro ao gravar VendaTransacaoCartao valor = 0");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// The example of docs/operations.md on the demo data: the check's row, then the refund it
// confirms (put back afterwards, for the demo data stays as it is).
TEST_F(DevolucaoTest, DocumentedRefundAnswersOnDemoData) {
    // The demo ticket belongs to agency 1, so the connection and the session object are both moved
    // there. Changing only one would get the call refused.
    platform::rpc::Principal central = Operador;
    central.Seccionamento_Id = 1;
    central.Seccionamento_Codigo = "0001";
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, central));
    sessao.Seccionamento_Id = 1;
    sessao.Seccionamento_Codigo = "0001";
    // The demo rows are the same for every test process, so only one at a time may refund them and
    // put them back.
    TravaBanco trava("velumar_devolucao_demo");
    auto r = Pacote(Pdv.Call("TSMDevolucao", "VerificarPassagemV1",
                             {"00001", "BPE", "1", "0000054001", false, true, 0, 0, 0, Sessao(), nullptr, false})
                        .Result);
    ASSERT_EQ(r->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(Valor(*r, 0, "TotalPago"), 160);
    EXPECT_DOUBLE_EQ(Valor(*r, 0, "Multa"), 0);
    EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaFatura"), 100);
    EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaAgencia"), 60);
    EXPECT_EQ(r->Value(0, "PassagemVinculada_Id").AsInteger(), 54002);
    EXPECT_EQ(r->Value(0, "VoucherSeguroViagem_Id").AsInteger(), 54003);

    auto cab = Cabecalho();
    // The agency and the customer in the header are those of the demo sale and not those made by
    // SetUp, which no longer match the session.
    cab.AgenciaEmitente_Id = 1;
    cab.PessoaCliente_Id = 54001;
    const int32_t id = Confirmar(*r, cab);
    const std::string d = std::to_string(id);
    // The results are read into variables first and compared only after the data has been
    // restored. Read later, the rows would already be gone.
    const std::string tickets = "SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id IN (54001, 54002, 54003) ORDER BY Id";
    const std::string shares = Linhas("SELECT VendaPagamento_Id, CAST(Valor AS CHAR) FROM VRK.VendaPagamentoReembolso "
                                      "WHERE DevolucaoPassagem_Id = " + d + " ORDER BY Id");
    const std::string sit = Linhas(tickets);
    // The demo data back as it was.
    for (const char* sql : {"DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id = ",
                            "DELETE FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = ",
                            "DELETE FROM VRK.DevolucaoPassagem WHERE Id = "})
        Executar(sql + d);
    Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id IN (54001, 54002, 54003)");
    Executar("DELETE FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = 54001");
    // The demo data has one status row for this item, with Id 54001, which has to stay. Only the
    // row added by the refund is deleted.
    Executar("DELETE FROM KaPassagem.VendaItemStatus WHERE VendaItem_Id = 54001 AND Id <> 54001");
    // History has no refund id, so it is removed by the numbers of the three demo tickets: the
    // main one, the child and the voucher.
    Executar("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet IN ('0000054001', '0000054002', "
             "'0000054003')");
    EXPECT_EQ(sit, "D;D;D;");
    // The payment with the higher id is the newer one and gives its 100,00 first. The older one
    // gives the remaining 60,00.
    EXPECT_EQ(shares, "54002|100.0000;54001|60.0000;");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// The re-checks of a saved refund, the round-trip pairs and the balance receipt.
TEST_F(DevolucaoTest, SavedRefundChecksPairsAndReceipt) {
    // One valid and one refunded ticket are put into the same saved refund, so that each answer
    // below has something to include and something to leave out.
    const int32_t normal = Passagem(50), devolvida = Passagem(60);
    Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(devolvida));
    // Both tickets have their pre-printed form.
    const int32_t modelo = dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V("BPE")}});
    const int32_t serie = dados->Inserir("VRK.SerieImpresso", {{"Codigo", V("1")}});
    // The forms are reached from the product: the product row ties the model and the series
    // together, and each single form hangs on the product by its number.
    const int32_t produto = dados->Inserir("VRK.Produto", {{"Codigo", V(agenciaCodigo)}, {"Pessoa_Id_Empresa", V(2201)}});
    dados->Inserir("VRK.ProdutoImpresso",
                   {{"Produto_Id", V(produto)}, {"ModeloImpresso_Id", V(modelo)}, {"SerieImpresso_Id", V(serie)}});
    // The form has the ticket's own number. The ten digits from NovoBilhete are cut out of the
    // text, without the ";" at its end, and turned into a number.
    for (int32_t p : {normal, devolvida})
        dados->Inserir("VRK.ProdutoIndividual",
                       {{"Produto_Id", V(produto)},
                        {"Numero", V(int64_t(std::stoll(Linhas("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                                                               std::to_string(p)).substr(0, 10))))}});
    const int32_t devolucao = dados->Inserir(
        "VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}, {"Pessoa_Id_Cliente", V(cliente)},
                                  {"DevolucaoPassagemTipo_Id", V(54001)}});
    for (int32_t p : {normal, devolvida})
        dados->Inserir("VRK.DevolucaoPassagemItem", {{"DevolucaoPassagem_Id", V(devolucao)}, {"MSGPA50_Id", V(p)}});
    // Of the two tickets only the refunded one is reported. The valid one is in order and
    // therefore gives no row.
    auto r = Pacote(Pdv.Call("TSMDevolucao", "VerificarPassagens", {devolucao}).Result);
    ASSERT_EQ(r->RowCount(), 1u);
    EXPECT_EQ(r->Value(0, "Situacao").AsString(), "Devolvida");
    EXPECT_EQ(Pacote(Pdv.Call("TSMDevolucao", "VerificarPassagensMarcadas", {devolucao}).Result)->RowCount(), 0u);

    dados->Inserir("VRK.PassagemVendaCasada", {{"Passagem_Id_Ida", V(normal)}, {"Passagem_Id_Volta", V(devolvida)}});
    // The argument is a JSON list written as text, such as ["123", "1"]. Asked with the return
    // ticket, the call answers with both tickets of the pair, the outward one first.
    auto pares = Pacote(Pdv.Call("TSMDevolucao", "VerificarVendaCasada",
                                 {"[\"" + std::to_string(devolvida) + "\", \"1\"]"}).Result);
    ASSERT_EQ(pares->RowCount(), 2u);
    EXPECT_EQ(pares->Value(0, "MSGPA50_Id").AsInteger(), normal);
    EXPECT_EQ(pares->Value(1, "SitBilh").AsString(), "D");

    // Without a balance row there is nothing to print, and the answer is an empty packet and not
    // an error.
    EXPECT_EQ(Pacote(Pdv.Call("TSMDevolucao", "ImprimirReciboPagamento", {devolucao}).Result)->RowCount(), 0u);
    dados->Inserir("VRK.DevolucaoPassagemSaldo", {{"DevolucaoPassagem_Id", V(devolucao)}, {"Valor", D(12.5)},
                                                 {"DataDevolucao", V("2026-03-05")},
                                                 {"Seccionamento_Id_Devolveu", V(agencia)},
                                                 {"Usuario_Id_Devolveu", V(3002)}});
    auto recibo = Pacote(Pdv.Call("TSMDevolucao", "ImprimirReciboPagamento", {devolucao}).Result);
    ASSERT_EQ(recibo->RowCount(), 1u);
    // The date line is made from the day the balance was paid, 2026-03-05, and written out with
    // the month in words.
    EXPECT_EQ(recibo->Value(0, "SolicitanteDataDevolucao").AsString(), "SÃO PAULO/SP, 5 de Março de 2026.");
    EXPECT_EQ(recibo->Value(0, "Operador").AsString(), "OPERADOR DE DEMONSTRAÇÃO");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// The older members: V3 spreads the money without the item on the shares, V2 leaves the
// payments alone and writes its history as "(XE)".
TEST_F(DevolucaoTest, OlderConfirmationsKeepTheirOwnBehaviour) {
    for (const char* membro : {"ConfirmarDevolucaoPassagemV3", "ConfirmarDevolucaoPassagemV2"}) {
        SCOPED_TRACE(membro);
        // The last character of the method name decides which of the two variants is expected in
        // the rest of the loop.
        const bool v2 = std::string(membro).back() == '2';
        const int32_t p = Passagem(40);
        const int32_t pagamento = Pagamento(Venda({p}), "Dinheiro", 40);
        auto linhas = Verificar(p);
        // V3 takes rows, a null, session and header; V2 takes the same without the null. Neither
        // has the reimbursement account that V4 adds at the end.
        json::array args{ComoJson(*linhas)};
        if (!v2) args.push_back(nullptr);
        args.push_back(Sessao());
        args.push_back(platform::rpc::TransferToJson(Cabecalho()));
        const int32_t id = int32_t(Pdv.Call("TSMDevolucao", membro, args).Result.as_int64());
        // V3 writes the share of 40,00 but leaves its item empty, shown here as 0. For V2 the
        // query must find no share at all.
        EXPECT_EQ(Linhas("SELECT VendaPagamento_Id, CAST(Valor AS CHAR), IFNULL(DevolucaoPassagemItem_Id, 0) FROM "
                         "VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id = " + std::to_string(id)),
                  v2 ? "" : std::to_string(pagamento) + "|40.0000|0;");
        // The header is the same for both: confirmed, with the 40,00 on the counter side. They
        // differ only in the payments and the history text.
        EXPECT_EQ(Linhas("SELECT Confirmada, CAST(ValorRestituirViaAgencia AS CHAR) FROM VRK.DevolucaoPassagem WHERE Id = " +
                         std::to_string(id)),
                  "True|40.0000;");
        const std::string historico =
            Linhas("SELECT COUNT(*) FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Bilhete = "
                   "h.cBilhet WHERE p.Id = " + std::to_string(p) + " AND h.mOp LIKE '%Devolução de passagem (" +
                   (v2 ? "XE" : "PDV") + ")%'");
        EXPECT_EQ(historico, "1;");
    }
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// A ticket issued from an ALP is web-sold only when the ALP is confirmed and came from the
// portals: then its ALP amounts and additional values go back whole, on the invoice; any
// other ALP ticket is judged by its (here missing) payments.
TEST_F(DevolucaoTest, AlpTicketsOfThePortalsGoBackWhole) {
    // The three cases change one condition at a time, so each of them alone is shown to be enough
    // to lose the treatment as a web sale.
    struct Caso {
        const char* nome;
        int confirmada;
        const char* emissor;
        bool web;  // otherwise refused for lack of payments
    };
    for (const Caso& c : std::vector<Caso>{{"portais, confirmada", 1, "Portais", true},
                                           {"portais, não confirmada", 0, "Portais", false},
                                           {"agência", 1, "Agência", false}}) {
        SCOPED_TRACE(c.nome);
        // The ticket is in no sale and has no payments. Whatever the check gives back can
        // therefore only come from the ALP rows below.
        const int32_t p = Passagem(50, 5);
        const int32_t alp = dados->Inserir("VRK.ALP", {{"Tipo", V("Passagem")}, {"Confirmada", V(c.confirmada)},
                                                       {"Emissor", V(c.emissor)}});
        // The ALP holds 50 + 5 + 1 + 2 = 58,00, and the two additional values of 3,00 and 4,00
        // bring it to 65,00. That is more than the fare and fee written on the ticket itself.
        const int32_t ap = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}, {"Tarifa", D(50)}, {"TaxaEmbarque", D(5)},
                                                              {"Seguro", D(1)}, {"IntermediacaoValor", D(2)}});
        dados->Inserir("VRK.ALPPassagemEmitida", {{"ALPPassagem_Id", V(ap)}, {"MSGPA50_Id", V(p)}});
        for (double a : {3.0, 4.0}) dados->Inserir("VRK.AlpPassagemAdicional", {{"ALPPassagem_Id", V(ap)}, {"Valor", D(a)}});
        if (!c.web) {
            EXPECT_EQ(ErroVerificar(p, true), std::string("Erro ao verificar total de pagamento a devolver disponível: ") +
                                                  kMsgPagamentosInsuficientes);
            continue;
        }
        auto r = Verificar(p, true);
        EXPECT_EQ(r->Value(0, "ALP_Id").AsInteger(), alp);
        // The fine is 5 % of the fare of 50,00 only. Fee, insurance, intermediation and additional
        // values are not fined, so 62,50 of the 65,00 go back.
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "Multa"), 2.5);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaFatura"), 65 - 2.5);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaAgencia"), 0);
    }
}

// A packet that lacks a column the confirmation reads is refused, never read as 0.
TEST_F(DevolucaoTest, ConfirmationRefusesRowsWithoutTheirColumns) {
    const int32_t p = Passagem(30);
    Pagamento(Venda({p}), "Dinheiro", 30);
    auto linhas = Verificar(p);
    // One column at a time is left out: an amount, the fine and the ticket's id. Each must be
    // named in the error, so a wrong packet can be traced.
    for (const char* coluna : {"DevolverViaAgencia", "Multa", "Passagem_Id"}) {
        SCOPED_TRACE(coluna);
        // Builds a second packet from the valid one, with the same fields except the one under
        // test. The values are fetched by name, so leaving out a field does not shift the others.
        std::vector<platform::PacketField> campos;
        for (const auto& f : linhas->Fields())
            if (f.Name != coluna) campos.push_back(f);
        platform::DataPacket menos(campos);
        std::vector<platform::Variant> row;
        for (const auto& f : campos) row.push_back(linhas->Value(0, f.Name.c_str()));
        menos.AppendRow(row);
        EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagemV4",
                         json::array{ComoJson(menos), nullptr, Sessao(), platform::rpc::TransferToJson(Cabecalho()),
                                     platform::rpc::TransferToJson(TContaReembolso())}),
                  std::string("Erro ao gravar a devolução de passagem: Field '") + coluna + "' not found");
    }
    // Asked after all three attempts: none of them has refunded the ticket.
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)), "N;");
}

// Over REST the web platform checks and refunds with the same answers; an inflated row is
// refused there too, with nothing written.
TEST_F(DevolucaoConfirmacaoTest, RefundOverRest) {
    const int32_t p = Passagem(70);
    Pagamento(Venda({p}), "Dinheiro", 70);
    // The web user is looked up or created in the database, and its name and password go with
    // every request below as basic authentication.
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    // Over REST the arguments are sent as one JSON array in the body, in the same order as over
    // TCP, so the same helper functions build them.
    auto rest = [&](const std::string& metodo, json::array corpo) {
        return velumar::test::HttpPost(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMDevolucao/" + metodo,
                                       json::serialize(corpo), velumar::test::BasicAuth(web.Usuario, web.Senha));
    };
    const auto v = rest("VerificarPassagemV1", ArgsVerificar(p, false, true));
    ASSERT_EQ(v.Status, 200) << v.Corpo;
    // The body is the packet object itself, the same form that Pacote reads from a TCP result.
    auto linhas = Pacote(json::parse(v.Corpo));
    ASSERT_EQ(linhas->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(Valor(*linhas, 0, "DevolverViaAgencia"), 70);

    // Read a second time from the same text, so that changing this copy leaves the first packet as
    // the service sent it. That one is confirmed further down.
    auto inflada = Pacote(json::parse(v.Corpo));
    inflada->Value(0, inflada->FieldIndexOf("DevolverViaAgencia")) = platform::Variant(platform::Currency::FromDouble(90));
    // 90,00 is claimed for a ticket paid with 70,00. Only a status other than 200 and part of the
    // message are checked, since the text is wrapped in a REST error.
    const auto recusa = rest("ConfirmarDevolucaoPassagemV4", ArgsConfirmar(*inflada, Cabecalho()));
    EXPECT_NE(recusa.Status, 200);
    EXPECT_NE(recusa.Corpo.find("não é suficiente para completar a transação"), std::string::npos) << recusa.Corpo;
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)), "N;");

    const auto c = rest("ConfirmarDevolucaoPassagemV4", ArgsConfirmar(*linhas, Cabecalho()));
    ASSERT_EQ(c.Status, 200) << c.Corpo;
    // The answer to the confirmation is a bare number, the refund's id, and not an object.
    const int64_t id = json::parse(c.Corpo).as_int64();
    EXPECT_EQ(Linhas("SELECT D.Confirmada, CAST(I.ValorDinheiro AS CHAR), P.SitBilh FROM VRK.DevolucaoPassagem D JOIN "
                     "VRK.DevolucaoPassagemItem I ON I.DevolucaoPassagem_Id = D.Id JOIN DaROD.MSGPA50 P ON P.Id = "
                     "I.MSGPA50_Id WHERE D.Id = " + std::to_string(id)),
              "True|70.0000|D;");
}

// The refund of a BP-e ticket sends its cancellation event through the BP-e module to the
// company's service, once, after the commit; when the service fails the refund stands.
class DevolucaoBPeTest : public DevolucaoTest {
protected:
    void SetUp() override {
        DevolucaoTest::SetUp();
        if (HasFatalFailure()) return;
        // The service's address and token are process-wide rows: one test at a time.
        travaBPe = std::make_unique<TravaBanco>("velumar_bpe_parametros");
        servico = std::make_unique<velumar::test::FakeBPeService>(velumar::test::FakeBPeService::kTokenDemo,
                                                                 velumar::test::OpenTestDb());
        Parametros.Definir("ApiBPeHostProducao", servico->BaseUrl());
        Parametros.Definir("ApiBPeHostHomologacao", servico->BaseUrl());
        Parametros.Definir("ApiBPeToken", velumar::test::FakeBPeService::kTokenDemo);
        Parametros.Definir("DataEmbarqueParaCancelamentoBPe", "30/12/1899");
        ambiente = std::stoi(Linhas("SELECT Valor FROM VRK.Parametro WHERE Nome = 'BPeTipoAmbiente'").substr(0, 1));
        servico->TipoAmbiente(ambiente);
    }
    // A BP-e ticket of the test's agency, paid in cash, with its authorised BP-e boarding a
    // few minutes ago.
    int32_t PassagemBPe(std::string& chave) {
        const int32_t p = Passagem(60);
        const int32_t venda = Venda({p});
        Pagamento(venda, "Dinheiro", 60);
        // The key has 44 digits: "50", twelve digits made from the ticket's id, and thirty zeros.
        // Since the ticket's id is part of it, no two tickets of the test share a key.
        chave = "50" + std::to_string(900000000000LL + p) + std::string(30, '0');
        // The protocol written here, "1" followed by the ticket's id, is the same that the
        // transaction row below carries. That is how the sale item and the authorised BP-e belong
        // together.
        Executar("UPDATE VRK.VendaItemBPe SET ChaveAcesso = '" + chave + "', Protocolo = '1" + std::to_string(p) +
                 "', Processado = 1 WHERE MSGPA50_Id = " + std::to_string(p));
        const int32_t ca = dados->Inserir("BPe.ChaveAcesso", {{"TipoAmbiente", V(ambiente)}, {"Chave", V(chave)}});
        // The three cleaning statements cover rows that the service adds while it sends the event.
        // The key row they hang on is made here.
        Limpeza.Primeiro("DELETE FROM BPe.Evento WHERE ChaveAcesso_Id = " + std::to_string(ca));
        Limpeza.Primeiro("DELETE FROM VRK.BPeAgenteEvento WHERE MSGPA50_Id = " + std::to_string(p));
        Limpeza.Primeiro("DELETE FROM VRK.PassagemEvento WHERE MSGPA50_Id = " + std::to_string(p));
        dados->Inserir("BPe.Transacao", {{"Protocolo", V("1" + std::to_string(p))}, {"ChaveAcesso_Id", V(ca)}});
        // The boarding time is converted from the server's time zone to -03:00, the zone written
        // beside it. Without the conversion, a server in another zone would put the boarding hours
        // away from the five minutes meant.
        Executar("INSERT INTO BPe.BPE (ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES (" + std::to_string(ca) +
                 ", CONVERT_TZ(NOW() - INTERVAL 5 MINUTE, @@global.time_zone, '-03:00'), '-03:00')");
        // The row was written with plain SQL, which records nothing for the cleaning, so it has to
        // be registered by hand.
        Limpeza.Primeiro("DELETE FROM BPe.BPE WHERE ChaveAcesso_Id = " + std::to_string(ca));
        return p;
    }

    // Declared before the service so that it is destroyed after it: members go in reverse order,
    // and the lock is the last to be released.
    std::unique_ptr<TravaBanco> travaBPe;
    std::unique_ptr<velumar::test::FakeBPeService> servico;
    int ambiente = 1;
};

// Runs one refund with a service that accepts and one with a service that fails. In both the
// refund must stand and one call must be made.
TEST_F(DevolucaoBPeTest, TheRefundSendsTheCancellationEventOnce) {
    for (bool falha : {false, true}) {
        SCOPED_TRACE(falha ? "serviço fora do ar" : "serviço aceita");
        servico->Cenario("", falha ? velumar::test::CenarioBPe::Erro500 : velumar::test::CenarioBPe::Autorizado);
        std::string chave;
        const int32_t p = PassagemBPe(chave);
        const size_t antes = servico->Contar("cancelar");
        const int32_t id = int32_t(
            Pdv.Call("TSMDevolucao", "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(*Verificar(p), Cabecalho())).Result.as_int64());
        ASSERT_GT(id, 0);
        // One call also when the service answers with an error: the refund does not try again by
        // itself.
        EXPECT_EQ(servico->Contar("cancelar") - antes, 1u);
        EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)), "D;");
        // The event is noted on the sale item only after the service has accepted it. After the
        // failure the column stays empty, so the text is just the row's end.
        EXPECT_EQ(Linhas("SELECT IFNULL(TipoEvento, '') FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + std::to_string(p)),
                  falha ? ";" : "110111;");
    }
    // The message after << is built only when the check fails. That matters here, because front()
    // may not be called on an empty list.
    EXPECT_TRUE(servico->Recusas().empty()) << servico->Recusas().front();
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// SCD documents: found by their identifier only (a quote is text, not SQL), paid once, for
// their amount and ticket, by one of two agencies at once; reprinted once per
// authorisation.
class DevolucaoSCDTest : public DevolucaoConfirmacaoTest {
protected:
    // A confirmed SCD refund of a 40,00 ticket paid in cash: its item and identifier.
    void Documento(int32_t& passagem, int32_t& item, std::string& identificador) {
        // Goes through the real check and confirmation, so the ticket is refunded and the
        // identifier is one the service has made. The three results come back through the
        // reference arguments.
        passagem = Passagem(40);
        Pagamento(Venda({passagem}), "Dinheiro", 40);
        Parametros.Definir("PrazoBaixaSCD", "30");
        const int32_t id = Confirmar(*Verificar(passagem), Cabecalho("SCD"));
        // The single row has the form "12|ABC;".
        const std::string r = Linhas("SELECT Id, Identificador FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " +
                                     std::to_string(id));
        item = std::stoi(r.substr(0, r.find('|')));
        // Takes what lies between the "|" and the ";". In "12|ABC;" the bar is at 2 and the length
        // is 7, so 7 - 2 - 2 = 3 characters from position 3 give "ABC".
        identificador = r.substr(r.find('|') + 1, r.size() - r.find('|') - 2);
        Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemBaixaSCD WHERE DevolucaoPassagemItem_Id = " + std::to_string(item));
        Limpeza.Primeiro("DELETE FROM VRK.SCDAutorizacao WHERE Passagem_Id = " + std::to_string(passagem));
    }
    // ConfirmarBaixaSCD's result and message.
    std::pair<bool, std::string> Baixar(velumar::test::RpcClient& c, int32_t item, int32_t passagem, double valor) {
        // The answer is true or false, and the reason comes as text in the last output argument. A
        // refused payment is thus a normal result here and not an RpcError.
        auto r = c.Call("TSMDevolucao", "ConfirmarBaixaSCD", {item, agencia, passagem, valor, Sessao()});
        return {r.Result.as_bool(), std::string(r.Out.back().as_string())};
    }
};

TEST_F(DevolucaoSCDTest, LookUpAndPayment) {
    int32_t passagem = 0, item = 0;
    std::string identificador;
    Documento(passagem, item, identificador);
    // With an empty identifier the lookup below would not show anything, so the test stops at this
    // point.
    ASSERT_FALSE(identificador.empty());
    auto achado = Pacote(Pdv.Call("TSMDevolucao", "VerificarSCD", {identificador}).Result);
    ASSERT_EQ(achado->RowCount(), 1u);
    EXPECT_EQ(achado->Value(0, "DevolucaoPassagemItem_Id").AsInteger(), item);
    EXPECT_DOUBLE_EQ(Valor(*achado, 0, "Valor"), 40);
    // The extra text is compared as part of the identifier. No document has such an identifier, so
    // the answer has no row, although the genuine identifier stands at its beginning.
    EXPECT_EQ(Pacote(Pdv.Call("TSMDevolucao", "VerificarSCD", {identificador + "' OR '1'='1"}).Result)->RowCount(), 0u);

    struct Caso {
        const char* nome;
        int32_t passagem;
        double valor;
        bool ok;
        const char* msg;
    };
    // The order matters. The two refusals come while the document is unpaid, the third case pays
    // it, and the fourth is the same call again. A wrong amount by one cent is enough to be
    // refused.
    for (const Caso& c : std::vector<Caso>{
             {"outro valor", passagem, 39.99, false, "Valor informado difere do valor do documento SCD."},
             {"outra passagem", passagem + 1, 40, false, "Documento SCD não encontrado."},
             {"pago", passagem, 40, true, "SCD baixado com sucesso."},
             {"de novo", passagem, 40, false, "Este documento SCD já foi baixado."}}) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Baixar(Pdv, item, c.passagem, c.valor), std::make_pair(c.ok, std::string(c.msg)));
    }
    // One row for the document, with the amount and the agency that paid. The refused calls before
    // and after it have left none.
    EXPECT_EQ(Linhas("SELECT CAST(Valor AS CHAR), Seccionamento_Id FROM VRK.DevolucaoPassagemBaixaSCD WHERE "
                     "DevolucaoPassagemItem_Id = " + std::to_string(item)),
              "40.0000|" + std::to_string(agencia) + ";");
    EXPECT_NE(Linhas("SELECT h.mOp FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Bilhete = "
                     "h.cBilhet WHERE p.Id = " + std::to_string(passagem))
                  .find("Operação.....: SCD Baixado\r\n"),
              std::string::npos);
}

TEST_F(DevolucaoSCDTest, TwoAgenciesPayOneDocumentOnce) {
    int32_t passagem = 0, item = 0;
    std::string identificador;
    Documento(passagem, item, identificador);
    velumar::test::RpcClient outro;
    Conectar(outro);
    std::pair<bool, std::string> a, b;
    std::thread t([&] { b = Baixar(outro, item, passagem, 40); });
    // Both clients ask for the same document, ticket and amount, so each of the two calls would be
    // accepted if it came alone.
    a = Baixar(Pdv, item, passagem, 40);
    t.join();
    // Exactly one call succeeds. Which one is open, so the next line picks the message of the one
    // that did not.
    EXPECT_EQ(a.first + b.first, 1) << a.second << " / " << b.second;
    EXPECT_EQ((a.first ? b : a).second, "Este documento SCD já foi baixado.");
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemBaixaSCD WHERE DevolucaoPassagemItem_Id = " +
                     std::to_string(item)),
              "1;");
}

TEST_F(DevolucaoSCDTest, ReprintNeedsAnOpenAuthorisation) {
    int32_t passagem = 0, item = 0;
    std::string identificador;
    Documento(passagem, item, identificador);
    // Gives the answer and its message as a pair, so that the same call can be compared at each
    // stage of the authorisation.
    auto reimprimir = [&] {
        auto r = Pdv.Call("TSMDevolucao", "ConfirmarAutorizacaoImpressaoSCD", {passagem, Sessao()});
        return std::make_pair(r.Result.as_bool(), std::string(r.Out.back().as_string()));
    };
    auto aberta = [&] { return Pdv.Call("TSMDevolucao", "VerificarAutorizacaoImpressaoSCD", {passagem}).Result.as_bool(); };
    // A document just issued counts as printed. Without an authorisation there is nothing open,
    // and the reprint is refused.
    EXPECT_FALSE(aberta());
    EXPECT_EQ(reimprimir(), std::make_pair(false, std::string("Este documento SCD já foi impresso.")));
    // The authorisation is a row with no user who printed. The reprint fills in that user, and
    // this is what closes it.
    Executar("INSERT INTO VRK.SCDAutorizacao (Passagem_Id) VALUES (" + std::to_string(passagem) + ")");
    EXPECT_TRUE(aberta());
    EXPECT_EQ(reimprimir(), std::make_pair(true, std::string("SCD reimpresso com sucesso.")));
    EXPECT_FALSE(aberta());
    // The one authorisation has been used up by the reprint before, so another one needs a new
    // row.
    EXPECT_EQ(reimprimir(), std::make_pair(false, std::string("Este documento SCD já foi impresso.")));
    EXPECT_EQ(Linhas("SELECT Usuario_Id_Impressao FROM VRK.SCDAutorizacao WHERE Passagem_Id = " + std::to_string(passagem)),
              std::to_string(sessao.Usuario_Id) + ";");
    // The print data by refund and by ticket, the receipt, and the amounts left by kind.
    const int32_t devolucao = std::stoi(Linhas("SELECT DevolucaoPassagem_Id FROM VRK.DevolucaoPassagemItem WHERE Id = " +
                                               std::to_string(item)));
    // The print data can be asked for by refund or by ticket, with 0 for the other. Both ways must
    // lead to the same document.
    for (const auto& [d, p] : std::vector<std::pair<int32_t, int32_t>>{{devolucao, 0}, {0, passagem}}) {
        auto impressao = Pacote(Pdv.Call("TSMDevolucao", "ConsultarDevolucaoItemSCD", {d, p}).Result);
        ASSERT_EQ(impressao->RowCount(), 1u);
        EXPECT_EQ(impressao->Value(0, "Identificador").AsString(), identificador);
    }
    EXPECT_EQ(Pacote(Pdv.Call("TSMDevolucao", "ImpressaoReciboSCD", {item}).Result)->RowCount(), 1u);
    auto r = Pdv.Call("TSMDevolucao", "ConsultarPagamentosDisponiveis", {passagem});
    // The four output arguments are amounts by kind of payment. Their number is checked first,
    // because the first of them is read by index.
    ASSERT_EQ(r.Out.size(), 4u);
    EXPECT_DOUBLE_EQ(r.Out[0].to_number<double>(), 0);  // the cash went to the SCD document
}

// The confirmation of a refund recorded earlier: value and fine from the tickets, paid now
// or later, once.
class DevolucaoRegistradaTest : public DevolucaoConfirmacaoTest {
protected:
    // A recorded, unconfirmed refund of the tickets given.
    int32_t Registrada(const std::vector<int32_t>& passagens, bool multa, bool credito = false) {
        // Writes the header and its items directly, with no amounts and no number. The
        // confirmation has to work these out itself from the tickets. The boarding fee is not
        // given back unless a test switches DevolverTaxaEmb on.
        const int32_t d = dados->Inserir("VRK.DevolucaoPassagem",
                                         {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}, {"Usuario_Id", V(3002)},
                                          {"Pessoa_Id_Cliente", V(cliente)}, {"DevolucaoPassagemTipo_Id", V(54001)},
                                          {"Confirmada", V(0)}, {"CobrarMulta", V(multa ? 1 : 0)},
                                          {"DevolverTaxaEmb", V(0)}, {"Situacao", V("Devolução")}});
        for (int32_t p : passagens)
            dados->Inserir("VRK.DevolucaoPassagemItem", {{"DevolucaoPassagem_Id", V(d)}, {"MSGPA50_Id", V(p)},
                                                         {"Credito", V(credito ? 1 : 0)}});
        // The confirmation may add a card row under this refund. It is registered here by the
        // refund's id, which this helper knows.
        Limpeza.Primeiro("DELETE FROM VRK.VendaTransacaoCartao WHERE DevolucaoPassagem_Id = " + std::to_string(d));
        return d;
    }
    // The last argument goes in as false and comes back as an output. It tells the caller whether
    // the confirmation turned the refund into a request.
    json::array Args(int32_t d) { return json::array{d, Sessao(), false}; }
};

TEST_F(DevolucaoRegistradaTest, ConfirmsOnceWithTheTicketsValues) {
    ContaCartao();
    const int32_t p = Passagem(100);
    // Intermediation and service fee are part of what the ticket cost: 100 + 10 + 0,40 = 110,40.
    // The fine of 5 % is taken from this sum, not from the fare alone.
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"IntermediacaoValor", D(10)},
                                                {"TaxaServicoValor", D(0.40)}});
    Venda({p});
    const int32_t d = Registrada({p}, true);
    auto r = Pdv.Call("TSMDevolucao", "ConfirmarDevolucaoPassagem", Args(d));
    EXPECT_TRUE(r.Result.as_bool());
    // The output flag stays false: the refund is paid at once and is not a request.
    EXPECT_FALSE(r.Out.back().as_bool());
    EXPECT_EQ(Linhas("SELECT Confirmada, Situacao, Numero > 0 FROM VRK.DevolucaoPassagem WHERE Id = " + std::to_string(d)),
              "True|Devolução|1;");
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)), "D;");
    // 110,40 less the fine 5,52.
    EXPECT_EQ(Linhas("SELECT CAST(Valor AS CHAR) FROM VRK.VendaTransacaoCartao WHERE DevolucaoPassagem_Id = " +
                     std::to_string(d)),
              "104.8800;");
    // The second call is refused before it writes, and the count below still finds one card row.
    EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(d)),
              "Erro ao confirmar devolução de passagem: Devolução já confirmada.");
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaTransacaoCartao WHERE DevolucaoPassagem_Id = " + std::to_string(d)),
              "1;");

    // Reversed, or with a ticket refunded meanwhile by another refund: refused.
    const int32_t q = Passagem(20);
    const int32_t estornada = Registrada({q}, false);
    // Marks the refund as reversed before it was confirmed. The refusal names this state and does
    // not treat the refund as one still open.
    dados->Inserir("VRK.DevolucaoPassagemCancel", {{"DevolucaoPassagem_Id", V(estornada)}});
    EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(estornada)),
              "Erro ao confirmar devolução de passagem: Devolução estornada.");
    // This ticket is refunded at the counter first. A recorded refund of the same ticket then
    // meets one that already stands, and the message must name it.
    const int32_t s = Passagem(20);
    Pagamento(Venda({s}), "Dinheiro", 20);
    Confirmar(*Verificar(s), Cabecalho());
    const int32_t gravada = Registrada({s}, false);
    const std::string erro = ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(gravada));
    EXPECT_EQ(erro.rfind("Erro ao confirmar devolução de passagem: Já existe uma devolução para o bilhete abaixo: ", 0), 0u)
        << erro;
    EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(Registrada({}, false))),
              "Erro ao confirmar devolução de passagem: Não existe passagens vinculada à devolução");
}

TEST_F(DevolucaoRegistradaTest, ACreditRowMakesARequest) {
    // The items are recorded as credit. That alone makes the confirmation change the header from
    // "Devolução" to "Solicitação".
    const int32_t a = Passagem(30), b = Passagem(30);
    Venda({a, b});
    const int32_t d = Registrada({a, b}, false, true);
    auto r = Pdv.Call("TSMDevolucao", "ConfirmarDevolucaoPassagem", Args(d));
    // The flag sent as false comes back true, so the terminal learns that the money is not paid
    // out now. The tickets are refunded all the same.
    EXPECT_TRUE(r.Out.back().as_bool());
    EXPECT_EQ(Linhas("SELECT Situacao FROM VRK.DevolucaoPassagem WHERE Id = " + std::to_string(d)), "Solicitação;");
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id IN (" + std::to_string(a) + "," + std::to_string(b) + ")"),
              "D;D;");
}

TEST_F(DevolucaoRegistradaTest, ListedAgenciesMayNotConfirm) {
    struct Caso {
        std::string lista;
        bool recusa;
    };
    // The list is compared code by code. The agency's code with a "9" behind it is another agency
    // and blocks nothing, a space after the comma does no harm, and an empty list blocks nobody.
    for (const Caso& c : std::vector<Caso>{{agenciaCodigo + "9,0000", false}, {"0000, " + agenciaCodigo, true}, {"", false}}) {
        SCOPED_TRACE(c.lista);
        Parametros.Definir("SeccNaoConfDevolucao", c.lista);
        const int32_t p = Passagem(10);
        // Each case uses a new ticket and a new recorded refund, because an accepted confirmation
        // uses them up.
        const std::string erro = ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(Registrada({p}, false)));
        EXPECT_EQ(erro, c.recusa ? "Agência \"" + agenciaCodigo +
                                       "\" não tem permissão para confirmar devolução de passagem.\r\n\r\nInforme os "
                                       "dados do agente e da agência permitida e tente novamente."
                                 : "");
    }
}

TEST_F(DevolucaoRegistradaTest, TwoClientsConfirmOnce) {
    const int32_t p = Passagem(15);
    const int32_t d = Registrada({p}, false);
    velumar::test::RpcClient outro;
    Conectar(outro);
    std::string erroA, erroB;
    std::thread t([&] { erroB = ErroDe(outro, "ConfirmarDevolucaoPassagem", Args(d)); });
    erroA = ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(d));
    t.join();
    // The two messages joined must be exactly one refusal. This holds only if one call went
    // through and the other found the refund already confirmed.
    EXPECT_EQ(erroA.empty() + erroB.empty(), 1) << erroA << " / " << erroB;
    EXPECT_EQ(erroA + erroB, "Erro ao confirmar devolução de passagem: Devolução já confirmada.");
    // Counts the different history entries and not the rows, as one entry may take several rows.
    // One entry means that the ticket was refunded by one call only.
    EXPECT_EQ(Linhas("SELECT COUNT(DISTINCT h.cOrdem) FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 m ON m.Codigo = h.cCodigo "
                     "AND m.Bilhete = h.cBilhet WHERE m.Id = " + std::to_string(p)),
              "1;");
    // Its BP-e event went once, after the commit.
    std::lock_guard<std::mutex> l(mutex);
    // Read under the mutex that the hook uses. One entry with "D" means that the refused client
    // raised no event.
    EXPECT_EQ(eventos, (std::vector<std::pair<int32_t, std::string>>{{p, "D"}}));
}

// Cash sessions switched on for the test's agency alone: the parameter gets an agency row
// first (every other agency then reads it empty, that is off, as before) and only then the
// value "S"; at the end the value goes back before the agency row goes. A test killed half
// way leaves "S" bound to an agency that no longer exists: still off for everyone else.
class FechamentoDeTurnoNaAgencia {
public:
    // Reads the parameter's id and present value first, then binds the parameter to the agency and
    // only afterwards switches it on. The connection must outlive this object, because the
    // destructor uses it again.
    FechamentoDeTurnoNaAgencia(platform::Connection& db, int32_t agencia) : db_(db) {
        platform::Query q(&db_);
        q.SetSQL("SELECT Id, Valor FROM VRK.Parametro WHERE Nome = 'HabilitarFechamentoDeTurno'");
        q.Open();
        // Thrown before anything is written. The destructor does not run for an object whose
        // constructor fails, so at this point there must be nothing to undo.
        if (q.Eof()) throw platform::Exception("HabilitarFechamentoDeTurno ausente");
        parametro_ = q.Fields(0).AsString();
        anterior_ = q.Fields(1).AsString();
        q.ExecSQL("INSERT INTO VRK.ParametroSeccionamento (Parametro_Id, Seccionamento_Id) VALUES (" + parametro_ + ", " +
                  std::to_string(agencia) + ")");
        // Has to be read right after the insert and over the same connection. The id is needed to
        // delete exactly this row at the end.
        linha_ = std::to_string(db_.LastInsertId());
        q.ExecSQL("UPDATE VRK.Parametro SET Valor = 'S' WHERE Id = " + parametro_);
    }
    // Undoes the two steps in reverse. If the agency row went first, the value "S" would for a
    // moment hold for everyone.
    ~FechamentoDeTurnoNaAgencia() {
        platform::Query q(&db_);
        q.SetSQL("UPDATE VRK.Parametro SET Valor = :Valor WHERE Id = " + parametro_);
        // The old value is passed as a parameter and not joined into the statement, since it may
        // be any text.
        q.ParamByName("Valor").SetAsString(anterior_);
        q.ExecSQL();
        q.ExecSQL("DELETE FROM VRK.ParametroSeccionamento WHERE Id = " + linha_);
    }

private:
    platform::Connection& db_;
    std::string parametro_, anterior_, linha_;
};

// With cash sessions on, the confirmation takes the refund's total out of the agent's open
// session; with only a closed session it is refused whole (the ticket stays unrefunded);
// with them off it records no movement.
TEST_F(DevolucaoRegistradaTest, CashExitFollowsTheAgencysCashSessions) {
    // The demo binds the parameter to a cash-session agency of its own, already on there.
    const std::string parametroAntes =
        Linhas("SELECT Valor FROM VRK.Parametro WHERE Nome = 'HabilitarFechamentoDeTurno'");
    // A cash item refers to its document by kind and id. Kind 3 with the refund's id selects the
    // items of one refund, whichever session they are in.
    auto movimentos = [&](int32_t d) {
        return Linhas("SELECT MovimentoFinanceiro_Id, DocumentoFinanceiro_Id, IFNULL(ValorEntrada, 'NULL'), "
                      "CAST(ValorSaida AS CHAR) FROM VRK.MovimentoFinanceiroItem WHERE DocumentoFinanceiro_Documento_Id = " +
                      std::to_string(d) + " AND DocumentoFinanceiro_Id = 3");
    };
    // Registrada leaves the boarding fee out, so it is switched on here. With a fare of 40,00 and
    // a fee of 5,00 the refund is then 45,00.
    auto confirmar = [&](double tarifa, double taxa) {
        const int32_t p = Passagem(tarifa, taxa);
        const int32_t d = Registrada({p}, false);
        Executar("UPDATE VRK.DevolucaoPassagem SET DevolverTaxaEmb = 1 WHERE Id = " + std::to_string(d));
        Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE DocumentoFinanceiro_Id = 3 AND "
                         "DocumentoFinanceiro_Documento_Id = " + std::to_string(d));
        EXPECT_TRUE(Pdv.Call("TSMDevolucao", "ConfirmarDevolucaoPassagem", Args(d)).Result.as_bool());
        return d;
    };
    // A session with a closing time is closed. It belongs to the same agent and agency, so taking
    // it by mistake would show in the last count.
    const int32_t fechado = dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agencia)},
                                                                       {"Usuario_Id", V(3002)},
                                                                       {"DataHoraFechamento", V("2026-12-01 18:00:00")}});
    Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " + std::to_string(fechado));

    // Cash sessions are still off for the agency, so the confirmation goes through although there
    // is no open session, and it writes no cash item.
    const int32_t desligado = confirmar(30, 0);
    EXPECT_EQ(movimentos(desligado), "");
    {
        // Lives only inside this block. At the closing brace the parameter goes back, which the
        // last line of the test then checks.
        FechamentoDeTurnoNaAgencia turno(*db, agencia);
        // Only a closed session: nothing of the refund is written, no session 0 takes it.
        const int32_t semCaixaPassagem = Passagem(30, 0);
        const int32_t semCaixa = Registrada({semCaixaPassagem}, false);
        EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(semCaixa)),
                  "Erro ao confirmar devolução de passagem: Não há movimento financeiro aberto para o agente nesta "
                  "agência: abra o caixa antes de lançar a operação.");
        // Joins the cash items, of which there must be none, with the ticket's situation and the
        // refund's flag. "N|0;" therefore says three things at once: no movement, ticket valid,
        // refund unconfirmed.
        EXPECT_EQ(movimentos(semCaixa) +
                      Linhas("SELECT CONCAT(SitBilh, '|', (SELECT Confirmada FROM VRK.DevolucaoPassagem WHERE Id = " +
                             std::to_string(semCaixa) + ")) FROM DaROD.MSGPA50 WHERE Id = " +
                             std::to_string(semCaixaPassagem)),
                  "N|0;");
        // The same agent and agency as the closed session, but without a closing time. This is all
        // it takes for the next confirmation to be accepted.
        const int32_t aberto = dados->Inserir("VRK.MovimentoFinanceiro",
                                              {{"Seccionamento_Id", V(agencia)}, {"Usuario_Id", V(3002)}});
        Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " +
                         std::to_string(aberto));
        // Fare and boarding fee, once, in the open session; a second confirmation adds nothing.
        const int32_t comCaixa = confirmar(40, 5);
        // The item names the open session, has no amount coming in and 45,00 going out. After the
        // refused second confirmation the line must read the same.
        EXPECT_EQ(movimentos(comCaixa), std::to_string(aberto) + "|3|NULL|45.0000;");
        EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(comCaixa)),
                  "Erro ao confirmar devolução de passagem: Devolução já confirmada.");
        EXPECT_EQ(movimentos(comCaixa), std::to_string(aberto) + "|3|NULL|45.0000;");
        // Another agent's session at the same agency is not the caller's.
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " +
                         std::to_string(fechado)),
                  "0;");
    }
    // The guard has been destroyed by now. The value must be the one read at the start, whatever
    // that was in the demo data.
    EXPECT_EQ(Linhas("SELECT Valor FROM VRK.Parametro WHERE Nome = 'HabilitarFechamentoDeTurno'"), parametroAntes);
}

// The counter refund with cash sessions on: what goes back now at the counter leaves the
// agent's open session, once; with only a closed session it is refused whole; a request
// paid later by the refund desk, or cash sessions off, take nothing from the drawer.
TEST_F(DevolucaoConfirmacaoTest, CounterRefundLeavesTheAgentsOpenCash) {
    auto movimentos = [&](int32_t d) {
        return Linhas("SELECT MovimentoFinanceiro_Id, IFNULL(ValorEntrada, 'NULL'), CAST(ValorSaida AS CHAR) FROM "
                      "VRK.MovimentoFinanceiroItem WHERE DocumentoFinanceiro_Id = 3 AND DocumentoFinanceiro_Documento_Id = " +
                      std::to_string(d));
    };
    // Every ticket here has a boarding fee of 5,00 and is paid in full in cash, so a fare of 40,00
    // is refunded with 45,00.
    auto vendida = [&](double tarifa) {
        const int32_t p = Passagem(tarifa, 5);
        Pagamento(Venda({p}), "Dinheiro", tarifa + 5);
        return p;
    };
    auto limparItens = [&](int32_t movimento) {
        Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " +
                         std::to_string(movimento));
    };
    const int32_t fechado = dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agencia)},
                                                                       {"Usuario_Id", V(3002)},
                                                                       {"DataHoraFechamento", V("2026-12-01 18:00:00")}});
    limparItens(fechado);

    // With cash sessions off the counter refund works without an open session and leaves no cash
    // item.
    EXPECT_EQ(movimentos(Confirmar(*Verificar(vendida(30)), Cabecalho())), "");
    {
        FechamentoDeTurnoNaAgencia turno(*db, agencia);
        // The ticket is kept in a variable because it is refunded again below, once a session is
        // open.
        const int32_t p = vendida(40);
        EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(*Verificar(p), Cabecalho())),
                  "Erro ao gravar a devolução de passagem: Não há movimento financeiro aberto para o agente nesta "
                  "agência: abra o caixa antes de lançar a operação.");
        // Reads the ticket's situation and the number of refund items naming it. "N|0;" means that
        // the refusal came before or together with an undo of everything written.
        EXPECT_EQ(Linhas("SELECT CONCAT(SitBilh, '|', (SELECT COUNT(*) FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " +
                         std::to_string(p) + ")) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)),
                  "N|0;");
        const int32_t aberto = dados->Inserir("VRK.MovimentoFinanceiro",
                                              {{"Seccionamento_Id", V(agencia)}, {"Usuario_Id", V(3002)}});
        limparItens(aberto);
        // The same ticket now goes through, which also shows that the refused attempt did not
        // leave it marked.
        const int32_t d = Confirmar(*Verificar(p), Cabecalho());
        EXPECT_EQ(movimentos(d), std::to_string(aberto) + "|NULL|45.0000;");
        // The situation "Solicitação" means that the money is paid later by another desk. The
        // agent's session is open here, and still nothing is taken from it.
        EXPECT_EQ(movimentos(Confirmar(*Verificar(vendida(20)), Cabecalho("Solicitação"))), "");
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " +
                         std::to_string(fechado)),
                  "0;");
    }
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// A request as records: loaded whole as entities, saved, its balance paid once, reversed
// once (then no longer reported as the ticket's refund).
class DevolucaoRegistrosTest : public DevolucaoRegistradaTest {
protected:
    // The items packet of request d: (ticket, agency amount) per row, each new.
    json::value Itens(int32_t d, const std::vector<std::pair<int32_t, double>>& linhas, bool colunaFaltando = false) {
        // The columns are the ones ExecuteItens reads. The row values below are given in the same
        // order, so the two lists have to be changed together.
        std::vector<platform::PacketField> campos;
        for (const char* n : {"Id", "DevolucaoPassagem_Id", "MSGPA50_Id", "Credito"}) {
            platform::PacketField f;
            f.Name = n;
            f.Type = platform::FieldType::Integer;
            campos.push_back(f);
        }
        for (const char* n : {"Comissao", "DiferencaTrecho", "ValorDinheiro", "ValorCredito"}) {
            platform::PacketField f;
            f.Name = n;
            f.Type = platform::FieldType::Currency;
            campos.push_back(f);
        }
        platform::PacketField fora;
        fora.Name = "eForaDoPrazo";
        fora.Type = platform::FieldType::Boolean;
        // The column under test stands last. Leaving it out therefore shortens the row by its last
        // value, and the others keep their places.
        if (!colunaFaltando) campos.push_back(fora);
        platform::DataPacket p(campos);
        for (const auto& [passagem, valor] : linhas) {
            // The first value, Id 0, marks the item as new. Only the counter amount is filled from
            // the argument; commission, difference and credit are zero.
            std::vector<platform::Variant> r = {platform::Variant(int64_t(0)), platform::Variant(int64_t(d)),
                                                platform::Variant(int64_t(passagem)), platform::Variant(int64_t(0)),
                                                platform::Variant(platform::Currency()), platform::Variant(platform::Currency()),
                                                platform::Variant(platform::Currency::FromDouble(valor)),
                                                platform::Variant(platform::Currency())};
            if (!colunaFaltando) r.push_back(platform::Variant(false));
            p.AppendRow(r);
        }
        return ComoJson(p);
    }
};

TEST_F(DevolucaoRegistrosTest, LoadSaveAndAnswers) {
    // The first ticket will cost 110,40 with its extra fees. Its fine of 5,52 tells its row from
    // the other's.
    const int32_t a = Passagem(100), b = Passagem(50);
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(a)}, {"IntermediacaoValor", D(10)},
                                                {"TaxaServicoValor", D(0.40)}});
    const int32_t d = Registrada({a, b}, true);
    dados->Inserir("VRK.DevolucaoPassagemSaldo", {{"DevolucaoPassagem_Id", V(d)}, {"Valor", D(12.5)}});
    // The refund comes back as a tree of objects, each with its members under "fields". Lists lie
    // one step deeper, under "FItems".
    const json::value j = Pdv.Call("TSMDevolucao", "CarregarDevolucao", {d}).Result;
    const json::object& f = j.at("fields").as_object();
    EXPECT_EQ(f.at("Id").as_int64(), d);
    EXPECT_EQ(f.at("TemSaldo").as_int64(), 1);
    EXPECT_EQ(f.at("TemEstorno").as_int64(), 0);
    EXPECT_EQ(f.at("AgenciaEmitente_Codigo").as_string(), agenciaCodigo);
    const json::array& itens = f.at("DevolucaoPassagemItem").at("fields").at("FItems").as_array();
    ASSERT_EQ(itens.size(), 2u);
    // Newest first, each with its ticket and its fine.
    EXPECT_EQ(itens[0].at("fields").at("MSGPA50_Id").as_int64(), b);
    // Index 1 is the first ticket, since the items come newest first. 5 % of 110,40 is 5,52, the
    // same fine that the confirmation charges.
    EXPECT_DOUBLE_EQ(itens[1].at("fields").at("Multa").to_number<double>(), 5.52);
    EXPECT_EQ(itens[1].at("fields").at("Passagem").at("fields").at("Id").as_int64(), a);
    EXPECT_DOUBLE_EQ(f.at("DevolucaoPassagemSaldo").at("fields").at("Valor").to_number<double>(), 12.5);

    // Saved back as a new request: a new id, the same header.
    json::value novo = j;
    // With Id 0 the same object is saved as a new request and not written over the loaded one. The
    // changed observation makes the copy recognisable.
    novo.at("fields").as_object()["Id"] = 0;
    novo.at("fields").as_object()["Obs"] = "cópia " + agenciaCodigo;
    const auto r = Pdv.Call("TSMDevolucao", "Execute", {novo});
    // The new id comes back in the object that is returned as an output argument, not as the
    // result of the call.
    const int64_t id = r.Out.at(0).at("fields").at("Id").as_int64();
    EXPECT_GT(id, d);
    EXPECT_EQ(Linhas("SELECT Seccionamento_Id_AgenciaEmitente, Obs FROM VRK.DevolucaoPassagem WHERE Id = " +
                     std::to_string(id)),
              std::to_string(agencia) + "|cópia " + agenciaCodigo + ";");
    EXPECT_EQ(ErroDe(Pdv, "TipoDeDevolucao", {999999}), "Tipo de devolução não disponível.");
    EXPECT_EQ(Pdv.Call("TSMDevolucao", "TipoDeDevolucao", {54001}).Result.as_string(), "Desistência do passageiro");
}

TEST_F(DevolucaoRegistrosTest, BalancePaidOnceByTwoClients) {
    // The balance can be paid although the request is not confirmed. Both clients start from the
    // same unpaid row.
    const int32_t d = Registrada({Passagem(10)}, false);
    dados->Inserir("VRK.DevolucaoPassagemSaldo", {{"DevolucaoPassagem_Id", V(d)}, {"Valor", D(10)}});
    velumar::test::RpcClient outro;
    Conectar(outro);
    std::string erroA, erroB;
    std::thread t([&] { erroB = ErroDe(outro, "DevolverSaldoCliente", {d, Sessao()}); });
    erroA = ErroDe(Pdv, "DevolverSaldoCliente", {d, Sessao()});
    t.join();
    // Joining the two messages gives one refusal only if one client paid and the other came
    // second. It does not matter which was faster.
    EXPECT_EQ(erroA + erroB, "Este pagamento já foi registrado.");
    // The paying agency is recorded on the balance row, and this is what makes the second payment
    // recognisable.
    EXPECT_EQ(Linhas("SELECT Seccionamento_Id_Devolveu FROM VRK.DevolucaoPassagemSaldo WHERE DevolucaoPassagem_Id = " +
                     std::to_string(d)),
              std::to_string(agencia) + ";");
    // Without a balance row nothing is paid.
    EXPECT_FALSE(Pdv.Call("TSMDevolucao", "DevolverSaldoCliente", {Registrada({Passagem(10)}, false), Sessao()})
                     .Result.as_bool());
}

TEST_F(DevolucaoRegistrosTest, ReversalRestoresTheTicketsOnce) {
    // The child's ticket is linked to the main one but is not an item of the refund. It has to be
    // refunded and restored together with it.
    const int32_t p = Passagem(40), filha = Passagem(0, 0, "08");
    dados->Inserir("VRK.PassagemVinculo",
                   {{"Passagem_Id_Principal", V(p)}, {"Passagem_Id_Vinculada", V(filha)}, {"Tipo", V(2)}});
    Venda({p, filha});
    const int32_t d = Registrada({p}, false);
    Pdv.Call("TSMDevolucao", "ConfirmarDevolucaoPassagem", Args(d));
    // The number of a refund is asked for by the ticket's key and not by id, so the key is read
    // once and cut up at each call.
    const std::string chave = Linhas("SELECT Codigo, TRIM(Modelo), TRIM(Serie), Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                                     std::to_string(p));
    // Called before and after the reversal. It gives the number of the refund that stands, or an
    // empty text if there is none.
    auto numero = [&] {
        std::vector<std::string> k;
        std::string x;
        for (char ch : chave) {
            if (ch == '|' || ch == ';') { k.push_back(x); x.clear(); } else x += ch;
        }
        return std::string(Pdv.Call("TSMDevolucao", "DevolucaoNumero", {k[0], k[1], k[2], k[3]}).Result.as_string());
    };
    EXPECT_FALSE(numero().empty());
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id IN (" + std::to_string(p) + "," + std::to_string(filha) +
                     ") ORDER BY Id"),
              "D;D;");
    velumar::test::RpcClient outro;
    Conectar(outro);
    std::string erroA, erroB;
    std::thread t([&] { erroB = ErroDe(outro, "EstornarDevolucao", {d, 1, "desistiu", Sessao()}); });
    erroA = ErroDe(Pdv, "EstornarDevolucao", {d, 1, "desistiu", Sessao()});
    t.join();
    // Only one of the two reversals may succeed. The other must find the refund already reversed
    // and say so.
    EXPECT_EQ(erroA + erroB, "Devolução já estornada.");
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id IN (" + std::to_string(p) + "," + std::to_string(filha) +
                     ") ORDER BY Id"),
              "N;N;");
    // One reversal row, although two clients asked. A second row would mean that the tickets were
    // restored twice.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemCancel WHERE DevolucaoPassagem_Id = " + std::to_string(d)),
              "1;");
    // A reversed refund no longer counts as the ticket's refund, though its rows are still there.
    EXPECT_EQ(numero(), "");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// Items saved from the client's packet go all or none; the listing shows only requests
// with money.
TEST_F(DevolucaoRegistrosTest, ItemsAreSavedWholeAndListingsSkipEmptyRequests) {
    // The request starts without items, so the counts below are only about what ExecuteItens
    // saves.
    const int32_t d = Registrada({}, false);
    const int32_t a = Passagem(10), b = Passagem(20);
    auto pacote = [&](const std::vector<std::pair<int32_t, double>>& linhas, bool colunaFaltando) {
        return Itens(d, linhas, colunaFaltando);
    };
    // The packet lacks a column: the first row is not kept either.
    EXPECT_NE(ErroDe(Pdv, "ExecuteItens", {pacote({{a, 10}, {b, 20}}, true)}).find("eForaDoPrazo"), std::string::npos);
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + std::to_string(d)),
              "0;");
    // The same two rows, now with the missing column, are accepted. This shows that the refusal
    // before was about the column and not about the tickets or the amounts.
    EXPECT_TRUE(Pdv.Call("TSMDevolucao", "ExecuteItens", {pacote({{a, 10}, {b, 20}}, false)}).Result.as_bool());
    EXPECT_EQ(Linhas("SELECT MSGPA50_Id, CAST(ValorDinheiro AS CHAR) FROM VRK.DevolucaoPassagemItem WHERE "
                     "DevolucaoPassagem_Id = " + std::to_string(d) + " ORDER BY Id"),
              std::to_string(a) + "|10.0000;" + std::to_string(b) + "|20.0000;");

    // Requests of the agency: one with money, one without.
    Executar("UPDATE VRK.DevolucaoPassagem SET ValorRestituirViaAgencia = 30, DataRegistro = CURDATE() WHERE Id = " +
             std::to_string(d));
    // This request has the date and the agency the list asks for but no amount. It is left out for
    // that reason alone.
    const int32_t vazia = Registrada({}, false);
    Executar("UPDATE VRK.DevolucaoPassagem SET DataRegistro = CURDATE() WHERE Id = " + std::to_string(vazia));
    // Only the agency is set in the filter. As the agency is this test's own, the number of rows
    // does not depend on other data.
    TDevolucaoPassagemV2 filtro;
    filtro.AgenciaEmitente_Id = agencia;
    auto lista = Pacote(Pdv.Call("TSMDevolucao", "CarregarDevolucaoPassagemV2", {platform::rpc::TransferToJson(filtro)}).Result);
    ASSERT_EQ(lista->RowCount(), 1u);
    EXPECT_EQ(lista->Value(0, "DevolucaoPassagem_Id").AsInteger(), d);
}

// A request's items, and the confirmation of a recorded request, take the refund rule:
// each refusal leaves the request as it was; a header saved by the client stays
// unconfirmed whatever it says.
TEST_F(DevolucaoRegistrosTest, RequestsTakeTheRefundRule) {
    // A ticket of 20,00 sold and paid `pago`.
    auto paga = [&](double pago) {
        // The ticket costs 20,00, while the amount paid may be less. Together with the amount
        // asked for, this separates "more than the ticket" from "more than was paid".
        const int32_t p = Passagem(20);
        Pagamento(Venda({p}), "Dinheiro", pago);
        return p;
    };
    const std::string duplicada = "Já existe uma devolução para o bilhete abaixo: ";
    struct Caso {
        const char* nome;
        // A function and not an id, so that each ticket is made and prepared only when its case
        // runs.
        std::function<int32_t()> passagem;
        double dinheiro;
        std::string erro;  // its beginning
        bool registrada = true;  // the request exists
    };
    const std::vector<Caso> casos = {
        {"a ticket refunded already",
         [&] {
             const int32_t p = paga(20);
             // Refunds the ticket at the counter first, so that the item would be its second
             // refund.
             Confirmar(*Verificar(p), Cabecalho());
             return p;
         },
         10, duplicada},
        {"8000,00 of a ticket of 20,00", [&] { return paga(20); }, 8000, kMsgPagamentosInsuficientes},
        {"more than its payments still hold", [&] { return paga(5); }, 10, kMsgPagamentosInsuficientes},
        {"a cancelled ticket",
         [&] {
             const int32_t p = paga(20);
             Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + std::to_string(p));
             return p;
         },
         10, limitedevolucao::kMsgCancelada},
        {"a request that does not exist", [&] { return paga(20); }, 10, "Devolução não encontrada.", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The fixed id belongs to no request. The ticket and the amount of that case are in order,
        // so the refusal can only be about the request.
        const int32_t d = c.registrada ? Registrada({}, false) : 2000000000;
        const int32_t p = c.passagem();
        const std::string erro = ErroDe(Pdv, "ExecuteItens", {Itens(d, {{p, c.dinheiro}})});
        EXPECT_EQ(erro.rfind(c.erro, 0), 0u) << erro;
        // Counts by ticket and request, since in the first case the ticket does have an item, in
        // the refund that was confirmed before.
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(p) +
                         " AND DevolucaoPassagem_Id = " + std::to_string(d)),
                  "0;");
    }
    // Within what was paid the item is saved.
    const int32_t d = Registrada({}, false), p = paga(20);
    EXPECT_TRUE(Pdv.Call("TSMDevolucao", "ExecuteItens", {Itens(d, {{p, 20}})}).Result.as_bool());

    // The confirmation of a recorded request pays out the tickets' values: not for a
    // cancelled ticket, nor beyond what the ticket's payments hold.
    for (const auto& [nome, sit, pago, esperado] :
         std::vector<std::tuple<const char*, const char*, double, std::string>>{
             {"cancelled", "C", 20, limitedevolucao::kMsgCancelada},
             {"paid less than its value", "N", 5, kMsgPagamentosInsuficientes}}) {
        SCOPED_TRACE(nome);
        // In the second case 5,00 was paid for a ticket of 20,00. The recorded request has no
        // amount of its own; the confirmation takes the ticket's value and finds that the payments
        // do not hold it.
        const int32_t t = paga(pago);
        Executar("UPDATE DaROD.MSGPA50 SET SitBilh = '" + std::string(sit) + "' WHERE Id = " + std::to_string(t));
        const int32_t r = Registrada({t}, false);
        EXPECT_EQ(ErroDe(Pdv, "ConfirmarDevolucaoPassagem", Args(r)), "Erro ao confirmar devolução de passagem: " + esperado);
        // After the refusal the request must have neither the flag nor a number. A number taken
        // and then lost would show here.
        EXPECT_EQ(Linhas("SELECT IF(Confirmada, 1, 0), IFNULL(Numero, '-') FROM VRK.DevolucaoPassagem WHERE Id = " +
                         std::to_string(r)),
                  "0|-;");
        EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(t)), std::string(sit) + ";");
    }

    // A header the client sends confirmed and numbered is saved as a request.
    json::value cabecalho = Pdv.Call("TSMDevolucao", "CarregarDevolucao", {d}).Result;
    json::object& f = cabecalho.at("fields").as_object();
    // The loaded header is turned into a new one that claims to be confirmed and numbered. Only
    // the confirmation may set these two, so the saved row must show neither.
    f["Id"] = 0;
    f["Confirmada"] = 1;
    f["Numero"] = "987654";
    const int64_t nova = Pdv.Call("TSMDevolucao", "Execute", {cabecalho}).Out.at(0).at("fields").at("Id").as_int64();
    EXPECT_EQ(Linhas("SELECT IF(Confirmada, 1, 0), IFNULL(Numero, '-') FROM VRK.DevolucaoPassagem WHERE Id = " +
                     std::to_string(nova)),
              "0|-;");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// The item of a ticket added to a request: total, fine and money available; the same
// ticket twice, another company as sent, a ticket without values and another payment form
// are refused; two card tickets of one settlement go together.
TEST_F(DevolucaoRegistrosTest, ItemOfATicketAddedToARequest) {
    // Makes the arguments for one ticket. A request id of 0 stands for a request not saved yet.
    // The company is passed separately, so that a case can send it in another form than the ticket
    // has it.
    auto item = [&](int32_t d, int32_t passagem, const std::string& empresa = "00001") {
        const std::string chave = Linhas("SELECT TRIM(Modelo), TRIM(Serie), Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                                         std::to_string(passagem));
        std::vector<std::string> k;
        std::string x;
        for (char ch : chave) {
            if (ch == '|' || ch == ';') { k.push_back(x); x.clear(); } else x += ch;
        }
        // The call wants the series before the model, while the key was read with the model first.
        // That is why k[1] stands before k[0].
        return json::array{d, empresa, k[1], k[0], k[2], true, false, Sessao()};
    };
    // 100,00 fare, 10,00 intermediation, 0,40 service fee, paid 110,40 cash.
    const int32_t p = Passagem(100);
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"IntermediacaoValor", D(10)},
                                                {"TaxaServicoValor", D(0.40)}});
    Pagamento(Venda({p}), "Dinheiro", 110.40);
    const json::object f = Pdv.Call("TSMDevolucao", "DevolucaoPassagemItem", item(0, p)).Result.at("fields").as_object();
    EXPECT_EQ(f.at("MSGPA50_Id").as_int64(), p);
    // Total and cash both show the full 110,40. The fine of 5,52 is given beside them and is not
    // taken off at this stage.
    EXPECT_DOUBLE_EQ(f.at("Total").to_number<double>(), 110.40);
    EXPECT_DOUBLE_EQ(f.at("Multa").to_number<double>(), 5.52);
    EXPECT_DOUBLE_EQ(f.at("ValorDinheiro").to_number<double>(), 110.40);

    // The ticket is already an item of this saved request, so adding it again is a duplicate. The
    // other refusals use the same request.
    const int32_t d = Registrada({p}, false);
    // Has no fare, fee or other value and was sold without a payment, so there is nothing it could
    // be refunded for.
    const int32_t gratis = Passagem(0);
    Venda({gratis});
    struct Caso {
        const char* nome;
        int32_t passagem;
        std::string empresa;
        std::string erro;
    };
    // In the second case the company is sent as "1" instead of "00001". It is compared as text and
    // so counts as another company.
    for (const Caso& c : std::vector<Caso>{
             {"duplicada", p, "00001", "Passagem duplicada!\rEssa passagem já existe neste registro."},
             {"empresa como enviada", p, "1", "Só é possível incluir bilhetes da mesma empresa"},
             {"sem valores", gratis, "00001", "Operação não permitida para passagem sem valores."}}) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ErroDe(Pdv, "DevolucaoPassagemItem", item(d, c.passagem, c.empresa)), c.erro);
    }

    // Two card-paid tickets of one settlement: the second fits the first's request; a cash
    // ticket of another settlement does not.
    const int32_t a = Passagem(30), b = Passagem(30), e = Passagem(30);
    const int32_t vendaCartao = Venda({a, b});
    Pagamento(Venda({e}), "Dinheiro", 30);
    // The settlement of 60,00 covers both tickets of the sale. Each ticket alone is worth 30,00.
    dados->Inserir("VRK.AcertoTEF", {{"Venda_Id", V(vendaCartao)}, {"TipoCartao", V(1)}, {"Valor", D(60)},
                                     {"CodigoAutorizacao", V("AUT" + agenciaCodigo)}});
    // Two receipts belong to the same sale. The amount expected below is still 60,00, so the
    // receipts must not multiply the settlement.
    dados->Inserir("VRK.VendaRecebimento", {{"Venda_Id", V(vendaCartao)}, {"CodigoRecebimento", V("R1")}});
    dados->Inserir("VRK.VendaRecebimento", {{"Venda_Id", V(vendaCartao)}, {"CodigoRecebimento", V("R2")}});
    const json::value primeiro = Pdv.Call("TSMDevolucao", "DevolucaoPassagemItem", item(0, a)).Result;
    EXPECT_EQ(primeiro.at("fields").at("Credito").as_int64(), 1);
    // The credit offered is the whole settlement, not the ticket's own 30,00.
    EXPECT_DOUBLE_EQ(primeiro.at("fields").at("ValorCredito").to_number<double>(), 60);
    // A saved request with the first ticket as a credit item. What it holds decides which tickets
    // may still join it.
    const int32_t dc = Registrada({a}, false, true);
    const json::value segundo = Pdv.Call("TSMDevolucao", "DevolucaoPassagemItem", item(dc, b)).Result;
    EXPECT_EQ(segundo.at("fields").at("Credito").as_int64(), 1);
    // This ticket was paid in cash in another sale. Payment form and settlement both differ from
    // those of the item already there.
    EXPECT_EQ(ErroDe(Pdv, "DevolucaoPassagemItem", item(dc, e)),
              "Só é possível incluir bilhetes com a mesma\rforma de pagamento e acerto.");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// Paying an SCD document gives back the cashback its refund's wallet payment spent, once.
TEST_F(DevolucaoSCDTest, PaymentGivesTheCashbackBack) {
    const int32_t carteira = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(cliente)}});
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                     "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira));
    const int32_t p = Passagem(35);
    // The wallet paid 5,00 of the 35,00 ticket. The other 30,00 appear only as the amount of the
    // SCD item below.
    const int32_t pagamento = Pagamento(Venda({p}), "Carteira digital", 5);
    const int32_t consumido = dados->Inserir(
        "VRK.CarteiraDigitalItem", {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Cashback")}, {"Valor", D(5)},
                                    {"Referencia_Id", V(p)}, {"Utilizado", V("Pagamento")}, {"DataValidade", V("2099-12-31")}});
    dados->Inserir("VRK.CarteiraDigitalItemCashback", {{"CarteiraDigitalItem_Id", V(consumido)}, {"Cashback_Id", V(1)},
                                                       {"Passagem_Id", V(p)}, {"Ativo", V(1)}});
    dados->Inserir("VRK.CarteiraDigitalItemVendaPagamento",
                   {{"CarteiraDigitalItem_Id", V(consumido)}, {"VendaPagamento_Id", V(pagamento)}});
    // The refund is written as already confirmed, with the 5,00 of cashback in its header. The
    // payment of the document is thus the only step of the service under test.
    const int32_t d = dados->Inserir("VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)},
                                                              {"Confirmada", V(1)}, {"Situacao", V("SCD")},
                                                              {"ValorCashback", D(5)}});
    // The cash amount and the cashback are kept apart on the item: 30,00 to be paid out and 5,00
    // to go back to the wallet.
    const int32_t item = dados->Inserir("VRK.DevolucaoPassagemItem",
                                        {{"DevolucaoPassagem_Id", V(d)}, {"MSGPA50_Id", V(p)}, {"ValorDinheiro", D(30)},
                                         {"ValorCashback", D(5)}, {"Identificador", V("SCD-" + agenciaCodigo)}});
    Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemBaixaSCD WHERE DevolucaoPassagemItem_Id = " + std::to_string(item));
    // This share leads from the refund to the wallet payment and from there to the credit that was
    // spent. Without it no cashback would be found.
    dados->Inserir("VRK.VendaPagamentoReembolso",
                   {{"VendaPagamento_Id", V(pagamento)}, {"Valor", D(5)}, {"DevolucaoPassagem_Id", V(d)}});
    // The confirmed refund left its ticket refunded.
    Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(p));
    // The document is paid for 30,00, the cash part alone. The cashback is returned by the same
    // call without being asked for.
    EXPECT_EQ(Baixar(Pdv, item, p, 30), std::make_pair(true, std::string("SCD baixado com sucesso.")));
    EXPECT_EQ(Baixar(Pdv, item, p, 30), std::make_pair(false, std::string("Este documento SCD já foi baixado.")));
    // One new item of 5,00 after the consumed one, free to use. The refused second payment has not
    // added another.
    EXPECT_EQ(Linhas("SELECT Valor, Utilizado, Observacao FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " +
                     std::to_string(carteira) + " AND Id > " + std::to_string(consumido) + " ORDER BY Id"),
              "5|Não|Cashback restituído;");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// Upkeep of a saved request: one item removed even when the ticket is there twice, the
// cash date set and emptied, the header listing of one request.
TEST_F(DevolucaoRegistrosTest, Upkeep) {
    // The same ticket is put into the request twice on purpose. Registrada writes the items
    // directly, so no check stops the duplicate.
    const int32_t p = Passagem(10);
    const int32_t d = Registrada({p, p}, false);
    // Called with the request and the ticket, which fits both items. Only one may go, so one is
    // left.
    EXPECT_TRUE(Pdv.Call("TSMDevolucao", "ExcluirItemDevolucao", {d, p}).Result.as_bool());
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + std::to_string(d)),
              "1;");
    EXPECT_TRUE(Pdv.Call("TSMDevolucao", "AlterarDataCaixa", {d, "2026-12-10T00:00:00"}).Result.as_bool());
    EXPECT_EQ(Linhas("SELECT DataCaixa FROM VRK.DevolucaoPassagem WHERE Id = " + std::to_string(d)), "10/12/2026;");
    // 1899-12-30 is day zero of the date type used by the terminals and stands for "no date". It
    // is stored as null and not as a day in 1899.
    Pdv.Call("TSMDevolucao", "AlterarDataCaixa", {d, "1899-12-30T00:00:00"});
    EXPECT_EQ(Linhas("SELECT DataCaixa FROM VRK.DevolucaoPassagem WHERE Id = " + std::to_string(d)), "<null>;");
    auto lista = Pacote(Pdv.Call("TSMDevolucao", "CarregarDevolucaoPassagemPorId", {d}).Result);
    ASSERT_EQ(lista->RowCount(), 1u);
    EXPECT_EQ(lista->Value(0, "DevolucaoPassagem_Tipo").AsString(), "54001 - Desistência do passageiro");
}

// The answers about one request: confirmed only with its number, its protocol, and the
// child's travel insurance of a ticket only when the ticket is the principal of such a link.
TEST_F(DevolucaoRegistrosTest, AnswersAboutOneRequest) {
    // Three requests in different states and an id that does not exist. The two halves of
    // "confirmed", the flag and the number, are tested apart.
    const int32_t aberta = Registrada({Passagem(10)}, false);
    const int32_t confirmadaSemNumero = Registrada({Passagem(10)}, false);
    const int32_t confirmada = Registrada({Passagem(10)}, false);
    // Has the flag without a number. The service does not take this as confirmed.
    Executar("UPDATE VRK.DevolucaoPassagem SET Confirmada = 1 WHERE Id = " + std::to_string(confirmadaSemNumero));
    // A number no other request has: one of this process's own ticket numbers.
    Executar("UPDATE VRK.DevolucaoPassagem SET Confirmada = 1, Numero = " + NovoBilhete() + ", Protocolo = 'PRT-" +
             agenciaCodigo +
             "' WHERE Id = " + std::to_string(confirmada));
    struct Caso {
        int32_t id;
        bool confirmada;
        std::string protocolo;
    } casos[] = {
        {aberta, false, ""},
        {confirmadaSemNumero, false, ""},
        {confirmada, true, "PRT-" + agenciaCodigo},
        {999999999, false, ""},
    };
    // An unknown id is answered like an open request, with false and an empty protocol, and not
    // with an error.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Pdv.Call("TSMDevolucao", "DevolucaoConfirmada", {c.id}).Result.as_bool(), c.confirmada);
        EXPECT_EQ(Pdv.Call("TSMDevolucao", "ProtocoloDevolucao", {c.id}).Result.as_string(), c.protocolo);
    }

    // The child's ticket is linked to two main tickets, with type 11 to one and type 2 to the
    // other. Only the first of these links may be reported.
    const int32_t adulto = Passagem(50), crianca = Passagem(0, 0, "08"), outroVinculo = Passagem(50);
    dados->Inserir("VRK.PassagemVinculo",
                   {{"Passagem_Id_Principal", V(adulto)}, {"Passagem_Id_Vinculada", V(crianca)}, {"Tipo", V(11)}});
    dados->Inserir("VRK.PassagemVinculo",
                   {{"Passagem_Id_Principal", V(outroVinculo)}, {"Passagem_Id_Vinculada", V(crianca)}, {"Tipo", V(2)}});
    struct Seguro {
        int32_t passagem;
        size_t linhas;
    } seguros[] = {{adulto, 1}, {crianca, 0}, {outroVinculo, 0}, {999999999, 0}};
    for (const Seguro& c : seguros) {
        SCOPED_TRACE(c.passagem);
        auto r = Pacote(Pdv.Call("TSMDevolucao", "CarregarSeguroViagemCrianca", {c.passagem}).Result);
        // The number of rows is made sure of first, because row 0 is read next when one is
        // expected.
        ASSERT_EQ(r->RowCount(), c.linhas);
        if (c.linhas) {
            // The row describes the ticket asked about, not the linked one.
            EXPECT_EQ(r->Value(0, "Id").AsInteger(), c.passagem);
            EXPECT_EQ(r->Value(0, "Bilhete").AsString(),
                      Linhas("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(c.passagem)).substr(0, 10));
        }
    }
}

// The issuing agency of a request changes only from the caller's agency to the caller's
// agency: never another agency's request, never towards another agency; a refused change
// leaves the row as it was.
TEST_F(DevolucaoRegistrosTest, IssuingAgencyStaysWithTheCaller) {
    const std::string codigo = dados->Codigo("O");
    const int32_t outra = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(codigo)}, {"Nome", V("Outra agência")},
                                                              {"Localidade_Id", V(2201)}});
    // The owner of the request is chosen freely and written directly, so a request of another
    // agency can be set up without a session there.
    auto pedido = [&](int32_t dona) {
        return dados->Inserir("VRK.DevolucaoPassagem",
                              {{"Seccionamento_Id_AgenciaEmitente", V(dona)}, {"Usuario_Id", V(3002)},
                               {"DevolucaoPassagemTipo_Id", V(54001)}, {"Confirmada", V(0)}, {"Situacao", V("Devolução")},
                               {"Obs", V("agência " + agenciaCodigo)}});
    };
    const std::string recusa = "Operação recusada: a sessão pertence a outro seccionamento.";
    struct Caso {
        const char* nome;
        int32_t dona;     // the request's issuing agency
        int32_t destino;  // the agency asked for
        std::string erro;
        // States the owner expected after the call. In the refused cases it is the one from
        // before, also where caller and target would agree.
        int32_t fica;     // the issuing agency afterwards
    } casos[] = {
        {"own to own", agencia, agencia, "", agencia},
        {"own to another", agencia, outra, recusa, agencia},
        {"another's to own", outra, agencia, recusa, outra},
        {"another's to another", outra, outra, recusa, outra},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t d = pedido(c.dona);
        // The four cases combine own and other on both sides. Only a change that stays within the
        // caller's agency passes, even though it changes nothing.
        EXPECT_EQ(ErroDe(Pdv, "AlterarAgenciaEmitente", {d, c.destino}), c.erro);
        EXPECT_EQ(Linhas("SELECT Seccionamento_Id_AgenciaEmitente FROM VRK.DevolucaoPassagem WHERE Id = " +
                         std::to_string(d)),
                  std::to_string(c.fica) + ";");
    }
    // A request that does not exist is answered with false. There is no owner to compare, so it is
    // not the refusal of the cases above.
    EXPECT_FALSE(Pdv.Call("TSMDevolucao", "AlterarAgenciaEmitente", {999999999, agencia}).Result.as_bool());
}

// A request's cash date and issuing agency decide whose books its money falls in: a plain
// operator changes neither, even on a request of the own agency; the administrator still
// does; a request recording no agency has no owner to judge and is refused to anyone on a
// terminal. A refused change leaves the row as it was.
TEST_F(DevolucaoRegistrosTest, CashDateAndAgencyAreBackOfficeCorrections) {
    auto pedido = [&](const platform::Variant& dona) {
        return dados->Inserir("VRK.DevolucaoPassagem",
                              {{"Seccionamento_Id_AgenciaEmitente", dona}, {"Usuario_Id", V(3002)},
                               {"DevolucaoPassagemTipo_Id", V(54001)}, {"Confirmada", V(0)}, {"Situacao", V("Devolução")},
                               {"DataCaixa", V("2026-12-01")}, {"Obs", V("agência " + agenciaCodigo)}});
    };
    // One request of the caller's agency and one without any. The second must not be taken for the
    // caller's own.
    const int32_t propria = pedido(V(agencia)), semAgencia = pedido(platform::Variant::Null());
    auto estado = [&](int32_t d) {
        return Linhas("SELECT IFNULL(Seccionamento_Id_AgenciaEmitente, 0), DataCaixa FROM VRK.DevolucaoPassagem "
                      "WHERE Id = " + std::to_string(d));
    };
    const std::string comoEra = std::to_string(agencia) + "|01/12/2026;";
    // A second client is bound to a new user with the same agency. It differs from the
    // administrator only in the user, so the refusal cannot come from the agency.
    velumar::test::RpcClient operador;
    Conectar(operador);
    platform::rpc::Principal p = Operador;
    p.Usuario_Id = Usuario(0);
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, operador, p));
    struct Caso {
        const char* nome;
        velumar::test::RpcClient* cliente;
        const char* metodo;
        json::array args;
        std::string erro;
    };
    // The operator's two cases concern a request of the own agency. The administrator's two
    // concern the request without agency and are refused for another reason, with another message.
    const std::vector<Caso> casos = {
        {"operator moves the cash date", &operador, "AlterarDataCaixa", {propria, "2026-01-05T00:00:00"},
         kMsgSomenteAdministrador},
        {"operator re-files the agency", &operador, "AlterarAgenciaEmitente", {propria, agencia},
         kMsgSomenteAdministrador},
        {"administrator, request without agency", &Pdv, "AlterarDataCaixa", {semAgencia, "2026-01-05T00:00:00"},
         kMsgDevolucaoSemAgencia},
        {"administrator files a request without agency", &Pdv, "AlterarAgenciaEmitente", {semAgencia, agencia},
         kMsgDevolucaoSemAgencia},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ErroDe(*c.cliente, c.metodo, c.args), c.erro);
    }
    // Both requests are read after all four refusals, with the owner and the cash date in one
    // text.
    EXPECT_EQ(estado(propria), comoEra);
    EXPECT_EQ(estado(semAgencia), "0|01/12/2026;");
    // The same request and the same kind of change that the operator was refused. The
    // administrator may make it, and only the date changes.
    EXPECT_EQ(ErroDe(Pdv, "AlterarDataCaixa", {propria, "2026-12-10T00:00:00"}), "");
    EXPECT_EQ(estado(propria), std::to_string(agencia) + "|10/12/2026;");
    operador.Close();
}

// The demo request waiting for confirmation loads whole: two tickets and the balance owed.
TEST_F(DevolucaoRegistrosTest, DemoRequestWithABalance) {
    const json::value j = Pdv.Call("TSMDevolucao", "CarregarDevolucao", {54045}).Result;
    const json::object& f = j.at("fields").as_object();
    EXPECT_EQ(f.at("TemSaldo").as_int64(), 1);
    EXPECT_EQ(f.at("TemEstorno").as_int64(), 0);
    const json::array& itens = f.at("DevolucaoPassagemItem").at("fields").at("FItems").as_array();
    ASSERT_EQ(itens.size(), 2u);
    // The items come newest first, so the higher ticket id is at index 0, as with the requests
    // made by the tests.
    EXPECT_EQ(itens[0].at("fields").at("MSGPA50_Id").as_int64(), 54046);
    EXPECT_EQ(itens[1].at("fields").at("MSGPA50_Id").as_int64(), 54045);
    EXPECT_DOUBLE_EQ(f.at("DevolucaoPassagemSaldo").at("fields").at("Valor").to_number<double>(), 12.0);
    EXPECT_FALSE(Pdv.Call("TSMDevolucao", "DevolucaoConfirmada", {54045}).Result.as_bool());
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// The refund writers' states: a confirmed refund's items stay as its confirmation checked
// them, an SCD document pays only a ticket its standing refund refunded, a reversal takes
// back only a confirmed refund whose money it can take back and whose seats are still free,
// and a balance is paid only by the request's own agency.
class DevolucaoEstornoTest : public DevolucaoSCDTest {
protected:
    // A request of `dona` (the test's agency unless told), confirmed or not, with the tickets.
    int32_t Pedido(const std::vector<int32_t>& passagens, bool confirmada, int32_t dona = 0) {
        // The items are written without amounts. A dona of 0 stands for the test's agency, so a
        // request without any agency cannot be made with this helper.
        const int32_t d = dados->Inserir("VRK.DevolucaoPassagem",
                                         {{"Seccionamento_Id_AgenciaEmitente", V(dona ? dona : agencia)},
                                          {"Usuario_Id", V(3002)}, {"DevolucaoPassagemTipo_Id", V(54001)},
                                          {"Confirmada", V(confirmada ? 1 : 0)}, {"DevolverTaxaEmb", V(0)},
                                          {"Situacao", V("Devolução")}});
        for (int32_t p : passagens)
            dados->Inserir("VRK.DevolucaoPassagemItem", {{"DevolucaoPassagem_Id", V(d)}, {"MSGPA50_Id", V(p)}});
        return d;
    }
    // A ticket of 36,00 paid in cash, on seat 7 of a departure of the test's own line.
    int32_t NaPoltrona() {
        const int32_t p = Passagem(33, 3);
        // The line is named after the test's agency code, so no other ticket travels on it. A
        // conflict over seat 7 can only come from a second call of this same function.
        Executar("UPDATE DaROD.MSGPA50 SET CodLin = '" + agenciaCodigo + "', Sentido = '1', Saida = '2027-03-15', "
                 "HorInic = '08:00:00', Poltrona = '07' WHERE Id = " + std::to_string(p));
        Pagamento(Venda({p}), "Dinheiro", 36);
        return p;
    }
    std::string Estornar(int32_t d) { return ErroDe(Pdv, "EstornarDevolucao", {d, 1, "desistiu", Sessao()}); }
    // What a reversal writes about request d and its tickets: its reversal rows, its cash
    // items and its tickets' situations.
    static std::string SqlEstorno(int32_t d) {
        // Gives three values in one row: reversal rows, cash items and the situations of the
        // refund's tickets. Comparing the text before and after a refused reversal covers
        // everything a reversal would write.
        const std::string id = std::to_string(d);
        return "SELECT (SELECT COUNT(*) FROM VRK.DevolucaoPassagemCancel WHERE DevolucaoPassagem_Id = " + id +
               "), (SELECT COUNT(*) FROM VRK.MovimentoFinanceiroItem WHERE DocumentoFinanceiro_Id = 3 AND "
               "DocumentoFinanceiro_Documento_Id = " + id + "), (SELECT GROUP_CONCAT(P.SitBilh ORDER BY P.Id) "
               "FROM VRK.DevolucaoPassagemItem AS I JOIN DaROD.MSGPA50 AS P ON P.Id = I.MSGPA50_Id WHERE "
               "I.DevolucaoPassagem_Id = " + id + ")";
    }
    static std::string SqlItens(int32_t d) {
        return "SELECT MSGPA50_Id, IFNULL(ValorDinheiro, 0) FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " +
               std::to_string(d) + " ORDER BY Id";
    }
    // The request of an SCD document.
    int32_t DevolucaoDoItem(int32_t item) {
        return std::stoi(Linhas("SELECT DevolucaoPassagem_Id FROM VRK.DevolucaoPassagemItem WHERE Id = " +
                                std::to_string(item)));
    }
    // The items packet of request d: one new row of ticket p with agency amount `valor`.
    json::value Linha(int32_t d, int32_t p, double valor) {
        // The packet for one new item. The amounts follow the order of the columns, and only the
        // fourth amount, ValorDinheiro, is filled from the argument.
        std::vector<platform::PacketField> campos;
        for (const char* n : {"Id", "DevolucaoPassagem_Id", "MSGPA50_Id"}) {
            platform::PacketField f;
            f.Name = n;
            f.Type = platform::FieldType::Integer;
            campos.push_back(f);
        }
        for (const char* n : {"Comissao", "Credito", "DiferencaTrecho", "ValorDinheiro", "ValorCredito"}) {
            platform::PacketField f;
            f.Name = n;
            f.Type = platform::FieldType::Currency;
            campos.push_back(f);
        }
        platform::PacketField fora;
        fora.Name = "eForaDoPrazo";
        fora.Type = platform::FieldType::Boolean;
        campos.push_back(fora);
        platform::DataPacket pacote(campos);
        const platform::Currency zero;
        pacote.AppendRow({platform::Variant(int64_t(0)), platform::Variant(int64_t(d)), platform::Variant(int64_t(p)),
                          platform::Variant(zero), platform::Variant(zero), platform::Variant(zero),
                          platform::Variant(platform::Currency::FromDouble(valor)), platform::Variant(zero),
                          platform::Variant(false)});
        return ComoJson(pacote);
    }
};

TEST_F(DevolucaoEstornoTest, WritersRefuseWhatTheRefundsStateForbids) {
    // Each case prepares its data and hands back two things: the call to make and a query. The
    // loop reads the query, makes the call, compares the answer and reads the query again, so
    // every refusal is also checked for leaving no trace.
    struct Caso {
        const char* nome;
        std::string esperado;  // the error, or the answer in pMsg
        // Builds the case: the call (its error or message) and the SQL whose answer it leaves as it was.
        std::function<std::pair<std::function<std::string()>, std::string>()> montar;
    };
    using Chamada = std::function<std::string()>;
    // A confirmed SCD refund of a 40,00 ticket: the ticket, its document and the refund.
    struct Scd {
        int32_t passagem = 0, item = 0, devolucao = 0;
    };
    // Uses the real confirmation through Documento, so the ticket is refunded and the document can
    // be paid until a case changes that.
    auto scd = [&] {
        Scd r;
        std::string identificador;
        Documento(r.passagem, r.item, identificador);
        r.devolucao = DevolucaoDoItem(r.item);
        return r;
    };
    auto pagaEmDinheiro = [&](double valor) {
        const int32_t p = Passagem(valor);
        Pagamento(Venda({p}), "Dinheiro", valor);
        return p;
    };
    const std::string fechados = "Devolução já confirmada: seus itens não podem ser alterados.";
    const std::vector<Caso> casos = {
        {"a valid ticket added to a confirmed SCD refund", fechados,
         [&] {
             const Scd s = scd();
             const int32_t nova = pagaEmDinheiro(36);
             // The call runs after this function has returned, so it has to hold its ids by value.
             // Captured by reference, they would be gone by then.
             return std::make_pair(Chamada([=, this] { return ErroDe(Pdv, "ExecuteItens", {Linha(s.devolucao, nova, 36)}); }),
                                   SqlItens(s.devolucao));
         }},
        {"an item removed from a confirmed refund", fechados,
         [&] {
             const int32_t p = Passagem(20);
             // The request is written as confirmed although its ticket is still valid. The refusal
             // follows from the flag alone.
             const int32_t d = Pedido({p}, true);
             return std::make_pair(Chamada([=, this] { return ErroDe(Pdv, "ExcluirItemDevolucao", {d, p}); }), SqlItens(d));
         }},
        {"the payment of a valid ticket slipped into a confirmed SCD refund",
         "A passagem do documento SCD não foi devolvida por esta devolução: o documento não pode ser baixado.",
         [&] {
             const Scd s = scd();
             const int32_t nova = Passagem(36);
             // The item is put straight into the table, past the service. Its ticket was not
             // refunded by this refund, and that is what the payment must notice.
             const int32_t intrusa = dados->Inserir(
                 "VRK.DevolucaoPassagemItem", {{"DevolucaoPassagem_Id", V(s.devolucao)}, {"MSGPA50_Id", V(nova)},
                                               {"ValorDinheiro", D(36)}, {"Identificador", V("SCDX-" + agenciaCodigo)}});
             Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemBaixaSCD WHERE DevolucaoPassagemItem_Id = " +
                              std::to_string(intrusa));
             return std::make_pair(Chamada([=, this] { return Baixar(Pdv, intrusa, nova, 36).second; }),
                                   "SELECT (SELECT COUNT(*) FROM VRK.DevolucaoPassagemBaixaSCD WHERE "
                                   "DevolucaoPassagemItem_Id = " + std::to_string(intrusa) + "), SitBilh FROM "
                                   "DaROD.MSGPA50 WHERE Id = " + std::to_string(nova));
         }},
        {"the payment of a reversed refund's document", "Devolução estornada: o documento SCD não pode ser baixado.",
         [&] {
             const Scd s = scd();
             // The reversal is part of the preparation and has to succeed. Only then is the
             // payment of the document tried.
             EXPECT_EQ(Estornar(s.devolucao), "");
             return std::make_pair(Chamada([=, this] { return Baixar(Pdv, s.item, s.passagem, 40).second; }),
                                   "SELECT COUNT(*) FROM VRK.DevolucaoPassagemBaixaSCD WHERE DevolucaoPassagemItem_Id = " +
                                       std::to_string(s.item));
         }},
        {"the reversal of a refund whose SCD document was paid",
         "Devolução com documento SCD já pago não pode ser estornada.",
         [&] {
             const Scd s = scd();
             // Pays the document first. The money has then left the agency, so the refund can no
             // longer be reversed.
             EXPECT_TRUE(Baixar(Pdv, s.item, s.passagem, 40).first);
             return std::make_pair(Chamada([=, this] { return Estornar(s.devolucao); }), SqlEstorno(s.devolucao));
         }},
        {"the reversal of a request never confirmed, its ticket refunded by another",
         "Devolução não confirmada não pode ser estornada.",
         [&] {
             const int32_t p = Passagem(20);
             Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(p));
             // Another confirmed request stands for the same ticket and explains why it is
             // refunded. Reversing the open one would free a ticket that the other has refunded.
             Pedido({p}, true);
             const int32_t d = Pedido({p}, false);
             return std::make_pair(Chamada([=, this] { return Estornar(d); }), SqlEstorno(d));
         }},
        {"the reversal of a refund whose seat was sold again", "Poltrona 7 já vendida ou reservada neste trecho.",
         [&] {
             const int32_t d = Confirmar(*Verificar(NaPoltrona()), Cabecalho());
             // A second ticket is sold on the same seat after the first was refunded. Restoring
             // the first would put two passengers on seat 7.
             NaPoltrona();
             return std::make_pair(Chamada([=, this] { return Estornar(d); }), SqlEstorno(d));
         }},
        {"the reversal of a refund sent to the credit card",
         "Devolução restituída em cartão de crédito, cashback ou carteira digital não pode ser estornada.",
         [&] {
             const int32_t p = Passagem(36);
             Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(p));
             const int32_t cartao = Pagamento(Venda({p}), "Cartão de crédito", 36);
             const int32_t d = Pedido({p}, true);
             // This share says where the money went. With a card payment behind it the refund
             // cannot be taken back at the counter.
             dados->Inserir("VRK.VendaPagamentoReembolso",
                            {{"VendaPagamento_Id", V(cartao)}, {"Valor", D(36)}, {"DevolucaoPassagem_Id", V(d)}});
             return std::make_pair(Chamada([=, this] { return Estornar(d); }), SqlEstorno(d));
         }},
        {"the reversal of a refund credited to the wallet",
         "Devolução restituída em cartão de crédito, cashback ou carteira digital não pode ser estornada.",
         [&] {
             const int32_t p = Passagem(36);
             Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(p));
             const int32_t d = Pedido({p}, true);
             const int32_t carteira = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(cliente)}});
             // The credit refers to the refund by id and has not been used yet. That is still
             // enough for the reversal to be refused.
             dados->Inserir("VRK.CarteiraDigitalItem",
                            {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Devolução")}, {"Valor", D(36)},
                             {"Referencia_Id", V(d)}, {"Utilizado", V("Não")}, {"DataValidade", V("2099-12-31")}});
             return std::make_pair(Chamada([=, this] { return Estornar(d); }), SqlEstorno(d));
         }},
        {"another agency's balance paid out", "Operação recusada: a sessão pertence a outro seccionamento.",
         [&] {
             const int32_t outra = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(dados->Codigo("S"))},
                                                                        {"Nome", V("Agência do saldo")},
                                                                        {"Localidade_Id", V(2201)}});
             // The request belongs to another agency, while the caller's session belongs to the
             // test's own. The query watches the date and the paying agency of the balance.
             const int32_t d = Pedido({}, true, outra);
             dados->Inserir("VRK.DevolucaoPassagemSaldo", {{"DevolucaoPassagem_Id", V(d)}, {"Valor", D(20)}});
             return std::make_pair(Chamada([=, this] { return ErroDe(Pdv, "DevolverSaldoCliente", {d, Sessao()}); }),
                                   "SELECT IFNULL(DataDevolucao, '-'), IFNULL(Seccionamento_Id_Devolveu, '-') FROM "
                                   "VRK.DevolucaoPassagemSaldo WHERE DevolucaoPassagem_Id = " + std::to_string(d));
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto [chamar, sql] = c.montar();
        // Read after the case has been built and before the call, so that what the preparation
        // wrote is not taken for an effect of the call.
        const std::string antes = Linhas(sql);
        EXPECT_EQ(chamar(), c.esperado);
        EXPECT_EQ(Linhas(sql), antes);
    }
}

// A refund reversed and the ticket refunded again, with the agency's cash sessions on: the
// reversal brings the first refund's money back into the agent's open cash (its payments
// hold it again), so the cash shows the 36,00 paid going back once; a third refund is
// refused, and a reversal with the cash closed is refused whole.
TEST_F(DevolucaoEstornoTest, ReversalTakesTheMoneyBackIntoTheCash) {
    // Held for the whole test. It is destroyed when the test body ends, before TearDown removes
    // the agency.
    FechamentoDeTurnoNaAgencia turno(*db, agencia);
    const int32_t aberto = dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agencia)},
                                                                      {"Usuario_Id", V(3002)}});
    Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " + std::to_string(aberto));
    const int32_t p = NaPoltrona();
    const std::string passagem = std::to_string(p);
    // The cash's refund items of the ticket's refunds, and the money its payments gave back
    // through refunds that stand.
    auto caixa = [&] {
        // Adds up what came in and what went out of this session for all refunds of the ticket.
        // The result reads "in|out", and the difference is what the customer has received.
        return Linhas("SELECT CAST(IFNULL(SUM(ValorEntrada), 0) AS CHAR), CAST(IFNULL(SUM(ValorSaida), 0) AS CHAR) FROM "
                      "VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " + std::to_string(aberto) +
                      " AND DocumentoFinanceiro_Id = 3 AND DocumentoFinanceiro_Documento_Id IN (SELECT "
                      "DevolucaoPassagem_Id FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + passagem + ")");
    };
    // Shares of a reversed refund remain in the table, so they are left out by looking for a
    // reversal row. This is the amount the ticket's payments no longer hold.
    auto devolvido = [&] {
        return Linhas("SELECT CAST(IFNULL(SUM(R.Valor), 0) AS CHAR) FROM VRK.VendaPagamentoReembolso AS R JOIN "
                      "VRK.VendaPagamento AS VP ON VP.Id = R.VendaPagamento_Id JOIN VRK.VendaItemBPe AS I ON "
                      "I.Venda_Id = VP.Venda_Id AND I.MSGPA50_Id = " + passagem + " WHERE NOT EXISTS(SELECT 1 FROM "
                      "VRK.DevolucaoPassagemCancel AS X WHERE X.DevolucaoPassagem_Id = R.DevolucaoPassagem_Id)");
    };

    const int32_t primeira = Confirmar(*Verificar(p), Cabecalho());
    EXPECT_EQ(caixa(), "0.0000|36.0000;");
    EXPECT_EQ(devolvido(), "36.0000;");
    EXPECT_EQ(Estornar(primeira), "");
    // The reversal adds an entry of 36,00 and does not delete the exit. Both stay visible and
    // cancel each other out.
    EXPECT_EQ(caixa(), "36.0000|36.0000;");
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + passagem), "N;");
    EXPECT_EQ(devolvido(), "0.0000;");
    // A second reversal must not bring in another 36,00, which the unchanged sums on the next line
    // confirm.
    EXPECT_EQ(Estornar(primeira), "Devolução já estornada.");
    EXPECT_EQ(caixa(), "36.0000|36.0000;");

    // Refunded again through a recorded request (the checks no longer offer a ticket once
    // refunded), boarding fee included.
    const int32_t segunda = Pedido({p}, false);
    // Without the fee only the fare of 33,00 would go back. With it the refund is 33 + 3 = 36,00,
    // as much as was paid.
    Executar("UPDATE VRK.DevolucaoPassagem SET DevolverTaxaEmb = 1 WHERE Id = " + std::to_string(segunda));
    EXPECT_TRUE(Pdv.Call("TSMDevolucao", "ConfirmarDevolucaoPassagem", {segunda, Sessao(), false}).Result.as_bool());
    // Out of the cash: 36,00 net, as much as was paid and no more.
    EXPECT_EQ(caixa(), "36.0000|72.0000;");
    // The ticket is refunded and the payments hold nothing more. Only the fact of a refusal is
    // checked here, together with sums that do not move.
    EXPECT_NE(ErroDe(Pdv, "ConfirmarDevolucaoPassagem", {Pedido({p}, false), Sessao(), false}), "");
    EXPECT_EQ(caixa(), "36.0000|72.0000;");

    // The cash closed: the second refund is not reversed and nothing of it changes.
    Executar("UPDATE VRK.MovimentoFinanceiro SET DataHoraFechamento = '2026-12-16 18:00:00' WHERE Id = " +
             std::to_string(aberto));
    // The state of the second refund is kept as text, so that it can be compared after the refused
    // reversal.
    const std::string antes = Linhas(SqlEstorno(segunda));
    EXPECT_EQ(Estornar(segunda), "Não há movimento financeiro aberto para o agente nesta agência: abra o caixa antes de "
                                 "lançar a operação.");
    EXPECT_EQ(Linhas(SqlEstorno(segunda)), antes);
    // Makes sure the comparison was not between two empty answers: no reversal, one cash item and
    // the ticket refunded.
    EXPECT_EQ(antes, "0|1|D;");
}

}  // namespace devolucao_teste
}  // namespace vendastest
