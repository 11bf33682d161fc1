// uClassBPe: TKaClassBPe, the older copy of the BP-e document model that survives as the
// type of the issue method's DadosBPe parameter. Nothing reads or writes its groups; it
// only has to travel both ways unchanged. Its groups repeat those of KaBPe.Adicionais
// without the later additions (no URLQRCode, no UtilizarDados, no installation and IBGE
// codes nor print messages of the ticket, no SGP prefix nor MONITRIIP flags of the trip)
// and without the proxy, sale, substitution, fee and insurance groups. Every field travels
// under its field name ("FIdentificacao", "FCodigoUF"), as the clients send it. The groups
// that match the component's model to the field take their fields from it.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Base.h"
#include "bpe/KaBPe.Adicionais.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// tpICMS, the first name, is the value a new TKaClassBPe_ICMS starts with.
VELUMAR_ENUM_NAMES(TTipoICMS_BPe, tpICMS, tpICMS00, tpICMS20, tpICMS45, tpICMS90, tpICMSOutraUF,
                   tpICMSUFFim)

class TKaClassBPe_Identificacao {
public:
    // Codes and counters start at zero, so a group nobody filled in travels with known values
    // instead of leftover memory.
    int32_t CodigoUF = 0;
    int32_t TipoAmbiente = 0;
    std::string Modelo;
    std::string Serie;
    int32_t Numero = 0;
    // The key is text: it has 44 digits, far more than an integer field could hold.
    std::string ChaveAcesso;
    int32_t CodigoVerificador = 0;
    int32_t ModalidadeTransporte = 0;
    platform::TDateTime DataHoraEmissao;
    int32_t TipoEmissao = 0;
    std::string VersaoAplicativo;
    int32_t TipoBPe = 0;
    int32_t PresencaComprador = 0;
    std::string UFInicioViagem;
    std::string CodigoInicioViagem;
    std::string UFFimViagem;
    std::string CodigoFimViagem;
    platform::TDateTime DataHoraEntradaContingencia;
    std::string JustificativaContingencia;
    int32_t ViaImpressao = 0;
    std::string URLConsulta;
};
// The list repeats the class's members by name. A member added to the class but not here would not
// travel, and renaming one changes the name clients must send: CodigoUF goes as "FCodigoUF".
VELUMAR_TRANSFER_F(TKaClassBPe_Identificacao, "uClassBPe", CodigoUF, TipoAmbiente, Modelo, Serie,
                   Numero, ChaveAcesso, CodigoVerificador, ModalidadeTransporte, DataHoraEmissao,
                   TipoEmissao, VersaoAplicativo, TipoBPe, PresencaComprador, UFInicioViagem,
                   CodigoInicioViagem, UFFimViagem, CodigoFimViagem, DataHoraEntradaContingencia,
                   JustificativaContingencia, ViaImpressao, URLConsulta)

class TKaClassBPe_Endereco : public TKaBPe_Endereco {};
// The class adds nothing of its own, so the list names the inherited fields. A field added to
// TKaBPe_Endereco does not join this older model until it is named here.
VELUMAR_TRANSFER_F(TKaClassBPe_Endereco, "uClassBPe", Logradouro, Numero, Complemento, Bairro,
                   CodigoMunicipio, NomeMunicipio, CEP, UF, Telefone, Email)

class TKaClassBPe_CompradorEndereco : public TKaBPe_CompradorEndereco {};
// The buyer's address carries the same ten fields as TKaClassBPe_Endereco plus the country's code
// and name, which the issuer's and the agency's addresses do not have.
VELUMAR_TRANSFER_F(TKaClassBPe_CompradorEndereco, "uClassBPe", Logradouro, Numero, Complemento,
                   Bairro, CodigoMunicipio, NomeMunicipio, CEP, UF, Telefone, Email, CodigoPais,
                   NomePais)

