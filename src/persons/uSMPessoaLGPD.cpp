// uSMPessoaLGPD: the customer's rights and relationship: erasure of a person's personal
// data (the person row stays, for the sales and tickets that refer to it), the kinds of
// e-mail the customer accepts, and whether the customer's loyalty programme is active at
// the web platform. The erasure and a preference change are each one transaction; a
// preference change whose promotional consent cannot reach the marketing platform is
// undone, so the stored consent never differs from the one the platform holds. The acting
// user (iUsuario_Id, Sessao) must be a TCP session's principal.
#include <string>

#include <boost/json.hpp>

#include "host/uContextoChamada.h"
#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Convert.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Transaction.h"
#include "platform/net/HttpClient.h"

using platform::Variant;

// Serves the erasure of a customer's data, the saving of e-mail preferences and the loyalty query.
// The two writers first check the acting user and the customer rule, then do their database work
// in one transaction on the write connection. The erasure runs two fixed statement lists around
// the physical-person steps and ends with a situation row. The preference change locks the stored
// row, writes it, compares old with new values, and calls the marketing platform and the LGPD log
// before committing. The loyalty query opens no transaction: it reads a document number, asks a
// web service and turns the answer into 0, 1 or 2.
void TSMPessoa::PublishLGPD(platform::rpc::MethodTable<TSMPessoa>& t) {
    namespace rule = platform::rpc::rule;
    // The rules declared here have their counterpart in the method body: ExigirCadastroDeCliente
    // marks Owner as verified, and ExigirAdministradorDeUsuarios demands the permission. Change
    // the declaration and the checks together.
    t.Publish("ExcluirCadastroPessoa", &TSMPessoa::ExcluirCadastroPessoa, {"iPessoa_Id", "iUsuario_Id"})
        .Writes(rule::Owner | rule::Permission,
                "the user signing is the principal's and holds the user administration permission; the "
                "person follows the customer rule: on a terminal never an employee's, a user's, an "
                "agency's, a company's or a supplier's record");
    t.Publish("InserirAlterarPessoaEmailPreferencia", &TSMPessoa::InserirAlterarPessoaEmailPreferencia,
              {"Dados", "Sessao"})
        .Writes(rule::Owner,
                "the session object is the principal's and the person follows the customer rule: on a "
                "terminal never an employee's, a user's, an agency's, a company's or a supplier's record");
    // Declared as a read because it changes no table; its only trace is a line in a text log when
    // the service call fails.
    t.Publish("FidelidadeHabilitada", &TSMPessoa::FidelidadeHabilitada, {"pPessoa_Id"}).Reads();
}

