// The point of sale's recording of priced seats over TCP against the private database:
// what a call writes for each kind of sale, that a failure anywhere leaves nothing of the
// call, and that the sale is recorded under the caller's own session only.
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/PacoteFast.h"
#include "LinhasGravadas.h"
#include "support/PacotesTeste.h"
#include "VendasTeste.h"
#include "base/uCLPassagem.h"
#include "base/uClassDetalhePassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"

namespace vendastest {
namespace {

// The open sale of agency 0001 that the fast route records into here (demo data): the route
// writes into the sale it is given, which must exist.
constexpr int32_t kVendaRapida = 85002;

using platform::FieldType;
using platform::Variant;

// The company part of the forms these tests write. The cleanup statements and most of the queries
// below spell the same '84001' as a literal, so a change here must be made in them as well.
constexpr const char* kEmpresaGravacao = "84001";

// One priced row as the seat confirmation hands it to the recording.
struct LinhaGravada {
    // Usually a number from Numero, which also registers the deletes for whatever gets recorded
    // under it. A literal number needs cleanup statements of its own.
    std::string Bilhete;
    // Sent without padding. The ticket table holds it right-aligned to ten characters, so BPE84 is
    // stored as five blanks and the name; that is why queries on the table either TRIM the column
    // or spell the blanks out.
    std::string Modelo = "BPE84";
    bool ComViagem = false;  // a trip on a line no schedule knows: the schedule check refuses it
    // Plain decimal text. Pacote puts it into TarifaGravar, TarifaReal and Total alike, so a row
    // that adds a fee or takes a discount has to give its own Total through Campos to keep the sum
    // consistent.
    std::string Tarifa = "100";
    // Line 4000's 20:00 outbound on 2027-07-20, a schedule the checks accept, at this seat.
    int PoltronaDemo = 0;
    // Other text or amount columns of the row, by name.
    std::map<std::string, std::string> Campos = {};
    // Another departure of the same schedule: the day of July 2027, the time.
    int DiaDemo = 20;
    // Read only when PoltronaDemo is not 0, like the day above. A time without a schedule, such as
    // 03:17, makes a departure that does not exist.
    int HoraDemo = 20, MinutoDemo = 0;
};

// Builds the row packet and the confirmation parameter, makes the call, and reads the result back
// from the database instead of trusting the answer alone. What a test writes is found again by two
// keys derived from the process id, the agent and the form numbers, and the same keys drive the
// cleanup.
class GravacaoTest : public VendasTest {
protected:
    // Registers the deletes that find rows through the agent. They are put in before a test writes
    // anything, so they are in the list even when the test stops at its first assertion.
    void SetUp() override {
        VendasTest::SetUp();
        // The agent is this process's own, so no other test's open sale is found.
        agente = 84000000 + int32_t(getpid() % 900000);
        // The items are found through the sale's agent, so they must go while the sale row still
        // exists; the delete of VRK.Venda therefore comes last of the three.
        Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE Venda_Id IN (SELECT Id FROM VRK.Venda WHERE "
                          "Pessoa_Id_Vendedor = " + std::to_string(agente) + ")");
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPE WHERE Venda_Id IN (SELECT Id FROM VRK.Venda WHERE "
                          "Pessoa_Id_Vendedor = " + std::to_string(agente) + ")");
        Limpeza.push_back("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " + std::to_string(agente));
    }

    // Makes a ten-digit form number out of the process id and n: process 12345 with n = 7 gives
    // 1234507, padded to 0001234507. n has to stay within 0 to 99, since 100 would already be
    // number 0 of the next process id. Calling it again with the same n returns the same number
    // and merely registers the same deletes a second time.
    std::string Numero(int n) {
        const std::string b = std::to_string(getpid() % 100000 * 100 + n);
        const std::string bilhete = std::string(10 - b.size(), '0') + b;
        // Put at the front of the list because the complement is found through its ticket; once
        // the ticket row is deleted, the subselect would match nothing and the complement would
        // stay behind.
        Limpeza.Primeiro(
                       "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                       "Codigo = '84001' AND Bilhete = '" + bilhete + "')");
        // The history row carries the form number itself, so its place relative to the ticket's
        // delete does not matter.
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '84001' AND cBilhet = '" + bilhete + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete = '" + bilhete + "'");
        return bilhete;
    }

    // Turns the rows into the packet a terminal sends. The field list and the values of a row are
    // two separate sequences matched by position: texts, integers, amounts, the two dates, the two
    // flags. A column added to one of the name lists is picked up by both loops, but a new group
    // must be added to both sequences at the same place.
    json::value Pacote(const std::vector<LinhaGravada>& linhas) {
        std::vector<platform::PacketField> campos;
        const std::vector<const char*> textos = {
            "Sentido", "Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Empresa_Codigo",
            "Contrato_EmpresaCodigo", "ForcarTipoDeBilhete", "Linha_Codigo", "Origem_Codigo", "Destino_Codigo",
            "Embarque_Codigo", "Desembarque_Codigo", "Categoria_Codigo", "Tipo", "MotivoViagem", "Passageiro_Nome",
            "Passageiro_OrgaoExp", "Passageiro_RG", "Passageiro_Telefone", "TarifaTipo", "DescontoMsgPassagem",
            "Agencia_Codigo", "Agente_CodigoSAT", "CupomDesconto"};
        const std::vector<const char*> inteiros = {"Poltrona", "Semaforo_Id", "Viagem_Id", "Desconto_Id",
                                                   "PassagemVendaCasada_Id", "Precificacao_Id",
                                                   "Contrato_ItinerarioID"};
        // Amount columns that are neither the fare, the total nor named in Campos are sent as 0,
        // not as null.
        const std::vector<const char*> valores = {
            "TarifaGravar", "Seguro", "TaxaEmbarque", "Pedagio", "Total", "TarifaReal", "TarifaPromocional",
            "IntermediacaoValor", "IntermediacaoPercentagem", "TaxaServicoValor", "TaxaServicoPercentagem",
            "DescontoValor", "DescontoPercentagem", "DescontoBeneficio", "DescontoRecurso", "DescontoEfetivo",
            "DescontoAutorizado", "DescontoLimite", "DescontoCupomDescontoValor", "DescontoLiquido",
            "Contrato_ValorAcrescimo", "Contrato_ValorDesconto", "TarifaPraticada", "Adicional"};
        for (const char* n : textos) campos.push_back(CampoPacote(n, FieldType::String, 60));
        for (const char* n : inteiros) campos.push_back(CampoPacote(n, FieldType::Integer));
        for (const char* n : valores) campos.push_back(CampoPacote(n, FieldType::Currency));
        // These two loops fix the tail of the row. The four values pushed one by one at the end of
        // the row loop, two dates and then two flags, follow this order.
        for (const char* n : {"DataHoraSaida", "DataHoraViagem"}) campos.push_back(CampoPacote(n, FieldType::DateTime));
        for (const char* n : {"eOperacaoSimultanea", "VendaCasada"}) campos.push_back(CampoPacote(n, FieldType::Boolean));
        auto p = std::make_shared<platform::DataPacket>(campos);
        for (const LinhaGravada& l : linhas) {
            std::vector<Variant> row;
            for (const char* n : textos) {
                const std::string c = n;
                std::string v;
                // Presence in Campos decides, not content, so a test can send a column as blank on
                // purpose by mapping it to "". The tests on a blank agency and agent depend on
                // that.
                if (l.Campos.count(c)) v = l.Campos.at(c);
                else if (l.PoltronaDemo && c == "Linha_Codigo") v = "4000";
                else if (c == "Sentido") v = "Ida";
                else if (c == "Bilhete_Empresa" || c == "Empresa_Codigo") v = kEmpresaGravacao;
                else if (c == "Bilhete_Modelo") v = l.Modelo;
                else if (c == "Bilhete_Serie") v = "1";
                else if (c == "Bilhete_Numero") v = l.Bilhete;
                else if (c == "Linha_Codigo") v = l.ComViagem ? dados->Codigo("L") : "";
                else if (c == "Categoria_Codigo") v = "01";
                else if (c == "Origem_Codigo" || c == "Embarque_Codigo") v = "0001";  // demo agencies
                else if (c == "Destino_Codigo" || c == "Desembarque_Codigo") v = "0120";
                else if (c == "Tipo") v = "1";
                else if (c == "Passageiro_Nome") v = "Passageiro de teste";
                else if (c == "Agencia_Codigo") v = "0001";
                row.push_back(Variant(v));
            }
            // Campos wins over PoltronaDemo for the seat too. std::stoll throws on text that is
            // not a number, so an entry for one of these columns must be numeric.
            for (const char* n : inteiros)
                row.push_back(Variant(int64_t(l.Campos.count(n)        ? std::stoll(l.Campos.at(n))
                                              : std::string(n) == "Poltrona" ? l.PoltronaDemo
                                                                             : 0)));
            // With Tarifa "100" and nothing in Campos the row says TarifaGravar 100, TarifaReal
            // 100, Total 100 and the rest 0, which adds up. Setting TaxaEmbarque to 5 without also
            // setting Total to 105 would send a total that disagrees with its parts.
            for (const char* n : valores) {
                const std::string c = n;
                const std::string v = l.Campos.count(c) ? l.Campos.at(c)
                                       : c == "TarifaGravar" || c == "Total" || c == "TarifaReal" ? l.Tarifa
                                                                                                  : "0";
                row.push_back(Variant(platform::Currency::FromPlainString(v)));
            }
            // A row with neither a demo seat nor ComViagem names no departure: its line is blank
            // and both dates are null. Most tests of this fixture use such rows, so they need no
            // schedule and compete for no seat.
            const bool viagem = l.ComViagem || l.PoltronaDemo;
            // The seat takes precedence over ComViagem here, as it does for the line code, so a
            // row with both set is a row of the demo departure.
            const platform::TDateTime quando = l.PoltronaDemo ? platform::EncodeDateTime(2027, 7, uint16_t(l.DiaDemo), uint16_t(l.HoraDemo),
                                                                                 uint16_t(l.MinutoDemo), 0, 0)
                                                              : platform::EncodeDateTime(2036, 7, 1, 8, 0, 0, 0);
            // Departure and trip date get the same moment, which is the case of a passenger
            // boarding where and when the bus starts.
            row.push_back(viagem ? Variant(quando) : Variant::Null());
            row.push_back(viagem ? Variant(quando) : Variant::Null());
            row.push_back(Variant(false));
            row.push_back(Variant(false));
            p->AppendRow(row);
        }
        return platform::rpc::PacketToJson(p);
    }

    // A confirmation by operator 3002 at agency 0001 with no sale given, so the call finds or
    // opens the agent's sale itself. Tests that record into an existing sale set Venda_Id and
    // usually TipoConfirmacao on the copy they receive.
    uCLPassagem::TConfirmacaoParam Param() {
        uCLPassagem::TConfirmacaoParam p;
        p.Agencia_Codigo = "0001";
        p.Agente_CodigoSAT = "3001";
        // This id ends up as Pessoa_Id_Vendedor of the sale the call opens. VendasDoAgente and the
        // cleanup search by it, so replacing it in a test hides the sale from both.
        p.Funcionario_Id = agente;
        p.Usuario_Id = 3002;
        p.TipoConfirmacao = uCLPassagem::ctConfirmacao;
        // The user is named twice, in the parameter and in its session, and both must be the
        // operator bound to the connection. OnlyTheCallersSession changes one at a time and
        // expects a refusal for each.
        p.Sessao.Usuario_Id = 3002;
        p.Sessao.Seccionamento_Id = 1;
        p.Sessao.Seccionamento_Codigo = "0001";
        p.Sessao.Seccionamento_Nome = "Agência de teste";
        return p;
    }

    // The call's result and its three output values. A refusal can also arrive as an RpcError,
    // which passes through Gravar without filling this.
    struct Resposta {
        bool ok = false;
        std::string msg;
        int64_t venda = 0, passagem = 0;
    };
    // Sends the rows in one call and unpacks the answer. The default client is the fixture's own
    // Pdv; threads that record at the same time pass a client each, because a connection carries
    // one conversation.
    Resposta Gravar(const std::vector<LinhaGravada>& linhas, const uCLPassagem::TConfirmacaoParam& p,
                    const std::string& metodo = "ConfirmarPassagem_v3", velumar::test::RpcClient* cliente = nullptr) {
        // The blank text and the two zeros hold the places of the output arguments. Out counts the
        // outputs alone, so the third, fourth and fifth arguments come back as Out 0, 1 and 2.
        json::array args{Pacote(linhas), platform::rpc::TransferToJson(p), "", 0, 0};
        // ConfirmarPassagem_v3 takes one flag more than ConfirmarPassagem_v2, and the argument
        // list has to match the method being called.
        if (metodo == "ConfirmarPassagem_v3") args.push_back(false);
        const auto rep = (cliente ? *cliente : Pdv).Call("TSMVendas", metodo, std::move(args));
        Resposta r;
        r.ok = rep.Result.as_bool();
        r.msg = json::value_to<std::string>(rep.Out.at(0));
        r.venda = rep.Out.at(1).to_number<int64_t>();
        r.passagem = rep.Out.at(2).to_number<int64_t>();
        return r;
    }

