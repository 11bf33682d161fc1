// Variant: the platform's dynamically typed value, carried by dataset fields, published
// method parameters and packed parameter lists. It holds unassigned, null, a boolean, a
// 64-bit integer, a double, a Currency, a TDateTime, UTF-8 text, a byte blob, a variant
// array, a data packet or a JSON value. The As... conversions follow the platform's
// variant rules with the system's formats (text "12,5" reads as 12.5; null reads as 0,
// "" or false; unassigned too, except where a conversion of it is an error).
//
// A text is kept either as a std::string of its own or, when a maker of many values put it
// there (TextBlockWriter: a query's text column, a block of rows at a time), in a block of
// texts that all its values share. Both are VarType::String and read, compare, copy and
// convert alike; GetText reads either (Get<std::string> is refused at compile time).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace boost::json { class value; }

namespace platform {

class DataPacket;  // platform/packet
class Variant;
class TextBlockWriter;

namespace variant_detail {

// The shared block's header; the texts' bytes follow it. Freed with its last reference.
struct TextBlock {
    std::atomic<size_t> refs;
    void Release() noexcept {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(this);
    }
    static void Free(TextBlock* b) noexcept;
    char* Data() noexcept { return reinterpret_cast<char*>(this + 1); }
};

// A text in a shared block: each holder (a value, a copy of it) counts as one reference, so
// a copy outlives the packet whose builder made it. A moved-from one reads as "".
class SharedText {
public:
    SharedText(TextBlock* block, const char* data, size_t size) noexcept
        : block_(block), data_(data), size_(size) {}
    SharedText(const SharedText& o) noexcept : block_(o.block_), data_(o.data_), size_(o.size_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedText(SharedText&& o) noexcept : block_(o.block_), data_(o.data_), size_(o.size_) {
        o.block_ = nullptr;
        o.data_ = nullptr;
        o.size_ = 0;
    }
    SharedText& operator=(const SharedText& o) noexcept {
        SharedText copy(o);
        Swap(copy);
        return *this;
    }
    SharedText& operator=(SharedText&& o) noexcept {
        SharedText taken(std::move(o));
        Swap(taken);
        return *this;
    }
    ~SharedText() {
        if (block_) block_->Release();
    }
    std::string_view View() const noexcept { return {data_, size_}; }

private:
    void Swap(SharedText& o) noexcept {
        std::swap(block_, o.block_);
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
    }
    TextBlock* block_;
    const char* data_;
    size_t size_;
};

}  // namespace variant_detail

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

    // Read for every value a packet writes or converts: kept inline, one look-up.
    VarType Type() const noexcept {
        constexpr VarType kTypes[] = {VarType::Unassigned, VarType::Null,   VarType::Boolean, VarType::Integer,
                                      VarType::Double,     VarType::Currency, VarType::Date,  VarType::String,
                                      VarType::Bytes,      VarType::Array,  VarType::Packet,  VarType::Json,
                                      VarType::String};
        static_assert(std::size(kTypes) == std::variant_size_v<decltype(v_)>);
        const size_t i = v_.index();
        return i < std::size(kTypes) ? kTypes[i] : VarType::Json;
    }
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

    // Direct access when the type is known. Texts are read with GetText.
    template <typename T> const T* Get() const {
        static_assert(!std::is_same_v<T, std::string>,
                      "a text may live in a shared block, not in a std::string: read it with GetText()");
        return std::get_if<T>(&v_);
    }
    // The bytes of a text value (valid while this value is neither changed nor destroyed);
    // nothing for every other type.
    std::optional<std::string_view> GetText() const {
        if (const auto* s = std::get_if<std::string>(&v_)) return std::string_view(*s);
        if (const auto* s = std::get_if<variant_detail::SharedText>(&v_)) return s->View();
        return std::nullopt;
    }

    // Equality of type and value (Integer 1 equals Double 1.0 and Currency 1 too; two dates
    // are equal when they name the same millisecond).
    bool operator==(const Variant& o) const;

private:
    friend class TextBlockWriter;
    struct NullTag { bool operator==(const NullTag&) const = default; };
    explicit Variant(NullTag t) : v_(t) {}
    explicit Variant(variant_detail::SharedText t) noexcept : v_(std::move(t)) {}
    std::variant<std::monostate, NullTag, bool, int64_t, double, Currency, TDateTime, std::string,
                 Bytes, std::shared_ptr<VariantArray>, std::shared_ptr<const DataPacket>,
                 std::shared_ptr<const boost::json::value>, variant_detail::SharedText>
        v_;
};

// Text values of many cells in one allocation instead of one per text longer than a
// std::string holds in place: made for `values` values of `bytes` bytes of texts in all
// (at most), each Add copies a text into the block and answers a value holding it. The
// values hold the block, not the writer: they may be copied, moved and kept after the
// writer, and the packet they went into, are gone. Not for use by two threads at once
// (the values it made are, as any value).
class TextBlockWriter {
public:
    TextBlockWriter(size_t bytes, size_t values);
    ~TextBlockWriter();
    TextBlockWriter(const TextBlockWriter&) = delete;
    TextBlockWriter& operator=(const TextBlockWriter&) = delete;
    // A text value of these bytes; at most `values` of them, `bytes` bytes in all (one
    // beyond that becomes a text of its own rather than write past the block).
    Variant Add(std::string_view text);

private:
    variant_detail::TextBlock* block_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
    // References taken ahead for the values not made yet, handed back at the end.
    size_t unused_ = 0;
};

// Builders of packed parameter lists (VarArrayOf).
Variant VarArrayOf(VariantArray items);

}  // namespace platform
