// uConfirmacaoPoltrona: the one seat confirmation behind TServicoConfirmacao's ten members. A
// member is a row of the table in uConfirmacaoPoltrona.cpp; its columns are the switches
// where the members differ (family and input, marker, pricing form, re-pricing without the
// outside service, fare class, pricing-rule columns, ...). The input classes are brought to
// one TEntradaConfirmacao; the packet family runs the seat step over its marked seats, the
// object family once over the seat its input names. Nothing is written to the database.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Horario.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "sales/confirmation/uServicoConfirmacao.h"


// What every input class of the two families says about a sale, in one shape. Fields a
// class does not have stay at their defaults.
struct TEntradaConfirmacao {
    std::string Agencia_Codigo;
    platform::TDateTime DataVenda;
    platform::TDateTime DataViagem;
    bool Jovem = false, JovemParcial = false, EstudanteParcial = false, Militar = false, Crianca = false;
    bool IdosoParcial = false, IdosoGratuito = false, AcaoPromocional = false, PasseDeficiente = false;
    bool PasseDeficienteParcial = false, MelhorIdade = false, PasseLivre = false, VendaCasada = false;
    bool eOperacaoSimultanea = false;
    int32_t AcaoPromocional_Id = 0;
    std::string Embarque_Codigo, Origem_Codigo, Desembarque_Codigo, Destino_Codigo;
    std::string ConexaoEmbarque_Codigo, ConexaoOrigem_Codigo, ConexaoDesembarque_Codigo, ConexaoDestino_Codigo;
    std::string Empresa_Codigo, Modelo_Codigo, Serie_Codigo;
    int32_t Bilhete_Inicial = 0;
    int32_t PoltronaSelecionada = 0;
    TPasseLivre DadosPasseLivre;
    TTipoConfirmarTipo TipoConfirmacao = tpConfirmacao;
    TImpressoPersistent FImpresso;
    TContrato Contrato;
    TSessao Sessao;
    std::string Aproveitamento;
    int32_t ClasseTarifaria_Id = 0;
    std::string ClasseTarifaria_Descricao, ClasseTarifaria_Tipo;
    platform::Currency ClasseTarifaria_Percentual;
    // The schedule.
    platform::TDateTime DataHoraSaida, DataHoraViagem;
    int32_t Linha_Id = 0, Horario_Id = 0, Viagem_Id = 0, Conexao_Id = 0, Semaforo_Id = 0;
    std::string Linha_Codigo, Linha_Descricao, Linha_Prefixo, HorarioEmpresa_Codigo, Sentido, Categoria;
};

enum class TMembroConfirmacao {
    Poltrona_v3,
    Poltrona,
    PoltronaClasseTarifaria,
    SubstituicaoOperacaoSimultanea,
    Fast,
    FastPrecificacao,
    FastPrecificacaoV2,
    FastPrecificacaoV3,
    OperacaoSimultanea,
    PDV,
};

// The packet family: every "Nova" seat of the marked-seat packet; FcdsMarcacaoNova comes back
// whole. The object family: the one seat of the input (Poltronas are ignored).
bool ConfirmarMarcacao(TServicoConfirmacao::TApoio& Apoio, TMembroConfirmacao Membro, TEntradaConfirmacao& Entrada,
                       platform::Variant& FcdsPassagem, platform::Variant* FcdsMarcacaoNova,
                       platform::Variant* FcdsMarcacaoConexao, std::string& fMsg, bool VendaCasada, bool IdaEVolta);
