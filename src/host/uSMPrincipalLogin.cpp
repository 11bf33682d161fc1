// uSMPrincipalLogin: the operator's login on the principal module. The current login
// (VerificaLoginTerminalSeccionamento) checks user and password, finds or registers the
// terminal, builds the session packet the client turns into its TSessao, checks the
// password's expiry, the employee's leave, the agency's contract and status, traces the
// session and, for agencies under restriction, the terminal's sealed authorisation. The
// older generations stand beside it with their own, smaller, sets of checks. Refusals
// are answers (false and a Portuguese message), not exceptions.
//
// A login that succeeds binds user, agency and terminal to the session (uPrincipal.h):
// from then on a TCP session may call the rest of the server, and only in its own name.
// Every login attempt first drops what an earlier login of the session bound, so a failed
// attempt never leaves a previous operator's principal behind; then it passes the length
// limits and lock-outs of uTentativasLogin.h, and each password that does not match is
// counted there. A login refused only because the password expired (or was reset by an
// administrator) leaves its session the grant to set a new one (uPrincipal.h). The
// session packets are answered only for the session's own user.
#include <cmath>
#include <optional>
#include <string>

#include "base/KaScrambler.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "host/uTentativasLogin.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

using platform::TDateTime;
using platform::Variant;

namespace {

const char* const kMsgSenhaIncorreta = "Usuário ou senha estão incorretos";
const char* const kMsgNaoCadastrado = "Usuário não cadastrado ou indisponível: ";
const char* const kMsgRegistrarSessao =
    "Ocorreu um erro ao registrar sessão do usuário, entre em contato com suporte técnico.";

bool Vazio(const std::string& s) { return platform::Trim(s).empty(); }

// The stored form of a password the client sends. The comparison in SQL is byte for byte
// (BINARY): the scrambled alphabet is case-sensitive, the column's collation is not.
std::string SenhaArmazenada(const std::string& pSenha) { return CodificarSenha(pSenha); }

// Which session packet: the plain one, with the terminal columns, or by the employee.
enum class TipoPacote { Usuario, Terminal, Funcionario };

// The session packet (see uSMPrincipal.h). Built by the read connection's packet routine
// from the statement with its values bound, so the column types are those of that routine.
Variant PacoteSessao(TipoPacote tipo, const std::string& chave, const std::string& terminal) {
    std::string sql =
        "SELECT Usuarios.IdUser AS Usuario_Id, Usuarios.Login AS Usuario_Login, "
        "Usuarios.Nome AS Usuario_Nome, Usuarios.Email AS Usuario_Email, "
        "Seccionamento.Id AS Seccionamento_Id, Seccionamento.Codigo AS Seccionamento_Codigo, "
        "Seccionamento.Nome AS Seccionamento_Nome, UF.Sigla AS Seccionamento_UF, "
        "Seccionamento.CodigoLojaTEF AS Seccionamento_CodigoLojaTEF, "
        "IF(Seccionamento.eRodoviaria, 1, 0) AS Seccionamento_eRodoviaria, "
        "IF(Seccionamento.eEmbarqueDesembarque, 1, 0) AS Seccionamento_eEmbarqueDesembarque, "
        "Perfil.IdUser AS Perfil_Id, Perfil.Nome AS Perfil_Nome, Pessoa.Id AS Funcionario_Id, "
        "PessoaFuncionario.Codigo AS Funcionario_Codigo, "
        "PessoaFuncionario.CodigoSAT AS Funcionario_CodigoSAT, Pessoa.Nome AS Funcionario_Nome, "
        "Pessoa.NomeUsual AS Funcionario_NomeUsual, PessoaFuncionario.TipoRMD AS Funcionario_TipoRMD, ";
    if (tipo != TipoPacote::Funcionario) sql += "VoipRamal.Ramal AS Funcionario_Ramal, ";
    sql += "Localidade.CodigoIBGE, UF.Sigla AS UF_Sigla";
    if (tipo == TipoPacote::Terminal)
        sql += ", SeccionamentoPDV.Id AS Terminal_Id, SeccionamentoPDV.Terminal AS Terminal_Descricao, "
               "SeccionamentoPDV.NumeroHD AS Teminal_NumeroHD";
    sql +=
        " FROM Usuarios"
        " JOIN Seccionamento ON Seccionamento.Id = Usuarios.Seccionamento_Id"
        " JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id"
        " JOIN UF ON UF.Id = Localidade.UF_Id"
        " LEFT JOIN Usuarios Perfil ON Perfil.IdUser = Usuarios.Perfil"
        " LEFT JOIN Pessoa ON Pessoa.Id = Usuarios.Pessoa_Id_Funcionario"
        " LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id";
    if (tipo != TipoPacote::Funcionario) sql += " LEFT JOIN VoipRamal ON VoipRamal.Pessoa_Id = Pessoa.Id";
    if (tipo == TipoPacote::Terminal)
        sql +=
            " JOIN SeccionamentoPDV ON SeccionamentoPDV.Seccionamento_Id = Seccionamento.Id"
            " AND SeccionamentoPDV.Terminal = :Terminal";
    if (tipo == TipoPacote::Funcionario) {
        sql += " WHERE PessoaFuncionario.CodigoSAT = :CodigoSAT";
        // A point-of-sale session sees only its own user's rows.
        if (SessaoVinculadaAoPrincipal()) sql += " AND Usuarios.IdUser = :Principal_Id";
    } else {
        sql += " WHERE Usuarios.Login = :Usuario";
    }

    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL(sql);
    if (tipo == TipoPacote::Funcionario) {
        q->ParamByName("CodigoSAT").SetAsString(chave);
        if (platform::Param* p = q->FindParam("Principal_Id")) {
            auto principal = PrincipalAtual();
            p->SetAsInteger(principal ? principal->Usuario_Id : 0);
        }
    } else {
        q->ParamByName("Usuario").SetAsString(chave);
    }
    if (tipo == TipoPacote::Terminal) q->ParamByName("Terminal").SetAsString(terminal);
    return Servidor().ResultOleVariant(q->ExpandedSQL());
}

// Expiry of the password of a user whose password can expire. `ordem` picks the last
// change: by id (current login) or by date and time (older logins). True when it gave
// the message.
bool VerificarVencimentoSenha(int32_t usuarioId, const char* ordem, std::string& pMsg) {
    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL(std::string("SELECT AlteracaoSenha.DataAlteracao, AlteracaoSenha.Usuario_Id_Alterador, "
                          "Seccionamento.Tipo AS SeccionamentoTipo FROM AlteracaoSenha "
                          "JOIN Usuarios ON Usuarios.IdUser = AlteracaoSenha.Usuario_Id "
                          "LEFT JOIN Seccionamento ON Seccionamento.Id = Usuarios.Seccionamento_Id "
                          "WHERE AlteracaoSenha.Usuario_Id = :Usuario_Id ORDER BY ") +
              ordem + " LIMIT 1");
    q->ParamByName("Usuario_Id").SetAsInteger(usuarioId);
    q->Open();

    // No change on record, or the last one made by someone else (an administrator's
    // reset): the expiry is day zero, so the message is always given.
    TDateTime vencimento(0);
    if (q->RecordCount() > 0 && !q->FieldByName("Usuario_Id_Alterador").IsNull() &&
        q->FieldByName("Usuario_Id_Alterador").AsInteger() == usuarioId) {
        int dias = ParametroGlobal().AsInteger("TempoVencSenha");
        if (platform::SameText(q->FieldByName("SeccionamentoTipo").AsString(), "Agência Terceirizada"))
            dias += ParametroGlobal().AsInteger("TempoVencSenhaTerceiros");
        vencimento = platform::IncDay(platform::DateOf(q->FieldByName("DataAlteracao").AsDateTime()), dias);
    }
    const double resto = vencimento.Value - Servidor().GetDataHoraServidor().Value;
    const int64_t dias = int64_t(std::trunc(resto));
    if (dias > 5) return false;
    std::string texto;
    if (dias == 0) texto = "hoje";
    else if (dias == 1) texto = "amanhã";
    else texto = "em " + std::to_string(dias) + " dias";
    pMsg = "Sua senha vence " + texto + ".\rDeseja alterá-la agora?";
    return true;
}

// The employee behind the login on leave today, or inactive with an active leave row.
void VerificarAfastamento(const std::string& login, std::string& pMsg) {
    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT PessoaFuncionario.Id, Afastamento.Motivo, IF(PessoaFuncionario.Ativo, 1, 0) AS Ativo "
        "FROM PessoaFuncionario "
        "JOIN PessoaFuncionarioAfastamento AS Afastamento "
        "ON Afastamento.PessoaFuncionario_Id = PessoaFuncionario.Id AND Afastamento.Ativo "
        "JOIN Pessoa ON Pessoa.Id = PessoaFuncionario.Pessoa_Id "
        "JOIN Usuarios ON Usuarios.Pessoa_Id_Funcionario = Pessoa.Id "
        "WHERE Usuarios.Login = :Usuario_Login AND (NOT PessoaFuncionario.Ativo "
        "OR CURRENT_DATE BETWEEN Afastamento.DataInicial AND Afastamento.DataFinal)");
    q->ParamByName("Usuario_Login").SetAsString(login);
    q->Open();
    if (q->RecordCount() == 0) return;
    const std::string motivo =
        q->FieldByName("Ativo").AsInteger() == 0 ? std::string("Cadastro inativo.") : q->FieldByName("Motivo").AsString();
    pMsg = "Usuário sem acesso ao sistema por motivo de: " + motivo;
}

