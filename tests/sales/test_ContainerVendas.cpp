// The shared sale look-ups (the reference-data unit and the sale's own), run in the point-of-sale client's session as the
// sale paths call them (and the series forwarder over TCP): the ticket-history numbering,
// the series key of a BP-e form, the intermediation percentage and its log, the voucher
// company, the promotional seats, the ticket total with a NULL component, the license
// gateway row and the additional fares a discounted fare carries.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Tarifa.h"
#include "host/uLog.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "sales/queries/uConsultasPrecificacao.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"

namespace vendastest {
namespace {

namespace fs = std::filesystem;

// Adds the two helpers that the ticket tests share. Both work on tickets with Codigo 80001, Modelo
// TESTE and Serie 1, so the Bilhete alone tells one test's ticket from another's. Change that key
// in both helpers and in the SQL the history test spells out, or the reads will find nothing.
class ContainerVendasTest : public VendasTest {
protected:
    // Inserts a ticket and gives back its id. TaxaEmb, Seguro and Pedagio are fixed at 1, 2 and 3,
    // so the defaults add up to 10 + 1 + 2 + 3 + 0 = 16. A null balsa pointer stores SQL NULL,
    // which is a different case from "0".
    int Passagem(const std::string& bilhete, const char* tarifa = "10", const char* balsa = "0") {
        return dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("80001")},
                                                {"Modelo", V("TESTE")},
                                                {"Serie", V("1")},
                                                {"Bilhete", V(bilhete)},
                                                {"Tarifa", V(tarifa)},
                                                {"TaxaEmb", V("1")},
                                                {"Seguro", V("2")},
                                                {"Pedagio", V("3")},
                                                {"Balsa", balsa ? V(balsa) : Nulo()}});
    }
    // Reads the history order codes of one ticket, sorted by the database. The expected codes are
    // padded to two digits, so "10" sorts after "09" even when they are compared as text.
    std::vector<std::string> Ordens(const std::string& bilhete) {
        platform::Query q(db.get());
        q.SetSQL("SELECT cOrdem FROM DaROD.MSATA63 WHERE cCodigo = '80001' AND cMod = 'TESTE' AND cSerie = '1' "
                 "AND cBilhet = :Bilhete ORDER BY cOrdem");
        q.ParamByName("Bilhete").SetAsString(bilhete);
        q.Open();
        std::vector<std::string> r;
        for (q.First(); !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
        return r;
    }
};

TEST_F(ContainerVendasTest, HistoryEntriesAreNumberedPerTicket) {
    const std::string bilhete = dados->Codigo("H");
    const int id = Passagem(bilhete);
    // The history rows come from the routine under test and not from a helper, so their DELETE is
    // queued by hand. It is queued before the first write, so an assertion that ends the test
    // early still leaves it in the list.
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '80001' AND cBilhet = '" + bilhete + "'");
    // Held in a named variable so that it lasts to the end of the test. An unnamed temporary would
    // be destroyed at the end of this statement, before the calls below.
    auto escopo = Escopo();
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    // Id 0 and an id with no ticket must both be ignored without an exception. The check after
    // them reads by this ticket's number, so it proves that neither call added an entry to it.
    dadosreferencia::GravarHistoricoPassagem(0, "nada", c);
    dadosreferencia::GravarHistoricoPassagem(999999999, "nada", c);
    EXPECT_TRUE(Ordens(bilhete).empty());
    // Ten entries take the numbering across the step from one digit to two: the first must be "01"
    // and the last "10", not "010" or a second "01".
    for (int i = 1; i <= 10; ++i) dadosreferencia::GravarHistoricoPassagem(id, "linha " + std::to_string(i), c);
    const std::vector<std::string> ordens = Ordens(bilhete);
    // A fatal check, because front() and back() are undefined on an empty vector.
    ASSERT_EQ(ordens.size(), 10u);
    EXPECT_EQ(ordens.front(), "01");
    EXPECT_EQ(ordens.back(), "10");

    // A ticket written in the caller's open transaction is found, and the entry stays in
    // that transaction.
    const std::string outro = dados->Codigo("I");
    c->StartTransaction();
    platform::Query q(c);
    q.SetSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete) VALUES ('80001', 'TESTE', '1', :B)");
    q.ParamByName("B").SetAsString(outro);
    q.ExecSQL();
    // MySQL keeps the last insert id per connection, so it is read from the same connection and
    // before the history routine makes an insert of its own.
    const int novo = int(c->LastInsertId());
    dadosreferencia::GravarHistoricoPassagem(novo, "Operação.....: Venda", c);
    q.SetSQL("SELECT cOrdem, mOp FROM DaROD.MSATA63 WHERE cCodigo = '80001' AND cBilhet = :B");
    q.ParamByName("B").SetAsString(outro);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("cOrdem").AsString(), "01");
    // The accented text must come back exactly as it was passed in, so this also covers the
    // character set on the way in and out.
    EXPECT_EQ(q.FieldByName("mOp").AsString(), "Operação.....: Venda");
    c->Rollback();
    // The rollback must take the entry away together with the ticket. Had the routine committed,
    // or written through another connection, the entry would still be found here. It is also why
    // no cleanup is queued for this ticket.
    EXPECT_TRUE(Ordens(outro).empty());
}

