// uSMNFSe: `TSMNFSe` (registration DSNFSe, login required), the NFS-e data of a ticket: the
// customer data of the ticket's NFS-e request with its invoice's state, from the
// invoices of this system and of the customer-card system, and the change of that customer
// data. It issues no invoice. Statements run on the session's write connection.
#pragma once

#include <cstdint>

#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TNFSeDados;

class TSMNFSe : public platform::rpc::ServerModule {
public:
    static void Publish(platform::rpc::MethodTable<TSMNFSe>& t);

    // One row per distinct request and invoice; empty when the ticket has none.
    platform::Variant CarregarDadosNFSePorPassagem(int32_t iPassagem_Id);
    // The twelve customer columns of request Dados.VendaPassagemNFSe_Id, all written; an
    // id that names no request changes nothing and is no error.
    bool AlterarDadosNFSe(TNFSeDados& Dados);
};
