// uServicoFidelidade: `TServicoFidelidade`, four small writers of a sale's side records,
// published on the sales module by Publish: the loyalty programme's pending transaction,
// the fare of a requisitioned ticket, the remarking receipt and a ready-made ticket history
// entry. On TCP each refuses a sale or ticket of another agency than the principal's.
//
// Connection: the write connection it is given. Transactions: the loyalty transaction and
// the remarking receipt open their own (a savepoint inside a caller's, so the loyalty rows
// go with a channel confirmation that fails later); the fare and the history entry are
// single statements that join the caller's transaction. One instance serves one session.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/rpc/Module.h"

class TContextoChamada;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoFidelidade {
public:
    using Currency = platform::Currency;

    TServicoFidelidade(TContextoChamada& Ctx, platform::Connection& Gravacao) : ctx_(Ctx), gravacao_(Gravacao) {}

    // The loyalty methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // One header and one item per paid ticket whose passenger has a CPF; all or nothing.
    // Any failure: "Erro ao gravar dados da transação do Fidelidade".
    void GravarTransacaoFidelidade(int32_t Venda_Id);
    // Overwrites the ticket's fare and its components; false (with a debug-log line) when
    // the update fails or matches no ticket. A fare above the priced one or a negative
    // amount is refused.
    bool GravarTarifaRequisitada(int32_t Passagem_Id, double Tarifa, double Seguro, double TaxaEmbarque,
                                 double Balsa, double Pedagio);
    // The remarking receipt, committed alone; the new id. On TCP the agency must be the
    // session's.
    int32_t GravarVendaRemarcacao(const std::string& Seccionamento_Codigo, int32_t Venda_Id, int32_t Passagem_Id,
                                  int32_t Pessoa_Id, platform::Currency Valor);
    // Appends Texto as the ticket's next history entry (numbered under the history lock).
    void HistoricoPassagem(int32_t Passagem_Id, const std::string& Texto);

private:
    platform::Connection* Gravacao() const { return &gravacao_; }

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
};
