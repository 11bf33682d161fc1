// uRelatorioViagem: what the trip reports of an agency share (statistics and the passenger
// and parcel lists of TSMAgencia): the trip's header (company, line ends, route), the
// position of an agency on the route, the parcels of a trip and a packet of fixed fields.
//
// A route is the line's agency codes in distance order, each followed by "|"; an agency's
// position is the 1-based character index of its code's first occurrence (0: not on the
// route), so positions compare as the stops do.
//
// Everything per ticket or parcel comes from the one selection of the call (names, states
// of both ends, the companion reason are joined there): a report costs the same number of
// statements however many tickets the trip carries.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/uUtil.h"
#include "platform/core/DateTime.h"
#include "platform/core/FieldType.h"
#include "platform/core/Variant.h"

class TContextoChamada;

namespace platform {
class Query;
}

namespace agencia::viagem {

inline constexpr const char* kConsultaSemDados = "A consulta não retornou dados.";

// 1-based character position of `codigo` in the route; 0 when absent or empty.
int32_t Posicao(const std::string& rota, const std::string& codigo);

// The header every trip report starts from, read on the session's read connection.
struct Cabecalho {
    TDadosEmpresa Empresa;
    // Codes of the line's operator and previous operator and the sister company's code:
    // the ticket selection's company condition.
    std::string EmpresaPrincipal, EmpresaAnterior, EmpresaIrma;
    std::string Extremos;       // "<origin> x <destination>"
    std::string OrigemDestino;  // in the report's direction
    std::string Rota;
    int32_t C = 0;              // position of the issuing agency
    std::string AgenciaNome;    // 30 wide
};

// The header of the line and direction at the agency. `irma`: the company follows the
// sister-company rule (the previous operator for a trip before the sister company opened)
// and the sister company's code is read; otherwise the line's operator.
Cabecalho LerCabecalho(TContextoChamada& ctx, const std::string& agencia, const std::string& linha,
                       int32_t sentidoNumero, const std::string& sentidoRota, platform::TDateTime dataSaida, bool irma);

// The ticket selection's company condition on `coluna`, with :EmpresaRel (and, for the
// sister company, :EmpresaPrincipal and :EmpresaAnterior) to bind with VincularEmpresa.
std::string CondicaoEmpresa(const Cabecalho& c, const std::string& coluna);
void VincularEmpresa(const Cabecalho& c, platform::Query& q);

// LEFT JOINs from the ticket alias `p` to the agencies of its origin (SOrig) and destination
// (SDes) and their states; kEstadual is 1 when both lie in one state, 0 otherwise (also when
// either is unknown).
std::string JuncaoEstados(const std::string& p);
inline constexpr const char* kEstadual = "IFNULL(UfOrig.Sigla = UfDes.Sigla, 0)";

// The agency's current local date and time (the database's clock; no offset for an unknown
// agency), by code or by id.
platform::TDateTime AgoraLocalCodigo(TContextoChamada& ctx, const std::string& codigo);
platform::TDateTime AgoraLocalId(TContextoChamada& ctx, int32_t id);

// A confirmed parcel on the trip, its first leg's start and last leg's end.
struct Encomenda {
    int32_t Id = 0;
    std::string Nome, Doc, Destinatario, Horario;
    platform::TDateTime DataSaida;
    std::string CodOrigem, CodDestino;  // codes
    std::string Origem, Destino;        // "<code> - <name>"
};

// The confirmed parcels with a leg on the trip (line, departure date and time, direction
// as the schedule stores it); `somenteDaAgencia`: only legs that start there.
std::vector<Encomenda> EncomendasDaViagem(TContextoChamada& ctx, const std::string& agencia, const std::string& linha,
                                          const std::string& sentido, const std::string& horario,
                                          platform::TDateTime dataSaida, bool somenteDaAgencia);

class Relatorio;

// The parcels of a parcel report with the report's header, after the agency check; no
// parcel raises "A consulta não retornou dados.". Only "Ida" so written is the outward
// direction of the header; the schedule match ignores case.
struct ViagemDeEncomendas {
    std::vector<Encomenda> Encomendas;
    Cabecalho C;
};
ViagemDeEncomendas LerViagemDeEncomendas(TContextoChamada& ctx, const std::string& agencia, const std::string& linha,
                                         const std::string& sentido, const std::string& horario,
                                         platform::TDateTime dataSaida, bool somenteDaAgencia);
// The fields a parcel's row has in both parcel reports.
void LinhaDeEncomenda(Relatorio& r, size_t i, const Cabecalho& c, const Encomenda& e, const std::string& agencia,
                      const std::string& linha);

// A packet of fixed fields built row by row; texts are cut to their field's size when
// the packet is made, unset fields stay NULL.
class Relatorio {
public:
    struct Campo {
        const char* Nome;
        platform::FieldType Tipo;
        int Tamanho;
    };
    explicit Relatorio(std::initializer_list<Campo> campos) : campos_(campos) {}
    explicit Relatorio(std::vector<Campo> campos) : campos_(std::move(campos)) {}

    size_t Nova();  // appends a row, returns its index
    void Def(size_t linha, std::string_view campo, platform::Variant valor);
    const platform::Variant& Val(size_t linha, std::string_view campo) const;
    size_t Linhas() const { return linhas_.size(); }
    // Rows in the order of a text field, equal values keeping their order.
    void OrdenarPorTexto(std::string_view campo);
    void OrdenarPorInteiro(std::string_view campo);
    platform::Variant Pacote() const;

private:
    size_t Indice(std::string_view campo) const;
    std::vector<Campo> campos_;
    std::vector<std::vector<platform::Variant>> linhas_;
};

// dd/mm/yyyy, as a date goes into a text field of these reports.
std::string DataTexto(platform::TDateTime d);

}  // namespace agencia::viagem
