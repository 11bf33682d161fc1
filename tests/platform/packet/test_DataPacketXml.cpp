// Tests of the XML data-packet form: every field type written and read back unchanged,
// the exact text of each value form, delta rows, field names that are not XML names, text
// XML cannot carry, packets written by other writers, and the invalid-packet table.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketText.h"

using namespace platform;

namespace {

// The optional size lets the same helper serve fixed-width text and byte fields as well as types
// with no width. Size 0 makes no claim: in the header test, fields built without a size come out
// with no WIDTH attribute.
PacketField F(std::string name, FieldType type, int size = 0) {
    PacketField f;
    f.Name = std::move(name);
    f.Type = type;
    f.Size = size;
    return f;
}

// The scale is stored twice, as Size and as Scale, while precision has its own member.
// Decimal("Bcd", BCD, 10, 2) therefore holds Size 2, Precision 10, Scale 2 and is written as
// DECIMALS="2" WIDTH="10": for decimal types WIDTH is the precision, not the Size.
PacketField Decimal(std::string name, FieldType type, int precision, int scale) {
    PacketField f = F(std::move(name), type, scale);
    f.Precision = precision;
    f.Scale = scale;
    return f;
}

// Same type and same value (Variant's == lets 1 equal 1.0 and 1,0000).
::testing::AssertionResult SameValue(const Variant& a, const Variant& b) {
    // The types are compared first, so an integer 1 that comes back as a double 1.0 fails here
    // with both type numbers in the message, although the comparison below would let it pass.
    if (a.Type() != b.Type())
        return ::testing::AssertionFailure()
               << "type " << int(a.Type()) << " vs " << int(b.Type()) << " ('" << a.AsString()
               << "' vs '" << b.AsString() << "')";
    // Nulls and unassigned values also go through this ==, so two values of the same empty kind
    // must compare equal or the null and delta round trips would fail.
    if (!(a == b))
        return ::testing::AssertionFailure() << "'" << a.AsString() << "' vs '" << b.AsString() << "'";
    return ::testing::AssertionSuccess();
}

// Compares field definitions, row states and values, but not Params; tests that care about
// parameters compare them separately or compare the written text.
void ExpectSamePacket(const DataPacket& expected, const DataPacket& actual) {
    // The counts are asserted, not just expected, because the loops below index the actual packet
    // with the expected one's sizes. A failed ASSERT leaves this helper only; the calling test
    // goes on.
    ASSERT_EQ(expected.FieldCount(), actual.FieldCount());
    for (size_t i = 0; i < expected.FieldCount(); ++i)
        EXPECT_EQ(expected.Field(i), actual.Field(i)) << "field " << expected.Field(i).Name;
    ASSERT_EQ(expected.RowCount(), actual.RowCount());
    for (size_t r = 0; r < expected.RowCount(); ++r) {
        // The state is checked apart from the values, since a row read with the right values but
        // as unmodified would turn a change into plain data.
        EXPECT_EQ(expected.State(r), actual.State(r)) << "row " << r;
        for (size_t i = 0; i < expected.FieldCount(); ++i)
            EXPECT_TRUE(SameValue(expected.Value(r, i), actual.Value(r, i)))
                << "row " << r << " field " << expected.Field(i).Name;
    }
}

// The text of one attribute of the first ROW element.
std::string RowAttr(const std::string& xml, const std::string& name) {
    // The trailing space in the search text keeps it from stopping at "<ROWDATA>". It also passes
    // over "<ROW/>", so a packet whose rows have no attributes gives "<no row>".
    size_t row = xml.find("<ROW ");
    if (row == std::string::npos) return "<no row>";
    // The first "/>" is taken as the row's end. This holds for flat rows, because the writer turns
    // ">" inside a value into "&gt;"; a row with nested elements would be measured up to the end
    // of one of its children.
    size_t end = xml.find("/>", row);
    // The leading space anchors the whole attribute name: looking for "a" must not match the tail
    // of a longer name such as "data".
    std::string key = " " + name + "=\"";
    size_t p = xml.find(key, row);
    // A match beyond the row's end belongs to a later row, so it counts as absent here. "<absent>"
    // stays distinct from the empty string, which means the attribute is there with no text.
    if (p == std::string::npos || p > end) return "<absent>";
    p += key.size();
    // The next quote ends the value, because a quote inside the text is written as "&quot;". The
    // result is the raw escaped text, not the decoded value.
    return xml.substr(p, xml.find('"', p) - p);
}

// Relies on attrname being the first attribute of the element. The closing quote in the search
// keeps "Nome" from matching "NomeLargo".
std::string FieldXml(const std::string& xml, const std::string& name) {
    size_t p = xml.find("<FIELD attrname=\"" + name + "\"");
    if (p == std::string::npos) return "<absent>";
    // The 2 added takes in the "/>" itself, so the result is the complete element. For a nested
    // field the first "/>" belongs to an inner field, so this helper suits plain fields.
    return xml.substr(p, xml.find("/>", p) + 2 - p);
}

// Writes and reads in one step for tests that don't need the text in between; the returned packet
// is a new one that shares no state the tests depend on.
std::shared_ptr<DataPacket> RoundTrip(const DataPacket& p) {
    return DataPacket::FromXml(p.ToXml());
}

// One field of every type the packet carries, and rows of values that have broken
// packet writers before: limits, signs, dates before day zero, times with milliseconds,
// text with markup characters and accents, blobs with zero bytes.
DataPacket AllTypesPacket() {
    // One field is read-only and another required, so both flags are exercised along with the
    // types; a plain F() sets neither.
    PacketField autoinc = F("Id", FieldType::AutoInc);
    autoinc.ReadOnly = true;
    PacketField required = F("Nome", FieldType::String, 40);
    required.Required = true;
    DataPacket p({autoinc, required,
                  F("NomeLargo", FieldType::WideString, 30),
                  F("Pequeno", FieldType::ShortInt), F("Octeto", FieldType::Byte),
                  F("Curto", FieldType::SmallInt), F("Palavra", FieldType::Word),
                  F("Inteiro", FieldType::Integer), F("SemSinal", FieldType::LongWord),
                  F("Grande", FieldType::LargeInt), F("Ativo", FieldType::Boolean),
                  F("Real", FieldType::Float), F("RealCurto", FieldType::Single),
                  F("Valor", FieldType::Currency),
                  Decimal("Bcd", FieldType::BCD, 10, 2),
                  Decimal("Decimal", FieldType::FMTBcd, 18, 4),
                  Decimal("Taxa", FieldType::FMTBcd, 18, 8),
                  F("Data", FieldType::Date), F("Hora", FieldType::Time),
                  F("DataHora", FieldType::DateTime), F("Carimbo", FieldType::TimeStamp),
                  F("Octetos", FieldType::Bytes, 4), F("Arquivo", FieldType::Blob),
                  F("Obs", FieldType::Memo), F("ObsLarga", FieldType::WideMemo)});
    // The first row leans on the low limits. Currency::FromRaw counts ten-thousandths, so
    // FromRaw(-1) is -0.0001, and the Bcd value is -1234.5678: all four places must return
    // although the field's scale is 2. The byte strings are given an explicit length because a
    // zero byte would otherwise end the literal. EncodeDate(1899, 12, 29) is day -1, and
    // double(0.1f) is a value a single-precision field can hold exactly.
    p.AppendRow({int64_t(1), "Ana & \"Bia\" <sócias>", "Ação ÇÃO ñ 日本", int64_t(-128),
                 int64_t(255), int64_t(-32768), int64_t(65535), int64_t(INT32_MIN),
                 int64_t(UINT32_MAX), int64_t(INT64_MIN), true, -1234.5678e-10,
                 double(0.1f), Currency::FromRaw(-1), Currency::FromRaw(-12345678),
                 Currency::FromRaw(9223372036854775807), 0.12345678,
                 EncodeDate(1899, 12, 29), EncodeTime(23, 59, 59, 999),
                 EncodeDateTime(1800, 2, 28, 6, 30, 15, 7),
                 EncodeDateTime(2024, 2, 29, 0, 0, 0, 1),
                 Bytes{std::string("\0\1\xFF\0", 4)}, Bytes{std::string("\0\0\0z", 4)},
                 "linha 1\r\nlinha 2\ttab", "ÿ€"});
    // The second row takes the high limits and the empty forms: empty texts and empty Bytes must
    // come back empty, not null. The date-time of 30 December 1899 at midnight is the value 0,
    // which must not be mistaken for a missing one.
    p.AppendRow({int64_t(2), "", "", int64_t(127), int64_t(0), int64_t(32767), int64_t(0),
                 int64_t(INT32_MAX), int64_t(0), int64_t(INT64_MAX), false, 1e300,
                 -3.5, Currency(0), Currency::FromRaw(12345678901234), Currency::FromRaw(5),
                 -99999.00000001, EncodeDate(9999, 12, 31), EncodeTime(0, 0, 0, 0),
                 EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), EncodeDateTime(1, 1, 1, 12, 0, 0, 0),
                 Bytes{}, Bytes{}, "", ""});
    // The third row is null in all but the first two fields. The vector is sized from FieldCount
    // so it keeps matching if fields are added above; Nome gets a text because that field is
    // marked required.
    std::vector<Variant> nulls(p.FieldCount(), Variant::Null());
    nulls[0] = int64_t(3);
    nulls[1] = "x";
    p.AppendRow(nulls);
    return p;
}

}  // namespace

