// Cursor movement, field look-up and Locate shared by queries and in-memory tables.
#include "platform/db/DataSet.h"

#include "platform/core/KeptPerThread.h"
#include "platform/core/Text.h"
#include "platform/db/ColunasLidas.h"
#include "platform/db/DbError.h"

namespace platform {

DataSet::~DataSet() {
    colunas::Esquecer(this);
    ClearFields();
}

// The Field objects may be handed out again by a later AddField, so a pointer or reference
// obtained from this dataset must not be used once its fields are cleared.
void DataSet::ClearFields() {
    if (fields_.empty()) return;
    // Kept for the thread's next datasets: a list's rows describe their columns afresh
    // thousands of times.
    KeptPerThread<Field>::Give(fields_);
    fields_.clear();
}

Field& DataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    return *fields_[size_t(index)];
}

// Lengths are compared first, so the case-insensitive test runs only on names of equal size. With
// duplicate column names the lowest index wins.
Field* DataSet::FindField(std::string_view name) const {
    colunas::ColunaProcurada(this, name, false);
    for (const auto& f : fields_)
        if (f->Name().size() == name.size() && (f->Name() == name || SameText(f->Name(), name))) return f.get();
    return nullptr;
}

Field& DataSet::FieldByName(std::string_view name) const {
    colunas::ColunaProcurada(this, name, true);
    if (Field* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

// Order and repeats are kept, and blank parts are skipped: "A; ;B" yields two fields.
std::vector<Field*> DataSet::FieldsByNames(std::string_view names) const {
    std::vector<Field*> out;
    for (const std::string& part : SplitString(names, ";")) {
        std::string name = Trim(part);
        if (!name.empty()) out.push_back(&FieldByName(name));
    }
    return out;
}

// The new field's index is the list size before it is appended, so index and position agree.
// Fields are held by pointer, so the returned reference survives later growth of the list.
Field& DataSet::AddField(std::string_view name, FieldType type, int size) {
    if (auto kept = KeptPerThread<Field>::Take()) {
        kept->Reuse(this, int(fields_.size()), name, type, size);
        fields_.push_back(std::move(kept));
    } else {
        fields_.push_back(std::make_unique<Field>(this, int(fields_.size()), std::string(name), type, size));
    }
    return *fields_.back();
}

void DataSet::SetCursor(int row) {
    const int n = RecordCount();
    if (n == 0) {
        cursor_ = 0;
        eof_ = bof_ = true;
        return;
    }
    // Out-of-range rows are clamped: with 10 rows, 12 becomes 9 and -3 becomes 0.
    cursor_ = row < 0 ? 0 : (row >= n ? n - 1 : row);
    eof_ = bof_ = false;
}

void DataSet::First() {
    BeforeScroll();
    SetCursor(0);
    // Set after SetCursor, which clears both flags on a non-empty dataset.
    bof_ = true;
}

void DataSet::Last() {
    BeforeScroll();
    // Counted after BeforeScroll, which may post an edit. With no rows this passes -1, which
    // SetCursor handles as the empty case.
    SetCursor(RecordCount() - 1);
    eof_ = true;
}

void DataSet::Next() {
    BeforeScroll();
    bof_ = false;
    // On the last row the cursor stays put and only Eof changes: with 3 rows and cursor 2, 3 >= 3
    // ends the walk.
    if (cursor_ + 1 >= RecordCount()) {
        eof_ = true;
        return;
    }
    ++cursor_;
    eof_ = false;
}

void DataSet::Prior() {
    BeforeScroll();
    eof_ = false;
    if (cursor_ <= 0) {
        bof_ = true;
        return;
    }
    --cursor_;
    bof_ = false;
}

void DataSet::MoveBy(int distance) {
    // Stops early at either end: with 3 rows and cursor 1, MoveBy(5) steps to row 2, then sets Eof
    // and drops the remaining steps.
    for (; distance > 0 && !eof_; --distance) Next();
    for (; distance < 0 && !bof_; ++distance) Prior();
}

void DataSet::SetRecNo(int recNo) {
    BeforeScroll();
    SetCursor(recNo - 1);
}

void DataSet::SetFieldValue(int, const Variant&) {
    throw EDatabaseError("Cannot modify a read-only dataset");
}

namespace {

bool ValueMatches(const Variant& have, const Variant& want, const LocateOptions& o) {
    if (want.IsEmpty()) return have.IsEmpty();
    if (have.IsEmpty()) return false;
    // One text side is enough to compare both as text; PartialKey and CaseInsensitive have no
    // effect on other values.
    const bool textual = want.Type() == VarType::String || have.Type() == VarType::String;
    if (!textual) return have == want;
    std::string a = have.AsString(), b = want.AsString();
    if (o.CaseInsensitive) {
        a = UpperCase(a);
        b = UpperCase(b);
    }
    if (o.PartialKey) return a.compare(0, b.size(), b) == 0;
    return a == b;
}

}  // namespace

// Reads by row number without moving the cursor. Needs at least as many values as fields, which
// Locate checks beforehand.
bool DataSet::RowMatches(int row, const std::vector<Field*>& fields, const VariantArray& values,
                         const LocateOptions& options) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (!ValueMatches(GetRowValue(row, fields[i]->Index()), values[i], options))
            return false;
    return true;
}

bool DataSet::Locate(std::string_view fieldNames, const Variant& values, LocateOptions options) {
    std::vector<Field*> fields = FieldsByNames(fieldNames);
    VariantArray wanted = values.IsArray() ? values.AsArray() : VariantArray{values};
    if (wanted.size() != fields.size())
        throw EDatabaseError("Locate: " + std::to_string(fields.size()) + " campos e " +
                             std::to_string(wanted.size()) + " valores");
    // Converted once here rather than for each row scanned.
    for (size_t i = 0; i < fields.size(); ++i)
        if (!wanted[i].IsEmpty() && !fields[i]->IsTextKind())  // a text is sought whole, never cut
            wanted[i] = fields[i]->Coerce(wanted[i]);
    // Comes after the checks that can raise, and before counting, since posting an edit may alter
    // the rows. It runs even when no match follows.
    BeforeScroll();
    const int n = RecordCount();
    for (int row = 0; row < n; ++row) {
        if (RowMatches(row, fields, wanted, options)) {
            SetCursor(row);
            return true;
        }
    }
    return false;
}

}  // namespace platform
