// uServicoEmbarque: `TServicoEmbarque`, boarding, published on the sales module by
// Publish. At departure the agent marks on a boarding list who boarded; the marks become
// boarding items, seats, cashback switched on or off and the travel-insurance voucher of
// a passenger who stayed behind cancelled, and the list is closed. Tickets sold on board (a
// boarded sale) are later cancelled or moved to another issuing agency, with the cash of
// the sale returned to (or charged on) the agencies' card-programme accounts once per
// sale. The queries answer the point of sale's boarding and baggage screens.
//
// Connection: the write connection it is given, for reads too (a list's marks read what
// the same call wrote); the read connection only for the card-programme movements.
// Transactions: the boarding marks, the agency's boarding confirmation and both boarded-
// sale operations open their own (a savepoint inside a caller's), so each keeps all its
// rows or none; the issuing agency of one ticket (row and history) and the alternative
// boarding point open none and join the caller's. One instance serves one session.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TContextoChamada;
class TSMVendas;
class TSessao;
namespace platform {
class Connection;
}

class TServicoEmbarque {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    // The agency's local date and time (the sales module's clock of an agency).
    using TDataHoraAgencia = std::function<TDateTime(int32_t Agencia_Id)>;

    TServicoEmbarque(TContextoChamada& Ctx, platform::Connection& Gravacao, platform::Connection& Leitura, TDataHoraAgencia DataHoraAgencia)
        : ctx_(Ctx), gravacao_(Gravacao), leitura_(Leitura), dataHoraAgencia_(std::move(DataHoraAgencia)) {}

    // The boarding methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The agent's marks of one list (a packet of Passagem_Id, Poltrona, Modelo, Usuario_Id,
    // ConfirmarEmbarque), all or nothing, stamped with the list agency's local time; rows
    // without a seat are skipped. A list another user holds open is refused. On TCP the
    // session and each row's user must be the principal's.
    void ConfirmarEmbarquePassagens(const Variant& Passagem, int32_t Embarque_Id, const TSessao& pSessao);
    // The agency's boarded flag on each ticket of the packet marked EmbarqueRealizado 1.
    void ConfirmarEmbarqueAgencia(const Variant& Passagem, const TSessao& pSessao);
    bool VerificarEmbarquePassagem(const std::string& Empresa_Codigo, const std::string& Modelo,
                                   const std::string& Serie, const std::string& Bilhete);
    // The boarding of a ticket, or of the ticket it is linked to when it has none.
    Variant CarregarEmbarquePorPassagem(int32_t iPassagem_Id);
    Variant CarregarDadosBagagem(const std::string& sEmpresa_Codigo, const std::string& sModelo,
                                 const std::string& sSerie, const std::string& sNumero);
    // The baggage of a ticket, or of the ticket an excess-baggage ticket belongs to.
    Variant CarregarListaBagagensPorPassagem(int32_t iPassagem_Id);
    bool InformarEmbarqueAlternativo(int32_t iPassagem_Id, const std::string& sEmbarque_Codigo);
    // The boarded sale's vouchers cancelled, its non-cash payments cancelled and its cash
    // returned once to the issuing agency's card account. On TCP each voucher must be the
    // principal agency's.
    void CancelarVendaEmbarcada(int32_t pVenda_Id, const TSessao& pSessao);
    // Every voucher of the boarded sale (and the boarding ticket issued for it) moved to
    // the new issuing agency, the cash moved between the agencies' card accounts once. Both
    // moves are back-office corrections: on TCP the principal must administer users.
    void AlterarAgenciaEmitenteVendaEmbarcada(int32_t pVenda_Id, const std::string& pAgencia_Codigo,
                                              const TSessao& pSessao);
    // On TCP the ticket must be the principal agency's.
    void AlterarAgenciaEmitentePassagem(int32_t pPassagem_Id, const std::string& pAgencia_Codigo,
                                        const TSessao& pSessao);

private:
    platform::Connection* Gravacao() const { return &gravacao_; }
    // The card-programme movement of a boarded sale's cash.
    void MovimentoKacard(const std::string& Tipo, int32_t Agencia_Id, int32_t Venda_Id, platform::Currency Valor);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
    TDataHoraAgencia dataHoraAgencia_;
};
