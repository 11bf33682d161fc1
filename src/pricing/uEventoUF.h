// uEventoUF: `TEventoUF`, the place and state look-ups of the reference module (TSMEvento,
// uSMEvento.h): places, districts and streets for the person forms, states by code or
// country, the states in manual BP-e contingency, the ICMS rate and reduced ICMS base of a
// stretch, whether a stretch or line stays in one state, the TEF and PIX store codes of a
// company in a state, and the descriptions of banks, card brands and TEF networks.
//
// Connection: the write or read connection it is built with, as each method states
// (uConexaoPrecificacao.h; one connection may serve both). It opens no transaction: it
// writes nothing. It keeps nothing between calls; a caller builds it on the connections it
// works on (TEventoUF(conexao).Member(...)), the reference module's accessor builds one per
// call on the session's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/db/DataSet.h"
#include "pricing/uConexaoPrecificacao.h"

class TEventoUF : public TConexaoPrecificacao {
public:
    using TConexaoPrecificacao::TConexaoPrecificacao;

    using Variant = platform::Variant;
    using Currency = platform::Currency;


    Variant LocalidadeSetText(const std::string& Text);
    Variant LocalidadeBairroSetText(const std::string& Text);
    Variant LocalidadeLogradouroSetText(const std::string& Text);
    Variant UFSetText(const std::string& Text, const std::string& Filtro);
    Variant UFPaisSetText(int32_t Pais_Id);
    Variant UF_ContingenciaManual();
    // In process only (it takes the caller's dataset); Filtro is not used.
    void UFFiltroSetText(platform::DataSet& cds, std::string CampoId, std::string CampoSigla,
                         std::string CampoNome, std::string CampoPais, std::string Sigla, std::string Filtro,
                         std::string MsgNaoCad);
    double ICMSUFEquivalencia_Seccionamento(const std::string& pOrigem_Codigo, const std::string& pDestino_Codigo);
    double ICMSUFEquivalencia_UF(const std::string& pUF_Origem, const std::string& pUF_Destino);
    // The ICMS base of a fare inside one state: the state's reduction rate of the fare,
    // to four decimals with halves to even; the fare itself between two states.
    Currency ValorReducaoBaseDeCalculoUF(const std::string& pOrigem_Codigo, const std::string& pDestino_Codigo,
                                         Currency& pValorTarifa);
    bool VerificaTrechoEstadual(const std::string& Embarque, const std::string& Desembarque);
    bool VerificarLinhaEstadual(const std::string& Linha_Codigo);
    bool VerificarSeLinhaEstadualRondonia(const std::string& Linha_Codigo);
    std::string LojaTEF_MultiEmpresa(const std::string& pUF, const std::string& pEmpresa);
    std::string LojaPIX_MultiEmpresa(const std::string& pUF, const std::string& pEmpresa);
    bool UFHabilitado_MultiEmpresa(const std::string& pUF);
    bool BancoSetText(const std::string& pCodigo, int32_t& iId, std::string& sNome);
    std::string BandeiraTEF_Descricao(int32_t pId);
    std::string RedeTEF_Descricao(int32_t pId);
    Variant ListaBandeiraTEF();
    Variant ListaRedeTEF();
};
