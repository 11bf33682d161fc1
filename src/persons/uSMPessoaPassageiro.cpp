// uSMPessoaPassageiro: a customer's list of passengers (PessoaPassageiro) and the two
// writers that copy a sale's passenger data back into that person's own registration.
// Both writers read the stored values on the write connection and write in one
// transaction, so a failed statement leaves the person as it was; the newer one scores
// the change (Pontuacao) and takes the acting user and agency from its TSessao, which on a
// TCP session must be the principal's.
#include <string>

#include "host/uContextoChamada.h"
#include "base/KaUtils.h"
#include "host/uPrincipal.h"
#include "persons/uRegrasEscrita.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Convert.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"

using platform::TDateTime;
using platform::Variant;

// Maintains the passengers a customer has registered and writes a sale's passenger data back to
// the person. The list methods work on single PessoaPassageiro rows and take the owner from the
// stored row when a row Id is given. The two writers unwrap a data packet, pass the customer rule
// and the RG check, and only then open their transaction. The newer writer reads the stored values
// before updating, because afterwards it compares them with the packet to build the scoring rows,
// which it hands over before the commit.
void TSMPessoa::PublishPassageiro(platform::rpc::MethodTable<TSMPessoa>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("InsereAlteraPassageiro", &TSMPessoa::InsereAlteraPassageiro, {"Passageiro"})
        .Writes(rule::Owner,
                "the customer the passenger belongs to, and the customer of a passenger row rewritten, "
                "follow the customer rule: on a terminal never an employee's, a user's, an agency's, a "
                "company's or a supplier's record");
    t.Publish("ExcluirPassageiro", &TSMPessoa::ExcluirPassageiro, {"pPassageiro_Id"})
        .Writes(rule::Owner,
                "the customer of the passenger row follows the customer rule: on a terminal never an "
                "employee's, a user's, an agency's, a company's or a supplier's record");
    // Permission is declared besides Owner because this writer can replace a stored RG;
    // ExigirPermissaoTrocaDocumento makes that check in the body. The passenger list methods do
    // not touch PessoaFisica and declare Owner alone.
    t.Publish("GravarDadosPassageiro", &TSMPessoa::GravarDadosPassageiro, {"Passageiro"})
        .Writes(rule::Owner | rule::Permission,
                "the person follows the customer rule: on a terminal never an employee's, a user's, an "
                "agency's, a company's or a supplier's record; replacing a stored RG needs the user "
                "administration permission");
    t.Publish("GravarDadosPassageiro_New", &TSMPessoa::GravarDadosPassageiro_New, {"Passageiro", "Sessao"})
        .Writes(rule::Owner | rule::Permission,
                "the session object is the principal's and the person follows the customer rule (on a "
                "terminal never an employee's, a user's, an agency's, a company's or a supplier's "
                "record); a terminal leaves a web account's e-mail as it is; replacing a stored RG needs "
                "the user administration permission");
}

