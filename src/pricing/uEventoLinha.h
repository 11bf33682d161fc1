// uEventoLinha: `TEventoLinha`, the transport look-ups of the reference module (TSMEvento,
// uSMEvento.h): the company and prefix of a line, vehicle categories and vehicles,
// products with their printed forms, schedules, the seat map of a trip, the promotional
// ticket types of the sales menu, trip-reason types, and a ticket's rebooking and
// substitution values.
//
// Connection: the write or read connection it is built with, as each method states
// (uConexaoPrecificacao.h; one connection may serve both). It opens no transaction: the one
// writer, ValorRemarcacao, marks the rebooking reprinted with one statement on the write
// connection, inside the caller's transaction when one is open. It keeps nothing between
// calls; a caller builds it on the connections it works on
// (TEventoLinha(conexao).Member(...)), the reference module's accessor builds one per call
// on the session's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Variant.h"
#include "pricing/uConexaoPrecificacao.h"

class TEventoLinha : public TConexaoPrecificacao {
public:
    using TConexaoPrecificacao::TConexaoPrecificacao;

    using Variant = platform::Variant;


    std::string CodigoEmpresaLInha(const std::string& Linha_Codigo);
    std::string EmpresaLinha(const std::string& Linha_Codigo);
    std::string LinhaSetText(const std::string& Linha_Codigo);
    std::string PrefixoLinha(const std::string& Linha_Codigo, const std::string& Categoria_Codigo);
    void EmpresaSetText(const std::string& Codigo, int32_t& Id, std::string& Nome, std::string& NomeUsual);
    std::string CNPJPessoaEmpresa(const std::string& Codigo);
    std::string CategoriaSATConvencional();
    std::string CategoriaSAT_Lista(int32_t MapaPoltrona_Id);
    std::string CategoriaSetText(const std::string& Text);
    Variant TipoVeiculoSetText(int32_t TipoVeiculo_Id);
    std::string TipoVeiculo_DescricaoReduzida(const std::string& CategoriaSAT);
    int32_t TipoVeiculo_Id(const std::string& CategoriaSAT);
    std::string VeiculoPlaca(const std::string& VeiculoCodigo);
    std::string ProdutoDescricaoSetText(const std::string& pCodigo);
    Variant ProdutoSetText(const std::string& Codigo);
    Variant Horario(const std::string& Filtro);
    int32_t MapaPoltronaId_Viagem(int32_t iViagem_Id);
    bool VerificarVendaMultiplasTarifas(int32_t Horario_Id);
    Variant CarregarAcaoDeVendaNoMenu(const std::string& pAgencia_Codigo);
    std::string TipoBilhete_Descricao(const std::string& pTipoBilhete_Codigo);
    Variant ViagemMotivoTipo();
    // 1 for an unknown description (the literal 1, whatever ids exist).
    int32_t ViagemMotivoTipo_Id(const std::string& MotivoViagem);
    std::string ViagemMotivoTipo_Descricao(int32_t MotivoViagem_Id);
    int32_t ViagemMotivoTipo_Id_Default();
    std::string ViagemMotivoTipo_Descricao_Default();
    int32_t ViagemMotivoTipo_Acompanhante_Id();
    std::string ViagemMotivoTipo_Acompanhante_Descricao();
    // Marks the rebooking reprinted. On a TCP session the agency must be the principal's.
    double ValorRemarcacao(const std::string& pAgencia, const std::string& pEmpresa, const std::string& pSerie,
                           const std::string& pModelo, const std::string& pBilhete);
    double ValorSubstituicao(const std::string& pEmpresa, const std::string& pSerie, const std::string& pModelo,
                             const std::string& pBilehte);
};
