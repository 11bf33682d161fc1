// uSMVendasFaceGravacao: the published recording methods of the sales module, each a
// forward to the session's recording service (recording/uGravacaoVenda.h).
#include <memory>
#include <string>
#include <utility>

#include "base/uTipo_Passagem.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uSMVendas.h"

// Connects the published ticket-recording methods to one TGravacaoVenda, which does the actual
// work. The Publish methods register names, parameters and the write rule of each entry; the
// forwards at the end pass their arguments on to GravacaoVenda(). The first such call builds the
// object from the neighbouring modules, the shared query object and a set of service callbacks,
// and keeps it in FGravacao for later calls. If a step of that construction throws, FGravacao
// stays empty and the next call starts over.
TGravacaoVenda& TSMVendas::GravacaoVenda() {
    if (!FGravacao) {
        TGravacaoVenda::TServicos servicos;
        // The callbacks capture this and fetch a service only when they are called, so building
        // the recording does not create the services. They must not be used after this TSMVendas
        // is gone.
        servicos.Passagem = [this] { return Passagem(); };
        servicos.Itens = [this] { return Itens(); };
        // The slot is called Reserva, but ApoioGravacao() fills it; search for both names when
        // tracing a call.
        servicos.Reserva = [this] { return ApoioGravacao(); };
        servicos.Vouchers = [this] { return Vouchers(); };
        servicos.Verificacoes = [this] { return Verificacoes(); };
        servicos.Poltronas = [this] { return Poltronas(); };
        servicos.Impressos = [this] { return Impressos(); };
        servicos.Log = [this](const std::string& Texto, const std::string& Arquivo) { Log(Texto, Arquivo); };
        // Unlike the callbacks, the modules are fetched right now. ConsultasVenda() is passed as a
        // raw pointer to the object FConsultas owns, so FConsultas must not be reset or replaced
        // while the recording may still use it.
        FGravacao = std::make_unique<TGravacaoVenda>(
            TGravacaoVenda::TModulos{SMEvento(), SMDesconto(), SMTarifa(), SMHorario(), SMPrincipal(),
                                     &ConsultasVenda()},
            std::move(servicos));
    }
    return *FGravacao;
}

// The rule text states what must hold when a recording runs. The forwards below add no check
// themselves, so a change to the recording has to keep this text true.
void TSMVendas::PublishGravacao(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    // pSeccionamentoUFEmiteBPe is an input placed after the three outputs, and it is the only
    // parameter v2 lacks.
    t.Publish("ConfirmarPassagem_v3", &TSMVendas::ConfirmarPassagem_v3,
              {"Passagem", "pConfirmacaoJSON", Out("Msg"), Out("pVenda_Id"), Out("pPassagem_Id"),
               "pSeccionamentoUFEmiteBPe"})
        .Writes(rule::Owner | rule::State,
                "the sale is recorded under the principal's own session, user, agency code and agent code "
                "(each checked); an existing ticket it completes is refused when cancelled or refunded, "
                "and seats are taken under the seat guard");
    t.Publish("ConfirmarPassagem_v2", &TSMVendas::ConfirmarPassagem_v2,
              {"Passagem", "pConfirmacaoJSON", Out("Msg"), Out("pVenda_Id"), Out("pPassagem_Id")})
        .Writes(rule::Owner | rule::State,
                "the sale is recorded under the principal's own session, user, agency code and agent code "
                "(each checked); an existing ticket it completes is refused when cancelled or refunded, "
                "and seats are taken under the seat guard");
}

// These two entries carry rule::Owner without rule::State, unlike the v2 and v3 confirmations.
void TSMVendas::PublishFast(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    t.Publish("ConfirmarPassagemFast", &TSMVendas::ConfirmarPassagemFast,
              {"Passagem", "Sessao", "FVenda_Id", Out("Msg"), Out("pVenda_Id"), Out("pPassagem_Id"),
               "pSeccionamentoUFEmiteBPe"})
        .Writes(rule::Owner,
                "the recording's TSessao must be the principal's; seats are taken under the seat guard");
    // By the rule text the percentage runs from 0 to 100, so 10 means ten percent and 0.1 a tenth
    // of one percent.
    t.Publish("ReduzirTarifaPassagem", &TSMVendas::ReduzirTarifaPassagem, {"pPassagem_Id", "pPercentual"})
        .Writes(rule::Owner,
                "the ticket must be the principal's (its issuing agency or its sale's agency); the "
                "reduction stays within 0 to 100 %");
}

