// uPrecificacaoRegras: `TPrecificacaoRegras`, the pricing rules of the pricing module
// (TSMPrecificacao, uSMPrecificacao.h): the company's own pricing rules, the check whether
// a rule of the outside dynamic-pricing service applies, the seat spaces of a trip and the
// pricing error log. Every value is bound; nothing is written.
//
// Connection: the write connection it is built with (the outside service's checks and the
// agency ids: its read connection; uConexaoPrecificacao.h). It opens no transaction: inside
// a caller's it reads what that transaction sees. One instance serves one session; it keeps
// nothing between calls, save the agency ids while a fare pipeline asks it to remember them
// (Memorizar).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"

class TPrecificacaoRegras : public TConexaoPrecificacao {
public:
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;
    using TConexaoPrecificacao::TConexaoPrecificacao;


    // The applicable own rule into the answer fields of vConsPrecificacao, its prices
    // normalised so that TarifaPrecificada is the base and the class prices surcharges.
    void BuscarRegraPrecificacao(TConsPrecificacaoV2& vConsPrecificacao);
    bool VerificaSeExistePrecificacao(TConsPrecificacaoV2& vConsPrecificacao);
    // The space type of one seat of a trip ("Normal", "Espaço panorâmico", ...).
    std::string ConsPrecificacaoPoltronaTipo(int32_t iViagem_Id, int32_t iSeccionamento_Id_Embarque,
                                             int32_t iPoltrona);
    // The seat types of a trip (Poltrona, Tipo) as a data packet.
    platform::Variant PrecificacaoPoltronaTipo(int32_t iViagem_Id, int32_t iSeccionamento_Id_Embarque);

    // ---- Helpers the pipelines use (public for the seat confirmation and the tests) ----
    bool VerificaSeExistePrecificacaoZozidIdoz(TConsPrecificacaoV2& vConsPrecificacao);
    void VerificaSeExistePrecificacaoZozidIdozV1(TConsPrecificacaoV2& vConsPrecificacao);
    bool VerificarVendaMelhorIdade(const std::string& sLinha_Codigo, int32_t iAgencia_Id, TDateTime dHorario,
                                   TDateTime dData);
    // The combined effect of two successive percentage discounts, truncated to cents.
    static Currency CalcularPercentualAcumulado(Currency a, Currency b);
    // Appends a dated line to "error_precificacao.log" next to the executable.
    static void GravarLogErro(const std::string& sTexto);
    // The agency id of a code (0 when none); the existence checks ask with LIMIT 1.
    int32_t SeccionamentoId(const std::string& codigo, bool limite);
    // While on, each agency code is read once (a pipeline call asks for the same four
    // codes again and again); turning it off forgets what was read.
    void Memorizar(bool ligar);

private:
    bool FMemorizar = false;
    std::map<std::string, int32_t> FIdsSeccionamento;
};
