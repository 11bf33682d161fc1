// uServicoConfirmacao: `TServicoConfirmacao`, the ten seat confirmations, published on the
// sales module by Publish. Each brings its input class to the one shape the shared
// confirmation takes (uConfirmacaoPoltrona.h) and names its member; the object family hands
// back the input it changed (form, contract, the young flag of a partial ticket). The
// packet family confirms every "Nova" seat of FcdsMarcacaoNova (FcdsMarcacaoConexao for a
// connection) from the sale in FHorarioConfirmar (JSON); the object family the one seat of
// its input. A failure answers no row: fMsg gets the text and the call raises it. On TCP
// the input's Sessao must be the principal's.
//
// Connection: reads only, on the session's write connection (the trip, the pass, the fare
// and contract look-ups) and read connection (agency names and states), through the check
// services it is given. Writes nothing and opens no transaction; the numbering of a form
// reads the agency's series without taking a number. Built from the session's event and
// schedule modules, the check services of the confirmation topics and the form-series step
// of the BP-e topic. One instance serves one session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/json/fwd.hpp>

#include "platform/core/Variant.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoRegras.h"
#include "sales/confirmation/uServicoVerificacoes.h"

class TBPe_Bilhete;
class THorarioConfirmarFast;
class THorarioConfirmarFastPrecificacao;
class THorarioConfirmarFastPrecificacaoV2;
class THorarioConfirmarFastPrecificacaoV3;
class TSMHorarios;
class TSMVendas;
namespace platform::rpc {
template <class C>
class MethodTable;
}

class TServicoConfirmacao {
public:
    using Variant = platform::Variant;

    // What a confirmation asks of the rest of the sale.
    struct TApoio {
        // The pricing services on the session's connections (the vehicle type, fares,
        // discount rules, the pipeline, the state's ICMS) and the session's schedule module
        // (the connection leg that carries a discount).
        TServicosPrecificacao Precificacao;
        TSMHorarios& Horarios;
        TServicoVerificacoes Verificacoes;
        TServicoImpressos Impressos;
        TServicoPoltronas Poltronas;
        TServicoRegras Regras;
        // The next form of the agency's series for the company and model (the BP-e topic).
        std::function<std::unique_ptr<TBPe_Bilhete>(const std::string& Agencia, const std::string& Empresa,
                                                    const std::string& Modelo, const std::string& UF_Origem)>
            BPe_CalcularSerieBilheteUF;
    };

    explicit TServicoConfirmacao(TApoio Apoio) : apoio_(std::move(Apoio)) {}

    // The confirmation methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    bool ConfirmarMarcacaoPoltrona_v3(boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem,
                                      Variant& FcdsMarcacaoNova, Variant& FcdsMarcacaoConexao, std::string& fMsg,
                                      bool fVendaCasada, bool FIdaEVolta);
    bool ConfirmarMarcacaoPoltrona(boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem,
                                   Variant& FcdsMarcacaoNova, Variant& FcdsMarcacaoConexao, std::string& fMsg,
                                   bool fVendaCasada, bool FIdaEVolta);
    bool ConfirmarMarcacaoPoltronaClasseTarifaria(boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem,
                                                  Variant& FcdsMarcacaoNova, Variant& FcdsMarcacaoConexao,
                                                  std::string& fMsg, bool fVendaCasada, bool FIdaEVolta);
    bool ConfirmarMarcacaoSubstituicaoOperacaoSimultanea(boost::json::value& FHorarioConfirmar,
                                                         Variant& FcdsPassagem, Variant& FcdsMarcacaoNova,
                                                         Variant& FcdsMarcacaoConexao, std::string& fMsg,
                                                         bool FVendaCadada, bool FIdaEVolta);
    bool ConfirmarMarcacaoPoltronaFast(THorarioConfirmarFast& FHorarioConfirmar, Variant& FcdsPassagem,
                                       std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaFastPrecificacao(THorarioConfirmarFastPrecificacao& FHorarioConfirmar,
                                                   Variant& FcdsPassagem, std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaFastPrecificacaoV2(THorarioConfirmarFastPrecificacaoV2& FHorarioConfirmar,
                                                     Variant& FcdsPassagem, std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaFastPrecificacaoV3(THorarioConfirmarFastPrecificacaoV3& FHorarioConfirmar,
                                                     Variant& FcdsPassagem, std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaOperacaoSimultanea(THorarioConfirmarFastPrecificacao& FHorarioConfirmar,
                                                     Variant& FcdsPassagem, std::string& fMsg);
    // The JSON form of ConfirmarMarcacaoPoltronaFastPrecificacao's input, priced once; the
    // caller's JSON is left as it came.
    bool ConfirmarMarcacaoPoltronaPDV(boost::json::value& FJSONHorarioConfirmar, Variant& FcdsPassagem,
                                      std::string& fMsg);

private:
    TApoio apoio_;
};
