// uRegrasPacote: the field-list rule of each of the service object's packet routines
// (which column types keep their type with size 0, which change into another). Clients
// rely on the packets' field types, so the rules are stated once, here: the routines
// build their packets with them and the packet tests check real query results against
// the same rules.
#pragma once

#include "platform/packet/PacketBuilder.h"

enum class RotinaPacote {
    ResultOleVariant,
    BoolConexao,  // ResultOleVariantBool, ResultOleVariantConexao
    Master,       // ResultOleVariantMaster
    Query,        // ResultOleVariantQuery
};

inline const platform::FieldListRule& RegraPacote(RotinaPacote rotina) {
    using platform::FieldType;
    static const platform::FieldListRule regras[] = {
        [] {  // ResultOleVariant
            platform::FieldListRule r;
            r.SizeZeroTypes = {FieldType::Integer, FieldType::Float,    FieldType::Currency, FieldType::Date,
                               FieldType::DateTime, FieldType::TimeStamp, FieldType::Byte};
            return r;
        }(),
        [] {  // ResultOleVariantBool, ResultOleVariantConexao
            platform::FieldListRule r;
            r.SizeZeroTypes = {FieldType::Integer, FieldType::Float, FieldType::Currency, FieldType::Date,
                               FieldType::DateTime};
            return r;
        }(),
        [] {  // ResultOleVariantMaster
            platform::FieldListRule r;
            r.SizeZeroTypes = {FieldType::Integer, FieldType::Float, FieldType::Currency, FieldType::Date,
                               FieldType::DateTime};
            r.Conversions = {{FieldType::FMTBcd, FieldType::String, 255}};
            return r;
        }(),
        [] {  // ResultOleVariantQuery
            platform::FieldListRule r;
            r.SizeZeroTypes = {FieldType::Integer,  FieldType::Boolean,  FieldType::Float,
                               FieldType::Currency, FieldType::Date,     FieldType::Time,
                               FieldType::DateTime, FieldType::LargeInt, FieldType::TimeStamp,
                               FieldType::ShortInt};
            r.Conversions = {{FieldType::LongWord, FieldType::Integer, 0},
                             {FieldType::Byte, FieldType::Integer, 0},
                             {FieldType::FMTBcd, FieldType::String, 50},
                             {FieldType::Single, FieldType::Currency, 0}};
            r.SizeWhenZero = 10;
            return r;
        }(),
    };
    return regras[static_cast<int>(rotina)];
}
