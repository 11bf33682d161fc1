// The prints of the BP-e component: the contingency QR text and its signature, the QR
// pictures, and the datasets and template objects of the DABPE, the boarding coupon and
// the second copy, as a recording output sees them; one real PDF per print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "bpe/KaBPe.h"
#include "fiscal/KaBlocoX.EAD.h"
#include "platform/core/Base64.h"
#include "platform/core/Exception.h"
#include "platform/core/LogSink.h"
#include "platform/db/MemTable.h"
#include "support/ChaveRsaTeste.h"
#include "support/DocumentoBPe.h"

// Prints the BP-e component's documents from a filled sample document and checks what the report
// held at the moment of writing. Each test changes the document, calls a print method, then reads
// the field values from the recording output and the template objects from the component's own
// report. The fixture points the program's folder at a temporary instance through SetExeFolder, so
// templates, keys and prints are found there and a test can delete or replace them. Failures
// arrive by three routes that the tests tell apart: exceptions, the OnErro handler and "Aviso: "
// lines in the log.
void SetExeFolder(const std::string& folder);

namespace fs = std::filesystem;
using platform::report::Bitmap;
using platform::report::Object;

namespace {

// All 44 digits matter: the DABPE prints the key in eleven groups of four, and a value that
// doesn't look like a key is left out of file names.
const std::string kChaveImpressao = "35190511222333000181630010000012341000012345";
// Expected positions are written in centimetres and multiplied by this, because report objects
// hold their sizes in the report's own units.
constexpr double kCm = platform::report::kUnidadesPorCm;

// The member order is part of the contract: Copiar fills this struct by position, so a member
// moved or inserted here must be moved there too.
struct CampoGravado {
    platform::FieldType tipo;
    int tamanho;
    bool nulo;
    std::string texto;
    double numero;
};
using Registro = std::vector<std::pair<std::string, CampoGravado>>;

// The output a test puts in place of the PDF writer: what the report held when written.
class SaidaGravada : public platform::report::ReportOutput {
public:
    // Everything is copied here because the tests look at the values after the print has returned.
    // Each call replaces the previous recording and only saidas accumulates, so after two prints
    // the fields are those of the second.
    void Export(platform::report::Report& r, const std::string& arquivo) override {
        ++saidas;
        this->arquivo = arquivo;
        nome = r.Name;
        // FindDataSet may give null, and Copiar then returns an empty record, so a report without
        // this dataset shows up later as an absent field and not as a crash here.
        principal = Copiar(r.FindDataSet("DABPE"));
        trechos.clear();
        // Walking the legs moves the dataset's cursor and leaves it at the end. The list stays
        // empty when the report has no such dataset, as well as when it has no rows.
        if (platform::DataSet* t = r.FindDataSet("VendaTrechoItem"))
            for (t->First(); !t->Eof(); t->Next()) trechos.push_back(Copiar(t));
    }
    // Throwing on an unknown name keeps a misspelt or dropped field from passing as an empty
    // value. The reference points into principal, so it must not be kept across another print.
    const CampoGravado& operator[](const std::string& campo) const {
        for (const auto& [n, c] : principal)
            if (n == campo) return c;
        throw std::runtime_error("campo ausente: " + campo);
    }
    // Use this to assert that a field is absent, since operator[] throws in that case.
    bool Tem(const std::string& campo) const {
        for (const auto& [n, c] : principal)
            if (n == campo) return true;
        return false;
    }
    // Copies the current row without moving the cursor, keeping the dataset's field order, which
    // the tests on first, last and numbered fields rely on.
    static Registro Copiar(platform::DataSet* ds) {
        Registro r;
        if (!ds) return r;
        for (const auto& f : ds->FieldList())
            r.push_back({f->Name(), {f->DataType(), f->Size(), f->IsNull(), f->AsString(), f->IsNumeric() ? f->AsFloat() : 0}});
        return r;
    }
    int saidas = 0;
    std::string arquivo, nome;
    Registro principal;
    std::vector<Registro> trechos;
};

// Binary mode keeps the bytes as written. A file that can't be opened gives an empty string, which
// then fails the "%PDF" check.
std::string LerImpresso(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Compares pixel by pixel, so two QR pictures match when both the text and the encoding used to
// draw them agree.
bool MesmaImagem(const Bitmap& a, const Bitmap& b) {
    return a.Width == b.Width && a.Height == b.Height && a.Pixels == b.Pixels;
}

class KaBPeImpressaoTest : public ::testing::Test {
protected:
    // The order matters: the folders must exist before the templates and the key are written, and
    // the sample document is filled before the values below override parts of it.
    void SetUp() override {
        // The process id and the test name keep tests running in parallel processes out of each
        // other's folders; remove_all clears what an interrupted run with the same id may have
        // left.
        pasta = fs::temp_directory_path() / ("velumar_bpe_impressao_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(pasta);
        fs::create_directories(pasta / "Report");
        fs::create_directories(pasta / "certificados");
        // The templates are copied, not used in place, because several tests delete or add one.
        for (const auto& e : fs::directory_iterator(VELUMAR_REPORT_DIR))
            fs::copy_file(e.path(), pasta / "Report" / e.path().filename());
        // The trailing slash is passed as part of the folder name; expected paths in the tests are
        // built as pasta followed by "/Report/" or "/Impressos/".
        SetExeFolder(pasta.string() + "/");
        GravarChave(chave().privadaPem);
        PreencherDocumentoBPe(bpe);
        // This code selects the signing key: "00001" leads to certificados/CERTIFICADO_00001.crt,
        // the default name in GravarChave.
        bpe.Passagem.BilheteCodigo = "00001";
        bpe.Passagem.BilheteModelo = "63";
        bpe.Passagem.BilheteSerie = "001";
        bpe.Passagem.BilheteNumero = "0000004321";
        bpe.Passagem.PassagemId = 98765;
        bpe.Passagem.DestinoUF = "RJ";
        bpe.Resposta.ChaveAcesso = kChaveImpressao;
        bpe.Resposta.Numero = 1234;
        bpe.Resposta.Serie = 1;
        bpe.Resposta.Protocolo = "135190000000001";
        bpe.Resposta.URLQRCode = "https://portal.example/qr?chBPe=" + kChaveImpressao;
        bpe.Resposta.URLConsulta = "https://portal.example/consulta";
        bpe.Resposta.DataHoraRecebimento = platform::EncodeDateTime(2019, 5, 1, 14, 31, 7);
        bpe.Saida = saida;
        // Code and text are joined with a bar so that one string comparison checks both, as in
        // "0|Favor verificar...".
        bpe.OnErro = [this](int c, const std::string& e) { erros.push_back(std::to_string(c) + "|" + e); };
        platform::SetLogSink([this](const std::string& l) { avisos.push_back(l); });
    }
    // The sink captures this fixture, so it has to be removed before the fixture is destroyed; a
    // later log line would otherwise write to a dead object.
    void TearDown() override {
        platform::SetLogSink({});
        fs::remove_all(pasta);
    }
    // One key pair serves all tests in the process, being created on first use. Tests that need a
    // different key build their own ChaveRsaTeste.
    static const ChaveRsaTeste& chave() {
        static const ChaveRsaTeste c;
        return c;
    }
    // Opening the stream truncates the file, so an empty text leaves an empty key file, which
    // fails differently from a missing one.
    void GravarChave(const std::string& texto, const std::string& codigo = "00001") {
        std::ofstream(pasta / "certificados" / ("CERTIFICADO_" + codigo + ".crt"), std::ios::binary) << texto;
    }
    // Sets the emission type and the reply status together, since the choice of QR text depends on
    // both. The access key is left to the caller: a contingency print takes it from Identificacao,
    // not from Resposta.
    void Contingencia(int status) {
        bpe.Identificacao.TipoEmissao = 2;
        bpe.Identificacao.URLConsulta = "https://contingencia.example";
        bpe.Identificacao.ViaImpressao = 2;
        bpe.Resposta.CodigoStatus = status;
    }
    void Componente(const char* tipo, double valor) {
        auto& c = bpe.Valor.Componentes.Add();
        c.Tipo = tipo;
        c.Valor = valor;
    }
    // Draws the expected picture with the component's own encoder. A match therefore proves which
    // text was encoded in UTF-8, not that the drawing itself is right.
    Bitmap QR(const std::string& texto) {
        Bitmap b;
        bpe.GerarImagemQRCodeUTF8(texto, b);
        return b;
    }
    // Looks in the report left by the latest print, so a print must have run first. Fetch the
    // object again after each print, because each one starts from the template.
    Object& Obj(const std::string& nome) {
        Object* o = bpe.DABPe->FindObject(nome);
        if (!o) throw std::runtime_error("objeto ausente: " + nome);
        return *o;
    }
    // Keeps the lines that begin with the prefix; the sink also receives ordinary lines, such as
    // the one naming the printer.
    std::vector<std::string> Avisos() const {
        std::vector<std::string> a;
        for (const auto& l : avisos)
            if (l.rfind("Aviso: ", 0) == 0) a.push_back(l);
        return a;
    }
    double Tarifa() const { return (*saida)["Tarifa"].numero; }

    fs::path pasta;
    TKaBPE bpe;
    std::shared_ptr<SaidaGravada> saida = std::make_shared<SaidaGravada>();
    std::vector<std::string> erros, avisos;
};

// ---- QR text and signature ---------------------------------------------------------------------------

TEST_F(KaBPeImpressaoTest, TextoDoQRCodeDeContingencia) {
    // A filled URLQRCode wins over the state. Without one, "rs" in lower case and PR share the
    // SVRS address and MS has its own, while the SP case has no address, so its text starts
    // directly at "?chBPe=".
    const struct { std::string url, uf; int amb; std::string inicio; } casos[] = {
        {"https://outra.example/q", "MS", 1, "https://outra.example/q?chBPe="},
        {"", "rs", 1, bpe.URLPortalQRCodeSVRS + "?chBPe="},
        {"", "PR", 1, bpe.URLPortalQRCodeSVRS + "?chBPe="},
        {"", "MS", 1, bpe.URLPortalQRCodeMS + "?chBPe="},
        {"", "SP", 2, "?chBPe="},
    };
    // The cases above compare against these same members, so a wrong address would go unnoticed
    // there. These two checks pin part of the real text: the last 11 characters of one and the
    // first 7 of the other.
    ASSERT_EQ(bpe.URLPortalQRCodeSVRS.substr(bpe.URLPortalQRCodeSVRS.size() - 11), "/bpe/qrCode");
    ASSERT_EQ(bpe.URLPortalQRCodeMS.substr(0, 7), "http://");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.uf);
        bpe.Identificacao.URLQRCode = c.url;
        bpe.Identificacao.UFInicioViagem = c.uf;
        bpe.Identificacao.TipoAmbiente = c.amb;
        bpe.Identificacao.ChaveAcesso = kChaveImpressao;
        const std::string t = bpe.AssinarChaveQRCode();
        const std::string meio = c.inicio + kChaveImpressao + "&tpAmb=" + std::to_string(c.amb) + "&sign=";
        ASSERT_EQ(t.substr(0, meio.size()), meio);
        const std::string sign = t.substr(meio.size());
        // 172 Base64 characters hold a 128-byte signature: 43 groups of three bytes, each giving
        // four characters, the last one padded. That is the size of a 1024-bit RSA signature.
        EXPECT_EQ(sign.size(), 172u);
        // The signature covers the bare access key, not the address or the parameters around it.
        EXPECT_TRUE(chave().Verifica(kChaveImpressao, sign));
    }
}

// Signing the same key twice gives the same text, which other tests need when they sign again to
// build the expected QR. Replacing the file between calls must change the result, so the key can't
// be cached across signatures.
TEST_F(KaBPeImpressaoTest, AssinaturaRepeteEAcompanhaOArquivoDaChave) {
    bpe.Identificacao.ChaveAcesso = kChaveImpressao;
    const std::string primeira = bpe.AssinarChaveQRCode();
    EXPECT_EQ(bpe.AssinarChaveQRCode(), primeira);
    const ChaveRsaTeste nova;
    GravarChave(nova.privadaPem);
    const std::string depois = bpe.AssinarChaveQRCode();
    EXPECT_NE(depois, primeira);
    // The 6 skips the length of "&sign=" and leaves the signature alone.
    EXPECT_TRUE(nova.Verifica(kChaveImpressao, depois.substr(depois.find("&sign=") + 6)));
}

// Three failures with different outcomes: an empty file raises the signing exception with its own
// message, a missing file a platform::Exception, and a code that isn't a plain company code is
// refused by name.
TEST_F(KaBPeImpressaoTest, ChaveVaziaAusenteOuDeCodigoInvalidoNaoAssina) {
    bpe.Identificacao.ChaveAcesso = kChaveImpressao;
    GravarChave("");
    try {
        bpe.AssinarChaveQRCode();
        ADD_FAILURE();
    } catch (const EKaEADException& e) {
        EXPECT_EQ(e.Message(), "Erro ao ler a Chave");
    }
    fs::remove(pasta / "certificados" / "CERTIFICADO_00001.crt");
    EXPECT_THROW(bpe.AssinarChaveQRCode(), platform::Exception);
    // The certificate file is already gone at this point, yet the message speaks of the code, so
    // the code is checked before any file is opened.
    bpe.Passagem.BilheteCodigo = "../x";
    try {
        bpe.AssinarChaveQRCode();
        ADD_FAILURE();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Código de empresa inválido para o certificado: ../x");
    }
}

TEST_F(KaBPeImpressaoTest, ImagensDoQRCodeEmUtf8EIso) {
    Bitmap a, b;
    bpe.GerarImagemQRCodeUTF8(std::string(44, '1'), a);
    EXPECT_EQ(a.Width, 33);
    bpe.GerarImagemQRCodeISO("", a);
    EXPECT_TRUE(a.Empty()) << "the previous picture is replaced";
    // ISO-8859-1 has no euro sign, so "a€b" and "ab" give the same picture there. UTF-8 can carry
    // it, and the two pictures differ.
    bpe.GerarImagemQRCodeISO("a€b", a);
    bpe.GerarImagemQRCodeISO("ab", b);
    EXPECT_TRUE(MesmaImagem(a, b)) << "the euro sign is left out in ISO-8859-1";
    bpe.GerarImagemQRCodeUTF8("a€b", a);
    bpe.GerarImagemQRCodeUTF8("ab", b);
    EXPECT_FALSE(MesmaImagem(a, b));
}

// ---- DABPE --------------------------------------------------------------------------------------

TEST_F(KaBPeImpressaoTest, DABPEGravaNaPastaDeImpressaoComONomeDaChave) {
    bpe.Imprimir();
    EXPECT_EQ(saida->saidas, 1);
    EXPECT_EQ(saida->nome, "DABPE_" + kChaveImpressao + ".pdf");
    EXPECT_EQ(saida->arquivo, pasta.string() + "/Impressos/DABPE_" + kChaveImpressao + ".pdf");
    EXPECT_EQ(bpe.ArquivoDABPe, pasta.string() + "/Report/DABPE.fr3");
    EXPECT_FALSE(bpe.ImprimiuSegundaVia);
    EXPECT_TRUE(MesmaImagem(Obj("ImgQrCode").Picture, QR(bpe.Resposta.URLQRCode)));
    // A reply's key that is not a key never becomes part of a path.
    bpe.Resposta.ChaveAcesso = "../../etc/x";
    bpe.Imprimir();
    // With an unusable key the ticket id, 98765, takes its place in the name.
    EXPECT_EQ(saida->nome, "DABPE_98765.pdf");
}

// Pins the dataset the template binds to: number and order of fields, their types and widths, and
// which ones stay null instead of zero or empty.
TEST_F(KaBPeImpressaoTest, DABPECamposTiposENulos) {
    bpe.Passagem.OrigemDescricao = std::string(60, 'O');
    bpe.Valor.Troco = 4.5;
    bpe.Imprimir();
    const auto& s = *saida;
    EXPECT_EQ(s.principal.size(), 102u);
    EXPECT_EQ(s.principal.front().first, "AgenciaRazaoSocial");
    EXPECT_EQ(s.principal.back().first, "MensagemEmbarque");
    EXPECT_EQ(s["Chave"].tamanho, 55);
    EXPECT_EQ(s["DataEmissao"].tipo, platform::FieldType::Date);
    EXPECT_EQ(s["Tarifa"].tipo, platform::FieldType::Currency);
    EXPECT_EQ(s["Origem"].texto, std::string(50, 'O')) << "cut to the field's width";
    EXPECT_EQ(s["OrigemDestino"].texto.substr(0, 12), "Origem: <b>O");
    EXPECT_NE(s["OrigemDestino"].texto.find("</b>\r Destino: <b>Rio de Janeiro (RJ)</b>"), std::string::npos);
    // 44 digits in eleven groups, each followed by a space, make 55 characters, which is exactly
    // the field's width. The trailing space is part of the value.
    EXPECT_EQ(s["Chave"].texto, "3519 0511 2223 3300 0181 6300 1000 0012 3410 0001 2345 ");
    EXPECT_EQ(s["Serie"].texto, "001");
    // The reply's number 1234 appears twice, bare in Bilhete and padded to nine digits in
    // BPe_Numero.
    EXPECT_EQ(s["Bilhete"].texto, "1234");
    EXPECT_EQ(s["BPe_Numero"].texto, "000001234");
    EXPECT_EQ(s["HoraVenda"].texto, "14:30");
    EXPECT_EQ(s["DataAutorizacao"].texto, "01/05/2019");
    EXPECT_EQ(s["HoraAutorizacao"].texto, "14:31:07");
    // The document's Troco of 4.5 isn't carried into the field, which holds a real zero and not a
    // null.
    EXPECT_EQ(s["Troco"].numero, 0);
    EXPECT_FALSE(s["Troco"].nulo);
    EXPECT_TRUE(s["Outros"].nulo);
    EXPECT_TRUE(s["ViaImpressao"].nulo);
    EXPECT_TRUE(s["PassagemSubstituidaDataVenda"].nulo);
    EXPECT_EQ(s["Passageiro_CPF"].texto, "12345678909");
    EXPECT_EQ(s["TaxaEmbarque"].numero, 5.5);
    EXPECT_EQ(s["Pedagio"].numero, 9.75);
    EXPECT_EQ(s["ValorTotalPago"].numero, 140.25 + 9.75 + 5.5);
}

// For a voucher the intermediation fee is taken out of the fare and shown apart: 50 - 2 = 48, and
// the total paid is 48 + 2 + 5 - 1 = 54. Model "63" keeps the fare at 50 and reaches 56. The model
// is compared without regard to case or outer spaces, but printed as given.
TEST_F(KaBPeImpressaoTest, DABPEIntermediacaoDoVoucher) {
    bpe.Valor.Componentes.Clear();
    Componente("01", 50);
    Componente("03", 5);
    bpe.Valor.Intermediacao = platform::Currency::FromDouble(2);
    bpe.Valor.Desconto = 1;
    const struct { const char* modelo; double tarifa, totalPago; } casos[] = {
        {"VOUCHER", 48, 48 + 2 + 5 - 1}, {" voucher ", 48, 48 + 2 + 5 - 1}, {"63", 50, 50 + 2 + 5 - 1}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modelo);
        bpe.Passagem.BilheteModelo = c.modelo;
        bpe.Imprimir();
        EXPECT_EQ(Tarifa(), c.tarifa);
        EXPECT_EQ((*saida)["Intermediacao"].numero, 2);
        EXPECT_EQ((*saida)["ValorTotalPago"].numero, c.totalPago);
        EXPECT_EQ((*saida)["Modelo"].texto, c.modelo);
    }
    // A voucher's number and QR: the ticket's own, the voucher address and the ticket id.
    bpe.URLQRCodeVoucher = "https://voucher.example/?id=";
    bpe.Passagem.BilheteModelo = "VOUCHER";
    bpe.Resposta.Numero = 0;
    bpe.Imprimir();
    EXPECT_EQ((*saida)["Bilhete"].texto, "4321");
    EXPECT_EQ((*saida)["Serie"].texto, "001");
    EXPECT_TRUE(MesmaImagem(Obj("ImgQrCode").Picture, QR("https://voucher.example/?id=98765")));
}

