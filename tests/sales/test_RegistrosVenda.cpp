// The sale recording's writers against the private database: the ticket row's NULL and
// rounding rules and its history, the loader, the look-up by id, the satellite and
// discount rows, reservations replaced by a sale, sales and their items, the loyalty
// transaction, the history numbering under two clients, and the card-programme, wallet
// and cashback records. Writers that take a connection run in process on the client's
// session; the published ones over TCP.
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uClassDetalhePassagem.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/db/MemTable.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "sales/recording/uGravacaoVenda.h"
#include "host/uContextoChamada.h"
#include "sales/cards/uMovimentoKacard.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "host/uConexoesSessao.h"
#include "sales/recording/uMovimentosVenda.h"

namespace vendastest {
namespace {

using platform::Currency;
using platform::Variant;

// The cleanup statements and several queries below spell out 82001 as text instead of using this
// constant, so changing it alone would leave rows of the new company behind and make the history
// queries read nothing.
constexpr const char* kEmpresaRegistro = "82001";

// Amounts are given as decimal text so that a case such as 10.125 reaches the writer as exactly
// that value. Through a double, a tie between two cents could already lean to one side.
Currency Moeda(const char* texto) { return Currency::FromPlainString(texto); }

// Test rows are put in with the fixture's own db connection, while the code under test writes
// through the session's connections or over TCP. Results are read back with db, so a case checks
// what reached the tables and not only what the call returned. Whatever a case creates outside the
// helpers needs its own entry in Limpeza.
class RegistroTest : public VendasTest {
protected:
    // The ticket and reservation services as the sales module builds them, on the session's
    // connections (inside an Escopo()).
    TServicoPassagem ServicoPassagem() {
        // The write connection is fetched here, at construction, while the read side is handed
        // over as a function. A service built outside the session scope would therefore already
        // fail to have the right write connection, so build a new one for each use.
        return TServicoPassagem(*conexoessessao::Gravacao(), conexoessessao::Leitura, {});
    }
    // Both connections are passed as functions and not called here, unlike the ticket service
    // above, so the connection is looked up when the service asks for it.
    TServicoApoioGravacao ServicoReserva() {
        return TServicoApoioGravacao(conexoessessao::Gravacao, conexoessessao::Leitura);
    }
    // A ticket of the test company, removed at the end with its history.
    int Passagem(const std::string& bilhete, std::initializer_list<std::pair<const char*, Variant>> extra = {}) {
        // Issued by the operator's agency unless the case names another.
        bool agencia = false;
        // A column may appear only once in an INSERT, so the default agency is added only when the
        // case brings no CodAgExt of its own. The comparison is by exact spelling: "codagext"
        // would not be recognised and the statement would name the column twice.
        for (const auto& [c, v] : extra) agencia = agencia || std::string(c) == "CodAgExt";
        std::string nomes = "Codigo, Modelo, Serie, Bilhete", valores = ":Codigo, :Modelo, :Serie, :Bilhete";
        if (!agencia) {
            nomes += ", CodAgExt";
            valores += ", '0001'";
        }
        // Each extra name serves both as the column and as the parameter, and the values are bound
        // in a later loop over the same list. The names must be real columns and must not repeat
        // Codigo, Modelo, Serie or Bilhete.
        for (const auto& [c, v] : extra) {
            nomes += std::string(", ") + c;
            valores += std::string(", :") + c;
        }
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO DaROD.MSGPA50 (" + nomes + ") VALUES (" + valores + ")");
        q.ParamByName("Codigo").SetAsString(kEmpresaRegistro);
        // Model and series are stored right-aligned, ten and five characters wide. The calls under
        // test pass plain "TESTE" and "1", so these padded values also check that the writers pad
        // before they search.
        q.ParamByName("Modelo").SetAsString("     TESTE");
        q.ParamByName("Serie").SetAsString("    1");
        q.ParamByName("Bilhete").SetAsString(bilhete);
        for (const auto& [c, v] : extra) q.ParamByName(c).SetValue(v);
        q.ExecSQL();
        Limpar(bilhete);
        // Limpar only queues text and runs nothing on db, so the last insert on this connection is
        // still the ticket and its id can be read here.
        return int(db->LastInsertId());
    }
    // Rows are matched by company and number alone, without model or series, so a number must
    // belong to one case. Because it only queues the statements, it can be called before the
    // ticket exists, which covers a writer that fails halfway.
    void Limpar(const std::string& bilhete) {
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '82001' AND cBilhet = '" + bilhete + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '82001' AND Bilhete = '" + bilhete + "'");
    }
    // The order numbers are compared and sorted as text. Zero padding to two digits keeps that the
    // same as numeric order, "09" before "10", for the entries written here.
    std::vector<std::string> Ordens(const std::string& bilhete) {
        platform::Query q(db.get());
        q.SetSQL("SELECT cOrdem FROM DaROD.MSATA63 WHERE cCodigo = '82001' AND cBilhet = :B ORDER BY cOrdem");
        q.ParamByName("B").SetAsString(bilhete);
        q.Open();
        std::vector<std::string> r;
        for (q.First(); !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
        return r;
    }
    // The first column of the first row as text ("NULL" for NULL, "" for no row).
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        // A column that holds an empty text gives the same answer as a missing row. Aggregates
        // behave differently: COUNT(*) over nothing yields "0" and GROUP_CONCAT over nothing
        // yields "NULL", so expectations must be chosen by the kind of query.
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    // Builds an unsaved record: Id is left alone, so writing it inserts. Model and series are
    // deliberately unpadded here. Hora, 09:15, differs from the two 07:30 times, so a writer that
    // mixed up the time columns would be noticed.
    TMSGPA50 Registro(const std::string& bilhete) {
        TMSGPA50 m;
        m.Codigo = kEmpresaRegistro;
        m.Empresa = kEmpresaRegistro;
        m.Modelo = "TESTE";
        m.Serie = "1";
        m.Bilhete = bilhete;
        m.CodLin = "1000";
        m.Sentido = "1";
        m.TipoBilh = "01";
        m.SitBilh = "N";
        m.Saida = platform::EncodeDate(2027, 6, 15);
        m.HorInic = platform::EncodeTime(7, 30, 0);
        m.HorPart = platform::EncodeTime(7, 30, 0);
        m.Hora = platform::EncodeTime(9, 15, 0);
        return m;
    }
    std::string Id(int id) { return std::to_string(id); }
};

// ---- Ticket row ----

TEST_F(RegistroTest, TicketRowNullAndRoundingRulesWithItsHistory) {
    // The fare is rounded to cents with ties going to the even digit. 10.125 is a tie and drops to
    // 10.12, 10.135 is a tie and rises to 10.14, and 10.1251 lies past the half and becomes 10.13.
    // Rounding ties upwards would fail the first case.
    struct Caso {
        const char* tarifa;
        const char* gravada;
    } casos[] = {{"10.125", "10.12"}, {"10.135", "10.14"}, {"10.1251", "10.13"}};
    // Held until the end of the test, because the connection taken next and the in-process calls
    // work on the client's session that this scope provides.
    auto escopo = Escopo();
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    int n = 0;
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.tarifa);
        const std::string bilhete = dados->Codigo("T" + std::to_string(n++));
        // The ticket is inserted by the writer and not by Passagem(), so nothing else would queue
        // its removal. It is done before the write so that a failed assertion still leaves the
        // table clean.
        Limpar(bilhete);
        TMSGPA50 m = Registro(bilhete);
        // Seat "00" stands for no seat. The writer empties Poltrona and Linha in the record it was
        // given, and the row gets NULL for both and for HorInic and HorPart. The ticket at the end
        // of this test has the same times but seat "07", and its HorInic is kept.
        m.Poltrona = "00";
        m.Linha = "L1";
        m.OpConfir = "3001";
        m.Tarifa = Moeda(k.tarifa);
        THistoricoPassagem h;
        h.Operacao = "Venda";
        int32_t id = 0;
        Modulo()->Passagem().GravarMSGP50(m, h, id, c);
        ASSERT_GT(id, 0);
        // The new id comes back through the id argument while the record keeps Id 0. A caller that
        // writes the same record again must copy the id into it first, as done below, or the
        // second write would be another insert.
        EXPECT_EQ(m.Id, 0);
        EXPECT_TRUE(m.Poltrona.empty());
        EXPECT_TRUE(m.Linha.empty());
        const std::string where = " FROM DaROD.MSGPA50 WHERE Id = " + Id(id);
        // CONCAT_WS skips NULL arguments, so the columns that may be NULL are wrapped to keep
        // every value in its place. On insert an unset Venda is stored as day zero, 1899-12-30,
        // and Hora stays NULL although the record has 09:15. LENGTH 10 shows that "TESTE" was
        // padded.
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', IFNULL(Poltrona, 'NULL'), IFNULL(Linha, 'NULL'), "
                        "IFNULL(HorInic, 'NULL'), IFNULL(HorPart, 'NULL'), Tarifa, Venda, IFNULL(Hora, 'NULL'), "
                        "TRIM(Modelo), LENGTH(Modelo), TipVenda)" + where),
                  std::string("NULL|NULL|NULL|NULL|") + k.gravada + "|1899-12-30|NULL|TESTE|10|1");
        EXPECT_EQ(Ordens(bilhete), std::vector<std::string>{"01"});

