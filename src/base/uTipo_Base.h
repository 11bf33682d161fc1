// uTipo_Base: declaration helpers for the transfer classes whose fields are private in
// the system's own code and reached through a property without the leading "F". In C++
// the member carries the property's name (code writes `Tarifa.TipoTarifa`), while the
// wire keeps the field's name ("FTipoTarifa"), which clients rely on. These macros are
// VELUMAR_TRANSFER and VELUMAR_TRANSFER_DERIVED with "F" put before every wire name.
#pragma once

#include <string>
#include <vector>

#include "platform/rpc/Transfer.h"

#define VELUMAR_TRANSFER_FFIELD_(Class, member) \
    ::platform::rpc::MakeTransferField<Class>("F" #member, &Class::member),

// Declares the fields of Class; each travels as "F" followed by its member name.
#define VELUMAR_TRANSFER_F(Class, Unit, ...)                                               \
    VELUMAR_TRANSFER_INFO(Class, {                                                         \
        static const ::platform::rpc::TransferInfo<Class> info(                            \
            std::string(Unit) + "." #Class,                                                \
            std::vector<::platform::rpc::TransferField<Class>>{                            \
                VELUMAR_PP_FOR_EACH(VELUMAR_TRANSFER_FFIELD_, Class, __VA_ARGS__)});       \
        return info;                                                                       \
    })

// As VELUMAR_TRANSFER_DERIVED: the base's fields first (under their own wire names), then
// the fields Class adds, each as "F" followed by its member name.
#define VELUMAR_TRANSFER_DERIVED_F(Class, Base, Unit, ...)                                 \
    VELUMAR_TRANSFER_INFO(Class, {                                                         \
        static const ::platform::rpc::TransferInfo<Class> info(                            \
            std::string(Unit) + "." #Class,                                                \
            ::platform::rpc::JoinTransferFields<Class>(                                    \
                ::platform::rpc::InheritTransferFields<Class, Base>(),                     \
                std::vector<::platform::rpc::TransferField<Class>>{                        \
                    VELUMAR_PP_FOR_EACH(VELUMAR_TRANSFER_FFIELD_, Class, __VA_ARGS__)}));  \
        return info;                                                                       \
    })
