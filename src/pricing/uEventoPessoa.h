// uEventoPessoa: `TEventoPessoa`, the person look-ups of the reference module (TSMEvento,
// uSMEvento.h): customers and persons by id, CPF or CNPJ, contract clients, employees and
// drivers by code or SAT code, RMD types, users by login, the permission to exempt a
// rebooking fee and whether the satisfaction survey is due.
//
// Connection: the write or read connection it is built with, as each method states
// (uConexaoPrecificacao.h; one connection may serve both). It opens no transaction: it
// writes nothing. It keeps nothing between calls; a caller builds it on the connections it
// works on (TEventoPessoa(conexao).Member(...)), the reference module's accessor builds one
// per call on the session's.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Agencia.h"
#include "platform/core/Variant.h"
#include "pricing/uConexaoPrecificacao.h"

class TEventoPessoa : public TConexaoPrecificacao {
public:
    using TConexaoPrecificacao::TConexaoPrecificacao;

    using Variant = platform::Variant;


    Variant ClienteSetText(const std::string& Text, const std::string& Filtro);
    // By id when Id is not 0, else by CPF ("Residencial") or CNPJ ("Comercial"); any
    // other Tipo names nobody and is refused like an unknown person.
    Variant PessoaSetText(const std::string& CPF_CNPJ, const std::string& Tipo, int32_t& Id);
    Variant PessoaJovemSetText(const std::string& CPF_CNPJ, const std::string& Tipo, int32_t& Id);
    Variant PessoaCPFSetText(const std::string& CPF);
    // pExcept changes nothing: an unknown person is always refused.
    Variant PessoaCPF_CNPJSetTex(const std::string& CPF_CNPJ, bool& pExcept);
    Variant PessoaFisicaNomeCPF(int32_t PessoaFisica_Id);
    Variant PessoaIDSetTex(int32_t Pessoa_Id);
    bool ContratoRequisitadaPessoa(int32_t Pessoa_Id, std::string& Nome, std::string& NomeUsual,
                                   std::string& NumDocto, std::string& RG, std::string& Telefone);
    bool ContratoClientePessoa(int32_t Pessoa_Id, std::string& Nome, std::string& NomeUsual, std::string& NumDocto,
                               std::string& RG, std::string& Telefone);
    Variant FuncionarioSetText(const std::string& Codigo, const std::string& Filtro);
    Variant FuncionarioSatSetText(const std::string& Codigo, const std::string& Filtro);
    Variant PessoaFuncionarioCodigoSetTex(const std::string& Codigo);
    Variant MotoristaSetText(const std::string& PessoaFuncionario_Codigo);
    std::string Funcionario_NomeUsual(const std::string& Codigo, const std::string& CodigoSAT);
    void BuscarTipoRmd(TTipoRmd& RMD, const std::string& Funcionario_CodigoSAT);
    std::string TipoRmdSetText(const std::string& pCodigo);
    Variant UsuarioLoginSetText(const std::string& Text);
    std::string UsuarioNome(const std::string& Login);
    bool VerificarPermissaoIsentarRemarcacao(int32_t Pessoa_Id, std::string& Nome);
    bool VerificaPesquisaSatisfacao(int32_t usuario);
};