        // An update always writes a history entry; Venda 0 is NULL there, Hora written.
        m.Id = id;
        // With the id set, the same call becomes an update, and the rules change: Venda goes from
        // 1899-12-30 to NULL and Hora from NULL to 09:15:00. The history must gain a second entry
        // and keep the first.
        Modulo()->Passagem().GravarMSGP50(m, h, id, c);
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', IFNULL(Venda, 'NULL'), Hora)" + where), "NULL|09:15:00");
        EXPECT_EQ(Ordens(bilhete), (std::vector<std::string>{"01", "02"}));
    }
    // An insert without OpConfir or a change of holder leaves no history.
    const std::string semHistorico = dados->Codigo("TS");
    Limpar(semHistorico);
    TMSGPA50 m = Registro(semHistorico);
    // A real seat and no OpConfir: this one record checks both that the insert leaves the history
    // empty and that the departure time survives when there is a seat.
    m.Poltrona = "07";
    THistoricoPassagem h;
    int32_t id = 0;
    Modulo()->Passagem().GravarMSGP50(m, h, id, c);
    EXPECT_TRUE(Ordens(semHistorico).empty());
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Poltrona, HorInic) FROM DaROD.MSGPA50 WHERE Id = " + Id(id)),
              "07|07:30:00");
}

TEST_F(RegistroTest, LoaderFindsByEitherCompanyAndAnUpdateKeepsWhatItLoaded) {
    const std::string bilhete = dados->Codigo("C");
    // The row is stored under the ten-digit number, but the loader is called below with the short
    // one, so it has to match the two forms itself.
    const std::string numero = PadLeft(bilhete, 10, U'0');
    Limpar(numero);
    {
        platform::Query q(db.get());
        // The issuing company in Codigo differs from the one in Empresa, so the two look-ups below
        // can only succeed through different columns. The remaining columns hold distinct values
        // that an update would wipe out if the loader forgot to read them.
        q.SetSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Desconto, Acres, CatViag, "
                 "OpDigit, DataDigit, OExpReq, CidOri, Tarifa, SitBilh) VALUES ('82009', '82001', '     TESTE', "
                 "'    1', :B, 5.00, 1.50, '03', 'DIG', '2026-11-30', 'SSP', 'PVH', 20, 'N')");
        q.ParamByName("B").SetAsString(numero);
        q.ExecSQL();
        // Limpar covers company 82001 only. This ticket is issued under 82009, so its history and
        // its row need their own deletes.
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '82009' AND cBilhet = '" + numero + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '82009' AND Bilhete = '" + numero + "'");
    }
    auto escopo = Escopo();
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    for (const char* empresa : {"82009", "82001"}) {
        auto m = Modulo()->Passagem().CarregarPassagemConfirmacao(empresa, "TESTE", "1", bilhete, c);
        EXPECT_GT(m->Id, 0) << empresa;
    }
    auto m = Modulo()->Passagem().CarregarPassagemConfirmacao("82001", "TESTE", "1", bilhete, c);
    THistoricoPassagem h;
    int32_t id = 0;
    // The loaded record carries its Id, so this is an update of the same row. Nothing was changed
    // in between, which means that any difference in the query below comes from a column lost
    // between loading and writing.
    Modulo()->Passagem().GravarMSGP50(*m, h, id, c);
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Desconto, Acres, CatViag, OpDigit, DataDigit, OExpReq, CidOri) "
                    "FROM DaROD.MSGPA50 WHERE Id = " + Id(id)),
              "5.00|1.50|03|DIG|2026-11-30|SSP|PVH");

    // No match is answered with a record whose Id is 0, not with a null pointer, so callers must
    // test Id before they use or write the record.
    EXPECT_EQ(Modulo()->Passagem().CarregarPassagemConfirmacao("82001", "TESTE", "1", "99999999", c)->Id, 0);
    // A failed read is the caller's to see, not a record of Id 0 that would insert a copy.
    EXPECT_THROW(Modulo()->Passagem().CarregarPassagemConfirmacao("82001", "TESTE", "1", bilhete, nullptr), std::exception);
}

TEST_F(RegistroTest, LookUpByIdTakesOnlyAWholeNumber) {
    const std::string bilhete = dados->Codigo("P");
    const int id = Passagem(bilhete);
    struct Caso {
        // The argument travels as text. If it were placed into the query as typed, "1 OR 1=1"
        // would match the whole table; the expected result is no rows, just as for an unknown id
        // and for empty text.
        std::string arg;
        size_t linhas;
    } casos[] = {{Id(id), 1}, {"999999999", 0}, {"1 OR 1=1", 0}, {Id(id) + "; DELETE FROM Venda", 0}, {"", 0}};
    for (const Caso& k : casos) {
        auto p = platform::rpc::PacketFromJson(Chamar("BuscarPassagemConfirmacaoPorID", {json::value(k.arg)}));
        // An absent packet is counted as zero rows, so the test accepts either an empty packet or
        // none at all for an argument that finds nothing.
        EXPECT_EQ(p ? p->RowCount() : 0u, k.linhas) << k.arg;
    }
}

// ---- Satellite and discount rows ----

TEST_F(RegistroTest, ComplementRulesAndOneRowPerTicket) {
    // A stretch inside SP (ICMS 12, no base rule: the fare alone is the base).
    const int id = Passagem(dados->Codigo("M"), {{"Tarifa", V("100")}, {"TaxaEmb", V("5")}, {"Seguro", V("2")},
                                                 {"Pedagio", V("0")}, {"Balsa", V("0")}, {"CodOrig", V("0001")},
                                                 {"CodDes", V("0045")}});
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + Id(id));
    // Both cases write to the same ticket, so the second pass updates the row of the first. It
    // thus also shows IDAmigo going from NULL to "AB1" on an existing row, and the count after the
    // loop proves that no second row appeared.
    struct Caso {
        const char* amigo;
        const char* gravado;
    } casos[] = {{"ABC", "NULL"}, {"AB1", "AB1"}};
    auto escopo = Escopo();
    for (const Caso& k : casos) {
        TMSGPA50Complemento c;
        c.MSGPA50_Id = id;
        // The texts given here are not stored as they stand: the type "Promocional" comes back as
        // "Líquida" and the discount message "Promoção" as NULL. The real fare 33.335 becomes
        // 33.34, the even cent of the tie.
        c.TarifaTipo = "Promocional";
        c.DescontoMsgPassagem = "Promoção";
        c.TarifaReal = Moeda("33.335");
        c.IDAmigo = k.amigo;
        c.Seccionamento_UF_ICMS = "SP";
        Modulo()->Passagem().GravarMSGP50Complemento(c, VelumarServidor->ConexaoMysqlGravacao());
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', TarifaTipo, IFNULL(DescontoMsgPassagem, 'NULL'), TarifaReal, "
                        "IFNULL(IDAmigo, 'NULL'), Viagem_Id IS NULL, Pessoa_Id IS NULL) "
                        "FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + Id(id)),
                  std::string("Líquida|NULL|33.34|") + k.gravado + "|1|1");
        // The tax base is the ticket's own fare of 100, so 12 % gives 12.00. With the 5 and 2 of
        // the other charges included it would be 12.84, and on the TarifaReal written above about
        // 4.00. On a base of 100 the other taxes' value equals their percentage rounded to cents.
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', ICMSValor, ICMSPercentagem, OutrosTributosValor = "
                        "ROUND(OutrosTributosPercentagem, 2)) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " +
                        Id(id)),
                  "12.00|12.0000|1");
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + Id(id)), "1");
}

