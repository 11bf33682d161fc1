// uPermissaoUsuario: the point-of-sale permission rule (see the header).
#include "host/uPermissaoUsuario.h"

#include "host/uSMContainer.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"

// Decides whether a user may use a point-of-sale object by reading the user's profile, then the
// permission rows held by either the user or that profile, and letting the user's own block
// outweigh both.
int32_t PerfilDoUsuario(int32_t IdUser) {
    auto q = Servidor().CriarADQueryGravacao();
    q->SetSQL("SELECT Perfil FROM Usuarios WHERE IdUser = :Id");
    q->ParamByName("Id").SetAsInteger(IdUser);
    q->Open();
    return q->RecordCount() == 0 ? 0 : q->FieldByName("Perfil").AsInteger();
}

bool PermitidoNoPdv(int32_t IdUser, int32_t IdPerfil, const std::string& ObjName) {
    platform::escritas::Verificado(platform::rpc::rule::Permission);
    auto q = Servidor().CriarADQueryGravacao();
    q->SetSQL(std::string(kSqlAplicarPerfil) +
              "AND Permissao.ObjName = :ObjName "
              "GROUP BY Permissao.Modulo, Permissao.IdUser, Permissao.ObjName ORDER BY Permissao.ObjName");
    q->ParamByName("IdUser").SetAsInteger(IdUser);
    q->ParamByName("Perfil").SetAsInteger(IdPerfil);
    q->ParamByName("Modulo").SetAsString(kModuloPdv);
    q->ParamByName("ObjName").SetAsString(ObjName);
    q->Open();
    // The flag depends on the user and the object, not on which row carries it, so the first row
    // is enough. For user 7 with profile 3, a lone row of 3 allows; adding a row of 7 with
    // Bloqueio 1 refuses.
    return q->RecordCount() > 0 && q->FieldByName("UsuarioBloqueado").AsInteger() == 0;
}

bool UsuarioPossuiPermissao(int32_t IdUser, const std::string& ObjName) {
    platform::escritas::Verificado(platform::rpc::rule::Permission);
    // The check is marked as run before this early refusal, so a refused id counts as checked too.
    if (IdUser <= 0) return false;
    return PermitidoNoPdv(IdUser, PerfilDoUsuario(IdUser), ObjName);
}
