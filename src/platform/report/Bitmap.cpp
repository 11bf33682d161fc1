// The symbol encoders and the PNG reader of the report engine (see Bitmap.h).
#include "platform/report/Bitmap.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <cairo.h>
#include <qrencode.h>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace platform::report {

// Produces the pictures and bar patterns that the page writer later scales and draws. QrCode and
// LerPng each fill a Bitmap with one 0xRRGGBB value per pixel, while Ean13Modulos returns a string
// of '0' and '1' and leaves the bar width to its caller. The functions share no state. Failure
// differs: QrCode and LerPng throw, but Ean13Modulos answers unusable text with an empty string.
Bitmap QrCode(std::string_view bytes, int margem) {
    Bitmap b;
    if (bytes.empty()) return b;
    // Cleared first so that an ERANGE seen below comes from this call and not from an earlier one.
    errno = 0;
    std::unique_ptr<QRcode, void (*)(QRcode*)> qr(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), 0,
                          QR_ECLEVEL_L),
        QRcode_free);
    if (!qr) {
        if (errno == ERANGE)
            throw Exception("Texto grande demais para o QR Code (" + std::to_string(bytes.size()) + " bytes)");
        throw Exception("Não foi possível gerar o QR Code");
    }
    const int n = qr->width;
    b.Width = b.Height = n + 2 * margem;
    // The quiet zone is never written again, so the fill must be white. A 21-module symbol with
    // margem 2 gives 25 x 25 pixels.
    b.Pixels.assign(size_t(b.Width) * size_t(b.Height), kBranco);
    // Only the lowest bit of a libqrencode module byte means dark; the other bits hold symbol
    // details.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (qr->data[y * n + x] & 1) b.Pixels[size_t(y + margem) * size_t(b.Width) + size_t(x + margem)] = kPreto;
    return b;
}

std::string Utf8ParaIso88591(std::string_view utf8) {
    std::string out;
    for (char32_t c : Utf8Decode(utf8))
        if (c <= 0xFF) out += char(static_cast<unsigned char>(c));
    return out;
}

// For 123456789012 the weighted sum is 92, so the digit is 10 - 2 = 8. The outer % 10 turns 10
// into 0 when the sum ends in 0.
int Ean13DigitoVerificador(std::string_view doze) {
    int soma = 0;
    for (size_t i = 0; i < doze.size(); ++i) soma += (doze[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - soma % 10) % 10;
}

// The check digit is encoded as given, not recomputed.
std::string Ean13Modulos(std::string_view t) {
    if (t.size() != 13) return {};
    for (char c : t)
        if (c < '0' || c > '9') return {};
    static const char* const kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                       "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* const kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                       "0111001", "0000101", "0010001", "0001001", "0010111"};
    static const char* const kR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                       "1001110", "1010000", "1000100", "1001000", "1110100"};
    // Which of the left six digits use the G set, by the first digit.
    static const char* const kParidade[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                              "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    std::string m = "101";
    const char* p = kParidade[t[0] - '0'];
    // The first digit has no bars of its own: a 7 selects "LGLGLG", so the next digit uses kL and
    // the one after it kG.
    for (int i = 1; i <= 6; ++i) m += (p[i - 1] == 'G' ? kG : kL)[t[i] - '0'];
    m += "01010";
    for (int i = 7; i <= 12; ++i) m += kR[t[i] - '0'];
    m += "101";
    return m;
}

Bitmap LerPng(const std::string& arquivo) {
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> s(
        cairo_image_surface_create_from_png(arquivo.c_str()), cairo_surface_destroy);
    // Cairo reports a failed read through the status of a non-null surface.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) throw Exception("Imagem inválida: " + arquivo);
    cairo_surface_flush(s.get());
    Bitmap b;
    b.Width = cairo_image_surface_get_width(s.get());
    b.Height = cairo_image_surface_get_height(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    const unsigned char* dados = cairo_image_surface_get_data(s.get());
    const bool alfa = cairo_image_surface_get_format(s.get()) == CAIRO_FORMAT_ARGB32;
    b.Pixels.resize(size_t(b.Width) * size_t(b.Height));
    for (int y = 0; y < b.Height; ++y) {
        // Rows are stepped by stride, which may exceed Width * 4.
        const uint32_t* linha = reinterpret_cast<const uint32_t*>(dados + size_t(y) * size_t(stride));
        for (int x = 0; x < b.Width; ++x) {
            uint32_t px = linha[x];
            if (alfa) {
                // Premultiplied over white: transparent parts of a logo print as paper.
                const uint32_t a = px >> 24;
                uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, bl = px & 0xFF;
                // Half-transparent black (a = 128, channels 0) becomes 127.
                r += 255 - a; g += 255 - a; bl += 255 - a;
                px = (std::min<uint32_t>(r, 255) << 16) | (std::min<uint32_t>(g, 255) << 8) | std::min<uint32_t>(bl, 255);
            }
            b.Pixels[size_t(y) * size_t(b.Width) + size_t(x)] = px & 0xFFFFFF;
        }
    }
    return b;
}

}  // namespace platform::report
