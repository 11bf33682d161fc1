// Marshalling and dispatch without the network: the JSON forms of scalars, Variants and
// transfer objects, the method table's checks, and the dispatcher's answers to wrong
// calls (argument counts and types, unknown names, login), run in-process.
#include <gtest/gtest.h>

#include <limits>

#include "TestModule.h"
#include "platform/rpc/Dispatcher.h"
#include "platform/rpc/Registry.h"

using namespace platform;
using namespace platform::rpc;
using namespace rpctest;

namespace {

// Turns a refusal into an empty optional, so one table can hold accepted and refused forms side by
// side. Only MarshalError is treated as a refusal; another exception escapes and fails the test.
template <class T>
std::optional<T> Read(const json::value& j) {
    T v{};
    try {
        Marshal<T>::From(j, v);
        return v;
    } catch (const MarshalError&) {
        return std::nullopt;
    }
}

}  // namespace

TEST(Marshal, ScalarsAcceptTheirJsonFormsAndUrlTextAndRefuseTheRest) {
    struct Case {
        const char* json;
        std::optional<int64_t> asInt32;
        std::optional<double> asDouble;
        std::optional<bool> asBool;
    };
    // An empty expectation means the type must refuse the form. An integer takes 5.0 because its
    // value is whole, but not 5.5; text may use a decimal comma or point. A bool takes integers
    // and the text false, yet neither 5.0 nor the text 5. The two large rows sit at the edge of
    // int32_t: -2147483648 is its minimum, 2147483648 is one past its maximum.
    const Case cases[] = {
        {"5", 5, 5.0, true},
        {"\"5\"", 5, 5.0, std::nullopt},
        {"5.0", 5, 5.0, std::nullopt},
        {"5.5", std::nullopt, 5.5, std::nullopt},
        {"\"2,5\"", std::nullopt, 2.5, std::nullopt},
        {"\"2.5\"", std::nullopt, 2.5, std::nullopt},
        {"-2147483648", -2147483648LL, -2147483648.0, true},
        {"2147483648", std::nullopt, 2147483648.0, true},
        {"\"abc\"", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, true},
        {"\"false\"", std::nullopt, std::nullopt, false},
        {"0", 0, 0.0, false},
        {"null", std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto j = P(c.json);
        auto i = Read<int32_t>(j);
        // Presence is compared first and ends the test on a mismatch, since the value check below
        // reads both optionals and must not touch an empty one.
        ASSERT_EQ(i.has_value(), c.asInt32.has_value());
        if (i) {
            EXPECT_EQ(*i, *c.asInt32);
        }
        auto d = Read<double>(j);
        ASSERT_EQ(d.has_value(), c.asDouble.has_value());
        if (d) {
            EXPECT_DOUBLE_EQ(*d, *c.asDouble);
        }
        auto b = Read<bool>(j);
        ASSERT_EQ(b.has_value(), c.asBool.has_value());
        if (b) {
            EXPECT_EQ(*b, *c.asBool);
        }
    }
    // The number is 2^53 + 1; a reader going through a double would return 9007199254740992.
    EXPECT_EQ(Read<int64_t>(P("9007199254740993")), 9007199254740993LL);  // beyond a double's precision
    EXPECT_EQ(Read<std::string>(P("12")), "12");
    EXPECT_EQ(Read<std::string>(P("null")), "");
    EXPECT_FALSE(Read<std::string>(P("{}")).has_value());
}

TEST(Marshal, CurrencyAndDateTimeKeepTheirValues) {
    // Raw counts ten-thousandths, so 123400 is 12.34. On the way back 0.1 gives 1000 and the text
    // 12,3456 gives 123456, with all four decimals kept.
    EXPECT_EQ(Marshal<Currency>::To(Currency::FromRaw(123400)), json::value(12.34));
    // A whole amount is written as an integer, without a fraction or an exponent.
    EXPECT_EQ(json::serialize(Marshal<Currency>::To(Currency(7))), "7");
    EXPECT_EQ(Read<Currency>(P("0.1"))->Raw(), 1000);
    EXPECT_EQ(Read<Currency>(P("\"12,3456\""))->Raw(), 123456);
    EXPECT_EQ(Read<Currency>(P("-3"))->Raw(), -30000);
    // A number far beyond the range has to be refused before it is cast to an integer, because
    // such a cast is undefined behaviour in C++.
    EXPECT_FALSE(Read<Currency>(P("1e300")).has_value());

    TDateTime dt = EncodeDateTime(2026, 12, 13, 10, 30, 15, 250);
    auto back = Read<TDateTime>(Marshal<TDateTime>::To(dt));
    EXPECT_DOUBLE_EQ(back->Value, dt.Value);
    struct Case {
        const char* json;
        DateParts expect;
    };
    // Date and time may be parted by T or a space, seconds and milliseconds may be missing, and a
    // date alone means midnight; with slashes the day comes first. The last row lies before 30
    // December 1899, day zero of the TDateTime convention: there 06:00 on the 29th is -1.25, day
    // -1 with the time as a fraction counted away from zero, and not -0.75.
    const Case texts[] = {
        {"\"2026-12-13T10:30:15.250\"", {2026, 12, 13, 10, 30, 15, 250}},
        {"\"2026-12-13 10:30\"", {2026, 12, 13, 10, 30, 0, 0}},
        {"\"2026-12-13\"", {2026, 12, 13, 0, 0, 0, 0}},
        {"\"13/12/2026 10:30:15\"", {2026, 12, 13, 10, 30, 15, 0}},
        {"\"1899-12-29T06:00:00\"", {1899, 12, 29, 6, 0, 0, 0}},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.json);
        auto d = Read<TDateTime>(P(c.json));
        ASSERT_TRUE(d.has_value());
        // Comparing the decoded parts, down to the millisecond, avoids an exact comparison of
        // fractional days.
        DateParts p = DecodeDateTime(*d);
        EXPECT_EQ(std::tie(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond),
                  std::tie(c.expect.Year, c.expect.Month, c.expect.Day, c.expect.Hour, c.expect.Minute,
                           c.expect.Second, c.expect.Millisecond));
    }
    // In turn: a month that does not exist, a word, a JSON value that is no text, and a wrong
    // separator between date and time.
    for (const char* bad : {"\"2026-13-01\"", "\"ontem\"", "true", "\"2026-12-13X10\""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Read<TDateTime>(P(bad)).has_value());
    }
}

