// Tests of the travel-insurer body: the exact JSON text (member order, numbers, the null
// of an empty responsible's name, no white space), reading it back, and the errors of
// a malformed text.
#include "base/uCLPassanger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Exception.h"

using ::testing::HasSubstr;

namespace {

// The body that kSampleText spells out member by member. A value changed here must change there
// too, or both the exact-text test and the read-back test stop agreeing with it.
TMainData Sample() {
    TMainData d;
    d.Billed = true;
    d.DateFormat = "Y-m-d";
    d.Operation = "01890a5d-ac96-774b-bcce-b302099a8057";
    d.Plan_id = 12;
    d.Additional_id = 0;
    d.DestinyGroup = "nacional";
    d.Departure = "2026-12-20";
    d.Arrival = "2026-12-21";
    d.Address.Cep = "01001000";
    d.Address.Address = "Praça da Sé";
    d.Address.Number = "1";
    d.Address.Complement = "";
    d.Address.Neighborhood = "Sé";
    d.Address.City = "São Paulo";
    d.Address.State = "SP";
    TPassenger adult;
    adult.Name = "Maria \"Mel\" Souza";
    adult.Gender = "F";
    adult.Cpf_has = 1;
    adult.Cpf = "52998224725";
    adult.Doc_type = "";
    adult.Doc_number = "52998224725";
    // An empty Responsible_name is written as null, while the equally empty Responsible_cpf on the
    // next line is written as "". The two are not interchangeable in the expected text.
    adult.Responsible_name = "";
    adult.Responsible_cpf = "";
    adult.Birthday = "1990-05-01";
    adult.Civil = 6;
    adult.Phone = "11999990000";
    adult.Email = "maria@exemplo.com.br";
    d.Passengers.push_back(adult);
    // The child starts as a copy, so everything not reassigned below carries over. That is why
    // Ana's part of the text still has doc_number 52998224725 although her own cpf is empty.
    TPassenger child = adult;
    child.Name = "Ana";
    child.Cpf_has = 0;
    child.Cpf = "";
    child.Responsible_name = "Maria Souza";
    child.Responsible_cpf = "52998224725";
    d.Passengers.push_back(child);
    return d;
}

const char* kSampleText =
    R"({"billed":true,"dateFormat":"Y-m-d","operation":"01890a5d-ac96-774b-bcce-b302099a8057",)"
    R"("plan_id":12,"additional_id":0,"destinyGroup":"nacional","departure":"2026-12-20",)"
    R"("arrival":"2026-12-21","address":{"cep":"01001000","address":"Praça da Sé","number":"1",)"
    R"("complement":"","neighborhood":"Sé","city":"São Paulo","state":"SP"},"passengers":[)"
    R"({"name":"Maria \"Mel\" Souza","gender":"F","cpf_has":1,"cpf":"52998224725","doc_type":"",)"
    R"("doc_number":"52998224725","responsible_name":null,"responsible_cpf":"",)"
    R"("birthday":"1990-05-01","civil":6,"phone":"11999990000","email":"maria@exemplo.com.br"},)"
    R"({"name":"Ana","gender":"F","cpf_has":0,"cpf":"","doc_type":"","doc_number":"52998224725",)"
    R"("responsible_name":"Maria Souza","responsible_cpf":"52998224725","birthday":"1990-05-01",)"
    R"("civil":6,"phone":"11999990000","email":"maria@exemplo.com.br"}]})";

// Turns a load into a text that can be matched: the exception's message, or a marker when nothing
// was thrown. The marker contains none of the expected messages, so a load that wrongly succeeds
// fails its case. Other exception types are not caught and fail the test by themselves.
std::string LoadError(const std::string& text) {
    try {
        TMainData::LoadFromJsonString(text);
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "(sem erro)";
}

}  // namespace

TEST(uCLPassanger, ToJSONStringWritesTheInsurersExactText) {
    EXPECT_EQ(Sample().ToJSONString(), kSampleText);
}

// A default body leaves no member out: the address is a whole object of empty strings, not null,
// and the list is [] rather than absent.
TEST(uCLPassanger, EmptyBodyHasEveryMemberAndAnEmptyList) {
    EXPECT_EQ(TMainData().ToJSONString(),
              R"({"billed":false,"dateFormat":"","operation":"","plan_id":0,"additional_id":0,)"
              R"("destinyGroup":"","departure":"","arrival":"","address":{"cep":"","address":"",)"
              R"("number":"","complement":"","neighborhood":"","city":"","state":""},"passengers":[]})");
}

