// The prints of TKaBPE: the QR text of a contingency BP-e and its signature, the QR
// pictures, the DABPE (Imprimir), the boarding coupon (GerarImpressaoVoucherBPe) and the
// second copy or purchase receipt (ImprimirSegundaVia). Each print fills a one-record
// dataset from the model, loads its template from the instance's "Report/" folder, adapts
// the objects the template names and hands the report to the output (a PDF file).
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/KaDialogs.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "bpe/KaBPe.h"
#include "fiscal/KaBlocoX.EAD.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/LogSink.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"

namespace fs = std::filesystem;
using platform::FieldType;
using platform::MemTable;
using platform::report::Object;
using platform::report::Report;

namespace {

constexpr const char* kImpCRLF = "\r\n";
// Sizes below are written in centimetres and multiplied by this to get report units.
constexpr double kImpCm = platform::report::kUnidadesPorCm;
// A company logo larger than this is not a logo.
constexpr uintmax_t kLogoTamanhoMaximo = 4u << 20;

// PreencherRegistro receives this as an int, because the type is local to this source and cannot
// appear in the class declaration.
enum class TImpVariante { DABPE, Cupom, SegundaVia };

// One dataset column. The width matters for text; the other kinds carry 0.
struct TImpCampo {
    const char* nome;
    FieldType tipo;
    int tamanho;
};

constexpr FieldType kImpT = FieldType::String, kImpI = FieldType::Integer, kImpB = FieldType::Boolean,
                    kImpC = FieldType::Currency, kImpD = FieldType::Date, kImpH = FieldType::Time,
                    kImpDH = FieldType::DateTime;

// The DABPE's dataset, in its order.
const std::vector<TImpCampo>& ImpCamposDABPE() {
    // PreencherRegistro looks these names up at run time and skips one it does not find, so a name
    // changed here without its counterpart there leaves the column empty without an error.
    static const std::vector<TImpCampo> c{
        {"AgenciaRazaoSocial", kImpT, 60}, {"AgenciaCNPJ", kImpT, 20}, {"AgenciaLogradouro", kImpT, 60}, {"AgenciaNumero", kImpI, 0},
        {"AgenciaBairro", kImpT, 60}, {"AgenciaMunicipio", kImpT, 60}, {"AgenciaUF", kImpT, 2}, {"AgenciaUtilizarDados", kImpB, 0},
        {"EmitenteRazaoSocial", kImpT, 60}, {"EmitenteCNPJ", kImpT, 20}, {"EmitenteIE", kImpT, 14}, {"EmitenteLogradouro", kImpT, 60},
        {"EmitenteNumero", kImpI, 0}, {"EmitenteBairro", kImpT, 60}, {"EmitenteMunicipio", kImpT, 60}, {"EmitenteUF", kImpT, 2},
        {"Codigo", kImpT, 5}, {"Modelo", kImpT, 10}, {"Serie", kImpT, 5}, {"Bilhete", kImpT, 10}, {"Origem", kImpT, 50},
        {"Destino", kImpT, 50}, {"OrigemDestino", kImpT, 150}, {"DataViagem", kImpT, 10}, {"HoraViagem", kImpT, 5},
        {"DataSaida", kImpT, 10}, {"HoraSaida", kImpT, 5}, {"DataVenda", kImpT, 10}, {"HoraVenda", kImpT, 5}, {"Poltrona", kImpT, 2},
        {"Plataforma", kImpT, 25}, {"LinhaPrefixo", kImpT, 15}, {"LinhaCodigo", kImpT, 5}, {"LinhaDescricao", kImpT, 50},
        {"LinhaPassagemDescricao", kImpT, 50}, {"LinhaPassagemCodigo", kImpT, 5}, {"LinhaEstadual", kImpI, 0},
        {"TipoServico", kImpT, 35}, {"Tarifa", kImpC, 0}, {"Pedagio", kImpC, 0}, {"Balsa", kImpC, 0}, {"Seguro", kImpC, 0},
        {"Outros", kImpC, 0}, {"TaxaEmbarque", kImpC, 0}, {"ValorDesconto", kImpC, 0}, {"ValorTotal", kImpC, 0},
        {"ValorAPagar", kImpC, 0}, {"Troco", kImpC, 0}, {"TipoPagamento1", kImpT, 20}, {"TipoPagamento2", kImpT, 20},
        {"TipoPagamento3", kImpT, 20}, {"ValorPagamento1", kImpC, 0}, {"ValorPagamento2", kImpC, 0}, {"ValorPagamento3", kImpC, 0},
        {"ValorTributos", kImpC, 0}, {"PercentualICMS", kImpC, 0}, {"OutrosTributosPerc", kImpC, 0},
        {"OutrosTributosValor", kImpC, 0}, {"TipoDesconto", kImpT, 30}, {"URLConsulta", kImpT, 75}, {"Chave", kImpT, 55},
        {"Passageiro_Nome", kImpT, 50}, {"Passageiro_NumDoc", kImpT, 14}, {"Passageiro_CPF", kImpT, 14},
        {"BPe_Numero", kImpT, 9}, {"BPe_Serie", kImpT, 3}, {"TipoEmissao", kImpI, 0}, {"DataEmissao", kImpD, 0},
        {"HoraEmissao", kImpH, 0}, {"Protocolo", kImpT, 20}, {"DataAutorizacao", kImpD, 0}, {"HoraAutorizacao", kImpH, 0},
        {"ViaImpressao", kImpI, 0}, {"ReducaoICMSRO", kImpI, 0}, {"ReducaoICMSInformacaoAdicional", kImpT, 100},
        {"PassagemSubstituidaCodigo", kImpT, 5}, {"PassagemSubstituidaModelo", kImpT, 7},
        {"PassagemSubstituidaSerie", kImpT, 5}, {"PassagemSubstituidaBilhete", kImpT, 10},
        {"PassagemSubstituidaDataVenda", kImpDH, 0}, {"PassagemSubstituidaFormaPagamento", kImpT, 25}, {"Msg", kImpT, 70},
        {"TipoMsg", kImpT, 35}, {"TipoViagem", kImpT, 2}, {"TarifaOriginal", kImpC, 0}, {"ValorTotalPago", kImpC, 0},
        {"SujeitoAtraso", kImpI, 0}, {"TipoBilhete", kImpT, 50}, {"Tipo", kImpT, 2}, {"AgenteEmissao", kImpT, 55},
        {"TipoBilh", kImpT, 2}, {"Intermediacao", kImpC, 0}, {"VendaBilheteMensagem", kImpT, 45},
        {"InformacaoAdicionalContribuinte", kImpT, 5000}, {"InformacaoSAC", kImpT, 1000},
        {"ImprimirTituloExcessoBagagem", kImpB, 0}, {"TipoBilheteAcompanhante", kImpI, 0}, {"MensagemProcon", kImpT, 1000},
        {"MensagemIntransferivel", kImpT, 100}, {"MensagemRemarcacao", kImpT, 300}, {"MensagemDireitosDeveres", kImpT, 300},
        {"MensagemEmbarque", kImpT, 300}};
    return c;
}

// The coupon's and the second copy's datasets: the DABPE's kinds, with their own fields
// and widths.
std::vector<TImpCampo> ImpCamposCupom(bool segundaVia) {
    // The coupon's column order. The second copy is derived from it by the loop below instead of
    // having a list of its own.
    static const std::vector<const char*> cupom{
        "AgenciaRazaoSocial", "AgenciaCNPJ", "AgenciaLogradouro", "AgenciaNumero", "AgenciaBairro",
        "AgenciaMunicipio", "AgenciaUF", "EmitenteRazaoSocial", "EmitenteCNPJ", "EmitenteIE", "EmitenteLogradouro",
        "EmitenteNumero", "EmitenteBairro", "EmitenteMunicipio", "EmitenteUF", "Codigo", "Modelo", "Serie",
        "Bilhete", "Origem", "Destino", "OrigemDestino", "DataViagem", "HoraViagem", "DataSaida", "HoraSaida",
        "DataVenda", "HoraVenda", "Poltrona", "Plataforma", "LinhaPrefixo", "LinhaDescricao",
        "LinhaPassagemDescricao", "LinhaPassagemCodigo", "LinhaEstadual", "TipoServico", "Tarifa", "Seguro",
        "Pedagio", "Balsa", "Outros", "TaxaEmbarque", "ValorDesconto", "ValorTotal", "ValorAPagar", "Troco",
        "FormaPagamento", "PagamentoValor", "TipoPagamento1", "TipoPagamento2", "TipoPagamento3",
        "ValorPagamento1", "ValorPagamento2", "ValorPagamento3", "ValorTributos", "PercentualICMS",
        "OutrosTributosValor", "OutrosTributosPerc", "TipoDesconto", "URLConsulta", "Chave", "Passageiro_Nome",
        "Passageiro_NumDoc", "Passageiro_CPF", "BPe_Numero", "BPe_Serie", "TipoEmissao", "DataEmissao",
        "HoraEmissao", "Protocolo", "DataAutorizacao", "HoraAutorizacao", "PassagemSubstituidaCodigo",
        "PassagemSubstituidaModelo", "PassagemSubstituidaSerie", "PassagemSubstituidaBilhete",
        "PassagemSubstituidaDataVenda", "PassagemSubstituidaFormaPagamento", "Msg", "TipoMsg", "TipoViagem",
        "TarifaOriginal", "CodigoBarra", "TipoBilh", "Intermediacao", "VendaBilheteMensagem", "NumeroCCE",
        "NumeroDAV", "InformacaoSAC", "TipoBilheteAcompanhante", "MensagemProcon", "MensagemIntransferivel",
        "MensagemRemarcacao", "MensagemDireitosDeveres", "MensagemEmbarque"};
    std::vector<const char*> nomes;
    for (const char* n : cupom) {
        const std::string_view s(n);
        // The second copy has no columns for the joined payment texts; it uses the numbered
        // TipoPagamento and ValorPagamento pairs.
        if (segundaVia && (s == "FormaPagamento" || s == "PagamentoValor")) continue;
        nomes.push_back(n);
        if (!segundaVia) continue;
        // The columns that belong to the second copy go in right after their neighbours, so the
        // column order is part of this loop.
        if (s == "AgenciaUF") nomes.push_back("AgenciaUtilizarDados");
        if (s == "LinhaPrefixo") nomes.push_back("LinhaCodigo");
        if (s == "TipoBilh") nomes.push_back("Tipo");
    }
    if (segundaVia) nomes.push_back("TipoBilhete");
    std::vector<TImpCampo> out;
    for (const char* n : nomes) {
        const std::string_view s(n);
        // Starts as a zero-width string. The cases below set the widths that differ from the DABPE
        // or belong to columns it lacks; other names copy kind and width from its list, as Tarifa
        // becomes a currency.
        TImpCampo c{n, kImpT, 0};
        if (s == "PassagemSubstituidaSerie") c.tamanho = 3;
        else if (s == "PassagemSubstituidaBilhete") c.tamanho = 9;
        else if (s == "CodigoBarra") c.tamanho = 13;
        else if (s == "NumeroCCE" || s == "NumeroDAV") c.tamanho = 20;
        else if (s == "FormaPagamento" || s == "PagamentoValor") c.tamanho = 80;
        else
            for (const TImpCampo& d : ImpCamposDABPE())
                if (s == d.nome) c = d;
        out.push_back(c);
    }
    return out;
}

// The columns must be defined before CreateDataSet; the caller appends records afterwards.
void ImpCriar(MemTable& t, const std::vector<TImpCampo>& campos) {
    for (const TImpCampo& c : campos) t.AddFieldDef(c.nome, c.tipo, c.tamanho);
    t.CreateDataSet();
}

// The key's characters with a blank after every fourth, the last group's included.
std::string ImpChaveEmGrupos(const std::string& chave) {
    // A 44-digit key gives 11 groups of five characters, 55 in total, which is the width of the
    // Chave column. Decoding first keeps a multi-byte character whole if the text is not a plain
    // key.
    std::string out;
    size_t n = 0;
    for (char32_t c : platform::Utf8Decode(chave)) {
        out += platform::Utf8Encode(c);
        if (++n % 4 == 0) out += ' ';
    }
    return out;
}

// Drops dashes and slashes from a line prefix: "08-0123-00" becomes "08012300".
std::string ImpSemSeparadores(const std::string& prefixo) {
    std::string out;
    for (char c : prefixo)
        if (c != '-' && c != '/' && c != '\\') out += c;
    return out;
}

platform::Currency ImpMoeda(double v) { return platform::Currency::FromDouble(v); }

bool ImpChaveDeAcesso(const std::string& chave) {
    // Exactly 44 characters, all digits. NomeArquivoImpressao relies on this before the text
    // becomes part of a path.
    return chave.size() == 44 && DigitsOnly(chave) == chave;
}

// The one print in progress: its datasets, bound to the report while it lasts.
struct TImpDados {
    // Held by reference: the report belongs to the component and outlives the tables below.
    Report& rel;
    MemTable principal;
    MemTable trechos;
    bool comTrechos = false;
    TImpDados(Report& r) : rel(r) {}
    // Runs before the member tables are destroyed, also when an exception leaves the print, so the
    // report is not left pointing at tables that no longer exist.
    ~TImpDados() {
        rel.SetDataSet("DABPE", nullptr);
        rel.SetDataSet("VendaTrechoItem", nullptr);
    }
};

}  // namespace

