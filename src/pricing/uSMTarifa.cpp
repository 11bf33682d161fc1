// uSMTarifa: the fare module's method table and connection (see uSMTarifa.h).
#include "pricing/uSMTarifa.h"

namespace {

// Each service's methods, in the order clients have always seen them.
void PublicarCalculo(platform::rpc::MethodTable<TSMTarifa>& table) {
    // The accessor given as template argument supplies the object the methods run on, so each
    // t.Publish names a member of TTarifaCalculo and not of the face. No service instance is held
    // here.
    auto t = table.Service<&TSMTarifa::Calculo>();
    using platform::rpc::Out;
    // TarifaIn is only read and TarifaOut is created by the method, hence the Out mark. The
    // discount forms below take one object that is both question and answer, so they list a single
    // name.
    t.Publish("BuscarTarifa", &TTarifaCalculo::BuscarTarifa, {"TarifaIn", Out("TarifaOut")}).Reads();
    t.Publish("BuscarTarifaDesconto", &TTarifaCalculo::BuscarTarifaDesconto, {"pTarifaDesconto"}).Reads();
    t.Publish("BuscarTarifaDesconto_v2", &TTarifaCalculo::BuscarTarifaDesconto_v2, {"pTarifaDesconto"}).Reads();
    t.Publish("CalcularTarifaDesconto", &TTarifaCalculo::CalcularTarifaDesconto, {"Desconto"}).Reads();
}

void PublicarPartidas(platform::rpc::MethodTable<TSMTarifa>& table) {
    // The names follow the parameter order of the C++ methods: line, direction, time, date.
    // getHorarios has no pHorario because it is the call that lists the times.
    auto t = table.Service<&TSMTarifa::Partidas>();
    t.Publish("getHorarios", &TTarifaPartidas::getHorarios, {"pLinha", "pSentido", "pDataSaida"}).Reads();
    t.Publish("getHorario_id", &TTarifaPartidas::getHorario_id, {"pLinha", "pSentido", "pHorario", "pDataSaida"})
        .Reads();
    t.Publish("getViagem_id", &TTarifaPartidas::getViagem_id, {"pLinha", "pSentido", "pHorario", "pDataSaida"}).Reads();
    t.Publish("getMapaPoltrona_id", &TTarifaPartidas::getMapaPoltrona_id,
              {"pLinha", "pSentido", "pHorario", "pDataSaida"}).Reads();
    t.Publish("getVeiculo", &TTarifaPartidas::getVeiculo, {"pLinha", "pSentido", "pHorario", "pDataSaida"}).Reads();
}

void PublicarTributos(platform::rpc::MethodTable<TSMTarifa>& table) {
    // Same pattern through the Tributos accessor. The quoted names are what callers see, so
    // renaming a C++ parameter does not require changing them, while changing a string here alters
    // the published interface.
    auto t = table.Service<&TSMTarifa::Tributos>();
    t.Publish("ICMSAgencia", &TTarifaTributos::ICMSAgencia, {"pAgencia"}).Reads();
    t.Publish("ICMSBaseCalculoTarifario", &TTarifaTributos::ICMSBaseCalculoTarifario,
              {"sUF_Sigla", "cTarifa", "cTaxaEmbarque", "cSeguro", "cPedagio", "cBalsa"}).Reads();
    t.Publish("OutrosTributos", &TTarifaTributos::OutrosTributos, {"pParametro"}).Reads();
    t.Publish("Func_ConsPedagio", &TTarifaTributos::Func_ConsPedagio,
              {"pLinha_Codigo", "pTipoVeiculo_Codigo", "pEmbarque_Codigo", "pDesembarque_Codigo", "pSentido",
               "pDataOperacao"}).Reads();
    t.Publish("ConsultarSeguroViagem", &TTarifaTributos::ConsultarSeguroViagem,
              {"pViagem_Id", "pAgenciaEmitente_Id", "pOrigem_Id", "pDestino_Id"}).Reads();
    t.Publish("ExisteSeguroViagemCertificado", &TTarifaTributos::ExisteSeguroViagemCertificado,
              {"Empresa_Codigo"}).Reads();
    t.Publish("ConsClasseTarifariaPassagem", &TTarifaTributos::ConsClasseTarifariaPassagem, {"iPassagem_Id"}).Reads();
}

}  // namespace

void TSMTarifa::Publish(platform::rpc::MethodTable<TSMTarifa>& t) {
    // The order of these three calls, together with the order inside each function, is the order
    // of the published table, so add new methods without moving the existing ones.
    PublicarCalculo(t);
    PublicarPartidas(t);
    PublicarTributos(t);
}

// Returned by value, so the caller owns a service that lasts for its call. The write connection
// goes first and the read connection second; both are connections, so swapping them would still
// compile but would move the base fare to the read connection.
TTarifaCalculo TSMTarifa::Calculo() const { return TTarifaCalculo(Gravacao(), Leitura()); }
TTarifaPartidas TSMTarifa::Partidas() const { return TTarifaPartidas(Gravacao(), Leitura()); }
TTarifaTributos TSMTarifa::Tributos() const { return TTarifaTributos(Gravacao(), Leitura()); }
