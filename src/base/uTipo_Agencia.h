// uTipo (agencies and back office): agency cash opening and statements, partner
// settlements and their items, boarding and baggage-tag look-ups, bus-in-transit queries
// and arrival/departure records, form-stock and stock-shipment filters, the ticket
// search filter, the RMD form type, and an agency's account in the card programme.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// Opening (and closing) of an agency cash period.
class TMovimentoFinanceiroAbertura {
public:
    int32_t Id = 0;
    platform::TDateTime DataHoraAbertura;
    platform::TDateTime DataHoraFechamento;
    platform::TDateTime DataHoraAlteracao;
    int32_t Usuario_Id = 0;
    int32_t Seccionamento_Id = 0;
    std::string Observacao;
};

VELUMAR_TRANSFER(TMovimentoFinanceiroAbertura, "uTipo", Id, DataHoraAbertura, DataHoraFechamento,
                 DataHoraAlteracao, Usuario_Id, Seccionamento_Id, Observacao)

// Filter of an agency's cash statement for one sale day.
class TExtratoMovimentoFinanceiroDinheiro {
public:
    std::string Agencia_Codigo;
    platform::TDateTime DataVenda;
};

VELUMAR_TRANSFER(TExtratoMovimentoFinanceiroDinheiro, "uTipo", Agencia_Codigo, DataVenda)

// Filter of an agency's card-programme cash statement over a period.
class TExtratoTransacaoKacardDinheiro {
public:
    std::string Agencia_Codigo;
    platform::TDateTime DataInicial;
    platform::TDateTime DataFinal;
    int32_t TipoDePeriodo = 0;
};

VELUMAR_TRANSFER(TExtratoTransacaoKacardDinheiro, "uTipo", Agencia_Codigo, DataInicial, DataFinal,
                 TipoDePeriodo)

// Settlement of a partner agency over a period: cash, commission, bank slip and occurrences.
class TFechamentoParceiro {
public:
    int32_t Id = 0;
    std::string Empresa_Codigo;
    int32_t Seccionamento_Id = 0;
    std::string TipoDocumento;
    std::string CodigoReceita;
    platform::TDateTime DataFechamentoInicial;
    platform::TDateTime DataFechamentoFinal;
    platform::TDateTime DataEmissao;
    platform::TDateTime DataVencimento;
    platform::Currency ValorEmDinheiro;
    platform::Currency ValorEmComissao;
    platform::Currency ValorDoBoleto;
    platform::Currency ValorOcorrencia;
};

VELUMAR_TRANSFER(TFechamentoParceiro, "uTipo", Id, Empresa_Codigo, Seccionamento_Id, TipoDocumento,
                 CodigoReceita, DataFechamentoInicial, DataFechamentoFinal, DataEmissao,
                 DataVencimento, ValorEmDinheiro, ValorEmComissao, ValorDoBoleto, ValorOcorrencia)

// One day of a partner settlement.
class TFechamentoParceiroItem {
public:
    int32_t Id = 0;
    int32_t FechamentoParceiro_Id = 0;
    platform::TDateTime DataFechamento;
    platform::Currency ValorEmDinheiro;
    platform::Currency ValorEmComissao;
    platform::Currency ValorSaldo;
    platform::Currency ValorOcorrencia;
};

VELUMAR_TRANSFER(TFechamentoParceiroItem, "uTipo", Id, FechamentoParceiro_Id, DataFechamento,
                 ValorEmDinheiro, ValorEmComissao, ValorSaldo, ValorOcorrencia)

// Filter of the boarding look-up of an agency for one departure.
class TConsultaEmbarqueAgencia {
public:
    std::string Embarque_Codigo;
    std::string Linha_Codigo;
    std::string Horario_Sentido;
    platform::TDateTime Viagem_DataSaida;
    std::string Viagem_HoraSaida;
    platform::TDateTime Viagem_DataViagem;
    bool SomenteNaoEmbarcadaApp = false;
    int32_t Usuario_Id = 0;
};

VELUMAR_TRANSFER(TConsultaEmbarqueAgencia, "uTipo", Embarque_Codigo, Linha_Codigo, Horario_Sentido,
                 Viagem_DataSaida, Viagem_HoraSaida, Viagem_DataViagem, SomenteNaoEmbarcadaApp,
                 Usuario_Id)

