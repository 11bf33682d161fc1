// uServicoVerificacaoHorario: `TServicoVerificacaoHorario`, whether a departure may be
// sold on a stretch: the schedule validator (KaHorario.h) asked one typed question. The
// sale builds it on its own connection before its seat guard; the schedule module's
// published VerificarHorario and VerificarHorario_NEW answer through it.
//
// Connection: the write connection it is given, so that the check sees the rows of the
// caller's open transaction. Transactions: none of its own, it only reads (joins whatever
// the connection holds). Session: one instance serves one call of one session; not
// thread-safe. The parameters object is read at each check (a missing parameter fails
// the check, as it always has).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "schedules/KaHorario.h"

class TParametro;
namespace platform {
class Connection;
}

// The departure and stretch asked about.
struct TPerguntaHorario {
    std::string Linha, Origem, Destino, Embarque, Desembarque;
    std::string Sentido;    // "Ida" or "Volta"; any other word is refused before any query
    std::string Categoria;  // the category sold
    // Which date names the departure: its own (the sale's) or the travel date.
    TKaHorarioVerificaMetodo Base = hvDataSaida;
    platform::TDateTime DataHoraSaida;
    platform::TDateTime DataAtual;  // the reference date of the blocked and ended checks
    int32_t Poltrona = 0;
    bool PodeMarcarHorarioBloqueado = false;
    int32_t Conexao_Id = 0;
};

class TServicoVerificacaoHorario {
public:
    TServicoVerificacaoHorario(platform::Connection& Gravacao, const TParametro& Parametros)
        : gravacao_(Gravacao), parametros_(Parametros) {}

    // Empty when the departure may be sold, else the validator's message. The stretch is
    // taken as asked; no sale restriction, no fare look-up.
    std::string Verificar(const TPerguntaHorario& P);

    // The same on the stretch mapped onto the line's route segment first: the four codes
    // come back changed in P (DataAtual: the server's clock, as the callers give it). `Restricao`
    // adds the sale restriction check, `Tarifa` the fare look-up, `AutorizarRecurso` lets
    // the alighting stop lie past the destination. CategoriaForaDoMapa tells a refusal
    // only because the multi-category bus lacks the category asked.
    struct TNoRecurso {
        bool Restricao = false, Tarifa = false, AutorizarRecurso = false;
    };
    struct TResposta {
        std::string Mensagem;
        bool CategoriaForaDoMapa = false;
        bool Vendavel() const { return Mensagem.empty(); }
    };
    TResposta VerificarNoRecurso(TPerguntaHorario& P, const TNoRecurso& Opcoes);

private:
    void Preparar(TKaHorarioVerifica& v, const TPerguntaHorario& P) const;

    platform::Connection& gravacao_;
    const TParametro& parametros_;
};
