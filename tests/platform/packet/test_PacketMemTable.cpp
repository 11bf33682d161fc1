// Packets and in-memory tables: a table's packet taken through its XML text and loaded
// into another table gives the same table back; deltas load as their resulting data; the
// field-list rule's parts each do their one thing on a table's fields.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/MemTable.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketBuilder.h"

using namespace platform;

namespace {

::testing::AssertionResult SameTableValue(const Variant& a, const Variant& b) {
    // The type is compared besides the value, so a value that comes back under another type fails
    // even where the two would compare equal.
    if (a.Type() != b.Type() || !(a == b))
        return ::testing::AssertionFailure() << "type " << int(a.Type()) << " '" << a.AsString()
                                             << "' vs type " << int(b.Type()) << " '"
                                             << b.AsString() << "'";
    return ::testing::AssertionSuccess();
}

// A table of every type a table holds, with a required text, a read-only field, an
// auto-increment key, decimals of both kinds and rows of edge values and nulls.
void FillTable(MemTable& t) {
    t.AddFieldDef("Id", FieldType::AutoInc);
    t.AddFieldDef("Nome", FieldType::String, 20, true);
    FieldDef& ro = t.AddFieldDef("Codigo", FieldType::String, 5);
    // The flag is set through the reference AddFieldDef returns, before CreateDataSet makes the
    // table's fields. The rows below still give this field values.
    ro.ReadOnly = true;
    t.AddFieldDef("Pequeno", FieldType::ShortInt);
    t.AddFieldDef("Octeto", FieldType::Byte);
    t.AddFieldDef("Curto", FieldType::SmallInt);
    t.AddFieldDef("Palavra", FieldType::Word);
    t.AddFieldDef("Inteiro", FieldType::Integer);
    t.AddFieldDef("SemSinal", FieldType::LongWord);
    t.AddFieldDef("Grande", FieldType::LargeInt);
    t.AddFieldDef("Ativo", FieldType::Boolean);
    t.AddFieldDef("Real", FieldType::Float);
    t.AddFieldDef("Valor", FieldType::Currency);
    // For the decimal types Size is the number of decimals and Precision the digits in all, so
    // both have to come through the packet.
    FieldDef& bcd = t.AddFieldDef("Preco", FieldType::BCD, 2);
    bcd.Precision = 10;
    FieldDef& fmt = t.AddFieldDef("Taxa", FieldType::FMTBcd, 6);
    fmt.Precision = 18;
    t.AddFieldDef("Data", FieldType::Date);
    t.AddFieldDef("Hora", FieldType::Time);
    t.AddFieldDef("Quando", FieldType::DateTime);
    t.AddFieldDef("Arquivo", FieldType::Blob);
    t.AddFieldDef("Obs", FieldType::Memo);
    t.CreateDataSet();
    // Mostly lower limits. Currency::FromRaw counts ten-thousandths, so -1 is -0.0001 and 1234567
    // is 123.4567. The blob is given its length of 3 because a plain literal would end at its
    // first zero byte. The markup characters and the carriage return test the XML escaping: an XML
    // reader turns an unescaped CR LF into a single LF. The null Id lets the table give the key.
    t.AppendRecord({Variant::Null(), "Ana & <Bia>", "A1", -128, 255, -32768, 65535,
                    int64_t(INT32_MIN), int64_t(UINT32_MAX), int64_t(INT64_MIN), true, -0.1,
                    Currency::FromRaw(-1), Currency::FromRaw(1234567), 0.000001,
                    EncodeDate(1899, 12, 29), EncodeTime(23, 59, 59, 999),
                    EncodeDateTime(1850, 6, 1, 10, 20, 30, 40), Bytes{std::string("\0\1\0", 3)},
                    "çãé\r\nfim"});
    // Nome alone has a value here, because it is the required field. The null Id is filled from
    // the counter again.
    t.AppendRecord({Variant::Null(), "-", Variant::Null(), Variant::Null(), Variant::Null(),
                    Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                    Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                    Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                    Variant::Null(), Variant::Null(), Variant::Null()});
    // Mostly upper limits, with an explicit key that jumps from 2 to 40, which the counter check
    // after the copy relies on. The empty blob and empty memo stand against the nulls of the row
    // before: the copy has to hold in each place what the source holds.
    t.AppendRecord({int64_t(40), "Último", "Z", 127, 0, 32767, 0, int64_t(INT32_MAX), 0,
                    int64_t(INT64_MAX), false, 1e300, Currency::FromRaw(INT64_MAX),
                    Currency::FromRaw(-99999999), -123456.123456, EncodeDate(2026, 12, 13),
                    EncodeTime(0, 0, 0, 1), EncodeDateTime(2026, 12, 13, 18, 0, 0, 999), Bytes{},
                    ""});
}

// Both tables must be open. Their cursors are moved and left at the end, so a caller that needs a
// position has to set it again afterwards.
void ExpectSameTable(MemTable& a, MemTable& b) {
    // An ASSERT here, because the loop indexes both lists with one counter. It leaves only this
    // helper; the calling test goes on after it.
    ASSERT_EQ(a.FieldDefs().size(), b.FieldDefs().size());
    for (size_t i = 0; i < a.FieldDefs().size(); ++i) {
        const FieldDef& x = a.FieldDefs()[i];
        const FieldDef& y = b.FieldDefs()[i];
        EXPECT_EQ(x.Name, y.Name);
        EXPECT_EQ(x.DataType, y.DataType) << x.Name;
        EXPECT_EQ(x.Size, y.Size) << x.Name;
        EXPECT_EQ(x.Required, y.Required) << x.Name;
        EXPECT_EQ(x.ReadOnly, y.ReadOnly) << x.Name;
        EXPECT_EQ(x.Precision, y.Precision) << x.Name;
        // The definition and the live field are two places that hold the flag, and Post depends on
        // it being in force, so both are compared.
        EXPECT_EQ(a.Fields(int(i)).Required(), b.Fields(int(i)).Required()) << x.Name;
    }
    // The row loop stops on a's end alone, so unequal counts must stop the comparison before it
    // starts.
    ASSERT_EQ(a.RecordCount(), b.RecordCount());
    a.First();
    b.First();
    for (; !a.Eof(); a.Next(), b.Next())
        for (int i = 0; i < a.FieldCount(); ++i)
            EXPECT_TRUE(SameTableValue(a.GetFieldValue(i), b.GetFieldValue(i)))
                << "row " << a.RecNo() << " field " << a.Fields(i).Name();
}

}  // namespace

