// The substitution tests' fixture: an agency and company of the test's own, tickets and
// sales made to measure, the request of an exchange and the look-ups the checks read, and
// the fake BP-e service for the old ticket's event.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <boost/json.hpp>
#include <gtest/gtest.h>
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "sales/VendasTeste.h"
#include "support/FakeBPeService.h"

namespace vendastest {
namespace substituicao_teste {


inline platform::Variant D(double v) { return platform::Variant(v); }
inline std::string Fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// Every ticket a test makes gets a number of this process's own.
inline std::string NovoBilhete() {
    // The process id picks a block of 10000 numbers and the counter walks through it: with pid
    // 12345 the first ticket is 2000000000 + 123450000 + 1 = 2123450001. A test process has to
    // stay under 10000 tickets or it enters the next pid's block. The sum can pass the 32-bit
    // limit, hence the LL constants, and it has ten digits throughout the block range, so the
    // number needs no padding when it is matched as text.
    static std::atomic<int> n{0};
    return std::to_string(2000000000LL + (::getpid() % 90000) * 10000LL + ++n);
}

inline const char* const kRecusa = "Passagem principal já existe vínculo de substituição!";

// Everything hangs on two codes made in SetUp, agenciaCodigo and empresa: the tickets and sales
// carry them, and the clean-up finds by them the rows the server wrote, whose ids the test never
// learns. A test usually builds a pair with Troca, turns it into a request with Pedido, sends it
// with Substituir and reads the outcome as text through Linhas and the look-ups built on it.
class SubstituicaoTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on with a half-made fixture.
        if (HasFatalFailure()) return;
        agenciaCodigo = dados->Codigo("S");
        // At most five characters are kept. This code goes unquoted into the clean-up statements
        // and is the key by which they find tickets, history and vouchers.
        empresa = dados->Codigo("E").substr(0, 5);
        agencia = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(agenciaCodigo)},
                                                       {"Nome", V("Agência substituições")},
                                                       {"Localidade_Id", V(2201)},
                                                       {"Pessoa_Id_Emitente", V(2201)}});
        // The operator is moved to the new agency before Pdv is closed and connected again; the
        // agency row has to exist by then, since its id is what is assigned here.
        Operador.Seccionamento_Id = agencia;
        Operador.Seccionamento_Codigo = agenciaCodigo;
        Pdv.Close();
        Conectar(Pdv);
        // The refund parameters are the same rows for every test process: one at a time.
        travaParametros = std::make_unique<TravaBanco>("velumar_devolucao_parametros");
        // These rows are shared, so they may be set only after the lock above is taken. The lock
        // object is a member and therefore lives until the fixture is destroyed, after TearDown
        // has ended.
        Parametros.Definir("TipoSituacaoDevolucaoDinheiro", "Devolução");
        Parametros.Definir("HabilitaDevolucaoSCD", "N");
        Parametros.Definir("PrazoBaixaSCD", "30");
        Parametros.Definir("HabilitaDevolucaoContaReembolso", "S");
        // Reimbursements and refund items hold no agency of their own and are found through their
        // refund. Their deletes must run while the DevolucaoPassagem rows still exist, or the
        // subselect finds nothing.
        const std::string daAgencia = "DevolucaoPassagem_Id IN (SELECT Id FROM VRK.DevolucaoPassagem WHERE "
                                      "Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia) + ")";
        Limpeza.Primeiro("DELETE FROM VRK.VendaPagamentoReembolso WHERE " + daAgencia);
        Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemItem WHERE " + daAgencia);
        Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " +
                          std::to_string(agencia));
    }

    // A sold ticket of the test's agency and company; departure, passenger and model as told.
    struct TBilhete {
        // Passagem writes this both as the ticket's Tarifa and as TarifaReal in the complement.
        double Tarifa = 100;
        std::string Modelo = "BPE";
        std::string Viagem = "2099-03-01";
        std::string Hora = "10:00:00";
        std::string Nome = "PASSAGEIRO SUBSTITUICAO";
        std::string Documento = "1234567";
        std::string TipoBilh = "01";
        // 0 means no person: Pessoa_Id and Passageiro_Id of the complement become NULL. Any other
        // value goes into both.
        int32_t Pessoa = 0;
        std::string Empresa;  // empty: the test's company
    };
    int32_t Passagem(const TBilhete& b) {
        const std::string numero = NovoBilhete();
        // Codigo is the test's company even when b.Empresa names another one, so a ticket of a
        // second company is still found by the clean-up, which filters by Codigo. The model is
        // right-aligned in ten characters ("BPE" gets seven spaces before it); it may not be
        // longer than ten, because the subtraction is unsigned.
        const int32_t p = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V(empresa)}, {"Empresa", V(b.Empresa.empty() ? empresa : b.Empresa)},
             {"Modelo", V(std::string(10 - b.Modelo.size(), ' ') + b.Modelo)}, {"Serie", V("    1")},
             {"Bilhete", V(numero)}, {"CodOrig", V("0001")}, {"CodDes", V("0120")}, {"CodEmb", V("0001")},
             {"Desemb", V("0120")}, {"CodAgExt", V(agenciaCodigo)}, {"Agencia", V(agenciaCodigo)},
             {"Tarifa", D(b.Tarifa)}, {"Seguro", D(1)}, {"Pedagio", D(2)}, {"Balsa", D(0)}, {"TaxaEmb", D(3)},
             {"TipoBilh", V(b.TipoBilh)}, {"SitBilh", V("N")}, {"NomePass", V(b.Nome)}, {"NumDoc", V(b.Documento)},
             {"Viagem", V(b.Viagem)}, {"HorPart", V(b.Hora)},
             {"Venda", V(platform::FormatDateTime("yyyy-mm-dd", platform::Today()))}});
        dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"TarifaReal", D(b.Tarifa)},
                                                    {"Pessoa_Id", b.Pessoa ? V(b.Pessoa) : Nulo()},
                                                    {"Passageiro_Id", b.Pessoa ? V(b.Pessoa) : Nulo()}});
        // History rows are matched by company and ticket number, not by the ticket's id, so they
        // need a delete of their own.
        Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '" + empresa + "' AND cBilhet = '" + numero + "'");
        return p;
    }
    int32_t Passagem(double tarifa, const std::string& modelo = "BPE") {
        TBilhete b;
        b.Tarifa = tarifa;
        b.Modelo = modelo;
        return Passagem(b);
    }
    // The ticket's sale with its payments (kind, value), in that order.
    int32_t Venda(int32_t passagem, const std::vector<std::pair<std::string, double>>& pagamentos,
                  bool confirmada = true) {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Confirmada", V(confirmada ? 1 : 0)}, {"Seccionamento_Id", V(agencia)},
                                                       {"Sistema", V("VRK")}, {"Tipo", V("Venda")}});
        // The item goes to VendaItemBPe whatever the ticket's model, so an "ECF" ticket has its
        // sale link there too.
        dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(passagem)}});
        // The payment ids are kept by kind for later checks. A second payment of the same kind, in
        // this sale or a later one, replaces the id of the first.
        for (const auto& [tipo, valor] : pagamentos)
            pagamento[tipo] = dados->Inserir("VRK.VendaPagamento",
                                             {{"Venda_Id", V(v)}, {"Tipo", V(tipo)}, {"Valor", D(valor)}});
        return v;
    }

    // The arguments of the newest refund member.
    json::array ArgsV3(int32_t passagem, double ag, double fat, double cb = 0, bool confirmada = true,
                       const TContaReembolso& conta = TContaReembolso(), int32_t usuario = 3002,
                       int32_t agenciaEmitente = 0) {
        // The arguments are matched by position, so their order must stay as it is. An
        // agenciaEmitente of 0 stands for the test's own agency; the account is sent as an object
        // even when it is the default one.
        return json::array{9, agenciaEmitente ? agenciaEmitente : agencia, 3001, usuario, passagem,
                           "Devolução automática pela substituição de passagem", true, ag, fat, cb,
                           platform::rpc::TransferToJson(conta), confirmada, true};
    }
    // Calls through Pdv unless another client is given, with the default account, user and agency
    // of ArgsV3, and returns the integer the server answers.
    int32_t DevolverV3(int32_t passagem, double ag, double fat, double cb = 0, bool confirmada = true,
                       velumar::test::RpcClient* c = nullptr) {
        return int32_t((c ? *c : Pdv).Call(Classe, "GerarDevolucaoPassagemAutomatica_V3",
                                           ArgsV3(passagem, ag, fat, cb, confirmada)).Result.as_int64());
    }

    // Flattens a result into one string: "|" between fields, ";" after each row, NULL as "<null>".
    // Rows (1, NULL) and (2, x) give "1|<null>;2|x;", and no rows give an empty string. Expected
    // texts must include the last ";".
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
    // The refund's reimbursement rows as "kind=value;" in the order written.
    std::string Reembolsos(int32_t devolucao) {
        // MySQL's FORMAT groups thousands, so 50 reads "Dinheiro=50.00;" but 1234.5 reads
        // "Dinheiro=1,234.50;", unlike the text Fmt gives.
        return Linhas("SELECT CONCAT(vp.Tipo, '=', FORMAT(r.Valor, 2)) FROM VRK.VendaPagamentoReembolso r JOIN "
                      "VRK.VendaPagamento vp ON vp.Id = r.VendaPagamento_Id WHERE r.DevolucaoPassagem_Id = " +
                      std::to_string(devolucao) + " ORDER BY r.Id");
    }
    std::string Historico(int32_t passagem) {
        // The ticket is joined to its history by company, model, series and number, so the ticket
        // row must still exist. Entries follow cOrdem, each ended by the ";" of Linhas.
        return Linhas("SELECT h.mOp FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = "
                      "h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + std::to_string(passagem) +
                      " ORDER BY h.cOrdem");
    }
    void Executar(const std::string& sql) { db->ExecSQL(sql); }
    // The argument starts at FROM. COUNT(*) yields one row, such as "3;", and stoi stops at the
    // ";".
    int Contar(const std::string& sql) { return std::stoi(Linhas("SELECT COUNT(*) " + sql).substr(0, 10)); }


    // ---- Substitution ----
    // What the substitution writes beyond the rows made here: links, vouchers with their
    // sale items, insurance records, the sale's loyalty and card-programme rows, history.
    void LimparSubstituicao() { limparSubstituicao = true; }
    void TearDown() override {
        // Runs only when the test asked for it with LimparSubstituicao, which just sets the flag;
        // calling it at the start of a test also covers a test that fails halfway.
        if (limparSubstituicao) {
            // Before the rows made here go (they name what the server wrote).
            const std::string minhas = "(SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '" + empresa + "')";
            // This and its neighbours are subselects, evaluated anew by each delete, so the
            // tickets and sales they look for must not be removed earlier.
            const std::string vendas = "(SELECT Id FROM VRK.Venda WHERE Seccionamento_Id = " + std::to_string(agencia) + ")";
            // The server creates the vouchers, so their ids are unknown here. They are recognised
            // by company and by the end of the model, which may have padding before it.
            const std::string vouchers =
                "(SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '" + empresa + "' AND Modelo LIKE '%VOUCHER')";
            // The order goes from dependent rows to the rows they are found through: insurance
            // cancellations before insurance records, and the vouchers themselves last. That last
            // delete repeats the condition instead of using the subselect, since MySQL refuses a
            // DELETE that reads its own table in a subselect.
            for (const std::string& sql : std::vector<std::string>{
                     "DELETE FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id IN (SELECT Id FROM "
                     "VRK.SeguroViagemPassagem WHERE Passagem_Id IN " + vouchers + ")",
                     "DELETE FROM VRK.SeguroViagemPassagem WHERE Passagem_Id IN " + vouchers,
                     "DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal IN " + minhas +
                         " OR Passagem_Id_Vinculada IN " + minhas,
                     "DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id IN " + vouchers,
                     "DELETE FROM DaROD.MSATA63 WHERE cCodigo = '" + empresa + "'",
                     "DELETE FROM VRK.TransacaoFidelidadeItens WHERE MSGPA50_Id IN " + minhas,
                     "DELETE FROM VRK.TransacaoFidelidade WHERE Referencia_Id IN " + vendas,
                     "DELETE FROM VRK.VendaTransacaoCartao WHERE Venda_Id IN " + vendas,
                     "DELETE FROM VRK.VendaSubstituicaoRequisitada WHERE Venda_Id IN " + vendas,
                     "DELETE FROM VRK.RequisitadaFaturaCredito WHERE MSGPA50_Id IN " + minhas,
                     "DELETE FROM VRK.PassagemTemp WHERE A50Codigo = '" + empresa + "'",
                     "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + vouchers,
                     "DELETE FROM DaROD.MSGPA50 WHERE Codigo = '" + empresa + "' AND Modelo LIKE '%VOUCHER'"}) {
                // Each statement is tried on its own: a failure is reported with its SQL, and the
                // remaining deletes and the base TearDown still run.
                try {
                    velumar::test::ExecutarLimpeza(*db, sql);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << sql << ": " << e.what();
                }
            }
        }
        VendasTest::TearDown();
    }
    // The agency's voucher series for the company, and insurance certificates of the company.
    void SerieVoucher() {
        // The counter starts at a value of this process, a thousand apart from the next pid's: pid
        // 12345 gives 600000000 + 12345000 = 612345000.
        dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V(agenciaCodigo)}, {"Empresa", V(empresa)},
                                                   {"Modelo", V("VOUCHER")}, {"Serie", V("1")},
                                                   {"UltimoBilhete", V(int64_t(600000000 + ::getpid() % 90000 * 1000))}});
        for (int n = 1; n <= 3; ++n)
            dados->Inserir("VRK.SeguroViagemCertificado", {{"EmpresaCodigo", V(empresa)}, {"Serie", V("T")},
                                                           {"Certificado", V(n)},
                                                           {"NumeroSorte", V("S" + std::to_string(n))}});
    }
    // The request of an exchange of `antiga` for `nova` (in the open sale `venda`) at the
    // test's agency by the operator.
    TVendaSubstituicaoV3 Pedido(int32_t antiga, int32_t nova, int32_t venda) {
        // The old ticket is the principal of the link and the new one the linked ticket;
        // VinculosDe reads the links from the principal's side. The employee and user ids are the
        // same ones ArgsV3 sends, and the fields not set here keep their defaults, so a test
        // changes the returned request before sending it.
        TVendaSubstituicaoV3 v;
        v.Venda_Id = venda;
        v.PassagemVinculo_Principal = antiga;
        v.PassagemVinculo_Vinculada = nova;
        v.SessaoSeccionamento_Id = agencia;
        v.SessaoSeccionamento_Codigo = agenciaCodigo;
        v.SessaoSeccionamento_Nome = "Agência substituições";
        v.SessaoFuncionario_Id = 3001;
        v.SessaoFuncionario_CodigoSAT = "3001";
        v.SessaoFuncionario_NomeUsual = "Operador";
        v.SessaoUsuario_Id = 3002;
        return v;
    }
    json::array ArgsV5(const TVendaSubstituicaoV3& v, const TContrato& contrato = TContrato()) {
        // Matched by position, like ArgsV3. The receipt-printer data, the contract and the account
        // go as default objects, not as null, when a test has nothing to say about them.
        return json::array{platform::rpc::TransferToJson(v), false, platform::rpc::TransferToJson(TKaDadosECF()), "",
                           "", 0, platform::rpc::TransferToJson(contrato),
                           platform::rpc::TransferToJson(TContaReembolso())};
    }
    // Hands back the whole reply without checking it, so the test decides whether the exchange
    // should have gone through.
    velumar::test::RpcReply Substituir(const TVendaSubstituicaoV3& v, const TContrato& contrato = TContrato(),
                                       velumar::test::RpcClient* c = nullptr) {
        return (c ? *c : Pdv).Call(Classe, "ConfirmarSubstituicaoDePassagem_V5", ArgsV5(v, contrato));
    }
    // The old ticket of most exchanges is no BP-e (no event leaves); the new one is.
    static TBilhete Antiga() {
        TBilhete b;
        b.Modelo = "ECF";
        return b;
    }
    static TBilhete Nova() { return TBilhete(); }
    // An exchange ready to confirm: the old ticket sold in a paid sale, the new one in an open sale.
    struct TTroca {
        // Venda is the new ticket's open sale, the one Pedido expects. The old ticket's sale id is
        // not kept.
        int32_t Antiga = 0, Nova = 0, Venda = 0;
    };
    TTroca Troca(const TBilhete& antiga, const TBilhete& nova) {
        TTroca t;
        t.Antiga = Passagem(antiga);
        // The payment is 100 whatever antiga.Tarifa says; it equals the fare only with TBilhete's
        // default. Its id stays in pagamento["Dinheiro"].
        Venda(t.Antiga, {{"Dinheiro", 100}});
        t.Nova = Passagem(nova);
        t.Venda = Venda(t.Nova, {}, false);
        return t;
    }
    // The text comes from Linhas, so a ticket fresh from Passagem reads "N;", with the semicolon.
    std::string Sit(int32_t p) { return Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)); }
    // The links with `p` as principal as "type:linked-type;" in id order.
    std::string VinculosDe(int32_t p) {
        // Each link has three parts: its type, its substitution type and the linked ticket's
        // TipoBilh. IFNULL puts "-" for a missing substitution type, because CONCAT with a NULL
        // would turn the whole entry into NULL.
        return Linhas("SELECT CONCAT(v.Tipo, ':', IFNULL(v.TipoSubstituicao, '-'), ':', l.TipoBilh) FROM "
                      "VRK.PassagemVinculo v JOIN DaROD.MSGPA50 l ON l.Id = v.Passagem_Id_Vinculada WHERE "
                      "v.Passagem_Id_Principal = " + std::to_string(p) + " ORDER BY v.Id");
    }

    std::string agenciaCodigo, empresa;
    int32_t agencia = 0;
    // Payment kind to the id of the last VendaPagamento row that Venda wrote for it.
    std::map<std::string, int32_t> pagamento;
    std::unique_ptr<TravaBanco> travaParametros;
    bool limparSubstituicao = false;
};

