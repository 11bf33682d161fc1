// KaBPe.Adicionais: the groups of the BP-e document model that TKaBPE (KaBPe.h) owns and
// fills: identification, issuer, buyer, agency, ticket, trip, values, tax, payments,
// additional texts, the event data and the service's reply. The groups are plain data;
// each owns its sub-objects by value and its lists own their items, so a group copied or
// destroyed takes everything it holds with it. Texts are UTF-8; money is a double in reais
// except TarifaOriginal and Intermediacao (Currency); date-times are TDateTime, 0 = not set.
// No group is shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bpe/KaBPe.Classe.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

// The lists of the model: items handed to a list are owned by it from then on.
template <class T>
class TKaBPeLista {
public:
    // A new item at the end, owned by the list.
    T& Add() { return *itens_.emplace_back(std::make_unique<T>()); }
    void Add(std::unique_ptr<T> item) { itens_.push_back(std::move(item)); }
    void Clear() { itens_.clear(); }
    size_t Count() const { return itens_.size(); }
    bool Empty() const { return itens_.empty(); }
    T& operator[](size_t i) { return *itens_[i]; }
    const T& operator[](size_t i) const { return *itens_[i]; }

    struct Iterador {
        typename std::vector<std::unique_ptr<T>>::const_iterator it;
        T& operator*() const { return **it; }
        Iterador& operator++() { ++it; return *this; }
        bool operator!=(const Iterador& o) const { return it != o.it; }
    };
    Iterador begin() const { return {itens_.begin()}; }
    Iterador end() const { return {itens_.end()}; }

private:
    std::vector<std::unique_ptr<T>> itens_;
};

enum TTipoICMS_BPe { tpICMS, tpICMS00, tpICMS20, tpICMS45, tpICMS90, tpICMSOutraUF, tpICMSUFFim };

// "ICMS", "ICMS00", ... for each type; empty out of range.
std::string TipoICMSDescricao(TTipoICMS_BPe tipo);
// "Rio Grande do Sul/RS" for the IBGE state code 43; empty for a code that names no state.
std::string UFDescricao(int codigoUF);

class TKaBPe_Identificacao {
public:
    int32_t CodigoUF = 0;
    int32_t TipoAmbiente = 0;
    std::string Modelo;
    std::string Serie;
    int32_t Numero = 0;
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
    std::string URLQRCode;
};

class TKaBPe_Endereco : public TKaBPeBase {
public:
    std::string Logradouro;
    int32_t Numero = 0;
    std::string Complemento;
    std::string Bairro;
    std::string CodigoMunicipio;
    std::string NomeMunicipio;
    std::string CEP;
    std::string UF;
    std::string Telefone;
    std::string Email;
};

class TKaBPe_CompradorEndereco : public TKaBPe_Endereco {
public:
    int32_t CodigoPais = 0;
    std::string NomePais;
};

class TKaBPe_Emitente : public TKaBPeBase {
public:
    std::string CNPJ;
    std::string InscricaoEstadual;
    std::string RazaoSocial;
    std::string NomeFantasia;
    std::string InscricaoMunicipal;
    int32_t CNAE = 0;
    int32_t CRT = 0;
    std::string TAR;
    TKaBPe_Endereco Endereco;
};

class TKaBPe_Comprador {
public:
    std::string Nome;  // empty: there is no buyer
    std::string CNPJ;
    std::string CPF;
    std::string IdEstrangeiro;
    std::string IE;
    TKaBPe_CompradorEndereco Endereco;
};

class TKaBPe_Agencia {
public:
    bool OK = false;             // there is an agency; the mirror writes it
    std::string RazaoSocial;
    std::string CNPJ;
    TKaBPe_Endereco Endereco;
    bool UtilizarDados = false;  // with OK: the issue body carries the agency
};

class TKaBPe_Passageiro {
public:
    std::string Nome;
    std::string CPF;
    int32_t TipoDocumento = 0;
    std::string NumeroDocumento;
    platform::TDateTime DataNascimento;
    std::string Telefone;
    std::string Email;
};

class TKaBPe_Passagem {
public:
    std::string OrigemCodigo;
    std::string OrigemDescricao;
    std::string OrigemUF;
    std::string OrigemCodigoInstalacaoANTT;
    std::string OrigemCodigoIBGE;
    std::string DestinoCodigo;
    std::string DestinoDescricao;
    std::string DestinoUF;
    std::string DestinoCodigoInstalacaoANTT;
    std::string DestinoCodigoIBGE;
    platform::TDateTime DataHoraEmbarque;
    platform::TDateTime DataHoraVenda;
    TKaBPe_Passageiro Passageiro;
    std::string BilheteCodigo;
    std::string BilheteModelo;
    std::string BilheteSerie;
    std::string BilheteNumero;
    std::string FormaPagamento;
    int32_t SequencialEmbarque = 0;
    std::string TipoBilhete;
    std::string Tipo;
    std::string TipoBilh;
    std::string AgenteEmissao;
    int32_t PassagemId = 0;
    std::string VendaBilheteMensagem;
    std::string InformacaoSAC;
    std::string NumeroCCE;
    std::string NumeroDAV;
    bool ImprimirTituloExcessoBagagem = false;
    std::string MensagemProcon;
    std::string MensagemIntransferivel;
    std::string MensagemRemarcacao;
    std::string MensagemDireitosDeveres;
    std::string MensagemEmbarque;
};

