// uDonoTerminal: the owner check of a point-of-sale terminal's printer settings. A terminal
// (SeccionamentoPDV) belongs to the agency it was registered at; over TCP only that agency's
// operator changes what its printers print. A terminal that cannot be found cannot be told
// to be the operator's and is refused too. Web and in-process callers pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"

namespace donoterminal {

inline constexpr const char* kMsgTerminalOutroSeccionamento =
    "Operação recusada: o terminal pertence a outro seccionamento.";

inline void VerificarTerminal(platform::Connection& c, int32_t SeccionamentoPDV_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    const std::optional<platform::rpc::Principal> p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    platform::Query q(&c);
    q.SetSQL("SELECT Seccionamento_Id FROM SeccionamentoPDV WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(SeccionamentoPDV_Id);
    q.Open();
    if (q.IsEmpty() || q.Fields(0).IsNull() || q.Fields(0).AsInteger() != p->Seccionamento_Id)
        throw platform::Exception(kMsgTerminalOutroSeccionamento);
}

// The printer setting row (ProdutoImpressora) by its id: its terminal's agency.
inline void VerificarProdutoImpressora(platform::Connection& c, int32_t ProdutoImpressora_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    platform::Query q(&c);
    q.SetSQL("SELECT SeccionamentoPDV_Id FROM ProdutoImpressora WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(ProdutoImpressora_Id);
    q.Open();
    VerificarTerminal(c, q.IsEmpty() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger());
}

}  // namespace donoterminal