// The agency's contract (outsourced and tourism agencies) and its current status. A
// missing value reads 0: an agency without status rows counts as blocked here.
void VerificarContrato(const std::string& codigo, TDateTime dataHora, int32_t diaLimite, std::string& pMsg) {
    auto q = Servidor().CriarADQueryLeitura();
    // The day limit is added as days (DATE_ADD): adding a number to a date would give a
    // number such as 20240335 at the end of a month.
    q->SetSQL(
        "SELECT "
        "CASE WHEN Seccionamento.Tipo IN (\"Agência Terceirizada\", \"Agência de Turismo\") THEN "
        "  CASE WHEN NOT EXISTS (SELECT 1 FROM SeccionamentoContrato C "
        "                        WHERE C.Seccionamento_Id = Seccionamento.Id) THEN 1 "
        "       WHEN EXISTS (SELECT 1 FROM SeccionamentoContrato C "
        "                    WHERE C.Seccionamento_Id = Seccionamento.Id AND C.Situacao = \"Ativo\" "
        "                    AND C.DataInicial <= :DataOperacao "
        "                    AND C.DataFinal >= DATE_ADD(:DataOperacao, INTERVAL :DiaLimite DAY)) THEN 1 "
        "       ELSE 0 END "
        "ELSE 1 END AS SituacaoContrato, "
        "(SELECT IF(S.Situacao = \"Bloqueada\", 0, 1) FROM SeccionamentoSituacao S "
        " WHERE S.Seccionamento_Id = Seccionamento.Id ORDER BY S.Id DESC LIMIT 1) AS Situacao "
        "FROM Seccionamento WHERE Seccionamento.Codigo = :Secc_Codigo");
    q->ParamByName("DataOperacao").SetAsDate(platform::DateOf(dataHora));
    q->ParamByName("DiaLimite").SetAsInteger(diaLimite);
    q->ParamByName("Secc_Codigo").SetAsString(codigo);
    q->Open();
    const bool temLinha = q->RecordCount() > 0;
    const int contrato = temLinha ? q->FieldByName("SituacaoContrato").AsInteger() : 0;
    const int situacao = temLinha ? q->FieldByName("Situacao").AsInteger() : 0;
    if (contrato == 0)
        pMsg = "Não existe contrato vigente em " + platform::DateToStr(dataHora) + " para o seccionamento " +
               codigo + ".";
    if (situacao == 0) pMsg = "Seccionamento " + codigo + " bloqueado.\r\nFavor entrar em contato com o Comercial.";
}