// With no BP-e number the ticket's own "0000004321" is shown as 4321, while BPe_Numero stays at
// nine zeros. A form without a name prints an empty label but keeps its amount, and the fourth
// payment isn't added to the third.
TEST_F(KaBPeImpressaoTest, DABPENumeroZeroPagamentosEEstadual) {
    bpe.Resposta.Numero = 0;
    auto& quarto = bpe.Pagamento.Add();
    quarto.Forma = "05";
    quarto.Valor = 1;
    bpe.Pagamento[2].Forma = "07";
    bpe.Passagem.DestinoUF = "SP";
    bpe.Imprimir();
    const auto& s = *saida;
    EXPECT_EQ(s["Bilhete"].texto, "4321");
    EXPECT_EQ(s["BPe_Numero"].texto, "000000000");
    EXPECT_EQ(s["TipoPagamento1"].texto, "Dinheiro");
    EXPECT_EQ(s["ValorPagamento2"].numero, 100);
    EXPECT_EQ(s["TipoPagamento3"].texto, "");
    EXPECT_EQ(s["ValorPagamento3"].numero, 40);
    EXPECT_EQ(s["LinhaEstadual"].texto, "1");
    // The state comparison is case-sensitive here, so "sp" no longer counts as the origin's state.
    // The QR address lookup, by contrast, accepts "rs".
    bpe.Passagem.DestinoUF = "sp";
    bpe.Imprimir();
    EXPECT_EQ((*saida)["LinhaEstadual"].texto, "0");
    // The form code is converted to a number, so text that isn't one raises EConvertError out of
    // Imprimir.
    bpe.Pagamento[0].Forma = "x";
    EXPECT_THROW(bpe.Imprimir(), platform::EConvertError);
}

