// uCLPessoa: the person value classes that single modules exchange or fill: a person
// (natural or legal) with its two parts, which exist from construction, and an employee.
// They travel as marshalled objects inside other objects (parcels) and as parameters.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

VELUMAR_ENUM(TTipoPessoa, tpFisica, tpJuridica)

class TPessoaFisica {
public:
    int32_t Id = 0;
    std::string Nome;
    std::string NomeUsual;
    std::string CPF;
    std::string RG;
    std::string Orgao_RG;
};

class TPessoaJuridica {
public:
    int32_t Id = 0;
    std::string RazaoSocial;
    std::string NomeFantasia;
    std::string CNPJ;
    std::string InscEst;
    platform::TDateTime DataRegistro;
};

class TPessoaFuncionario {
public:
    int32_t Id = 0;
    std::string Nome;
    std::string NomeUsual;
    std::string Codigo;
    std::string CodigoSAT;
    std::string TipoRMD;
};

class TPessoa {
public:
    int32_t Id = 0;
    std::string Nome;
    std::string NomeUsual;
    std::string Telefone1;
    std::string Telefone2;
    std::string Telefone3;
    std::string Email;
    TTipoPessoa Tipo = tpFisica;
    // Held by value: they exist with the person and go with it.
    TPessoaFisica Fisica;
    TPessoaJuridica Juridica;
};

VELUMAR_TRANSFER(TPessoaFisica, "uCLPessoa", Id, Nome, NomeUsual, CPF, RG, Orgao_RG)
VELUMAR_TRANSFER(TPessoaJuridica, "uCLPessoa", Id, RazaoSocial, NomeFantasia, CNPJ, InscEst, DataRegistro)
VELUMAR_TRANSFER(TPessoaFuncionario, "uCLPessoa", Id, Nome, NomeUsual, Codigo, CodigoSAT, TipoRMD)
VELUMAR_TRANSFER(TPessoa, "uCLPessoa", Id, Nome, NomeUsual, Telefone1, Telefone2, Telefone3, Email, Tipo,
                 Fisica, Juridica)
