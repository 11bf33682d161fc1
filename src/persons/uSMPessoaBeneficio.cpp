// uSMPessoaBeneficio: the benefit registrations next to a person (elderly, young,
// student) with their situation histories, the free-pass situations and companions, and
// the form number under which a free-pass ticket is issued. A pass lists a bounded number
// of companions (limites::kAcompanhantesPorPasse). A situation is appended only
// when it differs from the latest one (the row with the highest id), letters compared
// without case. A writer that writes two rows (registration and first situation, or the
// student's five tables) writes them together or not at all.
#include <optional>
#include <string>

#include "host/uContextoChamada.h"
#include "platform/db/Transaction.h"
#include "base/KaUtils.h"
#include "host/uLimites.h"
#include "host/uPrincipal.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Convert.h"
#include "platform/db/DbError.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::TDateTime;
using platform::Variant;
using pessoa::TextoOuNulo;

// Registers the benefit calls in the method table, with the rule their writes follow, and carries
// them out. The elderly and youth writers check the person and the signing user, look for an
// existing row, then hand over to GravarIdoso or GravarJovem, which update or insert inside one
// transaction. Later situations take another path: Registro turns the person id into the
// registration id, and GravarSituacao compares and appends. The student form writer calls
// InserirAtualizarDadosEstudante_New inside its own transaction. In the elderly and youth writers
// a zero person id stands for the person this session inserted last (FUltimaPessoa_Id), so that
// insert has to come first.
void TSMPessoa::PublishBeneficio(platform::rpc::MethodTable<TSMPessoa>& t) {
    namespace rule = platform::rpc::rule;
    // The names are listed in the order of the method's C++ parameters, so a parameter added or
    // moved there has to be added or moved here too. The text given to Writes describes checks
    // made in the method's body, and has to change along with them.
    t.Publish("InserirAtualizarPessoaIdoso", &TSMPessoa::InserirAtualizarPessoaIdoso,
              {"Pessoa_Id", "Renda", "CPF", "NumeroDocumento", "TipoDocumento", "OrgaoEmissor", "Instituicao",
               "EmiteGratuito", "Vencimento", "Tipo"})
        .Writes(rule::Owner,
                "the elderly record of the person named (or the one this session inserted last); a named "
                "person follows the customer rule: on a terminal never an employee's, a user's, an "
                "agency's, a company's or a supplier's record");
    t.Publish("InserirAtualizarPessoaIdosoV2", &TSMPessoa::InserirAtualizarPessoaIdosoV2,
              {"Pessoa_Id", "Usuario_Id", "Renda", "CPF", "NumeroDocumento", "TipoDocumento", "OrgaoEmissor",
               "Instituicao", "EmiteGratuito", "Vencimento", "Tipo", "Situacao"})
        .Writes(rule::Owner,
                "the user signing is the principal's; the elderly record of the person named (or the one "
                "this session inserted last), a named person following the customer rule: on a terminal "
                "never an employee's, a user's, an agency's, a company's or a supplier's record");
    t.Publish("InserirAtualizarPessoaJovem", &TSMPessoa::InserirAtualizarPessoaJovem,
              {"Pessoa_Id", "NISNumero", "DataEmissao", "DataVencto"})
        .Writes(rule::Owner,
                "the youth record of the person named (or the one this session inserted last); a named "
                "person follows the customer rule: on a terminal never an employee's, a user's, an "
                "agency's, a company's or a supplier's record");
    t.Publish("InserirAtualizarPessoaJovemV2", &TSMPessoa::InserirAtualizarPessoaJovemV2,
              {"Pessoa_Id", "Usuario_Id", "NISNumero", "DataEmissao", "DataVencto", "Situacao"})
        .Writes(rule::Owner,
                "the user signing is the principal's; the youth record of the person named (or the one "
                "this session inserted last), a named person following the customer rule: on a terminal "
                "never an employee's, a user's, an agency's, a company's or a supplier's record");
    // Carries rule::Permission besides Owner because this form can replace a CPF or RG already
    // stored; the method tests that through ExigirPermissaoTrocaDocumento before it writes.
    t.Publish("InserirAtualizarDadosEstudante", &TSMPessoa::InserirAtualizarDadosEstudante, {"pDados"})
        .Writes(rule::Owner | rule::Permission,
                "the user signing is the principal's; an existing person it rewrites follows the customer "
                "rule: on a terminal never an employee's, a user's, an agency's, a company's or a "
                "supplier's record, and replacing a stored CPF or RG takes the user administration "
                "permission");
    t.Publish("InserirAtualizarDadosEstudante_New", &TSMPessoa::InserirAtualizarDadosEstudante_New, {"Pessoa"})
        .Writes(rule::Owner,
                "the student record of the person named, who follows the customer rule: on a terminal "
                "never an employee's, a user's, an agency's, a company's or a supplier's record");
    t.Publish("GravarPessoaIdosoSituacao", &TSMPessoa::GravarPessoaIdosoSituacao,
              {"pPessoa_Id", "pUsuario_Id", "pSituacao", "pObs"})
        .Writes(rule::Owner,
                "appends a situation to the person's elderly record, signed by the principal's own user; "
                "the person follows the customer rule: on a terminal never an employee's, a user's, an "
                "agency's, a company's or a supplier's record");
    t.Publish("GravarPessoaJovemSituacao", &TSMPessoa::GravarPessoaJovemSituacao,
              {"pPessoa_Id", "pUsuario_Id", "pSituacao", "pObs"})
        .Writes(rule::Owner,
                "appends a situation to the person's youth record, signed by the principal's own user; "
                "the person follows the customer rule: on a terminal never an employee's, a user's, an "
                "agency's, a company's or a supplier's record");
    // The Id here is the free pass's own id, not a person's, unlike the two situation calls above.
    t.Publish("IncluirSituacao", &TSMPessoa::IncluirSituacao, {"Id", "Usuario_Id", "Situacao", "Obs"})
        .Writes(rule::Owner,
                "appends a situation row to the free pass named, signed by the principal's own user; "
                "nothing stored is rewritten");
    t.Publish("InserePessoaPasseAcompanhante", &TSMPessoa::InserePessoaPasseAcompanhante,
              {"iPessoaPasse_Id", "sAcompanhanteNome", "sAcompanhanteDocumento"})
        .Writes(rule::Owner,
                "adds a companion (name and document) to the free pass named, once per name and document, "
                "up to the companions a pass may list; on a terminal only to a pass the principal's agency "
                "may use");
    // Published with Reads because the method runs a single SELECT and stores nothing: the number
    // it returns is a proposal, not a reservation.
    t.Publish("GerarNumeroPasse", &TSMPessoa::GerarNumeroPasse, {"Empresa", "NumeroPasse"}).Reads();
}

