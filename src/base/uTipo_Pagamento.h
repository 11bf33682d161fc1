// uTipo (payments and settlements): how a sale was paid (payment, card item, removed
// payment, point-of-sale payment split, cheque, POS card), the TEF settlement items by
// company and the anti-fraud analysis request, with the four enumerations of payment kind,
// card operation, settlement kind and selling module, which travel as their value names.
// TVendaPagamentoEmpresa and TAcertoTEFNew extend TVendaPagamento and TAcertoTEF in code;
// on the wire each lists its own fields in its own order.
#pragma once

#include <cstdint>
#include <string>

#include "base/KaBaseObject.h"
#include "base/uTipo_Base.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

VELUMAR_ENUM(TTipoPagamento, tpDinheiro, tpDebito, tpCredito, tpPIX, tpCarteiraDigital, tpCheque, tpPOS)
VELUMAR_ENUM(TTipoPagamentoOperacao, tpOpCredito, tpOpDebito)
VELUMAR_ENUM(TTipoAcertoTEF, acDinheiro, acCartao, acCheque, acTodos, acPOS, acPIX)
VELUMAR_ENUM(TTipoModulo, mdEncomenda, mdVenda, mdAlp, mdMenu, mdTelevenda, mdRequisitada, mdCancelamento)

// The card or electronic part of a payment: operation, acquirer, receipts and card.
class TVendaPagamentoItem {
public:
    int32_t Id = 0;
    int32_t PessoaCartao_Id = 0;
    int32_t VendaPagamento_Id = 0;
    std::string Operacao;
    TTipoPagamentoOperacao TipoOperacao = tpOpCredito;
    std::string Operadora;
    int32_t QtdParcela = 0;
    std::string AutorizacaoCodigo;
    std::string EstabelecimentoCodigo;
    std::string Comprovante1Via;
    std::string Comprovante2Via;
    std::string ComprovanteNSU;
    std::string CartaoNumero;
    std::string CartaoBandeira;
    platform::TDateTime DataHoraRegistro;
    platform::TDateTime DataHoraTransacao;
    bool eCancelamento = false;
    std::string Gateway;
};

VELUMAR_TRANSFER(TVendaPagamentoItem, "uTipo", Id, PessoaCartao_Id, VendaPagamento_Id, Operacao,
                 TipoOperacao, Operadora, QtdParcela, AutorizacaoCodigo, EstabelecimentoCodigo,
                 Comprovante1Via, Comprovante2Via, ComprovanteNSU, CartaoNumero, CartaoBandeira,
                 DataHoraRegistro, DataHoraTransacao, eCancelamento, Gateway)

// One payment of a sale, with its card item (created with it) and the digital wallet used.
class TVendaPagamento : public TKaBaseObject {
public:
    int32_t Id = 0;
    int32_t Venda_Id = 0;
    std::string Tipo;
    int32_t Agencia_Id = 0;
    std::string Agencia_Codigo;
    int32_t Usuario_Id = 0;
    std::string Funcionario_Codigo;
    TTipoPagamento TipoPagamento = tpDinheiro;
    platform::Currency Valor;
    platform::TDateTime DataHoraRegistro;
    TVendaPagamentoItem VendaPagamentoItem;
    int32_t CarteiraDigital_Id = 0;
    int32_t CarteiraDigitalItem_Id = 0;
    platform::Currency CarteiraDigital_ValorRecebido;
};

VELUMAR_TRANSFER(TVendaPagamento, "uTipo", Id, Venda_Id, Tipo, Agencia_Id, Agencia_Codigo,
                 Usuario_Id, Funcionario_Codigo, TipoPagamento, Valor, DataHoraRegistro,
                 VendaPagamentoItem, CarteiraDigital_Id, CarteiraDigitalItem_Id,
                 CarteiraDigital_ValorRecebido)

// A payment of a sale of a given company: the fields of TVendaPagamento with Empresa_Id
// after Id and Passageiro_Id after Venda_Id.
class TVendaPagamentoEmpresa : public TVendaPagamento {
public:
    int32_t Empresa_Id = 0;
    int32_t Passageiro_Id = 0;
};

