// uSMHorarios: `TSMHorarios` (registration DSCHorarios), the schedule module: clients
// search schedules and trips, draw seat maps, hold and release seats, ask for vacancies
// and validate a schedule before a sale. One instance per client session (other modules
// create a private one with ServerModule::Create<TSMHorarios>(context) and free it themselves);
// the session's seat-map object FMapaLugar lives as long as the instance, and every
// seat-map call of the session reconfigures and reuses it. The three switches read at
// creation hold for the instance's life: a parameter changed later reaches a session only
// through a new instance. Creation and destruction are handlers, never remote methods.
//
// One class, several files, one section per topic below; each topic's methods are listed
// in its own static Publish function, called from Publish (a method is published only
// once it is written):
//   uSMHorarios.cpp                Publish, creation and destruction, BuscarSeccionamentoId
//   uSMHorariosViagem.cpp          PublishViagem     (trip identifiers)
//   uSMHorariosConsulta.cpp        PublishConsulta   (look-ups of schedules and trips, fare
//                                                     class, delay, trip revenue and distance)
//   uSMHorariosMapa.cpp            PublishMapa       (seat maps)
//   uSMHorariosMarcacao.cpp        PublishMarcacao   (seat holds)
//   uSMHorariosPoltrona.cpp        PublishPoltrona   (seat status and seat checks)
//   uSMHorariosVagas.cpp           PublishVagas      (vacancies per trip and segment, next
//                                                     trip with a free special seat)
//   uSMHorariosVerificacao.cpp     PublishVerificacao (schedule and connection checks)
//   uSMHorariosConexao.cpp         PublishConexao    (connection itineraries)
//   uSMHorariosLista.cpp           PublishLista      (schedule lists with fares)
// A later topic adds one .cpp with its PublishXxx, one section here and one line in Publish.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/core/Currency.h"
#include "platform/rpc/Module.h"
#include "schedules/KaMapaLugarDaRod.h"

class TClasseTarifaria;
namespace uCLPassagem {
class TPoltrona;
}
class TConsHorarioParam;
class TContextoChamada;
class TKaHorario;
class TServicoVerificacaoHorario;
class TSessao;

