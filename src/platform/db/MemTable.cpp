// In-memory table. Rows are owned by rows_ in insertion order; view_ lists the visible
// rows in the order of the active index, so a posted row is placed by binary search and
// Locate on the leading index fields is a binary search too. The filter is parsed once
// into a small expression tree and evaluated per row.
#include "platform/db/MemTable.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Text.h"
#include "platform/db/ColunasLidas.h"
#include "platform/db/DbError.h"

namespace platform {

namespace {

bool IsTextVar(const Variant& v) { return v.Type() == VarType::String; }

// Order of two stored values of one field: NULL first, numbers and dates by value,
// texts by bytes or ignoring case.
int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive) {
    // NULL is settled before anything else, so the conversions below never see it: two NULLs are
    // equal, and one NULL sorts before any value.
    const bool an = a.IsEmpty(), bn = b.IsEmpty();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    // One text operand is enough to make the whole comparison textual, so an integer 10 against
    // the text "9" compares "10" with "9" and comes out lower. Callers that want numeric order
    // must convert the text first, as Eval does with Coerce.
    if (IsTextVar(a) || IsTextVar(b)) {
        if (caseInsensitive) return CompareText(a.AsString(), b.AsString());
        int c = a.AsString().compare(b.AsString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Integers are compared as int64_t and not through the double at the end, which cannot tell
    // neighbouring values above 2^53 apart.
    if (a.Type() == VarType::Integer && b.Type() == VarType::Integer) {
        int64_t x = *a.Get<int64_t>(), y = *b.Get<int64_t>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.Type() == VarType::Currency && b.Type() == VarType::Currency) {
        Currency x = *a.Get<Currency>(), y = *b.Get<Currency>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.Type() == VarType::Bytes || b.Type() == VarType::Bytes) {
        int c = a.AsString().compare(b.AsString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Mixed kinds, such as an integer against a float, meet here as doubles, as does every pair
    // that no branch above took.
    double x = a.AsFloat(), y = b.AsFloat();
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Filter expressions

struct MemTable::FilterExpr {
    enum class Kind { Or, And, Not, Compare, IsNull, IsNotNull, Like };
    // An operand is either a field position or a literal; field stays -1 for a literal, and Value
    // and Eval test its sign to tell the two apart.
    struct Operand { int field = -1; Variant literal; };
    // Which members count depends on kind: Or, And and Not use children (Not just the first),
    // Compare uses op and both operands, Like uses both operands, and the NULL tests use left
    // alone.
    struct Node {
        Kind kind;
        std::string op;
        Operand left, right;
        std::vector<std::unique_ptr<Node>> children;
    };
    std::unique_ptr<Node> root;

    static bool Eval(const Node& n, const Row& r, const MemTable& t) {
        switch (n.kind) {
        case Kind::Or:
            for (auto& c : n.children) if (Eval(*c, r, t)) return true;
            return false;
        case Kind::And:
            for (auto& c : n.children) if (!Eval(*c, r, t)) return false;
            return true;
        case Kind::Not:
            // The logic has two values, not SQL's three. With x NULL, "x < 5" is false, so "not x
            // < 5" is true and the row is shown.
            return !Eval(*n.children[0], r, t);
        case Kind::IsNull:
            return Value(n.left, r).IsEmpty();
        case Kind::IsNotNull:
            return !Value(n.left, r).IsEmpty();
        case Kind::Like:
            return LikeMatch(Value(n.left, r).AsString(), Value(n.right, r).AsString());
        case Kind::Compare: {
            Variant a = Value(n.left, r), b = Value(n.right, r);
            // NULL is decided here, before Coerce and CompareValues. "=" holds when both sides are
            // NULL and "<>" when exactly one is, so "x = null" works like "x is null"; the
            // ordering operators are false as soon as one side is NULL.
            if (a.IsEmpty() || b.IsEmpty()) return n.op == "=" ? a.IsEmpty() && b.IsEmpty()
                                                 : n.op == "<>" ? a.IsEmpty() != b.IsEmpty() : false;
            // A literal is read as the kind of the field it is compared with.
            if (n.left.field >= 0 && n.right.field < 0) b = t.Fields(n.left.field).Coerce(b);
            // The same conversion for a literal written on the left, as in "5 < x". Two fields, or
            // two literals, are compared as they are.
            if (n.right.field >= 0 && n.left.field < 0) a = t.Fields(n.right.field).Coerce(a);
            // Texts in a filter are compared with case, whatever the active index does.
            int c = CompareValues(a, b, false);
            if (n.op == "=") return c == 0;
            if (n.op == "<>") return c != 0;
            if (n.op == "<") return c < 0;
            if (n.op == ">") return c > 0;
            if (n.op == "<=") return c <= 0;
            // The parser stores just six operators, so what is left here is ">=".
            return c >= 0;
        }
        }
        return false;
    }

    static Variant Value(const Operand& o, const Row& r) {
        return o.field >= 0 ? r.values[size_t(o.field)] : o.literal;
    }

    // '%' any run, '_' one character (by bytes of UTF-8 for '_' on ASCII, enough here).
    static bool LikeMatch(const std::string& s, const std::string& p) {
        // Both sides are decoded to code points, so that '_' takes a whole accented letter and not
        // one byte of it.
        std::u32string a = Utf8Decode(s), b = Utf8Decode(p);
        size_t i = 0, j = 0, star = std::u32string::npos, mark = 0;
        while (i < a.size()) {
            if (j < b.size() && (b[j] == U'_' || b[j] == a[i])) { ++i; ++j; }
            else if (j < b.size() && b[j] == U'%') { star = j++; mark = i; }
            else if (star != std::u32string::npos) { j = star + 1; i = ++mark; }
            else return false;
        }
        while (j < b.size() && b[j] == U'%') ++j;
        return j == b.size();
    }
};

namespace {

// Recursive descent with one method per precedence level: ParseOr calls ParseAnd, which calls
// ParseNot, which calls ParseComparison, so "or" binds loosest. Field names are turned into
// positions while parsing, so the table must have its fields by then and the tree is valid for
// that field list only. The parser keeps references to the text and the table, so both must
// outlive it.
class FilterParser {
public:
    using Node = MemTable::FilterExpr::Node;
    using Kind = MemTable::FilterExpr::Kind;

    FilterParser(const std::string& text, const MemTable& table) : s_(text), t_(table) {}

    std::unique_ptr<Node> Parse() {
        auto n = ParseOr();
        Skip();
        // A complete expression followed by leftovers, such as "a = 1 b", is refused here and not
        // silently cut short.
        if (i_ < s_.size()) Fail("texto inesperado em '" + s_.substr(i_) + "'");
        return n;
    }

private:
    [[noreturn]] void Fail(const std::string& why) {
        throw EDatabaseError("Filtro inválido (" + why + "): " + s_);
    }
    void Skip() { while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) <= ' ') ++i_; }
    // Consumes the word and answers true only on a match; otherwise just the blanks are skipped,
    // so callers can try one keyword after another.
    bool Keyword(const char* kw) {
        Skip();
        size_t n = std::char_traits<char>::length(kw);
        if (i_ + n > s_.size() || !SameText(s_.substr(i_, n), kw)) return false;
        // A word that merely starts with the keyword is not taken: "order" is not "or" followed by
        // "der".
        if (i_ + n < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_ + n])) || s_[i_ + n] == '_'))
            return false;
        i_ += n;
        return true;
    }
    std::unique_ptr<Node> ParseOr() {
        auto first = ParseAnd();
        if (!Keyword("or")) return first;
        auto n = std::make_unique<Node>();
        n->kind = Kind::Or;
        n->children.push_back(std::move(first));
        // A chain becomes one flat node: "a or b or c" gives a single Or with three children. A
        // lone operand was returned above without a wrapper.
        do n->children.push_back(ParseAnd()); while (Keyword("or"));
        return n;
    }
    std::unique_ptr<Node> ParseAnd() {
        auto first = ParseNot();
        if (!Keyword("and")) return first;
        auto n = std::make_unique<Node>();
        n->kind = Kind::And;
        n->children.push_back(std::move(first));
        do n->children.push_back(ParseNot()); while (Keyword("and"));
        return n;
    }
    std::unique_ptr<Node> ParseNot() {
        if (Keyword("not")) {
            auto n = std::make_unique<Node>();
            n->kind = Kind::Not;
            // Recursing into ParseNot permits "not not x" and makes "not" bind tighter than "and":
            // "not a = 1 and b = 2" reads as (not a = 1) and b = 2.
            n->children.push_back(ParseNot());
            return n;
        }
        Skip();
        if (i_ < s_.size() && s_[i_] == '(') {
            ++i_;
            // Parentheses restart at the loosest level and leave no node of their own; the shape
            // of the tree carries the grouping.
            auto n = ParseOr();
            Skip();
            if (i_ >= s_.size() || s_[i_] != ')') Fail("falta ')'");
            ++i_;
            return n;
        }
        return ParseComparison();
    }
    std::unique_ptr<Node> ParseComparison() {
        auto n = std::make_unique<Node>();
        n->left = ParseOperand();
        if (Keyword("is")) {
            bool neg = Keyword("not");
            if (!Keyword("null")) Fail("esperado NULL");
            n->kind = neg ? Kind::IsNotNull : Kind::IsNull;
            return n;
        }
        if (Keyword("like")) {
            n->kind = Kind::Like;
            n->right = ParseOperand();
            return n;
        }
        Skip();
        // The two-character operators must come before their first characters. Were "<" tried
        // first, "<=" would match it and leave "=" where an operand is expected.
        static const char* ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        for (const char* op : ops) {
            size_t len = std::char_traits<char>::length(op);
            if (s_.compare(i_, len, op) == 0) {
                i_ += len;
                n->kind = Kind::Compare;
                // "!=" is stored as "<>", the one spelling of inequality that Eval tests for.
                n->op = std::string(op) == "!=" ? "<>" : op;
                n->right = ParseOperand();
                return n;
            }
        }
        Fail("esperado operador de comparação");
    }
    MemTable::FilterExpr::Operand ParseOperand() {
        Skip();
        MemTable::FilterExpr::Operand o;
        if (i_ >= s_.size()) Fail("fim inesperado");
        char c = s_[i_];
        if (c == '\'' || c == '"') {
            std::string v;
            ++i_;
            for (;;) {
                if (i_ >= s_.size()) Fail("texto sem aspas finais");
                if (s_[i_] == c) {
                    // A doubled quote inside the text stands for one quote: 'd''agua' reads as
                    // d'agua. The other kind of quote needs no doubling.
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == c) { v += c; i_ += 2; continue; }
                    ++i_;
                    break;
                }
                v += s_[i_++];
            }
            o.literal = Variant(v);
            return o;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            size_t start = i_++;
            while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) ++i_;
            std::string num = s_.substr(start, i_ - start);
            // Without a point the number becomes an integer, so "12" stays exact as int64_t while
            // "12.5" becomes a double. The decimal separator is the point, not the comma of the
            // display formats.
            if (num.find('.') == std::string::npos) o.literal = Variant(int64_t(std::stoll(num)));
            else o.literal = Variant(std::stod(num));
            return o;
        }
        // Brackets admit field names with blanks or punctuation, which the bare form below would
        // end at.
        if (c == '[') {
            size_t end = s_.find(']', i_);
            if (end == std::string::npos) Fail("falta ']'");
            o.field = t_.FieldByName(s_.substr(i_ + 1, end - i_ - 1)).Index();
            i_ = end + 1;
            return o;
        }
        size_t start = i_;
        // Bytes from 0x80 up belong to UTF-8 sequences and are accepted, so accented field names
        // need no brackets.
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' ||
                                  static_cast<unsigned char>(s_[i_]) >= 0x80))
            ++i_;
        if (i_ == start) Fail("operando inválido");
        std::string name = s_.substr(start, i_ - start);
        if (SameText(name, "null")) { o.literal = Variant::Null(); return o; }
        o.field = t_.FieldByName(name).Index();
        return o;
    }

    const std::string& s_;
    const MemTable& t_;
    size_t i_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Structure