    // Returns the first column of the first row and keeps three outcomes apart: "" when the query
    // has no row, "NULL" when the value is null, else its text. An aggregate such as GROUP_CONCAT
    // gives one row even when nothing matches, so the checks for "nothing was written" expect
    // "NULL" there, and "0" from COUNT.
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    // Joins one expression over the given tickets of company 84001 in order of form number, so two
    // tickets give "07N100.00,07N100.00". GROUP_CONCAT leaves out null values, which is why
    // callers wrap nullable columns in IFNULL. The list must hold at least one number, since IN ()
    // is not valid SQL.
    std::string Tickets(const std::vector<std::string>& bilhetes, const std::string& coluna) {
        std::string in;
        for (const auto& b : bilhetes) in += (in.empty() ? "'" : ", '") + b + "'";
        return Valor("SELECT GROUP_CONCAT(" + coluna + " ORDER BY Bilhete) FROM DaROD.MSGPA50 WHERE Codigo = '84001' "
                     "AND Bilhete IN (" + in + ")");
    }
    std::string Itens(int64_t venda) {
        return Valor("SELECT COUNT(*) FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda));
    }
    // Adding 0 makes the database give Tipo as a number, so an open sale of type 5 reads "5/0". A
    // second sale would make it "5/0,5/0", so comparing with one pair also shows that there is
    // just one.
    std::string VendasDoAgente() {
        return Valor("SELECT GROUP_CONCAT(CONCAT(Tipo + 0, '/', Confirmada)) FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " +
                     std::to_string(agente));
    }

    // The seller of this process's sales, set in SetUp to 84000000 plus the process id modulo
    // 900000: process 1234567 gives 84334567. It is kept as a number and joined into the SQL text
    // where needed.
    int32_t agente = 0;
};

// Confirmations without a given sale: the first row opens the agent's sale (type 5, open)
// and every row gets its item; a free sale opens none; the elderly flag wins over the
// confirmation's own type.
TEST_F(GravacaoTest, ConfirmationsOpenOneSaleForTheCall) {
    // Two rows in one call, since the point is that the second joins the sale the first one
    // opened.
    const std::string a = Numero(1), b = Numero(2);
    Resposta r = Gravar({{a}, {b}}, Param());
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(r.msg, "");
    EXPECT_GT(r.venda, 0);
    EXPECT_EQ(VendasDoAgente(), "5/0");
    EXPECT_EQ(Itens(r.venda), "2");
    // Ticket type 07, status N and the fare, run together. The rows asked for no particular type,
    // so 07 is what an ordinary confirmation gets.
    EXPECT_EQ(Tickets({a, b}, "CONCAT(TipoBilh, SitBilh, Tarifa)"), "07N100.00,07N100.00");
    // The id the call returns belongs to the last row of the packet, b, and not to the first
    // ticket it wrote.
    EXPECT_EQ(std::to_string(r.passagem),
              Valor("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete = '" + b + "'"));
    // The complement is a second row per ticket in a table of its own; counting it shows that
    // recording wrote both.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(r.passagem)),
              "1");

    // One flag of the confirmation and its effect: the ticket type that must be stored and whether
    // a sale may be opened.
    struct Caso {
        const char* nome;
        bool gratuito, idoso;
        std::string modelo;
        const char* tipo;
        bool abreVenda;
    };
    // The free sale keeps type 07 and differs only in opening no sale, while the elderly flag
    // turns the type into 11 and leaves the sale as usual.
    const std::vector<Caso> casos = {
        {"gratuito", true, false, "BPE84", "07", false},
        {"idoso", false, true, "BPE84", "11", true},
    };
    // Starts well above the numbers 1 and 2 already used by the first part of the test.
    int n = 10;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case has to start with no open sale of the agent. Otherwise the free case would
        // still see the sale opened above, and the elderly case could join an old sale instead of
        // opening its own. Items go before the sale they are found through.
        velumar::test::ExecutarLimpeza(*db, "DELETE FROM VRK.VendaItem WHERE Venda_Id IN (SELECT Id FROM VRK.Venda "
                                            "WHERE Pessoa_Id_Vendedor = " + std::to_string(agente) + ")");
        db->ExecSQL("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = " + std::to_string(agente));
        const std::string x = Numero(n++);
        auto p = Param();
        p.TipoBilheteGratuito = c.gratuito;
        p.TipoBilheteIdoso = c.idoso;
        LinhaGravada l{x};
        l.Modelo = c.modelo;
        r = Gravar({l}, p);
        ASSERT_TRUE(r.ok) << r.msg;
        EXPECT_EQ(Tickets({x}, "TipoBilh"), c.tipo);
        // "NULL" is what GROUP_CONCAT answers when the agent has no sale at all.
        EXPECT_EQ(VendasDoAgente(), c.abreVenda ? "5/0" : "NULL");
        // The returned sale id has to agree with the table: 0 exactly when no sale was opened. The
        // ticket id below is expected in both cases, as a free ticket is still a ticket.
        EXPECT_EQ(r.venda == 0, !c.abreVenda);
        EXPECT_NE(r.passagem, 0);
    }
}

// A failure in the last row, a check's refusal or the database's: False with the reason,
// and nothing of the call stays (the first row's ticket and sale included).
TEST_F(GravacaoTest, FailureInTheLastRowLeavesNothing) {
    // Two ways for the last row to fail, one stopped by a check of the recording before its write
    // and one by the database during it.
    struct Caso {
        const char* nome;
        bool horario;          // a trip no schedule knows: the schedule check refuses it
        std::string telefone;  // longer than the ticket's column: the database refuses it
        const char* fim;       // how Msg ends
    };
    // The message ends in the kind of the error, and the two kinds differ, so the ending tells
    // which of the two failures really occurred. Thirty digits are more than the telephone column
    // takes.
    const std::vector<Caso> casos = {
        {"verificação de horário", true, "", "Operation aborted EAbort"},
        {"erro do banco", false, std::string(30, '9'), "Exception"},
    };
    int n = 1;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // a is a good row and b the bad one, sent in this order so that work has been done for a
        // by the time b fails. With the order reversed the test would prove nothing about undoing
        // the first row.
        const std::string a = Numero(n++), b = Numero(n++);
        LinhaGravada ruim{b};
        ruim.ComViagem = c.horario;
        if (!c.telefone.empty()) ruim.Campos["Passageiro_Telefone"] = c.telefone;
        const Resposta r = Gravar({{a}, ruim}, Param());
        EXPECT_FALSE(r.ok);
        // Stops here when the message is too short, because the subtraction below is unsigned and
        // would wrap around, making substr throw. Being strictly longer also means that some text
        // stands before the ending.
        ASSERT_GT(r.msg.size(), std::string(c.fim).size()) << r.msg;
        EXPECT_EQ(r.msg.substr(r.msg.size() - std::string(c.fim).size()), c.fim) << r.msg;
        // Position 0 would mean the message consists of the abort alone. The comparison before has
        // already looked for the phrase at the end, so what is asked here is that a reason
        // precedes it.
        if (c.horario) EXPECT_GT(r.msg.find("Operation aborted"), 0u) << "the check's own text comes first";
        // Asks for both forms. "NULL" means neither ticket exists, the good first row included.
        EXPECT_EQ(Tickets({a, b}, "Id"), "NULL");
        EXPECT_EQ(VendasDoAgente(), "NULL");
    }
}

// The older version records the same rows through the same routine.
TEST_F(GravacaoTest, OlderVersionRecordsTheSameSale) {
    const std::string a = Numero(1);
    // Gravar leaves out the last flag for this method; the rows and the parameter are those of the
    // newer one.
    const Resposta r = Gravar({{a}}, Param(), "ConfirmarPassagem_v2");
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(VendasDoAgente(), "5/0");
    EXPECT_EQ(Tickets({a}, "CONCAT(TipoBilh, SitBilh)"), "07N");
    EXPECT_EQ(r.passagem, 0) << "the older version leaves the ticket id of a confirmation out";
}

