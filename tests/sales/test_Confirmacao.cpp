// Seat confirmation over TCP, as tables: the ten members on one seat with their own
// columns, the packet family's forms and missing columns, the contract step, the benefits
// of both pricing forms, a typed form that carries a recorded ticket, pass sales and the
// numbered BP-e form. The pipeline's outside pricing service is a fake server that offers
// no price, so the stretch's own pricing rule prices every seat.
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PacotesTeste.h"
#include "VendasTeste.h"
#include "base/uTipo_Horario.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/FakeHttpServer.h"

namespace vendastest {
namespace {

using platform::Currency;
using platform::EncodeDateTime;
using platform::Variant;

// The rows of a returned packet, column by column.
std::vector<std::map<std::string, Variant>> Linhas(const json::value& j) {
    // A reply that does not decode as a packet gives no rows, so the size checks in the tests
    // report it instead of a null access here.
    auto p = platform::rpc::PacketFromJson(j);
    std::vector<std::map<std::string, Variant>> r;
    for (size_t i = 0; p && i < p->RowCount(); ++i) {
        std::map<std::string, Variant> l;
        // Keyed by column name, so the tests read a value with at(), which throws
        // std::out_of_range when the server's packet lacks that column.
        for (size_t c = 0; c < p->FieldCount(); ++c) l[p->Field(c).Name] = p->Value(i, c);
        r.push_back(std::move(l));
    }
    return r;
}

// A line of the test's own between two stations of its own in São Paulo, with a table
// fare of 100.00 and a pricing rule of the stretch that the fare search turns into the
// seat's fare (Preco below).
class ConfirmacaoTest : public VendasTest {
protected:
    // The base class comes first because the rows below go in through its dados. The order inside
    // matters too: Parametro writes through parametros, so that object has to exist before the
    // pricing address is pointed at the fake server.
    void SetUp() override {
        VendasTest::SetUp();
        // The pricing parameters are global: the pricing tests change them under this lock.
        parametros = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_precificacao_parametros");
        Parametro("PrecificacaoZozidIdozURL", Fake.BaseUrl() + "/");
        // An empty list is the fake's answer for "no suggested price". The fare then comes from
        // the PrecificacaoRegra row inserted below, which is why the expected amounts in the tests
        // can be computed from Preco.
        Fake.On("GET", "/suggested_price/", velumar::test::FakeResponse::Json("[]"));
        // The codes come from dados rather than being fixed, and the ids of the inserted rows are
        // kept because fares, rules and connections refer to stations and lines by id while the
        // requests name them by code.
        linha = dados->Codigo("L");
        linhaId = dados->Inserir("VRK.Linha", {{"Codigo", V(linha)}});
        origem = dados->Codigo("A");
        destino = dados->Codigo("B");
        origemId = dados->Inserir("VRK.Seccionamento",
                                  {{"Codigo", V(origem)}, {"Nome", V("Parada A")}, {"Localidade_Id", V(2201)}});
        destinoId = dados->Inserir("VRK.Seccionamento",
                                   {{"Codigo", V(destino)}, {"Nome", V("Parada B")}, {"Localidade_Id", V(2202)}});
        // The fare is valid from 2020, well before the 2036 trip of Venda. The stretch A to B
        // needs such a row of its own; a test that sells another stretch inserts another one.
        dados->Inserir("VRK.TarifaTrecho", {{"Linha_Id", V(linhaId)}, {"Embarque_Id", V(origemId)},
                                            {"Desembarque_Id", V(destinoId)}, {"TipoVeiculo_Id", V(3101)},
                                            {"DataInicial", V("2020-01-01")}, {"Mensagem", V("OK")},
                                            {"TarifaCalc", V("100")}, {"Tarifa", V("100")},
                                            {"TarifaReferencial", V("100")}});
        // The id is kept so that Preco can change this one rule between the cases of a test.
        regra = dados->Inserir("VRK.PrecificacaoRegra", {{"Origem_Id", V(origemId)}, {"Destino_Id", V(destinoId)},
                                                         {"Preco", V("100")}});
    }
    // The text goes into the statement as it stands, so valor has to be an SQL number with a
    // decimal point, such as 123.44. The table fare stays at 100; what the seat costs follows this
    // rule.
    void Preco(const std::string& valor) {
        db->ExecSQL("UPDATE VRK.PrecificacaoRegra SET Preco = " + valor + " WHERE Id = " + std::to_string(regra));
    }
    // Base request of the packet family: a paper sale made at 06:00 for a trip leaving at 08:00
    // the same day. The tests change single fields of the copy they get, so a new default here
    // reaches nearly every table below.
    THorarioConfirmar Venda() {
        THorarioConfirmar h;
        h.Agencia_Codigo = "0001";
        h.DataVenda = EncodeDateTime(2036, 7, 1, 6, 0, 0, 0);
        // The trip date has no time of day; the departure time travels separately in DadosHorario.
        // The pass test moves this date alone.
        h.DataViagem = EncodeDateTime(2036, 7, 1, 0, 0, 0, 0);
        h.Origem_Codigo = h.Embarque_Codigo = origem;
        h.Destino_Codigo = h.Desembarque_Codigo = destino;
        h.Empresa_Codigo = "00001";
        h.Modelo_Codigo = "BPR";
        h.Serie_Codigo = "1";
        h.TipoConfirmacao = tpVenda;
        h.FImpresso.Empresa_Codigo = "00001";
        h.FImpresso.Modelo_Codigo = "BPR";
        h.FImpresso.Serie_Codigo = "1";
        // First number of the paper forms. With several marked seats the rows count up from it:
        // 1000, 1001, 1002.
        h.FImpresso.Bilhete_Numero = 1000;
        h.DadosHorario.DataHoraSaida = h.DadosHorario.DataHoraViagem = EncodeDateTime(2036, 7, 1, 8, 0, 0, 0);
        h.DadosHorario.Linha_Codigo = linha;
        h.DadosHorario.Sentido = "Ida";
        h.DadosHorario.Categoria = "01";
        // The operator has to be the one the connection is bound to. PacketFamilyFormsAndColumns
        // sends 3001 instead and expects a refusal.
        h.Sessao.Usuario_Id = 3002;
        h.Sessao.Seccionamento_Id = 1;
        h.Sessao.Seccionamento_Codigo = "0001";
        return h;
    }
    // The same sale as the object family's input, for seat 7.
    template <class H>
    H VendaObjeto() {
        // Built on Venda so that the dates, the agency and the session stay equal in both
        // families. H may be any of the object inputs, provided it has the fields set here.
        const THorarioConfirmar v = Venda();
        H h;
        h.Agencia_Codigo = v.Agencia_Codigo;
        h.DataVenda = v.DataVenda;
        h.DataViagem = v.DataViagem;
        h.Origem_Codigo = h.Embarque_Codigo = origem;
        h.Destino_Codigo = h.Desembarque_Codigo = destino;
        h.Empresa_Codigo = "00001";
        h.Modelo_Codigo = "BPR";
        h.Serie_Codigo = "1";
        // This family takes its first form number here, where Venda sets FImpresso.Bilhete_Numero.
        h.Bilhete_Inicial = 1000;
        h.TipoConfirmacao = tpVenda;
        // The seat is part of the request itself, so no marked-seat packet goes along with it and
        // one call gives one row.
        h.PoltronaSelecionada = 7;
        h.DadosHorario.DataHoraSaida = h.DadosHorario.DataHoraViagem = v.DadosHorario.DataHoraSaida;
        h.DadosHorario.Linha_Codigo = linha;
        h.DadosHorario.Empresa_Codigo = "00001";
        h.DadosHorario.Sentido = "Ida";
        h.DadosHorario.Categoria = "01";
        h.Sessao = v.Sessao;
        return h;
    }
    // Seats 1 to n on the line and the stretch of Venda, at the same departure. With n = 0 the
    // list is empty.
    std::vector<Marcada> Marcadas(int n) {
        std::vector<Marcada> r;
        for (int i = 0; i < n; ++i) {
            Marcada m;
            m.Poltrona = i + 1;
            m.Linha = linha;
            m.Origem = m.Embarque = origem;
            m.Destino = m.Desembarque = destino;
            m.Saida = m.Viagem = EncodeDateTime(2036, 7, 1, 8, 0, 0, 0);
            m.Empresa = "00001";
            r.push_back(m);
        }
        return r;
    }
    // Calls a member that takes its seats from a packet. The names in sem are columns left out of
    // the ticket packet, as a client with an older layout would send it; the second marked-seat
    // packet goes empty and both flags are false. A refusal arrives as RpcError, which the caller
    // handles.
    velumar::test::RpcReply ConfirmarPacote(const std::string& metodo, const THorarioConfirmar& h,
                                            const std::vector<Marcada>& m, const std::set<std::string>& sem = {}) {
        return Pdv.Call("TSMVendas", metodo,
                        {platform::rpc::TransferToJson(h), PacoteJson(PacotePassagem(sem)),
                         PacoteJson(PacoteMarcacao(m)), PacoteJson(PacoteMarcacao({})), false, false});
    }
    // Calls a member that takes its seat from the request object, so it sends two arguments. With
    // obrigatorios the client's packet marks fields as required, and the server is expected to
    // honour that.
    template <class H>
    velumar::test::RpcReply ConfirmarObjeto(const std::string& metodo, const H& h,
                                            const std::set<std::string>& sem = {}, bool obrigatorios = false) {
        return Pdv.Call("TSMVendas", metodo,
                        {platform::rpc::TransferToJson(h), PacoteJson(PacotePassagem(sem, obrigatorios))});
    }
    // The parameters go back before the base class is torn down. Left to the destructor, the
    // member would keep its changes and its lock until after TearDown.
    void TearDown() override {
        parametros.reset();
        VendasTest::TearDown();
    }
    // A global parameter for this test (put back at the end).
    void Parametro(const std::string& nome, const std::string& valor) { parametros->Definir(nome, valor); }
    // Lives as long as the fixture, because the server asks it for a price during the calls. It is
    // declared before parametros and so destroyed after it.
    velumar::test::FakeHttpServer Fake;
    std::unique_ptr<velumar::test::ParametrosRestaurados> parametros;
    std::string linha, origem, destino;
    int linhaId = 0, origemId = 0, destinoId = 0, regra = 0;
};

// The tests pick members by index, so the order is part of their meaning: 0 to 3 take marked seats
// in a packet, 4 to 9 take one seat in the request object. Inserting a name in the middle would
// shift the expectations of every table.
constexpr const char* kMembros[] = {
    "ConfirmarMarcacaoPoltrona_v3",
    "ConfirmarMarcacaoPoltrona",
    "ConfirmarMarcacaoPoltronaClasseTarifaria",
    "ConfirmarMarcacaoSubstituicaoOperacaoSimultanea",
    "ConfirmarMarcacaoPoltronaFast",
    "ConfirmarMarcacaoPoltronaFastPrecificacao",
    "ConfirmarMarcacaoPoltronaFastPrecificacaoV2",
    "ConfirmarMarcacaoPoltronaFastPrecificacaoV3",
    "ConfirmarMarcacaoPoltronaOperacaoSimultanea",
    "ConfirmarMarcacaoPoltronaPDV",
};

// Keeps a column that was never written apart from one written as an empty text; the
// MemoriaDeCalculo column of the first table depends on that difference.
std::string TextoOuNULL(const Variant& v) { return v.IsNull() ? std::string("NULL") : v.AsString(); }
// Here -1 stands for NULL, so a written 0 stays distinguishable from a missing value. The expected
// -1 in the tables therefore means "not written".
double ValorOuMenosUm(const Variant& v) { return v.IsNull() ? -1 : v.AsFloat(); }

// What a sale of the test's line would leave: tickets, seat locks and their discounts
// (other tests write these tables at the same time, so only the line's rows count).
std::string Estado(platform::Connection& db, const std::string& linha, const std::string& origem) {
    platform::Query q(&db);
    // Three counts joined into one text such as 0/0/0, so a single comparison covers them. Tickets
    // and locks are matched by line or by boarding station, which also catches a row that carries
    // only one of the two codes; discounts are reached through their ticket's company and number.
    q.SetSQL("SELECT CONCAT((SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE CodLin = :Linha OR CodEmb = :Origem), '/', "
             "(SELECT COUNT(*) FROM DaROD.MSGPA90 WHERE Linha = :Linha OR Embarque = :Origem), '/', "
             "(SELECT COUNT(*) FROM DaROD.DescontoItem JOIN DaROD.MSGPA50 ON MSGPA50.Codigo = DescontoItem.Empresa "
             "AND MSGPA50.Bilhete = DescontoItem.Bilhete WHERE MSGPA50.CodLin = :Linha))");
    // One assignment per name serves each place where the parameter appears in the statement.
    q.ParamByName("Linha").SetAsString(linha);
    q.ParamByName("Origem").SetAsString(origem);
    q.Open();
    return q.Fields(0).AsString();
}

// Every member confirms the same seat on paper form 1000 at a fare of 100.00; each writes
// only its own columns.
TEST_F(ConfirmacaoTest, EveryMemberWithItsOwnColumns) {
    // Taken before the first call and compared after the last one: confirming prices and fills
    // rows for the client but must not store a ticket, a lock or a discount.
    const std::string antes = Estado(*db, linha, origem);
    struct Caso {
        const char* membro;
        const char* seguroViagem;     // written 0 or left NULL
        const char* operacao;         // eOperacaoSimultanea
        double acrescimo;             // ClasseTarifaria_ValorAcrescimo (-1: not written)
        const char* memoria;          // MemoriaDeCalculo written (pricing rule of the pipeline)
        double tarifa;
    };
    // The 7.5 % fare class on 100.00 adds 7.50, hence 107.50. Where -1 is expected, the input
    // either carries no class or, for member 5, carries one that must have no effect. Members 5, 7
    // and 8 are also built from a request with eOperacaoSimultanea set and still have to leave
    // that column NULL.
    const std::vector<Caso> casos = {
        {kMembros[0], "NULL", "NULL", -1, "NULL", 100},
        {kMembros[1], "NULL", "NULL", -1, "", 100},
        {kMembros[2], "NULL", "NULL", 7.5, "", 107.5},
        {kMembros[3], "NULL", "True", 7.5, "", 107.5},
        {kMembros[4], "NULL", "NULL", -1, "NULL", 100},
        {kMembros[5], "NULL", "NULL", -1, "NULL", 100},
        {kMembros[6], "0", "NULL", -1, "", 100},
        {kMembros[7], "0", "NULL", 7.5, "", 107.5},
        {kMembros[8], "0", "NULL", 7.5, "", 107.5},
        {kMembros[9], "0", "True", 7.5, "", 107.5},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.membro);
        const std::string m = c.membro;
        velumar::test::RpcReply rep;
        if (m == kMembros[0] || m == kMembros[1]) {
            rep = ConfirmarPacote(m, Venda(), Marcadas(1));
        } else if (m == kMembros[2]) {
            THorarioConfirmarClasseTarifaria h;
            // Fills the inherited part from the common sale; the fare class fields belong to the
            // derived type and are set afterwards.
            static_cast<THorarioConfirmar&>(h) = Venda();
            h.ClasseTarifaria_Id = 3;
            h.ClasseTarifaria_Percentual = Currency::FromDouble(7.5);
            rep = Pdv.Call("TSMVendas", m, {platform::rpc::TransferToJson(h), PacoteJson(PacotePassagem()),
                                            PacoteJson(PacoteMarcacao(Marcadas(1))),
                                            PacoteJson(PacoteMarcacao({})), false, false});
        } else {
            // Shared input of the remaining members, with the fare class and the simultaneous
            // operation switched on. Members 4 and 6 do not use it: they build a plain input of
            // their own type.
            auto h = VendaObjeto<THorarioConfirmarFastPrecificacao>();
            h.ClasseTarifaria_Id = 3;
            h.ClasseTarifaria_Percentual = Currency::FromDouble(7.5);
            h.eOperacaoSimultanea = true;
            // This member takes the object's fields but works like the packet family: it needs the
            // form in FImpresso and the marked seats in a packet.
            if (m == kMembros[3]) {
                h.FImpresso.Empresa_Codigo = "00001";
                h.FImpresso.Modelo_Codigo = "BPR";
                h.FImpresso.Serie_Codigo = "1";
                h.FImpresso.Bilhete_Numero = 1000;
                rep = Pdv.Call("TSMVendas", m, {platform::rpc::TransferToJson(h), PacoteJson(PacotePassagem()),
                                                PacoteJson(PacoteMarcacao(Marcadas(1))),
                                                PacoteJson(PacoteMarcacao({})), false, false});
            } else if (m == kMembros[4]) {
                rep = ConfirmarObjeto(m, VendaObjeto<THorarioConfirmarFast>());
            } else if (m == kMembros[6]) {
                rep = ConfirmarObjeto(m, VendaObjeto<THorarioConfirmarFastPrecificacaoV2>());
            } else if (m == kMembros[7]) {
                // The V3 input is made from h, so it keeps the fare class that gives the 107.50
                // expected for this member.
                THorarioConfirmarFastPrecificacaoV3 v3 = h;
                rep = ConfirmarObjeto(m, v3);
            } else {
                rep = ConfirmarObjeto(m, h);
            }
        }
        EXPECT_TRUE(rep.Result.as_bool());
        // The second output is the ticket packet the client sent, now holding one row per
        // confirmed seat.
        const auto linhas = Linhas(rep.Out.at(1));
        // Has to hold before the first row is read; an ASSERT ends the whole test, so the
        // remaining members are not tried after a failure here.
        ASSERT_EQ(linhas.size(), 1u);
        const auto& l = linhas[0];
        EXPECT_EQ(TextoOuNULL(l.at("SeguroViagem")), c.seguroViagem);
        EXPECT_EQ(TextoOuNULL(l.at("eOperacaoSimultanea")), c.operacao);
        EXPECT_DOUBLE_EQ(ValorOuMenosUm(l.at("ClasseTarifaria_ValorAcrescimo")), c.acrescimo);
        EXPECT_EQ(TextoOuNULL(l.at("MemoriaDeCalculo")), c.memoria);
        EXPECT_DOUBLE_EQ(ValorOuMenosUm(l.at("TarifaTela")), c.tarifa);
        // The surcharge of the fare class is part of the standard fare as well, so both columns
        // move together from 100 to 107.50.
        EXPECT_DOUBLE_EQ(ValorOuMenosUm(l.at("TarifaPadrao")), c.tarifa);
        EXPECT_EQ(TextoOuNULL(l.at("Bilhete_Numero")), "1000");
        EXPECT_EQ(TextoOuNULL(l.at("Origem_Nome")), origem + " - Parada A");
        // The ICMS of São Paulo: 12 % of the base reduced to 41.67 %; other taxes 1.5 %.
        EXPECT_DOUBLE_EQ(ValorOuMenosUm(l.at("ICMS")), c.tarifa == 100 ? 5.00 : 5.38);
        EXPECT_DOUBLE_EQ(ValorOuMenosUm(l.at("Outros")), c.tarifa == 100 ? 1.50 : 1.61);
        // The form is a new one. TypedFormWithARecordedTicket expects True here, because there the
        // ticket is already in the database.
        EXPECT_EQ(TextoOuNULL(l.at("Registrada")), "False");
    }
    EXPECT_EQ(Estado(*db, linha, origem), antes);
}

// The packet family: a paper sale numbers its forms from the first one, the columns the
// client left out are skipped or fail the call, and the marked-seat packet comes back whole.
TEST_F(ConfirmacaoTest, PacketFamilyFormsAndColumns) {
    std::vector<Marcada> m = Marcadas(4);
    // A seat marked with this type gives no ticket row: four seats go in and three rows come out,
    // while the marked-seat packet still returns all four.
    m[3].TipoMarcacao = "Passagem";
    // These three columns may be missing without failing the sale. TarifaTela, in the table below,
    // may not.
    const auto rep = ConfirmarPacote(kMembros[0], Venda(), m, {"Pedagio", "PedagioTemp", "Balsa"});
    const auto linhas = Linhas(rep.Out.at(1));
    ASSERT_EQ(linhas.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The number advances by one for each seat in the order of the packet, so seat 1 gets 1000
        // and seat 3 gets 1002.
        EXPECT_EQ(TextoOuNULL(linhas[i].at("Bilhete_Numero")), std::to_string(1000 + i));
        EXPECT_EQ(TextoOuNULL(linhas[i].at("Poltrona")), std::to_string(i + 1));
        EXPECT_DOUBLE_EQ(ValorOuMenosUm(linhas[i].at("TarifaPadrao")), ValorOuMenosUm(linhas[i].at("TarifaTela")));
    }
    EXPECT_EQ(platform::rpc::PacketFromJson(rep.Out.at(2))->RowCount(), 4u);
    EXPECT_EQ(std::string(rep.Out.at(4).as_string()), "");

    struct Erro {
        const char* membro;
        std::set<std::string> sem;
        std::string esperado;
    };
    // One case for each family. The object member fails on SeguroViagem because it is among those
    // that write that column, as the first table shows.
    for (const Erro& e : std::vector<Erro>{{kMembros[0], {"TarifaTela"}, "Field 'TarifaTela' not found"},
                                           {kMembros[6], {"SeguroViagem"}, "Field 'SeguroViagem' not found"}}) {
        // Stays empty when the call is accepted, so a refusal that does not happen fails the
        // comparison below.
        std::string erro;
        try {
            if (std::string(e.membro) == kMembros[0])
                ConfirmarPacote(e.membro, Venda(), Marcadas(2), e.sem);
            else
                ConfirmarObjeto(e.membro, VendaObjeto<THorarioConfirmarFastPrecificacaoV2>(), e.sem);
        } catch (const velumar::test::RpcError& x) {
            erro = x.Message;
        }
        EXPECT_EQ(erro, e.esperado) << e.membro;
    }
    // The object family keeps the client's required flags: no name outside a pass sale.
    std::string erro;
    try {
        // Nothing is left out of this packet; the difference is the required flag. Outside a pass
        // sale no passenger name is filled in, so the row cannot be posted.
        ConfirmarObjeto(kMembros[7], VendaObjeto<THorarioConfirmarFastPrecificacaoV3>(), {}, true);
    } catch (const velumar::test::RpcError& x) {
        erro = x.Message;
    }
    EXPECT_EQ(erro, "Field 'Passageiro_Nome' must have a value");
    // Another operator's session object is refused, whatever the family.
    THorarioConfirmar outro = Venda();
    outro.Sessao.Usuario_Id = 3001;
    // The variable still holds the message of the previous refusal, which would otherwise satisfy
    // the check below without any new one.
    erro.clear();
    try {
        ConfirmarPacote(kMembros[0], outro, Marcadas(1));
    } catch (const velumar::test::RpcError& x) {
        erro = x.Message;
    }
    // Just the refusal counts here; its wording is left open.
    EXPECT_NE(erro, "");
}

// A requisitioned sale: the contract's surcharge and discount (cents, then tenths), its
// balance for every marked seat, and a released contract that checks nothing.
TEST_F(ConfirmacaoTest, ContractSurchargeDiscountAndBalance) {
    // In the two amount columns -1 means the column must stay NULL. An empty erro means the sale
    // has to be accepted.
    struct Caso {
        const char* nome;
        const char* preco;
        int assentos;
        double acrescimo, desconto, saldo;
        bool liberado;
        double tarifa;
        double valorAcrescimo, valorDesconto;
        std::string erro;
    };
    // Rounding happens twice: 10 % of 123.45 is 12.345, to cents 12.35, to tenths 12.4, giving
    // 135.85. Rounded straight to tenths it would be 12.3. For 123.44 the steps are 12.344, 12.34
    // and 12.3, giving 135.74. Three seats at 40 need 120: a balance of 100 is refused, exactly
    // 120 is enough, and a released contract sells with a balance of 1. The surcharge cases sell
    // with a balance of 0.
    const std::vector<Caso> casos = {
        {"acréscimo 123.44", "123.44", 1, 10, 0, 0, false, 135.74, 12.3, -1, ""},
        {"acréscimo 123.45", "123.45", 1, 10, 0, 0, false, 135.85, 12.4, -1, ""},
        {"desconto total", "100", 1, 0, 100, 0, false, 0, -1, 100, ""},
        {"saldo curto", "40", 3, 0, 0, 100, false, 0, -1, -1, "Saldo insuficiente."},
        {"saldo justo", "40", 3, 0, 0, 120, false, 40, -1, -1, ""},
        {"liberado", "40", 3, 0, 0, 1, true, 40, -1, -1, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The rule row is shared by the cases, so each one sets its own price before calling.
        Preco(c.preco);
        THorarioConfirmar h = Venda();
        h.Contrato.Id = 9;
        h.Contrato.AssumeRegraDescto = true;
        h.Contrato.PercAcrescimo = Currency::FromDouble(c.acrescimo);
        h.Contrato.PercDesconto = Currency::FromDouble(c.desconto);
        h.Contrato.Saldo = Currency::FromDouble(c.saldo);
        h.Contrato.Liberado = c.liberado;
        // The contract covers the same stretch that is being sold.
        h.Contrato.Origem_Codigo = origem;
        h.Contrato.Destino_Codigo = destino;
        h.Contrato.Itinerario_Id = 55;
        try {
            const auto rep = ConfirmarPacote(kMembros[0], h, Marcadas(c.assentos));
            // Reached only when the sale was accepted, so a case that expects a message fails
            // here; a case that expects none fails in the catch below with the server's text.
            EXPECT_EQ(c.erro, "");
            const auto linhas = Linhas(rep.Out.at(1));
            ASSERT_EQ(linhas.size(), size_t(c.assentos));
            const auto& l = linhas[0];
            EXPECT_DOUBLE_EQ(ValorOuMenosUm(l.at("TarifaTela")), c.tarifa);
            EXPECT_DOUBLE_EQ(ValorOuMenosUm(l.at("Contrato_ValorAcrescimo")), c.valorAcrescimo);
            EXPECT_DOUBLE_EQ(ValorOuMenosUm(l.at("Contrato_ValorDesconto")), c.valorDesconto);
            // A released contract leaves the itinerary unwritten, though the request carries 55 in
            // every case.
            EXPECT_EQ(TextoOuNULL(l.at("Contrato_ItinerarioID")), c.liberado ? "NULL" : "55");
        } catch (const velumar::test::RpcError& e) {
            EXPECT_EQ(e.Message, c.erro);
        }
    }
}

// Benefits of the fixed fare and of the pipeline: a percentage promotion on top of the
// fare, a promotion whose rule is gone (an ordinary seat), the elderly rule, free and
// partial tickets, and the women's space of a connection.
TEST_F(ConfirmacaoTest, BenefitsOfBothPricingForms) {
    // The percentage the elderly rule takes off: 50 % of 100.00 gives the 50.00 expected in that
    // case.
    Parametro("MelhorIdadeDescontoPercentual", "50");
    // The elderly rule needs a timetable that sells it. This one matches the sale by line and by
    // the 08:00 departure.
    dados->Inserir("VRK.Horario", {{"Linha_Id", V(linhaId)}, {"HoraSaida", V("08:00:00")}, {"VendaMelhorIdade", V(1)}});
    // A percentage promotion: 10 is the rate, not an amount, as the case on 55.55 shows. Its
    // message has to appear in the row's DescontoMsgPassagem.
    const int promo = dados->Inserir("VRK.VendaBilhete", {{"TipoBilhete_Codigo", V("P1")}, {"Confirmado", V(1)},
                                                          {"DescontoTipo", V(2)}, {"DescontoValor", V("10")},
                                                          {"PermitirAplicarDesconto", V(1)},
                                                          {"BilheteMensagem", V("Promoção teste")}});
    // Just the columns named in valores and textos are compared, so a case lists what its benefit
    // changes and stays silent about the rest.
    struct Caso {
        const char* nome;
        const char* membro;
        const char* preco;
        int acao;  // AcaoPromocional_Id (0: no promotion)
        bool melhorIdade, idosoGratuito, idosoParcial;
        int conexao;
        const char* aproveitamento;
        std::map<std::string, double> valores;
        std::map<std::string, std::string> textos;
    };
    // On 55.55 the discount is 5.555, rounded to 5.56, which leaves 49.99. The partial elderly
    // ticket halves 80 to 40 in both families, though the tests read it from different columns.
    // The free ticket shows a fare of 0 but keeps 100 in TarifaPromocional. The women's space
    // gives Tipo 3 even with a connection id set.
    const std::vector<Caso> casos = {
        {"promoção de 10 % sobre 55.55", kMembros[0], "55.55", promo, false, false, false, 0, "",
         {{"DescontoValor", 5.56}, {"TarifaPromocional", 49.99}, {"TarifaTela", 49.99}, {"DescontoPercentagem", 10}},
         {{"TarifaTipo", "Líquida"}, {"DescontoMsgPassagem", "Promoção teste"}}},
        // The rule is gone: an ordinary seat, not the fare of a seat before it.
        {"promoção sem regra", kMembros[0], "100", 999999999, false, false, false, 0, "",
         {{"TarifaTela", 100}, {"DescontoValor", 0}}, {{"TarifaTipo", ""}}},
        {"melhor idade", kMembros[0], "100", 0, true, false, false, 0, "",
         {{"DescontoValor", 50}, {"TarifaPromocional", 50}, {"TarifaTela", 50}, {"DescontoPercentagem", 50}},
         {{"Tipo", "5"}}},
        {"idoso gratuito", kMembros[7], "100", 0, false, true, false, 0, "",
         {{"TarifaTela", 0}, {"TarifaPadrao", 0}, {"TarifaPromocional", 100}, {"DescontoPercentagem", 100}},
         {{"DescontoMsgPassagem", "Gratuidade"}}},
        {"idoso parcial, pacote", kMembros[1], "80", 0, false, false, true, 0, "",
         {{"TarifaReal", 80}, {"TarifaPromocional", 40}, {"TarifaTela", 40}, {"DescontoPercentagem", 50}},
         {{"DescontoMsgPassagem", "Idoso Parcial"}}},
        {"idoso parcial, objeto", kMembros[7], "80", 0, false, false, true, 0, "",
         {{"TarifaGravar", 40}, {"TarifaTela", 40}, {"DescontoPercentagem", 50}}, {}},
        {"espaço mulher numa conexão", kMembros[7], "100", 0, false, false, false, 999999, "mlEspacoMulher", {},
         {{"Tipo", "3"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Preco(c.preco);
        // Generic because the two families use different request types with the same field names.
        // Every benefit field is assigned in each case, including the ones that switch it off.
        auto ajustar = [&](auto& h) {
            h.AcaoPromocional = c.acao != 0;
            h.AcaoPromocional_Id = c.acao;
            h.MelhorIdade = c.melhorIdade;
            h.IdosoGratuito = c.idosoGratuito;
            h.IdosoParcial = c.idosoParcial;
            h.DadosHorario.Conexao_Id = c.conexao;
            h.Aproveitamento = c.aproveitamento;
        };
        velumar::test::RpcReply rep;
        try {
            // Member 7 is the object family's representative in this table; the other members
            // listed take the seat from a packet.
            if (std::string(c.membro) == kMembros[7]) {
                auto h = VendaObjeto<THorarioConfirmarFastPrecificacaoV3>();
                ajustar(h);
                rep = ConfirmarObjeto(c.membro, h);
            } else {
                THorarioConfirmar h = Venda();
                ajustar(h);
                rep = ConfirmarPacote(c.membro, h, Marcadas(1));
            }
        } catch (const velumar::test::RpcError& e) {
            // No case here expects a refusal. Recording the failure and moving on lets the
            // remaining benefits still be checked.
            ADD_FAILURE() << e.Message;
            continue;
        }
        const auto linhas = Linhas(rep.Out.at(1));
        ASSERT_EQ(linhas.size(), 1u);
        for (const auto& [coluna, v] : c.valores) EXPECT_DOUBLE_EQ(ValorOuMenosUm(linhas[0].at(coluna)), v) << coluna;
        for (const auto& [coluna, t] : c.textos) EXPECT_EQ(TextoOuNULL(linhas[0].at(coluna)), t) << coluna;
    }
}


// A typed form that already carries a ticket: the checks that refuse it and the row the
// recorded ticket gives, its document read as a CPF or as an identity card.
TEST_F(ConfirmacaoTest, TypedFormWithARecordedTicket) {
    // A form model of the test's own keeps ticket 1234 from matching a ticket recorded by
    // something else.
    const std::string modelo = dados->Codigo("M");
    const int perfil = Usuario(0, "P");
    // The operator of the excess baggage case. That case needs someone other than 3002 so the sale
    // gets as far as the baggage check under its own permission entry.
    const int naoEmbarcada = Usuario(perfil);
    Permissao(naoEmbarcada, "ZUVIVO", "actMarcarPassagemNaoEmbarcada", 0);
    // The columns in registro are laid over the default ticket built in the loop, so each case
    // names just what makes its ticket special.
    struct Caso {
        const char* nome;
        std::vector<std::pair<const char*, Variant>> registro;
        int32_t usuario;
        std::string erro;
        std::map<std::string, std::string> textos;
    };
    // The document decides where it goes, not the issuer: both accepted cases say SSP, but
    // 529.982.247-25 has valid check digits and becomes the CPF, while 12345678 stays an identity
    // card beside a CPF of zeros. The fare is the recorded 80, not the 100 of the pricing rule,
    // and Adicional shows the recorded toll of 2.3 with a decimal comma.
    const std::vector<Caso> casos = {
        {"já marcada", {{"Poltrona", V("05")}}, 3002,
         "A passagem 1234 não pode ser confirmada porque já está marcada.", {}},
        {"não embarcada", {{"Viagem", V("4001")}, {"HorPart", V("08:00")}}, 3002,
         "A passagem 1234 não pode ser confirmada porque é uma passagem não embarcada.", {}},
        {"excesso de bagagem com permissão", {{"TipoBilh", V("13")}}, naoEmbarcada,
         "A passagem 1234 não pode ser confirmada porque é de excesso de bagagem.", {}},
        {"outro embarque", {{"CodEmb", V("0001")}}, 3002, "Não é permitido alterar o embarque da passagem 1234.", {}},
        {"CPF válido", {{"NumDoc", V("529.982.247-25")}, {"OrgExp", V("SSP")}}, 3002, "",
         {{"Passageiro_CPF", "529.982.247-25"}, {"Passageiro_OrgaoExp", "RG"}, {"Passageiro_RG", ""},
          {"Registrada", "True"}, {"TarifaTela", "80"}, {"TarifaPadrao", "80"}, {"Adicional", "2,3"}}},
        {"órgão SSP", {{"NumDoc", V("12345678")}, {"OrgExp", V("SSP")}}, 3002, "",
         {{"Passageiro_CPF", "000.000.000-00"}, {"Passageiro_OrgaoExp", "RG"}, {"Passageiro_RG", "12345678"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Binds the connection to the case's operator. The same id goes into h.Sessao below, since
        // a session object of another operator is refused.
        Vincular(c.usuario, c.usuario == 3002 ? "admin" : "nao-embarcada");
        // The table keeps its codes padded: the model right-aligned to ten characters, the series
        // to five, the number with zeros to ten digits. The request below sends them unpadded, so
        // the lookup has to bring both to one form. The generated model code must not be longer
        // than ten characters.
        std::map<std::string, Variant> colunas = {
            {"Codigo", V("00001")}, {"Modelo", V(std::string(10 - modelo.size(), ' ') + modelo)},
            {"Serie", V("    1")}, {"Bilhete", V("0000001234")}, {"CodEmb", V(origem)}, {"Desemb", V(destino)},
            {"Tarifa", V("80")}, {"TaxaEmb", V("4.5")}, {"Seguro", V("1.2")}, {"Pedagio", V("2.3")},
            {"Balsa", V("0")}, {"NomePass", V("Passageira registrada")}, {"Venda", V("2036-06-30 10:00:00")}};
        // Assignment replaces a default, such as CodEmb, or adds a column the default ticket
        // lacks, such as Poltrona.
        for (const auto& [k, v] : c.registro) colunas[k] = v;
        std::string nomes, valores;
        // Column list and parameter list come from one walk over the map, which keeps them in
        // step: "Balsa, Bilhete" beside ":Balsa, :Bilhete".
        for (const auto& [k, v] : colunas) {
            nomes += (nomes.empty() ? "" : ", ") + k;
            valores += (valores.empty() ? ":" : ", :") + k;
        }
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO DaROD.MSGPA50 (" + nomes + ") VALUES (" + valores + ")");
        for (const auto& [k, v] : colunas) q.ParamByName(k).SetValue(v);
        q.ExecSQL();
        // Read straight after the insert, before another statement can change it; the clean-up at
        // the end of the case needs it.
        const std::string id = std::to_string(db->LastInsertId());
        auto h = VendaObjeto<THorarioConfirmarFastPrecificacaoV3>();
        h.Sessao.Usuario_Id = c.usuario;
        // Confirms a form that was already issued instead of selling a new one. The form is found
        // by the model, series and number given here, with FImpresso marked as used.
        h.TipoConfirmacao = tpConfirmacao;
        h.Modelo_Codigo = modelo;
        h.Bilhete_Inicial = 1234;
        h.FImpresso.Utilizado = true;
        try {
            const auto rep = ConfirmarObjeto(kMembros[7], h);
            EXPECT_EQ(c.erro, "");
            const auto linhas = Linhas(rep.Out.at(1));
            // An EXPECT and not an ASSERT: an ASSERT would leave the test body and skip the DELETE
            // below. The loop over the texts checks for an empty list for the same reason.
            EXPECT_EQ(linhas.size(), 1u);
            for (const auto& [coluna, t] : c.textos)
                if (!linhas.empty()) EXPECT_EQ(TextoOuNULL(linhas[0].at(coluna)), t) << coluna;
        } catch (const velumar::test::RpcError& e) {
            EXPECT_EQ(e.Message, c.erro);
        }
        // The next case inserts the same model, series and number again, so this ticket has to go
        // first. It stands after the catch so that refused cases are cleaned up too.
        db->ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Id = " + id);
    }
}

// Pass sales: a pass whose validity ended the day before the trip is refused although it
// is valid today; a disabled passenger's companion takes the second seat only.
TEST_F(ConfirmacaoTest, PassValidityAndCompanion) {
    const int pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Titular do passe")}});
    // One person serves as both the beneficiary and the institution of the pass, which is enough
    // for the rows to refer to each other.
    const int passe = dados->Inserir("VRK.PessoaPasse", {{"Numero", V(dados->Codigo("P"))}, {"Tipo", V("Deficiente")},
                                                         {"Confirmado", V(1)}, {"Pessoa_Id_Beneficiario", V(pessoa)},
                                                         {"Pessoa_Id_Instituicao", V(pessoa)}});
    const std::string hoje = platform::FormatDateTime("yyyy-mm-dd", platform::Now());
    // The validity ends today, so the same pass covers a trip today and fails for one tomorrow.
    const int vigencia = dados->Inserir("VRK.Vigencia", {{"DataInicial", V("2020-01-01")}, {"DataFinal", V(hoje)}});
    dados->Inserir("VRK.PessoaPasseVigencia", {{"PessoaPasse_Id", V(passe)}, {"Vigencia_Id", V(vigencia)}});
    THorarioConfirmar h = Venda();
    h.PasseDeficiente = true;
    h.DadosPasseLivre.Id = passe;
    h.DadosPasseLivre.Pessoa_Id = pessoa;
    h.DadosPasseLivre.Pessoa_Nome = "Titular do passe";
    h.DadosPasseLivre.Pessoa_RG = "123";
    h.DadosPasseLivre.Pessoa_Acompanhante = "Acompanhante";
    // A TDateTime counts in days, so the date without its time plus 1 is tomorrow. The departure
    // in DadosHorario stays in 2036: the validity is held against DataViagem.
    h.DataViagem = platform::TDateTime{platform::DateOf(platform::Now()).Value + 1};
    std::string erro;
    try {
        ConfirmarPacote(kMembros[0], h, Marcadas(3));
    } catch (const velumar::test::RpcError& e) {
        erro = e.Message;
    }
    EXPECT_EQ(erro, "Este passe esta com a vigência vencida para esta data de viagem.");

    // Nothing but the trip date changes between the two calls, so the acceptance shows that the
    // date alone caused the refusal.
    h.DataViagem = platform::DateOf(platform::Now());
    const auto linhas = Linhas(ConfirmarPacote(kMembros[0], h, Marcadas(3)).Out.at(1));
    ASSERT_EQ(linhas.size(), 3u);
    // The companion gets the second seat and no later one; the third goes back to the holder.
    const std::vector<std::string> nomes = {"Titular do passe", "Acompanhante", "Titular do passe"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(TextoOuNULL(linhas[i].at("Passageiro_Nome")), nomes[i]) << i;
        // The request knows the companion by name alone, so that row must not inherit the holder's
        // identity number.
        EXPECT_EQ(TextoOuNULL(linhas[i].at("Passageiro_RG")), i == 1 ? "" : "123") << i;
        EXPECT_EQ(TextoOuNULL(linhas[i].at("Passageiro_OrgaoExp")), "RG") << i;
        // The companion's row still points to the holder of the pass.
        EXPECT_EQ(TextoOuNULL(linhas[i].at("Pessoa_Id")), std::to_string(pessoa)) << i;
    }
    // The reason for the trip has to tell the companion's seat from the holder's.
    EXPECT_NE(TextoOuNULL(linhas[1].at("MotivoViagem")), TextoOuNULL(linhas[0].at("MotivoViagem")));
}

// A BP-e sale of the object family numbers the form twice; the row carries the second
// number of the agency's series.
TEST_F(ConfirmacaoTest, NumberedFormTakesTheSecondNumber) {
    // The series counter belongs to the demo data and is shared. The lock is held to the end of
    // the test, because the exact difference of two would break if another sale took a number in
    // between.
    TravaBanco serie("velumar_serie_bpe_demo");
    // Runs a new query at each call, so it can be read before and after the sale.
    auto ultimo = [&] {
        platform::Query q(db.get());
        q.Open("SELECT UltimoBilhete FROM VRK.SerieBilheteContador WHERE Id = 81001");
        return q.Fields(0).AsInteger();
    };
    // The demo agency's company issues BP-e; trips from São Paulo number in series 7.
    auto h = VendaObjeto<THorarioConfirmarFastPrecificacaoV3>();
    h.Modelo_Codigo = "BPE";
    // Boarding moves to the demo station 0001, whose id is 1. The fixture's fare starts at station
    // A, so the line needs a fare from station 1 as well, inserted next.
    h.Origem_Codigo = h.Embarque_Codigo = "0001";
    db->ExecSQL("INSERT INTO VRK.TarifaTrecho (Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial, "
                "Mensagem, TarifaCalc, Tarifa, TarifaReferencial) VALUES (" + std::to_string(linhaId) + ", 1, " +
                std::to_string(destinoId) + ", 3101, '2020-01-01', 'OK', 100, 100, 100)");
    const int antes = ultimo();
    const auto linhas = Linhas(ConfirmarObjeto(kMembros[7], h).Out.at(1));
    // Removed before the ASSERT, which would leave the test without deleting it.
    db->ExecSQL("DELETE FROM VRK.TarifaTrecho WHERE Linha_Id = " + std::to_string(linhaId) + " AND Embarque_Id = 1");
    ASSERT_EQ(linhas.size(), 1u);
    // One confirmed seat moves the counter by two: from 40, for example, to 42, and the row has to
    // carry 42, not 41.
    EXPECT_EQ(ultimo(), antes + 2);
    EXPECT_EQ(TextoOuNULL(linhas[0].at("Bilhete_Numero")), std::to_string(antes + 2));
    EXPECT_EQ(TextoOuNULL(linhas[0].at("Bilhete_Serie")), "7");
    EXPECT_EQ(TextoOuNULL(linhas[0].at("Bilhete_Modelo")), "BPE0001SP");

    // A company without a series at the agency: the cashier is told which series is missing.
    auto semSerie = VendaObjeto<THorarioConfirmarFastPrecificacaoV3>();
    semSerie.Modelo_Codigo = "TURISMO";
    // The refused lookup goes by the company of the printed form; Empresa_Codigo of the request is
    // still 00001, and the message names 0S9Z.
    semSerie.FImpresso.Empresa_Codigo = "0S9Z";
    std::string erro;
    try {
        ConfirmarObjeto(kMembros[7], semSerie);
    } catch (const velumar::test::RpcError& x) {
        erro = x.Message;
    }
    // Searched for inside the message, so text around it does not matter.
    EXPECT_NE(erro.find("A agência 0001 não tem série de turismo cadastrada para a empresa 0S9Z: cadastre a série da "
                        "agência antes de vender neste formulário."),
              std::string::npos)
        << erro;
}

// The JSON of the PDV sale docs/operations.md shows (null when the section is gone).
json::value VendaDocumentada() {
    // A file that cannot be opened leaves the text empty. The section is then not found and the
    // result is null, which the callers turn into a failure with their is_object check.
    std::ifstream in(std::string(VELUMAR_DOCS_DIR) + "/operations.md");
    std::stringstream texto;
    texto << in.rdbuf();
    const std::string doc = texto.str();
    const size_t secao = doc.find("## Seat confirmation");
    if (secao == std::string::npos) return nullptr;
    // Searching from the section's heading skips JSON examples that stand earlier in the document.
    const size_t inicio = doc.find("```json\n", secao);
    if (inicio == std::string::npos) return nullptr;
    // The 8 is the length of the opening fence with its line break. Starting after it keeps the
    // search from finding the opening fence again as the closing one.
    const size_t fim = doc.find("```", inicio + 8);
    return json::parse(doc.substr(inicio + 8, fim - inicio - 8));
}

// The sale docs/operations.md shows, sent as it is written, confirms seat 5 on the demo
// data: the document cannot drift from what the server answers.
TEST_F(ConfirmacaoTest, DocumentedSaleAnswersOnDemoData) {
    const json::value venda = VendaDocumentada();
    // Without this a missing section would be sent to the server as null and fail with a
    // misleading message.
    ASSERT_TRUE(venda.is_object());
    const auto rep =
        Pdv.Call("TSMVendas", "ConfirmarMarcacaoPoltronaPDV", {venda, PacoteJson(PacotePassagem({}, false))});
    EXPECT_EQ(rep.Out.at(0), venda);  // the caller's JSON comes back as it was
    const auto linhas = Linhas(rep.Out.at(1));
    ASSERT_EQ(linhas.size(), 1u);
    // The expected values belong to the documented sale on the demo trip, not to the fixture's
    // line. Changing the example in the document or the demo fare of 30 means changing them here
    // too.
    EXPECT_EQ(TextoOuNULL(linhas[0].at("Poltrona")), "5");
    EXPECT_EQ(TextoOuNULL(linhas[0].at("Bilhete_Numero")), "1000");
    EXPECT_DOUBLE_EQ(ValorOuMenosUm(linhas[0].at("TarifaTela")), 30);
    EXPECT_EQ(TextoOuNULL(linhas[0].at("Destino_Nome")), "0120 - Agência Pouso Alegre");
}

// The web platform sends the PDV sale over REST as a point of sale sends it over TCP:
// the same answer (the REST caller gets the result alone) or the same refusal, and
// neither leaves a ticket or a seat lock on the demo trip's seat 5.
TEST_F(ConfirmacaoTest, PdvOverRestAnswersAsOverTcp) {
    const json::value venda = VendaDocumentada();
    ASSERT_TRUE(venda.is_object());
    // Counts what the documented sale could leave behind. The ticket table holds the seat as text,
    // with or without a leading zero, so both spellings are looked for; the lock table is matched
    // by line, date and seat number.
    auto estado = [&] {
        platform::Query q(db.get());
        q.Open("SELECT CONCAT((SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Viagem_Id = 5001 AND Poltrona IN ('5', '05')), "
               "'/', (SELECT COUNT(*) FROM DaROD.MSGPA90 WHERE Linha = '1000' AND DataSaida = '2036-07-01' AND "
               "Poltrona = 5))");
        return q.Fields(0).AsString();
    };
    // The REST port asks for a user of its own, which this makes sure exists in the database.
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    struct Caso {
        const char* nome;
        bool obrigatorios;  // the client's packet requires Passageiro_Nome
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"venda documentada", false, ""},
        {"nome exigido", true, "Field 'Passageiro_Nome' must have a value"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Built once per case so that both transports receive exactly the same packet.
        const json::value pacote = PacoteJson(PacotePassagem({}, c.obrigatorios));
        const std::string antes = estado();
        // Stays null if the TCP call is refused; it is compared with the REST answer in the
        // accepted case alone.
        json::value tcp;
        std::string erroTcp;
        try {
            tcp = Pdv.Call("TSMVendas", "ConfirmarMarcacaoPoltronaPDV", {venda, pacote}).Result;
        } catch (const velumar::test::RpcError& e) {
            erroTcp = e.Message;
        }
        EXPECT_EQ(erroTcp, c.erro);
        // The body is a JSON array with the arguments in the same order as over TCP.
        const auto r = velumar::test::HttpPost(Servidor->PortaHTTPEscuta(),
                                               "/datasnap/rest/TSMVendas/ConfirmarMarcacaoPoltronaPDV",
                                               json::serialize(json::array{venda, pacote}),
                                               velumar::test::BasicAuth(web.Usuario, web.Senha));
        const json::value corpo = json::parse(r.Corpo);
        if (c.erro.empty()) {
            ASSERT_EQ(r.Status, 200) << r.Corpo;
            EXPECT_EQ(corpo, json::value(true));
            EXPECT_EQ(corpo, tcp);
        } else {
            // The exact error status is left open. What has to match is the message, which REST
            // carries in the error property.
            EXPECT_NE(r.Status, 200);
            EXPECT_EQ(std::string(corpo.at("error").as_string()), c.erro) << r.Corpo;
        }
        // Compared after both calls, so a trace left by either transport fails the case.
        EXPECT_EQ(estado(), antes);
    }
}

// A connection from A to C whose leg A to B carries a "Líquida" connection discount of
// 10 %: that leg's seat is sold at 90.00 of the 100.00 its rule prices, another leg keeps
// the search's values; with HabilitaPrecificacaoConexao the PDV member makes no connection
// search and no leg gets it. The connection's stretch has no pricing rule, so the pipeline
// finds the connection's discount rule there.
TEST_F(ConfirmacaoTest, ConnectionLegDiscount) {
    const int fimId = dados->Inserir("VRK.Seccionamento",
                                     {{"Codigo", V(dados->Codigo("C"))}, {"Nome", V("Parada C")}, {"Localidade_Id", V(2202)}});
    // The whole connection needs a fare for the search to find it. At 200 it differs from the
    // leg's 100, so a price taken from the wrong stretch would show.
    dados->Inserir("VRK.TarifaTrecho", {{"Linha_Id", V(linhaId)}, {"Embarque_Id", V(origemId)},
                                        {"Desembarque_Id", V(fimId)}, {"TipoVeiculo_Id", V(3101)},
                                        {"DataInicial", V("2020-01-01")}, {"Mensagem", V("OK")},
                                        {"TarifaCalc", V("200")}, {"Tarifa", V("200")}, {"TarifaReferencial", V("200")}});
    const int conexao = dados->Inserir("VRK.HorarioConexao", {{"Descricao", V("Conexão de teste")},
                                                              {"Seccionamento_Id_Origem", V(origemId)},
                                                              {"Seccionamento_Id_Destino", V(fimId)}});
    // Ties trip 970001 to the leg A to B and lets that leg give the discount. Trip 970002 has no
    // such row, which makes it the "other leg" of the table.
    dados->Inserir("VRK.HorarioConexaoTrecho", {{"HorarioConexao_Id", V(conexao)}, {"Horario_Id", V(5001)},
                                                {"Viagem_Id", V(970001)}, {"Seccionamento_Id_Inicial", V(origemId)},
                                                {"Seccionamento_Id_Final", V(destinoId)}, {"EmitirDescto", V(1)}});
    // The rule applies to the test's own line and to connections alone, so an ordinary sale of the
    // line does not get it.
    dados->Inserir("VRK.DescontoRegra", {{"Tipo", V("Efetivo")}, {"Descricao", V("Conexão")}, {"Percentagem", V("10")},
                                         {"TipoTarifa", V("Líquida")}, {"Linha_Codigo", V(linha)},
                                         {"ExclusivoConexao", V(1)}});
    struct Caso {
        const char* membro;
        const char* habilita;
        int viagem;
        double desconto, promocional;
    };
    // The discount is 10 % of the leg's 100.00, so 10 and 90. The second case differs from the
    // first in the trip alone, the fourth from the third in the parameter alone.
    const std::vector<Caso> casos = {
        {kMembros[7], "N", 970001, 10, 90},
        {kMembros[7], "N", 970002, 0, 100},
        {kMembros[9], "N", 970001, 10, 90},
        {kMembros[9], "S", 970001, 0, 100},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.membro) + " " + c.habilita + " " + std::to_string(c.viagem));
        Parametro("HabilitaPrecificacaoConexao", c.habilita);
        auto h = VendaObjeto<THorarioConfirmarFastPrecificacao>();
        h.DadosHorario.Conexao_Id = conexao;
        h.DadosHorario.Viagem_Id = c.viagem;
        // The request carries two stretches: these fields name the connection from A to C, while
        // Origem and Destino keep the leg from A to B that is being sold.
        h.ConexaoOrigem_Codigo = h.ConexaoEmbarque_Codigo = origem;
        // Relies on dados giving the same code for "C" as when the station was inserted above.
        h.ConexaoDestino_Codigo = h.ConexaoDesembarque_Codigo = dados->Codigo("C");
        const auto linhas = Linhas(ConfirmarObjeto(c.membro, h).Out.at(1));
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_DOUBLE_EQ(ValorOuMenosUm(linhas[0].at("DescontoValor")), c.desconto);
        EXPECT_DOUBLE_EQ(ValorOuMenosUm(linhas[0].at("TarifaPromocional")), c.promocional);
        // The seat counts as a connection seat whether or not the discount was given.
        EXPECT_EQ(TextoOuNULL(linhas[0].at("Tipo")), "9");
    }
}

}  // namespace
}  // namespace vendastest