namespace {

// Equal ignoring the case of the letters a to z.
bool MesmaSituacao(const std::string& a, const std::string& b) {
    // Different lengths settle the answer at once, and also let the loop index both strings by the
    // size of a alone.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Both letters are folded to upper case by their distance from 'a', so "Pendente" equals
        // "PENDENTE". Bytes outside a to z are compared as they stand, which means that accented
        // letters differing in case count as different.
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Tells the writers whether to update or insert. The statement has to name its parameter
// :Pessoa_Id even when the column is called something else, as in the lookup on Pessoa.Id. It runs
// on a write query, like the writes that follow it, instead of the read query GerarNumeroPasse
// uses.
bool TemLinha(const TContextoChamada& ctx, const char* sql, int32_t pessoa) {
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL(sql);
    q->ParamByName("Pessoa_Id").SetAsInteger(pessoa);
    q->Open();
    return !q->IsEmpty();
}

// The first situation of a new registration: the one given, "Pendente" when blank.
void PrimeiraSituacao(const TContextoChamada& ctx, const char* tabela, const char* chave, int32_t registro, int32_t Usuario_Id,
                      const std::string& Situacao) {
    auto q = ctx.CriarADQueryGravacao();
    // Table and column names cannot be bound as parameters, so they are joined into the text;
    // tabela and chave must stay literals from this code and never carry a caller's value. The
    // column name doubles as the parameter name, which is why ParamByName(chave) finds it below.
    q->SetSQL(std::string("INSERT INTO ") + tabela + " (Usuario_Id, " + chave + ", Situacao) VALUES (:Usuario_Id, :" +
              chave + ", :Situacao)");
    q->ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
    q->ParamByName(chave).SetAsInteger(registro);
    // Trimming serves the blank test alone: "   " becomes "Pendente", while " Ativo " is stored
    // with its spaces.
    q->ParamByName("Situacao").SetAsString(TrimStr(Situacao).empty() ? std::string("Pendente") : Situacao);
    q->ExecSQL();
}

}  // namespace

namespace {

// Groups the columns that the insert and the update of an elderly record share. The text members
// are references to the caller's strings, so an object of this type is good for the duration of
// the call it is built for and must not be kept afterwards.
struct DadosIdoso {
    double Renda;
    const std::string& NumeroDocumento;
    const std::string& TipoDocumento;
    const std::string& OrgaoEmissor;
    const std::string& Instituicao;
    int32_t EmiteGratuito;
    TDateTime Vencimento;
    const std::string& Tipo;
};

// Binds the parameters common to both statements in GravarIdoso, so a new column needs a member in
// DadosIdoso, a line here and a place in both SQL texts. Pessoa_Id is left to the caller.
void BindIdoso(platform::Query& q, const DadosIdoso& d) {
    q.ParamByName("Renda").SetAsFloat(d.Renda);
    q.ParamByName("NumeroDocumento").SetAsString(d.NumeroDocumento);
    q.ParamByName("TipoDocumento").SetAsString(d.TipoDocumento);
    q.ParamByName("OrgaoEmissor").SetAsString(d.OrgaoEmissor);
    q.ParamByName("Instituicao").SetAsString(d.Instituicao);
    q.ParamByName("EmiteGratuito").SetAsInteger(d.EmiteGratuito);
    // An empty date goes in as null rather than as a date value.
    pessoa::DataOuNula(q.ParamByName("Vencimento"), d.Vencimento);
    q.ParamByName("Tipo").SetAsString(d.Tipo);
}

}  // namespace

// Shared by both elderly writers: situacao is null for the first version.
static bool GravarIdoso(const TContextoChamada& ctx, int32_t pessoa, bool existe, int32_t Usuario_Id, const DadosIdoso& d,
                        const std::string* situacao) {
    // The transaction spans the registration and its first situation: an exception from either
    // leaves the block before Commit, so neither row stays. The exception ends here as a false
    // result, which means the caller learns that the write failed but not why.
    try {
        platform::Transaction tr(*ctx.ConexaoMysqlGravacao());
        auto q = ctx.CriarADQueryGravacao();
        if (existe) {
            q->SetSQL(
                "UPDATE PessoaIdoso SET Renda = :Renda, NumeroDocumento = :NumeroDocumento,  TipoDocumento = "
                ":TipoDocumento, OrgaoEmissor = :OrgaoEmissor, Instituicao = :Instituicao, EmiteGratuito = "
                ":EmiteGratuito, Vencimento = :Vencimento, Tipo = :Tipo WHERE Pessoa_Id = :Pessoa_Id");
            // The same names appear in both statements, so one binder serves the update and the
            // insert.
            BindIdoso(*q, d);
            q->ParamByName("Pessoa_Id").SetAsInteger(pessoa);
            q->ExecSQL();
        } else {
            q->SetSQL(
                "INSERT INTO PessoaIdoso (Pessoa_Id, Renda, NumeroDocumento, TipoDocumento, OrgaoEmissor, "
                "Instituicao, EmiteGratuito, Vencimento, Tipo) VALUES (:Pessoa_Id, :Renda, :NumeroDocumento, "
                ":TipoDocumento, :OrgaoEmissor, :Instituicao, :EmiteGratuito, :Vencimento, :Tipo)");
            BindIdoso(*q, d);
            q->ParamByName("Pessoa_Id").SetAsInteger(pessoa);
            q->ExecSQL();
            // A first situation belongs to a new registration. On an update the situacao argument
            // is not used, and the history grows through GravarPessoaIdosoSituacao instead.
            if (situacao) {
                // This is the id of the PessoaIdoso row just inserted, not the person's id. It has
                // to be read before PrimeiraSituacao runs its own insert on the connection, which
                // could replace the value.
                const int32_t id = ctx.GetLastInsertId(ctx.ConexaoMysqlGravacao());
                PrimeiraSituacao(ctx, "PessoaIdosoSituacao", "PessoaIdoso_Id", id, Usuario_Id, *situacao);
            }
        }
        tr.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The customer check runs outside GravarIdoso's try block, so a refusal reaches the caller as an
// exception, while a database failure in the write comes back as false. The CPF parameter is
// accepted for the published signature and not used.
bool TSMPessoa::InserirAtualizarPessoaIdoso(int32_t Pessoa_Id, double Renda, const std::string& /*CPF*/,
                                            const std::string& NumeroDocumento, const std::string& TipoDocumento,
                                            const std::string& OrgaoEmissor, const std::string& Instituicao,
                                            int32_t EmiteGratuito, TDateTime Vencimento, const std::string& Tipo) {
    pessoa::ExigirCadastroDeClienteNomeado(ContextoDe(*this), Pessoa_Id);
    // The lookup is made for a named person. With Pessoa_Id 0 existe is false, so the call takes
    // the insert branch for the session's last person.
    const bool existe =
        Pessoa_Id != 0 && TemLinha(ContextoDe(*this), "SELECT Pessoa_Id AS Id FROM PessoaIdoso WHERE Pessoa_Id = :Pessoa_Id", Pessoa_Id);
    // With neither a named person nor one inserted earlier in the session there is nobody to
    // attach the record to, and the call returns false before opening a transaction.
    if (Pessoa_Id == 0 && FUltimaPessoa_Id == 0) return false;
    // The user id 0 is a filler: GravarIdoso uses it for the first situation, and the null pointer
    // switches that step off.
    return GravarIdoso(ContextoDe(*this), PessoaDoEscritor(Pessoa_Id), existe, 0,
                       {Renda, NumeroDocumento, TipoDocumento, OrgaoEmissor, Instituicao, EmiteGratuito, Vencimento,
                        Tipo},
                       nullptr);
}

// Differs from the first version in two ways: the signing user is checked against the principal,
// and a new registration receives its first situation in the same transaction. For an existing
// registration Usuario_Id is still checked, but neither it nor Situacao is stored.
bool TSMPessoa::InserirAtualizarPessoaIdosoV2(int32_t Pessoa_Id, int32_t Usuario_Id, double Renda,
                                              const std::string& /*CPF*/, const std::string& NumeroDocumento,
                                              const std::string& TipoDocumento, const std::string& OrgaoEmissor,
                                              const std::string& Instituicao, int32_t EmiteGratuito,
                                              TDateTime Vencimento, const std::string& Tipo,
                                              const std::string& Situacao) {
    pessoa::ExigirCadastroDeClienteNomeado(ContextoDe(*this), Pessoa_Id);
    // Has to stay ahead of the write, since Usuario_Id is later stored as the signature on the
    // situation row.
    VerificarPrincipalUsuario(Usuario_Id);
    const bool existe =
        Pessoa_Id != 0 && TemLinha(ContextoDe(*this), "SELECT Pessoa_Id AS Id FROM PessoaIdoso WHERE Pessoa_Id = :Pessoa_Id", Pessoa_Id);
    if (Pessoa_Id == 0 && FUltimaPessoa_Id == 0) return false;
    return GravarIdoso(ContextoDe(*this), PessoaDoEscritor(Pessoa_Id), existe, Usuario_Id,
                       {Renda, NumeroDocumento, TipoDocumento, OrgaoEmissor, Instituicao, EmiteGratuito, Vencimento,
                        Tipo},
                       &Situacao);
}

// Youth counterpart of GravarIdoso with the same contract: true after the commit, false on a
// standard exception, and situacao null when no history row is wanted. Both statements use the
// same four parameters, so the binding below is written once for the two branches.
static bool GravarJovem(const TContextoChamada& ctx, int32_t pessoa, bool existe, int32_t Usuario_Id, const std::string& NISNumero,
                        TDateTime DataEmissao, TDateTime DataVencto, const std::string* situacao) {
    try {
        platform::Transaction tr(*ctx.ConexaoMysqlGravacao());
        auto q = ctx.CriarADQueryGravacao();
        if (existe)
            q->SetSQL(
                "UPDATE PessoaJovem SET NISNumero = :NISNumero,  DataEmissao = :DataEmissao,  DataVencto = "
                ":DataVencto  WHERE Pessoa_Id = :Pessoa_Id");
        else
            q->SetSQL(
                "INSERT INTO PessoaJovem (Pessoa_Id, NISNumero, DataEmissao, DataVencto) VALUES (:Pessoa_Id, "
                ":NISNumero, :DataEmissao, :DataVencto)");
        // Dates as days on every path, so an update stores what an insert would.
        q->ParamByName("Pessoa_Id").SetAsInteger(pessoa);
        q->ParamByName("NISNumero").SetAsString(NISNumero);
        q->ParamByName("DataEmissao").SetAsDate(DataEmissao);
        q->ParamByName("DataVencto").SetAsDate(DataVencto);
        q->ExecSQL();
        // Both conditions matter: on an update there is no fresh insert id to attach a situation
        // to, and the first version of the call passes no situation.
        if (!existe && situacao) {
            // Read straight after the registration's insert, because the situation row is keyed by
            // PessoaJovem's own id and inserting that row may change the connection's last id.
            const int32_t id = ctx.GetLastInsertId(ctx.ConexaoMysqlGravacao());
            PrimeiraSituacao(ctx, "PessoaJovemSituacao", "PessoaJovem_Id", id, Usuario_Id, *situacao);
        }
        tr.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Follows the order of the elderly writer: the customer check, which may throw, then the lookup,
// then the test for a missing person, then the write. The user id 0 and the null situation mean
// that no history row is written.
bool TSMPessoa::InserirAtualizarPessoaJovem(int32_t Pessoa_Id, const std::string& NISNumero, TDateTime DataEmissao,
                                            TDateTime DataVencto) {
    pessoa::ExigirCadastroDeClienteNomeado(ContextoDe(*this), Pessoa_Id);
    const bool existe =
        Pessoa_Id != 0 && TemLinha(ContextoDe(*this), "SELECT Pessoa_Id AS Id FROM PessoaJovem WHERE Pessoa_Id = :Pessoa_Id", Pessoa_Id);
    if (Pessoa_Id == 0 && FUltimaPessoa_Id == 0) return false;
    return GravarJovem(ContextoDe(*this), PessoaDoEscritor(Pessoa_Id), existe, 0, NISNumero, DataEmissao, DataVencto, nullptr);
}

// Adds the signing user and a first situation to the youth writer. The situation is stored when
// the row is inserted, and a blank one becomes "Pendente"; for a person who already has a youth
// record it is left aside, and GravarPessoaJovemSituacao is the call that adds to the history.
bool TSMPessoa::InserirAtualizarPessoaJovemV2(int32_t Pessoa_Id, int32_t Usuario_Id, const std::string& NISNumero,
                                              TDateTime DataEmissao, TDateTime DataVencto,
                                              const std::string& Situacao) {
    pessoa::ExigirCadastroDeClienteNomeado(ContextoDe(*this), Pessoa_Id);
    VerificarPrincipalUsuario(Usuario_Id);
    const bool existe =
        Pessoa_Id != 0 && TemLinha(ContextoDe(*this), "SELECT Pessoa_Id AS Id FROM PessoaJovem WHERE Pessoa_Id = :Pessoa_Id", Pessoa_Id);
    if (Pessoa_Id == 0 && FUltimaPessoa_Id == 0) return false;
    return GravarJovem(ContextoDe(*this), PessoaDoEscritor(Pessoa_Id), existe, Usuario_Id, NISNumero, DataEmissao, DataVencto,
                       &Situacao);
}

// Takes the student form as a data packet and spreads it over Pessoa, PessoaSituacao,
// PessoaEstudante, PessoaFisica and PessoaEndereco in one transaction. The result is true or an
// exception, not false. The checks on user, person and documents come before the try block, so
// their exceptions keep their own type.
bool TSMPessoa::InserirAtualizarDadosEstudante(const Variant& pDados) {
    auto p = platform::DataPacket::FromVariant(pDados);
    // A packet that cannot be read and one without rows are refused alike, since the code below
    // reads row 0 without testing for it again.
    if (!p || p->RowCount() == 0) throw platform::Exception("Dados do estudante não informados.");
    // Returns a reference to a value in the packet's first row, so p must stay alive while v is in
    // use. Further rows in the packet are not read.
    auto v = [&](const char* campo) -> const Variant& { return p->Value(0, campo); };
    VerificarPrincipalUsuario(v("Usuario_Id").AsInteger());
    // An Id of 0 means a person still to be created, for whom there is no stored record to protect
    // yet.
    if (v("Id").AsInteger() != 0) pessoa::ExigirCadastroDeCliente(ContextoDe(*this), v("Id").AsInteger());
    pessoa::ExigirPermissaoTrocaDocumento(ContextoDe(*this), v("Id").AsInteger(), v("CPF_CNPJ").AsString(), v("RG_IE").AsString());
    try {
        platform::Connection* conn = ContextoDe(*this).ConexaoMysqlGravacao();
        platform::Transaction tr(*conn);
        int32_t id = v("Id").AsInteger();
        const std::string nome = v("Nome").AsString();
        // The usual name falls back to the full name when the form leaves it empty, so NomeUsual
        // is blank only if Nome is blank too.
        const std::string nomeUsual = v("NomeUsual").AsString().empty() ? nome : v("NomeUsual").AsString();
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // The stored row decides between insert and update, not the Id in the form. An Id that has
        // no row in Pessoa leads to an insert, and the person then gets a new id instead of the
        // one sent.
        if (!TemLinha(ContextoDe(*this), "SELECT Id FROM Pessoa WHERE Id = :Pessoa_Id", id)) {
            q->SetSQL(
                "INSERT INTO Pessoa (Nome, NomeUsual, Telefone1, Tipo, eCliente) VALUES  (:Nome, :NomeUsual, "
                ":Telefone1, :Tipo, 0)");
            q->ParamByName("Nome").SetAsString(nome);
            q->ParamByName("NomeUsual").SetAsString(nomeUsual);
            q->ParamByName("Telefone1").SetAsString(v("Telefone").AsString());
            q->ParamByName("Tipo").SetAsString(v("Tipo").AsString());
            q->ExecSQL();
            // From here on id is the person's real key, and the four tables below are written with
            // it. It must be taken before the insert into PessoaSituacao, which may change the
            // connection's last id.
            id = ContextoDe(*this).GetLastInsertId(conn);
        } else {
            q->SetSQL(
                "UPDATE Pessoa SET Nome = :Nome, NomeUsual = :NomeUsual, Telefone1 = :Telefone,   Tipo = :Tipo, "
                "eCliente = :eCliente  WHERE Id = :Id");
            q->ParamByName("Nome").SetAsString(nome);
            q->ParamByName("NomeUsual").SetAsString(nomeUsual);
            q->ParamByName("Telefone").SetAsString(v("Telefone").AsString());
            q->ParamByName("Tipo").SetAsString(v("Tipo").AsString());
            q->ParamByName("eCliente").SetAsInteger(0);
            q->ParamByName("Id").SetAsInteger(id);
            q->ExecSQL();
        }

        auto s = ContextoDe(*this).CriarADQueryGravacao();
        s->SetSQL(
            "INSERT INTO PessoaSituacao (Usuario_Id, Pessoa_Id, Situacao, Obs, DataSituacao, HoraSituacao) VALUES "
            "(:Usuario_Id, :Pessoa_Id, \"Normal\", \"Cadastro simplificado\", CURRENT_DATE, CURRENT_TIME)");
        // This is the user that VerificarPrincipalUsuario checked at the start, so the signature
        // on the row is the principal's.
        s->ParamByName("Usuario_Id").SetAsInteger(v("Usuario_Id").AsInteger());
        s->ParamByName("Pessoa_Id").SetAsInteger(id);
        s->ExecSQL();

        // Just the id and the student fields are filled, because
        // InserirAtualizarDadosEstudante_New reads nothing else from the object. A new field used
        // there has to be set here as well.
        TPessoaPassageiro estudante;
        estudante.Id = id;
        estudante.Estudante.Entidade_Id = v("EntidadeEstudantil_Id").AsInteger();
        estudante.Estudante.CIENumero = v("CIENumero").AsString();
        estudante.Estudante.DataEmissao = v("DataEmissao").IsEmpty() ? TDateTime() : v("DataEmissao").AsDateTime();
        estudante.Estudante.DataVencimento =
            v("DataVencimento").IsEmpty() ? TDateTime() : v("DataVencimento").AsDateTime();
        // Runs between the opening of tr and its commit, so the student row stands or falls with
        // the others. The callee checks the customer rule again, this time with the final id,
        // which for a new person did not exist when the first checks ran.
        InserirAtualizarDadosEstudante_New(estudante);

        const bool temFisica = TemLinha(ContextoDe(*this), "SELECT Id FROM PessoaFisica WHERE Pessoa_Id = :Pessoa_Id", id);
        auto f = ContextoDe(*this).CriarADQueryGravacao();
        // What the form leaves blank stays as the record has it.
        f->SetSQL(temFisica ? "UPDATE PessoaFisica SET CPF = COALESCE(NULLIF(:CPF, ''), CPF), RG = COALESCE(:RG, RG), "
                              "DataNascimento = COALESCE(:DataNascimento, DataNascimento), "
                              "Sexo = :Sexo  WHERE Pessoa_Id = :Pessoa_Id"
                            : "INSERT INTO PessoaFisica (Pessoa_Id, CPF, RG, DataNascimento, Sexo) VALUES "
                              "(:Pessoa_Id, :CPF, :RG, :DataNascimento, :Sexo)");
        // Both statement texts use the same five parameter names, so one set of bindings serves
        // whichever was chosen.
        f->ParamByName("Pessoa_Id").SetAsInteger(id);
        f->ParamByName("CPF").SetAsString(v("CPF_CNPJ").AsString());
        // An RG made of spaces is cut to an empty text and bound as null, which makes
        // COALESCE(:RG, RG) keep the stored number. CPF reaches the same end inside the SQL, where
        // NULLIF turns an empty text into null.
        TextoOuNulo(f->ParamByName("RG"), TrimStr(v("RG_IE").AsString()).empty() ? std::string() : v("RG_IE").AsString());
        // A blank birth date becomes an empty TDateTime and then null, so on an update COALESCE
        // keeps the stored date; on an insert the column is left null.
        pessoa::DataOuNula(f->ParamByName("DataNascimento"),
                           v("DataNascimento").IsEmpty() ? TDateTime() : v("DataNascimento").AsDateTime());
        f->ParamByName("Sexo").SetAsString(v("Sexo").AsString());
        f->ExecSQL();

        // The address is looked up by person and type together, so a person who has other kinds of
        // address but no "Residencial" one gets a new row, and the other addresses are left
        // untouched by the update.
        const bool temEndereco =
            TemLinha(ContextoDe(*this), "SELECT Id FROM PessoaEndereco WHERE Pessoa_Id = :Pessoa_Id AND Tipo = \"Residencial\"", id);
        auto e = ContextoDe(*this).CriarADQueryGravacao();
        e->SetSQL(temEndereco
                      ? "UPDATE PessoaEndereco SET Localidade_Id = :Localidade_Id, Numero = :Numero, Complemento = "
                        ":Complemento, CaixaPostal = :CaixaPostal, Logradouro = :Logradouro, Bairro = :Bairro, CEP = "
                        ":CEP WHERE Pessoa_Id = :Pessoa_Id AND Tipo = \"Residencial\""
                      : "INSERT INTO PessoaEndereco (Pessoa_Id, Localidade_Id, Numero, Complemento, CaixaPostal, "
                        "Logradouro, Bairro, CEP, Tipo) VALUES (:Pessoa_Id, :Localidade_Id, :Numero, :Complemento, "
                        ":CaixaPostal, :Logradouro, :Bairro, :CEP, \"Residencial\")");
        e->ParamByName("Pessoa_Id").SetAsInteger(id);
        pessoa::InteiroOuNulo(e->ParamByName("Localidade_Id"), v("Localidade_Id").AsInteger());
        e->ParamByName("Numero").SetAsInteger(v("Numero").AsInteger());
        e->ParamByName("Complemento").SetAsString(v("Complemento").AsString());
        e->ParamByName("CaixaPostal").SetAsInteger(v("CaixaPostal").AsInteger());
        e->ParamByName("Logradouro").SetAsString(v("Logradouro").AsString());
        e->ParamByName("Bairro").SetAsString(v("Bairro").AsString());
        e->ParamByName("CEP").SetAsString(v("CEP").AsString());
        e->ExecSQL();
        // The last step on purpose: a failure in any of the five tables skips it, and the writes
        // before it are undone.
        tr.Commit();
        return true;
    } catch (const std::exception& ex) {
        // Reports the failure with its original text but as a platform::Exception, so the caller
        // can show the reason yet cannot tell failures apart by type.
        throw platform::Exception(ex.what());
    }
}

// Inserts or updates the one student row of a person. It opens no transaction of its own, since it
// makes a single write, and it lets errors through, which is what allows the form writer above to
// abandon its whole transaction when this step fails. Pessoa.Id must name a stored person; zero
// does not stand for the session's last one here.
void TSMPessoa::InserirAtualizarDadosEstudante_New(const TPessoaPassageiro& Pessoa) {
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), Pessoa.Id);
    // Zero marks that the person has no student row yet. A row found replaces it with that row's
    // own id, which is also the key of the update.
    int32_t id = 0;
    {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("SELECT * FROM PessoaEstudante WHERE Pessoa_Id = :Pessoa_Id");
        q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
        q->Open();
        if (!q->IsEmpty()) id = q->FieldByName("Id").AsInteger();
    }
    const TPessoaEstudante& e = Pessoa.Estudante;
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    if (id == 0) {
        q->SetSQL(
            "INSERT INTO PessoaEstudante (EntidadeEstudantil_Id, Pessoa_Id, CIENumero, DataEmissao, DataVencto) "
            "VALUES (:EntidadeEstudantil_Id, :Pessoa_Id, :CIENumero, :DataEmissao, :DataVencto)");
        // The person is bound on the insert alone; the update addresses the row by Id and leaves
        // its owner unchanged.
        q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
    } else {
        q->SetSQL(
            "UPDATE PessoaEstudante SET EntidadeEstudantil_Id = :EntidadeEstudantil_Id, CIENumero = :CIENumero, "
            "DataEmissao = :DataEmissao, DataVencto = :DataVencto WHERE Id = :Id");
        q->ParamByName("Id").SetAsInteger(id);
    }
    // These four parameters exist in both statements, so they are bound after the branch.
    q->ParamByName("EntidadeEstudantil_Id").SetAsInteger(e.Entidade_Id);
    q->ParamByName("CIENumero").SetAsString(e.CIENumero);
    q->ParamByName("DataEmissao").SetAsDate(e.DataEmissao);
    q->ParamByName("DataVencto").SetAsDate(e.DataVencimento);
    q->ExecSQL();
}

namespace {

// Appends a situation to a registration's history unless it is already the latest.
void GravarSituacao(const TContextoChamada& ctx, const char* tabela, const char* chave, int32_t registro, int32_t Usuario_Id,
                    const std::string& Situacao, const std::string& Obs, const std::string& erro) {
    // Stays empty when the registration has no history. A non-empty situation then differs from it
    // and is appended, while an empty one equals it and writes nothing.
    std::string ultima;
    {
        auto q = ctx.CriarADQueryGravacao();
        // The highest Id picks the latest row, so the order of insertion counts and not a date.
        // The table and column names are literals passed by the two callers; the registration id
        // goes in as a parameter.
        q->SetSQL(std::string("SELECT Situacao FROM ") + tabela + " WHERE " + chave + " = :" + chave +
                  " ORDER BY Id DESC LIMIT 1");
        q->ParamByName(chave).SetAsInteger(registro);
        q->Open();
        if (!q->IsEmpty()) ultima = q->Fields(0).AsString();
    }
    // The comparison looks at the latest row alone. After "Pendente", a call with "PENDENTE"
    // returns without writing, and its Obs is not stored either; after "Pendente" and "Aprovado",
    // a new "Pendente" is appended.
    if (MesmaSituacao(ultima, Situacao)) return;
    try {
        auto q = ctx.CriarADQueryGravacao();
        q->SetSQL(std::string("INSERT INTO ") + tabela + " (" + chave + ", Situacao, Obs, Usuario_Id) VALUES (:" +
                  chave + ", :Situacao, :Obs, :Usuario_Id)");
        q->ParamByName(chave).SetAsInteger(registro);
        q->ParamByName("Situacao").SetAsString(Situacao);
        q->ParamByName("Obs").SetAsString(Obs);
        q->ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
        q->ExecSQL();
    } catch (const std::exception& e) {
        // The caller's erro text goes in front of the database message, so the user can see which
        // history failed. It must end with its own separator, as both callers' texts do.
        throw platform::Exception(erro + e.what());
    }
}

// Turns a person id into the id of the benefit registration, which is what the history tables are
// keyed by. A person without a registration yields 0 and is refused here, so GravarSituacao
// receives an id of at least 1. The statement must select the id as its first column.
int32_t Registro(const TContextoChamada& ctx, const char* sql, int32_t pessoa) {
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL(sql);
    q->ParamByName("Pessoa_Id").SetAsInteger(pessoa);
    q->Open();
    const int32_t id = q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
    if (id < 1) throw platform::Exception("Cadastro não localizado!");
    return id;
}

}  // namespace

// Checks the signing user first, then the person, and only then looks up the registration, so a
// caller who fails a check does not learn whether an elderly record exists. It does not create the
// registration; a person without one gets the exception from Registro.
void TSMPessoa::GravarPessoaIdosoSituacao(int32_t pPessoa_Id, int32_t pUsuario_Id, const std::string& pSituacao,
                                          const std::string& pObs) {
    VerificarPrincipalUsuario(pUsuario_Id);
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), pPessoa_Id);
    const int32_t id = Registro(ContextoDe(*this), "SELECT    PessoaIdoso.Id FROM PessoaIdoso WHERE PessoaIdoso.Pessoa_Id = :Pessoa_Id",
                                pPessoa_Id);
    GravarSituacao(ContextoDe(*this), "PessoaIdosoSituacao", "PessoaIdoso_Id", id, pUsuario_Id, pSituacao, pObs,
                   "Problemas ao inserir pessoa idoso situação: ");
}

// Same steps as the elderly call, on the youth tables. Table, key column and lookup have to change
// together, since an id from PessoaJovem means nothing in PessoaIdosoSituacao.
void TSMPessoa::GravarPessoaJovemSituacao(int32_t pPessoa_Id, int32_t pUsuario_Id, const std::string& pSituacao,
                                          const std::string& pObs) {
    VerificarPrincipalUsuario(pUsuario_Id);
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), pPessoa_Id);
    const int32_t id = Registro(ContextoDe(*this), "SELECT    PessoaJovem.Id FROM PessoaJovem WHERE PessoaJovem.Pessoa_Id = :Pessoa_Id",
                                pPessoa_Id);
    GravarSituacao(ContextoDe(*this), "PessoaJovemSituacao", "PessoaJovem_Id", id, pUsuario_Id, pSituacao, pObs,
                   "Problemas ao inserir pessoa jovem situação: ");
}