TEST(DataPacketXml, EveryFieldTypeSurvivesTheRoundTrip) {
    DataPacket p = AllTypesPacket();
    // The text is kept so that it can be compared with a second writing, which also covers what
    // ExpectSamePacket does not look at, such as the parameters.
    std::string xml = p.ToXml();
    auto back = DataPacket::FromXml(xml);
    ExpectSamePacket(p, *back);
    // And the text written from the read packet is the same text.
    EXPECT_EQ(xml, back->ToXml());
}

// Compares the exact text, so attribute order counts as well as content: other readers of the
// format are given these very forms.
TEST(DataPacketXml, HeaderAndFieldDefinitionsHaveTheClientDatasetForm) {
    std::string xml = AllTypesPacket().ToXml();
    // Position 0 means the packet starts with this text, with no byte-order mark, blank or line
    // break before the declaration or between the elements.
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">"
                           "<METADATA><FIELDS>"));
    struct Case { const char* name; const char* xml; };
    // Several types share a fieldtype and differ by SUBTYPE alone: i4 with Autoinc, r8 with Money,
    // and bin.hex with Binary, Text or WideText. Dropping a SUBTYPE would make the field come back
    // as another type. Wide strings give their width in bytes, so the 30 characters of NomeLargo
    // become WIDTH="60".
    const Case cases[] = {
        {"Id", "<FIELD attrname=\"Id\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"},
        {"Nome", "<FIELD attrname=\"Nome\" fieldtype=\"string\" required=\"true\" WIDTH=\"40\"/>"},
        {"NomeLargo", "<FIELD attrname=\"NomeLargo\" fieldtype=\"string.uni\" WIDTH=\"60\"/>"},
        {"Pequeno", "<FIELD attrname=\"Pequeno\" fieldtype=\"i1\"/>"},
        {"Octeto", "<FIELD attrname=\"Octeto\" fieldtype=\"ui1\"/>"},
        {"Curto", "<FIELD attrname=\"Curto\" fieldtype=\"i2\"/>"},
        {"Palavra", "<FIELD attrname=\"Palavra\" fieldtype=\"ui2\"/>"},
        {"Inteiro", "<FIELD attrname=\"Inteiro\" fieldtype=\"i4\"/>"},
        {"SemSinal", "<FIELD attrname=\"SemSinal\" fieldtype=\"ui4\"/>"},
        {"Grande", "<FIELD attrname=\"Grande\" fieldtype=\"i8\"/>"},
        {"Ativo", "<FIELD attrname=\"Ativo\" fieldtype=\"boolean\"/>"},
        {"Real", "<FIELD attrname=\"Real\" fieldtype=\"r8\"/>"},
        {"RealCurto", "<FIELD attrname=\"RealCurto\" fieldtype=\"r4\"/>"},
        {"Valor", "<FIELD attrname=\"Valor\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"},
        {"Bcd", "<FIELD attrname=\"Bcd\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>"},
        {"Decimal", "<FIELD attrname=\"Decimal\" fieldtype=\"fixedFMT\" DECIMALS=\"4\" WIDTH=\"18\"/>"},
        {"Data", "<FIELD attrname=\"Data\" fieldtype=\"date\"/>"},
        {"Hora", "<FIELD attrname=\"Hora\" fieldtype=\"time\"/>"},
        {"DataHora", "<FIELD attrname=\"DataHora\" fieldtype=\"dateTime\"/>"},
        {"Carimbo", "<FIELD attrname=\"Carimbo\" fieldtype=\"SQLdateTime\"/>"},
        {"Octetos", "<FIELD attrname=\"Octetos\" fieldtype=\"bin.hex\" WIDTH=\"4\"/>"},
        {"Arquivo", "<FIELD attrname=\"Arquivo\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"},
        {"Obs", "<FIELD attrname=\"Obs\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"},
        {"ObsLarga", "<FIELD attrname=\"ObsLarga\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"},
    };
    // The name sent with each check tells which row of the table failed; a field missing from the
    // packet shows as "<absent>" against its expected element.
    for (const auto& c : cases) EXPECT_EQ(c.xml, FieldXml(xml, c.name)) << c.name;
    // With no parameters and no changes an empty PARAMS element is still written, between the
    // field list and the rows.
    EXPECT_NE(std::string::npos, xml.find("</FIELDS><PARAMS/></METADATA><ROWDATA><ROW "));
    // The closing tags are 10 + 13 = 23 characters long, so this position means that nothing, not
    // even a line break, follows the root element.
    EXPECT_EQ(xml.size() - 23, xml.rfind("</ROWDATA></DATAPACKET>"));
}

