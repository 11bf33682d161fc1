// Transfer: the platform's JSON object form of transfer classes and enumerations.
// A transfer class is a plain struct whose fields are declared once, after the struct:
//
//   struct TSessao { int32_t Usuario_Id = 0; std::string Usuario_Login; ... };
//   VELUMAR_TRANSFER(TSessao, "uTipo", Usuario_Id, Usuario_Login, ...)
//
// and travels as {"type": "uTipo.TSessao", "id": 1, "fields": {"Usuario_Id": 0, ...}} both
// ways. Reading starts from the object its default constructor made, so fields absent from
// the JSON keep the constructor's values and nested objects the constructor created stay.
// Fields may be scalars, Variants (packets inside), nested transfer objects (held by value
// or by shared_ptr/unique_ptr; null when absent), plain lists (JSON arrays), ObjectList<T>
// (the platform's generic object list form) and enumerations declared with VELUMAR_ENUM or
// VELUMAR_ENUM_NAMES (carried by their value names). A class that adds fields to another
// uses VELUMAR_TRANSFER_DERIVED(Class, Base, "unit", fields...): the base's fields come first.
// A method that takes a JSON value and reads a class from it itself calls TransferFromJson;
// TransferToJson writes one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rpc/Marshal.h"
#include "platform/rpc/Preprocessor.h"

namespace platform::rpc {

// One declared field of a transfer class T.
template <class T>
struct TransferField {
    std::string name;
    std::function<json::value(const T&)> write;
    std::function<void(T&, const json::value&)> read;
};

// The description of a transfer class: its qualified type name and its fields in order.
template <class T>
class TransferInfo {
public:
    TransferInfo(std::string typeName, std::vector<TransferField<T>> fields)
        : typeName_(std::move(typeName)), fields_(std::move(fields)) {}

    const std::string& TypeName() const { return typeName_; }
    const std::vector<TransferField<T>>& Fields() const { return fields_; }
    const TransferField<T>* Find(std::string_view name) const {
        for (const auto& f : fields_)
            if (f.name == name) return &f;
        return nullptr;
    }

private:
    std::string typeName_;
    std::vector<TransferField<T>> fields_;
};

// Found by argument-dependent lookup: VELUMAR_TRANSFER defines VelumarTransferInfo(const T*)
// in the class's own namespace.
template <class T>
concept TransferType = requires { VelumarTransferInfo(static_cast<const T*>(nullptr)); };

template <class T>
concept EnumWithNames = std::is_enum_v<T> && requires {
    { VelumarEnumNames(static_cast<const T*>(nullptr)) } -> std::convertible_to<std::span<const std::string_view>>;
};

template <TransferType T>
const auto& InfoOf() {
    return VelumarTransferInfo(static_cast<const T*>(nullptr));
}

namespace detail {
// Object ids of one marshalling pass: the outermost object is 1, nested ones count on.
struct IdScope {
    IdScope();
    ~IdScope();
    int Next();
};

[[noreturn]] void ThrowFieldError(const std::string& typeName, const std::string& field,
                                  const std::string& message);
[[noreturn]] void ThrowNotObject(const std::string& typeName, const json::value& j);
const json::object& FieldsOf(const std::string& typeName, const json::value& j);

json::value EnumToJson(std::span<const std::string_view> names, int64_t ordinal);
int64_t EnumFromJson(std::span<const std::string_view> names, const json::value& j);
}  // namespace detail

template <TransferType T>
json::value TransferToJson(const T& obj) {
    detail::IdScope scope;
    const auto& info = InfoOf<T>();
    json::object out;
    out["type"] = info.TypeName();
    out["id"] = scope.Next();
    json::object fields;
    for (const auto& f : info.Fields()) fields[f.name] = f.write(obj);
    out["fields"] = std::move(fields);
    return out;
}

template <TransferType T>
void TransferFromJson(const json::value& j, T& obj) {
    const auto& info = InfoOf<T>();
    const json::object& fields = detail::FieldsOf(info.TypeName(), j);
    for (const auto& [key, value] : fields) {
        const auto* f = info.Find(std::string_view(key.data(), key.size()));
        if (!f) continue;  // a field this build does not know: left alone
        try {
            f->read(obj, value);
        } catch (const Exception& e) {
            detail::ThrowFieldError(info.TypeName(), f->name, e.Message());
        }
    }
}

template <TransferType T>
struct Marshal<T> {
    static constexpr std::string_view TypeName = "object";
    static constexpr bool Structured = true;
    static json::value To(const T& v) { return TransferToJson(v); }
    static void From(const json::value& j, T& v) { TransferFromJson(j, v); }
};

// A nested or parameter object that may be absent (JSON null).
template <TransferType T>
struct Marshal<std::shared_ptr<T>> {
    static constexpr std::string_view TypeName = "object";
    static constexpr bool Structured = true;
    static json::value To(const std::shared_ptr<T>& v) {
        return v ? TransferToJson(*v) : json::value(nullptr);
    }
    static void From(const json::value& j, std::shared_ptr<T>& v) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!v) v = std::make_shared<T>();
        TransferFromJson(j, *v);
    }
};

