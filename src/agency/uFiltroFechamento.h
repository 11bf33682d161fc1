// uFiltroFechamento: the closing filter (agency, agent, company, period) as every list and
// total of the cash closing applies it. Each condition it writes names a placeholder and
// the value goes in bound, so a code holding a quote or a backslash only selects nothing;
// the dates keep their day and lose their time of day. The tests of whether a condition
// applies at all are the closing's: the agent and company filters, and an optional
// agency, are left out when the code is blank (trimmed test) or, for the totals that say
// so, only when it is the empty string (untrimmed test); the value itself is used as
// given, blanks and all.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

class TContextoChamada;

namespace platform {
class Query;
}

class TFiltroFechamento {
public:
    TFiltroFechamento(std::string agencia, std::string agente, std::string empresa, platform::TDateTime inicio,
                      platform::TDateTime fim);

    // " AND (coluna >= :DataIni AND coluna <= :DataFim)"
    std::string Periodo(const std::string& coluna);
    // " AND (coluna = :Agencia)"; with `opcional` nothing when the code is blank.
    std::string Agencia(const std::string& coluna, bool opcional = false);
    // " AND (coluna = :Agente)" when the code is not blank (`aparado`) or not empty.
    std::string Agente(const std::string& coluna, bool aparado = true);
    std::string Empresa(const std::string& coluna, bool aparado = true);

    bool TemAgencia() const;  // the code, trimmed, is not empty
    bool TemAgente(bool aparado = true) const;
    bool TemEmpresa(bool aparado = true) const;

    // Binds the placeholders the conditions above wrote.
    void Vincular(platform::Query& q) const;

    const std::string& AgenciaCodigo() const { return agencia_; }
    const std::string& AgenteCodigo() const { return agente_; }

private:
    std::string agencia_, agente_, empresa_;
    platform::TDateTime inicio_, fim_;
    bool usaPeriodo_ = false, usaAgencia_ = false, usaAgente_ = false, usaEmpresa_ = false;
};

// On a TCP session the closing's agency must be the principal's, unless the principal
// administers users; an empty code, which some lists read as every agency, needs the
// administrator too. Web and in-process callers pass.
void VerificarAgenciaDoFechamento(const std::string& Agencia_Codigo);

// The packet of a statement the filter's conditions were written into, on the read
// connection.
platform::Variant PacoteDoFiltro(TContextoChamada& ctx, const std::string& sql, const TFiltroFechamento& f);

// A closing list: the agency check, then the packet of the statement `sql` writes with the
// filter's conditions; with a prefix, an error comes back as the prefix and its message.
template <class Sql>
platform::Variant ListaDoFechamento(const std::string& prefixo, TFiltroFechamento f, Sql&& sql);

// The packet of a statement with one integer placeholder, on the read connection.
platform::Variant PacotePorId(TContextoChamada& ctx, const std::string& sql, const char* parametro, int32_t id);
