// KaHorario: the schedule search and the schedule validator.
//
// TKaHorarioBusca finds the departures between two stops on a travel date through the
// company procedure Proc_ConsHorarios and completes each answer row (TKaHorario) with
// what the point of sale shows beside it: trip state at the travel date, stoppage, sale
// restrictions of the trip or of every leg of a connection, special seats, seat numbers
// per floor, main intermediate stops and an optional cashback offer. A connection with a
// restricted leg is dropped; a direct departure keeps its restriction text. The
// completions that need no per-row argument run as one statement each for all rows.
//
// TKaHorarioVerifica answers whether a departure may still be sold for a stretch: true,
// or false with the operator's message in MsgErro, in one fixed order of checks. It
// raises instead when DataRef is missing, when a sales restriction forbids the sale, and
// on database errors. VerificarRecurso_NEW maps a stretch onto its line's route segment.
//
// Both are used by one caller at a time; every value reaches the database bound.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

namespace platform {
class Connection;
}

enum TKaHorarioValidacao {
    hvParalisacao,
    hvBloqueio,
    hvCancelamento,
    hvConclusao,
    hvFrequencia,
    hvDesativacao,
    hvCategoria,
};
using TKaHorarioValidacaoLista = std::set<TKaHorarioValidacao>;

class TKaHorarioLinha {
public:
    int32_t Id = 0;
    std::string Codigo, Descricao, Prefixo;
    int32_t Recurso = 0;
};

class TKaHorarioEmpresa {
public:
    std::string Codigo, Nome;
};

class TKaHorarioTipoVeiculo {
public:
    int32_t Id = 0;
    std::string DescricaoEmpresa, DescricaoReduzida, Categoria_DescricaoReduzida, CategoriaSAT;
    std::string CategoriaSAT_Lista, Categoria_DescricaoReduzida_Lista;
};

class TKaHorarioPoltronaEspecial {
public:
    std::string Tipo;
    int32_t Quantidade = 0;
};

// One answer row of the search.
class TKaHorario {
public:
    TKaHorario();
    ~TKaHorario();
    // Releases the parts.
    void Limpar();

    int32_t Id = 0;
    int32_t Viagem_Id = 0, Conexao_Id = 0;
    std::string Tipo;
    const std::string& Sentido() const { return FSentido; }
    // "Ida" or "Volta" in any letter case; anything else raises.
    void SetSentido(const std::string& v);
    std::string Descricao;
    std::unique_ptr<TKaHorarioLinha> Linha;
    std::unique_ptr<TKaHorarioEmpresa> Empresa;
    std::unique_ptr<TKaHorarioTipoVeiculo> TipoVeiculo;
    // Numbered special seats per kind, two-digit texts.
    std::unique_ptr<std::vector<std::string>> PoltronaEspecialJovem, PoltronaEspecialIdoso,
        PoltronaEspecialIdosoParcial, PoltronaEspecialDeficiente, PoltronaEspecialEspacoMulher,
        PoltronaEspecialAcaoPromocional;
    std::unique_ptr<std::vector<TKaHorarioPoltronaEspecial>> PoltronaEspecialLista;
    std::unique_ptr<std::vector<std::string>> Via;  // at most five stop names
    platform::TDateTime DataSaidaRef, HoraSaidaRef, DataSaidaInicial, HoraSaidaInicial;
    platform::TDateTime HoraViagem, DataChegada, HoraChegada;
    int32_t TempoViagem = 0;
    int32_t RecNo = 0;
    std::string Viagem_Situacao, Viagem_TipoBloqueio, Viagem_Restrita;
    bool Horario_Paralisado = false;
    int32_t HorarioCache_Id = 0;
    std::string Linha_Tipo;
    platform::TDateTime DataViagem;
    platform::Currency Tarifa, TarifaMax;
    std::string TarifaVisualizar, CategVisualizar;
    int32_t TarifaPromocional = 0;
    std::string TarifaPromocionalMsgVigencia, ListaDescontoPoltrona;
    int32_t PoltronaEspecialJovemQtd = 0, PoltronaEspecialIdosoQtd = 0, PoltronaEspecialIdosoParcialQtd = 0,
            PoltronaEspecialDeficienteQtd = 0, PoltronaEspecialAcaoPromoQtd = 0,
            PoltronaEspecialEspacoMulherQtd = 0;
    std::string PoltronaEspecialJovemIdent, PoltronaEspecialIdosoIdent, PoltronaEspecialIdosoParcialIdent,
        PoltronaEspecialDeficienteIdent, PoltronaEspecialAcaoPromoIdent, PoltronaEspecialEspacoMulherIdent;
    std::string ListaPoltronasAndar1, ListaPoltronasAndar2;
    bool CashBack_Ativo = false;
    int32_t CashBack_Id = 0;
    std::string CashBack_Descricao, CashBack_Tipo;
    platform::Currency CashBack_Valor;
    bool CashBack_VendaEmAberto = false;
    bool Horario_OperacaoSimultanea = false;

    // Quantidade of the first special-seat kind equal to the text, 0 when none.
    int32_t BuscarQuantidade(const std::string& tipo) const;
    // The sum over every "Ação promocional" kind (the argument is not consulted).
    int32_t BuscarQuantidadeAcaoPromo(const std::string& tipo) const;

    // Internal to the search: the trip's own layout of the answer row.
    int32_t MapaPoltrona_Id = 0;

private:
    std::string FSentido;
};

