// uBPeEventosVenda: the BP-e events the after-sale modules below this one send (sales'
// cancellations and no-show, the refund confirmation), each on a BP-e module created for
// the call on the calling session and freed after it. The composition root sets them as
// those modules' hooks at start (src/uGanchos.cpp).
#pragma once

#include <cstdint>
#include <string>

// The ticket's cancellation event (nothing for a ticket without an issued BP-e); the
// protocol and key of the last reply.
void EnviarCancelamentoBPe(int32_t Passagem_Id, std::string& Protocolo, std::string& ChaveAcesso);
// The ticket's no-show event (queued while boarding is ahead).
void EnviarNaoEmbarqueBPe(int32_t Passagem_Id);
// The ticket's seat-change event, in the session's name.
class TSessao;
void EnviarAlterarPoltronaBPe(const TSessao& Sessao, int32_t Passagem_Id, int32_t Poltrona);
// Whether the BP-e service reports the access key authorised.
bool StatusBPe(const std::string& ChaveAcesso);