// ---- QR code and signature ---------------------------------------------------------------------

std::string TKaBPE::AssinarChaveQRCode() {
    std::string base = Identificacao.URLQRCode;
    // A URL given in the identification wins; otherwise the state where the trip starts selects
    // one of the portals.
    if (base.empty()) {
        if (IsOneOfIgnoreCase(Identificacao.UFInicioViagem, {"RS", "RO", "PR"})) base = URLPortalQRCodeSVRS;
        else if (EqualsIgnoreCase(Identificacao.UFInicioViagem, "MS")) base = URLPortalQRCodeMS;
    }
    TKaEAD ead(nullptr);
    // The signer obtains the private key through this callback, which reads the certificate and
    // converts it to CP1252. The lambda captures this, and ead does not outlive the call.
    ead.OnGetChavePrivada = [this](std::string& chave) { chave = platform::Utf8ToCp1252(LerCertificadoPassagem()); };
    // What is signed is the access key alone, with SHA-1, and the result comes back as Base64 text
    // for the sign parameter.
    const std::string assinatura =
        ead.CalcularAssinatura(platform::Utf8ToCp1252(Identificacao.ChaveAcesso), dgstSHA1, outBase64);
    return base + "?chBPe=" + Identificacao.ChaveAcesso + "&tpAmb=" + std::to_string(Identificacao.TipoAmbiente) +
           "&sign=" + assinatura;
}

