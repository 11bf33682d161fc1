// uCLPassanger: the insurer body written and read with Boost.JSON. Objects keep the
// order members are inserted in, so the text comes out in the insurer's member order
// on every run. Reading is strict about presence (the platform's "Value '%s' not found")
// and about the kind of each value.
#include "base/uCLPassanger.h"

#include <cmath>
#include <limits>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "platform/core/Exception.h"

namespace json = boost::json;

namespace {

// Converts the insurer request between the C++ objects and JSON, each object handling its own
// members and TMainData joining them. Writing builds nested objects and serializes them once at
// the end. Reading parses the whole text, then pulls each member through Text, Int32 or Bool,
// whose errors all leave through JsonError, so the first bad member abandons the load.
[[noreturn]] void JsonError(const std::string& message) {
    throw platform::Exception(message, "EJSONException");
}

// A member holding null counts as present; its kind is left to the caller. The reference points
// into obj and lasts only as long as that object is unchanged.
const json::value& Required(const json::object& obj, std::string_view key) {
    const json::value* v = obj.if_contains(key);
    if (!v) JsonError("Value '" + std::string(key) + "' not found");
    return *v;
}

// Being noreturn, it lets Text and Int32 call it in a branch without returning a value afterwards.
[[noreturn]] void WrongKind(std::string_view key, const char* expected) {
    JsonError("O valor '" + std::string(key) + "' do JSON não é " + expected + ".");
}

// Texts accept a JSON string, null (read as empty: the body writes an empty
// responsible's name as null) and numbers or booleans (their JSON text).
std::string Text(const json::object& obj, std::string_view key) {
    const json::value& v = Required(obj, key);
    switch (v.kind()) {
        case json::kind::string: return std::string(v.get_string());
        case json::kind::null: return {};
        case json::kind::int64:
        case json::kind::uint64:
        case json::kind::double_:
        case json::kind::bool_: return json::serialize(v);
        default: WrongKind(key, "um texto");
    }
}

// Accepts any JSON number with a whole value in range: 3 and 3.0 both give 3, while 3.5 and
// 2147483648 are refused. Every int32_t fits a double exactly, so going through double loses
// nothing in range.
int32_t Int32(const json::object& obj, std::string_view key) {
    const json::value& v = Required(obj, key);
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    double d = 0;
    if (v.is_int64()) d = static_cast<double>(v.get_int64());
    else if (v.is_uint64()) d = static_cast<double>(v.get_uint64());
    else if (v.is_double()) d = v.get_double();
    else WrongKind(key, "um número inteiro");
    // Must come before the cast, since converting an out-of-range double to int32_t is undefined.
    if (d != std::floor(d) || d < lo || d > hi) WrongKind(key, "um número inteiro");
    return static_cast<int32_t>(d);
}

// The default covers only an absent key; a null or a number under it raises.
bool Bool(const json::object& obj, std::string_view key, bool def) {
    const json::value* v = obj.if_contains(key);
    if (!v) return def;
    if (!v->is_bool()) WrongKind(key, "um booleano");
    return v->get_bool();
}

}  // namespace

// Fields are assigned one at a time, so an error midway leaves the earlier ones already
// overwritten.
void TAddress::PopulateFromJSONObject(const json::object& obj) {
    Cep = Text(obj, "cep");
    Address = Text(obj, "address");
    Number = Text(obj, "number");
    Complement = Text(obj, "complement");
    Neighborhood = Text(obj, "neighborhood");
    City = Text(obj, "city");
    State = Text(obj, "state");
}

// The order of these assignments is the order in the text, so rearranging them changes the output.
json::object TAddress::ToJSONObject() const {
    json::object o;
    o["cep"] = Cep;
    o["address"] = Address;
    o["number"] = Number;
    o["complement"] = Complement;
    o["neighborhood"] = Neighborhood;
    o["city"] = City;
    o["state"] = State;
    return o;
}

