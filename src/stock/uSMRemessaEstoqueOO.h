// uSMRemessaEstoqueOO: agency shipments and conductor shipments of pre-printed forms as
// entity objects (tbRemessaEstoque, tbRemessaEstoqueCob): load, save, confirm (every item
// checked against whole packages and available numbers, then the forms put in transit in
// one transaction), reverse, delete items and trips, and the item-selection, received-item
// and print lists. Receipt is the classic module's.
//
// Connections: the calling session's (reads on the read connection unless a comment says
// otherwise; writes on the write connection). Confirmations, reversals and saves open a
// transaction of their own, which nests as a savepoint inside a caller's. One instance
// serves one session.
//
// Two terminals never put one form in transit twice: a confirmation checks its items
// again inside its transaction, with the forms of its items locked (FOR UPDATE), so of two
// confirmations of overlapping intervals one wins and the other answers false with its
// packets and writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "stock/tbRemessaEstoque.h"
#include "stock/tbRemessaEstoqueCob.h"

class TSMRemessaEstoqueOO : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;

    static void Publish(platform::rpc::MethodTable<TSMRemessaEstoqueOO>& t);

    // A shipment with its items (and trips); an empty object (Id 0) when there is none.
    std::shared_ptr<TCLRemessaEstoque> CarregarDados(int32_t pId);
    std::shared_ptr<TCLRemessaEstoqueCob> CarregarDadosCob(int32_t pId);

    // Saves the header, then each item not already stored with the same product and
    // interval (and, for a conductor shipment, every trip); items and trips without a
    // header key take the header's. The object comes back with its keys. Only the sending
    // agency saves, and only a draft, never as confirmed or received; an item or trip that
    // names another shipment (by its header key or its own id) is refused.
    void Execute(TCLRemessaEstoque& pRemessaEstoque);
    void ExecuteRemessaEstoqueCOb(TCLRemessaEstoqueCob& pRemessaEstoqueCob);

    // False with the packets of the offending items when a check fails (nothing written);
    // true once the forms are in transit and the header confirmed. Only the sending agency
    // confirms, and only a draft.
    bool ConfirmarRemessaEstoque(const TCLRemessaEstoque& pRemessaEstoque, Variant& pEmbalagem, Variant& pProduto,
                                 Variant& pProdutoAgencia);
    bool ConfirmarRemessaEstoqueCob(const TCLRemessaEstoqueCob& pRemessaEstoqueCob, Variant& pEmbalagem,
                                    Variant& pProduto);

    // Records the reversal and takes a confirmed shipment's forms out of transit; refuses a
    // shipment already reversed or received.
    bool EstornarRemessaEstoque(const TCLRemessaEstoque& pRemessaEstoque, const std::string& pObs);
    bool GerarEstornoRemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id, int32_t Usuario_Id, const std::string& Obs);

    void ExcluirItemRemessaEstoque(int32_t pItemRemessa_Id);
    void ExcluirItemRemessaEstoqueCob(int32_t pId);
    bool ExcluirViagemRemessaEstoqueCob(int32_t pId);

    bool ProdutoDuplicadoItensRemessa(int32_t pRemessa_Id, int32_t pProduto_Id, int32_t pNumeroInicial,
                                      int32_t pNumeroFinal);
    bool VerificarPassagemNormalAgencia(int32_t pRemessaEstoque_Id, const std::string& pAgenciaDestino);
    bool VerificarPassagemRequisitadaAgencia(int32_t pRemessaEstoque_Id, const std::string& pAgenciaDestino);

    Variant CarregarItensRemessaEstoqueAutoDlg(int32_t pImpresso, const std::string& pEmpresa,
                                               const std::string& pSeccionamento, const std::string& pProduto,
                                               TDateTime pDataIni, TDateTime pDataFim);
    Variant CarregarItensRemessaEstoqueRequisitada(const std::string& pEmpresa, const std::string& pSeccionamento,
                                                   const std::string& pProduto, TDateTime pDataIni,
                                                   TDateTime pDataFim);
    Variant VerificarImpressoComFuncionario(int32_t pImpresso, const std::string& pEmpresa,
                                            const std::string& pSeccionamento, const std::string& pProduto,
                                            TDateTime pDataIni, TDateTime pDataFim);
    Variant CarregarRemessaCobrador(int32_t pRemessa_Id);
    Variant ItensRecebido(int32_t pRemessa_Id);
    Variant ItensRecebidoRemessaEstoqueCob(int32_t pId);
    Variant ImprimirRemessa(int32_t pRemessa_Id);
    Variant ImprimirRemessaEstoqueCob(int32_t pId);

private:
    // `confirmando`: the confirmation's save, which alone turns a draft into a confirmed one.
    void GravarRemessa(TCLRemessaEstoque& r, bool confirmando);
    void GravarRemessaCob(TCLRemessaEstoqueCob& r, bool confirmando);
    void GravarInventarioRemessa(int32_t Remessa_Id, int32_t Seccionamento_Id, const std::string& Tipo);
    bool PassagensDaRemessa(int32_t Remessa_Id, bool requisitada);
};
