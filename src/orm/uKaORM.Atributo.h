// uKaORM.Atributo: the five declaration attributes of an entity class (TableName and
// KeyField on the class; FieldDefs, Join and Lista on a property), and the descriptor
// that holds them with the class's properties in walking order: the class's own in
// declaration order, then the inherited UsuarioHistorico and Funcionario_CodigoSAT.
//
// An entity's header declares the class, and one .cpp of its module declares its
// properties once:
//
//   // tbExemplo.h
//   class TCLExemplo : public orm::TKaEntidadeGenerica {
//   public:
//       int32_t Id = 0;
//       std::string Nome;
//       ORM_ENTIDADE(TCLExemplo)
//   };
//   ORM_TRANSFER_DECLARADO(TCLExemplo)   // optional: the same properties as a transfer object
//
//   // the module's declarations file
//   ORM_DEFINICAO(TCLExemplo, orm::TableName("Exemplo"), orm::KeyField("Id"))
//       .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger))
//       .ORM_PROPRIEDADE(Nome, orm::Campo({orm::ffHistory}, orm::ftString, "", "Nome", 40))
//       .ORM_FIM
//   ORM_TRANSFER_DEFINICAO(TCLExemplo, "tbExemplo")
//
// The declaration instantiates a property's accessors and transfer field per property;
// written inline in the header, every file that included it compiled them all again.
// ORM_DECLARACAO and ORM_TRANSFER are the same two written inline, for an entity whose
// header is all there is (the test programs' own entities).
//
// ORM_PROPRIEDADE gives the FieldDefs the property's own name, so the two never differ.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "orm/uKaORM.Entidade.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace orm {

// The field types a FieldDefs may name. The writer handles ftString to ftObject; the rest
// are read by the SELECT only.
enum TFieldType : uint8_t {
    ftUnknown, ftString, ftWideString, ftInteger, ftBoolean, ftFloat, ftCurrency,
    ftDate, ftDateTime, ftTime, ftObject, ftLargeint, ftMemo
};

class TableName {
public:
    explicit TableName(std::string aName) : name_(std::move(aName)) {}
    const std::string& Name() const { return name_; }
private:
    std::string name_;
};

class KeyField {
public:
    explicit KeyField(std::string aName) : name_(std::move(aName)) {}
    const std::string& Name() const { return name_; }
private:
    std::string name_;
};

class FieldDefs {
public:
    FieldDefs(TFlags aFlags, TFieldType aTypes, std::string aName, std::string aOrigin,
              std::string aDiplayLabel, int32_t aDisplayWidth)
        : name_(std::move(aName)), flags_(aFlags), tipo_(aTypes), origin_(std::move(aOrigin)),
          displayLabel_(std::move(aDiplayLabel)), displayWidth_(aDisplayWidth) {}
    const std::string& Name() const { return name_; }
    TFlags Flags() const { return flags_; }
    TFieldType Tipo() const { return tipo_; }
    const std::string& Origin() const { return origin_; }
    const std::string& DisplayLabel() const { return displayLabel_; }
    int32_t DisplayWidth() const { return displayWidth_; }
private:
    std::string name_;
    TFlags flags_;
    TFieldType tipo_;
    std::string origin_;
    std::string displayLabel_;
    int32_t displayWidth_;
};

class Join {
public:
    explicit Join(std::string aSQL) : sql_(std::move(aSQL)) {}
    const std::string& SQL() const { return sql_; }
private:
    std::string sql_;
};

class Lista {
public:
    explicit Lista(std::string aNome) : nome_(std::move(aNome)) {}
    const std::string& Nome() const { return nome_; }
private:
    std::string nome_;
};

// A FieldDefs still waiting for its property's name (given by ORM_PROPRIEDADE).
struct Campo {
    Campo(TFlags flags, TFieldType tipo, std::string origin = {}, std::string displayLabel = {},
          int32_t displayWidth = 0)
        : Flags(flags), Tipo(tipo), Origin(std::move(origin)),
          DisplayLabel(std::move(displayLabel)), DisplayWidth(displayWidth) {}
    TFlags Flags;
    TFieldType Tipo;
    std::string Origin, DisplayLabel;
    int32_t DisplayWidth;
};

