// uSMAlp, print packets and issued-ticket look-ups: forwards to the service of
// uAlpImpressao.h.
#include "alp/uAlpImpressao.h"
#include "alp/uSMAlp.h"

// Each entry is published as a read and takes a single id. That id is the ALP's, except in
// VerificarCPFCNPJ_Coligada, which takes a customer's. The names in braces are the parameter names
// under which the entry is published, so changing one changes the published interface and not just
// this code.
void TSMAlp::PublishImpressao(platform::rpc::MethodTable<TSMAlp>& t) {
    t.Publish("ImprimirConfirmacaoAlp", &TSMAlp::ImprimirConfirmacaoAlp, {"Alp_Id"})
        .Reads();
    t.Publish("ImprimirConfirmacaoTelevenda", &TSMAlp::ImprimirConfirmacaoTelevenda, {"Alp_Id"})
        .Reads();
    t.Publish("ImprimirConfirmacaoAlpRequisitada", &TSMAlp::ImprimirConfirmacaoAlpRequisitada, {"Alp_Id"})
        .Reads();
    t.Publish("ImprimirDevolucaoAlp", &TSMAlp::ImprimirDevolucaoAlp, {"Alp_Id"})
        .Reads();
    t.Publish("ImprimirDevolucaoTelevenda", &TSMAlp::ImprimirDevolucaoTelevenda, {"Alp_Id"})
        .Reads();
    t.Publish("ImprimirHistoricoAlp", &TSMAlp::ImprimirHistoricoAlp, {"Alp_Id"})
        .Reads();
    t.Publish("ImprimirHistoricoTelevenda", &TSMAlp::ImprimirHistoricoTelevenda, {"Alp_Id"})
        .Reads();
    t.Publish("ReciboContraPartida", &TSMAlp::ReciboContraPartida, {"Alp_Id"})
        .Reads();
    t.Publish("ConsultarPassagemEmitidaBpe", &TSMAlp::ConsultarPassagemEmitidaBpe, {"Alp_Id"})
        .Reads();
    t.Publish("ConsultarPassagensEmitidasALP", &TSMAlp::ConsultarPassagensEmitidasALP, {"Alp_Id"})
        .Reads();
    t.Publish("VerificarCPFCNPJ_Coligada", &TSMAlp::VerificarCPFCNPJ_Coligada, {"Cliente_Id"})
        .Reads();
}

using alp::TImpressaoAlp;

// The forwards below hand the id on as received and add no check or conversion, so any test of the
// ALP's existence or type has to be made in TImpressaoAlp.
TSMAlp::Variant TSMAlp::ImprimirConfirmacaoAlp(int32_t Alp_Id) { return TImpressaoAlp::ConfirmacaoAlp(Alp_Id); }
TSMAlp::Variant TSMAlp::ImprimirConfirmacaoTelevenda(int32_t Alp_Id) {
    return TImpressaoAlp::ConfirmacaoTelevenda(Alp_Id);
}
TSMAlp::Variant TSMAlp::ImprimirConfirmacaoAlpRequisitada(int32_t Alp_Id) {
    return TImpressaoAlp::ConfirmacaoRequisitada(Alp_Id);
}
TSMAlp::Variant TSMAlp::ImprimirDevolucaoAlp(int32_t Alp_Id) { return TImpressaoAlp::DevolucaoAlp(Alp_Id); }
TSMAlp::Variant TSMAlp::ImprimirDevolucaoTelevenda(int32_t Alp_Id) { return TImpressaoAlp::DevolucaoTelevenda(Alp_Id); }
// Both history entries use the same service method. The flag alone tells them apart: false for the
// ALP entry, true for the televenda one, so swapping them would still compile.
TSMAlp::Variant TSMAlp::ImprimirHistoricoAlp(int32_t Alp_Id) { return TImpressaoAlp::Historico(Alp_Id, false); }
TSMAlp::Variant TSMAlp::ImprimirHistoricoTelevenda(int32_t Alp_Id) { return TImpressaoAlp::Historico(Alp_Id, true); }
TSMAlp::Variant TSMAlp::ReciboContraPartida(int32_t Alp_Id) { return TImpressaoAlp::ReciboContraPartida(Alp_Id); }
TSMAlp::Variant TSMAlp::ConsultarPassagemEmitidaBpe(int32_t Alp_Id) { return TImpressaoAlp::PassagemEmitidaBpe(Alp_Id); }
TSMAlp::Variant TSMAlp::ConsultarPassagensEmitidasALP(int32_t Alp_Id) {
    return TImpressaoAlp::PassagensEmitidas(Alp_Id);
}
// Returns plain text, where the other entries return a Variant.
std::string TSMAlp::VerificarCPFCNPJ_Coligada(int32_t Cliente_Id) {
    return TImpressaoAlp::CPFCNPJColigada(Cliente_Id);
}
