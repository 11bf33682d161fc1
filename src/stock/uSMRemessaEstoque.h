// uSMRemessaEstoque: the classic, dataset-based module of form shipments. It owns the
// shipments between agents of one agency (edited through dspRemessaAgente, confirmed and
// reversed here), confirms conductor shipments and assigns their conductor, receives all
// three kinds of shipment at their destination, and lists shipments, stock intervals and
// prints.
//
// Files:
//   uSMRemessaEstoque.cpp        the providers, confirmations, receipt and reversals
//   uSMRemessaEstoqueListas.cpp  the listings, stock intervals and prints
//
// Connections: the calling session's (reads on the read connection unless a comment says
// otherwise; writes on the write connection). One instance serves one session.
//
// A shipment moves draft -> confirmed -> received: the sending agency confirms it (an agent
// shipment's agency is both sender and receiver), the receiving agency receives it once it
// is confirmed, in one step or in the staged steps.
//
// A form never moves twice under two terminals: confirmations repeat their availability
// check inside their transaction with the forms locked, and receipt and reversals read
// the header under its lock, so the second of two answers with the failed check or with
// "Esta remessa já foi recebida." / "Este registro já foi estornado.".
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Agencia.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMRemessaEstoque : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;

    static void Publish(platform::rpc::MethodTable<TSMRemessaEstoque>& t);
    void OnCreate() override;

    // ---- Agent shipments ----

    // Puts the forms of every item in transit and confirms the header. Raises
    // "Produto individual não pertence ao seccionamento!" when a number has no form at the
    // shipment's agency, and the availability message when a form is no longer the origin
    // agent's to pass on (another terminal took it first).
    void ConfirmarRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id);
    Variant VerificarEmbalagemIndivisivel(int32_t pRemessaEstoqueAgente_Id);
    Variant VerificarRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id);
    void EstornarRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id, int32_t pUsuario_Id, const std::string& pObs);

    // ---- Conductor shipments ----

    // One transaction: with EmTransito the items' forms must still be available at the
    // origin (else the availability message and nothing changes).
    void ConfirmarRemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id, bool EmTransito);
    void GravarCobrador(int32_t pRemessaEstoque_Id, int32_t pCobrador_Id);
    int32_t VerificaDuplicacaoDeIntervalo(int32_t RemesaEstoqueCob_Id, int32_t Item_Id, int32_t Produto_Id,
                                          int32_t NumeroInicial, int32_t NumeroFinal);
    void GerarEstornoRemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id, int32_t Usuario_Id, const std::string& Obs);

    // ---- Receipt of any kind ("ctAgencia", "ctAgente", "ctCobrador") ----

    void VerificarRemessaEstoque(int32_t pRemessaEstoque_Id, const std::string& pTipoRemessa);
    void BaixarRemessaEstoqueRec(int32_t pRemessaEstoque_Id, int32_t pUsuario_Id, const std::string& pTipoRemessa);
    // The receipt's single steps, for clients that receive in stages; none opens a
    // transaction.
    void GerarRemessaEstoqueItemRec(int32_t pRemessaEstoque_Id, const std::string& pTipoRemessa);
    void AtualizarProdutoIndividual(int32_t pRemessaEstoque_Id, const std::string& pTipoRemessa);
    void AtualizarRemessaEstoque(int32_t pRemessaEstoque_Id, int32_t pUsuario_Id, const std::string& pTipoRemessa);

    // ---- Listings and prints (uSMRemessaEstoqueListas.cpp) ----

    void CarregarConsEstoqueIntervalo(TConsEstoqueIntervalo& pConsEstoqueIntervalo, Variant& pProduto,
                                      Variant& pIntervalo);
    Variant ImprimirConsEstoqueIntervalo(TConsEstoqueIntervalo& pConsEstoqueIntervalo);
    Variant CarregarConsRemessaEstoque(const TRemessaEstoqueClass& pRemessaEstoque);
    Variant CarregarRemessaEstoqueAgente(const TRemessaEstoqueClass& pRemessaEstoque);
    Variant CarregarRemessa(const std::string& pSeccOrigem_Codigo, const std::string& pSeccDestino_Codigo,
                            const std::string& pAgenteDestino_Codigo, const std::string& pProduto_Codigo,
                            const std::string& TipoRemessa);
    Variant CarregarItensRemessa(int32_t pRemessa_Id, const std::string& TipoRemessa);
    Variant CarregarItensAutomaticoAgenteAgencia(int32_t pTodos, const std::string& pAgencia_Codigo,
                                                 const std::string& pAgenteOrigem_Codigo, TDateTime pDataInicial,
                                                 TDateTime pDataFinal);
    Variant CarregarProdutoAutomaticoAgente(const std::string& pAgencia_Codigo, const std::string& pAgenteOrigem_Codigo);
    Variant CarregarRemessaViagem(int32_t pRemessaEstoqueCob_Id);
    Variant DetalhesRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id);
    Variant DetalhesRemessaEstoqueCob(int32_t RemessaEstoqueCob_Id);
    Variant RemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id) { return DetalhesRemessaEstoqueCob(RemessaEstoqueCob_Id); }
    Variant ItensConsRemessaEstoque(int32_t pRemessaEstoque_Id);
    Variant ItensRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id);
    Variant ImprimirRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id);
    Variant ImprimirRemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id);
};