MemTable::MemTable() = default;
MemTable::~MemTable() = default;

// The returned definition lets the caller fill in what has no parameter here (precision, label,
// read-only) before CreateDataSet turns it into a field.
FieldDef& MemTable::AddFieldDef(std::string name, FieldType type, int size, bool required) {
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
    FieldDef d;
    d.Name = std::move(name);
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    fieldDefs_.push_back(std::move(d));
    return fieldDefs_.back();
}

void MemTable::ClearFieldDefs() {
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
    colunas::Esquecer(this);
    fieldDefs_.clear();
}

// Builds the fields from the definitions and opens the table empty; rows it held before are lost.
// When a definition is refused, the table stays closed.
void MemTable::CreateDataSet() {
    Close();
    colunas::Esquecer(this);
    for (const FieldDef& d : fieldDefs_) {
        // Close has removed the earlier fields, so a name found here was added by this very loop.
        if (FindField(d.Name)) throw EDatabaseError("Duplicate field name '" + d.Name + "'");
        Field& f = AddField(d.Name, d.DataType, d.Size);
        f.SetRequired(d.Required);
        f.SetReadOnly(d.ReadOnly);
        // For decimals the definition's Size holds the number of decimal places, so it is passed
        // on as the scale.
        f.SetPrecision(d.Precision, d.Size);
        f.SetAutoIncrement(d.DataType == FieldType::AutoInc);
        if (!d.DisplayLabel.empty()) f.SetDisplayLabel(d.DisplayLabel);
    }
    if (FieldCount() == 0) throw EDatabaseError("Missing data provider or data packet");
    state_ = DataSetState::Browse;
    // The table must be active before the index and filter are set: on a closed table those
    // setters just remember their text and build neither keys nor tree.
    SetActive(true);
    autoIncNext_ = 1;
    // Close dropped the keys but kept their names, so the order is worked out again against the
    // new field positions. At most one of the two names is set, since each setter clears the
    // other.
    if (!indexName_.empty()) SetIndexName(indexName_);
    else SetIndexFieldNames(indexFieldNames_);
    if (!filterText_.empty()) SetFilter(filterText_);
    Rebuild();
}

