// KaBlocoX: TKaBlocoX, the Bloco X component: the establishment, the point-of-sale fiscal
// program and the fiscal printer the files name, and the two file writers (Redução Z and
// stock, KaBlocoX.Comum.h). The deployment's registration numbers have no default here:
// the caller sets them from its settings.
//
//   TKaBlocoX bx;
//   bx.Estabelecimento.Ie = ...; bx.ECF.NumeroFabricacao = ...;
//   bx.ReducoesZ.CRZ = 7; ...; bx.ReducoesZ.GerarXML(false);
//
// One instance serves one transmission on one thread.
#pragma once

#include <string>

#include "fiscal/KaBlocoX.Comum.h"

struct TKaBlocoX_Estabelecimento {
    std::string Cnpj, Ie, NomeEmpresarial = "OSTREVAN TRANSPORTES DE PASSAGEIROS E CARGAS EIRELI";
};
struct TKaBlocoX_PafECF {
    std::string Versao = "02.05", NumeroCredenciamento, NomeComercial = "VRK",
                NomeEmpresarialDesenvolvedor = "OSTREVAN TRANSPORTES DE PASSAGEIROS E CARGAS EIRELI", CnpjDesenvolvedor;
};
struct TKaBlocoX_ECF {
    // Model and maker are the installed printer's; the files do not carry them.
    std::string Versao = "01.00.00", NumeroCredenciamento, NumeroFabricacao, Modelo, Marca, Caixa, Tipo = "IF-ECF";
};
struct TConfiguracoesBlocoX {
    TVersaoER VersaoER = erv0204;
    // The establishment's PKCS #12 certificate that signs the files.
    struct {
        std::string ArquivoPFX, Senha;
    } Certificados;
};

class TKaBlocoX {
public:
    TKaBlocoX() : ReducoesZ(*this), Estoque(*this) {}
    TKaBlocoX(const TKaBlocoX&) = delete;
    TKaBlocoX& operator=(const TKaBlocoX&) = delete;

    TConfiguracoesBlocoX Configuracoes;
    TKaBlocoX_Estabelecimento Estabelecimento;
    TKaBlocoX_PafECF PafECF;
    TKaBlocoX_ECF ECF;
    TKaBlocoX_ReducaoZ ReducoesZ;
    TKaBlocoX_Estoque Estoque;
};