// The old ticket's BP-e once the exchange is committed: its cancellation, or the no-show
// for a late exchange within one company; an old ticket that is no BP-e sends nothing.
class SubstituicaoBPeTest : public SubstituicaoTest {
protected:
    void SetUp() override {
        SubstituicaoTest::SetUp();
        if (HasFatalFailure()) return;
        // The service's address and token are process-wide rows: one test at a time.
        travaBPe = std::make_unique<TravaBanco>("velumar_bpe_parametros");
        // The fake has to exist before the parameters are set, as they take its address. It gets a
        // database connection of its own, apart from the fixture's.
        servico = std::make_unique<velumar::test::FakeBPeService>(velumar::test::FakeBPeService::kTokenDemo,
                                                                 velumar::test::OpenTestDb());
        // Both hosts lead to the fake, so the calls reach it whichever environment the database is
        // set to.
        Parametros.Definir("ApiBPeHostProducao", servico->BaseUrl());
        Parametros.Definir("ApiBPeHostHomologacao", servico->BaseUrl());
        Parametros.Definir("ApiBPeToken", velumar::test::FakeBPeService::kTokenDemo);
        Parametros.Definir("DataEmbarqueParaCancelamentoBPe", "30/12/1899");
        // The environment is read, not set: the fake and the keys EmitirBPe writes then agree with
        // the parameter. Only the first character is used, and stoi throws if the row is missing.
        ambiente = std::stoi(Linhas("SELECT Valor FROM VRK.Parametro WHERE Nome = 'BPeTipoAmbiente'").substr(0, 1));
        servico->TipoAmbiente(ambiente);
    }
    // Gives ticket p an authorised BP-e boarding in an hour.
    void EmitirBPe(int32_t p) {
        // Two digits, twelve digits and thirty zeros make the 44 of an access key. Adding the id
        // to 800000000000 keeps the middle part at twelve digits and different for each ticket: id
        // 1234 gives 800000001234.
        const std::string chave = "50" + std::to_string(800000000000LL + p) + std::string(30, '0');
        // This updates the sale item, so Venda must have been called for the ticket first;
        // otherwise no row changes. The protocol, "1" followed by the id, has to equal the one
        // written to BPe.Transacao below.
        Executar("UPDATE VRK.VendaItemBPe SET ChaveAcesso = '" + chave + "', Protocolo = '1" + std::to_string(p) +
                 "', Processado = 1 WHERE MSGPA50_Id = " + std::to_string(p));
        const int32_t ca = dados->Inserir("BPe.ChaveAcesso", {{"TipoAmbiente", V(ambiente)}, {"Chave", V(chave)}});
        // Events are found by the key's id and by the ticket's id, and may be written during the
        // test by the exchange, so their deletes are registered ahead of time.
        Limpeza.Primeiro("DELETE FROM BPe.Evento WHERE ChaveAcesso_Id = " + std::to_string(ca));
        Limpeza.Primeiro("DELETE FROM VRK.BPeAgenteEvento WHERE MSGPA50_Id = " + std::to_string(p));
        Limpeza.Primeiro("DELETE FROM VRK.PassagemEvento WHERE MSGPA50_Id = " + std::to_string(p));
        dados->Inserir("BPe.Transacao", {{"Protocolo", V("1" + std::to_string(p))}, {"ChaveAcesso_Id", V(ca)}});
        // The boarding time is stored as local time at -03:00: on a server in UTC at 15:00 it
        // becomes 13:00. The conversion starts from the global time zone while NOW() uses the
        // session's, so the two must be the same.
        Executar("INSERT INTO BPe.BPE (ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES (" + std::to_string(ca) +
                 ", CONVERT_TZ(NOW() + INTERVAL 1 HOUR, @@global.time_zone, '-03:00'), '-03:00')");
        // The row above was written with plain SQL, so its delete is registered by hand.
        Limpeza.Primeiro("DELETE FROM BPe.BPE WHERE ChaveAcesso_Id = " + std::to_string(ca));
    }
    // No-show events sent or queued for the ticket.
    size_t NaoEmbarques(int32_t p) {
        // Adds what the fake received in this test to the rows queued for ticket p. The first
        // number is not narrowed to p.
        return servico->Contar("nao-embarcou") +
               size_t(Contar("FROM VRK.BPeAgenteEvento WHERE MSGPA50_Id = " + std::to_string(p)));
    }

    // Declared before servico and so destroyed after it: the fake goes away while the lock is
    // still held. It is taken while travaParametros is held; code that needs both locks must take
    // them in that same order, or two processes could wait for each other.
    std::unique_ptr<TravaBanco> travaBPe;
    std::unique_ptr<velumar::test::FakeBPeService> servico;
    int ambiente = 1;
};

}  // namespace substituicao_teste
}  // namespace vendastest
