// uSMMovimentoFinanceiro: `TSMMovimentoFinanceiro` (registration DSMovimentoFinanceiro,
// login required), the agents' cash movements: a period an agent opens at an agency and
// later closes, holding one item per financial document that moved the agent's cash
// (kinds 1 to 10 of DocumentoFinanceiro). It opens and closes movements, adds items
// (through the service object's one item writer, which the sale recording uses too),
// finds the open movement, tells which movements hold a document, summarises the open
// movements per kind and lists a movement's items of one kind with their documents.
//
// On TCP a movement is the principal's own: opening one takes the principal's agency and
// user, closing one or adding an item to it needs it to be the principal's. A closed
// movement is immutable: it is not closed again and takes no item (the item writer
// refuses it under the movement's lock, for the sale recording and the refunds too).
#pragma once

#include <cstdint>

#include "base/uTipo_Agencia.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMMovimentoFinanceiro : public platform::rpc::ServerModule {
public:
    using Currency = platform::Currency;
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMMovimentoFinanceiro>& t);

    // A new open movement (no check for one already open); its id is not returned.
    bool InserirMovimentoFinanceiro(const TMovimentoFinanceiroAbertura& MovimentoFinanceiro);
    // Closes the open movement at the database's time; a closed one is refused.
    bool FecharMovimentoFinanceiro(int32_t iMovimentoFinanceiro_Id);
    // A document id of 0 and a value of 0 are stored as NULL; refused into a closed
    // movement, with a negative value, or against its kind's direction.
    bool GravarMovimentoFinanceiroItem(int32_t iMovimentoFinanceiro_Id, int32_t iDocumentoFinanceiro_Id,
                                       int32_t iDocumentoFinanceiro_Documento_Id, Currency vValorEntrada,
                                       Currency vValorSaida);
    // The newest open movement of the agent at the agency; 0 when none.
    int32_t MovimentoFinanceiroEmAberto(int32_t iSeccionamento_Id, int32_t iUsuario_Id);
    // The newest open movement opened on or before the day of dData (empty packet: none).
    Variant VerificarMovimentoFinanceiroAberto(int32_t iUsuario_Id, int32_t iSeccionamento_Id,
                                               platform::TDateTime dData);
    // The movements holding an item of the document.
    Variant ValidarItemMovimentoFinanceiro(int32_t iDocumentoFinanceiro_Id, int32_t iDocumentoFinanceiro_Documento_Id);
    // The open movements of the agent summarised per document kind.
    Variant ListarMovimentoFinanceiro(int32_t iSeccionamento_Id, int32_t iUsuario_Id);
    // The movement's items of one kind with their documents; Null for a kind outside 1 to 10.
    Variant ListarItensMovimentoFinanceiro(int32_t iMovimentoFinanceiro_Id, int32_t iDocumentoFinanceiro_Id);
};