void MemTable::Open() {
    // Unlike CreateDataSet, opening a table that is already open keeps its rows.
    if (!Active()) CreateDataSet();
}

// Drops rows, fields, keys and the parsed filter, and discards a pending edit without posting it.
// Field definitions, index definitions, the chosen order and the filter text survive, so Open can
// build the table again.
void MemTable::Close() {
    buffer_.reset();
    editing_ = nullptr;
    rows_.clear();
    view_.clear();
    keys_.clear();
    filter_.reset();
    ClearFields();
    state_ = DataSetState::Inactive;
    SetActive(false);
    SetCursor(0);
}

void MemTable::EmptyDataSet() {
    CheckActive();
    // The edit is cancelled first because editing_ points at a row about to be freed. The
    // auto-increment counter is not reset, so numbering continues after emptying.
    Cancel();
    rows_.clear();
    view_.clear();
    SetCursor(0);
}

void MemTable::CheckActive() const {
    if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

// Ends a pending edit by posting it, so changing the order or filter keeps what was typed. If Post
// refuses the row, its exception stops the caller's operation before it starts.
void MemTable::CheckBrowse(const char*) {
    CheckActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Post();
}

// ---------------------------------------------------------------------------------------
// Values and states

Variant MemTable::GetRowValue(int row, int index) const {
    // Row numbers count the visible rows in their current order, not the stored ones; a row
    // outside them reads as NULL, which covers the empty table.
    if (row < 0 || size_t(row) >= view_.size()) return Variant::Null();
    return view_[size_t(row)]->values[size_t(index)];
}

Variant MemTable::GetFieldValue(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    // While editing or inserting, reads see the unposted values of the buffer.
    if (buffer_) return buffer_->values[size_t(index)];
    return GetRowValue(Cursor(), index);
}

void MemTable::SetFieldValue(int index, const Variant& value) {
    // The value is stored as given: no conversion, size cut or read-only check happens at this
    // level.
    if (!buffer_) throw EDatabaseError("Dataset not in edit or insert mode");
    buffer_->values[size_t(index)] = value;
}

void MemTable::Append() {
    CheckBrowse("Append");
    // The new row lives in the buffer alone until Post, so Cancel has nothing to undo in rows_ or
    // view_.
    buffer_ = std::make_unique<Row>();
    buffer_->values.assign(size_t(FieldCount()), Variant::Null());
    appending_ = true;
    state_ = DataSetState::Insert;
}

void MemTable::Insert() {
    CheckBrowse("Insert");
    buffer_ = std::make_unique<Row>();
    buffer_->values.assign(size_t(FieldCount()), Variant::Null());
    appending_ = false;
    // The position is taken after CheckBrowse, because posting a pending row can move the cursor.
    // Post uses it only when no index orders the view.
    insertAt_ = view_.empty() ? 0 : Cursor();
    state_ = DataSetState::Insert;
}

void MemTable::Edit() {
    CheckActive();
    // A second Edit must not copy the row again, or the changes already in the buffer would be
    // lost.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (view_.empty()) {
        Append();
        return;
    }
    editing_ = view_[size_t(Cursor())];
    // Changes go to a copy, and the stored row stays untouched until Post; that is what lets
    // Cancel simply drop the buffer.
    buffer_ = std::make_unique<Row>(*editing_);
    state_ = DataSetState::Edit;
}

