// Tokenizer, recursive-descent parser and rebuilder of client filter fragments. The
// rebuilt text contains only tokens produced here: names checked against the rules,
// keywords and operators from fixed lists, numbers made of digits, and parameters in
// place of every text literal.
#include "platform/db/SqlFilter.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace platform {

namespace {

// Keywords have no kind of their own: they arrive as Name, and the parser decides by position
// whether a word is a keyword, a function or a column. End closes every token list.
enum class Tok { End, Name, Number, String, Op, LParen, RParen, Comma, Dot };

// For a String, text holds the value without its quotes and with doubled quotes already joined.
// For a name in backticks it holds the name without them.
struct Token {
    Tok kind;
    std::string text;
    size_t pos;
};

// The single way a fragment is rejected: the exception abandons the whole parse, so no method has
// to undo its state. Being noreturn, it can also end functions that owe a value (CheckColumn,
// TableRef) and switch cases that would otherwise run into the next one.
[[noreturn]] void Refuse(const std::string& why) { throw Exception("Filtro recusado: " + why); }

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= ' ') { ++i; continue; }
        const size_t start = i;
        // Bytes from 0x80 up count as letters, so accented names in a multi-byte encoding stay in
        // one token instead of being refused byte by byte.
        if (std::isalpha(c) || c == '_' || c >= 0x80) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' ||
                             static_cast<unsigned char>(s[i]) >= 0x80))
                ++i;
            std::string word(s.substr(start, i - start));
            // X'..', B'..', N'..' and _charset'..' literals change how text is read.
            if (i < n && (s[i] == '\'' || s[i] == '"'))
                Refuse("literal com prefixo não é aceito (" + word + ")");
            out.push_back({Tok::Name, std::move(word), start});
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            // Accepts "12", "1.5", ".5" and "12."; a second point starts another token, so "1.5.2"
            // becomes 1.5 and .2, which the grammar then refuses as two values in a row.
            if (i < n && s[i] == '.') {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            }
            // A letter glued to the digits would give the number another reading in SQL: "0x1F"
            // and "1e5" are refused here instead of being split into a number and a name.
            if (i < n && (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_'))
                Refuse("número inválido perto de '" + std::string(s.substr(start, i - start + 1)) + "'");
            out.push_back({Tok::Number, std::string(s.substr(start, i - start)), start});
        } else if (c == '\'' || c == '"') {
            std::string value;
            ++i;
            for (;;) {
                if (i >= n) Refuse("texto sem aspas de fechamento");
                if (s[i] == char(c)) {
                    // A doubled quote stands for one: 'd''agua' gives the value d'agua. Only the
                    // quote that opened the text closes it, so "it's" in double quotes needs no
                    // doubling.
                    if (i + 1 < n && s[i + 1] == char(c)) { value += char(c); i += 2; continue; }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            out.push_back({Tok::String, std::move(value), start});
        } else if (c == '`') {
            // The name runs to the very next backtick; a doubled backtick is not an escape.
            // Whatever characters it holds, it reaches the output only after matching a rule or a
            // fixed list, and then in the spelling of that rule or list.
            size_t end = s.find('`', i + 1);
            if (end == std::string_view::npos) Refuse("nome sem crase de fechamento");
            std::string name(s.substr(i + 1, end - i - 1));
            if (name.empty()) Refuse("nome vazio");
            out.push_back({Tok::Name, std::move(name), start});
            i = end + 1;
        } else if (c == '(') { out.push_back({Tok::LParen, "(", start}); ++i; }
        else if (c == ')') { out.push_back({Tok::RParen, ")", start}); ++i; }
        else if (c == ',') { out.push_back({Tok::Comma, ",", start}); ++i; }
        else if (c == '.') { out.push_back({Tok::Dot, ".", start}); ++i; }
        else {
            // Longer operators come before their own beginnings, because the first match wins:
            // with "<" ahead of "<=>", the text "<=>" would split into "<", "=" and ">".
            static const char* ops[] = {"<=>", "<>", "!=", "<=", ">=", "=", "<", ">", "+", "-", "*", "/"};
            bool found = false;
            for (const char* op : ops) {
                size_t len = std::char_traits<char>::length(op);
                if (s.compare(i, len, op) == 0) {
                    // "--" and "/*" start comments, which a filter never needs.
                    if ((op[0] == '-' && i + 1 < n && s[i + 1] == '-') || (op[0] == '/' && i + 1 < n && s[i + 1] == '*'))
                        Refuse("comentários não são aceitos");
                    out.push_back({Tok::Op, op, start});
                    i += len;
                    found = true;
                    break;
                }
            }
            // Characters outside the list, such as ';', '#', '@', ':' and '\', end here, so a
            // fragment cannot write a parameter mark or a statement separator outside a text
            // literal.
            if (!found) Refuse("caractere não aceito '" + std::string(1, char(c)) + "'");
        }
    }
    // The parser relies on this last token: Peek and Take stop on it instead of running past the
    // vector.
    out.push_back({Tok::End, "", n});
    return out;
}

// Functions a filter may call: they read values, nothing else.
bool AllowedFunction(const std::string& name) {
    // LEFT, DATE and TIME are also in IsReserved. NameFactor tests for a call first, so LEFT(A, 2)
    // is a function while a bare LEFT is refused.
    static const char* names[] = {"DATE", "TIME", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE",
                                  "UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "COALESCE", "IFNULL",
                                  "CONCAT", "SUBSTRING", "LEFT", "RIGHT", "LENGTH", "CHAR_LENGTH",
                                  "ABS", "ROUND", "FLOOR", "CEIL", "CURDATE", "CURTIME", "NOW",
                                  "DATE_FORMAT", "DATEDIFF", "REPLACE"};
    for (const char* f : names)
        if (SameText(name, f)) return true;
    return false;
}

// Keeps a keyword in the wrong place from being looked up as a column or a table. A column after a
// dot is not tested here, so T.Date goes straight to the column rules.
bool IsReserved(const std::string& w) {
    static const char* words[] = {"AND", "OR", "NOT", "LIKE", "IN", "BETWEEN", "IS", "NULL",
                                  "TRUE", "FALSE", "SELECT", "FROM", "WHERE", "JOIN", "ON",
                                  "INNER", "LEFT", "DATE", "TIME", "TIMESTAMP", "ESCAPE", "AS"};
    for (const char* k : words)
        if (SameText(w, k)) return true;
    return false;
}

// The names a part of the fragment may use: "Tabela.Coluna" or "Coluna" entries.
struct Scope {
    // Entries are matched in order and the first match wins. The top scope copies the caller's
    // rules; a sub-select starts an empty one that TableRef fills.
    std::vector<std::string> allowed;
    std::vector<std::string> refused;
};

// Deepest nesting of conditions, values and calls; every recursion passes through a
// counted step, so no fragment inside the length limit reaches the stack's end.
constexpr int kMaxDepth = 100;
// Tables all sub-selects of one fragment may read together.
constexpr int kMaxTables = 8;

// Parses and writes in one pass: each method consumes its tokens and emits their rebuilt form at
// once. SubSelect is the exception, since it moves the cursor back. The rules and the result are
// held by reference and must outlive the parser.
class Parser {
public:
    Parser(std::vector<Token> tokens, const SqlFilterRules& rules, SqlFilterResult& out)
        : t_(std::move(tokens)), rules_(rules), out_(out) {
        top_.allowed = rules.Columns;
        top_.refused = rules.RefusedColumns;
    }

    void Run() {
        Condition(top_);
        // Condition stops at the first token it cannot use; without this test, the rest of a
        // fragment such as "A = 1 ORDER" would be silently dropped.
        if (Peek().kind != Tok::End) Refuse("texto inesperado perto de '" + Peek().text + "'");
    }

private:
    // Counts one level for as long as it lives. A parenthesis costs three (Factor, Condition,
    // NotCond), so 32 nested ones around a comparison reach 99 and pass, while the 33rd goes
    // beyond 100 and is refused.
    struct Deeper {
        explicit Deeper(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxDepth) Refuse("expressão aninhada demais");
        }
        ~Deeper() { --p_.depth_; }
        Parser& p_;
    };

    // Past the end it keeps answering the End token, so callers can look without testing for the
    // end. References stay valid because the token list does not change during the parse.
    const Token& Peek(size_t ahead = 0) const {
        size_t k = std::min(i_ + ahead, t_.size() - 1);
        return t_[k];
    }
    const Token& Take() { return t_[std::min(i_++, t_.size() - 1)]; }
    bool IsWord(const Token& t, const char* w) const { return t.kind == Tok::Name && SameText(t.text, w); }
    bool TakeWord(const char* w) {
        if (!IsWord(Peek(), w)) return false;
        ++i_;
        return true;
    }
    void Expect(Tok kind, const char* what) {
        if (Peek().kind != kind) Refuse(std::string("esperado ") + what + " perto de '" + Peek().text + "'");
        ++i_;
    }
    // Writes one piece and puts a space before it, except at the start, after "(", before ")", ","
    // or ".", or when a sign asked to be glued. The glue holds for one piece only.
    void Emit(const std::string& s) {
        if (!out_.Sql.empty() && !glue_ && out_.Sql.back() != '(' && s != ")" && s != "," && s != ".")
            out_.Sql += ' ';
        glue_ = false;
        out_.Sql += s;
    }
    // Numbers run from 1 in the order the text is written: with the prefix P, the first two
    // literals become :P1 and :P2. Each Validate starts again at 1, so two filters in one
    // statement need different prefixes.
    void EmitParam(const std::string& value) {
        std::string name = rules_.ParamPrefix + std::to_string(out_.Params.size() + 1);
        out_.Params.emplace_back(name, Variant(value));
        Emit(":" + name);
    }

    // condition := andCond (OR andCond)*
    void Condition(const Scope& scope) {
        Deeper d(*this);
        AndCond(scope);
        while (TakeWord("OR")) { Emit("OR"); AndCond(scope); }
    }
    void AndCond(const Scope& scope) {
        NotCond(scope);
        while (TakeWord("AND")) { Emit("AND"); NotCond(scope); }
    }
    void NotCond(const Scope& scope) {
        Deeper d(*this);
        if (TakeWord("NOT")) { Emit("NOT"); NotCond(scope); return; }
        Predicate(scope);
    }
    // A parenthesis opens either a nested condition or a value expression; try the
    // condition and let the comparison rules decide what follows.
    void Predicate(const Scope& scope) {
        // The left side is read before knowing what follows; the keyword or operator after it then
        // chooses the form of the predicate.
        Value(scope);
        bool negated = false;
        if (TakeWord("IS")) {
            Emit("IS");
            if (TakeWord("NOT")) Emit("NOT");
            if (TakeWord("NULL")) { Emit("NULL"); return; }
            if (TakeWord("TRUE")) { Emit("TRUE"); return; }
            if (TakeWord("FALSE")) { Emit("FALSE"); return; }
            Refuse("esperado NULL depois de IS");
        }
        if (TakeWord("NOT")) { Emit("NOT"); negated = true; }
        // There is no ESCAPE clause: the word is left unread and refused by whoever expects the
        // condition to end.
        if (TakeWord("LIKE")) { Emit("LIKE"); Value(scope); return; }
        if (TakeWord("BETWEEN")) {
            Emit("BETWEEN");
            Value(scope);
            // This AND belongs to BETWEEN and must be consumed here. In A BETWEEN 1 AND 5 AND B =
            // 2, only the second AND is left for AndCond.
            if (!TakeWord("AND")) Refuse("esperado AND em BETWEEN");
            Emit("AND");
            Value(scope);
            return;
        }
        if (TakeWord("IN")) {
            Emit("IN");
            Expect(Tok::LParen, "'('");
            Emit("(");
            // The only place a sub-select can begin; anywhere else SELECT is refused as a word out
            // of place. An empty list, IN (), fails too, because Value needs at least one operand.
            if (IsWord(Peek(), "SELECT")) {
                SubSelect();
            } else {
                Value(scope);
                while (Peek().kind == Tok::Comma) { Take(); Emit(","); Value(scope); }
            }
            Expect(Tok::RParen, "')'");
            Emit(")");
            return;
        }
        if (negated) Refuse("esperado LIKE, IN ou BETWEEN depois de NOT");
        // Takes one comparison only: in A < B < C the second "<" is left over and refused.
        if (Peek().kind == Tok::Op && IsComparison(Peek().text)) {
            Emit(Take().text);
            Value(scope);
            return;
        }
        // A bare value is a condition only when it was a parenthesised condition.
        if (!lastWasCondition_) Refuse("esperada uma comparação perto de '" + Peek().text + "'");
    }
    static bool IsComparison(const std::string& op) {
        return op == "=" || op == "<>" || op == "!=" || op == "<" || op == ">" || op == "<=" ||
               op == ">=" || op == "<=>";
    }

    // value := term (('+'|'-') term)*
    void Value(const Scope& scope) {
        // Cleared first, so that the flag speaks of this value and not of a parenthesis read
        // earlier in the fragment.
        lastWasCondition_ = false;
        Term(scope);
        while (Peek().kind == Tok::Op && (Peek().text == "+" || Peek().text == "-")) {
            Emit(Take().text);
            Term(scope);
            // The right operand may itself be a parenthesised condition that set the flag. Without
            // this reset, 1 + (A = 1) would pass as a condition on its own.
            lastWasCondition_ = false;
        }
    }
    void Term(const Scope& scope) {
        Factor(scope);
        while (Peek().kind == Tok::Op && (Peek().text == "*" || Peek().text == "/")) {
            Emit(Take().text);
            Factor(scope);
            lastWasCondition_ = false;
        }
    }
    void Factor(const Scope& scope) {
        Deeper d(*this);
        const Token& t = Peek();
        switch (t.kind) {
        case Tok::Number:
            Emit(Take().text);
            return;
        case Tok::String:
            EmitParam(Take().text);
            return;
        case Tok::Op:
            if (t.text == "-" || t.text == "+") {
                Emit(Take().text);
                // A sign sticks to its operand, never to another sign: "- -1" written as
                // "--1" would be one character away from a comment opener.
                const Token& operando = Peek();
                // Example: "1 - -1" is written back as "1 - -1": the first minus comes from Value
                // and is spaced, the second is a sign and sticks to the 1.
                glue_ = !(operando.kind == Tok::Op && (operando.text == "-" || operando.text == "+"));
                Factor(scope);
                return;
            }
            Refuse("operador fora de lugar '" + t.text + "'");
        case Tok::LParen: {
            Take();
            Emit("(");
            // What stands inside must be a whole condition: (A = 1) passes, (A) is refused by
            // Predicate.
            Condition(scope);
            Expect(Tok::RParen, "')'");
            Emit(")");
            // Set only after the inner condition is read, since each Value inside it clears the
            // flag. It lets Predicate accept (A = 1 OR B = 2) with no comparison after it.
            lastWasCondition_ = true;
            return;
        }
        case Tok::Name:
            NameFactor(scope);
            return;
        default:
            Refuse("esperado um valor perto de '" + t.text + "'");
        }
    }
    // The order of the tests decides what a word means: DATE before a text is a typed literal,
    // DATE before "(" is a function, and DATE alone is refused as reserved. Only what passes all
    // of them is looked up as a column.
    void NameFactor(const Scope& scope) {
        const std::string word = Take().text;
        if (SameText(word, "NULL") || SameText(word, "TRUE") || SameText(word, "FALSE")) {
            Emit(UpperCase(word));
            return;
        }
        // DATE '2024-01-31', TIME '10:00', TIMESTAMP '2024-01-31 10:00'
        if ((SameText(word, "DATE") || SameText(word, "TIME") || SameText(word, "TIMESTAMP")) &&
            Peek().kind == Tok::String) {
            Emit(UpperCase(word));
            EmitParam(Take().text);
            return;
        }
        if (Peek().kind == Tok::LParen) {
            if (!AllowedFunction(word)) Refuse("função não permitida: " + word);
            Take();
            // Name and parenthesis go out as one piece: by default MySQL takes some built-in
            // names, such as NOW and SUBSTRING, as functions only when no space stands between.
            Emit(UpperCase(word) + "(");
            // Calls without arguments, such as NOW(), pass; how many arguments a function takes is
            // not checked here.
            if (Peek().kind != Tok::RParen) {
                Value(scope);
                while (Peek().kind == Tok::Comma) { Take(); Emit(","); Value(scope); }
            }
            Expect(Tok::RParen, "')'");
            out_.Sql += ')';
            // An argument may have been a parenthesised condition; the call around it is still a
            // plain value, so UPPER((A = 1)) must not stand as a condition.
            lastWasCondition_ = false;
            return;
        }
        if (SameText(word, "CURRENT_DATE") || SameText(word, "CURRENT_TIME") ||
            SameText(word, "CURRENT_TIMESTAMP")) {
            Emit(UpperCase(word));
            return;
        }
        if (IsReserved(word)) Refuse("palavra fora de lugar: " + word);
        // One qualifier at most: in X.T.C the second dot is left unread and refused.
        std::string table, column = word;
        if (Peek().kind == Tok::Dot) {
            Take();
            if (Peek().kind != Tok::Name) Refuse("esperado nome de coluna depois de '" + word + ".'");
            table = word;
            column = Take().text;
        }
        Emit(CheckColumn(table, column, scope));
    }

    // Answers the column as the rules spell it, quoted as a name. A column the rules
    // refuse is refused whatever table the fragment puts before it.
    static std::string CheckColumn(const std::string& table, const std::string& column, const Scope& scope) {
        // Refusals go first and compare only the part after the last dot, so they win over any
        // allowed entry. In a sub-select that joins two tables, a column refused for one is
        // therefore refused for the other as well.
        for (const std::string& r : scope.refused) {
            size_t dot = r.rfind('.');
            if (SameText(dot == std::string::npos ? r : r.substr(dot + 1), column))
                Refuse("o filtro cita um campo não permitido.");
        }
        for (const std::string& a : scope.allowed) {
            size_t dot = a.rfind('.');
            std::string at = dot == std::string::npos ? "" : a.substr(0, dot);
            std::string ac = dot == std::string::npos ? a : a.substr(dot + 1);
            if (!SameText(ac, column)) continue;
            // A qualified name needs an entry with the same table: T.C matches the entry "T.C" but
            // not a bare "C". An unqualified C matches either, and is written without a table.
            if (!table.empty() && !SameText(at, table)) continue;
            return table.empty() ? Quote(ac) : Quote(at) + "." + Quote(ac);
        }
        Refuse("coluna não permitida: " + (table.empty() ? column : table + "." + column));
    }
    static std::string Quote(const std::string& name) {
        // The names come from the rules, not from the fragment; a backtick in one would close the
        // quoting early.
        for (char c : name)
            if (c == '`') Refuse("nome inválido: " + name);
        return "`" + name + "`";
    }

    // SELECT value FROM T [ [INNER|LEFT] JOIN T2 ON cond ]* [WHERE cond]
    // The tables are read first, so the selected value and the ON conditions can name
    // any of them; then the text is walked again and written.
    void SubSelect() {
        // The token range is walked twice. The first walk writes nothing but the word SELECT: it
        // finds FROM, registers the tables and notes where each ON lies. The second parses the
        // value and the conditions against the full scope. Tables are counted and parameters
        // numbered only once, because each of those steps belongs to one walk.
        Deeper d(*this);
        // Counts nesting, not how many sub-selects there are: the count goes down again at the
        // end, so sub-selects side by side do not add up.
        if (++subDepth_ > 3) Refuse("sub-seleções aninhadas demais");
        Take();  // SELECT
        Emit("SELECT");
        const size_t selectAt = i_;
        int level = 0;
        // Only a FROM outside inner parentheses belongs to this sub-select. A closing parenthesis
        // below level 0 is the one that ends the IN, so the search stops there.
        while (Peek().kind != Tok::End && !(level == 0 && IsWord(Peek(), "FROM"))) {
            if (Peek().kind == Tok::LParen) ++level;
            if (Peek().kind == Tok::RParen && --level < 0) break;
            ++i_;
        }
        if (!IsWord(Peek(), "FROM")) Refuse("esperado FROM na sub-seleção");
        const size_t fromAt = i_++;
        struct Join {
            std::string kind, source;
            size_t on = 0, onEnd = 0;
        };
        // Starts empty and does not inherit the outer scope: a sub-select can name only columns of
        // its own tables, never those of the outer row.
        Scope scope;
        std::vector<Join> joins;
        joins.push_back({"", TableRef(scope)});
        while (IsWord(Peek(), "JOIN") || IsWord(Peek(), "INNER") || IsWord(Peek(), "LEFT")) {
            Join j;
            // The join is written from fixed text, not copied. Only JOIN, INNER JOIN and LEFT JOIN
            // exist; LEFT OUTER JOIN fails at the test for JOIN below.
            j.kind = "JOIN";
            if (TakeWord("INNER")) j.kind = "INNER JOIN";
            else if (TakeWord("LEFT")) j.kind = "LEFT JOIN";
            if (!TakeWord("JOIN")) Refuse("esperado JOIN");
            j.source = TableRef(scope);
            if (!TakeWord("ON")) Refuse("esperado ON");
            j.on = i_;
            SkipCondition();
            j.onEnd = i_;
            joins.push_back(std::move(j));
        }
        const size_t end = i_;

        i_ = selectAt;
        Value(scope);
        // The value must end exactly at the FROM found earlier. "SELECT A, B FROM T" stops at the
        // comma and is refused, as is a column alias.
        if (i_ != fromAt) Refuse("a sub-seleção devolve um valor só");
        Emit("FROM");
        Emit(joins[0].source);
        for (size_t k = 1; k < joins.size(); ++k) {
            Emit(joins[k].kind);
            Emit(joins[k].source);
            Emit("ON");
            i_ = joins[k].on;
            Condition(scope);
            // Parsing must stop where SkipCondition stopped; otherwise the tokens between the two
            // would vanish from the rebuilt text unnoticed.
            if (i_ != joins[k].onEnd) Refuse("texto inesperado perto de '" + Peek().text + "'");
        }
        // The second walk left the cursor at FROM or after the last ON; parsing resumes after the
        // whole table list.
        i_ = end;
        // Nothing but WHERE may follow the tables. Aliases, GROUP BY, ORDER BY, LIMIT or UNION
        // stay unread and make the caller's test for ")" fail.
        if (TakeWord("WHERE")) {
            Emit("WHERE");
            Condition(scope);
        }
        --subDepth_;
    }
    // A table of a sub-select, "Tabela" or "Esquema.Tabela": its columns join the scope
    // and the answer is the text written in its place.
    std::string TableRef(Scope& scope) {
        if (Peek().kind != Tok::Name || IsReserved(Peek().text)) Refuse("esperado nome de tabela perto de '" + Peek().text + "'");
        std::string schema, name = Take().text;
        if (Peek().kind == Tok::Dot) {
            Take();
            if (Peek().kind != Tok::Name) Refuse("esperado nome de tabela depois de '" + name + ".'");
            schema = std::move(name);
            name = Take().text;
        }
        const std::string shown = schema.empty() ? name : schema + "." + name;
        if (++tables_ > kMaxTables) Refuse("tabelas demais nas sub-seleções");
        // The fixed list holds names without a schema, so a qualified name goes straight to
        // ResolveTable. An unqualified one tries the list first.
        if (schema.empty()) {
            for (const auto& [table, columns] : rules_.SubqueryTables) {
                if (!SameText(table, name)) continue;
                for (const std::string& c : columns) scope.allowed.push_back(table + "." + c);
                return Quote(table);
            }
        }
        // Optional: without a resolver, or when it answers nothing, the table is refused.
        if (rules_.ResolveTable) {
            if (std::optional<SqlFilterTable> t = rules_.ResolveTable(schema, name)) {
                for (const std::string& c : t->Columns) scope.allowed.push_back(t->Name + "." + c);
                for (const std::string& c : t->RefusedColumns) scope.refused.push_back(t->Name + "." + c);
                // Source goes into the statement exactly as the resolver gives it, without Quote,
                // so it must already be valid SQL for a table. Columns are qualified by Name
                // instead.
                return t->Source;
            }
        }
        Refuse("tabela não permitida na sub-seleção: " + shown);
    }
    // Moves past a condition (used to find where a JOIN's ON ends).
    void SkipCondition() {
        int level = 0;
        while (Peek().kind != Tok::End) {
            const Token& t = Peek();
            if (t.kind == Tok::LParen) ++level;
            else if (t.kind == Tok::RParen) {
                // The parenthesis that closes the IN is left in place for Predicate to consume.
                if (level == 0) return;
                --level;
            } else if (level == 0 && (IsWord(t, "JOIN") || IsWord(t, "INNER") || IsWord(t, "LEFT") ||
                                      IsWord(t, "WHERE"))) {
                return;
            }
            ++i_;
        }
    }

    std::vector<Token> t_;
    const SqlFilterRules& rules_;
    SqlFilterResult& out_;
    Scope top_;
    // The one cursor into t_. SubSelect sets it back and forth, so a position saved there is an
    // index, not a token.
    size_t i_ = 0;
    int depth_ = 0;
    int subDepth_ = 0;
    int tables_ = 0;
    // Tells Predicate whether the value just read was a parenthesised condition: Factor sets it,
    // while Value, the arithmetic loops and function calls clear it.
    bool lastWasCondition_ = false;
    bool glue_ = false;
};

}  // namespace

