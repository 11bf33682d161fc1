// uSMPessoaDono: what an operator may do to a person named by id. A person row has no
// agency: customers buy at every agency. What bounds an operator is the kind of record
// (the point of sale edits customers, never an employee's, a user's, an agency's, a
// company's or a supplier's record) and, for a customer's contact data, a sale of the
// operator's agency to that customer. A customer's identity documents are changed, and
// their full documents, address and bank data read, by the user administration
// permission (the reading rule is host/uDadosPessoais.h). Web and in-process callers
// pass.
#include <optional>
#include <string>

#include "host/uContextoChamada.h"
#include "base/KaUtils.h"
#include "host/uDadosPessoais.h"
#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace pessoa {


void ExigirCadastroDeClienteNomeado(const TContextoChamada& ctx, int32_t Pessoa_Id) {
    if (Pessoa_Id != 0) {
        ExigirCadastroDeCliente(ctx, Pessoa_Id);
        return;
    }
    platform::escritas::Verificado(platform::rpc::rule::Owner);
}

void ExigirCadastroDeCliente(const TContextoChamada& ctx, int32_t Pessoa_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    if (!PrincipalAtual()) throw platform::Exception(kMsgSessaoNaoAutenticada);
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL(
        "SELECT 1 FROM Pessoa WHERE Id = :Pessoa_Id AND (IFNULL(eFuncionario, 0) <> 0 OR IFNULL(eUsuario, 0) <> 0 "
        "OR IFNULL(eAgencia, 0) <> 0 OR IFNULL(eEmpresa, 0) <> 0 OR IFNULL(eFornecedor, 0) <> 0 "
        "OR EXISTS(SELECT 1 FROM PessoaFuncionario WHERE PessoaFuncionario.Pessoa_Id = Pessoa.Id) "
        "OR EXISTS(SELECT 1 FROM PessoaEmpresa WHERE PessoaEmpresa.Pessoa_Id = Pessoa.Id) "
        "OR EXISTS(SELECT 1 FROM Usuarios WHERE Usuarios.Pessoa_Id_Funcionario = Pessoa.Id))");
    q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q->Open();
    if (!q->IsEmpty()) throw platform::Exception(kMsgSomenteCadastroDeCliente);
}

void ExigirClienteDoSeccionamento(const TContextoChamada& ctx, int32_t Pessoa_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    const std::optional<platform::rpc::Principal> p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    if (!ClienteDaAgencia(Pessoa_Id, p->Seccionamento_Id)) throw platform::Exception(kMsgClienteDeOutroSeccionamento);
}


void ExigirPermissaoTrocaDocumento(const TContextoChamada& ctx, int32_t Pessoa_Id, const std::string& CPF, const std::string& RG) {
    platform::escritas::Verificado(platform::rpc::rule::Permission);
    if (!SessaoVinculadaAoPrincipal() || Pessoa_Id == 0) return;
    const std::optional<platform::rpc::Principal> p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL("SELECT CPF, RG FROM PessoaFisica WHERE Pessoa_Id = :Pessoa_Id");
    q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q->Open();
    // A CPF compares by its digits (stored masked or not); an RG as written, blanks aside.
    auto troca = [&](const char* campo, const std::string& novo, bool digitos) {
        if (q->IsEmpty() || q->FieldByName(campo).IsNull()) return false;
        const std::string antigo = q->FieldByName(campo).AsString();
        const std::string a = digitos ? DigitsOnly(antigo) : platform::Trim(antigo);
        const std::string n = digitos ? DigitsOnly(novo) : platform::Trim(novo);
        return !a.empty() && !n.empty() && a != n;
    };
    if ((troca("CPF", CPF, true) || troca("RG", RG, false)) && !AdministradorDeClientes(*p))
        throw platform::Exception(kMsgDocumentoSomenteAdministrador);
}


}  // namespace pessoa
