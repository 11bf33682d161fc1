// The passenger of a ticket and the small sale writers over TCP against the private
// database: the web-ALP refusal only when asked, corrections that keep nothing half-written
// (name with history, name with birth date), the principal bound to the history entry, the
// ticket corrected and the session object, one instalment exception per sale, waived
// charges, the round trip with open return, the access key and the requisition links of an
// ALP. Every ticket and sale is this process's own.
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uClassHistoricoPassagemTransfer.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Pessoa.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "platform/core/DateTime.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

using platform::EncodeDate;
using platform::rpc::TransferFromJson;
using platform::rpc::TransferToJson;

class PassageiroTest : public VendasTest {
protected:
    // A BP-e ticket of this process (company 00001, model "BPE", series "1") issued by
    // `agencia` (the operator's unless told), with a complement holding a birth date.
    int32_t Passagem(const std::string& nome = "Nome Original", const std::string& agencia = "0001") {
        const std::string numero = PadZeros(std::to_string(++contador + 870000000 + (::getpid() % 20000) * 100), 10);
        const int32_t id = dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                            {"Empresa", V("00001")},
                                                            {"Modelo", V("       BPE")},
                                                            {"Serie", V("    1")},
                                                            {"Bilhete", V(numero)},
                                                            {"CodOrig", V("0001")},
                                                            {"CodDes", V("0120")},
                                                            {"CodAgExt", V(agencia)},
                                                            {"Poltrona", V("07")},
                                                            {"TipoBilh", V("01")},
                                                            {"SitBilh", V("N")},
                                                            {"NomePass", V(nome)},
                                                            {"NumDoc", V("123")},
                                                            {"OrgExp", V("SSP")},
                                                            {"Fone", V("1133334444")},
                                                            {"Seguro", V("1.50")},
                                                            {"TaxaEmb", V("4.00")},
                                                            {"Balsa", V("2.00")},
                                                            {"Pedagio", V("3.00")}});
        dados->Inserir("DaRod.MSGPA50Complemento", {{"MSGPA50_Id", V(id)},
                                                    {"Passageiro_Id", V(6001)},
                                                    {"PassageiroDataNascimento", V("1990-05-17")}});
        numeros[id] = numero;
        Limpeza.push_back("DELETE FROM DaRod.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + numero + "'");
        return id;
    }
    std::string Coluna(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.IsEmpty() || q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    std::string Nome(int32_t id) { return Coluna("SELECT NomePass FROM DaRod.MSGPA50 WHERE Id = " + std::to_string(id)); }
    std::string Nascimento(int32_t id) {
        return Coluna("SELECT CAST(PassageiroDataNascimento AS CHAR) FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id = " +
                      std::to_string(id));
    }
    int Historicos(int32_t id) {
        return std::stoi(Coluna("SELECT COUNT(*) FROM DaRod.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" +
                                numeros[id] + "'"));
    }
    std::vector<std::string> TextosHistorico(int32_t id) {
        platform::Query q(db.get());
        q.Open("SELECT mOp FROM DaRod.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + numeros[id] +
               "' ORDER BY cOrdem");
        std::vector<std::string> r;
        for (q.First(); !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
        return r;
    }
    // The entry the point of sale prepares for the session's principal (agency 0001,
    // employee 3001).
    THistoricoPassagem Historico(int32_t id) {
        return THistoricoPassagem(id, "Alteração de passageiro", "0001", "Agência Central", "3001", "admin",
                                  "Administrador", "", "Correção do nome");
    }
    TSessao Sessao() {
        TSessao s;
        s.Usuario_Id = 3002;
        s.Usuario_Login = "admin";
        s.Seccionamento_Id = 1;
        s.Seccionamento_Codigo = "0001";
        s.Seccionamento_Nome = "Agência Central";
        s.Funcionario_CodigoSAT = "3001";
        s.Funcionario_NomeUsual = "Admin";
        return s;
    }
    std::string ErroDe(const std::string& metodo, json::array args) { return Erro(metodo, std::move(args)); }

    int contador = 0;
    std::map<int32_t, std::string> numeros;
};

// The ticket an internet ALP issued or holds is read for any screen but refused to the
// correction screen; an unknown key is refused either way. The client sends model and series as the
// operator types them.
TEST_F(PassageiroTest, WebAlpTicketIsRefusedOnlyWhenAsked) {
    const int32_t comum = Passagem("Passageiro Balcão");
    const int32_t web = Passagem("Passageira Web");
    const int32_t alp = dados->Inserir("VRK.Alp", {{"Tipo", V("INTERNET")}});
    const int32_t alpPassagem = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}});
    dados->Inserir("VRK.ALPPassagemEmitida", {{"ALPPassagem_Id", V(alpPassagem)}, {"MSGPA50_Id", V(web)}});
    const int32_t reservada = Passagem("Passageira Web");
    dados->Inserir("VRK.AlpPassagemReserva", {{"AlpPassagem_Id", V(alpPassagem)}, {"MSGPA50_Id", V(reservada)}});
    const std::string kWeb = "Não é possível alterar os dados do passageiro \rpois se trata de uma passagem web.";
    const std::string kNenhum = "Dados do passageiro não encontrado...";
    struct Caso {
        int32_t id;
        std::string bilhete;
        bool verificar;
        std::string erro;
        std::string nome;
    };
    const std::vector<Caso> casos = {
        {comum, numeros[comum], true, "", "Passageiro Balcão"},
        {web, numeros[web], false, "", "Passageira Web"},
        {web, numeros[web], true, kWeb, ""},
        {reservada, numeros[reservada], true, kWeb, ""},
        {0, "9999999999", false, kNenhum, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.bilhete + (c.verificar ? " verificando" : ""));
        TMSGPA50 chave;
        chave.Codigo = "00001";
        chave.Modelo = "BPE";
        chave.Serie = "1";
        chave.Bilhete = c.bilhete;
        TDadosPassageiro dadosChave;
        dadosChave.Codigo = "00001";
        dadosChave.Modelo = "BPE";
        dadosChave.Serie = "1";
        dadosChave.Bilhete = c.bilhete;
        if (!c.erro.empty()) {
            EXPECT_EQ(ErroDe("CarregarDadosPassageiro", {TransferToJson(chave), c.verificar}), c.erro);
            EXPECT_EQ(ErroDe("CarregarDadosPassageiroPassagem", {TransferToJson(dadosChave), c.verificar}), c.erro);
            continue;
        }
        TMSGPA50 lido;
        TransferFromJson(ChamarTudo("CarregarDadosPassageiro", {TransferToJson(chave), c.verificar}).Out.at(0), lido);
        EXPECT_EQ(lido.Id, c.id);
        EXPECT_EQ(lido.NomePass, c.nome);
        EXPECT_EQ(lido.Fone, "1133334444");
        EXPECT_EQ(lido.TipoBilh, "01");
        TDadosPassageiro passageiro;
        TransferFromJson(
            ChamarTudo("CarregarDadosPassageiroPassagem", {TransferToJson(dadosChave), c.verificar}).Out.at(0),
            passageiro);
        EXPECT_EQ(passageiro.Id, c.id);
        EXPECT_EQ(passageiro.Passageiro_Nome, c.nome);
        EXPECT_EQ(passageiro.Passageiro_TipoDoc, "SSP");
        EXPECT_EQ(passageiro.Passageiro_Id, 6001);
        EXPECT_EQ(passageiro.Passageiro_DataNascimento.Value, EncodeDate(1990, 5, 17).Value);
    }
}

