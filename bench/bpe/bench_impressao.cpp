// DABPE print benchmark. `Imprimir` of a contingency BP-e, one ticket per iteration: the
// dataset filled from the model, the company's key file read and the access key signed,
// the QR symbol encoded, the template loaded and the PDF written. Against it, in the same
// run, the same page drawn straight with cairo and pango from the same values (the texts
// and positions the print produced, captured once) and the QR symbol encoded again with
// libqrencode: what the page itself costs. Besides, the QR signature (key file, PEM, RSA
// SHA-1, Base64) against a bare OpenSSL signature with the key already loaded. Ratios are
// printed at the end (print target: at most 2.0; the signature has none). No database:
//   build/bench/bpe/bench_bpe_impressao
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <pango/pangocairo.h>
#include <qrencode.h>

#include "bpe/KaBPe.h"
#include "support/RelatorMedianas.h"
#include "platform/core/Base64.h"
#include "platform/core/LogSink.h"
#include "platform/db/DataSet.h"
#include "support/ChaveRsaTeste.h"
#include "support/DocumentoBPe.h"

// Measures what printing one ticket costs against drawing the same page by hand. main builds a
// temporary program folder with the template and a key file, then runs one print whose output
// object records the page into g_itens, g_largura, g_altura and g_textoQR instead of writing it.
// The cairo and pango baseline redraws from those globals, so the capture has to come before the
// benchmarks run. The signature pair shares one test key, read from the folder on one side and
// held in memory on the other. The closing ratios divide medians.
void SetExeFolder(const std::string& folder);

namespace fs = std::filesystem;
namespace rpt = platform::report;

