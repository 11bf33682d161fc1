// uSMVendaBilhete: `TSMVendaBilhete` (registration DSVendaBilhete, login required), the
// ticket types a point of sale may offer: the sale rule of a type in force on a day at an
// agency, its age-band discount, the menu of types, and the non-transferable types. No
// state between calls.
//
// A sale rule is in force on a date at an agency when one of its running-day frequencies
// has a validity holding the date (not cancelled), runs on the date's weekday or on a
// holiday it includes, and does not exclude a holiday falling on the date; a holiday
// counts when it is national or of the agency's state. That test is one SQL fragment
// (uSMVendaBilhete.cpp) that every statement of the module uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMVendaBilhete : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    void OnDestroy() override {}
    static void Publish(platform::rpc::MethodTable<TSMVendaBilhete>& t);

    // The first (lowest id) confirmed rule of the type in force; false leaves VendaBilhete
    // as the caller sent it.
    bool ExisteVendaBilhete(const std::string& TipoBilhete_Codigo, int32_t Seccionamento_Id, TDateTime DataVenda,
                            int32_t Idade, std::shared_ptr<TVendaBilhete>& VendaBilhete);
    // The first (lowest id) age band of the confirmed rule holding the age, bounds included.
    bool ConsultarDescontoFaixaEtaria(int32_t VendaBilhete_Id, int32_t Idade, Currency& Percentagem);
    Variant ListarTiposDeBilhetesParaVendaPDV(int32_t Seccionamento_Id, TDateTime DataVenda);
    Variant TipoBilheteClassificacao(const std::string& TipoBilhete_Descricao,
                                     const std::string& AgenciaEmitente_Codigo);
    std::string TipoBilhetePorDescricao(const std::string& TipoBilhete_Descricao);
    bool TipoBilheteIntransferivel(const std::string& TipoBilhete_Codigo);
    Variant TiposBilhetesIntranferiveis();
};