// In contingency the key, number, series and address come from Identificacao in place of the
// reply.
TEST_F(KaBPeImpressaoTest, DABPEDeContingencia) {
    bpe.Identificacao.ChaveAcesso = "35190511222333000181630010000099991000099999";
    bpe.Identificacao.Numero = 9999;
    bpe.Identificacao.Serie = "7";
    bpe.Identificacao.UFInicioViagem = "SP";
    bpe.Identificacao.TipoAmbiente = 2;
    // Statuses 107 and 108 keep the reply's QR address, while 100 prints the signed text. The
    // expected text can be signed again here because the same key and file repeat the same
    // signature.
    for (int status : {107, 108, 100}) {
        SCOPED_TRACE(status);
        Contingencia(status);
        erros.clear();
        bpe.Imprimir();
        const auto& s = *saida;
        EXPECT_EQ(s["Chave"].texto, "3519 0511 2223 3300 0181 6300 1000 0099 9910 0009 9999 ");
        EXPECT_EQ(s["BPe_Numero"].texto, "000009999");
        EXPECT_EQ(s["BPe_Serie"].texto, "007");
        EXPECT_EQ(s["URLConsulta"].texto, "https://contingencia.example");
        EXPECT_EQ(s["ViaImpressao"].texto, "2");
        const std::string qr = status == 100 ? bpe.AssinarChaveQRCode() : bpe.Resposta.URLQRCode;
        EXPECT_TRUE(MesmaImagem(Obj("ImgQrCode").Picture, QR(qr)));
    }
    // In contingency a missing template reaches no handler; the print still aborts.
    fs::remove(pasta / "Report" / "DABPE.fr3");
    EXPECT_THROW(bpe.Imprimir(), platform::EAbort);
    EXPECT_TRUE(erros.empty());
}

