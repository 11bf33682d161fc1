// uBPeDocumentoConversao: the filling of the BP-e document of one ticket for the voucher
// conversion (the ticket just created from a voucher, or a ticket issued under its own
// id). It reads the ticket's row from "Proc_ConsDadosVendaBPe_Passagem" and the payments
// of its sale, resets the component and fills every group with the conversion's own value,
// tax and payment rules, then stores the additional texts. Statements run on the session's
// write connection, inside the conversion's transaction.
//
// A ticket that already carries an access key takes its emission type (and, in
// contingency, key, number and series) from its own row: the component may still hold
// the reply of another document of the session.
#pragma once

#include <cstdint>
#include <string>

class TKaBPE;
class TSMBPe;
class TSessao;
class TLogConversaoBPe;

struct TEntradaConversaoBPe {
    int32_t Passagem_Id = 0;
    int32_t Venda_Id = 0;
    const TSessao* Sessao = nullptr;
    // The ticket the voucher replaced, when the conversion issues a substitution.
    bool eSubstituicao = false;
    int32_t TipoSubstituicao = 0;
    std::string ChaveSubstituida;
    std::string ProtocoloSubstituido;
    // Out: the warning about the selling agency's registration ("" when complete).
    std::string AvisoAgencia;
};

// Fills `bpe`; errors (no procedure row: "Passagem não encontrada: " + id, failed lookups,
// values that do not convert) pass out unchanged.
void PreencherDocumentoBPeConversao(TSMBPe& modulo, TEntradaConversaoBPe& entrada, TKaBPE& bpe,
                                    TLogConversaoBPe& log);
