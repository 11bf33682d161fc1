// The report model: template loading, look-up by name, dataset binding and the field
// expressions of memos (see Report.h, docs/report-templates.md).
#include "platform/report/Report.h"

#include <fstream>
#include <initializer_list>
#include <sstream>

#include <boost/json.hpp>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace platform::report {

namespace json = boost::json;

namespace {

// Builds a report from a JSON template and later resolves the expressions of its objects against
// bound datasets. LoadFromFile passes a size-limited text to LoadFromText, which reads everything
// into local values through the Modelo helpers and stores them in the report only when the whole
// template is valid. The helpers signal errors with ModeloInvalido, which LoadFromText turns into
// an Exception naming the origin. Evaluate reads the current record of datasets given to
// SetDataSet, so binding and positioning must come first.
constexpr int kModeloProfundidadeMaxima = 16;
// Bands and their objects count together: a band with three objects uses four. The depth limit
// above leaves room to spare, as a full template nests six levels: root, Bands, band, Objects,
// object, Font.
constexpr size_t kModeloObjetosMaximos = 4096;

// Carries just the reason; LoadFromText adds the origin of the template.
struct ModeloInvalido {
    std::string motivo;
};

// Refusing unknown keys makes a misspelt one stop the load instead of quietly leaving a default in
// place.
void ModeloChaves(const json::object& o, std::initializer_list<std::string_view> aceitas, std::string_view onde) {
    for (const auto& kv : o) {
        bool ok = false;
        for (auto a : aceitas) ok = ok || kv.key() == a;
        if (!ok) throw ModeloInvalido{"chave desconhecida \"" + std::string(kv.key()) + "\" em " + std::string(onde)};
    }
}

// The result refers into v, so it is valid only while the parsed tree lives.
const json::object& ModeloObjeto(const json::value& v, std::string_view onde) {
    if (!v.is_object()) throw ModeloInvalido{std::string(onde) + " deve ser um objeto"};
    return v.get_object();
}

// A missing key gives padrao, but a key present with another type, null included, is an error.
// ModeloTexto and ModeloLogico follow the same rule.
double ModeloNumero(const json::object& o, std::string_view chave, double padrao) {
    const json::value* v = o.if_contains(chave);
    if (!v) return padrao;
    if (v->is_int64()) return double(v->get_int64());
    if (v->is_double()) return v->get_double();
    throw ModeloInvalido{"\"" + std::string(chave) + "\" deve ser um número"};
}

std::string ModeloTexto(const json::object& o, std::string_view chave, std::string padrao = {}) {
    const json::value* v = o.if_contains(chave);
    if (!v) return padrao;
    if (!v->is_string()) throw ModeloInvalido{"\"" + std::string(chave) + "\" deve ser um texto"};
    return std::string(v->get_string());
}

bool ModeloLogico(const json::object& o, std::string_view chave, bool padrao) {
    const json::value* v = o.if_contains(chave);
    if (!v) return padrao;
    if (!v->is_bool()) throw ModeloInvalido{"\"" + std::string(chave) + "\" deve ser true ou false"};
    return v->get_bool();
}

// A missing or empty colour gives padrao; otherwise exactly '#' and six hex digits of either case
// are needed. "#FF8000" starts as 15, then 15 * 16 + 15 = 255, and ends as 0xFF8000.
uint32_t ModeloCor(const json::object& o, std::string_view chave, uint32_t padrao) {
    const std::string t = ModeloTexto(o, chave);
    if (t.empty()) return padrao;
    if (t.size() != 7 || t[0] != '#') throw ModeloInvalido{"cor inválida \"" + t + "\""};
    uint32_t c = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char h = t[i];
        const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
        if (d < 0) throw ModeloInvalido{"cor inválida \"" + t + "\""};
        c = c * 16 + uint32_t(d);
    }
    return c;
}

// Names are compared exactly, case included. A missing or empty text gives padrao, while an
// unlisted one is an error.
template <class E>
E ModeloEscolha(const json::object& o, std::string_view chave, std::initializer_list<std::pair<std::string_view, E>> opcoes,
                E padrao) {
    const std::string t = ModeloTexto(o, chave);
    if (t.empty()) return padrao;
    for (const auto& [nome, valor] : opcoes)
        if (t == nome) return valor;
    throw ModeloInvalido{"valor \"" + t + "\" inválido para \"" + std::string(chave) + "\""};
}