// With legs in the list, the template objects are rebound to the leg dataset and the single-ticket
// ones are hidden. The first print has no platform, which also hides dadosMarcacao; the second has
// "3", which brings it back centred.
TEST_F(KaBPeImpressaoTest, DABPEComTrechos) {
    for (const char* o : {"A", "B"}) {
        auto& t = bpe.ListaTrecho.Add();
        t.Poltrona = "12";
        t.Origen = std::string("Origem ") + o;
        t.Destino = "Destino";
        t.CodigoEmpresa = "00001";
        t.Modelo = "63";
        t.Serie = "1";
        t.NumeroBilhete = "77";
    }
    bpe.Viagem.Plataforma = "";
    bpe.Imprimir();
    ASSERT_EQ(saida->trechos.size(), 2u);
    EXPECT_EQ(saida->trechos[1][7].first, "Trecho");
    EXPECT_EQ(saida->trechos[1][7].second.texto, "Origem B x Destino - Poltrona 12");
    // Company code, model, series and ticket number, joined by " / " and without any padding of
    // their own.
    EXPECT_EQ(saida->trechos[0][8].second.texto, "00001 / 63 / 1 / 77");
    EXPECT_EQ(Obj("DadosBilhete").DataSet, "VendaTrechoItem");
    EXPECT_EQ(Obj("DetalheTrecho").DataSet, "VendaTrechoItem");
    EXPECT_EQ(Obj("memo11").Text, "[VendaTrechoItem.\"dadosBilhete\"]");
    EXPECT_EQ(Obj("memo11").DataField, "dadosBilhete");
    EXPECT_TRUE(Obj("memo11").TextFont.Bold);
    EXPECT_EQ(Obj("memo11").Frame.BottomColor, platform::report::kBranco);
    EXPECT_EQ(Obj("mmTrecho").DataField, "Trecho");
    for (const char* n : {"memo12", "memo14", "memo22", "mmPoltrona", "dadosMarcacao"}) EXPECT_FALSE(Obj(n).Visible) << n;
    EXPECT_DOUBLE_EQ(Obj("OrigemDestino").Height, 0.4);
    EXPECT_EQ(Obj("memo13").Text, "Origem x Destino");
    EXPECT_EQ(Obj("memo13").Alignment, platform::report::Align::Client);
    EXPECT_EQ(Obj("memo13").TextFont.Size, 9);
    EXPECT_EQ(Obj("mmPlataforma").Alignment, platform::report::Align::None);

    bpe.Viagem.Plataforma = "3";
    bpe.Imprimir();
    EXPECT_TRUE(Obj("dadosMarcacao").Visible) << "each print starts again from the template";
    EXPECT_EQ(Obj("mmPlataforma").Alignment, platform::report::Align::Width);
    EXPECT_EQ(Obj("mmPlataforma").HorzAlign, platform::report::HAlign::Center);
}