// Encodes the text as it stands, in UTF-8. The app link and the ticket address use this form.
void TKaBPE::GerarImagemQRCodeUTF8(const std::string& texto, platform::report::Bitmap& imagem) {
    imagem = platform::report::QrCode(texto, 2);
}

// The text is converted to ISO-8859-1 before encoding, so an accented letter takes one byte in the
// code. The Monitriip and passenger guide codes use this form.
void TKaBPE::GerarImagemQRCodeISO(const std::string& texto, platform::report::Bitmap& imagem) {
    imagem = platform::report::QrCode(platform::report::Utf8ParaIso88591(texto), 2);
}

// ---- Shared pieces of the prints ---------------------------------------------------------------

std::string TKaBPE::PastaDeImpressao() const {
    // The default keeps p non-empty, which front() and back() below depend on.
    std::string p = PastaImpressos.empty() ? "Impressos/" : PastaImpressos;
    // A relative folder is taken from the instance's folder, not from the process's current
    // directory.
    if (p.front() != '/') p = ExeFolder() + p;
    // Callers append the file name directly, so the slash must be there.
    if (p.back() != '/') p += '/';
    return p;
}

// Without a valid key the PassagemId takes its place, as in DABPE_123.pdf.
std::string TKaBPE::NomeArquivoImpressao(const std::string& prefixo) const {
    // The key names the file only when it is a key: a reply's text never becomes a path.
    return prefixo + (ImpChaveDeAcesso(Resposta.ChaveAcesso) ? Resposta.ChaveAcesso : std::to_string(Passagem.PassagemId)) +
           ".pdf";
}

platform::report::ReportOutput& TKaBPE::SaidaRelatorio() {
    // The PDF output is created on first use; an output already set in Saida is kept.
    if (!Saida) Saida = std::make_shared<platform::report::PdfOutput>();
    return *Saida;
}

void TKaBPE::Exportar(const std::string& arquivo) {
    const fs::path destino(arquivo);
    // A bare file name has no parent folder to create, and an empty path is not passed on. A
    // folder that cannot be created throws, which stops the export.
    if (destino.has_parent_path()) fs::create_directories(destino.parent_path());
    SaidaRelatorio().Export(*DABPe, arquivo);
    platform::LogLine("BP-e: relatório " + DABPe->Name + " gravado em " + arquivo +
                      (NomeImpressora.empty() ? std::string() : " (impressora " + NomeImpressora + ")"));
    // Set last, so after a failed export it still names the previous file.
    ArquivoImpresso = arquivo;
}

// For objects the template must have: a missing one stops the print with its name and the
// template's path. Objects a template may leave out are looked up with FindObject instead.
Object& TKaBPE::ObjetoRelatorio(const std::string& nome) {
    Object* o = DABPe->FindObject(nome);
    if (!o) throw platform::Exception("Objeto " + nome + " não encontrado no relatório " + ArquivoDABPe);
    return *o;
}

// The logo file, when it names a file inside the instance folder; "" otherwise.
std::string TKaBPE::ArquivoLogo() const {
    if (LogoEmpresa.empty()) return {};
    std::error_code ec;
    // A relative name is resolved against the instance's folder.
    fs::path p(LogoEmpresa);
    if (p.is_relative()) p = fs::path(ExeFolder()) / p;
    // Symbolic links and ".." are resolved on both paths before they are compared; a plain text
    // comparison would accept a name that climbs out of the folder.
    const fs::path real = fs::weakly_canonical(p, ec);
    const fs::path raiz = fs::weakly_canonical(fs::path(ExeFolder()), ec);
    // The added slash makes the comparison stop at a folder boundary: /app1/ does not match
    // /app10/logo.png.
    const std::string r = real.string(), base = raiz.string() + "/";
    if (ec || r.compare(0, base.size(), base) != 0) {
        platform::LogLine("BP-e: logotipo fora da pasta da instância ignorado: " + LogoEmpresa);
        return {};
    }
    // A missing file is no error; the caller gets an empty name and loads no picture.
    if (!fs::is_regular_file(real, ec)) return {};
    // Checked before the picture is decoded. If the size cannot be read, file_size returns the
    // largest uintmax_t value, which is refused as well.
    if (fs::file_size(real, ec) > kLogoTamanhoMaximo) {
        platform::LogLine("BP-e: logotipo grande demais ignorado: " + LogoEmpresa);
        return {};
    }
    return r;
}

// Places the logo and the issuer's text. Positions come in report units, already multiplied by
// kImpCm. It needs a loaded template, and does nothing for an object the template does not have.
void TKaBPE::AplicarLogoEEmitente(double topoLogo, double esquerdaLogo, double topoEmitente, bool posicionarLogo) {
    Object* logo = DABPe->FindObject("LogoEmpresa");
    if (logo) {
        if (LogoEmpresa.empty()) {
            logo->Visible = false;
        } else {
            const std::string arquivo = ArquivoLogo();
            // With a logo named but refused by ArquivoLogo, the object stays as the template
            // defines it.
            if (!arquivo.empty()) {
                logo->Picture = platform::report::LerPng(arquivo);
                logo->Width = 1.9 * kImpCm;
                logo->Height = 1 * kImpCm;
                logo->Top = topoLogo;
                // When posicionarLogo is false the logo keeps the template's horizontal position;
                // Imprimir uses it that way.
                if (posicionarLogo) logo->Left = esquerdaLogo;
                logo->Visible = true;
            }
        }
    }
    Object* memo = DABPe->FindObject("mmDadosEmitente");
    if (!memo) return;
    // An object inside a container uses the report's content width; one without a parent gets a
    // fixed 7.2 cm.
    const double larguraPai = memo->Parent ? DABPe->ContentWidth() : 7.2 * kImpCm;
    memo->Top = topoEmitente;
    memo->Height = 2.2 * kImpCm;
    // With a logo configured the text starts at 2 cm, just past the logo's 1.9 cm, and the width
    // below gives up the same 2 cm so the right edge stays in place.
    memo->Left = LogoEmpresa.empty() ? 0 : 2 * kImpCm;
    memo->Width = LogoEmpresa.empty() ? larguraPai : larguraPai - 2 * kImpCm;
    memo->HorzAlign = platform::report::HAlign::Center;
    memo->VertAlign = platform::report::VAlign::Center;
    const auto& e = Emitente.Endereco;
    memo->Text = "CNPJ: " + Emitente.CNPJ + " IE: " + Emitente.InscricaoEstadual + kImpCRLF + e.Logradouro + ", " +
                 std::to_string(e.Numero) + " - " + e.Bairro + " - " + e.NomeMunicipio + " - " + e.UF;
}

