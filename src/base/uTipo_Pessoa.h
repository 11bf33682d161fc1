// uTipo (persons and passengers): a customer or passenger as the person module stores it,
// with its address, young, elderly and student benefit data (created with it) and its
// registration score; the score weights, a travelling companion's passenger record, the
// passenger data of a sold ticket, e-mail preferences and the answer of the outside CPF
// consultation. The score TCadastroClientePontuacao is a record, not an object: it
// travels as the platform writes records, a JSON array of its values in declaration
// order (an object of named values is read as well).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// A person's address.
class TPessoaEndereco {
public:
    std::string Logradouro;
    std::string Bairro;
    std::string CEP;
    std::string Numero;
    std::string Complemento;
    int32_t Localidade_Id = 0;
};

VELUMAR_TRANSFER(TPessoaEndereco, "uTipo", Logradouro, Bairro, CEP, Numero, Complemento,
                 Localidade_Id)

// Young-person benefit data (NIS number, validity, status).
class TPessoaJovem {
public:
    std::string NISNumero;
    platform::TDateTime DataEmissao;
    platform::TDateTime DataVencimento;
    std::string Situacao;
};

VELUMAR_TRANSFER(TPessoaJovem, "uTipo", NISNumero, DataEmissao, DataVencimento, Situacao)

// Elderly benefit data: income, benefit document and whether free tickets are issued.
class TPessoaIdoso {
public:
    platform::Currency Renda;
    std::string NumeroBeneficio;
    std::string TipoDocumento;
    std::string OrgaoEmissor;
    platform::TDateTime DataEmissao;  // date
    platform::TDateTime DataVencimento;  // date
    std::string Instituicao;
    int32_t EmiteGratuito = 0;
    std::string Tipo;
    std::string Situacao;
};

VELUMAR_TRANSFER(TPessoaIdoso, "uTipo", Renda, NumeroBeneficio, TipoDocumento, OrgaoEmissor,
                 DataEmissao, DataVencimento, Instituicao, EmiteGratuito, Tipo, Situacao)

// Student benefit data: school and student card.
class TPessoaEstudante {
public:
    int32_t Entidade_Id = 0;
    std::string Entidade_Nome;
    std::string CIENumero;
    platform::TDateTime DataEmissao;  // date
    platform::TDateTime DataVencimento;  // date
};

VELUMAR_TRANSFER(TPessoaEstudante, "uTipo", Entidade_Id, Entidade_Nome, CIENumero, DataEmissao,
                 DataVencimento)

// Points a customer registration earned: who registered it and the points of each filled field.
struct TCadastroClientePontuacao {
    int32_t Agente_Id = 0;
    int32_t Agencia_Id = 0;
    int32_t Cliente_Id = 0;
    std::string Evento;
    int32_t NomeCompleto = 0;
    int32_t Documento = 0;
    int32_t CPF = 0;
    int32_t Celular = 0;
    int32_t Telefone = 0;
    int32_t Email = 0;
    int32_t Cidade = 0;
    int32_t Sexo = 0;
    int32_t DataNascimento = 0;
};

// The score's fields in declaration order, for its record form below.
VELUMAR_TRANSFER_FUNCTION(const platform::rpc::TransferInfo<TCadastroClientePontuacao>& CadastroClientePontuacaoCampos(), {
    using platform::rpc::MakeTransferField;
    using R = TCadastroClientePontuacao;
    static const platform::rpc::TransferInfo<R> info(
        "uTipo.TCadastroClientePontuacao",
        {MakeTransferField<R>("Agente_Id", &R::Agente_Id), MakeTransferField<R>("Agencia_Id", &R::Agencia_Id),
         MakeTransferField<R>("Cliente_Id", &R::Cliente_Id), MakeTransferField<R>("Evento", &R::Evento),
         MakeTransferField<R>("NomeCompleto", &R::NomeCompleto), MakeTransferField<R>("Documento", &R::Documento),
         MakeTransferField<R>("CPF", &R::CPF), MakeTransferField<R>("Celular", &R::Celular),
         MakeTransferField<R>("Telefone", &R::Telefone), MakeTransferField<R>("Email", &R::Email),
         MakeTransferField<R>("Cidade", &R::Cidade), MakeTransferField<R>("Sexo", &R::Sexo),
         MakeTransferField<R>("DataNascimento", &R::DataNascimento)});
    return info;
})

namespace platform::rpc {
template <>
struct Marshal<TCadastroClientePontuacao> {
    static constexpr std::string_view TypeName = "record";
    static constexpr bool Structured = true;
    static json::value To(const TCadastroClientePontuacao& r) {
        json::array values;
        for (const auto& f : CadastroClientePontuacaoCampos().Fields()) values.push_back(f.write(r));
        return values;
    }
    static void From(const json::value& j, TCadastroClientePontuacao& r) {
        const auto& info = CadastroClientePontuacaoCampos();
        if (j.is_array()) {
            // Values in declaration order; a shorter array leaves the rest as they were.
            const json::array& values = j.get_array();
            for (size_t i = 0; i < values.size() && i < info.Fields().size(); ++i)
                info.Fields()[i].read(r, values[i]);
            return;
        }
        for (const auto& [key, value] : detail::FieldsOf(info.TypeName(), j))
            if (const auto* f = info.Find(std::string_view(key.data(), key.size()))) f->read(r, value);
    }
};
}  // namespace platform::rpc

