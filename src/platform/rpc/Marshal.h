// Marshal: how each parameter and result type of a published method travels as JSON in
// both transports. Marshal<T>::To writes a value, Marshal<T>::From reads one and raises
// MarshalError with a Portuguese text when the JSON does not fit the type. Scalars take
// their JSON form (Currency and TDateTime as numbers: units and days since 1899-12-30);
// text arguments of a REST URL convert to numbers, dates and flags as well. A Variant
// keeps its kind through tagged objects ({"packet": "<xml>"}, {"currency": "1.5"}, ...;
// docs/protocol.md lists them). Transfer objects and enumerations are in Transfer.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/json.hpp>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Variant.h"

namespace platform {
class DataPacket;
}

namespace platform::rpc {

namespace json = boost::json;

// A value that does not fit the declared type of a parameter, result or field.
class MarshalError : public Exception {
public:
    explicit MarshalError(const std::string& message) : Exception(message, "EMarshalError") {}
};

// Text of a JSON value for error messages, cut to a readable length.
std::string JsonPreview(const json::value& v);

// Variant <-> JSON (see the header comment and docs/protocol.md).
json::value VariantToJson(const Variant& v);
Variant VariantFromJson(const json::value& v);

// A data packet inside JSON: {"packet": "<DATAPACKET ...>"}; null for an absent packet.
json::value PacketToJson(const std::shared_ptr<const DataPacket>& p);
std::shared_ptr<const DataPacket> PacketFromJson(const json::value& v);

// TDateTime from a JSON number (days) or text ("2026-12-13T10:30:00.000", "2026-12-13",
// "13/12/2026 10:30:00"); to JSON as a number.
TDateTime DateTimeFromJson(const json::value& v);
// "2026-12-13T10:30:00.000": the text form of a date inside a Variant.
std::string DateTimeToIso(TDateTime dt);

int64_t IntegerFromJson(const json::value& v, int64_t min, int64_t max, const char* what);
double DoubleFromJson(const json::value& v);
bool BoolFromJson(const json::value& v);
Currency CurrencyFromJson(const json::value& v);
json::value CurrencyToJson(Currency c);

template <class T>
struct Marshal;  // specialised per supported type; a missing one is a compile error

// Structured types (objects, JSON values) read a REST URL argument as JSON text.
template <class T>
concept StructuredMarshal = requires { requires Marshal<T>::Structured; };

template <class T>
concept Marshallable = requires(const T& c, T& m, const json::value& j) {
    { Marshal<T>::To(c) } -> std::convertible_to<json::value>;
    Marshal<T>::From(j, m);
};

template <>
struct Marshal<int32_t> {
    static constexpr std::string_view TypeName = "Integer";
    static json::value To(int32_t v) { return json::value(int64_t(v)); }
    static void From(const json::value& j, int32_t& v) {
        v = int32_t(IntegerFromJson(j, INT32_MIN, INT32_MAX, "inteiro"));
    }
};

template <>
struct Marshal<int64_t> {
    static constexpr std::string_view TypeName = "Int64";
    static json::value To(int64_t v) { return json::value(v); }
    static void From(const json::value& j, int64_t& v) {
        v = IntegerFromJson(j, INT64_MIN, INT64_MAX, "inteiro de 64 bits");
    }
};

template <>
struct Marshal<double> {
    static constexpr std::string_view TypeName = "Double";
    static json::value To(double v) { return json::value(v); }
    static void From(const json::value& j, double& v) { v = DoubleFromJson(j); }
};

template <>
struct Marshal<bool> {
    static constexpr std::string_view TypeName = "Boolean";
    static json::value To(bool v) { return json::value(v); }
    static void From(const json::value& j, bool& v) { v = BoolFromJson(j); }
};

template <>
struct Marshal<Currency> {
    static constexpr std::string_view TypeName = "Currency";
    static json::value To(Currency v) { return CurrencyToJson(v); }
    static void From(const json::value& j, Currency& v) { v = CurrencyFromJson(j); }
};

template <>
struct Marshal<TDateTime> {
    static constexpr std::string_view TypeName = "TDateTime";
    static json::value To(TDateTime v) { return json::value(v.Value); }
    static void From(const json::value& j, TDateTime& v) { v = DateTimeFromJson(j); }
};

template <>
struct Marshal<std::string> {
    static constexpr std::string_view TypeName = "string";
    static json::value To(const std::string& v) { return json::value(json::string_view(v)); }
    static void From(const json::value& j, std::string& v);
};

template <>
struct Marshal<Variant> {
    static constexpr std::string_view TypeName = "Variant";
    static json::value To(const Variant& v) { return VariantToJson(v); }
    static void From(const json::value& j, Variant& v) { v = VariantFromJson(j); }
};

template <>
struct Marshal<std::shared_ptr<const DataPacket>> {
    static constexpr std::string_view TypeName = "DataPacket";
    static constexpr bool Structured = true;
    static json::value To(const std::shared_ptr<const DataPacket>& p) { return PacketToJson(p); }
    static void From(const json::value& j, std::shared_ptr<const DataPacket>& p) {
        p = PacketFromJson(j);
    }
};

template <>
struct Marshal<json::value> {
    static constexpr std::string_view TypeName = "JSON";
    static constexpr bool Structured = true;
    static json::value To(const json::value& v) { return v; }
    static void From(const json::value& j, json::value& v) { v = j; }
};

template <>
struct Marshal<json::object> {
    static constexpr std::string_view TypeName = "JSONObject";
    static constexpr bool Structured = true;
    static json::value To(const json::object& v) { return v; }
    static void From(const json::value& j, json::object& v) {
        if (!j.is_object()) throw MarshalError("esperado um objeto JSON, recebido " + JsonPreview(j));
        v = j.get_object();
    }
};

template <>
struct Marshal<json::array> {
    static constexpr std::string_view TypeName = "JSONArray";
    static constexpr bool Structured = true;
    static json::value To(const json::array& v) { return v; }
    static void From(const json::value& j, json::array& v) {
        if (!j.is_array()) throw MarshalError("esperada uma lista JSON, recebido " + JsonPreview(j));
        v = j.get_array();
    }
};

// A plain list travels as a JSON array of its items.
template <Marshallable T>
struct Marshal<std::vector<T>> {
    static constexpr std::string_view TypeName = "array";
    static constexpr bool Structured = true;
    static json::value To(const std::vector<T>& v) {
        json::array a;
        a.reserve(v.size());
        for (const auto& item : v) a.push_back(Marshal<T>::To(item));
        return a;
    }
    static void From(const json::value& j, std::vector<T>& v) {
        if (!j.is_array()) throw MarshalError("esperada uma lista JSON, recebido " + JsonPreview(j));
        std::vector<T> out;
        out.reserve(j.get_array().size());
        for (const auto& item : j.get_array()) {
            T t{};
            Marshal<T>::From(item, t);
            out.push_back(std::move(t));
        }
        v = std::move(out);
    }
};

// The JSON text the transports send: as json::serialize, but numbers in their plain form
// (12.34, 1.5, 5.0 for a whole double) rather than the library's exponent form (1.234E1).
std::string ToJsonText(const json::value& v);

// Reads a JSON text given as a REST URL argument for a structured parameter; any other
// value is returned unchanged.
json::value ParseTextArgument(const json::value& v);

}  // namespace platform::rpc
