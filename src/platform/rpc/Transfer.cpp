// Transfer: the non-template parts of the transfer object form (see Transfer.h).
#include "platform/rpc/Transfer.h"

#include "platform/core/Text.h"

namespace platform::rpc::detail {

namespace {
// Nesting depth of the live IdScope objects, kept per thread so that passes on different threads
// number their objects independently.
thread_local int idDepth = 0;
thread_local int idNext = 0;
}  // namespace

IdScope::IdScope() {
    // Only the outermost scope restarts the count: an ObjectList takes id 1, then its first item
    // opens a nested scope and gets 2.
    if (idDepth++ == 0) idNext = 0;
}
IdScope::~IdScope() { --idDepth; }
int IdScope::Next() { return ++idNext; }

void ThrowFieldError(const std::string& typeName, const std::string& field, const std::string& message) {
    throw MarshalError("campo " + field + " de " + typeName + ": " + message);
}

void ThrowNotObject(const std::string& typeName, const json::value& j) {
    throw MarshalError("esperado um objeto " + typeName + ", recebido " + JsonPreview(j));
}

// The result refers into j, so j must outlive it.
const json::object& FieldsOf(const std::string& typeName, const json::value& j) {
    if (!j.is_object()) ThrowNotObject(typeName, j);
    const json::object& o = j.get_object();
    // The platform's form keeps the fields under "fields"; a plain object of fields is
    // taken as well (web callers write that).
    auto it = o.find("fields");
    // Both keys are required: without "type", a member called "fields" is taken as an ordinary
    // field of a plain object.
    if (it != o.end() && o.contains("type")) {
        if (!it->value().is_object()) ThrowNotObject(typeName, j);
        return it->value().get_object();
    }
    return o;
}

json::value EnumToJson(std::span<const std::string_view> names, int64_t ordinal) {
    // An ordinal without a name is written as a number: with three names, 2 gives the last name
    // and 3 gives 3.
    if (ordinal < 0 || size_t(ordinal) >= names.size()) return json::value(ordinal);
    return json::value(json::string_view(names[size_t(ordinal)].data(), names[size_t(ordinal)].size()));
}

int64_t EnumFromJson(std::span<const std::string_view> names, const json::value& j) {
    if (j.is_string()) {
        std::string_view s(j.get_string().data(), j.get_string().size());
        // An exact match wins over the case-insensitive pass below, which matters when names
        // differ only in case.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == s) return int64_t(i);
        std::string upper = UpperCase(std::string(s));
        for (size_t i = 0; i < names.size(); ++i)
            if (UpperCase(std::string(names[i])) == upper) return int64_t(i);
    } else if (j.is_int64() && j.get_int64() >= 0 && size_t(j.get_int64()) < names.size()) {
        // Any other number or JSON type falls through to the error, which lists the accepted
        // names.
        return j.get_int64();
    }
    std::string list;
    for (auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
    throw MarshalError("valor de enumeração inválido " + JsonPreview(j) + " (valores: " + list + ")");
}

}  // namespace platform::rpc::detail