void MemTable::Cancel() {
    buffer_.reset();
    editing_ = nullptr;
    if (Active()) state_ = DataSetState::Browse;
}

void MemTable::DoBeforePost() {
    if (OnBeforePost) OnBeforePost(*this);
}

void MemTable::CheckRequired() const {
    if (!buffer_) return;
    for (const auto& f : FieldList()) {
        // Auto-increment fields are exempt because Post numbers them after this check, and
        // read-only ones because a user could not fill them through the field.
        if (!f->Required() || f->ReadOnly() || f->DataType() == FieldType::AutoInc) continue;
        const Variant& v = buffer_->values[size_t(f->Index())];
        // An empty text counts as missing just as NULL does, while a zero or a text of blanks
        // passes.
        const bool empty = v.IsEmpty() || (f->IsTextKind() && IsTextVar(v) && v.GetText()->empty());
        if (empty) throw EDatabaseError("Field '" + f->DisplayName() + "' must have a value");
    }
}

void MemTable::Post() {
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    // The handler runs while the buffer is still open, so it can fill in fields before the
    // required check. If it or the check throws, state and buffer are untouched and the row can be
    // corrected or cancelled.
    DoBeforePost();
    CheckRequired();
    for (const auto& f : FieldList()) {
        if (f->DataType() != FieldType::AutoInc) continue;
        Variant& v = buffer_->values[size_t(f->Index())];
        // A row without a number takes the next one. An explicit number pushes the counter past
        // it: after 10 the next is 11, and a later 3 leaves it at 11.
        if (v.IsEmpty()) v = Variant(autoIncNext_++);
        else autoIncNext_ = std::max(autoIncNext_, v.AsLargeInt() + 1);
    }
    Row* row;
    if (state_ == DataSetState::Insert) {
        rows_.push_back(std::move(buffer_));
        row = rows_.back().get();
    } else {
        *editing_ = std::move(*buffer_);
        buffer_.reset();
        row = editing_;
        editing_ = nullptr;
        // The edited row leaves the view before it is placed again, since its key values or
        // visibility may have changed and the binary search below needs the remaining rows in
        // order.
        auto it = std::find(view_.begin(), view_.end(), row);
        if (it != view_.end()) view_.erase(it);
    }
    const bool inserting = state_ == DataSetState::Insert;
    state_ = DataSetState::Browse;
    // A row that fails the filter is still stored in rows_ and merely not listed, so it returns
    // when the filter changes.
    if (!Visible(*row)) {
        SetCursor(std::min(Cursor(), int(view_.size()) - 1));
        return;
    }
    size_t pos;
    if (!keys_.empty()) {
        // upper_bound puts the row after those with equal keys, so newly appended ties keep their
        // order of arrival.
        auto it = std::upper_bound(view_.begin(), view_.end(), row,
                                   [this](const Row* a, const Row* b) { return CompareRows(*a, *b) < 0; });
        pos = size_t(it - view_.begin());
    } else if (inserting) {
        pos = appending_ ? view_.size() : std::min(size_t(insertAt_), view_.size());
    } else {
        // Without an index the edited row goes back to the cursor's position, where it was taken
        // out above.
        pos = std::min(size_t(Cursor()), view_.size());
    }
    view_.insert(view_.begin() + std::ptrdiff_t(pos), row);
    SetCursor(int(pos));
}