// One baggage tag of a boarded passenger, with the ticket it belongs to.
class TConsultaEmbarqueItemBagagem {
public:
    int32_t Id = 0;
    int32_t Embarque_Id = 0;
    int32_t EmbarqueItem_Id = 0;
    int32_t EmbarqueItemBagagem_Id = 0;
    int32_t Passagem_Id = 0;
    std::string Empresa;
    std::string Serie;
    std::string Modelo;
    int32_t Numero = 0;
    int32_t EmbarqueUsuario_Id = 0;
    platform::TDateTime EmbarqueDataHora;
    int32_t DesembarqueUsuario_Id = 0;
    platform::TDateTime DesembarqueDataHora;
    bool OffLine = false;
    std::string Linha_Codigo;
    std::string Linha_Sentido;
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;
    std::string DadosAntigo_Empresa;
    std::string DadosAntigo_Modelo;
    std::string DadosAntigo_Serie;
    int32_t DadosAntigo_Numero = 0;
};

VELUMAR_TRANSFER(TConsultaEmbarqueItemBagagem, "uTipo", Id, Embarque_Id, EmbarqueItem_Id,
                 EmbarqueItemBagagem_Id, Passagem_Id, Empresa, Serie, Modelo, Numero,
                 EmbarqueUsuario_Id, EmbarqueDataHora, DesembarqueUsuario_Id, DesembarqueDataHora,
                 OffLine, Linha_Codigo, Linha_Sentido, DataSaida, HoraSaida, DadosAntigo_Empresa,
                 DadosAntigo_Modelo, DadosAntigo_Serie, DadosAntigo_Numero)

// Filter of the bus-in-transit query (dates and times as texts).
class TConsultaCarroTransito {
public:
    int32_t Ordem = 0;
    int32_t TipoPeriodo = 0;
    std::string Seccionamento_Codigo;
    std::string DataInicial;
    std::string DataFinal;
    std::string Linha_Codigo;
    std::string Horario_Sentido;
    std::string Viagem_DataSaida;
    std::string Viagem_HoraSaida;
    std::string Viagem_MapaViagem;
    std::string Viagem_MapaEletronico;
    std::string Viagem_Tipo;
    std::string Viagem_Intermediaria;
    std::string Veiculo_Codigo;
    std::string Cobrador_Codigo;
    std::string Motorista_Codigo;
    bool ReceitaTotal = false;
};

VELUMAR_TRANSFER(TConsultaCarroTransito, "uTipo", Ordem, TipoPeriodo, Seccionamento_Codigo,
                 DataInicial, DataFinal, Linha_Codigo, Horario_Sentido, Viagem_DataSaida,
                 Viagem_HoraSaida, Viagem_MapaViagem, Viagem_MapaEletronico, Viagem_Tipo,
                 Viagem_Intermediaria, Veiculo_Codigo, Cobrador_Codigo, Motorista_Codigo,
                 ReceitaTotal)

// Arrival and departure of a bus at an agency, as keyed in.
class TDigitacaoCarro {
public:
    int32_t Id = 0;
    int32_t Viagem_Id = 0;
    int32_t ViagemItem_Id = 0;
    int32_t Pessoa_Id_Agente = 0;
    int32_t Pessoa_Id_Agente2 = 0;
    std::string Seccionamento_Codigo;
    platform::TDateTime DataRegistro;  // date
    platform::TDateTime HoraRegistro;  // time
    platform::TDateTime DataChegada;
    platform::TDateTime HoraChegada;
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;
    int32_t PassChegada = 0;
    int32_t PassSaida = 0;
    int32_t PassEmbarque = 0;
    int32_t PassDesembarque = 0;
    std::string Obs;
    std::string MotivoAtraso;
    int32_t MotivoAtraso_Id = 0;
    std::string MotivoAtraso_Descricao;
    bool eImportado = false;
};

VELUMAR_TRANSFER(TDigitacaoCarro, "uTipo", Id, Viagem_Id, ViagemItem_Id, Pessoa_Id_Agente,
                 Pessoa_Id_Agente2, Seccionamento_Codigo, DataRegistro, HoraRegistro, DataChegada,
                 HoraChegada, DataSaida, HoraSaida, PassChegada, PassSaida, PassEmbarque,
                 PassDesembarque, Obs, MotivoAtraso, MotivoAtraso_Id, MotivoAtraso_Descricao,
                 eImportado)

