// Tests of the session value store: names ignoring case, removal by an empty value,
// typed values in the system's formats, the three hooks, the one-instance rule and the
// token expansion, including a value that holds its own token.
#include "base/KaSessionInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Exception.h"

using ::testing::ElementsAre;

namespace {

// The store is one per process: each test works on names of its own and leaves no hooks.
struct SessionTest : ::testing::Test {
    TKaSession& s = KaSession();
    // The hooks are cleared before the values are removed. The OnChange hook of one test holds a
    // reference to a local vector that no longer exists at this point, so it must not run again.
    void TearDown() override {
        s.OnGetText = nullptr;
        s.OnSetText = nullptr;
        s.OnChange = nullptr;
        // Items gives "name=value" texts, and the part before the first '=' is the name. This
        // works only as long as no test uses a name with '=' in it.
        for (const std::string& item : s.Items()) s.DeleteValue(item.substr(0, item.find('=')));
    }
};

}  // namespace

TEST_F(SessionTest, StoresTextsByNameIgnoringCase) {
    s.SetAsString("Usuario", "maria");
    s.SetAsString("Agencia", "001");
    EXPECT_EQ(s.GetAsString("USUARIO"), "maria");
    s.SetAsString("usuario", "joao");  // same name: replaced in place
    // The replaced value keeps its place and the spelling under which the name was first stored,
    // so "usuario" does not appear.
    EXPECT_THAT(s.Items(), ElementsAre("Usuario=joao", "Agencia=001"));
    s.SetAsString("Usuario", "");  // an empty value removes the name
    EXPECT_THAT(s.Items(), ElementsAre("Agencia=001"));
    s.DeleteValue("AGENCIA");
    // Deleting an unknown name does nothing and raises nothing.
    s.DeleteValue("nunca-existiu");
    EXPECT_TRUE(s.Items().empty());
    EXPECT_EQ(s.GetAsString("Ausente"), "");
    // A missing name reads as an empty text, and the typed getter turns that into 0 instead of
    // failing.
    EXPECT_EQ(s.GetAsInteger("Ausente"), 0);
}

TEST_F(SessionTest, TypedValuesUseTheSystemFormats) {
    s.SetAsInteger("I", -42);
    s.SetAsFloat("F", 12.5);
    s.SetAsCurrency("C", platform::Currency::FromDouble(1234.56));
    s.SetAsDateTime("DT", platform::EncodeDateTime(2026, 12, 13, 18, 30, 5));
    s.SetAsDate("D", platform::EncodeDateTime(2026, 12, 13, 18, 30, 5));
    s.SetAsTime("T", platform::EncodeDateTime(2026, 12, 13, 18, 30, 5));
    s.SetAsBoolean("B", true);
    s.SetAsBoolean("B2", false);

    // Values are kept as text in the system's format, so a float written as 12.5 reads back with a
    // decimal comma.
    EXPECT_EQ(s.GetAsString("F"), "12,5");
    EXPECT_EQ(s.GetAsString("DT"), "13/12/2026 18:30:05");
    EXPECT_EQ(s.GetAsString("D"), "13/12/2026");
    EXPECT_EQ(s.GetAsString("B"), "True");
    EXPECT_EQ(s.GetAsString("B2"), "False");

    EXPECT_EQ(s.GetAsInteger("I"), -42);
    EXPECT_DOUBLE_EQ(s.GetAsFloat("F"), 12.5);
    EXPECT_EQ(s.GetAsCurrency("C"), platform::Currency::FromDouble(1234.56));
    EXPECT_EQ(s.GetAsDateTime("DT").Value, platform::EncodeDateTime(2026, 12, 13, 18, 30, 5).Value);
    // One stored date and time serves the date and time getters too, each returning only its own
    // part.
    EXPECT_EQ(s.GetAsDate("DT").Value, platform::EncodeDate(2026, 12, 13).Value);
    // A time is a fraction of a day and may differ in its last bits after the trip through text.
    // The tolerance of 1e-9 day is about 0.09 ms, far below the one second that the text can show.
    EXPECT_NEAR(s.GetAsTime("DT").Value, platform::EncodeTime(18, 30, 5).Value, 1e-9);
    EXPECT_NEAR(s.GetAsTime("T").Value, platform::EncodeTime(18, 30, 5).Value, 1e-9);
    EXPECT_TRUE(s.GetAsBoolean("B"));
    EXPECT_FALSE(s.GetAsBoolean("B2"));
    s.SetAsString("B3", "tRUE");
    // The word is compared without regard to case, so a value typed by hand still counts as true.
    EXPECT_TRUE(s.GetAsBoolean("B3"));
}

