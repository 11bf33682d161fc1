// PacketXml: the XML data-packet form of DataPacket. The writer is hand-written (one
// output string, per-field prefixes computed once) because every read method of the
// server ends in it; the reader uses libxml2 with network access off and the library's
// default limits (no "huge" mode: a single value stays under libxml2's 10 MB). A DOCTYPE is
// refused the moment the parser reports it, before its internal subset is read, so no
// entity is ever declared, loaded or expanded whatever the document's encoding; elements,
// attributes and nesting are counted as they are parsed and the parse stops at the limit.
//
// Delta packets: a modified row follows its original (RowState 1) and carries only the
// changed fields; a field set to null there is named in the row's RowNulls attribute
// (1-based field numbers), which the absent-attribute form of null cannot say. PARAMS
// carries CHANGE_LOG triples (row, original row, state) for readers that want them.
//
// Nested datasets: the FIELD of a DataSet field has fieldtype "nested" and its own FIELDS
// (and an empty PARAMS); in a row, the field's nested rows are child elements of the ROW,
// inside an element named as the field, each named "ROW" followed by the field's name:
// <ROW Id="1"><Itens><ROWItens Id="7"/></Itens></ROW>. A nested row carries its own
// RowState and RowNulls, so a delta's master row (changed or not) holds the changes of its
// details. A null nested value is an absent element.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Base64.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/ColunasLidas.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketText.h"

