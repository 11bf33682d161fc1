// uSMPessoaPontuacao: the comparison of a customer's stored registration with the one a
// registration call sends. It scores each field (filled in, cleared or changed) in the
// scoring-row dataset that the scoring writer stores, raises the changed flag that
// decides whether the caller updates the person, and, for the second simplified
// registration, writes the lines of the LGPD log.
#include <string>

#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/db/Query.h"

using platform::TDateTime;

// Compares the data a registration call sends with the database row read for it, recording
// outcomes as rows in a dataset the caller supplies. CompararCadastroCliente takes one of two
// paths: when TipoCadastro is not "Alteração" it writes Inserir rows and returns false; otherwise
// it tests the fields against the current row and returns whether a change was found. The tests
// share one local Comparacao, which carries the dataset, an optional log text and the change flag
// for a single call. Rows are appended by position, so they depend on the column order built here.
std::shared_ptr<platform::DataPacket> TSMPessoa::CriarPontuacaoDataSet() {
    std::vector<platform::PacketField> campos(4);
    campos[0].Name = "CadastroClientePontuacao_Id";
    campos[0].Type = platform::FieldType::Integer;
    campos[1].Name = "Campo";
    campos[1].Size = 100;
    campos[2].Name = "Acao";
    campos[2].Size = 50;
    campos[3].Name = "Preenchido";
    campos[3].Type = platform::FieldType::Boolean;
    return std::make_shared<platform::DataPacket>(std::move(campos));
}

namespace {

// Gathers the results of one comparison. It owns neither the dataset nor the text, so both must
// outlive it; a null text turns the log lines off while rows and flag work as usual.
class Comparacao {
public:
    Comparacao(platform::DataPacket& cds, std::string* texto) : cds_(cds), texto_(texto) {}

    void Linha(const std::string& campo, const char* acao, bool preenchido) {
        // Values go in by position and must follow the column order of CriarPontuacaoDataSet; the
        // id column gets an empty Variant.
        cds_.AppendRow({platform::Variant(), platform::Variant(campo), platform::Variant(std::string(acao)),
                        platform::Variant(preenchido)});
    }
    void Mudanca(const std::string& rotulo, const std::string& antigo, const std::string& novo) {
        // Appends, so text already there is kept. Nome going from "Ana" to "Bia" adds "Alterou o
        // Nome de: Ana para: Bia" and a line break.
        if (texto_) *texto_ += "Alterou o " + rotulo + " de: " + antigo + " para: " + novo + "\r\n";
    }
    // The three tests of a scored field; vazioAntigo/vazioNovo say whether each side is empty.
    void Pontuar(const std::string& campo, const std::string& rotulo, bool vazioAntigo, bool vazioNovo, bool difere,
                 const std::string& antigo, const std::string& novo) {
        // A field the form leaves empty is one it does not carry: the record keeps its value
        // (the registration writes nothing over it), so nothing is scored as removed.
        if (vazioAntigo && !vazioNovo) {
            // A first-time value is scored and flagged but leaves no log line, since there is no
            // old value to report.
            Linha(campo, "Inserir", true);
            Alterado = true;
        } else if (!vazioAntigo && !vazioNovo && difere) {
            // Stored "Ana" and sent "Bia" gives an Alterar row, the flag and a log line; "Ana"
            // sent again gives nothing.
            Linha(campo, "Alterar", true);
            Alterado = true;
            Mudanca(rotulo, antigo, novo);
        }
    }
    void Texto(const std::string& campo, const std::string& rotulo, const std::string& antigo,
               const std::string& novo) {
        // The comparison is exact, so a difference in case, spacing or punctuation alone counts as
        // a change.
        Pontuar(campo, rotulo, antigo.empty(), novo.empty(), antigo != novo, antigo, novo);
    }
    // A field that is compared but not scored: a difference only marks the change.
    void SemLinha(const std::string& rotulo, const std::string& antigo, const std::string& novo, bool difere) {
        // The caller decides what counts as a difference. Unlike Pontuar, this logs even when the
        // old value was empty.
        if (!difere) return;
        Alterado = true;
        Mudanca(rotulo, antigo, novo);
    }

