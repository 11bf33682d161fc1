/*
 * Builds the WHERE conditions of the closing's statements and later binds their values. Each call
 * that writes a placeholder also sets a flag in the filter, and Vincular reads those flags to bind
 * just what the text holds. The same filter object must therefore serve both steps, with the text
 * written before PacoteDoFiltro runs it. The packet functions make no agency check themselves;
 * ListaDoFechamento makes it before it builds the text.
 */
#include "agency/uFiltroFechamento.h"

#include <optional>
#include <utility>

#include "host/uContextoChamada.h"
#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"

namespace {
// A code of one blank is empty when `aparado` is true, so its condition is dropped; when false,
// the condition stays and compares with that blank.
bool Vazio(const std::string& codigo, bool aparado) {
    return aparado ? platform::Trim(codigo).empty() : codigo.empty();
}
}  // namespace

TFiltroFechamento::TFiltroFechamento(std::string agencia, std::string agente, std::string empresa,
                                     platform::TDateTime inicio, platform::TDateTime fim)
    : agencia_(std::move(agencia)), agente_(std::move(agente)), empresa_(std::move(empresa)), inicio_(inicio),
      fim_(fim) {}

std::string TFiltroFechamento::Periodo(const std::string& coluna) {
    usaPeriodo_ = true;
    return " AND (" + coluna + " >= :DataIni AND " + coluna + " <= :DataFim)";
}

// Without `opcional` a blank code still writes the condition, so it is compared as a value and
// does not widen the list to every agency.
std::string TFiltroFechamento::Agencia(const std::string& coluna, bool opcional) {
    if (opcional && !TemAgencia()) return {};
    usaAgencia_ = true;
    return " AND (" + coluna + " = :Agencia)";
}

std::string TFiltroFechamento::Agente(const std::string& coluna, bool aparado) {
    if (!TemAgente(aparado)) return {};
    usaAgente_ = true;
    return " AND (" + coluna + " = :Agente)";
}

std::string TFiltroFechamento::Empresa(const std::string& coluna, bool aparado) {
    if (!TemEmpresa(aparado)) return {};
    usaEmpresa_ = true;
    return " AND (" + coluna + " = :Empresa)";
}

bool TFiltroFechamento::TemAgencia() const { return !Vazio(agencia_, true); }
bool TFiltroFechamento::TemAgente(bool aparado) const { return !Vazio(agente_, aparado); }
bool TFiltroFechamento::TemEmpresa(bool aparado) const { return !Vazio(empresa_, aparado); }

// The flags are never cleared: a filter reused for a second statement would also bind the
// placeholders of the first.
void TFiltroFechamento::Vincular(platform::Query& q) const {
    if (usaPeriodo_) {
        q.ParamByName("DataIni").SetAsDate(platform::DateOf(inicio_));
        // An end of 31 March 18:00 is bound as 31 March; with "<=", a column that keeps a time of
        // day matches that day only at midnight.
        q.ParamByName("DataFim").SetAsDate(platform::DateOf(fim_));
    }
    if (usaAgencia_) q.ParamByName("Agencia").SetAsString(agencia_);
    if (usaAgente_) q.ParamByName("Agente").SetAsString(agente_);
    if (usaEmpresa_) q.ParamByName("Empresa").SetAsString(empresa_);
}

void VerificarAgenciaDoFechamento(const std::string& Agencia_Codigo) {
    // The one check of "the agency's own, or the back office": both kinds are decided here.
    platform::escritas::Verificado(platform::rpc::rule::Owner | platform::rpc::rule::Permission);
    if (!SessaoVinculadaAoPrincipal()) return;
    std::optional<platform::rpc::Principal> p = PrincipalAtual();
    // Must come before the blank-code refusal, or administrators could not list every agency.
    if (p && UsuarioPossuiPermissao(p->Usuario_Id, kObjAdministrarUsuarios)) return;
    if (p && platform::Trim(Agencia_Codigo).empty())
        throw platform::Exception("Acesso negado: o fechamento de todas as agências é permitido somente a "
                                  "administradores.");
    VerificarPrincipalSeccionamentoCodigo(Agencia_Codigo);
}

platform::Variant PacoteDoFiltro(TContextoChamada& ctx, const std::string& sql, const TFiltroFechamento& f) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    f.Vincular(*q);
    return ctx.ResultOleVariantQuery(*q);
}

platform::Variant PacotePorId(TContextoChamada& ctx, const std::string& sql, const char* parametro, int32_t id) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName(parametro).SetAsInteger(id);
    return ctx.ResultOleVariantQuery(*q);
}