TEST(Marshal, JsonTextWritesPlainNumbersAndEscapesText) {
    struct Case {
        json::value value;
        const char* text;
    };
    const Case cases[] = {
        {json::value(12.34), "12.34"},
        {json::value(5.0), "5.0"},
        {json::value(-0.0001), "-0.0001"},
        {json::value(1e21), "1e+21"},
        {json::value(int64_t(-7)), "-7"},
        {json::value(uint64_t(18446744073709551615ull)), "18446744073709551615"},
        {json::value("a\"b\\c\n\x01ç"), "\"a\\\"b\\\\c\\n\\u0001ç\""},
        // Escapes at either end, side by side, and nothing but escapes.
        {json::value("\"x\t"), "\"\\\"x\\t\""},
        {json::value("\n\r\x1f"), "\"\\n\\r\\u001f\""},
        {json::value(""), "\"\""},
        {json::value("<ROW a=\"1\"/>\x7f"), "\"<ROW a=\\\"1\\\"/>\x7f\""},
        {P(R"({"a":[true,null,{"b":1.5}],"":""})"), R"({"a":[true,null,{"b":1.5}],"":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = ToJsonText(c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(json::parse(text), c.value);  // and it reads back as the same value
    }
    // JSON has no form for infinity, so null is written. It cannot sit in the table above, whose
    // rows must read back as the value they came from.
    EXPECT_EQ(ToJsonText(json::value(std::numeric_limits<double>::infinity())), "null");
}

TEST(Marshal, VariantsKeepTheirKindThroughJson) {
    auto packet = std::shared_ptr<const DataPacket>(FakeSource::Rows(2));
    // Several of these have no JSON type of their own and would lose their kind as plain values:
    // an empty Variant and Null would both become null, a Currency a number, a date or bytes a
    // text. The bytes are built with an explicit length of 3 because they begin with a zero byte,
    // which would end a C string at once.
    const Variant cases[] = {
        Variant(),
        Variant::Null(),
        Variant(true),
        Variant(int64_t(-9007199254740993LL)),
        Variant(2.5),
        Variant("ação \"aspas\" <x>"),
        Variant(Currency::FromRaw(-12345)),
        Variant(EncodeDateTime(1850, 1, 2, 3, 4, 5, 6)),
        Variant(Bytes{std::string("\0\x01\xff", 3)}),
        VarArrayOf({Variant(1), Variant("a"), VarArrayOf({Variant::Null(), Variant(Currency(2))})}),
        Variant(packet),
        Variant(std::make_shared<const json::value>(P(R"({"a":[1,2],"b":null})"))),
    };
    for (const auto& v : cases) {
        json::value j = VariantToJson(v);
        SCOPED_TRACE(json::serialize(j));
        // Going through the text and not just the JSON value makes the parser part of the check:
        // what is written must be enough to tell the kinds apart again.
        Variant back = VariantFromJson(json::parse(json::serialize(j)));
        // The kind has to match before the branches below, which use the accessors of that kind.
        ASSERT_EQ(back.Type(), v.Type());
        // Packets and JSON values come back as new objects, so their contents are compared: the
        // XML text for a packet, the pointed-to value for JSON.
        if (v.Type() == VarType::Packet)
            EXPECT_EQ(back.AsPacket()->ToXml(), packet->ToXml());
        else if (v.Type() == VarType::Json)
            EXPECT_EQ(*back.AsJson(), *v.AsJson());
        else
            EXPECT_TRUE(back == v);
    }
    // A packet travels as its XML text under "packet"; an ordinary object is JSON.
    EXPECT_TRUE(VariantToJson(Variant(packet)).as_object().at("packet").as_string().starts_with("<?xml"));
    // The object stands for a packet only when that is its sole member; a second one makes it
    // ordinary JSON.
    EXPECT_EQ(VariantFromJson(P(R"({"packet":"x","other":1})")).Type(), VarType::Json);
    // With packet as the only member the text must be a readable data packet. A bad one raises an
    // error and does not fall back to being ordinary JSON.
    EXPECT_THROW(VariantFromJson(P(R"({"packet":"<nada/>"})")), Exception);
}

// Only a few fields are set here; the rest show what the constructor gives, such as the name
// padrão and the enumeration value ttSegundo.
TEST(Transfer, WritesThePlatformObjectForm) {
    TObjetoTeste o;
    o.FId = 7;
    o.Valor = Currency::FromRaw(15000);
    o.Sessao.Usuario_Login = "ana";
    o.Itens.Add().Codigo = 3;
    json::value j = TransferToJson(o);
    const auto& obj = j.as_object();
    EXPECT_EQ(obj.at("type"), "uTeste.TObjetoTeste");
    EXPECT_EQ(obj.at("id"), 1);
    const auto& f = obj.at("fields").as_object();
    // The names are collected in the order they were written and compared as a vector, so a field
    // that moves fails the test just as a missing one does.
    std::vector<std::string> names;
    for (const auto& [k, v] : f) names.emplace_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"FId", "Grande", "Nome", "eAtivo", "Fator", "Valor", "Data", "Tipo",
                                               "Dados", "Sessao", "Opcional", "Itens", "Numeros"}));
    EXPECT_EQ(f.at("FId"), 7);
    EXPECT_EQ(f.at("Nome"), "padrão");
    // Raw 15000 is 1.5. An enumeration is written by its name and an empty optional object as
    // null, so each field is present even without a value.
    EXPECT_EQ(f.at("Valor"), 1.5);
    EXPECT_EQ(f.at("Tipo"), "ttSegundo");
    EXPECT_TRUE(f.at("Opcional").is_null());
    EXPECT_EQ(f.at("Sessao").at("type"), "uTeste.TSessaoTeste");
    EXPECT_EQ(f.at("Sessao").at("id"), 2);  // nested objects count on from the holder
    EXPECT_EQ(f.at("Sessao").at("fields").at("Usuario_Login"), "ana");
    // A list is wrapped like an object, with its own type name; its count and its elements are
    // fields of it, and each element carries its own fields one level further down.
    const auto& itens = f.at("Itens").as_object();
    EXPECT_EQ(itens.at("type"), "System.Generics.Collections.TObjectList<uTeste.TItemTeste>");
    EXPECT_EQ(itens.at("fields").at("FCount"), 1);
    EXPECT_EQ(itens.at("fields").at("FItems").at(0).at("fields").at("Codigo"), 3);
    // A second marshalling numbers from 1 again.
    EXPECT_EQ(TransferToJson(o).at("id"), 1);
}

