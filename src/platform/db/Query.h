// Query: an SQL statement with :Name parameters run on a Connection. Parameters are
// found case-insensitively anywhere but inside string literals, quoted names and
// comments (so "CALL Proc(:Id)" binds and '10:30' does not); a repeated name is one
// parameter. Values are rendered as escaped literals of their declared type (date-only,
// time-only, typed NULL), never spliced raw. Open stores every row of the first result
// set and drains the rest (CALL answers), so the connection is free for the next
// statement at once; field values are converted from the stored rows on access.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/FieldType.h"
#include "platform/core/Variant.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"

namespace platform {

namespace readmemo_detail {
struct MemoRows;
struct Class;
}

class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    FieldType DataType() const { return type_; }
    void SetDataType(FieldType t) { type_ = t; }
    const Variant& Value() const { return value_; }
    bool IsNull() const { return value_.IsEmpty(); }
    bool Bound() const { return !value_.IsUnassigned(); }

    // Typed setters: the type decides how the value is written into the statement.
    void SetValue(const Variant& v);                  // type taken from the value
    void SetAsString(const std::string& v) { Set(FieldType::String, Variant(v)); }
    void SetAsInteger(int32_t v) { Set(FieldType::Integer, Variant(int64_t(v))); }
    void SetAsLargeInt(int64_t v) { Set(FieldType::LargeInt, Variant(v)); }
    void SetAsFloat(double v) { Set(FieldType::Float, Variant(v)); }
    void SetAsCurrency(Currency v) { Set(FieldType::Currency, Variant(v)); }
    void SetAsBoolean(bool v) { Set(FieldType::Boolean, Variant(v)); }
    void SetAsDate(TDateTime v) { Set(FieldType::Date, Variant(v)); }         // 'yyyy-mm-dd'
    void SetAsTime(TDateTime v) { Set(FieldType::Time, Variant(v)); }         // 'hh:nn:ss'
    void SetAsDateTime(TDateTime v) { Set(FieldType::DateTime, Variant(v)); }
    void SetAsBlob(std::string bytes) { Set(FieldType::Blob, Variant(Bytes{std::move(bytes)})); }
    void SetAsMemo(const std::string& v) { Set(FieldType::Memo, Variant(v)); }
    // NULL of a given type.
    void Clear(FieldType type = FieldType::Unknown);
    Param& operator=(const Variant& v) { SetValue(v); return *this; }

    // The value as an SQL literal; texts escaped for the connection.
    std::string Literal(Connection& conn) const;

private:
    friend class Query;
    void Set(FieldType t, Variant v) { type_ = t; value_ = std::move(v); }
    // Makes a parameter of a statement gone into a new, unset one, keeping its name's room.
    void Reuse(std::string_view name) {
        name_.assign(name);
        type_ = FieldType::Unknown;
        value_ = Variant();
    }
    std::string name_;
    FieldType type_ = FieldType::Unknown;
    Variant value_;  // unassigned until set
};

class Query : public DataSet {
public:
    Query();
    explicit Query(Connection* conn);
    ~Query() override;

    Connection* GetConnection() const { return conn_; }
    void SetConnection(Connection* conn) { Close(); conn_ = conn; }

    // Setting the text closes the query and rebuilds the parameter list, keeping the
    // values of parameters whose names remain.
    void SetSQL(std::string sql);
    const std::string& SQL() const { return sql_; }
    void AddSQL(std::string_view line);  // appends a line (as SQL.Add does)
    void ClearSQL() { SetSQL({}); }
    // Marks the statement as a reference read of `tables` (ReferenceCache.h): its answer is
    // kept by the process and a later statement of the same text and values is answered
    // from it, until the age limit or a write of this process to one of the tables. Set
    // after the text (setting the text unmarks the query); only for a SELECT.
    void SetReferencia(std::vector<std::string> tables) { referencia_ = std::move(tables); }

    int ParamCount() const { return int(params_.size()); }
    Param& Params(int index);
    Param& ParamByName(std::string_view name);  // "Parameter 'X' not found"
    Param* FindParam(std::string_view name);