TEST_F(ContainerVendasTest, SeriesKeyOfAForm) {
    // Takes a company code between 80000 and 89998 from the process id, to keep test processes
    // running side by side off each other's counters. Process 12345 gives 80000 + 2346 = 82346.
    const std::string empresa = std::to_string(80000 + ::getpid() % 9999);
    for (const char* modelo : {"BPE000123", "BPE000123RO", "VOUCHER"}) {
        // Each form gets its own counter, standing at 41, so the first number taken from it is 42.
        // The name's length picks the series: BPE000123RO has 11 characters and gets 7, while
        // BPE000123 (9) and VOUCHER (7) get 3.
        const int id = dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V("000123")},
                                                                   {"Empresa", V(empresa)},
                                                                   {"Modelo", V(modelo)},
                                                                   {"Serie", V(std::string(modelo).size() > 9 ? "7" : "3")},
                                                                   {"UltimoBilhete", V(41)}});
        (void)id;
    }
    struct Caso {
        const char* modelo;
        const char* uf;
        const char* chave, *serie, *bilhete;
    };
    // The order matters, since each call uses up a number. BPE with RO gives 42 the first time and
    // 43 the second, while BPE without a state and VOUCHER each give 42 from their own counters.
    // BPE is looked up with agency and state appended, VOUCHER by its bare name even though a
    // state is passed. OUTRO has no counter and comes back with blank fields.
    const std::vector<Caso> casos = {
        {"BPE", "RO", "BPE000123RO", "7", "0000000042"},
        {"BPE", "", "BPE000123", "3", "0000000042"},
        {"VOUCHER", "RO", "VOUCHER", "3", "0000000042"},
        {"BPE", "RO", "BPE000123RO", "7", "0000000043"},
        {"OUTRO", "", "", "", ""},
    };
    // A session takes numbers of its own agency's series only.
    platform::rpc::Principal agencia = Operador;
    agencia.Seccionamento_Codigo = "000123";
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, agencia));
    for (const Caso& c : casos) {
        const json::value r = Chamar("BPe_CalcularSerieBilheteUF", {"000123", empresa, c.modelo, c.uf});
        const json::object& f = r.as_object().at("fields").as_object();
        EXPECT_EQ(f.at("Modelo"), json::value(c.chave)) << c.modelo << c.uf;
        EXPECT_EQ(f.at("Serie"), json::value(c.serie)) << c.modelo << c.uf;
        EXPECT_EQ(f.at("Bilhete"), json::value(c.bilhete)) << c.modelo << c.uf;
        // The company is echoed only when a series was found; otherwise Codigo is blank like the
        // other fields.
        EXPECT_EQ(f.at("Codigo"), json::value(std::string(c.chave).empty() ? "" : empresa.c_str()));
    }
    auto escopo = Escopo();
    // Called directly and without a state, the look-up uses the same BPE000123 counter that the
    // remote call above moved to 42, so it must give 43. Both ways in share one sequence.
    auto b = dadosreferencia::BPe_CalcularSerieBilhete(*VelumarServidor->ConexaoMysqlGravacao(), "000123", empresa, "BPE");
    EXPECT_EQ(b->Modelo, "BPE000123");
    EXPECT_EQ(b->Bilhete, "0000000043");
}