// Text that cannot be converted gives the zero of the type asked for, so a caller cannot tell a
// bad value from a stored 0 through the typed getters.
TEST_F(SessionTest, UnconvertibleValuesReadAsZero) {
    s.SetAsString("X", "abc");
    EXPECT_EQ(s.GetAsInteger("X"), 0);
    EXPECT_EQ(s.GetAsFloat("X"), 0.0);
    EXPECT_EQ(s.GetAsCurrency("X"), platform::Currency());
    EXPECT_EQ(s.GetAsDateTime("X").Value, 0.0);
    EXPECT_FALSE(s.GetAsBoolean("X"));
}

TEST_F(SessionTest, HooksMayRewriteAndAreToldOfChanges) {
    std::vector<std::string> changed;
    // The set hook changes the text before it is stored, so "Ana" is kept as "[Ana]".
    s.OnSetText = [](TKaSession&, const std::string& name, std::string& text) {
        if (name == "Nome") text = "[" + text + "]";
    };
    // The get hook makes the text at each read, and the stored "x" is never shown. The inner
    // GetAsString runs the same hook again, which ends there because it asks for another name.
    s.OnGetText = [](TKaSession& sender, const std::string& name, std::string& text) {
        // A hook may read the store again.
        if (name == "Saudacao") text = "Olá " + sender.GetAsString("Nome");
    };
    s.OnChange = [&](TKaSession&, const std::string& name) { changed.push_back(name); };
    s.SetAsString("Nome", "Ana");
    s.SetAsString("Saudacao", "x");
    EXPECT_EQ(s.GetAsString("Nome"), "[Ana]");
    EXPECT_EQ(s.GetAsString("Saudacao"), "Olá [Ana]");
    // There is one notice for each value set, in order. The reads above, the nested one included,
    // add none.
    EXPECT_THAT(changed, ElementsAre("Nome", "Saudacao"));
}

TEST_F(SessionTest, ReplaceValues) {
    s.SetAsString("Nome", "Ana");
    s.SetAsString("Cidade", "Goiânia");
    s.SetAsString("Endereco", "{KaSession.Cidade}/GO");
    struct Case {
        std::string in;
        std::string out;
    };
    // Tokens match without regard to case, and an unknown name becomes an empty text. A token
    // without its closing brace stays as it is, even after an earlier token in the same text was
    // replaced.
    const Case cases[] = {
        {"Olá {KaSession.Nome}!", "Olá Ana!"},
        {"{kasession.NOME} em {KASESSION.Cidade}", "Ana em Goiânia"},
        {"Mora em {KaSession.Endereco}", "Mora em Goiânia/GO"},  // token inside a value
        {"[{KaSession.Ausente}]", "[]"},
        {"sem chave {KaSession.Nome", "sem chave {KaSession.Nome"},
        {"{KaSession.Nome} e {KaSession.Nome", "Ana e {KaSession.Nome"},
        {"nenhum token", "nenhum token"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(s.ReplaceValues(c.in), c.out) << c.in;
}

TEST_F(SessionTest, ValueHoldingItsOwnTokenStops) {
    // Each replacement leaves one more x in front of the same token, so the text would grow
    // without end. The limit stops it with MaxReplacements x's and the last token still in place.
    s.SetAsString("Eco", "x{KaSession.Eco}");
    s.SetAsString("Pinga", "{KaSession.Pong}");
    s.SetAsString("Pong", "{KaSession.Pinga}");
    std::string out = s.ReplaceValues("<{KaSession.Eco}>");
    EXPECT_EQ(out, "<" + std::string(TKaSession::MaxReplacements, 'x') + "{KaSession.Eco}>");
    // The two names take turns at each replacement, so ending on the one it began with depends on
    // an even MaxReplacements. An odd limit would leave the Pong token here.
    EXPECT_EQ(s.ReplaceValues("{KaSession.Pinga}"), "{KaSession.Pinga}");
}

TEST_F(SessionTest, OnlyOneInstancePerProcess) {
    try {
        // The fixture has already reached the store through KaSession(), so this is a second
        // construction and the constructor must raise.
        TKaSession second;
        FAIL() << "a second instance was made";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Não é permitido mais que um TKaSession por aplicação.");
    }
    // The failed attempt must leave the existing store in place as the one KaSession() returns.
    EXPECT_EQ(&KaSession(), &s);
}
