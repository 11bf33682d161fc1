// Variant: type queries, the platform's conversion rules and equality. Arrays are held
// behind a pointer (a vector of an incomplete type cannot sit in the std::variant) but are
// copied deeply whenever a Variant is copied, so two copies never see each other's edits.
// Texts in a shared block are never changed once written, so their copies share them.
#include "platform/core/Variant.h"

#include <boost/json/value.hpp>
#include <cmath>
#include <cstring>
#include <new>
#include <limits>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace platform {
namespace {

// Being noreturn lets the conversions end their switch with it and need no return value there.
[[noreturn]] void CastError() {
    throw Exception("Conversão de tipo de variante inválida", "EVariantTypeCastError");
}

[[noreturn]] void OverflowError() {
    throw Exception("Estouro de capacidade na conversão de variante", "EVariantOverflowError");
}

// The platform rounds a real number to an integer half to even.
int64_t RoundToInt64(double v) {
    // 2^63 is exact as a double while the largest int64_t is not, hence >= above and < below.
    // Testing before rounding is enough, because doubles of that size have no fraction; NaN and
    // infinities are refused too.
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) OverflowError();
    return int64_t(std::nearbyint(v));
}

// Rounds half to even in integers, without passing through a double. Division truncates toward
// zero, so the remainder keeps the sign: 2.5 leaves q = 2, even, and stays 2; -3.5 leaves q = -3,
// odd, and becomes -4. The direction comes from raw because q is 0 for values such as -0.75.
int64_t CurrencyToInt64(Currency c) {
    const int64_t raw = c.Raw();
    int64_t q = raw / Currency::Scale;
    const int64_t r = raw % Currency::Scale;
    const int64_t half = Currency::Scale / 2;
    const int64_t ar = r < 0 ? -r : r;
    if (ar > half || (ar == half && (q & 1))) q += raw < 0 ? -1 : 1;
    return q;
}

// Words are tried before numbers, and any nonzero number is true. Matching uses the trimmed text,
// but the error quotes the text as given.
bool TextToBool(std::string_view s) {
    const std::string t = Trim(s);
    if (SameText(t, "True") || SameText(t, "S")) return true;
    if (SameText(t, "False") || SameText(t, "N")) return false;
    int64_t i;
    if (TryStrToInt64(t, i)) return i != 0;
    double d;
    if (TryStrToFloat(t, d)) return d != 0;
    throw EConvertError("'" + std::string(s) + "' não é um valor booleano válido");
}

}  // namespace

// The member copy first shares the array pointer, then the body replaces it with an array of its
// own. Copying that vector runs this constructor for each element, so nested arrays separate as
// well. Packets and JSON values stay shared, being const. The pointer is null in a moved-from
// array value, hence the inner test.
Variant::Variant(const Variant& o) : v_(o.v_) {
    if (auto* arr = std::get_if<std::shared_ptr<VariantArray>>(&v_))
        if (*arr) *arr = std::make_shared<VariantArray>(**arr);
}

// The copy is complete before v_ changes. That keeps the old value if copying throws, and allows
// assigning an element of this value's own array, which the change to v_ would destroy.
Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        Variant copy(o);
        v_ = std::move(copy.v_);
    }
    return *this;
}

// Null is a state of its own: IsEmpty accepts it along with unassigned, but operator== tells the
// two apart.
Variant Variant::Null() { return Variant(NullTag{}); }

std::string Variant::AsString() const {
    switch (Type()) {
        case VarType::Unassigned:
        case VarType::Null: return {};
        case VarType::Boolean: return std::get<bool>(v_) ? "True" : "False";
        case VarType::Integer: return IntToStr(std::get<int64_t>(v_));
        case VarType::Double: return FloatToStr(std::get<double>(v_));
        case VarType::Currency: return CurrToStr(std::get<Currency>(v_));
        case VarType::Date: return DateTimeToStr(std::get<TDateTime>(v_));
        // GetText is needed because VarType::String covers two alternatives; std::get<std::string>
        // would throw for a text in a shared block.
        case VarType::String: return std::string(*GetText());
        case VarType::Bytes: return std::get<Bytes>(v_).data;
        default: CastError();
    }
}

int64_t Variant::AsLargeInt() const {
    switch (Type()) {
        case VarType::Unassigned:
        case VarType::Null: return 0;
        case VarType::Boolean: return std::get<bool>(v_) ? 1 : 0;
        case VarType::Integer: return std::get<int64_t>(v_);
        case VarType::Double: return RoundToInt64(std::get<double>(v_));
        case VarType::Currency: return CurrencyToInt64(std::get<Currency>(v_));
        // The day number is rounded, not cut: a Value of 45000.75 gives 45001.
        case VarType::Date: return RoundToInt64(std::get<TDateTime>(v_).Value);
        case VarType::String: {
            const std::string_view s = *GetText();
            int64_t i;
            // Integer first, so that long numbers keep all 64 bits; a double is exact only up to
            // 2^53. Texts that read only as real numbers are rounded like a Double.
            if (TryStrToInt64(s, i)) return i;
            double d;
            if (TryStrToFloat(s, d)) return RoundToInt64(d);
            throw EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
        }
        default: CastError();
    }
}

