// uSMPrincipal: the principal module's method table, its creation and destruction, and
// the dataset provider `DSPParametro` through which the back-office client reads and
// edits the database parameters (see uSMPrincipal.h for the other files of the class).
//
// The parameters hold a few secrets (the web caller's password, tokens of outside
// services). A point-of-sale operator who read the web password could call every method
// as the web platform, which no principal binds, so the provider never sends those rows
// and refuses a delta that touches them; they are kept with the database's own tools.
#include "host/uSMPrincipal.h"

#include <set>
#include <string>

#include "host/uFonteProvedor.h"
#include "base/KaDBMisc.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

namespace {

// Parameters whose value is a secret: by name, for the rows the provider leaves out.
std::string FiltroSegredo() { return "NOT " + CondicaoParametroSemSegredo(); }

// The provider of the parameters with the secret rows left out of reads and changes.
class TFonteParametro : public platform::rpc::ProviderSource {
public:
    explicit TFonteParametro(std::unique_ptr<platform::rpc::ProviderSource> base) : base_(std::move(base)) {}

    platform::Variant GetRecords(const platform::rpc::GetRecordsRequest& request, int32_t& recsOut) override {
        return base_->GetRecords(request, recsOut);
    }

    platform::rpc::ApplyUpdatesResult ApplyUpdates(const platform::Variant& delta, int32_t maxErrors) override {
        auto p = platform::DataPacket::FromVariant(delta);
        if (p) {
            const std::set<int64_t> ids = IdsProtegidos();
            const int iId = p->FieldIndex("Id");
            const int iNome = p->FieldIndex("Nome");
            for (size_t l = 0; l < p->RowCount(); ++l) {
                if (iId >= 0) {
                    const platform::Variant& v = p->Value(l, size_t(iId));
                    if (!v.IsUnassigned() && !v.IsNull() && ids.count(v.AsLargeInt())) Recusar();
                }
                if (iNome >= 0) {
                    const platform::Variant& v = p->Value(l, size_t(iNome));
                    if (!v.IsUnassigned() && !v.IsNull() && NomeProtegido(v.AsString())) Recusar();
                }
            }
        }
        platform::rpc::ApplyUpdatesResult r = base_->ApplyUpdates(delta, maxErrors);
        // The web user is read for every web request from a copy of at most a second
        // ago: a change made here applies to the next request.
        VelumarServidor->EsquecerCredenciaisWeb();
        return r;
    }

private:
    [[noreturn]] static void Recusar() {
        throw platform::Exception("Parâmetro protegido: não pode ser alterado por este meio.");
    }
    static bool NomeProtegido(const std::string& nome) { return ParametroDeSegredo(nome); }
    static std::set<int64_t> IdsProtegidos() {
        auto q = VelumarServidor->CriarADQueryGravacao();
        q->Open("SELECT Id FROM Parametro WHERE " + FiltroSegredo());
        std::set<int64_t> ids;
        for (q->First(); !q->Eof(); q->Next()) ids.insert(q->FieldByName("Id").AsLargeInt());
        return ids;
    }

    std::unique_ptr<platform::rpc::ProviderSource> base_;
};

}  // namespace

void TSMPrincipal::Publish(platform::rpc::MethodTable<TSMPrincipal>& t) {
    PublishLogin(t);
    PublishTerminais(t);
    PublishServicos(t);
    PublishAtualizacao(t);
    PublishSupervisor(t);
    t.Provider("DSPParametro")
        .Writes(platform::rpc::rule::Permission,
                "changes need the user administration permission; rows holding secrets are refused");
}

void TSMPrincipal::OnCreate() {
    TDefinicaoProvedor d;
    d.Consulta = [](const platform::Variant&) {
        auto q = VelumarServidor->CriarADQueryGravacao();
        q->SetSQL(std::string("SELECT * FROM Parametro WHERE ") + CondicaoParametroSemSegredo() + " ORDER BY Nome ASC");
        return q;
    };
    d.Tabela = "Parametro";
    d.CamposWhere = {"Id"};
    d.CamposGravaveis = {"Nome", "Valor"};
    AddProvider("DSPParametro", std::make_unique<TFonteParametro>(CriarFonteProvedor(std::move(d))));
}

void TSMPrincipal::OnDestroy() {}
