// uServicoExclusaoVenda: `TServicoExclusaoVenda`, the removals of parts of an open sale
// (ExcluirItem, CancelarItemPDV, ExcluirDescontoItem, ExcluirVenda_v2, ExcluirVenda and
// ExcluirTaxaRemarcacao, published on the sales module by Publish): the rows are deleted,
// nothing of a cancellation is left behind. The caller's identity is checked here before
// anything is written; the ticket's owner once the removal found it.
//
// Connection: the session's write connection. The refusals that ask the BP-e service (an
// authorised key) run before the transaction; each removal is then one transaction level
// (retried whole on a lost lock conflict when it is the outermost one), the fee voucher's
// removal joins its caller's. Built from the write connection and two steps of other
// sales topics (the module's log file and the form's used flag), by the sales module's
// accessor ExclusaoVenda. One instance serves one call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rpc/Module.h"

class TContextoChamada;
class THistoricoPassagem;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoExclusaoVenda {
public:
    // The steps of other sales topics a removal takes.
    struct TPassos {
        // One line appended to a log file below the instance folder (the module's log).
        std::function<void(const std::string& Texto, const std::string& Arquivo)> Log;
        // The form's used flag (the forms topic), on the caller's connection.
        std::function<void(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                           int32_t Numero, platform::Connection* Conexao, bool Utilizado)>
            MarcarImpressoUtilizado;
    };

    TServicoExclusaoVenda(TContextoChamada& Ctx, platform::Connection& Gravacao, TPassos Passos)
        : ctx_(Ctx), gravacao_(Gravacao), passos_(std::move(Passos)) {}

    // The removal methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // On TCP the ticket found must be the principal agency's.
    void ExcluirItem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                     const std::string& TipoBilh, const std::string& Numero, int32_t VendaItem_Id);
    void CancelarItemPDV(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                         const std::string& TipoBilh, const std::string& Numero, int32_t VendaItem_Id);
    // The history entry names who removed the discount: on TCP, the principal's own agency
    // and employee code.
    void ExcluirDescontoItem(int32_t DescontoItem_Id, const THistoricoPassagem& Historico);
    // On TCP the sale must be the principal agency's. The `_v2` keeps a sale whose ticket
    // has an issued BP-e: false and the message in pMsg.
    bool ExcluirVenda_v2(int32_t Venda_Id, std::string& pMsg);
    bool ExcluirVenda(int32_t Venda_Id);
    // The remarking-fee voucher (link type 9) of a ticket, inside the caller's transaction;
    // on TCP the voucher must be the principal agency's.
    void ExcluirTaxaRemarcacao(int32_t pPassagem_Id_Principal);
    // The same on the caller's connection; nothing when the ticket has no fee voucher. With
    // `VerificarDono` (a client's own call), on TCP the voucher must be the principal
    // agency's; the rebooking that replaces the fee removes it for whichever agency issued
    // it. Static: the voucher writer, which has no sales module, calls it too.
    static void RemoverTaxaRemarcacao(platform::Connection& Gravacao, int32_t Passagem_Id_Principal,
                                      bool VerificarDono);

private:
    // With `VerificarBPe`, a sale whose ticket has an issued BP-e is kept: false and the
    // message in pMsg.
    bool Excluir(int32_t Venda_Id, bool VerificarBPe, std::string& pMsg);
    void LogItem(const std::string& texto);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    TPassos passos_;
};