namespace platform {

namespace pt = packet_text;

namespace {

// How a field's values are written and read.
enum class Kind { Text, Int, Bool, Float, Single, Money, Decimal, Date, Time, DateTime, Binary, Nested };

Kind KindOf(const PacketField& f) {
    switch (f.Type) {
        case FieldType::ShortInt: case FieldType::Byte: case FieldType::SmallInt:
        case FieldType::Word: case FieldType::Integer: case FieldType::LongWord:
        case FieldType::LargeInt: case FieldType::AutoInc:
            return Kind::Int;
        case FieldType::Boolean: return Kind::Bool;
        case FieldType::Float: case FieldType::Extended: return Kind::Float;
        case FieldType::Single: return Kind::Single;
        case FieldType::Currency: return Kind::Money;
        case FieldType::BCD: case FieldType::FMTBcd: return Kind::Decimal;
        case FieldType::Date: return Kind::Date;
        case FieldType::Time: return Kind::Time;
        case FieldType::DateTime: case FieldType::TimeStamp: return Kind::DateTime;
        case FieldType::Bytes: case FieldType::VarBytes: case FieldType::Blob:
            return Kind::Binary;
        case FieldType::DataSet: return Kind::Nested;
        default: return Kind::Text;
    }
}

// Types whose size the FIELD element states as WIDTH (decimals state theirs apart).
bool HasWidth(FieldType t) {
    switch (t) {
        case FieldType::String: case FieldType::WideString: case FieldType::Bytes:
        case FieldType::VarBytes: case FieldType::Blob: case FieldType::Memo:
        case FieldType::WideMemo:
            return true;
        default:
            return false;
    }
}

int DecimalsOf(const PacketField& f) { return f.Scale > 0 ? f.Scale : f.Size; }

// Range of each integer type, for reading.
void ReadIntRange(FieldType t, int64_t& lo, int64_t& hi) {
    switch (t) {
        case FieldType::ShortInt: lo = -128; hi = 127; return;
        case FieldType::Byte: lo = 0; hi = 255; return;
        case FieldType::SmallInt: lo = -32768; hi = 32767; return;
        case FieldType::Word: lo = 0; hi = 65535; return;
        case FieldType::Integer: case FieldType::AutoInc: lo = INT32_MIN; hi = INT32_MAX; return;
        case FieldType::LongWord: lo = 0; hi = UINT32_MAX; return;
        default: lo = INT64_MIN; hi = INT64_MAX; return;
    }
}

[[noreturn]] void BadValue(const PacketField& f) {
    throw Exception("Valor inválido para o campo '" + f.Name + "' do pacote de dados");
}

// ---- writer ----

struct WriteField {
    Kind kind;
    std::string prefix;  // ` Name="`; for a nested dataset the element name
    int decimals;
    std::string rowName;             // nested dataset: "ROW" + the element name
    std::vector<WriteField> nested;  // nested dataset: its fields
    // The prefix again, padded, so that a short one is written as one fixed-size copy.
    char padded[32] = {};
};

constexpr size_t kPadded = sizeof(WriteField::padded);

void SetPadded(WriteField& wf) {
    if (wf.prefix.size() <= kPadded) std::memcpy(wf.padded, wf.prefix.data(), wf.prefix.size());
}

// Texts longer than this are appended to the string rather than given room for their
// largest escaped form.
constexpr size_t kLongText = 4096;

// The text of the rows while they are written: the text is grown ahead of each piece's
// largest possible form and written through a pointer, so that each piece is one plain copy
// instead of appends that each check and grow the text. Written into a string (Close gives
// it its size), or into a buffer of the writer's own (Take), which spares the zeros a
// string's room is filled with before it is written.
class RowWriter {
public:
    explicit RowWriter(std::string& s) : s_(&s) { Reopen(s.size()); }
    explicit RowWriter(size_t room) { Replace(room, 0); }
    // At least n bytes of room at the answer; Advance to what was written.
    char* Room(size_t n) {
        if (size_t(end_ - p_) < n) Grow(n);
        return p_;
    }
    void Advance(char* to) { p_ = to; }
    void Close() {
        if (s_) s_->resize(size_t(p_ - s_->data()));
    }
    // The buffer's text (a writer of its own buffer).
    size_t Written() const { return size_t(p_ - begin_); }
    std::unique_ptr<char[]> Take() { return std::move(buf_); }

private:
    // A string is lengthened a step at a time (its capacity grows as appends grow it): a
    // step's bytes are set by the resize just before they are written, while they are
    // still in the cache, rather than the whole reserve ahead of the rows.
    static constexpr size_t kStep = size_t(64) << 10;
    void Reopen(size_t used) { Resize(used, kStep); }
    void Grow(size_t n) {
        const size_t used = size_t(p_ - begin_);
        if (!s_) {
            Replace(std::max({used + n, 2 * size_t(end_ - begin_), kStep}), used);
            return;
        }
        // Room the string already holds (a piece sized after the one before) is used up
        // before the string moves to a larger one.
        if (used + n <= s_->capacity()) Resize(used, s_->capacity() - used);
        else Resize(used, std::max(n, kStep));
    }
    void Resize(size_t used, size_t room) {
        s_->resize(used + room);
        begin_ = s_->data();
        p_ = begin_ + used;
        end_ = begin_ + s_->size();
    }
    void Replace(size_t size, size_t used) {
        std::unique_ptr<char[]> b(new char[size]);
        if (used) std::memcpy(b.get(), begin_, used);
        buf_ = std::move(b);
        begin_ = buf_.get();
        p_ = begin_ + used;
        end_ = begin_ + size;
    }
    std::string* s_ = nullptr;
    std::unique_ptr<char[]> buf_;
    char* begin_ = nullptr;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

// Writes a piece of markup.
inline void Put(RowWriter& w, std::string_view text) {
    char* p = w.Room(text.size());
    std::memcpy(p, text.data(), text.size());
    w.Advance(p + text.size());
}

inline char* WritePrefix(char* p, const WriteField& wf) {
    if (wf.prefix.size() <= kPadded) std::memcpy(p, wf.padded, kPadded);
    else std::memcpy(p, wf.prefix.data(), wf.prefix.size());
    return p + wf.prefix.size();
}

// Room for a prefix (the padded copy writes all of its bytes).
inline size_t PrefixRoom(const WriteField& wf) { return std::max(kPadded, wf.prefix.size()); }

void WriteValue(RowWriter& w, const WriteField& wf, const PacketField& f, const Variant& v) {
    switch (wf.kind) {
        case Kind::Text: {
            std::string converted;
            std::string_view s;
            if (auto q = v.GetText()) s = *q;
            else if (auto b = v.Get<Bytes>()) s = b->data;
            else s = converted = v.AsString();
            if (s.size() > kLongText) {
                std::string out = wf.prefix;
                pt::AppendEscaped(out, s);
                out.push_back('"');
                Put(w, out);
                return;
            }
            char* p = w.Room(PrefixRoom(wf) + s.size() * pt::kMaxEscapedPerByte + 1);
            p = WritePrefix(p, wf);
            p = pt::WriteEscaped(p, s);
            *p++ = '"';
            w.Advance(p);
            return;
        }
        case Kind::Binary: {
            std::string encoded;
            if (auto b = v.Get<Bytes>()) encoded = Base64Encode(b->data);
            else if (auto s = v.GetText()) encoded = Base64Encode(*s);
            else encoded = Base64Encode(v.AsString());
            char* p = w.Room(PrefixRoom(wf) + encoded.size() + 1);
            p = WritePrefix(p, wf);
            std::memcpy(p, encoded.data(), encoded.size());
            p += encoded.size();
            *p++ = '"';
            w.Advance(p);
            return;
        }
        case Kind::Nested: {
            char* p = w.Room(PrefixRoom(wf) + 1);
            p = WritePrefix(p, wf);
            *p++ = '"';
            w.Advance(p);
            return;  // written as child elements (WriteRows)
        }
        default:
            break;
    }
    // Every other form fits kMaxValueText bytes and its closing quote.
    char* p = WritePrefix(w.Room(PrefixRoom(wf) + pt::kMaxValueText + 1), wf);
    switch (wf.kind) {
        case Kind::Int:
            if (auto i = v.Get<int64_t>()) p = pt::WriteInt(p, *i);
            else if (auto b = v.Get<bool>()) p = pt::WriteInt(p, *b ? 1 : 0);
            else p = pt::WriteInt(p, v.AsLargeInt());
            break;
        case Kind::Bool: {
            bool b;
            if (auto q = v.Get<bool>()) b = *q;
            else b = v.AsBoolean();
            if (b) { std::memcpy(p, "TRUE", 4); p += 4; }
            else { std::memcpy(p, "FALSE", 5); p += 5; }
            break;
        }
        case Kind::Float:
        case Kind::Single: {
            double d;
            if (auto q = v.Get<double>()) d = *q;
            else if (auto i = v.Get<int64_t>()) d = double(*i);
            else if (auto c = v.Get<Currency>()) d = c->ToDouble();
            else d = v.AsFloat();
            p = pt::WriteDouble(p, d, wf.kind == Kind::Single);
            break;
        }
        case Kind::Money:
            if (auto c = v.Get<Currency>()) p = pt::WriteCurrency(p, *c);
            else p = pt::WriteCurrency(p, v.AsCurrency());
            break;
        case Kind::Decimal:
            if (auto c = v.Get<Currency>()) p = pt::WriteCurrency(p, *c);
            else if (auto i = v.Get<int64_t>()) p = pt::WriteInt(p, *i);
            else if (auto d = v.Get<double>()) p = pt::WriteDouble(p, *d);
            else if (wf.decimals <= 4) p = pt::WriteCurrency(p, v.AsCurrency());
            else p = pt::WriteDouble(p, v.AsFloat());
            break;
        case Kind::Date:
        case Kind::Time:
        case Kind::DateTime: {
            double d;
            if (auto t = v.Get<TDateTime>()) d = t->Value;
            else if (auto q = v.Get<double>()) d = *q;
            else d = v.AsDateTime().Value;
            int64_t day, ms;
            if (!pt::SplitDateTime(d, day, ms)) BadValue(f);
            if (wf.kind != Kind::Time) p = pt::WriteDate(p, day);
            if (wf.kind == Kind::DateTime) *p++ = 'T';
            if (wf.kind != Kind::Date) p = pt::WriteTime(p, ms);
            break;
        }
        default:
            break;
    }
    *p++ = '"';
    w.Advance(p);
}

void AppendAttr(std::string& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out += name;
    out += "=\"";
    pt::AppendEscaped(out, value);
    out.push_back('"');
}

// ---- reader ----

std::once_flag g_xmlInit;

struct DocHolder {
    xmlDocPtr doc = nullptr;
    ~DocHolder() { if (doc) xmlFreeDoc(doc); }
};

// Why a parse was stopped by the guards below (none when libxml2 itself gave up).
enum class Refusal { None, Dtd, Depth, Nodes };

struct ParseGuard {
    PacketXmlLimits limits;
    Refusal refusal = Refusal::None;
    size_t nodes = 0;
    size_t depth = 0;
};

ParseGuard& GuardOf(void* ctx) {
    return *static_cast<ParseGuard*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void Refuse(void* ctx, Refusal why) {
    ParseGuard& g = GuardOf(ctx);
    if (g.refusal == Refusal::None) g.refusal = why;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Called as soon as "<!DOCTYPE name ...>" is seen, before any declaration inside it.
void OnInternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Refuse(ctx, Refusal::Dtd);
}
void OnExternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Refuse(ctx, Refusal::Dtd);
}
void OnEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    Refuse(ctx, Refusal::Dtd);
}
// Without a DTD no entity exists but the predefined ones, which libxml2 resolves itself:
// a reference to any other is an undeclared entity, and the document not well-formed.
xmlEntityPtr OnGetEntity(void*, const xmlChar*) { return nullptr; }

void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                    const xmlChar** attributes) {
    ParseGuard& g = GuardOf(ctx);
    g.nodes += 1 + size_t(nbAttributes > 0 ? nbAttributes : 0);
    if (++g.depth > g.limits.MaxDepth) return Refuse(ctx, Refusal::Depth);
    if (g.nodes > g.limits.MaxNodes) return Refuse(ctx, Refusal::Nodes);
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                          nbDefaulted, attributes);
}