TEST_F(ContainerVendasTest, IntermediationPercentageAndItsLog) {
    // The log has one file per day, named by day, month and two-digit year: 10 March 2036 gives
    // 10-03-36.txt.
    const std::string arquivo =
        ExeFolder() + "LogIntermedicao/" + platform::FormatDateTime("dd-mm-yy", LogNow()) + ".txt";
    const int pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa intermediação")}});
    const std::string empresa = dados->Codigo("E");
    dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(empresa)}, {"Nome", V("Empresa I")}, {"Pessoa_Id", V(pessoa)}});
    const std::string agencia = dados->Codigo("A");
    dados->Inserir("VRK.Seccionamento", {{"Codigo", V(agencia)}, {"Nome", V("Agência I")}});
    struct Caso {
        const char* agencia;
        const char* empresa;
        double esperado;
        size_t linhas;
        const char* ultima;  // the end of the last line
    };
    // A non-zero agency percentage wins: 1.25 is used although the company has 2.5. An agency
    // value of 0 falls back to the company's 2.5. With both at 0 the result is 0 and only the
    // entry line is logged, so the expected ending in that row is not compared. The logged number
    // uses a decimal comma.
    const std::vector<Caso> casos = {
        {"0", "2.5", 2.5, 2, (" intermediação percentual: 2,5")},
        {"0", "0", 0, 1, (" Seccionamento: " )},
        {"1.25", "2.5", 1.25, 2, (" intermediação percentual: 1,25")},
    };
    auto escopo = Escopo();
    for (const Caso& c : casos) {
        db->ExecSQL("UPDATE VRK.Seccionamento SET IntermediacaoPercentagem = " + std::string(c.agencia) +
                    " WHERE Codigo = '" + agencia + "'");
        db->ExecSQL("UPDATE VRK.PessoaEmpresa SET PercentualIntermediacao = " + std::string(c.empresa) +
                    " WHERE Codigo = '" + empresa + "'");
        std::error_code ec;
        // Starting each case without the file makes the line count belong to that case alone. With
        // the error code overload, a file that does not exist yet is not an error.
        fs::remove(arquivo, ec);
        EXPECT_DOUBLE_EQ(consultasregrasvenda::EmpresaSeccionamentoPercentualIntermediacao(*VelumarServidor->ConexaoMysqlGravacao(), empresa, agencia).ToDouble(),
                         c.esperado);
        std::vector<std::string> linhas;
        std::ifstream f(arquivo);
        // Keeps only the lines that name this test's agency, so other entries in the same file do
        // not change the count.
        for (std::string l; std::getline(f, l);)
            if (l.find(agencia) != std::string::npos) linhas.push_back(l);
        // Fatal, because the checks below index linhas[0] and, for two-line cases, linhas[1].
        ASSERT_EQ(linhas.size(), c.linhas) << c.agencia << "/" << c.empresa;
        EXPECT_NE(linhas[0].find("Entrou validação percentual intermediação Empresa: " + empresa +
                                 " Seccionamento: " + agencia),
                  std::string::npos);
        if (c.linhas == 2) {
            const std::string fim = c.ultima;
            EXPECT_EQ(linhas[1].substr(linhas[1].size() - fim.size()), fim) << linhas[1];
        }
    }
    EXPECT_NE(std::ifstream(arquivo).good(), false);
}