namespace {

fs::path g_pasta;
// Built on the first call and kept for the whole process, so the key file main writes and the bare
// OpenSSL baseline use the same key.
const ChaveRsaTeste& Chave() {
    static const ChaveRsaTeste c;
    return c;
}

void Preparar(TKaBPE& b) {
    PreencherDocumentoBPe(b);
    b.Passagem.BilheteCodigo = "00001";
    b.Passagem.BilheteModelo = "BPE";
    b.Passagem.BilheteNumero = "4321";
    b.Passagem.PassagemId = 98765;
    b.Identificacao.TipoEmissao = 2;
    b.Identificacao.TipoAmbiente = 2;
    b.Identificacao.ViaImpressao = 2;
    b.Identificacao.URLConsulta = "https://bpe.example/consulta";
    // Copies the key found in Identificacao, so it has to stay after PreencherDocumentoBPe.
    b.Resposta.ChaveAcesso = b.Identificacao.ChaveAcesso;
    b.Resposta.CodigoStatus = 100;
}

// One thing the page shows, in page units, as the print laid it out.
struct Item {
    double x, y, w, h;
    std::string texto;  // a memo's text after its expressions
    rpt::Font fonte;
    rpt::HAlign ha = rpt::HAlign::Left;
    rpt::VAlign va = rpt::VAlign::Top;
    bool html = false;
    bool qr = false;  // the QR picture: drawn from g_textoQR
};
std::vector<Item> g_itens;
double g_largura = 0, g_altura = 0;
std::string g_textoQR;

// Takes the page the print prepared (once, outside the timing).
class Captura : public rpt::ReportOutput {
public:
    // Visits the bands in order with y as the running top, turning each child's band-relative
    // place into page coordinates. The path is ignored and nothing is written. Items are appended
    // without clearing the list, so a second call would duplicate the page.
    void Export(rpt::Report& r, const std::string&) override {
        double y = r.MarginTop;
        for (const auto& b : r.Bands()) {
            // A hidden band, or one naming a dataset the report lacks, is skipped before y
            // advances and leaves no gap.
            if (!b->Visible || (!b->DataSet.empty() && !r.FindDataSet(b->DataSet))) continue;
            double h = b->Height;
            // A shrinking band ends at its lowest visible child: children at top 0, height 20 and
            // top 30, height 15 give h = 45. With none visible it takes no height.
            if (b->Shrink) {
                h = 0;
                for (const auto& o : b->Children)
                    if (o->Visible) h = std::max(h, o->Top + o->Height);
            }
            // Places the dataset on its first record before Evaluate runs; each band is captured
            // once, whatever the number of records.
            if (platform::DataSet* ds = b->DataSet.empty() ? nullptr : r.FindDataSet(b->DataSet)) ds->First();
            for (const auto& o : b->Children) {
                if (!o->Visible) continue;
                Item it{r.MarginLeft + o->Left, y + o->Top, o->Width, o->Height};
                if (o->Alignment == rpt::Align::Width) it.x = r.MarginLeft, it.w = r.ContentWidth();
                // Uses h after any shrinking, so a Client object fills the band's final height;
                // Width above replaces only the left edge and the width.
                if (o->Alignment == rpt::Align::Client) it.x = r.MarginLeft, it.y = y, it.w = r.ContentWidth(), it.h = h;
                if (o->Kind == rpt::ObjectKind::Picture) {
                    if (o->Picture.Empty()) continue;
                    it.qr = o->Name == "ImgQrCode";
                    if (!it.qr) continue;
                } else {
                    it.texto = r.Evaluate(*o);
                    for (auto& c : it.texto)
                        if (c == '\r') c = '\n';
                    it.fonte = o->TextFont;
                    it.ha = o->HorzAlign;
                    it.va = o->VertAlign;
                    it.html = o->AllowHTML;
                }
                g_itens.push_back(it);
            }
            y += h;
        }
        g_largura = r.PageWidth;
        // The page is as long as its content: top margin 10, bands of 100 and 45 and bottom margin
        // 10 give 165.
        g_altura = y + r.MarginBottom;
    }
};

void BM_ImprimirDABPE(benchmark::State& state) {
    TKaBPE b;
    Preparar(b);
    for (auto _ : state) b.Imprimir();
    state.counters["bytes"] = double(fs::file_size(b.ArquivoImpresso));
}
BENCHMARK(BM_ImprimirDABPE)->Unit(benchmark::kMillisecond);

// The same page, straight: a PDF surface, each text laid out by pango, the QR encoded and
// drawn as a picture of one pixel per module.
void BM_PaginaCairoPango(benchmark::State& state) {
    const std::string arquivo = (g_pasta / "pagina.pdf").string();
    for (auto _ : state) {
        // cairo sizes PDF surfaces in points, 72 to the inch; 0.75 converts from units of 96 to
        // the inch, so 300 units become 225 points. The context gets the same scale, which lets
        // the items keep page units.
        cairo_surface_t* sup = cairo_pdf_surface_create(arquivo.c_str(), g_largura * 0.75, g_altura * 0.75);
        cairo_t* cr = cairo_create(sup);
        cairo_scale(cr, 0.75, 0.75);
        for (const Item& it : g_itens) {
            if (it.qr) {
                // Encoded inside the loop so that its cost counts in the baseline; version 0 lets
                // libqrencode pick the symbol size.
                QRcode* q = QRcode_encodeData(int(g_textoQR.size()), reinterpret_cast<const unsigned char*>(g_textoQR.data()),
                                              0, QR_ECLEVEL_L);
                // Two light modules on each side: a symbol 25 wide gives a 29-pixel picture.
                const int lado = q->width + 4;
                cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, lado, lado);
                unsigned char* px = cairo_image_surface_get_data(img);
                const int passo = cairo_image_surface_get_stride(img);
                for (int yy = 0; yy < lado; ++yy)
                    for (int xx = 0; xx < lado; ++xx) {
                        // The border tests come first and short-circuit, keeping the index into
                        // q->data within the symbol. Bit 0 of a module's byte says whether it is
                        // dark.
                        const bool escuro = xx >= 2 && yy >= 2 && xx < lado - 2 && yy < lado - 2 &&
                                            (q->data[(yy - 2) * q->width + (xx - 2)] & 1);
                        reinterpret_cast<uint32_t*>(px + yy * passo)[xx] = escuro ? 0 : 0xFFFFFF;
                    }
                // The pixels were written behind cairo's back; it has to be told before the
                // surface is used as a source.
                cairo_surface_mark_dirty(img);
                // Fits the square to the shorter side: a 116 by 120 box and 29 modules give 4
                // units per module.
                const double m = std::min(it.w, it.h) / lado;
                cairo_save(cr);
                cairo_translate(cr, it.x, it.y);
                cairo_scale(cr, m, m);
                cairo_set_source_surface(cr, img, 0, 0);
                // Keeps module edges sharp; a smoothing filter would blend dark and light
                // neighbours when enlarging.
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_paint(cr);
                cairo_restore(cr);
                cairo_surface_destroy(img);
                QRcode_free(q);
                continue;
            }
            if (it.texto.empty()) continue;
            PangoLayout* lay = pango_cairo_create_layout(cr);
            PangoFontDescription* fd = pango_font_description_new();
            pango_font_description_set_family(fd, it.fonte.Name.c_str());
            // Pango counts sizes in 1/PANGO_SCALE of a point, so size 8 becomes 8192. At
            // pangocairo's default 96 dpi that is about 10.67 units, which the 0.75 scale brings
            // back to 8 points in the PDF.
            pango_font_description_set_size(fd, int(it.fonte.Size * PANGO_SCALE));
            pango_font_description_set_weight(fd, it.fonte.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            pango_layout_set_font_description(lay, fd);
            // Leaves 2 units free on each side, matching the + 2 of the move below.
            pango_layout_set_width(lay, int((it.w - 4) * PANGO_SCALE));
            pango_layout_set_wrap(lay, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_alignment(lay, it.ha == rpt::HAlign::Center ? PANGO_ALIGN_CENTER
                                            : it.ha == rpt::HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                          : PANGO_ALIGN_LEFT);
            if (it.html) pango_layout_set_markup(lay, it.texto.c_str(), -1);
            else pango_layout_set_text(lay, it.texto.c_str(), -1);
            int lw, lh;
            // Measured only after font, width and text are set, since wrapping decides the height
            // used for centring.
            pango_layout_get_pixel_size(lay, &lw, &lh);
            // A box 30 high with text 14 high starts 8 units down; any alignment but Center starts
            // 2 units from the top.
            const double y = it.va == rpt::VAlign::Center ? it.y + (it.h - lh) / 2 : it.y + 2;
            cairo_save(cr);
            cairo_rectangle(cr, it.x, it.y, it.w, it.h);
            // Cuts text that overflows its box. Clips only ever intersect, so without the restore
            // the next item would be cut by this one too.
            cairo_clip(cr);
            cairo_move_to(cr, it.x + 2, y);
            pango_cairo_show_layout(cr, lay);
            cairo_restore(cr);
            pango_font_description_free(fd);
            g_object_unref(lay);
        }
        cairo_show_page(cr);
        cairo_destroy(cr);
        // Completes the PDF file inside the timed loop, so writing it counts as it does for the
        // print.
        cairo_surface_finish(sup);
        cairo_surface_destroy(sup);
    }
    state.counters["bytes"] = double(fs::file_size(arquivo));
}
BENCHMARK(BM_PaginaCairoPango)->Unit(benchmark::kMillisecond);

void BM_AssinaturaQRCode(benchmark::State& state) {
    TKaBPE b;
    Preparar(b);
    for (auto _ : state) benchmark::DoNotOptimize(b.AssinarChaveQRCode());
}
BENCHMARK(BM_AssinaturaQRCode)->Unit(benchmark::kMicrosecond);

void BM_AssinaturaOpenSSL(benchmark::State& state) {
    // The BIO reads the PEM in place without copying it; the static key outlives it.
    BIO* bio = BIO_new_mem_buf(Chave().privadaPem.data(), int(Chave().privadaPem.size()));
    EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    TKaBPE b;
    Preparar(b);
    const std::string& msg = b.Identificacao.ChaveAcesso;
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned char sig[512];
        // Capacity on entry, signature length on return, hence reset each iteration: a 2048-bit
        // key leaves n = 256, and only those bytes are encoded.
        size_t n = sizeof sig;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, k);
        EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(platform::Base64Encode(std::string_view(reinterpret_cast<char*>(sig), n)));
    }
    EVP_PKEY_free(k);
}
BENCHMARK(BM_AssinaturaOpenSSL)->Unit(benchmark::kMicrosecond);