TEST(DataPacketXml, ValuesAreWrittenInThePacketForms) {
    // Each case stands alone with its own field definition, since the same value is written
    // differently by type: a date-time gives "20260102" in a Date field and "13:14:15160" in a
    // Time field.
    struct Case { PacketField field; Variant value; const char* text; };
    // Milliseconds follow the seconds as three digits with no separator, so 7:05:03.009 is
    // "07:05:03009". In a negative date-time the fraction still counts forward from midnight:
    // -1.25 is day -1 (29 December 1899) plus a quarter of a day, 06:00. Blob bytes are base64 in
    // spite of the "bin.hex" type name, so 00 FF 10 becomes "AP8Q", while a Memo of the same
    // fieldtype is plain escaped text.
    const Case cases[] = {
        {F("a", FieldType::Integer), int64_t(-42), "-42"},
        {F("a", FieldType::LargeInt), int64_t(INT64_MIN), "-9223372036854775808"},
        {F("a", FieldType::Integer), "17", "17"},  // a text converted by the variant rules
        {F("a", FieldType::Boolean), true, "TRUE"},
        {F("a", FieldType::Boolean), false, "FALSE"},
        {F("a", FieldType::Float), 2.5, "2.5"},
        {F("a", FieldType::Float), -0.1, "-0.1"},
        {F("a", FieldType::Float), 1e20, "1E20"},
        {F("a", FieldType::Float), 1.5e-7, "1.5E-7"},
        {F("a", FieldType::Single), double(0.1f), "0.1"},
        {F("a", FieldType::Currency), Currency::FromRaw(123456789), "12345.6789"},
        {F("a", FieldType::Currency), Currency::FromRaw(-1), "-0.0001"},
        {F("a", FieldType::Currency), Currency(3), "3"},
        {F("a", FieldType::Currency), Currency::FromRaw(-125000), "-12.5"},
        {Decimal("a", FieldType::FMTBcd, 18, 2), Currency::FromRaw(10500), "1.05"},
        {Decimal("a", FieldType::FMTBcd, 18, 8), 0.00000001, "1E-8"},
        {F("a", FieldType::Date), EncodeDate(2026, 12, 13), "20261213"},
        {F("a", FieldType::Date), EncodeDate(1899, 12, 29), "18991229"},
        {F("a", FieldType::Date), EncodeDate(1500, 3, 1), "15000301"},
        {F("a", FieldType::Date), EncodeDateTime(2026, 1, 2, 13, 0, 0), "20260102"},
        {F("a", FieldType::Time), EncodeTime(7, 5, 3, 9), "07:05:03009"},
        {F("a", FieldType::Time), EncodeDateTime(2026, 1, 2, 13, 14, 15, 160), "13:14:15160"},
        {F("a", FieldType::DateTime), EncodeDateTime(2026, 12, 13, 18, 34, 55, 123),
         "20261213T18:34:55123"},
        {F("a", FieldType::DateTime), EncodeDateTime(1899, 12, 29, 6, 0, 0), "18991229T06:00:00000"},
        {F("a", FieldType::DateTime), TDateTime(-1.25), "18991229T06:00:00000"},
        {F("a", FieldType::TimeStamp), TDateTime(0.5), "18991230T12:00:00000"},
        // 23:59:59.9996 rounds to the next midnight, not to a 24th hour.
        {F("a", FieldType::DateTime), TDateTime(1.0 - 0.0004 / 86400.0), "18991231T00:00:00000"},
        {F("a", FieldType::String, 10), "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
        {F("a", FieldType::String, 10), "l1\r\nl2\tx", "l1&#13;&#10;l2&#9;x"},
        {F("a", FieldType::String, 10), "São João", "São João"},
        {F("a", FieldType::String, 10), "", ""},
        {F("a", FieldType::Memo), "<b>", "&lt;b&gt;"},
        {F("a", FieldType::Blob), Bytes{std::string("\0\xFF\x10", 3)}, "AP8Q"},
        {F("a", FieldType::Blob), Bytes{"ab"}, "YWI="},
        {F("a", FieldType::Blob), Bytes{}, ""},
    };
    for (const auto& c : cases) {
        // A fresh packet with one field and one row per case makes "a" the row's sole value, so
        // RowAttr cannot pick up text from another case.
        DataPacket p({c.field});
        p.AppendRow({c.value});
        std::string xml = p.ToXml();
        // For the empty string and the empty blob this checks that the attribute is present with
        // no text; a writer that left it out would give "<no row>" here.
        EXPECT_EQ(c.text, RowAttr(xml, "a")) << xml;
    }
}

TEST(DataPacketXml, NullIsAnAbsentAttributeAndEmptyTextIsNot) {
    // One text and one number field, because the values easily confused with null differ: the
    // empty string for one and zero for the other.
    DataPacket p({F("Texto", FieldType::String, 5), F("Numero", FieldType::Integer)});
    p.AppendRow({Variant::Null(), Variant::Null()});
    p.AppendRow({"", int64_t(0)});
    p.AppendRow(RowState::Unmodified);  // a row filled with nulls
    std::string xml = p.ToXml();
    // A row of nulls shrinks to "<ROW/>" but must still be written, or the row count and the
    // position of later rows would change on reading.
    EXPECT_NE(std::string::npos, xml.find("<ROWDATA><ROW/><ROW Texto=\"\" Numero=\"0\"/><ROW/></ROWDATA>"));
    auto back = DataPacket::FromXml(xml);
    EXPECT_TRUE(back->Value(0, 0).IsNull());
    EXPECT_TRUE(back->Value(0, 1).IsNull());
    // SameValue and not AsString here, as a null shown as empty text could otherwise pass for the
    // empty string.
    EXPECT_TRUE(SameValue(Variant(""), back->Value(1, 0)));
    EXPECT_TRUE(SameValue(Variant(int64_t(0)), back->Value(1, 1)));
    EXPECT_TRUE(back->Value(2, 0).IsNull());
}

TEST(DataPacketXml, DeltaRowsKeepStatesOriginalsAndNulledFields) {
    // The rows cover each state in turn: an original directly followed by its modification, an
    // insertion, a deletion and an unmodified row. The pair's order matters, since the modified
    // row finds its old values in the row before it.
    DataPacket p({F("Id", FieldType::Integer), F("Nome", FieldType::String, 20),
                  F("Obs", FieldType::String, 20)});
    p.AppendRow({int64_t(1), "Ana", "velha"}, RowState::Original);
    // AppendRow with just a state gives back access to the new row's values, and assignments
    // through it land in the packet. Values not assigned in a Modified row stay unassigned, which
    // is a third case beside null and a value.
    auto mod = p.AppendRow(RowState::Modified);
    mod[1] = "Ana Maria";       // changed
    mod[2] = Variant::Null();   // set to null; Id stays "not changed"
    p.AppendRow({int64_t(7), "Novo", Variant::Null()}, RowState::Inserted);
    p.AppendRow({int64_t(3), "Apagado", "x"}, RowState::Deleted);
    p.AppendRow({int64_t(4), "Intocado", "y"});

    std::string xml = p.ToXml();
    // CHANGE_LOG is a list of triples: row number, original's row number or 0, and state, with
    // rows counted from 1. "2 1 8" says row 2 modifies row 1; "3 0 4" is the insertion and "4 0 2"
    // the deletion. The original row and the unmodified row get no triple of their own.
    EXPECT_NE(std::string::npos, xml.find("<PARAMS CHANGE_LOG=\"2 1 8 3 0 4 4 0 2\"/>")) << xml;
    // In a modified row a missing attribute means "not changed", so a field set to null needs
    // another mark: RowNulls lists it by position counted from 1, here "3" for Obs. The inserted
    // row needs no such list, because there a missing attribute can only mean null.
    EXPECT_NE(std::string::npos,
              xml.find("<ROW RowState=\"1\" Id=\"1\" Nome=\"Ana\" Obs=\"velha\"/>"
                       "<ROW RowState=\"8\" Nome=\"Ana Maria\" RowNulls=\"3\"/>"
                       "<ROW RowState=\"4\" Id=\"7\" Nome=\"Novo\"/>"))
        << xml;

    auto back = RoundTrip(p);
    ExpectSamePacket(p, *back);
    EXPECT_TRUE(back->IsDelta());
    // The API counts rows from 0, unlike CHANGE_LOG, so the modified row 1 has original 0. A row
    // with no original answers -1, which can't be confused with the first row.
    EXPECT_EQ(0, back->OriginalRowOf(1));
    EXPECT_EQ(-1, back->OriginalRowOf(2));
    EXPECT_TRUE(back->Value(1, 0).IsUnassigned());  // not changed
    EXPECT_TRUE(back->Value(1, 2).IsNull());        // changed to null
    EXPECT_FALSE(p.Row(4).empty());
    // A packet made entirely of unmodified rows is data, not a delta, even when it holds nulls.
    EXPECT_FALSE(AllTypesPacket().IsDelta());

    // Walking the changes as apply-updates does: what each writes and which key it finds.
    auto changes = back->Changes();
    // Five rows give three changes: the original is folded into its modification, and the
    // unmodified row is left out. The count is asserted because the lines below index the list.
    ASSERT_EQ(3u, changes.size());
    const DeltaChange& m = changes[0];
    EXPECT_EQ(RowState::Modified, m.Kind);
    EXPECT_EQ(0, m.Original);
    // An unassigned value in the modified row is what makes a field count as unchanged; the null
    // in Obs two lines down does count as a change.
    EXPECT_FALSE(back->Changed(m, 0));
    EXPECT_TRUE(back->Changed(m, 1));
    EXPECT_TRUE(back->Changed(m, 2));
    // NewValue falls back to the original when the modified row leaves the field unassigned.
    // Without this the key would be missing exactly when it was not edited.
    EXPECT_EQ(1, back->NewValue(m, 0).AsInteger());  // the key, from the original
    EXPECT_EQ("Ana Maria", back->NewValue(m, 1).AsString());
    EXPECT_TRUE(back->NewValue(m, 2).IsNull());
    EXPECT_EQ("velha", back->OldValue(m, 2).AsString());
    const DeltaChange& ins = changes[1];
    EXPECT_EQ(RowState::Inserted, ins.Kind);
    // For an insertion there is no old row to compare with, so a field counts as changed when it
    // holds a value; the null Obs does not.
    EXPECT_TRUE(back->Changed(ins, 1));
    EXPECT_FALSE(back->Changed(ins, 2));
    EXPECT_TRUE(back->OldValue(ins, 0).IsNull());
    const DeltaChange& del = changes[2];
    EXPECT_EQ(RowState::Deleted, del.Kind);
    // A deleted row carries its own old values, so OldValue reads them from the row itself rather
    // than from a paired original.
    EXPECT_EQ(3, back->OldValue(del, 0).AsInteger());
    EXPECT_FALSE(back->Changed(del, 1));
}

// A master with two nested datasets (one of them nesting a third level): the field list
// and rows in the client dataset's element form, a delta whose unchanged master row only
// carries detail changes, and the forms a reader must refuse.
TEST(DataPacketXml, NestedDatasetsTravelAsChildRowsBothWays) {
    // The definitions are built from the inside out. PacketField holds its sub-fields in Fields,
    // and notas is copied into itens, so its list must be filled before that copy is made.
    PacketField notas = F("Notas", FieldType::DataSet);
    notas.Fields = {F("Texto", FieldType::String, 10)};
    PacketField itens = F("Itens", FieldType::DataSet);
    itens.Fields = {F("Id", FieldType::LargeInt), F("Nome", FieldType::String, 10), notas};
    PacketField vazio = F("Vazio", FieldType::DataSet);
    vazio.Fields = {F("X", FieldType::Integer)};
    // campos is used for both the data packet and the delta below, which keeps the field list the
    // same while the rows differ.
    const std::vector<PacketField> campos = {F("Id", FieldType::Integer), itens, vazio};

    // Builds an Itens value from rows with their states. The list is taken by value so the cell
    // values can be moved out of it, and the result is wrapped as a shared pointer to a const
    // packet, the form in which a Variant carries a nested dataset.
    auto itensDe = [&](std::vector<std::pair<std::vector<Variant>, RowState>> linhas) {
        auto n = std::make_shared<DataPacket>(itens.Fields);
        for (auto& [valores, estado] : linhas) n->AppendRow(std::move(valores), estado);
        return Variant(std::shared_ptr<const DataPacket>(n));
    };
    // The same for a Notas value, with a single unmodified row.
    auto notasDe = [&](const char* texto) {
        auto n = std::make_shared<DataPacket>(notas.Fields);
        n->AppendRow({Variant(texto)});
        return Variant(std::shared_ptr<const DataPacket>(n));
    };
    DataPacket p(campos);
    // Row 1 sets three situations side by side: a detail with its own third level, a detail whose
    // nested value is null, and an empty but present dataset in Vazio. The second master row has
    // nulls where the first has datasets.
    p.AppendRow({int64_t(1),
                 itensDe({{{int64_t(10), "a&b", notasDe("n1")}, RowState::Unmodified},
                          {{int64_t(11), Variant::Null(), Variant::Null()}, RowState::Unmodified}}),
                 Variant(std::shared_ptr<const DataPacket>(std::make_shared<DataPacket>(vazio.Fields)))});
    p.AppendRow({int64_t(2), Variant::Null(), Variant::Null()});

    const std::string xml = p.ToXml();
    // A nested field is not closed with "/>": it holds its own FIELDS and PARAMS, repeated at each
    // level in the same way.
    EXPECT_NE(std::string::npos,
              xml.find("<FIELD attrname=\"Itens\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"Id\" "
                       "fieldtype=\"i8\"/><FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"10\"/>"
                       "<FIELD attrname=\"Notas\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"Texto\" "
                       "fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></FIELD></FIELDS><PARAMS/></FIELD>"))
        << xml;
    // A child row's element is "ROW" plus the field name, such as ROWItens, inside an element
    // named after the field. An empty dataset is an open and close tag, while a null one has no
    // element, so the two stay apart on reading.
    EXPECT_NE(std::string::npos,
              xml.find("<ROWDATA><ROW Id=\"1\"><Itens><ROWItens Id=\"10\" Nome=\"a&amp;b\"><Notas>"
                       "<ROWNotas Texto=\"n1\"/></Notas></ROWItens><ROWItens Id=\"11\"/></Itens><Vazio></Vazio>"
                       "</ROW><ROW Id=\"2\"/></ROWDATA>"))
        << xml;
    auto back = DataPacket::FromXml(xml);
    // The packets are compared with == so that nested contents are compared too, through all
    // levels.
    EXPECT_TRUE(*back == p);
    EXPECT_EQ(xml, back->ToXml());
    EXPECT_FALSE(back->IsDelta());
    ASSERT_TRUE(back->Nested(0, 1));
    // Follows the path down: row 0 of the master, its Itens in field 1, row 0 there, its Notas in
    // field 2, and the text in that packet's first field.
    EXPECT_EQ("n1", back->Nested(0, 1)->Nested(0, 2)->Value(0, 0).AsString());
    EXPECT_EQ(0u, back->Nested(0, 2)->RowCount());
    EXPECT_FALSE(back->Nested(1, 1));  // null: no element

    // A delta: master 1 unchanged with an inserted, a modified (a field nulled) and a
    // deleted detail; master 2 modified without detail changes.
    DataPacket d(campos);
    // The master row keeps the default unmodified state and the changes sit in its detail. In the
    // modified detail, Variant() leaves a field unchanged and Variant::Null() sets it to null, so
    // just Nome, the second field, goes into RowNulls="2". The original with Id 10 comes right
    // before that row, as the pairing needs.
    d.AppendRow({int64_t(1),
                 itensDe({{{int64_t(0), "novo", Variant::Null()}, RowState::Inserted},
                          {{int64_t(10), "a", Variant::Null()}, RowState::Original},
                          {{Variant(), Variant::Null(), Variant()}, RowState::Modified},
                          {{int64_t(11), "b", Variant::Null()}, RowState::Deleted}}),
                 Variant::Null()});
    d.AppendRow({int64_t(2), Variant::Null(), Variant::Null()}, RowState::Original);
    // Pairs with the original just before it and changes the master's own key from 2 to 3; both
    // nested fields are unassigned, so no element is written for them.
    d.AppendRow({int64_t(3), Variant(), Variant()}, RowState::Modified);
    EXPECT_TRUE(d.IsDelta());
    const std::string dx = d.ToXml();
    EXPECT_NE(std::string::npos,
              dx.find("<ROW Id=\"1\"><Itens><ROWItens RowState=\"4\" Id=\"0\" Nome=\"novo\"/>"
                      "<ROWItens RowState=\"1\" Id=\"10\" Nome=\"a\"/><ROWItens RowState=\"8\" RowNulls=\"2\"/>"
                      "<ROWItens RowState=\"2\" Id=\"11\" Nome=\"b\"/></Itens></ROW>"))
        << dx;
    auto db = DataPacket::FromXml(dx);
    EXPECT_TRUE(*db == d);
    EXPECT_TRUE(db->IsDelta());
    auto det = db->Nested(0, 1);
    ASSERT_TRUE(det);
    auto mud = det->Changes();
    // Four detail rows make three changes, because the original joins its modification; mud[1] is
    // therefore the modified row.
    ASSERT_EQ(3u, mud.size());
    EXPECT_EQ(RowState::Modified, mud[1].Kind);
    EXPECT_TRUE(det->NewValue(mud[1], 1).IsNull());
    // The detail's key comes from its original row inside the nested packet, so pairing works at
    // that level as it does for master rows.
    EXPECT_EQ(10, det->NewValue(mud[1], 0).AsInteger());
    EXPECT_TRUE(db->Value(2, 1).IsUnassigned());  // a modified row without the element: not changed

    // Forms a reader refuses.
    const std::string head = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Id\" fieldtype=\"i4\"/>"
                             "<FIELD attrname=\"Itens\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"X\" "
                             "fieldtype=\"i4\"/></FIELDS></FIELD></FIELDS></METADATA><ROWDATA>";
    // The head and tail are fixed and valid, so a refusal in the table below can come from the
    // rows alone.
    const std::string tail = "</ROWDATA></DATAPACKET>";
    // The counterpart of the refusals: a well-formed nested row loads with the same head. It also
    // shows that the nested field may leave out its PARAMS.
    EXPECT_EQ(1u, DataPacket::FromXml(head + "<ROW Id=\"1\"><Itens><ROWItens X=\"5\"/></Itens></ROW>" + tail)
                      ->Nested(0, 1)->RowCount());
    struct Case { const char* what; std::string rows; };
    // The cases break one rule each: where a nested value may stand, which element names are
    // allowed inside a row, the type of an inner value, and the rule that a modified row needs an
    // original before it, which holds inside details too.
    const Case ruins[] = {
        {"nested rows as an attribute", "<ROW Id=\"1\" Itens=\"5\"/>"},
        {"an element of no nested field", "<ROW Id=\"1\"><Outro/></ROW>"},
        {"an element named as a plain field", "<ROW><Id/></ROW>"},
        {"a nested row named as a master row", "<ROW><Itens><ROW X=\"5\"/></Itens></ROW>"},
        {"a nested value of the wrong type", "<ROW><Itens><ROWItens X=\"cinco\"/></Itens></ROW>"},
        {"a nested change with no original", "<ROW><Itens><ROWItens RowState=\"8\" X=\"5\"/></Itens></ROW>"},
    };
    for (const auto& c : ruins) {
        try {
            DataPacket::FromXml(head + c.rows + tail);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Exception& e) {
            // The inner errors surface with the same general message as those of plain rows, so a
            // caller has one message to expect for a malformed packet.
            EXPECT_EQ(std::string(kInvalidDataPacket), e.Message()) << c.what;
        }
    }
    // A nested packet whose fields are not its field's cannot be written.
    DataPacket torto(campos);
    // AppendRow takes the value without comparing field lists; the mismatch, a field X where Id,
    // Nome and Notas are expected, shows up when the packet is written.
    torto.AppendRow({int64_t(1), Variant(std::shared_ptr<const DataPacket>(std::make_shared<DataPacket>(vazio.Fields))),
                     Variant::Null()});
    EXPECT_THROW(torto.ToXml(), Exception);
}

TEST(DataPacketXml, FieldNamesThatAreNotXmlNamesStillTravel) {
    // Each name fails as an attribute name for its own reason: a space, a leading digit, a slash,
    // a colon, a sign outside the name characters. "RowState" is a valid name but collides with
    // the attribute that holds a row's state.
    DataPacket p({F("Valor Total", FieldType::Integer), F("1a", FieldType::Integer),
                  F("RowState", FieldType::Integer), F("Preço/Unid.", FieldType::Integer),
                  F("a:b", FieldType::Integer), F("Preço×Qtd", FieldType::Integer)});
    p.AppendRow({int64_t(1), int64_t(2), int64_t(3), int64_t(4), int64_t(5), int64_t(6)});
    // The escape is "_x", four hexadecimal digits and "_". The multiplication sign is U+00D7, so
    // it becomes "_x00D7_", while the letter "ç" is allowed in XML names and stays as it is.
    EXPECT_NE(std::string::npos, p.ToXml().find(" Preço_x00D7_Qtd=\"6\""));
    std::string xml = p.ToXml();
    // In the field list the name is an attribute's value, not its name, so it is written as it
    // stands there.
    EXPECT_NE(std::string::npos, xml.find("<FIELD attrname=\"Valor Total\""));
    EXPECT_EQ("1", RowAttr(xml, "Valor_x0020_Total"));
    // Escaping just the first letter, R as _x0052_, is enough to keep the field apart from the
    // row's own RowState attribute.
    EXPECT_EQ("3", RowAttr(xml, "_x0052_owState"));
    auto back = RoundTrip(p);
    ExpectSamePacket(p, *back);
    // The field's value 3 must not have been taken for a row state.
    EXPECT_EQ(RowState::Unmodified, back->State(0));
}

TEST(DataPacketXml, TextXmlCannotCarryIsReplacedNotLeftToBreakThePacket) {
    DataPacket p({F("a", FieldType::String, 20)});
    // XML 1.0 has no way to carry the character U+0001, not even as a numeric reference, so it
    // becomes U+FFFD, whose UTF-8 bytes are EF BF BD.
    p.AppendRow({std::string("x\x01y")});
    // C3 opens a two-byte sequence but a space follows. The lone byte is replaced and the space is
    // kept, so one bad byte does not swallow its neighbour.
    p.AppendRow({std::string("bad \xC3 utf8 \xFF")});
    // A complete three-byte character is left alone, which shows that the replacement goes by
    // validity and not by the high bit.
    p.AppendRow({std::string("ok \xE2\x82\xAC")});
    auto back = RoundTrip(p);
    EXPECT_EQ("x\xEF\xBF\xBDy", back->Value(0, 0).AsString());
    EXPECT_EQ("bad \xEF\xBF\xBD utf8 \xEF\xBF\xBD", back->Value(1, 0).AsString());
    EXPECT_EQ("ok €", back->Value(2, 0).AsString());
}

TEST(DataPacketXml, ReadsPacketsOfOtherWriters) {
    // Spacing, an encoding declaration, PARAMS of the dataset, a lower-case type name,
    // values without milliseconds, a decimal comma, lower-case Booleans, unknown attributes.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<DATAPACKET Version="2.0">
  <METADATA>
    <FIELDS>
      <FIELD attrname="ID" fieldtype="i4" required="true"/>
      <FIELD attrname="NOME" fieldtype="string" WIDTH="60"/>
      <FIELD attrname="QUANDO" fieldtype="datetime"/>
      <FIELD attrname="HORA" fieldtype="time"/>
      <FIELD attrname="VALOR" fieldtype="r8"/>
      <FIELD attrname="OK" fieldtype="boolean"/>
      <FIELD attrname="DOC" fieldtype="bin.hex" SUBTYPE="Graphics" WIDTH="8"/>
      <FIELD attrname="COD" fieldtype="string" SUBTYPE="Guid" WIDTH="38"/>
    </FIELDS>
    <PARAMS DEFAULT_ORDER="1" PRIMARY_KEY="1" LCID="1046"/>
  </METADATA>
  <ROWDATA>
    <ROW ID="1" NOME="Jo&#227;o &amp; Cia" QUANDO="20261213T08:30:00" HORA="08:30:00" VALOR="12,5" OK="true" DOC="YQ==" EXTRA="?"/>
    <ROW RowState="4" ID="2" QUANDO="20261213"/>
  </ROWDATA>
</DATAPACKET>)";
    // The blanks and line breaks between the elements are text nodes to an XML parser; the reader
    // has to pass over them rather than take them for unexpected content.
    auto p = DataPacket::FromXml(xml);
    ASSERT_EQ(8u, p->FieldCount());
    EXPECT_TRUE(p->Field(0).Required);
    EXPECT_EQ(FieldType::DateTime, p->Field(2).Type);
    // "Graphics" is not a subtype this writer is shown to produce; it reads as a plain blob, and
    // the declared width is kept as Size.
    EXPECT_EQ(FieldType::Blob, p->Field(6).Type);
    EXPECT_EQ(8, p->Field(6).Size);
    // An unfamiliar subtype on a string does not change its type either: the Guid column is a
    // string of 38.
    EXPECT_EQ(FieldType::String, p->Field(7).Type);
    EXPECT_EQ(38, p->Field(7).Size);
    ASSERT_EQ(2u, p->RowCount());
    // The lookup by name ignores letter case, and the value shows that the character reference and
    // the entity were both decoded.
    EXPECT_EQ("João & Cia", p->Value(0, "nome").AsString());
    EXPECT_TRUE(SameValue(Variant(EncodeDateTime(2026, 12, 13, 8, 30, 0)), p->Value(0, 2)));
    EXPECT_TRUE(SameValue(Variant(EncodeTime(8, 30, 0)), p->Value(0, 3)));
    EXPECT_TRUE(SameValue(Variant(12.5), p->Value(0, 4)));
    EXPECT_TRUE(SameValue(Variant(true), p->Value(0, 5)));
    EXPECT_TRUE(SameValue(Variant(Bytes{"a"}), p->Value(0, 6)));
    EXPECT_EQ(RowState::Inserted, p->State(1));
    // A date-time field accepts a date alone and takes it as midnight of that day.
    EXPECT_TRUE(SameValue(Variant(EncodeDate(2026, 12, 13)), p->Value(1, 2)));
    // In an inserted row an absent attribute is null, not "unchanged"; the latter belongs to
    // modified rows.
    EXPECT_TRUE(p->Value(1, 1).IsNull());
    // The parameters are kept as an ordered list, so they can be written again in the same order.
    // The change log added on writing, "2 0 4", comes from the row states: row 2, no original,
    // inserted.
    ASSERT_EQ(3u, p->Params.size());
    EXPECT_EQ("LCID", p->Params[2].first);
    EXPECT_EQ("1046", p->Params[2].second);
    // The dataset's own parameters go back out as they came.
    EXPECT_NE(std::string::npos,
              p->ToXml().find("<PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" LCID=\"1046\" CHANGE_LOG=\"2 0 4\"/>"));
}