int32_t Variant::AsInteger() const {
    const int64_t v = AsLargeInt();
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) OverflowError();
    return int32_t(v);
}

double Variant::AsFloat() const {
    switch (Type()) {
        case VarType::Unassigned:
        case VarType::Null: return 0;
        case VarType::Boolean: return std::get<bool>(v_) ? 1 : 0;
        case VarType::Integer: return double(std::get<int64_t>(v_));
        case VarType::Double: return std::get<double>(v_);
        case VarType::Currency: return std::get<Currency>(v_).ToDouble();
        case VarType::Date: return std::get<TDateTime>(v_).Value;
        case VarType::String: return StrToFloat(*GetText());
        default: CastError();
    }
}

Currency Variant::AsCurrency() const {
    switch (Type()) {
        case VarType::Unassigned:
        case VarType::Null: return Currency();
        case VarType::Boolean: return Currency(std::get<bool>(v_) ? 1 : 0);
        case VarType::Integer: {
            const int64_t v = std::get<int64_t>(v_);
            // Dividing the limits avoids the overflow that multiplying v would risk; both
            // quotients truncate toward zero, so a v that passes still fits in 64 bits once
            // scaled.
            if (v > std::numeric_limits<int64_t>::max() / Currency::Scale ||
                v < std::numeric_limits<int64_t>::min() / Currency::Scale)
                OverflowError();
            return Currency(v);
        }
        case VarType::Double: return Currency::FromDouble(std::get<double>(v_));
        case VarType::Currency: return std::get<Currency>(v_);
        case VarType::Date: return Currency::FromDouble(std::get<TDateTime>(v_).Value);
        case VarType::String: return StrToCurr(*GetText());
        default: CastError();
    }
}

// A Boolean has no case here and raises the cast error, unlike in the numeric conversions. Numbers
// are taken directly as the date's Value.
TDateTime Variant::AsDateTime() const {
    switch (Type()) {
        case VarType::Unassigned:
        case VarType::Null: return TDateTime();
        case VarType::Integer: return TDateTime(double(std::get<int64_t>(v_)));
        case VarType::Double: return TDateTime(std::get<double>(v_));
        case VarType::Currency: return TDateTime(std::get<Currency>(v_).ToDouble());
        case VarType::Date: return std::get<TDateTime>(v_);
        case VarType::String: return StrToDateTime(*GetText());
        default: CastError();
    }
}

bool Variant::AsBoolean() const {
    switch (Type()) {
        case VarType::Unassigned:
        case VarType::Null: return false;
        case VarType::Boolean: return std::get<bool>(v_);
        case VarType::Integer: return std::get<int64_t>(v_) != 0;
        case VarType::Double: return std::get<double>(v_) != 0;
        // Tests the raw amount, so the smallest fraction counts as true, with no rounding to an
        // integer first.
        case VarType::Currency: return std::get<Currency>(v_).Raw() != 0;
        case VarType::Date: return std::get<TDateTime>(v_).Value != 0;
        case VarType::String: return TextToBool(*GetText());
        default: CastError();
    }
}

const Bytes& Variant::AsBytes() const {
    // Static because the caller receives a reference, which must outlive the call.
    static const Bytes empty;
    switch (Type()) {
        case VarType::Unassigned:
        case VarType::Null: return empty;
        case VarType::Bytes: return std::get<Bytes>(v_);
        case VarType::String: {
            // The text's own bytes; the reference lasts until this thread's next such call.
            thread_local Bytes scratch;
            scratch.data = *GetText();
            return scratch;
        }
        default: CastError();
    }
}

// Copies before returning, so the result is unaffected when a later AsBytes on this thread
// overwrites the scratch value.
Bytes Variant::ToBytes() const { return AsBytes(); }

// Raises the cast error for any other type and also for a moved-from array, whose pointer is null.
const VariantArray& Variant::AsArray() const {
    const auto* arr = std::get_if<std::shared_ptr<VariantArray>>(&v_);
    if (!arr || !*arr) CastError();
    return **arr;
}

VariantArray& Variant::AsArray() {
    auto* arr = std::get_if<std::shared_ptr<VariantArray>>(&v_);
    if (!arr || !*arr) CastError();
    return **arr;
}

// Only the type is checked: a null pointer stored in the value is returned as null, where AsArray
// would throw.
std::shared_ptr<const DataPacket> Variant::AsPacket() const {
    const auto* p = std::get_if<std::shared_ptr<const DataPacket>>(&v_);
    if (!p) CastError();
    return *p;
}

