// uSMHorarios: the schedule module's method table, its creation and destruction, and
// the private agency look-up of the next-vacancy methods (see uSMHorarios.h for the
// other files of the class).
#include "schedules/uSMHorarios.h"

#include "host/uContextoChamada.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

TSMHorarios::TSMHorarios() = default;
TSMHorarios::~TSMHorarios() = default;

void TSMHorarios::Publish(platform::rpc::MethodTable<TSMHorarios>& t) {
    PublishViagem(t);
    PublishConsulta(t);
    PublishMapa(t);
    PublishMarcacao(t);
    PublishPoltrona(t);
    PublishVagas(t);
    PublishVerificacao(t);
    PublishConexao(t);
    PublishLista(t);
}

TContextoChamada& TSMHorarios::Contexto() const { return ContextoDe(*this); }

void TSMHorarios::OnCreate() {
    FMapaLugar = std::make_unique<TKaMapaLugarDaRod>();
    // Exactly "S": "s", "Sim" or "1" leave a switch off.
    FpHabilitarBuscaTarifaConsultaDeHorario =
        Contexto().Parametros().AsString("HabilitarBuscaTarifaConsultaDeHorario") == "S";
    FpDesabilitarHorarioDeLinhaSemRecursoCadastrado =
        Contexto().Parametros().AsString("DesabilitarHorarioDeLinhaSemRecursoCadastrado") == "S";
    FDesabilitarBuscaTarifaConsultaDeHorarioEstadualRO =
        Contexto().Parametros().AsString("DesabilitarBuscaTarifaConsultaDeHorarioEstadualRO") == "S";
}

void TSMHorarios::OnDestroy() { FMapaLugar.reset(); }

int32_t TSMHorarios::BuscarSeccionamentoId(const std::string& Codigo) {
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(Codigo);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}
