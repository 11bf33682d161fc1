// uTipo (e-mail and NFS-e): one e-mail to queue, whose body is built piece by piece in a
// text builder, and the data of a service invoice (NFS-e) of a sale. The text builder
// travels as the platform's own text-builder object,
//   {"type": "System.SysUtils.TStringBuilder", "id": n,
//    "fields": {"FData": "<text>", "FLength": <UTF-16 units>, "FMaxCapacity": 2147483647}},
// and is read back from that form (FData cut to FLength) or from a plain JSON text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// A text built by appending pieces.
class TStringBuilder {
public:
    TStringBuilder() = default;
    explicit TStringBuilder(std::string text) : data_(std::move(text)) {}

    TStringBuilder& Append(std::string_view text) {
        data_.append(text);
        return *this;
    }
    // The text, then a CR LF line break.
    TStringBuilder& AppendLine(std::string_view text = {}) { return Append(text).Append("\r\n"); }
    void Clear() { data_.clear(); }
    bool Empty() const { return data_.empty(); }
    const std::string& ToString() const { return data_; }

private:
    std::string data_;
};

namespace platform::rpc {
template <>
struct Marshal<TStringBuilder> {
    static constexpr std::string_view TypeName = "object";
    static constexpr bool Structured = true;
    static json::value To(const TStringBuilder& sb);
    static void From(const json::value& j, TStringBuilder& sb);
};
}  // namespace platform::rpc

// One e-mail to queue: sender, recipient, subject and the body, built in Mensagem.
class TEnviarEmail {
public:
    std::string Remetente;
    std::string Destinatario;
    std::string Assunto;
    TStringBuilder Mensagem;
};

VELUMAR_TRANSFER(TEnviarEmail, "uTipo", Remetente, Destinatario, Assunto, Mensagem)

// Data of a sale's service invoice (NFS-e): invoice, taker and what to do with it.
class TNFSeDados {
public:
    int32_t VendaPassagemNFSe_Id = 0;
    int32_t NFSe_Id = 0;
    std::string Link_PDF;
    std::string XML;
    std::string Motivo;
    std::string Situacao;
    platform::TDateTime DataRegistro;
    platform::TDateTime DataCompetencia;
    int32_t MSGPA50_Id = 0;
    int32_t Venda_Id = 0;
    std::string TipoPessoa;
    std::string CPF_CNPJ;
    std::string Nome;
    std::string Telefone;
    std::string Email;
    std::string Logradouro;
    std::string Complemento;
    std::string Numero;
    std::string UF;
    std::string Localidade;
    std::string Bairro;
    std::string CEP;
    bool eSomenteVisualizacao = false;
    bool eRetransmissao = false;
    bool eSubstituicao = false;
};

VELUMAR_TRANSFER(TNFSeDados, "uTipo", VendaPassagemNFSe_Id, NFSe_Id, Link_PDF, XML, Motivo,
                 Situacao, DataRegistro, DataCompetencia, MSGPA50_Id, Venda_Id, TipoPessoa,
                 CPF_CNPJ, Nome, Telefone, Email, Logradouro, Complemento, Numero, UF, Localidade,
                 Bairro, CEP, eSomenteVisualizacao, eRetransmissao, eSubstituicao)