// Covers the emitter's text box with and without a logo. No logo gives it the full width from the
// left edge; a configured logo reserves 2 cm.
TEST_F(KaBPeImpressaoTest, DABPELogoEDadosDoEmitente) {
    bpe.LogoEmpresa = "";
    bpe.Imprimir();
    const double largura = bpe.DABPe->ContentWidth();
    ASSERT_NEAR(largura, 7.2 * kCm, 0.1) << "the roll's printable width";
    EXPECT_FALSE(Obj("LogoEmpresa").Visible);
    EXPECT_DOUBLE_EQ(Obj("mmDadosEmitente").Left, 0);
    EXPECT_DOUBLE_EQ(Obj("mmDadosEmitente").Width, largura);
    EXPECT_EQ(Obj("mmDadosEmitente").Text,
              "CNPJ: 11222333000181 IE: 110042490114\r\nAvenida Central, 1500 - Centro - São Paulo - SP");

    // A configured file that doesn't exist still reserves the space: the object stays visible with
    // an empty picture.
    bpe.LogoEmpresa = "logo-que-nao-existe.png";
    bpe.Imprimir();
    EXPECT_TRUE(Obj("LogoEmpresa").Visible);
    EXPECT_TRUE(Obj("LogoEmpresa").Picture.Empty());
    EXPECT_DOUBLE_EQ(Obj("mmDadosEmitente").Left, 2 * kCm);
    EXPECT_DOUBLE_EQ(Obj("mmDadosEmitente").Width, largura - 2 * kCm);

    // A logo inside the instance folder is loaded, sized and placed.
    {
        // A 1 x 1 PNG.
        std::string png;
        platform::Base64Decode(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==", png);
        std::ofstream(pasta / "logo.png", std::ios::binary) << png;
    }
    // A relative name is resolved against the instance folder, where the picture was just written.
    bpe.LogoEmpresa = "logo.png";
    bpe.Imprimir();
    EXPECT_EQ(Obj("LogoEmpresa").Picture.Width, 1);
    EXPECT_DOUBLE_EQ(Obj("LogoEmpresa").Width, 1.9 * kCm);
    EXPECT_DOUBLE_EQ(Obj("LogoEmpresa").Top, 1 * kCm);

    // A logo outside the instance folder is not read, whatever the setting says.
    bpe.LogoEmpresa = "../" + pasta.filename().string() + "_fora.png";
    { std::ofstream(pasta.parent_path() / (pasta.filename().string() + "_fora.png")) << "x"; }
    bpe.Imprimir();
    EXPECT_TRUE(Obj("LogoEmpresa").Picture.Empty());
    fs::remove(pasta.parent_path() / (pasta.filename().string() + "_fora.png"));
}

// Outside contingency a missing template is reported to the handler first and then aborts; nothing
// reaches the output.
TEST_F(KaBPeImpressaoTest, DABPESemModeloAvisaEAborta) {
    fs::remove(pasta / "Report" / "DABPE.fr3");
    EXPECT_THROW(bpe.Imprimir(), platform::EAbort);
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0], "0|Favor verificar se o arquivo existe: " + pasta.string() + "/Report/DABPE.fr3");
    EXPECT_EQ(saida->saidas, 0);
}

TEST_F(KaBPeImpressaoTest, DABPEEmPdfDeVerdade) {
    // Without a replacement output the component writes the PDF itself, so this run covers the
    // path the recording output bypasses.
    bpe.Saida = nullptr;
    bpe.NomeImpressora = "Balcao";
    bpe.Identificacao.ChaveAcesso = kChaveImpressao;
    Contingencia(100);
    auto& t = bpe.ListaTrecho.Add();
    t.Origen = "A";
    t.Destino = "B";
    bpe.Imprimir();
    const std::string pdf = LerImpresso(pasta / "Impressos" / ("DABPE_" + kChaveImpressao + ".pdf"));
    EXPECT_GT(pdf.size(), 1000u);
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    bool linha = false;
    for (const auto& l : avisos) linha = linha || l.find("(impressora Balcao)") != std::string::npos;
    EXPECT_TRUE(linha);
}