// Turns the loaded template into its connection layout, with the ticket and leg lines repeated
// from VendaTrechoItem. It must follow LoadFromFile and the binding of that dataset, and it throws
// through ObjetoRelatorio if the template lacks one of the objects it requires.
void TKaBPE::AplicarTrechos(bool cupom) {
    using platform::report::Align;
    using platform::report::HAlign;
    using platform::report::VAlign;
    ObjetoRelatorio("DadosBilhete").DataSet = "VendaTrechoItem";
    Object& m11 = ObjetoRelatorio("memo11");
    m11.DataSet = "VendaTrechoItem";
    m11.DataField = "dadosBilhete";
    // The bracketed text is a report expression, evaluated for the current VendaTrechoItem record;
    // PreencherTrechos composes the column it names.
    m11.Text = "[VendaTrechoItem.\"dadosBilhete\"]";
    m11.TextFont.Bold = true;
    // The white bottom line makes the memo's border disappear on paper.
    m11.Frame.BottomColor = platform::report::kBranco;
    ObjetoRelatorio("DetalheTrecho").DataSet = "VendaTrechoItem";
    Object& tr = ObjetoRelatorio("mmTrecho");
    tr.DataSet = "VendaTrechoItem";
    tr.DataField = "Trecho";
    tr.Text = "[VendaTrechoItem.\"Trecho\"]";
    for (const char* n : {"memo12", "memo14", "memo22"}) ObjetoRelatorio(n).Visible = false;
    // The seat is already part of the Trecho text, and it may differ from leg to leg.
    if (!cupom) ObjetoRelatorio("mmPoltrona").Visible = false;
    ObjetoRelatorio("OrigemDestino").Height = 0.4;
    Object& m13 = ObjetoRelatorio("memo13");
    m13.Text = "Origem x Destino";
    m13.Alignment = Align::Client;
    m13.HorzAlign = HAlign::Center;
    m13.VertAlign = VAlign::Center;
    m13.TextFont.Size = 9;
    m13.TextFont.Bold = true;
    // The coupon hides its trip data and stops here; the platform handling below applies to the
    // DABPE alone.
    if (cupom) {
        for (const char* n : {"Memo28", "Memo29", "DadosViagem"}) ObjetoRelatorio(n).Visible = false;
        return;
    }
    // With a platform known, its memo is spread over the width and centred; without one, the whole
    // dadosMarcacao object is hidden.
    if (!Viagem.Plataforma.empty()) {
        Object& p = ObjetoRelatorio("mmPlataforma");
        p.Alignment = Align::Width;
        p.HorzAlign = HAlign::Center;
    } else {
        ObjetoRelatorio("dadosMarcacao").Visible = false;
    }
}

