// uCLPassagem: the parameter objects of sale recording and of the seat check. The sale
// confirmations take a TConfirmacaoParam as JSON; the ticket module takes a TPassagem (a
// ticket, with its places, operators, form batch and passenger as nested objects); the
// seat check takes and gives back a TPoltrona. They travel as "uCLPassagem.<Class>" with
// the fields under the names declared here, in this order. The unit has a TPassageiro of
// its own, unlike the shared-types unit's, so the unit lives in namespace uCLPassagem.
// Members keep the names the ticket module works with, "F" included; the two computed
// readings of TPassagem are the methods TipoSI() and Viagem_Sentido().
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Transfer.h"

namespace uCLPassagem {

// A confirmation prices and records without selling; a sale sells.
VELUMAR_ENUM(TConfirmarTipo, ctConfirmacao, ctVenda)

// The input of the sale-confirmation methods: the priced ticket rows to record (a data
// packet), who sells where, the ticket-type flags of the sale, the forms used, the kind of
// confirmation and of sale, and the caller's session. Venda_Id is the sale to add to.
class TConfirmacaoParam {
public:
    platform::Variant Passagem;  // data packet
    std::string Agencia_Codigo;
    std::string Agente_CodigoSAT;
    std::string TipoRMD_Codigo;
    std::string NumeroRMD;
    std::string TipoLinha;
    bool MarcarTarifaMaior = false;
    bool TipoBilheteJovem = false;
    bool TipoBilheteMilitar = false;
    bool TipoBilheteIdosoParcial = false;
    bool TipoBilheteIdoso = false;
    bool TipoBilheteCortesia = false;
    bool TipoBilheteGratuito = false;
    bool TipoBilheteMelhorIdade = false;
    bool TipoBilheteEstudanteParcial = false;
    bool TipoBilheteAcaoPromocional = false;
    bool TipoVoucherConfigurado = false;
    int32_t AcaoPromocional_VendaBilhete_Id = 0;
    bool PodeSobreporReserva = false;
    platform::TDateTime DataViagem;
    platform::TDateTime DataVenda;
    int32_t Funcionario_Id = 0;
    int32_t Venda_Id = 0;
    int32_t Usuario_Id = 0;
    int32_t Motivo_Codigo = 0;
    TImpressoPersistent Impresso;
    TImpressoPersistent ImpressoClone;
    bool VinculoECF_Aberto = false;
    TConfirmarTipo TipoConfirmacao = ctConfirmacao;
    TTipoAtendimento TipoAtendimento = ctNormal;
    TSessao Sessao;
    bool PassagemVinculada_Gravar = false;
    bool PodeMarcarHorarioBloqueado = false;
    std::string TrocaTitularidade_Usuario;
};

VELUMAR_TRANSFER(TConfirmacaoParam, "uCLPassagem", Passagem, Agencia_Codigo, Agente_CodigoSAT,
                 TipoRMD_Codigo, NumeroRMD, TipoLinha, MarcarTarifaMaior, TipoBilheteJovem,
                 TipoBilheteMilitar, TipoBilheteIdosoParcial, TipoBilheteIdoso, TipoBilheteCortesia,
                 TipoBilheteGratuito, TipoBilheteMelhorIdade, TipoBilheteEstudanteParcial,
                 TipoBilheteAcaoPromocional, TipoVoucherConfigurado,
                 AcaoPromocional_VendaBilhete_Id, PodeSobreporReserva, DataViagem, DataVenda,
                 Funcionario_Id, Venda_Id, Usuario_Id, Motivo_Codigo, Impresso, ImpressoClone,
                 VinculoECF_Aberto, TipoConfirmacao, TipoAtendimento, Sessao,
                 PassagemVinculada_Gravar, PodeMarcarHorarioBloqueado, TrocaTitularidade_Usuario)

// A stop or agency.
class TSeccionamentoClass {
public:
    std::string FCodigo;
    std::string FNome;
};

VELUMAR_TRANSFER(TSeccionamentoClass, "uCLPassagem", FCodigo, FNome)

// An employee.
class TFuncionarioClass {
public:
    int32_t FId = 0;
    std::string FCodigo;
    std::string FCodigoSAT;
    std::string FNome;
    std::string FNomeUsual;
    std::string FTipoRMD;
};

VELUMAR_TRANSFER(TFuncionarioClass, "uCLPassagem", FId, FCodigo, FCodigoSAT, FNome, FNomeUsual,
                 FTipoRMD)

// A printed-form batch (RMD).
class TRMD {
public:
    std::string FTipo;
    std::string FModelo;
    std::string FSerie;
    std::string FNumero;
};

VELUMAR_TRANSFER(TRMD, "uCLPassagem", FTipo, FModelo, FSerie, FNumero)

// The ticket's passenger.
class TPassageiro {
public:
    std::string FNome;
    std::string FNumDoc;
    std::string FOrgExp;
    std::string FTelefone;
};

VELUMAR_TRANSFER(TPassageiro, "uCLPassagem", FNome, FNumDoc, FOrgExp, FTelefone)

// One ticket for the ticket module. The form is company code (FCodigo), model, series and
// number; FOperacao is an operation code the ticket module interprets; FClassificacao and
// FTipoSI go to the legacy ticket columns Class and TipoSI.
class TPassagem {
public:
    int32_t FOperacao = 0;
    int32_t FPassagem_Id = 0;
    std::string FCodigo;
    std::string FModelo;
    std::string FSerie;
    std::string FNumero;
    std::string FTipo;
    std::string FSituacao;
    std::string FPoltrona;
    platform::Currency FTarifa;
    platform::Currency FSeguro;
    platform::Currency FPedagio;
    platform::Currency FTaxaEmbarque;
    platform::Currency FBalsa;
    platform::Currency FExcessoBagagem;
    platform::Currency FDesconto;
    platform::Currency FAcrescimo;
    TSeccionamentoClass FOrigem;
    TSeccionamentoClass FDestino;
    TSeccionamentoClass FEmbarque;
    TSeccionamentoClass FDesembarque;
    platform::TDateTime FVenda_Data;
    platform::TDateTime FVenda_Hora;
    std::string FVenda_Linha;
    platform::TDateTime FVenda_DataCaixa;
    platform::TDateTime FVenda_DataDigitacao;
    platform::TDateTime FViagem_DataSaida;
    platform::TDateTime FViagem_HoraSaida;
    platform::TDateTime FViagem_DataPartida;
    platform::TDateTime FViagem_HoraPartida;
    std::string FViagem_Sentido;  // as written ("Ida", "Volta"); Viagem_Sentido() gives the code
    std::string FViagem_Linha;
    std::string FViagem_LinhaTipo;
    std::string FViagem_Empresa;
    std::string FViagem_Categoria;
    std::string FViagem_Motivo;
    std::string FRequisicao;
    TRMD FRMD;
    TPassageiro FPassageiro;
    TSeccionamentoClass FAgencia_Emitiu;
    TSeccionamentoClass FAgencia_Marcou;
    TFuncionarioClass FOperador_Emitiu;
    TFuncionarioClass FOperador_Confirmou;
    TFuncionarioClass FOperador_Digitou;
    TFuncionarioClass FOperador_Reservou;
    std::string FALP_Numero;
    std::string FClassificacao = "02";
    std::string FTipoSI;  // as written; TipoSI() gives what the ticket table stores
    bool PodeSobreporReserva = false;

