// uSMPrincipalSupervisor: a supervisor's approval of an operation at a terminal, the
// stand-alone check of an agency's blocked state and contract, and the user sections that
// keep a user logged in at one computer at a time (see uSMPrincipal.h).
//
// A user's section is claimed under the lock of the user's section rows (and the unique
// key on the user), so two computers claiming the same user at once are served one after
// the other: the second sees the first's section (or, with _v2, takes it over) instead of
// both ending registered.
#include <cmath>

#include "base/KaDialogs.h"
#include "base/KaScrambler.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "host/uTentativasLogin.h"
#include "platform/core/Convert.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

namespace {

constexpr const char* kSupervisorModuloPdv = "ZUVIVO";
constexpr const char* kMsgSecaoRegistrada = "Seção registrada com sucesso.";
constexpr const char* kErroRegistrarSecao = "Erro ao registrar seção: ";
constexpr const char* kErroRemoverSecao = "Erro ao remover seção de usuário: ";
// Each round of a race ends with one claim committed, so the claims of n computers need
// at most n rounds.
constexpr int kTentativas = 50;

// Runs `claim` in a transaction of the write connection, again when it lost a race (a
// deadlock, a lock wait ended by the server or the unique key of the user's section:
// another computer got there first, and the claim runs again to see its section).
// Returns false with the error's message when it failed for good.
template <class Fn>
bool EmTransacao(Fn claim, std::string& erro) {
    try {
        platform::RetryTransaction(*Servidor().ConexaoMysqlGravacao(), "seção de usuário", claim, kTentativas,
                                   platform::IsDuplicateKey);
        return true;
    } catch (const std::exception& e) {
        erro = platform::MessageOf(e);
        return false;
    }
}

// Claims of one user wait for each other on the user's row (when it exists; otherwise the
// section rows' locks and the unique key settle the race).
void TravarUsuario(platform::Connection& db, int32_t usuario) {
    platform::Query q(&db);
    q.SetSQL("SELECT IdUser FROM Usuarios WHERE IdUser = :IdUser FOR UPDATE");
    q.ParamByName("IdUser").SetAsInteger(usuario);
    q.Open();
}

// Replaces the user's sections by one for this computer; answers the new row's id.
int32_t GravarSecao(platform::Connection& db, int32_t usuario, const std::string& terminal,
                    const std::string& numeroHD) {
    platform::Query del(&db);
    del.SetSQL("DELETE FROM UsuarioSecao WHERE Usuario_Id = :Usuario_Id");
    del.ParamByName("Usuario_Id").SetAsInteger(usuario);
    del.ExecSQL();
    platform::Query ins(&db);
    ins.SetSQL("INSERT INTO UsuarioSecao (Usuario_Id, Terminal, NumeroHD) VALUES (:Usuario_Id, :Terminal, :NumeroHD)");
    ins.ParamByName("Usuario_Id").SetAsInteger(usuario);
    ins.ParamByName("Terminal").SetAsString(terminal);
    ins.ParamByName("NumeroHD").SetAsString(numeroHD);
    ins.ExecSQL();
    return int32_t(db.LastInsertId());
}

}  // namespace