// Fills the one record shared by the three prints; what differs between them is told by
// the variant. The record is left in insert state.
void TKaBPE::PreencherRegistro(platform::MemTable& t, int variante) {
    const auto v = TImpVariante(variante);
    const bool dabpe = v == TImpVariante::DABPE;
    // A column the dataset does not have is skipped. This is what lets one list of assignments
    // serve three datasets with different columns.
    auto set = [&](const char* nome, const platform::Variant& valor) {
        if (platform::Field* f = t.FindField(nome)) f->SetValue(valor);
    };
    // This test ignores case and outer blanks, unlike the exact comparison in the fee rule below:
    // " voucher " is a voucher here, but does not switch the fee off there.
    const bool voucher = EqualsIgnoreCase(platform::Trim(Passagem.BilheteModelo), "VOUCHER");
    // In contingency the key, number and series printed come from Identificacao; otherwise from
    // the reply.
    const bool contingencia = Identificacao.TipoEmissao == 2;
    // The coupon's and copy's fee rule: the fee on top of the values, unless the model is
    // written exactly "VOUCHER".
    const double taxa = !dabpe && ImprimeIntermediacaoCupomEmbarque && Passagem.BilheteModelo != "VOUCHER"
                            ? Valor.Intermediacao.ToDouble()
                            : 0.0;

    const auto& ag = Agencia;
    set("AgenciaRazaoSocial", ag.RazaoSocial);
    set("AgenciaCNPJ", ag.CNPJ);
    set("AgenciaLogradouro", ag.Endereco.Logradouro);
    set("AgenciaNumero", ag.Endereco.Numero);
    set("AgenciaBairro", ag.Endereco.Bairro);
    set("AgenciaMunicipio", ag.Endereco.NomeMunicipio);
    set("AgenciaUF", ag.Endereco.UF);
    set("AgenciaUtilizarDados", ag.UtilizarDados);
    const auto& em = Emitente;
    set("EmitenteRazaoSocial", em.RazaoSocial);
    set("EmitenteCNPJ", em.CNPJ);
    set("EmitenteIE", em.InscricaoEstadual);
    set("EmitenteLogradouro", em.Endereco.Logradouro);
    set("EmitenteNumero", em.Endereco.Numero);
    set("EmitenteBairro", em.Endereco.Bairro);
    set("EmitenteMunicipio", em.Endereco.NomeMunicipio);
    set("EmitenteUF", em.Endereco.UF);

    set("Codigo", Passagem.BilheteCodigo);
    set("Modelo", Passagem.BilheteModelo);
    set("Serie", voucher ? Passagem.BilheteSerie : PadZerosInt64(Resposta.Serie, 3));
    // A voucher shows its own number. The coupon and the second copy show the reply's number, and
    // the DABPE does so too unless it is 0, when it falls back to the ticket's. Passing through an
    // integer drops leading zeros: "000123" prints as 123.
    int64_t bilhete = 0;
    if (voucher) bilhete = platform::StrToInt(Passagem.BilheteNumero);
    else if (!dabpe || Resposta.Numero != 0) bilhete = Resposta.Numero;
    else bilhete = platform::StrToInt(Passagem.BilheteNumero);
    set("Bilhete", std::to_string(bilhete));
    set("Origem", Passagem.OrigemDescricao + " (" + Passagem.OrigemUF + ")");
    set("Destino", Passagem.DestinoDescricao + " (" + Passagem.DestinoUF + ")");
    // Read back from the record, so both Origem and Destino must be set before this line. The
    // coupon puts them on one line; the other two prints break between them.
    const std::string origem = t.FieldByName("Origem").AsString(), destino = t.FieldByName("Destino").AsString();
    set("OrigemDestino", "Origem: <b>" + origem + "</b>" + (v == TImpVariante::Cupom ? "" : "\r") + " Destino: <b>" +
                             destino + "</b>");
    using platform::FormatDateTime;
    set("DataViagem", FormatDateTime("dd/mm/yyyy", Passagem.DataHoraEmbarque));
    set("HoraViagem", FormatDateTime("hh:nn", Passagem.DataHoraEmbarque));
    set("DataSaida", FormatDateTime("dd/mm/yyyy", Viagem.DataHoraViagem));
    set("HoraSaida", FormatDateTime("hh:nn", Viagem.DataHoraViagem));
    set("DataVenda", FormatDateTime("dd/mm/yyyy", Identificacao.DataHoraEmissao));
    set("HoraVenda", FormatDateTime("hh:nn:ss", Identificacao.DataHoraEmissao));
    set("Poltrona", Viagem.Poltrona);
    set("Plataforma", Viagem.Plataforma);
    set("LinhaPrefixo", Viagem.PrefixoLinha);
    set("LinhaCodigo", Viagem.CodigoLinha);
    set("LinhaDescricao", Viagem.DescricaoLinha);
    set("LinhaPassagemDescricao", Viagem.DescricaoLinhaPassagem);
    set("LinhaPassagemCodigo", Viagem.CodigoLinhaPassagem);
    set("LinhaEstadual", Passagem.OrigemUF == Passagem.DestinoUF ? 1 : 0);
    set("TipoServico", Viagem.TipoServicoDescricao);

    // The component's code selects the column. Two components with the same code do not add up:
    // the later one replaces the earlier.
    for (const TKaBPe_ValorComponente& c : Valor.Componentes) {
        const char* campo = c.Tipo == "01"   ? "Tarifa"
                            : c.Tipo == "02" ? "Pedagio"
                            : c.Tipo == "99" ? "Balsa"
                            : c.Tipo == "03" ? "TaxaEmbarque"
                            : c.Tipo == "04" ? "Seguro"
                                             : nullptr;
        // A code outside the table has no column and is passed over.
        if (campo) set(campo, ImpMoeda(c.Valor));
    }
    // Must follow the components, since it corrects the Tarifa they set. A DABPE voucher shows the
    // fee apart: a fare of 100 with a fee of 10 prints 90 and 10. On the coupon and the second
    // copy the fee goes on top instead, so 100 prints as 110.
    if (dabpe && voucher && Valor.Intermediacao > platform::Currency()) {
        set("Tarifa", t.FieldByName("Tarifa").AsCurrency() - Valor.Intermediacao);
    } else if (taxa != 0) {
        set("Tarifa", ImpMoeda(t.FieldByName("Tarifa").AsFloat() + taxa));
    }
    set("ValorDesconto", ImpMoeda(Valor.Desconto));
    set("ValorTotal", ImpMoeda(Valor.Total + taxa));
    set("ValorAPagar", ImpMoeda(Valor.Pago + taxa));
    set("Troco", platform::Currency());
    // The coupon is left out because GerarImpressaoVoucherBPe writes its payments as text straight
    // into two memos.
    if (v != TImpVariante::Cupom) {
        // The dataset has three pairs of payment columns, so a fourth payment is not shown.
        for (size_t i = 0; i < Pagamento.Count() && i < 3; ++i) {
            // Columns count from 1 while the list counts from 0: the first payment fills
            // TipoPagamento1 and ValorPagamento1.
            const std::string n = std::to_string(i + 1);
            set(("TipoPagamento" + n).c_str(), DescricaoFormaPagamento(platform::StrToInt(Pagamento[i].Forma)));
            set(("ValorPagamento" + n).c_str(), ImpMoeda(Pagamento[i].Valor + taxa));
        }
    }
    set("ValorTributos", ImpMoeda(Impostos.ICMS.Valor));
    set("PercentualICMS", ImpMoeda(Impostos.ICMS.Aliquota));
    set("OutrosTributosPerc", ImpMoeda(Impostos.ICMS.PercentualOutrosTributos));
    set("OutrosTributosValor", ImpMoeda(Impostos.ICMS.ValorOutrosTributos));
    set("TipoDesconto", DescricaoTipoDesconto(Valor.TipoDesconto));
    set("URLConsulta", dabpe && contingencia ? Identificacao.URLConsulta : Resposta.URLConsulta);
    set("Chave", ImpChaveEmGrupos(contingencia ? Identificacao.ChaveAcesso : Resposta.ChaveAcesso));
    set("Passageiro_Nome", Passagem.Passageiro.Nome);
    set("Passageiro_NumDoc", Passagem.Passageiro.NumeroDocumento);
    // On the coupon and the second copy the Passageiro_CPF column exists but stays unset.
    if (dabpe) set("Passageiro_CPF", Passagem.Passageiro.CPF);
    set("BPe_Numero", contingencia ? PadZerosInt(Identificacao.Numero, 9) : PadZerosInt64(Resposta.Numero, 9));
    set("BPe_Serie", contingencia ? PadZeros(Identificacao.Serie, 3) : PadZerosInt64(Resposta.Serie, 3));
    set("TipoEmissao", Identificacao.TipoEmissao);
    // The receipt time of the reply fills both the emission and the authorisation columns. A time
    // is a binary fraction of a day, so 14:05:09 may come back as 50708.9999999 seconds; the small
    // amount added before truncation keeps it at 50709.
    const platform::TDateTime rec = Resposta.DataHoraRecebimento;
    // Whole seconds, as the texts they were set from.
    const platform::TDateTime hora(double(int64_t(platform::TimeOf(rec).Value * 86400.0 + 1e-6)) / 86400.0);
    set("DataEmissao", platform::DateOf(rec));
    set("HoraEmissao", hora);
    set("Protocolo", Resposta.Protocolo);
    set("DataAutorizacao", platform::DateOf(rec));
    set("HoraAutorizacao", hora);
    // Outside contingency the copy number stays unset.
    if (dabpe && contingencia) set("ViaImpressao", Identificacao.ViaImpressao);
    // The additional text is cleared when the reduction does not apply, even if the component
    // still holds one.
    if (dabpe) {
        set("ReducaoICMSRO", ReducaoICMSRO ? 1 : 0);
        set("ReducaoICMSInformacaoAdicional", ReducaoICMSRO ? ReducaoICMSInformacaoAdicional : std::string());
    }
    // The ticket number tells whether this one replaces another; without it the whole group stays
    // unset.
    if (!PassagemSubstituida.BilheteNumero.empty()) {
        set("PassagemSubstituidaCodigo", PassagemSubstituida.BilheteCodigo);
        set("PassagemSubstituidaModelo", PassagemSubstituida.BilheteModelo);
        set("PassagemSubstituidaSerie", PassagemSubstituida.BilheteSerie);
        set("PassagemSubstituidaBilhete", PassagemSubstituida.BilheteNumero);
        set("PassagemSubstituidaDataVenda", PassagemSubstituida.DataHoraVenda);
        set("PassagemSubstituidaFormaPagamento", PassagemSubstituida.FormaPagamento);
    }
    set("Msg", Valor.Msg);
    set("TipoMsg", Valor.TipoMsg);
    set("TipoViagem", Viagem.TipoViagem);
    set("TarifaOriginal", Valor.TarifaOriginal);
    set("SujeitoAtraso", Viagem.SujeitoAtraso);
    set("TipoBilhete", Passagem.TipoBilhete);
    set("Tipo", Passagem.Tipo);
    set("AgenteEmissao", Passagem.AgenteEmissao);
    set("TipoBilh", Passagem.TipoBilh);
    set("Intermediacao", Valor.Intermediacao);
    set("VendaBilheteMensagem", Passagem.VendaBilheteMensagem);
    set("InformacaoAdicionalContribuinte", InformacoesAdicionais.Contribuinte);
    set("InformacaoSAC", Passagem.InformacaoSAC);
    set("ImprimirTituloExcessoBagagem", Passagem.ImprimirTituloExcessoBagagem);
    set("TipoBilheteAcompanhante", TipoBilheteAcompanhante);
    set("MensagemProcon", Passagem.MensagemProcon);
    set("MensagemIntransferivel", Passagem.MensagemIntransferivel);
    set("MensagemRemarcacao", Passagem.MensagemRemarcacao);
    set("MensagemDireitosDeveres", Passagem.MensagemDireitosDeveres);
    set("MensagemEmbarque", Passagem.MensagemEmbarque);
    if (!dabpe) {
        set("NumeroCCE", Passagem.NumeroCCE);
        set("NumeroDAV", Passagem.NumeroDAV);
        // A zero sequence means there is no boarding number, and the bar code stays unset.
        if (Passagem.SequencialEmbarque != 0) {
            // Twelve digits, to which the EAN-13 check digit is added: sequence 42 gives
            // 005300000042, check digit 6, and the 13 characters of the CodigoBarra column.
            const std::string doze = "0053" + PadZerosInt(Passagem.SequencialEmbarque, 8);
            set("CodigoBarra", doze + std::to_string(platform::report::Ean13DigitoVerificador(doze)));
        }
    }
    if (dabpe) {
        // Adds up the record's own columns, so it must come after the Tarifa correction above. For
        // the voucher with a fare of 100 and a fee of 10 the parts 90 and 10 give 100 again, and
        // the fee is not counted twice.
        auto c = [&](const char* n) { return t.FieldByName(n).AsCurrency(); };
        set("ValorTotalPago", c("Tarifa") - c("ValorDesconto") + c("TaxaEmbarque") + c("Intermediacao") + c("Pedagio") +
                                  c("Seguro") + c("Balsa"));
    }
}