class TKaBPe_Viagem {
public:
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
    std::string PrefixoLinhaSGP;
    std::string Poltrona;
    std::string Plataforma;
    int32_t SujeitoAtraso = 0;
    std::string Sentido;  // "Ida" or "Volta"
    bool MonitriipDIS30 = false;
    bool MonitriipDIS40 = false;
};

class TKaBPe_ValorComponente {
public:
    std::string Tipo;
    double Valor = 0;
    std::string Descricao;  // "Tarifa" (any letter case) names the fare
};

class TKaBPe_Valor {
public:
    double Total = 0;
    double Desconto = 0;
    double Pago = 0;
    double Troco = 0;
    platform::Currency TarifaOriginal;
    platform::Currency Intermediacao;  // service fee inside the paid amounts, not the ticket's value
    int32_t TipoDesconto = 0;
    std::string CodigoDesconto;
    std::string DescricaoDesconto;
    std::string Msg;
    std::string TipoMsg;
    TKaBPeLista<TKaBPe_ValorComponente> Componentes;
};

class TKaBPe_TipoICMS {
public:
    double ValorBaseDeCalculo = 0;
    double Valor = 0;
    double ValorOutrosTributos = 0;
    double PercentualOutrosTributos = 0;
    double Aliquota = 0;
    double PercentualReducaoBaseCalculo = 0;
    double AliquotaInterEstaduaEnvolvidas = 0;
    double ValorFundoCombatePobreza = 0;
    double ValorPartilhaUFFim = 0;
    double ValorPartilhaUFInicio = 0;
    int32_t PercentualFundoCombatePobreza = 0;
    int32_t PercentualPartilha = 0;
    int32_t Credito = 0;
};

class TKaBPe_ICMS {
public:
    TTipoICMS_BPe Tipo = tpICMS;
    TKaBPe_TipoICMS ICMS;
    std::string CST;
    std::string TipoDescricao() const { return TipoICMSDescricao(Tipo); }
};

class TKaBPe_PagamentoCartao {
public:
    int32_t TipoIntegracao = 0;
    double Valor = 0;
    std::string CNPJ;
    int32_t Bandeira = 0;  // above 6 goes to the service as 99
    std::string Autorizacao;
};

class TKaBPe_Pagamento {
public:
    std::string Forma;  // two digits; "03" and "04" are cards
    double Valor = 0;
    TKaBPe_PagamentoCartao Cartao;
};

class TKaBPe_Trecho {
public:
    std::string Poltrona;
    std::string Origen;
    std::string Destino;
    std::string CodigoEmpresa;
    std::string Modelo;
    std::string Serie;
    std::string NumeroBilhete;
};

class TKaBPe_InformacoesAdicionais {
public:
    std::string Fisco;
    std::string Contribuinte;
};

class TKaBPe_Cancelado {
public:
    std::string ChaveAcesso;
    std::string Justificativa;
    std::string Protocolo;
};

class TKaBPe_NaoEmbarcou {
public:
    std::string ChaveAcesso;
    std::string Justificativa;
    std::string Protocolo;
};

class TKaBPe_TrocarPoltrona {
public:
    std::string ChaveAcesso;
    std::string Justificativa;
    std::string Protocolo;
    int32_t Poltrona = 0;
};

class TKaBPe_Resposta : public TKaBPeBase {
public:
    std::string Status;
    int32_t TipoAmbiente = 0;
    std::string VersaoAplicacao;
    int32_t CodigoStatus = 0;
    std::string Motivo;
    int32_t CodigoUF = 0;
    std::string Protocolo;
    std::string ChaveAcesso;
    platform::TDateTime DataHoraRecebimento;
    platform::TDateTime DataHoraRetorno;
    std::string Observacao;
    std::string URLQRCode;
    std::string URLConsulta;
    int64_t Serie = 0;
    int64_t Numero = 0;
    bool Emitido = false;
    bool Contingencia = false;
    std::string UF() const { return UFDescricao(CodigoUF); }
};

class TKaBPe_Substituicao {
public:
    bool eSubstituicao = false;
    int32_t TipoSubstituicao = 0;
    std::string ChaveBilheteSubstituicao;
    std::string Protocolo;
};

class TKaBPe_Venda {
public:
    int32_t Venda_Id = 0;
    int32_t VendaItemBPe_Id = 0;  // the "id" of the issue body
};

class TKaBPe_Proxy {
public:
    bool Ativo = false;
    std::string Host;
    int32_t Porta = 0;
    std::string Login;
    std::string Senha;
};

class TKaBPe_TaxaVirtual {
public:
    std::string QRCode_TaxaVirtual;
    std::string QRCode_TaxaDescricao;
    std::string QRCode_Erro;
};

class TKaBPe_TaxaEmbarqueVirtual {
public:
    std::string Empresa_Nome;
    std::string Origem_Nome;
    std::string Destino_Nome;
    std::string Numero;
    std::string Tarifa_Descricao;
    platform::TDateTime DataHoraImpressao;
    platform::TDateTime DataHoraEmbarque;
    platform::Currency Valor;
};

class TKaBPe_SeguroViagem {
public:
    std::string Seguradora;
    std::string Mensagem;
    std::string QRCode;
};