// The sale is recorded under the caller's own session and user only.
TEST_F(GravacaoTest, OnlyTheCallersSession) {
    const std::string a = Numero(1);
    // Each copy differs from a valid parameter in a single user id, so a refusal can be traced to
    // that field. User 1 is not the operator bound to Pdv.
    auto outraSessao = Param();
    outraSessao.Sessao.Usuario_Id = 1;
    auto outroUsuario = Param();
    outroUsuario.Usuario_Id = 1;
    for (const auto& p : {outraSessao, outroUsuario}) {
        // The arguments are put together by hand because the refusal is expected as a call error,
        // whose text Erro returns, and not as a False result. Gravar would let that error escape.
        json::array args{Pacote({{a}}), platform::rpc::TransferToJson(p), "", 0, 0, false};
        EXPECT_NE(Erro("ConfirmarPassagem_v3", std::move(args)), "");
    }
    EXPECT_EQ(Tickets({a}, "Id"), "NULL");

    // Nor into another agency's sale: nothing is written.
    auto outraVenda = Param();
    // An open sale of the ordinary type, so that the agency it belongs to is the one thing wrong
    // with it.
    outraVenda.Venda_Id = dados->Inserir(
        "VRK.Venda", {{"Seccionamento_Id", V(kOutraAgencia)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    const Resposta r = Gravar({LinhaGravada{a}}, outraVenda);
    // Unlike the foreign session above, this refusal is an ordinary answer: False, with the reason
    // in the message.
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.msg.find(kMsgVendaOutroSeccionamento), std::string::npos) << r.msg;
    EXPECT_EQ(Tickets({a}, "Id"), "NULL");
}


// A recording books a ticket's discount to the operator's agency and agent, whatever the
// packet row names (or leaves blank), as the ticket itself is booked.
TEST_F(GravacaoTest, DiscountsAreBookedToTheOperatorsAgencyAndAgent) {
    // Column values laid over the standard row; Param stays at agency 0001 and agent 3001 in both
    // cases.
    struct Caso {
        const char* nome;
        std::map<std::string, std::string> campos;
    };
    // The first case names codes that differ from the operator's, the second sends blanks. If the
    // recording took the row's value, or fell back on the operator only for blanks, one of the two
    // would show it.
    const std::vector<Caso> casos = {
        {"outra agência e outro agente na linha", {{"Agencia_Codigo", "0120"}, {"Agente_CodigoSAT", "9999"}}},
        {"agência e agente em branco", {{"Agencia_Codigo", ""}, {"Agente_CodigoSAT", ""}}},
    };
    int n = 60;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string bilhete = Numero(n++);
        Limpeza.Primeiro("DELETE FROM DaROD.Desconto WHERE Id IN (SELECT Desconto_Id FROM DaROD.DescontoItem WHERE "
                         "Empresa = '84001' AND Bilhete = '" + bilhete + "')");
        Limpeza.Primeiro("DELETE FROM DaROD.DescontoItem WHERE Empresa = '84001' AND Bilhete = '" + bilhete + "'");
        // The case list is const, so the discount and the total go into a copy.
        std::map<std::string, std::string> campos = c.campos;
        // The discount and the total belong together: a fare of 100 less 10 gives 90, and a total
        // left at 100 would no longer show the discount in what is paid.
        campos["DescontoRecurso"] = "10";
        campos["Total"] = "90";
        // LinhaGravada is filled by position: form number, model, ComViagem, fare, seat, columns.
        // Inserting a member in the middle of the struct shifts the meaning of every such list,
        // here and in the bad-input tests.
        const Resposta r = Gravar({LinhaGravada{bilhete, "BPE84", false, "100", 0, campos}}, Param());
        ASSERT_TRUE(r.ok) << r.msg;
        // Reads the discount's header for agency and agent, and its item for kind and amount. The
        // expected 0001/3001 are Param's values, neither of which appears in the rows sent.
        EXPECT_EQ(Valor("SELECT CONCAT(D.Agencia, '/', D.UsuarioSAT, '/', I.Tipo, '/', I.ValorDesconto) FROM "
                        "DaROD.DescontoItem I JOIN DaROD.Desconto D ON D.Id = I.Desconto_Id WHERE I.Empresa = '84001' "
                        "AND I.Bilhete = '" + bilhete + "'"),
                  "0001/3001/Recurso/10.00");
    }
}

// Two sessions on one seat of the demo departure (which has no trip row) at the same
// moment, by every pair of routes that write a seat: both reach the seat guard while the
// test holds it, then the test lets go. Exactly one route gets the seat; the other answers
// the seat check's Portuguese refusal, and the seat is taken once, in the ticket and hold
// rows and in the view the seat map reads.
class GuardaPoltronaTest : public GravacaoTest {
protected:
    // Registers deletes for the demo departure, whose seats are shared by the tests of this class,
    // and fills the session that the routes other than the confirmation take as an argument.
    void SetUp() override {
        GravacaoTest::SetUp();
        travaDemo = std::make_unique<TravaBanco>("velumar_horario_demo_passagem");
        travaFast = std::make_unique<TravaBanco>("velumar_fast_85001");
        // A passenger name for this test's tickets. Some routes write under a company that the
        // cleanup by code does not cover, such as the reservation under 00001, and the name is
        // then what finds their rows.
        nome = "Guarda " + dados->Codigo("G");
        // The company codes under which the routes write forms: 84001 is the confirmation's, 84002
        // that of the pass and boarding routes.
        for (const char* codigo : {"85001", "84001", "84002"}) {
            // Finds complements by joining their ticket, so it is registered ahead of the ticket
            // delete that follows the loop.
            Limpeza.push_back(std::string("DELETE C FROM DaROD.MSGPA50Complemento C JOIN DaROD.MSGPA50 P ON P.Id = "
                                          "C.MSGPA50_Id WHERE P.Codigo = '") + codigo + "' AND P.CodLin = '4000'");
            Limpeza.push_back(std::string("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '") + codigo + "'");
        }
        // Matches by company code or by name, so that a reservation, which carries neither of the
        // three codes, is removed too and its seat is free for the next run.
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE CodLin = '4000' AND Saida = '2027-07-20' AND "
                          "(Codigo IN ('85001', '84001', '84002') OR NomePass = '" + nome + "')");
        // 85010 is the pass that the "passe" route sells from.
        Limpeza.push_back("DELETE FROM VRK.PessoaPassePassagem WHERE PessoaPasse_Id = 85010");
        // Holds carry no passenger name, so they are cleared by seat. Seats 20 to 29 are those the
        // tests on this departure use with the hold route; a test that uses other seats registers
        // its own statement.
        Limpeza.push_back("DELETE FROM DaROD.MSGPA90 WHERE Linha = '4000' AND DataSaida = '2027-07-20' AND Poltrona "
                          "BETWEEN 20 AND 29");
        // The same operator and agency as Param, in the form the other routes expect. The cash
        // test later points it at an agency of its own.
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = 1;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_CodigoSAT = "3001";
    }
    void TearDown() override {
        // The base class finishes first, while both objects are still held; they are then released
        // in the reverse of the order they were taken in.
        GravacaoTest::TearDown();
        travaFast.reset();
        travaDemo.reset();
    }

    // Each route on the seat through a client: "" when it took the seat, else its text.
    std::string Rota(const std::string& rota, velumar::test::RpcClient& c, int poltrona, int n) {
        // The day comes from the member `dia` and not from an argument, so a test moves all the
        // routes that use `saida` to another day by setting it. The time stays 20:00.
        const platform::TDateTime saida = platform::EncodeDateTime(2027, 7, uint16_t(dia), 20, 0, 0, 0);
        // Routes refuse in two ways, by a False result with a message or by an error on the call.
        // Both are turned into the returned text, so callers need not know which route does which.
        try {
            if (rota == "v3") {
                LinhaGravada l{Numero(40 + n)};
                l.PoltronaDemo = poltrona;
                l.DiaDemo = dia;
                // Without a trip row the column stays 0 and the departure is known by line, date
                // and time alone.
                if (viagem) l.Campos["Viagem_Id"] = std::to_string(viagem);
                const Resposta r = Gravar({l}, Param(), "ConfirmarPassagem_v3", &c);
                return r.ok ? "" : r.msg;
            }
            // The fast route has a packet layout of its own, so the standard row comes from its
            // support code and just the departure and the seat are replaced. Its form number is
            // plain text, not one from Numero.
            if (rota == "rapida") {
                fast::Linha l = fast::LinhaBase(std::to_string(60 + n));
                l["Linha_Codigo"] = Variant("4000");
                l["Destino_Codigo"] = l["Desembarque_Codigo"] = Variant("0120");
                l["DataHoraSaida"] = l["DataHoraViagem"] = Variant(saida);
                l["Poltrona"] = Variant(int64_t(poltrona));
                if (viagem) l["Viagem_Id"] = Variant(int64_t(viagem));
                // This route writes into a sale that exists beforehand, kVendaRapida, and does not
                // open one. Its message is the first output value, as in the confirmation.
                const auto r = c.Call("TSMVendas", "ConfirmarPassagemFast",
                                      {fast::Pacote({l}), platform::rpc::TransferToJson(sessao), kVendaRapida, "", -1, -1, false});
                return r.Result.as_bool() ? "" : std::string(r.Out.at(0).as_string());
            }
            if (rota == "passe") {
                // The values appended below follow this order by position: seventeen texts, two
                // dates, then seat and hold id. Adding a column means adding a value at the same
                // place.
                std::vector<platform::PacketField> campos;
                for (const char* n : {"Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero",
                                      "Bilhete_TipoDescricao", "Empresa_Codigo", "Linha_Codigo", "Sentido",
                                      "Categoria_Codigo", "Origem_Codigo", "Destino_Codigo", "Embarque_Codigo",
                                      "Desembarque_Codigo", "Passageiro_Nome", "Passageiro_NumDoc",
                                      "Passageiro_OrgExpDoc", "Passageiro_Telefone"})
                    campos.push_back(CampoPacote(n, FieldType::String, 60));
                for (const char* n : {"DataHoraSaida", "DataHoraViagem"}) campos.push_back(CampoPacote(n, FieldType::DateTime));
                for (const char* n : {"Poltrona", "Semaforo_Id"}) campos.push_back(CampoPacote(n, FieldType::Integer));
                auto pacote = std::make_shared<platform::DataPacket>(campos);
                pacote->AppendRow({Variant("84002"), Variant("PL84002"), Variant("1"), Variant(std::to_string(80 + n)),
                                   Variant("Normal"), Variant("00001"), Variant("4000"), Variant("Ida"), Variant("01"),
                                   Variant("0001"), Variant("0120"), Variant("0001"), Variant("0120"), Variant(nome),
                                   Variant("RG-84002"), Variant("SSP"), Variant("1130000000"), Variant(saida), Variant(saida), Variant(int64_t(poltrona)), Variant(int64_t(0))});
                TImpressoPersistent impresso;
                // No result is looked at: this method answers a refusal with an error, so getting
                // past the call means the seat was taken.
                c.Call("TSMPessoa", "ConfirmarOperacaoPessoaPasse",
                       {85010, 0, platform::rpc::PacketToJson(pacote), platform::rpc::TransferToJson(impresso),
                        platform::rpc::TransferToJson(sessao), false});
                return "";
            }
            if (rota == "embarque") {
                // Boarding seats the seatless ticket PrepararEmbarque wrote on the departure.
                auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
                    CampoPacote("Passagem_Id", FieldType::Integer), CampoPacote("ConfirmarEmbarque", FieldType::Boolean),
                    CampoPacote("Poltrona", FieldType::String, 3), CampoPacote("Usuario_Id", FieldType::Integer),
                    CampoPacote("Modelo", FieldType::String, 10)});
                // The ticket id comes from PrepararEmbarque, which therefore has to run before
                // this route. The seat travels as text here, unlike in the other packets.
                p->AppendRow({Variant(int64_t(embarcado)), Variant(true), Variant(std::to_string(poltrona)),
                              Variant(int64_t(3002)), Variant("BPE")});
                c.Call("TSMVendas", "ConfirmarEmbarquePassagens",
                       {platform::rpc::PacketToJson(p), lista, platform::rpc::TransferToJson(sessao)});
                return "";
            }
            if (rota == "emaberto") {
                // An open-date record that names the seat of the departure.
                TMSGPA50_v2 m = RegistroEmAberto(TMSGPA50_v2{}, Numero(40 + n));
                // The record keeps day and time in separate fields, so the moment is split:
                // 2027-07-20 20:00 becomes that date in Saida and Viagem, and 20:00 in HorInic and
                // HorPart.
                m.Saida = m.Viagem = platform::DateOf(saida);
                m.HorInic = m.HorPart = platform::TimeOf(saida);
                m.Poltrona = std::to_string(poltrona);
                m.Tarifa = platform::Currency::FromDouble(80);
                c.Call("TSMVendas", "ConfirmarPassagemEmAberto_v2",
                       {platform::rpc::TransferToJson(m), platform::rpc::TransferToJson(sessao), 0});
                return "";
            }
            if (rota == "passagem") {
                // Takes its form number from n without an offset, while the confirmation adds 40,
                // so the two can share a pair of numbers in Correr without meeting on one form.
                EmitirPeloModulo(c, Numero(n), poltrona, saida, 30, viagem);
                return "";
            }
            if (rota == "marcacao") {
                // The departure is written out as 20 July here and in the reservation below, so
                // these two routes ignore `dia`. A list of pairs run on another day has to leave
                // them out.
                const json::value r = c.Call("TSMHorarios", "MarcacaoPoltrona",
                                             {"0001", "3001", "4000", "2027-07-20T20:00:00", "Ida", "0001", "0120",
                                              poltrona, false, 0, "Marcar"})
                                          .Result;
                // A positive id is the hold that was made. Any other answer is turned into a text
                // of the test's own, so that a failed hold does not look like a success.
                return r.is_int64() && r.as_int64() > 0 ? "" : "sem semáforo";
            }
            // "reserva"
            TDetalhePassagem d;
            // The last route has no condition around it: a misspelled route name ends up here and
            // makes a reservation.
            d.Tipo = Reserva;
            d.Codigo = d.Empresa = "00001";
            // Padded by hand to the ten characters of the stored model.
            d.Modelo = "   RESERVA";
            d.CodLin = "4000";
            // The departure date is a date value, but Viagem of this class is text in
            // day/month/year form; both must name the same day.
            d.Saida = platform::EncodeDate(2027, 7, 20);
            d.HorInic = platform::EncodeTime(20, 0, 0, 0);
            d.Viagem = "20/07/2027";
            d.HorPart = platform::EncodeTime(20, 0, 0, 0);
            d.Sentido = "1";
            d.Categ = "01";
            d.Poltrona = std::to_string(poltrona);
            d.CodOrig = d.CodEmb = "0001";
            d.CodDes = d.Desemb = "0120";
            d.CodAgExt = d.Agencia = "0001";
            d.Operador = "3001";
            // The company is 00001, which the cleanup by code leaves alone, so this name is what
            // gets the reservation deleted afterwards.
            d.NomePass = nome;
            d.Tarifa = platform::Currency::FromDouble(80);
            c.Call("TSMVendas", "ConfirmarReserva", {platform::rpc::TransferToJson(d)});
            return "";
        } catch (const velumar::test::RpcError& e) {
            // Just the server's error is turned into an answer. Other exceptions leave the
            // function, since they say nothing about the seat.
            return e.Message;
        }
    }

    // A ticket of the departure without a seat, and an open boarding list of the agency.
    void PrepararEmbarque() {
        // Written straight into the table, with no seat column, so the ticket takes no seat until
        // the boarding call gives it one. Model and series are padded to ten and five characters
        // by hand, because no recording code does it here.
        embarcado = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("84002")}, {"Empresa", V("84002")}, {"Modelo", V("       BPE")}, {"Serie", V("    1")},
             {"Bilhete", V(Numero(90))}, {"CodLin", V("4000")}, {"Sentido", V("1")}, {"Saida", V("2027-07-20")},
             {"HorInic", V("20:00:00")}, {"Viagem", V("2027-07-20")}, {"HorPart", V("20:00:00")},
             {"TipoBilh", V("01")}, {"SitBilh", V("N")}, {"CodEmb", V("0001")}, {"Desemb", V("0120")},
             {"CodAgExt", V("0001")}, {"NomePass", V(nome)}});
        lista = dados->Inserir("VRK.Embarque", {{"Agencia_Id", V(1)}, {"UsuarioAbertura_Id", V(3002)}});
        // Goes to the front of the list, ahead of the delete of the boarding list that the items
        // refer to.
        Limpeza.Primeiro("DELETE FROM VRK.EmbarqueItem WHERE Embarque_Id = " + std::to_string(lista));
    }

    // An open-date record (either member's class) of line 4000, 0001 to 0120, of form
    // BPE84/1 `numero`, without departure, seat or fare.
    template <class Registro>
    Registro RegistroEmAberto(Registro m, const std::string& numero) {
        // The company comes from the recording tests, so the cleanup for 84001 applies. Being a
        // template, the same lines fill TMSGPA50 and TMSGPA50_v2, which have these fields in
        // common.
        m.Codigo = m.Empresa = kEmpresaGravacao;
        m.Modelo = "BPE84";
        m.Serie = "1";
        m.Bilhete = numero;
        m.CodLin = "4000";
        m.Sentido = "1";
        m.Categ = "01";
        m.CodOrig = m.CodEmb = "0001";
        m.CodDes = m.Desemb = "0120";
        m.CodAgExt = "0001";
        m.Operador = "3001";
        m.TipoBilh = "01";
        m.SitBilh = "N";
        // Callers that need to tell tickets apart overwrite the name after this returns.
        m.NomePass = nome;
        return m;
    }

    // The ticket-issue module (TSMPassagem.Executar) issuing one ticket of form BPE84/1
    // `numero` on the seat of line 4000's departure `saida` (0001 to 0120), by the operator
    // at the session's agency.
    void EmitirPeloModulo(velumar::test::RpcClient& c, const std::string& numero, int poltrona, platform::TDateTime saida,
                  double tarifa, int32_t viagemId) {
        // Short names for the column types, to keep the lists below readable. The order of these
        // lists is the order of the values in `linha`.
        const FieldType S = FieldType::String, I = FieldType::Integer, C = FieldType::Currency;
        std::vector<platform::PacketField> campos;
        for (const char* n : {"Poltrona", "Semaforo_Id", "MotivoViagem_Id", "Viagem_Id"}) campos.push_back(CampoPacote(n, I));
        for (const char* n : {"Linha_Codigo", "Linha_Descricao", "Sentido", "Origem_Codigo", "Destino_Codigo",
                              "Embarque_Codigo", "Desembarque_Codigo", "Categoria_Codigo", "Empresa_Codigo",
                              "Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Passageiro_Nome",
                              "Passageiro_CPF", "Passageiro_RG", "Passageiro_Telefone"})
            campos.push_back(CampoPacote(n, S, 60));
        for (const char* n : {"DataHoraSaida", "DataHoraViagem"}) campos.push_back(CampoPacote(n, FieldType::DateTime));
        // The fare must stay first of the amounts: it is the last value given explicitly, and the
        // columns after it are filled with zeros.
        for (const char* n : {"TarifaGravar", "Seguro", "TaxaEmbarque", "Adicional", "DescontoRecurso",
                              "DescontoEfetivo", "DescontoAutorizado", "DescontoLimite"})
            campos.push_back(CampoPacote(n, C));
        auto p = std::make_shared<platform::DataPacket>(campos);
        // Twenty-four values are given: four integers, seventeen texts, two dates and the fare.
        // The packet has thirty-one columns, so the loop below adds seven zero amounts. A new
        // column that is not an amount needs a value in this list, or it would receive a currency
        // zero.
        std::vector<Variant> linha = {Variant(int64_t(poltrona)), Variant(int64_t(0)), Variant(int64_t(5001)),
                                      Variant(int64_t(viagemId)), Variant("4000"), Variant("Linha de demonstração"),
                                      Variant("Ida"), Variant("0001"), Variant("0120"), Variant("0001"),
                                      Variant("0120"), Variant("01"), Variant("00001"), Variant(kEmpresaGravacao),
                                      Variant("BPE84"), Variant("1"), Variant(numero), Variant(nome),
                                      Variant("12345678909"), Variant(""), Variant(""), Variant(saida), Variant(saida),
                                      Variant(platform::Currency::FromDouble(tarifa))};
        while (linha.size() < campos.size()) linha.push_back(Variant(platform::Currency()));
        p->AppendRow(linha);
        uCLPassagem::TPassagem emissao;
        emissao.FTipo = "01";
        // Issuing and seat-marking agency are both the agency of `sessao`, so a test that moves
        // the session to another agency moves the issue with it.
        emissao.FAgencia_Emitiu.FCodigo = emissao.FAgencia_Marcou.FCodigo = sessao.Seccionamento_Codigo;
        emissao.FAgencia_Emitiu.FNome = "Agência 0001";
        emissao.FOperador_Emitiu.FCodigoSAT = "3001";
        emissao.FOperador_Emitiu.FNomeUsual = "Operador";
        emissao.FOperador_Emitiu.FTipoRMD = "01";
        // Nothing is returned: a refusal leaves as an RpcError, which Rota and the other callers
        // turn into text.
        c.Call("TSMPassagem", "Executar", {platform::rpc::PacketToJson(p), platform::rpc::TransferToJson(emissao)});
    }

    // Each pair of routes on a seat of its own from `poltrona` on, through two clients at
    // once: the test holds the seat's guard until both wait on it, then lets them go; one
    // takes the seat, the other gets the seat refusal.
    // Route i of the k-th pair takes form numbers from `numeros + 2k + i` on.
    void Correr(const std::vector<std::pair<const char*, const char*>>& casos, int poltrona, int numeros) {
        // The second route needs a connection of its own, since both calls must be under way at
        // once. It is opened once and serves all the pairs.
        velumar::test::RpcClient outro;
        outro.Open("127.0.0.1", Servidor->PortaTCPEscuta());
        outro.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        // The same operator and agency as on Pdv, so Param and `sessao` are valid on either
        // connection and the seat is the only thing the two calls can disagree about.
        platform::rpc::Principal principal;
        principal.Usuario_Id = 3002;
        principal.Usuario_Login = "admin";
        principal.Seccionamento_Id = 1;
        principal.Seccionamento_Codigo = "0001";
        principal.Terminal_Id = 1;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, outro, principal));
        // `dia` goes into the text as it is, so it has to have two digits to make a valid date.
        const std::string saida = "2027-07-" + std::to_string(dia);
        for (const auto& [primeira, segunda] : casos) {
            // Raised before use, so the first pair gets the seat after the one passed in: starting
            // from 20, the pairs run on seats 21, 22 and so on.
            ++poltrona;
            // A pair consumes two numbers, one per route, whether or not a route uses its own.
            // With 42 passed in, the first pair has 42 and 43 and the second 44 and 45.
            const int base = numeros;
            numeros += 2;
            SCOPED_TRACE(std::string(primeira) + " x " + segunda + " em " + saida);
            // A connection apart from `db`, because this one sits in an open transaction holding
            // the seat while `db` watches the waiting sessions.
            auto guarda = velumar::test::OpenTestDb();
            // The ticket to board has to exist before the threads start, since Rota reads its id
            // from the members set here.
            for (const char* r : {primeira, segunda})
                if (std::string(r) == "embarque") PrepararEmbarque();
            // The guard is kept only as long as the transaction lasts; without this line the call
            // below would commit at once and hold nobody back.
            guarda->ExecSQL("START TRANSACTION");
            // Takes the same guard the routes take, for the same key: line, direction, date, time
            // and seat. A difference in one of these would let both routes pass without waiting.
            guarda->ExecSQL("CALL VRK.Proc_GuardarPoltrona('4000', '1', '" + saida + "', '20:00:00', " +
                            std::to_string(poltrona) + ")");
            // One slot per thread, and neither is read until both threads have been joined, so no
            // lock is needed.
            std::string erro[2];
            velumar::test::RpcClient* clientes[] = {&Pdv, &outro};
            // The database sessions behind the two clients, read before the threads start using
            // those clients. The wait below looks at these sessions alone, so tests running
            // elsewhere are not counted.
            const std::string sessoes =
                std::to_string(SessaoGravacao(Pdv)) + ", " + std::to_string(SessaoGravacao(outro));
            const char* rotas[] = {primeira, segunda};
            std::vector<std::thread> fios;
            // The index is captured by value, because the loop variable changes, and then ends,
            // while the threads are running.
            for (int i = 0; i < 2; ++i)
                fios.emplace_back([&, i] { erro[i] = Rota(rotas[i], *clientes[i], poltrona, base + i); });
            // Each route's session inside the guard's insert of this seat, which the held row
            // stops (a statement of a routine shows its parameters as NAME_CONST).
            EXPECT_TRUE(velumar::test::EsperarSessoes(
                *db,
                "ID IN (" + sessoes + ") AND INFO LIKE 'INSERT INTO VRK.PoltronaGuarda%"
                "NAME_CONST(''pPoltrona''," + std::to_string(poltrona) + ")%'",
                2));
            // Reached even if the wait above failed, which is why that check does not stop the
            // test: returning early would leave the threads blocked, and destroying a thread that
            // has not been joined ends the program.
            guarda->ExecSQL("COMMIT");
            for (auto& f : fios) f.join();

            // The two booleans are added: 1 means one route got the seat and one was refused, 2
            // would be a seat sold twice, and 0 a seat that nobody got.
            ASSERT_EQ(erro[0].empty() + erro[1].empty(), 1) << erro[0] << " | " << erro[1];
            const std::string& recusa = erro[0].empty() ? erro[1] : erro[0];
            // The blank after the number matters: it keeps a message about seat 210 from passing
            // for one about seat 21.
            EXPECT_NE(recusa.find("Poltrona " + std::to_string(poltrona) + " "), std::string::npos) << recusa;
            // The seat is compared as a number although the ticket stores it as text with a
            // leading zero, such as 08.
            const std::string chave = "CodLin = '4000' AND Saida = '" + saida +
                                      "' AND HorInic = '20:00:00' AND Poltrona = " + std::to_string(poltrona);
            // Counts valid tickets of the seat whichever route wrote them, since company and form
            // number are not part of the condition.
            const std::string bilhetes = Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE SitBilh = 'N' AND " + chave);
            const std::string marcacoes =
                Valor("SELECT COUNT(*) FROM DaROD.MSGPA90 WHERE Linha = '4000' AND DataSaida = '" + saida +
                      "' AND Poltrona = " + std::to_string(poltrona));
            // The winner leaves either a ticket or a hold, depending on the route, so it is the
            // sum that has to be 1.
            EXPECT_EQ(std::stoi(bilhetes) + std::stoi(marcacoes), 1) << bilhetes << " tickets, " << marcacoes << " holds";
            // Compared with the number of tickets rather than with 1, because after the hold route
            // has won there is no ticket and the view is expected to show none.
            EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PoltronaTomada WHERE " + chave), bilhetes);
        }
        outro.Close();
    }

    // Pointers, so that they can be created in SetUp and released at a chosen point of TearDown
    // instead of with the fixture object.
    std::unique_ptr<TravaBanco> travaDemo, travaFast;
    std::string nome;
    TSessao sessao;
    // Set by PrepararEmbarque and read by the boarding route; 0 until then. Preparing again
    // replaces both, so one boarding at a time can be pending.
    int32_t embarcado = 0, lista = 0;
    int dia = 20;        // of July 2027: the demo departure, which has no trip row
    int32_t viagem = 0;  // the departure's trip row, when the test gives it one
};