void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    ParseGuard& g = GuardOf(ctx);
    if (g.depth > 0) --g.depth;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// Comments and processing instructions mean nothing in a packet: counted, never kept.
void OnComment(void* ctx, const xmlChar*) {
    ParseGuard& g = GuardOf(ctx);
    if (++g.nodes > g.limits.MaxNodes) Refuse(ctx, Refusal::Nodes);
}
void OnProcessingInstruction(void* ctx, const xmlChar*, const xmlChar*) {
    ParseGuard& g = GuardOf(ctx);
    if (++g.nodes > g.limits.MaxNodes) Refuse(ctx, Refusal::Nodes);
}

[[noreturn]] void ThrowRefused(const ParseGuard& g) {
    switch (g.refusal) {
        case Refusal::Dtd:
            throw Exception("Pacote de dados recusado: o XML não pode ter DTD (DOCTYPE) nem "
                            "declarar entidades", "EDBClient");
        case Refusal::Depth:
            throw Exception("Pacote de dados recusado: elementos aninhados em mais de " +
                            std::to_string(g.limits.MaxDepth) + " níveis", "EDBClient");
        case Refusal::Nodes:
            throw Exception("Pacote de dados recusado: mais de " +
                            std::to_string(g.limits.MaxNodes) +
                            " elementos e atributos", "EDBClient");
        case Refusal::None:
            break;
    }
    ThrowInvalidDataPacket();
}

// Parses the text into a tree under the guards above; raises when they stopped it or the
// text is not well-formed XML.
xmlDocPtr ParseGuarded(std::string_view xml, const PacketXmlLimits& limits) {
    std::call_once(g_xmlInit, [] { xmlInitParser(); });
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), int(xml.size()));
    if (!ctxt) throw Exception("Memória insuficiente para ler o pacote de dados", "EDBClient");
    // No XML_PARSE_NOENT, DTDLOAD, DTDATTR or HUGE: entities stay unexpanded, nothing is
    // fetched and libxml2 keeps its own size limits.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                XML_PARSE_NOCDATA);
    ParseGuard guard;
    guard.limits = limits;
    ctxt->_private = &guard;
    xmlSAXHandler* sax = ctxt->sax;
    sax->internalSubset = OnInternalSubset;
    sax->externalSubset = OnExternalSubset;
    sax->entityDecl = OnEntityDecl;
    sax->getEntity = OnGetEntity;
    sax->getParameterEntity = OnGetEntity;
    sax->resolveEntity = nullptr;
    sax->startElementNs = OnStartElement;
    sax->endElementNs = OnEndElement;
    sax->comment = OnComment;
    sax->processingInstruction = OnProcessingInstruction;
    xmlParseDocument(ctxt);
    DocHolder holder;
    holder.doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (guard.refusal != Refusal::None) ThrowRefused(guard);
    if (!wellFormed || !holder.doc) ThrowInvalidDataPacket();
    xmlDocPtr doc = holder.doc;
    holder.doc = nullptr;
    return doc;
}