TEST_F(RegistroTest, CashDiscountComponentCarriedFromThePrincipal) {
    const int principal = Passagem(dados->Codigo("A"));
    const int vinculada = Passagem(dados->Codigo("B"));
    const int sozinha = Passagem(dados->Codigo("D"));
    for (int id : {principal, vinculada, sozinha})
        Limpeza.push_back("DELETE FROM MSGPA50Componente WHERE MSGPA50_Id = " + Id(id));
    // The principal and the linked ticket are joined before any component is written, because the
    // writer follows this link to find the discount to carry over. The third ticket has no link
    // and serves as the counter-example.
    dados->Inserir("VRK.PassagemVinculo",
                   {{"Passagem_Id_Principal", V(principal)}, {"Passagem_Id_Vinculada", V(vinculada)}, {"Tipo", V(1)}});
    auto valor = [](const char* v) { return platform::rpc::CurrencyToJson(Moeda(v)); };
    // The principal has to come first. The next call passes a zero value and an empty type for the
    // linked ticket, and the 5 and 10 it ends up with can only be copied from a component that
    // already exists.
    Chamar("GravarMSGPA50Componente", {principal, valor("5"), "Desconto à vista", valor("10")});
    Chamar("GravarMSGPA50Componente", {vinculada, valor("0"), "", valor("0")});
    Chamar("GravarMSGPA50Componente", {sozinha, valor("0"), "", valor("0")});
    const std::string sql = "SELECT CONCAT_WS('|', Tipo, Valor, Referencia) FROM MSGPA50Componente WHERE MSGPA50_Id = ";
    EXPECT_EQ(Valor(sql + Id(vinculada)), "Desconto à vista|5.0000|10.0000");
    // Zero with no principal to copy from writes no row at all, hence the empty text for a missing
    // row and not a row with zeros.
    EXPECT_EQ(Valor(sql + Id(sozinha)), "");
    // A value given updates the ticket's one row.
    Chamar("GravarMSGPA50Componente", {vinculada, valor("7"), "Outro", valor("3")});
    EXPECT_EQ(Valor(sql + Id(vinculada)), "Outro|7.0000|3.0000");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM MSGPA50Componente WHERE MSGPA50_Id = " + Id(vinculada)), "1");
}

TEST_F(RegistroTest, DiscountItemsAndTheirTotal) {
    const std::string bilhete = PadLeft(dados->Codigo("E"), 10, U'0');
    Passagem(bilhete, {{"Tarifa", V("100")}});  // the discounts stay within its fare
    // The Desconto rows are found through their items, so this delete is queued ahead of the one
    // that removes the items. The other way round the subquery would find nothing and the parents
    // would stay behind.
    Limpeza.push_back("DELETE FROM DaROD.Desconto WHERE Id IN (SELECT Desconto_Id FROM DaROD.DescontoItem "
                      "WHERE Empresa = '82001' AND Bilhete = '" + bilhete + "')");
    Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Empresa = '82001' AND Bilhete = '" + bilhete + "'");
    // Only the three amounts that matter to the cases vary; the rest of the long argument list is
    // fixed. Note that the literal 99.0 sits between the effective and the limit amount, so a
    // mix-up of positions would show up as an item of 99.
    auto desconto = [&](double recurso, double efetivo, double limite) {
        Chamar("DescontoPassagem", {kEmpresaRegistro, "TESTE", "1", bilhete, "0001", "3001", "Passageiro", "6999",
                                    46000.5, true, recurso, efetivo, 99.0, limite, 1.0, "CUPOM"});
    };
    // The first call has no effective amount and must leave no item, even though two other amounts
    // are given. The second has 12.5 as its effective amount and leaves exactly one, which
    // GROUP_CONCAT shows because any further item would be listed too.
    desconto(3, 0, 4);
    desconto(0, 12.5, 0);
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(Tipo, '=', ValorDesconto)) FROM DaROD.DescontoItem "
                    "WHERE Empresa = '82001' AND Bilhete = '" + bilhete + "'"),
              "Efetivo=12.50");
    // Inserted directly to show that an "Autorizado" item is left out of the total: the answer
    // below stays 12.5 and does not become 52.5.
    dados->Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(1)}, {"Empresa", V(kEmpresaRegistro)},
                                          {"Modelo", V("TESTE")}, {"Serie", V("1")}, {"Bilhete", V(bilhete)},
                                          {"Tipo", V("Autorizado")}, {"ValorDesconto", V("40")}});
    EXPECT_DOUBLE_EQ(
        Chamar("TotalDescontoAplicadoPassagem", {kEmpresaRegistro, "TESTE", "1", bilhete}).to_number<double>(), 12.5);
    // A ticket number without items totals zero and is not an error.
    EXPECT_DOUBLE_EQ(
        Chamar("TotalDescontoAplicadoPassagem", {kEmpresaRegistro, "TESTE", "1", "0000000000"}).to_number<double>(),
        0.0);
}

