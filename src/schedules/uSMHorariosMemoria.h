// uSMHorariosMemoria: what one schedule-list or connection-itinerary call of TSMHorarios
// looks up once, whatever the number of rows: parameters (each read at its first need,
// so a missing one fails where it always did), permissions, the PIX percentage, the
// fare-date rule, fare classes and route segments per line and stretch, the multiple-fare
// flag per schedule, vehicle types, stop ids and states, seat categories, the agency's
// local time, and the revenue and kilometres of all the call's departures (one statement
// each); and the answers of the company procedures the rows call with arguments of their
// own (sale restriction, seat discounts), asked for all rows through the procedures' list
// forms. Nothing outlives the call; a connection itinerary run by a list shares the
// list's memory. Implemented in uSMHorariosLista.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/uTipo_Horario.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "schedules/KaHorario.h"
#include "schedules/uRotinaEmLista.h"
#include "schedules/uSMHorarios.h"

struct TSMHorarios::TMemoria {
    explicit TMemoria(TSMHorarios& m) : Modulo(m) {}
    TSMHorarios& Modulo;

    bool Parametro(const std::string& Nome);
    bool Permissao(const std::string& Permissao, int32_t Usuario_Id);
    // The PIX discount percentage of a sale date at an agency, 0 when none.
    platform::Currency Pix(platform::TDateTime Data, int32_t Seccionamento_Id);
    bool VendaPorData(platform::TDateTime Data);
    // The fare class as ConsultarClasseTarifaria gives it; false (and none) when none.
    bool Classe(platform::TDateTime Data, int32_t Linha_Id, const std::string& Origem, const std::string& Destino,
                TClasseTarifaria& Classe);
    // The route segment of a line holding the stretch: its ends (outbound), or none.
    std::optional<std::pair<std::string, std::string>> Recurso(const std::string& Linha, const std::string& Embarque,
                                                               const std::string& Desembarque);
    bool Multiplas(int32_t Horario_Id);
    // The multiple-fare flags of these schedules, fetched together.
    void CarregarMultiplas(const std::vector<const TKaHorario*>& Horarios);
    int32_t TipoVeiculo(const std::string& Categoria);
    int32_t SeccionamentoId(const std::string& Codigo);
    std::string UF(const std::string& Codigo);
    std::string CategoriaPoltrona(int32_t Viagem_Id, int32_t Poltrona);
    platform::TDateTime DataHoraSeccionamento(int32_t Seccionamento_Id);
    // Revenue and kilometres of the departures of these entries, fetched together; an
    // entry not fetched before is fetched alone.
    void CarregarViagens(const std::vector<const TKaHorario*>& Horarios);
    platform::Currency Receita(const TKaHorario& Horario);
    platform::Currency Km(const TKaHorario& Horario);

    // The trip and the stretch (origin, destination, boarding, alighting) a sale
    // restriction is asked for.
    struct TTrechoViagem {
        int32_t Viagem_Id = 0;
        std::string Origem, Destino, Embarque, Desembarque;
    };
    // Whether Proc_VerificarViagemRestricaoVenda answers a message for the trip and
    // stretch. The stretches given to CarregarRestricoes are asked in one statement (the
    // procedure's list form); any other is asked alone.
    void CarregarRestricoes(const std::vector<TTrechoViagem>& Trechos);
    bool Restrita(const TTrechoViagem& Trecho);
    // The seat discounts of the third version's list (Proc_ConsDescontoPoltrona): the
    // per-row statement, bound, is answered from the list form when CarregarDescontosPoltrona
    // was given the same statement, else sent with the read of its answer table. Answers
    // each seat and its percentage, in the procedure's order.
    void CarregarDescontosPoltrona(const std::vector<std::unique_ptr<platform::Query>>& Chamadas);
    std::vector<std::pair<std::string, platform::Currency>> DescontosPoltrona(platform::Query& Chamada);

private:
    using ChaveReceita = std::tuple<std::string, std::string, double, double>;
    static ChaveReceita Chave(const TKaHorario& h);