template <TransferType T>
struct Marshal<std::unique_ptr<T>> {
    static constexpr std::string_view TypeName = "object";
    static constexpr bool Structured = true;
    static json::value To(const std::unique_ptr<T>& v) {
        return v ? TransferToJson(*v) : json::value(nullptr);
    }
    static void From(const json::value& j, std::unique_ptr<T>& v) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!v) v = std::make_unique<T>();
        TransferFromJson(j, *v);
    }
};

template <EnumWithNames E>
struct Marshal<E> {
    static constexpr std::string_view TypeName = "enum";
    static json::value To(E v) {
        return detail::EnumToJson(VelumarEnumNames(static_cast<const E*>(nullptr)), int64_t(v));
    }
    static void From(const json::value& j, E& v) {
        v = E(detail::EnumFromJson(VelumarEnumNames(static_cast<const E*>(nullptr)), j));
    }
};

// The value name of an enumeration value ("tpVenda"); empty when out of range.
template <EnumWithNames E>
std::string_view EnumName(E v) {
    auto names = VelumarEnumNames(static_cast<const E*>(nullptr));
    auto i = size_t(v);
    return i < names.size() ? names[i] : std::string_view();
}

// The platform's generic object list (a list of TTarifaAdicional and the like): marshals as
// {"type": "System.Generics.Collections.TObjectList<uTipo.TTarifaAdicional>", "id": n,
//  "fields": {"FItems": [...objects...], "FCount": n, "FOwnsObjects": true}}; a bare JSON
// array of objects is read as well.
template <TransferType T>
struct ObjectList : std::vector<std::shared_ptr<T>> {
    using std::vector<std::shared_ptr<T>>::vector;
    T& Add() { return *this->emplace_back(std::make_shared<T>()); }
};

template <TransferType T>
struct Marshal<ObjectList<T>> {
    static constexpr std::string_view TypeName = "list";
    static constexpr bool Structured = true;
    static json::value To(const ObjectList<T>& list) {
        detail::IdScope scope;
        json::object out;
        out["type"] = "System.Generics.Collections.TObjectList<" + InfoOf<T>().TypeName() + ">";
        out["id"] = scope.Next();
        json::array items;
        for (const auto& item : list) items.push_back(item ? TransferToJson(*item) : json::value(nullptr));
        json::object fields;
        fields["FItems"] = std::move(items);
        fields["FCount"] = int64_t(list.size());
        fields["FOwnsObjects"] = true;
        out["fields"] = std::move(fields);
        return out;
    }
    static void From(const json::value& j, ObjectList<T>& list) {
        const json::array* items = nullptr;
        if (j.is_array()) {
            items = &j.get_array();
        } else if (j.is_null()) {
            list.clear();
            return;
        } else {
            const json::object& fields = detail::FieldsOf("ObjectList", j);
            auto it = fields.find("FItems");
            if (it == fields.end() || !it->value().is_array())
                throw MarshalError("lista de objetos sem FItems: " + JsonPreview(j));
            items = &it->value().get_array();
        }
        ObjectList<T> out;
        for (const auto& item : *items) {
            if (item.is_null()) {
                out.emplace_back();
                continue;
            }
            TransferFromJson(item, out.Add());
        }
        list = std::move(out);
    }
};

// Builds the field entry of member `member` of class B (T itself or a base of T).
template <class T, class B, class M>
TransferField<T> MakeTransferField(const char* name, M B::*member) {
    static_assert(std::is_base_of_v<B, T>, "campo de outra classe");
    static_assert(Marshallable<M>, "tipo de campo sem marshalling (Marshal<T>)");
    return TransferField<T>{
        name,
        [member](const T& obj) { return Marshal<M>::To(static_cast<const B&>(obj).*member); },
        [member](T& obj, const json::value& j) { Marshal<M>::From(j, static_cast<B&>(obj).*member); }};
}

// The base's fields as fields of the derived class.
template <class T, class B>
std::vector<TransferField<T>> InheritTransferFields() {
    std::vector<TransferField<T>> out;
    for (const auto& f : InfoOf<B>().Fields()) {
        out.push_back(TransferField<T>{
            f.name, [w = f.write](const T& obj) { return w(static_cast<const B&>(obj)); },
            [r = f.read](T& obj, const json::value& j) { r(static_cast<B&>(obj), j); }});
    }
    return out;
}