TEST_F(RegistroTest, DiscountStepsOfANewTicket) {
    const std::string bilhete = PadLeft(dados->Codigo("S"), 10, U'0');
    const int id = Passagem(bilhete, {{"Empresa", V(kEmpresaRegistro)}, {"Tarifa", V("80")}});
    // Same order as in the previous test: the parents are reached through the items and must be
    // deleted before them.
    Limpeza.push_back("DELETE FROM DaROD.Desconto WHERE Id IN (SELECT Desconto_Id FROM DaROD.DescontoItem "
                      "WHERE Empresa = '82001' AND Bilhete = '" + bilhete + "')");
    Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Empresa = '82001' AND Bilhete = '" + bilhete + "'");
    Limpeza.push_back("DELETE FROM DaROD.DescontoLiquido WHERE MSGPA50_Id = " + Id(id));
    Limpeza.push_back("DELETE FROM CortesiaAutorizacaoPassagem WHERE MSGPA50_Id = " + Id(id));
    // Stands in for the row of the sale's data set that the discount steps read by field name.
    // Telephone, coupon, DescontoRecurso and DescontoLimite are defined but never filled, so the
    // steps also have to cope with NULL there.
    platform::MemTable linha;
    for (const char* campo : {"Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero",
                              "Agencia_Codigo", "Agente_CodigoSAT", "Passageiro_Nome", "Passageiro_Telefone",
                              "CupomDesconto"})
        linha.AddFieldDef(campo, platform::FieldType::String, 20);
    for (const char* campo : {"DescontoRecurso", "DescontoEfetivo", "DescontoLimite", "DescontoLiquido"})
        linha.AddFieldDef(campo, platform::FieldType::Currency);
    linha.AddFieldDef("CortesiaAutorizacao_Id", platform::FieldType::Integer);
    linha.CreateDataSet();
    linha.Append();
    auto texto = [&](const char* c, const std::string& v) { linha.FieldByName(c).SetValue(Variant(v)); };
    texto("Bilhete_Empresa", kEmpresaRegistro);
    texto("Bilhete_Modelo", "TESTE");
    texto("Bilhete_Serie", "1");
    texto("Bilhete_Numero", bilhete);
    texto("Agencia_Codigo", "0001");
    texto("Agente_CodigoSAT", "3001");
    texto("Passageiro_Nome", "Passageiro");
    linha.FieldByName("DescontoEfetivo").SetValue(Variant(Moeda("8")));
    linha.FieldByName("DescontoLiquido").SetValue(Variant(Moeda("2.5")));
    linha.FieldByName("CortesiaAutorizacao_Id").SetValue(Variant(int64_t(77)));
    linha.Post();

    auto escopo = Escopo();
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    // The ordinary discount and the net discount are separate steps with separate tables. The 8
    // becomes an "Efetivo" item, and the 2.5 goes to DescontoLiquido under the ticket's id without
    // adding an item.
    ServicoPassagem().GravarDescontosPassagem(linha, "0001", "3001");
    ServicoPassagem().GravarDescontoLiquidoPassagem(linha, c);
    const std::string itens = "SELECT GROUP_CONCAT(CONCAT(Tipo, '=', ValorDesconto) ORDER BY Id) FROM DaROD.DescontoItem "
                              "WHERE Empresa = '82001' AND Bilhete = '" + bilhete + "'";
    EXPECT_EQ(Valor(itens), "Efetivo=8.00");
    EXPECT_EQ(Valor("SELECT CONCAT(ValorDesconto) FROM DaROD.DescontoLiquido WHERE MSGPA50_Id = " + Id(id)), "2.50");

    // The courtesy replaces the first item with one worth the whole ticket.
    TMSGPA50 m = Registro(bilhete);
    // Registro() gives the short model; here the record carries it at the stored width of ten.
    m.Modelo = "     TESTE";
    m.Tarifa = Moeda("80");
    // The boarding fee exists only in this record, not in the ticket row inserted above. The
    // expected item of 84.50 is 80 plus 4.50, so the courtesy's worth is taken from the record.
    // The earlier 8 and 2.5 do not reduce it.
    m.TaxaEmb = Moeda("4.5");
    ServicoPassagem().GravarCortesiaAutorizacaoPassagem(linha, m, id, "0001", "3001", c);
    EXPECT_EQ(Valor(itens), "Autorizado=84.50");
    EXPECT_EQ(Valor("SELECT CortesiaAutorizacao_Id FROM CortesiaAutorizacaoPassagem WHERE MSGPA50_Id = " + Id(id)),
              "77");
}

// ---- Reservations ----

TEST_F(RegistroTest, ReservationsOfTheSoldSeatAreReplaced) {
    // The demo trip's reservations on seats 21 to 24 (seed): valid, departed, departed but
    // held by an ALP authorisation, and the old "RESERVA"/"99999" form. Restored at the end.
    TravaBanco trava("velumar_registro_reservas");
    for (int id = 82001; id <= 82004; ++id) {
        // The seeded reservations are put back to "N" and not deleted, since they belong to the
        // seed. Their ticket number is the id padded to ten digits, 82001 as 0000082001, which is
        // how the history rows are found.
        Limpeza.push_back("UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id = " + Id(id));
        Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + Id(id));
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '00000" + Id(id) + "'");
    }
    const int vendida = Passagem(dados->Codigo("V"));
    // Only seat 22, whose reservation has departed, keeps "N". Seat 23 has departed as well but is
    // replaced because of its authorisation.
    struct Caso {
        const char* poltrona;
        int reserva;
        const char* situacao;
    } casos[] = {{"21", 82001, "S"}, {"22", 82002, "N"}, {"23", 82003, "S"}, {"24", 82004, "S"}};
    auto escopo = Escopo();
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.poltrona);
        TDetalhePassagem d;
        d.Codigo = kEmpresaRegistro;
        d.Modelo = "TESTE";
        d.Serie = "1";
        d.Bilhete = "1";
        d.CodLin = "1000";
        d.Saida = platform::EncodeDate(2027, 6, 15);
        d.HorInic = platform::EncodeTime(7, 30, 0);
        d.Sentido = "1";
        d.CodEmb = "0001";
        d.Desemb = "0002";
        d.Poltrona = k.poltrona;
        d.CodAgExt = "0001";
        d.Operador = "3001";
        // The id of the sold ticket is passed separately and is the one written to the link. The
        // Bilhete "1" in the detail does not match that ticket's number, so a writer that looked
        // the ticket up by number would fail here.
        ServicoReserva().SubstituirReserva(d, VelumarServidor->ConexaoMysqlGravacao(), vendida);
        EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(k.reserva)), k.situacao);
        // The status decides the other two expectations. Where the reservation was left alone,
        // link and history must both be missing, which Valor reports as empty text.
        const bool trocada = std::string(k.situacao) == "S";
        // The reservation is the principal side of the link and the sold ticket the linked side,
        // with type 6.
        EXPECT_EQ(Valor("SELECT CONCAT(Passagem_Id_Vinculada, '/', Tipo) FROM VRK.PassagemVinculo "
                        "WHERE Passagem_Id_Principal = " + Id(k.reserva)),
                  trocada ? Id(vendida) + "/6" : "");
        // The expected heading is 38 characters long, counting each accented letter as one, as
        // LEFT does. The rest of the entry is not compared.
        EXPECT_EQ(Valor("SELECT LEFT(mOp, 38) FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '00000" +
                        Id(k.reserva) + "'"),
                  trocada ? "Operação.....: Substituição de reserva" : "");
    }
    // A reservation already replaced is not touched again.
    TDetalhePassagem d;
    d.CodLin = "1000";
    d.Saida = platform::EncodeDate(2027, 6, 15);
    d.HorInic = platform::EncodeTime(7, 30, 0);
    d.Sentido = "1";
    d.CodEmb = "0001";
    d.Desemb = "0002";
    d.Poltrona = "21";
    // Seat 21 was replaced in the loop above, so this repeats the call on a reservation with
    // status "S". A second link would make the count 2.
    ServicoReserva().SubstituirReserva(d, VelumarServidor->ConexaoMysqlGravacao(), vendida);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = 82001"), "1");
}