// Creates the leg table and adds a record per item of ListaTrecho. Called once for a table, since
// it defines the columns as well.
void TKaBPE::PreencherTrechos(platform::MemTable& t) {
    ImpCriar(t, {{"Poltrona", kImpT, 2}, {"Origen", kImpT, 30}, {"Destino", kImpT, 30}, {"CodigoEmpresa", kImpT, 5}, {"Modelo", kImpT, 10},
                 {"Serie", kImpT, 5}, {"NumeroBilhete", kImpT, 10}, {"Trecho", kImpT, 120}, {"dadosBilhete", kImpT, 120}});
    for (const TKaBPe_Trecho& tr : ListaTrecho) {
        t.Append();
        t.FieldByName("Poltrona").SetAsString(tr.Poltrona);
        t.FieldByName("Origen").SetAsString(tr.Origen);
        t.FieldByName("Destino").SetAsString(tr.Destino);
        t.FieldByName("CodigoEmpresa").SetAsString(tr.CodigoEmpresa);
        t.FieldByName("Modelo").SetAsString(tr.Modelo);
        t.FieldByName("Serie").SetAsString(tr.Serie);
        t.FieldByName("NumeroBilhete").SetAsString(tr.NumeroBilhete);
        // Reads back what the record now holds, so the two composed texts below must come after
        // the plain columns.
        auto s = [&](const char* n) { return t.FieldByName(n).AsString(); };
        // For example "A x B - Poltrona 12". Together with dadosBilhete this is the text
        // AplicarTrechos puts on the page.
        t.FieldByName("Trecho").SetAsString(s("Origen") + " x " + s("Destino") + " - Poltrona " + s("Poltrona"));
        t.FieldByName("dadosBilhete")
            .SetAsString(s("CodigoEmpresa") + " / " + s("Modelo") + " / " + s("Serie") + " / " + s("NumeroBilhete"));
        t.Post();
    }
}

// Builds the text of the Monitriip code in one of three layouts. It has no separators, so a reader
// finds the fields by position, and a changed width or order shifts what follows.
std::string TKaBPE::CodigoMonitriip() const {
    // Key and number open all three layouts with 44 and 9 digits, padded with zeros so the next
    // field still starts at position 54 when the reply is empty.
    const std::string chave = PadZeros(Resposta.ChaveAcesso, 44), numero = PadZerosInt64(Resposta.Numero, 9);
    const platform::TDateTime dh = Viagem.DataHoraViagem;
    using platform::FormatDateTime;
    // Two codes for the origin and two for the destination, seven digits each, 28 in total. The
    // oldest layout does not carry them and ends in zeros instead.
    const std::string paradas = PadZeros(Passagem.OrigemCodigoIBGE, 7) + PadZeros(Passagem.OrigemCodigoInstalacaoANTT, 7) +
                                PadZeros(Passagem.DestinoCodigoIBGE, 7) + PadZeros(Passagem.DestinoCodigoInstalacaoANTT, 7);
    // Separators are removed before the cut to 12 characters, so they do not use up places.
    const std::string prefixo = platform::CharSubstr(ImpSemSeparadores(Viagem.PrefixoLinha), 0, 12);
    // The fields no layout fills: the vehicle, the driver and the reading, all zeros.
    const std::string vazios = "0000000000" "00000" "00000000000000";
    // Date and time without punctuation, then zeros; shared by the two layouts that do not use the
    // dashed date. 5 March 2024 at 14:05:09 starts it with 20240305140509.
    const std::string viagem8 = FormatDateTime("yyyymmdd", dh) + FormatDateTime("hhnnss", dh) + "00" + vazios;
    // DIS40 is tested first and wins if both flags are set. It pads the prefix with zeros to 11
    // and writes date and time with punctuation, as 2024-03-05 and 14:05:09.
    if (Viagem.MonitriipDIS40)
        return chave + numero + PadZeros(prefixo, 11) + FormatDateTime("yyyy-mm-dd", dh) + FormatDateTime("hh:nn:ss", dh) +
               "0" + vazios + paradas;
    // DIS30 fills the prefix with blanks on the right up to 12 instead of zeros on the left.
    if (Viagem.MonitriipDIS30) return chave + numero + PadRight(prefixo, 12, ' ') + viagem8 + paradas;
    return chave + numero + PadZeros(ImpSemSeparadores(Viagem.PrefixoLinhaSGP), 8) + viagem8 + "000000" + "000000";
}

// The text the boarding app reads. The coupon gives it a picture of its own, while the second copy
// uses it as its main QR code. The dates follow the platform's general date format.
std::string TKaBPE::LinkAppEmbarque() const {
    return "brevonamobile/boarding?type=manual&identification=" + std::to_string(Passagem.PassagemId) +
           "&code=" + Passagem.OrigemCodigo + "&line=" + Viagem.CodigoLinha +
           "&departure_travel=" + platform::DateTimeToStr(Viagem.DataHoraViagem) +
           "&departure=" + platform::DateTimeToStr(Passagem.DataHoraEmbarque) + "&direction=" + Viagem.Sentido;
}

// ---- DABPE -----------------------------------------------------------------------------------------

void TKaBPE::Imprimir() {
    // ObjetoRelatorio also quotes this path in its error text, so it is set before the template is
    // used.
    ArquivoDABPe = ExeFolder() + "Report/DABPE.fr3";
    // Cleared here and set again by ImprimirSegundaVia, so it tells which of these two prints
    // succeeded last.
    ImprimiuSegundaVia = false;
    if (!fs::exists(ArquivoDABPe)) {
        // The handler is told first, then EAbort ends the print. This method has no catch, so
        // errors further down reach the caller too, unlike in the coupon and the second copy.
        DoOnErro(0, "Favor verificar se o arquivo existe: " + ArquivoDABPe);
        throw platform::EAbort();
    }
    // Declared before the datasets are bound, so however the method ends the report is released
    // from them.
    TImpDados d(*DABPe);
    ImpCriar(d.principal, ImpCamposDABPE());
    platform::report::Bitmap qr;
    d.principal.Append();
    PreencherRegistro(d.principal, int(TImpVariante::DABPE));
    d.comTrechos = !ListaTrecho.Empty();
    if (d.comTrechos) PreencherTrechos(d.trechos);
    const bool voucher = EqualsIgnoreCase(platform::Trim(Passagem.BilheteModelo), "VOUCHER");
    // A voucher's code leads to its own address with the PassagemId; a ticket's is the one the
    // reply brought.
    std::string textoQR = voucher ? URLQRCodeVoucher + std::to_string(Passagem.PassagemId) : Resposta.URLQRCode;
    // In contingency the signed address replaces either text, unless the reply's status is 107 or
    // 108, when the text chosen above stays.
    if (d.principal.FieldByName("TipoEmissao").AsInteger() == 2 && Resposta.CodigoStatus != 107 &&
        Resposta.CodigoStatus != 108)
        textoQR = AssinarChaveQRCode();
    // PreencherRegistro leaves the record open for insertion; it is posted before the report reads
    // it.
    d.principal.Post();
    GerarImagemQRCodeUTF8(textoQR, qr);

    // The report's name is also the file name used in the export at the end.
    DABPe->Name = NomeArquivoImpressao("DABPE_");
    DABPe->MainDataSet = "DABPE";
    DABPe->SetDataSet("DABPE", &d.principal);
    // The adjustments below act on objects the template defines, so they come after the load.
    DABPe->LoadFromFile(ArquivoDABPe);
    if (d.comTrechos) {
        DABPe->SetDataSet("VendaTrechoItem", &d.trechos);
        AplicarTrechos(false);
    }
    // Logo and issuer text both start at 1 cm from the top; the logo's left edge stays where the
    // template has it.
    AplicarLogoEEmitente(1 * kImpCm, 0, 1 * kImpCm, false);
    ObjetoRelatorio("ImgQrCode").Picture = std::move(qr);
    Exportar(PastaDeImpressao() + DABPe->Name);
}