// Eight pairs take seats 21 to 28 and numbers 42 to 57, so the confirmation, which adds 40, goes
// up to form 97 and stays below Numero's limit of 100. Form 90, used by PrepararEmbarque, would be
// number 50 of the confirmation; that number falls to the hold route, which needs no form.
// Reordering or adding pairs means checking this again.
TEST_F(GuardaPoltronaTest, TwoRoutesOneSeat) {
    Correr({{"v3", "v3"}, {"v3", "rapida"}, {"v3", "passe"}, {"rapida", "passe"}, {"marcacao", "v3"}, {"reserva", "v3"},
            {"emaberto", "v3"}, {"embarque", "v3"}},
           20, 42);
}

// The ticket-issue module races the recording and fast routes for one seat, on the demo
// departure (no trip row) and on 2027-07-27 with its trip row (a day no other test uses).
TEST_F(GuardaPoltronaTest, TicketModuleRacesTheOtherRoutes) {
    // Each combination is listed in both orders, so that either route gets to be the one on Pdv
    // and the first to start.
    const std::vector<std::pair<const char*, const char*>> casos = {
        {"passagem", "v3"}, {"v3", "passagem"}, {"passagem", "rapida"}, {"rapida", "passagem"}};
    // Finds history rows through the tickets of this test's passenger, so it has to run while
    // those tickets are still there, hence the front of the list.
    Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, Modelo, "
                     "Serie, Bilhete FROM DaROD.MSGPA50 WHERE NomePass = '" + nome + "')");
    // Items are found through the passenger name on the discount, so they are deleted before the
    // discount itself.
    Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Desconto_Id IN (SELECT Id FROM DaROD.Desconto WHERE "
                      "Nome = '" + nome + "')");
    Limpeza.push_back("DELETE FROM DaROD.Desconto WHERE Nome = '" + nome + "'");
    // The statement from SetUp covers seats 20 to 29 of one day; this test uses seats 31 to 34 on
    // two days.
    Limpeza.push_back("DELETE FROM DaROD.MSGPA90 WHERE Linha = '4000' AND DataSaida IN ('2027-07-20', '2027-07-27') "
                      "AND Poltrona BETWEEN 30 AND 39");
    // Numbers 0 to 7: the module uses them as they are, the confirmation from 40 up. The run below
    // starts at 10 so that its forms do not meet these.
    Correr(casos, 30, 0);
    auto trava = std::make_unique<TravaBanco>("velumar_partida_2027_07_27");
    // From here on Rota and Correr work on 27 July. The members belong to this test's own fixture
    // object, so they need no resetting.
    dia = 27;
    // SetUp registered the ticket delete for 20 July only.
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE CodLin = '4000' AND Saida = '2027-07-27' AND "
                      "(Codigo IN ('85001', '84001', '84002') OR NomePass = '" + nome + "')");
    viagem = dados->Inserir("VRK.Viagem", {{"Horario_Id", V(4003)}, {"DataSaida", V("2027-07-27")},
                                           {"HoraSaida", V("20:00:00")}, {"TipoVeiculo_Id", V(3101)}});
    // Adds an item to the trip for each of the four route complements, with no travel time added.
    for (int rota : {4001, 4002, 4003, 4004})
        dados->Inserir("VRK.ViagemItem",
                       {{"Viagem_Id", V(viagem)}, {"ComplementoRota_Id", V(rota)}, {"TempoTotal", V(0)}});
    // The same seats as in the first run, 31 to 34, which are free again because the day is
    // another one.
    Correr(casos, 30, 10);
}

// The seat map and its free-seat count show taken what recording refuses, on a departure
// without a trip row: a seat sold by recording and a reserved seat, and recording then
// refuses the sold seat to the next sale.
TEST_F(GuardaPoltronaTest, SeatMapShowsWhatRecordingRefuses) {
    // The free seats of the 20:00 departure for the stretch from 0001 to 0120, the same stretch
    // the two routes below sell.
    const auto livres = [&] {
        return Pdv.Call("TSMHorarios", "QuantidadePoltronaLivre",
                        {4003, 0, "2027-07-20T20:00:00", "0001", "0120", "0001"})
            .Result.as_int64();
    };
    // This call, like PoltronaDisponivel further down, passes a seat number and no departure. The
    // departure is named by the free-seat call made earlier on the same client, so keep that call
    // first.
    const auto situacao = [&](int poltrona) {
        return std::string(Pdv.Call("TSMHorarios", "BuscarSituacaoPoltrona", {poltrona}).Result.as_string());
    };
    // Taken as a starting point, so that the test does not depend on how many seats the demo data
    // leaves free.
    const int64_t antes = livres();
    EXPECT_EQ(situacao(27), "");
    // Seat 27 is sold and seat 28 reserved. Both calls have to succeed, or the comparisons below
    // would be about empty seats.
    ASSERT_EQ(Rota("v3", Pdv, 27, 1), "");
    ASSERT_EQ(Rota("reserva", Pdv, 28, 2), "");
    // One seat fewer for the sale and one for the reservation: a reservation counts as taken
    // although no one has paid.
    EXPECT_EQ(livres(), antes - 2);
    EXPECT_NE(situacao(27), "");
    EXPECT_NE(situacao(28), "");
    EXPECT_FALSE(Pdv.Call("TSMHorarios", "PoltronaDisponivel", {27}).Result.as_bool());
    // The refusals are asked of a route other than the one that took the seat: the fast route on
    // the seat the confirmation sold, then the confirmation on the reserved one, whose text
    // mentions reservations.
    EXPECT_NE(Rota("rapida", Pdv, 27, 3).find("Poltrona 27 já vendida"), std::string::npos);
    EXPECT_NE(Rota("v3", Pdv, 28, 4).find("Poltrona 28 já vendida ou reservada"), std::string::npos);
}

