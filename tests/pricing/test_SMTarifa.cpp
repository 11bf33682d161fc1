// The fare module over TCP (and a look-up over REST) against the private database: which
// date a fare is priced at, when the discount search and the progressive discount run,
// the connection's stretch, the resource fares and the effective rule of the second
// form, the classic fare that never raises, the departure ids as the operator names
// them, and the tax, toll, insurance and fare-class answers; in process, a sale path's
// module works on the caller's connection inside the caller's transaction.
//
// World of its own under ids from 53001 (INSERT IGNORE, never changed): agencies
// T531-T534 in state W7 and T539 without a state, states W7-W9 with their ICMS bases,
// vehicle category Q5, line T530 (T531 to T532) with fares, schedules and trips on
// 2033-05-10, line T53B without a destination agency, discount rules of T530, a pricing
// rule of T531-T532, sales by travel date from 2033-03-10 to 2033-03-20 (and one under a
// cancelled validity in June 2033), tolls, insurance prices and certificates, and a
// ticket with two fare classes.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "pricing/uSMTarifa.h"
#include "platform/rpc/Transfer.h"

namespace {

namespace json = boost::json;
using platform::Currency;
using platform::EncodeDate;
using platform::TDateTime;

using eventotest::C;

// The list is built once and handed out by reference, while SetUp runs it before each test. The
// ids are fixed, so repeated runs add nothing, and a value edited here does not change a row that
// already exists. Many expected numbers below are worked out from these rows, so change both
// together.
const std::vector<std::string>& MundoTarifa() {
    static const std::vector<std::string> sql = {
        "INSERT IGNORE INTO VRK.Uf (Id, Sigla, Nome, ICMSSaida) VALUES (53001, 'W7', 'Estado W7', 17.00),"
        " (53002, 'W8', 'Estado W8', 18.00), (53003, 'W9', 'Estado W9', 19.00)",
        // W7: no ICMS base row (the fare alone); W8: insurance and toll only; W9: everything.
        "INSERT IGNORE INTO VRK.UFBaseICMS (Id, UF_Id, eTarifa, eTaxaEmbarque, eSeguro, ePedagio, eBalsa) VALUES"
        " (53002, 53002, 0, 0, 1, 1, 0), (53003, 53003, 1, 1, 1, 1, 1)",
        "INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id) VALUES (53001, 'Cidade W7', 53001)",
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES"
        " (53001, 'T531', 'Origem T', 53001), (53002, 'T532', 'Destino T', 53001),"
        " (53003, 'T533', 'Recurso líquido T', 53001), (53004, 'T534', 'Recurso cheio T', 53001),"
        " (53009, 'T539', 'Sem estado T', NULL)",
        "INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa) VALUES (53001, 'Q5', 'Categoria T')",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) VALUES"
        " (53001, 'T530', 53001, 53002), (53002, 'T53B', 53001, NULL)",
        // T531-T532: 100 from 2020, 150 from 2033-03-01; T533: net resource fare 60 of 80;
        // T534: full resource fare 30 with a resource discount of 10.
        "INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial,"
        " Mensagem, TarifaCalc, Tarifa, TarifaReferencial, Seguro, TaxaEmbarque, Adicional, Pedagio, Balsa,"
        " DescontoRecurso, KmTotal, KmRecurso, TarifaAntesDoRecurso, TipoRecurso) VALUES"
        " (53001, 53001, 53001, 53002, 53001, '2020-01-01', 'OK', 100, 100, 100, 2, 3, 7, 4, 5, 0, 300, 0, 100, ''),"
        " (53002, 53001, 53001, 53002, 53001, '2033-03-01', 'OK', 150, 150, 150, 2, 3, 7, 4, 5, 0, 300, 0, 150, ''),"
        " (53003, 53001, 53001, 53003, 53001, '2020-01-01', 'OK', 60, 60, 60, 0, 0, 0, 0, 0, 0, 200, 50, 80,"
        " 'Líquida'),"
        " (53004, 53001, 53001, 53004, 53001, '2020-01-01', 'OK', 30, 30, 30, 0, 0, 0, 0, 0, 10, 200, 50, 30,"
        " 'Cheia')",
        "INSERT IGNORE INTO VRK.TarifaAdicional (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id,"
        " DataInicial, Descricao, Valor) VALUES (53001, 53001, 53001, 53002, 53001, '2020-01-01', 'Lanche T', 7)",
        "INSERT IGNORE INTO VRK.DescontoRegra (Id, Tipo, Descricao, Percentagem, TipoTarifa, MsgPassagem,"
        " Linha_Codigo, ExclusivoConexao) VALUES"
        " (53001, 'Efetivo', 'Efetivo T', 10, 'Líquida', 'DESCONTO T', 'T530', 0),"
        " (53002, 'Efetivo', 'Conexão T', 15, 'Líquida', 'CONEXAO T', 'T530', 1)",
        "INSERT IGNORE INTO VRK.PrecificacaoRegra (Id, Viagem_Id, Origem_Id, Destino_Id, Preco) VALUES"
        " (53001, NULL, 53001, 53002, 70)",
        // Sales by travel date: in force 2033-03-10 to 2033-03-20; June 2033 cancelled.
        "INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES (53001, '2033-03-10', '2033-03-20'),"
        " (53002, '2033-06-01', '2033-06-30')",
        "INSERT IGNORE INTO VRK.VigenciaCancel (Id, Vigencia_Id) VALUES (53002, 53002)",
        "INSERT IGNORE INTO VRK.RegrasPorData (Id, Descricao, Tipo, TipoBloqueio) VALUES"
        " (53001, 'Data da viagem T', 2, 3), (53002, 'Cancelada T', 2, 3)",
        "INSERT IGNORE INTO VRK.RegrasPorDataVigencia (Id, RegrasPorData_Id, Vigencia_Id) VALUES"
        " (53001, 53001, 53001), (53002, 53002, 53002)",
        // T530 on 2033-05-10: 07:30 out runs twice (trips 53001, 53002), 09:15 out once,
        // 18:00 back once; 11:00 out runs only on 2033-05-11. T53B's 07:30 runs too.
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida, TipoVeiculo_Id) VALUES"
        " (53001, 53001, 'Ida', '07:30:00', 53001), (53002, 53001, 'Ida', '09:15:00', 53001),"
        " (53003, 53001, 'Volta', '18:00:00', 53001), (53004, 53001, 'Ida', '11:00:00', 53001),"
        " (53005, 53002, 'Ida', '07:30:00', 53001)",
        "INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida, MapaPoltrona_Id) VALUES"
        " (53002, 53001, '2033-05-10', '07:30:00', 53012), (53001, 53001, '2033-05-10', '07:30:00', 53011),"
        " (53003, 53002, '2033-05-10', '09:15:00', 53013), (53004, 53003, '2033-05-10', '18:00:00', 53014),"
        " (53005, 53004, '2033-05-11', '11:00:00', 53015), (53006, 53005, '2033-05-10', '07:30:00', 53016)",
        "INSERT IGNORE INTO VRK.PedagioTrecho (Id, Linha_Id, TipoVeiculo_Id, Embarque_Id, Desembarque_Id, Sentido,"
        " DataInicial, Valor) VALUES (53001, 53001, 53001, 53001, 53002, 'Ida', '2020-01-01', 4.40),"
        " (53002, 53001, 53001, 53001, 53002, 'Volta', '2020-01-01', 5.50)",
        "INSERT IGNORE INTO VRK.SeguroViagemPreco (Id, Seccionamento_Id_Emitente, Origem_Id, Destino_Id, Preco) VALUES"
        " (53001, NULL, 53001, 53002, 3.90), (53002, 53009, 53001, 53002, 4.20)",
        // T5301 has a used and a free certificate, T5302 only a used one.
        "INSERT IGNORE INTO VRK.SeguroViagemCertificado (Id, EmpresaCodigo, Numero) VALUES"
        " (53001, 'T5301', 'SV-T1'), (53002, 'T5301', 'SV-T2'), (53003, 'T5302', 'SV-T3')",
        "INSERT IGNORE INTO VRK.SeguroViagemPassagem (Id, SeguroViagemCertificado_Id, Passagem_Id) VALUES"
        " (53001, 53001, 53001), (53003, 53003, 53002)",
        "INSERT IGNORE INTO VRK.ClasseTarifaria (Id, Descricao) VALUES (53001, 'Classe T1'), (53002, 'Classe T2')",
        "INSERT IGNORE INTO VRK.ClasseTarifariaPassagem (Id, Passagem_Id, ClasseTarifaria_Id, Tipo, Percentual) VALUES"
        " (53001, 53001, 53001, 'Desconto', 10), (53002, 53001, 53002, 'Acréscimo', 5.5)",
        "INSERT IGNORE INTO VRK.Parametro (Id, Nome, Valor) VALUES (53001, 'TarifaTesteTributos', '1,5'),"
        " (53002, 'TarifaTesteTexto', 'abc'), (53003, 'TarifaTestePassword', 'abc'),"
        " (53004, 'TarifaTesteApiToken', 'xyz'), (53005, 'PedagioAdicionalIntegrado', 'N')",
    };
    return sql;
}