namespace {

// The customer whose registered passenger the row is (0 when there is no such row).
int32_t PessoaDoPassageiro(const TContextoChamada& ctx, int32_t PessoaPassageiro_Id) {
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL("SELECT Pessoa_Id FROM PessoaPassageiro WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(PessoaPassageiro_Id);
    q->Open();
    // For a missing row the 0 gives the customer rule no person to refuse, and the UPDATE or
    // DELETE that follows matches no row, so an unknown id ends without an error.
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

}  // namespace

// An Id of 0 inserts a passenger; any other Id rewrites that row. The duplicate search runs before
// the write in both cases.
void TSMPessoa::InsereAlteraPassageiro(const TPassageiro& Passageiro) {
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), Passageiro.Pessoa_Id);
    // Two customers are checked, because the caller's Pessoa_Id need not be the owner of the row.
    // If row 7 belongs to person 20 and the caller names person 30, both 30 and 20 must pass. The
    // UPDATE does not set Pessoa_Id, so a rewrite never moves a passenger to another customer.
    if (Passageiro.Id != 0) pessoa::ExigirCadastroDeCliente(ContextoDe(*this), PessoaDoPassageiro(ContextoDe(*this), Passageiro.Id));
    auto dup = ContextoDe(*this).CriarADQueryGravacao();
    // An equal CPF or an equal name is enough for a duplicate, but only within the same customer:
    // two customers may list the same passenger. "Id <> :Id" keeps a row being rewritten from
    // matching itself.
    dup->SetSQL(
        "SELECT Id, CPF FROM PessoaPassageiro WHERE Pessoa_Id = :Pessoa_Id AND Id <> :Id AND ((:CPF IS NULL OR CPF "
        "= :CPF) OR (:Nome IS NULL OR Nome = :Nome))");
    dup->ParamByName("Pessoa_Id").SetAsInteger(Passageiro.Pessoa_Id);
    dup->ParamByName("Id").SetAsInteger(Passageiro.Id);
    dup->ParamByName("CPF").SetAsString(Passageiro.CPF);
    dup->ParamByName("Nome").SetAsString(Passageiro.Nome);
    dup->Open();
    if (!dup->IsEmpty()) {
        // The query does not say which condition matched, so the CPF decides. If the row found has
        // a different CPF, the name must have been the match; otherwise the CPF message is used,
        // even when the name is equal too.
        if (dup->FieldByName("CPF").AsString() != Passageiro.CPF)
            throw platform::Exception("Já existe um cadastro com este nome!");
        throw platform::Exception("Já existe um cadastro com este CPF!");
    }
    // Only the write is wrapped, so the duplicate messages above reach the caller without this
    // prefix.
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        if (Passageiro.Id != 0) {
            // Both statements share the parameter names bound after the branch; a column added to
            // one must be added to the other, or its binding will have no parameter to go to.
            q->SetSQL(
                "UPDATE PessoaPassageiro SET   Nome = :Nome,   DocumentoTipo = :DocumentoTipo,   DocumentoNumero = "
                ":DocumentoNumero,   CPF = :CPF,   Telefone = :Telefone,   Sexo = :Sexo,   GrauRelacionamento = "
                ":GrauRelacionamento,   Brasileiro = :Brasileiro,   DataNascimento = :DataNascimento WHERE Id = :Id");
            q->ParamByName("Id").SetAsInteger(Passageiro.Id);
        } else {
            q->SetSQL(
                "INSERT INTO PessoaPassageiro (Pessoa_Id, Nome, DocumentoTipo, DocumentoNumero, CPF, Telefone, Sexo, "
                "GrauRelacionamento, Brasileiro, DataNascimento) VALUES (:Pessoa_Id, :Nome, :DocumentoTipo, "
                ":DocumentoNumero, :CPF, :Telefone, :Sexo, :GrauRelacionamento, :Brasileiro, :DataNascimento)");
            q->ParamByName("Pessoa_Id").SetAsInteger(Passageiro.Pessoa_Id);
        }
        q->ParamByName("Nome").SetAsString(Passageiro.Nome);
        q->ParamByName("DocumentoTipo").SetAsString(Passageiro.DocumentoTipo);
        q->ParamByName("DocumentoNumero").SetAsString(Passageiro.DocumentoNumero);
        // CPF and telephone are trimmed and go through TextoOuNulo, while the other texts are
        // bound just as they were received.
        pessoa::TextoOuNulo(q->ParamByName("CPF"), TrimStr(Passageiro.CPF));
        pessoa::TextoOuNulo(q->ParamByName("Telefone"), TrimStr(Passageiro.Telefone));
        q->ParamByName("Sexo").SetAsString(Passageiro.Sexo);
        q->ParamByName("GrauRelacionamento").SetAsString(Passageiro.GrauRelacionamento);
        q->ParamByName("Brasileiro").SetAsBoolean(Passageiro.Brasileiro);
        q->ParamByName("DataNascimento").SetAsDateTime(Passageiro.DataNascimento);
        q->ExecSQL();
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao cadastrar/atualizar pessoa passageiro: ") + e.what());
    }
}

// The owner has to be looked up before the DELETE, since the passenger row is the only place that
// names the customer. A single statement needs no explicit transaction here.
void TSMPessoa::ExcluirPassageiro(int32_t pPassageiro_Id) {
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), PessoaDoPassageiro(ContextoDe(*this), pPassageiro_Id));
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("DELETE FROM PessoaPassageiro WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(pPassageiro_Id);
    q->ExecSQL();
}