// Reads a band when banda is null and otherwise an object inside that band. A band's "Objects" key
// is accepted here but read by LoadFromText, which attaches the children.
std::unique_ptr<Object> ModeloLerObjeto(const json::object& o, Object* banda) {
    auto obj = std::make_unique<Object>();
    const std::string onde = banda ? "objeto" : "banda";
    if (banda) {
        ModeloChaves(o, {"Kind", "Name", "Left", "Top", "Width", "Height", "Visible", "Align", "Text", "DataSet",
                         "DataField", "Font", "HAlign", "VAlign", "AllowHTML", "WordWrap", "DisplayFormat", "Frame",
                         "FontColor"},
                     onde);
        // Band is not among the choices, so bands cannot be nested through a template.
        obj->Kind = ModeloEscolha<ObjectKind>(o, "Kind",
                                              {{"Memo", ObjectKind::Memo}, {"Picture", ObjectKind::Picture},
                                               {"QRCode", ObjectKind::QRCode}, {"Barcode", ObjectKind::Barcode}},
                                              ObjectKind::Memo);
        // A plain pointer back to the owner. It stays valid when the band is moved into the list,
        // because only the unique_ptr moves and not the Object.
        obj->Parent = banda;
    } else {
        ModeloChaves(o, {"Name", "Height", "Visible", "DataSet", "Shrink", "Objects"}, onde);
        obj->Kind = ObjectKind::Band;
    }
    obj->Name = ModeloTexto(o, "Name");
    // Bands do not accept Left, Top or Width, so these reads give them 0.
    obj->Left = ModeloNumero(o, "Left", 0);
    obj->Top = ModeloNumero(o, "Top", 0);
    obj->Width = ModeloNumero(o, "Width", 0);
    obj->Height = ModeloNumero(o, "Height", 0);
    // Only the size is checked; Left and Top may be negative.
    if (obj->Width < 0 || obj->Height < 0) throw ModeloInvalido{"dimensões negativas em " + obj->Name};
    obj->Visible = ModeloLogico(o, "Visible", true);
    obj->DataSet = ModeloTexto(o, "DataSet");
    if (!banda) {
        obj->Shrink = ModeloLogico(o, "Shrink", false);
        return obj;
    }
    obj->Alignment = ModeloEscolha<Align>(o, "Align", {{"None", Align::None}, {"Width", Align::Width}, {"Client", Align::Client}},
                                          Align::None);
    obj->Text = ModeloTexto(o, "Text");
    obj->DataField = ModeloTexto(o, "DataField");
    // Within a Font object, missing keys become Sans, 8, not bold and not italic. Without the key,
    // TextFont keeps the values it was constructed with.
    if (const json::value* f = o.if_contains("Font")) {
        const json::object& fo = ModeloObjeto(*f, "Font");
        ModeloChaves(fo, {"Name", "Size", "Bold", "Italic"}, "Font");
        obj->TextFont.Name = ModeloTexto(fo, "Name", "Sans");
        obj->TextFont.Size = ModeloNumero(fo, "Size", 8);
        if (obj->TextFont.Size <= 0 || obj->TextFont.Size > 200) throw ModeloInvalido{"tamanho de fonte inválido"};
        obj->TextFont.Bold = ModeloLogico(fo, "Bold", false);
        obj->TextFont.Italic = ModeloLogico(fo, "Italic", false);
    }
    obj->HorzAlign = ModeloEscolha<HAlign>(
        o, "HAlign", {{"Left", HAlign::Left}, {"Center", HAlign::Center}, {"Right", HAlign::Right}, {"Justify", HAlign::Justify}},
        HAlign::Left);
    obj->VertAlign = ModeloEscolha<VAlign>(o, "VAlign", {{"Top", VAlign::Top}, {"Center", VAlign::Center}, {"Bottom", VAlign::Bottom}},
                                           VAlign::Top);
    obj->AllowHTML = ModeloLogico(o, "AllowHTML", false);
    obj->WordWrap = ModeloLogico(o, "WordWrap", true);
    obj->DisplayFormat = ModeloTexto(o, "DisplayFormat");
    obj->FontColor = ModeloCor(o, "FontColor", kPreto);
    if (const json::value* f = o.if_contains("Frame")) {
        const json::object& fo = ModeloObjeto(*f, "Frame");
        ModeloChaves(fo, {"Lines", "Color", "BottomColor", "Width"}, "Frame");
        // "TB" turns on the top and bottom lines. Order and repeated letters make no difference,
        // and a missing or empty text turns on none.
        const std::string linhas = ModeloTexto(fo, "Lines");
        for (char c : linhas) {
            if (c == 'L') obj->Frame.Left = true;
            else if (c == 'T') obj->Frame.Top = true;
            else if (c == 'R') obj->Frame.Right = true;
            else if (c == 'B') obj->Frame.Bottom = true;
            else throw ModeloInvalido{"linhas de moldura inválidas \"" + linhas + "\""};
        }
        obj->Frame.Color = ModeloCor(fo, "Color", kPreto);
        // Falls back to the colour read just above, so Color must be set first.
        obj->Frame.BottomColor = ModeloCor(fo, "BottomColor", obj->Frame.Color);
        obj->Frame.Width = ModeloNumero(fo, "Width", 1);
    }
    return obj;
}

