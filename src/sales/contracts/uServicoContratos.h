// uServicoContratos: `TServicoContratos`, what the point of sale reads around a sale and a
// company contract, published on the sales module by Publish: the contracts a customer
// may buy under, a sale's fiscal receipts, payments and header, an agent's confirmed
// sales, an insurance certificate, two yes/no questions and the discount-coupon writer
// (contracts/uServicoContratos.cpp); how a contract stands and what it may still sell
// (contracts/uServicoContratosSaldo.cpp).
//
// Connection: contract look-ups and balances read the read connection; the queries the
// screens run right after a write of their own, and the coupon writer, use the write
// connection. Each connection is taken when a method needs it. Opens no transaction: the
// coupon writer's statements join the caller's, if any. Every value a caller sends is
// bound. One instance serves one session: it is built for one call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TContextoChamada;
class TContrato;
class TCupomDesconto;
class TSMVendas;
namespace platform {
class Connection;
}

// Which company contracts an agency may sell under: one released to no agency in
// particular, or released to that agency. An SQL condition on the row `Contrato` that
// binds the agency's id as :Agencia. The point of sale's contract list shows by it and
// the requisition writers check the principal's contract by it, so the two cannot part.
std::string CondicaoContratoLiberado();

class TServicoContratos {
public:
    using TDateTime = platform::TDateTime;
    using Variant = platform::Variant;
    // One of the session's connections, asked for when a method needs it.
    using TConexao = std::function<platform::Connection*()>;

    TServicoContratos(TContextoChamada& Ctx, TConexao Gravacao, TConexao Leitura) : ctx_(Ctx), gravacao_(Gravacao), leitura_(Leitura) {}

    // The contract, sale-query and contract-balance methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // ---- Contracts and sale queries (uServicoContratos.cpp) ----
    Variant ConsultarContratoRequisitada(int32_t Cliente_Id, int32_t Seccionamento_Id);
    Variant ConsultarContratoCliente(int32_t Cliente_Id);
    // The requisition contract of an ALP's passages (write connection); 0s when none.
    void ConsultarContratoRequisitadaAlp(TContrato& Contrato, int32_t Alp_Id);
    // The contract of the ALP's own requisition; Contrato untouched when none.
    void CarregarContratoRequisitada(TContrato& Contrato, int32_t Alp_Id);
    Variant ConsultarNumCupomDescto(int32_t Cliente_Id, const std::string& NumCupomDescto);
    Variant ConsultarCupomFiscalVenda(int32_t pVenda_Id);
    // The agent's confirmed sales at the agency, newest first; 0 (or the zero date) drops
    // a filter.
    Variant ConsultarVenda(int32_t Venda_Id, int32_t Cliente_Id, const std::string& Agencia_Codigo,
                           const std::string& Agente_CodigoSAT, TDateTime DataRegistro);
    Variant DadosDaVenda(int32_t pVenda_Id);
    Variant FormasDePagamentoVenda(int32_t pVenda_Id);
    Variant PassagemFormaDePagamento(int32_t pPassagem_Id, int32_t pVenda_Id);
    Variant ConsultarCertificadoSeguroViagem(int32_t iCertificadoNumero, const std::string& sNumeroBilhete);
    // Whether a refund of the sale goes to a reimbursement account; a sale without
    // payments answers for the sale its BP-e ticket substituted, at most
    // kMaxPassosContaReembolso steps back and never through a sale twice (false then).
    bool ValidarPagamentoContaReembolso(int32_t pVenda_Id);
    // Steps back from a sale without payments: at most this many sales are visited.
    static constexpr int kMaxPassosContaReembolso = 10;
    // True when the agency issues vouchers and the departure lies more whole minutes away
    // from its local time than its limit.
    bool AgenciaEmiteVoucher(const std::string& sAgencia_Codigo, TDateTime pDataHoraViagem);
    // A new coupon with a code the database draws (returned in CupomDesconto). On TCP its
    // user and agency must be the principal's.
    bool GerarCupomDesconto(TCupomDesconto& CupomDesconto);

    // ---- Contract balance (uServicoContratosSaldo.cpp) ----
    // One statement each on the read connection with the contract id bound.
    Variant VerificarContratoRequisitada(int32_t Contrato_Id);
    Variant BuscarContratoRequisitadaItinerario(int32_t Contrato_Id);
    Variant BuscarContratoClienteItinerario(int32_t Contrato_Id);
    Variant BuscarContratoRequisitadaUF(int32_t Contrato_Id);

private:
    TContextoChamada& ctx_;
    TConexao gravacao_;
    TConexao leitura_;
};