TEST(Transfer, ReadsBackAndLeavesAbsentFieldsAtTheirConstructorValues) {
    TObjetoTeste o;
    // Values differ from the constructor's where those are known from the checks further down, so
    // a field that was skipped on reading would show. 1 << 40 does not fit in 32 bits, and 0.25 is
    // exact in binary, which allows the plain equality below.
    o.FId = 1;
    o.Grande = 1LL << 40;
    o.Nome = "Zé";
    o.eAtivo = true;
    o.Fator = 0.25;
    o.Valor = Currency::FromRaw(-5);
    o.Data = EncodeDate(2000, 2, 29);
    o.Tipo = ttTerceiro;
    o.Dados = Variant(std::shared_ptr<const DataPacket>(FakeSource::Rows(1)));
    o.Sessao.Usuario_Id = 4;
    o.Opcional = std::make_shared<TItemTeste>(TItemTeste{9, "nove"});
    o.Itens.Add().Nome = "a";
    o.Itens.Add().Nome = "b";
    o.Numeros = {3, 1};

    TObjetoTeste back;
    TransferFromJson(json::parse(json::serialize(TransferToJson(o))), back);
    EXPECT_EQ(back.FId, 1);
    EXPECT_EQ(back.Grande, 1LL << 40);
    EXPECT_EQ(back.Nome, "Zé");
    EXPECT_TRUE(back.eAtivo);
    EXPECT_EQ(back.Fator, 0.25);
    EXPECT_EQ(back.Valor.Raw(), -5);
    EXPECT_EQ(back.Data.Value, o.Data.Value);
    EXPECT_EQ(back.Tipo, ttTerceiro);
    EXPECT_EQ(back.Dados.AsPacket()->RowCount(), 1u);
    EXPECT_EQ(back.Sessao.Usuario_Id, 4);
    // The pointer and the list size are asserted before use, so a failed read ends the test and
    // does not dereference null or index past the end.
    ASSERT_TRUE(back.Opcional);
    EXPECT_EQ(back.Opcional->Nome, "nove");
    ASSERT_EQ(back.Itens.size(), 2u);
    EXPECT_EQ(back.Itens[1]->Nome, "b");
    EXPECT_EQ(back.Numeros, (std::vector<int32_t>{3, 1}));

    // Absent members keep what the constructor gave; a plain object of fields is read too.
    for (const char* text : {R"({"type":"uTeste.TObjetoTeste","id":1,"fields":{"FId":5}})", R"({"FId":5})"}) {
        SCOPED_TRACE(text);
        TObjetoTeste partial;
        TransferFromJson(P(text), partial);
        EXPECT_EQ(partial.FId, 5);
        EXPECT_EQ(partial.Nome, "padrão");
        EXPECT_EQ(partial.Tipo, ttSegundo);
    }
    // Enumerations: by name or ordinal; the list is read from a bare array as well.
    TObjetoTeste e;
    // The two list elements use different forms, one a bare object of fields and one wrapped with
    // its type after its fields, so the forms may be mixed and the order of members does not
    // matter.
    TransferFromJson(P(R"({"Tipo":0,"Itens":[{"Codigo":1},{"fields":{"Codigo":2},"type":"uTeste.TItemTeste"}]})"), e);
    EXPECT_EQ(e.Tipo, ttPrimeiro);
    ASSERT_EQ(e.Itens.size(), 2u);
    EXPECT_EQ(e.Itens[1]->Codigo, 2);
}