    // Goes from false to true and is not reset, so one changed field is enough however many later
    // ones are equal.
    bool Alterado = false;

private:
    platform::DataPacket& cds_;
    std::string* texto_;
};

// A Value of 0 stands for no date and becomes empty text, in line with the emptiness test used for
// the birth date.
std::string Data(TDateTime d) { return d.Value == 0 ? std::string() : platform::FormatDateTime("dd/mm/yyyy", d); }

}  // namespace

bool TSMPessoa::CompararCadastroCliente(TipoComparacao Tipo, TPessoaPassageiro& Pessoa, platform::Query* Atual,
                                        platform::DataPacket& cds, std::string& Texto) {
    // Reset before the paths split, so scores left in Pessoa by an earlier use do not survive this
    // call.
    Pessoa.Pontuacao = TCadastroClientePontuacao{};
    const bool v2 = Tipo == TipoComparacao::SimplificadaV2;
    Comparacao c(cds, v2 ? &Texto : nullptr);
    // An empty Tipo counts as "Fisica". The flag matters only for SimplificadaV2, where it decides
    // which personal fields take part.
    const bool fisica = Pessoa.Tipo.empty() || Pessoa.Tipo == "Fisica";
    const TPessoaEndereco& e = Pessoa.Endereco;

    // The match is exact, accents included; an empty TipoCadastro also lands here. Atual is not
    // read on this path, so it may be null.
    if (Pessoa.TipoCadastro != "Alteração") {
        // Writes a row even for an empty field, with Preenchido false, so the dataset also shows
        // what was left out.
        auto inserir = [&](const char* campo, bool preenchido) { c.Linha(campo, "Inserir", preenchido); };
        if (!v2) {
            inserir("CPF", !Pessoa.CPF_CNPJ.empty());
            inserir("Nome", !Pessoa.Nome.empty());
            inserir("Telefone", !Pessoa.Telefone.empty());
            inserir("Celular", !Pessoa.Celular.empty());
            inserir("Email", !Pessoa.Email.empty());
            inserir("Documento", !Pessoa.RG_IE.empty());
            inserir("Sexo", !Pessoa.Genero.empty());
            inserir("DataNascimento", Pessoa.DataNascimento.Value > 0);
        } else {
            // A person who is not "Fisica" gets six rows instead of nine: CPF, Sexo and
            // DataNascimento are skipped, while Documento is still written.
            if (fisica) {
                inserir("CPF", !Pessoa.CPF_CNPJ.empty());
                inserir("Sexo", !Pessoa.Genero.empty());
                inserir("DataNascimento", Pessoa.DataNascimento.Value > 0);
            }
            inserir("Nome", !Pessoa.Nome.empty());
            inserir("Telefone", !Pessoa.Telefone.empty());
            inserir("Celular", !Pessoa.Celular.empty());
            inserir("Email", !Pessoa.Email.empty());
            inserir("Documento", !Pessoa.RG_IE.empty());
        }
        inserir("Localidade_id", e.Localidade_Id > 0);
        return false;
    }

    // Without a current row there is nothing to compare with, so no rows are added and no change
    // is reported.
    if (!Atual || Atual->IsEmpty()) return false;
    auto col = [&](const char* nome) { return Atual->FieldByName(nome).AsString(); };

    auto dataNascimento = [&] {
        // A null column is read as a zero date, which makes a newly sent birth date an Inserir
        // rather than an Alterar.
        const TDateTime antiga = Atual->FieldByName("DataNascimento").IsNull()
                                     ? TDateTime()
                                     : Atual->FieldByName("DataNascimento").AsDateTime();
        c.Pontuar("DataNascimento", "Data de Nascimento", antiga.Value == 0, Pessoa.DataNascimento.Value == 0,
                  antiga.Value != Pessoa.DataNascimento.Value, Data(antiga), Data(Pessoa.DataNascimento));
    };
    auto localidade = [&] {
        // Filled in and cleared are judged on the address; a change on the person's own place.
        const int32_t antiga = Atual->FieldByName("Localidade_Id").AsInteger();
        const bool vazioAntigo = antiga == 0, vazioNovo = e.Localidade_Id == 0;
        if (vazioAntigo && !vazioNovo) {
            c.Linha("Localidade_Id", "Inserir", true);
            c.Alterado = true;
        } else if (!vazioAntigo && !vazioNovo && antiga != Pessoa.Localidade_Id) {
            c.Linha("Localidade_Id", "Alterar", e.Localidade_Id != 0);
            c.Alterado = true;
            c.Mudanca("Localidade", std::to_string(antiga), std::to_string(Pessoa.Localidade_Id));
        }
    };
    auto endereco = [&] {
        // The first test in each condition keeps an empty incoming value from counting as a
        // change, even when the record holds one.
        c.SemLinha("CEP", col("CEP"), e.CEP, !e.CEP.empty() && col("CEP") != e.CEP);
        c.SemLinha("Logradouro", col("Logradouro"), e.Logradouro, !e.Logradouro.empty() && col("Logradouro") != e.Logradouro);
        c.SemLinha("Bairro", col("Bairro"), e.Bairro, !e.Bairro.empty() && col("Bairro") != e.Bairro);
        c.SemLinha("Numero", col("Numero"), e.Numero, !e.Numero.empty() && col("Numero") != e.Numero);
    };
    auto profissaoEstadoCivil = [&] {
        // Zero or a negative id means no profession was sent. The ids are compared as integers;
        // the text forms serve only the log line.
        c.SemLinha("Profissão", col("PROFISSAO_ID"), std::to_string(Pessoa.Profissao_Id),
                   Pessoa.Profissao_Id > 0 && Atual->FieldByName("PROFISSAO_ID").AsInteger() != Pessoa.Profissao_Id);
        c.SemLinha("Estado Civil", col("ESTADOCIVIL"), Pessoa.EstadoCivil,
                   !Pessoa.EstadoCivil.empty() && col("ESTADOCIVIL") != Pessoa.EstadoCivil);
    };

    if (!v2) {
        c.Texto("CPF", "CPF", col("CPF"), Pessoa.CPF_CNPJ);
        c.Texto("Nome", "Nome", col("Nome"), Pessoa.Nome);
        c.Texto("Telefone", "Telefone", col("Telefone"), Pessoa.Telefone);
        c.Texto("Celular", "Celular", col("Celular"), Pessoa.Celular);
        c.Texto("Email", "Email", col("Email"), Pessoa.Email);
        c.Texto("Documento", "Documento", col("RG"), Pessoa.RG_IE);
        c.Texto("Sexo", "Sexo", col("Sexo"), Pessoa.Genero);
        dataNascimento();
        localidade();
        profissaoEstadoCivil();
        endereco();
    } else {
        // For a person who is not "Fisica" these fields are not compared at all, so a difference
        // in them neither raises the flag nor reaches the log.
        if (fisica) {
            c.Texto("CPF", "CPF", col("CPF"), Pessoa.CPF_CNPJ);
            c.Texto("Documento", "Documento", col("RG"), Pessoa.RG_IE);
            c.Texto("Sexo", "Sexo", col("Sexo"), Pessoa.Genero);
            dataNascimento();
            profissaoEstadoCivil();
        }
        c.Texto("Nome", "Nome", col("Nome"), Pessoa.Nome);
        c.Texto("Telefone", "Telefone", col("Telefone"), Pessoa.Telefone);
        c.Texto("Celular", "Celular", col("Celular"), Pessoa.Celular);
        c.Texto("Email", "Email", col("Email"), Pessoa.Email);
        localidade();
        endereco();
    }
    return c.Alterado;
}