VELUMAR_TRANSFER(TVendaPagamentoEmpresa, "uTipo", Id, Empresa_Id, Venda_Id, Passageiro_Id, Tipo,
                 Agencia_Id, Agencia_Codigo, Usuario_Id, Funcionario_Codigo, TipoPagamento, Valor,
                 DataHoraRegistro, VendaPagamentoItem, CarteiraDigital_Id, CarteiraDigitalItem_Id,
                 CarteiraDigital_ValorRecebido)

// A payment taken off a sale, and why.
class TVendaPagamentoExcluida {
public:
    int32_t Id = 0;
    int32_t Venda_Id = 0;
    int32_t Usuario_Id = 0;
    int32_t Agencia_Id = 0;
    int32_t VendaPagamento_Id = 0;
    int32_t VendaPagamentoItem_Id = 0;
    platform::Currency Valor;
    std::string Motivo;
};

VELUMAR_TRANSFER(TVendaPagamentoExcluida, "uTipo", Id, Venda_Id, Usuario_Id, Agencia_Id,
                 VendaPagamento_Id, VendaPagamentoItem_Id, Valor, Motivo)

// The TEF (card) data of one settlement item.
class TAcertoTEF {
public:
    std::string Rede;
    std::string Bandeira;
    std::string Modalidade;
    std::string Comprovante1Via;
    std::string Comprovante2Via;
    std::string NSUComprovante;
    std::string NSU;
    std::string CodigoEstabelecimento;
    std::string CodigoAutorizacao;
    std::string CodigoAutenticacao;
    std::string NumeroCartao;
    int32_t QtdParcela = 0;
    int32_t Venda_Id = 0;
    int32_t ALP_Id = 0;
    int32_t Encomenda_Id = 0;
    double Valor = 0;
    std::string Agencia;
};

VELUMAR_TRANSFER(TAcertoTEF, "uTipo", Rede, Bandeira, Modalidade, Comprovante1Via, Comprovante2Via,
                 NSUComprovante, NSU, CodigoEstabelecimento, CodigoAutorizacao, CodigoAutenticacao,
                 NumeroCartao, QtdParcela, Venda_Id, ALP_Id, Encomenda_Id, Valor, Agencia)

// One settlement item of the TEF settlement by company (an element of a JSON array).
class TAcerto : public TKaBaseObject {
public:
    int32_t Venda_Id = 0;
    int32_t ALP_Id = 0;
    int32_t Encomenda_Id = 0;
    int32_t PlanoPagto_Id = 0;
    TTipoAcertoTEF TipoAcerto = acDinheiro;
    TTipoModulo TipoModulo = mdEncomenda;
    TAcertoTEF TEF;
    std::string Agencia;
    std::string Agente;
    std::string NomeCliente;
    std::string NumeroAutorizacaoPOS;
    std::string NumeroCheque;
    double Valor = 0;
    double ValorPago = 0;
};

VELUMAR_TRANSFER(TAcerto, "uTipo", Venda_Id, ALP_Id, Encomenda_Id, PlanoPagto_Id, TipoAcerto,
                 TipoModulo, TEF, Agencia, Agente, NomeCliente, NumeroAutorizacaoPOS, NumeroCheque,
                 Valor, ValorPago)

// The TEF data recorded after a card transaction was confirmed: the fields of TAcertoTEF
// with Descricao first, CodigoHASH and Estabelecimento after Valor and the cancellation,
// reprint and debit flags at the end.
class TAcertoTEFNew : public TAcertoTEF {
public:
    std::string Descricao;
    std::string CodigoHASH;
    std::string Estabelecimento;
    bool eCancelamento = false;
    bool eReimpressao = false;
    bool eDebito = false;
};

VELUMAR_TRANSFER(TAcertoTEFNew, "uTipo", Descricao, Rede, Bandeira, Modalidade, Comprovante1Via,
                 Comprovante2Via, NSUComprovante, NSU, CodigoEstabelecimento, CodigoAutorizacao,
                 CodigoAutenticacao, NumeroCartao, QtdParcela, Venda_Id, ALP_Id, Encomenda_Id,
                 Valor, CodigoHASH, Estabelecimento, Agencia, eCancelamento, eReimpressao, eDebito)

