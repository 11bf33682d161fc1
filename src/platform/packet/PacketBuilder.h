// PacketBuilder: data packets from datasets and back. A query result (or any dataset)
// becomes a packet through a field-list rule: the caller's table of which column types
// keep their type with size 0, which types turn into others, what auto-increment columns
// become, and a last-word hook that may adjust a field or leave the column out. The
// service object's packet routines each pass their own rule; FieldListRule::Copy() keeps
// every field as it is (in-memory tables). Loading a packet into a MemTable and taking it
// back (FromMemTable) is lossless.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/FieldType.h"
#include "platform/packet/DataPacket.h"

namespace platform {

class DataSet;
class Field;
class MemTable;

struct TypeConversion {
    FieldType From;
    FieldType To;
    int Size = 0;
};

struct FieldListRule {
    // Types copied as they are with size 0.
    std::vector<FieldType> SizeZeroTypes;
    // Columns of the AutoInc type travel as plain Integer fields of size 0 (clients see an
    // ordinary integer); false keeps them AutoInc.
    bool AutoIncAsInteger = true;
    // Types that change (FMTBcd to String of 255, Byte to Integer, ...). Values follow:
    // a number that becomes text is written with the process-wide decimal separator.
    std::vector<TypeConversion> Conversions;
    // Size given to the other fields whose column reports size 0 (0 leaves it 0).
    int SizeWhenZero = 0;
    // Every other type keeps its type and the column's size. The flags of the column
    // (required, read-only, auto-increment) travel only when true here.
    bool KeepFlags = false;
    // Fields are named after the column's display name (its label when it has one).
    bool UseDisplayNames = true;
    // Last word on each field: may change it; false leaves the column out of the packet.
    std::function<bool(const Field& column, PacketField& field)> Adjust;

    // Every field as it is, by its name, flags included: an in-memory table's own packet.
    static FieldListRule Copy();
};

// The packet field a column becomes under the rule (before Adjust).
PacketField ApplyFieldListRule(const Field& column, const FieldListRule& rule);

}  // namespace platform