void MemTable::AppendRecord(const VariantArray& values) {
    Append();
    // Values are matched to fields by position. Surplus values are ignored, and missing ones stay
    // NULL, to be numbered or refused by Post.
    for (size_t i = 0; i < values.size() && i < size_t(FieldCount()); ++i)
        buffer_->values[i] = Fields(int(i)).Coerce(values[i]);
    Post();
}

void MemTable::Delete() {
    CheckActive();
    // Deleting during an insert just abandons the new row; the row the cursor was on before stays.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (view_.empty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    Row* row = view_[size_t(Cursor())];
    // The pointer leaves the view before rows_ frees the row, so the view never lists a freed one.
    view_.erase(view_.begin() + Cursor());
    auto it = std::find_if(rows_.begin(), rows_.end(), [row](const auto& p) { return p.get() == row; });
    if (it != rows_.end()) rows_.erase(it);
    // The cursor keeps its number, so the following row becomes current; after deleting the last
    // row it steps back to the one before.
    SetCursor(std::min(Cursor(), int(view_.size()) - 1));
}

void MemTable::BeforeScroll() {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Post();
}

// ---------------------------------------------------------------------------------------
// Order and visibility

int MemTable::CompareRows(const Row& a, const Row& b) const {
    // The first key that differs decides. A descending key flips the sign, which also moves NULLs
    // to its end.
    for (const KeyPart& k : keys_) {
        int c = CompareValues(a.values[size_t(k.field)], b.values[size_t(k.field)], k.caseInsensitive);
        if (c) return k.desc ? -c : c;
    }
    return 0;
}