// The not-active text of the full logins.
std::string MsgInativo(const std::string& login) {
    return "Usuário " + login + " não está ativo no sistema.\r\n\r\nFavor entrar em contato com o suporte técnico!";
}

// Whether a row of Usuarios has this login.
bool LoginExiste(const std::string& login) {
    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL("SELECT IdUser FROM Usuarios WHERE Usuarios.Login = :Login");
    q->ParamByName("Login").SetAsString(login);
    q->Open();
    return q->RecordCount() > 0;
}

// The client's IP address: what the terminal gave when it connected, which is what the
// service object lists for a point-of-sale connection; empty for any other caller.
std::string IPClienteDaSessao() {
    const platform::rpc::Session* s = platform::rpc::Session::Current();
    if (s == nullptr || s->Transport() != platform::rpc::TransportKind::Tcp) return {};
    return s->Property(platform::rpc::kPropIp);
}

}  // namespace

void TSMPrincipal::PublishLogin(platform::rpc::MethodTable<TSMPrincipal>& t) {
    using platform::rpc::Out;
    namespace rule = platform::rpc::rule;
    // A login writes the attempt counters of the login and address it was called with and,
    // only once the password is proven, rows of that user: its last access, its agency's
    // terminal row and the session trace.
    constexpr const char* kLogin =
        "writes only the login's own attempt counters; the user's last access, terminal row and "
        "session trace only after its password is proven";
    t.PublishBeforeLogin("VerificaLogin", &TSMPrincipal::VerificaLogin, {"Usuario", "Senha"})
        .Writes(rule::Owner, kLogin);
    t.PublishBeforeLogin("VerificaLoginNew", &TSMPrincipal::VerificaLoginNew, {"pUsuario", "pSenha", Out("pMsg")})
        .Writes(rule::Owner, kLogin);
    t.PublishBeforeLogin("VerificaLoginNew2", &TSMPrincipal::VerificaLoginNew2,
              {"pUsuario", "pSenha", Out("pMsg"), "Sessao"})
        .Writes(rule::Owner, kLogin);
    t.PublishBeforeLogin("VerificaLoginNew3", &TSMPrincipal::VerificaLoginNew3,
              {"pUsuario", "pSenha", "pVersao", Out("pMsg"), "Sessao"})
        .Writes(rule::Owner, kLogin);
    t.PublishBeforeLogin("VerificaLoginTerminalSeccionamento", &TSMPrincipal::VerificaLoginTerminalSeccionamento,
              {"pUsuario", "pSenha", "pVersao", "pTerminal", "pNumeroHD", Out("pMsg"), "Sessao"})
        .Writes(rule::Owner, kLogin);
    t.Publish("ConfiguraSessao", &TSMPrincipal::ConfiguraSessao, {"Usuario"}).Reads();
    t.Publish("ConfigurarSessaoTerminal", &TSMPrincipal::ConfigurarSessaoTerminal, {"Usuario", "Terminal"}).Reads();
    t.Publish("ConfigurarSessaoFuncionario", &TSMPrincipal::ConfigurarSessaoFuncionario, {"CodigoSAT"}).Reads();
}

