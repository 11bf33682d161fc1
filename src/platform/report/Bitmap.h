// Bitmap: a picture as the report engine holds it, and the two symbol encoders the prints
// need (QR code, EAN-13). Pixels are 0xRRGGBB, row by row from the top left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::report {

struct Bitmap {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;

    bool Empty() const { return Width == 0 || Height == 0; }
    uint32_t Pixel(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

constexpr uint32_t kPreto = 0x000000;
constexpr uint32_t kBranco = 0xFFFFFF;

// The QR code (ISO/IEC 18004) of the bytes: one 8-bit segment, no ECI, level L, the
// smallest version that holds them, the mask by the standard's penalty rule, and a quiet
// zone of `margem` modules; one pixel per module, dark black, light white. No bytes give
// a 0 x 0 bitmap. More than version 40 holds raises "Texto grande demais para o QR Code
// (N bytes)" rather than drawing another symbol.
Bitmap QrCode(std::string_view bytes, int margem = 2);

// The text in ISO-8859-1: characters above U+00FF are left out.
std::string Utf8ParaIso88591(std::string_view utf8);

// The EAN-13 check digit of 12 digits (weights 1 and 3 from the first digit).
int Ean13DigitoVerificador(std::string_view doze);
// The 95 modules ('1' dark, '0' light) of a 13-digit EAN-13 code; "" for any other text.
std::string Ean13Modulos(std::string_view treze);

// A PNG file as a bitmap (cairo's reader); raises "Imagem inválida: <file>".
Bitmap LerPng(const std::string& arquivo);

}  // namespace platform::report
