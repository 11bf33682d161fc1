// uEventoPasse: `TEventoPasse`, the free-pass look-ups of the reference module (TSMEvento,
// uSMEvento.h). A pass comes back with its beneficiary and institution while it is
// confirmed, of the asked type, in force (a digital disabled person's pass needs no
// validity period) and, for most look-ups, in the situation "Normal" (its newest situation
// row). Also the companions and vehicle categories of a pass, and the writer of a disabled
// person's boarding-assistance needs.
//
// Connection: the write or read connection it is built with, as each method states
// (uConexaoPrecificacao.h; one connection may serve both). It opens no transaction: the one
// writer, AtualizarPessoaPasseDeficiente, updates the pass with one statement on the write
// connection, inside the caller's transaction when one is open. It keeps nothing between
// calls; a caller builds it on the connections it works on
// (TEventoPasse(conexao).Member(...)), the reference module's accessor builds one per call
// on the session's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Variant.h"
#include "pricing/uConexaoPrecificacao.h"

class TEventoPasse : public TConexaoPrecificacao {
public:
    using TConexaoPrecificacao::TConexaoPrecificacao;

    using Variant = platform::Variant;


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
