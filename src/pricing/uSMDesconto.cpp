// uSMDesconto: the discount module's method table and connection (see uSMDesconto.h).
#include "pricing/uSMDesconto.h"

namespace {

// Each service's methods, in the order clients have always seen them.
void PublicarRegra(platform::rpc::MethodTable<TSMDesconto>& table) {
    // The table is tied to the accessor, not to a service object, so a service is built for each
    // call and keeps no state from one call to the next. The quoted names are what clients call;
    // renaming a C++ member leaves them unchanged, while editing the text breaks callers.
    auto t = table.Service<&TSMDesconto::Regra>();
    t.Publish("Buscar", &TDescontoRegra::Buscar, {"DescBusca"}).Reads();
    t.Publish("BuscarRegra", &TDescontoRegra::BuscarRegra, {"Tipo", "Desconto", "DescBusca"}).Reads();
    t.Publish("BuscarDescontoTarifa", &TDescontoRegra::BuscarDescontoTarifa, {"DescBusca"}).Reads();
    // The first version stays published beside the _v2 one, under its own name and member, so
    // clients of either keep working; the same holds for CalcularDesconto below.
    t.Publish("BuscarDescontoTarifa_v2", &TDescontoRegra::BuscarDescontoTarifa_v2, {"DescBusca"}).Reads();
    t.Publish("BuscarRegraPrecificacao", &TDescontoRegra::BuscarRegraPrecificacao, {"Desconto", "DescBusca"}).Reads();
    t.Publish("TarifaPrecificacao", &TDescontoRegra::TarifaPrecificacao, {"DescBusca"}).Reads();
    t.Publish("LinhaDescontoRecurso", &TDescontoRegra::LinhaDescontoRecurso,
              {"pLinha", "pOrigem", "pDestino", "pEmbarque", "pDesembarque", "eLiquida"}).Reads();
    t.Publish("VerificarCarregarDesconto", &TDescontoRegra::VerificarCarregarDesconto,
              {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("CalcularDesconto", &TDescontoRegra::CalcularDesconto, {"Desconto"}).Reads();
    t.Publish("CalcularDesconto_v2", &TDescontoRegra::CalcularDesconto_v2, {"Desconto"}).Reads();
    t.Publish("ListaDescontoPorPoltrona", &TDescontoRegra::ListaDescontoPorPoltrona, {"pDesconto"}).Reads();
}

// Coupon methods are split over two functions because the authorised discounts are published
// between them. Merging this one with PublicarCupomVerificacao would change the order clients see.
void PublicarCupomBusca(platform::rpc::MethodTable<TSMDesconto>& table) {
    auto t = table.Service<&TSMDesconto::Cupom>();
    t.Publish("BuscarCupomDiaDaMulher", &TDescontoCupom::BuscarCupomDiaDaMulher, {}).Reads();
    t.Publish("CupomDescontoPassagem", &TDescontoCupom::CupomDescontoPassagem,
              {"sEmpresa", "sModelo", "sSerie", "sBilhete"}).Reads();
    t.Publish("BuscarCupomPorGenero", &TDescontoCupom::BuscarCupomPorGenero,
              {"sGenero", "pDataViagem", "pSeccionamento_Id"}).Reads();
    // V2 takes the same three arguments as the method above and adds eAplicarSobreDesconto at the
    // end.
    t.Publish("BuscarCupomPorGeneroV2", &TDescontoCupom::BuscarCupomPorGeneroV2,
              {"sGenero", "pDataViagem", "pSeccionamento_Id", "eAplicarSobreDesconto"}).Reads();
}

void PublicarAutorizado(platform::rpc::MethodTable<TSMDesconto>& table) {
    auto t = table.Service<&TSMDesconto::Autorizado>();
    t.Publish("BuscarAutorizado", &TDescontoAutorizado::BuscarAutorizado, {"DescBusca"}).Reads();
    // The ticket form is named by company, model, series and number, in that order. Methods of the
    // look-up module, such as ValorSubstituicao, put the series before the model, so arguments
    // cannot be copied across as they stand.
    t.Publish("DescontoAutorizado", &TDescontoAutorizado::DescontoAutorizado,
              {"Empresa", "Modelo", "Serie", "Bilhete", "Agencia_Codigo", "Linha_Codigo", "Origem", "Destino",
               "Embarque", "Desembarque", "DataSaida", "HoraSaida"}).Reads();
    t.Publish("CarregarDescontoAutorizado", &TDescontoAutorizado::CarregarDescontoAutorizado,
              {"pEmpresa", "pModelo", "pSerie", "pNumero"}).Reads();
}

void PublicarCupomVerificacao(platform::rpc::MethodTable<TSMDesconto>& table) {
    auto t = table.Service<&TSMDesconto::Cupom>();
    using platform::rpc::Out;
    // Out marks the parameters that carry an answer back. They are mixed with the inputs:
    // eVendaEmAberto is an input between two outputs, so positions matter.
    t.Publish("VerificarCupomDesconto", &TDescontoCupom::VerificarCupomDesconto,
              {"pCupom", Out("pDescontoMaximoPermitido"), "eVendaEmAberto", Out("eDescontoTotal"),
               Out("iPassageiro_Id"), Out("iTipoDesconto"), Out("eValidarPassageiro")}).Reads();
    // Each version is a separate signature. V2 inserts pSeccionamento_Codigo after the coupon, V3
    // adds the output eAplicarSobreDesconto at the end, and V4 inserts iPessoa_Id in third place,
    // which takes the list from 7 parameters to 8, 9 and 10. A further change calls for a new
    // name, not an edit of one of these.
    t.Publish("VerificarCupomDescontoV2", &TDescontoCupom::VerificarCupomDescontoV2,
              {"pCupom", "pSeccionamento_Codigo", Out("pDescontoMaximoPermitido"), "eVendaEmAberto",
               Out("eDescontoTotal"), Out("iPassageiro_Id"), Out("iTipoDesconto"), Out("eValidarPassageiro")}).Reads();
    t.Publish("VerificarCupomDescontoV3", &TDescontoCupom::VerificarCupomDescontoV3,
              {"pCupom", "pSeccionamento_Codigo", Out("pDescontoMaximoPermitido"), "eVendaEmAberto",
               Out("eDescontoTotal"), Out("iPassageiro_Id"), Out("iTipoDesconto"), Out("eValidarPassageiro"),
               Out("eAplicarSobreDesconto")}).Reads();
    t.Publish("VerificarCupomDescontoV4", &TDescontoCupom::VerificarCupomDescontoV4,
              {"pCupom", "pSeccionamento_Codigo", "iPessoa_Id", Out("pDescontoMaximoPermitido"),
               "eVendaEmAberto", Out("eDescontoTotal"), Out("iPassageiro_Id"), Out("iTipoDesconto"),
               Out("eValidarPassageiro"), Out("eAplicarSobreDesconto")}).Reads();
}

}  // namespace

// The order of these four calls is the order of the published methods, so a new group belongs at
// the end if the existing positions are to stay.
void TSMDesconto::Publish(platform::rpc::MethodTable<TSMDesconto>& t) {
    PublicarRegra(t);
    PublicarCupomBusca(t);
    PublicarAutorizado(t);
    PublicarCupomVerificacao(t);
}

// The connections are asked for at each call, write connection first and read connection second,
// so a service uses the ones in effect when it is built. The same applies to the two accessors
// below.
TDescontoRegra TSMDesconto::Regra() const { return TDescontoRegra(Gravacao(), Leitura()); }
TDescontoCupom TSMDesconto::Cupom() const { return TDescontoCupom(Gravacao(), Leitura()); }
TDescontoAutorizado TSMDesconto::Autorizado() const { return TDescontoAutorizado(Gravacao(), Leitura()); }