// How the property's value is read and written: by kind, as the data-access object needs.
enum class TTipoPropriedade { Inteiro, Texto, Booleano, Flutuante, Objeto, Outro };

struct TPropriedade {
    std::string Nome;
    TTipoPropriedade Tipo = TTipoPropriedade::Outro;
    std::optional<FieldDefs> Campo;
    std::optional<orm::Join> Juncao;
    std::optional<orm::Lista> Lista;

    // Only the pair of the property's kind is set (objects are read only).
    std::function<int32_t(const TKaEntidadeGenerica&)> LerInteiro;
    std::function<void(TKaEntidadeGenerica&, int32_t)> GravarInteiro;
    std::function<const std::string&(const TKaEntidadeGenerica&)> LerTexto;
    std::function<void(TKaEntidadeGenerica&, std::string)> GravarTexto;
    std::function<bool(const TKaEntidadeGenerica&)> LerBooleano;
    std::function<void(TKaEntidadeGenerica&, bool)> GravarBooleano;
    std::function<double(const TKaEntidadeGenerica&)> LerFlutuante;
    std::function<void(TKaEntidadeGenerica&, double)> GravarFlutuante;
    std::function<const TKaEntidadeGenerica*(const TKaEntidadeGenerica&)> LerObjeto;
};

// Statements the data-access object builds once per entity class.
struct TTextosEntidade {
    std::string Select;  // without the filter
    std::string Insert;
    std::string Update;
    std::vector<const TPropriedade*> Gravados;  // written fields, in statement order
    const TPropriedade* Chave = nullptr;
};

class TDescritorEntidade {
public:
    TDescritorEntidade(std::string nomeClasse, std::optional<orm::TableName> tableName,
                       std::optional<orm::KeyField> keyField, std::vector<TPropriedade> propriedades);
    TDescritorEntidade(const TDescritorEntidade&) = delete;
    TDescritorEntidade& operator=(const TDescritorEntidade&) = delete;

    const std::string& NomeClasse() const { return nomeClasse_; }
    const std::optional<orm::TableName>& TableName() const { return tableName_; }
    const std::optional<orm::KeyField>& KeyField() const { return keyField_; }
    const std::vector<TPropriedade>& Propriedades() const { return propriedades_; }
    // The property of that name, ASCII letter case ignored (the last one when repeated).
    const TPropriedade* Propriedade(std::string_view nome) const;
    const TTextosEntidade& Textos() const;

private:
    std::string nomeClasse_;
    std::optional<orm::TableName> tableName_;
    std::optional<orm::KeyField> keyField_;
    std::vector<TPropriedade> propriedades_;
    mutable std::once_flag textosFeitos_;
    mutable std::unique_ptr<TTextosEntidade> textos_;
};

