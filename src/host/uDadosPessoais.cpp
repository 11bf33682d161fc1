// uDadosPessoais: see uDadosPessoais.h.
#include "host/uDadosPessoais.h"

#include <optional>

#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"

bool AdministradorDeClientes(const platform::rpc::Principal& p) {
    return UsuarioPossuiPermissao(p.Usuario_Id, kObjAdministrarUsuarios);
}

bool ClienteDaAgencia(int32_t Pessoa_Id, int32_t Agencia_Id) {
    auto q = Servidor().CriarADQueryGravacao();
    q->SetSQL("SELECT 1 FROM Venda WHERE Pessoa_Id_Cliente = :Pessoa_Id AND (Seccionamento_Id = :Agencia "
              "OR Seccionamento_Id_Solicitante = :Agencia) LIMIT 1");
    q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q->ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q->Open();
    return !q->IsEmpty();
}

bool PodeLerDadosRestritos(int32_t Pessoa_Id) {
    if (!SessaoVinculadaAoPrincipal()) return true;
    const std::optional<platform::rpc::Principal> p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    return AdministradorDeClientes(*p) || ClienteDaAgencia(Pessoa_Id, p->Seccionamento_Id);
}

void ExigirLeituraDadosRestritos(int32_t Pessoa_Id) {
    if (!PodeLerDadosRestritos(Pessoa_Id)) throw platform::Exception(kMsgDadosRestritos);
}
