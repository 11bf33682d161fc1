// uEncomendaRegras: what the classic parcel module (TSMEncomendas) and the entity module
// (TSMEncomendaOO) share: the agency look-up by code, the tariff rule, the authorised
// discount under its row lock, the return check, the legs written from a packet and the
// leg delete. Every value a caller sends is bound. Functions that take a connection run
// on it (and so inside its transaction when one is open); the others take the session's
// connections themselves.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

namespace platform {
class Connection;
}

namespace encomenda {

inline constexpr const char* kMsgEncomendaNaoInformada = "Encomenda não informada.";
inline constexpr const char* kMsgEncomendaNaoEncontrada = "Encomenda não encontrada.";
inline constexpr const char* kMsgDevolucaoNaoInformada = "Devolução não informada.";
inline constexpr const char* kMsgSeccionamentoNaoEncontrado = "Seccionamento não encontrado: ";
inline constexpr const char* kMsgDescontoUtilizado = "Desconto autorizado já utilizado.";
inline constexpr const char* kMsgDescontoOutroCliente = "Desconto autorizado para outro cliente!";
inline constexpr const char* kMsgErroDevolver = "Erro ao devolver Encomenda.";
inline constexpr const char* kMsgDescontoNaoVerificado =
    "O desconto autorizado só pode ser aplicado pela verificação do código do desconto.";
inline constexpr const char* kMsgEncomendaLiberada = "Encomenda já liberada.\r Impossivel devolver!";
inline constexpr const char* kMsgEncomendaRetirada = "Encomenda já retirada pelo destinatário.\rImpossivel devolver!";
inline constexpr const char* kMsgEncomendaDevolvida = "Encomenda já devolvida.\rImpossivel devolver!";
inline constexpr const char* kMsgEncomendaOutroSeccionamento =
    "Operação recusada: a encomenda pertence a outro seccionamento.";

// What every list of legs reads: the distance and the transfer flag (select items), and
// the joins behind them and the agencies' codes and names (SeccInicial, SeccFinal).
inline constexpr const char* kSqlPernaKmTransferido =
    "Func_LinhaKmTotal(Linha.Codigo, SeccInicial.Codigo, SeccFinal.Codigo) AS KmTrecho, "
    "IF(EncomendaTransferencia.Viagem_ID IS NULL, \"NÃO\", \"SIM\") AS Transferido ";
inline constexpr const char* kSqlPernaDe =
    "FROM EncomendaExpedicao "
    "JOIN Viagem ON Viagem.Id = EncomendaExpedicao.Viagem_Id "
    "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
    "JOIN Linha ON Linha.Id = Horario.Linha_Id "
    "LEFT JOIN Seccionamento SeccInicial ON SeccInicial.Id = EncomendaExpedicao.Seccionamento_Id_Inicial "
    "LEFT JOIN Seccionamento SeccFinal ON SeccFinal.Id = EncomendaExpedicao.Seccionamento_Id_Final "
    "LEFT JOIN EncomendaTransferencia ON EncomendaTransferencia.EncomendaExpedicao_Id = EncomendaExpedicao.Id ";

// The owner checks of the parcel writers. A parcel is its issuing agency's
// (Seccionamento_Id_AgenciaEmitente); on a TCP session a write that names a parcel, or one
// of its legs, reads it on `c` (locked, inside the caller's transaction) and refuses with
// kMsgEncomendaOutroSeccionamento unless that agency is the principal's; a parcel with no
// agency recorded is refused. An id that names nothing passes (the writer answers its own
// "not found"), unless `exigir`: then it is refused with kMsgEncomendaNaoEncontrada, for a
// leg that would hang on no parcel, for every caller. Web and in-process callers pass the
// owner check.
void VerificarEncomendaDoPrincipal(platform::Connection& c, int32_t encomenda, bool exigir = false);
void VerificarExpedicaoDoPrincipal(platform::Connection& c, int32_t expedicao);
// A save of a parcel's row, on `c` inside the caller's transaction: a stored parcel (id
// not 0) is the principal's (as above); the issuing agency written is the principal's, and
// the issuing agent the principal's employee or, on an update, the one the parcel has.
void VerificarGravacaoDoPrincipal(platform::Connection& c, int32_t encomenda, int32_t agencia, int32_t agente);

// The agency's id by its code; 0 when no agency has it.
int32_t SeccionamentoIdPorCodigo(platform::Connection& c, const std::string& codigo);
// The same, refusing an unknown code with kMsgSeccionamentoNaoEncontrado + the code.
int32_t SeccionamentoIdExigido(platform::Connection& c, const std::string& codigo);

// D = valor x percentual / 100 at four decimals, halves to the even digit.
platform::Currency DescontoPercentual(platform::Currency valor, platform::Currency percentual);

// The promotional price of the pair in either direction (active rows only); false when none.
bool TarifaPromocional(platform::Connection& c, int32_t inicial, int32_t final, platform::Currency& valor);
// The value of the band with the smallest Km above the distance; 0 when none.
platform::Currency TarifaPorDistancia(platform::Connection& c, double distancia);
// The tariff less the authorised discount `desconto` at its percentage (0: none).
platform::Currency MenosDescontoAutorizado(platform::Connection& c, int32_t desconto, platform::Currency tarifa);
// The tariff rule: the promotion of the route's ends, else the distance band less the
// sender's standing discount.
platform::Currency TarifaDaRota(platform::Connection& c, int32_t inicial, int32_t final, double distancia,
                                int32_t remetente);
// A stored parcel's route as the loader prices it: the first leg's start agency, the last
// leg's end agency (legs in id order) and the sum of the legs' kilometres, on `c`.
struct TRotaPernas {
    bool TemPernas = false;
    int32_t Inicial = 0;
    int32_t Final = 0;
    double Distancia = 0;
};
TRotaPernas RotaDasPernas(platform::Connection& c, int32_t encomenda);
// The tariff of a stored parcel from its legs in id order, each leg's kilometres rounded
// to a whole number, read on `leitura`.
platform::Currency CalcularTarifa(platform::Connection& leitura, int32_t encomenda);

// What a save of a parcel's row may carry, checked on `c` inside the caller's transaction
// with the row locked (an update of an unknown id raises kMsgEncomendaNaoEncontrada):
// the authorised discount the row already has (none for a new parcel), or `verificado`,
// the one VerificarDescontoAutorizado has just checked (0 for none); and, once the parcel
// has legs, the tariff the rule gives its route and sender less that discount. A parcel
// registered before its legs has no route yet to price.
void VerificarValoresEncomenda(platform::Connection& c, int32_t encomenda, int32_t remetente, int32_t desconto,
                               platform::Currency valor, int32_t verificado);

// The route of a parcel as the authorised discount compares it.
struct TRotaCortesia {
    int32_t InicialId = 0;
    int32_t FinalId = 0;
    std::string InicialTexto;
    std::string FinalTexto;
};

struct TDescontoAplicado {
    int32_t Id = 0;
    platform::Currency Tarifa;
};

// Checks the authorised discount `codigo` for the sender and route and gives the discounted
// tariff. Runs on `c`, which must hold an open transaction: the discount's row stays
// locked until the caller, having saved the parcel, commits, so two terminals with one
// code at the same moment serve it once; the second gets kMsgDescontoUtilizado.
TDescontoAplicado VerificarDescontoAutorizado(platform::Connection& c, const std::string& codigo, int32_t remetente,
                                              const TRotaCortesia& rota, platform::Currency tarifa);

// Whether the parcel may still be returned: neither released ("Saída") nor picked up.
// Read on `leitura`. Never raises: a failure answers false.
bool VerificarDevolucao(platform::Connection& leitura, int32_t encomenda);

// Registers the return of a parcel on `c` in a transaction of its own at READ COMMITTED
// (inside a caller's transaction, as a savepoint of it): under the parcel's row lock a
// parcel released, picked up or already returned is refused (kMsgEncomendaLiberada,
// kMsgEncomendaRetirada, kMsgEncomendaDevolvida; an unknown one kMsgEncomendaNaoEncontrada),
// so two terminals returning one parcel return it once. The return is read back where it
// was written; kMsgErroDevolver when it is not there.
void GravarDevolucao(platform::Connection& c, int32_t encomenda, int32_t agente, platform::TDateTime data,
                     platform::TDateTime hora, const std::string& motivo);

// The legs of a packet written in one transaction on `c` (an insert for Id 0, else an
// update), the agencies taken from the code columns given; an
// unknown code rolls every row back. True when the last statement changed exactly one
// row; `vazio` for a packet without rows.
bool InserirExpedicaoPacote(platform::Connection& c, const platform::Variant& pacote, const char* colunaInicial,
                            const char* colunaFinal, bool vazio);

// Deletes one leg on `c`, refused unless it is the principal's; the rows the statement removed.
uint64_t ExcluirExpedicao(platform::Connection& c, int32_t expedicao);

}  // namespace encomenda
