// uServicoVerificacoes: `TServicoVerificacoes`, the small sale-side checks asked before a
// seat is priced: the operator's permission of the point-of-sale program, the day limit of
// a normal free pass, the BP-e issuing company of a company at an agency and whether sales
// go by the travel date on a day. Four yes/no questions that need nothing but the
// session's connections, asked together by the seat confirmation, the recording and the
// form and rule checks. The permission and the travel-date questions are published on the
// sales module by PublishPermissoes and PublishVerificacoes.
//
// Connection: the read connection for the permission, the write connection for the free
// pass's tickets of the day; the issuing company and the travel-date rule are the service
// object's look-ups. Writes nothing and opens no transaction. One instance serves one
// session.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"

class TSMVendas;
namespace platform {
class Connection;
namespace rpc {
template <class C>
class MethodTable;
}
}

class TServicoVerificacoes {
public:
    using TDateTime = platform::TDateTime;

    TServicoVerificacoes(platform::Connection& Gravacao, platform::Connection& Leitura)
        : gravacao_(Gravacao), leitura_(Leitura) {}

    // The permission method and the travel-date method of the sales module, published as
    // its members; two calls, because the module lists them apart.
    static void PublishPermissoes(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishVerificacoes(platform::rpc::MethodTable<TSMVendas>& t);

    // True when the user holds the point-of-sale permission (its profile's rows or its own,
    // unless its own row blocks it). Answers for the user it names: clients ask about the
    // supervisor who authorises a step, not only about themselves.
    bool VerificarPermissao(const std::string& Permissao, int32_t IdUser);
    // Raises when the normal free pass already holds the allowed number of tickets on the
    // departure date (parameter QtdMaxPasseLivreNormal).
    void VerificarPasseLivreDia(int32_t PessoaPasse_Id, TDateTime DataSaida);
    // True when the company has a BP-e issuing company at the agency; raises when either
    // code is empty.
    bool VerificarEmpresaEmitente(const std::string& Empresa_Codigo, const std::string& Seccionamento_Codigo);
    // True when a sale-by-travel-date rule is in force on the travel day.
    bool VendaPorDataViagemVigencia(TDateTime DataViagem);

private:
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
};
