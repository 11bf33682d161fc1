// uSMPessoa: the person module's method table, its creation and destruction, and the
// session's last inserted person (see uSMPessoa.h for the other files of the class).
#include "host/uContextoChamada.h"
#include "persons/uSMPessoa.h"

#include <cstdint>

#include "base/KaUtils.h"
#include "host/uFonteProvedor.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Convert.h"

TSMPessoa::TSMPessoa() = default;
TSMPessoa::~TSMPessoa() = default;

void TSMPessoa::Publish(platform::rpc::MethodTable<TSMPessoa>& t) {
    namespace rule = platform::rpc::rule;
    PublishCadastro(t);
    PublishSimplificada(t);
    PublishBeneficio(t);
    PublishConsultas(t);
    PublishPassageiro(t);
    PublishLGPD(t);
    PublishServicos(t);
    PublishPasse(t);
    PublishPasseOperacao(t);
    t.Provider("dspDependente")
        .Writes(rule::Owner,
                "the dependants of a physical person whose record follows the customer rule: on a "
                "terminal never an employee's, a user's, an agency's, a company's or a supplier's");
    t.Provider("dspPessoaPasse")
        .Writes(rule::Permission | rule::State,
                "confirming a pass needs the user administration permission on a terminal; a new pass may "
                "not repeat a valid pass of the same institution and beneficiary, an added period may not "
                "overlap, and details and periods are reached only through their own pass");
}

namespace {

// The physical person whose dependants the client asks for: OwnerData must be a whole
// number (a number, or a text of digits alone).
int32_t PessoaFisicaDosDependentes(const platform::Variant& ownerData) {
    const char* msg = "Informe o código da pessoa física dos dependentes (número inteiro).";
    int32_t id = 0;
    if (const auto t = ownerData.GetText()) {
        const std::string s = TrimStr(*t);
        if (!s.empty() && IsDigits(s) && platform::TryStrToInt(s, id)) return id;
    } else if (const int64_t* i = ownerData.Get<int64_t>()) {
        if (*i >= INT32_MIN && *i <= INT32_MAX) return int32_t(*i);
    }
    throw platform::Exception(msg);
}

}  // namespace

void TSMPessoa::OnCreate() {
    // The provider's steps run in later calls of this session, on the module's context.
    TContextoChamadaPtr ctx = ContextoPartilhadoDe(*this);
    FUltimaPessoa_Id = 0;
    // dspDependente: the PessoaDependente rows of one physical person (OwnerData); rows
    // are written back located by their key.
    TDefinicaoProvedor dependentes;
    dependentes.Consulta = [this, ctx](const Variant&) {
        auto q = ctx->CriarADQueryGravacao();
        q->SetSQL(" SELECT * FROM PessoaDependente WHERE PessoaFisica_Id = :PessoaFisica_Id");
        q->ParamByName("PessoaFisica_Id").SetAsInteger(FDependentes_PessoaFisica_Id);
        return q;
    };
    dependentes.Tabela = "PessoaDependente";
    dependentes.CamposWhere = {"Id"};
    dependentes.CamposGravaveis = {"PessoaFisica_Id", "Nome", "Parentesco", "DataNascimento", "CPF"};
    dependentes.GravacaoSoAdministrador = false;
    // A dependant belongs to its physical person's record, which a terminal edits only when
    // it is a customer's: the row as stored (located by its key) and the person it is moved
    // to are both judged.
    dependentes.AntesDoRegistro = [ctx](TRegistroProvedor& r) {
        auto julgar = [ctx](const char* sql, const Variant& chave) {
            if (chave.IsNull() || chave.IsEmpty()) return;
            auto q = ctx->CriarADQueryGravacao();
            q->SetSQL(sql);
            q->ParamByName("Id").SetAsInteger(int32_t(chave.AsInteger()));
            q->Open();
            if (!q->IsEmpty() && !q->Fields(0).IsNull()) pessoa::ExigirCadastroDeCliente(*ctx, q->Fields(0).AsInteger());
        };
        if (r.Tipo() != platform::RowState::Inserted && r.TemCampo("Id"))
            julgar("SELECT PessoaFisica.Pessoa_Id FROM PessoaDependente JOIN PessoaFisica ON PessoaFisica.Id = "
                   "PessoaDependente.PessoaFisica_Id WHERE PessoaDependente.Id = :Id",
                   r.ValorAntigo("Id"));
        if (r.Tipo() != platform::RowState::Deleted && r.TemCampo("PessoaFisica_Id"))
            julgar("SELECT Pessoa_Id FROM PessoaFisica WHERE Id = :Id", r.Valor("PessoaFisica_Id"));
    };
    auto& dsp = AddProvider("dspDependente", CriarFonteProvedor(std::move(dependentes)));
    dsp.BeforeGetRecords = [this](Variant& ownerData) {
        FDependentes_PessoaFisica_Id = PessoaFisicaDosDependentes(ownerData);
    };
    CriarProvedorPasse();
}

void TSMPessoa::OnDestroy() {
    FUltimaPessoa_Id = 0;
    FDependentes_PessoaFisica_Id = 0;
}

int32_t TSMPessoa::PessoaDoEscritor(int32_t Pessoa_Id) const {
    if (Pessoa_Id != 0) return Pessoa_Id;
    if (FUltimaPessoa_Id == 0) throw platform::Exception(kMsgSemPessoaNaSessao);
    return FUltimaPessoa_Id;
}