namespace {

// Statements of the erasure, in order, each bound with the person's id.
constexpr const char* kExclusaoAntesDaFisica[] = {
    "DELETE FROM PessoaEmailPreferencia WHERE Pessoa_Id = :Pessoa_Id",
    "UPDATE PessoaEndereco SET LocalidadeCEP_Id = NULL, UnidadeOperacionalCEP_Id = NULL, GrandeUsuarioCEP_Id = "
    "NULL, CaixaPostalComunitaria_Id = NULL, LocalidadeLogradouro_Id = NULL, LocalidadeBairro_Id = NULL, Numero = "
    "NULL, Complemento = NULL, CaixaPostal = NULL, Logradouro = NULL, Bairro = NULL, CEP = NULL WHERE Pessoa_Id = "
    ":Pessoa_Id",
    "DELETE FROM PessoaEstudante WHERE Pessoa_Id = :Pessoa_Id",
    "DELETE FROM PessoaIdoso WHERE Pessoa_Id = :Pessoa_Id",
    "DELETE FROM PessoaJovem WHERE Pessoa_Id = :Pessoa_Id",
    "DELETE FROM PessoaPassageiro WHERE Pessoa_Id = :Pessoa_Id",
    "DELETE PessoaPasseSituacao FROM PessoaPasseSituacao JOIN PessoaPasse ON PessoaPasse.Id = "
    "PessoaPasseSituacao.PessoaPasse_Id WHERE PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id",
    "DELETE PessoaPasseUF FROM PessoaPasseUF JOIN PessoaPasse ON PessoaPasse.Id = PessoaPasseUF.PessoaPasse_Id "
    "WHERE PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id",
    "DELETE PessoaPasseAcompanhante FROM PessoaPasseAcompanhante JOIN PessoaPasse ON PessoaPasse.Id = "
    "PessoaPasseAcompanhante.PessoaPasse_Id WHERE PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id",
    "DELETE PessoaPasseCategoria FROM PessoaPasseCategoria JOIN PessoaPasse ON PessoaPasse.Id = "
    "PessoaPasseCategoria.PessoaPasse_Id WHERE PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id",
    "DELETE PessoaPassePassagem FROM PessoaPassePassagem JOIN PessoaPasse ON PessoaPasse.Id = "
    "PessoaPassePassagem.PessoaPasse_Id WHERE PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id",
    "DELETE PessoaPasseSeccionamento FROM PessoaPasseSeccionamento JOIN PessoaPasse ON PessoaPasse.Id = "
    "PessoaPasseSeccionamento.PessoaPasse_Id WHERE PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id",
    "DELETE PessoaPasseVigencia FROM PessoaPasseVigencia JOIN PessoaPasse ON PessoaPasse.Id = "
    "PessoaPasseVigencia.PessoaPasse_Id WHERE PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id",
    "DELETE FROM PessoaPasse WHERE Pessoa_Id_Beneficiario = :Pessoa_Id",
    "DELETE FROM PessoaCartao WHERE Pessoa_Id = :Pessoa_Id",
};
// Order matters: the audit and leave rows find their person through a join on PessoaFuncionario,
// so they go before the PessoaFuncionario row itself. The employee tables matter for callers not
// bound to a principal, since ExigirCadastroDeCliente returns early for them; a terminal is
// refused before reaching this list. Pessoa comes last and is blanked, with AtivoWeb set to 0 so
// that the web account is switched off along with its password.
constexpr const char* kExclusaoDepoisDaFisica[] = {
    "DELETE FROM PessoaJuridica WHERE Pessoa_Id = :Pessoa_Id",
    "DELETE FROM PessoaContato WHERE Pessoa_Id = :Pessoa_Id",
    "DELETE PessoaFuncionarioAuditoriaLGPD FROM PessoaFuncionarioAuditoriaLGPD JOIN PessoaFuncionario ON "
    "PessoaFuncionario.Id = PessoaFuncionarioAuditoriaLGPD.PessoaFuncionario_Id WHERE PessoaFuncionario.Pessoa_Id "
    "= :Pessoa_Id",
    "DELETE PessoaFuncionarioAfastamento FROM PessoaFuncionarioAfastamento JOIN PessoaFuncionario ON "
    "PessoaFuncionario.Id = PessoaFuncionarioAfastamento.PessoaFuncionario_Id WHERE PessoaFuncionario.Pessoa_Id = "
    ":Pessoa_Id",
    "DELETE FROM PessoaFuncionario WHERE Pessoa_Id = :Pessoa_Id",
    "UPDATE Pessoa SET Nome = NULL, NomeUsual = NULL, Telefone1 = NULL, Telefone2 = NULL, Telefone3 = NULL, eMail "
    "= NULL, HomePage = NULL, SenhaWEB = NULL, eMailWeb = NULL, Codigo = NULL, Logo = NULL, AtivoWeb = 0, "
    "IgnorarAntiFraude = 0 WHERE Id = :Pessoa_Id",
};

// Runs one statement with a single integer parameter on a fresh write query, so no SQL text or
// parameter is carried over from the statement before. It opens no transaction of its own: the
// caller's transaction decides whether the change stays.
void Executar(const TContextoChamada& ctx, const char* sql, const char* parametro, int32_t valor) {
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL(sql);
    q->ParamByName(parametro).SetAsInteger(valor);
    q->ExecSQL();
}

}  // namespace

