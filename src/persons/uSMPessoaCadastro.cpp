// uSMPessoaCadastro: the person registry writers (person, physical and legal person,
// addresses) and the small record writers (customer of a sale, web e-mail, mobile phone,
// quick passenger registration, person situation, registration score, LGPD log, gender
// from the first name). The writers run on the session's write connection and open no
// transaction of their own unless they write several rows, so inside a registration they
// join its transaction. Every caller value is bound.
#include <string>

#include "host/uContextoChamada.h"
#include "persons/uRegrasEscrita.h"
#include "platform/db/Transaction.h"
#include "base/KaNumbers.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Convert.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::TDateTime;
using platform::Variant;
using pessoa::TextoOuNulo;
using pessoa::InteiroOuNulo;

// Binds each remote name to its method. The names in braces are the wire parameters in the
// method's own order, so adding or moving a C++ parameter means changing the list here too. A
// method marked Reads declares no rule, while Writes names the rules its body has to check
// together with a sentence saying what they protect. When a check in a body changes, its flags and
// sentence must change with it.
void TSMPessoa::PublishCadastro(platform::rpc::MethodTable<TSMPessoa>& t) {
    namespace rule = platform::rpc::rule;
    // Shared by the legal person and address writers, which both take a Pessoa_Id of 0 to mean the
    // person inserted last and therefore follow the same rule.
    constexpr const char* kRegraPessoaGravada =
        "the person named, or the person this session inserted last; a named person follows the "
        "customer rule: on a terminal never an employee's, a user's, an agency's, a company's or "
        "a supplier's record";
    t.Publish("InserirAtualizarPessoa", &TSMPessoa::InserirAtualizarPessoa,
              {"Id", "Nome", "NomeUsual", "Tel1", "Tel2", "Tel3", "Email", "Home", "Tipo", "eEmpresa",
               "eFornecedor", "eFuncionario", "eCliente", "eUsuario", "eAgencia"})
        .Writes(rule::Owner,
                "the customer rule: on a terminal never an employee's, a user's, an agency's, a company's "
                "or a supplier's record, and a terminal neither sets those role flags nor changes a web "
                "account's e-mail; a new person may be added by anyone logged in");
    // Permission stands beside Owner because this writer and the Dlg one below can replace a
    // stored RG, which the customer rule alone does not allow.
    t.Publish("InserirAtualizarPessoaFisica", &TSMPessoa::InserirAtualizarPessoaFisica,
              {"Nome", "CPF", "RG", "DataNascimento", "Sexo", "Pessoa_Id"})
        .Writes(rule::Owner | rule::Permission,
                "the person named, or the person this session inserted last; a named person follows the "
                "customer rule: on a terminal never an employee's, a user's, an agency's, a company's or "
                "a supplier's record; replacing a stored RG needs the user administration permission, and "
                "an RG, birth date or gender left empty keeps its value");
    t.Publish("InserirAtualizarPessoaFisicaDlg", &TSMPessoa::InserirAtualizarPessoaFisicaDlg, {"Nome", "CPF", "RG"})
        .Writes(rule::Owner | rule::Permission,
                "the physical person of the CPF follows the customer rule (on a terminal never an "
                "employee's, a user's, an agency's, a company's or a supplier's record) and replacing its "
                "stored RG needs the user administration permission; a new row goes to the person this "
                "session inserted last");
    t.Publish("InserirAtualizarPessoaJuridica", &TSMPessoa::InserirAtualizarPessoaJuridica,
              {"Pessoa_Id", "CNPJ", "IE"})
        .Writes(rule::Owner, kRegraPessoaGravada);
    t.Publish("InserirAtualizarPessoaEndereco", &TSMPessoa::InserirAtualizarPessoaEndereco,
              {"Pessoa_Id", "CPF", "UnidadeOperacionalCEP_Id", "GrandeUsuarioCEP_Id", "CaixaPostalComunitaria_Id",
               "LocalidadeLogradouro_Id", "LocalidadeBairro_Id", "Localidade_Id", "LocalidadeCEP_Id", "Numero",
               "CaixaPostal", "Complemento", "Logradouro_Nome", "Bairro_Nome", "CEP", "Tipo"})
        .Writes(rule::Owner, kRegraPessoaGravada);
    t.Publish("InserirAtualizarPessoaEndereco_New", &TSMPessoa::InserirAtualizarPessoaEndereco_New,
              {"Pessoa", "Tipo"})
        .Writes(rule::Owner,
                "the address of the person named, who follows the customer rule: on a terminal never an "
                "employee's, a user's, an agency's, a company's or a supplier's record");
    // Nome, Telefone and Documento are results: they are marked Out here and are non-const
    // references in the method.
    t.Publish("InformarCliente", &TSMPessoa::InformarCliente,
              {"Pessoa_Id", platform::rpc::Out("Nome"), platform::rpc::Out("Telefone"),
               platform::rpc::Out("Documento")}).Reads();
    t.Publish("Funcionario_Id", &TSMPessoa::Funcionario_Id, {"Funcionario_Codigo"}).Reads();
    t.Publish("AtualizarClienteVenda", &TSMPessoa::AtualizarClienteVenda, {"Pessoa_Id", "Venda_Id"})
        .Writes(rule::Owner,
                "the sale is the principal's agency's (its agency or requesting agency; one recording "
                "neither is refused) and the customer set follows the customer rule: on a terminal never "
                "an employee's, a user's, an agency's, a company's or a supplier's record");
    // State is declared as well as Owner because the outcome depends on what the row already
    // holds: AtualizarPessoaEmail reads the stored e-mail and the web flag before it decides to
    // write.
    t.Publish("AtualizarPessoaEmail", &TSMPessoa::AtualizarPessoaEmail, {"pPessoa_Id", "pEmail"})
        .Writes(rule::Owner | rule::State,
                "the customer rule (on a terminal never an employee's, a user's, an agency's, a company's "
                "or a supplier's record); only an e-mail never stored is written, a web account's stays");
    t.Publish("AtualizarPessoaTelefone", &TSMPessoa::AtualizarPessoaTelefone, {"pPessoa_Id", "pTelefone"})
        .Writes(rule::Owner, regraspessoa::kRegraCliente);
    t.Publish("InserirPessoaPassageiro", &TSMPessoa::InserirPessoaPassageiro, {"Passageiro"})
        .Writes(rule::Owner,
                "the user and agency the registration names are the principal's; an existing person it "
                "rewrites follows the customer rule: on a terminal never an employee's, a user's, an "
                "agency's, a company's or a supplier's record");
    t.Publish("InserirPessoaSituacao", &TSMPessoa::InserirPessoaSituacao,
              {"Usuario_Id", "Pessoa_Id", "CPF_CNPJ", "Situacao", "DataSituacao", "HoraSituacao", "Obs"})
        .Writes(rule::Owner,
                "the user signing the situation is the principal's and a named person follows the "
                "customer rule: on a terminal never an employee's, a user's, an agency's, a company's or "
                "a supplier's record");
    // The remote name leads to InserirPontuacaoCadastroClienteRemoto, not to the method of the
    // same name. The remote one checks the principal and unpacks the packet, and the other does
    // neither, so publishing the other directly would drop both steps.
    t.Publish("InserirPontuacaoCadastroCliente", &TSMPessoa::InserirPontuacaoCadastroClienteRemoto,
              {"Cliente", "cds"})
        .Writes(rule::Owner,
                "the agent and agency the scoring event records are the principal's");
    t.Publish("LogSistemaLGPD", &TSMPessoa::LogSistemaLGPD, {"Pessoa_Id", "Sistema", "Operacao", "Texto", "Sessao"})
        .Writes(rule::Owner,
                "appends one privacy log line signed with the session object's user and agency, which "
                "must be the principal's");
    t.Publish("InserirGenero", &TSMPessoa::InserirGenero, {"Pessoa_Id"})
        .Writes(rule::Owner,
                "the person's sex and the name statistics; the person follows the customer rule: on a "
                "terminal never an employee's, a user's, an agency's, a company's or a supplier's record");
}