TEST(PacketMemTable, TableToXmlAndBackIsLossless) {
    MemTable source;
    FillTable(source);
    // Packet and text are compared before any table is loaded, so a failure in the XML shows apart
    // from one in LoadIntoMemTable.
    auto packet = DataPacket::FromMemTable(source);
    auto read = DataPacket::FromXml(packet->ToXml());
    EXPECT_TRUE(*packet == *read);

    MemTable copy;
    // The copy has no fields and is not open: loading defines its fields from the packet and opens
    // it.
    read->LoadIntoMemTable(copy);
    ExpectSameTable(source, copy);
    // And the copy's packet is the first packet again, text for text.
    EXPECT_EQ(packet->ToXml(), DataPacket::FromMemTable(copy)->ToXml());

    // The copy still behaves as the table it came from: the counter goes on after the
    // highest key, the required check is back.
    copy.AppendRecord({Variant::Null(), "novo"});
    // The row just appended passed two of the twenty values; the rest are left out and do not stop
    // it from being stored.
    copy.Last();
    // The loaded keys are 1, 2 and 40, so the next is 41. A counter that went by the number of
    // rows would give 4.
    EXPECT_EQ(41, copy.FieldByName("Id").AsInteger());
    copy.Append();
    // The new row has no Nome, so the required check stops Post.
    EXPECT_THROW(copy.Post(), Exception);
    // The failed Post leaves the row pending, and Cancel drops it.
    copy.Cancel();
}

TEST(PacketMemTable, TheTablesCursorStaysWhereItWas) {
    MemTable t;
    FillTable(t);
    // The middle row of three, so a cursor left at the first or last row after the build would
    // show.
    t.SetRecNo(2);
    auto p = DataPacket::FromMemTable(t);
    // Three rows although the cursor stood on the second: the build starts from the first row, not
    // from the current one.
    EXPECT_EQ(3u, p->RowCount());
    EXPECT_EQ(2, t.RecNo());
}