// Returns true or throws; it never returns false. The checks stand before the try block, so a
// refusal reaches the caller with its own message, without the erasure prefix.
bool TSMPessoa::ExcluirCadastroPessoa(int32_t iPessoa_Id, int32_t iUsuario_Id) {
    VerificarPrincipalUsuario(iUsuario_Id);
    // The erasure serves a customer's request, taken by whoever administers the customer
    // records (a person has no agency: any counter could otherwise erase any customer, with
    // the benefits the back office confirmed); staff and company records are kept by the
    // back office.
    ExigirAdministradorDeUsuarios();
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), iPessoa_Id);
    try {
        // The callback creates its queries inside and takes only the two ids from outside, so a
        // repeated run starts from the same inputs. Keep effects that a rollback cannot undo, such
        // as a web call, out of it.
        platform::RetryTransaction(*ContextoDe(*this).ConexaoMysqlGravacao(), "Exclusão de cadastro de pessoa",
                                   [&](platform::Connection&) {
                                       // In this list the rows that hang from PessoaPasse are
                                       // deleted before PessoaPasse, because each of them is found
                                       // through a join on it. Address rows are kept with their
                                       // street data cleared, while preferences, benefits and
                                       // cards are deleted.
                                       for (const char* sql : kExclusaoAntesDaFisica)
                                           Executar(ContextoDe(*this), sql, "Pessoa_Id", iPessoa_Id);
                                       // Dependants refer to PessoaFisica by that table's own Id,
                                       // not by the person's id, so the Id has to be looked up
                                       // first.
                                       auto f = ContextoDe(*this).CriarADQueryGravacao();
                                       f->SetSQL("SELECT Id FROM PessoaFisica WHERE Pessoa_Id = :Pessoa_Id");
                                       f->ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
                                       f->Open();
                                       // A person registered only as a company has no PessoaFisica
                                       // row; both steps are then skipped and the erasure goes on.
                                       if (!f->IsEmpty()) {
                                           Executar(ContextoDe(*this), "DELETE FROM PessoaDependente WHERE PessoaFisica_Id = "
                                                    ":PessoaFisica_Id",
                                                    "PessoaFisica_Id", f->FieldByName("Id").AsInteger());
                                           // The physical-person row is updated rather than
                                           // deleted, so its Id stays valid for whatever refers to
                                           // it.
                                           Executar(ContextoDe(*this), 
                                               "UPDATE PessoaFisica SET Profissao_Id = NULL, RamoAtividade_Id = "
                                               "NULL, EstadoCivil = NULL, Tratamento = NULL, RG = NULL, EmissaoRG "
                                               "= NULL, CPF = NULL, LocalTrabalho = NULL, CarteiraTrabalho = NULL, "
                                               "Serie = NULL, TituloEleitoral = NULL, Zona = NULL, Secao = NULL, "
                                               "NomePai = NULL, NomeMae = NULL, Passaporte = NULL, "
                                               "CarteiraNacionalHabilitacao = NULL, Brasileiro = NULL WHERE "
                                               "Pessoa_Id = :Pessoa_Id",
                                               "Pessoa_Id", iPessoa_Id);
                                       }
                                       for (const char* sql : kExclusaoDepoisDaFisica)
                                           Executar(ContextoDe(*this), sql, "Pessoa_Id", iPessoa_Id);
                                       // Records who carried out the erasure. Because the insert
                                       // belongs to the same transaction, an erasure without its
                                       // situation row, or the reverse, cannot be committed. Date
                                       // and time come from the database server's clock.
                                       auto s = ContextoDe(*this).CriarADQueryGravacao();
                                       s->SetSQL(
                                           "INSERT INTO PessoaSituacao (Usuario_Id, Pessoa_Id, Situacao, "
                                           "DataSituacao, HoraSituacao, Obs, Sistema) VALUES (:Usuario_Id, "
                                           ":Pessoa_Id, \"Excluído\", CURRENT_DATE, CURRENT_TIME, \"Registro "
                                           "excluído pelo cadastro simplificado\", \"VRK\")");
                                       s->ParamByName("Usuario_Id").SetAsInteger(iUsuario_Id);
                                       s->ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
                                       s->ExecSQL();
                                   });
    } catch (const std::exception& e) {
        // The original exception type is lost here: callers get a platform::Exception whose text
        // is the prefix followed by the cause.
        throw platform::Exception(std::string("Erro ao excluir cadastro da pessoa: ") + e.what());
    }
    return true;
}