// Searches depth first in template order, testing an object before its children, so the first of
// several equal names wins. An empty nome finds the first unnamed object.
Object* ProcurarObjeto(const std::vector<std::unique_ptr<Object>>& lista, std::string_view nome) {
    for (const auto& o : lista) {
        if (o->Name == nome) return o.get();
        if (Object* f = ProcurarObjeto(o->Children, nome)) return f;
    }
    return nullptr;
}

}  // namespace

Report::Report() = default;
Report::~Report() = default;

void Report::LoadFromFile(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) throw Exception("Não foi possível abrir o modelo de relatório: " + arquivo);
    // Reading one byte more than the limit is enough to tell an oversized file from one that fits
    // exactly, without loading the rest.
    std::string texto(kTamanhoMaximoModelo + 1, '\0');
    f.read(texto.data(), std::streamsize(texto.size()));
    texto.resize(size_t(f.gcount()));
    if (texto.size() > kTamanhoMaximoModelo)
        throw Exception("Modelo de relatório inválido: " + arquivo + ": maior que " +
                        std::to_string(kTamanhoMaximoModelo) + " bytes");
    LoadFromText(texto, arquivo);
}

// All or nothing: until the assignments at the end the report is not touched, so a refused
// template leaves the previous one in place.
void Report::LoadFromText(std::string_view texto, const std::string& origem) {
    try {
        // Checked here too, since a text can arrive without passing through LoadFromFile.
        if (texto.size() > kTamanhoMaximoModelo) throw ModeloInvalido{"grande demais"};
        json::parse_options po;
        po.max_depth = kModeloProfundidadeMaxima;
        boost::system::error_code ec;
        // With ec, syntax errors and excess depth come back as a code and take the same path as
        // the other template errors.
        json::value raiz = json::parse(texto, ec, {}, po);
        if (ec) throw ModeloInvalido{ec.message()};
        const json::object& o = ModeloObjeto(raiz, "o modelo");
        ModeloChaves(o, {"Format", "Page", "Bands"}, "o modelo");
        // Format is mandatory, as a missing key reads as empty text and does not match.
        if (ModeloTexto(o, "Format") != "velumar-report 1") throw ModeloInvalido{"formato desconhecido"};
        // Used when Page or one of its keys is missing. In units of 1/96 inch the size is about
        // 8.27 by 11.69 inches.
        double largura = 793.7, altura = 1122.5, margens[4] = {0, 0, 0, 0};
        if (const json::value* p = o.if_contains("Page")) {
            const json::object& po2 = ModeloObjeto(*p, "Page");
            ModeloChaves(po2, {"Width", "Height", "Margins"}, "Page");
            largura = ModeloNumero(po2, "Width", largura);
            altura = ModeloNumero(po2, "Height", altura);
            if (const json::value* m = po2.if_contains("Margins")) {
                if (!m->is_array() || m->get_array().size() != 4) throw ModeloInvalido{"Margins deve ter 4 números"};
                // The order is left, top, right, bottom, as the assignments at the end show.
                for (size_t i = 0; i < 4; ++i) {
                    const json::value& v = m->get_array()[i];
                    if (!v.is_number()) throw ModeloInvalido{"Margins deve ter 4 números"};
                    margens[i] = v.to_number<double>();
                }
            }
        }
        // A height of 0 is allowed and makes PdfOutput::Export produce one continuous page; the
        // width must be positive.
        if (largura <= 0 || altura < 0 || largura > 10000 || altura > 100000) throw ModeloInvalido{"página inválida"};
        std::vector<std::unique_ptr<Object>> bandas;
        size_t objetos = 0;
        if (const json::value* b = o.if_contains("Bands")) {
            if (!b->is_array()) throw ModeloInvalido{"Bands deve ser uma lista"};
            for (const json::value& bv : b->get_array()) {
                const json::object& bo = ModeloObjeto(bv, "banda");
                auto banda = ModeloLerObjeto(bo, nullptr);
                if (const json::value* ov = bo.if_contains("Objects")) {
                    if (!ov->is_array()) throw ModeloInvalido{"Objects deve ser uma lista"};
                    for (const json::value& x : ov->get_array()) {
                        // Counted before the object is built, so the limit stops the work early.
                        if (++objetos > kModeloObjetosMaximos) throw ModeloInvalido{"objetos demais"};
                        banda->Children.push_back(ModeloLerObjeto(ModeloObjeto(x, "objeto"), banda.get()));
                    }
                }
                if (++objetos > kModeloObjetosMaximos) throw ModeloInvalido{"objetos demais"};
                bandas.push_back(std::move(banda));
            }
        }
        // Replacing the list destroys the old objects, so pointers from an earlier FindObject no
        // longer hold. Dataset bindings are kept.
        bands_ = std::move(bandas);
        PageWidth = largura;
        PageHeight = altura;
        MarginLeft = margens[0];
        MarginTop = margens[1];
        MarginRight = margens[2];
        MarginBottom = margens[3];
    } catch (const ModeloInvalido& e) {
        throw Exception("Modelo de relatório inválido: " + origem + ": " + e.motivo);
    }
}