// The correction with birth date is all or nothing: a birth date of 0 keeps the
// complement's, a complement the database refuses undoes the name too and says which step
// failed, a history entry that cannot be written undoes the name. The correction without
// birth date keeps nothing when its history entry fails either.
TEST_F(PassageiroTest, CorrectionsKeepNothingHalfWritten) {
    struct Caso {
        std::string nome;
        std::string metodo;
        double nascimento;  // days; only the birth-date form sends it
        bool historicoDeOutraPassagem;
        std::string erroPrefixo;
        std::string nascimentoFinal;
    };
    const std::vector<Caso> casos = {
        {"data zero mantém a do complemento", "AlterarDadosPassageiroPassagem", 0, false, "", "1990-05-17"},
        {"data nova", "AlterarDadosPassageiroPassagem", EncodeDate(1985, 1, 2).Value, false, "", "1985-01-02"},
        {"complemento recusado", "AlterarDadosPassageiroPassagem", 2958466.0 /* 10000-01-01 */, false,
         "Erro ao atualizar complemento do passageiro: ", "1990-05-17"},
        {"histórico impossível", "AlterarDadosPassageiroPassagem", EncodeDate(1985, 1, 2).Value, true,
         "Erro ao atualizar dados do passageiro: Passagem não encontrada no sistema: ", "1990-05-17"},
        {"sem data, gravado", "AlterarDadosPassageiro", 0, false, "", "1990-05-17"},
        {"sem data, histórico impossível", "AlterarDadosPassageiro", 0, true,
         "Erro ao atualizar dados do passageiro: Passagem não encontrada no sistema: ", "1990-05-17"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t id = Passagem();
        THistoricoPassagem h = Historico(c.historicoDeOutraPassagem ? 2000000000 : id);
        json::value objeto;
        if (c.metodo == "AlterarDadosPassageiro") {
            TMSGPA50 p;
            p.Id = id;
            p.NomePass = "Nome Corrigido";
            p.NumDoc = "456";
            p.OrgExp = "SSP";
            p.Fone = "";
            objeto = TransferToJson(p);
        } else {
            TDadosPassageiro d;
            d.Id = id;
            d.Passageiro_Nome = "Nome Corrigido";
            d.Passageiro_Documento = "456";
            d.Passageiro_TipoDoc = "SSP";
            d.Passageiro_DataNascimento = platform::TDateTime(c.nascimento);
            objeto = TransferToJson(d);
        }
        const std::string erro = ErroDe(c.metodo, {objeto, TransferToJson(h)});
        if (c.erroPrefixo.empty()) {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(Nome(id), "Nome Corrigido");
            EXPECT_EQ(Historicos(id), 1);
        } else {
            EXPECT_EQ(erro.rfind(c.erroPrefixo, 0), 0u) << erro;
            EXPECT_GT(erro.size(), c.erroPrefixo.size()) << "the database's own text follows";
            EXPECT_EQ(Nome(id), "Nome Original");
            EXPECT_EQ(Historicos(id), 0);
        }
        EXPECT_EQ(Nascimento(id), c.nascimentoFinal);
    }

    // Another terminal holds the complement past the lock wait: the correction runs again
    // and is written once, with one history entry.
    const int32_t id = Passagem();
    TDadosPassageiro d;
    d.Id = id;
    d.Passageiro_Nome = "Nome Corrigido";
    d.Passageiro_Documento = "456";
    d.Passageiro_TipoDoc = "SSP";
    d.Passageiro_DataNascimento = EncodeDate(1985, 1, 2);
    EXPECT_EQ(ComBloqueioAteNovaRodada(
                  "SELECT Id FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(id) + " FOR UPDATE",
                  "UPDATE DaROD.MSGPA50Complemento SET PassageiroDataNascimento",
                  [&] { return ErroDe("AlterarDadosPassageiroPassagem", {TransferToJson(d), TransferToJson(Historico(id))}); }),
              "");
    EXPECT_EQ(Nome(id), "Nome Corrigido");
    EXPECT_EQ(Historicos(id), 1);
    EXPECT_EQ(Nascimento(id), "1985-01-02");
}

// On TCP the history entry and the session object speak for the principal: another
// agency or another employee in them is refused before anything is written.
TEST_F(PassageiroTest, OperatorCannotSignForAnother) {
    const int32_t id = Passagem();
    TMSGPA50 p;
    p.Id = id;
    p.NomePass = "Nome Corrigido";
    THistoricoPassagem outraAgencia = Historico(id);
    outraAgencia.Seccionamento_Codigo = "0120";
    THistoricoPassagem outroFuncionario = Historico(id);
    outroFuncionario.Usuario_CodigoSAT = "9999";
    for (const THistoricoPassagem& h : {outraAgencia, outroFuncionario})
        EXPECT_NE(ErroDe("AlterarDadosPassageiro", {TransferToJson(p), TransferToJson(h)}), "");
    const int32_t volta = Passagem();
    TSessao outro = Sessao();
    outro.Usuario_Id = 3001;
    EXPECT_NE(ErroDe("VincularVendaCasada", {id, "00001", "BPE", "1", numeros[volta], TransferToJson(outro)}), "");
    EXPECT_EQ(Nome(id), "Nome Original");
    EXPECT_EQ(Historicos(id), 0);
    EXPECT_EQ(Coluna("SELECT COUNT(*) FROM PassagemVendaCasada WHERE Passagem_Id_Ida = " + std::to_string(id)), "0");
}

// A correction rewrites only a ticket of the operator's agency, and writes its entry only
// on one: another agency's ticket, or one that records no agency and no sale, keeps its
// passenger and gains no entry, and an entry naming another agency's ticket takes the
// correction of the operator's own ticket with it; the operator's ticket is corrected.
TEST_F(PassageiroTest, CorrectionsKeepToTheOperatorsTicket) {
    struct Caso {
        const char* nome;
        const char* agencia;  // of the ticket corrected
        bool entradaAlheia;  // the entry names another ticket, of agency 0120
        bool recusada;
    } casos[] = {
        {"outra agência", "0120", false, true},
        {"sem agência", "", false, true},
        {"entrada em passagem de outra agência", "0001", true, true},
        {"passagem do operador", "0001", false, false},
    };
    for (const char* metodo : {"AlterarDadosPassageiro", "AlterarDadosPassageiroPassagem"}) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(metodo) + ": " + c.nome);
            const int32_t id = Passagem("Nome Original", c.agencia);
            const int32_t outra = Passagem("Nome Original", "0120");
            THistoricoPassagem h = Historico(c.entradaAlheia ? outra : id);
            TMSGPA50 p;
            p.Id = id;
            p.NomePass = "Nome Corrigido";
            TDadosPassageiro d;
            d.Id = id;
            d.Passageiro_Nome = "Nome Corrigido";
            d.Passageiro_DataNascimento = EncodeDate(1985, 1, 2);
            const std::string erro = std::string(metodo) == "AlterarDadosPassageiro"
                                         ? ErroDe(metodo, {TransferToJson(p), TransferToJson(h)})
                                         : ErroDe(metodo, {TransferToJson(d), TransferToJson(h)});
            EXPECT_EQ(erro, c.recusada ? kMsgVendaOutroSeccionamento : "");
            EXPECT_EQ(Nome(id), c.recusada ? "Nome Original" : "Nome Corrigido");
            EXPECT_EQ(Historicos(id) + Historicos(outra), c.recusada ? 0 : 1);
            if (std::string(metodo) == "AlterarDadosPassageiroPassagem")
                EXPECT_EQ(Nascimento(id), c.recusada ? "1990-05-17" : "1985-01-02");
        }
    }
}