void TSMPrincipal::PublishSupervisor(platform::rpc::MethodTable<TSMPrincipal>& t) {
    using platform::rpc::Out;
    namespace rule = platform::rpc::rule;
    constexpr const char* kRegraSecoes = "the user is the principal's own; only that user's section rows are replaced";
    t.Publish("VerificaLoginPermissao", &TSMPrincipal::VerificaLoginPermissao, {"pUsuario", "pSenha", "pPermissao"})
        .Writes(rule::None,
                "writes only the attempt counters of the login typed, which limit password guessing as a "
                "login's do; no other row");
    t.Publish("VerificaLoginDadosAutorizacao", &TSMPrincipal::VerificaLoginDadosAutorizacao,
              {"pUsuario", Out("pAutorizadoPor")}).Reads();
    t.Publish("ValidarSituacaoSeccionamento", &TSMPrincipal::ValidarSituacaoSeccionamento,
              {"pSeccionamento_Id", Out("pMsg")}).Reads();
    t.Publish("RegistrarSecaoUsuario", &TSMPrincipal::RegistrarSecaoUsuario,
              {"pUsuario_Id", "pTerminal", "pNumeroHD", Out("pMsg")})
        .Writes(rule::Owner, kRegraSecoes);
    t.Publish("RegistrarSecaoUsuario_v2", &TSMPrincipal::RegistrarSecaoUsuario_v2,
              {"pUsuario_Id", "pTerminal", "pNumeroHD", Out("pMsg")})
        .Writes(rule::Owner, kRegraSecoes);
    t.Publish("RemoverSecaoUsuario", &TSMPrincipal::RemoverSecaoUsuario, {"pUsuario_Id"})
        .Writes(rule::Owner,
                "the user is the principal's own; only that user's section rows are deleted");
    t.Publish("RemoverSecaoUsuario_v2", &TSMPrincipal::RemoverSecaoUsuario_v2, {"pUsuarioSecao_Id"})
        .Writes(rule::Owner,
                "the section row's user is the principal");
    t.Publish("ExisteSecaoUsuario", &TSMPrincipal::ExisteSecaoUsuario, {"pUsuarioSecao_Id"}).Reads();
}

// ---- Supervisor approval ----

bool TSMPrincipal::VerificaLoginPermissao(const std::string& pUsuario, const std::string& pSenha,
                                          const std::string& pPermissao) {
    // A supervisor's password typed at a terminal: limited and counted as a login's, and
    // compared byte for byte (the scrambled alphabet is case-sensitive, the column's
    // collation is not); an inactive user approves nothing.
    if (std::string recusa = VerificarTentativaLogin(pUsuario, pSenha); !recusa.empty()) RaiseError(recusa);
    std::unique_ptr<platform::Query> q = Servidor().CriarADQueryLeitura();
    q->SetSQL("SELECT IdUser, Perfil FROM Usuarios WHERE Login = :Login AND Senha = BINARY :Senha AND Ativo = 1");
    q->ParamByName("Login").SetAsString(pUsuario);
    q->ParamByName("Senha").SetAsString(CodificarSenha(pSenha));
    q->Open();
    if (q->IsEmpty()) {
        RegistrarFalhaLogin(pUsuario, "aprovação de supervisor recusada");
        RaiseError("Usuário não cadastrado ou senha inválida.");
    }
    RegistrarSucessoLogin(pUsuario);
    const int32_t usuario = q->FieldByName("IdUser").AsInteger();
    const int32_t perfil = q->FieldByName("Perfil").AsInteger();

    std::unique_ptr<platform::Query> p = Servidor().CriarADQueryLeitura();
    p->SetSQL(
        "SELECT ObjName FROM Permissoes WHERE (IdUser = :IdUser OR IdUser = :Perfil) AND Modulo = :Modulo "
        "AND ObjName = :ObjName");
    p->ParamByName("IdUser").SetAsInteger(usuario);
    p->ParamByName("Perfil").SetAsInteger(perfil);
    p->ParamByName("Modulo").SetAsString(kSupervisorModuloPdv);
    p->ParamByName("ObjName").SetAsString(pPermissao);
    p->Open();
    if (p->IsEmpty()) RaiseError("Usuário sem permissão para esta operação!");
    return true;
}

bool TSMPrincipal::VerificaLoginDadosAutorizacao(const std::string& pUsuario, std::string& pAutorizadoPor) {
    pAutorizadoPor.clear();
    std::unique_ptr<platform::Query> q = Servidor().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT PessoaFuncionario.CodigoSAT AS Uusario_CodigoSAT, UPPER(Pessoa.Nome) AS Usuario_Nome "
        "FROM Usuarios JOIN Pessoa ON Pessoa.Id = Usuarios.Pessoa_Id_Funcionario "
        "JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id WHERE Usuarios.Login = :Login");
    q->ParamByName("Login").SetAsString(pUsuario);
    q->Open();
    if (q->IsEmpty()) RaiseError("Usuário não cadastrado!");
    pAutorizadoPor =
        q->FieldByName("Uusario_CodigoSAT").AsString() + " - " + q->FieldByName("Usuario_Nome").AsString();
    return true;
}