SqlFilterResult SqlFilter::Validate(std::string_view fragment, const SqlFilterRules& rules) {
    SqlFilterResult result;
    // The length is judged before anything reads the text.
    if (fragment.size() > kMaxLength)
        Refuse("o filtro passa de " + std::to_string(kMaxLength) + " caracteres.");
    // A blank filter answers an empty Sql, without parentheses, so a caller must not put it after
    // an AND.
    if (Trim(fragment).empty()) return result;
    Parser(Tokenize(fragment), rules, result).Run();
    // Callers append the filter after " AND ": the parentheses keep an OR inside it from
    // widening the method's own conditions.
    result.Sql = "(" + result.Sql + ")";
    return result;
}

SqlFilterResult SqlFilter::Validate(std::string_view fragment, const std::vector<std::string>& columns) {
    SqlFilterRules rules;
    rules.Columns = columns;
    return Validate(fragment, rules);
}

// Values are bound by name and as text, since only text literals become parameters; numbers are
// already in Sql.
void SqlFilterResult::Bind(Query& q) const {
    for (const auto& [name, value] : Params) q.ParamByName(name).SetAsString(value.AsString());
}

// For a caller that needs one text with no parameters left. The query is never run: it only serves
// to write the bound values into the text through ExpandedSQL. SetSQL comes before Bind so that
// the names to bind exist.
std::string SqlFilterResult::Inline(Connection& conn) const {
    if (Params.empty()) return Sql;
    Query q(&conn);
    q.SetSQL(Sql);
    Bind(q);
    return q.ExpandedSQL();
}

}  // namespace platform