bool MemTable::Visible(const Row& r) const {
    return !filtered_ || !filter_ || !filter_->root || FilterExpr::Eval(*filter_->root, r, *this);
}

void MemTable::Rebuild() {
    // The current row is remembered by address so the cursor can follow it to its new position; if
    // it is no longer visible, the cursor goes to the first row.
    Row* current = view_.empty() || size_t(Cursor()) >= view_.size() ? nullptr : view_[size_t(Cursor())];
    view_.clear();
    view_.reserve(rows_.size());
    for (auto& r : rows_)
        if (Visible(*r)) view_.push_back(r.get());
    // The sort is stable, so rows with equal keys stay in insertion order.
    if (!keys_.empty())
        std::stable_sort(view_.begin(), view_.end(),
                         [this](const Row* a, const Row* b) { return CompareRows(*a, *b) < 0; });
    auto it = std::find(view_.begin(), view_.end(), current);
    SetCursor(it == view_.end() ? 0 : int(it - view_.begin()));
}

void MemTable::SetKeys(std::vector<KeyPart> keys) {
    keys_ = std::move(keys);
    if (Active()) Rebuild();
}

void MemTable::AddIndex(IndexDef index) {
    // Redefining an index by name replaces its definition, but keys already in use stay until the
    // index is selected again or the table is recreated.
    for (IndexDef& i : indexes_)
        if (SameText(i.Name, index.Name)) { i = std::move(index); return; }
    indexes_.push_back(std::move(index));
}

void MemTable::SetIndexName(std::string_view name) {
    if (Active()) CheckBrowse("SetIndexName");
    indexFieldNames_.clear();
    indexName_ = std::string(name);
    if (name.empty()) { SetKeys({}); return; }
    const IndexDef* def = nullptr;
    for (const IndexDef& i : indexes_)
        if (SameText(i.Name, name)) def = &i;
    if (!def) throw EDatabaseError("Index '" + std::string(name) + "' not found");
    // On a closed table only the name is verified and kept, as there are no fields to resolve yet;
    // CreateDataSet calls again once there are.
    if (!Active()) return;
    std::vector<Field*> desc = FieldsByNames(def->DescFields);
    std::vector<KeyPart> keys;
    // The order of the keys comes from Fields; DescFields only marks which of them run downwards,
    // so a name that appears there alone adds no key.
    for (Field* f : FieldsByNames(def->Fields))
        keys.push_back({f->Index(), std::find(desc.begin(), desc.end(), f) != desc.end(),
                        def->CaseInsensitive});
    SetKeys(std::move(keys));
}

