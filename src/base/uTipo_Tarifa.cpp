// uTipo_Tarifa: emptying the fare objects' nested parts, and the additional items of a
// fare look-up's record.
#include "base/uTipo_Tarifa.h"

// A caller that put its own session or discount rule into a fare object gave a copy, so
// emptying here never touches the caller's objects; the holder just stops carrying them.
void TTarifaV2::Limpar() {
    AdicionalLista.clear();
    Sessao = TSessao();
    Efetivo = TKaDescontoRegra();
    DescontoProgressivo = TDesctoProgressivo();
    TarifaCalculada = TTarifaCalculadaV1();
    DescontoAutorizado = TTarifaDescontoAutorizado();
}

void TTarifaDesconto::Limpar() {
    DescontoBusca = TDescontoBusca();
    DescontoAutorizado = TTarifaDescontoAutorizado();
    DescontoProgressivo = TDesctoProgressivo();
    AdicionalLista.clear();
}

void TTarifaDesconto_v2::Limpar() {
    DescontoBusca = TDescontoBusca();
    DescontoAutorizado = TTarifaDescontoAutorizado();
    DescontoProgressivo = TDesctoProgressivo_v2();
    AdicionalLista.clear();
}

void TBuscaTarifaDesconto::PreencherAdicionais(
    const platform::rpc::ObjectList<TTarifaAdicional>& lista) {
    AdicionalListaId.fill(0);
    AdicionalListaValor.fill(0);
    size_t i = 0;
    for (const auto& item : lista) {
        if (i == MaxAdicionais) break;
        if (!item) continue;  // an empty slot of a list read from JSON holds no item
        AdicionalListaId[i] = item->FId;
        AdicionalListaValor[i] = item->FValor.ToDouble();
        ++i;
    }
}