bool NameIs(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

const xmlNode* Child(const xmlNode* parent, const char* name) {
    for (const xmlNode* n = parent->children; n; n = n->next)
        if (NameIs(n, name)) return n;
    return nullptr;
}

// The text of an attribute; scratch holds it when libxml2 split it into several nodes.
std::string_view AttrText(const xmlAttr* a, std::string& scratch) {
    const xmlNode* c = a->children;
    if (!c) return {};
    if (!c->next && c->type == XML_TEXT_NODE && c->content)
        return reinterpret_cast<const char*>(c->content);
    xmlChar* s = xmlNodeListGetString(a->doc, c, 1);
    scratch = s ? reinterpret_cast<const char*>(s) : "";
    if (s) xmlFree(s);
    return scratch;
}

std::string_view Attr(const xmlNode* n, const char* name, std::string& scratch) {
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0)
            return AttrText(a, scratch);
    return {};
}

int AttrInt(const xmlNode* n, const char* name) {
    std::string scratch;
    std::string_view s = Attr(n, name, scratch);
    if (s.empty()) return 0;
    int64_t v;
    if (!pt::ParseInt(s, v) || v < 0 || v > INT32_MAX) ThrowInvalidDataPacket();
    return int(v);
}

bool AttrTrue(const xmlNode* n, const char* name) {
    std::string scratch;
    bool b = false;
    std::string_view s = Attr(n, name, scratch);
    return !s.empty() && pt::ParseBool(s, b) && b;
}

bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// Some writers name the size and subtype attributes in lower case ("width", "subtype"):
// without them a memo would read as bytes and its text as broken base64.
std::string_view AttrAnyCase(const xmlNode* n, const char* upper, const char* lower, std::string& scratch) {
    std::string_view s = Attr(n, upper, scratch);
    return s.empty() ? Attr(n, lower, scratch) : s;
}

void ReadFieldList(const xmlNode* fieldsNode, std::vector<PacketField>& out);

PacketField ReadField(const xmlNode* n) {
    std::string s1, s2, s3;
    PacketField f;
    f.Name = std::string(Attr(n, "attrname", s1));
    if (f.Name.empty()) ThrowInvalidDataPacket();
    std::string_view type = Attr(n, "fieldtype", s2);
    std::string_view sub = AttrAnyCase(n, "SUBTYPE", "subtype", s3);
    int width = AttrInt(n, "WIDTH");
    if (width == 0) width = AttrInt(n, "width");
    f.Required = AttrTrue(n, "required");
    f.ReadOnly = AttrTrue(n, "readonly");
    bool autoinc = Same(sub, "Autoinc");

    if (Same(type, "string")) { f.Type = FieldType::String; f.Size = width; }
    else if (Same(type, "string.uni")) { f.Type = FieldType::WideString; f.Size = width / 2; }
    else if (Same(type, "i1")) f.Type = FieldType::ShortInt;
    else if (Same(type, "ui1")) f.Type = FieldType::Byte;
    else if (Same(type, "i2")) f.Type = FieldType::SmallInt;
    else if (Same(type, "ui2")) f.Type = FieldType::Word;
    else if (Same(type, "i4")) f.Type = autoinc ? FieldType::AutoInc : FieldType::Integer;
    else if (Same(type, "ui4")) f.Type = FieldType::LongWord;
    else if (Same(type, "i8")) f.Type = FieldType::LargeInt;
    else if (Same(type, "boolean")) f.Type = FieldType::Boolean;
    else if (Same(type, "r8")) f.Type = Same(sub, "Money") ? FieldType::Currency : FieldType::Float;
    else if (Same(type, "r4")) f.Type = FieldType::Single;
    else if (Same(type, "r10")) f.Type = FieldType::Extended;
    else if (Same(type, "fixed") || Same(type, "fixedFMT")) {
        f.Type = Same(type, "fixed") ? FieldType::BCD : FieldType::FMTBcd;
        f.Precision = width;
        f.Scale = f.Size = AttrInt(n, "DECIMALS");
    }
    else if (Same(type, "date")) f.Type = FieldType::Date;
    else if (Same(type, "time")) f.Type = FieldType::Time;
    else if (Same(type, "dateTime")) f.Type = FieldType::DateTime;
    else if (Same(type, "SQLdateTime")) f.Type = FieldType::TimeStamp;
    else if (Same(type, "bin.hex")) {
        if (sub.empty()) f.Type = FieldType::Bytes;
        else if (Same(sub, "Text")) f.Type = FieldType::Memo;
        else if (Same(sub, "WideText")) f.Type = FieldType::WideMemo;
        else f.Type = FieldType::Blob;  // Binary, Graphics, Formatted, ...
        f.Size = width;
    }
    else if (Same(type, "nested")) {
        f.Type = FieldType::DataSet;
        const xmlNode* sub = Child(n, "FIELDS");
        if (!sub) ThrowInvalidDataPacket();
        ReadFieldList(sub, f.Fields);
        if (f.Fields.empty()) ThrowInvalidDataPacket();
    }
    else ThrowInvalidDataPacket();  // unknown names
    f.AutoInc = autoinc && (f.Type == FieldType::AutoInc || f.Type == FieldType::LargeInt);
    return f;
}