// Bad input is refused before anything is written, with its own Portuguese text: an
// unknown trip, a seat the departure's map does not have, a negative amount, a total that
// no reading of its parts gives, a form number another valid ticket carries, and on a
// terminal an agency or agent other than the operator's own.
TEST_F(GuardaPoltronaTest, BadInputIsRefusedAndNothingWritten) {
    ASSERT_EQ(Rota("v3", Pdv, 29, 0), "");  // the form Numero(40) is now in use
    // `erro` is a part of the expected text. A blank one is found in whatever text there is, so
    // for those cases it is the separate check for a non-empty answer that counts.
    struct Caso {
        const char* nome;
        LinhaGravada linha;
        uCLPassagem::TConfirmacaoParam param;
        std::string erro;
    };
    // Each copy changes one code of the operator's. The local `agente` hides the fixture's member
    // of that name in this function only; Param still uses the member.
    auto agencia = Param();
    agencia.Agencia_Codigo = "0120";
    auto agente = Param();
    agente.Agente_CodigoSAT = "7777";
    // Each row has one fault, and its seat is its own, so an earlier case cannot be the reason for
    // a refusal. In the last total case the parts are a fare of 100 and insurance of 2, together
    // 102, or 92 when the discount of 10 is taken off; a total of 50 lies outside both readings.
    // The form in use is Numero(40), recorded at the start on seat 29.
    const Caso casos[] = {
        {"viagem desconhecida", LinhaGravada{Numero(31), "BPE84", false, "100", 2, {{"Viagem_Id", "999999"}}}, Param(),
         "Viagem 999999 não encontrada."},
        {"poltrona fora do mapa", LinhaGravada{Numero(32), "BPE84", false, "100", 99}, Param(),
         "Poltrona 99 não existe no mapa de poltronas desta partida."},
        {"tarifa negativa", LinhaGravada{Numero(33), "BPE84", false, "-30.00", 3}, Param(),
         "Valor negativo não é aceito em tarifa: -30."},
        {"taxa negativa", LinhaGravada{Numero(34), "BPE84", false, "100", 4, {{"TaxaEmbarque", "-5"}}}, Param(),
         "Valor negativo não é aceito em taxa de embarque: -5."},
        {"formulário em uso", LinhaGravada{Numero(40), "BPE84", false, "100", 9}, Param(), "já pertence à passagem"},
        {"total acima das partes", LinhaGravada{Numero(37), "BPE84", false, "100", 5, {{"Total", "150"}}}, Param(),
         "Total 150 não confere com a soma das partes da passagem (100)."},
        {"total abaixo das partes",
         LinhaGravada{Numero(38), "BPE84", false, "100", 10,
                      {{"Total", "50"}, {"Seguro", "2"}, {"DescontoRecurso", "10"}}},
         Param(), "Total 50 não confere com a soma das partes da passagem (de 92 a 102)."},
        {"outra agência", LinhaGravada{Numero(35), "BPE84", false, "100", 6}, agencia, ""},
        {"outro agente", LinhaGravada{Numero(36), "BPE84", false, "100", 7}, agente, ""},
    };
    // Other programs record company 84001 tickets at the same moment: count the forms of
    // this process (Numero's range), which the refused calls name and nothing else writes.
    const std::string minhas = "SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete BETWEEN '" +
                               Numero(0) + "' AND '" + Numero(99) + "'";
    // The numbers are zero-padded to one length, so BETWEEN on text orders them as numbers. The
    // single ticket expected is the one recorded at the start of the test.
    const std::string antes = Valor(minhas);
    ASSERT_EQ(antes, "1");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string erro;
        // Some of these refusals are False results and others call errors; either way the text is
        // collected in `erro`.
        try {
            const Resposta r = Gravar({c.linha}, c.param);
            erro = r.ok ? "" : r.msg;
        } catch (const velumar::test::RpcError& e) {
            erro = e.Message;
        }
        EXPECT_FALSE(erro.empty());
        // find on a blank text gives position 0, so cases without an expected text pass here.
        EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
        // Compared after each case and not once at the end, so a row written by mistake is
        // reported under the case that wrote it.
        EXPECT_EQ(Valor(minhas), antes);
    }
    // Names the forms of the refused cases one by one. Form 40 is left out, as it belongs to the
    // valid ticket.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete IN ('" + Numero(31) +
                    "', '" + Numero(32) + "', '" + Numero(33) + "', '" + Numero(34) + "', '" + Numero(35) + "', '" +
                    Numero(36) + "', '" + Numero(37) + "', '" + Numero(38) + "')"),
              "0");
}

// Bad input on every route that writes a ticket record: a negative fare, a trip id, a
// departure or a seat that does not exist are refused before anything is written, by the
// checks the recording uses. An open-date record that names no departure is still taken.
TEST_F(GuardaPoltronaTest, EveryRouteRefusesBadInput) {
    // One bad or good input in terms that all the routes share; `gravar` translates it for each.
    // The cases fill it by position: fare, trip, hour, minute, seat.
    struct Entrada {
        double tarifa = 30;
        int viagem = 0;
        int hora = 20, minuto = 0;
        int poltrona = 0;
        bool semPartida = false;  // an open-date record
    };
    // The route's answer ("" when it wrote) for the entry, under form number `numero`.
    const auto gravar = [&](const std::string& rota, const Entrada& e, const std::string& numero) -> std::string {
        // Fixed to 20 July; the entry chooses only the time.
        const platform::TDateTime saida = platform::EncodeDateTime(2027, 7, 20, uint16_t(e.hora), uint16_t(e.minuto), 0, 0);
        try {
            if (rota == "ConfirmarPassagem_v3") {
                // PoltronaDemo must not be 0 for this route, or Pacote would leave out the line
                // and the departure. The listed cases all name a seat.
                LinhaGravada l{numero};
                l.PoltronaDemo = e.poltrona;
                l.HoraDemo = e.hora;
                l.MinutoDemo = e.minuto;
                // The cast drops cents, so entries for this route should be whole amounts: -30
                // becomes "-30". Pacote repeats it in Total, which keeps a difference between
                // total and fare from being the reason for the refusal.
                l.Tarifa = std::to_string(int(e.tarifa));
                if (e.viagem) l.Campos["Viagem_Id"] = std::to_string(e.viagem);
                const Resposta r = Gravar({l}, Param());
                return r.ok ? "" : r.msg;
            }
            if (rota == "Executar") {
                EmitirPeloModulo(Pdv, numero, e.poltrona, saida, e.tarifa, e.viagem);
                return "";
            }
            // The open-date writers, both members.
            const auto registro = [&](auto m) {
                // A generic lambda, so that the same entry can fill either record class. The base
                // record has no departure, seat or fare, and the lines below add what the entry
                // has.
                m = RegistroEmAberto(m, numero);
                if (!e.semPartida) {
                    m.Saida = m.Viagem = platform::EncodeDate(2027, 7, 20);
                    m.HorInic = m.HorPart = platform::EncodeTime(uint16_t(e.hora), uint16_t(e.minuto), 0, 0);
                }
                // Seat 0 leaves the field as it is, which is how an open-date ticket goes out
                // without a seat.
                if (e.poltrona) m.Poltrona = std::to_string(e.poltrona);
                m.Viagem_Id = e.viagem;
                m.Tarifa = platform::Currency::FromDouble(e.tarifa);
                return platform::rpc::TransferToJson(m);
            };
            // ConfirmarPassagemEmAberto takes the older class and the other two writers the _v2
            // one.
            const json::value m = rota == "ConfirmarPassagemEmAberto" ? registro(TMSGPA50{}) : registro(TMSGPA50_v2{});
            // The voucher writer takes one argument more than the others.
            if (rota == "BPe_ConfirmarPassagemEmAberto_Voucher")
                Pdv.Call("TSMVendas", rota, {m, platform::rpc::TransferToJson(sessao), 1, 0});
            else
                Pdv.Call("TSMVendas", rota, {m, platform::rpc::TransferToJson(sessao), 0});
            return "";
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
    };
    struct Caso {
        const char* nome;
        Entrada entrada;
        std::string erro;  // a part of the refusal; "" for any refusal
    };
    const Caso casos[] = {
        {"tarifa negativa", {-30, 0, 20, 0, 11}, "Valor negativo não é aceito em tarifa: -30."},
        {"viagem inexistente", {30, 999999, 20, 0, 12}, "Viagem 999999 não encontrada."},
        {"partida inexistente", {30, 0, 3, 17, 13}, ""},
        {"poltrona fora do mapa", {30, 0, 20, 0, 99}, ""},
    };
    // The voucher writer numbers its vouchers from the agency's voucher series of the company.
    dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V("0001")}, {"Empresa", V(kEmpresaGravacao)},
                                                {"Modelo", V("VOUCHER")}, {"Serie", V("84")}, {"UltimoBilhete", V(0)}});
    // Searches by passenger and not by form, because the voucher writer picks its own number: a
    // ticket it wrote by mistake would not be found under `numero`.
    const std::string escritos = "SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND NomePass = '" + nome + "'";
    // Five routes with four cases take the numbers 70 to 89 and the two open-date records at the
    // end 90 and 91. Numero allows up to 99, so there is little room for more cases.
    int n = 70;
    for (const char* rota : {"ConfirmarPassagem_v3", "Executar", "ConfirmarPassagemEmAberto", "ConfirmarPassagemEmAberto_v2",
                             "BPe_ConfirmarPassagemEmAberto_Voucher"}) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(rota) + ": " + c.nome);
            const std::string numero = Numero(n++);
            const std::string erro = gravar(rota, c.entrada, numero);
            EXPECT_NE(erro, "");
            EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
            // Without the company, so a ticket on this form counts whichever company it was
            // written under.
            EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Bilhete = '" + numero + "'"), "0");
            EXPECT_EQ(Valor(escritos), "0");
        }
    }
    EXPECT_EQ(Valor("SELECT UltimoBilhete FROM VRK.SerieBilheteContador WHERE Agencia = '0001' AND Empresa = '84001' "
                    "AND Modelo = 'VOUCHER'"),
              "0")
        << "a refused voucher gives its number back";
    // An open-date ticket is recorded on purpose with no departure: there is nothing to judge.
    for (const char* rota : {"ConfirmarPassagemEmAberto", "ConfirmarPassagemEmAberto_v2"}) {
        SCOPED_TRACE(rota);
        // The default entry: a fare of 30, no trip and no seat. Its hour is not used once
        // semPartida is set.
        Entrada aberta;
        aberta.semPartida = true;
        const std::string numero = Numero(n++);
        EXPECT_EQ(gravar(rota, aberta, numero), "");
        // Shows a missing departure date as "-", since CONCAT_WS would silently skip a null and
        // the result would be just "N".
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', IFNULL(Saida, '-'), SitBilh) FROM DaROD.MSGPA50 WHERE Bilhete = '" +
                        numero + "'"),
                  "-|N");
    }
}

// The web platform records a sale over REST as its client does: no operator binding, the
// agency and agent it names.
TEST_F(GuardaPoltronaTest, WebPlatformRecordsASaleOverRest) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    LinhaGravada l{Numero(50)};
    // Seat 8 also shows the padding: it is stored as 08, which is what the query at the end
    // expects.
    l.PoltronaDemo = 8;
    auto p = Param();
    // On a terminal this agency would be refused, since the operator belongs to 0001, as
    // BadInputIsRefusedAndNothingWritten shows. Here there is no operator to compare with.
    p.Agencia_Codigo = "0120";
    // Goes over HTTP with the web user's credentials and not through Pdv, whose connection has an
    // operator bound to it. The body is the same list of six arguments the TCP call takes.
    const auto r = velumar::test::HttpPost(
        Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/ConfirmarPassagem_v3",
        json::serialize(json::array{Pacote({l}), platform::rpc::TransferToJson(p), "", 0, 0, false}),
        velumar::test::BasicAuth(web.Usuario, web.Senha));
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    // The raw body is searched, without taking the answer apart; what was recorded is checked in
    // the database.
    EXPECT_NE(r.Corpo.find("true"), std::string::npos) << r.Corpo;
    // Asking for Numero(50) a second time gives the same form. The agency on the ticket is the one
    // in the parameter, 0120.
    EXPECT_EQ(Tickets({Numero(50)}, "CONCAT(Poltrona, '|', CodAgExt)"), "08|0120");
}