namespace detail {
template <class X> struct Apontado { using Tipo = void; };
template <class X> struct Apontado<std::shared_ptr<X>> { using Tipo = X; };
template <class X> struct Apontado<std::unique_ptr<X>> { using Tipo = X; };
template <class X> struct Apontado<X*> { using Tipo = X; };
template <class M>
constexpr bool EhObjeto = std::is_base_of_v<TKaEntidadeGenerica, typename Apontado<M>::Tipo>;

template <class T, class M, class B>
void LigarAcesso(TPropriedade& p, M B::*m) {
    if constexpr (std::is_same_v<M, int32_t>) {
        p.Tipo = TTipoPropriedade::Inteiro;
        p.LerInteiro = [m](const TKaEntidadeGenerica& o) { return static_cast<const T&>(o).*m; };
        p.GravarInteiro = [m](TKaEntidadeGenerica& o, int32_t v) { static_cast<T&>(o).*m = v; };
    } else if constexpr (std::is_same_v<M, std::string>) {
        p.Tipo = TTipoPropriedade::Texto;
        p.LerTexto = [m](const TKaEntidadeGenerica& o) -> const std::string& {
            return static_cast<const T&>(o).*m;
        };
        p.GravarTexto = [m](TKaEntidadeGenerica& o, std::string v) { static_cast<T&>(o).*m = std::move(v); };
    } else if constexpr (std::is_same_v<M, bool>) {
        p.Tipo = TTipoPropriedade::Booleano;
        p.LerBooleano = [m](const TKaEntidadeGenerica& o) { return static_cast<const T&>(o).*m; };
        p.GravarBooleano = [m](TKaEntidadeGenerica& o, bool v) { static_cast<T&>(o).*m = v; };
    } else if constexpr (std::is_same_v<M, double> || std::is_same_v<M, platform::TDateTime>) {
        p.Tipo = TTipoPropriedade::Flutuante;
        p.LerFlutuante = [m](const TKaEntidadeGenerica& o) { return double(static_cast<const T&>(o).*m); };
        p.GravarFlutuante = [m](TKaEntidadeGenerica& o, double v) { static_cast<T&>(o).*m = M(v); };
    } else if constexpr (std::is_same_v<M, platform::Currency>) {
        p.Tipo = TTipoPropriedade::Flutuante;
        p.LerFlutuante = [m](const TKaEntidadeGenerica& o) { return (static_cast<const T&>(o).*m).ToDouble(); };
        p.GravarFlutuante = [m](TKaEntidadeGenerica& o, double v) {
            static_cast<T&>(o).*m = platform::Currency::FromDouble(v);
        };
    } else if constexpr (EhObjeto<M>) {
        p.Tipo = TTipoPropriedade::Objeto;
        p.LerObjeto = [m](const TKaEntidadeGenerica& o) -> const TKaEntidadeGenerica* {
            const auto& v = static_cast<const T&>(o).*m;
            if constexpr (std::is_pointer_v<M>) return v; else return v.get();
        };
    } else {
        p.Tipo = TTipoPropriedade::Outro;
    }
}
}  // namespace detail

// Collects one entity class's declaration; Descritor() adds the inherited properties.
template <class T>
class TDeclaracaoEntidade {
public:
    TDeclaracaoEntidade(std::string nomeClasse, std::optional<orm::TableName> tableName,
                        std::optional<orm::KeyField> keyField)
        : nomeClasse_(std::move(nomeClasse)), tableName_(std::move(tableName)),
          keyField_(std::move(keyField)) {}

    template <class M, class B>
    TDeclaracaoEntidade&& Propriedade(const char* nome, M B::*membro, std::optional<Campo> campo = {},
                                      std::optional<orm::Join> juncao = {},
                                      std::optional<orm::Lista> lista = {}) && {
        Acrescentar(propriedades_, nome, membro, std::move(campo), std::move(juncao), std::move(lista));
        return std::move(*this);
    }
    template <class M, class B>
    TDeclaracaoEntidade&& Propriedade(const char* nome, M B::*membro, orm::Join juncao) && {
        return std::move(*this).Propriedade(nome, membro, std::nullopt, std::move(juncao));
    }
    template <class M, class B>
    TDeclaracaoEntidade&& Propriedade(const char* nome, M B::*membro, orm::Lista lista) && {
        return std::move(*this).Propriedade(nome, membro, std::nullopt, std::nullopt, std::move(lista));
    }

    const TDescritorEntidade& Descritor() const { return *descritor_; }
    const std::vector<platform::rpc::TransferField<T>>& CamposTransferencia() const { return transfer_; }

