// uSMContainerSeguro: the outside insurer's gateway settings of the service object.
#include <string>

#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

// Reads one setting of the insurance gateway in two steps: the VaiSeguro gateway row with the
// highest Id is chosen, then its Id and Index_Key select the value. A missing gateway throws.
std::string TVelumarServidor::VaiSeguroInsurenceGatewayParam(const std::string& Index_Key) {
    platform::Query q(ConexaoMysqlGravacao());
    q.SetSQL("SELECT Id FROM KaPassagem.Gateway WHERE type = 'VaiSeguro' AND category = 'insurance' "
             "ORDER BY Id DESC LIMIT 1");
    q.Open();
    if (q.Eof())
        throw platform::Exception("Não existe Gateway configurado para o Type \"VaiSeguro\" e Category \"Insurance\"");
    const int32_t gateway = int32_t(q.Fields(0).AsInteger());
    platform::Query p(ConexaoMysqlGravacao());
    p.SetSQL("SELECT index_value FROM KaPassagem.Gateway_Param WHERE Gateway_Id = :G AND Index_Key = :K LIMIT 1");
    p.ParamByName("G").SetAsInteger(gateway);
    p.ParamByName("K").SetAsString(Index_Key);
    p.Open();
    // An unknown key and a NULL value both give an empty string, so the caller cannot tell them
    // apart.
    return p.Eof() || p.Fields(0).IsNull() ? std::string() : p.Fields(0).AsString();
}
