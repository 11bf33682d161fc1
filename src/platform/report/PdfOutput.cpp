// The PDF writer of the report engine: lays the bands out over their datasets and draws
// them with cairo (shapes, pictures) and pango (text). See Report.h.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/core/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/report/Report.h"

namespace platform::report {

namespace {

// Report units are 1/96 inch; PDF points 1/72.
constexpr double kPontosPorUnidade = 72.0 / 96.0;

// Lays out and draws a report in two passes. Export first places each visible band, once per
// record if it has a dataset, into per-page lists of PdfItem; it then selects each item's record
// and has PdfDesenharBanda draw the band's children. Positions stay in report units throughout,
// and one scale on the cairo context turns them into points. The current record of each dataset is
// the state shared between Export and Report::Evaluate, so it must be set before a band is drawn,
// and it stays moved afterwards.
struct PdfRetangulo {
    double x, y, w, h;
};

// The b arguments are the band's area on the page. Align::Width ignores the object's Left and
// Width, and Align::Client ignores all four of its measures.
PdfRetangulo PdfLimites(const Object& o, double bx, double by, double bw, double bh) {
    switch (o.Alignment) {
    case Align::Width: return {bx, by + o.Top, bw, o.Height};
    case Align::Client: return {bx, by, bw, bh};
    case Align::None: break;
    }
    return {bx + o.Left, by + o.Top, o.Width, o.Height};
}

// With Shrink the template Height is not used at all: visible children ending at 20 and 45 give 45
// even if Height is 100, and a child ending at 120 gives 120. No visible children gives 0.
double PdfAlturaBanda(const Object& banda) {
    if (!banda.Shrink) return banda.Height;
    double h = 0;
    for (const auto& o : banda.Children)
        if (o->Visible) h = std::max(h, o->Top + o->Height);
    return h;
}

void PdfCor(cairo_t* cr, uint32_t c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// The text as pango markup: everything escaped, then the tags a template may use restored.
std::string PdfMarcacao(const std::string& texto, bool html) {
    std::unique_ptr<char, void (*)(void*)> esc(g_markup_escape_text(texto.c_str(), gssize(texto.size())), g_free);
    std::string m = esc.get();
    if (!html) return m;
    // Only the bare lower-case forms come back, so a tag with attributes stays escaped and prints
    // as text. With html set, "<b>x</b> < y" ends as "<b>x</b> &lt; y".
    for (const char* tag : {"b", "i", "u"}) {
        const std::pair<std::string, std::string> trocas[] = {
            {std::string("&lt;") + tag + "&gt;", std::string("<") + tag + ">"},
            {std::string("&lt;/") + tag + "&gt;", std::string("</") + tag + ">"}};
        for (const auto& [de, para] : trocas)
            for (size_t p = m.find(de); p != std::string::npos; p = m.find(de, p + para.size())) m.replace(p, de.size(), para);
    }
    return m;
}

// CR LF and a lone CR are line breaks, as the desktop memo reads them.
std::string PdfQuebras(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        // The LF of a CR LF pair is skipped, so the pair yields one break and not two.
        if (t[i] == '\r') {
            out += '\n';
            if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

void PdfBitmap(cairo_t* cr, const Bitmap& b, const PdfRetangulo& r) {
    // Also keeps the divisions by Width and Height below from meeting zero.
    if (b.Empty() || r.w <= 0 || r.h <= 0) return;
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> s(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.Width, b.Height), cairo_surface_destroy);
    cairo_surface_flush(s.get());
    unsigned char* dados = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    // The top byte of an RGB24 pixel is unused, so the 0xRRGGBB values can be stored unchanged.
    for (int y = 0; y < b.Height; ++y) {
        uint32_t* linha = reinterpret_cast<uint32_t*>(dados + size_t(y) * size_t(stride));
        for (int x = 0; x < b.Width; ++x) linha[x] = b.Pixel(x, y);
    }
    // Cairo must be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(s.get());
    // The smaller ratio keeps the proportions, and the translation centres the result. A 25 x 25
    // symbol in a 100 x 60 box is scaled by 2.4 to 60 x 60 and starts 20 units from the left.
    const double escala = std::min(r.w / b.Width, r.h / b.Height);
    cairo_save(cr);
    cairo_translate(cr, r.x + (r.w - b.Width * escala) / 2, r.y + (r.h - b.Height * escala) / 2);
    cairo_scale(cr, escala, escala);
    cairo_set_source_surface(cr, s.get(), 0, 0);
    // Without this, smoothing would blur the edges of QR modules when they are enlarged.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, b.Width, b.Height);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws the text first and the frame after it, so a memo with empty text still gets its lines.
void PdfMemo(cairo_t* cr, const Report& rel, const Object& o, const PdfRetangulo& r) {
    const std::string texto = PdfQuebras(rel.Evaluate(o));
    if (!texto.empty() && r.w > 0 && r.h > 0) {
        std::unique_ptr<PangoLayout, void (*)(gpointer)> lay(pango_cairo_create_layout(cr), g_object_unref);
        std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> fd(pango_font_description_new(),
                                                                                  pango_font_description_free);
        pango_font_description_set_family(fd.get(), o.TextFont.Name.c_str());
        // Pango's default of 96 dpi makes an 8 point font 10.67 units high; the page scale of 0.75
        // brings that back to 8 PDF points.
        pango_font_description_set_size(fd.get(), int(o.TextFont.Size * PANGO_SCALE));
        pango_font_description_set_weight(fd.get(), o.TextFont.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(fd.get(), o.TextFont.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(lay.get(), fd.get());
        constexpr double folga = 2;
        // The lower bound of 1 keeps the width from going negative, which pango takes as no width.
        // Without WordWrap no width is set, so alignment acts only among the text's own lines and
        // the block starts at the left padding.
        if (o.WordWrap) {
            pango_layout_set_width(lay.get(), int(std::max(1.0, r.w - 2 * folga) * PANGO_SCALE));
            pango_layout_set_wrap(lay.get(), PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_alignment(lay.get(), o.HorzAlign == HAlign::Center  ? PANGO_ALIGN_CENTER
                                              : o.HorzAlign == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                             : PANGO_ALIGN_LEFT);
        pango_layout_set_justify(lay.get(), o.HorzAlign == HAlign::Justify);
        const std::string m = PdfMarcacao(texto, o.AllowHTML);
        // Unbalanced tags in the data: the text is shown as it is rather than not at all.
        if (pango_parse_markup(m.c_str(), int(m.size()), 0, nullptr, nullptr, nullptr, nullptr))
            pango_layout_set_markup(lay.get(), m.c_str(), int(m.size()));
        else
            pango_layout_set_text(lay.get(), texto.c_str(), int(texto.size()));
        int lw = 0, lh = 0;
        pango_layout_get_pixel_size(lay.get(), &lw, &lh);
        double y = r.y + folga;
        // In a box 20 high, text 12 high starts at 4 when centred and at 6 when at the bottom.
        // Text taller than the box gets a start above it, and the clip below cuts the excess.
        if (o.VertAlign == VAlign::Center) y = r.y + (r.h - lh) / 2;
        else if (o.VertAlign == VAlign::Bottom) y = r.y + r.h - lh - folga;
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_clip(cr);
        PdfCor(cr, o.FontColor);
        cairo_move_to(cr, r.x + folga, y);
        pango_cairo_show_layout(cr, lay.get());
        cairo_restore(cr);
    }
    const FrameStyle& f = o.Frame;
    // Strokes are centred on the box edge, so half the line width falls outside; the text clip has
    // been restored by now and does not cut it. Each edge is stroked separately because the bottom
    // one has its own colour.
    auto linha = [&](bool ligada, uint32_t cor, double x1, double y1, double x2, double y2) {
        if (!ligada) return;
        PdfCor(cr, cor);
        cairo_set_line_width(cr, f.Width);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_stroke(cr);
    };
    linha(f.Left, f.Color, r.x, r.y, r.x, r.y + r.h);
    linha(f.Top, f.Color, r.x, r.y, r.x + r.w, r.y);
    linha(f.Right, f.Color, r.x + r.w, r.y, r.x + r.w, r.y + r.h);
    linha(f.Bottom, f.BottomColor, r.x, r.y + r.h, r.x + r.w, r.y + r.h);
}

// Text that is not 13 digits draws nothing. The 95 modules fill the whole box, so a width of 190
// gives 2 units each and no quiet zone is added.
void PdfCodigoBarras(cairo_t* cr, const std::string& texto, const PdfRetangulo& r) {
    const std::string m = Ean13Modulos(texto);
    if (m.empty() || r.w <= 0) return;
    const double modulo = r.w / double(m.size());
    PdfCor(cr, kPreto);
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i] == '1') cairo_rectangle(cr, r.x + double(i) * modulo, r.y, modulo, r.h);
    cairo_fill(cr);
}

void PdfDesenharBanda(cairo_t* cr, const Report& rel, const Object& banda, double x, double y, double w, double h) {
    // Children are drawn in list order, so later ones cover earlier ones.
    for (const auto& o : banda.Children) {
        if (!o->Visible) continue;
        const PdfRetangulo r = PdfLimites(*o, x, y, w, h);
        switch (o->Kind) {
        case ObjectKind::Memo: PdfMemo(cr, rel, *o, r); break;
        case ObjectKind::Picture: PdfBitmap(cr, o->Picture, r); break;
        case ObjectKind::QRCode: PdfBitmap(cr, QrCode(rel.Evaluate(*o)), r); break;
        case ObjectKind::Barcode: PdfCodigoBarras(cr, rel.Evaluate(*o), r); break;
        case ObjectKind::Band: break;
        }
    }
}

// Points to a band owned by the report, so the bands must not be reloaded while items exist. y
// counts from the top margin, not from the page edge, and ds is null for a band printed once.
struct PdfItem {
    const Object* banda;
    DataSet* ds;
    int registro;  // 1-based record of ds
    double y, h;
};

}  // namespace

void PdfOutput::Export(Report& rel, const std::string& arquivo) {
    const bool rolo = rel.PageHeight <= 0;
    // An infinite limit makes the overflow test below false, so a page height of zero or less
    // gives one continuous page.
    const double util = rolo ? std::numeric_limits<double>::infinity() : rel.PageHeight - rel.MarginTop - rel.MarginBottom;
    std::vector<std::vector<PdfItem>> paginas(1);
    double y = 0;
    for (const auto& b : rel.Bands()) {
        if (!b->Visible) continue;
        DataSet* ds = nullptr;
        if (!b->DataSet.empty()) {
            // A data band over a dataset this print did not bind has no records to show.
            ds = rel.FindDataSet(b->DataSet);
            if (!ds) continue;
        }
        // An empty dataset prints its band zero times; a band without a dataset prints once.
        const int vezes = ds ? ds->RecordCount() : 1;
        const double h = PdfAlturaBanda(*b);
        for (int i = 0; i < vezes; ++i) {
            // With 100 units available and bands of 40, the third would end at 120 and opens a new
            // page. A band taller than the page is still placed on an empty one; without the
            // second test a blank page would come before it.
            if (y + h > util && !paginas.back().empty()) {
                paginas.emplace_back();
                y = 0;
            }
            paginas.back().push_back({b.get(), ds, i + 1, y, h});
            y += h;
        }
    }
    // The length of a continuous page is known only after layout, and the minimum of 1 keeps the
    // page size positive when nothing was placed.
    const double alturaPagina = rolo ? std::max(1.0, y + rel.MarginTop + rel.MarginBottom) : rel.PageHeight;

    const std::filesystem::path destino(arquivo);
    // Written beside the destination and renamed at the end, so a failed export leaves an earlier
    // file there untouched.
    const std::filesystem::path temporario = destino.string() + ".tmp";
    {
        std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> sup(
            cairo_pdf_surface_create(temporario.c_str(), rel.PageWidth * kPontosPorUnidade,
                                     alturaPagina * kPontosPorUnidade),
            cairo_surface_destroy);
        std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(sup.get()), cairo_destroy);
        bool ok = cairo_surface_status(sup.get()) == CAIRO_STATUS_SUCCESS;
        try {
            // Thrown inside the try so that the same clean-up runs as for a drawing error.
            if (!ok) throw Exception("Não foi possível criar o arquivo " + arquivo);
            if (!rel.Name.empty()) cairo_pdf_surface_set_metadata(sup.get(), CAIRO_PDF_METADATA_TITLE, rel.Name.c_str());
            cairo_scale(cr.get(), kPontosPorUnidade, kPontosPorUnidade);
            const double largura = rel.ContentWidth();
            for (const auto& pagina : paginas) {
                for (const PdfItem& it : pagina) {
                    if (it.ds) it.ds->SetRecNo(it.registro);
                    PdfDesenharBanda(cr.get(), rel, *it.banda, rel.MarginLeft, rel.MarginTop + it.y, largura, it.h);
                }
                cairo_show_page(cr.get());
            }
            // Finishing writes the end of the PDF, so the status is checked only after it; a full
            // disk may show up as late as this.
            cr.reset();
            cairo_surface_finish(sup.get());
            if (cairo_surface_status(sup.get()) != CAIRO_STATUS_SUCCESS)
                throw Exception("Erro ao gravar o arquivo " + arquivo + ": " +
                                cairo_status_to_string(cairo_surface_status(sup.get())));
        } catch (...) {
            // The context and the surface let go of the file before it is removed.
            cr.reset();
            sup.reset();
            std::error_code ec;
            std::filesystem::remove(temporario, ec);
            throw;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporario, destino, ec);
    // The second use of ec discards the result of the removal, so the rename failure is what gets
    // reported.
    if (ec) {
        std::filesystem::remove(temporario, ec);
        throw Exception("Erro ao gravar o arquivo " + arquivo);
    }
}

}  // namespace platform::report