// ---- Boarding coupon and second copy ------------------------------------------------------------------

TEST_F(KaBPeImpressaoTest, CupomCamposCodigoDeBarrasEIntermediacao) {
    bpe.Valor.Componentes.Clear();
    Componente("01", 50);
    bpe.Valor.Intermediacao = platform::Currency::FromDouble(2);
    bpe.Valor.Total = 50;
    bpe.Valor.Pago = 52;
    bpe.Pagamento.Clear();
    auto& p = bpe.Pagamento.Add();
    p.Forma = "01";
    p.Valor = 52;
    auto& p2 = bpe.Pagamento.Add();
    p2.Forma = "03";
    p2.Valor = 10;
    bpe.ImprimeIntermediacaoCupomEmbarque = true;
    bpe.Passagem.SequencialEmbarque = 1234;
    const std::string pdf = (pasta / "cupom.pdf").string();
    // The fee test is case-sensitive: "VOUCHER" gets none, while "voucher" gets the 2 like an
    // ordinary ticket. The printed title ignores case, so both read VOUCHER.
    const struct { const char* modelo; double taxa; const char* memVoucher; } casos[] = {
        {"63", 2, "BILHETE DE PASSAGEM ELETRÔNICO"}, {"VOUCHER", 0, "VOUCHER"}, {"voucher", 2, "VOUCHER"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modelo);
        bpe.Passagem.BilheteModelo = c.modelo;
        bpe.GerarImpressaoVoucherBPe(pdf);
        // GerarImpressaoVoucherBPe turns its failures into log warnings instead of throwing, so
        // without this check a failed print would show up merely as odd values further on.
        ASSERT_TRUE(Avisos().empty()) << Avisos().front();
        const auto& s = *saida;
        EXPECT_EQ(s.arquivo, pdf);
        EXPECT_EQ(s.nome, "CUPOM_EMBARQUE_" + kChaveImpressao + ".pdf");
        EXPECT_EQ(Tarifa(), 50 + c.taxa);
        EXPECT_EQ(s["ValorTotal"].numero, 50 + c.taxa);
        EXPECT_EQ(s["ValorAPagar"].numero, 52 + c.taxa);
        EXPECT_EQ(Obj("mmValorPagamento").Text, c.taxa ? "54,00\r\n12,00" : "52,00\r\n10,00");
        EXPECT_EQ(Obj("mmFormaPagamento").Text, "Dinheiro\r\nCartão de Crédito");
        EXPECT_EQ(Obj("memVoucher").Text, c.memVoucher);
        // An EAN-13 code ending in the boarding sequence and a check digit. The first twelve
        // digits, 005300001234, weighted 1 and 3 in turn, add up to 36, so the check digit is 4.
        EXPECT_EQ(s["CodigoBarra"].texto, "0053000012344");
    }
    const auto& s = *saida;
    EXPECT_EQ(s.principal.size(), 95u);
    EXPECT_TRUE(s["Passageiro_CPF"].nulo);
    EXPECT_TRUE(s["TipoPagamento1"].nulo);
    EXPECT_TRUE(s["FormaPagamento"].nulo);
    EXPECT_EQ(s["OrigemDestino"].texto.find('\r'), std::string::npos);
    EXPECT_EQ(Obj("mmDadosBPe").Text, "VOUCHER | 00001 | voucher | 001 | 0000004321");
    EXPECT_EQ(Obj("mmDadosBPeCupom").Text, Obj("mmDadosBPe").Text);

    bpe.Passagem.SequencialEmbarque = 0;
    bpe.Passagem.BilheteModelo = "63";
    bpe.Resposta.Numero = 0;
    bpe.GerarImpressaoVoucherBPe(pdf);
    // A zero boarding sequence leaves the barcode null instead of encoding a zero.
    EXPECT_TRUE((*saida)["CodigoBarra"].nulo);
    EXPECT_EQ((*saida)["Bilhete"].texto, "0") << "no fall-back to the ticket's number";
    EXPECT_EQ(Obj("mmDadosBPe").Text,
              "BP-e N° 0 | N° Série 001 | Data Autorização 01/05/2019 | Hora autorização: 14:31:07");
}

// Fixed-width text, read by position, so the lengths 118, 138 and 140 matter as much as the
// contents. All layouts open with the 44-digit key and the nine-digit number, which puts the line
// prefix at offset 53.
TEST_F(KaBPeImpressaoTest, CodigoMonitriipNosTresLeiautes) {
    bpe.Resposta.Numero = 123;
    bpe.Viagem.PrefixoLinhaSGP = "12-34";
    bpe.Viagem.DataHoraViagem = platform::EncodeDateTime(2019, 5, 1, 22, 5, 9);
    bpe.Passagem.OrigemCodigoIBGE = "3550308";
    bpe.Passagem.OrigemCodigoInstalacaoANTT = "12";
    const std::string c = bpe.CodigoMonitriip();
    ASSERT_EQ(c.size(), 118u);
    // The base layout keeps the digits of "12-34" and pads them with zeros to eight, followed by
    // date and time without separators.
    EXPECT_EQ(c.substr(0, 44 + 9 + 8 + 14), kChaveImpressao + "000000123" + "00001234" + "20190501220509");

    bpe.Viagem.MonitriipDIS30 = true;
    bpe.Viagem.PrefixoLinha = "AB-1";
    const std::string b = bpe.CodigoMonitriip();
    ASSERT_EQ(b.size(), 138u);
    // Here "AB-1" loses its hyphen, keeps its letters and is filled with spaces to twelve
    // characters.
    EXPECT_EQ(b.substr(53, 12), "AB1         ");
    // The seven-digit IBGE code followed by the installation code "12" padded to seven digits.
    EXPECT_EQ(b.substr(b.size() - 28, 14), "35503080000012");

    // MonitriipDIS30 is still set, so this also shows that the newer layout wins when both are on.
    bpe.Viagem.MonitriipDIS40 = true;
    bpe.Viagem.PrefixoLinha = "12-3456/7890\\12";
    const std::string a = bpe.CodigoMonitriip();
    ASSERT_EQ(a.size(), 140u);
    // Without separators the prefix has twelve digits, 123456789012, and is cut to eleven. Date
    // and time now keep their hyphens and colons.
    EXPECT_EQ(a.substr(53, 11 + 10 + 8), "12345678901" "2019-05-01" "22:05:09");
}

