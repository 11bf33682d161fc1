// In-memory table: the editing states, required fields, sizes, auto-increment, index
// order (descending parts included), Locate and filters.
#include <gtest/gtest.h>

#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"

using namespace platform;

namespace {

// Codigo (String 3, required), Nome (String 10), Valor (Integer), Id (AutoInc).
void Define(MemTable& t) {
    // The order of these calls fixes each field's position, which AppendRecord's value lists and
    // the FieldList()[2] lookup further down rely on.
    t.AddFieldDef("Id", FieldType::AutoInc);
    t.AddFieldDef("Codigo", FieldType::String, 3, true).DisplayLabel = "Código";
    t.AddFieldDef("Nome", FieldType::String, 10);
    t.AddFieldDef("Valor", FieldType::Integer);
    t.CreateDataSet();
}

void Add(MemTable& t, const char* codigo, const char* nome, int valor) {
    // The leading NULL leaves Id to the auto-increment; a test that wants a given Id calls
    // AppendRecord itself.
    t.AppendRecord({Variant(), Variant(codigo), Variant(nome), Variant(valor)});
}

std::string Column(MemTable& t, const char* field) {
    std::string out;
    // Walks the rows in the active index order and through the active filter, so the result shows
    // both. The cursor ends past the last row, so callers reposition before reading or editing.
    for (t.First(); !t.Eof(); t.Next()) out += (out.empty() ? "" : ",") + t.FieldByName(field).AsString();
    return out;
}

}  // namespace

TEST(MemTable, RequiredFieldsAreCheckedAtPostWithTheDisplayName) {
    MemTable t;
    Define(t);
    // NULL and the empty text both count as no value for a required field.
    for (const Variant& empty : {Variant::Null(), Variant("")}) {
        t.Append();
        t.FieldByName("Codigo").SetValue(empty);
        try {
            t.Post();
            FAIL() << "posted without a required value";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Field 'Código' must have a value");
        }
        // A refused Post keeps the row pending in Insert, so Cancel has to drop it before the next
        // round appends again.
        EXPECT_EQ(t.State(), DataSetState::Insert);
        t.Cancel();
    }
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST(MemTable, TextsAreCutToTheirSizeInCharacters) {
    MemTable t;
    Define(t);
    // In UTF-8 the ç and the ã take two bytes each: a cut at 3 bytes would leave "aç", while 3
    // characters give "açã".
    Add(t, "açãoX", "0123456789ABC", 1);
    EXPECT_EQ(t.FieldByName("Codigo").AsString(), "açã");
    EXPECT_EQ(t.FieldByName("Nome").AsString(), "0123456789");
}

TEST(MemTable, AutoIncrementNumbersFollowTheHighestValue) {
    MemTable t;
    Define(t);
    Add(t, "A", "a", 1);
    // An explicit Id is kept and moves the numbering on: after 1 and 10 the next row gets 11, not
    // 3.
    t.AppendRecord({Variant(10), Variant("B"), Variant("b"), Variant(2)});
    Add(t, "C", "c", 3);
    EXPECT_EQ(Column(t, "Id"), "1,10,11");
}

TEST(MemTable, EditingStatesAndCursor) {
    MemTable t;
    Define(t);
    EXPECT_THROW(t.FieldByName("Nome").SetAsString("x"), EDatabaseError);  // not editing
    Add(t, "A", "a", 1);
    Add(t, "C", "c", 3);
    t.First();
    t.Next();
    t.Insert();  // before the current row
    t.FieldByName("Codigo").SetAsString("B");
    t.Post();
    EXPECT_EQ(Column(t, "Codigo"), "A,B,C");

    t.First();
    t.Edit();
    t.FieldByName("Nome").SetAsString("mudado");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Nome").AsString(), "a");
    t.Edit();
    t.FieldByName("Nome").SetAsString("mudado");
    t.Next();  // scrolling posts the pending edit
    t.First();
    EXPECT_EQ(t.FieldByName("Nome").AsString(), "mudado");

    // From A this lands on B; deleting it leaves the cursor on the row that followed, C.
    t.Next();
    t.Delete();
    EXPECT_EQ(t.FieldByName("Codigo").AsString(), "C");
    EXPECT_EQ(Column(t, "Codigo"), "A,C");

    // Position 2 is Nome, after Id and Codigo. Read-only refuses the write even though the row is
    // in Edit.
    t.FieldList()[2]->SetReadOnly(true);
    t.Edit();
    EXPECT_THROW(t.FieldByName("Nome").SetAsString("x"), EDatabaseError);
    t.Cancel();
}

TEST(MemTable, IndexesOrderRowsWithDescendingParts) {
    MemTable t;
    Define(t);
    Add(t, "B", "x", 1);
    Add(t, "A", "y", 2);
    Add(t, "B", "z", 3);
    Add(t, "A", "w", 4);
    t.AddIndex({"ixCodigoValorDesc", "Codigo;Valor", "Valor", false});
    t.SetIndexName("ixCodigoValorDesc");
    // Codigo ascends and Valor descends within it: A4, A2, B3, B1.
    EXPECT_EQ(Column(t, "Valor"), "4,2,3,1");
    // A row posted later takes its place in the index.
    Add(t, "A", "v", 3);
    EXPECT_EQ(Column(t, "Valor"), "4,3,2,3,1");
    t.SetIndexFieldNames("Nome");
    EXPECT_EQ(Column(t, "Nome"), "v,w,x,y,z");
    // No index fields brings back the order in which the rows were added.
    t.SetIndexFieldNames("");
    EXPECT_EQ(Column(t, "Nome"), "x,y,z,w,v");
}

TEST(MemTable, LocateOnSeveralFieldsWithAndWithoutIndex) {
    MemTable t;
    Define(t);
    Add(t, "A", "Ana", 1);
    Add(t, "B", "Bruno", 2);
    Add(t, "B", "Beatriz", 5);
    Add(t, "C", "carla", 3);
    Add(t, "XYZ", "xavier", 9);
    struct Case { const char* fields; Variant values; LocateOptions opt; const char* found; };
    const Case cases[] = {
        {"Codigo;Valor", VariantArray{Variant("B"), Variant(2)}, {}, "Bruno"},
        {"Nome", Variant("CARLA"), {true, false}, "carla"},
        {"Nome", Variant("Be"), {false, true}, "Beatriz"},
        {"Valor", Variant("3"), {}, "carla"},  // text sought in an integer field
        {"Nome", Variant("CARLA"), {}, nullptr},
        {"Codigo", Variant("XYZW"), {}, nullptr},  // longer than the field: never cut to match "XYZ"
    };
    // The same cases run with no index, with one matching the sought fields and with one on other
    // fields, since the index must not change what is found.
    for (const char* index : {"", "Codigo;Valor", "Nome"}) {
        t.SetIndexFieldNames(index);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(index) + " / " + c.fields);
            // Starts from a known row, because a failed Locate must leave the cursor where it was.
            t.First();
            std::string before = t.FieldByName("Nome").AsString();
            bool found = t.Locate(c.fields, c.values, c.opt);
            EXPECT_EQ(found, c.found != nullptr);
            EXPECT_EQ(t.FieldByName("Nome").AsString(), c.found ? c.found : before);
        }
    }
}