// Fixture of the fare module. Chamar is for methods that answer with a value, ChamarObjeto for
// those that change the object sent, Erro for refusals, and Trecho gives a request that finds a
// fare and a discount until a test alters it.
class SMTarifaTest : public eventotest::EventoTest {
protected:
    void SetUp() override {
        EventoTest::SetUp();
        for (const std::string& s : MundoTarifa()) db->ExecSQL(s);
    }

    // Returns the Result alone; objects the server sends back are dropped, so methods with a var
    // object go through ChamarObjeto.
    json::value Chamar(const std::string& metodo, json::array args = {}) {
        return Pdv.Call("TSMTarifa", metodo, std::move(args)).Result;
    }
    // Returns the message of an RpcError, or an empty text when nothing was raised. An exception
    // of another type passes through and fails the test.
    std::string Erro(const std::function<void()>& f) {
        try {
            f();
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    // A var object sent and read back as the server left it.
    template <class T>
    bool ChamarObjeto(const std::string& metodo, T& t) {
        // The object is read back whatever the result, so a test can look at its fields after a
        // false answer too. Out.at(0) throws if the server returned no object.
        const auto r = Pdv.Call("TSMTarifa", metodo, {platform::rpc::TransferToJson(t)});
        platform::rpc::TransferFromJson(r.Out.at(0), t);
        return r.Result.as_bool();
    }

    // The stretch T531-T532 of T530 in category Q5, sold on 2032-01-01, asking for the
    // effective rule.
    template <class T>
    T Trecho() {
        // Shared by both fare forms, which have these fields in common. The sale date lies between
        // the two fares of the stretch, 100 from 2020 and 150 from 2033-03-01, so 100 means priced
        // at the sale date and 150 at a later travel date.
        T t;
        t.Linha_Codigo = "T530";
        t.Origem_Codigo = t.Embarque_Codigo = "T531";
        t.Destino_Codigo = t.Desembarque_Codigo = "T532";
        t.Categoria_Codigo = "Q5";
        t.DataVenda = EncodeDate(2032, 1, 1);
        t.BuscarLinhaEstadual = true;
        t.MostrarMsgErro = true;
        t.DescontoBusca.Tipos = "dtEfetivo";
        return t;
    }
};

// A travel date of 2033-03-15 lies inside the validity of 2033-03-10 to 2033-03-20, so a sale made
// in 2032 still gets the fare of 150. On 2033-04-15 no validity applies, and the one of June is
// cancelled, so both fall back to the sale date and 100.
TEST_F(SMTarifaTest, FareIsPricedAtTheTravelDateOnlyUnderARuleInForce) {
    struct Caso {
        const char* nome;
        TDateTime venda, viagem;
        double tarifa;
    };
    const std::vector<Caso> casos = {
        {"no travel date: the sale date", EncodeDate(2033, 3, 15), TDateTime(), 150},
        {"rule in force: the travel date", EncodeDate(2032, 1, 1), EncodeDate(2033, 3, 15), 150},
        {"no rule that day: the sale date", EncodeDate(2032, 1, 1), EncodeDate(2033, 4, 15), 100},
        {"rule under a cancelled validity", EncodeDate(2032, 1, 1), EncodeDate(2033, 6, 15), 100},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new request for each case, because the call writes its answers into the object and
        // they would otherwise become inputs of the next case.
        auto t = Trecho<TTarifaDesconto>();
        t.DataVenda = c.venda;
        t.DataViagem = c.viagem;
        EXPECT_TRUE(ChamarObjeto("BuscarTarifaDesconto", t));
        // Tarifa keeps the fare before the discount, and the reduced one is in
        // DescontoProgressivo: 150 stays 150 there and becomes 135 here, 100 becomes 90.
        EXPECT_EQ(t.Tarifa, C(c.tarifa));
        // The line's 10 % rule on that fare.
        EXPECT_EQ(t.DescontoProgressivo.Tarifa, C(c.tarifa * 0.9));
        // The line also has a 15 % rule, but it is exclusive to connections, so a plain sale must
        // find the 10 % one.
        EXPECT_EQ(t.Descto_TipoTarifa, "Líquida");
        EXPECT_EQ(t.Descto_Percentagem, C(10));
    }
}

// Shows which steps ran by planting values that no step would produce: 77 as the percentage and
// 777 as the calculated fare. A value still there after the call means that its step was skipped.
TEST_F(SMTarifaTest, DiscountStepsRunOnlyWhereTheCaseCallsForThem) {
    struct Caso {
        const char* nome;
        std::function<void(TTarifaDesconto&)> preparar;
        bool resultado;
        double tarifa;       // T.Tarifa afterwards
        double percentual;   // DescontoBusca.Efetivo.Percentagem afterwards (77: the search did not run)
        double progressivo;  // DescontoProgressivo.Tarifa afterwards (777: no calculation)
    };
    const std::vector<Caso> casos = {
        {"sale: fare, rule, calculation", [](TTarifaDesconto&) {}, true, 100, 10, 90},
        {"partial elderly: the base fare only",
         [](TTarifaDesconto& t) { t.MarcacaoIdosoParcial = true; }, true, 100, 77, 777},
        {"partial elderly of the best age: everything",
         [](TTarifaDesconto& t) { t.MarcacaoIdosoParcial = t.MelhorIdade = true; }, true, 100, 10, 90},
        // The resource segment keeps the caller's rule (50 %) and still calculates on it.
        {"fare-resource segment: no search, calculation",
         [](TTarifaDesconto& t) {
             // The fare of this stretch is 60. The 50 % set here must survive, since a search
             // would have replaced it with the line's 10 %, and the calculation then gives 30.
             t.Destino_Codigo = t.Desembarque_Codigo = "T533";
             t.DescontoBusca.Efetivo.TipoTarifa = "Líquida";
             t.DescontoBusca.Efetivo.Percentagem = C(50);
         },
         true, 60, 50, 30},
        // No fare with the message off: false, the inputs kept, the discount steps on 0.
        {"no fare, message off",
         [](TTarifaDesconto& t) {
             // The stretch to T539 has no fare row. The 5 brought by the caller stays in Tarifa,
             // and the 10 % rule, still searched for, leaves 4.50 of it.
             t.Destino_Codigo = t.Desembarque_Codigo = "T539";
             t.MostrarMsgErro = false;
             t.Tarifa = C(5);
         },
         false, 5, 10, 4.5},
        {"connection: no fare, no calculation",
         [](TTarifaDesconto& t) {
             // The caller's 40 is kept although the stretch has a fare of 100, so no fare was
             // looked up. The search did run, as it found the 15 % rule of connections.
             t.TemConexao = true;
             t.Tarifa = C(40);
         },
         true, 40, 15, 777},
        {"connection of the best age: calculation on the rounded fare",
         [](TTarifaDesconto& t) {
             t.TemConexao = t.MelhorIdade = true;
             // With no type to search for, the percentage comes back as 0 instead of the planted
             // 77. The calculation rounds 10.125 to 10.13, while Tarifa itself keeps its third
             // decimal.
             t.DescontoBusca.Tipos.clear();  // no rule: the full fare, 0 %
             t.Tarifa = C(10.125);
         },
         true, 10.125, 0, 10.13},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto t = Trecho<TTarifaDesconto>();
        // The stretch that the connection cases search on; it is set for the other cases too,
        // where TemConexao stays off.
        t.Conexao_Origem = "T533";
        t.Conexao_Destino = "T534";
        // Planted before preparar runs, so that a case can put its own rule in place of the 77, as
        // the resource segment does.
        t.DescontoBusca.Efetivo.Percentagem = C(77);
        t.DescontoProgressivo.Tarifa = C(777);
        c.preparar(t);
        EXPECT_EQ(ChamarObjeto("BuscarTarifaDesconto", t), c.resultado);
        EXPECT_EQ(t.Tarifa, C(c.tarifa));
        EXPECT_EQ(t.DescontoBusca.Efetivo.Percentagem, C(c.percentual));
        EXPECT_EQ(t.DescontoProgressivo.Tarifa, C(c.progressivo));
        // With MostrarMsgErro off, a missing fare is told by the false result alone, and the
        // message has to stay empty.
        if (!c.resultado) {
            EXPECT_EQ(t.MsgErro, "");
        }
    }
}

// The server fills DescontoBusca from the connection and sends it back, which makes the search
// inputs visible here. All four agency codes must be those of the connection, not the T531 and
// T532 that Trecho set.
TEST_F(SMTarifaTest, ConnectionSearchesItsOwnStretchExclusively) {
    auto t = Trecho<TTarifaDesconto>();
    t.TemConexao = true;
    t.Conexao_Origem = "T533";
    t.Conexao_Destino = "T534";
    // The search gets the fare less the resource discount, 40 - 4 = 36.
    t.Tarifa = C(40);
    t.DescontoRecurso = C(4);
    EXPECT_TRUE(ChamarObjeto("BuscarTarifaDesconto", t));
    const TDescontoBusca& s = t.DescontoBusca;
    EXPECT_EQ(s.Origem_Codigo, "T533");
    EXPECT_EQ(s.Embarque_Codigo, "T533");
    EXPECT_EQ(s.Destino_Codigo, "T534");
    EXPECT_EQ(s.Desembarque_Codigo, "T534");
    EXPECT_TRUE(s.ExclusivoConexao);
    EXPECT_EQ(s.Tarifa, C(36));
    // This text belongs to the rule marked exclusive to connections, which shows that the flag
    // reached the search and picked the rule.
    EXPECT_EQ(s.Efetivo.MsgPassagem, "CONEXAO T");
}

// The resource values come from the fare row. Net: 80 before the resource and 60 after it give a
// discount of 20, which is 25 % of 80. Full: the fare stays 30, the discount is 10, and 10 / 30 is
// kept to three decimals as 33.333.
TEST_F(SMTarifaTest, SecondFormFillsTheResourceAndRuleValues) {
    struct Caso {
        const char* nome;
        std::function<void(TTarifaDesconto_v2&)> preparar;
        double tarifa, real, promocional, valor, percentual;
        std::string tipo, mensagem;
    };
    // Builds the preparation step for cases that differ only in destination. The inner lambda
    // copies the pointer, which stays valid because the callers pass string literals.
    auto trecho = [](const char* destino) {
        return [destino](TTarifaDesconto_v2& t) { t.Destino_Codigo = t.Desembarque_Codigo = destino; };
    };
    const std::vector<Caso> casos = {
        {"net resource 80 to 60", trecho("T533"), 60, 80, 60, 20, 25, "Líquida", "TARIFA PROMOCIONAL"},
        {"full resource 30 less 10", trecho("T534"), 30, 30, 0, 10, 33.333, "Cheia", ""},
        // A pricing rule changes the fare alone.
        {"priced fare", [](TTarifaDesconto_v2&) {}, 70, 100, 0, 0, 0, "", ""},
        // A rule the caller brought to a resource segment: the calculation's values; the
        // ticket message is dropped for the full fare only.
        {"caller's full-fare rule",
         [](TTarifaDesconto_v2& t) {
             // A rule brought by the caller takes the place of the resource values: the real fare
             // is now 60, not 80, and 10 % of it gives a discount of 6 and a fare of 54.
             t.Destino_Codigo = t.Desembarque_Codigo = "T533";
             t.DescontoBusca.Efetivo.TipoTarifa = "Cheia";
             t.DescontoBusca.Efetivo.Percentagem = C(10);
             t.DescontoBusca.Efetivo.MsgPassagem = "REGRA";
         },
         54, 60, 54, 6, 10, "Cheia", ""},
        {"caller's net rule",
         [](TTarifaDesconto_v2& t) {
             // Same numbers as the case before; only the rule type differs, and with the net type
             // the ticket message is kept.
             t.Destino_Codigo = t.Desembarque_Codigo = "T533";
             t.DescontoBusca.Efetivo.TipoTarifa = "Líquida";
             t.DescontoBusca.Efetivo.Percentagem = C(10);
             t.DescontoBusca.Efetivo.MsgPassagem = "REGRA";
         },
         54, 60, 54, 6, 10, "Líquida", "REGRA"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The priced case uses this request unchanged. The pricing rule turns 100 into 70, and the
        // discount fields stay 0 although the line has a 10 % rule.
        auto t = Trecho<TTarifaDesconto_v2>();
        c.preparar(t);
        EXPECT_TRUE(ChamarObjeto("BuscarTarifaDesconto_v2", t));
        EXPECT_EQ(t.Tarifa, C(c.tarifa));
        EXPECT_EQ(t.TarifaReal, C(c.real));
        EXPECT_EQ(t.TarifaPromocional, C(c.promocional));
        EXPECT_EQ(t.DescontoValor, C(c.valor));
        EXPECT_EQ(t.DescontoPercentagem, C(c.percentual));
        EXPECT_EQ(t.TipoTarifa, c.tipo);
        EXPECT_EQ(t.DescontoMsgPassagem, c.mensagem);
    }
}

// Trecho asks for error messages, and with that on a missing category or fare is raised to the
// caller. The texts are compared whole, so they are part of what callers can rely on.
TEST_F(SMTarifaTest, FareFormsRaiseWhatTheyDoNotSwallow) {
    // The base fare's refusals reach the caller with their own text.
    auto t = Trecho<TTarifaDesconto>();
    t.Categoria_Codigo = "Z9";
    EXPECT_EQ(Erro([&] { ChamarObjeto("BuscarTarifaDesconto", t); }), "Categoria não cadastrada: Z9");
    t = Trecho<TTarifaDesconto>();
    t.Destino_Codigo = t.Desembarque_Codigo = "T539";
    EXPECT_EQ(Erro([&] { ChamarObjeto("BuscarTarifaDesconto", t); }),
              "Tarifa não cadastrada para o trecho T531 x T539.");

    // A discount search that fails: swallowed by the first form, raised by the second.
    auto grande = [](auto& x) {
        // As a connection the request skips the fare look-up, so the huge amount reaches the
        // discount search and makes that step fail, not an earlier one. The lambda is generic
        // because the two forms take different types.
        x.TemConexao = true;
        x.Tarifa = C(1e9);  // beyond what the routines take
    };
    auto t1 = Trecho<TTarifaDesconto>();
    grande(t1);
    // The first form still answers true after the failed search, so its result alone does not tell
    // that a discount was searched for successfully.
    EXPECT_TRUE(ChamarObjeto("BuscarTarifaDesconto", t1));
    auto t2 = Trecho<TTarifaDesconto_v2>();
    grande(t2);
    const std::string erro = Erro([&] { ChamarObjeto("BuscarTarifaDesconto_v2", t2); });
    // rfind with position 0 tests for a prefix. The rest of the text is left open, and the whole
    // message is printed if the prefix is missing.
    EXPECT_EQ(erro.rfind("Error Message: ", 0), 0u) << erro;
}

// Refusals that the newer forms raise come back here as false, with the same text in FMsgErro and
// a fare of 0. A caller therefore has to test the result before it uses FTarifa.
TEST_F(SMTarifaTest, ClassicFareAnswersFalseInsteadOfRaising) {
    struct Caso {
        const char* nome;
        std::function<void(TTarifaClass&)> preparar;
        bool resultado;
        double tarifa;
        size_t adicionais;
        std::string msg;
    };
    const std::vector<Caso> casos = {
        {"found, with the additional list", [](TTarifaClass&) {}, true, 100, 1, ""},
        {"found, list not asked and no additional amount",
         [](TTarifaClass& t) {
             // Only the alighting agency changes and FDestino stays T532, yet the fare is the 60
             // of T533: the price follows the boarding and alighting agencies. This stretch has no
             // additional amount, and the list stays empty.
             t.FBuscarAdicionalLista = false;
             t.FDesembarque = "T533";
         },
         true, 60, 0, ""},
        {"unknown category", [](TTarifaClass& t) { t.FCategoria = "Z9"; }, false, 0, 0,
         "Categoria não cadastrada: Z9"},
        {"no fare", [](TTarifaClass& t) { t.FDesembarque = "T539"; }, false, 0, 0,
         "Tarifa não cadastrada para o trecho T531 x T539."},
        // The SQL texts the object carries are never run.
        {"statement fields",
         [](TTarifaClass& t) {
             // Had this statement been run, the fare row would hold 1. The answer must still be
             // 100.
             t.FCallTarifa = t.FSelectTarifa = "UPDATE VRK.TarifaTrecho SET Tarifa = 1 WHERE Id = 53001";
         },
         true, 100, 1, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The request is rebuilt for each case and the answer is read into a second object, so an
        // expected value cannot simply be what was sent.
        TTarifaClass in;
        in.FLinha = "T530";
        in.FOrigem = in.FEmbarque = "T531";
        in.FDestino = in.FDesembarque = "T532";
        in.FCategoria = "Q5";
        in.FDataOperacao = EncodeDate(2032, 1, 1);
        in.FBuscarLinhaEstadual = true;
        in.FBuscarAdicionalLista = true;
        c.preparar(in);
        const auto r = Pdv.Call("TSMTarifa", "BuscarTarifa", {platform::rpc::TransferToJson(in)});
        TTarifaClass out;
        platform::rpc::TransferFromJson(r.Out.at(0), out);
        EXPECT_EQ(r.Result.as_bool(), c.resultado);
        EXPECT_EQ(out.FTarifa, C(c.tarifa));
        EXPECT_EQ(out.FAdicionalLista.size(), c.adicionais);
        EXPECT_EQ(out.FMsgErro, c.msg);
        if (c.resultado) {
            EXPECT_EQ(out.FLinhaTarifa, "T530");
        }
    }
}

// The resource discount comes off first and the rule applies to the rest: 100 - 20 = 80, 10 % of
// 80 is 8, and 72 remains. The result replaces the Tarifa that was sent.
TEST_F(SMTarifaTest, ProgressiveDiscountOfARule) {
    TDesctoProgressivo p;
    p.Tarifa = C(100);
    p.DescRecurso = C(20);
    p.DesctoEfetivo.TipoTarifa = "Líquida";
    p.DesctoEfetivo.Percentagem = C(10);
    const auto r = Pdv.Call("TSMTarifa", "CalcularTarifaDesconto", {platform::rpc::TransferToJson(p)});
    platform::rpc::TransferFromJson(r.Out.at(0), p);
    EXPECT_EQ(p.Tarifa, C(72));
    EXPECT_EQ(p.DescEfetivo, C(8));
}

// Line and direction match in either case, and the hour with or without seconds. Whatever names no
// departure, a blank hour or direction included, answers 0 instead of raising, so callers must
// treat 0 as not found.
TEST_F(SMTarifaTest, DepartureIdsAsTheOperatorNamesThem) {
    const TDateTime dia = EncodeDate(2033, 5, 10);
    struct Caso {
        const char* metodo;
        std::string linha, sentido, hora;
        TDateTime data;
        int32_t esperado;
    };
    // The two trips at 07:30 were inserted with 53002 first, so 53001 must come from choosing the
    // lowest id, not from insertion order. Its seat map, 53011, has to belong to that same trip.
    const std::vector<Caso> casos = {
        {"getHorario_id", "T530", "Ida", "07:30", dia, 53001},
        {"getHorario_id", "t530", "ida", "07:30:00", dia, 53001},
        // Two trips of one departure: the lowest id, on every call.
        {"getViagem_id", "T530", "IDA", "07:30", dia, 53001},
        {"getMapaPoltrona_id", "T530", "Ida", "07:30", dia, 53011},
        {"getVeiculo", "T530", "Ida", "07:30", dia, 53001},
        {"getViagem_id", "T530", "Ida", "09:15", dia, 53003},
        {"getViagem_id", "T530", "volta", "18:00", dia, 53004},
        {"getViagem_id", "T530", "Ida", "18:00", dia, 0},
        {"getHorario_id", "T530", "Ida", "11:00", dia, 0},  // a schedule without a trip that day
        {"getViagem_id", "T530", "Ida", "11:00", EncodeDate(2033, 5, 11), 53005},
        {"getViagem_id", "T530", "Ida", "", dia, 0},
        {"getViagem_id", "T530", "", "07:30", dia, 0},
        {"getViagem_id", "T53B", "Ida", "07:30", dia, 0},  // a line without its destination agency
        {"getViagem_id", "T530' OR '1'='1", "Ida", "07:30", dia, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + c.linha + " " + c.sentido + " " + c.hora);
        // The date is sent as the number inside TDateTime, not as text.
        EXPECT_EQ(Chamar(c.metodo, {c.linha, c.sentido, c.hora, c.data.Value}), json::value(c.esperado));
    }

    struct Horarios {
        std::string linha, sentido;
        TDateTime data;
        std::string esperado;
    };
    // One hour is listed per trip, so 07:30 appears twice. 11:00 is left out because that schedule
    // has its trip on the next day. A day without trips and a blank line both give an empty text.
    const std::vector<Horarios> horarios = {
        {"t530", "IDA", dia, "07:30:00,07:30:00,09:15:00"},
        {"T530", "Volta", dia, "18:00:00"},
        {"T530", "Ida", EncodeDate(2033, 5, 12), ""},
        {"", "Ida", dia, ""},
    };
    for (const Horarios& h : horarios) {
        SCOPED_TRACE(h.linha + " " + h.sentido);
        EXPECT_EQ(Chamar("getHorarios", {h.linha, h.sentido, h.data.Value}), json::value(h.esperado));
    }
}

TEST_F(SMTarifaTest, TaxesOfAnAgencyAndAState) {
    struct Agencia {
        std::string codigo;
        double icms;
    };
    // Codes are brought to four characters before the look-up: a short one is filled with zeros, a
    // long one is cut. An agency without a state and an unknown code both give 0, so the rate does
    // not tell the two apart.
    const std::vector<Agencia> agencias = {
        {"12", 12},      // read as 0012
        {"0012", 12},
        {"12345", 7},    // cut to 1234
        {"T531", 17},
        {"T539", 0},     // no state
        {"ZZZZ", 0},
    };
    for (const Agencia& a : agencias) {
        SCOPED_TRACE(a.codigo);
        EXPECT_EQ(Chamar("ICMSAgencia", {a.codigo}).to_number<double>(), a.icms);
    }

    struct Base {
        std::string uf;
        double base;
    };
    // The base adds up the amounts whose flag is 1 in the state's row. For W9 that is 100 + 3 + 2
    // + 4 + 5 = 114. An unknown state is treated like one without a row and gives the fare.
    const std::vector<Base> bases = {
        {"W7", 100},                      // no row: the fare alone
        {"W8", 2 + 4},                    // insurance and toll, without the fare
        {"W9", 100 + 3 + 2 + 4 + 5},
        {"ZZ", 100},
    };
    for (const Base& b : bases) {
        SCOPED_TRACE(b.uf);
        EXPECT_EQ(Chamar("ICMSBaseCalculoTarifario", {b.uf, 100, 3, 2, 4, 5}).to_number<double>(), b.base);
    }

    struct Tributo {
        std::string nome;
        double valor;
        std::string erro;
    };
    // The stored text uses a decimal comma, so 1,5 reads as 1.5. The password row holds abc, which
    // raises a conversion error under an ordinary name; getting 0 for it shows that the value was
    // not read.
    const std::vector<Tributo> tributos = {
        {"TarifaTesteTributos", 1.5, ""},
        {"TarifaTesteInexistente", 0, ""},
        {"TarifaTestePassword", 0, ""},   // a secret reads as no row, its value never echoed
        {"TarifaTesteApiToken", 0, ""},
        {"DataSnapWebPassword", 0, ""},
        {"TarifaTesteTexto", 0, "'abc' não é um valor de ponto flutuante válido"},
    };
    for (const Tributo& t : tributos) {
        SCOPED_TRACE(t.nome);
        // An empty error text means that a value is expected; otherwise the call must raise
        // exactly that message.
        if (t.erro.empty()) {
            EXPECT_EQ(Chamar("OutrosTributos", {t.nome}).to_number<double>(), t.valor);
        } else {
            EXPECT_EQ(Erro([&] { Chamar("OutrosTributos", {t.nome}); }), t.erro);
        }
    }
}

TEST_F(SMTarifaTest, TollInsuranceAndFareClasses) {
    const double dia = EncodeDate(2033, 5, 10).Value;
    struct Pedagio {
        std::string linha, sentido;
        double valor;
    };
    // The toll rows are 4.40 outward and 5.50 back. Even the word Ida gets the return toll, so a
    // caller wanting the outward one must send 1. An unknown line gives 0.
    const std::vector<Pedagio> pedagios = {
        {"T530", "1", 4.40}, {"T530", "2", 5.50}, {"T530", "Volta", 5.50},
        {"T530", "", 5.50},  {"T530", "Ida", 5.50},  // only "1" is the outward way
        {"T599", "1", 0},
    };
    for (const Pedagio& p : pedagios) {
        SCOPED_TRACE(p.linha + " " + p.sentido);
        EXPECT_EQ(Chamar("Func_ConsPedagio", {p.linha, "Q5", "T531", "T532", p.sentido, dia}).to_number<double>(),
                  p.valor);
    }

    struct Seguro {
        int32_t agencia, origem, destino;
        double preco;
    };
    // Agency 53009 has a price of its own for the stretch; 53001 has none and gets the row without
    // an issuing agency. Prices hold for one direction, so the reversed stretch gives 0.
    const std::vector<Seguro> seguros = {
        {53009, 53001, 53002, 4.20},  // the issuing agency's own price
        {53001, 53001, 53002, 3.90},
        {53001, 53002, 53001, 0},
    };
    for (const Seguro& s : seguros) {
        SCOPED_TRACE(s.agencia);
        EXPECT_EQ(Chamar("ConsultarSeguroViagem", {53001, s.agencia, s.origem, s.destino}).to_number<double>(),
                  s.preco);
    }

    // A certificate already tied to a ticket does not count. T5301 has one left and answers true;
    // T5302, with its only one used, answers the same as a company with none.
    EXPECT_EQ(Chamar("ExisteSeguroViagemCertificado", {"T5301"}), json::value(true));
    EXPECT_EQ(Chamar("ExisteSeguroViagemCertificado", {"T5302"}), json::value(false));
    EXPECT_EQ(Chamar("ExisteSeguroViagemCertificado", {"T5399"}), json::value(false));

    // Column names are compared with their order, so renaming or moving one fails here. The rows
    // must come in the order shown as well.
    const json::value classes = Chamar("ConsClasseTarifariaPassagem", {53001});
    EXPECT_EQ(eventotest::Colunas(classes),
              (std::vector<std::string>{"ClasseTarifaria_Id", "ClasseTarifaria_Descricao", "Tipo", "Percentual"}));
    EXPECT_EQ(eventotest::ColunaDe(classes, "ClasseTarifaria_Descricao"),
              (std::vector<std::string>{"Classe T1", "Classe T2"}));
    EXPECT_EQ(eventotest::ColunaDe(classes, "Tipo"), (std::vector<std::string>{"Desconto", "Acréscimo"}));
    // A ticket without classes gives an empty set, not an error.
    EXPECT_TRUE(eventotest::ColunaDe(Chamar("ConsClasseTarifariaPassagem", {53999}), "Tipo").empty());
}

// A sale path must see its own uncommitted rows and keep control of its transaction. The module
// therefore works on the test's connection, and each step below would fail if it opened another
// one or ended the transaction.
TEST_F(SMTarifaTest, InProcessTheSalePathsUseTheirOwnConnectionAndTransaction) {
    auto modulo = platform::rpc::ServerModule::Create<TSMTarifa>();
    modulo->SetConexao(db.get());
    // Counts the ICMS base rows of state W7. The fixture inserts none, so anything above 0 at the
    // end would be left over from this test.
    auto marcas = [&] {
        platform::Query q(db.get());
        q.Open("SELECT COUNT(*) FROM VRK.UFBaseICMS WHERE UF_Id = 53001");
        return q.Fields(0).AsInteger();
    };
    db->StartTransaction();
    // The caller's uncommitted row decides the ICMS base of its own ticket.
    db->ExecSQL("INSERT INTO VRK.UFBaseICMS (UF_Id, eTarifa, eTaxaEmbarque, eSeguro, ePedagio, eBalsa)"
                " VALUES (53001, 0, 1, 0, 0, 0)");
    // The uncommitted row flags the boarding tax alone, so the base is 3. Without it W7 has no row
    // and the base would be the fare, 100.
    EXPECT_EQ(modulo->Tributos().ICMSBaseCalculoTarifario("W7", C(100), C(3), C(2), C(4), C(5)), C(3));
    // Both fare forms, the priced-fare search included, leave the transaction the caller's.
    auto t = Trecho<TTarifaDesconto>();
    // EXPECT rather than ASSERT in these checks lets the test go on to the Rollback after a
    // failure.
    EXPECT_TRUE(modulo->Calculo().BuscarTarifaDesconto(t));
    EXPECT_EQ(t.DescontoProgressivo.Tarifa, C(90));
    auto t2 = Trecho<TTarifaDesconto_v2>();
    EXPECT_TRUE(modulo->Calculo().BuscarTarifaDesconto_v2(t2));
    // The pricing rule turns 100 into 70, which shows that the priced-fare search really ran
    // inside the open transaction.
    EXPECT_EQ(t2.Tarifa, C(70));
    // A commit or rollback made inside either form would have ended the transaction before this
    // point.
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    // No row may remain: one committed along the way would survive the Rollback and change the
    // ICMS base that other tests expect for W7.
    EXPECT_EQ(marcas(), 0);
}

// Arguments travel as parts of the path and the answer is a bare JSON value. The agency code 12
// must be completed to 0012 here too, giving the same 12 as over TCP.
TEST_F(SMTarifaTest, WebCallersReachTheFareModule) {
    auto rest = [&](const std::string& caminho) {
        return velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMTarifa/" + caminho,
                                      velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    };
    auto r = rest("ICMSAgencia/12");
    // The body is added to the failure text because a reply that is not JSON makes the parse on
    // the next line throw and end the test.
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(json::parse(r.Corpo).to_number<double>(), 12.0) << r.Corpo;
    r = rest("ExisteSeguroViagemCertificado/T5301");
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(json::parse(r.Corpo), json::value(true)) << r.Corpo;
}

}  // namespace
