// uTextosImpressao: tax texts and the field cut of a printed ticket.
#include "sales/printing/uTextosImpressao.h"

#include "base/KaNumbers.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"

// Builds the tax text of a ticket and turns such texts into what the layout prints. TextosTributos
// cuts the rate and then the value from a working copy with ExtrairCampoMaiusculo, so the caller's
// argument stays whole.
void ExtrairCampoMaiusculo(std::string& texto, char delimitador, std::string& campo) {
    if (texto.empty()) return;
    const size_t p = texto.find(delimitador);
    if (p == std::string::npos) {
        campo = platform::UpperCase(texto);
        texto.clear();
        return;
    }
    campo = platform::UpperCase(texto.substr(0, p));
    texto.erase(0, p + 1);
}

std::string TextoTributo(platform::Currency tarifa, double aliquota) {
    // Rounding comes before the conversion to currency, which holds more decimals than cents: 12 %
    // of 10,05 is 1,206 and becomes 1,21.
    const long double valor = RoundDecimals(static_cast<long double>(tarifa.ToDouble()) * aliquota / 100.0L, 2);
    return platform::CurrToStr(platform::Currency::FromDouble(aliquota)) + ";" +
           platform::CurrToStr(platform::Currency::FromDouble(double(valor))) + ";";
}

TTextosTributos TextosTributos(const std::string& pICMS, const std::string& pOutros, const char* fimICMS) {
    TTextosTributos t;
    if (!pICMS.empty()) {
        std::string resto = pICMS, p, v;
        // The rate must be cut first, because each cut shortens resto: "12;1,21;" gives p "12" and
        // leaves "1,21;", from which v takes "1,21".
        ExtrairCampoMaiusculo(resto, ';', p);
        ExtrairCampoMaiusculo(resto, ';', v);
        const double perc = platform::StrToCurr(p).ToDouble();
        const double valor = platform::StrToCurr(v).ToDouble();
        t.ICMS = "ICMS ( " + FormatPercent(perc) + " ) " + " Vlr ( " + FormatMoney(valor) + fimICMS;
        t.ICMSPerc = FormatPercent(perc);
        // The value goes out exactly as it was cut, while the percentage beside it is reformatted.
        t.ICMSValor = v;
    }
    if (!pOutros.empty()) {
        std::string resto = pOutros, p, v;
        ExtrairCampoMaiusculo(resto, ';', p);
        ExtrairCampoMaiusculo(resto, ';', v);
        const double perc = platform::StrToCurr(p).ToDouble();
        const double valor = platform::StrToCurr(v).ToDouble();
        t.Outros = "Outros Vlr ( " + FormatMoney(valor) + " )";
        t.OutrosPerc = FormatPercent(perc);
        t.OutrosValor = v;
    }
    return t;
}