namespace {

// The bare check of VerificaLogin and VerificaLoginNew: the refusal text, "" when the
// login and password match. Like every login it first drops the session's principal.
std::string ConferirSenha(const std::string& Usuario, const std::string& Senha) {
    LimparPrincipalAtual();
    if (std::string recusa = VerificarTentativaLogin(Usuario, Senha); !recusa.empty()) return recusa;
    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL("SELECT IdUser FROM Usuarios WHERE Usuarios.Login = :Login AND Usuarios.Senha = BINARY :Senha");
    q->ParamByName("Login").SetAsString(Usuario);
    q->ParamByName("Senha").SetAsString(SenhaArmazenada(Senha));
    q->Open();
    if (q->RecordCount() == 0) {
        RegistrarFalhaLogin(Usuario, "senha incorreta ou usuário desconhecido");
        return kMsgSenhaIncorreta;
    }
    RegistrarSucessoLogin(Usuario);
    return {};
}

}  // namespace

bool TSMPrincipal::VerificaLogin(const std::string& Usuario, const std::string& Senha) {
    return ConferirSenha(Usuario, Senha).empty();
}

// Once answered true for anything; it now checks the password as VerificaLogin does.
bool TSMPrincipal::VerificaLoginNew(const std::string& pUsuario, const std::string& pSenha, std::string& pMsg) {
    pMsg = ConferirSenha(pUsuario, pSenha);
    return pMsg.empty();
}