// Applies the rule of GravarSituacao to a free pass, with its own statements because this history
// also records the date and time of the operation. The pass is named directly by its id, so no
// step through Registro is needed.
void TSMPessoa::IncluirSituacao(int32_t Id, int32_t Usuario_Id, const std::string& Situacao, const std::string& Obs) {
    VerificarPrincipalUsuario(Usuario_Id);
    std::string ultima;
    {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("SELECT Situacao FROM PessoaPasseSituacao WHERE PessoaPasse_Id = :PessoaPasse_Id ORDER BY Id DESC "
                  "LIMIT 1");
        q->ParamByName("PessoaPasse_Id").SetAsInteger(Id);
        q->Open();
        if (!q->IsEmpty()) ultima = q->Fields(0).AsString();
    }
    // As in the other histories, repeating the latest situation is a silent success: with "Ativo"
    // stored last, "ativo" adds no row and its Obs is dropped.
    if (MesmaSituacao(ultima, Situacao)) return;
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL(
            "INSERT INTO PessoaPasseSituacao(PessoaPasse_Id, Situacao, Obs, DataOperacao, HoraOperacao, Usuario_Id) "
            "VALUES(:PessoaPasse_Id, :Situacao, :Obs, CURRENT_DATE, CURRENT_TIME, :Usuario_Id)");
        // The date and time columns have no parameters here: the database server's clock fills
        // them, not the caller's.
        q->ParamByName("PessoaPasse_Id").SetAsInteger(Id);
        q->ParamByName("Situacao").SetAsString(Situacao);
        q->ParamByName("Obs").SetAsString(Obs);
        q->ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
        q->ExecSQL();
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Problemas ao inserir Pessoa passe situação: ") + e.what());
    }
}

