// uBPeDocumentoVenda: the filling of a sale ticket's BP-e document, the middle of the
// issue of a sale (after the agency check and the insurance and voucher gates, before the
// send or the print). From the ticket row (the second version's print packet plus
// TipoBilheteIntransferivel), the sale's payment packet and the call's parameters it fills,
// on the caller's TKaBPE:
//   - the state's ICMS base reduction (ReducaoICMSRO);
//   - the identification, agency, issuer, reprint, ticket, passenger, substitution and trip
//     groups;
//   - the money side: value group with its discount type, benefit texts and components,
//     the ICMS group and exactly the payments the ticket's kind gives;
//   - intermediation, boarding sequence and companion flag, the component's print settings;
//   - the texts for the tax authority and the taxpayer, composed once per ticket and stored
//     (a later call reads them back, whatever the parameters say by then).
// Every step writes its lines to the daily issue log (uBPeLogEmissao.h).
//
// Money is taken from the packet as Currency and computed as Currency; a document amount
// that is rounded goes to the cent with halves to the even neighbour; the model holds the
// results as floats in reais.
//
// The caller owns the session check: Sessao must already be the caller's principal. The
// packet row is edited in memory in two places (TarifaTipo of ticket type "15", a negative
// DescontoValor), never written back. Statements run on the session's write connection;
// the only write is the stored texts. A filler belongs to one call on one thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

class TKaBPE;
class TSMBPe;
class TConsultasVenda;
class TKaBPe_Passageiro;
class TSessao;
class TEmissaoBPe;
class TDadosPassagemSubstituicao;
class TLogEmissaoBPe;
class TParametrosBPe;
namespace platform {
class MemTable;
class DataSet;
}  // namespace platform

// The program's PAF-BPe identification, written after "#MD5" in the taxpayer text of the
// states that ask for it: the same for every ticket, supplied with the build.
inline constexpr char kPAFBPeMD5[] = "F291E0B3376B671857E3E670FC451273";

struct TEntradaDocumentoBPe {
    TEntradaDocumentoBPe(platform::MemTable& passagem, platform::DataSet* pagamento, const TEmissaoBPe& dadosEmisao,
                         const TDadosPassagemSubstituicao& dados, const TSessao& sessao)
        : Passagem(passagem), Pagamento(pagamento), DadosEmisao(dadosEmisao), Dados(dados), Sessao(sessao) {}

    platform::MemTable& Passagem;         // on the ticket's row
    platform::DataSet* Pagamento;         // nullptr: the call brought no payment packet
    const TEmissaoBPe& DadosEmisao;
    const TDadosPassagemSubstituicao& Dados;
    const TSessao& Sessao;                // already matched to the caller's principal
    bool eReimpressao = false;
    std::string AChaveAcesso;
    std::string AProtocolo;
    int32_t ABPeTipoEvento = 0;
    bool eVoucher = false;                // Modelo trimmed is "VOUCHER"
    bool AgenciaOK = false;               // the agency check found nothing missing
    TParametrosBPe* Parametros = nullptr; // the call's settings; nullptr: the filler reads its own
};

// Fills `bpe` (cleared by the caller with LimparDadosClasse) for the ticket. `modulo` is the
// BP-e module of the call's session, whose checks and stored texts the filler uses. Errors
// (a packet field missing or not converting, a parameter not configured, a failed lookup)
// pass out unchanged.
void PreencherDocumentoBPeVenda(TSMBPe& modulo, TEntradaDocumentoBPe& entrada, TKaBPE& bpe, TLogEmissaoBPe& log);

// The groups the document of a sale ticket and that of a voucher conversion fill alike,
// from a row of either (the packet's or the procedure's columns of the same names): the
// selling agency's data (not its OK flag), the issuing company, the trip, and the
// passenger texts of the ticket type (Passagem.OrigemUF already set).
void PreencherAgenciaBPe(TKaBPE& bpe, const platform::DataSet& linha);
void PreencherEmitenteBPe(TKaBPE& bpe, const platform::DataSet& linha);
void PreencherViagemBPe(TKaBPE& bpe, const platform::DataSet& linha);
void PreencherMensagensPassagemBPe(TKaBPE& bpe, const std::string& tipoBilhete);
void PreencherMensagensPassagemBPe(TKaBPE& bpe, const std::string& tipoBilhete, TParametrosBPe& parametros);
// The ticket group from the row (its type with the description, identity, places, boarding
// time, passenger texts and contact); the caller sets TipoBilh, the transferability text
// and the document.
void PreencherPassagemBPe(TSMBPe& modulo, TKaBPE& bpe, const platform::DataSet& linha);
void PreencherPassagemBPe(TSMBPe& modulo, TKaBPE& bpe, const platform::DataSet& linha, TParametrosBPe& parametros);
// The passenger's document number and its kind by the type text (exact).
void DocumentoPassageiroBPe(TKaBPe_Passageiro& pa, const std::string& documento, const std::string& tipo);
// The ticket's CCE (6 digits) and DAV (10 digits) numbers, empty when there is none.
void NumerosFiscaisBPe(TKaBPE& bpe, TConsultasVenda& vendas, int32_t Passagem_Id);
// A reply in contingency: the document takes its key, series, number and reason, and the
// entry into contingency is `agora`.
void AplicarContingenciaBPe(TKaBPE& bpe, platform::TDateTime agora);

// The text a BP-e's QR code holds when the service issued it: the state's QR-code address,
// "?chBPe=", the access key, "&tpAmb=" and the environment. A base that already holds the
// key (a packet that carries the whole text) is the text itself.
std::string TextoQRCodeBPe(const std::string& base, const std::string& chave, int32_t tipoAmbiente);
// The same text as an SQL expression over the BP-e item `i` (its ChaveAcesso) and the
// state's service row `ws` (its URLQRCode): the bare address while there is no key.
extern const char* const kSqlTextoQRCodeBPe;

// Money to the cent, halves to the even cent (as the document holds it); a rate in percent
// of an amount, rounded the same way; a date plus a time of day.
double CentavosBPe(platform::Currency v);
platform::Currency PercentualBPe(platform::Currency taxa, platform::Currency base);
platform::TDateTime DataMaisHoraBPe(platform::TDateTime data, platform::TDateTime hora);

// The boarding agency's current local time ("Func_HoraLocalSecc"); the database server's
// clock when the agency is unknown.
platform::TDateTime HoraLocalAgenciaEmbarque(int32_t Embarque_Id);
// The boarding agency's state time zone in minutes; 0 when unknown.
int32_t FusoHorarioAgenciaEmbarque(int32_t Embarque_Id);
// Both of the above in one statement.
void HoraEFusoAgenciaEmbarque(int32_t Embarque_Id, platform::TDateTime& hora, int32_t& fuso);
