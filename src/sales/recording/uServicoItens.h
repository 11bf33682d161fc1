// uServicoItens: `TServicoItens`, the sale row and the item rows that tie each ticket to
// its sale, one table per kind of ticket (printed form, BP-e or voucher, fiscal printer,
// reservation, third-party form), and the sale's customer: the sales module's item
// methods (published on it by Publish) and the recording routes' item steps
// (recording/uServicoItens.cpp).
//
// Connection: the writers named with a connection run on the caller's; the others, and
// the customer look-up, on the write connection the service is given. Transactions: the
// two sale writers take a transaction of their own (a savepoint inside a caller's); every
// item writer joins the caller's transaction when there is one and opens none. One
// instance serves one session: it is built for one call on the session's current
// connections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/rpc/Module.h"

class TSMVendas;
namespace platform {
class Connection;
}

class TServicoItens {
public:
    using TDateTime = platform::TDateTime;

    // DataHoraSeccionamento: the agency's local date and time (the sale's stamp).
    TServicoItens(platform::Connection& Gravacao, std::function<TDateTime(int32_t Agencia)> DataHoraSeccionamento)
        : gravacao_(Gravacao), dataHoraSeccionamento_(std::move(DataHoraSeccionamento)) {}
    // As above, the agency's clock read on the same connection (the modules that write
    // items of their own sales build it so).
    explicit TServicoItens(platform::Connection& Gravacao);

    // The sale and item methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // A new open sale (Confirmada 0) stamped with the issuing agency's local time. On TCP
    // the agency and user must be the session's. Fails as "Erro ao gravar venda: ...".
    int32_t GravarVenda(int32_t TipoVenda, int32_t Agencia, int32_t Agente, int32_t Usuario);
    // As above for a sale one agency makes for another: on TCP one of the two agencies
    // must be the principal's.
    int32_t GravarVendaOutraAgencia(int32_t TipoVenda, int32_t Agencia_Solicitante, int32_t Agencia_Emitente,
                                    int32_t Agente_Solicitante, int32_t Agente_Emitente, int32_t Usuario);
    // Item writers, one row each. A form key or a ticket id that matches no ticket raises
    // "Passagem não encontrada no sistema." and writes nothing. A printed form is tied to a
    // sale once, unless its model begins with "ECF". On TCP the sale (and a reservation taken
    // in, unless a digital agency's) must be the principal's agency's, and the printed-form,
    // BP-e and fiscal-printer writers take in only a ticket that is the principal's already.
    void GravarVendaItem(int32_t Venda, const std::string& Empresa, const std::string& Modelo,
                         const std::string& Serie, const std::string& Bilhete);
    void GravarVendaItemBPe(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                            const std::string& pSerie, const std::string& pBilhete, int32_t pMSGPA50_Id);
    void GravarVendaItemECF(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                            const std::string& pSerie, const std::string& pBilhete, int32_t pMsgpA50_Id);
    void GravarVendaItemReservaPublic(int32_t Venda, int32_t Reserva);
    void GravarVendaItemReservaImpresso(int32_t Venda, const std::string& Empresa, const std::string& Modelo,
                                        const std::string& Serie, const std::string& Bilhete);
    // The steps other writers take inside their transaction, on the caller's connection:
    // the reservation and third-party items, and the BP-e item written once per sale and
    // ticket.
    void GravarVendaItemReserva(int32_t Venda, int32_t Reserva, platform::Connection* pConexao);
    void GravarVendaItemTerceiro(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao);
    void BPe_GravarVendaItem(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao);
    // The sale's customer; 0 when none.
    int32_t ClienteIdVenda(int32_t iVenda_Id);

private:
    int32_t NovaVenda(int32_t TipoVenda, int32_t Emitente, int32_t Vendedor, int32_t Usuario, int32_t Solicitante,
                      int32_t AgenteSolicitante);

    platform::Connection& gravacao_;
    std::function<TDateTime(int32_t Agencia)> dataHoraSeccionamento_;
};