TEST_F(ContainerVendasTest, VoucherCompanyOfAnAgency) {
    const int emitente = dados->Inserir("VRK.Pessoa", {{"Nome", V("Emitente")}});
    const int outraPessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Agenciadora")}});
    const std::string e1 = dados->Codigo("1"), e2 = dados->Codigo("2"), e3 = dados->Codigo("3");
    dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(e1)}, {"Nome", V("Emitente")}, {"Pessoa_Id", V(emitente)}});
    // This company and the next belong to the same person, so the person alone cannot decide
    // between them; the links made below have to.
    const int ag2 =
        dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(e2)}, {"Nome", V("Antiga")}, {"Pessoa_Id", V(outraPessoa)}});
    const int ag3 =
        dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(e3)}, {"Nome", V("Atual")}, {"Pessoa_Id", V(outraPessoa)}});
    const std::string com = dados->Codigo("C"), sem = dados->Codigo("S"), nada = dados->Codigo("N");
    const int sComAgenciadora = dados->Inserir(
        "VRK.Seccionamento", {{"Codigo", V(com)}, {"Nome", V("Com")}, {"Pessoa_Id_Emitente", V(emitente)}});
    dados->Inserir("VRK.Seccionamento", {{"Codigo", V(sem)}, {"Nome", V("Sem")}, {"Pessoa_Id_Emitente", V(emitente)}});
    dados->Inserir("VRK.Seccionamento", {{"Codigo", V(nada)}, {"Nome", V("Nada")}});
    // Despite its name, Pessoa_Id_Empresa is given the id of the VRK.PessoaEmpresa row, not that
    // of the person. The link to e3 is inserted last, which makes it the one expected to win.
    dados->Inserir("VRK.SeccionamentoAgenciadora", {{"Seccionamento_Id", V(sComAgenciadora)}, {"Pessoa_Id_Empresa", V(ag2)}});
    dados->Inserir("VRK.SeccionamentoAgenciadora", {{"Seccionamento_Id", V(sComAgenciadora)}, {"Pessoa_Id_Empresa", V(ag3)}});
    auto escopo = Escopo();
    // This agency has both an issuer and linked companies. The link takes precedence over the
    // issuer's e1, and of the two links the later one counts, hence e3.
    EXPECT_EQ(dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), com), e3);
    // Without a link, the look-up goes from the agency's issuer to that person's company, e1.
    EXPECT_EQ(dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), sem), e1);
    try {
        dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), nada);
        ADD_FAILURE() << "sem configuração deveria falhar";
    } catch (const std::exception& e) {
        // The whole message is compared, carriage returns included, so any change to its wording
        // or line breaks has to be made here too.
        EXPECT_EQ(std::string(e.what()),
                  "\r\rA configuração da empresa emitente do voucher ainda\rnão foi feita para esta agência.\r\r"
                  "Informe o comercial sobre este problema!");
    }
}