// One form number, one ticket, with 16 terminals at once for a few seconds: the numbers
// the pricing hands out from a series counter (outside any transaction, as the pricing
// asks for them) are never handed out twice, and terminals recording the same few numbers
// at once leave at most one valid ticket on each.
TEST_F(GravacaoTest, SixteenTerminalsNeverShareAFormNumber) {
    constexpr int kTerminais = 16;
    const auto duracao = std::chrono::seconds(3);
    // A model name containing the process id gives this run a series counter that other runs do
    // not draw from, so the final counter value can be compared exactly.
    const std::string chave = "TNUM" + std::to_string(getpid() % 100000);
    dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V("0001")}, {"Empresa", V(kEmpresaGravacao)},
                                                {"Modelo", V(chave)}, {"Serie", V("7")}, {"UltimoBilhete", V(0)}});
    // All the connections are opened and bound before the first thread starts, so the three
    // seconds go into racing and not into logging in.
    std::vector<std::unique_ptr<velumar::test::RpcClient>> terminais;
    for (int i = 0; i < kTerminais; ++i) {
        auto c = std::make_unique<velumar::test::RpcClient>();
        c->Open("127.0.0.1", Servidor->PortaTCPEscuta());
        c->Connect(velumar::test::RpcClient::TerminalProperties("1"));
        // Every terminal acts as the same operator, so their calls differ in nothing but the form
        // they ask for.
        platform::rpc::Principal principal;
        principal.Usuario_Id = 3002;
        principal.Usuario_Login = "admin";
        principal.Seccionamento_Id = 1;
        principal.Seccionamento_Codigo = "0001";
        principal.Terminal_Id = 1;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, *c, principal));
        terminais.push_back(std::move(c));
    }
    // Free sales: no terminal waits on the agent's open sale, only on the form.
    auto param = Param();
    param.TipoBilheteGratuito = true;
    std::vector<std::string> numeros;
    // Six forms for sixteen terminals make collisions certain. They are created here because
    // Numero also writes to the shared cleanup list; the threads just read the finished texts.
    for (int n = 60; n < 66; ++n) numeros.push_back(Numero(n));

    // Each thread writes to the element with its own index, and the results are read after the
    // join, so the threads share no counter.
    std::vector<std::vector<std::string>> sorteados(kTerminais);
    std::vector<int> gravados(kTerminais), recusados(kTerminais);
    std::vector<std::string> falhas(kTerminais);
    std::vector<std::thread> fios;
    // One deadline for all, so the terminals stop at about the same time. A pass that has begun is
    // finished, not cut off.
    const auto fim = std::chrono::steady_clock::now() + duracao;
    for (int i = 0; i < kTerminais; ++i)
        fios.emplace_back([&, i] {
            velumar::test::RpcClient& c = *terminais[size_t(i)];
            for (int k = 0; std::chrono::steady_clock::now() < fim; ++k) {
                try {
                    // A call of its own, outside the recording: a number given out here is spent
                    // even if the sale after it is refused. The number is only collected and not
                    // used for the sale.
                    const auto r = c.Call("TSMVendas", "BPe_CalcularSerieBilhete", {"0001", kEmpresaGravacao, chave});
                    sorteados[size_t(i)].push_back(
                        std::string(r.Result.as_object().at("fields").as_object().at("Bilhete").as_string()));
                    // Terminal i starts at form i and moves on by one with each pass. With six
                    // forms, terminals 0, 6 and 12 all begin on the first one, so the race is
                    // there from the first pass.
                    const Resposta g = Gravar({{numeros[size_t(i + k) % numeros.size()]}}, param,
                                              "ConfirmarPassagem_v3", &c);
                    // Three outcomes: recorded, refused because the form has its ticket, or
                    // something else, which is kept as a failure. The refusal is expected from
                    // then on, as each form can be sold once.
                    if (g.ok) ++gravados[size_t(i)];
                    else if (g.msg.find("já pertence à passagem") != std::string::npos) ++recusados[size_t(i)];
                    else falhas[size_t(i)] = g.msg;
                } catch (const std::exception& e) {
                    // The same refusal can also arrive as an error of the call, and is then
                    // counted with the others.
                    if (std::string(e.what()).find("já pertence à passagem") != std::string::npos) ++recusados[size_t(i)];
                    else falhas[size_t(i)] = e.what();
                }
            }
        });
    for (auto& f : fios) f.join();
    for (auto& c : terminais) c->Close();

    std::set<std::string> unicos;
    size_t total = 0;
    for (int i = 0; i < kTerminais; ++i) {
        // Holds the last unexpected text of the terminal, which is enough to fail the test and
        // show a reason.
        EXPECT_EQ(falhas[size_t(i)], "") << "terminal " << i;
        total += sorteados[size_t(i)].size();
        unicos.insert(sorteados[size_t(i)].begin(), sorteados[size_t(i)].end());
    }
    // Guards against a run that proves nothing: more draws than terminals means that at least one
    // of them came back for another number.
    EXPECT_GT(total, size_t(kTerminais));
    EXPECT_EQ(unicos.size(), total) << "a number the pricing handed out went to two terminals";
    // The counter started at 0, so it must now equal the number of draws: a higher value would be
    // a number given to no one, a lower one a number given twice.
    EXPECT_EQ(Valor("SELECT UltimoBilhete FROM VRK.SerieBilheteContador WHERE Agencia = '0001' AND Modelo = '" +
                    chave + "'"),
              std::to_string(total));
    // Plain sums, possible because the threads have ended.
    int gravadosTotal = 0, recusadosTotal = 0;
    for (int i = 0; i < kTerminais; ++i) gravadosTotal += gravados[size_t(i)], recusadosTotal += recusados[size_t(i)];
    EXPECT_GT(recusadosTotal, 0) << "the terminals never raced for a number";
    // Exactly one valid ticket on each of the six forms, so a form that was never sold fails here
    // just as a form sold twice does.
    for (const std::string& n : numeros)
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND TRIM(Modelo) = 'BPE84' AND "
                        "Bilhete = '" + n + "' AND SitBilh = 'N'"),
                  "1")
            << n;
    // Ties the answers to the table: six successes for six tickets. A terminal told that it had
    // recorded while another's ticket stood would raise this number.
    EXPECT_EQ(gravadosTotal, int(numeros.size()));
}

// Intermediation of the session's agency on a sale's fare: the percentage of the fare,
// or of the fare plus the row's own intermediation; none for a requisitioned ticket. With
// cash sessions on, the ticket's cash entry is what the passenger pays, the intermediation
// the fare gave up included.
TEST_F(GravacaoTest, IntermediationOfTheSessionsAgency) {
    const std::string agencia = dados->Codigo("I");
    // An agency created for this test, with intermediation switched on at 10 percent, so the demo
    // agencies keep their settings.
    const int32_t agenciaId = dados->Inserir("Seccionamento", {{"Codigo", V(agencia)},
                                                               {"Nome", V("Agência intermediadora")},
                                                               {"Localidade_Id", V(2201)},
                                                               {"Pessoa_Id_Emitente", V(2201)},
                                                               {"IntermediacaoAtiva", V(1)},
                                                               {"IntermediacaoTipoTrecho", V("AMBOS")},
                                                               {"IntermediacaoPercentagem", V("10")}});
    // Pdv is bound anew to that agency, because the recording accepts a sale only for the agency
    // of the caller's session.
    platform::rpc::Principal principal;
    principal.Usuario_Id = 3002;
    principal.Usuario_Login = "admin";
    principal.Seccionamento_Id = agenciaId;
    principal.Seccionamento_Codigo = agencia;
    principal.Terminal_Id = 1;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, principal));
    // An open sale of the same agency for the tickets to go into; the cases use ctVenda, which is
    // given its sale.
    const int32_t venda =
        dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(agenciaId)}});
    Limpeza.Primeiro("DELETE FROM VRK.VendaItemBPE WHERE Venda_Id = " + std::to_string(venda));
    // Linking the agency to HabilitarFechamentoDeTurno is what switches cash sessions on for it.
    dados->Inserir("VRK.ParametroSeccionamento",
                   {{"Parametro_Id", V(int64_t(std::stoll(Valor("SELECT Id FROM VRK.Parametro WHERE Nome = "
                                                                "'HabilitarFechamentoDeTurno'"))))},
                    {"Seccionamento_Id", V(agenciaId)}});
    // With no closing time the movement is open. It belongs to user 3002, who records the sales,
    // so the cash entries go into it.
    const int32_t movimento =
        dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agenciaId)}, {"Usuario_Id", V(3002)}});
    Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " +
                     std::to_string(movimento));

    // One sale with what must be stored in three places: the fare on the ticket, the
    // intermediation on its complement and the entry in the cash movement.
    struct Caso {
        const char* nome;
        std::string valor;  // the row's IntermediacaoValor
        TTipoAtendimento atendimento;
        const char* tarifa;
        const char* intermediacao;
        const char* entrada;  // the ticket's cash entry
    };
    // The fare is 100 in all three. First: 10 percent is 10, the ticket keeps 90, the passenger
    // pays 100. Second: the row's 5 raises the base to 105, of which 10 percent is 10.50, the
    // ticket keeps 94.50, and 105 is paid. Third: a requisitioned ticket gives up nothing.
    const std::vector<Caso> casos = {
        {"10 % da tarifa", "0", ctNormal, "90.00", "10.00", "100.00"},
        {"10 % da tarifa mais a intermediação da linha", "5", ctNormal, "94.50", "10.50", "105.00"},
        {"requisitada", "0", ctRequisitada, "100.00", "0.00", "100.00"},
    };
    int n = 20;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto p = Param();
        p.TipoConfirmacao = uCLPassagem::ctVenda;
        p.TipoAtendimento = c.atendimento;
        p.Venda_Id = venda;
        p.Sessao.Seccionamento_Id = agenciaId;
        // Parameter and session must name the same agency as the bound operator, so all of these
        // are changed together.
        p.Sessao.Seccionamento_Codigo = p.Agencia_Codigo = agencia;
        LinhaGravada l{Numero(n++)};
        l.Campos["IntermediacaoValor"] = c.valor;
        const Resposta r = Gravar({l}, p);
        ASSERT_TRUE(r.ok) << r.msg;
        EXPECT_EQ(Tickets({l.Bilhete}, "CONCAT(Tarifa)"), c.tarifa);
        // A null and a zero count as the same here, since both mean that nothing was taken.
        EXPECT_EQ(Valor("SELECT CONCAT(IFNULL(IntermediacaoValor, 0.00)) FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " +
                        std::to_string(r.passagem)),
                  c.intermediacao);
        // What the passenger pays: the fare less the intermediation, and the intermediation.
        EXPECT_EQ(Valor("SELECT CONCAT(CAST(ValorEntrada AS DECIMAL(12,2))) FROM VRK.MovimentoFinanceiroItem WHERE "
                        "DocumentoFinanceiro_Id = 1 AND DocumentoFinanceiro_Documento_Id = " + std::to_string(r.passagem)),
                  c.entrada);
    }
}

// The integrated toll of an interstate trip (0001 SP to 0120 MG): the row's toll joins the
// fare and gets its own row; the older version records no integrated toll.
TEST_F(GravacaoTest, InterstateTollJoinsTheFare) {
    // Declared before `parametros`, so it is destroyed after it: the parameter is dealt with while
    // this is still held.
    TravaBanco trava("velumar_precificacao_parametros");
    velumar::test::ParametrosRestaurados parametros;
    parametros.Definir("PedagioAdicionalIntegrado", "S");
    // What the two versions make of one and the same row. `integrado` is the amount in the
    // integrated toll's own row, or a marker when there is none.
    struct Caso {
        const char* metodo;
        const char* ticket;  // Tarifa/Pedagio
        const char* integrado;
    };
    // With the newer version 100 plus 3.50 gives a fare of 103.50 and the ticket's own toll column
    // stays at 0. The older one leaves the fare at 100, with 0 in that column and no toll row.
    const std::vector<Caso> casos = {{"ConfirmarPassagem_v3", "103.50/0.00", "3.50"},
                                     {"ConfirmarPassagem_v2", "100.00/0.00", "<nenhum>"}};
    int n = 30;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        LinhaGravada l{Numero(n++)};
        l.Campos["Pedagio"] = "3.50";
        // The toll is part of what is paid, so the total has to include it: 100 plus 3.50.
        l.Campos["Total"] = "103.50";
        const Resposta r = Gravar({l}, Param(), c.metodo);
        ASSERT_TRUE(r.ok) << r.msg;
        EXPECT_EQ(Tickets({l.Bilhete}, "CONCAT(Tarifa, '/', IFNULL(Pedagio, 0.00))"), c.ticket);
        // Valor returns "" when the query finds no row; it is replaced below by a visible marker,
        // so a failure message does not show an empty text.
        const std::string integrado =
            Valor("SELECT CONCAT(CAST(i.Valor AS DECIMAL(12,2))) FROM DaROD.MSGPA50PedagioIntegrado i JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id "
                  "WHERE p.Codigo = '84001' AND p.Bilhete = '" + l.Bilhete + "'");
        EXPECT_EQ(integrado.empty() ? "<nenhum>" : integrado, c.integrado);
        // The toll row is found through its ticket, so its delete goes to the front, ahead of the
        // ticket's.
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50PedagioIntegrado WHERE MSGPA50_Id IN (SELECT Id FROM "
                                        "DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete = '" + l.Bilhete + "')");
    }
}

// The confirmation docs/operations.md shows, its parameter object sent as it is written,
// records its ticket on the demo data (the document cannot drift from the server).
TEST_F(GravacaoTest, DocumentedConfirmationRecords) {
    // The documented form number is fixed and not derived from the process, so two runs at once
    // would write the same ticket.
    TravaBanco documentada("velumar_gravacao_documentada");
    // The directory comes from the build. If the file cannot be opened the text is empty and the
    // first search below fails the test.
    std::ifstream in(std::string(VELUMAR_DOCS_DIR) + "/operations.md");
    std::stringstream texto;
    texto << in.rdbuf();
    const std::string doc = texto.str();
    // The section is found by its exact heading, and the first json block after it is taken.
    // Renaming the heading, or putting another json block before this one, changes what the test
    // sends.
    const size_t secao = doc.find("## Sale recording and travel insurance");
    ASSERT_NE(secao, std::string::npos);
    const size_t inicio = doc.find("```json\n", secao);
    ASSERT_NE(inicio, std::string::npos);
    // The opening fence with its line break is 8 characters long, so the object starts at inicio +
    // 8 and its length is the position of the closing fence less that start. Text that is not
    // valid JSON makes the parse throw.
    const json::value parametros = json::parse(doc.substr(inicio + 8, doc.find("```", inicio + 8) - inicio - 8));

    // The form as it is stored. The row sends 84001 and the recording pads it to ten digits.
    const char* bilhete = "0000084001";
    const std::string doTicket = "(SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '00001' AND Modelo = '       BPE' AND "
                                 "Bilhete = '0000084001')";
    // Sale items, complement and history go before the ticket, because the first two are found
    // through it.
    Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE MSGPA50_Id IN " + doTicket);
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + doTicket);
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '0000084001'");
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '00001' AND Modelo = '       BPE' AND Bilhete = "
                      "'0000084001'");
    // The seller comes from the document and is not special to this process, so the sale is
    // removed only once no item is left in it. It follows the delete of the items for that reason.
    Limpeza.push_back("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = 84001 AND NOT EXISTS (SELECT 1 FROM "
                      "VRK.VendaItem WHERE VendaItem.Venda_Id = Venda.Id)");
    LinhaGravada l{"84001"};
    l.Modelo = "BPE";
    // Replaces the company that Pacote would fill in. Both columns must change, since one belongs
    // to the form and the other to the trip.
    l.Campos = {{"Bilhete_Empresa", "00001"}, {"Empresa_Codigo", "00001"}};
    // Called directly and not through Gravar, because the parameter must go out exactly as the
    // document has it, without passing through the C++ class.
    const auto rep = Pdv.Call("TSMVendas", "ConfirmarPassagem_v3", {Pacote({l}), parametros, "", 0, 0, false});
    ASSERT_TRUE(rep.Result.as_bool()) << rep.Out.at(0);
    EXPECT_EQ(Valor(std::string("SELECT CONCAT(TipoBilh, SitBilh, Tarifa) FROM DaROD.MSGPA50 WHERE Codigo = '00001' "
                                "AND Modelo = '       BPE' AND Bilhete = '") + bilhete + "'"),
              "07N100.00");
    // The second output value is the sale. It is looked up by this id and not by `agente`, as the
    // document names a seller of its own.
    EXPECT_EQ(Valor("SELECT CONCAT(Tipo + 0, '/', Confirmada) FROM VRK.Venda WHERE Id = " +
                    std::to_string(rep.Out.at(1).to_number<int64_t>())),
              "5/0");
}