TEST(DataPacketXml, ParameterNamesComeBackAsTheyWereRead) {
    // A parameter name that is no plain XML name is written escaped, and the escape is
    // read back (the packet_xml fuzz target found "L:ID" coming back as "L_x003A_ID").
    const std::string xml =
        R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
        R"(<FIELD attrname="Id" fieldtype="i4"/></FIELDS><PARAMS L:ID="1046" A_x0020_B="x"/></METADATA>)"
        R"(<ROWDATA><ROW Id="1"/></ROWDATA></DATAPACKET>)";
    auto p = DataPacket::FromXml(xml);
    ASSERT_EQ(2u, p->Params.size());
    // A colon is accepted in a parameter name that arrives unescaped, while "A_x0020_B" is decoded
    // to a name with a space. Both spellings end up as the real name in memory.
    EXPECT_EQ("L:ID", p->Params[0].first);
    EXPECT_EQ("A B", p->Params[1].first);
    // Goes through the written text once more: the name with a colon must leave in a form that
    // reads back as the same name, and not as its escape.
    auto again = DataPacket::FromXml(p->ToXml());
    EXPECT_EQ(p->Params, again->Params);
    EXPECT_TRUE(*again == *p);

    // A name that holds an escape's text as it stands keeps it: its "_" goes out escaped.
    p->Params.push_back({"A_x0020_B", "y"});
    // This one only begins like an escape, without the closing "_". It covers the border between
    // text that must be protected and text that would survive on its own.
    p->Params.push_back({"_x003A", "z"});
    again = DataPacket::FromXml(p->ToXml());
    EXPECT_EQ(p->Params, again->Params);
}