TEST_F(ContainerVendasTest, PromotionalSeatsOfATrip) {
    // A ticket type of its own: the first two-character code (and id of the reserved
    // range) nobody holds; the table has no auto id.
    std::string tipo;
    int tipoId = 0;
    // Tries codes until an insert succeeds: i = 0 gives V0, 10 gives W0 and 23 gives X3.
    for (int i = 0; i < 100 && tipo.empty(); ++i) {
        const std::string codigo = std::string(1, char('V' + i / 10)) + char('0' + i % 10);
        // Gives each value of the process id modulo 90 a block of 100 ids, one per attempt, so the
        // range runs from 80000 to 88999.
        const int id = 80000 + int(::getpid() % 90) * 100 + i;
        try {
            platform::Query t(db.get());
            t.SetSQL("INSERT INTO VRK.TipoBilhete (Codigo, Descricao, Id) VALUES (:C, 'Promoção teste', :Id)");
            t.ParamByName("C").SetAsString(codigo);
            t.ParamByName("Id").SetAsInteger(id);
            t.ExecSQL();
            // Set only after the insert has succeeded. A rejected insert jumps to the empty
            // handler with tipo still blank, and the loop goes on to the next code.
            tipo = codigo;
            tipoId = id;
        } catch (const std::exception&) {
        }
    }
    ASSERT_FALSE(tipo.empty());
    // Matches both code and id, so that only the row inserted here can be deleted.
    Limpeza.push_back("DELETE FROM VRK.TipoBilhete WHERE Codigo = '" + tipo + "' AND Id = " + std::to_string(tipoId));
    const int regra = dados->Inserir("VRK.VendaBilhete", {{"TipoBilhete_Codigo", V(tipo)},
                                                          {"TipoBilhete_Id", V(tipoId)},
                                                          {"DataInicial", V("2031-01-01")},
                                                          {"DataFinal", V("2031-12-31")},
                                                          {"Confirmado", V(1)}});
    const int viagem = 80000 + int(::getpid() % 9000);
    // This block ties the trip to the sale rule, and through the rule to the ticket type and the
    // 2031 validity period that the look-ups below depend on.
    const int bloco = dados->Inserir("VRK.ViagemPoltronaEspecial", {{"Viagem_Id", V(viagem)},
                                                                   {"Tipo", V("Ação promocional")},
                                                                   {"Quantidade", V(2)},
                                                                   {"VendaBilhete_Id", V(regra)}});
    // Seat 12 goes in before seat 5 on purpose: the expected "05, 12" then shows that the list is
    // sorted and padded, not given in insertion order.
    for (const char* p : {"12", "5"})
        dados->Inserir("VRK.ViagemPoltronaEspecialNumero", {{"ViagemPoltronaEspecial_Id", V(bloco)}, {"Poltrona", V(p)}});
    auto escopo = Escopo();
    const platform::TDateTime dia = platform::EncodeDate(2031, 6, 1);
    EXPECT_EQ(consultasregrasvenda::ListaPoltronaEspecial_AcaoPromocional(*VelumarServidor->ConexaoMysqlGravacao(), viagem, "0001", tipo, dia, false), "05, 12");
    // With the last argument true, each seat stands on a line of its own and the final one also
    // ends in a line break.
    EXPECT_EQ(consultasregrasvenda::ListaPoltronaEspecial_AcaoPromocional(*VelumarServidor->ConexaoMysqlGravacao(), viagem, "0001", tipo, dia, true),
              "05\r\n12\r\n");
    // One day after the rule's last day, 2031-12-31, the trip has no promotional seats.
    EXPECT_EQ(consultasregrasvenda::ListaPoltronaEspecial_AcaoPromocional(*VelumarServidor->ConexaoMysqlGravacao(), viagem, "0001", tipo,
                                                                     platform::EncodeDate(2032, 1, 1), false),
              "");
    // The quotes must be taken as part of the type's value. No type has that code, so the list is
    // empty.
    EXPECT_EQ(consultasregrasvenda::ListaPoltronaEspecial_AcaoPromocional(*VelumarServidor->ConexaoMysqlGravacao(), viagem, "0001", "' OR ''='", dia, false), "");
    EXPECT_EQ(consultasregrasvenda::QtdPoltronaEspecial_AcaoPromocional(*VelumarServidor->ConexaoMysqlGravacao(), viagem, "0001", regra, dia), 2);
    // Rule id 0 gives a quantity of 0, not an error.
    EXPECT_EQ(consultasregrasvenda::QtdPoltronaEspecial_AcaoPromocional(*VelumarServidor->ConexaoMysqlGravacao(), viagem, "0001", 0, dia), 0);
}