// The FIELD children of a FIELDS element; a name given twice (letter case ignored) is
// invalid.
void ReadFieldList(const xmlNode* fieldsNode, std::vector<PacketField>& out) {
    for (const xmlNode* n = fieldsNode->children; n; n = n->next) {
        if (!NameIs(n, "FIELD")) continue;
        PacketField f = ReadField(n);
        for (const auto& g : out)
            if (SameText(g.Name, f.Name)) ThrowInvalidDataPacket();
        out.push_back(std::move(f));
    }
}

Variant ReadValue(const PacketField& f, Kind kind, std::string_view s, std::string& scratch) {
    switch (kind) {
        case Kind::Text:
            return Variant(std::string(s));
        case Kind::Int: {
            int64_t v, lo, hi;
            ReadIntRange(f.Type, lo, hi);
            if (!pt::ParseInt(s, v) || v < lo || v > hi) ThrowInvalidDataPacket();
            return Variant(v);
        }
        case Kind::Bool: {
            bool b;
            if (!pt::ParseBool(s, b)) ThrowInvalidDataPacket();
            return Variant(b);
        }
        case Kind::Float:
        case Kind::Single: {
            double d;
            if (!pt::ParseDouble(s, d)) ThrowInvalidDataPacket();
            // A Single holds a float's value: "0.1" is the float nearest 0.1.
            return Variant(kind == Kind::Single ? double(float(d)) : d);
        }
        case Kind::Money: {
            Currency c;
            if (!pt::ParseCurrency(s, c)) ThrowInvalidDataPacket();
            return Variant(c);
        }
        case Kind::Decimal: {
            Currency c;
            if (DecimalsOf(f) <= 4 && pt::ParseCurrency(s, c)) return Variant(c);
            double d;
            if (!pt::ParseDouble(s, d)) ThrowInvalidDataPacket();
            return Variant(d);
        }
        case Kind::Date: {
            int64_t day;
            if (!pt::ParseDate(s, day)) {
                double d;  // a date-time where a date was expected: keep its day
                if (!pt::ParseDateTime(s, d)) ThrowInvalidDataPacket();
                int64_t ms;
                pt::SplitDateTime(d, day, ms);
            }
            return Variant(TDateTime(double(day)));
        }
        case Kind::Time: {
            int64_t ms;
            if (!pt::ParseTime(s, ms)) {
                // Some writers give a time as a date-time on the day zero
                // ("18991230T08:05:09"): keep its time of day.
                double d;
                int64_t day;
                if (s.size() <= 8 || !pt::ParseDateTime(s, d) || !pt::SplitDateTime(d, day, ms))
                    ThrowInvalidDataPacket();
            }
            return Variant(TDateTime(pt::JoinDateTime(0, ms)));
        }
        case Kind::DateTime: {
            double d;
            if (!pt::ParseDateTime(s, d)) ThrowInvalidDataPacket();
            return Variant(TDateTime(d));
        }
        case Kind::Binary:
            if (!Base64Decode(s, scratch)) ThrowInvalidDataPacket();
            return Variant(Bytes{scratch});
    }
    ThrowInvalidDataPacket();
}

RowState StateFromNumber(int64_t n) {
    if (n & 2) return RowState::Deleted;
    if (n & 4) return RowState::Inserted;
    if (n & 8) return RowState::Modified;
    if (n & 1) return RowState::Original;
    return RowState::Unmodified;
}

}  // namespace

std::pair<std::string_view, std::string_view> PacketTypeName(const PacketField& f) {
    switch (f.Type) {
        case FieldType::String: return {"string", ""};
        case FieldType::WideString: return {"string.uni", ""};
        case FieldType::ShortInt: return {"i1", ""};
        case FieldType::Byte: return {"ui1", ""};
        case FieldType::SmallInt: return {"i2", ""};
        case FieldType::Word: return {"ui2", ""};
        case FieldType::Integer: return {"i4", f.AutoInc ? "Autoinc" : ""};
        case FieldType::AutoInc: return {"i4", "Autoinc"};
        case FieldType::LongWord: return {"ui4", ""};
        case FieldType::LargeInt: return {"i8", f.AutoInc ? "Autoinc" : ""};
        case FieldType::Boolean: return {"boolean", ""};
        case FieldType::Float: return {"r8", ""};
        case FieldType::Extended: return {"r8", ""};
        case FieldType::Single: return {"r4", ""};
        case FieldType::Currency: return {"r8", "Money"};
        case FieldType::BCD: return {"fixed", ""};
        case FieldType::FMTBcd: return {"fixedFMT", ""};
        case FieldType::Date: return {"date", ""};
        case FieldType::Time: return {"time", ""};
        case FieldType::DateTime: return {"dateTime", ""};
        case FieldType::TimeStamp: return {"SQLdateTime", ""};
        case FieldType::Bytes: case FieldType::VarBytes: return {"bin.hex", ""};
        case FieldType::Blob: return {"bin.hex", "Binary"};
        case FieldType::Memo: return {"bin.hex", "Text"};
        case FieldType::WideMemo: return {"bin.hex", "WideText"};
        case FieldType::DataSet: return {"nested", ""};
        default:
            throw Exception("Tipo de campo " + std::string(FieldTypeName(f.Type)) +
                            " não suportado em pacote de dados (campo '" + f.Name + "')");
    }
}

