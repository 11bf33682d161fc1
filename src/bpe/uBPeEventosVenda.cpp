/*
 * Forwards after-sale events of a ticket to a BP-e module created for the call. The event
 * functions use the module's Enviar methods, which leave the ticket's owner check to the published
 * BPe_ entry points; the seat change still verifies its session.
 */
#include "bpe/uBPeEventosVenda.h"

#include "bpe/uSMBPe.h"

void EnviarCancelamentoBPe(int32_t Passagem_Id, std::string& Protocolo, std::string& ChaveAcesso) {
    auto bpe = platform::rpc::ServerModule::Create<TSMBPe>();
    bpe->EnviarEventoCancelamento(Passagem_Id, Protocolo, ChaveAcesso);
}

void EnviarNaoEmbarqueBPe(int32_t Passagem_Id) {
    auto bpe = platform::rpc::ServerModule::Create<TSMBPe>();
    bpe->EnviarEventoNaoEmbarque(Passagem_Id);
}

void EnviarAlterarPoltronaBPe(const TSessao& Sessao, int32_t Passagem_Id, int32_t Poltrona) {
    auto bpe = platform::rpc::ServerModule::Create<TSMBPe>();
    bpe->EnviarEventoAlterarPoltrona(Sessao, Passagem_Id, Poltrona);
}

bool StatusBPe(const std::string& ChaveAcesso) {
    auto bpe = platform::rpc::ServerModule::Create<TSMBPe>();
    return bpe->BPe_Status(ChaveAcesso);
}