// Filter of the form-stock interval query; each flag has a companion Set flag telling whether it was given.
class TConsEstoqueIntervalo {
public:
    std::string Seccionamento_Codigo;
    std::string Funcionario_Codigo;
    std::string Produto_Codigo;
    bool Utilizado = false;
    bool UtilizadoSet = false;
    bool Cancelado = false;
    bool CanceladoSet = false;
    bool Destruido = false;
    bool DestruidoSet = false;
    bool EmTransito = false;
    bool EmTransitoSet = false;
    bool Extraviado = false;
    bool ExtraviadoSet = false;
    std::string Tipo;
};

VELUMAR_TRANSFER(TConsEstoqueIntervalo, "uTipo", Seccionamento_Codigo, Funcionario_Codigo,
                 Produto_Codigo, Utilizado, UtilizadoSet, Cancelado, CanceladoSet, Destruido,
                 DestruidoSet, EmTransito, EmTransitoSet, Extraviado, ExtraviadoSet, Tipo)

// Filter of the form-stock shipment queries.
class TRemessaEstoqueClass {
public:
    std::string Agencia_Codigo;
    int32_t Confirmada = 0;
    int32_t Estornada = 0;
    std::string AgenteOrigem_Codigo;
    std::string AgenteDestino_Codigo;
    std::string Agencia_Origem_Codigo;
    std::string Agencia_Destino_Codigo;
    platform::TDateTime DataRemessaInicial;
    platform::TDateTime DataRemessaFinal;
    int32_t Recebido = 0;
    platform::TDateTime DataRecInicial;
    platform::TDateTime DataRecFinal;
};

VELUMAR_TRANSFER(TRemessaEstoqueClass, "uTipo", Agencia_Codigo, Confirmada, Estornada,
                 AgenteOrigem_Codigo, AgenteDestino_Codigo, Agencia_Origem_Codigo,
                 Agencia_Destino_Codigo, DataRemessaInicial, DataRemessaFinal, Recebido,
                 DataRecInicial, DataRecFinal)

// Filter of the ticket search (dates and numbers as texts).
class TConsultaPassagem {
public:
    std::string Empresa_Codigo;
    std::string Modelo_Codigo;
    std::string Serie_Codigo;
    std::string Bilhete;
    std::string Agencia_Codigo;
    std::string PoltronaInicial;
    std::string PoltronaFinal;
    std::string Linha_Codigo;
    std::string Linha_Tipo;
    std::string EmpresaViajou_Codigo;
    std::string HoraSaida;
    std::string Sentido;
    std::string Viagem_Sentido;
    std::string PoderConcedente_Id;
    std::string TipoVeiculo_Id;
    std::string DataVendaInicial;
    std::string DataVendaFinal;
    std::string DataSaidaInicial;
    std::string DataSaidaFinal;
    std::string DataViagemInicial;
    std::string DataViagemFinal;
    std::string Passageiro_NomeComecado;
    std::string Passageiro_NomeContendo;
    std::string FFiltro;
    std::string Passageiro_CPF;
};

VELUMAR_TRANSFER(TConsultaPassagem, "uTipo", Empresa_Codigo, Modelo_Codigo, Serie_Codigo, Bilhete,
                 Agencia_Codigo, PoltronaInicial, PoltronaFinal, Linha_Codigo, Linha_Tipo,
                 EmpresaViajou_Codigo, HoraSaida, Sentido, Viagem_Sentido, PoderConcedente_Id,
                 TipoVeiculo_Id, DataVendaInicial, DataVendaFinal, DataSaidaInicial, DataSaidaFinal,
                 DataViagemInicial, DataViagemFinal, Passageiro_NomeComecado,
                 Passageiro_NomeContendo, FFiltro, Passageiro_CPF)

// A type of RMD form.
class TTipoRmd {
public:
    std::string Codigo;
    std::string Descricao;
};

VELUMAR_TRANSFER(TTipoRmd, "uTipo", Codigo, Descricao)

// An agency's account in the card programme (a plain record, not marshalled).
struct TSeccionamentoCartaoKacard {
    int32_t Id = 0;
    int32_t Seccionamento_Id = 0;
    int32_t Pessoa_Id = 0;
    std::string CartaoNumero;
    std::string CartaoCarteira;
    std::string CartaoSenha;
    bool Ativo = false;
};