// A departure with no trip row yet: the sale over a reserved seat still ends the
// reservation (the seat map would show it reserved and sold, and the reservation could
// become a second ticket on the seat); one of another seat or day stays.
TEST_F(RegistroTest, AReservationIsReplacedOnADepartureWithoutATripRow) {
    // Gives a day from 3 to 7, so that processes running side by side tend to use different days.
    // A process id ending in 4 gives 3 + 4 = 7 and the date 2031-03-07; the single digit is what
    // lets the text be built with a fixed "0".
    const int diaDoMes = 3 + ::getpid() % 5;
    const std::string dia = "2031-03-0" + std::to_string(diaDoMes);
    // This is the precondition of the whole case. With a trip on that day the reservation could be
    // found through it, and the test would no longer cover the departure without one.
    ASSERT_EQ(Valor("SELECT COUNT(*) FROM VRK.Viagem WHERE DataSaida = '" + dia + "'"), "0");
    auto reserva = [&](const char* poltrona, const std::string& saida) {
        const int32_t id = dados->Inserir(
            "DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("       BPE")},
                              {"Serie", V("    1")}, {"Bilhete", V(dados->Codigo("R"))}, {"CodLin", V("1000")},
                              {"Sentido", V("1")}, {"Saida", V(saida)}, {"HorInic", V("07:30:00")}, {"Viagem", V(saida)},
                              {"HorPart", V("07:00:00")}, {"Poltrona", V(poltrona)}, {"CodEmb", V("0001")},
                              {"Desemb", V("0002")}, {"TipoBilh", V("04")}, {"SitBilh", V("N")}, {"NomePass", V("Reserva")}});
        // These deletes are put at the front of the queue because the reservation's own removal is
        // already in it. The history is found by reading the ticket number from the reservation
        // row, so that row must still exist when the statement runs.
        Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + Id(id));
        Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = (SELECT Bilhete FROM "
                         "DaROD.MSGPA50 WHERE Id = " + Id(id) + ")");
        return id;
    };
    const int32_t vendidaPorCima = reserva("05", dia);
    // Same departure, different seat: it must keep "N", which shows that the search is narrowed to
    // the seat and does not end every reservation of the departure.
    const int32_t outraPoltrona = reserva("06", dia);
    const int vendida = Passagem(dados->Codigo("V"));
    auto escopo = Escopo();
    TDetalhePassagem d;
    d.Codigo = kEmpresaRegistro;
    d.Modelo = "TESTE";
    d.Serie = "1";
    d.Bilhete = "1";
    d.CodLin = "1000";
    d.Saida = platform::EncodeDate(2031, 3, diaDoMes);
    d.HorInic = platform::EncodeTime(7, 30, 0);
    d.Sentido = "1";
    d.CodEmb = "0001";
    d.Desemb = "0002";
    // The seat is given as "5" while the reservation has "05", so the two spellings must be
    // treated as the same seat.
    d.Poltrona = "5";
    d.CodAgExt = "0001";
    d.Operador = "3001";
    ServicoReserva().SubstituirReserva(d, VelumarServidor->ConexaoMysqlGravacao(), vendida);
    // One text holds both results: the status "S" and the count of links of type 6 from this
    // reservation to the sold ticket, which must be exactly one.
    EXPECT_EQ(Valor("SELECT CONCAT(SitBilh, '/', (SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal "
                    "= M.Id AND Passagem_Id_Vinculada = " + Id(vendida) + " AND Tipo = 6)) FROM DaROD.MSGPA50 M "
                    "WHERE M.Id = " + Id(vendidaPorCima)),
              "S/1");
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(outraPoltrona)), "N");
}

TEST_F(RegistroTest, GratuityTicketTypes) {
    // The type alone does not always decide. "06" is a gratuity at fare 0 but not at 10, "17" is
    // one even with a fare of 10, and "01" is not one even at fare 0.
    struct Caso {
        const char* tipo;
        const char* tarifa;
        bool gratuidade;
    } casos[] = {{"06", "0", true}, {"06", "10", false}, {"17", "10", true}, {"01", "0", false}, {"11", "0", true}};
    for (const Caso& k : casos)
        EXPECT_EQ(TGravacaoVenda::EhTipoBilheteGratuidade(k.tipo, Moeda(k.tarifa)), k.gratuidade) << k.tipo << k.tarifa;
}

// ---- Sales and items ----

TEST_F(RegistroTest, NewSalesTheOpenOneAndTheActingUser) {
    // The ids of the new sales are not known yet, so they are matched by user and by a seller
    // number kept for this test. The lower bound on Id keeps the delete away from rows with
    // smaller ids.
    Limpeza.push_back("DELETE FROM Venda WHERE Usuarios_Id = 3002 AND Id > 82999 AND Pessoa_Id_Vendedor = 82999");
    const int a = Chamar("GravarVenda", {5, 1, 82999, 3002}).to_number<int>();
    const int b = Chamar("GravarVenda", {5, 1, 82999, 3002}).to_number<int>();
    EXPECT_GT(b, a);
    // Dates are compared with the agency's local time as the database computes it, so the clock
    // and time zone of the test process play no part. Type 5 reads back as "Confirmação", and the
    // record time may lie up to two minutes from now.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Tipo, Confirmada, DataOperacao = DATE(Func_HoraLocalSecc(1, NOW())), "
                    "DataRegistro = DataOperacao, ABS(TIMESTAMPDIFF(SECOND, TIMESTAMP(DataRegistro, HoraRegistro), "
                    "Func_HoraLocalSecc(1, NOW()))) < 120) FROM Venda WHERE Id = " + Id(a)),
              "Confirmação|0|1|1|1");
    // With two open sales the newer one is returned. Once it is confirmed the older one comes up,
    // and a type with no open sale gives 0.
    EXPECT_EQ(Chamar("VerificarVendaEmAberto", {5, "0001", 82999, 3002}).to_number<int>(), b);
    db->ExecSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = " + Id(b));
    EXPECT_EQ(Chamar("VerificarVendaEmAberto", {5, "0001", 82999, 3002}).to_number<int>(), a);
    EXPECT_EQ(Chamar("VerificarVendaEmAberto", {1, "0001", 82999, 3002}).to_number<int>(), 0);
    // Another user's or agency's sale is refused on TCP.
    EXPECT_FALSE(Erro("GravarVenda", {5, 1, 82999, 3001}).empty());
    EXPECT_FALSE(Erro("GravarVenda", {5, 2, 82999, 3002}).empty());
    EXPECT_FALSE(Erro("GravarVendaOutraAgencia", {5, 2, 1, 82999, 82999, 3001}).empty());
    // Zero covers both a sale without a customer and a sale that does not exist; the caller cannot
    // tell them apart by this value.
    EXPECT_EQ(Chamar("ClienteIdVenda", {a}).to_number<int>(), 0);
    EXPECT_EQ(Chamar("ClienteIdVenda", {999999999}).to_number<int>(), 0);
}