// ---- Agency status ----

bool TSMPrincipal::ValidarSituacaoSeccionamento(int32_t pSeccionamento_Id, std::string& pMsg) {
    pMsg.clear();
    const platform::TDateTime agora = Servidor().GetDataHoraServidor();
    const int32_t diaLimite = ParametroGlobal().AsInteger("PrazoLimiteEmDiasParaAcessoTerceiroVencido");
    const platform::TDateTime dataOperacao(std::floor(double(agora)));

    std::unique_ptr<platform::Query> q = Servidor().CriarADQueryLeitura();
    // The contract's end must reach the operation day plus the tolerance, counted in days
    // (a date plus a number would be compared as digits).
    q->SetSQL(
        "SELECT Seccionamento.Codigo, "
        "IF(Seccionamento.Tipo IN ('Agência Terceirizada', 'Agência de Turismo'), "
        "  IF(NOT EXISTS (SELECT 1 FROM SeccionamentoContrato WHERE SeccionamentoContrato.Seccionamento_Id = "
        "Seccionamento.Id) "
        "     OR EXISTS (SELECT 1 FROM SeccionamentoContrato WHERE SeccionamentoContrato.Seccionamento_Id = "
        "Seccionamento.Id AND SeccionamentoContrato.Situacao = 'Ativo' "
        "AND SeccionamentoContrato.DataInicial <= :DataOperacao "
        "AND SeccionamentoContrato.DataFinal >= DATE_ADD(:DataOperacao, INTERVAL :DiaLimite DAY)), 1, 0), "
        "  1) AS SituacaoContrato, "
        "(SELECT IF(SeccionamentoSituacao.Situacao = 'Bloqueada', 1, 0) FROM SeccionamentoSituacao "
        " WHERE SeccionamentoSituacao.Seccionamento_Id = Seccionamento.Id "
        " ORDER BY SeccionamentoSituacao.Id DESC LIMIT 1) AS Bloqueado "
        "FROM Seccionamento WHERE Seccionamento.Id = :Seccionamento_Id");
    q->ParamByName("DataOperacao").SetAsDate(dataOperacao);
    q->ParamByName("DiaLimite").SetAsInteger(diaLimite);
    q->ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
    q->Open();
    if (q->IsEmpty()) {
        pMsg = "Não foi possível verificar a situação deste seccionamento, entre em contato com o Comercial.";
        return false;
    }
    const std::string codigo = q->FieldByName("Codigo").AsString();
    if (!q->FieldByName("Bloqueado").IsNull() && q->FieldByName("Bloqueado").AsInteger() == 1) {
        pMsg = "Agência " + codigo + " bloqueada.\r\nFavor entrar em contato com o Comercial.";
        return false;
    }
    if (q->FieldByName("SituacaoContrato").AsInteger() == 0) {
        pMsg = "Não existe contrato vigente em " + platform::DateToStr(agora) + " para a agência " + codigo + ".";
        return false;
    }
    return true;
}

// ---- User sections ----

