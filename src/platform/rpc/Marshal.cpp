// Marshal: the JSON forms of scalars, Variants and packets (see Marshal.h).
#include "platform/rpc/Marshal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>


#include "platform/core/Base64.h"
#include "platform/core/Convert.h"
#include "platform/db/ColunasLidas.h"
#include "platform/packet/DataPacket.h"

namespace platform::rpc {

namespace {

std::string Sv(json::string_view s) { return std::string(s.data(), s.size()); }

// Refuses bad base64 with MarshalError instead of passing on whatever was decoded before the
// fault.
std::string DecodeBytes(const std::string& text) {
    std::string out;
    if (!platform::Base64Decode(text, out)) throw MarshalError("texto base64 inválido");
    return out;
}

// "2026-12-13", "2026-12-13T10:30", "2026-12-13 10:30:00.250"; false when not that form.
bool ParseIsoDateTime(const std::string& s, TDateTime& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    char sep = 0;
    int n = 0;
    // The count from %n must be 10, so each part needs its full width: "2026-1-5" yields three
    // numbers but stops at 8 and is refused. A text of exactly ten characters is a date alone and
    // keeps the zeroed time, midnight.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) return false;
    if (s.size() > 10) {
        sep = s[10];
        if (sep != 'T' && sep != ' ') return false;
        int m = 0;
        std::string rest = s.substr(11);
        // A closing Z is dropped without any shift of zone: "2026-12-13T10:30Z" gives 10:30 as
        // written.
        if (!rest.empty() && rest.back() == 'Z') rest.pop_back();
        if (std::sscanf(rest.c_str(), "%2d:%2d%n", &h, &mi, &m) != 2) return false;
        size_t pos = size_t(m);
        // Seconds are optional, and a fraction is read only after them. Here pos stands just past
        // the minutes, where %n left it.
        if (pos < rest.size() && rest[pos] == ':') {
            int k = 0;
            if (std::sscanf(rest.c_str() + pos, ":%2d%n", &sec, &k) != 1) return false;
            pos += size_t(k);
            if (pos < rest.size() && rest[pos] == '.') {
                int digits = 0, frac = 0;
                ++pos;
                while (pos < rest.size() && std::isdigit(static_cast<unsigned char>(rest[pos]))) {
                    // Only the first three digits count, later ones are stepped over: ".2509"
                    // gives 250. Shorter fractions are padded with zeros below, so ".5" becomes
                    // 500 ms and not 5.
                    if (digits < 3) frac = frac * 10 + (rest[pos] - '0'), ++digits;
                    ++pos;
                }
                if (digits == 0) return false;
                while (digits < 3) frac *= 10, ++digits;
                ms = frac;
            }
        }
        // Whatever is left unread refuses the text: in "10:30+02:00" the scan stops at the plus
        // sign, so an offset is never silently ignored.
        if (pos != rest.size()) return false;
    }
    TDateTime date, time;
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, sec, ms, time)) return false;
    // In a TDateTime the fraction counts away from zero even for negative days: day -1 at 06:00 is
    // -1.25. Adding the time there would give -0.75, which is another day.
    out = TDateTime(date.Value < 0 ? date.Value - time.Value : date.Value + time.Value);
    return true;
}

}  // namespace

// Writes the form ParseIsoDateTime reads, with all three millisecond digits, so a date sent by
// VariantToJson comes back through DateTimeFromJson to the same millisecond.
std::string DateTimeToIso(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second, p.Millisecond);
    return buf;
}