void TSMPessoa::InserirAlterarPessoaEmailPreferencia(const TPessoaEmailPreferencia& pDados, const TSessao& Sessao) {
    VerificarPrincipalSessao(Sessao);
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), pDados.Pessoa_Id);
    // A working copy, because the Id is replaced by that of the stored row. If the caller sends Id
    // 99 and the person's row is 12, row 12 is updated; on an insert the Id sent is not used at
    // all.
    TPessoaEmailPreferencia Dados = pDados;
    try {
        platform::Transaction tr(*ContextoDe(*this).ConexaoMysqlGravacao());
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // Read under a lock: two sessions saving the same person's preferences at once
        // must not both find no row and insert two.
        q->SetSQL("SELECT * FROM PessoaEmailPreferencia WHERE Pessoa_Id = :Pessoa_Id FOR UPDATE");
        q->ParamByName("Pessoa_Id").SetAsInteger(Dados.Pessoa_Id);
        q->Open();
        // When the person has no stored row, this keeps its default-constructed values, and they
        // serve as the "before" side of the comparison below.
        TPessoaEmailPreferencia anterior;
        // A second query object, since q still holds the locked row being read while the write
        // statement is prepared.
        auto w = ContextoDe(*this).CriarADQueryGravacao();
        if (!q->IsEmpty()) {
            anterior.EmailTransacional = q->FieldByName("EmailTransacional").AsBoolean();
            anterior.EmailNovidades = q->FieldByName("EmailNovidades").AsBoolean();
            anterior.EmailCarrinhoAbandonado = q->FieldByName("EmailCarrinhoAbandonado").AsBoolean();
            anterior.EmailNPS = q->FieldByName("EmailNPS").AsBoolean();
            Dados.Id = q->FieldByName("Id").AsInteger();
            w->SetSQL(
                "UPDATE PessoaEmailPreferencia SET   EmailTransacional = :EmailTransacional,   EmailNovidades = "
                ":EmailNovidades,   EmailCarrinhoAbandonado = :EmailCarrinhoAbandonado,   EmailNPS = :EmailNPS   "
                "WHERE Id = :Id");
            w->ParamByName("Id").SetAsInteger(Dados.Id);
        } else {
            w->SetSQL(
                "INSERT INTO PessoaEmailPreferencia (Pessoa_Id, EmailTransacional, EmailNovidades, "
                "EmailCarrinhoAbandonado, EmailNPS) VALUES (:Pessoa_Id, :EmailTransacional, :EmailNovidades, "
                ":EmailCarrinhoAbandonado, :EmailNPS)");
            w->ParamByName("Pessoa_Id").SetAsInteger(Dados.Pessoa_Id);
        }
        // Both statements name these four parameters alike, so one binding serves the UPDATE and
        // the INSERT; only Id or Pessoa_Id differs and is bound in its branch.
        w->ParamByName("EmailTransacional").SetAsInteger(Dados.EmailTransacional ? 1 : 0);
        w->ParamByName("EmailNovidades").SetAsInteger(Dados.EmailNovidades ? 1 : 0);
        w->ParamByName("EmailCarrinhoAbandonado").SetAsInteger(Dados.EmailCarrinhoAbandonado ? 1 : 0);
        w->ParamByName("EmailNPS").SetAsInteger(Dados.EmailNPS ? 1 : 0);
        // The row is written before the marketing platform is called, so a statement that the
        // database rejects stops the change before anything is sent out.
        w->ExecSQL();

        std::string texto;
        // Adds a line only for a preference that changed. From false to true with " o envio de
        // e-mails de pesquisa NPS." it gives "Ativou o envio de e-mails de pesquisa NPS."; from
        // true to false the line starts with "Desativou". The text passed in must begin with a
        // blank.
        auto linha = [&](bool antes, bool agora, const char* resto) {
            if (antes == agora) return;
            texto += std::string(agora ? "Ativou" : "Desativou") + resto + "\r\n";
        };
        linha(anterior.EmailTransacional, Dados.EmailTransacional, " o envio de e-mails transacionais.");
        // The platform is called only when the promotional consent changed, as the && stops at
        // equal values. A false result throws while the transaction is still uncommitted, which is
        // what undoes the row written above.
        if (anterior.EmailNovidades != Dados.EmailNovidades &&
            !EnviarPreferenciaEmailRDStation(Dados.Pessoa_Id, Dados.EmailNovidades))
            throw platform::Exception(
                "Erro ao atualizar preferências de envio de e-mails promocionais, newsletters e novidades.");
        linha(anterior.EmailNovidades, Dados.EmailNovidades,
              " o envio de e-mails promocionais, newsletters e novidades.");
        linha(anterior.EmailCarrinhoAbandonado, Dados.EmailCarrinhoAbandonado,
              " o envio de e-mails de abandono de carrinho.");
        linha(anterior.EmailNPS, Dados.EmailNPS, " o envio de e-mails de pesquisa NPS.");
        // Saving the same values again still runs the UPDATE but leaves no log entry.
        if (!texto.empty())
            LogSistemaLGPD(Dados.Pessoa_Id, "VRK XE", "LGPD - Atualização de cadastro", texto, Sessao);
        // Must stay last: every throw above leaves the transaction without a commit.
        tr.Commit();
    } catch (const std::exception& e) {
        // The promotional consent error thrown inside the block passes through here too, so its
        // text arrives behind this prefix.
        throw platform::Exception(std::string("Erro ao inserir/atualizar dados pessoa email preferencia. ") +
                                  e.what());
    }
}

