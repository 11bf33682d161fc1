// uTipo_Email: the wire form of the text builder of TEnviarEmail (see uTipo_Email.h).
// FLength counts UTF-16 code units, as the platform's text builder counts its length;
// the text itself stays UTF-8 here.
#include "base/uTipo_Email.h"

#include <algorithm>
#include <climits>

namespace {

// Number of UTF-16 code units of a UTF-8 text: one per code point, two above U+FFFF.
int64_t Utf16Length(std::string_view s) {
    int64_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The first `units` UTF-16 code units of a UTF-8 text, never splitting a character.
std::string_view Utf16Prefix(std::string_view s, int64_t units) {
    size_t i = 0;
    while (i < s.size() && units > 0) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int64_t need = c >= 0xF0 ? 2 : 1;
        if (need > units) break;
        units -= need;
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        i = std::min(s.size(), i + len);
    }
    return s.substr(0, i);
}

}  // namespace

namespace platform::rpc {

json::value Marshal<TStringBuilder>::To(const TStringBuilder& sb) {
    detail::IdScope scope;
    json::object out;
    out["type"] = "System.SysUtils.TStringBuilder";
    out["id"] = scope.Next();
    json::object fields;
    fields["FData"] = json::string_view(sb.ToString());
    fields["FLength"] = Utf16Length(sb.ToString());
    fields["FMaxCapacity"] = int64_t(INT_MAX);
    out["fields"] = std::move(fields);
    return out;
}

void Marshal<TStringBuilder>::From(const json::value& j, TStringBuilder& sb) {
    if (j.is_null()) {
        sb.Clear();
        return;
    }
    if (j.is_string()) {
        sb = TStringBuilder(std::string(j.get_string()));
        return;
    }
    const json::object& fields = detail::FieldsOf("System.SysUtils.TStringBuilder", j);
    std::string data;
    if (auto it = fields.find("FData"); it != fields.end() && !it->value().is_null())
        Marshal<std::string>::From(it->value(), data);
    // The platform's buffer may be longer than the text: FLength says where the text ends.
    if (auto it = fields.find("FLength"); it != fields.end() && !it->value().is_null()) {
        int64_t length = IntegerFromJson(it->value(), 0, INT32_MAX, "comprimento do texto");
        data = std::string(Utf16Prefix(data, length));
    }
    sb = TStringBuilder(std::move(data));
}

}  // namespace platform::rpc