// Adds one companion in a fixed order: lock the pass, check the agency, look for the same
// companion, test the bound, insert, commit. A repeated companion is a silent success, while an
// unknown pass, a refused agency or a full pass throws. An exit before Commit leaves nothing
// written.
void TSMPessoa::InserePessoaPasseAcompanhante(int32_t iPessoaPasse_Id, const std::string& sAcompanhanteNome,
                                              const std::string& sAcompanhanteDocumento) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // Must be open before the SELECT ... FOR UPDATE below, because a row lock lasts until its
    // transaction ends; without one around it, the lock would be gone before the count.
    platform::Transaction t(c);
    platform::Query q(&c);
    const std::optional<platform::rpc::Principal> principal = PrincipalAtual();
    // A session that is tied to a principal but has none is refused here. Otherwise it would pass
    // as a caller without an agency and skip the agency check below.
    if (SessaoVinculadaAoPrincipal() && !principal) throw platform::Exception(kMsgSessaoNaoAutenticada);
    // The pass's row is locked while its companions are counted, so two calls at once
    // cannot both pass the bound.
    q.SetSQL("SELECT Id FROM PessoaPasse WHERE Id = :PessoaPasse_Id FOR UPDATE");
    q.ParamByName("PessoaPasse_Id").SetAsInteger(iPessoaPasse_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("Passe " + std::to_string(iPessoaPasse_Id) + " não encontrado.");
    // A companion of a pass the counter's agency may not use is not the counter's to add
    // (the web platform and in-process callers name no agency).
    if (principal && !pessoa::PassePermiteSeccionamento(q, iPessoaPasse_Id, principal->Seccionamento_Codigo).value_or(false))
        throw platform::Exception("O passe " + std::to_string(iPessoaPasse_Id) + " não pode ser usado na agência " +
                                  principal->Seccionamento_Codigo + ".");
    // One query answers both questions: how many companions the pass has, and how many match this
    // name and document. SUM over no rows is null, so COALESCE makes Mesmo 0 for a pass that has
    // no companions yet.
    q.SetSQL("SELECT COUNT(*) AS Qtd, COALESCE(SUM(Nome = :Nome AND Documento = :Documento), 0) AS Mesmo FROM "
             "PessoaPasseAcompanhante WHERE PessoaPasse_Id = :PessoaPasse_Id");
    q.ParamByName("PessoaPasse_Id").SetAsInteger(iPessoaPasse_Id);
    q.ParamByName("Nome").SetAsString(sAcompanhanteNome);
    q.ParamByName("Documento").SetAsString(sAcompanhanteDocumento);
    q.Open();
    // Comes before the bound on purpose: sending a companion again to a pass that is already full
    // succeeds without a change instead of failing.
    if (q.FieldByName("Mesmo").AsInteger() > 0) return;
    const int32_t limite = limites::Limite(limites::kAcompanhantesPorPasse, limites::kAcompanhantesPorPassePadrao);
    // The count excludes the companion about to be added, hence >= and not >. With a limit of 3, a
    // count of 2 lets the third in and a count of 3 is refused.
    if (q.FieldByName("Qtd").AsInteger() >= limite)
        throw platform::Exception("O passe " + std::to_string(iPessoaPasse_Id) + " já tem " + std::to_string(limite) +
                                  " acompanhantes, o máximo permitido.");
    try {
        q.SetSQL("INSERT INTO PessoaPasseAcompanhante (PessoaPasse_Id, Nome, Documento) VALUES (:PessoaPasse_Id, "
                 ":Nome, :Documento)");
        q.ParamByName("PessoaPasse_Id").SetAsInteger(iPessoaPasse_Id);
        q.ParamByName("Nome").SetAsString(sAcompanhanteNome);
        q.ParamByName("Documento").SetAsString(sAcompanhanteDocumento);
        q.ExecSQL();
    } catch (const std::exception& e) {
        // A lock conflict is passed on as the same exception, so a caller can still recognise it;
        // wrapping it in the message below would hide what kind of failure it was.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(std::string("Problemas ao inserir pessoa passe acompanhante: ") + e.what());
    }
    t.Commit();
}