TEST(Transfer, ErrorsNameTheFieldAndTheClass) {
    struct Case {
        const char* json;
        const char* fragment;
    };
    // An error inside a nested object names the inner class and field: the Usuario_Id row reports
    // TSessaoTeste and not the object holding it. An unknown enumeration name is answered with the
    // list of valid ones, and a wrapped list without its elements with the name of the missing
    // member.
    const Case cases[] = {
        {R"({"FId":"dez"})", "campo FId de uTeste.TObjetoTeste"},
        {R"({"Tipo":"ttQuarto"})", "ttPrimeiro, ttSegundo, ttTerceiro"},
        {R"({"Sessao":{"Usuario_Id":true}})", "campo Usuario_Id de uTeste.TSessaoTeste"},
        {R"({"Itens":{"type":"x","fields":{}}})", "FItems"},
        {R"([1,2])", "esperado um objeto uTeste.TObjetoTeste"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        TObjetoTeste o;
        try {
            TransferFromJson(P(c.json), o);
            // Reaching this line means the bad input was accepted, which has to count as a failure
            // since no exception is there to check.
            ADD_FAILURE() << "aceitou";
        } catch (const MarshalError& e) {
            EXPECT_NE(e.Message().find(c.fragment), std::string::npos) << e.Message();
        }
    }
}

TEST(Transfer, DerivedClassListsBaseFieldsFirst) {
    TObjetoDerivado d;
    json::value j = TransferToJson(d);
    EXPECT_EQ(j.at("type"), "uTeste.TObjetoDerivado");
    const auto& f = j.at("fields").as_object();
    // First and last keys are enough to show the order: the inherited FId opens the object and the
    // derived class's own Extra closes it. Reading fills both from one flat object.
    EXPECT_EQ(f.begin()->key(), "FId");
    EXPECT_EQ((f.end() - 1)->key(), "Extra");
    TObjetoDerivado back;
    TransferFromJson(P(R"({"FId":3,"Extra":"y"})"), back);
    EXPECT_EQ(back.FId, 3);
    EXPECT_EQ(back.Extra, "y");
    EXPECT_EQ(EnumName(ttTerceiro), "ttTerceiro");
}

TEST(Transfer, ClassesWithoutFieldsPrivateFieldsOrOnlyInheritedFields) {
    // A class without fields still writes an empty fields object, so a reader finds the same three
    // members for every class.
    EXPECT_EQ(json::serialize(TransferToJson(TVazio{})), R"({"type":"uTeste.TVazio","id":1,"fields":{}})");
    TItemPrivado p;
    p.SetId(8);
    json::value j = TransferToJson(p);
    EXPECT_EQ(j.at("fields").at("FId"), 8);  // the declared name, leading F included
    TItemPrivado back;
    TransferFromJson(j, back);
    EXPECT_EQ(back.Id(), 8);
    TItemIgual igual;
    igual.Nome = "n";
    // A class that adds no field writes its own type name, not its base's, together with the
    // inherited fields.
    EXPECT_EQ(json::serialize(TransferToJson(igual)),
              R"({"type":"uTeste.TItemIgual","id":1,"fields":{"Codigo":0,"Nome":"n"}})");
}

TEST(MethodTable, RefusesDeclarationsThatDoNotMatchTheSignature) {
    MethodTable<TSMTeste> t;
    EXPECT_THROW(t.Publish("Soma", &TSMTeste::Soma, {"a"}), std::logic_error);                  // too few names
    EXPECT_THROW(t.Publish("Soma", &TSMTeste::Soma, {"a", Out("b")}), std::logic_error);       // out by value
    // The same name is accepted now, so the two refused attempts above left no entry behind; only
    // a successful one makes the next a duplicate.
    t.Publish("Soma", &TSMTeste::Soma, {"a", "b"});
    EXPECT_THROW(t.Publish("Soma", &TSMTeste::Soma, {"a", "b"}), std::logic_error);            // twice
    // Only q is marked Out. The plain name m comes out as Var, read and written back, because the
    // direction follows from the signature where the name does not state it. Var counts on both
    // sides: inputs are a, b and m, outputs are q and m.
    t.Publish("Dividir", &TSMTeste::Dividir, {"a", "b", Out("q"), "m"});
    auto methods = t.Take();
    ASSERT_EQ(methods.size(), 2u);
    const auto& div = methods[1].params;
    EXPECT_EQ(div[0].dir, ParamDir::In);
    EXPECT_EQ(div[2].dir, ParamDir::Out);
    EXPECT_EQ(div[3].dir, ParamDir::Var);
    EXPECT_EQ(div[2].type, "Int64");
    EXPECT_EQ(methods[1].InputCount(), 3u);
    EXPECT_EQ(methods[1].OutputCount(), 2u);
}

namespace {

// Runs calls through the dispatcher on one TCP session that starts without a principal. The
// dispatcher works on the registry itself, as tests change that after SetUp and expect the change
// to apply. It is declared last and so destroyed first, while the registry still exists.
struct InProcess : ::testing::Test {
    Registry registry;
    std::shared_ptr<Session> session = std::make_shared<Session>("s1", TransportKind::Tcp, nullptr);
    RequestContext ctx;
    std::unique_ptr<Dispatcher> dispatcher;

    void SetUp() override {
        registry.Register<TSMTeste>("DSCTeste", "TSMTeste");
        registry.Register<TSMOutro>("DSCOutro", "TSMOutro");
        registry.SetLoginRequired(false);
        dispatcher = std::make_unique<Dispatcher>(registry);
    }
    // The arguments are the text of a JSON array. All calls of a test share the session, so what
    // one call leaves in it or in its module is there for the next.
    DispatchResult Call(std::string_view cls, std::string_view method, std::string_view args) {
        return dispatcher->Invoke(*session, ctx, cls, method, P(args).as_array());
    }
};

}  // namespace

TEST_F(InProcess, WrongCallsGetClearErrorsAndTheSessionGoesOn) {
    struct Case {
        const char* cls;
        const char* method;
        const char* args;
        const char* errorClass;
        const char* fragment;
    };
    // Secreto and OnCreate get the same answer as Subtrai, which does not exist, so a caller
    // cannot tell them apart. Dividir has four parameters, one of them out: three values or four
    // are accepted, two fit neither count. 4294967296 is 2^32 and too large for a 32-bit
    // parameter. The last rows are errors raised while the call runs; they keep their class name
    // and message.
    const Case cases[] = {
        {"TSMNada", "Soma", "[1,2]", "EServerClassNotFound", "Classe de servidor não encontrada: TSMNada"},
        {"TSMTeste", "Subtrai", "[1,2]", "EMethodNotFound", "Método não encontrado: TSMTeste.Subtrai"},
        {"TSMTeste", "Secreto", "[]", "EMethodNotFound", "TSMTeste.Secreto"},
        {"TSMTeste", "OnCreate", "[]", "EMethodNotFound", "TSMTeste.OnCreate"},
        {"TSMTeste", "Soma", "[1]", "EParameterError", "esperados 2, recebidos 1"},
        {"TSMTeste", "Soma", "[1,2,3]", "EParameterError", "esperados 2, recebidos 3"},
        {"TSMTeste", "Soma", "[1,\"dois\"]", "EParameterError", "Parâmetro b de Soma: esperado um número inteiro"},
        {"TSMTeste", "Soma", "[1,4294967296]", "EParameterError", "fora do intervalo"},
        {"TSMTeste", "Dividir", "[1,2]", "EParameterError", "esperados 3 (ou 4 contando os de saída), recebidos 2"},
        {"TSMTeste", "Transformar", "[\"x\"]", "EParameterError", "Parâmetro o de Transformar"},
        {"TSMTeste", "Proximo", "[\"ttNenhum\"]", "EParameterError", "valor de enumeração inválido"},
        {"TSMTeste", "ContarLinhas", "[{\"packet\":\"lixo\"}]", "EDBClient", "Invalid data packet"},
        {"TSMTeste", "Falhar", "[\"deu errado\"]", "EFalhaTeste", "deu errado"},
        {"TSMTeste", "FalharStd", "[]", "std::runtime_error", "quebrou"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.method + c.args);
        DispatchResult r = Call(c.cls, c.method, c.args);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error.className, c.errorClass);
        EXPECT_NE(r.error.message.find(c.fragment), std::string::npos) << r.error.message;
    }
    // This goes to the same session as all the failed calls above, so none of them may have left
    // it unusable.
    DispatchResult ok = Call("tsmteste", "soma", "[\"2\", 3]");  // names in any case; URL-style text
    ASSERT_TRUE(ok.ok) << ok.error.message;
    EXPECT_EQ(*ok.outcome.result, 5);
}