    std::map<std::string, bool> parametros_;
    std::map<std::pair<std::string, int32_t>, bool> permissoes_;
    std::map<std::pair<double, int32_t>, platform::Currency> pix_;
    std::map<double, bool> vendaPorData_;
    std::map<std::tuple<double, int32_t, std::string, std::string>, std::optional<TClasseTarifaria>> classes_;
    std::map<std::tuple<std::string, std::string, std::string>, std::optional<std::pair<std::string, std::string>>>
        recursos_;
    std::map<int32_t, bool> multiplas_;
    std::map<std::string, int32_t> tipos_;
    std::map<std::string, int32_t> seccionamentos_;
    std::map<std::string, std::string> ufs_;
    std::map<std::pair<int32_t, int32_t>, std::string> categorias_;
    std::map<int32_t, platform::TDateTime> horaLocal_;
    std::map<ChaveReceita, platform::Currency> receitas_;
    std::map<int32_t, platform::Currency> kms_;
    std::unique_ptr<TRotinaEmLista> restricoes_;
    std::unique_ptr<TRotinaEmLista> descontosPoltrona_;
};

// Gives the call a memory of its own unless an enclosing call of the same module already
// has one.
class TSMHorarios::TMemoriaEscopo {
public:
    explicit TMemoriaEscopo(TSMHorarios& m) : m_(m) {
        if (!m_.FMemoria) {
            propria_ = std::make_unique<TMemoria>(m_);
            m_.FMemoria = propria_.get();
        }
    }
    ~TMemoriaEscopo() {
        if (propria_) m_.FMemoria = nullptr;
    }
    TMemoriaEscopo(const TMemoriaEscopo&) = delete;
    TMemoriaEscopo& operator=(const TMemoriaEscopo&) = delete;

private:
    TSMHorarios& m_;
    std::unique_ptr<TMemoria> propria_;
};

class TTarifaV1;
namespace horariospacote {
class TPacote;
}

// The category pricing through the fare pipeline that the list and the second connection
// itinerary share: the inputs of one entry, and what a pricing gives the display texts.
namespace horariospreco {
struct TEntradaPreco {
    const TSessao* Sessao = nullptr;
    std::string Linha_Codigo, Origem, Destino, Embarque, Desembarque, Sentido;
    platform::TDateTime DataViagem;  // the trip date-time of the fare
    platform::TDateTime DataTarifa;  // the date the fare-date rule is asked for
    int32_t Linha_Id = 0, Horario_Id = 0, Viagem_Id = 0;
    platform::TDateTime Partida;
    std::string Andar1, Andar2;
    bool DefinirDescontoConexao = false, DescontoConexao = false;
};
struct TPreco {
    platform::Currency Exibida;
    platform::Currency DescontoFidelidade;
};
// Prices category c at a position of the row (0 for the first) and a floor index, and
// fills the row's fare columns.
TPreco PrecificarCategoria(TContextoChamada& ctx, TSMHorarios::TMemoria& mem, horariospacote::TPacote& p, TTarifaV1& F,
                           const TEntradaPreco& e, const std::string& c, int posicao, int andar);
// The display texts of a priced fare, set or (estender) joined with " | ".
void Exibir(horariospacote::TPacote& p, const TPreco& r, platform::Currency pixPercentual, bool estender);
}  // namespace horariospreco

// The row of a schedule entry, shared by the list and the second connection itinerary.
namespace horarioslinha {
std::vector<std::string> Categorias(const std::string& lista);  // split at commas
platform::TDateTime Mais(platform::TDateTime a, platform::TDateTime b);
// The entry's own columns (travel date as given for DataViagem and DataHoraViagem).
void ColunasDaEntrada(horariospacote::TPacote& p, const TKaHorario& h, platform::TDateTime dataViagem);
void PoltronasEspeciaisDaEntrada(horariospacote::TPacote& p, const TKaHorario& h);
void CashBack(horariospacote::TPacote& p, const TKaHorario& h, bool habilitado);
void Classe(horariospacote::TPacote& p, TSMHorarios::TMemoria& mem, platform::TDateTime data, int32_t linha,
            const std::string& origem, const std::string& destino);
void Fidelidade(horariospacote::TPacote& p, TSMHorarios::TMemoria& mem, TFidelidade& f, const TSessao& sessao,
                platform::TDateTime dataViagem, const TKaHorario& h, const std::string& o, const std::string& d,
                const std::string& e, const std::string& s);
// Column Categoria_DescricaoReduzida, else the entry's category; the list's likewise.
std::string CurtaCategoria(const horariospacote::TPacote& p, const TKaHorario& h);
std::string CurtaLista(const horariospacote::TPacote& p);
}  // namespace horarioslinha

// Money helpers of the lists: RoundDecimals to cents, the currency as a long double.
namespace horariosvalor {
long double LD(platform::Currency c);
platform::Currency Arred(long double v);  // RoundDecimals(v, 2), halves away from zero
platform::Currency Cur(long double v);    // to the currency's four decimals
}  // namespace horariosvalor
