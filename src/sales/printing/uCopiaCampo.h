// Copying a query row into a print packet, as the sale's ticket prints and the ALP web
// check-in's prints both fill theirs.
#pragma once

#include "platform/db/MemTable.h"
#include "platform/db/Query.h"

namespace copiacampo {

// A column of the source row into a packet field of its own type; NULL stays NULL, and a
// field the packet lacks is skipped.
inline void Copiar(platform::MemTable& t, const char* campo, const platform::Query& q, const char* coluna) {
    using platform::FieldType;
    platform::Field* f = t.FindField(campo);
    if (!f) return;
    const platform::Field& o = q.FieldByName(coluna);
    if (o.IsNull()) {
        f->Clear();
        return;
    }
    switch (f->DataType()) {
        case FieldType::String: f->SetAsString(o.AsString()); break;
        case FieldType::Integer: f->SetAsInteger(o.AsInteger()); break;
        case FieldType::Float: f->SetAsFloat(o.AsFloat()); break;
        case FieldType::Currency: f->SetAsCurrency(o.AsCurrency()); break;
        case FieldType::Boolean: f->SetAsBoolean(o.AsBoolean()); break;
        case FieldType::Date: f->SetAsDateTime(platform::DateOf(o.AsDateTime())); break;
        case FieldType::Time: f->SetAsDateTime(platform::TimeOf(o.AsDateTime())); break;
        default: f->SetAsDateTime(o.AsDateTime()); break;
    }
}
inline void Copiar(platform::MemTable& t, const char* campo, const platform::Query& q) { Copiar(t, campo, q, campo); }

}  // namespace copiacampo