namespace {

// Tells whether the query finds a row for the id. It reads through the write connection, so it
// also sees rows that the current transaction has inserted but not yet committed; a read
// connection could miss them and lead a writer to insert twice. The param argument must be the
// placeholder used in the sql, which is why look-ups on Pessoa itself pass "Id".
bool Existe(const TContextoChamada& ctx, const std::string& sql, int32_t id, const char* param = "Pessoa_Id") {
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL(sql);
    q->ParamByName(param).SetAsInteger(id);
    q->Open();
    return !q->IsEmpty();
}

// The date the registration screens send for "no birth date".
bool DataNascimentoNaoInformada(TDateTime d) {
    // DateOf drops the time of day before the comparison, so 31 December 1988 at 14:30 matches
    // just as midnight does.
    return platform::DateOf(d).Value == platform::EncodeDate(1988, 12, 31).Value;
}

}  // namespace

// Updates the person when Id matches a stored row and inserts one otherwise, so an Id that is not
// found is no error: a new row is created and Id is overwritten with its key. The two paths report
// failure differently. A failed update throws, while a failed insert returns false and leaves Id
// as it came. The customer checks run before both and throw. The last flag, eAgencia, is accepted
// but not stored.
bool TSMPessoa::InserirAtualizarPessoa(int32_t& Id, const std::string& Nome, const std::string& NomeUsual,
                                       const std::string& Tel1, const std::string& Tel2, const std::string& Tel3,
                                       const std::string& Email, const std::string& Home, const std::string& Tipo,
                                       int32_t eEmpresa, int32_t eFornecedor, int32_t eFuncionario,
                                       int32_t eCliente, int32_t eUsuario, int32_t /*eAgencia*/) {
    // Cleared before anything can throw, so after a refused call, a failed insert or a plain
    // update no id from an earlier insert remains. Only a successful insert below sets it again.
    FUltimaPessoa_Id = 0;
    // The point of sale writes customers' records only: it neither rewrites an employee's,
    // a user's, an agency's, a company's or a supplier's record nor makes a record one. A new
    // record has no owner to ask: these flags are its whole customer rule.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    // The test comes before the look-up, so it covers changes to a stored person as well as new
    // ones. eCliente is left out on purpose of the rule: a terminal may set it freely.
    if (SessaoVinculadaAoPrincipal() && (eEmpresa != 0 || eFornecedor != 0 || eFuncionario != 0 || eUsuario != 0))
        throw platform::Exception(pessoa::kMsgSomenteCadastroDeCliente);
    const bool existe = Existe(ContextoDe(*this), "SELECT Id FROM Pessoa WHERE Id = :Id", Id, "Id");
    if (existe) pessoa::ExigirCadastroDeCliente(ContextoDe(*this), Id);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // Fills the 13 placeholders that the UPDATE and the INSERT have in common. It must run after
    // SetSQL, since the parameters come from the statement text, and a column added to one
    // statement has to be added to the other or the shared binding no longer fits. The UPDATE
    // binds its extra Id separately.
    auto bind = [&] {
        q->ParamByName("Nome").SetAsString(Nome);
        q->ParamByName("NomeUsual").SetAsString(NomeUsual);
        q->ParamByName("Tel1").SetAsString(Tel1);
        q->ParamByName("Tel2").SetAsString(Tel2);
        q->ParamByName("Tel3").SetAsString(Tel3);
        q->ParamByName("Email").SetAsString(Email);
        q->ParamByName("Home").SetAsString(Home);
        q->ParamByName("Tipo").SetAsString(Tipo);
        q->ParamByName("eEmpresa").SetAsInteger(eEmpresa);
        q->ParamByName("eFornecedor").SetAsInteger(eFornecedor);
        q->ParamByName("eFuncionario").SetAsInteger(eFuncionario);
        q->ParamByName("eCliente").SetAsInteger(eCliente);
        q->ParamByName("eUsuario").SetAsInteger(eUsuario);
    };
    if (existe) {
        try {
            // A web account's e-mail signs its owner in: a terminal leaves it as it is, as
            // AtualizarPessoaEmail does.
            q->SetSQL(std::string(
                          "UPDATE Pessoa  SET Nome = :Nome, NomeUsual = :NomeUsual, Telefone1 = :Tel1, Telefone2 = :Tel2, "
                          "Telefone3 = :Tel3, eMailWeb = ") +
                      (SessaoVinculadaAoPrincipal() ? "IF(AtivoWeb = 1, eMailWeb, :Email)" : ":Email") +
                      ", HomePage = :Home, Tipo = :Tipo, eEmpresa = :eEmpresa, "
                      "eFornecedor = :eFornecedor , eFuncionario = :eFuncionario, eCliente = :eCliente,  eUsuario = "
                      ":eUsuario WHERE Id = :Id");
            bind();
            q->ParamByName("Id").SetAsInteger(Id);
            q->ExecSQL();
        } catch (const std::exception& e) {
            // Rethrown as platform::Exception with the same text, so that an update failure
            // reaches the caller as a message and not as a bare false.
            throw platform::Exception(e.what());
        }
        return true;
    }
    try {
        q->SetSQL(
            "INSERT INTO Pessoa (Nome, NomeUsual, Telefone1, Telefone2, Telefone3, eMailWeb, HomePage, Tipo, "
            "eEmpresa, eFornecedor, eFuncionario, eCliente, eUsuario) VALUES (:Nome, :NomeUsual, :Tel1, :Tel2, "
            ":Tel3, :Email, :Home, :Tipo, :eEmpresa, :eFornecedor, :eFuncionario, :eCliente, :eUsuario)");
        bind();
        q->ExecSQL();
        // The id this connection inserted: the table's highest id may be another session's.
        const int32_t novo = ContextoDe(*this).GetLastInsertId(ContextoDe(*this).ConexaoMysqlGravacao());
        Id = novo;
        // From here on, the writers called with a Pessoa_Id of 0 can attach their rows to this
        // person, so a registration calls this method first and the document and address writers
        // after it.
        FUltimaPessoa_Id = novo;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes one of three paths. A named person who has a row gets an UPDATE that keeps stored values
// where the request is empty; a named person without one gets an INSERT; a Pessoa_Id of 0 means an
// INSERT for the person inserted last. The CPF is written on insert only. The checks and the
// look-up stand outside the try, so a refusal throws, while a failed write returns false.
bool TSMPessoa::InserirAtualizarPessoaFisica(const std::string& /*Nome*/, const std::string& CPF,
                                             const std::string& RG, TDateTime DataNascimento,
                                             const std::string& Sexo, int32_t Pessoa_Id) {
    pessoa::ExigirCadastroDeClienteNomeado(ContextoDe(*this), Pessoa_Id);
    // Only the RG is rewritten of the documents (the CPF names the record).
    pessoa::ExigirPermissaoTrocaDocumento(ContextoDe(*this), Pessoa_Id, "", RG);
    // With a Pessoa_Id of 0 the look-up is skipped and the insert path is taken directly, because
    // there is no named person to look for.
    const bool existe =
        Pessoa_Id != 0 &&
        Existe(ContextoDe(*this), "SELECT Pessoa_Id AS Id FROM PessoaFisica WHERE Pessoa_Id = :Pessoa_Id", Pessoa_Id);
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        if (existe) {
            // A null parameter makes COALESCE fall back to the column's own value. For example, an
            // RG of two spaces is trimmed to an empty text, bound as null, and the stored RG
            // stays; an RG of " 123 " is stored as "123". Binding an empty text instead of null
            // would erase the column.
            q->SetSQL(
                "UPDATE PessoaFisica SET RG = COALESCE(:RG, RG), DataNascimento = COALESCE(:DataNascimento, "
                "DataNascimento), Sexo = COALESCE(:Sexo, Sexo) WHERE Pessoa_Id = :Pessoa_Id");
            TextoOuNulo(q->ParamByName("RG"), platform::Trim(RG));
            // Both a zero date and the screens' placeholder date mean that nothing was entered.
            // They are bound as null so that the COALESCE keeps a birth date recorded earlier.
            if (DataNascimento.Value == 0 || DataNascimentoNaoInformada(DataNascimento))
                q->ParamByName("DataNascimento").Clear(platform::FieldType::DateTime);
            else
                q->ParamByName("DataNascimento").SetAsDateTime(DataNascimento);
            TextoOuNulo(q->ParamByName("Sexo"), Sexo);
            q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
        } else {
            q->SetSQL(
                "INSERT INTO PessoaFisica (Pessoa_Id, CPF, RG, DataNascimento, Sexo) VALUES (:Pessoa_Id, :CPF, :RG, "
                ":DataNascimento, :Sexo)");
            // PessoaDoEscritor settles whose row this is: the person named or, for 0, the person
            // this session inserted last.
            q->ParamByName("Pessoa_Id").SetAsInteger(PessoaDoEscritor(Pessoa_Id));
            // For a named person, missing document values go in as null and the placeholder birth
            // date is dropped. For the person just inserted, the values are stored as they were
            // received, so an empty text stays an empty text.
            if (Pessoa_Id != 0) {
                TextoOuNulo(q->ParamByName("CPF"), CPF);
                TextoOuNulo(q->ParamByName("RG"), RG);
                if (DataNascimentoNaoInformada(DataNascimento))
                    q->ParamByName("DataNascimento").Clear(platform::FieldType::DateTime);
                else
                    q->ParamByName("DataNascimento").SetAsDateTime(DataNascimento);
                // This default applies to a new row only. On the update path an empty Sexo leaves
                // the stored one in place.
                q->ParamByName("Sexo").SetAsString(Sexo.empty() ? "Não informado" : Sexo);
            } else {
                q->ParamByName("CPF").SetAsString(CPF);
                q->ParamByName("RG").SetAsString(RG);
                q->ParamByName("DataNascimento").SetAsDateTime(DataNascimento);
                q->ParamByName("Sexo").SetAsString(Sexo);
            }
        }
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Works by CPF instead of by person: rows found under the formatted CPF get the new RG, and if
// there is none a row is added for the person inserted last. No person is named in the call, so
// the customer and document checks are made on whoever the CPF belongs to. Refusals throw from the
// look-up block, before any write, and a failure of the write itself returns false.
bool TSMPessoa::InserirAtualizarPessoaFisicaDlg(const std::string& /*Nome*/, const std::string& CPF,
                                                const std::string& RG) {
    // The look-up and the UPDATE must compare with the same formatted text; otherwise the rows
    // checked and the rows changed could differ.
    const std::string cpf = FormatCPF(CPF);
    bool existe;
    {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("SELECT Pessoa_Id AS Id FROM PessoaFisica WHERE CPF = :CPF");
        q->ParamByName("CPF").SetAsString(cpf);
        q->Open();
        existe = !q->IsEmpty();
        // Marked before the loop because the loop body, where the permission is really asked for,
        // does not run when the CPF is new.
        platform::escritas::Verificado(platform::rpc::rule::Permission);  // a new row replaces no document
        // The UPDATE below selects by CPF and so changes every row carrying it. For that reason
        // each person found is checked, not just the first, and a single refusal stops the whole
        // call. A row with no Pessoa_Id has no person to ask about and is passed over.
        for (; !q->Eof(); q->Next()) {
            if (q->Fields(0).IsNull()) continue;
            pessoa::ExigirCadastroDeCliente(ContextoDe(*this), q->Fields(0).AsInteger());
            pessoa::ExigirPermissaoTrocaDocumento(ContextoDe(*this), q->Fields(0).AsInteger(), "", RG);
        }
    }
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        if (existe) {
            // The RG is written as sent, so here an empty one replaces the stored value, unlike in
            // InserirAtualizarPessoaFisica, where it is kept.
            q->SetSQL("UPDATE PessoaFisica SET RG = :RG  WHERE CPF = :CPF");
            q->ParamByName("RG").SetAsString(RG);
            q->ParamByName("CPF").SetAsString(cpf);
        } else {
            // The new row keeps the CPF as typed, punctuated or not: the screens that read it
            // back look it up both ways.
            q->SetSQL("INSERT INTO PessoaFisica (Pessoa_Id, CPF, RG) VALUES (:Pessoa_Id, :CPF, :RG)");
            // The argument is a fixed 0 because the dialog names nobody, so this path depends on
            // InserirAtualizarPessoa having inserted the person beforehand.
            q->ParamByName("Pessoa_Id").SetAsInteger(PessoaDoEscritor(0));
            q->ParamByName("CPF").SetAsString(CPF);
            q->ParamByName("RG").SetAsString(RG);
        }
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Updates the state registration of a legal person who already has a row, or inserts the row. The
// CNPJ is stored on insert only; on an update the one sent is ignored. The look-up sits inside the
// try here, so its failure also gives false, but a refusal by the customer rule still throws.
bool TSMPessoa::InserirAtualizarPessoaJuridica(int32_t Pessoa_Id, const std::string& CNPJ, const std::string& IE) {
    pessoa::ExigirCadastroDeClienteNomeado(ContextoDe(*this), Pessoa_Id);
    try {
        const bool existe =
            Pessoa_Id != 0 &&
            Existe(ContextoDe(*this), "SELECT Pessoa_Id AS Id FROM PessoaJuridica WHERE Pessoa_Id = :Pessoa_Id", Pessoa_Id);
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        if (existe) {
            q->SetSQL("UPDATE PessoaJuridica SET InscricaoEstadual = :IE  WHERE Pessoa_Id = :Pessoa_Id");
            q->ParamByName("IE").SetAsString(IE);
            q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
        } else {
            q->SetSQL(
                "INSERT INTO PessoaJuridica (Pessoa_Id, CNPJ, InscricaoEstadual) VALUES (:Pessoa_Id, :CNPJ, :IE)");
            q->ParamByName("Pessoa_Id").SetAsInteger(PessoaDoEscritor(Pessoa_Id));
            q->ParamByName("CNPJ").SetAsString(CNPJ);
            q->ParamByName("IE").SetAsString(IE);
        }
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An address is identified by person and Tipo together: if person 7 has an address of one Tipo, a
// call with another Tipo adds a second row and leaves the first alone. A Pessoa_Id of 0 goes
// straight to an insert for the person inserted last. A failure returns false there and on the
// update, but the insert for a named person throws, so callers have to handle both. The CPF
// argument is not used.
bool TSMPessoa::InserirAtualizarPessoaEndereco(int32_t Pessoa_Id, const std::string& /*CPF*/,
                                               int32_t UnidadeOperacionalCEP_Id, int32_t GrandeUsuarioCEP_Id,
                                               int32_t CaixaPostalComunitaria_Id, int32_t LocalidadeLogradouro_Id,
                                               int32_t LocalidadeBairro_Id, int32_t Localidade_Id,
                                               int32_t LocalidadeCEP_Id, int32_t Numero, int32_t CaixaPostal,
                                               const std::string& Complemento, const std::string& Logradouro_Nome,
                                               const std::string& Bairro_Nome, const std::string& CEP,
                                               const std::string& Tipo) {
    pessoa::ExigirCadastroDeClienteNomeado(ContextoDe(*this), Pessoa_Id);
    // Binds the eight values that the INSERT and the UPDATE share. Six location ids go through
    // InteiroOuNulo, which can store null in place of a number, while Localidade_Id is bound as it
    // comes. The query is a parameter because the path without a named person creates its own.
    auto ids = [&](platform::Query& q) {
        InteiroOuNulo(q.ParamByName("LocalidadeCEP_Id"), LocalidadeCEP_Id);
        InteiroOuNulo(q.ParamByName("UnidadeOperacionalCEP_Id"), UnidadeOperacionalCEP_Id);
        InteiroOuNulo(q.ParamByName("GrandeUsuarioCEP_Id"), GrandeUsuarioCEP_Id);
        InteiroOuNulo(q.ParamByName("CaixaPostalComunitaria_Id"), CaixaPostalComunitaria_Id);
        InteiroOuNulo(q.ParamByName("LocalidadeLogradouro_Id"), LocalidadeLogradouro_Id);
        InteiroOuNulo(q.ParamByName("LocalidadeBairro_Id"), LocalidadeBairro_Id);
        q.ParamByName("Localidade_Id").SetAsInteger(Localidade_Id);
        q.ParamByName("Tipo").SetAsString(Tipo);
    };
    // Used by both insert paths. Of its 15 placeholders, ids() fills eight, and each path binds
    // the other seven itself because the two treat empty values differently.
    const char* insercao =
        "INSERT INTO PessoaEndereco (LocalidadeCEP_Id, UnidadeOperacionalCEP_Id, GrandeUsuarioCEP_Id, "
        "CaixaPostalComunitaria_Id, LocalidadeLogradouro_Id, LocalidadeBairro_Id, Localidade_Id, Pessoa_Id, Numero, "
        "Complemento, CaixaPostal, Logradouro, Bairro, CEP, Tipo) VALUES (:LocalidadeCEP_Id, "
        ":UnidadeOperacionalCEP_Id, :GrandeUsuarioCEP_Id, :CaixaPostalComunitaria_Id, :LocalidadeLogradouro_Id, "
        ":LocalidadeBairro_Id, :Localidade_Id, :Pessoa_Id, :Numero, :Complemento, :CaixaPostal, :Logradouro, "
        ":Bairro, :CEP, :Tipo)";
    // No existing address is looked for on this path, so calling it twice for the same new person
    // and Tipo adds two rows. Numbers and texts are stored as received, zeros and empty texts
    // included.
    if (Pessoa_Id == 0) {
        try {
            auto q = ContextoDe(*this).CriarADQueryGravacao();
            q->SetSQL(insercao);
            ids(*q);
            q->ParamByName("Pessoa_Id").SetAsInteger(PessoaDoEscritor(0));
            q->ParamByName("Numero").SetAsInteger(Numero);
            q->ParamByName("CaixaPostal").SetAsInteger(CaixaPostal);
            q->ParamByName("Complemento").SetAsString(Complemento);
            q->ParamByName("Logradouro").SetAsString(Logradouro_Nome);
            q->ParamByName("Bairro").SetAsString(Bairro_Nome);
            q->ParamByName("CEP").SetAsString(CEP);
            q->ExecSQL();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // The look-up has a block of its own so that its query is gone before the write query is
    // created on the same connection.
    bool existe;
    {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("SELECT Pessoa_Id AS Id FROM PessoaEndereco WHERE Pessoa_Id = :Pessoa_Id AND Tipo = :Tipo");
        q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
        q->ParamByName("Tipo").SetAsString(Tipo);
        q->Open();
        existe = !q->IsEmpty();
    }
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    if (existe) {
        try {
            // Replaces the whole address: an empty text or a zero number in the call overwrites
            // what was stored. InserirAtualizarPessoaEndereco_New is the one that merges.
            // Pessoa_Id and Tipo appear only in the WHERE, so an address never moves to another
            // person or type here.
            q->SetSQL(
                "UPDATE PessoaEndereco SET LocalidadeCEP_Id = :LocalidadeCEP_Id, UnidadeOperacionalCEP_Id = "
                ":UnidadeOperacionalCEP_Id, GrandeUsuarioCEP_Id = :GrandeUsuarioCEP_Id, CaixaPostalComunitaria_Id = "
                ":CaixaPostalComunitaria_Id, LocalidadeLogradouro_Id = :LocalidadeLogradouro_Id, LocalidadeBairro_Id "
                "= :LocalidadeBairro_Id, Localidade_Id = :Localidade_Id, Numero = :Numero, CaixaPostal = "
                ":CaixaPostal, Complemento = :Complemento, Logradouro = :Logradouro, Bairro = :Bairro, CEP = :CEP "
                "WHERE Pessoa_Id = :Pessoa_Id AND Tipo = :Tipo");
            ids(*q);
            q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
            q->ParamByName("Numero").SetAsInteger(Numero);
            q->ParamByName("CaixaPostal").SetAsInteger(CaixaPostal);
            q->ParamByName("Complemento").SetAsString(Complemento);
            q->ParamByName("Logradouro").SetAsString(Logradouro_Nome);
            q->ParamByName("Bairro").SetAsString(Bairro_Nome);
            q->ParamByName("CEP").SetAsString(CEP);
            q->ExecSQL();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    try {
        q->SetSQL(insercao);
        ids(*q);
        q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
        // Unlike the insert for a person just created, this one sends the number, box and texts
        // through the null helpers, so an empty text is stored as null and not as an empty text.
        InteiroOuNulo(q->ParamByName("Numero"), Numero);
        InteiroOuNulo(q->ParamByName("CaixaPostal"), CaixaPostal);
        TextoOuNulo(q->ParamByName("Complemento"), Complemento);
        TextoOuNulo(q->ParamByName("Logradouro"), Logradouro_Nome);
        TextoOuNulo(q->ParamByName("Bairro"), Bairro_Nome);
        TextoOuNulo(q->ParamByName("CEP"), CEP);
        q->ExecSQL();
    } catch (const std::exception& e) {
        // Thrown, not returned as false, so the caller learns why the new address was not saved.
        throw platform::Exception(e.what());
    }
    return true;
}

// Merges the address in the request into the stored one of the same person and Tipo, or inserts it
// when there is none. A person without an Id gives false with nothing written. The postal id
// columns that InserirAtualizarPessoaEndereco fills are not touched by the update and not named in
// the insert.
bool TSMPessoa::InserirAtualizarPessoaEndereco_New(const TPessoaPassageiro& Pessoa, const std::string& Tipo) {
    if (Pessoa.Id == 0) return false;
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), Pessoa.Id);
    const TPessoaEndereco& e = Pessoa.Endereco;
    bool existe;
    std::string numero, complemento, logradouro, bairro, cep;
    {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // If the person has several rows of this Tipo, the one with the highest ID supplies the
        // fallback values. The UPDATE below has no such limit and writes the merged result to all
        // of them.
        q->SetSQL(
            "SELECT Pessoa_Id AS Id, Numero, Complemento, Logradouro, Bairro, CEP FROM PessoaEndereco  WHERE "
            "Pessoa_Id = :Pessoa_Id AND Tipo = :Tipo ORDER BY ID DESC LIMIT 1");
        q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
        q->ParamByName("Tipo").SetAsString(Tipo);
        q->Open();
        existe = !q->IsEmpty();
        if (existe) {
            numero = q->FieldByName("Numero").AsString();
            complemento = q->FieldByName("Complemento").AsString();
            logradouro = q->FieldByName("Logradouro").AsString();
            bairro = q->FieldByName("Bairro").AsString();
            cep = q->FieldByName("CEP").AsString();
        }
    }
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    if (existe) {
        // An empty field of the request never clears a stored value.
        auto valor = [&](const char* nome, const std::string& novo, const std::string& guardado) {
            // With "12" stored, an empty request writes "12" back and a request of "15" writes
            // "15". Only when both are empty does the column become null.
            TextoOuNulo(q->ParamByName(nome), !novo.empty() ? novo : guardado);
        };
        try {
            q->SetSQL(
                "UPDATE PessoaEndereco SET Localidade_Id = :Localidade_Id,  Numero = :Numero, Complemento = "
                ":Complemento, Logradouro = :Logradouro, Bairro = :Bairro, CEP = :CEP WHERE Pessoa_Id = :Pessoa_Id "
                "AND Tipo = :Tipo");
            // This is the one address value that is not merged: it is written as sent even when
            // the other fields are empty, so the caller has to supply it in each call.
            q->ParamByName("Localidade_Id").SetAsInteger(e.Localidade_Id);
            valor("Numero", e.Numero, numero);
            valor("Complemento", e.Complemento, complemento);
            valor("Logradouro", e.Logradouro, logradouro);
            valor("Bairro", e.Bairro, bairro);
            valor("CEP", e.CEP, cep);
            q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
            TextoOuNulo(q->ParamByName("Tipo"), Tipo);
            q->ExecSQL();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    try {
        q->SetSQL(
            "INSERT INTO PessoaEndereco (Localidade_Id, Pessoa_Id, Numero, Complemento, Logradouro, Bairro, CEP, "
            "Tipo) VALUES (:Localidade_Id, :Pessoa_Id, :Numero, :Complemento, :Logradouro, :Bairro, :CEP, :Tipo)");
        q->ParamByName("Localidade_Id").SetAsInteger(e.Localidade_Id);
        q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa.Id);
        // Numero arrives as text. Empty is turned into 0 first so that StrToInt is never given an
        // empty text, and any error in the conversion is rethrown by the catch below, like a
        // failed insert.
        q->ParamByName("Numero").SetAsInteger(e.Numero.empty() ? 0 : platform::StrToInt(e.Numero));
        q->ParamByName("Complemento").SetAsString(e.Complemento);
        q->ParamByName("Logradouro").SetAsString(e.Logradouro);
        q->ParamByName("Bairro").SetAsString(e.Bairro);
        q->ParamByName("CEP").SetAsString(e.CEP);
        q->ParamByName("Tipo").SetAsString(Tipo);
        q->ExecSQL();
    } catch (const std::exception& ex) {
        // A failed insert throws, whereas the failed update above returns false.
        throw platform::Exception(ex.what());
    }
    return true;
}

// Gives the name, first phone and one document of a person for display. The results are cleared
// first, so an unknown Pessoa_Id yields three empty texts and not whatever the caller's variables
// held.
void TSMPessoa::InformarCliente(int32_t Pessoa_Id, std::string& Nome, std::string& Telefone, std::string& Documento) {
    Nome.clear();
    Telefone.clear();
    Documento.clear();
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The LEFT JOINs keep a person who has neither a physical nor a legal row; inner joins would
    // make that person look unknown. IFNULL goes on to the CNPJ only when the CPF is null.
    q->SetSQL(
        "SELECT   Pessoa.Id, Pessoa.Nome, Pessoa.Telefone1,   IFNULL(PessoaFisica.CPF, PessoaJuridica.CNPJ) AS "
        "Documento,   PessoaFisica.RG AS PessoaRG FROM Pessoa LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = "
        "Pessoa.Id LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id WHERE Pessoa.Id = :Id");
    q->ParamByName("Id").SetAsInteger(Pessoa_Id);
    q->Open();
    if (q->IsEmpty()) return;
    Nome = q->FieldByName("Nome").AsString();
    Telefone = q->FieldByName("Telefone1").AsString();
    Documento = q->FieldByName("Documento").AsString();
    // The RG is the last choice: a person with no CPF or CNPJ but an RG of "123" is shown with
    // "123".
    if (Documento.empty()) Documento = q->FieldByName("PessoaRG").AsString();
}

// Finds the employee's person id by the CodigoSAT column. An unknown code returns 0, which callers
// must treat as "not found" and not as an id.
int32_t TSMPessoa::Funcionario_Id(const std::string& Funcionario_Codigo) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL("SELECT Pessoa_Id FROM PessoaFuncionario WHERE CodigoSAT = :CodigoSAT");
    q->ParamByName("CodigoSAT").SetAsString(Funcionario_Codigo);
    q->Open();
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

// Both ends of the link are checked before the write: first that the sale belongs to the
// principal's agency, then that the person may be used as a customer. Either check refuses by
// throwing, and database errors also pass through, since the method has no other way to report a
// failure.
void TSMPessoa::AtualizarClienteVenda(int32_t Pessoa_Id, int32_t Venda_Id) {
    VerificarVendaDoPrincipal(*ContextoDe(*this).ConexaoMysqlGravacao(), Venda_Id);
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), Pessoa_Id);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("UPDATE Venda SET Pessoa_Id_Cliente = :Pessoa_Id WHERE Id = :Venda_Id");
    q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q->ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q->ExecSQL();
}

// Stores an e-mail only for a person who has never had one. In the other cases it returns quietly,
// so a normal return does not mean that pEmail was saved.
void TSMPessoa::AtualizarPessoaEmail(int32_t pPessoa_Id, const std::string& pEmail) {
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), pPessoa_Id);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // The IF turns a null AtivoWeb into 0, so the test below needs to tell apart only 0 and 1.
    // Reading on the write connection also shows an e-mail stored earlier in the same
    // registration.
    q->SetSQL("SELECT eMailWeb, IF(AtivoWeb = 1, 1, 0) AS AtivoWeb FROM Pessoa WHERE Id = :Pessoa_Id");
    q->ParamByName("Pessoa_Id").SetAsInteger(pPessoa_Id);
    q->Open();
    // A web account's e-mail, or any e-mail already stored (an empty text included), stays.
    platform::escritas::Verificado(platform::rpc::rule::State);
    // The write needs a row, a null eMailWeb and AtivoWeb 0 together. A null e-mail with AtivoWeb
    // 1 returns here, and so does a stored empty text, because it is not null.
    if (q->IsEmpty() || !q->FieldByName("eMailWeb").IsNull() || q->FieldByName("AtivoWeb").AsInteger() != 0) return;
    auto u = ContextoDe(*this).CriarADQueryGravacao();
    u->SetSQL("UPDATE Pessoa SET eMailWeb = :Email WHERE Id = :Pessoa_Id");
    u->ParamByName("Email").SetAsString(pEmail);
    u->ParamByName("Pessoa_Id").SetAsInteger(pPessoa_Id);
    u->ExecSQL();
}

// The mobile number is kept in Telefone3, the column InserirAtualizarPessoa fills from Tel3, so
// each overwrites the other's value. Unlike the e-mail, it is replaced whatever was stored before.
void TSMPessoa::AtualizarPessoaTelefone(int32_t pPessoa_Id, const std::string& pTelefone) {
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), pPessoa_Id);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("UPDATE Pessoa SET Telefone3 = :Celular WHERE Id = :Pessoa_Id");
    q->ParamByName("Celular").SetAsString(pTelefone);
    q->ParamByName("Pessoa_Id").SetAsInteger(pPessoa_Id);
    q->ExecSQL();
}

// Registers a passenger in one transaction: the person is updated or inserted, a physical-person
// row is added if there is none, and a situation row is always added. A throw at any step leaves
// before the commit, so a person is never saved without the situation. The new id is neither
// returned nor kept in FUltimaPessoa_Id, so later calls cannot rely on it.
void TSMPessoa::InserirPessoaPassageiro(const TPessoaPassageiro& Passageiro) {
    // Checked before the transaction opens. Usuario_Id goes on to sign the situation row, while
    // Agencia_Id is only checked and not stored here.
    VerificarPrincipalUsuario(Passageiro.Usuario_Id);
    VerificarPrincipalSeccionamento(Passageiro.Agencia_Id);
    platform::Connection* conn = ContextoDe(*this).ConexaoMysqlGravacao();
    platform::Transaction tr(*conn);
    int32_t id = 0;
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // An Id that is set but matches no row is treated like a missing one: a new person is inserted
    // under a new key.
    if (Passageiro.Id != 0 && Existe(ContextoDe(*this), "SELECT Id FROM Pessoa WHERE Id = :Id", Passageiro.Id, "Id")) {
        pessoa::ExigirCadastroDeCliente(ContextoDe(*this), Passageiro.Id);
        // Only the two names and the first phone change for a person already stored. The e-mail,
        // Tipo and eCliente in the request are used for new persons alone.
        q->SetSQL(" UPDATE Pessoa SET Nome = :Nome, NomeUsual = :NomeUsual, Telefone1 = :Tel1  WHERE Id = :Id ");
        q->ParamByName("Nome").SetAsString(Passageiro.Nome);
        q->ParamByName("NomeUsual").SetAsString(Passageiro.NomeUsual);
        q->ParamByName("Tel1").SetAsString(Passageiro.Telefone);
        q->ParamByName("Id").SetAsInteger(Passageiro.Id);
        q->ExecSQL();
        id = Passageiro.Id;
    } else {
        q->SetSQL(
            " INSERT INTO Pessoa (Nome,  NomeUsual, Telefone1, eMailWeb, Tipo, eCliente) VALUES (:Nome, :NomeUsual, "
            ":Tel1, :Email, :Tipo, :eCliente) ");
        q->ParamByName("Nome").SetAsString(Passageiro.Nome);
        q->ParamByName("NomeUsual").SetAsString(Passageiro.NomeUsual);
        q->ParamByName("Tel1").SetAsString(Passageiro.Telefone);
        q->ParamByName("Email").SetAsString(Passageiro.Email);
        q->ParamByName("Tipo").SetAsString(Passageiro.Tipo);
        q->ParamByName("eCliente").SetAsInteger(Passageiro.eCliente);
        q->ExecSQL();
        // Read right after the insert, before another insert on this connection can replace the
        // value. The rows below hang on this id.
        id = ContextoDe(*this).GetLastInsertId(conn);
    }
    // A person who already has a physical-person row keeps it: a second row would make
    // the look-ups by person answer twice.
    if (!Existe(ContextoDe(*this), "SELECT Pessoa_Id FROM PessoaFisica WHERE Pessoa_Id = :Pessoa_Id", id)) {
        auto f = ContextoDe(*this).CriarADQueryGravacao();
        f->SetSQL(" INSERT INTO PessoaFisica (Pessoa_Id, CPF, RG) VALUES   (:Pessoa_Id, :CPF, :RG) ");
        f->ParamByName("Pessoa_Id").SetAsInteger(id);
        f->ParamByName("CPF").SetAsString(Passageiro.CPF_CNPJ);
        f->ParamByName("RG").SetAsString(Passageiro.RG_IE);
        f->ExecSQL();
    }
    auto s = ContextoDe(*this).CriarADQueryGravacao();
    // Date and time come from the database server, so the caller's clock has no influence;
    // InserirPessoaSituacao, by contrast, stores the ones it is given.
    s->SetSQL(
        "  INSERT INTO PessoaSituacao (Usuario_Id, Pessoa_Id, Situacao, DataSituacao, HoraSituacao, Obs) VALUES "
        "(:Usuario_Id, :Pessoa_Id, :Situacao, CURRENT_DATE, CURRENT_TIME, :Obs) ");
    s->ParamByName("Usuario_Id").SetAsInteger(Passageiro.Usuario_Id);
    s->ParamByName("Pessoa_Id").SetAsInteger(id);
    s->ParamByName("Situacao").SetAsString(Passageiro.Situacao);
    s->ParamByName("Obs").SetAsString("Cadastro simplificado");
    s->ExecSQL();
    tr.Commit();
}

// Adds a situation row and never changes earlier ones, so a person's situations build up as a
// history. The user must be the principal's and a named person must pass the customer rule; both
// refuse by throwing, while a failed insert returns false. CPF_CNPJ is accepted but not used: the
// person is found by Pessoa_Id only, with 0 meaning the one inserted last.
bool TSMPessoa::InserirPessoaSituacao(int32_t Usuario_Id, int32_t Pessoa_Id, const std::string& /*CPF_CNPJ*/,
                                      const std::string& Situacao, TDateTime DataSituacao, TDateTime HoraSituacao,
                                      const std::string& Obs) {
    VerificarPrincipalUsuario(Usuario_Id);
    pessoa::ExigirCadastroDeClienteNomeado(ContextoDe(*this), Pessoa_Id);
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL(
            "  INSERT INTO PessoaSituacao (Usuario_Id, Pessoa_Id, Situacao, DataSituacao, HoraSituacao, Obs) VALUES "
            "(:Usuario_Id, :Pessoa_Id, :Situacao, :DataSituacao, :HoraSituacao, :Obs) ");
        q->ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
        q->ParamByName("Pessoa_Id").SetAsInteger(PessoaDoEscritor(Pessoa_Id));
        q->ParamByName("Situacao").SetAsString(Situacao);
        // Date and time go to separate columns, each bound with the setter for its own part.
        q->ParamByName("DataSituacao").SetAsDate(DataSituacao);
        q->ParamByName("HoraSituacao").SetAsTime(HoraSituacao);
        q->ParamByName("Obs").SetAsString(Obs);
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Records one scoring event and one item for each row of the packet, which must carry the columns
// Campo, Acao and Preenchido. It does not check that the user and agency in Cliente are the
// principal's; the remote entry below does that first, and any other caller must make sure of it.
// A packet with no rows still records the event.
void TSMPessoa::InserirPontuacaoCadastroCliente(const TPessoaPassageiro& Cliente, const platform::DataPacket& cds) {
    // The columns are found by name once, before the transaction starts, so their order in the
    // packet does not matter and the loop does not search for them again.
    const size_t campo = cds.FieldIndexOf("Campo");
    const size_t acao = cds.FieldIndexOf("Acao");
    const size_t preenchido = cds.FieldIndexOf("Preenchido");
    platform::Connection* conn = ContextoDe(*this).ConexaoMysqlGravacao();
    // The event and its items go together: an item that fails leaves no event behind.
    platform::Transaction tr(*conn);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(
        "INSERT INTO CadastroClientePontuacao (Agente_Id, Agencia_Id,  Cliente_Id, Evento) VALUES  (:Agente_Id, "
        ":Agencia_Id, :Cliente_Id, :Evento)");
    q->ParamByName("Agente_Id").SetAsInteger(Cliente.Usuario_Id);
    q->ParamByName("Agencia_Id").SetAsInteger(Cliente.Agencia_Id);
    // Goes through the null helper, as the scoring may concern a registration that has no person
    // id yet.
    InteiroOuNulo(q->ParamByName("Cliente_Id"), Cliente.Id);
    q->ParamByName("Evento").SetAsString(Cliente.TipoCadastro);
    q->ExecSQL();
    // Kept in a local before the loop because each item needs the event's id, and the item inserts
    // run on the same connection, where they could change the last inserted id.
    const int32_t evento = ContextoDe(*this).GetLastInsertId(conn);
    auto i = ContextoDe(*this).CriarADQueryGravacao();
    // The statement is set once and run again for each row, so every parameter has to be bound
    // anew in the loop or it would keep the previous row's value.
    i->SetSQL(
        "INSERT INTO CadastroClientePontuacaoItem (CadastroClientePontuacao_Id, Campo, Acao, Preenchido) VALUES "
        "(:CadastroClientePontuacao_Id, :Campo, :Acao, :Preenchido)");
    for (size_t r = 0; r < cds.RowCount(); ++r) {
        i->ParamByName("CadastroClientePontuacao_Id").SetAsInteger(evento);
        i->ParamByName("Campo").SetAsString(cds.Value(r, campo).AsString());
        i->ParamByName("Acao").SetAsString(cds.Value(r, acao).AsString());
        i->ParamByName("Preenchido").SetAsBoolean(cds.Value(r, preenchido).AsBoolean());
        i->ExecSQL();
    }
    tr.Commit();
}

// The entry for remote callers: it checks the user and agency, turns the Variant into a packet and
// hands both on. The checks come first, so a caller who is refused never gets as far as having the
// packet decoded.
void TSMPessoa::InserirPontuacaoCadastroClienteRemoto(const TPessoaPassageiro& Cliente, const Variant& cds) {
    VerificarPrincipalUsuario(Cliente.Usuario_Id);
    VerificarPrincipalSeccionamento(Cliente.Agencia_Id);
    auto p = platform::DataPacket::FromVariant(cds);
    // A value that is not a readable packet is refused here, before any event row exists.
    if (!p) throw platform::Exception("Pacote de pontuação inválido.");
    InserirPontuacaoCadastroCliente(Cliente, *p);
}

// Appends one log line. The user and agency are taken from Sessao, so checking the session against
// the principal is what makes the signature hold. There is no catch: a line that could not be
// written shows up as an exception and does not pass unnoticed.
void TSMPessoa::LogSistemaLGPD(int32_t Pessoa_Id, const std::string& Sistema, const std::string& Operacao,
                               const std::string& Texto, const TSessao& Sessao) {
    VerificarPrincipalSessao(Sessao);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(
        "INSERT INTO LogSistemaLGPD(Pessoa_Id, Usuario_Id, Seccionamento_Id, Sistema, Operacao, Texto) "
        "VALUES(:Pessoa_Id, :Usuario_Id, :Seccionamento_Id, :Sistema, :Operacao, :Texto)");
    // The log may concern no particular person, so the id passes through the null helper. The
    // customer rule is not asked, because the person's record is not changed.
    InteiroOuNulo(q->ParamByName("Pessoa_Id"), Pessoa_Id);
    q->ParamByName("Usuario_Id").SetAsInteger(Sessao.Usuario_Id);
    q->ParamByName("Seccionamento_Id").SetAsInteger(Sessao.Seccionamento_Id);
    q->ParamByName("Sistema").SetAsString(Sistema);
    q->ParamByName("Operacao").SetAsString(Operacao);
    // An empty text is stored as null, with the parameter still typed as a memo like the column's
    // other values.
    if (Texto.empty()) q->ParamByName("Texto").Clear(platform::FieldType::Memo);
    else q->ParamByName("Texto").SetAsMemo(Texto);
    q->ExecSQL();
}

// Sets a person's sex from the first name, using the gender most often counted for that name in
// PessoaNomeGenero, and then raises that count by one. It returns without writing when the person
// is not found or the name has no gender on record. The count goes up on each successful call, so
// calling it again for the same person counts that person again.
void TSMPessoa::InserirGenero(int32_t Pessoa_Id) {
    pessoa::ExigirCadastroDeCliente(ContextoDe(*this), Pessoa_Id);
    std::string nome;
    {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // Takes the text before the first space: "Maria Clara" gives "Maria", and a name without a
        // space is returned whole.
        q->SetSQL("SELECT SUBSTRING_INDEX(Nome,\" \", 1) AS Nome FROM Pessoa WHERE Id = :Id");
        q->ParamByName("Id").SetAsInteger(Pessoa_Id);
        q->Open();
        if (q->IsEmpty()) return;
        nome = q->FieldByName("Nome").AsString();
    }
    std::string genero;
    {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // If a name has two rows with Cadastros 120 and 3, the gender of the first is chosen, and
        // the update below makes its count 121.
        q->SetSQL("SELECT Genero FROM PessoaNomeGenero WHERE Nome = :Nome ORDER BY Cadastros DESC LIMIT 1");
        q->ParamByName("Nome").SetAsString(nome);
        q->Open();
        if (!q->IsEmpty()) genero = q->FieldByName("Genero").AsString();
    }
    // A name that is not in the statistics is not added to them, and the stored Sexo stays.
    // Returning here also means that a transaction is opened only when there is something to
    // write.
    if (genero.empty()) return;
    // The person's sex and the name statistics learn together.
    platform::Transaction tr(*ContextoDe(*this).ConexaoMysqlGravacao());
    auto u = ContextoDe(*this).CriarADQueryGravacao();
    // Replaces whatever Sexo is stored, filled or not. A person without a physical-person row gets
    // none here, since this is only an UPDATE.
    u->SetSQL("UPDATE PessoaFisica SET Sexo = :Genero WHERE Pessoa_Id = :Pessoa_Id");
    u->ParamByName("Genero").SetAsString(genero);
    u->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    u->ExecSQL();
    auto c = ContextoDe(*this).CriarADQueryGravacao();
    // Gender is part of the condition so that only the row just chosen is counted up; by name
    // alone, the counts of the other genders would rise too and the ranking would never change.
    c->SetSQL("UPDATE PessoaNomeGenero SET Cadastros = Cadastros + 1 WHERE Nome = :Nome AND Genero = :Genero");
    c->ParamByName("Nome").SetAsString(nome);
    c->ParamByName("Genero").SetAsString(genero);
    c->ExecSQL();
    tr.Commit();
}