namespace {

// The first record of the passenger packet, read by field name; a field the packet lacks
// reads as empty.
class PacotePassageiro {
public:
    // Refuses a value that is no packet, or a packet without records, so the readers below can use
    // record 0 without checking. Further records are ignored.
    explicit PacotePassageiro(const Variant& v) : p_(platform::DataPacket::FromVariant(v)) {
        if (!p_ || p_->RowCount() == 0) throw platform::Exception("Dados do passageiro não informados.");
    }
    // Returns a reference either into the packet or to one shared empty value, so a missing field
    // needs no special case in the callers. A reference into the packet is good only while the
    // packet is alive, which p_ ensures for the life of this object.
    const Variant& Valor(const char* campo) const {
        static const Variant vazio;
        const int i = p_->FieldIndex(campo);
        return i < 0 ? vazio : p_->Value(0, size_t(i));
    }
    // A field that was not sent and one sent empty both give "", so callers cannot tell the two
    // apart.
    std::string Texto(const char* campo) const {
        const Variant& v = Valor(campo);
        return v.IsEmpty() ? std::string() : v.AsString();
    }
    // A missing Pessoa_Id therefore reads as 0, not as an error. Values are narrowed to 32 bits.
    int32_t Inteiro(const char* campo) const {
        const Variant& v = Valor(campo);
        if (v.IsEmpty()) return 0;
        return int32_t(v.AsInteger());
    }
    // A date sent as a date value or as text ("dd/mm/yyyy" or "yyyy-mm-dd"); 0 when empty.
    TDateTime Data(const char* campo) const {
        const Variant& v = Valor(campo);
        if (v.IsEmpty()) return TDateTime();
        // A value that carries no text is converted directly; only text needs its format worked
        // out below.
        if (!v.GetText()) return v.AsDateTime();
        const std::string s = TrimStr(v.AsString());
        if (s.empty()) return TDateTime();
        // The fifth character tells the formats apart: in "1990-05-10" it is "-", in "10/05/1990"
        // it is "1". The length test comes first, so s[4] is never read beyond a short text.
        if (s.size() >= 10 && s[4] == '-') return platform::SqlTextToDateTime(s);
        return platform::StrToDateTime(s);
    }

private:
    std::shared_ptr<const platform::DataPacket> p_;
};

// Lets an UPDATE that names every column leave some unchanged: an empty new text writes the stored
// value back. A stored NULL is written back as NULL, not as an empty text, so the column does not
// change its meaning.
void TextoOuGuardado(platform::Param& p, const std::string& novo, platform::Field& guardado) {
    if (!novo.empty()) p.SetAsString(novo);
    else if (guardado.IsNull()) p.Clear(platform::FieldType::String);
    else p.SetAsString(guardado.AsString());
}

}  // namespace

