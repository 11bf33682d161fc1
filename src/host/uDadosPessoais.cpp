// uDadosPessoais: see uDadosPessoais.h.
#include "host/uDadosPessoais.h"

#include <optional>

#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

// Decides whether the current caller may see a customer's restricted data. A caller whose session
// is not bound to a principal passes at once; otherwise a principal is required, and either the
// administration permission or a sale at the principal's agency opens the data. The permission is
// tested first, which spares administrators the sale query. One path starts from a person's id,
// the other from a document number.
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

bool PodeLerDadosRestritosDoDocumento(platform::Connection& c, bool cpf, const std::string& documento) {
    if (!SessaoVinculadaAoPrincipal()) return true;
    const std::optional<platform::rpc::Principal> p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    if (AdministradorDeClientes(*p)) return true;
    // A holder with no sale at the agency closes the document to it.
    platform::Query q(&c);
    // The query looks for a holder who closes the document, so a row means refusal. With two
    // holders of one CPF, one with a sale at agency 7 and one without, agency 7 gets a row and the
    // answer is false.
    q.SetSQL(std::string(cpf ? "SELECT 1 FROM PessoaFisica AS D WHERE D.CPF = :Documento"
                             : "SELECT 1 FROM PessoaJuridica AS D WHERE D.CNPJ = :Documento") +
             " AND NOT EXISTS (SELECT 1 FROM Venda WHERE Pessoa_Id_Cliente = D.Pessoa_Id AND (Seccionamento_Id = "
             ":Agencia OR Seccionamento_Id_Solicitante = :Agencia)) LIMIT 1");
    q.ParamByName("Documento").SetAsString(documento);
    q.ParamByName("Agencia").SetAsInteger(p->Seccionamento_Id);
    q.Open();
    return q.IsEmpty();
}

void ExigirLeituraDadosRestritos(int32_t Pessoa_Id) {
    if (!PodeLerDadosRestritos(Pessoa_Id)) throw platform::Exception(kMsgDadosRestritos);
}