// How a point-of-sale sale is paid: the total split by means of payment.
class TFormaPagamentoPDV {
public:
    int32_t Pessoa_Id = 0;
    int32_t Venda_Id = 0;
    platform::Currency ValorTotal;
    platform::Currency TotalPago;
    platform::Currency ValorDinheiro;
    platform::Currency ValorDebito;
    platform::Currency ValorPIX;
    platform::Currency ValorCredito;
    platform::Currency ValorDigital;
    platform::Currency ValorLink;
    platform::Currency ValorCheque;
    platform::Currency ValorPOS;
    platform::Currency ValorDesconto;
    platform::Currency ValorAcrescimo;
    platform::Currency DescontoPercentual;
    platform::Currency AcrescimoPercentual;
    std::string DescontoMsg;
    std::string Operacao;
    std::string Empresa;
    bool Televenda = false;
    bool MultiEmpresa = false;
    bool eVenda = false;
    bool eGratuidade = false;
    int32_t Passagem_Id = 0;
    bool TemMulta = false;
};

VELUMAR_TRANSFER(TFormaPagamentoPDV, "uTipo", Pessoa_Id, Venda_Id, ValorTotal, TotalPago,
                 ValorDinheiro, ValorDebito, ValorPIX, ValorCredito, ValorDigital, ValorLink,
                 ValorCheque, ValorPOS, ValorDesconto, ValorAcrescimo, DescontoPercentual,
                 AcrescimoPercentual, DescontoMsg, Operacao, Empresa, Televenda, MultiEmpresa,
                 eVenda, eGratuidade, Passagem_Id, TemMulta)

// A cheque given for a sale, pending confirmation.
class TCheque {
public:
    int32_t Id = 0;
    int32_t PlanoAcerto_Id = 0;
    int32_t Venda_Id = 0;
    int32_t Empresa_Id = 0;
    int32_t Pessoa_Id = 0;
    int32_t Banco_Id = 0;
    platform::TDateTime DataHoraRegistro;
    platform::TDateTime DataHoraPreDatado;
    std::string Agencia;
    std::string Conta;
    std::string NumeroCheque;
    std::string Observacao;
};

VELUMAR_TRANSFER(TCheque, "uTipo", Id, PlanoAcerto_Id, Venda_Id, Empresa_Id, Pessoa_Id, Banco_Id,
                 DataHoraRegistro, DataHoraPreDatado, Agencia, Conta, NumeroCheque, Observacao)

// A card payment taken on a stand-alone POS terminal, pending confirmation.
class TCartaoPOS {
public:
    int32_t Id = 0;
    int32_t PlanoAcerto_Id = 0;
    int32_t Venda_Id = 0;
    int32_t Empresa_Id = 0;
    int32_t RedeTEF_Id = 0;
    int32_t BandeiraTEF_Id = 0;
    platform::TDateTime DataHora;
    platform::Currency Valor;
    std::string NumeroDocumento;
    std::string NumeroAutorizacao;
    int32_t Tipo = 0;
};

VELUMAR_TRANSFER(TCartaoPOS, "uTipo", Id, PlanoAcerto_Id, Venda_Id, Empresa_Id, RedeTEF_Id,
                 BandeiraTEF_Id, DataHora, Valor, NumeroDocumento, NumeroAutorizacao, Tipo)

// Buyer, card and address data sent to the anti-fraud analysis of a card payment.
class TAnaliseAntiFraude {
public:
    std::string Logradouro;
    std::string NumeroCartao;
    std::string Bairro;
    platform::TDateTime DataNascimento;
    int32_t Venda_Id = 0;
    int32_t ALP_Id = 0;
    std::string DataVencimento;
    int32_t Autorizadora_Codigo = 0;
    std::string CEP;
    std::string Documento;
    int32_t Numero = 0;
    std::string UF_Sigla;
    std::string Nome;
    std::string Cidade;
    int32_t Transacao_Id = 0;
    std::string Pais;
    std::string Telefone;
    std::string CVV;
    int32_t TimeZone = 0;
    platform::Currency Valor;
    int32_t Cliente_Id = 0;
    std::string CPF;
    std::string Celular;
    std::string eMail;
    int32_t Parcelas = 0;
};

VELUMAR_TRANSFER_F(TAnaliseAntiFraude, "uTipo", Logradouro, NumeroCartao, Bairro, DataNascimento,
                   Venda_Id, ALP_Id, DataVencimento, Autorizadora_Codigo, CEP, Documento, Numero,
                   UF_Sigla, Nome, Cidade, Transacao_Id, Pais, Telefone, CVV, TimeZone, Valor,
                   Cliente_Id, CPF, Celular, eMail, Parcelas)