class TSMHorarios : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;

    TSMHorarios();
    ~TSMHorarios() override;

    // DSServerModuleCreate: the seat-map object, then the three switches ("S" exactly is
    // on). A missing parameter fails the creation with "Parametro não configurado: %s".
    void OnCreate() override;
    // DSServerModuleDestroy: frees the seat-map object.
    void OnDestroy() override;

    static void Publish(platform::rpc::MethodTable<TSMHorarios>& t);
    // The call's context the module was created with: its connections, logs and
    // parameters (host/uContextoChamada.h).
    TContextoChamada& Contexto() const;
    static void PublishViagem(platform::rpc::MethodTable<TSMHorarios>& t);
    static void PublishConsulta(platform::rpc::MethodTable<TSMHorarios>& t);
    static void PublishMapa(platform::rpc::MethodTable<TSMHorarios>& t);
    static void PublishMarcacao(platform::rpc::MethodTable<TSMHorarios>& t);
    static void PublishVerificacao(platform::rpc::MethodTable<TSMHorarios>& t);
    static void PublishConexao(platform::rpc::MethodTable<TSMHorarios>& t);
    static void PublishLista(platform::rpc::MethodTable<TSMHorarios>& t);

    // The session's seat-map object (none before creation or after destruction).
    TKaMapaLugarDaRod* MapaLugar() const { return FMapaLugar.get(); }
    bool HabilitarBuscaTarifaConsultaDeHorario() const { return FpHabilitarBuscaTarifaConsultaDeHorario; }
    bool DesabilitarHorarioDeLinhaSemRecursoCadastrado() const {
        return FpDesabilitarHorarioDeLinhaSemRecursoCadastrado;
    }
    bool DesabilitarBuscaTarifaConsultaDeHorarioEstadualRO() const {
        return FDesabilitarBuscaTarifaConsultaDeHorarioEstadualRO;
    }

    // Not published: the id of the agency with that code on the read connection, 0 when
    // none.
    int32_t BuscarSeccionamentoId(const std::string& Codigo);

    // ---- Viagem ----
    // The trip of a line leaving at that date and time (the lowest id when several), 0
    // when none.
    int32_t Viagem_Id(TDateTime pDataHoraSaida, const std::string& pLinha_Codigo);
    // The descriptive data of a trip: zero or one row.
    Variant LocalizarViagemPorId(int32_t Viagem_Id);
    // Not published: whether the schedule sells several fares on one bus.
    bool VerificarVendaMultiplasTarifas(int32_t Horario_Id);
    // ---- end Viagem ----

    // ---- Consulta ----
    // Validates one schedule for a travel date (blocked and cancelled checks only; by
    // departure date only when Metodo is exactly "hvDataSaida"): empty text and the
    // direction, category and departure date found, or the validator's message.
    // Categoria_Descricao always comes back empty; DataSaida is set only on success.
    std::string BuscasDadosHorario(const std::string& Linha, const std::string& Origem, const std::string& Destino,
                                   const std::string& Embarque, const std::string& Desembarque,
                                   const std::string& Metodo, TDateTime DataHoraSaida, TDateTime DataAtual,
                                   TDateTime DataViagem, int32_t Poltrona, std::string& Sentido,
                                   std::string& Categoria_Codigo, std::string& Categoria_Descricao,
                                   TDateTime& DataSaida);
    // The schedules of a line (view View_Horario); Filtro is a client condition on the
    // view's columns, checked by the database layer's filter grammar (blank: none).
    Variant LocalizarHorarioDlg(const std::string& Linha_Codigo, const std::string& Horario_Sentido,
                                const std::string& Filtro, TDateTime Horario_HoraSaida);
    // The trips of a date range (view View_Viagem); a time of 0 is no condition.
    Variant LocalizarViagem(TDateTime Viagem_DataInicial, TDateTime Viagem_DataFinal,
                            const std::string& Linha_Codigo, const std::string& Horario_Sentido,
                            TDateTime Horario_HoraSaida, TDateTime Viagem_HoraSaida, const std::string& Filtro);
    // The fare class in force on the issue date for the line and stop pair (a pair
    // registered one way serves both); the lowest class id wins among several. Fills the
    // caller's object and answers true, or sets it to none and answers false.
    bool ConsultarClasseTarifaria(TDateTime pDataEmissao, int32_t pLinha_Id, const std::string& pOrigem_Codigo,
                                  const std::string& pDestino_Codigo,
                                  std::shared_ptr<TClasseTarifaria>& ClasseTarifaria);
    // How late the trip is at the farthest stop whose departure was recorded (at most
    // one row: Codigo, Nome, TempoAtraso, TemTelemetria). Only the trip id is used.
    Variant ConsultarTempoAtrasoETelemetria(int32_t pViagem_Id, int32_t pHorario_Id,
                                            const std::string& pSeccionamento_Codigo, TDateTime pDataSaida);
    // The intermediate trips of a line, direction, date and time (to the second).
    Variant BuscarDadosViagem(const std::string& Linha, const std::string& Sentido, TDateTime DataViagem,
                              TDateTime HoraViagem);
    // The schedule validation with the sales-restriction check on: the failure message,
    // empty when the schedule may be sold.
    std::string VerificarHorarioRestricao(const std::string& Linha_Codigo, const std::string& Origem_Codigo,
                                          const std::string& Destino_Codigo, const std::string& Embarque_Codigo,
                                          const std::string& Desembarque_Codigo, const std::string& Sentido,
                                          const std::string& Categoria_Codigo, const std::string& Metodo,
                                          TDateTime DataHoraSaida, TDateTime DataAtual, int32_t Poltrona,
                                          bool PodeMarcarHorarioBloqueado, int32_t Conexao_Id);
    // Not published: the revenue the entry's departure has earned (valid seated tickets,
    // less their recorded discounts; 0 when none), and its trip's total kilometres.
    platform::Currency BuscarReceitaViagem(const TKaHorario& Horario);
    platform::Currency BuscarKmTotalViagem(const TKaHorario& Horario);
    // Not published: a stop's name from the session's seat map, else from the database;
    // the code itself when neither has a name.
    std::string BuscarNomeSeccionamento(const std::string& Codigo);
    // ---- end Consulta ----

    // ---- Mapa ----
    // The seat map of a trip (or of a schedule on a departure date) for a stretch, as
    // seen from a selling agency: the floor grids, the markings, the seat states, and
    // per variant the seat-space prices, the per-ticket-type counts and the schedule's
    // benefit multiplier. The packets come back through the var parameters; nothing is
    // assigned when both ids are 0 or when the call fails. Inputs a variant does not set
    // keep the session's previous value.
    void CarregarMapaPoltrona(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao, Variant& pcdsSituacao,
                              int32_t pHorario_Id, int32_t pViagem_Id, TDateTime pDataSaida,
                              const std::string& pEmbarque, const std::string& pDesembarque,
                              const std::string& pAgencia, int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
                              const std::string& pListaDescontoPoltrona);
    void CarregarMapaPoltronaNew(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao, Variant& pcdsSituacao,
                                 int32_t pHorario_Id, int32_t pViagem_Id, TDateTime pDataSaida,
                                 const std::string& pEmbarque, const std::string& pDesembarque,
                                 const std::string& pAgencia, int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
                                 const std::string& pListaDescontoPoltrona);
    void CarregarMapaPoltronaPrecificacao(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao,
                                          Variant& pcdsSituacao, Variant& pcdsEspaco, int32_t pHorario_Id,
                                          int32_t pViagem_Id, TDateTime pDataSaida, const std::string& pEmbarque,
                                          const std::string& pDesembarque, const std::string& pAgencia,
                                          int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
                                          const std::string& pListaDescontoPoltrona);
    void CarregarMapaPoltronaPrecificacao_v2(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao,
                                             Variant& pcdsSituacao, Variant& pcdsEspaco, int32_t pHorario_Id,
                                             int32_t pViagem_Id, TDateTime pDataSaida, TDateTime pDataViagemFiltro,
                                             const std::string& pEmbarque, const std::string& pDesembarque,
                                             const std::string& pAgencia, int32_t pPassagem_Id,
                                             int32_t& pMapaPoltrona_Id, const std::string& pListaDescontoPoltrona);
    void CarregarMapaPoltronaOperacaoSimultanea(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao,
                                                Variant& pcdsSituacao, Variant& pcdsEspaco, int32_t pHorario_Id,
                                                int32_t pViagem_Id, TDateTime pDataSaida,
                                                TDateTime pDataViagemFiltro, const std::string& pEmbarque,
                                                const std::string& pDesembarque, const std::string& pAgencia,
                                                bool eOperacaoSimultanea, int32_t pPassagem_Id,
                                                int32_t& pMapaPoltrona_Id,
                                                const std::string& pListaDescontoPoltrona,
                                                int32_t& iMultiplicadorBeneficioHorario);
    void CarregarMapaPoltrona_V2(Variant& pcds1, Variant& pcds2, Variant& pcdsMarcacao, Variant& pcdsSituacao,
                                 int32_t pHorario_Id, int32_t pViagem_Id, TDateTime pDataSaida,
                                 const std::string& pEmbarque, const std::string& pDesembarque,
                                 const std::string& pAgencia, int32_t pPassagem_Id, int32_t& pMapaPoltrona_Id,
                                 const std::string& pListaDescontoPoltrona, Variant& pcdsMarcada);
    // ---- end Mapa ----

    // ---- Marcacao ----
    // Holds ("Marcar": the semaphore id) or releases ("Desmarcar": 0) a seat for a
    // stretch; any other Acao does nothing and answers 0. DataSaida carries the
    // departure's date and time, DataHoraViagem the passenger's boarding. A refused hold
    // raises the database's text. On a TCP session Agencia must be the operator's agency.
    int32_t MarcacaoPoltrona(const std::string& Agencia, const std::string& Agente, const std::string& Linha,
                             TDateTime DataSaida, const std::string& Sentido, const std::string& Embarque,
                             const std::string& Desembarque, int32_t Poltrona, bool PodeSobreporReserva,
                             int32_t Passagem_Id, const std::string& Acao);
    int32_t MarcacaoPoltrona_V2(const std::string& Agencia, const std::string& Agente, const std::string& Linha,
                                TDateTime DataSaida, const std::string& Sentido, const std::string& Embarque,
                                const std::string& Desembarque, int32_t Poltrona, bool PodeSobreporReserva,
                                int32_t Passagem_Id, TDateTime DataHoraViagem, const std::string& Acao);
    int32_t MarcacaoPoltrona_V3(const std::string& Agencia, const std::string& Agente, const std::string& Linha,
                                TDateTime DataSaida, const std::string& Sentido, const std::string& Origen,
                                const std::string& Destino, const std::string& Embarque,
                                const std::string& Desembarque, int32_t TipoVeiculo_Id, int32_t Poltrona,
                                bool PodeSobreporReserva, int32_t Passagem_Id, TDateTime DataHoraViagem,
                                const std::string& Acao);
    // ---- end Marcacao ----

    // ---- Poltrona ----
    static void PublishPoltrona(platform::rpc::MethodTable<TSMHorarios>& t);
    // The state name of a seat in the session's last seat map ("" for a free, quota,
    // reserved-for-a-kind or blocked seat, and for a seat the map lacks); no database.
    std::string BuscarSituacaoPoltrona(int32_t Column);
    // Whether the seat of the session's last seat map is in an available state.
    bool PoltronaDisponivel(int32_t Poltrona);
    // Recomputes the session's seat map for the stretch (both ids 0: keeps the last map)
    // and counts its free seats (free and occupancy states, not the reserved ones).
    int32_t QuantidadePoltronaLivre(int32_t pHorario_Id, int32_t pViagem_Id, TDateTime pDataSaida,
                                    const std::string& pEmbarque, const std::string& pDesembarque,
                                    const std::string& pAgencia);
    // Whether the database still lets the seat be sold on the stretch; every failure of
    // the check (a refusal, a database error) answers false. The object is not changed.
    bool VerificarPoltronaDisponivel(std::shared_ptr<uCLPassagem::TPoltrona>& pPoltrona);
    // The reservations on a seat of a departure ("Ida" exactly is direction "1"), with
    // the passenger's CPF and e-mail: logged-in sessions only, never written to a log.
    Variant VerificarPoltronaMarcada(const std::string& FOrigem_Codigo, const std::string& FDestino_Codigo,
                                     const std::string& FEmbarque_Codigo, const std::string& FDesembarque_Codigo,
                                     const std::string& FLinha_Codigo, const std::string& FSentido,
                                     const std::string& FCategoria_Codigo, const std::string& FPoltrona,
                                     TDateTime FDataHoraSaida);
    // The vehicle category of a seat of a layout; "Mapa de poltrona não encontrado..."
    // for a layout without vehicle-type blocks.
    std::string VerificarPoltronaCategoria(int32_t MapaPoltrona_Id, int32_t Viagem_Id, int32_t Poltrona_Numero);
    // The floor of a seat of a layout, 0 when the layout lacks it.
    int32_t VerificarAndarPoltrona(int32_t MapaPoltrona_Id, int32_t Poltrona_Numero);
    // The special seats of a schedule with their confirmed sale rules.
    Variant CarregarPoltronasEspeciais(int32_t pHorario_id);
    // ---- end Poltrona ----

    // ---- Vagas ----
    static void PublishVagas(platform::rpc::MethodTable<TSMHorarios>& t);
    // Free seats of a special-passenger quota ("Idoso gratuito", "Deficiente", "Jovem",
    // exactly) per boarding stop of the trip; a kind without a quota raises "No momento
    // não foi possível determinar nenhuma vaga disponível.". The count may be negative.
    Variant ConsultarVagasDisponiveisNaViagem(int32_t Viagem_Id, const std::string& TipoPassagem);
    // The seats free without a break from the origin onwards, and those free on the
    // segment after the longest such stretch. No packet for a trip without stops.
    Variant ConsultarVagasDisponiveisNaViagemTrechoATrecho(int32_t Viagem_Id, const std::string& Origem_Codigo,
                                                          const std::string& Destino_Codigo);
    // A seat-change plan from origin to destination, each leg as far as one free seat
    // goes (in front of the packet, the last leg). Writes the step timings to
    // "TempoGastoTrechoATrecho.log" in the instance folder, also when the call fails.
    Variant ConsultarVagasTrechoATrecho(int32_t Viagem_Id, bool IncPoltronaMulher, const std::string& Origem_Codigo,
                                        const std::string& Destino_Codigo, int32_t iTipoAproveitamento);
    // The boarding time of the first later trip of the schedule with a free special seat
    // of the kind ("Idoso gratuito" or "Deficiente", any case), 0 when none. Leaves the
    // map of the last trip examined in the session's seat-map object.
    TDateTime VerificarHorarioProximaVaga(int32_t Horario_Id, TDateTime DataSaida, const std::string& Embarque_Codigo,
                                          const std::string& Desembarque_Codigo, const std::string& Agencia_Codigo,
                                          const std::string& TipoPesquisa);
    // Every whole-line trip between the two stops over the next 60 days with a free
    // special seat of the kind, with how many.
    Variant VerificarHorarioProximaVaga_NEW(TDateTime DataSaida, const std::string& Embarque_Codigo,
                                            const std::string& Desembarque_Codigo, const std::string& Agencia_Codigo,
                                            const std::string& TipoPesquisa);
    // ---- end Vagas ----
    // ---- Verificacao ----
    // The schedule validation: empty text when the departure may be sold, else the
    // validator's message. The first version takes the stretch as given and the caller's
    // reference date; the later ones take the server's date and first map the stretch onto
    // the line's route segment (the four codes come back changed). _NEW_V2 always lets a
    // blocked schedule pass; _NEW_V2 and _SM answer "" for a category the multi-category
    // bus lacks and give back the sold seat's category. A direction other than "Ida" or
    // "Volta" raises before any query. The sales module calls the first two in process.
    std::string VerificarHorario(const std::string& Linha_Codigo, const std::string& Origem_Codigo,
                                 const std::string& Destino_Codigo, const std::string& Embarque_Codigo,
                                 const std::string& Desembarque_Codigo, const std::string& Sentido,
                                 const std::string& Categoria_Codigo, const std::string& Metodo,
                                 TDateTime DataHoraSaida, TDateTime DataAtual, int32_t Poltrona,
                                 bool PodeMarcarHorarioBloqueado, int32_t Conexao_Id);
    std::string VerificarHorario_NEW(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                     std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                     const std::string& Linha_Codigo, const std::string& Sentido,
                                     const std::string& Categoria_Codigo, const std::string& Metodo,
                                     TDateTime DataHoraSaida, int32_t Poltrona, bool VerificaRestricao,
                                     bool ConsultaTarifa);
    std::string VerificarHorario_NEW_V2(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                        std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                        const std::string& Linha_Codigo, const std::string& Sentido,
                                        std::string& Categoria_Codigo, const std::string& Metodo,
                                        TDateTime DataHoraSaida, int32_t Poltrona, bool VerificaRestricao,
                                        bool ConsultaTarifa);
    std::string VerificarHorario_SM(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                    std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                    const std::string& Linha_Codigo, const std::string& Sentido,
                                    std::string& Categoria_Codigo, const std::string& Metodo,
                                    TDateTime DataHoraSaida, int32_t Poltrona, bool VerificaRestricao,
                                    bool ConsultaTarifa, bool PodeMarcarHorarioBloqueado);
    // True when the connection's latest situation is "Bloqueada" (any letter case).
    bool VerificaHorarioConexao(int32_t Conexao_Id);
    // The trip of the first leg (by leg id) marked to carry the connection discount, 0
    // when none. The sales module calls it in process.
    int32_t VerificaHorarioConexaoDesconto(int32_t Conexao_Id);
    // That leg's trip, departure, line, category and direction: zero or one row.
    Variant VerificaHorarioConexaoEmitiDescto(int32_t Conexao_Id);
    // The code of the stop where the trip's leg of the connection ends, "" when none.
    std::string VerificaDestinoDaViagemEmHorarioDeConexao(int32_t Conexao_Id, int32_t Viagem_Id);
    // Kilometres of the trip between two stops; 0 when a code is unknown.
    double VerificaKmPercurso(int32_t Viagem_Id, const std::string& Embarque, const std::string& Desembarque);
    // True when a rule in force on the travel date has fares taken at the travel date.
    bool VendaPorDataViagemVigencia(TDateTime DataViagem);
    // ---- end Verificacao ----

    // ---- Conexao ----
    // The legs of a connection between two stops, each priced per category with the
    // connection discount on its discount leg, and the itinerary's totals in Totalizacao.
    // No leg: unassigned, Totalizacao untouched. On a TCP session AgenciaCodigo must be
    // the operator's agency.
    Variant CarregarHorariosConexao(const std::string& Conexao_Id, const std::string& OrigemCodigo,
                                    const std::string& DestinoCodigo, const std::string& EmbarqueCodigo,
                                    const std::string& DesembarqueCodigo, const std::string& AgenciaCodigo,
                                    Variant& Totalizacao);
    // The same legs without fares.
    Variant CarregarListaHorariosConexao(const std::string& Conexao_Id, const std::string& OrigemCodigo,
                                         const std::string& DestinoCodigo, const std::string& EmbarqueCodigo,
                                         const std::string& DesembarqueCodigo);
    // The category code of one seat of a trip ("" when none).
    std::string CarregarCategoriaPoltrona(int32_t Viagem_Id, int32_t Poltrona);
    // Does nothing: unassigned.
    Variant CarregarHorarios(const std::string& Origem, const std::string& Destino, const std::string& Embarque,
                             const std::string& Desembarque, TDateTime DataViagem, bool IncluirCarroDigitado);
    // The legs found again by the schedule search and priced by the fare pipeline. On a
    // TCP session pSessao must be the operator's.
    Variant CarregarHorariosConexao_V2(const std::string& Conexao_Id, const std::string& OrigemCodigo,
                                       const std::string& DestinoCodigo, const std::string& EmbarqueCodigo,
                                       const std::string& DesembarqueCodigo, const TSessao& pSessao,
                                       Variant& Totalizacao);
    // ---- end Conexao ----

    // ---- Lista ----
    // The schedules of a travel date between two stops with fares, loyalty, PIX and
    // cashback offers and the connections' total fares. A failure answers unassigned and
    // leaves its text in the service log. On a TCP session the request's session must be
    // the operator's.
    Variant CarregarHorariosParam(TConsHorarioParam& vConsHorario);
    // The shorter list priced by the fare and discount procedures, seat discounts
    // included; connection rows whose trip is listed directly are removed. On a TCP
    // session the user and agency must be the operator's.
    Variant CarregarHorariosParam_v3(const std::string& Origem, const std::string& Destino,
                                     const std::string& Embarque, const std::string& Desembarque,
                                     TDateTime DataViagem, const std::string& Sessao_AgenciaCodigo,
                                     int32_t Sessao_FuncionarioId, int32_t Sessao_UsuarioId, bool MostrarTarifa,
                                     bool MostrarSomenteHorarioFretamento, const std::string& Linha_Codigo,
                                     const std::string& Horario_Sentido, TDateTime Horario_HoraSaida);
    // Not published: two successive percentage discounts as one, cut to cents (10 and 20
    // give 28).
    static platform::Currency CalcularPercentualAcumulado(platform::Currency Primeiro, platform::Currency Segundo);
    // ---- end Lista ----

    // Internal to the module's files: what one list or itinerary call looks up once
    // whatever the number of rows (uSMHorariosMemoria.h); nested calls share it.
    struct TMemoria;
    class TMemoriaEscopo;
    TMemoria& Memoria();

