/*
 * Turns the tax type and state code held by the BP-e groups into display text through two
 * stateless switches, which TipoDescricao() and UF() in the header call with their own fields.
 */
#include "bpe/KaBPe.Adicionais.h"

std::string TipoICMSDescricao(TTipoICMS_BPe tipo) {
    // With no default label, a compiler that checks enum switches can warn when a new enumerator
    // lacks its case here.
    switch (tipo) {
        case tpICMS: return "ICMS";
        case tpICMS00: return "ICMS00";
        case tpICMS20: return "ICMS20";
        case tpICMS45: return "ICMS45";
        case tpICMS90: return "ICMS90";
        case tpICMSOutraUF: return "ICMSOutraUF";
        case tpICMSUFFim: return "ICMSUFFim";
    }
    return {};
}

std::string UFDescricao(int codigoUF) {
    // The codes have gaps: 33 gives "Rio de Janeiro/RJ", but 34 matches no case and leaves the
    // switch.
    switch (codigoUF) {
        case 11: return "Rondônia/RO";
        case 12: return "Acre/AC";
        case 13: return "Amazonas/AM";
        case 14: return "Roraima/RR";
        case 15: return "Pará/PA";
        case 16: return "Amapá/AP";
        case 17: return "Tocantins/TO";
        case 21: return "Maranhão/MA";
        case 22: return "Piauí/PI";
        case 23: return "Ceará/CE";
        case 24: return "Rio Grande do Norte/RN";
        case 25: return "Paraíba/PB";
        case 26: return "Pernambuco/PE";
        case 27: return "Alagoas/AL";
        case 28: return "Sergipe/SE";
        case 29: return "Bahia/BA";
        case 31: return "Minas Gerais/MG";
        case 32: return "Espírito Santo/ES";
        case 33: return "Rio de Janeiro/RJ";
        case 35: return "São Paulo/SP";
        case 41: return "Paraná/PR";
        case 42: return "Santa Catarina/SC";
        case 43: return "Rio Grande do Sul/RS";
        case 50: return "Mato Grosso do Sul/MS";
        case 51: return "Mato Grosso/MT";
        case 52: return "Goiás/GO";
        case 53: return "Distrito Federal/DF";
    }
    // Also the result for 0, the value CodigoUF holds until a group is filled.
    return {};
}
