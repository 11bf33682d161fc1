// uServicoVerificacaoHorario: the schedule check on a typed question (see the header).
#include "schedules/checks/uServicoVerificacaoHorario.h"

#include "host/uParametro.h"

// Copies a typed question into a schedule validator, runs it and returns the refusal message. Both
// public methods build a new validator per call, so no setting carries over, and both start with
// Preparar, which fills in the connection, departure and seat. Stretch, category and options
// follow, and all must be set before Executar.
void TServicoVerificacaoHorario::Preparar(TKaHorarioVerifica& v, const TPerguntaHorario& P) const {
    v.Connection = &gravacao_;
    v.Linha = P.Linha;
    v.SetSentido(P.Sentido);
    v.DataSaida = platform::DateOf(P.DataHoraSaida);
    // HoraSaida receives the whole moment, while DataSaida is cut to the date.
    v.HoraSaida = P.DataHoraSaida;
    v.Poltrona = P.Poltrona;
    v.Metodo = P.Base;
}

std::string TServicoVerificacaoHorario::Verificar(const TPerguntaHorario& P) {
    TKaHorarioVerifica v;
    Preparar(v, P);
    v.Origem = P.Origem;
    v.Destino = P.Destino;
    v.SetEmbarque(P.Embarque);
    v.SetDesembarque(P.Desembarque);
    v.Categoria = P.Categoria;
    v.DataRef = P.DataAtual;
    v.Conexao_Id = P.Conexao_Id;
    v.PodeMarcarHorarioBloqueado = P.PodeMarcarHorarioBloqueado;
    v.AutorizarRecursoDesembarqueAposDestino = parametros_.AsBoolean("AutorizarRecursoDesembarqueAposDestino");
    v.VerificaRestricao = false;
    v.ConsultaTarifa = false;
    return v.Executar() ? std::string() : v.MsgErro();
}

TServicoVerificacaoHorario::TResposta TServicoVerificacaoHorario::VerificarNoRecurso(TPerguntaHorario& P,
                                                                                    const TNoRecurso& Opcoes) {
    TKaHorarioVerifica v;
    Preparar(v, P);
    v.DataRef = P.DataAtual;
    // This call rewrites the codes in P, so the stretch is copied into the validator only
    // afterwards. Copying it earlier would check the stretch as asked, not as mapped.
    v.VerificarRecurso_NEW(P.Origem, P.Destino, P.Embarque, P.Desembarque, P.Linha, P.Sentido);
    v.Origem = P.Origem;
    v.Destino = P.Destino;
    v.SetEmbarque(P.Embarque);
    v.SetDesembarque(P.Desembarque);
    v.Categoria = P.Categoria;
    // The question's Conexao_Id is not used on this path: a 7 in P still reaches the validator as
    // 0.
    v.Conexao_Id = 0;
    v.PodeMarcarHorarioBloqueado = P.PodeMarcarHorarioBloqueado;
    v.AutorizarRecursoDesembarqueAposDestino = Opcoes.AutorizarRecurso;
    v.VerificaRestricao = Opcoes.Restricao;
    v.ConsultaTarifa = Opcoes.Tarifa;
    if (v.Executar()) return {};
    return {v.MsgErro(), v.CategHorarioDifCategMapa()};
}