// A call that lost a lock conflict runs again whole while its rounds leave nothing behind,
// a few rounds at most, and then answers in words a cashier can act on; a round that kept
// something, left a transaction open or called out is never run again.
TEST_F(InProcess, ACallThatLostALockRunsAgainOnlyWhenItsRoundLeftNothing) {
    struct Case {
        const char* plano;
        bool ok;
        int rounds;            // the answer's round, or the rounds run before the error
        const char* errorClass;
        const char* message;
    };
    // A plan lists its rounds between bars. The first row fails once and answers in round 2;
    // c|c|c|ok is given up after three rounds and never reaches its ok. The rows dc, tc and hc
    // stop after one round with the message for partial work, although an ok would follow. An
    // error that is no lock conflict, as in e|ok, is answered at once in its own words.
    const Case cases[] = {
        {"c|ok", true, 2, "", ""},
        {"w|c|ok", true, 3, "", ""},
        {"c|c|c|ok", false, 3, "EUsoSimultaneo", kMsgUsoSimultaneo},
        {"dc|ok", false, 1, "EUsoSimultaneo", kMsgUsoSimultaneoParcial},
        {"tc|ok", false, 1, "EUsoSimultaneo", kMsgUsoSimultaneoParcial},
        {"hc|ok", false, 1, "EUsoSimultaneo", kMsgUsoSimultaneoParcial},
        {"e|ok", false, 1, "EFalhaTeste", "Saldo insuficiente."},
        {"c|w|w", false, 3, "EFalhaTeste", "Erro ao gravar a venda!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plano);
        DispatchResult r = Call("TSMTeste", "Rodadas", std::string("[\"") + c.plano + "\"]");
        ASSERT_EQ(r.ok, c.ok) << r.error.message;
        if (c.ok) {
            EXPECT_EQ(*r.outcome.result, c.rounds);
            continue;
        }
        EXPECT_EQ(r.error.className, c.errorClass);
        EXPECT_EQ(r.error.message, c.message);
        // The next call of the same plan is the round after the last one run.
        DispatchResult next = Call("TSMTeste", "Rodadas", std::string("[\"") + c.plano + "\"]");
        // A failed answer carries no round number, so the count is read from the next call:
        // c|c|c|ok fails after three rounds, and the next call reporting 4 shows that exactly
        // three had run.
        if (next.ok) EXPECT_EQ(*next.outcome.result, c.rounds + 1);
    }
}

TEST_F(InProcess, LoginRequiredRefusesTcpSessionsUntilAPrincipalIsSet) {
    // Set after SetUp switched it off. Everything not named below is now refused on this session,
    // the provider methods included, and the names are matched in any case, as versao shows.
    registry.SetLoginRequired(true);
    registry.AllowBeforeLogin("TSMTeste", "Versao");
    registry.AllowBeforeLogin("TSMTeste", "Login");
    registry.AllowBeforeLogin("TSMOutro");  // the whole class

    DispatchResult refused = Call("TSMTeste", "Soma", "[1,2]");
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.message, "Sessão não autenticada.");
    EXPECT_TRUE(Call("TSMTeste", "versao", "[]").ok);
    EXPECT_TRUE(Call("TSMOutro", "SessaoDoModulo", "[]").ok);
    EXPECT_FALSE(Call("TSMTeste", "AS_GetProviderNames", "[]").ok);

    // Login stores the principal in the session, which is why the same Soma call that was refused
    // above now passes.
    ASSERT_TRUE(Call("TSMTeste", "Login", "[7]").ok);
    DispatchResult after = Call("TSMTeste", "Soma", "[1,2]");
    ASSERT_TRUE(after.ok) << after.error.message;
    EXPECT_EQ(session->GetPrincipal()->Usuario_Id, 7);

    // An HTTP session is authenticated on every request instead.
    auto web = std::make_shared<Session>("w1", TransportKind::Http, nullptr);
    EXPECT_TRUE(dispatcher->Invoke(*web, ctx, "TSMTeste", "Soma", P("[1,2]").as_array()).ok);
}