namespace {

// The user a login and password name, as the full logins read it.
struct Credenciais {
    int32_t UsuarioId = 0;
    std::string LoginArmazenado;
    bool Ativo = false;
    bool NaoExpira = false;
    int32_t SeccionamentoId = 0;
    std::string SeccionamentoCodigo;
};

// The user whose login and password these are, counted as a login's success; nothing
// when they match no user, counted as a failure, with the refusal in pMsg (a wrong
// password told apart from an unknown login only when `informaSenhaIncorreta`).
std::optional<Credenciais> ConferirCredenciais(const std::string& pUsuario, const std::string& pSenha,
                                               bool informaSenhaIncorreta, std::string& pMsg) {
    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT IF(Usuarios.Ativo, 1, 0) AS Ativo, Usuarios.IdUser, Usuarios.Login, "
        "IF(Usuarios.NaoExpirarSenha, 1, 0) AS NaoExpirarSenha, Seccionamento.Id AS Seccionamento_Id, "
        "Seccionamento.Codigo AS Seccionamento_Codigo FROM Usuarios "
        "LEFT JOIN Seccionamento ON Seccionamento.Id = Usuarios.Seccionamento_Id "
        "WHERE Usuarios.Login = :Login AND Usuarios.Senha = BINARY :Senha");
    q->ParamByName("Login").SetAsString(pUsuario);
    q->ParamByName("Senha").SetAsString(SenhaArmazenada(pSenha));
    q->Open();
    if (q->RecordCount() == 0) {
        const bool existe = LoginExiste(pUsuario);
        RegistrarFalhaLogin(pUsuario, existe ? "senha incorreta" : "usuário desconhecido");
        pMsg = informaSenhaIncorreta && existe ? std::string(kMsgSenhaIncorreta) : kMsgNaoCadastrado + pUsuario;
        return std::nullopt;
    }
    RegistrarSucessoLogin(pUsuario);
    Credenciais c;
    c.UsuarioId = q->FieldByName("IdUser").AsInteger();
    c.LoginArmazenado = q->FieldByName("Login").AsString();
    c.Ativo = q->FieldByName("Ativo").AsInteger() == 1;
    c.NaoExpira = q->FieldByName("NaoExpirarSenha").AsInteger() == 1;
    c.SeccionamentoId = q->FieldByName("Seccionamento_Id").AsInteger();
    c.SeccionamentoCodigo = q->FieldByName("Seccionamento_Codigo").AsString();
    return c;
}