class TKaHorarioBusca {
public:
    TKaHorarioBusca();
    ~TKaHorarioBusca();
    TKaHorarioBusca(const TKaHorarioBusca&) = delete;
    TKaHorarioBusca& operator=(const TKaHorarioBusca&) = delete;

    platform::Connection* Connection = nullptr;  // not owned
    const std::vector<std::unique_ptr<TKaHorario>>& Horarios() const { return FHorarios; }
    std::string Origem, Destino, Embarque, Desembarque;
    platform::TDateTime DataViagem;
    std::string Linha;
    platform::TDateTime HoraSaida = platform::TDateTime::Unset();  // unset: no filter
    const std::string& Sentido() const { return FSentido; }
    // "Ida", "Volta" (any case) or empty; anything else raises.
    void SetSentido(const std::string& v);
    TKaHorarioValidacaoLista Validacao{hvCancelamento, hvFrequencia};  // kinds left out
    bool IncluirCarroDigitado = false;
    bool MostrarSomenteHorarioFretamento = false;
    bool ConsultarCashBack = false;
    std::string AgenciaEmitente;

    // Runs the search; true when at least one row was kept.
    bool Executar();
    // Releases the rows and forgets the connection.
    void Limpar();

private:
    using TLinhasBusca = std::vector<std::unique_ptr<TKaHorario>>;
    // The ids of the answer rows, by kind.
    struct TIdsBusca {
        std::set<int32_t> viagens, horariosComViagem, horariosSemViagem, horarios, mapas, linhasIds, conexoes;
    };
    static TIdsBusca Ids(const TLinhasBusca& linhas);
    // What the procedure's row lacks, for all rows: cashback, sale restrictions, seats per
    // floor, states and stoppages, special seats and the via stops.
    void Completar(TLinhasBusca& linhas);
    void CompletarCashBack(TLinhasBusca& linhas);
    void CompletarRestricoes(TLinhasBusca& linhas, const TIdsBusca& ids);
    void CompletarAndares(TLinhasBusca& linhas, const TIdsBusca& ids);
    void CompletarEstados(TLinhasBusca& linhas, const TIdsBusca& ids);
    void CompletarEspeciais(TLinhasBusca& linhas, const std::string& tabela, const std::string& dono,
                            const std::set<int32_t>& ids, bool comViagem);
    void CompletarVias(TLinhasBusca& linhas, const TIdsBusca& ids);
    std::vector<std::unique_ptr<TKaHorario>> FHorarios;
    std::string FSentido;
};

// A failed check of the validator; its message is the operator's text.
class EKaHorarioVerifica : public platform::Exception {
public:
    explicit EKaHorarioVerifica(const std::string& m) : platform::Exception(m, "EKaHorarioVerifica") {}
};

enum TKaHorarioVerificaMetodo { hvDataSaida, hvDataViagem };

class TKaHorarioVerifica {
public:
    TKaHorarioVerifica();

    platform::Connection* Connection = nullptr;  // not owned
    std::string Linha, Origem, Destino;
    // Reading gives Origem (Destino) while empty.
    const std::string& Embarque() const { return FEmbarque.empty() ? Origem : FEmbarque; }
    const std::string& Desembarque() const { return FDesembarque.empty() ? Destino : FDesembarque; }
    void SetEmbarque(const std::string& v) { FEmbarque = v; }
    void SetDesembarque(const std::string& v) { FDesembarque = v; }
    const std::string& Sentido() const { return FSentido; }
    void SetSentido(const std::string& v);
    platform::TDateTime DataSaida, HoraSaida, DataViagem, DataRef;
    std::string Categoria;
    int32_t Poltrona = 0;
    bool VerificaRestricao = false;
    bool ConsultaTarifa = false;
    std::string TipoRestricao = "Agência";
    std::string Viagem_TipoBloqueio;
    TKaHorarioVerificaMetodo Metodo = hvDataSaida;
    TKaHorarioValidacaoLista Validacao{hvParalisacao, hvBloqueio,    hvCancelamento, hvConclusao,
                                       hvFrequencia,  hvDesativacao, hvCategoria};
    bool PodeMarcarHorarioBloqueado = false;
    const std::string& MsgErro() const { return FMsgErro; }
    bool CategHorarioDifCategMapa() const { return FCategHorarioDifCategMapa; }
    int32_t Horario_Id() const { return FHorario_Id; }
    int32_t Viagem_Id() const { return FViagem_Id; }
    int32_t Conexao_Id = 0;
    bool AutorizarRecursoDesembarqueAposDestino = false;

    bool Executar();
    void VerificarRecurso_NEW(std::string& Origem_Codigo, std::string& Destino_Codigo,
                              std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                              const std::string& pLinha, const std::string& pSentido);

private:
    void Localizar();
    void VerificarFrequencia();
    void VerificarItinerario();
    void VerificarRestricao();

    std::string FEmbarque, FDesembarque, FSentido, FMsgErro;
    bool FCategHorarioDifCategMapa = false;
    bool FExtra = false;
    // Whether the departure's schedule runs on its date, when the trip's look-up already
    // asked (it orders two schedules leaving at one time by it).
    std::optional<bool> FNaFrequencia;
    // Whether the schedule is stopped on the departure's date, when the trip's look-up
    // already read it with the trip's and the schedule's states (one statement, not four).
    std::optional<bool> FParalisado;
    int32_t FHorario_Id = 0, FViagem_Id = 0;
    std::string FHorarioSituacao, FViagemSituacao;
};