TEST_F(InProcess, ProvidersServeRecordsAndReportReconcileErrors) {
    DispatchResult names = Call("TSMTeste", "AS_GetProviderNames", "[]");
    ASSERT_TRUE(names.ok);
    EXPECT_EQ(json::serialize(*names.outcome.result), R"(["dspTeste"])");

    // AS_GetRecords(ProviderName, Count, out RecsOut, Options, CommandText, var Params, var OwnerData)
    DispatchResult rec = Call("TSMTeste", "AS_GetRecords", R"(["dspTeste", 2, 0, "", null, null])");
    ASSERT_TRUE(rec.ok) << rec.error.message;
    auto packet = PacketFromJson(*rec.outcome.result);
    EXPECT_EQ(packet->RowCount(), 2u);
    // Outs hold the out and var parameters in the order of the signature. The call passed six
    // values for seven parameters, as the out one may be left out.
    ASSERT_EQ(rec.outcome.outs.size(), 3u);  // RecsOut, Params, OwnerData
    EXPECT_EQ(rec.outcome.outs[0], 2);
    EXPECT_EQ(rec.outcome.outs[2], "antes");  // the module's hook filled the owner data

    // A delta with one good and one bad row: one reconcile error comes back.
    DataPacket delta(FakeSource::Rows(0)->Fields());
    // The delta starts from a packet without rows, just to take over its fields. Both rows are
    // marked as inserted, and the source is expected to refuse the second.
    delta.AppendRow({Variant(1), Variant("boa"), Variant(Currency(1))}, RowState::Inserted);
    delta.AppendRow({Variant(2), Variant("ruim"), Variant(Currency(2))}, RowState::Inserted);
    // ErrorCount is an out parameter and gets no value here, so the four values are the provider,
    // the delta, the error limit and the owner data. In DataSnap a limit of -1 means that errors
    // do not stop the run.
    json::array args{"dspTeste", VariantToJson(Variant(std::shared_ptr<const DataPacket>(
                                     std::make_shared<DataPacket>(delta)))),
                     -1, "dono"};
    DispatchResult apply = dispatcher->Invoke(*session, ctx, "TSMTeste", "AS_ApplyUpdates", args);
    // A refused row does not fail the call: the answer is ok, and the failure is found in the
    // count and in the returned packet.
    ASSERT_TRUE(apply.ok) << apply.error.message;
    EXPECT_EQ(apply.outcome.outs[0], 1);                 // ErrorCount
    EXPECT_EQ(apply.outcome.outs[1], "dono+aplicado");   // OwnerData after the hook
    auto errors = PacketFromJson(*apply.outcome.result);
    ASSERT_TRUE(errors);
    // Only the refused row comes back; the good one leaves no trace in the error packet.
    ASSERT_EQ(errors->RowCount(), 1u);
    EXPECT_EQ(errors->Value(0, "Nome").AsString(), "ruim");

    DispatchResult unknown = Call("TSMTeste", "AS_GetRecords", R"(["dspNada", -1, 0, "", null, null])");
    ASSERT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error.message, "Provedor não encontrado: dspNada");
}

