// uSMBusca: `TSMBusca` (registration DSCBusca), the point-of-sale client's search module:
// the provider DSPBusca, which answers the rows of a search statement the client writes
// (its OwnerData), and ConsultarHistoricoPessoa, who last changed a person's registration
// and when. One instance per session.
//
// DSPBusca runs client SQL, so it runs one statement that only reads: the text must be a
// single SELECT (VerificarConsultaBusca), and it runs on the session's read connection in
// a read-only transaction, stopped after [ConfigPadrao] BuscaTempoMaximo seconds (60), and
// refused with a clear error, instead of cut, when it would return more than
// BuscaLimiteLinhas rows (100 000). Only logged-in sessions reach it (the registry's
// login rule).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

inline constexpr const char* kMsgConsultaRecusada =
    "Consulta recusada: somente uma instrução SELECT é permitida.";
// The longest search text read; a longer one is refused unread.
inline constexpr size_t kTamanhoMaximoBusca = 65536;

// Raises kMsgConsultaRecusada unless the text is one SELECT statement (an optional final
// ";"), with no INTO (files, variables), no locking clause (FOR UPDATE, FOR SHARE, LOCK IN
// SHARE MODE), no PROCEDURE clause and no executable comment. Strings, quoted names and
// comments are read as the server reads them; a backslash inside a string is refused,
// since the server's escape mode would decide where that string ends.
void VerificarConsultaBusca(std::string_view sql);

class TSMBusca : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;

    TSMBusca();
    ~TSMBusca() override;

    // DSServerModuleCreate: adds DSPBusca. DSServerModuleDestroy: forgets the statement.
    void OnCreate() override;
    void OnDestroy() override;

    static void Publish(platform::rpc::MethodTable<TSMBusca>& t);

    // Packet with at most one row (Usuario, DataOperacao, HoraOperacao, Operacao): the
    // newest change of the person of that CPF, or of its physical-person row.
    Variant ConsultarHistoricoPessoa(const std::string& CPF_CNPJ);

    // The rows of a search statement as DSPBusca answers them (checked and limited).
    Variant Buscar(const std::string& sql);

private:
    std::string FSQL;  // the last statement the client sent (QBusca's statement)
};
