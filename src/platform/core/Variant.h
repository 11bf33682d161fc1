// Variant: the platform's dynamically typed value, carried by dataset fields, published
// method parameters and packed parameter lists. It holds unassigned, null, a boolean, a
// 64-bit integer, a double, a Currency, a TDateTime, UTF-8 text, a byte blob, a variant
// array, a data packet or a JSON value. The As... conversions follow the platform's
// variant rules with the system's formats (text "12,5" reads as 12.5; null reads as 0,
// "" or false; unassigned too, except where a conversion of it is an error).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace boost::json { class value; }

namespace platform {

class DataPacket;  // platform/packet
class Variant;

using VariantArray = std::vector<Variant>;

enum class VarType { Unassigned, Null, Boolean, Integer, Double, Currency, Date, String, Bytes,
                     Array, Packet, Json };

struct Bytes {
    std::string data;  // raw bytes
    bool operator==(const Bytes&) const = default;
};

class Variant {
public:
    Variant() = default;  // unassigned
    // Copies are independent: an array is copied element by element, never shared.
    Variant(const Variant& o);
    Variant& operator=(const Variant& o);
    Variant(Variant&&) noexcept = default;
    Variant& operator=(Variant&&) noexcept = default;
    static Variant Null();
    Variant(bool v) : v_(v) {}
    Variant(int v) : v_(int64_t(v)) {}
    Variant(unsigned v) : v_(int64_t(v)) {}
    Variant(long v) : v_(int64_t(v)) {}
    Variant(long long v) : v_(int64_t(v)) {}
    Variant(unsigned long v) : v_(int64_t(v)) {}
    Variant(double v) : v_(v) {}
    Variant(Currency v) : v_(v) {}
    Variant(TDateTime v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(std::string_view v) : v_(std::string(v)) {}
    Variant(Bytes v) : v_(std::move(v)) {}
    Variant(VariantArray v) : v_(std::make_shared<VariantArray>(std::move(v))) {}
    Variant(std::shared_ptr<const DataPacket> p) : v_(std::move(p)) {}
    Variant(std::shared_ptr<const boost::json::value> j) : v_(std::move(j)) {}

    VarType Type() const;
    bool IsUnassigned() const { return Type() == VarType::Unassigned; }
    bool IsNull() const { return Type() == VarType::Null; }
    // Null or unassigned: what the platform's VarIsNull/VarIsEmpty pair guards against.
    bool IsEmpty() const { return IsUnassigned() || IsNull(); }
    bool IsArray() const { return Type() == VarType::Array; }

    // Conversions. A text that does not convert raises EConvertError; a packet, array or
    // JSON value converts to nothing but itself ("Conversão de tipo de variante inválida").
    std::string AsString() const;    // null and unassigned give ""; dates as DateTimeToStr
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;          // text "True"/"False"/"S"/"N" and numbers
    // A Bytes value, or the bytes of a text (that reference lasts until the thread's next
    // AsBytes of a text; ToBytes returns a copy instead). Null and unassigned give no bytes.
    const Bytes& AsBytes() const;
    Bytes ToBytes() const;
    const VariantArray& AsArray() const;
    VariantArray& AsArray();
    std::shared_ptr<const DataPacket> AsPacket() const;
    std::shared_ptr<const boost::json::value> AsJson() const;

    // Direct access when the type is known.
    template <typename T> const T* Get() const { return std::get_if<T>(&v_); }

    // Equality of type and value (Integer 1 equals Double 1.0 and Currency 1 too; two dates
    // are equal when they name the same millisecond).
    bool operator==(const Variant& o) const;

private:
    struct NullTag { bool operator==(const NullTag&) const = default; };
    explicit Variant(NullTag t) : v_(t) {}
    std::variant<std::monostate, NullTag, bool, int64_t, double, Currency, TDateTime, std::string,
                 Bytes, std::shared_ptr<VariantArray>, std::shared_ptr<const DataPacket>,
                 std::shared_ptr<const boost::json::value>>
        v_;
};

// Builders of packed parameter lists (VarArrayOf).
Variant VarArrayOf(VariantArray items);

}  // namespace platform
