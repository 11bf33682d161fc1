// uUtil: the ticket-history writer and the small look-ups of lines and agencies that the
// agency reports and the sales code share, plus the database clock and a row copier.
// Everything here runs on the connection the caller gives (its session's write
// connection for the history, so the entry joins the caller's transaction; its read
// connection for the look-ups) and binds every value as a parameter.
//
// A ticket's history lies in DaRod.MSATA63, one text block per operation, numbered "01",
// "02", ... per ticket key (company, model, series, number of DaRod.MSGPA50). The next
// number is taken while the ticket row is locked in the caller's transaction, so two
// sessions writing to one ticket at once never share a number; the column holds two
// digits, and a ticket that already has 99 lines refuses the 100th with a clear message
// rather than writing a cut number.
#pragma once

#include <cstdint>
#include <string>

#include "base/uClassHistoricoPassagem.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace platform {
class Connection;
class Query;
class MemTable;
}  // namespace platform

// A bus company: its company code and name.
struct TDadosEmpresa {
    std::string Codigo;
    std::string Nome;
};

// A ticket and its share of a payment.
struct TPassagemRateio {
    int32_t Id = 0;
    platform::Currency Total;
};

// One row of an outside-service gateway table.
struct TKaPassagemGateway {
    int32_t Id = 0;
    std::string Category;
    std::string Description;
    bool Active = false;
    std::string Host;
    std::string User;
    std::string Password;
    std::string Token;
};

// The most history lines one ticket can hold (the order column's two digits).
inline constexpr int kMaxOrdemHistorico = 99;

// The history text block of an entry, lines separated by CR LF: operation, authorisation
// (only when given), server port, agency, user, the server's date and time, then the
// entry's free text as it stands.
std::string TextoHistoricoOperacao(const THistoricoPassagem& Historico, int ServidorDS,
                                   platform::TDateTime DataHora);

// Appends the entry to its ticket's history on Conexao (inside the caller's transaction
// when one is open; otherwise in a short one of its own, so the ticket lock holds until
// the line is written). Passagem_Id 0 does nothing. Raises "Passagem não encontrada no
// sistema: <id>" for an unknown ticket and the history-full message past 99 lines;
// database errors pass unchanged. On an error nothing of the entry is kept and the
// caller's transaction stays open.
void GravarHistoricoOperacao(platform::Connection& Conexao, const THistoricoPassagem& Historico);
// The same writer for an entry whose text the caller composed: Texto is stored as given.
// Passagem_Id 0 or an unknown ticket writes nothing and raises nothing (false).
bool GravarHistoricoTexto(platform::Connection& Conexao, int32_t Passagem_Id, const std::string& Texto);

// The TCP port this server instance is configured with, as the history texts show it:
// key "DataSnapPortaTCP" of section "ConfigPadrao" of the instance's INI file, read anew
// at each call; 0 when missing.
int ServidorDSConfigurado();

// The database server's current date and time.
platform::TDateTime DataHoraAtual(platform::Connection& Conexao);

// The company operating a line, and the one that operated it before; both fields empty
// for an unknown line or one without a company.
TDadosEmpresa EmpresaLinha(platform::Connection& Conexao, const std::string& pLinha_Codigo);
TDadosEmpresa EmpresaAnteriorLinha(platform::Connection& Conexao, const std::string& pLinha_Codigo);

// "<origin agency> x <destination agency>" of a line; " x " for an unknown line.
std::string OrigemDestinoLinha(platform::Connection& Conexao, const std::string& pLinha_Codigo);
// "Origem.: <origin> - Destino: <destination>" in direction 1; any other direction
// swaps the two names.
std::string OrigemDestinoSentido(platform::Connection& Conexao, const std::string& pLinha_Codigo,
                                 int32_t pSentido);
// The agency codes of the line's route in that direction, by distance, each followed by
// "|" ("001|045|120|"); "" when none.
std::string SeccionamentosItinerario(platform::Connection& Conexao, const std::string& pLinha_Codigo,
                                     const std::string& pSentido);
// True when both agencies lie in the same state; false when either is unknown.
bool LinhaEstadual(platform::Connection& Conexao, const std::string& pOrigem_Codigo,
                   const std::string& pDestino_Codigo);
// The agency's name cut or filled with blanks to exactly 30 characters (30 blanks for an
// unknown code).
std::string NomeSeccionamento(platform::Connection& Conexao, const std::string& pCodigo);

// Opens the query when it is closed and appends to the client dataset one row per query
// row from the current one to the end, copying every field of the dataset from the query
// field of the same name (a missing one raises "Field 'X' not found").
void CopiarRegistros(platform::Query& Origem, platform::MemTable& Destino);
