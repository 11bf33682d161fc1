// uSMVendasExclusao: the removal topic of TSMVendas (items and sales of an open sale, the
// remarking-fee voucher): its method table entries and forwards to TServicoExclusaoVenda.
// The caller's identity is checked here; the ticket's owner once the service found it.
#include <string>

#include "base/uClassHistoricoPassagem.h"
#include "base/uClassHistoricoPassagemTransfer.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "sales/changes/uServicoExclusaoVenda.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/uSMVendas.h"

// The reason texts here describe ownership by the ticket as well as by the sale. For the entries
// that name a ticket by form key, the owner is unknown until the row has been read, so their
// forwards pass straight to the service. The two sale removals already have the sale's id and
// check it in the forward.
void TSMVendas::PublishExclusao(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    t.Publish("ExcluirItem", &TSMVendas::ExcluirItem,
              {"Empresa", "Modelo", "Serie", "TipoBilh", "Numero", "VendaItem_Id"})
        .Writes(rule::Owner | rule::State,
                "the ticket, found by its form key, must be the principal's (its issuing agency or a sale "
                "holding it; none recorded is refused) and an item named must be that ticket's; an "
                "authorised BP-e or an ALP-issued ticket is refused");
    t.Publish("CancelarItemPDV", &TSMVendas::CancelarItemPDV,
              {"Empresa", "Modelo", "Serie", "TipoBilh", "Numero", "VendaItem_Id"})
        .Writes(rule::Owner | rule::State,
                "the ticket, found by its form key, must be the principal's (its issuing agency or a sale "
                "holding it; none recorded is refused); an authorised BP-e, or a voucher whose BP-e was "
                "issued, is refused");
    t.Publish("ExcluirDescontoItem", &TSMVendas::ExcluirDescontoItem, {"DescontoItem_Id", "Historico"})
        .Writes(rule::Owner | rule::State,
                "the history names the principal's own agency and agent; the discount's ticket and the "
                "history's ticket must be the principal's (a discount whose ticket cannot be found is "
                "refused); a discount already in a cash closing stays");
    // pMsg is a reference parameter wrapped in Out, which sets it apart from the input Venda_Id.
    // ExcluirVenda offers the same removal without it.
    t.Publish("ExcluirVenda_v2", &TSMVendas::ExcluirVenda_v2, {"Venda_Id", Out("pMsg")})
        .Writes(rule::Owner | rule::State,
                "the sale, locked, must be of the principal's agency (its own or the requesting one; none "
                "recorded is refused); a sale whose BP-e was issued is kept");
    // State is absent here, unlike in ExcluirVenda_v2, whose rule also keeps a sale with an issued
    // BP-e. The forwards show the same split as a true or false flag.
    t.Publish("ExcluirVenda", &TSMVendas::ExcluirVenda, {"Venda_Id"})
        .Writes(rule::Owner,
                "the sale must be of the principal's agency (its own or the requesting one; none recorded "
                "is refused)");
    t.Publish("ExcluirTaxaRemarcacao", &TSMVendas::ExcluirTaxaRemarcacao, {"pPassagem_Id_Principal"})
        .Writes(rule::Owner,
                "the fee voucher removed must be the principal's (its issuing agency or a sale holding "
                "it; none recorded is refused)");
}

namespace {
// Builds the removal service with the module's log and form marking supplied as callbacks, so the
// service can use both without holding a TSMVendas. The callbacks capture m by reference, so the
// service must not outlive the module; the forwards keep to this by using it as a temporary.
TServicoExclusaoVenda Exclusao(TSMVendas& m) {
    TServicoExclusaoVenda::TPassos passos;
    passos.Log = [&m](const std::string& texto, const std::string& arquivo) { m.Log(texto, arquivo); };
    // Impressos() is called when the callback runs, not when the service is built. The connection
    // is an argument, so the form is marked on the connection the service is working with.
    passos.MarcarImpressoUtilizado = [&m](const std::string& e, const std::string& mo, const std::string& s,
                                          int32_t n, platform::Connection* c,
                                          bool u) { m.Impressos().MarcarImpressoUtilizado(e, mo, s, n, c, u); };
    // Moving passos hands the two callbacks over without copying them; it must not be used after
    // this line.
    return TServicoExclusaoVenda(*VelumarServidor->ConexaoMysqlGravacao(), std::move(passos));
}
}  // namespace

// The five form-key values go on as text, in the order company, model, series, ticket type,
// number. All are strings, so a swapped pair would compile and look up another ticket.
void TSMVendas::ExcluirItem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                            const std::string& TipoBilh, const std::string& Numero, int32_t VendaItem_Id) {
    Exclusao(*this).ExcluirItem(Empresa, Modelo, Serie, TipoBilh, Numero, VendaItem_Id);
}

void TSMVendas::CancelarItemPDV(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                const std::string& TipoBilh, const std::string& Numero, int32_t VendaItem_Id) {
    Exclusao(*this).CancelarItemPDV(Empresa, Modelo, Serie, TipoBilh, Numero, VendaItem_Id);
}

void TSMVendas::ExcluirDescontoItem(int32_t DescontoItem_Id, const THistoricoPassagem& Historico) {
    // The history entry names who removed the discount: on TCP, the session's own agency
    // and employee.
    VerificarPrincipalSeccionamentoCodigo(Historico.Seccionamento_Codigo);
    // Agency and agent are two separate claims in the history entry, so the second needs its own
    // check even when the first has passed.
    VerificarPrincipalCodigoSAT(Historico.Usuario_CodigoSAT);
    Exclusao(*this).ExcluirDescontoItem(DescontoItem_Id, Historico);
}

bool TSMVendas::ExcluirVenda_v2(int32_t Venda_Id, std::string& pMsg) {
    // The check throws on a foreign sale, so false from this method is the service's own answer
    // and not an ownership refusal.
    VerificarVendaDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), Venda_Id);
    return Exclusao(*this).ExcluirVenda(Venda_Id, true, pMsg);
}

bool TSMVendas::ExcluirVenda(int32_t Venda_Id) {
    VerificarVendaDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), Venda_Id);
    std::string mensagem;
    // The service method is shared with ExcluirVenda_v2: false selects the older behaviour, and
    // its message goes into a local that is dropped, leaving the caller with the boolean alone.
    return Exclusao(*this).ExcluirVenda(Venda_Id, false, mensagem);
}

void TSMVendas::ExcluirTaxaRemarcacao(int32_t pPassagem_Id_Principal) {
    // This is a static method of the service, called with the write connection directly, so
    // neither the log nor the form-marking callback takes part.
    TServicoExclusaoVenda::ExcluirTaxaRemarcacao(*VelumarServidor->ConexaoMysqlGravacao(), pPassagem_Id_Principal, true);
}
