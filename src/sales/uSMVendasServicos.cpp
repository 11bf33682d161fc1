// uSMVendasServicos: the face's accessors of the recording topics' services, each built
// with the session's connections, its companions and the services of the other topics it
// calls.
#include <memory>
#include <string>
#include <utility>

#include "base/uTipo_Passagem.h"
#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uServicoDigitacao.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"

// Builds the recording object on the first call and keeps it in FGravacao, so later calls answer
// the same object and whatever state it holds.
TGravacaoVenda& TSMVendas::GravacaoVenda() {
    if (!FGravacao) {
        TGravacaoVenda::TServicos servicos;
        // These slots are functions that call back into this module when the recording asks, so
        // nothing is built here. They capture this, which means the recording object must not
        // outlive the module.
        servicos.Passagem = [this] { return Passagem(); };
        servicos.Itens = [this] { return Itens(); };
        servicos.Reserva = [this] { return ApoioGravacao(); };
        servicos.Vouchers = [this] { return Vouchers(); };
        servicos.Verificacoes = [this] { return Verificacoes(); };
        servicos.Poltronas = [this] { return Poltronas(); };
        servicos.Impressos = [this] { return Impressos(); };
        servicos.Log = [this](const std::string& Texto, const std::string& Arquivo) { Log(Texto, Arquivo); };
        servicos.Precificacao = [this] { return Precificacao(); };
        // Unlike the slots above, the companions are fetched now. The address of ConsultasVenda()
        // stays good because FConsultas keeps that object.
        FGravacao = std::make_unique<TGravacaoVenda>(
            TGravacaoVenda::TModulos{SMHorario(), SMPrincipal(),
                                     &ConsultasVenda()},
            std::move(servicos));
    }
    return *FGravacao;
}

// Both connections are dereferenced here, so both are asked of the session even when the caller
// ends up using one.
TServicosPrecificacao TSMVendas::Precificacao() {
    return TServicosPrecificacao(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura());
}

TConsultasVenda& TSMVendas::ConsultasVenda() {
    if (!FConsultas) FConsultas = std::make_unique<TConsultasVenda>();
    return *FConsultas;
}

TServicoPassagem TSMVendas::Passagem() {
    TServicoPassagem::TPassos passos;
    passos.MarcarImpressoUtilizado = [this](const std::string& e, const std::string& m, const std::string& s,
                                            int32_t n, platform::Connection* c,
                                            bool u) { Impressos().MarcarImpressoUtilizado(e, m, s, n, c, u); };
    // The write connection is resolved now, but the read one is passed as a function and is asked
    // for when the service calls it.
    return TServicoPassagem(*VelumarServidor->ConexaoMysqlGravacao(), vendasconexoes::Leitura, std::move(passos));
}

TServicoItens TSMVendas::Itens() {
    // The date and time of an agency come from a service made at the moment of the call.
    return TServicoItens(*VelumarServidor->ConexaoMysqlGravacao(),
                         [this](int32_t Agencia) { return ApoioGravacao().DataHoraSeccionamento(Agencia); });
}

TServicoVouchers TSMVendas::Vouchers() {
    // Two steps lent to the vouchers: the series calculation of this module and the sale item
    // written by Itens() on the connection the voucher code passes in.
    TServicoVouchers::TPassos passos;
    passos.BPe_CalcularSerieBilheteUF = [this](const std::string& a, const std::string& e, const std::string& m,
                                               const std::string& uf) { return BPe_CalcularSerieBilheteUF(a, e, m, uf); };
    passos.BPe_GravarVendaItem = [this](int32_t v, int32_t p, platform::Connection* c) {
        Itens().BPe_GravarVendaItem(v, p, c);
    };
    return TServicoVouchers(*vendasconexoes::Gravacao(), *VelumarServidor->ConexaoMysqlLeitura(), std::move(passos));
}

TServicoDigitacao TSMVendas::Digitacao() {
    // The permission check goes through Verificacoes() at call time, so Digitacao holds no copy of
    // that service.
    return TServicoDigitacao(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura(),
                             [this](const std::string& p, int32_t u) { return Verificacoes().VerificarPermissao(p, u); });
}
