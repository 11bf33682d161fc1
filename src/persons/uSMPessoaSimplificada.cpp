// uSMPessoaSimplificada: the simplified customer registration, in its two versions. One
// call finds or creates the person, writes the person, physical- or legal-person,
// benefit, situation and address rows, scores the change and (second version) logs it
// for the LGPD, all in one transaction on the session's write connection: the writers it
// calls join that transaction, and any failure, a writer's false answer included, rolls
// everything back. An existing record keeps what the form leaves empty.
#include <string>

#include "host/uContextoChamada.h"
#include "platform/db/Transaction.h"
#include "host/uPrincipal.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::TDateTime;
using pessoa::TextoOuNulo;

// Both versions are published under their C++ method names with the same rule flags. The braced
// names label the parameters in declared order, so a signature change has to be carried over here.
void TSMPessoa::PublishSimplificada(platform::rpc::MethodTable<TSMPessoa>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("InserirAtualizarPessoaSimplificada", &TSMPessoa::InserirAtualizarPessoaSimplificada, {"Pessoa"})
        .Writes(rule::Owner | rule::Permission,
                "the user and agency the registration names are the principal's; an existing person it "
                "rewrites follows the customer rule (on a terminal never an employee's, a user's, an "
                "agency's, a company's or a supplier's record); replacing a stored CPF or RG needs the user "
                "administration permission, and a field the form leaves empty keeps its value");
    t.Publish("InserirAtualizarPessoaSimplificadaV2", &TSMPessoa::InserirAtualizarPessoaSimplificadaV2,
              {"Pessoa", "Sessao"})
        .Writes(rule::Owner | rule::Permission,
                "the session object, user and agency are the principal's; an existing person it rewrites "
                "follows the customer rule (on a terminal never an employee's, a user's, an agency's, a "
                "company's or a supplier's record); a web account's e-mail stays; replacing a stored CPF or "
                "RG needs the user administration permission, and a field the form leaves empty keeps its "
                "value");
}

namespace {

const char* const kMsgNaoInseriu = "Não foi possivel inserir os dados";

// Turns a writer's false answer into an exception; a false answer merely ignored would let the
// call run on to Commit and keep the rows written so far.
void Exigir(bool ok) {
    if (!ok) throw platform::Exception(kMsgNaoInseriu);
}

}  // namespace

// The principal checks come before the shared body, so a refused user or agency reaches no lookup
// or write. The null session is what selects the first version there.
void TSMPessoa::InserirAtualizarPessoaSimplificada(TPessoaPassageiro& Pessoa) {
    VerificarPrincipalUsuario(Pessoa.Usuario_Id);
    VerificarPrincipalSeccionamento(Pessoa.Agencia_Id);
    Simplificada(Pessoa, nullptr);
}

// Same path as the first version, with the session checked as well; its address both selects the
// second version and serves the LGPD log.
void TSMPessoa::InserirAtualizarPessoaSimplificadaV2(TPessoaPassageiro& Pessoa, const TSessao& Sessao) {
    VerificarPrincipalSessao(Sessao);
    VerificarPrincipalUsuario(Pessoa.Usuario_Id);
    VerificarPrincipalSeccionamento(Pessoa.Agencia_Id);
    Simplificada(Pessoa, &Sessao);
}