// Builds a form number from the last six characters of the pass number and a four-digit sequence,
// one above the highest already found for that company and prefix. Pass "1234567" is padded to
// "0001234567" and gives the prefix "234567"; if the highest ticket is "2345670007", the result is
// "2345670008". Until a ticket with that number is in the table, another call gives the same
// answer.
std::string TSMPessoa::GerarNumeroPasse(const std::string& Empresa, const std::string& NumeroPasse) {
    const std::string prefixo = RightChars(PadZeros(NumeroPasse, 10), 6);
    // The prefix is the caller's text: its LIKE wildcards are matched as themselves.
    std::string padrao;
    for (char c : prefixo) {
        // The escape character '!' has to be escaped as well as the two wildcards, or it would
        // swallow the character after it. A prefix of "12%456" becomes "12!%456", and the '%'
        // added after the loop is the one left to act as a wildcard.
        if (c == '!' || c == '%' || c == '_') padrao += '!';
        padrao += c;
    }
    padrao += '%';
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(
        "SELECT   MAX(Bilhete) AS Ultimo FROM DaRod.MSGPA50 WHERE Codigo = :Empresa_Codigo   AND Modelo = "
        ":Bilhete_Modelo   AND Serie  = :Bilhete_Serie   AND Bilhete LIKE :Prefixo ESCAPE '!'");
    q->ParamByName("Empresa_Codigo").SetAsString(Empresa);
    // Model and series are compared as padded texts of 10 and 5 characters, so the literals are
    // brought to those widths first.
    q->ParamByName("Bilhete_Modelo").SetAsString(PadLeft("PASSE", 10));
    q->ParamByName("Bilhete_Serie").SetAsString(PadLeft("S/N", 5));
    q->ParamByName("Prefixo").SetAsString(padrao);
    q->Open();
    // MAX returns a row even when no ticket matches, so IsEmpty alone does not reveal a first
    // ticket; the empty text is dealt with below.
    const std::string ultimo = q->IsEmpty() ? std::string() : q->Fields(0).AsString();
    int32_t sequencia = 0;
    try {
        const std::string fim = RightChars(ultimo, 4);
        // No earlier ticket leaves fim empty and the sequence at 0, so the first form of a pass
        // ends in 0001. An ending that is not a number is treated the same way through the catch.
        sequencia = fim.empty() ? 0 : platform::StrToInt(fim);
    } catch (const std::exception&) {
        sequencia = 0;
    }
    // After 0041 comes 42, written as 0042. After 9999 comes 10000, which the test below refuses,
    // since a fifth digit would lengthen the form number.
    ++sequencia;
    // Four digits are all a form number holds after its prefix.
    if (sequencia > 9999)
        throw platform::Exception("Numeração de bilhetes esgotada para o passe " + prefixo + ".");
    // The zeros in front keep the sequence at four characters, which the next call depends on: it
    // cuts exactly four from the end, and numbers of equal length sort the same as text and as
    // values, so MAX finds the highest.
    return prefixo + PadZerosInt(sequencia, 4);
}
