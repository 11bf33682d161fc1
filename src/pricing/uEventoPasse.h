// uEventoPasse: `TEventoPasse`, the free-pass look-ups of the reference module (TSMEvento,
// uSMEvento.h). A pass comes back with its beneficiary and institution while it is
// confirmed, of the asked type, in force (a digital disabled person's pass needs no
// validity period) and, for most look-ups, in the situation "Normal" (its newest situation
// row). Also the companions and vehicle categories of a pass, and the writer of a disabled
// person's boarding-assistance needs.
//
// Connection: the calling session's read or write connection, as each method states (the
// service holds none of its own). It opens no transaction: the one writer,
// AtualizarPessoaPasseDeficiente, updates the pass with one statement on the session's
// write connection, inside the caller's transaction when one is open.
// One instance serves one session and keeps nothing between calls; a caller builds it
// where it needs it (TEventoPasse{}.Member(...)), the reference module publishes its members
// through its accessor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMEvento;

class TEventoPasse {
public:
    using Variant = platform::Variant;

    // Its methods on the reference module, in the order clients have always seen them.
    static void Publish(platform::rpc::MethodTable<TSMEvento>& t);

    Variant NumeroPessoaPasseSetText(const std::string& Numero);
    Variant VerificarPasseLivreSetText(const std::string& Numero);
    Variant VerificarPasseLivreNumeroCPFSetText(const std::string& sNumero, const std::string& sCpf);
    Variant VerificarPasseAuditoresSetText(const std::string& Numero);
    Variant VerificarPasseAuditoresNumeroCPFSetText(const std::string& sNumero, const std::string& sCpf);
    Variant VerificarPasseDeficienteSetText(const std::string& Numero);
    Variant VerificarPasseDeficienteDocumentoSetText(const std::string& sCPF, const std::string& sNumero);
    Variant VerificarPasseDeficientePessoaId(int32_t iPessoa_Id);
    Variant VerificarPasseAcompanhanteSetText(const std::string& PessoaPasse_Id);
    Variant PessoaPasseCategoria(int32_t pPessoaPasse_Id);
    // Stores 1/0 for the need and 1/2 (not 0) for the kind of boarding assistance.
    void AtualizarPessoaPasseDeficiente(int32_t pPessoaPasse_Id, bool eNecessitaDeAuxilioNoEmbarque,
                                        bool eTipoDeAuxilioNoEmbarque);
};
