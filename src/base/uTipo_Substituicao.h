// uTipo (substitutions): the data of a ticket being substituted that the BP-e issue reads
// (the replaced ticket, its complement row when there is one, and the cashback rule of the
// new ticket), and the substitution request of the sales module in its three versions.
// TVendaSubstituicaoV2 adds the cashback rule after the fields of TVendaSubstituicao;
// TVendaSubstituicaoV3 adds ValorRestituirViaCashback after ValorRestituirViaAgencia.
// The versions extend one another in code; each lists its fields in its own wire order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uTipo_Passagem.h"
#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// A ticket being substituted, as the BP-e issue reads it. The replaced ticket and the
// cashback rule exist from construction; the complement row is there only when the caller
// sets it (null on the wire otherwise).
class TDadosPassagemSubstituicao {
public:
    int32_t Passagem_Id = 0;
    bool eVoucher = false;
    bool eRemarcacao = false;
    bool eConexao = false;
    bool eMelhorIdade = false;
    bool eSubstituicao = false;
    bool SubstituicaoDeVoucherOuBPe = false;
    bool SubstituicaoPorTrocaDeEmpresa = false;
    std::string ChaveDeAcesso;
    std::string Protocolo;
    std::string CodigoLinha;
    std::string Sentido;
    std::string Categoria;
    std::string Origem;
    std::string Destino;
    std::string Embarque;
    std::string Desembarque;
    std::string PassNome;
    std::string PassDoc;
    int32_t PassId = 0;
    int32_t PassTipoDoc = 0;
    std::string PassCPF;
    std::string PassTelefone;
    std::string PassCelular;
    std::string PassEmail;
    platform::TDateTime PassDataNascimento;
    platform::TDateTime DataHoraSaida;
    platform::TDateTime DataHoraEmbarque;
    platform::TDateTime DataViagem;  // date
    platform::TDateTime DataSaida;  // date
    platform::Currency TotalPago;
    platform::Currency DiferencaValor;
    bool TemIntermediacaoValor = false;
    bool TemTaxaServicoValor = false;
    platform::Currency IntermediacaoValor;
    platform::Currency TaxaServicoValor;
    bool eParcial = false;
    TMSGPA50 PassagemSubstituida;
    std::shared_ptr<TMSGPA50Complemento> PassagemSubstituidaComplemento;
    std::string PassagemSubstituidaFormaPagamento;
    std::string Contrato_EmpresaCodigo;
    int32_t TrocaTitularAutorizacao_Existe = 0;
    std::string TrocaTitularAutorizacao_Usuario;
    TCashBack Cashback;
};

VELUMAR_TRANSFER(TDadosPassagemSubstituicao, "uTipo", Passagem_Id, eVoucher, eRemarcacao, eConexao,
                 eMelhorIdade, eSubstituicao, SubstituicaoDeVoucherOuBPe,
                 SubstituicaoPorTrocaDeEmpresa, ChaveDeAcesso, Protocolo, CodigoLinha, Sentido,
                 Categoria, Origem, Destino, Embarque, Desembarque, PassNome, PassDoc, PassId,
                 PassTipoDoc, PassCPF, PassTelefone, PassCelular, PassEmail, PassDataNascimento,
                 DataHoraSaida, DataHoraEmbarque, DataViagem, DataSaida, TotalPago, DiferencaValor,
                 TemIntermediacaoValor, TemTaxaServicoValor, IntermediacaoValor, TaxaServicoValor,
                 eParcial, PassagemSubstituida, PassagemSubstituidaComplemento,
                 PassagemSubstituidaFormaPagamento, Contrato_EmpresaCodigo,
                 TrocaTitularAutorizacao_Existe, TrocaTitularAutorizacao_Usuario, Cashback)

