// uPrecificacaoPipeline: `TPrecificacaoPipeline`, the two fare pipelines of the pricing
// module (TSMPrecificacao, uSMPrecificacao.h) that price a seat or a whole seat map: the
// base fare, the pricing request, then exactly one of the outside service's path, the own
// rule's path or the discount rules' path, each followed by its passenger benefits. Every
// value is bound; nothing is written.
//
// Connection: the write connection it is built with (the discount rule's look-ups: its read
// connection; uConexaoPrecificacao.h); the pricing rules it asks and the outside service's
// client run on the same. It opens no transaction: inside a caller's it reads what that
// transaction sees. One instance serves one session; during one call it remembers the
// agency ids and vehicle types it read, and forgets them when the call ends.
//
// Files: uPrecificacaoPipeline.cpp (the pipeline and the priced paths),
// uPrecificacaoPipelineRegra.cpp (the discount-rule path),
// uPrecificacaoPipelineBeneficio.cpp (passenger benefits and the promotional action).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"
#include "pricing/uPrecificacaoRegras.h"

class TPrecificacaoPipeline : public TConexaoPrecificacao {
public:
    using Currency = platform::Currency;

    TPrecificacaoPipeline(platform::Connection& Gravacao, platform::Connection& Leitura)
        : TConexaoPrecificacao(Gravacao, Leitura), FRegras(Gravacao, Leitura) {}
    explicit TPrecificacaoPipeline(platform::Connection& Conexao) : TPrecificacaoPipeline(Conexao, Conexao) {}



    // Prices one seat (Poltrona > 0) or the whole map of a trip segment. A base-fare
    // failure raises the base-fare component's error; a later failure is logged and ends
    // the call with the silent abort. bPrecificacaoZozididoz allows the outside service.
    bool BuscarTarifaDescontoV1(TTarifaV1& TarifaV1, bool bPrecificacaoZozididoz);
    bool BuscarTarifaDesconto(TTarifaV2& TarifaV2);

private:
    // One code path serves both forms: v1 is the first form's fare object (nullptr in the
    // second form, whose TTarifaV2 lacks the V1 fields).
    bool Pipeline(TTarifaV2& t, TTarifaV1* v1, bool permitirZozidIdoz);
    void TarifaBase(TTarifaV2& t);
    int32_t TipoVeiculoId(const std::string& categoria);
    void SeatTypeRoutine(int32_t viagem, const std::string& embarque);
    Currency PrecoZozidIdoz(TTarifaV2& t, const TConsPrecificacaoV2& c, TTarifaV1* v1);
    Currency PrecoProprio(TTarifaV2& t, const TConsPrecificacaoV2& c, bool forma2);
    void PercentuaisPoltrona(TTarifaV2& t, const TConsPrecificacaoV2& c);
    void CaminhoRegraDesconto(TTarifaV2& t, bool forma2);
    // Passenger benefits after a priced fare: `dinamico` takes the outside-service variant's
    // percentage bases, `dispensas` waives the charges a promotional action includes.
    void BeneficiosDO(TTarifaV2& t, bool dinamico, bool dispensas);
    void BeneficiosR(TTarifaV2& t, bool forma2);
    bool BercoElegivel(const TTarifaV2& t, const TConsPrecificacaoV2& c, int32_t embarque, int32_t desembarque);
    int32_t PoltronaInicial(int32_t viagem, int32_t tipoVeiculo, int32_t padrao);

    TPrecificacaoRegras FRegras;
    // During one call: the vehicle types already looked up, so each is read once.
    bool FMemorizar = false;
    std::map<std::string, int32_t> FIdsTipoVeiculo;
};
