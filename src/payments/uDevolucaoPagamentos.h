// uDevolucaoPagamentos: what every refund writer shares: the amount a ticket may give back,
// what its sale's payments still hold, the spread of a refunded ticket's money over those
// payments (refund-payment rows, newest payment first) and the numbering of a refund.
// Everything runs on the caller's connection inside the caller's transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "sales/changes/uLimiteDevolucao.h"

class TContaReembolso;
class TSessao;
namespace platform {
class Connection;
class Query;
}

namespace devolucao {

// SQL pieces about ticket P that the refund checks share.
// The pre-printed form of the ticket (its company's product of that model and series).
inline constexpr const char* kFormularioDaPassagem =
    "FROM ProdutoIndividual AS PI JOIN Produto AS PR ON PR.Id = PI.Produto_Id "
    "JOIN PessoaEmpresa AS PF ON PF.Pessoa_Id = PR.Pessoa_Id_Empresa AND PF.Codigo = P.Codigo "
    "JOIN ProdutoImpresso AS PIm ON PIm.Produto_Id = PR.Id "
    "JOIN ModeloImpresso AS MI ON MI.Id = PIm.ModeloImpresso_Id AND MI.Codigo = TRIM(P.Modelo) "
    "JOIN SerieImpresso AS SI ON SI.Id = PIm.SerieImpresso_Id AND SI.Codigo = TRIM(P.Serie) "
    "WHERE PI.Numero = CAST(P.Bilhete AS UNSIGNED) ORDER BY PI.Id LIMIT 1";

// Whether ticket P is in a requisition whose invoice is still to be received.
inline constexpr const char* kPassagemFaturada =
    "EXISTS(SELECT 1 FROM PassagemTemp AS PT JOIN FaturaItem AS FI ON FI.Requisicao_Id = PT.Requisicao_Id "
    "JOIN ContaReceber AS CR ON CR.Fatura_Id = FI.Fatura_Id AND CR.Ativo = 1 AND CR.DataRecebimento IS NULL "
    "WHERE PT.A50Codigo = P.Codigo AND PT.A50cModelo = LPAD(TRIM(P.Modelo), 10, ' ') "
    "AND PT.A50cSerie = LPAD(TRIM(P.Serie), 5, ' ') AND PT.A50cBilhete = P.Bilhete)";

// What the ticket may give back and what its sale's payments still hold: the refund rule's
// own look-ups (sales/changes/uLimiteDevolucao.h), which every refund writer shares.
using limitedevolucao::PagamentosDisponiveis;
using limitedevolucao::TotalDevolvivel;
using TPagamentoDisponivel = limitedevolucao::TPagamentoDisponivel;

// The kinds that go back at the agency (cash, PIX, debit card, wallet), on the card
// invoice and as cashback (letter case ignored).
bool TipoAgencia(const std::string& Tipo);
bool TipoFatura(const std::string& Tipo);
bool TipoCashback(const std::string& Tipo);

// One ticket's money spread over its sale's payments. Item 0 writes the rows without an
// item (the older confirmation); a Conta makes each general share ("Solicitação" mode)
// linked to the customer's reimbursement account when HabilitaDevolucaoContaReembolso is on.
struct TRateio {
    int32_t Devolucao_Id = 0;
    int32_t Item_Id = 0;
    int32_t Passagem_Id = 0;
    platform::Currency Agencia, Fatura, Cashback;
    TContaReembolso* Conta = nullptr;
};
void Ratear(platform::Connection& c, const TRateio& r);

// Confirms and numbers the refund (the highest confirmed number plus one, 1 for the first)
// with its totals; the number is read under a lock held to the caller's commit.
struct TTotais {
    platform::Currency Multa, Cashback, Fatura, Agencia;
};
int32_t Numerar(platform::Connection& c, int32_t Devolucao_Id, const TTotais& t, bool comCashback);

// A refund's entry of a ticket's history: the operation line, then the server, the
// session's agency, the database's date and time and the session's agent, each ended by
// CR LF.
std::string TextoHistorico(const std::string& Operacao, const TSessao& Sessao);

// Raises the refusal of a ticket that already has a live refund, from the found row's
// Empresa, Modelo, Serie, Bilhete and Numero.
[[noreturn]] void RecusarDuplicada(platform::Query& q);

// The next refund number (the highest confirmed number plus one, 1 for the first), read
// under a lock held to the caller's commit.
int32_t ProximoNumero(platform::Connection& c);

}  // namespace devolucao