// The pair is written once with the same entry on both tickets; an unknown return ticket
// writes nothing at all.
TEST_F(PassageiroTest, RoundTripPairsBothTicketsOrNothing) {
    const int32_t ida = Passagem();
    const int32_t volta = Passagem();
    Limpeza.push_back("DELETE FROM PassagemVendaCasada WHERE Passagem_Id_Ida = " + std::to_string(ida));
    EXPECT_EQ(ErroDe("VincularVendaCasada", {ida, "00001", "BPE", "1", "9999999999", TransferToJson(Sessao())}),
              "Passagem de volta não encontrada.");
    EXPECT_EQ(Coluna("SELECT COUNT(*) FROM PassagemVendaCasada WHERE Passagem_Id_Ida = " + std::to_string(ida)), "0");
    EXPECT_EQ(Historicos(ida), 0);

    ChamarTudo("VincularVendaCasada", {ida, "00001", "BPE", "1", numeros[volta], TransferToJson(Sessao())});
    EXPECT_EQ(Coluna("SELECT Passagem_Id_Volta FROM PassagemVendaCasada WHERE Passagem_Id_Ida = " +
                     std::to_string(ida)),
              std::to_string(volta));
    const auto textoIda = TextosHistorico(ida);
    const auto textoVolta = TextosHistorico(volta);
    ASSERT_EQ(textoIda.size(), 1u);
    ASSERT_EQ(textoVolta.size(), 1u);
    EXPECT_EQ(textoIda[0], textoVolta[0]);
    const std::string fim = "Id Ida.......: " + std::to_string(ida) + "\r\nId Volta.....: " + std::to_string(volta);
    EXPECT_EQ(textoIda[0].substr(textoIda[0].size() - fim.size()), fim);
    EXPECT_NE(textoIda[0].find("Operação.....: Passagem venda casada ( volta em aberto )"), std::string::npos);
    EXPECT_NE(textoIda[0].find("Seccionamento: 0001 - Agência Central"), std::string::npos);
}