// Substitution (exchange or rebooking) of a sold ticket: values to charge or refund and the session.
class TVendaSubstituicao {
public:
    int32_t Venda_Id = 0;
    int32_t ALP_Id = 0;
    int32_t PassagemVinculo_Id = 0;
    int32_t SubstituicaoIsencao_Id = 0;
    int32_t PassagemVinculo_Principal = 0;
    bool PassagemVinculo_PrincipalBPe = false;
    int32_t PassagemVinculo_Vinculada = 0;
    platform::Currency ValorDiferenca;
    platform::Currency ValorRemarcacao;
    platform::Currency ValorRestituirViaFatura;
    platform::Currency ValorRestituirViaAgencia;
    platform::Currency ValorRecebido;
    bool Ressarcimento = false;
    bool TrocaDeEmpresa = false;
    bool eRemarcacao = false;
    int32_t SessaoSeccionamento_Id = 0;
    std::string SessaoSeccionamento_Codigo;
    std::string SessaoSeccionamento_Nome;
    int32_t SessaoFuncionario_Id = 0;
    std::string SessaoFuncionario_CodigoSAT;
    std::string SessaoFuncionario_NomeUsual;
    int32_t SessaoUsuario_Id = 0;
    int32_t Contrato_Id = 0;
    platform::Currency ValorRequisitada;
    bool eIsento = false;
    platform::TDateTime PassagemDataVendaOriginal;
    int32_t VendaPessoa_Id = 0;
    bool RestituirCarteiraDigital = false;
    platform::Currency ValorSeguroViagem;
};

VELUMAR_TRANSFER(TVendaSubstituicao, "uTipo", Venda_Id, ALP_Id, PassagemVinculo_Id,
                 SubstituicaoIsencao_Id, PassagemVinculo_Principal, PassagemVinculo_PrincipalBPe,
                 PassagemVinculo_Vinculada, ValorDiferenca, ValorRemarcacao,
                 ValorRestituirViaFatura, ValorRestituirViaAgencia, ValorRecebido, Ressarcimento,
                 TrocaDeEmpresa, eRemarcacao, SessaoSeccionamento_Id, SessaoSeccionamento_Codigo,
                 SessaoSeccionamento_Nome, SessaoFuncionario_Id, SessaoFuncionario_CodigoSAT,
                 SessaoFuncionario_NomeUsual, SessaoUsuario_Id, Contrato_Id, ValorRequisitada,
                 eIsento, PassagemDataVendaOriginal, VendaPessoa_Id, RestituirCarteiraDigital,
                 ValorSeguroViagem)

// The substitution with the cashback rule of the new ticket.
class TVendaSubstituicaoV2 : public TVendaSubstituicao {
public:
    TCashBack Cashback;
};

VELUMAR_TRANSFER(TVendaSubstituicaoV2, "uTipo", Venda_Id, ALP_Id, PassagemVinculo_Id,
                 SubstituicaoIsencao_Id, PassagemVinculo_Principal, PassagemVinculo_PrincipalBPe,
                 PassagemVinculo_Vinculada, ValorDiferenca, ValorRemarcacao,
                 ValorRestituirViaFatura, ValorRestituirViaAgencia, ValorRecebido, Ressarcimento,
                 TrocaDeEmpresa, eRemarcacao, SessaoSeccionamento_Id, SessaoSeccionamento_Codigo,
                 SessaoSeccionamento_Nome, SessaoFuncionario_Id, SessaoFuncionario_CodigoSAT,
                 SessaoFuncionario_NomeUsual, SessaoUsuario_Id, Contrato_Id, ValorRequisitada,
                 eIsento, PassagemDataVendaOriginal, VendaPessoa_Id, RestituirCarteiraDigital,
                 ValorSeguroViagem, Cashback)

// The substitution with the part of the refund paid back as cashback.
class TVendaSubstituicaoV3 : public TVendaSubstituicaoV2 {
public:
    platform::Currency ValorRestituirViaCashback;
};

VELUMAR_TRANSFER(TVendaSubstituicaoV3, "uTipo", Venda_Id, ALP_Id, PassagemVinculo_Id,
                 SubstituicaoIsencao_Id, PassagemVinculo_Principal, PassagemVinculo_PrincipalBPe,
                 PassagemVinculo_Vinculada, ValorDiferenca, ValorRemarcacao,
                 ValorRestituirViaFatura, ValorRestituirViaAgencia, ValorRestituirViaCashback,
                 ValorRecebido, Ressarcimento, TrocaDeEmpresa, eRemarcacao, SessaoSeccionamento_Id,
                 SessaoSeccionamento_Codigo, SessaoSeccionamento_Nome, SessaoFuncionario_Id,
                 SessaoFuncionario_CodigoSAT, SessaoFuncionario_NomeUsual, SessaoUsuario_Id,
                 Contrato_Id, ValorRequisitada, eIsento, PassagemDataVendaOriginal, VendaPessoa_Id,
                 RestituirCarteiraDigital, ValorSeguroViagem, Cashback)