// Two prints of one coupon, first with every optional block filled and then with them emptied, so
// the second also shows that texts and visibility from the first don't linger.
TEST_F(KaBPeImpressaoTest, CupomQRCodesTaxaSeguroEEstadual) {
    bpe.Identificacao.TipoEmissao = 1;
    bpe.URLQRCodeVoucher = "https://voucher.example/?id=";
    bpe.Passagem.BilheteModelo = "VOUCHER";
    bpe.URLQRCodeGuiaPassageiro = "https://guia.example/ç";
    bpe.TaxaEmbarqueVirtual.Empresa_Nome = "Terminal";
    bpe.TaxaEmbarqueVirtual.Numero = "TX-1";
    bpe.TaxaEmbarqueVirtual.Valor = platform::Currency::FromDouble(7.5);
    bpe.TaxaEmbarqueVirtual.DataHoraImpressao = platform::EncodeDateTime(2019, 5, 1, 8, 0, 0);
    bpe.SeguroViagem.Mensagem = "Seguro incluído";
    bpe.SeguroViagem.Seguradora = "Capemisa";
    bpe.SeguroViagem.QRCode = "seguro-qr";
    const std::string pdf = (pasta / "cupom.pdf").string();
    bpe.GerarImpressaoVoucherBPe(pdf);
    ASSERT_TRUE(Avisos().empty()) << Avisos().front();
    EXPECT_TRUE(MesmaImagem(Obj("ImgQrCode").Picture, QR("https://voucher.example/?id=98765")));
    EXPECT_TRUE(MesmaImagem(Obj("ImgQRCodeAppEmbarque").Picture, QR(bpe.LinkAppEmbarque())));
    // The Monitriip and passenger-guide codes are drawn in ISO-8859-1, unlike the ticket and
    // boarding-app codes, so the QR helper can't build their expected pictures.
    Bitmap iso;
    bpe.GerarImagemQRCodeISO(bpe.CodigoMonitriip(), iso);
    EXPECT_TRUE(MesmaImagem(Obj("ImgQRCodeMonitriip").Picture, iso));
    bpe.GerarImagemQRCodeISO(bpe.URLQRCodeGuiaPassageiro, iso);
    EXPECT_TRUE(MesmaImagem(Obj("ImgQrCodeGuiaPassageiro").Picture, iso));
    EXPECT_EQ(bpe.LinkAppEmbarque(),
              "brevonamobile/boarding?type=manual&identification=98765&code=0001&line=1001"
              "&departure_travel=01/05/2019 22:00:00&departure=01/05/2019 22:00:00&direction=");
    EXPECT_TRUE(Obj("QRCodeTaxaEmbarque").Visible);
    EXPECT_EQ(Obj("QRCodeTaxaEmbarque").Text, "TX-1");
    // The boarding time was never set, and a zero date prints as 30/12/1899, the starting day of
    // this date type.
    EXPECT_EQ(Obj("mmMensagemTaxaEmbarque").Text,
              "Empresa: Terminal 01/05/2019 08:00:00\r\nOrigem: \r\nDestino: \r\n\r\n"
              "Data/Hora embarque: 30/12/1899 00:00:00\r\nNumero: TX-1\r\n\r\nValor: R$ 7,50");
    EXPECT_EQ(Obj("mmVaiSeguro").Text, "");
    EXPECT_EQ(Obj("mmSeguroViagem").Text, "Seguro incluído");
    EXPECT_EQ(Obj("mmQrCodeSeguroViagem").Text, "seguro-qr");
    EXPECT_TRUE(Obj("ImgQRCodeMonitriip").Visible);

    // The insurer's name is matched with its exact case: the lower-case spelling moves the message
    // to the other text object and empties the insurance QR.
    bpe.SeguroViagem.Seguradora = "capemisa";
    // A company name made of spaces counts as empty and hides the whole boarding-fee block.
    bpe.TaxaEmbarqueVirtual.Empresa_Nome = "   ";
    bpe.URLQRCodeGuiaPassageiro = "";
    // A trip within one state hides the Monitriip code and its caption.
    bpe.Passagem.DestinoUF = "SP";
    bpe.GerarImpressaoVoucherBPe(pdf);
    EXPECT_EQ(Obj("mmVaiSeguro").Text, "Seguro incluído");
    EXPECT_EQ(Obj("mmSeguroViagem").Text, "");
    EXPECT_EQ(Obj("mmQrCodeSeguroViagem").Text, "");
    for (const char* n : {"mmTituloTaxaEmbarque", "mmMensagemTaxaEmbarque", "QRCodeTaxaEmbarque", "ImgQrCodeGuiaPassageiro",
                          "mmDireitoDeveres", "ImgQRCodeMonitriip", "ImgQRCodeMonitriip_Descricao"})
        EXPECT_FALSE(Obj(n).Visible) << n;

    bpe.SeguroViagem.Mensagem = "";
    bpe.GerarImpressaoVoucherBPe(pdf);
    EXPECT_FALSE(Obj("mmSeguroViagem").Visible);
    EXPECT_FALSE(Obj("mmQrCodeSeguroViagem").Visible);
}