template <class T>
std::vector<TransferField<T>> JoinTransferFields(std::vector<TransferField<T>> a,
                                                 std::vector<TransferField<T>> b) {
    for (auto& f : b) a.push_back(std::move(f));
    return a;
}

}  // namespace platform::rpc

#define VELUMAR_TRANSFER_FIELD_(Class, member) \
    ::platform::rpc::MakeTransferField<Class>(#member, &Class::member),

// A field table costs the compiler its marshalling code (two std::function per field), and
// a table defined inline in a header is built again by every file that includes the header,
// whether it uses the class or not. So a header only declares a class's table; the one
// file that defines VELUMAR_TRANSFER_DEFINITIONS before any include builds the tables of
// the headers it includes (base/uTransferencias.cpp for src/base). With
// VELUMAR_TRANSFER_INLINE instead, the tables are inline definitions, for headers that
// have no such file (test modules). A table written out by hand uses
// VELUMAR_TRANSFER_FUNCTION(declaration, {body}).
#if defined(VELUMAR_TRANSFER_DEFINITIONS)
#define VELUMAR_TRANSFER_FUNCTION(decl, ...) decl __VA_ARGS__
#elif defined(VELUMAR_TRANSFER_INLINE)
#define VELUMAR_TRANSFER_FUNCTION(decl, ...) inline decl __VA_ARGS__
#else
#define VELUMAR_TRANSFER_FUNCTION(decl, ...) decl;
#endif

// The field table of Class, with the body given.
#define VELUMAR_TRANSFER_INFO(Class, ...)                                                     \
    VELUMAR_TRANSFER_FUNCTION(                                                                \
        const ::platform::rpc::TransferInfo<Class>& VelumarTransferInfo(const Class*), __VA_ARGS__)

// Declares the fields of transfer class Class of unit Unit ("uTipo"), in declaration order.
// Use at namespace scope in the class's namespace.
#define VELUMAR_TRANSFER(Class, Unit, ...)                                                    \
    VELUMAR_TRANSFER_INFO(Class, {                                                            \
        static const ::platform::rpc::TransferInfo<Class> info(                               \
            std::string(Unit) + "." #Class,                                                   \
            std::vector<::platform::rpc::TransferField<Class>>{                               \
                VELUMAR_PP_FOR_EACH(VELUMAR_TRANSFER_FIELD_, Class, __VA_ARGS__)});           \
        return info;                                                                          \
    })

// A class that adds no fields to those of Base.
#define VELUMAR_TRANSFER_DERIVED(Class, Base, Unit, ...)                                      \
    VELUMAR_TRANSFER_INFO(Class, {                                                            \
        static const ::platform::rpc::TransferInfo<Class> info(                               \
            std::string(Unit) + "." #Class,                                                   \
            ::platform::rpc::JoinTransferFields<Class>(                                       \
                ::platform::rpc::InheritTransferFields<Class, Base>(),                        \
                std::vector<::platform::rpc::TransferField<Class>>{                           \
                    VELUMAR_PP_FOR_EACH(VELUMAR_TRANSFER_FIELD_, Class, __VA_ARGS__)}));      \
        return info;                                                                          \
    })

#define VELUMAR_TRANSFER_DERIVED0(Class, Base, Unit)                                          \
    VELUMAR_TRANSFER_INFO(Class, {                                                            \
        static const ::platform::rpc::TransferInfo<Class> info(                               \
            std::string(Unit) + "." #Class,                                                   \
            ::platform::rpc::InheritTransferFields<Class, Base>());                           \
        return info;                                                                          \
    })

// A transfer class without fields of its own.
#define VELUMAR_TRANSFER0(Class, Unit)                                                        \
    VELUMAR_TRANSFER_INFO(Class, {                                                            \
        static const ::platform::rpc::TransferInfo<Class> info(                               \
            std::string(Unit) + "." #Class, std::vector<::platform::rpc::TransferField<Class>>{}); \
        return info;                                                                          \
    })

// Inside a class whose fields are private: lets the declaration reach them.
#define VELUMAR_TRANSFER_ACCESS(Class) \
    friend const ::platform::rpc::TransferInfo<Class>& VelumarTransferInfo(const Class*);

#define VELUMAR_ENUM_NAME_(d, value) #value,

// Names the values of an existing enumeration, in order from 0.
#define VELUMAR_ENUM_NAMES(Enum, ...)                                                        \
    inline std::span<const std::string_view> VelumarEnumNames(const Enum*) {                 \
        static constexpr std::string_view names[] = {                                        \
            VELUMAR_PP_FOR_EACH(VELUMAR_ENUM_NAME_, Enum, __VA_ARGS__)};                     \
        return names;                                                                        \
    }

// Declares an enumeration and its value names at once.
#define VELUMAR_ENUM(Enum, ...)    \
    enum Enum { __VA_ARGS__ };     \
    VELUMAR_ENUM_NAMES(Enum, __VA_ARGS__)