TEST_F(RegistroTest, ItemWritersNeedTheTicketAndBPeItemsStayOne) {
    // A number of this process only: the printed-form writers read it as an integer.
    const std::string bilhete = PadZerosInt(820000000 + int(::getpid() % 10000000), 10);
    const int passagem = Passagem(bilhete);
    const int venda = dados->Inserir("Venda", {{"Tipo", V(5)}, {"Confirmada", V(0)}, {"Seccionamento_Id", V(1)}});
    for (const char* t : {"VendaItemBPE", "VendaItemECF", "VendaItemReserva", "VendaItem"})
        Limpeza.push_back(std::string("DELETE FROM ") + t + " WHERE Venda_Id = " + Id(venda));
    {
        auto escopo = Escopo();
        platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
        // Called twice on purpose: the second call finds the item already there, and the count
        // below must remain 1.
        Modulo()->Itens().BPe_GravarVendaItem(venda, passagem, c);
        Modulo()->Itens().BPe_GravarVendaItem(venda, passagem, c);
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VendaItemBPE WHERE Venda_Id = " + Id(venda)), "1");
    // The texts are compared in full because the writers differ. The BP-e one puts its own prefix
    // before the message, the other two return it bare.
    EXPECT_EQ(Erro("GravarVendaItemBPe", {venda, kEmpresaRegistro, "TESTE", "1", "0000000001", 0}),
              "Erro ao vincular venda item BPE: Passagem não encontrada no sistema.");
    EXPECT_EQ(Erro("GravarVendaItemECF", {venda, kEmpresaRegistro, "TESTE", "1", "0000000001", 0}),
              "Passagem não encontrada no sistema.");
    EXPECT_EQ(Erro("GravarVendaItemReservaImpresso", {venda, kEmpresaRegistro, "TESTE", "1", "1"}),
              "Passagem não encontrada no sistema.");
    Chamar("GravarVendaItemECF", {venda, kEmpresaRegistro, "TESTE", "1", bilhete, 0});
    Chamar("GravarVendaItemReservaImpresso", {venda, kEmpresaRegistro, "TESTE", "1", bilhete});
    // The sale was given the ticket by company, model, series and number, so an equal id proves
    // that the number was resolved to the right ticket.
    EXPECT_EQ(Valor("SELECT MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = " + Id(venda)), Id(passagem));
    EXPECT_EQ(Valor("SELECT MSGPA50_Id FROM VendaItemReserva WHERE Venda_Id = " + Id(venda)), Id(passagem));
    // Repeated after the other writers ran, to show that they wrote to their own tables and added
    // nothing to the BP-e items.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VendaItemBPE WHERE Venda_Id = " + Id(venda)), "1");
}

TEST_F(RegistroTest, PrintedFormItemOncePerSaleUnlessFiscalPrinter) {
    // Two identical calls leave one item for an ordinary form and two for a model starting with
    // "ECF", whether in capitals or not.
    struct Caso {
        const char* prefixo;
        const char* linhas;
    } casos[] = {{"B", "1"}, {"ECF", "2"}, {"ecf", "2"}};
    const int venda = dados->Inserir("Venda", {{"Tipo", V(5)}, {"Confirmada", V(0)}, {"Seccionamento_Id", V(1)}});
    Limpeza.push_back("DELETE FROM VendaItem WHERE Venda_Id = " + Id(venda));
    int n = 0;
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.prefixo);
        // A form of its own model: company 00001, series 1, number 5.
        const std::string modelo = (k.prefixo + std::to_string(n++) + dados->Codigo("")).substr(0, 10);
        const int modeloId = dados->Inserir("ModeloImpresso", {{"Codigo", V(modelo)}});
        const int serieId = dados->Inserir("SerieImpresso", {{"Codigo", V("1")}});
        const int produto = dados->Inserir("Produto", {{"Codigo", V(modelo)}, {"Descricao", V("Formulário")},
                                                       {"Pessoa_Id_Empresa", V(2201)}});
        dados->Inserir("ProdutoImpresso",
                       {{"Produto_Id", V(produto)}, {"ModeloImpresso_Id", V(modeloId)}, {"SerieImpresso_Id", V(serieId)}});
        const int individual = dados->Inserir("ProdutoIndividual", {{"Produto_Id", V(produto)}, {"Numero", V(5)}});
        // The ticket carries the padded model and number, while the call below passes the short
        // model and "5". The writer has to find both this row and the individual form numbered 5.
        const int passagem = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")},
                                                              {"CodAgExt", V("0001")},
                                                              {"Modelo", V(PadLeft(modelo, 10, U' '))},
                                                              {"Serie", V("    1")}, {"Bilhete", V("0000000005")}});
        for (int i = 0; i < 2; ++i) Chamar("GravarVendaItem", {venda, "00001", modelo, "1", "5"});
        // The three cases share one sale, so the count is limited to this case's form. MIN merely
        // picks the value out of rows that should be alike, one or two of them.
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COUNT(*), MIN(MSGPA50_Id), MIN(ProdutoIndividual_Id)) FROM VendaItem "
                        "WHERE Venda_Id = " + Id(venda) + " AND ProdutoIndividual_Id = " + Id(individual)),
                  std::string(k.linhas) + "|" + Id(passagem) + "|" + Id(individual));
    }
    EXPECT_EQ(Erro("GravarVendaItem", {venda, "00001", "SEMFORMA", "1", "5"}), "Passagem não encontrada no sistema.");
}

// ---- Loyalty, requisition fare, remarking, history ----

TEST_F(RegistroTest, LoyaltyTransactionCountsTicketsWithCPF) {
    // The only ticket that should count. Its value is fare 50 plus boarding fee 5 plus the 2.50 of
    // intermediation from its complement, 57.50 in all.
    const int comCPF = Passagem(dados->Codigo("F1"), {{"Tarifa", V("50")}, {"TaxaEmb", V("5")}, {"SitBilh", V("N")},
                                                      {"TipoBilh", V("01")}});
    const int semCPF = Passagem(dados->Codigo("F2"), {{"Tarifa", V("30")}, {"SitBilh", V("N")}, {"TipoBilh", V("01")}});
    const int gratuita = Passagem(dados->Codigo("F3"), {{"Tarifa", V("0")}, {"SitBilh", V("N")}, {"TipoBilh", V("01")}});
    const int cortesia = Passagem(dados->Codigo("F4"), {{"Tarifa", V("40")}, {"SitBilh", V("N")}, {"TipoBilh", V("17")}});
    const int cancelada = Passagem(dados->Codigo("F5"), {{"Tarifa", V("40")}, {"SitBilh", V("C")}, {"TipoBilh", V("01")}});
    // The ticket without CPF is the one left out here, so it has no passenger linked. The other
    // three excluded tickets do have the passenger, so each is ruled out by its own cause: fare 0,
    // type 17 or status "C".
    for (int id : {comCPF, gratuita, cortesia, cancelada}) {
        dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(id)}, {"Pessoa_Id", V(82001)},
                                                    {"IntermediacaoValor", V(id == comCPF ? "2.50" : "0")}});
    }
    // The seller set here is expected as Pessoa_Id of the transaction, not the passenger, who
    // appears only in the item.
    const int venda = dados->Inserir("Venda", {{"Tipo", V(5)}, {"Confirmada", V(0)}, {"Seccionamento_Id", V(1)},
                                               {"Pessoa_Id_Vendedor", V(3001)}});
    for (int id : {comCPF, semCPF, gratuita, cortesia, cancelada})
        dados->Inserir("VendaItemBPE", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
    Limpeza.push_back("DELETE FROM TransacaoFidelidadeItens WHERE TransacaoFidelidade_Id IN "
                      "(SELECT Id FROM TransacaoFidelidade WHERE Referencia_Id = " + Id(venda) + ")");
    Limpeza.push_back("DELETE FROM TransacaoFidelidade WHERE Referencia_Id = " + Id(venda));

    // No payment at all is recorded as "Dinheiro". A single payment gives its own type and
    // instalments, here 3, and two different types become "Multi pagamento" without a number of
    // instalments.
    struct Caso {
        std::vector<std::pair<const char*, int>> pagamentos;  // type, instalments (0: none)
        const char* forma;
        const char* parcelas;
    } casos[] = {{{}, "Dinheiro", "NULL"},
                 {{{"Cartão de crédito", 3}}, "Cartão de crédito", "3"},
                 {{{"Dinheiro", 0}, {"PIX", 0}}, "Multi pagamento", "NULL"}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.forma);
        // Every case starts from a sale without payments or transaction, because the checks expect
        // exactly one transaction for the sale. Items go before their parents, since they are
        // found through them.
        velumar::test::ExecutarLimpeza(*db, "DELETE FROM VendaPagamentoItem WHERE VendaPagamento_Id IN (SELECT Id "
                                            "FROM VendaPagamento WHERE Venda_Id = " + Id(venda) + ")");
        db->ExecSQL("DELETE FROM VendaPagamento WHERE Venda_Id = " + Id(venda));
        velumar::test::ExecutarLimpeza(*db, "DELETE FROM TransacaoFidelidadeItens WHERE TransacaoFidelidade_Id IN "
                                            "(SELECT Id FROM TransacaoFidelidade WHERE Referencia_Id = " + Id(venda) + ")");
        db->ExecSQL("DELETE FROM TransacaoFidelidade WHERE Referencia_Id = " + Id(venda));
        for (const auto& [tipo, parcelas] : k.pagamentos) {
            platform::Query q(db.get());
            q.SetSQL("INSERT INTO VendaPagamento (Venda_Id, Tipo, Valor) VALUES (:V, :T, 10)");
            q.ParamByName("V").SetAsInteger(venda);
            q.ParamByName("T").SetAsString(tipo);
            q.ExecSQL();
            // A count of 0 means that the payment has no item row. The id read here is the
            // payment's, which was the last insert on db, so no other insert may come between the
            // two.
            if (parcelas)
                db->ExecSQL("INSERT INTO VendaPagamentoItem (VendaPagamento_Id, Operacao, QtdParcela) VALUES (" +
                            std::to_string(db->LastInsertId()) + ", 'Crédito', " + std::to_string(parcelas) + ")");
        }
        Chamar("GravarTransacaoFidelidade", {venda});
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COUNT(*), ValorTotal, FormaPagamento, IFNULL(NumeroParcela, 'NULL'), "
                        "Pessoa_Id, Sistema) FROM TransacaoFidelidade WHERE Referencia_Id = " + Id(venda)),
                  std::string("1|57.5000|") + k.forma + "|" + k.parcelas + "|3001|Vrk");
        // MAX only serves to place the single item's values next to the count. A second ticket
        // slipping in would already change the leading 1.
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COUNT(*), MAX(Documento), MAX(Email), MAX(MSGPA50_Id), MAX(Valor), "
                        "MAX(SituacaoTransacao)) FROM TransacaoFidelidadeItens WHERE TransacaoFidelidade_Id IN "
                        "(SELECT Id FROM TransacaoFidelidade WHERE Referencia_Id = " + Id(venda) + ")"),
                  "1|52998224725|passageira@exemplo.com|" + Id(comCPF) + "|57.5000|pending");
    }
}

