// TKaClientDataSet and the dataset helpers: read-only fields written by force, the
// required check before every post, copying between datasets, and the packet kept in a
// blob field.
#include <gtest/gtest.h>

#include "base/KaDBClient.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

using namespace platform;

namespace {

// Builds the schema shared by the tests below. The field order matters: AppendRecord takes its
// values by position, so they must be given as Codigo, Valor, Data.
void Define(TKaClientDataSet& t) {
    t.AddFieldDef("Codigo", FieldType::String, 5, true).DisplayLabel = "Código";
    // AddFieldDef hands back the definition itself, so the flag is set before CreateDataSet builds
    // the fields from it.
    t.AddFieldDef("Valor", FieldType::Currency).ReadOnly = true;
    t.AddFieldDef("Data", FieldType::Date);
    t.CreateDataSet();
}

}  // namespace

TEST(KaClientDataSet, ForceValueWritesReadOnlyFieldsAndRestoresTheFlag) {
    TKaClientDataSet t;
    Define(t);
    t.Append();
    t.FieldByName("Codigo").SetAsString("A");
    // The refused write leaves the appended row pending, so ForceValue goes on with that same row.
    EXPECT_THROW(t.FieldByName("Valor").SetAsCurrency(Currency(5)), Exception);
    t.ForceValue("Valor", Variant(Currency(5)));
    t.Post();
    EXPECT_EQ(t.FieldByName("Valor").AsCurrency(), Currency(5));
    EXPECT_TRUE(t.FieldByName("Valor").ReadOnly());
    // A failing write leaves the flag as it was too.
    t.Edit();
    // "abc" is no currency amount, so the write throws part-way. The row stays in edit, and the
    // date written next is posted with it.
    EXPECT_THROW(ForceFieldValue(t.FieldByName("Valor"), Variant("abc"), true), Exception);
    EXPECT_TRUE(t.FieldByName("Valor").ReadOnly());
    // As text, the value goes through the field's own parsing.
    ForceFieldValue(t.FieldByName("Data"), Variant("31/12/2024"), true);
    t.Post();
    EXPECT_EQ(t.FieldByName("Data").AsDateTime(), EncodeDate(2024, 12, 31));
}

TEST(KaClientDataSet, ARowWithAnEmptyRequiredTextIsNeverPosted) {
    TKaClientDataSet t;
    Define(t);
    t.Append();
    t.FieldByName("Codigo").SetAsString("");
    try {
        t.Post();
        FAIL();
    } catch (const Exception& e) {
        // The message names the field by its display label, "Código", not by its field name
        // "Codigo".
        EXPECT_EQ(e.Message(), "Field 'Código' must have a value");
    }
    // A refused Post keeps the row pending. Cancel discards it, which brings the count back to 0.
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST(KaClientDataSet, AppendDataSetCopiesByNameAndStopsAtAMissingRequiredValue) {
    MemTable src;
    // The lower-case name still has to match Codigo, while Extra has no counterpart in the target
    // and is passed over.
    src.AddFieldDef("codigo", FieldType::String, 10);
    src.AddFieldDef("Extra", FieldType::Integer);
    src.CreateDataSet();
    src.AppendRecord({Variant("X1"), Variant(1)});
    src.AppendRecord({Variant("X2"), Variant(2)});
    // Parks the source on X2, so the copy must go back to X1 by itself and then return here.
    src.SetRecNo(2);
    TKaClientDataSet t;
    Define(t);
    t.AppendDataSet(src);
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(src.RecNo(), 2);  // the source is back on its row
    t.First();
    EXPECT_EQ(t.FieldByName("Codigo").AsString(), "X1");
    // Data is not in the source, so it stays null. That does not stop the post, because only
    // Codigo is required.
    EXPECT_TRUE(t.FieldByName("Data").IsNull());

    src.AppendRecord({Variant::Null(), Variant(3)});
    // The second call starts again from the first source row, and rows posted before the failure
    // are kept: 2 + 2 = 4.
    EXPECT_THROW(t.AppendDataSet(src), Exception);
    EXPECT_EQ(t.RecordCount(), 4);  // X1, X2 again; the third row stopped the copy
    // Browse shows that the rejected row was dropped rather than left half filled in the target.
    EXPECT_EQ(t.State(), DataSetState::Browse);
}

TEST(KaClientDataSet, PacketKeptInABlobFieldLoadsBack) {
    TKaClientDataSet t;
    Define(t);
    // AppendRecord fills Valor although it is read-only, unlike the plain setter, which throws.
    t.AppendRecord({Variant("A"), Variant(Currency::FromRaw(12345)), Variant(EncodeDate(2024, 1, 2))});
    t.AppendRecord({Variant("B"), Variant::Null(), Variant::Null()});
    MemTable holder;
    holder.AddFieldDef("Pacote", FieldType::Blob);
    holder.CreateDataSet();
    // The holder needs a row in edit before the packet can be written into its field.
    holder.Append();
    t.SaveToField(holder.FieldByName("Pacote"), TDataPacketFormat::dfXMLUTF8);
    holder.Post();

    // Define is not called here: the fields come from the packet along with the rows.
    TKaClientDataSet back;
    back.LoadFromField(holder.FieldByName("Pacote"));
    ASSERT_EQ(back.RecordCount(), 2);
    EXPECT_EQ(back.FieldByName("Valor").AsCurrency(), Currency::FromRaw(12345));
    EXPECT_EQ(back.FieldByName("Data").AsDateTime(), EncodeDate(2024, 1, 2));
    back.Next();
    EXPECT_EQ(back.FieldByName("Codigo").AsString(), "B");
    // A null must come back as null, not as a zero amount.
    EXPECT_TRUE(back.FieldByName("Valor").IsNull());
}

TEST(KaDBClientHelpers, DisplayNamesFormatsAndParameters) {
    TKaClientDataSet t;
    Define(t);
    EXPECT_TRUE(FieldExistsByDisplayName(t, "Código"));
    EXPECT_FALSE(FieldExistsByDisplayName(t, "código"));  // case-sensitive
    // A table with no fields answers false instead of throwing.
    EXPECT_FALSE(FieldExistsByDisplayName(MemTable(), "Código"));
    SetFieldDisplay(t, "Valor", "Valor R$", 12, "#,##0.00");
    SetFieldDisplay(t, "Codigo", "Cód.", 5, "ignored");
    EXPECT_EQ(t.FieldByName("Valor").DisplayName(), "Valor R$");
    EXPECT_EQ(t.FieldByName("Valor").DisplayFormat(), "#,##0.00");
    EXPECT_EQ(t.FieldByName("Codigo").DisplayFormat(), "");  // texts take no display format
    EXPECT_THROW(SetFieldDisplay(t, "Nada", "x", 1, ""), Exception);

    t.AppendRecord({Variant("A"), Variant::Null(), Variant(EncodeDate(2024, 5, 6))});
    Param p("P");
    AssignParamFromField(p, t.FieldByName("Data"));
    EXPECT_EQ(p.DataType(), FieldType::Date);
    EXPECT_EQ(p.Value().AsDateTime(), EncodeDate(2024, 5, 6));
    // Reusing the parameter replaces both its type and its value. The null Valor clears the date
    // but still sets the type to Currency.
    AssignParamFromField(p, t.FieldByName("Valor"));
    EXPECT_EQ(p.DataType(), FieldType::Currency);
    EXPECT_TRUE(p.IsNull());
}