std::shared_ptr<const boost::json::value> Variant::AsJson() const {
    const auto* p = std::get_if<std::shared_ptr<const boost::json::value>>(&v_);
    if (!p) CastError();
    return *p;
}

bool Variant::operator==(const Variant& o) const {
    const VarType a = Type(), b = o.Type();
    auto numeric = [](VarType t) {
        return t == VarType::Integer || t == VarType::Double || t == VarType::Currency;
    };
    // Numbers are compared across types before the type check below. If either side is a Double
    // both are read as doubles, so a NaN equals nothing, itself included.
    if (numeric(a) && numeric(b)) {
        if (a == VarType::Double || b == VarType::Double) return AsFloat() == o.AsFloat();
        if (a == VarType::Integer && b == VarType::Integer) return *Get<int64_t>() == *o.Get<int64_t>();
        // Integer against Currency, or two Currency values: compare exactly in 128 bits.
        auto scaled = [](const Variant& v) -> __int128 {
            if (const auto* c = v.Get<Currency>()) return c->Raw();
            // Brings the integer to Currency's raw scale; in 64 bits this product could overflow
            // for large integers.
            return __int128(*v.Get<int64_t>()) * Currency::Scale;
        };
        return scaled(*this) == scaled(o);
    }
    // From here on the types must match: null differs from unassigned, Boolean true from Integer
    // 1, and a text from a Bytes value with the same content.
    if (a != b) return false;
    switch (a) {
        case VarType::Unassigned:
        case VarType::Null: return true;
        case VarType::Boolean: return *Get<bool>() == *o.Get<bool>();
        case VarType::Date: return SameDateTime(*Get<TDateTime>(), *o.Get<TDateTime>());
        case VarType::String: return *GetText() == *o.GetText();
        case VarType::Bytes: return *Get<Bytes>() == *o.Get<Bytes>();
        // The vectors compare size first, then each element through this same operator, so [1]
        // equals [1.0].
        case VarType::Array: return AsArray() == o.AsArray();
        // Packets are equal only when both values hold the same pointer; their contents are not
        // compared.
        case VarType::Packet: return AsPacket() == o.AsPacket();
        case VarType::Json: {
            const auto x = AsJson(), y = o.AsJson();
            // The same pointer, or null on both sides, settles it at once; otherwise the contents
            // are compared, after ruling out a single null.
            if (x == y) return true;
            if (!x || !y) return false;
            return *x == *y;
        }
        default: return false;
    }
}

Variant VarArrayOf(VariantArray items) { return Variant(std::move(items)); }

// The block was made by placement new in raw storage larger than the struct, so its destructor and
// the release of the storage are separate steps; a plain delete would assume an object of the
// struct's own size.
void variant_detail::TextBlock::Free(TextBlock* b) noexcept {
    b->~TextBlock();
    ::operator delete(static_cast<void*>(b));
}

TextBlockWriter::TextBlockWriter(size_t bytes, size_t values) {
    // With no values there is no block: unused_ stays 0, Add gives every text its own string and
    // the destructor has nothing to release.
    if (values == 0) return;
    void* raw = ::operator new(sizeof(variant_detail::TextBlock) + bytes);
    // The writer's own reference and one for each value it may make, taken at once: a value
    // then costs its block nothing until it is copied or destroyed.
    block_ = ::new (raw) variant_detail::TextBlock{{values + 1}};
    at_ = block_->Data();
    end_ = at_ + bytes;
    unused_ = values;
}

// Returns the writer's reference and those of values never made. With 3 values planned refs starts
// at 4; after two Adds unused_ is 1, so 2 are given back and 2 remain for the values. Had both
// already been destroyed, refs would be 2 here, equal to unused_ + 1, and the block is freed.
TextBlockWriter::~TextBlockWriter() {
    if (!block_) return;
    // A block no value took is freed here; else the last value frees it.
    if (block_->refs.fetch_sub(unused_ + 1, std::memory_order_acq_rel) == unused_ + 1)
        variant_detail::TextBlock::Free(block_);
}

Variant TextBlockWriter::Add(std::string_view text) {
    // Without a block unused_ is 0, so the test ends before the null pointers matter. A text too
    // long for the space left does not use up a planned value, and a shorter one may still fit
    // later.
    if (unused_ == 0 || text.size() > size_t(end_ - at_)) return Variant(text);
    char* data = at_;
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    at_ += text.size();
    // Hands one of the references taken ahead to the new value. The SharedText constructor adds
    // none, so omitting this would make the destructor give back a reference the value still
    // holds.
    --unused_;
    return Variant(variant_detail::SharedText(block_, data, text.size()));
}

}  // namespace platform