TEST_F(ContainerVendasTest, TicketTotal) {
    // All five parts are present: 10 + 1 + 2 + 3 + 4 = 20.
    const int inteiro = Passagem(dados->Codigo("T"), "10", "4");
    const int semBalsa = Passagem(dados->Codigo("U"), "10", nullptr);
    auto escopo = Escopo();
    EXPECT_DOUBLE_EQ(consultasregrasvenda::ValorTotalPassagem(*VelumarServidor->ConexaoMysqlGravacao(), inteiro).ToDouble(), 20.0);
    // One NULL part turns the whole total into 0, not into the 10 + 1 + 2 + 3 = 16 of the parts
    // that remain. Callers see the same 0 for a ticket id of 0.
    EXPECT_DOUBLE_EQ(consultasregrasvenda::ValorTotalPassagem(*VelumarServidor->ConexaoMysqlGravacao(), semBalsa).ToDouble(), 0.0);
    EXPECT_DOUBLE_EQ(consultasregrasvenda::ValorTotalPassagem(*VelumarServidor->ConexaoMysqlGravacao(), 0).ToDouble(), 0.0);
}

TEST_F(ContainerVendasTest, LicenseGatewayIsTheLaterActiveRow) {
    // Taken before any row is inserted and kept to the end of the test, because the look-up takes
    // no key of this test: an active license row added by another test could become the winner.
    TravaBanco trava(kTravaGatewayLicenca);
    const std::string token = "tok-vendas-" + dados->Codigo("");
    Limpeza.push_back("DELETE FROM KaPassagem.Gateway WHERE token LIKE '" + token + "%'");
    // The two rows that must lose on active or category come after the expected one. A look-up
    // that just took the newest row would therefore give the wrong answer.
    db->ExecSQL("INSERT INTO KaPassagem.Gateway (type, category, description, active, host, token) VALUES "
                "('KaPassagem', 'license', 'antigo', 1, 'https://antigo.exemplo', '" + token + "-1'), "
                "('KaPassagem', 'license', 'atual', 1, 'https://atual.exemplo', '" + token + "-2'), "
                "('KaPassagem', 'license', 'inativo', 0, 'https://inativo.exemplo', '" + token + "-3'), "
                "('KaPassagem', 'outra', 'outra', 1, 'https://outra.exemplo', '" + token + "-4')");
    // The row that must win: the latest active license row (a test that does not take the
    // lock may still be removing rows of its own).
    auto ultima = [&] {
        platform::Query q(db.get());
        q.Open("SELECT MAX(Id) FROM KaPassagem.Gateway WHERE active = 1 AND category = 'license'");
        return q.Fields(0).AsInteger();
    };
    auto escopo = Escopo();
    TKaPassagemGateway g;
    int esperado = 0;
    // The expected id is read before and after the look-up, and the result is accepted only if
    // both readings agree, so a row that comes or goes in between causes another try. After five
    // tries the last pair is compared as it stands.
    for (int tentativa = 0; tentativa < 5; ++tentativa) {
        esperado = ultima();
        g = dadosreferencia::LicencaHashKaPassagem(*VelumarServidor->ConexaoMysqlGravacao());
        if (esperado == ultima()) break;
    }
    EXPECT_EQ(g.Id, esperado);
    platform::Query q(db.get());
    q.SetSQL("SELECT Id FROM KaPassagem.Gateway WHERE token = :T");
    q.ParamByName("T").SetAsString(token + "-2");
    q.Open();
    // The details are compared only when this test's second row is the winner; a newer active
    // license row from elsewhere would have other texts. The active flag and category below hold
    // for whichever row wins.
    if (esperado == q.Fields(0).AsInteger()) {
        EXPECT_EQ(g.Description, "atual");
        EXPECT_EQ(g.Host, "https://atual.exemplo");
        EXPECT_EQ(g.Token, token + "-2");
    }
    EXPECT_TRUE(g.Active);
    EXPECT_EQ(g.Category, "license");
    EXPECT_TRUE(g.User.empty());
    EXPECT_TRUE(g.Password.empty());
    // Removes the rows while the lock is still held. The DELETE queued at the start covers a test
    // that ends before this point.
    db->ExecSQL("DELETE FROM KaPassagem.Gateway WHERE token LIKE '" + token + "%'");
}

