// uSMUsuario: `TSMUsuario` (registration DSCUsuario), the server module with which the
// back-office and point-of-sale clients keep users, profiles and permissions: what each
// user may do in each client program (menus and actions, rows of `Permissoes`), profile
// changes, clones of one user's permissions onto another, the permission history
// (`Historico.Historico`), the users' passwords with their change history
// (`AlteracaoSenha`), and the BP-e series of a terminal address per company of a state.
// It also exposes three dataset providers: dspPerfil (users or profiles of one type),
// dspUsuario (the users, never their passwords) and dspPermissoes (the statement that
// CarregarPermissoes prepares).
//
// Who acts: on a TCP session the acting user of permission writes, clones, profile
// changes and history rows is the session's principal, whatever user id the call
// carries, and every such write (the providers' changes included) needs the principal to
// hold the administrator permission (kObjAdministrarUsuarios in "ZUVIVO"); reads need no
// more than the login. Web callers (HTTP, authenticated per request) act as the id they
// send. A password is changed only by its own user, or by an administrator, or, before
// login, by the session whose login proved the password and found it expired (see
// uPrincipal.h); the stored password is read back only by its own user. Client-written
// conditions (CarregarPermissoes, the date filter of CarregarHistoricoPermissao) are cut
// to a maximum length and scanned by hand before the SQL filter validator rebuilds them.
//
// The code is split by topic: uSMUsuario.cpp (method table, life cycle, who acts,
// permission reads and writes, history) and uSMUsuarioSenhas.cpp (profiles, clones,
// passwords, BP-e series); the providers' data access is the host's uFonteProvedor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/uPermissaoUsuario.h"  // kModuloPdv, kObjAdministrarUsuarios, the rule
#include "platform/core/Variant.h"
#include "platform/db/Query.h"
#include "platform/db/SqlFilter.h"
#include "platform/rpc/Module.h"


inline constexpr const char* kMsgPerfilIndeterminado =
    "Não foi possível determinar o perfil do usuário!\rTente novamente por favor.";
inline constexpr const char* kMsgNaoFoiPossivelAtualizar = "Não foi possivel atualizar os dados";
inline constexpr const char* kMsgSenhaDeOutroUsuario =
    "Acesso negado: a senha só pode ser consultada pelo próprio usuário.";
// The longest client-written condition accepted (longer ones are refused unread).
inline constexpr size_t kTamanhoMaximoFiltro = 4096;
inline constexpr const char* kMsgOwnerDataPermissoes =
    "Informe o filtro e o usuário das permissões (OwnerData com dois elementos).";

class TSMUsuario : public platform::rpc::ServerModule {
public:
    void OnCreate() override;
    void OnDestroy() override;

    // ---- Permission reads ----
    platform::Variant AplicarPerfil(int32_t IdUser, int32_t Perfil, std::string Modulo);
    bool VerificarPermissaoUsuarioPerfil(int32_t IdUser, int32_t IdPerfil, std::string ObjName);
    void CarregarPermissoes(std::string Filtro, int32_t IdUser);
    bool ExistePermissao(std::string ObjName, int32_t IdUser);
    platform::Variant PermissoesExtrasHabilitadas(int32_t IdUser, std::string ObjName);
    platform::Variant PermissoesExtrasDesabilitadas(int32_t IdUser, std::string ObjName);
    platform::Variant CarregarListagemPermissoes(int32_t Usuario_Id, int32_t Perfil_Id,
                                                 bool SomentePerfis, std::string CEEM_Descricao,
                                                 std::string MenuAcoes);

    // ---- Permission writes (statement by statement, no transaction) ----
    void InserePermissaoPerfil(int32_t IdUser, std::string ObjName);
    void DeletarPermissoes(int32_t IdUser, std::string Modulo, std::string ObjName, int32_t Usuario_Id);
    void InserePermissaoUsuario(int32_t IdUser, int32_t IdPerfil, std::string ObjName, int32_t Usuario_Id);
    bool DesativarPermissao(int32_t IdUser, std::string ObjName, int32_t Usuario_Id);
    void GravarHistoricoPermissao(int32_t pUsuario, std::string pEntidade, std::string pAtributo,
                                  int32_t pChave, std::string pOperacao, int32_t pTipo,
                                  std::string pValor);
    platform::Variant CarregarHistoricoPermissao(int32_t User, std::string FiltroPermissao,
                                                 std::string FiltroData);

    // ---- Users and profiles ----
    bool InserirPerfil(std::string Perfil, std::string Tipo);
    void AtualizarPerfil(std::string pLogin, int32_t pPerfil_Id, int32_t Usuario_Id);
    void AtualizarSeccionamento(std::string Login, std::string Seccionamento_Codigo);
    std::string PerfilSetText(int32_t pId);
    std::string PerfilUsuarioSetText(int32_t pId);
    bool ClonarPerfilUsuario(int32_t pIdOrigem, int32_t pPerfilOrigem, int32_t pIdDestino,
                             int32_t pPerfilDestino);
    bool ClonarPerfilUsuario_v2(int32_t pIdOrigem, int32_t pPerfilOrigem, int32_t pIdDestino,
                                int32_t pPerfilDestino, int32_t pUsuario_Id);

    // ---- Passwords ----
    bool AtualizarSenhaUsuario(std::string Senha, std::string Login, int32_t IdUser);
    std::string SenhaUsuario(int32_t IdUser);
    std::string SenhaAnterior(int32_t IdUser);
    void LogAlteracaoSenha(int32_t Usuario_Id, int32_t Usuario_Id_Alterador);

    // ---- BP-e series of a terminal ----
    bool BPe_VerificarSerie(std::string pUF, std::string pMAC, platform::Variant& Dados);

    static void Publish(platform::rpc::MethodTable<TSMUsuario>& t);

    // The acting user of a write: a TCP session's principal (raises when it has none),
    // else the id the caller sent.
    static int32_t UsuarioAtuante(int32_t informado);
    // Whether the user holds the object in "ZUVIVO" by the permission rule (its own rows
    // and its profile's).
    static bool UsuarioPossuiPermissao(int32_t IdUser, const std::string& ObjName);
    // Raises kMsgSomenteAdministrador unless the calling TCP session's principal holds
    // kObjAdministrarUsuarios (kMsgSessaoNaoAutenticada without a principal); web and
    // in-process callers pass. Every administrative write calls it before touching data.
    static void ExigirAdministrador();

private:
    // One row of Historico.Historico in the name of `usuario`, without the checks of the
    // published GravarHistoricoPermissao (its callers made them).
    static void GravarHistorico(int32_t usuario, const std::string& entidade, const std::string& atributo,
                                int32_t chave, const std::string& operacao, int32_t tipo, const std::string& valor);
    bool Clonar(int32_t pIdOrigem, int32_t pPerfilOrigem, int32_t pIdDestino,
                int32_t pPerfilDestino, bool comHistorico, int32_t usuario);
    void ExigirProprioUsuario(int32_t IdUser) const;

    // The statement QPermissoes holds for dspPermissoes (CarregarPermissoes).
    std::string FSQLPermissoes;
    int32_t FIdUserPermissoes = 0;
    platform::SqlFilterResult FFiltroPermissoes;
};