private:
    TMemoria* FMemoria = nullptr;

    // The schedule check on the session's write connection.
    TServicoVerificacaoHorario Verificacao();

    std::string VerificarHorarioRecurso(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                        std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                        const std::string& Linha_Codigo, const std::string& Sentido,
                                        std::string& Categoria_Codigo, const std::string& Metodo,
                                        TDateTime DataHoraSaida, int32_t Poltrona, bool VerificaRestricao,
                                        bool ConsultaTarifa, bool PodeMarcarHorarioBloqueado, bool AutorizarRecurso,
                                        bool CorrigirCategoria);
    // Whether the user (through the user or the profile) holds a point-of-sale permission
    // not blocked for the user; a user without a profile raises.
    bool VerificarPermissao(const std::string& Permissao, int32_t User_Id);
    // The vehicle type of a category code, 0 for none or an empty code.
    int32_t TipoVeiculo_Id(const std::string& Categoria);

    struct TMapaPedido;  // one seat-map call: its variant, inputs and outputs (uSMHorariosMapa.cpp)
    void ExecutarMapa(TMapaPedido& p);
    // The seat types of the trip as the pricing module gives them for the agency's station.
    Variant PacoteEspaco(int32_t Viagem_Id, const std::string& Agencia);
    // The special tickets on the trip's seat map (the session's object, left holding it).
    struct TContagemEspecial {
        int32_t Idoso = 0, Deficiente = 0, Jovem = 0;
    };
    TContagemEspecial ContarPoltronasEspeciais(int32_t Horario_Id, int32_t Viagem_Id, const std::string& Embarque,
                                               const std::string& Desembarque, const std::string& Agencia);

    std::unique_ptr<TKaMapaLugarDaRod> FMapaLugar;
    bool FpHabilitarBuscaTarifaConsultaDeHorario = false;
    bool FpDesabilitarHorarioDeLinhaSemRecursoCadastrado = false;
    bool FDesabilitarBuscaTarifaConsultaDeHorarioEstadualRO = false;
};
