// uSMBaixaEstoqueOO: stock write-offs of numbered forms at an agency (cancellation,
// consumption, loss, destruction) as TCLBaixaEstoque entities: load, save with their item
// checks, confirm, reverse. Cancelling passenger-ticket forms cancels their ticket records
// (and linked tickets), creates a cancelled record for a form that never had one; a loss
// is written into each ticket's history.
//
// Connections: the calling session's (reads on the read connection unless a comment says
// otherwise). One instance serves one session.
//
// A form is never written off twice under two terminals: the transactional confirmations
// lock the forms of their items and count them again for their kind before any flag is
// set; a lost race answers false as a failed check. A write-off is reversed once, under its
// header's lock, and only as the kind its header records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "stock/tbBaixaEstoque.h"

class TSMBaixaEstoqueOO : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMBaixaEstoqueOO>& t);

    std::shared_ptr<TCLBaixaEstoque> CarregarDados(int32_t pId);
    Variant BaixaEstoque(int32_t pId);
    // Saves the header and every item not already stored with the same product and
    // interval; an item overlapping another raises "O intervalo informado está duplicado."
    // and nothing is saved. The object comes back with its keys.
    void Execute(TCLBaixaEstoque& pBaixaEstoque);
    bool ExistsBaixaEstoqueItem(int32_t pId);
    void ExcluirBaixaEstoqueItem(int32_t pId);
    int32_t VerificarEmbalagemIndivisivel(int32_t pProduto_Id);
    void VerificarDuplicacaoDoIntervalo(int32_t pBaixaEstoque_Id, int32_t pItem_Id, int32_t pProduto_Id,
                                        int32_t pNumeroInicial, int32_t pNumeroFinal);
    // How many forms of the interval may not be written off for the kind (0: all may).
    int32_t ProdutoDisponivel(int32_t pProduto_Id, int32_t pNumeroInicial, int32_t pNumeroFinal,
                              int32_t pSeccionamento_Id, const std::string& pTipo);
    Variant VerificarBaixaPassagemCaixa(int32_t pBaixaEstoque_Id, bool pPermissaoRequisitadaDataCaixa);
    // Confirms the header only (no transaction, no form changed).
    void ConfirmarBaixaEstoque(const TCLBaixaEstoque& pBaixaEstoque, bool actAlterarDataBaixaEstoque);
    bool BaseConfirmarBaixaEstoque(const TCLBaixaEstoque& pBaixaEstoque, const std::string& pTipo,
                                   bool actAlterarDataBaixaEstoque, Variant& pPassagemDevolvida);
    bool ConfirmarBaixaEstoqueCancelamento(const TCLBaixaEstoque& pBaixaEstoque, bool actAlterarDataBaixaEstoque,
                                           Variant& pPassagemCaixa, Variant& pDescontoCaixa, Variant& pPassagemMarcada,
                                           Variant& pPassagensOutrasValidacoes, Variant& pPassagemDevolvida,
                                           bool actPermitirCancelamentoRequisitadaDataCaixa);
    void EstornarBaixa(const TCLEstornoBaixaEstoque& pEstorno, const std::string& pTipo);
};
