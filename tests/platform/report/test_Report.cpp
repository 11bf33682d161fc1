/*
 * Checks QR Code and EAN-13 generation, the loading of JSON report templates, the evaluation of
 * memo expressions and the writing of PDF files. The template tests share one model text, and
 * those that need data bind a two-record in-memory table to it under the name "D". Binding comes
 * before evaluating or exporting, because expressions read the table's current record at that
 * moment. Failures are compared as message text, so the wording of the errors is part of what
 * these tests pin down.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/core/Exception.h"
#include "platform/db/MemTable.h"
#include "platform/report/Report.h"

namespace fs = std::filesystem;
using namespace platform::report;

namespace {

// Turns the outcome of f into text: the exception's message, or "sem erro" when f returns
// normally. A missing exception thus shows up as a failed comparison rather than needing a
// separate check.
std::string Erro(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "sem erro";
}

// One data band over "D" and a title band, each with a memo.
const char* kModelo = R"({"Format": "velumar-report 1",
  "Page": {"Width": 302.36, "Height": 0, "Margins": [10, 10, 10, 10]},
  "Bands": [
    {"Name": "Titulo", "Height": 20, "Objects": [
      {"Name": "mmTitulo", "Width": 200, "Height": 20, "Text": "Total: [D.\"Valor\"] [sem campo] [D.\"Nome\"]",
       "DisplayFormat": "#,##0.00", "AllowHTML": true, "Font": {"Size": 9, "Bold": true}}]},
    {"Name": "Linhas", "Height": 15, "DataSet": "D", "Objects": [
      {"Name": "mmNome", "Width": 200, "Height": 15, "DataSet": "D", "DataField": "Nome", "Frame": {"Lines": "B", "BottomColor": "#FFFFFF"}},
      {"Kind": "QRCode", "Name": "qr", "Left": 200, "Width": 15, "Height": 15, "Text": "[D.\"Nome\"]"},
      {"Kind": "Barcode", "Name": "ean", "Left": 220, "Width": 40, "Height": 15, "Text": "4006381333931"}]},
    {"Name": "Trechos", "Height": 15, "DataSet": "NaoLigado", "Objects": [
      {"Name": "mmTrecho", "Width": 100, "Height": 15, "Text": "[NaoLigado.\"X\"]"}]}]})";

// Both records hold 1234.5 in Valor. Nome has size 5, so "<b>Ana & Co" is expected back as
// "<b>An", with its tag left open, while "Bia" fits whole.
struct Dados {
    platform::MemTable t;
    Dados() {
        t.AddFieldDef("Nome", platform::FieldType::String, 5);
        t.AddFieldDef("Valor", platform::FieldType::Currency);
        t.CreateDataSet();
        for (const char* n : {"<b>Ana & Co", "Bia"}) {
            t.Append();
            t.FieldByName("Nome").SetAsString(n);
            t.FieldByName("Valor").SetAsCurrency(platform::Currency::FromDouble(1234.5));
            t.Post();
        }
        // Appending leaves the cursor on the last record; the expression test expects to start on
        // the first one and reaches "Bia" through Next.
        t.First();
    }
};

}  // namespace

TEST(RelatorioQRCode, TamanhoPorTextoEZonaDeSilencio) {
    // Empty text yields an empty bitmap instead of an error.
    const Bitmap vazio = QrCode("");
    EXPECT_EQ(vazio.Width, 0);
    EXPECT_EQ(vazio.Height, 0);
    // 44 bytes do not fit version 2 at level L (32 bytes): version 3, 29 modules + 2 + 2.
    const Bitmap b = QrCode(std::string(44, '7'));
    ASSERT_EQ(b.Width, 33);
    ASSERT_EQ(b.Height, 33);
    // Indexes 0, 1, 31 and 32, taken as columns and as rows, cover the two-module border on the
    // four sides.
    for (int i = 0; i < 33; ++i) {
        for (int q : {0, 1, 31, 32}) {
            EXPECT_EQ(b.Pixel(i, q), kBranco);
            EXPECT_EQ(b.Pixel(q, i), kBranco);
        }
    }
    // The finder pattern's corner module, right inside the quiet zone, is dark.
    EXPECT_EQ(b.Pixel(2, 2), kPreto);
    // The 29 modules occupy columns 2 to 30, so this is the outer corner of the top right finder
    // pattern.
    EXPECT_EQ(b.Pixel(30, 2), kPreto);
    EXPECT_EQ(QrCode(std::string(32, 'a')).Width, 25 + 4) << "32 bytes still fit version 2";
}

TEST(RelatorioQRCode, MaiorSimboloOuErro) {
    // 2953 bytes is the most that version 40, the largest symbol with 177 modules a side, holds at
    // level L. One byte more has to raise an error that reports the length.
    EXPECT_EQ(QrCode(std::string(2953, 'x')).Width, 177 + 4);
    EXPECT_EQ(Erro([] { QrCode(std::string(2954, 'x')); }), "Texto grande demais para o QR Code (2954 bytes)");
}

TEST(RelatorioQRCode, IsoDeixaDeForaOQueNaoCabe) {
    // The euro sign does not exist in ISO 8859-1 and is dropped, with no substitute character.
    EXPECT_EQ(Utf8ParaIso88591("a€b"), "ab");
    EXPECT_EQ(Utf8ParaIso88591("Ção"), "\xC7\xE3o");
}

TEST(RelatorioEan13, DigitoEModulos) {
    // Digits are weighted 1, 3, 1, 3 from the left and the sum is completed to a multiple of ten.
    // For 400638133393 the sum is 89, giving 1; for the zeros it is already a multiple, giving 0
    // and not 10.
    const struct { const char* doze; int dv; } casos[] = {
        {"400638133393", 1}, {"005300001234", 4}, {"000000000000", 0}, {"978020137962", 4}};
    for (const auto& c : casos) EXPECT_EQ(Ean13DigitoVerificador(c.doze), c.dv) << c.doze;
    const std::string m = Ean13Modulos("4006381333931");
    // 95 modules are 3 of start guard, 6 digits of 7, 5 of centre guard, 6 digits of 7 and 3 of
    // end guard. The centre therefore starts at 3 + 42 = 45 and the end guard at 92.
    ASSERT_EQ(m.size(), 95u);
    EXPECT_EQ(m.substr(0, 3), "101");
    EXPECT_EQ(m.substr(45, 5), "01010");
    EXPECT_EQ(m.substr(92), "101");
    // A wrong length or a non-digit gives an empty string, not an exception.
    EXPECT_EQ(Ean13Modulos("400638133393"), "");
    EXPECT_EQ(Ean13Modulos("40063813339X1"), "");
}

TEST(RelatorioModelo, ModelosInvalidosSaoRecusados) {
    // Each motivo is only the expected start of the message. Where it stops at "t: ", the detail
    // after it is left open.
    const struct { std::string texto, motivo; } casos[] = {
        {"{", "Modelo de relatório inválido: t: "},
        {R"({"Format": "outro"})", "Modelo de relatório inválido: t: formato desconhecido"},
        {R"({"Format": "velumar-report 1", "Pagina": {}})",
         "Modelo de relatório inválido: t: chave desconhecida \"Pagina\" em o modelo"},
        {R"({"Format": "velumar-report 1", "Bands": [{"Name": "b", "Objects": [{"Kind": "Tabela"}]}]})",
         "Modelo de relatório inválido: t: valor \"Tabela\" inválido para \"Kind\""},
        {R"({"Format": "velumar-report 1", "Bands": [{"Name": "b", "Objects": [{"Frame": {"Lines": "X"}}]}]})",
         "Modelo de relatório inválido: t: linhas de moldura inválidas \"X\""},
        {R"({"Format": "velumar-report 1", "Bands": [{"Name": "b", "Height": -1}]})",
         "Modelo de relatório inválido: t: dimensões negativas em b"},
        {std::string(40, '[') + std::string(40, ']'), "Modelo de relatório inválido: t: "},
    };
    for (const auto& c : casos) {
        Report r;
        const std::string e = Erro([&] { r.LoadFromText(c.texto, "t"); });
        EXPECT_EQ(e.substr(0, c.motivo.size()), c.motivo) << c.texto << " -> " << e;
    }
}

TEST(RelatorioModelo, ArquivoGrandeDemaisNemEhLido) {
    // The process id in the name keeps test runs in parallel from sharing the file.
    const fs::path p = fs::temp_directory_path() / ("velumar_modelo_" + std::to_string(getpid()) + ".fr3");
    {
        std::ofstream f(p);
        // One byte over the limit. Blanks are not a valid template either, so looking for "maior
        // que" tells the size refusal from a parse error.
        f << std::string(kTamanhoMaximoModelo + 1, ' ');
    }
    Report r;
    EXPECT_NE(Erro([&] { r.LoadFromFile(p.string()); }).find("maior que"), std::string::npos);
    fs::remove(p);
}

TEST(RelatorioModelo, CarregarMantemNomeEConjuntosETrocaOsObjetos) {
    Dados d;
    Report r;
    r.Name = "X.pdf";
    r.SetDataSet("D", &d.t);
    r.LoadFromText(kModelo);
    // This change to a loaded object must be lost in the second load, while the name and the data
    // set binding survive it.
    r.FindObject("mmTitulo")->Visible = false;
    r.LoadFromText(kModelo);
    EXPECT_EQ(r.Name, "X.pdf");
    EXPECT_EQ(r.FindDataSet("D"), &d.t);
    EXPECT_TRUE(r.FindObject("mmTitulo")->Visible) << "a reload starts from the template again";
    EXPECT_EQ(r.FindObject("Linhas")->Kind, ObjectKind::Band);
    EXPECT_EQ(r.FindObject("mmNome")->Parent, r.FindObject("Linhas"));
    EXPECT_EQ(r.FindObject("mmNome")->Frame.BottomColor, kBranco);
    EXPECT_EQ(r.FindObject("nada"), nullptr);
}

TEST(RelatorioExpressoes, CamposDoRegistroCorrente) {
    Dados d;
    Report r;
    r.SetDataSet("D", &d.t);
    r.LoadFromText(kModelo);
    EXPECT_EQ(r.Evaluate(*r.FindObject("mmTitulo")), "Total: 1.234,50 [sem campo] <b>An") << "text cut to 5";
    // Moving the table's cursor is enough; the report needs no new binding or load.
    d.t.Next();
    EXPECT_EQ(r.Evaluate(*r.FindObject("mmNome")), "Bia") << "a memo without text shows its data field";
    // An unbound data set does not stop the template from loading; it fails only when the memo is
    // evaluated. The gap before the colon is the report's empty Name.
    EXPECT_EQ(Erro([&] { r.Evaluate(*r.FindObject("mmTrecho")); }),
              "Relatório : conjunto de dados não encontrado: NaoLigado");
    Object o;
    o.Text = "[D.\"Preco\"]";
    EXPECT_EQ(Erro([&] { r.Evaluate(o); }), "Relatório : campo não encontrado: D.Preco");
}

TEST(RelatorioPdf, GravaUmPdfEDesligaOTemporario) {
    Dados d;
    Report r;
    r.Name = "teste.pdf";
    r.SetDataSet("D", &d.t);
    r.LoadFromText(kModelo);
    const fs::path pasta = fs::temp_directory_path() / ("velumar_pdf_" + std::to_string(getpid()));
    fs::create_directories(pasta);
    const fs::path arq = pasta / "teste.pdf";
    // Trechos still names the unbound NaoLigado here, and the export is nevertheless expected to
    // succeed.
    PdfOutput().Export(r, arq.string());
    std::ifstream f(arq, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_GT(s.str().size(), 500u);
    EXPECT_EQ(s.str().substr(0, 4), "%PDF");
    EXPECT_FALSE(fs::exists(arq.string() + ".tmp"));
    // A template error found while drawing leaves no file behind.
    r.FindObject("Trechos")->DataSet = "D";
    // With Trechos now on "D" its band has records to draw, but its memo still refers to
    // NaoLigado, so the export fails after it has begun.
    const fs::path ruim = pasta / "ruim.pdf";
    EXPECT_NE(Erro([&] { PdfOutput().Export(r, ruim.string()); }), "sem erro");
    EXPECT_FALSE(fs::exists(ruim));
    EXPECT_FALSE(fs::exists(ruim.string() + ".tmp"));
    fs::remove_all(pasta);
}