class TKaCLassBPe_Emitente {
public:
    // The capital L in this type's name is repeated in its transfer line and in TKaClassBPe, so a
    // rename has to touch all three. CNPJ and the registrations are text, which keeps leading
    // zeros.
    std::string CNPJ;
    std::string InscricaoEstadual;
    std::string RazaoSocial;
    std::string NomeFantasia;
    std::string InscricaoMunicipal;
    int32_t CNAE = 0;
    int32_t CRT = 0;
    std::string TAR;
    // This is the address type of this header, not its base, so the nested group travels by the
    // field list declared above.
    TKaClassBPe_Endereco Endereco;
};
VELUMAR_TRANSFER_F(TKaCLassBPe_Emitente, "uClassBPe", CNPJ, InscricaoEstadual, RazaoSocial,
                   NomeFantasia, InscricaoMunicipal, CNAE, CRT, TAR, Endereco)

class TKaClassBPe_Comprador {
public:
    // The buyer's documents sit in separate text fields, with nothing here to force that just one
    // is filled; an unused one travels as an empty text.
    std::string Nome;
    std::string CNPJ;
    std::string CPF;
    std::string IdEstrangeiro;
    std::string IE;
    TKaClassBPe_CompradorEndereco Endereco;
};
VELUMAR_TRANSFER_F(TKaClassBPe_Comprador, "uClassBPe", Nome, CNPJ, CPF, IdEstrangeiro, IE, Endereco)

class TKaClassBPe_Agencia {
public:
    // Starts false, so an agency group left untouched does not read as filled in.
    bool OK = false;
    std::string RazaoSocial;
    std::string CNPJ;
    TKaClassBPe_Endereco Endereco;
};
VELUMAR_TRANSFER_F(TKaClassBPe_Agencia, "uClassBPe", OK, RazaoSocial, CNPJ, Endereco)

class TKaClassBPe_Passageiro : public TKaBPe_Passageiro {};
VELUMAR_TRANSFER_F(TKaClassBPe_Passageiro, "uClassBPe", Nome, CPF, TipoDocumento, NumeroDocumento,
                   DataNascimento, Telefone, Email)

class TKaClassBPe_Passagem {
public:
    // TKaClassBPe uses this type twice, for the ticket and for the one it replaces, so a change to
    // these fields alters both groups.
    std::string OrigemCodigo;
    std::string OrigemDescricao;
    std::string OrigemUF;
    std::string DestinoCodigo;
    std::string DestinoDescricao;
    std::string DestinoUF;
    platform::TDateTime DataHoraEmbarque;
    platform::TDateTime DataHoraVenda;
    TKaClassBPe_Passageiro Passageiro;
    std::string BilheteCodigo;
    std::string BilheteModelo;
    std::string BilheteSerie;
    // The ticket's number is text here, while Identificacao.Numero is an integer; the two are not
    // interchangeable without a conversion.
    std::string BilheteNumero;
    std::string FormaPagamento;
    int32_t SequencialEmbarque = 0;
    // TipoBilhete, Tipo and TipoBilh are three separate fields in spite of their close names. Each
    // travels under its own name, so merging two would break what clients send.
    std::string TipoBilhete;
    std::string Tipo;
    std::string TipoBilh;
    std::string AgenteEmissao;
    int32_t PassagemId = 0;
    std::string VendaBilheteMensagem;
    std::string InformacaoSAC;
    std::string NumeroCCE;
    std::string NumeroDAV;
};
VELUMAR_TRANSFER_F(TKaClassBPe_Passagem, "uClassBPe", OrigemCodigo, OrigemDescricao, OrigemUF,
                   DestinoCodigo, DestinoDescricao, DestinoUF, DataHoraEmbarque, DataHoraVenda,
                   Passageiro, BilheteCodigo, BilheteModelo, BilheteSerie, BilheteNumero,
                   FormaPagamento, SequencialEmbarque, TipoBilhete, Tipo, TipoBilh, AgenteEmissao,
                   PassagemId, VendaBilheteMensagem, InformacaoSAC, NumeroCCE, NumeroDAV)

