// uEventoSeccionamento: `TEventoSeccionamento`, the agency look-ups of the reference module
// (TSMEvento, uSMEvento.h): an agency's id, kind, state and flags, its row for a typed
// code, its voucher-issuing company and intermediation, the agency permission template,
// alternative boarding points of a trip, local time and offset, kilometre and direction
// on a line, region and date rules, the parameter reader for clients and the e-mail queue
// writer.
//
// Connection: the write or read connection it is built with, as each method states
// (uConexaoPrecificacao.h; one connection may serve both). It opens no transaction: the
// e-mail queue writer adds its row on the write connection, inside the caller's transaction
// when one is open. It keeps nothing between calls; a caller builds it on the connections
// it works on (TEventoSeccionamento(conexao).Member(...)), the reference module's accessor
// builds one per call on the session's.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Email.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "pricing/uConexaoPrecificacao.h"

class TEventoSeccionamento : public TConexaoPrecificacao {
public:
    using TConexaoPrecificacao::TConexaoPrecificacao;

    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;


    int32_t Seccionamento_Id(const std::string& Codigo);
    std::string Seccionamento_Tipo(const std::string& Codigo);
    std::string Seccionamento_UF(const std::string& Codigo);
    std::string SeccionamentoUF(const std::string& Codigo);
    int32_t Seccionamento_BloqueioReservaPoltrona(const std::string& Codigo);
    Variant SeccionamentoSetText(const std::string& Text, const std::string& Filtro);
    bool SeccionamentoBloqueadoVendaGratuidade(const std::string& sCodigo);
    bool AgenciaBloqueadaVendaDinheiro(int32_t iSeccionamento_Id);
    bool AgenciaAtendeKaCARD(const std::string& sSeccionamento_Codigo);
    bool VerificarSeEmiteTaxaEmbarque(int32_t pSeccionamento_Id);
    std::string PessaEmpresaSeccionamentoEmitente(const std::string& sSeccionamento_Codigo);
    bool VerificarIntermediacaoAtiva(const std::string& Seccionamento_Codigo);
    std::string VerificarIntermediacaoTipoTrecho(const std::string& Seccionamento_Codigo);
    std::string FiltroSetor(const std::string& CampoSeccionamento_Id);
    Variant CarregarListaSeccionamentoEmbarqueAlternativo(int32_t iViagem_Id, const std::string& sCodigo_Embarque);
    int32_t Seccionamento_TimeZone(const std::string& Codigo);
    TDateTime Seccionamento_DataHora(const std::string& Codigo);
    int32_t Seccionamento_Fuso(const std::string& Codigo);
    double BuscarSeccKm(const std::string& Seccionamento_Codigo, const std::string& Linha_Codigo);
    double BuscarSentido(const std::string& Origem, const std::string& Destino, const std::string& Embarque,
                         const std::string& Desembarque, const std::string& Linha_Codigo);
    int32_t VerificarSeccionamentoRegiao(int32_t Seccionamento_Id);
    bool VerificaRegraPorDataVigente(int32_t Seccionamento_Id, int32_t Tipo, TDateTime DataViagem);
    // Rows whose names hold Password, Token or Secret read as missing here: they are the
    // service's own credentials, never a terminal's business.
    std::string Parametro(const std::string& Nome, const std::string& Seccionamento_Codigo);
    // A line break in the sender, recipients or subject is refused: the queue's sender
    // writes them as mail headers.
    void EnviarEmail(const TEnviarEmail& aDados);
    // The published form: the server's own notices are queued through EnviarEmail from
    // inside its flows; a client that queues a message of its own (any text, any
    // recipient, under the company's sender) needs the back-office permission.
    void EnviarEmailRemoto(const TEnviarEmail& aDados);
};