TEST(DataPacketXml, AnOriginalRowWithoutItsModificationIsRefused) {
    // The packet_delta fuzz target found a trailing original row read as a delta whose
    // change was silently lost; an original must be followed by its modification.
    const std::string head =
        R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
        R"(<FIELD attrname="Id" fieldtype="i4"/><FIELD attrname="Nome" fieldtype="string" WIDTH="20"/>)"
        R"(</FIELDS><PARAMS/></METADATA><ROWDATA>)";
    const std::string tail = "</ROWDATA></DATAPACKET>";
    // Three ways to leave an original unpaired: nothing follows it, an insertion follows it, or
    // another original follows it. In the last one the second original has its modification, so
    // looking at the final pair alone would miss the first.
    for (const char* rows : {R"(<ROW RowState="1" Id="1" Nome="a"/>)",
                             R"(<ROW RowState="1" Id="1" Nome="a"/><ROW RowState="4" Id="2"/>)",
                             R"(<ROW RowState="1" Id="1"/><ROW RowState="1" Id="2"/><ROW RowState="8" Nome="b"/>)"}) {
        SCOPED_TRACE(rows);
        EXPECT_THROW(DataPacket::FromXml(head + rows + tail), Exception);
    }
    // With the pair complete, the same head and tail load, and the two rows count as one change.
    auto p = DataPacket::FromXml(head + R"(<ROW RowState="1" Id="1" Nome="a"/><ROW RowState="8" Nome="b"/>)" + tail);
    EXPECT_EQ(1u, p->Changes().size());
}

TEST(DataPacketXml, SizeAndSubtypeAreReadInEitherLetterCase) {
    // Another client dataset writes "width" and "subtype": its memo keeps its plain text
    // (read as bytes it would be taken for base64) and its money field stays money.
    const char* xml = R"(<?xml version="1.0" encoding="utf-8"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD width="10" attrname="Nome" fieldname="Nome" fieldtype="string"/>
<FIELD subtype="Money" attrname="Valor" fieldtype="r8"/>
<FIELD subtype="Text" attrname="Obs" fieldtype="bin.hex"/>
<FIELD subtype="Binary" attrname="Foto" fieldtype="bin.hex"/>
<FIELD subtype="Autoinc" attrname="Chave" fieldtype="i4"/>
</FIELDS><PARAMS/></METADATA><ROWDATA>
<ROW Nome="Ação" Valor="12.3456" Obs="a &lt;b&gt;" Foto="YQ==" Chave="7"/>
</ROWDATA></DATAPACKET>)";
    auto p = DataPacket::FromXml(xml);
    // The count is asserted because the loop below reads the fields by the positions of the
    // expected table.
    ASSERT_EQ(5u, p->FieldCount());
    struct Caso {
        FieldType tipo;
        int tamanho;
        Variant valor;
    };
    // In the order of the FIELD elements above. The size is 10 just for the field that declares a
    // width and 0 for the others. The money text keeps all of its four places, 12.3456, and the
    // blob's "YQ==" decodes to the single byte "a".
    const Caso casos[] = {
        {FieldType::String, 10, Variant(std::string("Ação"))},
        {FieldType::Currency, 0, Variant(Currency::FromPlainString("12.3456"))},
        {FieldType::Memo, 0, Variant(std::string("a <b>"))},
        {FieldType::Blob, 0, Variant(Bytes{"a"})},
        {FieldType::AutoInc, 0, Variant(int64_t(7))},
    };
    for (size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(p->Field(i).Name);
        EXPECT_EQ(casos[i].tipo, p->Field(i).Type);
        EXPECT_EQ(casos[i].tamanho, p->Field(i).Size);
        // The types are part of this check: money read as a plain double would fail even with an
        // equal number.
        EXPECT_TRUE(SameValue(casos[i].valor, p->Value(0, i)));
    }
}

TEST(DataPacketXml, AnEmptyResultKeepsItsFieldList) {
    // A query that finds nothing still has to tell its reader which columns it has.
    DataPacket p({F("Id", FieldType::Integer), F("Nome", FieldType::String, 10)});
    std::string xml = p.ToXml();
    // An empty list is written as an open and a close tag, not as "<ROWDATA/>".
    EXPECT_NE(std::string::npos, xml.find("<ROWDATA></ROWDATA>"));
    auto back = DataPacket::FromXml(xml);
    EXPECT_EQ(2u, back->FieldCount());
    EXPECT_EQ(0u, back->RowCount());
    // Without ROWDATA at all, too.
    auto bare = DataPacket::FromXml(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/>"
        "</FIELDS></METADATA></DATAPACKET>");
    EXPECT_EQ(1u, bare->FieldCount());
    EXPECT_EQ(0u, bare->RowCount());
}