namespace {

// A module whose published methods are declared in its bases: a helper class that is no
// module, and a module base that does not start the object (a polymorphic base comes
// first), so each call must reach its member through the right part of the object.
struct TContador {
    int32_t total = 0;
    int32_t Somar(int32_t v) { return total += v; }
};
// The virtual destructor makes this base polymorphic. Standing first in TSMComposto, it takes the
// start of the object and pushes the module part to a later address.
struct TMarcado {
    virtual ~TMarcado() = default;
    int64_t marca = 11;
};
class TSMNomeado : public ServerModule {
public:
    std::string Nome() const { return nome_; }
    void Renomear(std::string novo, std::string& pAntigo) {
        // The old name must be copied out before the next line overwrites it.
        pAntigo = nome_;
        nome_ = std::move(novo);
    }

private:
    std::string nome_ = "inicial";
};
// The order of the bases is the point of this class: with TSMNomeado first, a call using an
// unadjusted object pointer could still work by chance and the test would show nothing.
class TSMComposto : public TMarcado, public TSMNomeado, public TContador {
public:
    int64_t Marca() const { return marca; }
    static void Publish(MethodTable<TSMComposto>& t) {
        // Naming an inherited member through TSMComposto still gives a pointer to a member of the
        // base that declares it, so Nome is a TSMNomeado member here just as Renomear is. Publish
        // must therefore accept pointers of base classes and convert the object for each call.
        t.Publish("Nome", &TSMComposto::Nome)
            .Publish("Renomear", &TSMNomeado::Renomear, {"novo", Out("pAntigo")})
            .Publish("Somar", &TContador::Somar, {"v"})
            .Publish("Marca", &TSMComposto::Marca);
    }
};

}  // namespace