TEST(MemTable, FiltersHideRowsAndFollowEdits) {
    MemTable t;
    Define(t);
    Add(t, "A", "x", 1);
    Add(t, "B", "y", 2);
    Add(t, "B", "x", 3);
    // A NULL matches no comparison: were Valor read as 0 here, "Valor < 2" would also bring C.
    t.Append();
    t.FieldByName("Codigo").SetAsString("C");
    t.Post();  // Nome and Valor NULL
    struct Case { const char* filter; const char* codes; };
    const Case cases[] = {
        {"Codigo='B' and Nome='x'", "B"},
        {"Codigo = 'B' OR Valor < 2", "A,B,B"},
        {"not (Codigo = 'B')", "A,C"},
        {"Nome IS NULL", "C"},
        {"Valor >= 2 and Valor <> 3", "B"},
        {"Nome like 'x%' and [Valor] > 1", "B"},
    };
    t.SetFiltered(true);
    for (const Case& c : cases) {
        t.SetFilter(c.filter);
        EXPECT_EQ(Column(t, "Codigo"), c.codes) << c.filter;
    }
    // Two rows match; the one changed to Z leaves the filtered set once posted, so RecordCount
    // gives 1, and 4 with the filter off.
    t.SetFilter("Codigo = 'B'");
    t.First();
    t.Edit();
    t.FieldByName("Codigo").SetAsString("Z");
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 4);
    // Filter text is checked when it is set, even while filtering is off: first a missing operand,
    // then an unknown field.
    EXPECT_THROW(t.SetFilter("Codigo = "), EDatabaseError);
    EXPECT_THROW(t.SetFilter("Inexistente = 1"), EDatabaseError);
}