TEST(DataPacketXml, InvalidPacketsRaiseTheInvalidDataPacketError) {
    const std::string head =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    // Wraps field and row text in an otherwise valid packet, so each case carries one defect; the
    // cases about the frame itself spell out their own document.
    auto packet = [&](const std::string& fields, const std::string& rows) {
        return head + fields + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows +
               "</ROWDATA></DATAPACKET>";
    };
    const std::string i4 = "<FIELD attrname=\"a\" fieldtype=\"i4\"/>";
    struct Case { const char* what; std::string xml; };
    // The truncated case is cut at 120 characters: the head takes 82 and the field 36, so the text
    // ends two characters into "</FIELDS>". 2147483648 is one past the largest i4, and
    // RowNulls="2" points past a one-field list. The "nested dataset" case is refused for lacking
    // an inner field list, since nested fields as such are supported. "&ext;" is a reference to an
    // entity declared nowhere.
    const Case cases[] = {
        {"empty text", ""},
        {"not XML", "isto não é um pacote"},
        {"truncated", packet(i4, "<ROW a=\"1\"/>").substr(0, 120)},
        {"another root", "<?xml version=\"1.0\"?><DATASET/>"},
        {"no METADATA", "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>"},
        {"no FIELDS", "<DATAPACKET Version=\"2.0\"><METADATA/></DATAPACKET>"},
        {"no field", packet("", "")},
        {"field without name", packet("<FIELD fieldtype=\"i4\"/>", "")},
        {"unknown type", packet("<FIELD attrname=\"a\" fieldtype=\"i16\"/>", "")},
        {"nested dataset", packet("<FIELD attrname=\"a\" fieldtype=\"nested\"/>", "")},
        {"repeated field", packet(i4 + i4, "")},
        {"bad width", packet("<FIELD attrname=\"a\" fieldtype=\"string\" WIDTH=\"x\"/>", "")},
        {"integer text", packet(i4, "<ROW a=\"12a\"/>")},
        {"integer out of range", packet(i4, "<ROW a=\"2147483648\"/>")},
        {"byte out of range", packet("<FIELD attrname=\"a\" fieldtype=\"ui1\"/>", "<ROW a=\"-1\"/>")},
        {"float text", packet("<FIELD attrname=\"a\" fieldtype=\"r8\"/>", "<ROW a=\"1.2.3\"/>")},
        {"money text", packet("<FIELD attrname=\"a\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>", "<ROW a=\"R$ 1\"/>")},
        {"boolean text", packet("<FIELD attrname=\"a\" fieldtype=\"boolean\"/>", "<ROW a=\"sim\"/>")},
        {"30 February", packet("<FIELD attrname=\"a\" fieldtype=\"date\"/>", "<ROW a=\"20240230\"/>")},
        {"short date", packet("<FIELD attrname=\"a\" fieldtype=\"date\"/>", "<ROW a=\"2024021\"/>")},
        {"hour 24", packet("<FIELD attrname=\"a\" fieldtype=\"time\"/>", "<ROW a=\"24:00:00000\"/>")},
        {"datetime separator", packet("<FIELD attrname=\"a\" fieldtype=\"dateTime\"/>", "<ROW a=\"20240101X10:00:00000\"/>")},
        {"base64", packet("<FIELD attrname=\"a\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>", "<ROW a=\"@@@@\"/>")},
        {"row state text", packet(i4, "<ROW RowState=\"x\" a=\"1\"/>")},
        {"modified without original", packet(i4, "<ROW RowState=\"8\" a=\"1\"/>")},
        {"null list out of range", packet(i4, "<ROW RowState=\"1\" a=\"1\"/><ROW RowState=\"8\" RowNulls=\"2\"/>")},
        {"other element in ROWDATA", packet(i4, "<LINHA a=\"1\"/>")},
        {"external entity", packet("<FIELD attrname=\"a\" fieldtype=\"string\"/>", "<ROW a=\"&ext;\"/>")},
    };
    for (const auto& c : cases) {
        try {
            // All cases must end in an Exception; one that loads is reported by name, and the loop
            // goes on to the rest of the table.
            DataPacket::FromXml(c.xml);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Exception& e) {
            EXPECT_EQ("Invalid data packet", e.Message()) << c.what;
        }
    }
}

// A packet body that only a DTD could make dangerous; `prolog` goes between the XML
// declaration and the root, `value` is the one row's text.
std::string WithProlog(const std::string& prolog, const std::string& value, const std::string& encoding = "UTF-8") {
    // The value goes in unescaped so that a case can place an entity reference there. The encoding
    // argument sets just the declaration; turning the bytes into that encoding is left to Utf16.
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>" + prolog +
           "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"string\" "
           "WIDTH=\"20\"/></FIELDS></METADATA><ROWDATA><ROW a=\"" + value + "\"/></ROWDATA></DATAPACKET>";
}

// The text as UTF-16 of the given byte order, with or without its byte-order mark.
std::string Utf16(const std::string& ascii, bool bigEndian, bool bom) {
    std::string out;
    // Writes one 16-bit unit from its high and low byte, swapping them for little endian.
    auto put = [&](char hi, char lo) {
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    // The mark is U+FEFF, sent through the same function, so it comes out as FE FF in big endian
    // and FF FE in little endian.
    if (bom) put('\xFE', '\xFF');
    // A zero high byte is right for ASCII alone, so callers must write other characters as numeric
    // references.
    for (char c : ascii) put('\0', c);
    return out;
}

// Each entity is ten copies of the one before it, so "&l9;" stands for 10^9 copies of "ha", two
// billion characters from a declaration of less than a kilobyte. A parser that expanded it would
// run out of time or memory, so the test also shows that no expansion takes place.
const std::string kBillionLaughs =
    "<!DOCTYPE DATAPACKET [<!ENTITY l0 \"ha\">"
    "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
    "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
    "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">"
    "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
    "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">"
    "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
    "<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">"
    "<!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">"
    "<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">]>";

// Any DOCTYPE is refused, with its own message, before a declaration in it is read:
// nothing expands, nothing is loaded from a file or the network, whatever the encoding
// the document is written in (a byte search for "<!DOCTYPE" misses it in UTF-16).
TEST(DataPacketXml, DocumentsWithADtdAreRefusedWhateverTheirEncoding) {
    const std::string laughs = WithProlog(kBillionLaughs, "&l9;");
    struct Case { const char* what; std::string xml; };
    // The table mixes DTDs that expand or load something with ones that declare nothing, because
    // the refusal is for the DOCTYPE itself and not for what it contains.
    const Case cases[] = {
        {"billion laughs", laughs},
        {"billion laughs in an element's text",
         "<?xml version=\"1.0\"?>" + kBillionLaughs +
             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>&l9;</FIELDS></METADATA></DATAPACKET>"},
        {"one plain entity", WithProlog("<!DOCTYPE DATAPACKET [<!ENTITY x \"xxxxxxxx\">]>", "&x;")},
        {"external entity of a local file",
         "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY senha SYSTEM \"file:///etc/passwd\">]>"
         "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"string\"/>"
         "</FIELDS></METADATA><ROWDATA>&senha;</ROWDATA></DATAPACKET>"},
        {"parameter entity of a local file",
         WithProlog("<!DOCTYPE DATAPACKET [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]>", "a")},
        {"external DTD over the network",
         WithProlog("<!DOCTYPE DATAPACKET SYSTEM \"http://127.0.0.1:9/pacote.dtd\">", "a")},
        {"DOCTYPE that declares nothing", WithProlog("<!DOCTYPE DATAPACKET>", "a")},
        {"DOCTYPE of another root with an empty subset", WithProlog("<!DOCTYPE x []>", "a")},
        {"UTF-16 little endian with its mark", Utf16(WithProlog(kBillionLaughs, "&l9;", "UTF-16"), false, true)},
        {"UTF-16 big endian with its mark", Utf16(WithProlog(kBillionLaughs, "&l9;", "UTF-16"), true, true)},
        {"UTF-16 big endian without a mark", Utf16(WithProlog(kBillionLaughs, "&l9;", "UTF-16"), true, false)},
    };
    for (const auto& c : cases) {
        try {
            DataPacket::FromXml(c.xml);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Exception& e) {
            // The exact message matters: the general invalid-packet error here would mean that the
            // document failed for some other reason, such as its encoding.
            EXPECT_EQ("Pacote de dados recusado: o XML não pode ter DTD (DOCTYPE) nem declarar entidades",
                      e.Message())
                << c.what;
        }
    }
    // The same documents without their DOCTYPE load, so the refusal above is the DTD's:
    // the UTF-16 ones are really read, not turned away as unreadable.
    for (const auto& [bigEndian, bom] : {std::pair{false, true}, {true, true}, {true, false}}) {
        // "ol&#225;" is pure ASCII in the source, which Utf16 needs, and still yields an accented
        // letter, so the check covers decoding as well as loading.
        auto p = DataPacket::FromXml(Utf16(WithProlog("", "ol&#225;", "UTF-16"), bigEndian, bom));
        ASSERT_EQ(1u, p->RowCount());
        EXPECT_EQ("olá", p->Value(0, 0).AsString()) << bigEndian << bom;
    }
}

// Nesting and the number of nodes are counted while parsing and the parse stops at the
// limit: each kind of node counts, and a packet at the limits still loads.
TEST(DataPacketXml, NestingAndNodeCountAreBounded) {
    auto rows = [](int n, const std::string& row) {
        std::string out;
        for (int i = 0; i < n; ++i) out += row;
        return out;
    };
    auto packet = [](const std::string& inRowData) {
        return "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/>"
               "<FIELD attrname=\"b\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA>" +
               inRowData + "</ROWDATA></DATAPACKET>";
    };
    // Builds depth elements inside each other, all named x. Placed in ROWDATA, the first is at
    // depth 3, so nested(4) reaches depth 6 and nested(5) reaches 7.
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<x>";
            close += "</x>";
        }
        return open + close;
    };
    // The head of `packet` is 11 nodes (6 elements, 5 attributes), each row one more than
    // its attributes; the rows sit at depth 3.
    const std::string depthMsg = "Pacote de dados recusado: elementos aninhados em mais de 6 níveis";
    const std::string nodesMsg = "Pacote de dados recusado: mais de 41 elementos e atributos";
    struct Case { const char* what; std::string xml; std::string error; };
    // With 11 nodes in the head and 3 per full row, ten rows give 11 + 30 = 41, exactly the limit.
    // A third attribute on the last row gives 42 and an eleventh row 44. Forty comments or forty
    // processing instructions also pass 41, though they carry no data. The nesting cases stay at
    // the limit or pass it before the node count can matter, as nested(5) has just 16 nodes.
    const Case cases[] = {
        {"rows at the node limit", packet(rows(10, "<ROW a=\"1\" b=\"2\"/>")), ""},
        {"one attribute too many", packet(rows(9, "<ROW a=\"1\" b=\"2\"/>") + "<ROW a=\"1\" b=\"2\" c=\"3\"/>"), nodesMsg},
        {"one row too many", packet(rows(11, "<ROW a=\"1\" b=\"2\"/>")), nodesMsg},
        {"comments", packet("<ROW a=\"1\"/>" + rows(40, "<!-- x -->")), nodesMsg},
        {"processing instructions", packet(rows(40, "<?x y?>")), nodesMsg},
        {"nesting at the limit", packet(nested(4)), "Invalid data packet"},  // read, then not a ROW
        {"nesting past the limit", packet(nested(5)), depthMsg},
        {"deep nesting", packet(nested(100000)), depthMsg},
    };
    // The limits are set low so that both borders can be reached with small documents.
    PacketXmlLimits limits;
    limits.MaxDepth = 6;
    limits.MaxNodes = 41;
    for (const auto& c : cases) {
        try {
            auto p = DataPacket::FromXml(c.xml, limits);
            // An empty error text marks the case that must load; the others would fail here if
            // they were accepted.
            EXPECT_EQ("", c.error) << c.what << ": accepted";
            EXPECT_EQ(10u, p->RowCount()) << c.what;
        } catch (const Exception& e) {
            // Limit errors have their own texts, which say which bound was passed; "Invalid data
            // packet" for the case at the depth limit shows that the parse finished and the
            // content was then judged.
            EXPECT_EQ(c.error, e.Message()) << c.what;
        }
    }
    // A caller that asks for no limits gets the defaults (libxml2's own depth limit is far
    // above them).
    try {
        // 300 levels pass the default of 16 by a wide margin, so the message names the default and
        // not a limit of the parser.
        DataPacket::FromXml(packet(nested(300)));
        ADD_FAILURE() << "300 levels accepted";
    } catch (const Exception& e) {
        EXPECT_EQ("Pacote de dados recusado: elementos aninhados em mais de 16 níveis", e.Message());
    }
}