void MemTable::SetIndexFieldNames(std::string_view fields) {
    if (Active()) CheckBrowse("SetIndexFieldNames");
    indexName_.clear();
    indexFieldNames_ = std::string(fields);
    if (!Active()) return;
    std::vector<KeyPart> keys;
    // This form always sorts ascending and with case; descending or case-insensitive order needs a
    // named index.
    for (Field* f : FieldsByNames(fields)) keys.push_back({f->Index(), false, false});
    SetKeys(std::move(keys));
}

void MemTable::SetFilter(std::string filter) {
    if (Active()) CheckBrowse("SetFilter");
    filterText_ = std::move(filter);
    filter_.reset();
    // Parsing waits until the table is open, because names are resolved to field positions; until
    // then just the text is kept.
    if (Active() && !Trim(filterText_).empty()) {
        auto f = std::make_shared<FilterExpr>();
        f->root = FilterParser(filterText_, *this).Parse();
        filter_ = std::move(f);
    }
    if (Active()) Rebuild();
}

void MemTable::SetFiltered(bool filtered) {
    if (Active()) CheckBrowse("SetFiltered");
    // A filter text alone hides nothing: Visible applies it only while this switch is on.
    filtered_ = filtered;
    if (Active()) Rebuild();
}

bool MemTable::Locate(std::string_view fieldNames, const Variant& values, LocateOptions options) {
    CheckActive();
    std::vector<Field*> fields = FieldsByNames(fieldNames);
    VariantArray wanted = values.IsArray() ? values.AsArray() : VariantArray{values};
    // Binary search when the fields lead the active index and an exact match is asked.
    bool indexed = !keys_.empty() && fields.size() <= keys_.size() && !options.PartialKey &&
                   wanted.size() == fields.size();
    // The fields must be the leading keys in the same order and with the same case rule, or equal
    // rows would not be adjacent in the view. A NULL among the wanted values also goes to the
    // general search.
    for (size_t i = 0; indexed && i < fields.size(); ++i)
        indexed = keys_[i].field == fields[i]->Index() && keys_[i].caseInsensitive == options.CaseInsensitive &&
                  !wanted[i].IsEmpty();
    if (!indexed) return DataSet::Locate(fieldNames, values, options);
    // A pending edit is posted before searching, since Post can move rows within the view.
    BeforeScroll();
    Row probe;
    probe.values.assign(size_t(FieldCount()), Variant::Null());
    for (size_t i = 0; i < fields.size(); ++i) {
        const Variant& w = wanted[i];
        // Texts skip Coerce so that they are not cut to the field size: in a field of size 3,
        // looking for "abcd" must not find "abc".
        probe.values[size_t(fields[i]->Index())] =
            fields[i]->IsTextKind() ? Variant(w.AsString()) : fields[i]->Coerce(w);
    }
    // The sign is relative to the view's order, descending keys included, so it runs from negative
    // through zero to positive along the view, as the search below requires.
    auto cmp = [&](const Row* r) {
        for (size_t i = 0; i < fields.size(); ++i) {
            const KeyPart& k = keys_[i];
            int c = CompareValues(r->values[size_t(k.field)], probe.values[size_t(k.field)], k.caseInsensitive);
            if (c) return k.desc ? -c : c;
        }
        return 0;
    };
    // Finds the first row not before the wanted values, hence the first of several equal ones:
    // with keys 1, 3, 3, 5 and 3 wanted, it stops at position 1. When nothing matches, the cursor
    // is left alone.
    auto it = std::partition_point(view_.begin(), view_.end(), [&](const Row* r) { return cmp(r) < 0; });
    if (it == view_.end() || cmp(*it) != 0) return false;
    SetCursor(int(it - view_.begin()));
    return true;
}

}  // namespace platform