// Works in this order: find the id, check the permissions, update or insert the person, write the
// benefit, fill in the sex, then situation, address, score and log. The later steps need
// Pessoa.Id, which the insert branch sets, so they cannot move ahead of it. Pessoa is the caller's
// object: its Id and TipoCadastro may come back changed.
void TSMPessoa::Simplificada(TPessoaPassageiro& Pessoa, const TSessao* Sessao) {
    const bool v2 = Sessao != nullptr;
    const TipoComparacao tipo = v2 ? TipoComparacao::SimplificadaV2 : TipoComparacao::Simplificada;
    // Handed to CompararCadastroCliente together with texto; the scoring step then takes the data
    // set and the LGPD log the text, so the comparison has to run before both.
    auto cds = CriarPontuacaoDataSet();
    std::string texto;
    bool alterado = false;
    // Stays false on the insert branch, where there is no stored row yet; the scoring block then
    // runs the comparison itself.
    bool comparou = false;
    bool ativoWeb = false;
    platform::Connection* conn = ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::Transaction tr(*conn);
        const TPessoaEndereco& e = Pessoa.Endereco;
        // A form without an id is matched by its document, so a customer registering again is
        // updated instead of duplicated. When the lookup gives 0 too, the person is new.
        if (Pessoa.Id == 0 && !Pessoa.CPF_CNPJ.empty()) Pessoa.Id = Pessoa_Id(Pessoa.CPF_CNPJ);
        // Covers an id sent by the form as well as one found by the document, and stands before
        // the first write.
        if (Pessoa.Id != 0) pessoa::ExigirCadastroDeCliente(ContextoDe(*this), Pessoa.Id);
        // An empty Tipo counts as a physical person here and in both branches below. The three
        // tests have to agree, or the document check would cover one table and the write go to
        // another.
        if (Pessoa.Tipo.empty() || Pessoa.Tipo == "Fisica")
            pessoa::ExigirPermissaoTrocaDocumento(ContextoDe(*this), Pessoa.Id, Pessoa.CPF_CNPJ, Pessoa.RG_IE);
        else
            platform::escritas::Verificado(platform::rpc::rule::Permission);  // a company's CNPJ is no identity document

        // A person is inserted only when the id is still 0 and the form carries a document number;
        // otherwise the stored record is read first.
        if (Pessoa.Id != 0 || Pessoa.CPF_CNPJ.empty()) {
            auto atual = ContextoDe(*this).CriarADQueryGravacao();
            // The second version's LEFT JOIN still returns a person without a PessoaFisica row,
            // such as a company; the first version's JOIN returns nothing for it. The Residencial
            // test sits in the ON clause, since in the WHERE it would drop persons who have no
            // such address.
            atual->SetSQL(std::string(
                              "SELECT   Pessoa.Nome,   Pessoa.Telefone1 AS Telefone,   Pessoa.Telefone3 AS Celular,   "
                              "Pessoa.EmailWeb AS Email,   Pessoa.Tipo,   PessoaFisica.Sexo,   PessoaFisica.CPF,   "
                              "PessoaFisica.RG,   PessoaFisica.PROFISSAO_ID,   PessoaFisica.ESTADOCIVIL,   "
                              "PessoaEndereco.Localidade_Id,   PessoaEndereco.CEP,   PessoaEndereco.Logradouro,   "
                              "PessoaEndereco.Bairro,   PessoaEndereco.Numero,   PessoaFisica.DataNascimento,   "
                              "IF(Pessoa.AtivoWeb = 1, 1, 0) AS AtivoWeb FROM Pessoa ") +
                          (v2 ? "LEFT JOIN" : "JOIN") +
                          " PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaEndereco ON "
                          "PessoaEndereco.Pessoa_Id = Pessoa.Id AND PessoaEndereco.Tipo = \"Residencial\" WHERE "
                          "Pessoa.Id = :Id");
            atual->ParamByName("Id").SetAsInteger(Pessoa.Id);
            atual->Open();
            // Without a row the flag stays false. It decides below whether the UPDATE may touch
            // EmailWeb.
            if (v2 && !atual->IsEmpty()) ativoWeb = atual->FieldByName("AtivoWeb").AsInteger() == 1;
            // The row has to be read and compared before the UPDATE below; afterwards it would
            // already hold the form's values and show no difference.
            alterado = CompararCadastroCliente(tipo, Pessoa, atual.get(), *cds, texto);
            comparou = true;
            if (alterado) {
                auto q = ContextoDe(*this).CriarADQueryGravacao();
                // A web account keeps its own e-mail; the first version never writes one. The
                // simplified form carries a few fields: what it leaves empty keeps its value.
                q->SetSQL(std::string("UPDATE Pessoa SET Nome = COALESCE(:Nome, Nome), NomeUsual = COALESCE(:NomeUsual, "
                                      "NomeUsual), Telefone1 = COALESCE(:Telefone1, Telefone1), Telefone3 = "
                                      "COALESCE(:Telefone3, Telefone3), ") +
                          (v2 && !ativoWeb ? "EmailWeb = COALESCE(:Email, EmailWeb), " : "") +
                          "eCliente = :eCliente WHERE Id = :Id");
                // An empty text is bound as null, so COALESCE falls back to the column: an empty
                // Telefone gives Telefone1 = COALESCE(NULL, Telefone1), which changes nothing.
                TextoOuNulo(q->ParamByName("Nome"), Pessoa.Nome);
                TextoOuNulo(q->ParamByName("NomeUsual"), Pessoa.Nome);
                TextoOuNulo(q->ParamByName("Telefone1"), Pessoa.Telefone);
                TextoOuNulo(q->ParamByName("Telefone3"), Pessoa.Celular);
                // This condition must stay the same as the one that puts EmailWeb into the
                // statement, because :Email exists in the text only then.
                if (v2 && !ativoWeb) TextoOuNulo(q->ParamByName("Email"), Pessoa.Email);
                // Not under COALESCE: a changed registration makes the person a customer whatever
                // the column held.
                q->ParamByName("eCliente").SetAsString("1");
                q->ParamByName("Id").SetAsInteger(Pessoa.Id);
                q->ExecSQL();

                auto d = ContextoDe(*this).CriarADQueryGravacao();
                if (!Pessoa.Tipo.empty() && Pessoa.Tipo != "Fisica") {
                    // For a company the shared form fields change meaning: CPF_CNPJ goes to CNPJ
                    // and RG_IE to InscricaoEstadual.
                    d->SetSQL(
                        "UPDATE PessoaJuridica SET CNPJ = COALESCE(:CNPJ, CNPJ), InscricaoEstadual = "
                        "COALESCE(:InscricaoEstadual, InscricaoEstadual) WHERE Pessoa_Id = :Pessoa_Id");
                    TextoOuNulo(d->ParamByName("CNPJ"), Pessoa.CPF_CNPJ);
                    TextoOuNulo(d->ParamByName("InscricaoEstadual"), Pessoa.RG_IE);
                    d->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
                    d->ExecSQL();
                    if (v2) {
                        // The residential address only: other kinds keep their own data and kind.
                        auto a = ContextoDe(*this).CriarADQueryGravacao();
                        // An UPDATE adds no row, so a company without a residential address gets
                        // none here; that is left to the address writer further down, which runs
                        // when the form has a Localidade_Id.
                        a->SetSQL(
                            "UPDATE PessoaEndereco SET numero = COALESCE(:numero, numero), complemento = "
                            "COALESCE(:complemento, complemento), logradouro = COALESCE(:logradouro, logradouro), "
                            "bairro = COALESCE(:bairro, bairro), CEP = COALESCE(:CEP, CEP) WHERE Pessoa_Id = "
                            ":Pessoa_Id AND Tipo = \"Residencial\"");
                        TextoOuNulo(a->ParamByName("numero"), e.Numero);
                        TextoOuNulo(a->ParamByName("complemento"), e.Complemento);
                        TextoOuNulo(a->ParamByName("logradouro"), e.Logradouro);
                        TextoOuNulo(a->ParamByName("bairro"), e.Bairro);
                        TextoOuNulo(a->ParamByName("CEP"), e.CEP);
                        // A null id compares equal to nothing, so without a positive id this
                        // statement touches no row.
                        if (Pessoa.Id > 0) a->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
                        else a->ParamByName("Pessoa_Id").Clear(platform::FieldType::Integer);
                        a->ExecSQL();
                    }
                } else {
                    // Sexo has a third choice: with an empty form field and a null column it
                    // becomes 'Não informado', a value the first-name step below still treats as
                    // missing.
                    d->SetSQL(
                        "UPDATE PessoaFisica SET RG = COALESCE(:RG, RG), CPF = COALESCE(:CPF, CPF), DataNascimento = "
                        "COALESCE(:DataNascimento, DataNascimento), Sexo = COALESCE(:Sexo, Sexo, 'Não informado'), "
                        "Profissao_id = COALESCE(:Profissao_id, Profissao_id), EstadoCivil = COALESCE(:EstadoCivil, "
                        "EstadoCivil) WHERE Pessoa_Id = :Pessoa_Id");
                    TextoOuNulo(d->ParamByName("RG"), Pessoa.RG_IE);
                    TextoOuNulo(d->ParamByName("CPF"), Pessoa.CPF_CNPJ);
                    pessoa::DataOuNula(d->ParamByName("DataNascimento"), Pessoa.DataNascimento);
                    TextoOuNulo(d->ParamByName("Sexo"), Pessoa.Genero);
                    // An id below 1 means no profession was given; the null then keeps the stored
                    // one through COALESCE.
                    if (Pessoa.Profissao_Id < 1) d->ParamByName("Profissao_id").Clear(platform::FieldType::Integer);
                    else d->ParamByName("Profissao_id").SetAsInteger(Pessoa.Profissao_Id);
                    TextoOuNulo(d->ParamByName("EstadoCivil"), Pessoa.EstadoCivil);
                    d->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
                    d->ExecSQL();
                }
            }
        } else {
            const bool fisica = Pessoa.Tipo.empty() || Pessoa.Tipo == "Fisica";
            // Any other kind would leave the registration without an id, and its benefit
            // and situation rows on nobody's person.
            if (!fisica && Pessoa.Tipo != "Juridica") throw platform::Exception("Tipo de pessoa inválido: " + Pessoa.Tipo);
            auto q = ContextoDe(*this).CriarADQueryGravacao();
            // A new row has nothing to keep, so empty fields go in as null without COALESCE.
            // Unlike the UPDATE, this writes EmailWeb in both versions.
            q->SetSQL(
                "INSERT INTO Pessoa (Nome, NomeUsual, Telefone1, Telefone3, EmailWeb, Tipo, eCliente) VALUES (:Nome, "
                ":NomeUsual, :Telefone1, :Telefone3, :Email, :TipoPessoa, :eCliente)");
            TextoOuNulo(q->ParamByName("Nome"), Pessoa.Nome);
            TextoOuNulo(q->ParamByName("NomeUsual"), Pessoa.Nome);
            TextoOuNulo(q->ParamByName("Telefone1"), Pessoa.Telefone);
            TextoOuNulo(q->ParamByName("Telefone3"), Pessoa.Celular);
            TextoOuNulo(q->ParamByName("Email"), Pessoa.Email);
            TextoOuNulo(q->ParamByName("TipoPessoa"), Pessoa.Tipo);
            q->ParamByName("eCliente").SetAsString("1");
            q->ExecSQL();
            // This value opens the situation, address and score steps further down; a TipoCadastro
            // the caller already set is left alone.
            if (Pessoa.TipoCadastro.empty()) Pessoa.TipoCadastro = "Cadastro";
            // Makes texto non-empty, so the second version logs a new registration even when the
            // comparison adds nothing.
            if (v2) texto += "Novo cadastro em nome de: " + Pessoa.Nome + "\r\n";
            // Read on the connection that ran the insert and before the next INSERT, which could
            // replace the connection's last id.
            Pessoa.Id = ContextoDe(*this).GetLastInsertId(conn);
            auto d = ContextoDe(*this).CriarADQueryGravacao();
            if (fisica) {
                d->SetSQL(
                    "INSERT INTO PessoaFisica (Pessoa_Id, RG, CPF, Sexo, DataNascimento, Profissao_id, EstadoCivil) "
                    "VALUES (:Pessoa_Id, :RG, :CPF, :Sexo, :DataNascimento, :Profissao_id, :EstadoCivil)");
                d->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
                TextoOuNulo(d->ParamByName("RG"), Pessoa.RG_IE);
                TextoOuNulo(d->ParamByName("CPF"), Pessoa.CPF_CNPJ);
                // The second version stores an empty sex as null, the first as empty text; the
                // query further down treats both as missing.
                if (v2) TextoOuNulo(d->ParamByName("Sexo"), Pessoa.Genero);
                else d->ParamByName("Sexo").SetAsString(Pessoa.Genero);
                pessoa::DataOuNula(d->ParamByName("DataNascimento"), Pessoa.DataNascimento);
                if (Pessoa.Profissao_Id < 1) d->ParamByName("Profissao_id").Clear(platform::FieldType::Integer);
                else d->ParamByName("Profissao_id").SetAsInteger(Pessoa.Profissao_Id);
                TextoOuNulo(d->ParamByName("EstadoCivil"), Pessoa.EstadoCivil);
            } else {
                d->SetSQL(
                    "INSERT INTO PessoaJuridica (Pessoa_Id, CNPJ, InscricaoEstadual, TipoPessoa) VALUES (:Pessoa_Id, "
                    ":CNPJ, :InscricaoEstadual, :TipoPessoa)");
                d->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
                // Bound directly, because this branch is reached only with a document number and
                // the text is therefore not empty.
                d->ParamByName("CNPJ").SetAsString(Pessoa.CPF_CNPJ);
                TextoOuNulo(d->ParamByName("InscricaoEstadual"), Pessoa.RG_IE);
                d->ParamByName("TipoPessoa").SetAsString("0");
            }
            d->ExecSQL();
        }

        // The kind is matched by its exact text; a value outside these three, the empty one
        // included, writes no benefit row here.
        if (Pessoa.TipoBeneficiario == "Jovem") {
            const TPessoaJovem& j = Pessoa.Jovem;
            Exigir(v2 ? InserirAtualizarPessoaJovemV2(Pessoa.Id, Pessoa.Usuario_Id, j.NISNumero, j.DataEmissao,
                                                      j.DataVencimento, j.Situacao)
                      : InserirAtualizarPessoaJovem(Pessoa.Id, j.NISNumero, j.DataEmissao, j.DataVencimento));
        } else if (Pessoa.TipoBeneficiario == "Idoso") {
            const TPessoaIdoso& i = Pessoa.Idoso;
            const double renda = i.Renda.ToDouble();
            Exigir(v2 ? InserirAtualizarPessoaIdosoV2(Pessoa.Id, Pessoa.Usuario_Id, renda, Pessoa.CPF_CNPJ,
                                                      i.NumeroBeneficio, i.TipoDocumento, i.OrgaoEmissor,
                                                      i.Instituicao, i.EmiteGratuito, i.DataVencimento, i.Tipo,
                                                      i.Situacao)
                      : InserirAtualizarPessoaIdoso(Pessoa.Id, renda, Pessoa.CPF_CNPJ, i.NumeroBeneficio,
                                                    i.TipoDocumento, i.OrgaoEmissor, i.Instituicao, i.EmiteGratuito,
                                                    i.DataVencimento, i.Tipo));
        } else if (Pessoa.TipoBeneficiario == "Estudante") {
            InserirAtualizarDadosEstudante_New(Pessoa);
        }

        // The first name teaches a sex the record lacks; one it holds is not the form's to replace.
        if (Pessoa.Genero.empty()) {
            auto sexo = ContextoDe(*this).CriarADQueryGravacao();
            // Null, empty text and 'Não informado' all count as lacking. The query has to follow
            // the writes above, since the form may just have created the row.
            sexo->SetSQL("SELECT 1 FROM PessoaFisica WHERE Pessoa_Id = :Pessoa_Id AND IFNULL(Sexo, '') NOT IN ('', "
                         "'Não informado')");
            sexo->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
            sexo->Open();
            if (sexo->IsEmpty()) InserirGenero(Pessoa.Id);
        }

        // Lets through a changed existing person or a new registration. An existing one sent again
        // unchanged, with another TipoCadastro or none, gets no situation, address or score.
        if ((Pessoa.Id > 0 && alterado) || Pessoa.TipoCadastro == "Cadastro") {
            if (Pessoa.TipoCadastro == "Cadastro") {
                // One reading of the clock serves both dates, so they cannot differ by a moment.
                const TDateTime agora = platform::Now();
                Exigir(InserirPessoaSituacao(Pessoa.Usuario_Id, Pessoa.Id, Pessoa.CPF_CNPJ,
                                             Pessoa.TipoBeneficiario.empty() ? "Normal" : Pessoa.TipoBeneficiario,
                                             agora, agora, "Cadastro simplificado"));
            }
            if (e.Localidade_Id > 0) Exigir(InserirAtualizarPessoaEndereco_New(Pessoa, "Residencial"));
            // Reached by a new person: the null data set stands for the stored row that does not
            // exist. It has to precede the scoring, which takes cds.
            if (!comparou) {
                alterado = CompararCadastroCliente(tipo, Pessoa, nullptr, *cds, texto);
                comparou = true;
            }
            InserirPontuacaoCadastroCliente(Pessoa, *cds);
        }

        // Logged before Commit, so an exception from the log undoes the registration as well. A
        // comparison that yields no text leaves nothing to log.
        if (v2 && !texto.empty())
            LogSistemaLGPD(Pessoa.Id, "VRK XE", alterado ? "LGPD - Atualização de cadastro" : "LGPD - Novo cadastro",
                           texto, *Sessao);
        // Has to stay last: whatever throws above leaves tr uncommitted, and the writes are
        // undone.
        tr.Commit();
    } catch (const std::exception& e) {
        // The unwinding has already destroyed tr here, so the rollback precedes the new error. The
        // message survives but the original exception type does not, so callers cannot tell
        // failures apart by type.
        throw platform::Exception(e.what());
    }
}