TEST_F(InProcess, MethodsDeclaredInBasesReachTheirOwnPartOfTheModule) {
    registry.Register<TSMComposto>("DSCComposto", "TSMComposto");
    // Failures use EXPECT because ASSERT returns without a value and cannot stand in a lambda that
    // returns one. A failed call gives an empty outcome, so check the message printed here first.
    auto result = [&](const char* method, const char* args) {
        DispatchResult r = Call("TSMComposto", method, args);
        EXPECT_TRUE(r.ok) << method << ": " << r.error.message;
        return r.ok ? r.outcome : CallOutcome{};
    };
    CallOutcome renamed = result("Renomear", R"(["novo"])");
    // A void method gives no result at all, which is different from a result of null.
    EXPECT_FALSE(renamed.result);
    EXPECT_EQ(renamed.outs, json::array{"inicial"});
    EXPECT_EQ(result("Renomear", R"(["outro", null])").outs, json::array{"novo"});  // a slot for the out one too
    EXPECT_EQ(*result("Nome", "[]").result, "outro");
    // 5 and then 5 + 2 = 7 show that both calls reached the same counter, and 11 that the first
    // base was read at its own place.
    EXPECT_EQ(*result("Somar", "[5]").result, 5);
    EXPECT_EQ(*result("Somar", "[2]").result, 7);  // the same instance keeps its state
    EXPECT_EQ(*result("Marca", "[]").result, 11);
}

TEST(Provider, RefusesClientSqlBeforeItReachesTheSource) {
    // The provider takes ownership of its source, so the count is kept outside and reached by
    // pointer; the test can then read it without touching the source.
    struct Recording : ProviderSource {
        int* calls;
        explicit Recording(int* c) : calls(c) {}
        Variant GetRecords(const GetRecordsRequest&, int32_t& recsOut) override {
            ++*calls;
            recsOut = 0;
            return Variant(std::shared_ptr<const DataPacket>(FakeSource::Rows(0)));
        }
        ApplyUpdatesResult ApplyUpdates(const Variant&, int32_t) override { return {}; }
    };
    int calls = 0;
    DatasetProvider p("DSPParametro", std::make_unique<Recording>(&calls));
    int32_t recs = -1;
    Variant owner;
    // An empty request does reach the source, which proves that the counter works before the
    // refusal below relies on it.
    EXPECT_EQ(p.GetRecords({}, recs, owner).AsPacket()->RowCount(), 0u);
    EXPECT_EQ(calls, 1);
    GetRecordsRequest clientSql;
    clientSql.commandText = "DELETE FROM Parametro";
    // Client SQL is refused by the provider itself: the count stays at 1, so the source never saw
    // the command.
    EXPECT_THROW(p.GetRecords(clientSql, recs, owner), Exception);
    EXPECT_EQ(calls, 1);

    // A provider given no source answers with an error, not a crash.
    DatasetProvider vazio("dspVazio", nullptr);
    EXPECT_THROW(vazio.GetRecords({}, recs, owner), Exception);
}