class TKaClassBPe_Viagem {
public:
    // The line appears twice as a code and description pair, the second pair ending in Passagem.
    // They are independent fields and nothing here keeps them equal.
    std::string CodigoLinha;
    std::string DescricaoLinha;
    std::string CodigoLinhaPassagem;
    std::string DescricaoLinhaPassagem;
    std::string TipoViagem;
    int32_t TipoServicoCategoria = 0;
    std::string TipoServicoDescricao;
    int32_t Acomodacao = 0;
    int32_t TipoTrecho = 0;
    platform::TDateTime DataHoraViagem;
    platform::TDateTime DataHoraConexao;
    std::string PrefixoLinha;
    std::string Poltrona;
    std::string Plataforma;
    int32_t SujeitoAtraso = 0;
    std::string Sentido;
};
VELUMAR_TRANSFER_F(TKaClassBPe_Viagem, "uClassBPe", CodigoLinha, DescricaoLinha, CodigoLinhaPassagem,
                   DescricaoLinhaPassagem, TipoViagem, TipoServicoCategoria, TipoServicoDescricao,
                   Acomodacao, TipoTrecho, DataHoraViagem, DataHoraConexao, PrefixoLinha, Poltrona,
                   Plataforma, SujeitoAtraso, Sentido)

class TKaClassBPe_ValorComponente : public TKaBPe_ValorComponente {};
VELUMAR_TRANSFER_F(TKaClassBPe_ValorComponente, "uClassBPe", Tipo, Valor, Descricao)

class TKaClassBPe_Valor {
public:
    // These four amounts are double while the next two are Currency. The types are part of what
    // travels, so they cannot be made uniform here alone.
    double Total = 0;
    double Desconto = 0;
    double Pago = 0;
    double Troco = 0;
    platform::Currency TarifaOriginal;
    platform::Currency Intermediacao;
    int32_t TipoDesconto = 0;
    std::string CodigoDesconto;
    std::string DescricaoDesconto;
    std::string Msg;
    std::string TipoMsg;
    // A list, so the amount may come with no component, one or several.
    platform::rpc::ObjectList<TKaClassBPe_ValorComponente> Componentes;
};
VELUMAR_TRANSFER_F(TKaClassBPe_Valor, "uClassBPe", Total, Desconto, Pago, Troco, TarifaOriginal,
                   Intermediacao, TipoDesconto, CodigoDesconto, DescricaoDesconto, Msg, TipoMsg,
                   Componentes)

class TKaClassBPe_TipoICMS : public TKaBPe_TipoICMS {};
// AliquotaInterEstaduaEnvolvidas is spelled this way in the base class as well. The spelling
// travels as the field name, so correcting it would break the exchange with clients.
VELUMAR_TRANSFER_F(TKaClassBPe_TipoICMS, "uClassBPe", ValorBaseDeCalculo, Valor, ValorOutrosTributos,
                   PercentualOutrosTributos, Aliquota, PercentualReducaoBaseCalculo,
                   AliquotaInterEstaduaEnvolvidas, ValorFundoCombatePobreza, ValorPartilhaUFFim,
                   ValorPartilhaUFInicio, PercentualFundoCombatePobreza, PercentualPartilha, Credito)

class TKaClassBPe_ICMS {
public:
    // One group of figures serves whichever Tipo is set; nothing here clears the figures that a
    // given Tipo does not use.
    TTipoICMS_BPe Tipo = tpICMS;
    TKaClassBPe_TipoICMS ICMS;
    // Text, so a code such as "00" keeps both digits.
    std::string CST;
};
VELUMAR_TRANSFER_F(TKaClassBPe_ICMS, "uClassBPe", Tipo, ICMS, CST)

class TKaClassBPe_PagamentoCartao : public TKaBPe_PagamentoCartao {};
VELUMAR_TRANSFER_F(TKaClassBPe_PagamentoCartao, "uClassBPe", TipoIntegracao, Valor, CNPJ, Bandeira,
                   Autorizacao)

class TKaClassBPe_Pagamento {
public:
    // A payment's Valor and its card's Valor are separate fields, and nothing here makes them
    // agree. The card group is held by value, so it travels with payments that used no card too.
    std::string Forma;
    double Valor = 0;
    TKaClassBPe_PagamentoCartao Cartao;
};
VELUMAR_TRANSFER_F(TKaClassBPe_Pagamento, "uClassBPe", Forma, Valor, Cartao)