// A row naming a ticket whose form is already used confirms that ticket in place: no
// second row, the confirming agent written, a history entry; the same row with an unused
// form is refused, since the form number already has a valid ticket.
TEST_F(GravacaoTest, UsedFormConfirmsTheExistingTicket) {
    struct Caso {
        const char* nome;
        bool utilizado;
        const char* linhas;
    };
    // The number of tickets on the form is 1 in both cases, for different reasons: the used form
    // updates the ticket that is there, the unused one is refused and leaves it alone.
    const std::vector<Caso> casos = {{"impresso utilizado", true, "1"}, {"impresso livre", false, "1"}};
    int n = 50;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string b = Numero(n++);
        // The existing ticket is written straight into the table, with type 05, a fare of 0 and no
        // confirming agent. Model and series are padded by hand, or the recording would not
        // recognize the form.
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Categ, CodOrig, "
                    "CodDes, CodEmb, Desemb, CodAgExt, Tarifa, TipoBilh, SitBilh, NomePass, Venda) VALUES ('84001', "
                    "'84001', '     BPE84', '    1', '" + b + "', '', '1', '01', '0001', '0120', '0001', '0120', "
                    "'0001', 0, '05', 'N', 'Passageiro de teste', CURRENT_DATE)");
        auto p = Param();
        // This flag alone separates the two cases; rows and form are the same.
        p.Impresso.Utilizado = c.utilizado;
        const Resposta r = Gravar({{b}}, p);
        EXPECT_EQ(r.ok, c.utilizado) << r.msg;
        if (!c.utilizado) EXPECT_NE(r.msg.find("já pertence à passagem"), std::string::npos) << r.msg;
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete = '" + b + "'"), c.linhas);
        if (c.utilizado) {
            // The agent written is Param's Agente_CodigoSAT. The seeded ticket had none, so 3001
            // can only come from this call.
            EXPECT_EQ(Tickets({b}, "IFNULL(OperConf, '-')"), "3001");
            // The seeding wrote no history, so the one entry is the confirmation's.
            EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '84001' AND cBilhet = '" + b + "'"), "1");
        }
    }
}

// A sale of 40 tickets of one departure writes, column by column, the rows kept in
// tests/sales/linhas: the tickets, their complements, histories, sale items and discounts,
// the sale, and the seat and form guards. Any change of what a recording writes shows here
// as the first lines that differ.
TEST_F(GravacaoTest, FortyTicketsWriteTheKeptRows) {
    // The comparison reads all the seat guards of this departure and not just this sale's, so
    // another test selling on the same day would change the result.
    TravaBanco partida("velumar_partida_2027_07_23");
    const std::string saida = "2027-07-23";
    std::vector<LinhaGravada> quarenta;
    std::string in;
    // Forms 0 to 39 on seats 1 to 40. The variations depend on i alone, so each run sells the same
    // forty tickets.
    for (int i = 0; i < 40; ++i) {
        LinhaGravada l{Numero(i)};
        l.PoltronaDemo = i + 1;
        l.DiaDemo = 23;
        l.Campos["Passageiro_Nome"] = "Passageiro " + std::to_string(i + 1);
        // Tickets 3, 13, 23 and 33 carry a discount, so the discount tables get rows to compare.
        if (i % 10 == 3) {
            l.Campos["DescontoRecurso"] = "10";
            l.Campos["Total"] = "90";
        }
        // Tickets 5, 15, 25 and 35 have a telephone; the others show what is stored when it is
        // blank.
        if (i % 10 == 5) l.Campos["Passageiro_Telefone"] = "1130000000";
        // Tickets 7, 17, 27 and 37 have a lower fare. Total need not be set, since Pacote derives
        // it from the fare.
        if (i % 10 == 7) l.Tarifa = "80";
        in += (in.empty() ? "'" : ", '") + l.Bilhete + "'";
        quarenta.push_back(l);
    }
    // A subselect in brackets that the cleanup and the table filters below use after IN. The
    // database works it out each time, so it may be written before the tickets exist.
    const std::string tickets = "(SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '84001' AND Bilhete IN (" + in + "))";
    const std::string descontos = "(SELECT Desconto_Id FROM DaROD.DescontoItem WHERE Empresa = '84001' AND Bilhete IN (" +
                                  in + "))";
    Limpeza.Primeiro("DELETE FROM DaROD.Desconto WHERE Id IN " + descontos);
    Limpeza.Primeiro("DELETE FROM DaROD.DescontoItem WHERE Empresa = '84001' AND Bilhete IN (" + in + ")");
    // Guard rows outlive the sale that made them, and so they are deleted as rows of their own.
    Limpeza.push_back("DELETE FROM VRK.PoltronaGuarda WHERE Linha = '4000' AND DataSaida = '" + saida + "'");
    Limpeza.push_back("DELETE FROM VRK.FormularioGuarda WHERE Codigo = '84001' AND Bilhete IN (" + in + ")");
    // Run at once as well as at the end: guards left from an earlier run on this day would
    // otherwise be among the rows compared.
    velumar::test::ExecutarLimpeza(*db, "DELETE FROM VRK.PoltronaGuarda WHERE Linha = '4000' AND DataSaida = '" + saida + "'");

    const Resposta r = Gravar(quarenta, Param());
    ASSERT_TRUE(r.ok) << r.msg;

    // Form numbers and agent change with the process id, so they are registered under the labels B
    // and A to be comparable with rows kept from another run.
    linhas::Mapa mapa;
    for (const auto& l : quarenta) mapa.Marcar("B", l.Bilhete);
    mapa.Marcar("A", std::to_string(agente));
    using linhas::Tabela;
    // For each table: the filter, a fixed order, the id columns with their labels, and the columns
    // that hold the time of the run. One label for the same id in different tables, such as P for
    // the ticket, keeps the links between rows part of the comparison. A table the recording
    // starts to write must be added here to be covered.
    const std::vector<Tabela> tabelas = {
        {"DaROD.MSGPA50", "Id IN " + tickets, "Bilhete", {{"Id", "P"}}, {"Venda", "Hora"}},
        {"DaROD.MSGPA50Complemento", "MSGPA50_Id IN " + tickets, "MSGPA50_Id", {{"Id", "C"}, {"MSGPA50_Id", "P"}}, {}},
        {"VRK.MSGPA50Componente", "MSGPA50_Id IN " + tickets, "MSGPA50_Id, Id", {{"Id", "K"}, {"MSGPA50_Id", "P"}}, {}},
        {"DaROD.MSGPA50PedagioIntegrado", "MSGPA50_Id IN " + tickets, "MSGPA50_Id", {{"Id", "T"}, {"MSGPA50_Id", "P"}}, {}},
        {"DaROD.MSATA63", "cCodigo = '84001' AND cBilhet IN (" + in + ")", "cBilhet, cOrdem", {{"Id", "H"}}, {"dData", "cHora"}},
        {"VRK.Venda", "Pessoa_Id_Vendedor = " + std::to_string(agente), "Id",
         {{"Id", "V"}, {"Pessoa_Id_Vendedor", "A"}}, {"DataOperacao", "DataRegistro", "HoraRegistro"}},
        {"VRK.VendaItem", "MSGPA50_Id IN " + tickets, "MSGPA50_Id", {{"Id", "I"}, {"MSGPA50_Id", "P"}, {"Venda_Id", "V"}}, {}},
        {"DaROD.Desconto", "Id IN " + descontos, "Id", {{"Id", "D"}}, {"DataGravacao", "HoraGravacao"}},
        {"DaROD.DescontoItem", "Empresa = '84001' AND Bilhete IN (" + in + ")", "Bilhete, Tipo",
         {{"Id", "E"}, {"Desconto_Id", "D"}}, {"DataCaixa"}},
        {"VRK.PoltronaGuarda", "Linha = '4000' AND DataSaida = '" + saida + "'", "Poltrona", {{"Id", "G"}}, {}},
        {"VRK.FormularioGuarda", "Codigo = '84001' AND Bilhete IN (" + in + ")", "Bilhete", {{"Id", "F"}}, {}},
    };
    // The date is asked of the database and not of this process, because it is the database's day
    // that ends up in the rows.
    const std::string hoje = Valor("SELECT CAST(CURRENT_DATE AS CHAR)");
    linhas::Comparar("gravacao_v3_40.txt", linhas::Linhas(*db, tabelas, mapa, hoje));
}