TEST(PacketMemTable, PacketRowsFollowTheTablesOrderAndFilter) {
    MemTable t;
    t.AddFieldDef("Id", FieldType::Integer);
    t.AddFieldDef("Nome", FieldType::String, 10);
    t.CreateDataSet();
    // Appended as 3, 1, 2, sorted by the index to 1, 2, 3, and cut by the filter to 2, 3. The
    // packet must hold the rows in that view, not as they were stored.
    for (int i : {3, 1, 2}) t.AppendRecord({i, "n" + std::to_string(i)});
    t.SetIndexFieldNames("Id");
    t.SetFilter("Id > 1");
    t.SetFiltered(true);
    auto p = DataPacket::FromMemTable(t);
    ASSERT_EQ(2u, p->RowCount());
    EXPECT_EQ(2, p->Value(0, 0).AsInteger());
    EXPECT_EQ(3, p->Value(1, 0).AsInteger());
}

TEST(PacketMemTable, ADeltaLoadsAsTheDataAfterItsChanges) {
    std::vector<PacketField> fields(2);
    fields[0].Name = "Id";
    fields[0].Type = FieldType::Integer;
    fields[1].Name = "Nome";
    fields[1].Type = FieldType::String;
    fields[1].Size = 10;
    fields[1].Required = true;  // and still a row whose change set it to null loads
    DataPacket delta(fields);
    // An Original row holds the values before a change, and the Modified row right after it holds
    // the change. The two load as one row.
    delta.AppendRow({int64_t(1), "antigo"}, RowState::Original);
    auto mod = delta.AppendRow(RowState::Modified);
    // Only Nome is set. The Id cell left unset means unchanged, so the loaded row takes its 1 from
    // the Original row.
    mod[1] = "novo";
    delta.AppendRow({int64_t(2), "apagado"}, RowState::Deleted);
    delta.AppendRow({int64_t(3), "inserido"}, RowState::Inserted);
    delta.AppendRow({int64_t(4), "igual"}, RowState::Unmodified);
    delta.AppendRow({int64_t(5), "x"}, RowState::Original);
    auto nulled = delta.AppendRow(RowState::Modified);
    // Null set on purpose is a change, unlike a cell left unset: row 5 must load with a null Nome
    // and not with the old "x".
    nulled[1] = Variant::Null();

    MemTable t;
    // Going through the XML first means the text, too, must keep an unset cell apart from one set
    // to null.
    DataPacket::FromXml(delta.ToXml())->LoadIntoMemTable(t);
    // Seven packet rows make four: two Original and Modified pairs, one inserted and one
    // unmodified. The deleted row is left out.
    ASSERT_EQ(4, t.RecordCount());
    const struct { int id; Variant nome; } expected[] = {
        {1, "novo"}, {3, "inserido"}, {4, "igual"}, {5, Variant::Null()}};
    t.First();
    for (const auto& e : expected) {
        EXPECT_EQ(e.id, t.FieldByName("Id").AsInteger());
        EXPECT_TRUE(SameTableValue(e.nome, t.FieldByName("Nome").Value())) << e.id;
        t.Next();
    }
    // Loading a null into Nome does not cost the field its required flag.
    EXPECT_TRUE(t.FieldByName("Nome").Required());
}