namespace {

// Base address and path joined by one "/".
std::string Endereco(const std::string& base, const std::string& caminho) {
    // The path must not start with "/". A base of "x/v4" or "x/v4/" joined with "person" gives
    // "x/v4/person" in both cases; an empty base gives "/person".
    if (!base.empty() && base.back() == '/') return base + caminho;
    return base + "/" + caminho;
}

// The failure of a loyalty call as the log line names it.
std::string FalhaFidelidade(const std::exception& e) {
    // Timeout and connection failures get fixed wordings; other HttpError kinds, and exceptions of
    // other types, fall through to the class name and message.
    if (auto h = dynamic_cast<const platform::net::HttpError*>(&e)) {
        if (h->Kind() == platform::net::HttpErrorKind::Timeout) return "Timeout trying to connect";
        if (h->Kind() == platform::net::HttpErrorKind::Connect) return std::string("Socket Error: 0 ") + e.what();
    }
    return "Error: [" + platform::ClassNameOf(e) + "] " + e.what();
}

}  // namespace

// Gives 1 when the programme is active, 0 when it is not or cannot be asked about for lack of a
// document, and 2 when the service call failed. Callers must not treat the result as a boolean,
// because 2 means unknown.
int32_t TSMPessoa::FidelidadeHabilitada(int32_t pPessoa_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The passport stands in only when the CPF is NULL.
    q->SetSQL("SELECT COALESCE(CPF, Passaporte)As Documento FROM PessoaFisica WHERE Pessoa_Id = :Pessoa_Id");
    q->ParamByName("Pessoa_Id").SetAsInteger(pPessoa_Id);
    q->Open();
    if (q->IsEmpty()) return 0;
    // A masked "111.222.333-44" becomes "11122233344". With digits alone, the value can go into
    // the query string below without escaping. If no digit is left, the answer is 0 and no request
    // is made.
    const std::string documento = DigitsOnly(TrimStr(q->FieldByName("Documento").AsString()));
    if (documento.empty()) return 0;

    std::string falha;
    try {
        platform::net::HttpRequest r;
        r.Method = platform::net::HttpMethod::Get;
        r.Url = Endereco(ContextoDe(*this).Parametros().AsString("APIv4URL"), "person/vrk/fidelity?document_number=" + documento);
        // The configured key is sent as the whole header value; no scheme word is put before it
        // here.
        r.Headers = {{"Authorization", ConfigLocal().GetSChaveAPIv4()},
                     {"Content-Type", "application/json; charset=utf-8"}};
        // Both values are milliseconds, 60 and 120 seconds. The call is synchronous, so the caller
        // waits for as long as the request takes.
        r.ConnectTimeoutMs = 60000;
        r.TimeoutMs = 120000;
        // The key is meant for the platform alone.
        r.RedirectsSameHostOnly = true;
        const auto resposta = platform::net::Send(r);
        // Anything outside 200 to 299 is a failure and ends as 2, so a 404 is logged as "HTTP
        // Error: 404" plus its status text and is not read as an inactive customer.
        if (resposta.StatusCode < 200 || resposta.StatusCode >= 300) {
            falha = "HTTP Error: " + std::to_string(resposta.StatusCode) + " " + resposta.StatusText;
        } else {
            const auto corpo = platform::net::ParseJsonBody(resposta);
            // An answer that arrives but is not an object, or has no "active", counts as inactive
            // rather than as a failure. A body that makes the parser throw goes to the catch and
            // gives 2.
            if (!corpo.is_object()) return 0;
            const auto* ativo = corpo.as_object().if_contains("active");
            if (!ativo) return 0;
            // "active" is accepted as text or as a boolean. The text must be exactly "true":
            // "True" or "1" gives 0, and so does a number.
            if (ativo->is_string()) return ativo->as_string() == "true" ? 1 : 0;
            if (ativo->is_bool()) return ativo->as_bool() ? 1 : 0;
            return 0;
        }
    } catch (const std::exception& e) {
        falha = FalhaFidelidade(e);
    }
    // Reached only after a failure, since each branch that understood the answer has already
    // returned from inside the try block.
    ContextoDe(*this).LogTXT(falha, "log\\Fidelidade.txt");
    return 2;
}