    // Ends the declaration: the inherited properties come after the class's own.
    TDeclaracaoEntidade&& Fim() && {
        Acrescentar(propriedades_, "UsuarioHistorico", &TKaEntidadeGenerica::UsuarioHistorico, {}, {}, {});
        Acrescentar(propriedades_, "Funcionario_CodigoSAT", &TKaEntidadeGenerica::Funcionario_CodigoSAT, {}, {}, {});
        descritor_ = std::make_shared<TDescritorEntidade>(nomeClasse_, tableName_, keyField_,
                                                          std::move(propriedades_));
        return std::move(*this);
    }

private:
    template <class M, class B>
    void Acrescentar(std::vector<TPropriedade>& lista, const char* nome, M B::*membro,
                     std::optional<Campo> campo, std::optional<orm::Join> juncao,
                     std::optional<orm::Lista> listaAttr) {
        static_assert(std::is_base_of_v<B, T>, "propriedade de outra classe");
        TPropriedade p;
        p.Nome = nome;
        if (campo)
            p.Campo.emplace(campo->Flags, campo->Tipo, nome, std::move(campo->Origin),
                            std::move(campo->DisplayLabel), campo->DisplayWidth);
        p.Juncao = std::move(juncao);
        p.Lista = std::move(listaAttr);
        detail::LigarAcesso<T>(p, membro);
        lista.push_back(std::move(p));
        if constexpr (platform::rpc::Marshallable<M>)
            transfer_.push_back(platform::rpc::MakeTransferField<T>(nome, membro));
    }

    std::string nomeClasse_;
    std::optional<orm::TableName> tableName_;
    std::optional<orm::KeyField> keyField_;
    std::vector<TPropriedade> propriedades_;
    std::vector<platform::rpc::TransferField<T>> transfer_;
    std::shared_ptr<TDescritorEntidade> descritor_;
};

}  // namespace orm

// Inside the entity class: its declaration and its descriptor.
#define ORM_ENTIDADE(Classe)                                                           \
    static const ::orm::TDeclaracaoEntidade<Classe>& Declaracao();                     \
    const ::orm::TDescritorEntidade& Descritor() const override {                      \
        return Declaracao().Descritor();                                               \
    }

// Opens the declaration of Classe (closed by ORM_FIM after the last property). The
// attributes of the class follow the name: a TableName and a KeyField, either optional
// (pass std::nullopt). ORM_DEFINICAO in the module's .cpp, ORM_DECLARACAO inline in a header.
#define ORM_DECLARACAO_(especificador, Classe, ...)                                    \
    especificador const ::orm::TDeclaracaoEntidade<Classe>& Classe::Declaracao() {     \
        using OrmClasse_ = Classe;                                                     \
        static const ::orm::TDeclaracaoEntidade<Classe> d =                            \
            ::orm::TDeclaracaoEntidade<Classe>(#Classe, __VA_ARGS__)
#define ORM_DEFINICAO(Classe, ...) ORM_DECLARACAO_(, Classe, __VA_ARGS__)
#define ORM_DECLARACAO(Classe, ...) ORM_DECLARACAO_(inline, Classe, __VA_ARGS__)

// One property: its name is the member's name, also given to its FieldDefs.
#define ORM_PROPRIEDADE(membro, ...) Propriedade(#membro, &OrmClasse_::membro __VA_OPT__(,) __VA_ARGS__)

#define ORM_FIM Fim();                                                                 \
        return d;                                                                      \
    }

// The entity as a transfer object: the same properties, in the same order. The header
// says ORM_TRANSFER_DECLARADO, the module's .cpp ORM_TRANSFER_DEFINICAO; ORM_TRANSFER is
// both inline in a header.
#define ORM_TRANSFER_DECLARADO(Classe)                                                 \
    const ::platform::rpc::TransferInfo<Classe>& VelumarTransferInfo(const Classe*);
#define ORM_TRANSFER_(especificador, Classe, Unit)                                     \
    especificador const ::platform::rpc::TransferInfo<Classe>& VelumarTransferInfo(const Classe*) { \
        static const ::platform::rpc::TransferInfo<Classe> info(                      \
            std::string(Unit) + "." #Classe, Classe::Declaracao().CamposTransferencia()); \
        return info;                                                                   \
    }
#define ORM_TRANSFER_DEFINICAO(Classe, Unit) ORM_TRANSFER_(, Classe, Unit)
#define ORM_TRANSFER(Classe, Unit) ORM_TRANSFER_(inline, Classe, Unit)