// Fills a fresh object, so a failure hands the caller no half-read passenger.
TPassenger TPassenger::LoadFromJSONObject(const json::object& obj) {
    TPassenger p;
    p.PopulateFromJSONObject(obj);
    return p;
}

// A null "responsible_name" comes back as an empty string, matching what ToJSONObject writes, but
// the key itself must be there.
void TPassenger::PopulateFromJSONObject(const json::object& obj) {
    Name = Text(obj, "name");
    Gender = Text(obj, "gender");
    Cpf_has = Int32(obj, "cpf_has");
    Cpf = Text(obj, "cpf");
    Doc_type = Text(obj, "doc_type");
    Doc_number = Text(obj, "doc_number");
    Responsible_name = Text(obj, "responsible_name");
    Responsible_cpf = Text(obj, "responsible_cpf");
    Birthday = Text(obj, "birthday");
    Civil = Int32(obj, "civil");
    Phone = Text(obj, "phone");
    Email = Text(obj, "email");
}

json::object TPassenger::ToJSONObject() const {
    json::object o;
    o["name"] = Name;
    o["gender"] = Gender;
    o["cpf_has"] = Cpf_has;
    o["cpf"] = Cpf;
    o["doc_type"] = Doc_type;
    o["doc_number"] = Doc_number;
    // Only this member turns null; an empty "responsible_cpf" and the other texts are written as
    // "".
    if (Responsible_name.empty()) o["responsible_name"] = nullptr;
    else o["responsible_name"] = Responsible_name;
    o["responsible_cpf"] = Responsible_cpf;
    o["birthday"] = Birthday;
    o["civil"] = Civil;
    o["phone"] = Phone;
    o["email"] = Email;
    return o;
}

std::string TMainData::ToJSONString() const {
    json::object o;
    o["billed"] = Billed;
    o["dateFormat"] = DateFormat;
    o["operation"] = Operation;
    o["plan_id"] = Plan_id;
    o["additional_id"] = Additional_id;
    o["destinyGroup"] = DestinyGroup;
    o["departure"] = Departure;
    o["arrival"] = Arrival;
    // Written even when nothing was filled in, as an object of seven empty strings.
    o["address"] = Address.ToJSONObject();
    json::array passengers;
    // Keeps the vector's order; with no passengers the member is still written, as an empty array.
    for (const TPassenger& p : Passengers) passengers.push_back(p.ToJSONObject());
    o["passengers"] = std::move(passengers);
    return json::serialize(o);
}

TMainData TMainData::LoadFromJsonString(std::string_view text) {
    json::error_code ec;
    // With an error code passed in, malformed or empty text sets ec instead of throwing, so it
    // shares one message with a root that is not an object.
    json::value root = json::parse(text, ec);
    if (ec || !root.is_object()) throw platform::Exception("O JSON raiz não é um objeto válido.");
    // Refers into root, which therefore has to outlive all the reads below.
    const json::object& obj = root.get_object();

    TMainData data;
    data.Billed = Bool(obj, "billed", false);
    data.DateFormat = Text(obj, "dateFormat");
    data.Operation = Text(obj, "operation");
    data.Plan_id = Int32(obj, "plan_id");
    data.Additional_id = Int32(obj, "additional_id");
    data.DestinyGroup = Text(obj, "destinyGroup");
    data.Departure = Text(obj, "departure");
    data.Arrival = Text(obj, "arrival");
    // Absent or of another kind, the address keeps its empty fields; once it is an object, all
    // seven keys are required.
    if (const json::value* a = obj.if_contains("address"); a && a->is_object())
        data.Address.PopulateFromJSONObject(a->get_object());
    // Items that are not objects are skipped, so Passengers can be shorter than the array; an
    // object lacking a key still raises and fails the whole load.
    if (const json::value* list = obj.if_contains("passengers"); list && list->is_array())
        for (const json::value& item : list->get_array())
            if (item.is_object()) data.Passengers.push_back(TPassenger::LoadFromJSONObject(item.get_object()));
    return data;
}