bool TSMPrincipal::RegistrarSecaoUsuario(int32_t pUsuario_Id, const std::string& pTerminal,
                                         const std::string& pNumeroHD, std::string& pMsg) {
    VerificarPrincipalUsuario(pUsuario_Id);
    pMsg.clear();
    const std::string terminal = platform::Trim(pTerminal);
    const std::string numeroHD = platform::Trim(pNumeroHD);
    std::string outro;
    bool registrada = false;
    std::string erro;
    const bool ok = EmTransacao(
        [&](platform::Connection& db) {
            outro.clear();
            registrada = false;
            TravarUsuario(db, pUsuario_Id);
            // Locks the user's rows (and the gap where a new one would go) until commit.
            platform::Query q(&db);
            q.SetSQL(
                "SELECT Id, Terminal, NumeroHD FROM UsuarioSecao WHERE Usuario_Id = :Usuario_Id ORDER BY Id "
                "FOR UPDATE");
            q.ParamByName("Usuario_Id").SetAsInteger(pUsuario_Id);
            q.Open();
            for (q.First(); !q.Eof(); q.Next()) {
                // The database's comparison: letter case and trailing blanks do not count.
                const std::string t = q.FieldByName("Terminal").AsString();
                const std::string h = q.FieldByName("NumeroHD").AsString();
                if (!platform::SameText(platform::TrimRight(t), terminal) ||
                    !platform::SameText(platform::TrimRight(h), numeroHD)) {
                    outro = t;
                    return;
                }
            }
            GravarSecao(db, pUsuario_Id, terminal, numeroHD);
            registrada = true;
        },
        erro);
    if (!ok) {
        pMsg = kErroRegistrarSecao + erro;
        return false;
    }
    if (!registrada) {
        pMsg =
            "Este usuário está ativo em outro terminal, não é possível realizar o login neste terminal!\r\n\r\n"
            "Nome do computador logado: " +
            outro;
        return false;
    }
    pMsg = kMsgSecaoRegistrada;
    return true;
}

int32_t TSMPrincipal::RegistrarSecaoUsuario_v2(int32_t pUsuario_Id, const std::string& pTerminal,
                                               const std::string& pNumeroHD, std::string& pMsg) {
    VerificarPrincipalUsuario(pUsuario_Id);
    pMsg.clear();
    const std::string terminal = platform::Trim(pTerminal);
    const std::string numeroHD = platform::Trim(pNumeroHD);
    int32_t id = 0;
    std::string erro;
    if (!EmTransacao([&](platform::Connection& db) {
                         TravarUsuario(db, pUsuario_Id);
                         id = GravarSecao(db, pUsuario_Id, terminal, numeroHD);
                     },
                     erro)) {
        pMsg = kErroRegistrarSecao + erro;
        return 0;
    }
    pMsg = kMsgSecaoRegistrada;
    return id;
}

void TSMPrincipal::RemoverSecaoUsuario(int32_t pUsuario_Id) {
    VerificarPrincipalUsuario(pUsuario_Id);
    try {
        platform::Query q(Servidor().ConexaoMysqlGravacao());
        q.SetSQL("DELETE FROM UsuarioSecao WHERE Usuario_Id = :Usuario_Id");
        q.ParamByName("Usuario_Id").SetAsInteger(pUsuario_Id);
        q.ExecSQL();
    } catch (const std::exception& e) {
        RaiseError(kErroRemoverSecao + platform::MessageOf(e));
    }
}

void TSMPrincipal::RemoverSecaoUsuario_v2(int32_t pUsuarioSecao_Id) {
    int32_t dono = 0;
    try {
        platform::Query q(Servidor().ConexaoMysqlGravacao());
        q.SetSQL("SELECT Usuario_Id FROM UsuarioSecao WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(pUsuarioSecao_Id);
        q.Open();
        if (q.IsEmpty()) return;
        dono = q.FieldByName("Usuario_Id").AsInteger();
    } catch (const std::exception& e) {
        RaiseError(kErroRemoverSecao + platform::MessageOf(e));
    }
    // Only the section's own user removes it from a terminal.
    VerificarPrincipalUsuario(dono);
    try {
        platform::Query q(Servidor().ConexaoMysqlGravacao());
        q.SetSQL("DELETE FROM UsuarioSecao WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(pUsuarioSecao_Id);
        q.ExecSQL();
    } catch (const std::exception& e) {
        RaiseError(kErroRemoverSecao + platform::MessageOf(e));
    }
}

bool TSMPrincipal::ExisteSecaoUsuario(int32_t pUsuarioSecao_Id) {
    platform::Query q(Servidor().ConexaoMysqlGravacao());
    q.SetSQL("SELECT Id FROM UsuarioSecao WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(pUsuarioSecao_Id);
    q.Open();
    return !q.IsEmpty();
}