using Relator = velumar::bench::RelatorMedianas;

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // Named strings, because args keeps pointers into their buffers.
    std::string reps = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) given = true;
    // Repetitions given on the command line drop both defaults, the interleaving included.
    if (!given) {
        args.push_back(reps.data());
        args.push_back(interleave.data());
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());

    g_pasta = fs::temp_directory_path() / ("velumar_bench_impressao_" + std::to_string(::getpid()));
    fs::create_directories(g_pasta / "Report");
    fs::create_directories(g_pasta / "certificados");
    fs::copy_file(fs::path(VELUMAR_REPORT_DIR) / "DABPE.fr3", g_pasta / "Report" / "DABPE.fr3");
    // The temporary stream closes at the end of the statement, so the key is on disk before
    // anything signs with it.
    std::ofstream(g_pasta / "certificados" / "CERTIFICADO_00001.crt") << Chave().privadaPem;
    SetExeFolder(g_pasta.string() + "/");
    platform::SetLogSink([](const std::string&) {});  // one line per print would swamp the table
    {
        TKaBPE b;
        Preparar(b);
        g_textoQR = b.AssinarChaveQRCode();
        // Swaps the print's output for the capture, so this run fills the globals.
        b.Saida = std::make_shared<Captura>();
        b.Imprimir();
    }

    Relator relator;
    benchmark::RunSpecifiedBenchmarks(&relator);
    const double a = relator.Mediana("BM_ImprimirDABPE"), p = relator.Mediana("BM_PaginaCairoPango");
    const double s = relator.Mediana("BM_AssinaturaQRCode"), o = relator.Mediana("BM_AssinaturaOpenSSL");
    std::printf("\nmedians of CPU time per ticket\n");
    // Printed only when both medians are positive, which also keeps the division defined.
    if (a > 0 && p > 0)
        std::printf("DABPE print (Imprimir, contingency) / the same page with cairo and pango: %.2f (target <= 2.0)%s\n",
                    a / p, a / p <= 2.0 ? "" : "  ABOVE TARGET");
    if (s > 0 && o > 0)
        std::printf("QR signature (key file, PEM, sign, Base64) / bare OpenSSL signature, key loaded: %.2f "
                    "(no target: what reading and parsing the key file costs each time)\n",
                    s / o);
    benchmark::Shutdown();
    fs::remove_all(g_pasta);
    return 0;
}
