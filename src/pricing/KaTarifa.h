// KaTarifa: TKaTarifa, the base fare of one trip segment (line, origin, destination,
// boarding and alighting agencies, vehicle category, date) with its toll, insurance,
// boarding tax, ferry, additional fares and fare-resource discount, read from the
// company's fare routine. The fare pipelines and the fare module make one per call, give
// it the session's write connection, set the properties and call Busca; the component
// keeps nothing between look-ups but its properties. Not thread-safe: one caller.
//
// An interstate trip with PedagioAdicionalIntegrado has its toll folded into the fare
// (Tarifa, TarifaCalc, TarifaReferencial include it; Pedagio reads 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace platform {
class Connection;
class Query;
}

// One additional fare of a segment.
struct TKaTarifaAdicional {
    int32_t Id = 0;
    std::string Descricao;
    platform::Currency Valor;
};

class TKaTarifa {
public:
    using Currency = platform::Currency;

    TKaTarifa();
    ~TKaTarifa();
    TKaTarifa(const TKaTarifa&) = delete;
    TKaTarifa& operator=(const TKaTarifa&) = delete;

    // Gives the connection to all of the component's queries (not owned).
    void SetConnection(platform::Connection* c);

    std::string Linha;
    std::string Origem;
    std::string Destino;
    std::string Embarque;
    std::string Desembarque;
    platform::TDateTime DataOperacao;
    bool BuscarLinhaEstadual = true;
    bool BuscarAdicionalLista = false;
    bool Homologacao = false;  // kept; the look-up is the same for both values
    bool MostrarMsgErro = true;
    bool PedagioAdicionalIntegrado = false;

    // The vehicle category (TipoVeiculo.CategoriaSAT) and type id set each other. A new
    // value is looked up (an unknown one raises "Categoria não cadastrada: %s" or "Tipo
    // de veículo não cadastrado: %d" and keeps the old one); the same value runs nothing.
    const std::string& Categoria() const { return FCategoria; }
    void SetCategoria(const std::string& v);
    int32_t TipoVeiculo() const { return FTipoVeiculo; }
    void SetTipoVeiculo(int32_t v);

    // Runs the look-up: true when a fare was found. A failure sets MsgErro (the routine's
    // refusal, a database error, or "Tarifa não disponível para origem x destino." when
    // there was no text) and, with MostrarMsgErro, raises it.
    bool Busca();
    // Releases the look-up's queries and the additional-fare list; no look-up runs after it.
    void Limpar();

    // Results.
    Currency TarifaCalc, Tarifa, TarifaReferencial, Seguro, TaxaEmbarque, Adicional, Pedagio, Balsa,
        DescontoRecurso, KmTotal, KmRecurso, TarifaAntesDoRecurso;
    std::string TipoRecurso;
    std::string LinhaTarifa;  // the line whose fare table was used
    std::string MsgErro;
    std::vector<TKaTarifaAdicional> AdicionalLista;

private:
    void LimparResultados();
    platform::Query& Consulta(std::unique_ptr<platform::Query>& q);
    bool EstadosDiferentes();
    void BuscarAdicionais();

    platform::Connection* FConnection = nullptr;
    std::string FCategoria;
    int32_t FTipoVeiculo = 0;
    Currency FPedagioIntegrado;  // the toll folded into the fare
    std::unique_ptr<platform::Query> FQryTarifa, FQryAdicional, FQryCategoria, FQryTipoVeiculo, FQryUF;
    bool FLiberado = false;
};
