// KaBlocoX: TKaBlocoX, the Bloco X component: the establishment, the point-of-sale fiscal
// program and the fiscal printer the files name, and the two file writers (Redução Z and
// stock, KaBlocoX.Comum.h). The deployment's registration numbers have no default here:
// the caller sets them from its settings. The web-service client: KaBlocoX.WebServices.h.
//
//   TKaBlocoX bx;
//   bx.Estabelecimento.Ie = ...; bx.ECF.NumeroFabricacao = ...;
//   bx.ReducoesZ.CRZ = 7; ...; bx.ReducoesZ.GerarXML(false);
//
// One instance serves one transmission on one thread.
#pragma once

#include <string>

#include "fiscal/KaBlocoX.Comum.h"
#include "fiscal/KaBlocoX.WebServices.h"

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
enum TKaBlocoX_Ambiente { taProducao, taHomologacao };

struct TConfiguracoesBlocoX {
    TVersaoER VersaoER = erv0204;
    // The establishment's PKCS #12 certificate that signs the files; an expired one stops
    // every operation of the web service before anything is sent.
    struct {
        std::string ArquivoPFX, Senha;
        bool VerificarValidade = true;
    } Certificados;
    // The service's base addresses ("http[s]://host[:port]") come from the deployment's
    // settings; the service namespace is the production address + "/wsDfeSiv/".
    struct {
        TKaBlocoX_Ambiente Ambiente = taProducao;
        std::string URLProducao, URLHomologacao;
        long TimeoutMs = 60000;
        // Sends a handler's Retentar asks for, at most this many in all.
        int MaxTentativas = 3;
    } WebServices;
    // Requests and replies saved in PathSalvar when Salvar; the transmission log
    // "logReducaoZ.txt" in PastaLog (none when empty).
    struct {
        bool Salvar = false;
        std::string PathSalvar, PastaLog;
    } Arquivos;
};

class TKaBlocoX {
public:
    TKaBlocoX() : ReducoesZ(*this), Estoque(*this), WebServices(*this) {}
    TKaBlocoX(const TKaBlocoX&) = delete;
    TKaBlocoX& operator=(const TKaBlocoX&) = delete;

    TConfiguracoesBlocoX Configuracoes;
    TKaBlocoX_Estabelecimento Estabelecimento;
    TKaBlocoX_PafECF PafECF;
    TKaBlocoX_ECF ECF;
    TKaBlocoX_ReducaoZ ReducoesZ;
    TKaBlocoX_Estoque Estoque;
    TKaBlocoX_WebServices WebServices;
    TKaBlocoXTransmitErrorEvent OnTransmitError;

    // Appends one entry to the transmission log (one writer at a time in the process).
    void GravarLog(const std::string& mensagem) const;
};