// The common run of VerificaLoginNew2 and VerificaLoginNew3; `informaSenhaIncorreta`
// tells the wrong password apart from an unknown login (VerificaLoginNew3).
bool LoginAnterior(const std::string& pUsuario, const std::string& pSenha, std::string& pMsg,
                   Variant& Sessao, bool informaSenhaIncorreta) {
    pMsg.clear();
    LimparPrincipalAtual();
    if (std::string recusa = VerificarTentativaLogin(pUsuario, pSenha); !recusa.empty()) {
        pMsg = recusa;
        return false;
    }

    // The session packet goes back only to whoever gave the password.
    const std::optional<Credenciais> cred = ConferirCredenciais(pUsuario, pSenha, informaSenhaIncorreta, pMsg);
    if (!cred) return false;
    const int32_t usuarioId = cred->UsuarioId;
    const std::string& loginArmazenado = cred->LoginArmazenado;
    const bool ativo = cred->Ativo;
    const bool naoExpira = cred->NaoExpira;
    const int32_t seccionamentoId = cred->SeccionamentoId;
    const std::string& seccionamentoCodigo = cred->SeccionamentoCodigo;

    Sessao = PacoteSessao(TipoPacote::Usuario, pUsuario, {});

    if (!ativo) {
        pMsg = MsgInativo(pUsuario);
        return false;
    }
    std::string msgVencimento;
    if (!naoExpira) {
        auto u = Servidor().CriarADQueryGravacao();
        u->SetSQL("UPDATE Usuarios SET DataUltimoAcesso = CURRENT_DATE WHERE IdUser = :Usuario_Id");
        u->ParamByName("Usuario_Id").SetAsInteger(usuarioId);
        u->ExecSQL();
        if (VerificarVencimentoSenha(usuarioId,
                                     "AlteracaoSenha.DataAlteracao DESC, AlteracaoSenha.HoraAlteracao DESC", pMsg))
            msgVencimento = pMsg;
    }
    VerificarAfastamento(pUsuario, pMsg);
    VerificarContrato(seccionamentoCodigo, Servidor().GetDataHoraServidor(),
                      ParametroGlobal().AsInteger("PrazoLimiteEmDiasParaAcessoTerceiroVencido"), pMsg);
    if (!Vazio(pMsg)) {
        if (!msgVencimento.empty() && pMsg == msgVencimento) ConcederTrocaSenhaVencida(usuarioId, loginArmazenado);
        return false;
    }

    // These logins know no terminal: the session is bound to user and agency alone.
    platform::rpc::Principal p;
    p.Usuario_Id = usuarioId;
    p.Usuario_Login = pUsuario;
    p.Seccionamento_Id = seccionamentoId;
    p.Seccionamento_Codigo = seccionamentoCodigo;
    DefinirPrincipalAtual(p);
    return true;
}

}  // namespace

bool TSMPrincipal::VerificaLoginNew2(const std::string& pUsuario, const std::string& pSenha, std::string& pMsg,
                                     Variant& Sessao) {
    return LoginAnterior(pUsuario, pSenha, pMsg, Sessao, false);
}

bool TSMPrincipal::VerificaLoginNew3(const std::string& pUsuario, const std::string& pSenha,
                                     const std::string& pVersao, std::string& pMsg, Variant& Sessao) {
    (void)pVersao;
    return LoginAnterior(pUsuario, pSenha, pMsg, Sessao, true);
}

