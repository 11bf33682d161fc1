// uSMVendasBPe: the face's own member that gives clients the series and number of the next
// form: the reference series look-up (host/uDadosReferencia.h) on the session's write
// connection.
#include <memory>
#include <string>

#include "base/uTipo_Passagem.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "sales/uRegrasEscrita.h"
#include "sales/uSMVendas.h"
#include "host/uDadosReferencia.h"

void TSMVendas::PublishBPe(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("BPe_CalcularSerieBilheteUF", &TSMVendas::BPe_CalcularSerieBilheteUFRemoto,
              {"pAgencia", "pEmpresa", "pModelo", "pUF_Origem"})
        .Writes(rule::Owner, regrasvendas::kSerieDaAgencia);
}

std::unique_ptr<TBPe_Bilhete> TSMVendas::BPe_CalcularSerieBilheteUFRemoto(const std::string& pAgencia,
                                                                          const std::string& pEmpresa,
                                                                          const std::string& pModelo,
                                                                          const std::string& pUF_Origem) {
    // Every number taken is gone for good (a gap in the agency's fiscal series). The flows
    // inside the server number the forms of the agencies their own rows name.
    VerificarPrincipalSeccionamentoCodigo(pAgencia);
    return BPe_CalcularSerieBilheteUF(pAgencia, pEmpresa, pModelo, pUF_Origem);
}

std::unique_ptr<TBPe_Bilhete> TSMVendas::BPe_CalcularSerieBilheteUF(const std::string& pAgencia,
                                                                    const std::string& pEmpresa,
                                                                    const std::string& pModelo,
                                                                    const std::string& pUF_Origem) {
    return dadosreferencia::BPe_CalcularSerieBilheteUF(*ContextoDe(*this).ConexaoMysqlGravacao(), pAgencia, pEmpresa, pModelo, pUF_Origem);
}