    void Open();                        // raises when the statement returns no rows
    void Open(std::string sql) { SetSQL(std::move(sql)); Open(); }
    // Opens as Open does, unless the values passed `maxBytes` while they arrived: then
    // the server stops the statement, nothing is kept and false is answered, so a short
    // statement cannot make the process hold a huge answer.
    bool OpenCapped(uint64_t maxBytes);
    // Opens as Open does, for a reader that takes every row once (the data packet of a read
    // method): the rows are read as the server sends them, and each block of rows, once
    // kept, is handed to `onRows(firstRow, count)` (0-based, in order, every row once; the
    // fields are described before the first block), so that the reader's work overlaps the
    // answer's arrival. The connection is held until the last row is read: `onRows` must
    // not use it. An error (of the server, of the connection, or raised by `onRows`) leaves
    // the query closed and the connection ready for the next statement, and goes on as
    // Open's would. An answer the call's read memory (ReadMemo.h) is in play for is opened
    // as Open opens it and then handed over in the same blocks.
    using RowsArrived = std::function<void(size_t firstRow, size_t count)>;
    static constexpr size_t kStreamBlockRows = 256;
    void OpenStreamed(const RowsArrived& onRows);
    void OpenStreamed(std::string sql, const RowsArrived& onRows) { SetSQL(std::move(sql)); OpenStreamed(onRows); }
    // OpenStreamed under OpenCapped's cap: the values are counted as they arrive, and once
    // they pass `maxBytes` the server stops the statement, the query is closed and false is
    // answered, as OpenCapped answers (the blocks handed before then were handed: the reader
    // throws away what it made of them). The read memory plays no part, as in OpenCapped.
    bool OpenStreamedCapped(uint64_t maxBytes, const RowsArrived& onRows);
    uint64_t ExecSQL();                 // affected (found) rows
    uint64_t ExecSQL(std::string sql) { SetSQL(std::move(sql)); return ExecSQL(); }
    void Close();
    uint64_t RowsAffected() const { return rowsAffected_; }

    // The statement text as sent, parameters rendered (for logs and tests).
    std::string ExpandedSQL();

    int RecordCount() const override { return int(rowCount_); }
    Variant GetFieldValue(int index) const override;
    bool GetFieldIsNull(int index) const override;

    // Raw access to the stored cell (current row, or a given 0-based row): the bytes as the
    // server sent them.
    std::string_view RawValue(int index) const;
    std::string_view RawValue(int row, int index) const;

    // For builders that read every row (the data packet): constructs a column's values as
    // GetFieldValue gives them, for `count` rows from the 0-based `firstRow`, at out,
    // out + stride, ... The slots must hold unassigned values: they are built over, not
    // assigned. The cursor does not move.
    void ConstructColumn(int index, size_t firstRow, size_t count, Variant* out, size_t stride) const;

protected:
    Variant GetRowValue(int row, int index) const override;

private:
    struct ParamRef { size_t begin, end; int param; };
    struct Parsed;
    static Parsed Parse(const std::string& sql);
    void ParseSQL();
    StatementResult RunStatement();
    // While a call's read memory lives: the statement as the memory knows it, found by its
    // form and values when this thread sent them before, expanded otherwise.
    const readmemo_detail::Class& KnownStatement();
    // OpenStreamed and OpenStreamedCapped: false when the cap (if any) was passed.
    bool Stream(const RowsArrived& onRows, const uint64_t* maxBytes);
    void DescribeColumns();
    // Keeps a copy of a row read as it arrives (its pointers live only until the next one):
    // rows are laid in chunks of this query's own, `chunkAt`/`chunkLeft` the room left.
    void KeepRow(char** values, const unsigned long* len, unsigned nf, char*& chunkAt, size_t& chunkLeft);
    Variant Convert(int index, const char* data, unsigned long len) const;

    Connection* conn_ = nullptr;
    std::string sql_;
    std::vector<std::string> referencia_;  // the tables of a reference read, or none
    std::vector<std::unique_ptr<Param>> params_;
    // Where the text's parameters are: the parse of the text, shared with the per-thread
    // cache of parsed texts (never changed once made).
    std::shared_ptr<const Parsed> parsed_;
    ResultSet result_;
    std::vector<char**> rows_;
    std::vector<unsigned long> lengths_;  // rowCount_ x FieldCount()
    std::vector<std::unique_ptr<char[]>> ownRows_;  // rows copied while streamed
    std::vector<bool> bitColumns_;        // BIT columns arrive as raw bytes
    // The call's stored answer the rows came from (ReadMemo.h), while they are open: its
    // rows are read where it keeps them, and its columns are worked out once.
    std::shared_ptr<const readmemo_detail::MemoRows> memoRows_;
    char** const* rowData_ = nullptr;         // the open rows: rows_'s or memoRows_'s
    const unsigned long* lengthData_ = nullptr;
    size_t rowCount_ = 0;
    uint64_t rowsAffected_ = 0;
    // Where FindParam looks first: after the parameter it found last, since code sets a
    // statement's parameters mostly in the order its text names them.
    size_t nextParam_ = 0;
};

}  // namespace platform
