// A delta packet applied as the provider engine walks it (changes, new and old values,
// the fields each change writes, nested details) and loaded into an in-memory dataset.
// Must never: crash, or reach a row or field the packet does not have.
// Checked: the dataset holds one row per unmodified, inserted or modified row.
#include "../support/FuzzTarget.h"
#include "platform/core/Exception.h"
#include "platform/db/MemTable.h"
#include "platform/packet/DataPacket.h"

using platform::DataPacket;
using platform::RowState;

namespace {

void Walk(const DataPacket& p, int depth) {
    for (const auto& change : p.Changes()) {
        for (size_t f = 0; f < p.FieldCount(); ++f) {
            (void)p.NewValue(change, f).AsString();
            if (change.Kind != RowState::Inserted) (void)p.OldValue(change, f);
            (void)p.Changed(change, f);
        }
    }
    for (size_t r = 0; r < p.RowCount(); ++r)
        for (size_t f = 0; f < p.FieldCount(); ++f)
            if (auto nested = p.Nested(r, f)) {
                FUZZ_CHECK(depth < 16, "nested datasets deeper than the reader's depth limit");
                Walk(*nested, depth + 1);
            }
}

}  // namespace

VELUMAR_FUZZ_TARGET(packet_delta) {
    std::shared_ptr<DataPacket> p;
    try {
        p = DataPacket::FromXml(velumar::fuzz::AsText(data, size));
    } catch (const platform::Exception&) {
        return 0;
    }
    try {
        Walk(*p, 0);
    } catch (const platform::Exception&) {
        // A value that does not convert to text is the converter's clear error.
    }
    size_t expected = 0;
    for (size_t r = 0; r < p->RowCount(); ++r) {
        const RowState s = p->State(r);
        if (s == RowState::Unmodified || s == RowState::Inserted || s == RowState::Modified) ++expected;
    }
    platform::MemTable table;
    try {
        p->LoadIntoMemTable(table);
    } catch (const platform::Exception&) {
        return 0;
    }
    FUZZ_CHECK(size_t(table.RecordCount()) == expected, "the dataset does not hold the delta's rows after its changes");
    return 0;
}