// The object stays owned by the report, yet the caller may change it even through a const Report.
// Null when no name matches.
Object* Report::FindObject(std::string_view nome) const { return ProcurarObjeto(bands_, nome); }

// Keeps the plain pointer without owning it, so the dataset must outlive its use by the report. A
// second call with the same name replaces the binding, and null removes it.
void Report::SetDataSet(const std::string& userName, DataSet* ds) {
    if (ds) dataSets_[userName] = ds;
    else dataSets_.erase(userName);
}

// Callers treat null differently: PdfOutput::Export skips the band, while Evaluate throws.
DataSet* Report::FindDataSet(std::string_view userName) const {
    auto it = dataSets_.find(userName);
    return it == dataSets_.end() ? nullptr : it->second;
}

namespace {

// formato applies only to the numeric types listed here; dates, times and the types in the default
// branch ignore it. A null field gives empty text.
std::string RelatorioValorCampo(const Field& f, const std::string& formato) {
    if (f.IsNull()) return {};
    switch (f.DataType()) {
    case FieldType::Currency:
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::FMTBcd:
    case FieldType::Single:
    case FieldType::Extended:
        if (!formato.empty()) return FormatFloat(formato, f.AsFloat());
        return f.DataType() == FieldType::Currency ? CurrToStr(f.AsCurrency()) : FloatToStr(f.AsFloat());
    case FieldType::Date:
        return DateToStr(f.AsDateTime());
    case FieldType::Time:
        return TimeToStr(f.AsDateTime());
    default:
        return f.AsString();
    }
}

}  // namespace

// Text takes precedence, and DataField is read only when Text is empty. Without a DataSet of its
// own the object then uses MainDataSet.
std::string Report::Evaluate(const Object& o) const {
    auto valor = [&](const std::string& ds, const std::string& campo) {
        DataSet* d = FindDataSet(ds);
        if (!d) throw Exception("Relatório " + Name + ": conjunto de dados não encontrado: " + ds);
        Field* f = d->FindField(campo);
        if (!f) throw Exception("Relatório " + Name + ": campo não encontrado: " + ds + "." + campo);
        // Tested after the field look-up, so a wrong field name is reported even when the dataset
        // is empty.
        if (d->RecordCount() == 0) return std::string();
        return RelatorioValorCampo(*f, o.DisplayFormat);
    };
    if (o.Text.empty()) {
        if (o.DataField.empty()) return {};
        return valor(o.DataSet.empty() ? MainDataSet : o.DataSet, o.DataField);
    }
    // [Dataset."Field"]; any other bracket is text.
    std::string out;
    const std::string& t = o.Text;
    size_t i = 0;
    while (i < t.size()) {
        const size_t a = t.find('[', i);
        if (a == std::string::npos) {
            out.append(t, i, std::string::npos);
            break;
        }
        out.append(t, i, a - i);
        // In Total: [Itens."Valor"] the bracket is at 7, ponto at 13 and fim at 20. That gives the
        // names Itens and Valor, and the scan resumes at 22.
        const size_t ponto = t.find(".\"", a);
        const size_t fim = ponto == std::string::npos ? std::string::npos : t.find("\"]", ponto + 2);
        const size_t outra = t.find('[', a + 1);
        // The bracket is plain text if no complete reference follows, if another '[' opens before
        // the end, or if the dataset name is empty. Moving on by one character lets a later
        // reference still be found: in [1] [D."F"] the first bracket is copied and the second
        // resolved.
        if (fim == std::string::npos || (outra != std::string::npos && outra < fim) || ponto == a + 1) {
            out += '[';
            i = a + 1;
            continue;
        }
        // The value goes straight to out and is not scanned again, so brackets inside the data
        // stay as text.
        out += valor(t.substr(a + 1, ponto - a - 1), t.substr(ponto + 2, fim - ponto - 2));
        i = fim + 2;
    }
    return out;
}

}  // namespace platform::report