// A time written as a date-time on day zero, as other client-dataset writers do, reads as
// its time of day; other dates keep only the time too, and a bare date is not a time.
TEST(DataPacketXml, TimeFieldsTakeTheDateTimeForm) {
    // Returns the value as a copy, as a lambda without a declared result type does, so it outlives
    // the temporary packet it was read from.
    auto read = [](const std::string& value) {
        return DataPacket::FromXml(
                   "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"h\" fieldtype=\"time\"/>"
                   "</FIELDS></METADATA><ROWDATA><ROW h=\"" + value + "\"/></ROWDATA></DATAPACKET>")
            ->Value(0, 0);
    };
    struct Case { const char* text; TDateTime expected; };
    // Milliseconds may be missing, follow directly as three digits, or follow a point. The 2026
    // date is dropped, so its one second past midnight equals EncodeTime(0, 0, 1).
    const Case cases[] = {
        {"18991230T08:05:09", EncodeTime(8, 5, 9)},
        {"18991230T08:05:09123", EncodeTime(8, 5, 9, 123)},
        {"18991230T23:59:59.999", EncodeTime(23, 59, 59, 999)},
        {"20261213T00:00:01", EncodeTime(0, 0, 1)},
        {"08:05:09000", EncodeTime(8, 5, 9)},
    };
    for (const auto& c : cases) EXPECT_TRUE(SameValue(Variant(c.expected), read(c.text))) << c.text;
    // A date without a time, hour 24, a one-digit hour and a wrong separator: the longer form is
    // held to the same rules as the plain time.
    for (const char* bad : {"18991230", "18991230T24:00:00", "18991230T8:05:09", "18991230X08:05:09"}) {
        try {
            read(bad);
            ADD_FAILURE() << bad << ": accepted";
        } catch (const Exception& e) {
            EXPECT_EQ("Invalid data packet", e.Message()) << bad;
        }
    }
}

// Whatever a client sends, reading it ends in a packet or in the invalid-packet error:
// every cut of a valid packet, and each byte of it replaced by characters that matter.
TEST(DataPacketXml, DamagedPacketsNeverGetPastTheReader) {
    // The sample holds an original and its modification with a nulled field, so the damage also
    // hits RowState, RowNulls and CHANGE_LOG, besides text, date-time and base64 values.
    const std::string xml = [] {
        DataPacket d({F("Id", FieldType::Integer), F("Nome", FieldType::String, 5),
                      F("Quando", FieldType::DateTime), F("Arq", FieldType::Blob)});
        d.AppendRow({int64_t(1), "a&b", EncodeDateTime(2026, 1, 1, 1, 1, 1), Bytes{"xyz"}},
                    RowState::Original);
        auto m = d.AppendRow(RowState::Modified);
        m[1] = Variant::Null();
        return d.ToXml();
    }();
    size_t accepted = 0;
    // The ASSERT leaves this lambda and not the test, so one bad message does not end the sweep.
    // An exception of another type is not caught here and would fail the test.
    auto attempt = [&](const std::string& text) {
        try {
            DataPacket::FromXml(text);
            ++accepted;
        } catch (const Exception& e) {
            ASSERT_EQ("Invalid data packet", e.Message()) << text;
        }
    };
    // Stops one short of the full length, as the whole text is a valid packet; the cut at 0 is the
    // empty text.
    for (size_t n = 0; n < xml.size(); ++n) attempt(xml.substr(0, n));
    for (size_t i = 0; i < xml.size(); ++i)
        for (char c : {'"', '<', '&', '9', 'T', '\0', '\xFF'}) {
            // A fresh copy for each replacement keeps the damage to a single byte and the length
            // unchanged.
            std::string damaged = xml;
            damaged[i] = c;
            attempt(damaged);
        }
    EXPECT_GT(accepted, 0u);  // some replacements leave a valid packet (a digit for a digit)
}

TEST(DataPacketXml, FromVariantTakesPacketsAndTheirTextOnly) {
    auto p = std::make_shared<DataPacket>(std::vector<PacketField>{F("a", FieldType::Integer)});
    p->AppendRow({int64_t(5)});
    std::shared_ptr<const DataPacket> cp = p;
    // Compares the pointers: a variant that already holds a packet gives back that same packet,
    // not a copy.
    EXPECT_EQ(cp, DataPacket::FromVariant(Variant(cp)));
    EXPECT_EQ(5, DataPacket::FromVariant(Variant(p->ToXml()))->Value(0, 0).AsInteger());

    // Besides the wrong types, two values look right by type alone: a text that is no packet, and
    // a packet pointer that points to nothing. Both must end in the error and not in a null
    // result.
    const Variant bad[] = {Variant(), Variant::Null(), Variant(int64_t(1)), Variant(true),
                           Variant("texto"), Variant(VariantArray{Variant(1)}),
                           Variant(std::shared_ptr<const DataPacket>())};
    for (const auto& v : bad) {
        try {
            DataPacket::FromVariant(v);
            ADD_FAILURE() << "accepted variant of type " << int(v.Type());
        } catch (const Exception& e) {
            EXPECT_EQ("Invalid data packet", e.Message());
        }
    }
}

TEST(DataPacketXml, WritingRefusesWhatThePacketCannotSay) {
    // A nested field with an empty field list cannot be described, and this shows on writing even
    // though the packet has no rows.
    DataPacket nested({F("Itens", FieldType::DataSet)});
    EXPECT_THROW(nested.ToXml(), Exception);
    DataPacket badInt({F("a", FieldType::Integer)});
    // AppendRow does not check the text against the field's type; the conversion happens on
    // writing. "17" in an integer field is written as 17 in the value table, while "doze" is no
    // number and throws.
    badInt.AppendRow({"doze"});
    EXPECT_THROW(badInt.ToXml(), Exception);

    DataPacket p({F("a", FieldType::Integer)});
    EXPECT_THROW(p.AddField(F("A", FieldType::String)), Exception);  // names ignore case
    // Two values for one field: a row may not be longer than the field list.
    EXPECT_THROW(p.AppendRow({int64_t(1), int64_t(2)}), Exception);
    p.AppendRow({int64_t(1)});
    // "b" would be a new name, so the refusal here is due to the row already present: a later
    // field would leave that row without a value for it.
    EXPECT_THROW(p.AddField(F("b", FieldType::String)), Exception);
    EXPECT_EQ(0, p.FieldIndex("A"));
    // FieldIndex reports an unknown name as -1, while FieldIndexOf throws, for callers that cannot
    // go on without the field.
    EXPECT_EQ(-1, p.FieldIndex("b"));
    EXPECT_THROW(p.FieldIndexOf("b"), Exception);
}