// Copies name, telephones and RG from the packet to the person. The packet is opened first, since
// the checks need its Pessoa_Id and RG, and both checks finish before the transaction begins.
void TSMPessoa::GravarDadosPassageiro(const Variant& Passageiro) {
    PacotePassageiro pac(Passageiro);
    const int32_t pessoaId = pac.Inteiro("Pessoa_Id");
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), pessoaId);
    // The CPF is passed empty because this packet does not change it, and an empty new value never
    // counts as a replacement. Only the RG can call for the permission, and blanks around it do
    // not matter: stored "123" against "123 " is no change.
    pessoa::ExigirPermissaoTrocaDocumento(ContextoDe(*this), pessoaId, "", pac.Texto("Passageiro_RG"));
    platform::Transaction tr(*ContextoDe(*this).ConexaoMysqlGravacao());
    // The aliases tie the packet's names to the columns: Telefone is Telefone1 and Celular is
    // Telefone3. The LEFT JOIN keeps a person who has no PessoaFisica row in the result.
    auto atual = ContextoDe(*this).CriarADQueryGravacao();
    atual->SetSQL(
        "SELECT   Nome,   Telefone1 AS Telefone,   Telefone3 AS Celular,   PessoaFisica.RG  FROM Pessoa LEFT JOIN "
        "PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id WHERE Pessoa.Id = :Pessoa_Id");
    atual->ParamByName("Pessoa_Id").SetAsInteger(pessoaId);
    atual->Open();
    // An unknown person is left without an error; no statement has been written at this point, so
    // leaving without a commit loses nothing.
    if (atual->IsEmpty()) return;

    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(
        "UPDATE Pessoa SET Pessoa.Nome = :Nome, Pessoa.Telefone1 = :Telefone, Pessoa.Telefone3 = :Celular WHERE "
        "Pessoa.Id = :Pessoa_Id");
    // For these columns an empty packet field means "keep what is stored": a packet with only a
    // new telephone leaves name and mobile number as they were.
    TextoOuGuardado(q->ParamByName("Nome"), pac.Texto("Passageiro_Nome"), atual->FieldByName("Nome"));
    TextoOuGuardado(q->ParamByName("Telefone"), pac.Texto("Passageiro_Telefone"), atual->FieldByName("Telefone"));
    TextoOuGuardado(q->ParamByName("Celular"), pac.Texto("Passageiro_Celular"), atual->FieldByName("Celular"));
    q->ParamByName("Pessoa_Id").SetAsInteger(pessoaId);
    q->ExecSQL();

    // The query object is reused with new SQL, so Pessoa_Id is bound again. This is an UPDATE
    // only: a person without a PessoaFisica row does not get one here.
    q->SetSQL("UPDATE PessoaFisica SET RG = :RG WHERE Pessoa_Id = :Pessoa_Id");
    q->ParamByName("RG").SetAsString(pac.Texto("Passageiro_RG"));
    q->ParamByName("Pessoa_Id").SetAsInteger(pessoaId);
    q->ExecSQL();
    tr.Commit();
}

namespace {

// The scoring of a passenger update: stored values against the packet's, field by field
// (Campo, Acao, Preenchido), as the registration comparison scores them.
class PontuacaoPassageiro {
public:
    // Keeps a reference to the caller's packet and appends to it, so the packet must outlive this
    // object.
    explicit PontuacaoPassageiro(platform::DataPacket& cds) : cds_(cds) {}
    // Decides by emptiness first and looks at difere only when both sides are filled. Empty to
    // "123" gives Inserir, "123" to empty gives Remover, "123" to "456" gives Alterar; two empty
    // or two equal values add no row.
    void Item(const char* campo, bool vazioAntigo, bool vazioNovo, bool difere) {
        if (vazioAntigo && !vazioNovo) Linha(campo, "Inserir", true);
        else if (!vazioAntigo && vazioNovo) Linha(campo, "Remover", false);
        else if (!vazioAntigo && !vazioNovo && difere) Linha(campo, "Alterar", true);
    }
    // The texts are compared exactly, with no trimming or removal of masks: "9999-0000" against
    // "99990000" counts as Alterar.
    void Texto(const char* campo, const std::string& antigo, const std::string& novo) {
        Item(campo, antigo.empty(), novo.empty(), antigo != novo);
    }
    // Set by the first row added and never reset, so it tells whether the whole comparison found a
    // change.
    bool Alterado = false;

private:
    void Linha(const char* campo, const char* acao, bool preenchido) {
        // The values follow the column order of the packet made by CriarPontuacaoDataSet, with the
        // first column left empty. Reordering them would put the values under the wrong columns.
        cds_.AppendRow({Variant(), Variant(std::string(campo)), Variant(std::string(acao)), Variant(preenchido)});
        Alterado = true;
    }
    platform::DataPacket& cds_;
};

// No row and a NULL column both become "", which the scoring treats as an empty old value.
std::string Coluna(platform::Query& q, const char* campo) {
    if (q.IsEmpty()) return {};
    auto& f = q.FieldByName(campo);
    return f.IsNull() ? std::string() : f.AsString();
}

}  // namespace