// ---- Boarding coupon ----------------------------------------------------------------------------

void TKaBPE::GerarImpressaoVoucherBPe(const std::string& PDFExport) {
    // A customised template takes over the whole coupon and is printed by the second-copy routine,
    // which also sets ImprimiuSegundaVia and accepts an empty PDFExport.
    const std::string customizado = ExeFolder() + "Report/DABPE_CUPOM_CUSTOMIZADO.fr3";
    if (fs::exists(customizado)) {
        ArquivoDABPe = customizado;
        ImprimirSegundaVia(false, PDFExport);
        return;
    }
    try {
        ArquivoDABPe = ExeFolder() + "Report/DABPE_A4.fr3";
        if (!fs::exists(ArquivoDABPe)) {
            DoOnErro(0, "Favor verificar se o arquivo existe: " + ArquivoDABPe);
            throw platform::EAbort();
        }
        // The standard coupon has no default folder, so the caller must name the file.
        if (PDFExport.empty()) throw platform::Exception("Arquivo de saída do PDF não informado");
        // Inside the try block, so on an error the datasets are unbound before the warning box
        // opens.
        TImpDados d(*DABPe);
        // This is the report's title in the log here; the file itself is named by PDFExport.
        DABPe->Name = NomeArquivoImpressao("CUPOM_EMBARQUE_");
        DABPe->MainDataSet = "DABPE";
        DABPe->SetDataSet("DABPE", &d.principal);
        DABPe->LoadFromFile(ArquivoDABPe);

        // The report already holds the address of this table, so its columns and record can be
        // created after the binding, as long as that happens before the export.
        ImpCriar(d.principal, ImpCamposCupom(false));
        d.principal.Append();
        PreencherRegistro(d.principal, int(TImpVariante::Cupom));
        const bool voucher = EqualsIgnoreCase(platform::Trim(Passagem.BilheteModelo), "VOUCHER");
        ObjetoRelatorio("memVoucher").Text = voucher ? "VOUCHER" : "BILHETE DE PASSAGEM ELETRÔNICO";
        // A voucher is identified by its own code, model, series and number; a ticket by the
        // reply's number, series and authorisation time. The same text goes to two memos.
        const std::string dadosBPe =
            voucher ? "VOUCHER | " + Passagem.BilheteCodigo + " | " + Passagem.BilheteModelo + " | " +
                          Passagem.BilheteSerie + " | " + Passagem.BilheteNumero
                    : "BP-e N° " + std::to_string(Resposta.Numero) + " | " + "N° Série " +
                          PadZerosInt64(Resposta.Serie, 3) + " | Data Autorização " +
                          platform::FormatDateTime("dd/mm/yyyy", Resposta.DataHoraRecebimento) +
                          " | Hora autorização: " + platform::FormatDateTime("hh:nn:ss", Resposta.DataHoraRecebimento);
        ObjetoRelatorio("mmDadosBPe").Text = dadosBPe;
        ObjetoRelatorio("mmDadosBPeCupom").Text = dadosBPe;
        // The same fee rule as in PreencherRegistro. It is repeated because the payments are
        // written here and not through the record, and the two must stay equal for payments and
        // totals to agree.
        const double taxa = ImprimeIntermediacaoCupomEmbarque && Passagem.BilheteModelo != "VOUCHER"
                                ? Valor.Intermediacao.ToDouble()
                                : 0.0;
        std::string formas, valores;
        // Goes through the whole list, not just three. Both texts get their line breaks at the
        // same points, so a kind of payment and its value stand on the same line of their memos.
        for (size_t i = 0; i < Pagamento.Count(); ++i) {
            if (i > 0) {
                formas += kImpCRLF;
                valores += kImpCRLF;
            }
            formas += DescricaoFormaPagamento(platform::StrToInt(Pagamento[i].Forma));
            valores += FormatMoney(Pagamento[i].Valor + taxa);
        }
        ObjetoRelatorio("mmFormaPagamento").Text = formas;
        ObjetoRelatorio("mmValorPagamento").Text = valores;

        const auto& tx = TaxaEmbarqueVirtual;
        // A company name that is not blank tells that there is a virtual boarding fee; the three
        // objects are shown or hidden together.
        const bool comTaxa = !platform::Trim(tx.Empresa_Nome).empty();
        for (const char* n : {"mmTituloTaxaEmbarque", "mmMensagemTaxaEmbarque", "QRCodeTaxaEmbarque"})
            ObjetoRelatorio(n).Visible = comTaxa;
        if (comTaxa) {
            const char* fmt = "dd/mm/YYYY hh:nn:ss";
            // The fare description and the value are left out when empty or not above zero, while
            // the line breaks around them stay.
            ObjetoRelatorio("mmMensagemTaxaEmbarque").Text =
                "Empresa: " + tx.Empresa_Nome + " " + platform::FormatDateTime(fmt, tx.DataHoraImpressao) + kImpCRLF +
                "Origem: " + tx.Origem_Nome + kImpCRLF + "Destino: " + tx.Destino_Nome + kImpCRLF + kImpCRLF +
                "Data/Hora embarque: " + platform::FormatDateTime(fmt, tx.DataHoraEmbarque) + kImpCRLF + "Numero: " +
                tx.Numero + (tx.Tarifa_Descricao.empty() ? std::string() : " / Tarifa: " + tx.Tarifa_Descricao) +
                kImpCRLF + kImpCRLF +
                (tx.Valor > platform::Currency() ? "Valor: R$ " + FormatMoney(tx.Valor.ToDouble()) : std::string());
            ObjetoRelatorio("QRCodeTaxaEmbarque").Text = tx.Numero;
        }

        d.comTrechos = !ListaTrecho.Empty();
        if (d.comTrechos) PreencherTrechos(d.trechos);
        std::string textoQR = voucher ? URLQRCodeVoucher + std::to_string(Passagem.PassagemId) : Resposta.URLQRCode;
        // In contingency the signed address replaces the text, whatever the reply's status, and
        // for a voucher too.
        if (Identificacao.TipoEmissao == 2) textoQR = AssinarChaveQRCode();
        const std::string app = LinkAppEmbarque(), monitriip = CodigoMonitriip();
        d.principal.Post();

        platform::report::Bitmap imgQR, imgApp, imgMonitriip, imgGuia;
        // Without a text the picture stays empty, and atribuir below then puts an empty picture in
        // the object.
        if (!textoQR.empty()) GerarImagemQRCodeUTF8(textoQR, imgQR);
        GerarImagemQRCodeUTF8(app, imgApp);
        GerarImagemQRCodeISO(monitriip, imgMonitriip);
        if (!URLQRCodeGuiaPassageiro.empty()) GerarImagemQRCodeISO(URLQRCodeGuiaPassageiro, imgGuia);

        if (d.comTrechos) {
            DABPe->SetDataSet("VendaTrechoItem", &d.trechos);
            AplicarTrechos(true);
        }
        // These pictures may be absent from a template, so a missing object is passed over. The
        // bitmap is moved, and is not to be used afterwards.
        auto atribuir = [&](const char* nome, platform::report::Bitmap& b) {
            if (Object* o = DABPe->FindObject(nome)) o->Picture = std::move(b);
        };
        atribuir("ImgQrCode", imgQR);
        atribuir("ImgQRCodeAppEmbarque", imgApp);
        atribuir("ImgQRCodeMonitriip", imgMonitriip);
        atribuir("ImgQrCodeGuiaPassageiro", imgGuia);
        // Without a guide address the picture and the text that goes with it are both hidden.
        // mmDireitoDeveres is required once the template has the picture.
        if (URLQRCodeGuiaPassageiro.empty() && DABPe->FindObject("ImgQrCodeGuiaPassageiro")) {
            ObjetoRelatorio("ImgQrCodeGuiaPassageiro").Visible = false;
            ObjetoRelatorio("mmDireitoDeveres").Visible = false;
        }
        // PreencherRegistro sets LinhaEstadual to 1 when origin and destination are in the same
        // state; the Monitriip code is then not shown.
        if (d.principal.FieldByName("LinhaEstadual").AsInteger() == 1) {
            ObjetoRelatorio("ImgQRCodeMonitriip").Visible = false;
            ObjetoRelatorio("ImgQRCodeMonitriip_Descricao").Visible = false;
        }
        const auto& sg = SeguroViagem;
        // The three insurance objects are fetched up front, so a template lacking one fails even
        // when there is no insurance.
        Object& vaiSeguro = ObjetoRelatorio("mmVaiSeguro");
        Object& seguro = ObjetoRelatorio("mmSeguroViagem");
        Object& qrSeguro = ObjetoRelatorio("mmQrCodeSeguroViagem");
        // No message, no insurance: the line is emptied and the other two objects are hidden.
        if (sg.Mensagem.empty()) {
            vaiSeguro.Text.clear();
            seguro.Visible = false;
            qrSeguro.Visible = false;
        } else if (sg.Seguradora == "Capemisa") {
            // This insurer has a block of its own, with message and QR code. The others, in the
            // branch below, get just the message in mmVaiSeguro, with the block's two texts
            // emptied.
            vaiSeguro.Text.clear();
            seguro.Text = sg.Mensagem;
            qrSeguro.Text = sg.QRCode;
        } else {
            vaiSeguro.Text = sg.Mensagem;
            seguro.Text.clear();
            qrSeguro.Text.clear();
        }
        Exportar(PDFExport);
    } catch (const std::exception& e) {
        // The error ends here as a warning and the method returns normally, so the caller gets no
        // exception. ArquivoImpresso keeps its former value unless the export had already
        // finished.
        WarningBox(std::string("Ocorreu um erro ao imprimir cupom de embarque.") + kImpCRLF + platform::MessageOf(e));
    }
}

