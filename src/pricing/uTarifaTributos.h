// uTarifaTributos: `TTarifaTributos`, the small questions of the sale paths about a
// ticket's price that the fare module (TSMTarifa, uSMTarifa.h) answers: taxes, toll,
// travel insurance and fare classes.
//
// Connection: the write connection it is built with (uConexaoPrecificacao.h). It writes
// nothing and opens no transaction: inside a caller's transaction it reads what that
// transaction sees. It keeps nothing between calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"

class TTarifaTributos : public TConexaoPrecificacao {
public:
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;
    using TConexaoPrecificacao::TConexaoPrecificacao;


    // The outgoing ICMS rate (percent) of the state of the agency whose code is pAgencia
    // padded with "0" to 4 characters (a longer code cut to 4); 0 when none.
    double ICMSAgencia(const std::string& pAgencia);
    // The ICMS base of a fare under the state's UFBaseICMS flags; the fare alone when the
    // state has no row.
    Currency ICMSBaseCalculoTarifario(const std::string& sUF_Sigla, Currency cTarifa, Currency cTaxaEmbarque,
                                      Currency cSeguro, Currency cPedagio, Currency cBalsa);
    // Parametro.Valor of that name as a number in the process format (decimal comma); 0
    // without a row. A parameter that holds a secret reads as no row.
    double OutrosTributos(const std::string& pParametro);
    // The toll of a stretch: direction "1" is "Ida", anything else "Volta".
    Currency Func_ConsPedagio(const std::string& pLinha_Codigo, const std::string& pTipoVeiculo_Codigo,
                              const std::string& pEmbarque_Codigo, const std::string& pDesembarque_Codigo,
                              const std::string& pSentido, TDateTime pDataOperacao);
    // The travel-insurance price of a trip for an issuing agency and a stretch (ids).
    Currency ConsultarSeguroViagem(int32_t pViagem_Id, int32_t pAgenciaEmitente_Id, int32_t pOrigem_Id,
                                   int32_t pDestino_Id);
    // Whether the company still has an insurance certificate tied to no ticket.
    bool ExisteSeguroViagemCertificado(const std::string& Empresa_Codigo);
    // The fare classes applied to a ticket, as a data packet.
    platform::Variant ConsClasseTarifariaPassagem(int32_t iPassagem_Id);
};