// Both entries publish the same parameter names, but the C++ message types differ: TMSGPA50 for
// the first and TMSGPA50_v2 for the second.
void TSMVendas::PublishEmAberto(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    t.Publish("ConfirmarPassagemEmAberto", &TSMVendas::ConfirmarPassagemEmAberto,
              {"pMSGP50", "pSessao", Out("MSGPA50_Id")})
        .Writes(rule::Owner,
                "the TSessao must be the principal's; a ticket rewritten by id or by form number must be "
                "the principal's; seats and forms are taken under their guards");
    t.Publish("ConfirmarPassagemEmAberto_v2", &TSMVendas::ConfirmarPassagemEmAberto_v2,
              {"pMSGP50", "pSessao", Out("MSGPA50_Id")})
        .Writes(rule::Owner,
                "the TSessao must be the principal's; a ticket rewritten by id or by form number must be "
                "the principal's; seats and forms are taken under their guards");
}

void TSMVendas::PublishBPeVoucher(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("BPe_ConfirmarPassagemEmAberto_Voucher", &TSMVendas::BPe_ConfirmarPassagemEmAberto_Voucher,
              {"pMSGP50", "pSessao", "pQtdPassagem", "iALPPassagem_Id"})
        .Writes(rule::Owner,
                "the TSessao and its agency code must be the principal's; a sale, ticket or ALP ticket it "
                "names must be the principal's");
    // Published as a write although it returns a value, because each number taken is used up.
    // Repeating a call is not harmless: it takes a further number instead of returning the earlier
    // one.
    t.Publish("BPe_CalcularSerieBilhete", &TSMVendas::BPe_CalcularSerieBilhete, {"pAgencia", "pEmpresa", "pModelo"})
        .Writes(rule::None,
                "only takes the next number of the named agency's form series; a number is never reused "
                "and nothing of a sale or ticket is written");
}

bool TSMVendas::ConfirmarPassagem_v3(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                     std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id,
                                     bool pSeccionamentoUFEmiteBPe) {
    return GravacaoVenda().ConfirmarPassagem_v3(Passagem, pConfirmacaoJSON, Msg, pVenda_Id, pPassagem_Id,
                                                pSeccionamentoUFEmiteBPe);
}

bool TSMVendas::ConfirmarPassagem_v2(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                     std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id) {
    return GravacaoVenda().ConfirmarPassagem_v2(Passagem, pConfirmacaoJSON, Msg, pVenda_Id, pPassagem_Id);
}

// FVenda_Id is an input passed by value, while pVenda_Id is the output; both are int32_t and
// easily confused.
bool TSMVendas::ConfirmarPassagemFast(const Variant& Passagem, const TSessao& Sessao, int32_t FVenda_Id,
                                      std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id,
                                      bool pSeccionamentoUFEmiteBPe) {
    return GravacaoVenda().ConfirmarPassagemFast(Passagem, Sessao, FVenda_Id, Msg, pVenda_Id, pPassagem_Id,
                                                 pSeccionamentoUFEmiteBPe);
}

void TSMVendas::ReduzirTarifaPassagem(int32_t pPassagem_Id, Currency pPercentual) {
    GravacaoVenda().ReduzirTarifaPassagem(pPassagem_Id, pPercentual);
}

// There is no return value or message, so MSGPA50_Id is the only result handed back; a failure can
// only surface as an exception.
void TSMVendas::ConfirmarPassagemEmAberto(const TMSGPA50& pMSGP50, const TSessao& pSessao, int32_t& MSGPA50_Id) {
    GravacaoVenda().ConfirmarPassagemEmAberto(pMSGP50, pSessao, MSGPA50_Id);
}

void TSMVendas::ConfirmarPassagemEmAberto_v2(const TMSGPA50_v2& pMSGP50, const TSessao& pSessao, int32_t& MSGPA50_Id) {
    GravacaoVenda().ConfirmarPassagemEmAberto_v2(pMSGP50, pSessao, MSGPA50_Id);
}

// Has neither a return value nor an output, so a caller gets no id back. It takes the v2 message
// type.
void TSMVendas::BPe_ConfirmarPassagemEmAberto_Voucher(const TMSGPA50_v2& pMSGP50, const TSessao& pSessao,
                                                      int32_t pQtdPassagem, int32_t iALPPassagem_Id) {
    GravacaoVenda().BPe_ConfirmarPassagemEmAberto_Voucher(pMSGP50, pSessao, pQtdPassagem, iALPPassagem_Id);
}

// Ownership of the result passes to the caller through the unique_ptr, which can be empty, so test
// it before use.
std::unique_ptr<TBPe_Bilhete> TSMVendas::BPe_CalcularSerieBilhete(const std::string& pAgencia,
                                                                  const std::string& pEmpresa,
                                                                  const std::string& pModelo) {
    return GravacaoVenda().BPe_CalcularSerieBilhete(pAgencia, pEmpresa, pModelo);
}