namespace {

// FIELD elements of a field list, and how each field's values are written.
void WriteFieldList(std::string& out, const std::vector<PacketField>& fields, std::vector<WriteField>& wfs) {
    wfs.reserve(fields.size());
    for (const auto& f : fields) {
        auto [type, sub] = PacketTypeName(f);
        out += "<FIELD";
        AppendAttr(out, "attrname", f.Name);
        AppendAttr(out, "fieldtype", type);
        if (f.ReadOnly) out += " readonly=\"true\"";
        if (f.Required) out += " required=\"true\"";
        if (!sub.empty()) AppendAttr(out, "SUBTYPE", sub);
        Kind kind = KindOf(f);
        if (kind == Kind::Nested) {
            if (f.Fields.empty())
                throw Exception("O campo aninhado '" + f.Name + "' não tem campos");
            WriteField wf{kind, pt::XmlName(f.Name), 0, {}, {}};
            SetPadded(wf);
            wf.rowName = "ROW" + wf.prefix;
            out += "><FIELDS>";
            WriteFieldList(out, f.Fields, wf.nested);
            out += "</FIELDS><PARAMS/></FIELD>";
            wfs.push_back(std::move(wf));
            continue;
        }
        if (kind == Kind::Decimal) {
            out += " DECIMALS=\"";
            pt::AppendInt(out, DecimalsOf(f));
            out += "\" WIDTH=\"";
            pt::AppendInt(out, f.Precision);
            out.push_back('"');
        } else if (f.Size > 0 && HasWidth(f.Type)) {
            // A wide string's width counts bytes of two per character.
            out += " WIDTH=\"";
            pt::AppendInt(out, int64_t(f.Size) * (f.Type == FieldType::WideString ? 2 : 1));
            out.push_back('"');
        }
        out += "/>";
        wfs.push_back({kind, " " + pt::XmlName(f.Name) + "=\"", DecimalsOf(f), {}, {}});
        SetPadded(wfs.back());
    }
}

// The rows of a packet (or of a nested dataset) as elements named rowName: all of them, or
// those from `first` on, `count` at most.
void WriteRows(RowWriter& w, const std::vector<PacketField>& fields, const std::vector<WriteField>& wfs,
               const DataPacket& p, std::string_view rowName, size_t first = 0, size_t count = size_t(-1)) {
    const size_t nf = fields.size();
    if (p.FieldCount() != nf) throw Exception("Pacote aninhado com campos diferentes dos do seu campo");
    bool hasNested = false;
    for (const auto& wf : wfs) hasNested = hasNested || wf.kind == Kind::Nested;
    // Room for a row's opening, its values of fixed-size forms and its end: taken once per
    // row (and again with each text), so that the values are written with no check each.
    size_t fixedRoom = 1 + rowName.size() + 24 + 2;
    for (const auto& wf : wfs)
        if (wf.kind != Kind::Text && wf.kind != Kind::Binary && wf.kind != Kind::Nested)
            fixedRoom += PrefixRoom(wf) + pt::kMaxValueText + 1;
    std::string nulls;
    const size_t end = first + std::min(count, p.RowCount() - std::min(first, p.RowCount()));
    for (size_t r = first; r < end; ++r) {
        const std::span<const Variant> v = p.Row(r);
        RowState st = p.State(r);
        // '<', the name and a row state.
        char* o = w.Room(fixedRoom);
        *o++ = '<';
        std::memcpy(o, rowName.data(), rowName.size());
        o += rowName.size();
        if (st != RowState::Unmodified) {
            std::memcpy(o, " RowState=\"", 11);
            o = pt::WriteInt(o + 11, int(st));
            *o++ = '"';
        }
        nulls.clear();
        for (size_t i = 0; i < nf; ++i) {
            const Variant& x = v[i];
            const WriteField& wf = wfs[i];
            // A value of its field's own type, as WriteValue writes it, straight into the
            // row's room.
            switch (wf.kind) {
                case Kind::Int:
                    if (const int64_t* q = x.Get<int64_t>()) {
                        o = WritePrefix(o, wf);
                        o = pt::WriteInt(o, *q);
                        *o++ = '"';
                        continue;
                    }
                    break;
                case Kind::Text:
                    if (const auto t = x.GetText(); t && t->size() <= kLongText) {
                        w.Advance(o);
                        o = WritePrefix(w.Room(fixedRoom + PrefixRoom(wf) + t->size() * pt::kMaxEscapedPerByte + 1), wf);
                        o = pt::WriteEscaped(o, *t);
                        *o++ = '"';
                        continue;
                    }
                    break;
                case Kind::Bool:
                    if (const bool* q = x.Get<bool>()) {
                        o = WritePrefix(o, wf);
                        if (*q) { std::memcpy(o, "TRUE\"", 5); o += 5; }
                        else { std::memcpy(o, "FALSE\"", 6); o += 6; }
                        continue;
                    }
                    break;
                case Kind::Float:
                case Kind::Single:
                    if (const double* q = x.Get<double>()) {
                        o = pt::WriteDouble(WritePrefix(o, wf), *q, wf.kind == Kind::Single);
                        *o++ = '"';
                        continue;
                    }
                    break;
                case Kind::Money:
                case Kind::Decimal:
                    if (const Currency* q = x.Get<Currency>()) {
                        o = pt::WriteCurrency(WritePrefix(o, wf), *q);
                        *o++ = '"';
                        continue;
                    }
                    break;
                case Kind::Date:
                case Kind::Time:
                case Kind::DateTime:
                    if (const TDateTime* q = x.Get<TDateTime>()) {
                        int64_t day, ms;
                        if (!pt::SplitDateTime(q->Value, day, ms)) BadValue(fields[i]);
                        o = WritePrefix(o, wf);
                        if (wf.kind != Kind::Time) o = pt::WriteDate(o, day);
                        if (wf.kind == Kind::DateTime) *o++ = 'T';
                        if (wf.kind != Kind::Date) o = pt::WriteTime(o, ms);
                        *o++ = '"';
                        continue;
                    }
                    break;
                default:
                    break;
            }
            if (x.IsUnassigned() || wf.kind == Kind::Nested) continue;
            if (x.IsNull()) {
                if (st == RowState::Modified) {
                    if (!nulls.empty()) nulls.push_back(' ');
                    pt::AppendInt(nulls, int64_t(i + 1));
                }
                continue;
            }
            w.Advance(o);
            WriteValue(w, wf, fields[i], x);
            o = w.Room(fixedRoom);
        }
        if (!hasNested && nulls.empty()) {
            // The end of a row without nested rows, in the room taken for it.
            std::memcpy(o, "/>", 2);
            w.Advance(o + 2);
            continue;
        }
        w.Advance(o);
        if (!nulls.empty()) {
            std::string attr;
            AppendAttr(attr, "RowNulls", nulls);
            Put(w, attr);
        }
        bool open = false;
        if (hasNested) {
            for (size_t i = 0; i < nf; ++i) {
                if (wfs[i].kind != Kind::Nested) continue;
                auto n = p.Nested(r, i);
                if (!n) continue;
                if (!open) Put(w, ">");
                open = true;
                Put(w, "<");
                Put(w, wfs[i].prefix);
                Put(w, ">");
                WriteRows(w, fields[i].Fields, wfs[i].nested, *n, wfs[i].rowName);
                Put(w, "</");
                Put(w, wfs[i].prefix);
                Put(w, ">");
            }
        }
        if (open) {
            Put(w, "</");
            Put(w, rowName);
            Put(w, ">");
        } else {
            Put(w, "/>");
        }
    }
}

}  // namespace