bool TSMPrincipal::VerificaLoginTerminalSeccionamento(const std::string& pUsuario, const std::string& pSenha,
                                                      const std::string& pVersao, const std::string& pTerminal,
                                                      const std::string& pNumeroHD, std::string& pMsg,
                                                      Variant& Sessao) {
    // 1. Settings.
    pMsg.clear();
    LimparPrincipalAtual();
    if (std::string recusa = VerificarTentativaLogin(pUsuario, pSenha); !recusa.empty()) {
        pMsg = recusa;
        return false;
    }
    const bool loginPorTerminal = ParametroGlobal().AsBoolean("HabilitarLoginPorTerminal");
    const int32_t diaLimite = ParametroGlobal().AsInteger("PrazoLimiteEmDiasParaAcessoTerceiroVencido");

    // 2. User and password.
    const std::optional<Credenciais> cred = ConferirCredenciais(pUsuario, pSenha, true, pMsg);
    if (!cred) return false;
    const int32_t usuarioId = cred->UsuarioId;
    const std::string& loginArmazenado = cred->LoginArmazenado;
    const bool ativo = cred->Ativo;
    const bool naoExpira = cred->NaoExpira;
    const int32_t seccionamentoId = cred->SeccionamentoId;
    const std::string& seccionamentoCodigo = cred->SeccionamentoCodigo;
    auto q = Servidor().CriarADQueryLeitura();
    if (seccionamentoId == 0) pMsg = "Atenção: Seccionamento não cadastrado para o usuário do sistema: " + pUsuario;
    if (loginPorTerminal) {
        // A row whose latest status is the one a change of disk serial leaves waits for
        // the back-office's approval.
        q->SetSQL(
            "SELECT SeccionamentoPDV.Seccionamento_Id, (SELECT Situacao FROM SeccionamentoPdvSituacao "
            "WHERE SeccionamentoPdvSituacao.SeccionamentoPdv_Id = SeccionamentoPDV.Id "
            "ORDER BY DataHoraRegistro DESC LIMIT 1) AS Situacao "
            "FROM SeccionamentoPDV WHERE Terminal = :Terminal AND NumeroHD = :NumeroHD");
        q->ParamByName("Terminal").SetAsString(pTerminal);
        q->ParamByName("NumeroHD").SetAsString(pNumeroHD);
        q->Open();
        bool daAgencia = false, pendente = false;
        for (q->First(); !q->Eof(); q->Next()) {
            if (q->FieldByName("Seccionamento_Id").AsInteger() != seccionamentoId) continue;
            if (q->FieldByName("Situacao").AsString() == TSMPrincipal::kSituacaoTerminalPendente) pendente = true;
            else daAgencia = true;
        }
        q->Close();
        if (!daAgencia && pendente)
            pMsg = "Atenção: Terminal aguardando nova aprovação após a troca do número de série.\r\n\r\nTerminal.: " +
                   pTerminal + "\r\nNúmero série.: " + pNumeroHD;
        else if (!daAgencia)
            pMsg = "Atenção: Terminal não configurado para o seccionamento.\r\n\r\nTerminal.: " + pTerminal +
                   "\r\nNúmero série.: " + pNumeroHD;
    }

    // 3.
    if (!Vazio(pMsg)) return false;

    // 4. The terminal row: found, or registered when the terminal says who it is.
    int32_t terminalId = 0;
    {
        auto w = Servidor().CriarADQueryGravacao();
        w->SetSQL(
            "SELECT Id, IP FROM SeccionamentoPdv WHERE Terminal = :Terminal AND NumeroHD = :NumeroHD "
            "AND Seccionamento_Id = :Seccionamento_Id");
        w->ParamByName("Terminal").SetAsString(pTerminal);
        w->ParamByName("NumeroHD").SetAsString(pNumeroHD);
        w->ParamByName("Seccionamento_Id").SetAsInteger(seccionamentoId);
        w->Open();
        const std::string ipCliente = IPClienteDaSessao();
        if (w->RecordCount() == 0 && seccionamentoId != 0 && !pTerminal.empty() && !pNumeroHD.empty()) {
            w->Close();
            // A computer name no row has becomes a terminal here: within the same bounds as
            // a registration.
            ExigirVagaTerminalNovo(*Servidor().ConexaoMysqlGravacao(), seccionamentoId);
            try {
                w->SetSQL(
                    "INSERT INTO VRK.SeccionamentoPdv (Seccionamento_id, Terminal, Pdv, NumeroHD, IP, Versao) "
                    "VALUES (:Seccionamento_Id, :Terminal, 0, :NumeroHD, :IP, :Versao)");
                w->ParamByName("Seccionamento_Id").SetAsInteger(seccionamentoId);
                w->ParamByName("Terminal").SetAsString(pTerminal);
                w->ParamByName("NumeroHD").SetAsString(pNumeroHD);
                w->ParamByName("IP").SetAsString(ipCliente);
                w->ParamByName("Versao").SetAsString(pVersao);
                w->ExecSQL();
                w->Open("SELECT LAST_INSERT_ID() As Id");
                terminalId = w->FieldByName("Id").AsInteger();
                w->Close();
            } catch (const std::exception& e) {
                throw platform::Exception(std::string("Error ao inserir seccionamento pdv: ") + e.what());
            }
        } else {
            if (w->RecordCount() > 0) {
                terminalId = w->FieldByName("Id").AsInteger();
                const std::string ip = w->FieldByName("IP").AsString();
                w->Close();
                if (ip != ipCliente) {
                    w->SetSQL("UPDATE SeccionamentoPdv SET IP = :IP WHERE Id = :Id");
                    w->ParamByName("IP").SetAsString(ipCliente);
                    w->ParamByName("Id").SetAsInteger(terminalId);
                    w->ExecSQL();
                }
            }
        }
    }

    // 5. The session packet with the terminal columns.
    Sessao = PacoteSessao(TipoPacote::Terminal, pUsuario, pTerminal);

    std::string msgVencimento;
    if (!ativo) {
        // 6.
        pMsg = MsgInativo(pUsuario);
    } else {
        // 7 to 9: each only writes the message; a later one replaces an earlier one.
        if (!naoExpira && VerificarVencimentoSenha(usuarioId, "AlteracaoSenha.Id DESC", pMsg)) msgVencimento = pMsg;
        VerificarAfastamento(pUsuario, pMsg);
        VerificarContrato(seccionamentoCodigo, Servidor().GetDataHoraServidor(), diaLimite, pMsg);
        // 10. The session trace, written even when the login fails on a check above.
        if (!Servidor().RegistrarSessaoDatasnap(Sessao, terminalId)) pMsg = kMsgRegistrarSessao;
        // 11. A restricted agency's terminal; a seal that does not match raises.
        if (!ValidarAutorizacaoTerminal(terminalId, seccionamentoCodigo))
            pMsg = "Atenção: Terminal não habilitado para acesso ao sistema.\r\n\r\nTerminal.: " + pTerminal +
                   "\r\nNúmero série.: " + pNumeroHD;
    }

    // 12. Refused for the expiry alone: the session may set the new password.
    if (!Vazio(pMsg)) {
        if (!msgVencimento.empty() && pMsg == msgVencimento) ConcederTrocaSenhaVencida(usuarioId, loginArmazenado);
        return false;
    }
    auto u = Servidor().CriarADQueryGravacao();
    u->SetSQL("UPDATE Usuarios SET DataUltimoAcesso = CURRENT_DATE WHERE Iduser = :Usuario_Id");
    u->ParamByName("Usuario_Id").SetAsInteger(usuarioId);
    u->ExecSQL();

    platform::rpc::Principal p;
    p.Usuario_Id = usuarioId;
    p.Usuario_Login = pUsuario;
    p.Seccionamento_Id = seccionamentoId;
    p.Seccionamento_Codigo = seccionamentoCodigo;
    p.Terminal_Id = terminalId;
    DefinirPrincipalAtual(p);
    return true;
}

Variant TSMPrincipal::ConfiguraSessao(const std::string& Usuario) {
    VerificarPrincipalLogin(Usuario);
    return PacoteSessao(TipoPacote::Usuario, Usuario, {});
}

Variant TSMPrincipal::ConfigurarSessaoTerminal(const std::string& Usuario, const std::string& Terminal) {
    VerificarPrincipalLogin(Usuario);
    return PacoteSessao(TipoPacote::Terminal, Usuario, Terminal);
}

Variant TSMPrincipal::ConfigurarSessaoFuncionario(const std::string& CodigoSAT) {
    // Raises before login on a TCP session; after it, the packet holds the session's own
    // user only (see PacoteSessao).
    if (SessaoVinculadaAoPrincipal() && !PrincipalAtual())
        throw platform::Exception(kMsgSessaoNaoAutenticada);
    return PacoteSessao(TipoPacote::Funcionario, CodigoSAT, {});
}
