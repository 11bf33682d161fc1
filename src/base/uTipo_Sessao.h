// uTipo_Sessao: the caller's session (TSessao) that parameter objects carry, the service's
// record of a point-of-sale connection, the monitor's small answers, the validity dialog's
// answer, and the free-pass, contract and pre-printed-form objects that the seat inputs
// hold, with the enumerations of confirmation kind, free-pass kind and kind of sale.
// Part of the shared-types unit uTipo: every class travels as "uTipo.<Class>" with its
// fields under the names declared here, in this order; enumerations by their value names.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Base.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// Values in order from 0; the names are the wire form.
VELUMAR_ENUM(TTipoConfirmarTipo, tpConfirmacao, tpVenda)

VELUMAR_ENUM(TTipoGratuidade, tgJovem, tgIdoso, tgPasseLivre, tgPasseAuditor, tgPasseDeficiente,
             tgCrianca, tgMilitar, tgCortesia)

// ctSubistituicao keeps the spelling clients send.
VELUMAR_ENUM(TTipoAtendimento, ctNormal, ctRequisitada, ctIdosoGratuito, ctIdosoParcial,
             ctClienteDesconto, ctPasseLivre, ctPasseAuditor, ctPasseDeficiente, ctPasseCrianca,
             ctIdoso, ctAlp, ctTelevenda, ctWeb, ctSubistituicao, ctExcesso, ctContingencia,
             ctJovem, ctMilitar, ctCortesia, ctEstudanteParcial, ctViagemDeTurismo,
             ctAcaoPromocional, ctRemessa, ctPasseDeficienteParcial)

// Who calls: user, agency, profile, employee and terminal, and whether the user may
// override restrictions.
class TSessao {
public:
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;
    std::string Usuario_Nome;
    std::string Usuario_Email;
    int32_t Seccionamento_Id = 0;
    std::string Seccionamento_Codigo;
    std::string Seccionamento_Nome;
    std::string Seccionamento_UF;
    int32_t Seccionamento_eRodoviaria = 0;
    int32_t Perfil_Id = 0;
    std::string Perfil_Nome;
    int32_t Funcionario_Id = 0;
    std::string Funcionario_Codigo;
    std::string Funcionario_CodigoSAT;
    std::string Funcionario_Nome;
    std::string Funcionario_NomeUsual;
    std::string Funcionario_TipoRMD;
    int32_t Terminal_Id = 0;
    std::string Terminal_Nome;
    std::string Terminal_MAC;
    bool PodeSobrepor = false;
};

VELUMAR_TRANSFER(TSessao, "uTipo", Usuario_Id, Usuario_Login, Usuario_Nome, Usuario_Email,
                 Seccionamento_Id, Seccionamento_Codigo, Seccionamento_Nome, Seccionamento_UF,
                 Seccionamento_eRodoviaria, Perfil_Id, Perfil_Nome, Funcionario_Id,
                 Funcionario_Codigo, Funcionario_CodigoSAT, Funcionario_Nome, Funcionario_NomeUsual,
                 Funcionario_TipoRMD, Terminal_Id, Terminal_Nome, Terminal_MAC, PodeSobrepor)

// One point-of-sale TCP connection as the service keeps it in its connection list, filled
// from the connect properties. It never travels, so it has no wire form.
class TConexaoDataSnap {
public:
    std::string Estacao;
    std::string Sessao;  // the DataSnap session name
    int32_t TerminalId = 0;
    std::string IP;
    std::string Versao;
    std::string SeccionamentoCodigo;
    std::string VersaoSO;
};

class TConexaoBanco {
public:
    std::string Endereco;
    std::string Banco;
    int32_t Porta = 0;
    std::string Usuario;
};

VELUMAR_TRANSFER(TConexaoBanco, "uTipo", Endereco, Banco, Porta, Usuario)

class TDadosVersaoDatasnap {
public:
    std::string VersaoServidor;
    std::string VersaoCliente;
};

VELUMAR_TRANSFER(TDadosVersaoDatasnap, "uTipo", VersaoServidor, VersaoCliente)

class TVigencia {
public:
    int32_t Id = 0;
    platform::TDateTime DataInicial;  // date
    platform::TDateTime HoraInicial;  // time
    std::string ObsInicial;
    platform::TDateTime DataFinal;
    platform::TDateTime HoraFinal;
    std::string ObsFinal;
};

VELUMAR_TRANSFER(TVigencia, "uTipo", Id, DataInicial, HoraInicial, ObsInicial, DataFinal, HoraFinal,
                 ObsFinal)

// The free pass a passenger travels on, with the holder's data.
class TPasseLivre {
public:
    int32_t Id = 0;
    TTipoGratuidade Tipo = tgJovem;
    std::string Numero;
    int32_t Pessoa_Id = 0;
    std::string Pessoa_Nome;
    std::string Pessoa_NomeUsual;
    std::string Pessoa_CPF;
    std::string Pessoa_RG;
    std::string Pessoa_Telefone;
    std::string Pessoa_Celular;
    std::string Pessoa_Email;
    platform::TDateTime Pessoa_DataNascimento;  // date
    int32_t Pessoa_Localidade_Id = 0;
    std::string Pessoa_LocalidadeDescricao;
    std::string Pessoa_Acompanhante;
    std::string Pessoa_Acompanhante_Documento;
    bool TemAcompanhante = false;
    std::string Categoria;
    std::string Codigo_Origem;
    std::string Codigo_Destino;
};

