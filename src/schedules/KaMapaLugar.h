// KaMapaLugar: the seat-map model. For one trip (or a schedule on a departure date), one
// stretch of it (boarding and alighting stop) and one selling agency it loads the stops,
// the vehicles and their seat layouts, the markings (tickets and reservations, from a
// subclass), the driver beds, the special seats and the other agencies' quotas, and
// gives every seat one of the 24 states of TKaMapaLugarPoltronaSituacao. Those states are
// the shared vocabulary of seat availability: the sales subsystems receive them by name.
//
// Use: set Connection, Agencia, Embarque, Desembarque, SetHorario_Id then SetViagem_Id
// (a trip id makes the model work from the trip), DataSaida, Passagem_Id, DataViagem;
// call Executar; read MapaPoltrona.ItemLista and MarcacaoLista. Every run rebuilds all
// loaded lists from fresh queries; the inputs survive from one run to the next.
//
// Thread-safety: one object serves one session at a time. GravarLog may be called from
// any thread: the seat-map log is appended under the file's process-wide lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/KaObjectList.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace platform {
class Connection;
}

enum TKaMapaLugarSentido { mlIda, mlVolta };

enum TKaMapaLugarMarcacaoTipo { mlVenda, mlReserva, mlIgnorar };

enum TKaMapaLugarPoltronaSituacao {
    mlLivre,
    mlCota,
    mlCamaMotorista,
    mlAprovOtimo,
    mlAprovBom,
    mlAprovMedio,
    mlAprovMinimo,
    mlVendida,
    mlPassIdoso,
    mlPassDeficiente,
    mlPassJovem,
    mlPassAcoesPromocionais,
    mlALPReserva,
    mlResDisp,
    mlResNaoDisp,
    mlReservaJovem,
    mlReservaIdoso,
    mlReservaDeficiente,
    mlReservaAcaoPromocional,
    mlEspacoMulher,
    mlPoltronaEspacoPanoramico,
    mlPoltronaEspacoEconomico,
    mlPoltronaEspacoConfort,
    mlBloqueada,
};

// The state's name ("mlLivre", ...), its text form wherever a state is sent as text.
std::string_view NomeSituacao(TKaMapaLugarPoltronaSituacao s);
// The state of a name, compared ignoring case; false when no state has that name.
bool SituacaoDoNome(std::string_view nome, TKaMapaLugarPoltronaSituacao& s);

class TKaMapaLugar;

// ---- Plain parts ----

class TKaMapaLugarTipoVeiculo {
public:
    int32_t Id = 0;
    std::string DescricaoEmpresa;
    std::string CategoriaSAT;
    void Assign(const TKaMapaLugarTipoVeiculo& s) {
        Id = s.Id;
        DescricaoEmpresa = s.DescricaoEmpresa;
        CategoriaSAT = s.CategoriaSAT;
    }
};

class TKaMapaLugarPassageiro {
public:
    std::string Nome, NumDoc, OrgExp;
    platform::TDateTime DataNasc;
};

class TKaMapaLugarBilhete {
public:
    std::string Codigo, Modelo, Serie, Numero, Tipo, TipoExtra, TipoVendaBilhete;
    int32_t TipoALP = 0;
    platform::Currency Tarifa;
};

// ---- Stops ----

class TKaMapaLugarSecc : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    std::string Codigo, Nome;
    void Assign(const TKaObjectListItem& Source) override;
};

class TKaMapaLugarSeccLista : public TKaObjectList {
public:
    TKaMapaLugarSeccLista() : TKaObjectList(KaItemClass<TKaMapaLugarSecc>()) {}
    TKaMapaLugarSecc* Add() { return AddAs<TKaMapaLugarSecc>(); }
    TKaMapaLugarSecc* Items(int i) const { return Item<TKaMapaLugarSecc>(i); }
    // First stop with that code (exact comparison), or nullptr.
    TKaMapaLugarSecc* BuscarCodigo(std::string_view codigo) const;
    // Its 0-based position, -1 when absent.
    int PosicaoCodigo(std::string_view codigo) const;
};

// ---- Markings ----

class TKaMapaLugarMarcacaoLista;

class TKaMapaLugarMarcacao : public TKaObjectListItem {
public:
    explicit TKaMapaLugarMarcacao(TKaObjectList* AList);
    int32_t Poltrona = 0;
    TKaMapaLugarMarcacaoTipo Tipo = mlVenda;
    std::string Agencia, Embarque, Desembarque;
    std::unique_ptr<TKaMapaLugarPassageiro> Passageiro;
    std::unique_ptr<TKaMapaLugarBilhete> Bilhete;
    platform::TDateTime DataViagem, HoraViagem;

    TKaMapaLugarMarcacaoLista* MarcacaoLista() const;
    TKaMapaLugar* MapaLugar() const;
    // True when the stop lies strictly between this marking's boarding and alighting.
    bool ContemCodigo(std::string_view codigo) const;
};