DataPacket::XmlRows::XmlRows(DataPacket& packet) : packet_(packet) {}

void DataPacket::XmlRows::Append(size_t firstRow, size_t count) {
    if (failed_) return;
    try {
        // How each field's values are written, worked out at the first block: the fields
        // do not change while the rows arrive.
        if (!fieldForms_) {
            auto wfs = std::make_shared<std::vector<WriteField>>();
            std::string fieldList;
            WriteFieldList(fieldList, packet_.fields_, *wfs);
            fieldForms_ = std::move(wfs);
        }
        const auto& wfs = *static_cast<const std::vector<WriteField>*>(fieldForms_.get());
        // Each block's text is a piece of its own: the whole is copied once, by ToXml,
        // instead of again each time one growing text outgrew its room.
        // Blocks of rows of one answer write texts of nearly one size: room for a little
        // more than the last one's spares each piece the copy of growing past its room.
        RowWriter w(lastPiece_ > 0 ? lastPiece_ + lastPiece_ / 8 + 1024 : 0);
        WriteRows(w, packet_.fields_, wfs, packet_, "ROW", firstRow, count);
        lastPiece_ = w.Written();
        pieces_.push_back({w.Take(), lastPiece_});
    } catch (const std::exception&) {
        // What cannot be written raises when ToXml writes the rows itself, where the
        // packet's reader has always met it.
        failed_ = true;
        pieces_.clear();
    }
}

void DataPacket::XmlRows::Finish() {
    if (failed_) return;
    packet_.rowsXml_ = std::make_shared<const std::vector<XmlPiece>>(std::move(pieces_));
}

