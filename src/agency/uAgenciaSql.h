// uAgenciaSql: pieces of SQL and error handling the agency module's files share.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/core/Convert.h"
#include "platform/core/Currency.h"
#include "platform/core/Exception.h"
#include "agency/uFiltroFechamento.h"
#include "platform/db/DbError.h"

namespace agencia {

// Money as a message shows it ("1.234,50").
inline std::string TextoValor(platform::Currency v) { return platform::FormatCurr("#,##0.00", v); }

// Money rounded to cents, halves away from zero, on the exact value.
inline platform::Currency Arredondar(platform::Currency v) {
    const int64_t passo = platform::Currency::Scale / 100;
    const int64_t r = v.Raw();
    const int64_t m = ((r < 0 ? -r : r) + passo / 2) / passo * passo;
    return platform::Currency::FromRaw(r < 0 ? -m : m);
}

// The value of ticket P with complement C: fare, intermediation, service fee, insurance,
// ferry, toll and boarding fee less the ticket's discounts, each missing part 0.
inline std::string ValorPassagem(const std::string& p, const std::string& c) {
    return "(IFNULL(" + p + ".Tarifa, 0) + IFNULL(" + c + ".IntermediacaoValor, 0) + IFNULL(" + c +
           ".TaxaServicoValor, 0) + IFNULL(" + p + ".Seguro, 0) + IFNULL(" + p + ".Balsa, 0) + IFNULL(" + p +
           ".Pedagio, 0) + IFNULL(" + p + ".TaxaEmb, 0) - " + "IFNULL((SELECT SUM(DI.ValorDesconto) FROM "
           "DaRod.DescontoItem DI WHERE DI.Empresa = " + p + ".Codigo AND DI.Modelo = TRIM(" + p +
           ".Modelo) AND DI.Serie = TRIM(" + p + ".Serie) AND DI.Bilhete = " + p + ".Bilhete), 0))";
}

// Runs `f`; any error but a lock conflict comes back as a plain exception whose text is
// the prefix and the error's message.
template <class F>
auto ComPrefixo(const std::string& prefixo, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(prefixo + e.what());
    }
}

// A partner closing (and a commission paid in one) is written by the partner agency's own
// terminals or by the back office, a user who administers users; agency 0 (every agency)
// by the back office alone. Web and in-process callers pass, as with every owner check.
void ExigirDonoOuRetaguarda(int32_t Seccionamento_Id);

}  // namespace agencia

namespace agencia {
// FROM and WHERE of the closing's ticket selection (the ticket as `Passagem`, its sale as
// `Venda`), with the filter's placeholders; `juncao` joins more tables before WHERE.
std::string SelecaoPassagemAgente(bool comAgencia, bool comAgente, bool comEmpresa, bool cobrador,
                                  bool apenasCanceladas, const std::string& juncao);
}  // namespace agencia

template <class Sql>
platform::Variant ListaDoFechamento(TContextoChamada& ctx, const std::string& prefixo, TFiltroFechamento f, Sql&& sql) {
    VerificarAgenciaDoFechamento(f.AgenciaCodigo());
    auto lista = [&] {
        const std::string texto = sql(f);
        return PacoteDoFiltro(ctx, texto, f);
    };
    return prefixo.empty() ? lista() : agencia::ComPrefixo(prefixo, lista);
}