class TKaMapaLugarMarcacaoLista : public TKaObjectList {
public:
    explicit TKaMapaLugarMarcacaoLista(TKaMapaLugar* mapa)
        : TKaObjectList(KaItemClass<TKaMapaLugarMarcacao>()), FMapaLugar(mapa) {}
    TKaMapaLugarMarcacao* Add() { return AddAs<TKaMapaLugarMarcacao>(); }
    TKaMapaLugarMarcacao* Items(int i) const { return Item<TKaMapaLugarMarcacao>(i); }
    TKaMapaLugar* MapaLugar() const { return FMapaLugar; }

private:
    TKaMapaLugar* FMapaLugar;
};

// ---- Quotas ----

class TKaMapaLugarCota : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    std::string Codigo, Nome;
    int32_t Poltrona = 0;
};

class TKaMapaLugarCotaLista : public TKaObjectList {
public:
    TKaMapaLugarCotaLista() : TKaObjectList(KaItemClass<TKaMapaLugarCota>()) {}
    TKaMapaLugarCota* Add() { return AddAs<TKaMapaLugarCota>(); }
    TKaMapaLugarCota* Items(int i) const { return Item<TKaMapaLugarCota>(i); }
};

// ---- Seat layout ----

class TKaMapaLugarMapaPoltronaItem : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    int32_t Numero = 0, Linha = 0, Coluna = 0, Andar = 0;
    TKaMapaLugarPoltronaSituacao Situacao = mlLivre;
    std::string TipoVendaBilhete;
    // Copies Numero, Linha, Coluna and Andar only.
    void Assign(const TKaObjectListItem& Source) override;
    bool Disponivel() const;
    bool Aproveitamento() const { return Situacao >= mlAprovOtimo && Situacao <= mlAprovMinimo; }
    bool PoltronaEspacoMulher() const { return Situacao == mlEspacoMulher; }
};

class TKaMapaLugarMapaPoltronaItemLista : public TKaObjectList {
public:
    TKaMapaLugarMapaPoltronaItemLista() : TKaObjectList(KaItemClass<TKaMapaLugarMapaPoltronaItem>()) {}
    TKaMapaLugarMapaPoltronaItem* Add() { return AddAs<TKaMapaLugarMapaPoltronaItem>(); }
    TKaMapaLugarMapaPoltronaItem* Items(int i) const { return Item<TKaMapaLugarMapaPoltronaItem>(i); }
    TKaMapaLugarMapaPoltronaItem* Buscar(int32_t numero) const;
    bool Existe(int32_t numero) const { return Buscar(numero) != nullptr; }
    int32_t MaiorNumero() const;
};

class TKaMapaLugarMapaPoltronaTipoVeiculo : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    TKaMapaLugarTipoVeiculo TipoVeiculo;
    int32_t PoltronaInicial = 0;
    void Assign(const TKaObjectListItem& Source) override;
};

class TKaMapaLugarMapaPoltronaTipoVeiculoLista : public TKaObjectList {
public:
    TKaMapaLugarMapaPoltronaTipoVeiculoLista()
        : TKaObjectList(KaItemClass<TKaMapaLugarMapaPoltronaTipoVeiculo>()) {}
    TKaMapaLugarMapaPoltronaTipoVeiculo* Add() { return AddAs<TKaMapaLugarMapaPoltronaTipoVeiculo>(); }
    TKaMapaLugarMapaPoltronaTipoVeiculo* Items(int i) const {
        return Item<TKaMapaLugarMapaPoltronaTipoVeiculo>(i);
    }
    // The type of the block with the greatest PoltronaInicial above 0 and not above the
    // seat number; nullptr when no block qualifies.
    TKaMapaLugarTipoVeiculo* BuscarCategoria(int32_t numero) const;
};

class TKaMapaLugarMapaPoltrona {
public:
    int32_t Id = 0;
    std::string Descricao;
    bool TipoVeiculoMisto = false;
    TKaMapaLugarMapaPoltronaItemLista ItemLista;
    TKaMapaLugarMapaPoltronaTipoVeiculoLista TipoVeiculoLista;
    void Clear();
    void Assign(const TKaMapaLugarMapaPoltrona& Source);
};

// ---- Vehicles ----

class TKaMapaLugarVeiculo : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    int32_t Id = 0;
    std::string Codigo, Placa, AnoChassi, Secc_Codigo;
    TKaMapaLugarMapaPoltrona MapaPoltrona;
};

class TKaMapaLugarVeiculoLista : public TKaObjectList {
public:
    TKaMapaLugarVeiculoLista() : TKaObjectList(KaItemClass<TKaMapaLugarVeiculo>()) {}
    TKaMapaLugarVeiculo* Add() { return AddAs<TKaMapaLugarVeiculo>(); }
    TKaMapaLugarVeiculo* Items(int i) const { return Item<TKaMapaLugarVeiculo>(i); }
    TKaMapaLugarVeiculo* BuscarId(int32_t id) const;
};

// ---- Driver beds ----

class TKaMapaLugarItinerario : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    std::string Embarque, Desembarque;
};