class TKaClassBPe_Trecho : public TKaBPe_Trecho {};
// Origen is the base class's spelling and part of the exchanged name, so it stays.
VELUMAR_TRANSFER_F(TKaClassBPe_Trecho, "uClassBPe", Poltrona, Origen, Destino, CodigoEmpresa, Modelo,
                   Serie, NumeroBilhete)

class TKaClassBPe_InformacoesAdicionais : public TKaBPe_InformacoesAdicionais {};
VELUMAR_TRANSFER_F(TKaClassBPe_InformacoesAdicionais, "uClassBPe", Fisco, Contribuinte)

class TKaClassBPe_Cancelado : public TKaBPe_Cancelado {};
VELUMAR_TRANSFER_F(TKaClassBPe_Cancelado, "uClassBPe", ChaveAcesso, Justificativa, Protocolo)

class TKaClassBPe_NaoEmbarcou : public TKaBPe_NaoEmbarcou {};
// NaoEmbarcou has the same three fields as Cancelado but is a type of its own, so either can
// change without the other.
VELUMAR_TRANSFER_F(TKaClassBPe_NaoEmbarcou, "uClassBPe", ChaveAcesso, Justificativa, Protocolo)

class TKaClassBPe_TrocarPoltrona : public TKaBPe_TrocarPoltrona {};
// The seat is the one field this event has beyond those of the cancellation and the no-show.
VELUMAR_TRANSFER_F(TKaClassBPe_TrocarPoltrona, "uClassBPe", ChaveAcesso, Justificativa, Protocolo,
                   Poltrona)

class TKaClassBPe_Resposta : public TKaBPe_Resposta {};
// Carries the service's reply, URLQRCode included, although the identification group of this older
// model has no such field.
VELUMAR_TRANSFER_F(TKaClassBPe_Resposta, "uClassBPe", Status, TipoAmbiente, VersaoAplicacao,
                   CodigoStatus, Motivo, CodigoUF, Protocolo, ChaveAcesso, DataHoraRecebimento,
                   DataHoraRetorno, Observacao, URLQRCode, URLConsulta, Serie, Numero, Emitido,
                   Contingencia)

class TKaClassBPe {
public:
    // The groups are held by value, so a new object already has each of them, filled with
    // defaults, and no group needs a null test.
    TKaClassBPe_Identificacao Identificacao;
    TKaCLassBPe_Emitente Emitente;
    TKaClassBPe_Comprador Comprador;
    TKaClassBPe_Agencia Agencia;
    TKaClassBPe_Passagem Passagem;
    TKaClassBPe_Passagem PassagemSubstituida;
    TKaClassBPe_Viagem Viagem;
    TKaClassBPe_Valor Valor;
    TKaClassBPe_ICMS Impostos;
    // Despite the singular name this is a list: a ticket can be paid in several ways, each an
    // entry with its own amount and card.
    platform::rpc::ObjectList<TKaClassBPe_Pagamento> Pagamento;
    TKaClassBPe_InformacoesAdicionais InformacoesAdicionais;
    platform::rpc::ObjectList<TKaClassBPe_Trecho> ListaTrecho;
    TKaClassBPe_NaoEmbarcou NaoEmbarcou;
    TKaClassBPe_TrocarPoltrona TrocarPoltrona;
    TKaClassBPe_Cancelado Cancelado;
    TKaClassBPe_Resposta Resposta;
};
// The nested types must be complete before this class, which is why it closes the header. A new
// group needs its class, its own transfer line and a name in this list.
VELUMAR_TRANSFER_F(TKaClassBPe, "uClassBPe", Identificacao, Emitente, Comprador, Agencia, Passagem,
                   PassagemSubstituida, Viagem, Valor, Impostos, Pagamento, InformacoesAdicionais,
                   ListaTrecho, NaoEmbarcou, TrocarPoltrona, Cancelado, Resposta)
