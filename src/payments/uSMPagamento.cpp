// uSMPagamento: see the header.
#include "payments/uSMPagamento.h"

#include <mutex>
#include <utility>

#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

namespace {

// Built on first use, which the language makes thread-safe, so the lock and the hook it guards
// exist even for a call made during static initialisation.
std::mutex& TravaGancho() {
    static std::mutex m;
    return m;
}

TSMPagamento::TRetornarFormasDePagamento& Gancho() {
    static TSMPagamento::TRetornarFormasDePagamento f;
    return f;
}

// The query must name its parameter :Venda and return a row exactly when the answer is yes, since
// only the presence of a row is read.
bool Existe(const char* sql, int32_t venda) {
    platform::Query q(VelumarServidor->ConexaoMysqlGravacao());
    q.SetSQL(sql);
    q.ParamByName("Venda").SetAsInteger(venda);
    q.Open();
    return !q.Eof();
}

}  // namespace

bool TSMPagamento::VendaLinkDePagamento(int32_t iVenda_Id) {
    return Existe("SELECT 1 FROM DUAL WHERE EXISTS (SELECT 1 FROM VendaPagamentoLink WHERE Venda_Id = :Venda) "
                  "OR EXISTS (SELECT 1 FROM VendaPagamento WHERE Venda_Id = :Venda "
                  "AND LOWER(TRIM(Tipo)) = 'pagamento por link')",
                  iVenda_Id);
}

bool TSMPagamento::VendaPIX(int32_t iVenda_Id) {
    return Existe("SELECT 1 FROM VendaPagamento WHERE Venda_Id = :Venda AND Tipo = 'PIX' LIMIT 1", iVenda_Id);
}

void TSMPagamento::DefinirRetornarFormasDePagamento(TRetornarFormasDePagamento f) {
    std::lock_guard<std::mutex> g(TravaGancho());
    Gancho() = std::move(f);
}

platform::Variant TSMPagamento::RetornarFormasDePagamento(int32_t Venda_Id) {
    TRetornarFormasDePagamento f;
    {
        // Only the copy is made under the lock. The look-up then runs without it, so a long query
        // holds up no other caller, and replacing the hook meanwhile leaves this copy intact.
        std::lock_guard<std::mutex> g(TravaGancho());
        f = Gancho();
    }
    if (!f) throw platform::Exception("Formas de pagamento indisponíveis neste servidor.");
    return f(Venda_Id);
}
