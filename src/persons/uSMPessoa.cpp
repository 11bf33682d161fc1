// uSMPessoa: the person module's method table, its creation and destruction, and the
// session's last inserted person (see uSMPessoa.h for the other files of the class).
#include "persons/uSMPessoa.h"

#include "persons/uSMPessoaComum.h"

TSMPessoa::TSMPessoa() = default;
TSMPessoa::~TSMPessoa() = default;

void TSMPessoa::Publish(platform::rpc::MethodTable<TSMPessoa>& t) {
    PublishCadastro(t);
    PublishSimplificada(t);
    PublishBeneficio(t);
    PublishConsultas(t);
    PublishPassageiro(t);
    PublishLGPD(t);
    PublishServicos(t);
    PublishPasse(t);
}

void TSMPessoa::OnCreate() { FUltimaPessoa_Id = 0; }

void TSMPessoa::OnDestroy() { FUltimaPessoa_Id = 0; }

int32_t TSMPessoa::PessoaDoEscritor(int32_t Pessoa_Id) const {
    if (Pessoa_Id != 0) return Pessoa_Id;
    if (FUltimaPessoa_Id == 0) throw platform::Exception(kMsgSemPessoaNaSessao);
    return FUltimaPessoa_Id;
}