// For error messages: up to 60 bytes go whole, longer texts are cut to 57 plus three dots, so a
// refused packet does not put its entire XML in the message.
std::string JsonPreview(const json::value& v) {
    std::string s = ToJsonText(v);
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

// Takes integers, doubles without a fraction and numeric texts, and refuses booleans, null, arrays
// and objects. The branches only convert or refuse early; the comparison at the end holds the
// result to min..max, both included, and `what` names the expected type in the message.
int64_t IntegerFromJson(const json::value& j, int64_t min, int64_t max, const char* what) {
    int64_t v = 0;
    if (j.is_int64()) {
        v = j.get_int64();
    } else if (j.is_uint64()) {
        // Compared while still unsigned: cast first, 18446744073709551615 would become -1 and
        // could pass the range check at the end.
        if (j.get_uint64() > uint64_t(max)) throw MarshalError(std::string("valor fora do intervalo de ") + what + ": " + JsonPreview(j));
        v = int64_t(j.get_uint64());
    } else if (j.is_double()) {
        double d = j.get_double();
        // 5.0 passes and 5.5 does not. NaN is refused by the first comparison, being unequal to
        // itself, and infinities by the range.
        if (std::trunc(d) != d || d < double(min) || d > double(max))
            throw MarshalError(std::string("esperado um número ") + what + ", recebido " + JsonPreview(j));
        v = int64_t(d);
    } else if (j.is_string()) {
        if (!TryStrToInt64(Sv(j.get_string()), v))
            throw MarshalError(std::string("esperado um número ") + what + ", recebido " + JsonPreview(j));
    } else {
        throw MarshalError(std::string("esperado um número ") + what + ", recebido " + JsonPreview(j));
    }
    if (v < min || v > max)
        throw MarshalError(std::string("valor fora do intervalo de ") + what + ": " + JsonPreview(j));
    return v;
}

double DoubleFromJson(const json::value& j) {
    if (j.is_double()) return j.get_double();
    if (j.is_int64()) return double(j.get_int64());
    if (j.is_uint64()) return double(j.get_uint64());
    if (j.is_string()) {
        // Text arguments may use either the point or the system's comma.
        std::string s = Sv(j.get_string());
        // A text without a comma is tried with the point first, and must be consumed to its end
        // and be finite. All others, such as "1,5", are left to TryStrToFloat and its own rules.
        if (!s.empty() && s.find(',') == std::string::npos) {
            char* end = nullptr;
            double d = std::strtod(s.c_str(), &end);
            if (end == s.c_str() + s.size() && std::isfinite(d)) return d;
        }
        double d = 0;
        if (TryStrToFloat(s, d)) return d;
        throw MarshalError("esperado um número, recebido " + JsonPreview(j));
    }
    throw MarshalError("esperado um número, recebido " + JsonPreview(j));
}

// Any nonzero integer is true, while texts are limited to true, false, 1 and 0 in any letter case.
// Doubles and null are refused, even 1.0.
bool BoolFromJson(const json::value& j) {
    if (j.is_bool()) return j.get_bool();
    if (j.is_int64()) return j.get_int64() != 0;
    if (j.is_uint64()) return j.get_uint64() != 0;
    if (j.is_string()) {
        std::string s = Sv(j.get_string());
        for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (s == "true" || s == "1") return true;
        if (s == "false" || s == "0") return false;
    }
    throw MarshalError("esperado um valor lógico (true ou false), recebido " + JsonPreview(j));
}

// An amount of 12 has raw value 120000, divides evenly and goes out as the integer 12; 12.50 has
// 125000, leaves 5000 and goes out as 12.5.
json::value CurrencyToJson(Currency c) {
    // Whole amounts as integers; otherwise the double nearest the exact decimal.
    if (c.Raw() % Currency::Scale == 0) return json::value(c.Raw() / Currency::Scale);
    return json::value(c.ToDouble());
}

Currency CurrencyFromJson(const json::value& j) {
    // Currency holds units times 10 000 in 64 bits: a larger amount would wrap around
    // (a huge credit read as a debit), so it is refused here, before any arithmetic.
    if (j.is_int64()) {
        const int64_t units = j.get_int64();
        // The limit is divided rather than the amount multiplied, so the check itself cannot
        // overflow: with a scale of 10000, 922337203685477 is the last whole amount accepted.
        if (units > INT64_MAX / Currency::Scale || units < INT64_MIN / Currency::Scale)
            throw MarshalError("valor monetário fora do intervalo: " + JsonPreview(j));
        return Currency(units);
    }
    if (j.is_uint64()) {
        if (j.get_uint64() > uint64_t(INT64_MAX / Currency::Scale))
            throw MarshalError("valor monetário fora do intervalo: " + JsonPreview(j));
        return Currency(int64_t(j.get_uint64()));
    }
    if (j.is_double()) {
        double d = j.get_double();
        // The finite test has to come along with the range test, since a NaN compares false with
        // any limit and would get through.
        if (!std::isfinite(d) || std::fabs(d) > double(INT64_MAX / Currency::Scale))
            throw MarshalError("valor monetário fora do intervalo: " + JsonPreview(j));
        return Currency::FromDouble(d);
    }
    if (j.is_string()) {
        try {
            // The text form never passes through a double, which is why VariantToJson sends
            // amounts as text: they return with every decimal intact.
            return Currency::FromPlainString(Sv(j.get_string()));
        } catch (const Exception&) {
            // Out of range and malformed texts alike are refused below.
        }
    }
    throw MarshalError("esperado um valor monetário, recebido " + JsonPreview(j));
}

// A number is taken as a TDateTime value, days with the time as the fraction. A text is tried as
// ISO first and only then by StrToDateTime; if both refuse it, the caller gets one MarshalError
// naming the accepted forms.
TDateTime DateTimeFromJson(const json::value& j) {
    if (j.is_number()) {
        double d = j.to_number<double>();
        if (!std::isfinite(d)) throw MarshalError("data inválida: " + JsonPreview(j));
        return TDateTime(d);
    }
    if (j.is_string()) {
        std::string s = Sv(j.get_string());
        TDateTime out;
        if (ParseIsoDateTime(s, out)) return out;
        try {
            return StrToDateTime(s);
        } catch (const Exception&) {
        }
    }
    throw MarshalError("esperada uma data (número de dias ou texto aaaa-mm-ddThh:nn:ss), recebido " +
                       JsonPreview(j));
}

void Marshal<std::string>::From(const json::value& j, std::string& v) {
    if (j.is_string()) {
        v = Sv(j.get_string());
    } else if (j.is_null()) {
        // A null argument arrives as an empty text, so the called method cannot tell the two
        // apart.
        v.clear();
    } else if (j.is_int64() || j.is_uint64() || j.is_bool()) {
        // A caller that sends 12 for a text parameter means "12".
        v = ToJsonText(j);
    } else {
        // Doubles end here too, along with arrays and objects: 12 is accepted for a text, 12.5 is
        // not.
        throw MarshalError("esperado um texto, recebido " + JsonPreview(j));
    }
}

// A null pointer becomes JSON null. Otherwise "packet" must stay the only member, as
// PacketFromJson and VariantFromJson recognize the form by that.
json::value PacketToJson(const std::shared_ptr<const DataPacket>& p) {
    if (!p) return nullptr;
    json::object o;
    o["packet"] = p->ToXml();
    return o;
}

namespace {

// A packet a caller sent: its columns, and those of the packets nested in it, are the
// call's to record (platform/db/ColunasLidas.h).
std::shared_ptr<const DataPacket> Recebido(std::shared_ptr<const DataPacket> p) {
    // With recording off the packet goes straight through, and the walk over its rows is not paid
    // for.
    if (!colunas::Ativo() || !p) return p;
    colunas::PacoteRecebido(p.get());
    // The lambda receives itself as an argument, because it has no name to call itself by. Packets
    // nested at any depth are reached this way.
    auto aninhados = [](auto& self, const DataPacket& pai) -> void {
        for (size_t f = 0; f < pai.FieldCount(); ++f) {
            if (pai.Fields()[f].Type != FieldType::DataSet) continue;
            // Each row may hold its own nested packet in the same field, so all rows are visited,
            // not just the first.
            for (size_t r = 0; r < pai.RowCount(); ++r)
                if (auto filho = pai.Nested(r, f)) {
                    // Called before going down into the child, so a packet has its origin recorded
                    // by the time its own nested packets refer to it as their parent.
                    colunas::HerdarOrigem(&pai, filho.get(), pai.Fields()[f].Name);
                    self(self, *filho);
                }
        }
    };
    aninhados(aninhados, *p);
    return p;
}

}  // namespace

// Three forms are accepted: null, the XML as a bare text, and the object PacketToJson writes. An
// object with a second member beside "packet" is refused.
std::shared_ptr<const DataPacket> PacketFromJson(const json::value& j) {
    if (j.is_null()) return nullptr;
    if (j.is_string())
        return Recebido(DataPacket::FromXml(std::string_view(j.get_string().data(), j.get_string().size())));
    if (j.is_object()) {
        const auto& o = j.get_object();
        auto it = o.find("packet");
        if (it != o.end() && o.size() == 1 && it->value().is_string()) {
            const auto& s = it->value().get_string();
            return Recebido(DataPacket::FromXml(std::string_view(s.data(), s.size())));
        }
    }
    throw MarshalError("esperado um pacote de dados {\"packet\": \"<xml>\"}, recebido " + JsonPreview(j));
}

// Types JSON has no form for travel as an object with a single member whose key names the type;
// VariantFromJson undoes this by the same keys. A new type needs its case in both.
json::value VariantToJson(const Variant& v) {
    switch (v.Type()) {
    // Kept apart from Null, which takes plain JSON null, so that the two remain distinct after a
    // round trip.
    case VarType::Unassigned: {
        json::object o;
        o["unassigned"] = true;
        return o;
    }
    case VarType::Null: return nullptr;
    case VarType::Boolean: return *v.Get<bool>();
    case VarType::Integer: return *v.Get<int64_t>();
    case VarType::Double: return *v.Get<double>();
    case VarType::Currency: {
        json::object o;
        o["currency"] = v.Get<Currency>()->ToPlainString();
        return o;
    }
    case VarType::Date: {
        // As text, exact to the millisecond (a double's last digit does not survive every
        // JSON reader).
        json::object o;
        o["date"] = DateTimeToIso(*v.Get<TDateTime>());
        return o;
    }
    case VarType::String: return json::value(json::string_view(*v.GetText()));
    case VarType::Bytes: {
        json::object o;
        o["bytes"] = platform::Base64Encode(v.Get<Bytes>()->data);
        return o;
    }
    case VarType::Array: {
        json::array a;
        for (const auto& item : v.AsArray()) a.push_back(VariantToJson(item));
        return a;
    }
    case VarType::Packet: return PacketToJson(v.AsPacket());
    case VarType::Json: {
        // The wrapper protects the content: a held value {"date": "x"} sent bare would be read
        // back as a date, and a held number as a plain number.
        json::object o;
        auto p = v.AsJson();
        o["json"] = p ? *p : json::value(nullptr);
        return o;
    }
    }
    return nullptr;
}

Variant VariantFromJson(const json::value& j) {
    switch (j.kind()) {
    case json::kind::null: return Variant::Null();
    case json::kind::bool_: return Variant(j.get_bool());
    case json::kind::int64: return Variant(int64_t(j.get_int64()));
    case json::kind::uint64:
        // Beyond int64 the value becomes a double, losing its last digits but not its sign or
        // magnitude.
        if (j.get_uint64() > uint64_t(INT64_MAX)) return Variant(double(j.get_uint64()));
        return Variant(int64_t(j.get_uint64()));
    case json::kind::double_: return Variant(j.get_double());
    case json::kind::string: return Variant(Sv(j.get_string()));
    case json::kind::array: {
        VariantArray items;
        items.reserve(j.get_array().size());
        for (const auto& item : j.get_array()) items.push_back(VariantFromJson(item));
        return Variant(std::move(items));
    }
    case json::kind::object: {
        const auto& o = j.get_object();
        // Only an object with exactly one member can be a tagged value; {"date": 1, "x": 2} stays
        // plain JSON.
        if (o.size() == 1) {
            const auto& [key, value] = *o.begin();
            std::string_view k(key.data(), key.size());
            if (k == "packet") {
                // Gets the whole object, not its value, as PacketFromJson checks the form itself.
                // So {"packet": 5} throws rather than being kept as JSON.
                auto p = PacketFromJson(j);
                return p ? Variant(p) : Variant::Null();
            }
            if (k == "currency") return Variant(CurrencyFromJson(value));
            if (k == "date") return Variant(DateTimeFromJson(value));
            // The value's type is part of the match here and for "unassigned": {"bytes": 5} falls
            // through and is kept as JSON, whereas text that is not base64 throws.
            if (k == "bytes" && value.is_string()) return Variant(Bytes{DecodeBytes(Sv(value.get_string()))});
            if (k == "unassigned" && value.is_bool() && value.get_bool()) return Variant();
            if (k == "json") return Variant(std::make_shared<const json::value>(value));
        }
        // Any other object is a JSON value held by the Variant.
        return Variant(std::make_shared<const json::value>(j));
    }
    }
    return Variant();
}

namespace {

void WriteJsonString(std::string& out, json::string_view s) {
    out += '"';
    // Characters that need no escape go in by runs: a packet travels as one long text.
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, because where char is signed the bytes of accented letters would be negative,
        // count as below 0x20 and be escaped. As it is, UTF-8 goes through unchanged.
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the run before the special character and starts the next one after it: for a"b
        // it appends a, then the escaped quote, and b follows with the last append after the loop.
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void WriteJson(std::string& out, const json::value& v) {
    char buf[64];
    switch (v.kind()) {
    case json::kind::null: out += "null"; return;
    case json::kind::bool_: out += v.get_bool() ? "true" : "false"; return;
    case json::kind::int64: out.append(buf, std::to_chars(buf, buf + sizeof buf, v.get_int64()).ptr); return;
    case json::kind::uint64: out.append(buf, std::to_chars(buf, buf + sizeof buf, v.get_uint64()).ptr); return;
    case json::kind::double_: {
        double d = v.get_double();
        if (!std::isfinite(d)) {
            out += "null";  // JSON has no infinities
            return;
        }
        // Shortest text that reads back exactly; plain decimals across the ordinary range.
        double a = std::fabs(d);
        // So 0.1 is written as 0.1 and 1e15 with all its digits, while 1e20 goes in the shortest
        // form, 1e+20. Within these bounds the fixed form stays short enough for buf.
        char* end = (a == 0 || (a >= 1e-7 && a < 1e16))
                        ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed).ptr
                        : std::to_chars(buf, buf + sizeof buf, d).ptr;
        std::string_view text(buf, size_t(end - buf));
        out += text;
        // A whole double stays a double for the reader ("5.0", not "5").
        if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
        return;
    }
    case json::kind::string: WriteJsonString(out, v.get_string()); return;
    case json::kind::array: {
        out += '[';
        bool first = true;
        for (const auto& item : v.get_array()) {
            if (!first) out += ',';
            first = false;
            WriteJson(out, item);
        }
        out += ']';
        return;
    }
    case json::kind::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.get_object()) {
            if (!first) out += ',';
            first = false;
            WriteJsonString(out, key);
            out += ':';
            WriteJson(out, item);
        }
        out += '}';
        return;
    }
    }
}

}  // namespace

std::string ToJsonText(const json::value& v) {
    std::string out;
    WriteJson(out, v);
    return out;
}

// Turns a text holding a JSON object or array into that value. Only the very first character is
// looked at, so "12", "true" and a text starting with a space stay texts.
json::value ParseTextArgument(const json::value& v) {
    if (!v.is_string()) return v;
    const auto& s = v.get_string();
    if (s.empty() || (s[0] != '{' && s[0] != '[')) return v;
    boost::system::error_code ec;
    json::value parsed = json::parse(std::string_view(s.data(), s.size()), ec);
    // A text that merely begins with a bracket, such as "[draft] note", is an ordinary argument
    // and is returned as it came, not reported as an error.
    if (ec) return v;
    return parsed;
}

}  // namespace platform::rpc