TEST_F(RegistroTest, RequisitionFareAnswersWhetherItWrote) {
    const int id = Passagem(dados->Codigo("R"), {{"Tarifa", V("20")}});
    // The amounts differ from one another so that swapped columns would show. After the ticket id
    // they are fare, insurance, boarding fee, ferry and toll, the same order as in the query
    // below.
    EXPECT_TRUE(Chamar("GravarTarifaRequisitada", {id, 12.34, 1.0, 2.0, 0.0, 3.0}).as_bool());
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Tarifa, Seguro, TaxaEmb, Balsa, Pedagio) FROM DaROD.MSGPA50 WHERE Id = " +
                    Id(id)),
              "12.34|1.00|2.00|0.00|3.00");
    // An unknown ticket is answered with false and not with an error, so a caller has to look at
    // the result to know whether the fare was stored.
    EXPECT_FALSE(Chamar("GravarTarifaRequisitada", {999999999, 12.34, 1.0, 2.0, 0.0, 3.0}).as_bool());
}

TEST_F(RegistroTest, RemarkingReceiptForTheSessionsAgencyOnly) {
    const int id = Passagem(dados->Codigo("K"));
    // The call returns the id of the receipt it wrote, which is the only handle the cleanup and
    // the check have on the row.
    const int recibo = Chamar("GravarVendaRemarcacao", {"0001", 82001, id, 0, 15.0}).to_number<int>();
    Limpeza.push_back("DELETE FROM VendaRemarcacao WHERE Id = " + Id(recibo));
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', IFNULL(Pessoa_Id, 'NULL'), Valor, PassReimpressa) FROM VendaRemarcacao "
                    "WHERE Id = " + Id(recibo)),
              "NULL|15.00|1");
    // The session belongs to agency "0001". Naming another one must be refused, and Erro returns a
    // text only when the call fails.
    EXPECT_FALSE(Erro("GravarVendaRemarcacao", {"0002", 82001, id, 0, 15.0}).empty());
}

TEST_F(RegistroTest, HistoryNumbersStayUniqueUnderTwoClients) {
    const std::string bilhete = dados->Codigo("H");
    const int id = Passagem(bilhete);
    // Ids without a ticket must not disturb the numbering: the history of the real ticket still
    // has to begin at 01 below.
    Chamar("HistoricoPassagem", {0, "nada"});
    Chamar("HistoricoPassagem", {999999999, "nada"});
    velumar::test::RpcClient outro;
    outro.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    outro.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    {
        // The second client has its own session on the server. Its user, agency and terminal are
        // set there directly and not through a login, so that its calls are accepted like those of
        // the first client.
        auto s = Servidor->DSServer()->Sessions().Find(outro.SessionName());
        ASSERT_TRUE(s);
        platform::rpc::Principal p;
        p.Usuario_Id = 3002;
        p.Usuario_Login = "admin";
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = 1;
        s->SetPrincipal(p);
    }
    auto escrever = [&](velumar::test::RpcClient& cliente, const std::string& quem) {
        for (int i = 0; i < 20; ++i)
            cliente.Call("TSMVendas", "HistoricoPassagem", {id, quem + " " + std::to_string(i)});
    };
    // Each thread uses its own client, so the calls can overlap on the server, and both write to
    // the same ticket. The join comes before the history is read and before the second client is
    // closed.
    std::thread t([&] { escrever(outro, "B"); });
    escrever(Pdv, "A");
    t.join();
    outro.Close();
    const std::vector<std::string> ordens = Ordens(bilhete);
    // Two clients with 20 entries each make 40. Stopping here when the size differs keeps the loop
    // below from reading past the end.
    ASSERT_EQ(ordens.size(), 40u);
    // The sorted list must be exactly 01 to 40. Two writers that took the same next number would
    // leave a duplicate and shift everything after it.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(ordens[size_t(i)], PadZerosInt(i + 1, 2));
}

// ---- Card programme, cash movement, wallet, cashback ----

TEST_F(RegistroTest, CardProgrammeMovementsAndBalance) {
    // A terminal's movements come from a confirmed, paid sale of its agency.
    const int venda = dados->Inserir("Venda", {{"Tipo", V(5)}, {"Confirmada", V(1)}, {"Seccionamento_Id", V(1)}});
    dados->Inserir("VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Dinheiro")}, {"Valor", V("100.00")}});
    Limpeza.push_back("DELETE FROM VendaTransacaoCartao WHERE Venda_Id = " + Id(venda));
    auto valor = [](const char* v) { return platform::rpc::CurrencyToJson(Moeda(v)); };
    auto saldo = [&]() { return ChamarTudo("VendaCartaoKaCARD", {venda}); };
    // A sale without any card movement answers false. The balance is passed back separately in Out
    // and is read only after the last call, where the answer is true.
    EXPECT_FALSE(saldo().Result.as_bool());
    // A movement of zero is accepted but writes no row, as the count right after it shows.
    Chamar("KacardVendaTransacaoCartao", {"Venda", 1, venda, 0, 0, valor("0"), ""});
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VendaTransacaoCartao WHERE Venda_Id = " + Id(venda)), "0");
    Chamar("KacardVendaTransacaoCartao", {"Venda", 1, venda, 0, 0, valor("100"), ""});
    // An agency without an active account writes account 0 (the server's own flows move
    // another agency's account; a terminal only its own).
    {
        auto escopo = Escopo();
        TContextoChamada ctx(*VelumarServidor);
        // The cent is chosen to make the final balance tell something: it belongs to account 0,
        // and it comes back out with the refund of 30.01 below.
        GravarMovimentoKacard(ctx, "Venda", 999999, venda, 0, 0, Moeda("0.01"), "sem conta");
    }
    {
        auto escopo = Escopo();
        movimentosvenda::DevolucaoCartaoKaCARD(*VelumarServidor->ConexaoMysqlGravacao(), 1, 0, venda, 0, Moeda("30.01"));
        // Cancelling with a zero amount must fail and leave no trace; the list of movements below
        // contains only the two sales and the refund.
        EXPECT_THROW(movimentosvenda::CancelamentoCartaoKaCARD(*VelumarServidor->ConexaoMysqlGravacao(), 1, venda, 0, Currency()), std::exception);
    }
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(Tipo, ':', SeccionamentoCartaoKacard_Id) ORDER BY Id) "
                    "FROM VendaTransacaoCartao WHERE Venda_Id = " + Id(venda)),
              "Venda:82001,Venda:0,Devolução:82001");
    const velumar::test::RpcReply r = saldo();
    EXPECT_TRUE(r.Result.as_bool());
    ASSERT_EQ(r.Out.size(), 1u);
    // 100 plus 0.01 minus 30.01 gives 70. The balance therefore goes by the sale and includes the
    // movement on account 0; leaving that one out would give 69.99.
    EXPECT_EQ(platform::rpc::CurrencyFromJson(r.Out[0]), Moeda("70"));
}