// A sale records one instalment exception however often the point of sale asks, even
// under another exception; the delete takes the row's own id.
TEST_F(PassageiroTest, InstalmentExceptionOncePerSale) {
    const int32_t venda = 
        dados->Inserir("Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    Limpeza.push_back("DELETE FROM VendaParcelamentoExcecaoItem WHERE Venda_Id = " + std::to_string(venda));
    for (int excecao : {870, 870, 871}) EXPECT_EQ(Chamar("IncluirVendaParcelamentoExcecaoItem", {excecao, venda}), json::value(true));
    const std::string onde = " FROM VendaParcelamentoExcecaoItem WHERE Venda_Id = " + std::to_string(venda);
    EXPECT_EQ(Coluna("SELECT COUNT(*)" + onde), "1");
    EXPECT_EQ(Coluna("SELECT VendaParcelamentoExcecao_Id" + onde), "870");
    EXPECT_EQ(Chamar("ExcluirVendaParcelamentoExcecaoItem", {std::stoi(Coluna("SELECT Id" + onde))}), json::value(true));
    EXPECT_EQ(Coluna("SELECT COUNT(*)" + onde), "0");
}

// Two sessions recording one sale: while another holds the sale's row, the call waits
// for it and then sees the row the other wrote, so the sale still gets one.
TEST_F(PassageiroTest, InstalmentExceptionWaitsForTheSaleRow) {
    const int32_t venda = 
        dados->Inserir("Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    Limpeza.push_back("DELETE FROM VendaParcelamentoExcecaoItem WHERE Venda_Id = " + std::to_string(venda));
    auto outra = velumar::test::OpenTestDb();
    platform::Transaction t(*outra);
    const std::string bloqueio = "SELECT Id FROM Venda WHERE Id = " + std::to_string(venda) + " FOR UPDATE";
    platform::Query(outra.get()).Open(bloqueio);
    std::atomic<bool> fim{false};
    std::string erro;
    std::thread chamada([&] {
        erro = Erro("IncluirVendaParcelamentoExcecaoItem", {870, venda});
        fim = true;
    });
    // Until the call is seen waiting on the row (or, were it not to wait, has finished).
    for (;;) {
        if (fim) break;
        platform::Query q(db.get());
        q.SetSQL("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND INFO = :Info");
        q.ParamByName("Info").SetAsString(bloqueio);
        q.Open();
        if (q.Fields(0).AsInteger() > 0) break;
        std::this_thread::yield();
    }
    platform::Query q(outra.get());
    q.SetSQL("INSERT INTO VendaParcelamentoExcecaoItem (VendaParcelamentoExcecao_Id, Venda_Id) VALUES (871, :Venda)");
    q.ParamByName("Venda").SetAsInteger(venda);
    q.ExecSQL();
    t.Commit();
    chamada.join();
    EXPECT_EQ(erro, "");
    EXPECT_EQ(Coluna("SELECT GROUP_CONCAT(VendaParcelamentoExcecao_Id) FROM VendaParcelamentoExcecaoItem "
                     "WHERE Venda_Id = " + std::to_string(venda)),
              "871");
}

// Waiving the extra charges answers whether a ticket was changed.
TEST_F(PassageiroTest, WaivedChargesAnswerWhetherATicketChanged) {
    const int32_t id = Passagem();
    EXPECT_EQ(Chamar("NaoCobrarAdicionais", {id}), json::value(true));
    EXPECT_EQ(Coluna("SELECT CONCAT(Seguro, '|', TaxaEmb, '|', Balsa, '|', Pedagio) FROM DaRod.MSGPA50 WHERE Id = " +
                     std::to_string(id)),
              "0.00|0.00|0.00|0.00");
    EXPECT_EQ(Chamar("NaoCobrarAdicionais", {2000000000}), json::value(false));
}

// The access key lands on the ticket's BP-e item and the ticket's data comes back; an
// unknown ticket leaves the object as it came.
TEST_F(PassageiroTest, AccessKeyAndTicketData) {
    const int32_t id = Passagem();
    const int32_t venda = 
        dados->Inserir("Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    dados->Inserir("VendaItemBPE", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
    const std::string chave(44, '7');
    TDadosChaveAcesso d;
    TransferFromJson(ChamarTudo("IncluirChaveAcesso", {id, chave, TransferToJson(d)}).Out.at(0), d);
    EXPECT_EQ(Coluna("SELECT ChaveAcessoVRK FROM VendaItemBPE WHERE MSGPA50_Id = " + std::to_string(id)), chave);
    EXPECT_EQ(d.BilheteEmpresa, "00001");
    EXPECT_EQ(d.BilheteNumero, numeros[id]);
    EXPECT_EQ(d.Origem_Codigo, "0001");
    EXPECT_EQ(d.Destino_Codigo, "0120");
    EXPECT_EQ(d.Poltrona, 7);
    EXPECT_EQ(d.ChaveAcesso, chave);
    TDadosChaveAcesso intocado;
    intocado.BilheteNumero = "como veio";
    TransferFromJson(ChamarTudo("IncluirChaveAcesso", {2000000000, chave, TransferToJson(intocado)}).Out.at(0),
                     intocado);
    EXPECT_EQ(intocado.BilheteNumero, "como veio");
    EXPECT_EQ(intocado.ChaveAcesso, "");
}

// The sale's date and time, and a reopened sale.
TEST_F(PassageiroTest, SaleDateAndReopenedSale) {
    const int32_t id = Passagem();
    ChamarTudo("AtualizarDataHora", {id, platform::EncodeDateTime(2026, 12, 1, 14, 35, 10).Value});
    EXPECT_EQ(Coluna("SELECT CONCAT(Venda, ' ', Hora) FROM DaRod.MSGPA50 WHERE Id = " + std::to_string(id)),
              "2026-12-01 14:35:10");
    const int32_t venda = 
        dados->Inserir("Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(1)}, {"Tipo", V("Venda")}});
    ChamarTudo("VoltarVendaPendente", {venda});
    EXPECT_EQ(Coluna("SELECT CAST(Confirmada AS SIGNED) FROM Venda WHERE Id = " + std::to_string(venda)), "0");
}

// Each passage of a requisition ALP gets its requisition link once; an ALP of another
// kind gets none.
TEST_F(PassageiroTest, RequisitionAlpLinksAreCompletedOnce) {
    const int32_t requisicao = dados->Inserir("VRK.Requisicao", {{"Confirmada", V(1)}});
    const int32_t alp = dados->Inserir("VRK.Alp", {{"Tipo", V("Requisitada")}, {"Requisicao_Id", V(requisicao)},
                                                   {"Seccionamento_Id_AgenciaEmitente", V(1)}});
    const int32_t outra = dados->Inserir("VRK.Alp", {{"Tipo", V("Normal")}, {"Requisicao_Id", V(requisicao)},
                                                     {"Seccionamento_Id_AgenciaEmitente", V(1)}});
    const int32_t a = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}});
    const int32_t b = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}});
    const int32_t c = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(outra)}});
    dados->Inserir("VRK.AlpRequisicao",
                   {{"AlpPassagem_Id", V(a)}, {"Requisicao_Id", V(requisicao)}, {"RequisitadaItinerario_Id", V(5)}});
    Limpeza.push_back("DELETE FROM VRK.AlpRequisicao WHERE Requisicao_Id = " + std::to_string(requisicao));
    for (int i = 0; i < 2; ++i) {
        ChamarTudo("ValidarAlpRequisicao", {alp});
        ChamarTudo("ValidarAlpRequisicao", {outra});
    }
    const std::string onde = " FROM VRK.AlpRequisicao WHERE Requisicao_Id = " + std::to_string(requisicao);
    EXPECT_EQ(Coluna("SELECT GROUP_CONCAT(CONCAT(AlpPassagem_Id = " + std::to_string(a) + ", ':', "
                     "RequisitadaItinerario_Id) ORDER BY Id)" + onde),
              "1:5,0:0");
    EXPECT_EQ(Coluna("SELECT COUNT(*)" + onde + " AND AlpPassagem_Id IN (" + std::to_string(b) + ", " +
                     std::to_string(c) + ")"),
              "1");
}

}  // namespace
}  // namespace vendastest