// A stretch with twelve additional fares: the fare record holds eleven in the order the
// routine gives them, and the twelfth is named in the service log instead of vanishing.
// The demo pricing rule of the stretch (30.00) replaces the table fare.
TEST_F(ContainerVendasTest, AdditionalFaresPastElevenAreLogged) {
    const std::string linha = dados->Codigo("L");
    const int linhaId = dados->Inserir("VRK.Linha", {{"Codigo", V(linha)}});
    dados->Inserir("VRK.TarifaTrecho", {{"Linha_Id", V(linhaId)}, {"Embarque_Id", V(1)}, {"Desembarque_Id", V(2203)},
                                        {"TipoVeiculo_Id", V(3101)}, {"DataInicial", V("2020-01-01")},
                                        {"Mensagem", V("OK")}, {"TarifaCalc", V("80")}, {"Tarifa", V("80")},
                                        {"TarifaReferencial", V("80")}, {"Seguro", V("1")}, {"TaxaEmbarque", V("4.5")},
                                        {"Adicional", V("78")}, {"Pedagio", V("0")}, {"Balsa", V("0")},
                                        {"DescontoRecurso", V("0")}});
    std::vector<int> ids;
    // Fare i is worth i.00 and its id goes to ids[i - 1], so id and value can both be checked
    // against the position in the record.
    for (int i = 1; i <= 12; ++i)
        ids.push_back(dados->Inserir("VRK.TarifaAdicional",
                                     {{"Linha_Id", V(linhaId)}, {"Embarque_Id", V(1)}, {"Desembarque_Id", V(2203)},
                                      {"TipoVeiculo_Id", V(3101)}, {"DataInicial", V("2020-01-01")},
                                      {"Descricao", V("Adicional " + std::to_string(i))},
                                      {"Valor", V(std::to_string(i) + ".00")}}));
    auto escopo = Escopo();
    TItinerarioTarifaDesconto it{"0001", "0120", "0001", "0120"};
    const platform::TDateTime dia = platform::EncodeDateTime(2036, 3, 10, 9, 0, 0, 0);
    const TBuscaTarifaDesconto r =
        consultasprecificacao::BuscarTarifaDesconto(it, it, linha, "01", "Ida", 3, dia, dia, dia, false, false, 0);
    EXPECT_EQ(r.Tarifa, platform::Currency(30));
    EXPECT_EQ(r.TarifaReal, platform::Currency(30));
    // Covers the eleven slots the record has: slot 0 holds the first fare at 1.00 and slot 10 the
    // eleventh at 11.00. The twelfth, ids[11], must show up only in the log.
    for (size_t i = 0; i < TBuscaTarifaDesconto::MaxAdicionais; ++i) {
        EXPECT_EQ(r.AdicionalListaId[i], ids[i]) << i;
        EXPECT_DOUBLE_EQ(r.AdicionalListaValor[i], double(i + 1)) << i;
    }
    // The id of the twelfth fare ties the message to this run. The text stops before the amount,
    // so the way the amount is formatted is left open.
    const std::string esperado = "adicional além do limite de 11 ignorado: Id " + std::to_string(ids[11]) + ", valor ";
    int achadas = 0;
    std::error_code ec;
    // Walks all subfolders, so the test does not depend on how the log names its files. If the
    // folder cannot be opened, the error code overload gives an empty walk, and the count below
    // fails.
    for (const auto& e : fs::recursive_directory_iterator(ExeFolder() + "Log", ec)) {
        if (!e.is_regular_file()) continue;
        std::ifstream f(e.path());
        for (std::string l; std::getline(f, l);)
            if (l.find(esperado) != std::string::npos) ++achadas;
    }
    // Exactly one line: the dropped fare must be reported, but not twice, even though the same
    // stretch is passed for both itinerary arguments.
    EXPECT_EQ(achadas, 1);
}

}  // namespace
}  // namespace vendastest