// With cash sessions on at an agency, every route that records a sale puts the sold
// ticket's value (its five fare parts) into the agent's open movement, once, or is refused
// with nothing written when the agent has none; with them off no movement is touched.
TEST_F(GuardaPoltronaTest, EveryRouteTakesTheSaleIntoTheAgentsOpenCash) {
    const std::string agencia = dados->Codigo("K");
    const int32_t agenciaId = dados->Inserir("Seccionamento", {{"Codigo", V(agencia)},
                                                               {"Nome", V("Agência do caixa de teste")},
                                                               {"Localidade_Id", V(2201)},
                                                               {"Pessoa_Id_Emitente", V(2201)}});
    // A copy of the usual operator moved to an agency made for this test, so switching cash
    // sessions on or off affects no other test.
    platform::rpc::Principal principal = Operador;
    principal.Seccionamento_Id = agenciaId;
    principal.Seccionamento_Codigo = agencia;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, principal));
    // The routes that take a TSessao must name the same agency as the operator bound to Pdv, so
    // both are moved.
    sessao.Seccionamento_Id = agenciaId;
    sessao.Seccionamento_Codigo = agencia;
    const int32_t venda = dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")},
                                                   {"Seccionamento_Id", V(agenciaId)}});
    // The voucher writer takes its numbers from this counter. Starting at 0 makes it easy to see
    // whether a refused voucher used one up.
    dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V(agencia)}, {"Empresa", V(kEmpresaGravacao)},
                                                {"Modelo", V("VOUCHER")}, {"Serie", V("84")}, {"UltimoBilhete", V(0)}});
    // Cash sessions on for this agency alone: the parameter is on, bound to its agencies.
    ASSERT_EQ(Valor("SELECT Valor FROM VRK.Parametro WHERE Nome = 'HabilitarFechamentoDeTurno'"), "S");
    // Returns the id of the link that switches cash sessions on, because the last part of the test
    // deletes that row to switch them off.
    const auto ligar = [&] {
        return dados->Inserir("VRK.ParametroSeccionamento",
                              {{"Parametro_Id", V(int64_t(std::stoll(Valor("SELECT Id FROM VRK.Parametro WHERE Nome = "
                                                                               "'HabilitarFechamentoDeTurno'"))))},
                               {"Seccionamento_Id", V(agenciaId)}});
    };
    // Each sale below gets a passenger name of its own that begins like this, so one LIKE finds
    // all of them for the cleanup.
    const std::string prefixo = "Caixa " + dados->Codigo("K");
    const std::string deste = "(SELECT Id FROM DaROD.MSGPA50 WHERE NomePass LIKE '" + prefixo + "%')";
    // Each statement put first runs before the ones put first earlier.
    Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiro WHERE Seccionamento_Id = " + std::to_string(agenciaId));
    // Put first after the movement's statement and therefore run before it, so the items are gone
    // when their movement is deleted.
    Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE DocumentoFinanceiro_Documento_Id IN " + deste);
    Limpeza.Primeiro("DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id IN " + deste);
    Limpeza.Primeiro("DELETE FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda));
    Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + deste);
    Limpeza.Primeiro("DELETE FROM VRK.MSGPA50Componente WHERE MSGPA50_Id IN " + deste);
    // Left to the end of the list, because the statements put first find their rows through these
    // tickets.
    Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE NomePass LIKE '" + prefixo + "%'");
    Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(venda));
    Limpeza.push_back("DELETE FROM DaROD.MSGPA90 WHERE Linha = '4000' AND DataSaida = '2027-07-29'");

    // A function and not a value, so that the block on the existing ticket can change its copy
    // without affecting the others.
    const auto param = [&] {
        auto p = Param();
        p.TipoConfirmacao = uCLPassagem::ctVenda;
        p.Venda_Id = venda;
        p.Sessao.Seccionamento_Id = agenciaId;
        p.Sessao.Seccionamento_Codigo = p.Agencia_Codigo = agencia;
        return p;
    };
    // The parts are a fare of 100, a boarding fee of 5 and insurance of 2, which makes the total
    // of 107. The agency in the row agrees with the session.
    const auto linha = [&](const std::string& numero, const std::string& passageiro) {
        LinhaGravada l{numero};
        l.Campos = {{"Passageiro_Nome", passageiro}, {"Agencia_Codigo", agencia}, {"TaxaEmbarque", "5"},
                    {"Seguro", "2"}, {"Total", "107"}};
        return l;
    };
    // Each route sells one ticket to passenger `passageiro`: "" when it answered, else its text.
    const platform::TDateTime saida = platform::EncodeDateTime(2027, 7, 29, 20, 0, 0, 0);
    // Raised on each call of `gravar`, it gives form number and seat. Twenty-two calls use the
    // forms 61 to 82; the blocks further down take 90 and 95 by hand.
    int n = 0;
    const auto gravar = [&](const std::string& rota, const std::string& passageiro) -> std::string {
        ++n;
        try {
            if (rota == "ConfirmarPassagem_v3" || rota == "ConfirmarPassagem_v2") {
                const Resposta r = Gravar({linha(Numero(60 + n), passageiro)}, param(), rota);
                return r.ok ? "" : r.msg;
            }
            if (rota == "ConfirmarPassagemFast") {
                fast::Linha l = fast::LinhaBase(std::to_string(86000 + getpid() % 10000 * 10 + n));
                l["Passageiro_Nome"] = Variant(passageiro);
                // Only the fee is added to the standard row here, with no insurance, so the total
                // is 105 where the confirmation has 107.
                l["TaxaEmbarque"] = Variant(platform::Currency::FromPlainString("5"));
                l["Total"] = Variant(platform::Currency::FromPlainString("105"));
                const auto r = Pdv.Call("TSMVendas", rota,
                                        {fast::Pacote({l}), platform::rpc::TransferToJson(sessao), venda, "", -1, -1, false});
                return r.Result.as_bool() ? "" : std::string(r.Out.at(0).as_string());
            }
            if (rota == "Executar") {
                // EmitirPeloModulo takes the passenger from the member `nome`, so it is swapped
                // for the length of the call. A refusal leaves by an exception and is expected in
                // the first round, so the name is put back on that way too before the error goes
                // on to the outer handler.
                const std::string antes = nome;
                nome = passageiro;
                try {
                    EmitirPeloModulo(Pdv, Numero(60 + n), n, saida, 30, 0);
                } catch (...) {
                    nome = antes;
                    throw;
                }
                nome = antes;
                return "";
            }
            // An open-date record without departure or seat. Its parts are a fare of 70 and a
            // boarding fee of 4, so 74 should reach the movement.
            const auto registro = [&](auto m) {
                m = RegistroEmAberto(m, Numero(60 + n));
                m.NomePass = passageiro;
                m.CodAgExt = agencia;
                m.Tarifa = platform::Currency::FromDouble(70);
                m.TaxaEmb = platform::Currency::FromDouble(4);
                return platform::rpc::TransferToJson(m);
            };
            const json::value m = rota == "ConfirmarPassagemEmAberto" ? registro(TMSGPA50{}) : registro(TMSGPA50_v2{});
            Pdv.Call("TSMVendas", rota,
                     rota == "BPe_ConfirmarPassagemEmAberto_Voucher"
                         ? json::array{m, platform::rpc::TransferToJson(sessao), 1, 0}
                         : json::array{m, platform::rpc::TransferToJson(sessao), 0});
            return "";
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
    };
    // The passenger's tickets; the sold-ticket items of the passenger's ticket
    // (movement|entry|exit); the ticket's five fare parts.
    const auto tickets = [&](const std::string& passageiro) {
        return Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE NomePass = '" + passageiro + "'");
    };
    // One "movement|entry|exit" group for each sold-ticket item, or "NULL" when there is none. Two
    // items would be joined by a comma, so equality with one group also shows that the sale went
    // in once. The exit is wrapped in IFNULL because a null would turn the whole CONCAT into null.
    const auto itens = [&](const std::string& passageiro) {
        return Valor("SELECT GROUP_CONCAT(CONCAT(I.MovimentoFinanceiro_Id, '|', IFNULL(CAST(I.ValorEntrada AS "
                     "DECIMAL(12,2)), 'NULL'), '|', IFNULL(I.ValorSaida, 'NULL'))) FROM VRK.MovimentoFinanceiroItem I "
                     "JOIN DaROD.MSGPA50 P ON P.Id = I.DocumentoFinanceiro_Documento_Id WHERE "
                     "I.DocumentoFinanceiro_Id = 1 AND P.NomePass = '" + passageiro + "'");
    };
    // Each part has its own IFNULL, since one null would make the sum null. A confirmation gives
    // 107.00 and an open-date record 74.00.
    const auto partes = [&](const std::string& passageiro) {
        return Valor("SELECT CONCAT(CAST(IFNULL(Tarifa, 0) + IFNULL(Seguro, 0) + IFNULL(TaxaEmb, 0) + IFNULL(Pedagio, 0) "
                     "+ IFNULL(Balsa, 0) AS DECIMAL(12,2))) FROM DaROD.MSGPA50 WHERE NomePass = '" + passageiro + "'");
    };
    const std::string semCaixa =
        "Não há movimento financeiro aberto para o agente nesta agência: abra o caixa antes de lançar a operação.";
    const std::vector<std::string> rotas = {"ConfirmarPassagem_v3", "ConfirmarPassagem_v2", "ConfirmarPassagemFast",
                                            "Executar", "ConfirmarPassagemEmAberto", "ConfirmarPassagemEmAberto_v2",
                                            "BPe_ConfirmarPassagemEmAberto_Voucher"};
    int k = 0;
    // Counts up on every call, so a round has to ask once and keep the name for all its checks.
    const auto passageiro = [&] { return prefixo + " " + std::to_string(++k); };

    // On, no open movement (only a closed one): refused, no ticket, no item.
    const int32_t ligado = ligar();
    // A movement that has a closing time, so the refusal must come from there being no open one
    // and not from the agent having none at all.
    dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agenciaId)}, {"Usuario_Id", V(3002)},
                                               {"DataHoraFechamento", V("2026-12-01 18:00:00")}});
    for (const std::string& rota : rotas) {
        SCOPED_TRACE("sem caixa aberto: " + rota);
        const std::string x = passageiro();
        // The whole sentence is expected from each of the routes, so they have to agree on the
        // text and not just on refusing.
        EXPECT_NE(gravar(rota, x).find(semCaixa), std::string::npos);
        EXPECT_EQ(tickets(x), "0");
        EXPECT_EQ(itens(x), "NULL");
    }
    EXPECT_EQ(Valor("SELECT UltimoBilhete FROM VRK.SerieBilheteContador WHERE Agencia = '" + agencia + "'"), "0")
        << "a refused voucher gives its number back";

    // On, an open movement: one sold-ticket item with the ticket's five parts as entry.
    const int32_t aberto =
        dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agenciaId)}, {"Usuario_Id", V(3002)}});
    for (const std::string& rota : rotas) {
        SCOPED_TRACE("caixa aberto: " + rota);
        const std::string x = passageiro();
        EXPECT_EQ(gravar(rota, x), "");
        EXPECT_EQ(tickets(x), "1");
        // Read from the ticket and not written as a constant, because the routes sell at different
        // amounts.
        const std::string valor = partes(x);
        // Without this, a route that stored no fare and booked nothing but zero would pass the
        // comparison that follows.
        EXPECT_NE(valor, "0.00");
        EXPECT_EQ(itens(x), std::to_string(aberto) + "|" + valor + "|NULL");
    }
    {
        // A ticket confirmed on its used form goes in once: confirmed again, it is already there.
        SCOPED_TRACE("passagem existente");
        const std::string x = passageiro();
        const std::string bilhete = Numero(90);
        // A ticket that was written without passing through cash, with 60 and 5 as its amounts and
        // the agency of this test, on a form that the call below declares as used.
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Categ, CodOrig, "
                    "CodDes, CodEmb, Desemb, CodAgExt, Tarifa, TaxaEmb, TipoBilh, SitBilh, NomePass, Venda) VALUES ('84001', "
                    "'84001', '     BPE84', '    1', '" + bilhete + "', '', '1', '01', '0001', '0120', '0001', '0120', '" +
                    agencia + "', 60, 5, '05', 'N', '" + x + "', CURRENT_DATE)");
        auto p = param();
        // Confirms an existing ticket: the ordinary confirmation type, no sale given and the form
        // marked as used.
        p.TipoConfirmacao = uCLPassagem::ctConfirmacao;
        p.Venda_Id = 0;
        p.Impresso.Utilizado = true;
        // The first round puts the ticket into the movement, the second finds it there. Both must
        // end with the same single entry.
        for (int vez = 1; vez <= 2; ++vez) {
            SCOPED_TRACE(vez);
            const Resposta r = Gravar({linha(bilhete, x)}, p);
            ASSERT_TRUE(r.ok) << r.msg;
            EXPECT_EQ(tickets(x), "1");
            // The amount is read again in each round, after the confirmation, so the entry is
            // compared with the ticket as it stands then.
            EXPECT_EQ(itens(x), std::to_string(aberto) + "|" + partes(x) + "|NULL");
        }
    }

    {
        // A later change of what the passenger pays moves the ticket's entry with it: a fare
        // reduced by half, the extras not charged; in a closed movement both are refused and
        // neither the ticket nor the entry changes.
        SCOPED_TRACE("redução e adicionais");
        const std::string x = passageiro();
        ASSERT_EQ(gravar("ConfirmarPassagem_v3", x), "");
        const int64_t id = std::stoll(Valor("SELECT Id FROM DaROD.MSGPA50 WHERE NomePass = '" + x + "'"));
        // With the fare going from 100 to 50, and the fee of 5 and the insurance of 2 unchanged,
        // ticket and entry should both go from 107.00 to 57.00.
        Pdv.Call("TSMVendas", "ReduzirTarifaPassagem", {id, 50.0});
        EXPECT_EQ(itens(x), std::to_string(aberto) + "|" + partes(x) + "|NULL");
        EXPECT_TRUE(Pdv.Call("TSMVendas", "NaoCobrarAdicionais", {id}).Result.as_bool());
        EXPECT_EQ(itens(x), std::to_string(aberto) + "|" + partes(x) + "|NULL");
        // Closed directly in the table, since all that matters here is that the movement has a
        // closing time.
        db->ExecSQL("UPDATE VRK.MovimentoFinanceiro SET DataHoraFechamento = NOW() WHERE Id = " + std::to_string(aberto));
        // Gives the ticket a fee again, so that not charging the extras has something to remove
        // and a change that slipped through would show.
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET TaxaEmb = 5 WHERE Id = " + std::to_string(id));
        // Taken after the two updates above, so it describes the state that both refused calls
        // have to leave untouched.
        const std::string antes = partes(x) + " " + itens(x);
        try {
            Pdv.Call("TSMVendas", "ReduzirTarifaPassagem", {id, 50.0});
            // Reached only if the call did not raise an error. This method refuses by an error,
            // while NaoCobrarAdicionais below refuses by answering False.
            ADD_FAILURE() << "redução num caixa fechado";
        } catch (const velumar::test::RpcError& e) {
            EXPECT_NE(e.Message.find("nada mais pode ser lançado nele nem alterado."), std::string::npos) << e.Message;
        }
        EXPECT_FALSE(Pdv.Call("TSMVendas", "NaoCobrarAdicionais", {id}).Result.as_bool());
        EXPECT_EQ(partes(x) + " " + itens(x), antes);
        // Opened again, because the blocks after this one need it: the next books into it, and the
        // last shows that an open movement is left alone.
        db->ExecSQL("UPDATE VRK.MovimentoFinanceiro SET DataHoraFechamento = NULL WHERE Id = " + std::to_string(aberto));
    }
    {
        // An open-date ticket recorded again with another fare: its entry follows.
        SCOPED_TRACE("regravação em aberto");
        const std::string x = passageiro();
        // The form number is fixed for the block, so the second recording meets the ticket of the
        // first and does not make a new one.
        TMSGPA50_v2 m = RegistroEmAberto(TMSGPA50_v2{}, Numero(95));
        m.NomePass = x;
        m.CodAgExt = agencia;
        m.Tarifa = platform::Currency::FromDouble(70);
        m.TaxaEmb = platform::Currency::FromDouble(4);
        // Uses `m` by reference, so the fare changed between the two calls is the one sent the
        // second time.
        const auto gravarEmAberto = [&] {
            Pdv.Call("TSMVendas", "ConfirmarPassagemEmAberto_v2",
                     {platform::rpc::TransferToJson(m), platform::rpc::TransferToJson(sessao), 0});
        };
        gravarEmAberto();
        EXPECT_EQ(itens(x), std::to_string(aberto) + "|" + partes(x) + "|NULL");
        m.Tarifa = platform::Currency::FromDouble(50);
        // With 50 and the fee of 4 the entry should now be 54.00, in place of the 74.00 of the
        // first recording.
        gravarEmAberto();
        EXPECT_EQ(tickets(x), "1");
        EXPECT_EQ(itens(x), std::to_string(aberto) + "|" + partes(x) + "|NULL");
    }

    // Off: the ticket is sold and the open movement takes nothing.
    db->ExecSQL("DELETE FROM VRK.ParametroSeccionamento WHERE Id = " + std::to_string(ligado));
    // The movement is still open at this point, so the absence of items comes from the
    // switched-off parameter and not from a lack of somewhere to book them.
    for (const std::string& rota : rotas) {
        SCOPED_TRACE("sem fechamento de turno: " + rota);
        const std::string x = passageiro();
        EXPECT_EQ(gravar(rota, x), "");
        EXPECT_EQ(tickets(x), "1");
        EXPECT_EQ(itens(x), "NULL");
    }
}

}  // namespace
}  // namespace vendastest