VELUMAR_TRANSFER(TPasseLivre, "uTipo", Id, Tipo, Numero, Pessoa_Id, Pessoa_Nome, Pessoa_NomeUsual,
                 Pessoa_CPF, Pessoa_RG, Pessoa_Telefone, Pessoa_Celular, Pessoa_Email,
                 Pessoa_DataNascimento, Pessoa_Localidade_Id, Pessoa_LocalidadeDescricao,
                 Pessoa_Acompanhante, Pessoa_Acompanhante_Documento, TemAcompanhante, Categoria,
                 Codigo_Origem, Codigo_Destino)

// The contract of a requisitioned (company-billed) sale.
class TContrato {
public:
    int32_t Id = 0;
    int32_t Tipo = 0;
    int32_t Requisicao_Id = 0;
    int32_t Numero = 0;
    std::string NumeroManual;
    platform::Currency PercAcrescimo;
    platform::Currency PercDesconto;
    platform::Currency ValorAcrescimo;
    platform::Currency ValorDesconto;
    bool AssumeRegraDescto = false;
    platform::Currency Saldo;
    int32_t Qtd_PassagemEmitir = 0;
    int32_t Qtd_PassagemRestante = 0;
    int32_t Cliente_Id = 0;
    std::string Cliente_Nome;
    std::string Cliente_NomeUsual;
    std::string Cliente_CPF;
    std::string Cliente_RG;
    std::string Cliente_Telefone;
    std::string Cliente_Celular;
    std::string Cliente_Email;
    platform::TDateTime Cliente_DataNascimento;
    std::string Empresa_Codigo;
    std::string Empresa_NomeUsual;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    std::string Categoria;
    platform::Currency Desconto;
    int32_t Itinerario_Id = 0;
    int32_t Itinerario_Qtd = 0;
    platform::Currency Itinerario_Valor;
    std::string UF_Origem;
    std::string UF_Destino;
    bool Liberado = false;
    bool CupomDesctoUnico = false;
};

VELUMAR_TRANSFER(TContrato, "uTipo", Id, Tipo, Requisicao_Id, Numero, NumeroManual, PercAcrescimo,
                 PercDesconto, ValorAcrescimo, ValorDesconto, AssumeRegraDescto, Saldo,
                 Qtd_PassagemEmitir, Qtd_PassagemRestante, Cliente_Id, Cliente_Nome,
                 Cliente_NomeUsual, Cliente_CPF, Cliente_RG, Cliente_Telefone, Cliente_Celular,
                 Cliente_Email, Cliente_DataNascimento, Empresa_Codigo, Empresa_NomeUsual,
                 Origem_Codigo, Destino_Codigo, Categoria, Desconto, Itinerario_Id, Itinerario_Qtd,
                 Itinerario_Valor, UF_Origem, UF_Destino, Liberado, CupomDesctoUnico)

// A pre-printed ticket form and its stock state. Each of the six state flags has a
// companion "...Set" flag telling whether the caller gave it, so a search can tell
// "not cancelled" from "cancelled or not, never mind".
class TImpresso {
public:
    int32_t Id = 0;
    std::string Empresa_Codigo;
    std::string Modelo_Codigo;
    std::string Serie_Codigo;
    int32_t Bilhete_Numero = 0;
    int32_t ProdutoIndividual_Id = 0;
    std::string Produto_Codigo;
    int32_t Produto_NumeroInicial = 0;
    int32_t Produto_NumeroFinal = 0;
    bool ControlaEstoque = false;
    bool ExisteEstoque = false;
    std::string Seccionamento_Codigo;
    std::string Funcionario_CodigoSAT;
    std::string Tipo;
    std::string SubTipo;
    bool Informatizado = false;
    bool InformatizadoSet = false;
    bool Cancelado = false;
    bool CanceladoSet = false;
    bool Utilizado = false;
    bool UtilizadoSet = false;
    bool Destruido = false;
    bool DestruidoSet = false;
    bool EmTransito = false;
    bool EmTransitoSet = false;
    bool Extraviado = false;
    bool ExtraviadoSet = false;
};

VELUMAR_TRANSFER(TImpresso, "uTipo", Id, Empresa_Codigo, Modelo_Codigo, Serie_Codigo,
                 Bilhete_Numero, ProdutoIndividual_Id, Produto_Codigo, Produto_NumeroInicial,
                 Produto_NumeroFinal, ControlaEstoque, ExisteEstoque, Seccionamento_Codigo,
                 Funcionario_CodigoSAT, Tipo, SubTipo, Informatizado, InformatizadoSet, Cancelado,
                 CanceladoSet, Utilizado, UtilizadoSet, Destruido, DestruidoSet, EmTransito,
                 EmTransitoSet, Extraviado, ExtraviadoSet)

// The form a seat input or sale uses, without the "...Set" companions.
class TImpressoPersistent {
public:
    std::string Empresa_Codigo;
    std::string Modelo_Codigo;
    std::string Serie_Codigo;
    int32_t Bilhete_Numero = 0;
    int32_t ProdutoIndividual_Id = 0;
    bool ControlaEstoque = false;
    bool ExisteEstoque = false;
    std::string Seccionamento_Codigo;
    std::string Funcionario_CodigoSAT;
    std::string Tipo;
    std::string SubTipo;
    bool Informatizado = false;
    bool Cancelado = false;
    bool Utilizado = false;
    bool Destruido = false;
    bool EmTransito = false;
    bool Extraviado = false;
};

VELUMAR_TRANSFER(TImpressoPersistent, "uTipo", Empresa_Codigo, Modelo_Codigo, Serie_Codigo,
                 Bilhete_Numero, ProdutoIndividual_Id, ControlaEstoque, ExisteEstoque,
                 Seccionamento_Codigo, Funcionario_CodigoSAT, Tipo, SubTipo, Informatizado,
                 Cancelado, Utilizado, Destruido, EmTransito, Extraviado)
