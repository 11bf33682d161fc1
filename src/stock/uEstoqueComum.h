// uEstoqueComum: what the form-stock modules share: the joins from a product to a form's
// identity and the checks a shipment's items go through (whole packages, available
// numbers).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/db/Query.h"

class TContextoChamada;
namespace platform {
class MemTable;
}

namespace estoque {

// From `Produto` to its company, form attributes, model and series.
inline constexpr const char* kJuncaoImpresso =
    " LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa"
    " LEFT JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id"
    " LEFT JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id"
    " LEFT JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id ";

// A shipment kind's tables: header, items and the items' key to their header.
struct TTabelasRemessa {
    const char* Cabecalho;   // RemessaEstoque
    const char* Item;        // RemessaEstoqueItem
    const char* ChaveItem;   // RemessaEstoque_Id
};
inline constexpr TTabelasRemessa kRemessaAgencia{"RemessaEstoque", "RemessaEstoqueItem", "RemessaEstoque_Id"};
inline constexpr TTabelasRemessa kRemessaCobrador{"RemessaEstoqueCob", "RemessaEstoqueCobItem", "RemessaEstoqueCob_Id"};

// The items whose product's package is indivisible and whose interval is not made of
// whole packages: Codigo, Descricao, NumeroInicial, NumeroFinal, by item id. Parameter :Id.
std::string SqlEmbalagensIndivisiveis(const TTabelasRemessa& t);
// The items whose count of available numbers (the counting function named, given the
// header's origin agency) differs from the interval's size, by item id. Parameter :Id.
// With the form identity: Produto_Codigo, Produto_Descricao, Empresa_Codigo,
// ModeloImpresso_Codigo, SerieImpresso_Codigo, NumeroInicial, NumeroFinal, QtdRemessa,
// QtdDisponivel; without: the same less the three form codes.
std::string SqlProdutoDisponivel(const TTabelasRemessa& t, const char* funcao, bool comImpresso);

// An interval of numbers of one product, as a shipment or write-off item holds it.
struct TIntervaloProduto {
    int32_t Produto_Id = 0;
    int32_t NumeroInicial = 0;
    int32_t NumeroFinal = 0;
};

// Calls `f` once per block of at most 1000 numbers of first..last with the condition
// "Numero IN (...)" naming them. Statements that change or lock forms name the numbers:
// a range would also lock the key after it, the first form of another product, and hold
// up a terminal working on that one.
void PorBlocoDeNumeros(int32_t inicial, int32_t final_, const std::function<void(const std::string& condicao)>& f);

// Locks the forms of the intervals (FOR UPDATE) in product and number order whatever the
// intervals' order, so two transactions sharing forms wait for each other instead of
// deadlocking.
void TravarImpressos(platform::Connection& c, std::vector<TIntervaloProduto> intervalos);

// The packet of the query's rows, or an empty variant when it has none.
platform::Variant PacoteSeHouverLinhas(const TContextoChamada& ctx, std::unique_ptr<platform::Query> q);

// Refusals the shipment and the write-off give an interval alike.
inline constexpr const char* kMsgIntervaloInvalido = "Intervalo inválido.";
inline constexpr const char* kMsgDuplicado = "O intervalo informado está duplicado.";

// The packet of the table's rows.
platform::Variant PacoteDe(platform::MemTable& t);

// Binds a ticket key to the statement's :Empresa, :Modelo, :Serie and :Bilhete as given
// (the statement pads what it must).
void VincularChavePassagem(platform::Query& q, const std::string& empresa, const std::string& modelo,
                           const std::string& serie, const std::string& bilhete);

// The kind of form a ticket is issued on, from its model code: "ECF..." (the first three
// characters as given, any case), "VOUCHER" (trimmed; exactly, unless `voucherEmQualquerCaixa`),
// "BPE..." (trimmed, any case), else a pre-printed form.
enum class TTipoFormulario { PrePImpresso, ECF, BPe, Voucher };
TTipoFormulario TipoFormulario(const std::string& Modelo_Codigo, bool voucherEmQualquerCaixa);

// A counter-issued ticket's history entry: operation, the database's date and time, the
// session's agency and employee, and the key the client named, each line ended by CR LF.
std::string TextoHistoricoEmissao(const std::string& operacao, platform::Connection& c, const std::string& agencia,
                                  const std::string& agenciaNome, const std::string& funcionario,
                                  const std::string& funcionarioNome, const std::string& chave);

// The employee codes a counter-issued ticket is written under: the session's employee
// and the ticket's operator (and its confirming operator, when one is named). On a TCP
// session each must be the principal's own, so no one issues in another agent's name.
void VerificarOperadoresDoPrincipal(const std::string& funcionarioSessao, const std::string& operador,
                                    const std::string& operadorConfirmacao);

// A shipment belongs to the agency that sends it and to the one that receives it (an agent
// shipment, inside one agency, to that agency). On a TCP session a write that names a
// shipment by id (`cabecalho`: RemessaEstoque, RemessaEstoqueCob or RemessaEstoqueAgente)
// reads its agencies on `c`, locking the row, and refuses unless the principal's agency is
// one of them; a shipment that records neither is refused. An id naming no shipment
// passes (the writer answers its own "not found"); web and in-process callers pass.
inline constexpr const char* kMsgRemessaOutroSeccionamento =
    "Operação recusada: a remessa pertence a outro seccionamento.";
// Which of its agencies a writer needs: either; the sending one, which alone makes, edits
// and confirms a shipment of its forms (and hands them to the conductor); the receiving
// one, which alone receives them. An agent shipment's agency is both.
enum class TLadoRemessa { Qualquer, Origem, Destino };
inline constexpr const char* kMsgRemessaSoOrigem =
    "Operação recusada: só o seccionamento de origem cria, altera e confirma a remessa.";
inline constexpr const char* kMsgRemessaSoDestino =
    "Operação recusada: só o seccionamento de destino recebe a remessa.";
void VerificarRemessaDoPrincipal(platform::Connection& c, const std::string& cabecalho, int32_t id,
                                 TLadoRemessa lado = TLadoRemessa::Qualquer);
// The agency a shipment is saved with (`Seccionamento_Id_Origem`, or an agent shipment's
// agency) must be the principal's on a TCP session; 0 is refused.
void VerificarOrigemDoPrincipal(int32_t Seccionamento_Id_Origem);

// A shipment moves only draft -> confirmed -> received, each step by its own writer: the
// refusals of the writers that would skip or undo one.
inline constexpr const char* kMsgRemessaJaConfirmada = "Esta remessa já foi confirmada.";
inline constexpr const char* kMsgRemessaConfirmadaImutavel =
    "Operação recusada: uma remessa confirmada não pode ser alterada.";
inline constexpr const char* kMsgRemessaConfirmaPelaConfirmacao =
    "Operação recusada: a remessa é confirmada pela confirmação, que confere os seus impressos.";
inline constexpr const char* kMsgRemessaRecebePeloRecebimento =
    "Operação recusada: a remessa é recebida pelo recebimento, no seccionamento de destino.";

// True when the calling TCP session's principal holds the back-office permission the
// support module's corrections need (the user administration permission); false for any
// other caller.
bool PrincipalDaRetaguarda();

// Rewraps an error in `prefixo` + its message; a lost lock conflict goes through as it is,
// so the retry still sees it.
[[noreturn]] void RelancarComPrefixo(const std::exception& e, const std::string& prefixo);

}  // namespace estoque