// Neither failure throws to the caller. Bad data gives a warning without calling the handler,
// while a missing template gives both: the handler names the file, then the abort is logged as
// "Operation aborted".
TEST_F(KaBPeImpressaoTest, CupomFalhasViramAviso) {
    const std::string pdf = (pasta / "cupom.pdf").string();
    bpe.Pagamento[0].Forma = "x";
    bpe.GerarImpressaoVoucherBPe(pdf);
    ASSERT_EQ(Avisos().size(), 1u);
    EXPECT_EQ(Avisos()[0].substr(0, 55), "Aviso: Ocorreu um erro ao imprimir cupom de embarque.\r\n");
    EXPECT_EQ(saida->saidas, 0);

    avisos.clear();
    fs::remove(pasta / "Report" / "DABPE_A4.fr3");
    bpe.GerarImpressaoVoucherBPe(pdf);
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0], "0|Favor verificar se o arquivo existe: " + pasta.string() + "/Report/DABPE_A4.fr3");
    ASSERT_EQ(Avisos().size(), 1u);
    EXPECT_EQ(Avisos()[0], "Aviso: Ocorreu um erro ao imprimir cupom de embarque.\r\nOperation aborted");
}

TEST_F(KaBPeImpressaoTest, CupomCustomizadoPassaParaASegundaVia) {
    fs::copy_file(pasta / "Report" / "DABPE_CUPOM.fr3", pasta / "Report" / "DABPE_CUPOM_CUSTOMIZADO.fr3");
    fs::remove(pasta / "Report" / "DABPE_A4.fr3");
    const std::string pdf = (pasta / "cupom.pdf").string();
    bpe.GerarImpressaoVoucherBPe(pdf);
    EXPECT_TRUE(erros.empty());
    EXPECT_EQ(bpe.ArquivoDABPe, pasta.string() + "/Report/DABPE_CUPOM_CUSTOMIZADO.fr3");
    EXPECT_EQ(saida->arquivo, pdf);
    EXPECT_EQ(saida->principal.size(), 97u);
    EXPECT_TRUE(bpe.ImprimiuSegundaVia);
    EXPECT_TRUE(MesmaImagem(Obj("ImgQrCode").Picture, QR(bpe.LinkAppEmbarque())));
}

// Without a path the second copy goes to Impressos under the coupon's name; with one it goes where
// told. The flag is set after success and never cleared by a failure, which is why the test resets
// it by hand.
TEST_F(KaBPeImpressaoTest, SegundaViaEReciboDeCompra) {
    bpe.ImprimeIntermediacaoCupomEmbarque = true;
    bpe.Valor.Intermediacao = platform::Currency::FromDouble(1);
    bpe.Passagem.DestinoUF = "SP";
    bpe.LogoEmpresa = "logo.png";
    bpe.ImprimirSegundaVia(false);
    ASSERT_TRUE(Avisos().empty()) << Avisos().front();
    const auto& s = *saida;
    EXPECT_TRUE(bpe.ImprimiuSegundaVia);
    EXPECT_EQ(s.arquivo, pasta.string() + "/Impressos/CUPOM_EMBARQUE_" + kChaveImpressao + ".pdf");
    EXPECT_EQ(s.principal[7].first, "AgenciaUtilizarDados");
    EXPECT_FALSE(s.Tem("FormaPagamento"));
    EXPECT_EQ(s.principal.back().first, "TipoBilhete");
    // The intermediation fee of 1 is added to each payment line, as on the coupon: 20 becomes 21
    // and 40 becomes 41.
    EXPECT_EQ(s["ValorPagamento1"].numero, 21);
    EXPECT_EQ(s["ValorPagamento3"].numero, 41);
    EXPECT_TRUE(s["Passageiro_CPF"].nulo);
    EXPECT_NE(s["OrigemDestino"].texto.find("</b>\r Destino"), std::string::npos);
    EXPECT_TRUE(Obj("DadosViagem").Visible);
    EXPECT_FALSE(Obj("DadosQRCodeMonitriip").Visible);
    EXPECT_DOUBLE_EQ(Obj("mmDadosEmitente").Top, 2.2 * kCm);
    EXPECT_DOUBLE_EQ(Obj("mmDadosEmitente").Left, 2 * kCm);

    bpe.ImprimiuSegundaVia = false;
    bpe.ImprimirSegundaVia(true, (pasta / "recibo.pdf").string());
    EXPECT_TRUE(bpe.ImprimiuSegundaVia);
    EXPECT_EQ(bpe.ArquivoDABPe, pasta.string() + "/Report/RECIBO_COMPRA.fr3");
    EXPECT_EQ(saida->arquivo, (pasta / "recibo.pdf").string());

    // A missing template: the handler only, and the flag keeps its value.
    bpe.ImprimiuSegundaVia = false;
    fs::remove(pasta / "Report" / "RECIBO_COMPRA.fr3");
    bpe.ImprimirSegundaVia(true);
    EXPECT_FALSE(bpe.ImprimiuSegundaVia);
    EXPECT_EQ(erros.size(), 1u);
    EXPECT_TRUE(Avisos().empty());
    // A failure while printing: the receipt's warning, the flag unchanged.
    bpe.Identificacao.TipoEmissao = 2;
    GravarChave("");
    bpe.ImprimirSegundaVia(false);
    EXPECT_FALSE(bpe.ImprimiuSegundaVia);
    ASSERT_EQ(Avisos().size(), 1u);
    EXPECT_EQ(Avisos()[0], "Aviso: Ocorreu um erro ao imprimir cupom de embarque.\r\nErro ao ler a Chave");
}

// Runs the real PDF writer over the three templates. The warnings are checked before the file
// because these methods log a failure and return normally.
TEST_F(KaBPeImpressaoTest, CupomESegundaViaEmPdfDeVerdade) {
    bpe.Saida = nullptr;
    const struct { const char* nome; std::function<void()> imprimir; } casos[] = {
        {"cupom.pdf", [&] { bpe.GerarImpressaoVoucherBPe((pasta / "cupom.pdf").string()); }},
        {"via.pdf", [&] { bpe.ImprimirSegundaVia(false, (pasta / "via.pdf").string()); }},
        {"recibo.pdf", [&] { bpe.ImprimirSegundaVia(true, (pasta / "recibo.pdf").string()); }},
    };
    for (const auto& c : casos) {
        c.imprimir();
        ASSERT_TRUE(Avisos().empty()) << Avisos().front();
        const std::string pdf = LerImpresso(pasta / c.nome);
        EXPECT_EQ(pdf.substr(0, 4), "%PDF") << c.nome;
    }
}

}  // namespace