    // The stored text, or "00" when it is empty or blank.
    std::string TipoSI() const;
    // The direction code of the legacy ticket table: "1" for "Ida" (any letter case),
    // "2" for anything else, an empty direction included.
    std::string Viagem_Sentido() const;
};

VELUMAR_TRANSFER(TPassagem, "uCLPassagem", FOperacao, FPassagem_Id, FCodigo, FModelo, FSerie,
                 FNumero, FTipo, FSituacao, FPoltrona, FTarifa, FSeguro, FPedagio, FTaxaEmbarque,
                 FBalsa, FExcessoBagagem, FDesconto, FAcrescimo, FOrigem, FDestino, FEmbarque,
                 FDesembarque, FVenda_Data, FVenda_Hora, FVenda_Linha, FVenda_DataCaixa,
                 FVenda_DataDigitacao, FViagem_DataSaida, FViagem_HoraSaida, FViagem_DataPartida,
                 FViagem_HoraPartida, FViagem_Sentido, FViagem_Linha, FViagem_LinhaTipo,
                 FViagem_Empresa, FViagem_Categoria, FViagem_Motivo, FRequisicao, FRMD, FPassageiro,
                 FAgencia_Emitiu, FAgencia_Marcou, FOperador_Emitiu, FOperador_Confirmou,
                 FOperador_Digitou, FOperador_Reservou, FALP_Numero, FClassificacao, FTipoSI,
                 PodeSobreporReserva)

// The seat to check, in and out: the same inputs as the seat check itself.
class TPoltrona {
public:
    std::string FAgencia;
    std::string FAgente;
    std::string FLinha;
    platform::TDateTime FDataSaida;
    platform::TDateTime FHoraSaida;
    std::string FSentido;
    std::string FEmbarque;
    std::string FDesembarque;
    int32_t FPoltrona = 0;
    bool FPodeSobreporReserva = false;
    int32_t FPassagem_Id = 0;
};

VELUMAR_TRANSFER(TPoltrona, "uCLPassagem", FAgencia, FAgente, FLinha, FDataSaida, FHoraSaida,
                 FSentido, FEmbarque, FDesembarque, FPoltrona, FPodeSobreporReserva, FPassagem_Id)

}  // namespace uCLPassagem