// ---- Second copy and purchase receipt ---------------------------------------------------------------

void TKaBPE::ImprimirSegundaVia(bool pImprimeReciboCompra, const std::string& PDFExport) {
    const std::string customizado = ExeFolder() + "Report/DABPE_CUPOM_CUSTOMIZADO.fr3";
    // The receipt has its own template and ignores the customised one, which replaces the default
    // coupon alone.
    if (pImprimeReciboCompra) ArquivoDABPe = ExeFolder() + "Report/RECIBO_COMPRA.fr3";
    else if (fs::exists(customizado)) ArquivoDABPe = customizado;
    else ArquivoDABPe = ExeFolder() + "Report/DABPE_CUPOM.fr3";
    if (!fs::exists(ArquivoDABPe)) {
        DoOnErro(0, "Favor verificar se o arquivo existe: " + ArquivoDABPe);
        // Returns without an exception after telling the handler, where Imprimir aborts;
        // ImprimiuSegundaVia keeps its value.
        return;
    }
    try {
        TImpDados d(*DABPe);
        // true selects the second copy's columns, which the purchase receipt shares.
        ImpCriar(d.principal, ImpCamposCupom(true));
        d.principal.Append();
        PreencherRegistro(d.principal, int(TImpVariante::SegundaVia));
        d.comTrechos = !ListaTrecho.Empty();
        if (d.comTrechos) PreencherTrechos(d.trechos);
        // Unlike the other prints, the main code here carries the app link, and the signed address
        // in contingency.
        std::string textoQR = LinkAppEmbarque();
        if (Identificacao.TipoEmissao == 2) textoQR = AssinarChaveQRCode();
        const std::string monitriip = CodigoMonitriip();
        d.principal.Post();
        platform::report::Bitmap imgQR, imgMonitriip;
        GerarImagemQRCodeUTF8(textoQR, imgQR);
        GerarImagemQRCodeISO(monitriip, imgMonitriip);

        DABPe->Name = NomeArquivoImpressao("CUPOM_EMBARQUE_");
        DABPe->MainDataSet = "DABPE";
        DABPe->SetDataSet("DABPE", &d.principal);
        DABPe->LoadFromFile(ArquivoDABPe);
        // The receipt skips legs, codes and the state test, so its template does not need those
        // objects.
        if (!pImprimeReciboCompra) {
            if (d.comTrechos) {
                DABPe->SetDataSet("VendaTrechoItem", &d.trechos);
                AplicarTrechos(true);
            } else {
                // AplicarTrechos hides this object when there are legs; without them the trip data
                // is shown explicitly.
                ObjetoRelatorio("DadosViagem").Visible = true;
            }
            if (Object* o = DABPe->FindObject("ImgQrCode")) o->Picture = std::move(imgQR);
            if (Object* o = DABPe->FindObject("ImgQRCodeMonitriip")) o->Picture = std::move(imgMonitriip);
            // Within one state the whole object around the Monitriip code is hidden, not just the
            // picture.
            if (d.principal.FieldByName("LinhaEstadual").AsInteger() == 1)
                ObjetoRelatorio("DadosQRCodeMonitriip").Visible = false;
        }
        // Used for the receipt too. Here the logo is also moved to the left edge, and both pieces
        // start 2.2 cm from the top.
        AplicarLogoEEmitente(2.2 * kImpCm, 0, 2.2 * kImpCm, true);
        // An empty PDFExport falls back to the print folder and the name built from the key or the
        // PassagemId.
        Exportar(PDFExport.empty() ? PastaDeImpressao() + DABPe->Name : PDFExport);
        // Reached only after a successful export, for the purchase receipt as well as for the
        // second copy.
        ImprimiuSegundaVia = true;
    } catch (const std::exception& e) {
        WarningBox(std::string(pImprimeReciboCompra ? "Ocorreu um erro ao imprimir recibo de compra."
                                                    : "Ocorreu um erro ao imprimir cupom de embarque.") +
                   kImpCRLF + platform::MessageOf(e));
    }
}