// A customer or passenger as the person module stores it. The address, the benefit data
// and the score exist from construction and go with the person.
class TPessoaPassageiro {
public:
    int32_t Id = 0;
    std::string Nome;
    std::string NomeUsual;
    std::string Telefone;
    std::string Celular;
    std::string Genero;
    platform::TDateTime DataNascimento;  // date
    std::string Email;
    std::string Tipo;
    int32_t eCliente = 0;
    std::string Situacao;
    std::string CPF_CNPJ;
    std::string RG_IE;
    std::string RGOrgaoExpedidor;
    std::string IDAmigo;
    int32_t Localidade_Id = 0;
    std::string EstadoCivil;
    int32_t Profissao_Id = 0;
    TPessoaEndereco Endereco;
    std::string TipoBeneficiario;
    int32_t Usuario_Id = 0;
    int32_t Agencia_Id = 0;
    std::string TipoCadastro;
    TCadastroClientePontuacao Pontuacao;
    TPessoaJovem Jovem;
    TPessoaIdoso Idoso;
    TPessoaEstudante Estudante;
};

VELUMAR_TRANSFER(TPessoaPassageiro, "uTipo", Id, Nome, NomeUsual, Telefone, Celular, Genero,
                 DataNascimento, Email, Tipo, eCliente, Situacao, CPF_CNPJ, RG_IE, RGOrgaoExpedidor,
                 IDAmigo, Localidade_Id, EstadoCivil, Profissao_Id, Endereco, TipoBeneficiario,
                 Usuario_Id, Agencia_Id, TipoCadastro, Pontuacao, Jovem, Idoso, Estudante)

// Weight of each registration field in the registration score.
class TCadastroClientePontuacaoPeso {
public:
    int32_t CPF = 0;
    int32_t Nome = 0;
    int32_t Celular = 0;
    int32_t Telefone = 0;
    int32_t Documento = 0;
    int32_t Email = 0;
    int32_t Cidade = 0;
    int32_t DataNascimento = 0;
    int32_t Sexo = 0;
};

VELUMAR_TRANSFER(TCadastroClientePontuacaoPeso, "uTipo", CPF, Nome, Celular, Telefone, Documento,
                 Email, Cidade, DataNascimento, Sexo)

// A passenger registered under a person (a relative or companion). The F fields are
// fields of their own on the wire and in code, beside Nome and Telefone.
class TPassageiro {
public:
    int32_t Id = 0;
    int32_t Pessoa_Id = 0;
    std::string Nome;
    std::string DocumentoTipo;
    std::string DocumentoNumero;
    std::string CPF;
    std::string Telefone;
    std::string Sexo;
    std::string GrauRelacionamento;
    bool Brasileiro = false;
    platform::TDateTime DataNascimento;
    std::string FNome;
    std::string FNumDoc;
    std::string FOrgExp;
    std::string FTelefone;
};

VELUMAR_TRANSFER(TPassageiro, "uTipo", Id, Pessoa_Id, Nome, DocumentoTipo, DocumentoNumero, CPF,
                 Telefone, Sexo, GrauRelacionamento, Brasileiro, DataNascimento, FNome, FNumDoc,
                 FOrgExp, FTelefone)

// The passenger data of a sold ticket, as read and changed after the sale.
class TDadosPassageiro {
public:
    int32_t Id = 0;
    std::string Codigo;
    std::string Modelo;
    std::string Serie;
    std::string Bilhete;
    std::string TipoBilh;
    int32_t Passageiro_Id = 0;
    std::string Passageiro_CPF;
    std::string Passageiro_Nome;
    std::string Passageiro_Documento;
    std::string Passageiro_TipoDoc;
    std::string Passageiro_Email;
    std::string Passageiro_Telefone;
    platform::TDateTime Passageiro_DataNascimento;
};

VELUMAR_TRANSFER(TDadosPassageiro, "uTipo", Id, Codigo, Modelo, Serie, Bilhete, TipoBilh,
                 Passageiro_Id, Passageiro_CPF, Passageiro_Nome, Passageiro_Documento,
                 Passageiro_TipoDoc, Passageiro_Email, Passageiro_Telefone,
                 Passageiro_DataNascimento)

// Which kinds of e-mail a person accepts.
class TPessoaEmailPreferencia {
public:
    int32_t Id = 0;
    int32_t Pessoa_Id = 0;
    bool EmailTransacional = false;
    bool EmailNovidades = false;
    bool EmailCarrinhoAbandonado = false;
    bool EmailNPS = false;
};

VELUMAR_TRANSFER(TPessoaEmailPreferencia, "uTipo", Id, Pessoa_Id, EmailTransacional, EmailNovidades,
                 EmailCarrinhoAbandonado, EmailNPS)

// Registration situation of a CPF at the tax registry.
class TPessoaReceitaFederalSituation {
public:
    std::string Code;
    std::string Description;
};

VELUMAR_TRANSFER(TPessoaReceitaFederalSituation, "uTipo", Code, Description)

// Answer of the outside CPF consultation; its field names are those of that service's
// answer (the CPF is Ni). Situation exists from construction.
class TPessoaReceitaFederal {
public:
    int32_t PersonId = 0;
    std::string Name;
    std::string Ni;
    platform::TDateTime BirthDate;
    platform::TDateTime ConsultationDate;
    platform::TDateTime Deceased;
    TPessoaReceitaFederalSituation Situation;
};

VELUMAR_TRANSFER(TPessoaReceitaFederal, "uTipo", PersonId, Name, Ni, BirthDate, ConsultationDate,
                 Deceased, Situation)