// The session is verified before anything else, because its user and agency are later stored as
// the authors of the change.
void TSMPessoa::GravarDadosPassageiro_New(const Variant& Passageiro, const TSessao& Sessao) {
    VerificarPrincipalSessao(Sessao);
    auto cds = CriarPontuacaoDataSet();
    PacotePassageiro pac(Passageiro);
    const int32_t pessoaId = pac.Inteiro("Pessoa_Id");
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), pessoaId);
    pessoa::ExigirPermissaoTrocaDocumento(ContextoDe(*this), pessoaId, "", pac.Texto("Passageiro_RG"));
    platform::Transaction tr(*ContextoDe(*this).ConexaoMysqlGravacao());

    // Holds the values before the change, for the scoring. It must be read ahead of the updates
    // below; read later, it would show the new values and no difference would be found. The inner
    // join gives no row for a person without PessoaFisica.
    auto comparar = ContextoDe(*this).CriarADQueryGravacao();
    comparar->SetSQL(
        "SELECT   Pessoa.Nome,   Pessoa.Telefone1 AS Telefone,   Pessoa.Telefone3 AS Celular,   Pessoa.EmailWeb AS "
        "Email,   Pessoa.Tipo,   PessoaFisica.Sexo,   PessoaFisica.CPF,   PessoaFisica.RG,   "
        "PessoaEndereco.Localidade_Id,   PessoaFisica.DataNascimento FROM Pessoa JOIN PessoaFisica ON "
        "PessoaFisica.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaEndereco ON PessoaEndereco.Pessoa_Id = Pessoa.Id AND "
        "PessoaEndereco.Tipo = \"Residencial\" WHERE Pessoa.Id = :Pessoa_Id");
    comparar->ParamByName("Pessoa_Id").SetAsInteger(pessoaId);
    comparar->Open();

    // Holds the values to fall back on. Its joins are all LEFT JOINs, so it is empty only when the
    // person does not exist, even where the query above found nothing.
    auto manter = ContextoDe(*this).CriarADQueryGravacao();
    manter->SetSQL(
        "SELECT   Pessoa.Nome,   EmailWeb AS Email,   Telefone1 AS Telefone,   Telefone3 AS Celular,   "
        "PessoaFisica.RG,    PessoaFisica.DataNascimento,   Localidade.Id AS Localidade_Id,   Localidade.Nome AS "
        "Localidade_Descricao,   PessoaFisica.Sexo FROM Pessoa LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = "
        "Pessoa.Id LEFT JOIN PessoaEndereco ON PessoaEndereco.Pessoa_Id = Pessoa.Id AND PessoaEndereco.Tipo = "
        "\"Residencial\" LEFT JOIN Localidade ON Localidade.Id = PessoaEndereco.Localidade_Id WHERE Pessoa.Id = "
        ":Pessoa_Id");
    manter->ParamByName("Pessoa_Id").SetAsInteger(pessoaId);
    manter->Open();

    TPessoaPassageiro pessoa;
    const std::string nome = pac.Texto("Passageiro_Nome"), telefone = pac.Texto("Passageiro_Telefone"),
                      celular = pac.Texto("Passageiro_Celular"), email = pac.Texto("Passageiro_Email"),
                      rg = pac.Texto("Passageiro_RG"), genero = pac.Texto("Passageiro_Genero");
    const TDateTime nascimento = pac.Data("Passageiro_DataNascimento");
    // A missing town reads as 0, which the comparison further down takes as empty.
    const int32_t localidade = pac.Inteiro("Passageiro_Localidade_Id");

    if (!manter->IsEmpty()) {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // A web account's e-mail signs its owner in: a terminal leaves it as it is.
        q->SetSQL(std::string("UPDATE Pessoa SET Pessoa.Nome = :Nome, Pessoa.EmailWeb = ") +
                  (SessaoVinculadaAoPrincipal() ? "IF(AtivoWeb = 1, EmailWeb, :Email)" : ":Email") +
                  ", Pessoa.Telefone1 = :Telefone, Pessoa.Telefone3 = :Celular WHERE Pessoa.Id = :Pessoa_Id");
        // Only the name falls back to the stored value in this statement. E-mail and telephones
        // are bound from the packet alone, unlike in GravarDadosPassageiro, where an empty
        // telephone keeps the old one.
        TextoOuGuardado(q->ParamByName("Nome"), nome, manter->FieldByName("Nome"));
        pessoa::TextoOuNulo(q->ParamByName("Email"), email);
        pessoa::TextoOuNulo(q->ParamByName("Telefone"), telefone);
        pessoa::TextoOuNulo(q->ParamByName("Celular"), celular);
        q->ParamByName("Pessoa_Id").SetAsInteger(pessoaId);
        q->ExecSQL();
        pessoa.Nome = nome;
        pessoa.Telefone = telefone;
        pessoa.Celular = celular;
        pessoa.Email = email;

        q->SetSQL(
            "UPDATE PessoaFisica SET RG = :RG, DataNascimento = :DataNascimento, Sexo = :Sexo WHERE Pessoa_Id = "
            ":Pessoa_Id");
        pessoa::TextoOuNulo(q->ParamByName("RG"), rg);
        // A missing date has the value 0 and is bound as NULL, so the zero date is not stored as
        // if it were a birth date.
        if (nascimento.Value == 0) q->ParamByName("DataNascimento").Clear(platform::FieldType::DateTime);
        else q->ParamByName("DataNascimento").SetAsDateTime(nascimento);
        // The sex keeps its stored value when the packet sends none, by the same rule as the name.
        TextoOuGuardado(q->ParamByName("Sexo"), genero, manter->FieldByName("Sexo"));
        q->ParamByName("Pessoa_Id").SetAsInteger(pessoaId);
        q->ExecSQL();
        pessoa.RG_IE = rg;
        pessoa.DataNascimento = nascimento;
        pessoa.Genero = genero;

        // The address is touched only when the town differs from the stored one. Only the
        // "Residencial" address is updated, and none is created for a person who lacks it.
        if (localidade != manter->FieldByName("Localidade_Id").AsInteger()) {
            q->SetSQL(
                "UPDATE PessoaEndereco SET Localidade_Id = :Localidade_Id WHERE Pessoa_Id = :Pessoa_Id AND "
                "PessoaEndereco.Tipo = \"Residencial\"");
            q->ParamByName("Localidade_Id").SetAsInteger(localidade);
            q->ParamByName("Pessoa_Id").SetAsInteger(pessoaId);
            q->ExecSQL();
        }
    }

    pessoa.TipoCadastro = "Alteração";
    // User and agency come from the session checked at the start, not from the packet, so the
    // packet's content cannot change whom the scoring is credited to.
    pessoa.Usuario_Id = Sessao.Usuario_Id;
    pessoa.Agencia_Id = Sessao.Seccionamento_Id;
    pessoa.Id = pessoaId;

    // A person without a physical-person row is compared against empty values.
    PontuacaoPassageiro c(*cds);
    c.Texto("Nome", Coluna(*comparar, "Nome"), nome);
    c.Texto("Telefone", Coluna(*comparar, "Telefone"), telefone);
    c.Texto("Celular", Coluna(*comparar, "Celular"), celular);
    c.Texto("Email", Coluna(*comparar, "Email"), email);
    c.Texto("RG", Coluna(*comparar, "RG"), rg);
    c.Texto("Sexo", Coluna(*comparar, "Sexo"), genero);
    {
        const bool temData = !comparar->IsEmpty() && !comparar->FieldByName("DataNascimento").IsNull();
        // DateOf drops the time on both sides, so a stored 10/05/1990 00:00 and a packet value of
        // 10/05/1990 13:00 count as the same birth date. A missing or NULL date becomes 0, which
        // Item receives as empty.
        const double antiga = temData ? platform::DateOf(comparar->FieldByName("DataNascimento").AsDateTime()).Value : 0;
        c.Item("DataNascimento", antiga == 0, nascimento.Value == 0, antiga != platform::DateOf(nascimento).Value);
    }
    {
        const int32_t antiga = comparar->IsEmpty() ? 0 : comparar->FieldByName("Localidade_Id").AsInteger();
        // Town ids are compared as numbers with 0 as empty: 0 to 15 gives Inserir, 15 to 20 gives
        // Alterar and 15 to 0 gives Remover.
        c.Item("Localidade_Id", antiga == 0, localidade == 0, antiga != localidade);
    }
    // Without a difference no scoring is recorded. The call comes before the commit, so an
    // exception from it also leaves the updates above uncommitted.
    if (c.Alterado) InserirPontuacaoCadastroCliente(pessoa, *cds);
    tr.Commit();
}