// The calendar arithmetic of the value forms against the core's own date encoding, over
// a span that crosses day zero, leap days and century years.
TEST(PacketText, DatesAgreeWithTheCoreCalendar) {
    namespace pt = packet_text;
    // 1600 and 2000 are leap years, 1700, 1900 and 2100 are not though they divide by 4, and 1899
    // holds day zero. Years 1 and 9999 need the zero padding and the full width of the year.
    for (int year : {1, 1600, 1700, 1899, 1900, 2000, 2024, 2100, 9999}) {
        for (int month : {1, 2, 3, 12}) {
            int lastDay = DaysInMonth(year, month);
            // In a 28-day February the last day repeats the 28th, which costs a second pass and
            // nothing more.
            for (int day : {1, 28, lastDay}) {
                TDateTime dt = EncodeDateTime(year, month, day, 17, 45, 30, 250);
                int64_t d, ms;
                // Splits the value into a whole day number and the milliseconds since that day's
                // midnight, also for dates before day zero.
                ASSERT_TRUE(pt::SplitDateTime(dt, d, ms));
                std::string text;
                pt::AppendDate(text, d);
                char expected[16];
                std::snprintf(expected, sizeof expected, "%04d%02d%02d", year, month, day);
                EXPECT_EQ(expected, text);
                // 17:45:30.250 is 63,930,250 ms after midnight, the same for each date: a drift
                // would mean that the day and the time were parted wrongly, which is most likely
                // where the value is negative.
                EXPECT_EQ(((17 * 60 + 45) * 60 + 30) * 1000 + 250, ms) << text;
                double back;
                ASSERT_TRUE(pt::ParseDateTime(text + "T17:45:30250", back));
                // The doubles must be equal, not just near, so the parser has to arrive at the
                // same rounding as EncodeDateTime.
                EXPECT_EQ(dt.Value, back) << text;
            }
        }
    }
}

TEST(PacketText, CurrencyTextIsReadExactly) {
    namespace pt = packet_text;
    struct Case { const char* text; int64_t raw; };
    // The raw value counts ten-thousandths, so "12.5" is 125000. A fifth place is rounded half
    // away from zero: 1.23455 gives 12346 and its negative -12346. Long digit tails, a decimal
    // comma, an exponent, a plus sign and a missing leading zero are all accepted, and the largest
    // amount fits exactly.
    const Case ok[] = {{"0", 0}, {"-0.0001", -1}, {"12.5", 125000}, {"12,5", 125000},
                       {"0.30000000000000004", 3000}, {"1.23455", 12346}, {"-1.23455", -12346},
                       {"922337203685477.5807", INT64_MAX}, {"1E2", 1000000}, {"+7", 70000},
                       {".5", 5000}};
    for (const auto& c : ok) {
        Currency v;
        ASSERT_TRUE(pt::ParseCurrency(c.text, v)) << c.text;
        EXPECT_EQ(c.raw, v.Raw()) << c.text;
    }
    // 922337203685477.5808 is one ten-thousandth above the largest amount, so it must fail rather
    // than wrap round. A sign or a point without digits is not a zero, and a space is not a
    // thousands separator.
    for (const char* bad : {"", "-", ".", "1.2.3", "12a", "922337203685477.5808", "1 000"}) {
        Currency v;
        EXPECT_FALSE(pt::ParseCurrency(bad, v)) << bad;
    }
}

// Doubles are written in their shortest exact form, the one the general conversion gives,
// whichever way the writer takes: decimals of a few places near and across its edges
// (four places, a fifth, |v| = 1, 10 000, 1E11), negatives, and values with no short form.
TEST(PacketText, DoublesKeepTheShortestExactForm) {
    namespace pt = packet_text;
    // Gives the reference text: std::to_chars writes the shortest digits that read back as the
    // same double, and the rest changes just the exponent's form, so "1e+20" becomes "1E20" and
    // "1.5e-07" becomes "1.5E-7".
    auto general = [](double v) {
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        std::string s(buf, r.ptr);
        // A text without an exponent already has the packet's form and is returned as it is.
        size_t e = s.find('e');
        if (e == std::string::npos) return s;
        std::string out = s.substr(0, e) + "E";
        size_t p = e + 1;
        // The plus sign is dropped and a minus kept; the loop after it strips leading zeros but
        // leaves the last digit, so an exponent is never emptied.
        if (s[p] == '+') ++p;
        else if (s[p] == '-') { out += '-'; ++p; }
        while (p + 1 < s.size() && s[p] == '0') ++p;
        return out + s.substr(p);
    };
    std::vector<double> values = {0.0, 1.0, -1.0, 0.25, 0.5, 0.999, 1.5, 2.25, 9999.0, 10000.0,
                                  100000.0, 1e6, 12345.6789, 12345.67891, 1234.5, 0.1 + 0.2,
                                  1.0 / 3, 99999999999.9999, 1e11, 123456789012.5, -2500.75,
                                  4.35, 1e-7, 5e20, 3.14159};
    // 2,857 steps with eight factors and both signs add 45,712 values. Multiplying by 0.1 or 0.07
    // often lands just beside the short decimal, and such a value must keep its long form and not
    // be rounded to the neat one.
    for (int n = 1; n < 20000; n += 7)
        for (double scale : {1.0, 0.1, 0.01, 0.001, 0.0001, 0.25, 1.37, 0.07})
            values.push_back(n * scale), values.push_back(-n * scale);
    for (double v : values) {
        std::string text;
        pt::AppendDouble(text, v);
        // Asserted, so that a general error stops at its first value and does not print thousands
        // of failures.
        ASSERT_EQ(general(v), text) << v;
    }
}

// Each character the escaping handles, at every place of a text longer than the eight
// bytes read at once, and next to plain text on both sides: a character missed inside a
// word, or one taken for another, shows here.
TEST(PacketText, EscapingFindsEachCharacterWhereverItStands) {
    namespace pt = packet_text;
    // Input and expected output. Valid sequences of two, three and four bytes pass unchanged; a
    // lone lead byte and FF become one U+FFFD each. ED A0 80 encodes a surrogate, which is not
    // valid UTF-8, and each of its three bytes is replaced separately. 7F passes, as XML 1.0
    // allows it, and so does the apostrophe, because values are quoted with double quotes.
    const struct {
        std::string in, out;
    } kCases[] = {
        {"&", "&amp;"},       {"<", "&lt;"},        {">", "&gt;"},
        {"\"", "&quot;"},     {"\t", "&#9;"},       {"\n", "&#10;"},
        {"\r", "&#13;"},      {"\x01", "\xEF\xBF\xBD"}, {"\x1F", "\xEF\xBF\xBD"},
        {"\x7F", "\x7F"},     {" ", " "},           {"'", "'"},
        {"\xC3\xA7", "\xC3\xA7"},                   {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},   {"\xC3", "\xEF\xBF\xBD"},
        {"\xFF", "\xEF\xBF\xBD"}, {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    const std::string plain = "Passageiro 12345 da";  // 19 bytes: two words and a tail
    for (const auto& c : kCases) {
        // The upper bound is included, so the case also stands at the very end, where a cut
        // multi-byte sequence has no following byte to look at.
        for (size_t at = 0; at <= plain.size(); ++at) {
            std::string text = plain.substr(0, at) + c.in + plain.substr(at);
            std::string out;
            pt::AppendEscaped(out, text);
            EXPECT_EQ(plain.substr(0, at) + c.out + plain.substr(at), out)
                << "character " << int(uint8_t(c.in[0])) << " at " << at;
        }
    }
    std::string twice;
    // Every second character needs escaping here, so several fall into the same eight bytes;
    // finding the first must not lose those after it.
    pt::AppendEscaped(twice, "a&b<c>d\"e&f<g>h\"i");
    EXPECT_EQ("a&amp;b&lt;c&gt;d&quot;e&amp;f&lt;g&gt;h&quot;i", twice);
}

// Dates written in an order that makes days share a place in the writer's memory of
// texts (64 days apart) and come back to earlier ones: every text is its own day's.
TEST(PacketText, DatesWrittenInAnyOrderAreEachTheirOwn) {
    namespace pt = packet_text;
    // EncodeDate gives a date without a time, so the cast to an integer yields the day number
    // itself.
    const int64_t base = int64_t(EncodeDate(2026, 12, 13).Value);
    // 0, 64, 128, -64 and both 4096s differ by multiples of 64 and so compete for one place, as do
    // 1 with 65 and 30 with 94. Returning to 0 after each of them would show a text left over from
    // another day.
    const int64_t offsets[] = {0, 64, 0, 128, 1, 65, 64, -64, 0, 30, 94, 30, 4096, -4096, 0};
    // The second round starts with the memory filled by the first, so its first dates too meet
    // entries left by other days.
    for (int round = 0; round < 2; ++round) {
        for (int64_t off : offsets) {
            const int64_t day = base + off;
            std::string text;
            pt::AppendDate(text, day);
            // The expected text comes from the core's own decoding of the day, which does not pass
            // through the writer being tested.
            const DateParts p = DecodeDateTime(TDateTime(double(day)));
            char expected[16];
            std::snprintf(expected, sizeof expected, "%04d%02d%02d", p.Year, p.Month, p.Day);
            EXPECT_EQ(expected, text) << "day " << day;
        }
    }
}