TEST_F(RegistroTest, CashMovementItemAndOpenMovement) {
    auto escopo = Escopo();
    // The agency and user together have an open movement in the seed. A user without one gets 0
    // and not an error.
    EXPECT_EQ(movimentosvenda::MovimentoFinanceiroEmAberto_Id(*VelumarServidor->ConexaoMysqlGravacao(), 1, 3002), 82001);
    EXPECT_EQ(movimentosvenda::MovimentoFinanceiroEmAberto_Id(*VelumarServidor->ConexaoMysqlGravacao(), 1, 999999), 0);
    const int movimento = dados->Inserir("MovimentoFinanceiro", {{"Seccionamento_Id", V(1)}, {"Usuario_Id", V(82999)}});
    Limpeza.push_back("DELETE FROM MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " + Id(movimento));
    // The amount in is 12.5 and the amount out is zero. The zero side is stored as NULL, not as 0,
    // so sums and reports can tell that there was no amount out.
    EXPECT_TRUE(movimentosvenda::GravarMovimentoFinanceiro(*VelumarServidor->ConexaoMysqlGravacao(), movimento, 7, 8, Moeda("12.5"), Currency()));
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', ValorEntrada, IFNULL(ValorSaida, 'NULL')) FROM MovimentoFinanceiroItem "
                    "WHERE MovimentoFinanceiro_Id = " + Id(movimento)),
              "12.5000|NULL");
}

TEST_F(RegistroTest, WalletCreditsAndCashbackWithoutItsService) {
    const int normal = dados->Inserir("Pessoa", {{"Nome", V("Carteira normal")}});
    // Items and situations are found through the person's wallet, so both deletes are queued
    // before the one that removes the wallet itself.
    Limpeza.push_back("DELETE FROM CarteiraDigitalItem WHERE CarteiraDigital_Id IN (SELECT Id FROM CarteiraDigital "
                      "WHERE Pessoa_Id = " + Id(normal) + ")");
    Limpeza.push_back("DELETE FROM CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN (SELECT Id FROM "
                      "CarteiraDigital WHERE Pessoa_Id = " + Id(normal) + ")");
    Limpeza.push_back("DELETE FROM CarteiraDigital WHERE Pessoa_Id = " + Id(normal));
    const double validade = 47000.0;
    // Each credit comes from a refund of the terminal's agency that owes the customer 20,00.
    auto devolucao = [&] {
        return dados->Inserir("DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(1)},
                                                    {"Confirmada", V(1)},
                                                    {"Situacao", V("Devolução")},
                                                    {"RestituirCarteiraDigital", V(1)},
                                                    {"ValorRestituirViaAgencia", V("20.00")}});
    };
    auto credito = [&](int pessoa, int usuario, int origem) {
        return json::array{pessoa, usuario, 1, origem, "Reembolso", platform::rpc::CurrencyToJson(Moeda("20")),
                           validade};
    };
    // The person has no wallet yet, so the first credit has to create it and the second has to
    // find it again. Each call of devolucao() inserts a new refund, so the two credits have
    // different origins.
    Chamar("GravarCreditoCarteiraDigital", credito(normal, 3002, devolucao()));
    Chamar("GravarCreditoCarteiraDigital", credito(normal, 3002, devolucao()));
    // Joining two items and two situations to one wallet yields four rows, so only distinct ids
    // give the true counts: one wallet, two items and two situations, one of each per credit.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COUNT(DISTINCT CarteiraDigital.Id), COUNT(DISTINCT Item.Id), "
                    "COUNT(DISTINCT Situacao.Id), MAX(Situacao.Situacao), MAX(Item.Utilizado)) FROM CarteiraDigital "
                    "JOIN CarteiraDigitalItem AS Item ON Item.CarteiraDigital_Id = CarteiraDigital.Id "
                    "JOIN CarteiraDigitalSituacao AS Situacao ON Situacao.CarteiraDigital_Id = CarteiraDigital.Id "
                    "WHERE CarteiraDigital.Pessoa_Id = " + Id(normal)),
              "1|2|2|Normal|Não");
    // The seed's blocked wallet gets nothing, silently.
    Chamar("GravarCreditoCarteiraDigital", credito(82002, 3002, devolucao()));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM CarteiraDigitalItem WHERE CarteiraDigital_Id = 82002"), "0");
    // The two situations were there before the call. An unchanged count shows that a refused
    // credit does not even add a situation.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM CarteiraDigitalSituacao WHERE CarteiraDigital_Id = 82002"), "2");
    EXPECT_FALSE(Erro("GravarCreditoCarteiraDigital", credito(normal, 3001, devolucao())).empty());

    // A ticket of the passenger with CPF carrying a cashback rule: credited through the
    // cashback service; another user's session object is refused.
    const std::string bilhete = PadLeft(dados->Codigo("W"), 10, U'0');
    const int passagem = Passagem(bilhete, {{"SitBilh", V("N")}, {"Tarifa", V("40")}});
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(passagem)}, {"Pessoa_Id", V(82001)}});
    // The rule is a percentage of 10. The rows sent below carry 3 and 5 as their own value and
    // percentage, so the amount credited reveals which figures were used.
    const int regra = dados->Inserir("Cashback", {{"Linha_Id", V(4001)}, {"Descricao", V("Dez por cento")},
                                                  {"Tipo", V("Percentual")}, {"Valor", V("10")}});
    auto pacote = std::make_shared<platform::DataPacket>();
    for (const char* campo : {"Passageiro_CPF", "Empresa_Codigo", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero"})
        pacote->AddField(platform::PacketField{campo, platform::FieldType::String, 20});
    for (const char* campo : {"Cashback_Id"})
        pacote->AddField(platform::PacketField{campo, platform::FieldType::Integer, 0});
    for (const char* campo : {"Cashback_Valor", "Cashback_Percentagem"})
        pacote->AddField(platform::PacketField{campo, platform::FieldType::Currency, 0});
    // Rows are added to the shared packet and stay in it, so each later call sends the earlier
    // ones again. The values must follow the order in which the fields were added above.
    auto linha = [&](const char* cpf, int regra) {
        pacote->AppendRow({Variant(std::string(cpf)), Variant(std::string(kEmpresaRegistro)),
                           Variant(std::string("TESTE")), Variant(std::string("1")), Variant(bilhete),
                           Variant(int64_t(regra)), Variant(Moeda("3")), Variant(Moeda("5"))});
    };
    TSessao sessao;
    sessao.Usuario_Id = 3002;
    sessao.Seccionamento_Id = 1;
    sessao.Seccionamento_Codigo = "0001";
    // The packet and the session object are turned into JSON at each call, so rows added or a user
    // changed between calls take effect in the next one.
    auto cashback = [&]() {
        return Erro("VerificarEIncluirCashbackVenda",
                    {0, platform::rpc::PacketToJson(pacote), platform::rpc::TransferToJson(sessao)});
    };
    linha("", 9);  // no CPF: skipped
    linha("52998224725", 0);  // no rule: skipped
    EXPECT_EQ(cashback(), "");
    linha("52998224725", regra);
    // The cashback module is installed at start: the ticket is credited its rule's 10 % of
    // the 40,00 paid, not the row's 3,00.
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE Passagem_Id = " + std::to_string(passagem));
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE Tipo = 'Cashback' AND Referencia_Id = " +
                     std::to_string(passagem));
    EXPECT_EQ(cashback(), "");
    // 10 % of the fare of 40 is 4.00. Taking the row's value would give 3.00, and its percentage
    // of 5 would give 2.00.
    EXPECT_EQ(Valor("SELECT FORMAT(Valor, 2) FROM CarteiraDigitalItem WHERE Tipo = 'Cashback' AND Referencia_Id = " +
                    std::to_string(passagem)),
              "4.00");
    // Only the session object sent along changes; the connection is still that of user 3002. The
    // mismatch must be reported as an error.
    sessao.Usuario_Id = 3001;
    EXPECT_NE(cashback(), "");
}

}  // namespace
}  // namespace vendastest