// Each part of the rule on a field of a table, as the service object's routines use them.
TEST(PacketMemTable, FieldListRulePartsDecideTypeAndSize) {
    MemTable t;
    t.AddFieldDef("Id", FieldType::AutoInc);
    t.AddFieldDef("Total", FieldType::FMTBcd, 2).Precision = 12;
    t.AddFieldDef("Qtd", FieldType::Byte);
    t.AddFieldDef("Peso", FieldType::Single);
    t.AddFieldDef("Nome", FieldType::String, 30);
    t.AddFieldDef("Apelido", FieldType::String, 0);
    t.AddFieldDef("Criado", FieldType::DateTime);
    t.AddFieldDef("Grande", FieldType::LongWord);
    t.AddFieldDef("Curto", FieldType::SmallInt);
    t.AddFieldDef("Texto", FieldType::Memo);
    t.CreateDataSet();
    t.AppendRecord({Variant::Null(), Currency::FromRaw(1234500), 7, 1.25, "Ana", "A",
                    EncodeDateTime(2026, 1, 2, 3, 4, 5), int64_t(70000), 5, "memo"});

    FieldListRule rule;
    // These types are sent with size 0, which also keeps SizeWhenZero from applying to them.
    rule.SizeZeroTypes = {FieldType::Integer, FieldType::DateTime};
    // Each entry is source type, sent type and size. Total's size becomes 50 in place of its 2
    // decimals. Id has no entry: an AutoInc column goes out as Integer without one.
    rule.Conversions = {{FieldType::FMTBcd, FieldType::String, 50},
                        {FieldType::Byte, FieldType::Integer, 0},
                        {FieldType::LongWord, FieldType::Integer, 0},
                        {FieldType::Single, FieldType::Currency, 0}};
    // Used for text columns that end with size 0: Apelido and Texto get 10, while Nome keeps its
    // 30.
    rule.SizeWhenZero = 10;
    auto p = DataPacket::FromDataSet(t, rule);

    struct Case { const char* name; FieldType type; int size; Variant value; };
    const Case cases[] = {
        {"Id", FieldType::Integer, 0, int64_t(1)},
        {"Total", FieldType::String, 50, "123,45"},  // the process-wide decimal comma
        {"Qtd", FieldType::Integer, 0, int64_t(7)},
        {"Peso", FieldType::Currency, 0, Currency::FromRaw(12500)},
        {"Nome", FieldType::String, 30, "Ana"},
        {"Apelido", FieldType::String, 10, "A"},
        {"Criado", FieldType::DateTime, 0, EncodeDateTime(2026, 1, 2, 3, 4, 5)},
        {"Grande", FieldType::Integer, 0, int64_t(70000)},
        {"Curto", FieldType::SmallInt, 0, int64_t(5)},  // a number has no size to give
        {"Texto", FieldType::Memo, 10, "memo"},
    };
    ASSERT_EQ(std::size(cases), p->FieldCount());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.name, p->Field(i).Name);
        EXPECT_EQ(c.type, p->Field(i).Type) << c.name;
        EXPECT_EQ(c.size, p->Field(i).Size) << c.name;
        // Id is an auto-increment key in the table, yet under this rule the packet field carries
        // none of the three flags. A packet from FromMemTable does keep them, as the round trip
        // above needs.
        EXPECT_FALSE(p->Field(i).Required || p->Field(i).ReadOnly || p->Field(i).AutoInc) << c.name;
        EXPECT_TRUE(SameTableValue(c.value, p->Value(0, i))) << c.name;
    }
    // The tag is matched whole, so a size or a flag written for a plain Integer would fail here.
    EXPECT_NE(std::string::npos, p->ToXml().find("<FIELD attrname=\"Id\" fieldtype=\"i4\"/>"));
    EXPECT_TRUE(*p == *DataPacket::FromXml(p->ToXml()));  // sizes included

    // The hook has the last word: it may rename, retype or drop a column.
    rule.Adjust = [](const Field& column, PacketField& f) {
        // The hook gets the source column to decide by and the packet field to change; returning
        // false drops the column.
        if (column.Name() == "Nome") f.Size = 2;
        return column.Name() != "Apelido";
    };
    auto adjusted = DataPacket::FromDataSet(t, rule);
    EXPECT_EQ(-1, adjusted->FieldIndex("Apelido"));
    EXPECT_EQ("An", adjusted->Value(0, "Nome").AsString());  // cut to the new size

    // A number that does not fit the field it is sent in is an error, not another number.
    t.First();
    t.Edit();
    // 4294967295 is a valid LongWord, but the rule sends Grande as Integer, whose highest value is
    // 2147483647. The earlier 70000 did fit.
    t.FieldByName("Grande").SetAsLargeInt(int64_t(UINT32_MAX));
    t.Post();
    EXPECT_THROW(DataPacket::FromDataSet(t, rule), Exception);
}

TEST(PacketMemTable, NoPacketFromAClosedTableOrWithoutColumns) {
    MemTable t;
    t.AddFieldDef("Id", FieldType::Integer);
    // Caught by hand and not with EXPECT_THROW, because the message text is checked too.
    try {
        DataPacket::FromMemTable(t);
        ADD_FAILURE() << "a closed table gave a packet";
    } catch (const Exception& e) {
        EXPECT_EQ("Cannot perform this operation on a closed dataset", e.Message());
    }
    t.CreateDataSet();
    FieldListRule rule;
    // The table is now open, so the error can only come from the hook dropping its one column.
    rule.Adjust = [](const Field&, PacketField&) { return false; };
    EXPECT_THROW(DataPacket::FromDataSet(t, rule), Exception);
}