std::string DataPacket::ToXml() const {
    const size_t nf = fields_.size();
    std::vector<WriteField> wfs;
    std::string out;
    // A rough guess that saves most reallocations on big packets.
    size_t kept = 0;
    if (rowsXml_)
        for (const XmlPiece& piece : *rowsXml_) kept += piece.size;
    out.reserve(rowsXml_ ? 512 + nf * 96 + kept : 256 + nf * 64 + states_.size() * (16 + nf * 24));
    out += "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    WriteFieldList(out, fields_, wfs);
    out += "</FIELDS><PARAMS";
    for (const auto& [name, value] : Params) {
        if (name == "CHANGE_LOG") continue;  // rebuilt from the row states below
        AppendAttr(out, pt::XmlName(name), value);
    }
    if (IsDelta()) {
        std::string log;
        for (size_t r = 0; r < states_.size(); ++r) {
            RowState st = states_[r];
            if (st == RowState::Unmodified || st == RowState::Original) continue;
            if (!log.empty()) log.push_back(' ');
            pt::AppendInt(log, int64_t(r + 1));
            log.push_back(' ');
            std::ptrdiff_t orig = OriginalRowOf(r);
            pt::AppendInt(log, orig >= 0 ? orig + 1 : 0);
            log.push_back(' ');
            pt::AppendInt(log, int(st));
        }
        AppendAttr(out, "CHANGE_LOG", log);
    }
    out += "/></METADATA><ROWDATA>";
    if (rowsXml_) {
        for (const XmlPiece& piece : *rowsXml_) out.append(piece.data.get(), piece.size);
    } else {
        RowWriter w(out);
        WriteRows(w, fields_, wfs, *this, "ROW");
        w.Close();
    }
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

std::shared_ptr<DataPacket> DataPacket::FromXml(std::string_view xml) {
    return FromXml(xml, PacketXmlLimits{});
}

std::shared_ptr<DataPacket> DataPacket::FromXml(std::string_view xml, const PacketXmlLimits& limits) {
    if (xml.empty() || xml.size() > kMaxXmlBytes) ThrowInvalidDataPacket();
    DocHolder holder;
    holder.doc = ParseGuarded(xml, limits);
    const xmlNode* root = xmlDocGetRootElement(holder.doc);
    if (!root || !NameIs(root, "DATAPACKET")) ThrowInvalidDataPacket();
    const xmlNode* meta = Child(root, "METADATA");
    if (!meta) ThrowInvalidDataPacket();
    const xmlNode* fieldsNode = Child(meta, "FIELDS");
    if (!fieldsNode) ThrowInvalidDataPacket();

    std::vector<PacketField> fields;
    ReadFieldList(fieldsNode, fields);
    if (fields.empty()) ThrowInvalidDataPacket();
    auto packet = std::make_shared<DataPacket>(std::move(fields));

    if (const xmlNode* params = Child(meta, "PARAMS")) {
        std::string scratch;
        for (const xmlAttr* a = params->properties; a; a = a->next) {
            // Written through XmlName, so read back through its inverse.
            std::string name = pt::NameFromXml(reinterpret_cast<const char*>(a->name));
            if (name == "CHANGE_LOG") continue;
            packet->Params.emplace_back(std::move(name), std::string(AttrText(a, scratch)));
        }
    }

    const xmlNode* rowData = Child(root, "ROWDATA");
    if (!rowData) return packet;  // a packet of field definitions only
    ReadRows(*packet, rowData, "ROW");
    return packet;
}

// The rows under parent (ROWDATA, or a nested dataset's element), each an element named
// rowName; any other element is invalid.
void DataPacket::ReadRows(DataPacket& packet, const void* parentNode, std::string_view rowName) {
    const xmlNode* parent = static_cast<const xmlNode*>(parentNode);
    const size_t nf = packet.fields_.size();
    std::vector<Kind> kinds;
    std::unordered_map<std::string, size_t> byAttr;
    std::vector<std::string> attrNames;
    bool hasNested = false;
    for (size_t i = 0; i < nf; ++i) {
        kinds.push_back(KindOf(packet.fields_[i]));
        hasNested = hasNested || kinds.back() == Kind::Nested;
        attrNames.push_back(pt::XmlName(packet.fields_[i].Name));
        byAttr.emplace(attrNames.back(), i);
    }
    std::string scratch, bin;
    for (const xmlNode* row = parent->children; row; row = row->next) {
        if (row->type != XML_ELEMENT_NODE) continue;
        if (reinterpret_cast<const char*>(row->name) != rowName) ThrowInvalidDataPacket();
        RowState st = RowState::Unmodified;
        std::string_view rs = Attr(row, "RowState", scratch);
        if (!rs.empty()) {
            int64_t n;
            if (!pt::ParseInt(rs, n) || n < 0) ThrowInvalidDataPacket();
            st = StateFromNumber(n);
        }
        if (st == RowState::Modified &&
            (packet.states_.empty() || packet.states_.back() != RowState::Original))
            ThrowInvalidDataPacket();  // a change with nothing to say what it changed
        if (st != RowState::Modified && !packet.states_.empty() && packet.states_.back() == RowState::Original)
            ThrowInvalidDataPacket();  // an original whose modification is missing
        packet.AppendRow(st);
        const size_t rowIndex = packet.states_.size() - 1;
        // Values are written through the row's index: a nested dataset's rows are read
        // into a packet of their own, never into this one's storage.
        Variant* values = packet.values_.data() + rowIndex * nf;
        size_t hint = 0;
        for (const xmlAttr* a = row->properties; a; a = a->next) {
            const char* name = reinterpret_cast<const char*>(a->name);
            size_t idx;
            if (hint < nf && attrNames[hint] == name) {
                idx = hint;
            } else {
                auto it = byAttr.find(name);
                if (it == byAttr.end()) {
                    if (std::strcmp(name, "RowNulls") == 0 && st == RowState::Modified) {
                        std::string nullsScratch;
                        std::string_view list = AttrText(a, nullsScratch);
                        for (const auto& item : SplitString(list, " ")) {
                            if (item.empty()) continue;
                            int64_t k;
                            if (!pt::ParseInt(item, k) || k < 1 || size_t(k) > nf)
                                ThrowInvalidDataPacket();
                            values[size_t(k - 1)] = Variant::Null();
                        }
                    }
                    continue;  // RowState and attributes of no field
                }
                idx = it->second;
            }
            hint = idx + 1;
            if (kinds[idx] == Kind::Nested) ThrowInvalidDataPacket();  // rows are elements
            values[idx] = ReadValue(packet.fields_[idx], kinds[idx], AttrText(a, scratch), bin);
        }
        for (const xmlNode* c = row->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            auto it = hasNested ? byAttr.find(reinterpret_cast<const char*>(c->name)) : byAttr.end();
            if (it == byAttr.end() || kinds[it->second] != Kind::Nested) ThrowInvalidDataPacket();
            const PacketField& f = packet.fields_[it->second];
            auto nested = std::make_shared<DataPacket>(f.Fields);
            ReadRows(*nested, c, "ROW" + attrNames[it->second]);
            values[it->second] = Variant(std::shared_ptr<const DataPacket>(std::move(nested)));
        }
    }
    if (!packet.states_.empty() && packet.states_.back() == RowState::Original) ThrowInvalidDataPacket();
}

std::shared_ptr<const DataPacket> DataPacket::FromVariant(const Variant& v) {
    switch (v.Type()) {
        case VarType::Packet: {
            auto p = v.AsPacket();
            if (!p) ThrowInvalidDataPacket();
            return p;
        }
        case VarType::String: {
            auto p = FromXml(*v.GetText());
            colunas::TextoAnalisado(*v.GetText(), p.get());
            return p;
        }
        case VarType::Bytes:
            return FromXml(v.Get<Bytes>()->data);
        default:
            ThrowInvalidDataPacket();
    }
}

}  // namespace platform