TEST(uCLPassanger, ReadsBackWhatItWrites) {
    TMainData back = TMainData::LoadFromJsonString(kSampleText);
    // Comparing texts alone would not show what null became in memory, so the fields are read as
    // well: the first passenger's null responsible comes back as an empty string.
    EXPECT_EQ(back.ToJSONString(), kSampleText);
    // A fatal assertion, because the lines below index the list and would read past its end if it
    // were short.
    ASSERT_EQ(back.Passengers.size(), 2u);
    EXPECT_EQ(back.Passengers[0].Name, "Maria \"Mel\" Souza");
    EXPECT_EQ(back.Passengers[0].Responsible_name, "");
    EXPECT_EQ(back.Passengers[1].Responsible_name, "Maria Souza");
    EXPECT_EQ(back.Address.City, "São Paulo");
    EXPECT_TRUE(back.Billed);
    EXPECT_EQ(back.Plan_id, 12);
}

TEST(uCLPassanger, LoadRules) {
    // Members without the surrounding braces or a final comma, so that other members can be added
    // after them.
    const std::string required =
        R"("dateFormat":"Y-m-d","operation":"op","plan_id":3,"additional_id":0,)"
        R"("destinyGroup":"g","departure":"d","arrival":"a")";
    // "billed" absent reads as false; address and passengers are optional, and list
    // elements that are not objects are skipped.
    TMainData d = TMainData::LoadFromJsonString(
        "{" + required + R"(,"address":"nao e objeto","passengers":[1,null,)" +
        R"({"name":"N","gender":"M","cpf_has":1,"cpf":"c","doc_type":"","doc_number":"n",)"
        R"("responsible_name":null,"responsible_cpf":"","birthday":"b","civil":6,"phone":"p","email":"e"}]})");
    EXPECT_FALSE(d.Billed);
    EXPECT_EQ(d.Plan_id, 3);
    // The address was a string, not an object. It is passed over without an error and Cep keeps
    // its default.
    EXPECT_EQ(d.Address.Cep, "");
    // Of the three elements 1, null and the object, just the object becomes a passenger.
    ASSERT_EQ(d.Passengers.size(), 1u);
    EXPECT_EQ(d.Passengers[0].Name, "N");
}

TEST(uCLPassanger, LoadErrors) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Ends in a comma and has no brace, so each case supplies the opening brace and the members
    // that follow.
    const std::string head = R"("dateFormat":"Y-m-d","operation":"op",)";
    // An empty object complains of dateFormat, since billed may be absent. In the case with cep
    // alone, the missing 'address' is the member inside the address object, as the outer one is
    // present. An optional member is still checked once given: "sim" is refused for billed. For
    // plan_id, a string, a fraction and 9999999999, which is above the 32-bit maximum of
    // 2147483647, are all refused.
    const Case cases[] = {
        {"[]", "O JSON raiz não é um objeto válido."},
        {"42", "O JSON raiz não é um objeto válido."},
        {"{nao json", "O JSON raiz não é um objeto válido."},
        {"", "O JSON raiz não é um objeto válido."},
        {"{}", "Value 'dateFormat' not found"},
        {"{" + head + R"("plan_id":1,"destinyGroup":"g","departure":"d","arrival":"a"})",
         "Value 'additional_id' not found"},
        {"{" + head + R"("plan_id":1,"additional_id":0,"destinyGroup":"g","departure":"d",)" +
             R"("arrival":"a","address":{"cep":"1"}})",
         "Value 'address' not found"},
        {"{" + head + R"("plan_id":1,"additional_id":0,"destinyGroup":"g","departure":"d",)" +
             R"("arrival":"a","passengers":[{"name":"x"}]})",
         "Value 'gender' not found"},
        {"{" + head + R"("plan_id":"1","additional_id":0,"destinyGroup":"g","departure":"d","arrival":"a"})",
         "'plan_id'"},
        {"{" + head + R"("plan_id":1.5,"additional_id":0,"destinyGroup":"g","departure":"d","arrival":"a"})",
         "'plan_id'"},
        {"{" + head + R"("plan_id":9999999999,"additional_id":0,"destinyGroup":"g","departure":"d","arrival":"a"})",
         "'plan_id'"},
        {R"({"billed":"sim",)" + head + R"("plan_id":1,"additional_id":0,"destinyGroup":"g","departure":"d","arrival":"a"})",
         "'billed'"},
    };
    // A substring match lets the wrong-type cases require just the member's quoted name, whatever
    // the rest of the message says. The input is printed to tell which case failed.
    for (const Case& c : cases) EXPECT_THAT(LoadError(c.text), HasSubstr(c.message)) << c.text;
}
