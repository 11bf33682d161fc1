// KaDesconto: resetting a discount rule to "no discount".
#include "base/KaDesconto.h"

void TKaDescontoRegra::Limpar() {
    Id = 0;
    Descricao.clear();
    MsgPassagem.clear();
    MsgVigencia.clear();
    Percentagem = platform::Currency();
    ValorCheio = platform::Currency();
    ValorLiquido = platform::Currency();
    ValorTarifa = platform::Currency();
    TipoTarifa = "Cheia";
}