class TKaMapaLugarItinerarioLista : public TKaObjectList {
public:
    TKaMapaLugarItinerarioLista() : TKaObjectList(KaItemClass<TKaMapaLugarItinerario>()) {}
    TKaMapaLugarItinerario* Add() { return AddAs<TKaMapaLugarItinerario>(); }
    TKaMapaLugarItinerario* Items(int i) const { return Item<TKaMapaLugarItinerario>(i); }
};

class TKaMapaLugarCamaMotorista : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    int32_t Poltrona = 0;
    TKaMapaLugarItinerarioLista ItinerarioLista;  // none: a bed on the whole trip
};

class TKaMapaLugarCamaMotoristaLista : public TKaObjectList {
public:
    TKaMapaLugarCamaMotoristaLista() : TKaObjectList(KaItemClass<TKaMapaLugarCamaMotorista>()) {}
    TKaMapaLugarCamaMotorista* Add() { return AddAs<TKaMapaLugarCamaMotorista>(); }
    TKaMapaLugarCamaMotorista* Items(int i) const { return Item<TKaMapaLugarCamaMotorista>(i); }
};

// ---- Special seats ----

class TKaMapaLugarPoltronaEspecial : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    std::string Tipo;
    int32_t Quantidade = 0;
    std::vector<std::string> Poltrona;  // seat numbers as the back office typed them
    std::string TipoBilhete_Codigo, TipoBilhete_Descricao;
};

class TKaMapaLugarPoltronaEspecialLista : public TKaObjectList {
public:
    TKaMapaLugarPoltronaEspecialLista() : TKaObjectList(KaItemClass<TKaMapaLugarPoltronaEspecial>()) {}
    TKaMapaLugarPoltronaEspecial* Add() { return AddAs<TKaMapaLugarPoltronaEspecial>(); }
    TKaMapaLugarPoltronaEspecial* Items(int i) const { return Item<TKaMapaLugarPoltronaEspecial>(i); }
    // Quantidade of the first entry of that kind (exact comparison), 0 when none.
    int32_t BuscarQuantidade(std::string_view tipo) const;
};

// ---- The model ----

class TKaMapaLugar {
public:
    TKaMapaLugar();
    virtual ~TKaMapaLugar();
    TKaMapaLugar(const TKaMapaLugar&) = delete;
    TKaMapaLugar& operator=(const TKaMapaLugar&) = delete;

    platform::Connection* Connection = nullptr;  // not owned
    std::string Agencia, Embarque, Desembarque;
    platform::TDateTime DataSaida, HoraSaida, DataViagem, HoraViagem, DataViagemFiltro;
    int32_t Passagem_Id = 0;
    int32_t VendaMultiplasTarifas = 0;
    std::string Empresa, Linha, Mensagem;
    TKaMapaLugarSentido Sentido = mlIda;

    int32_t Horario_Id() const { return FHorario_Id; }
    // Writing the schedule id sets the trip id to 0.
    void SetHorario_Id(int32_t v);
    int32_t Viagem_Id() const { return FViagem_Id; }
    // Writing the trip id clears the schedule id when the trip id held before was not 0.
    void SetViagem_Id(int32_t v);

    TKaMapaLugarTipoVeiculo TipoVeiculo;
    TKaMapaLugarSeccLista SeccLista;
    TKaMapaLugarVeiculoLista VeiculoLista;
    TKaMapaLugarMapaPoltrona MapaPoltrona;
    TKaMapaLugarCotaLista CotaLista;
    TKaMapaLugarMarcacaoLista MarcacaoLista;
    TKaMapaLugarCamaMotoristaLista CamaMotoristaLista;
    TKaMapaLugarPoltronaEspecialLista PoltronaEspecialLista;

    // Loads and computes everything for the current inputs; any failure raises.
    virtual void Executar();
    // Fills the emptied MarcacaoLista with the tickets and reservations of the trip.
    virtual void CarregarMarcacao() = 0;
    // Refines the occupancy class of the seats in states 3 to 6.
    virtual void ClassificarAprov();

    bool AprovIdeal(int32_t poltrona) const;
    int32_t QuantidadePoltronaLivre() const;
    // Appends one dated line to "log_mapalugar.txt" in the instance folder.
    static void GravarLog(const std::string& texto);

protected:
    void CarregarHorario();
    void CarregarViagem();
    void CarregarTipoVeiculo(int32_t id);
    void CarregarMapaPoltrona(int32_t definicao, int32_t fonte, TKaMapaLugarMapaPoltrona& alvo);
    void CarregarVeiculo();
    void CarregarMapaPoltronaTrecho();
    void CarregarCota();
    void CarregarCamaMotorista();
    void CarregarPoltronaEspecial();
    bool VerificarMarcacaoDaAgenciaDigital(const std::string& agencia);
    void DeterminarSituacao();

    // Position of a stretch's ends: a boarding stop not on the trip counts as the first,
    // an alighting stop not on the trip as the last.
    int PosicaoInicio(std::string_view codigo) const;
    int PosicaoFim(std::string_view codigo) const;
    bool Sobrepoe(std::string_view embarque, std::string_view desembarque) const;

private:
    int32_t FHorario_Id = 0;
    int32_t FViagem_Id = 0;
};
