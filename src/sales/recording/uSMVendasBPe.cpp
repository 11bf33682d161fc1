// uSMVendasBPe: the face's own member that gives clients the series and number of the next
// form: the reference series look-up (host/uDadosReferencia.h) on the session's write
// connection.
#include <memory>
#include <string>

#include "base/uTipo_Passagem.h"
#include "host/uSMContainer.h"
#include "sales/uSMVendas.h"
#include "host/uDadosReferencia.h"

void TSMVendas::PublishBPe(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("BPe_CalcularSerieBilheteUF", &TSMVendas::BPe_CalcularSerieBilheteUF,
              {"pAgencia", "pEmpresa", "pModelo", "pUF_Origem"})
        .Writes(rule::None,
                "only takes the next number of the named agency's form series; a number is "
                "never reused and nothing of a sale or ticket is written");
}

std::unique_ptr<TBPe_Bilhete> TSMVendas::BPe_CalcularSerieBilheteUF(const std::string& pAgencia,
                                                                    const std::string& pEmpresa,
                                                                    const std::string& pModelo,
                                                                    const std::string& pUF_Origem) {
    return dadosreferencia::BPe_CalcularSerieBilheteUF(*VelumarServidor->ConexaoMysqlGravacao(), pAgencia, pEmpresa, pModelo, pUF_Origem);
}
