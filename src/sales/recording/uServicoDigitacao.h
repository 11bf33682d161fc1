// uServicoDigitacao: `TServicoDigitacao`, the completion of an open-date ticket typed in
// against a real trip: the sales module's CompletarDigitacao_v3, published on it by
// Publish (recording/uServicoDigitacao.cpp).
//
// Connection: reads only, the line's resource on the write connection, the rest on the
// read connection; opens no transaction and writes nothing. Built from the session's
// connections (the pricing services it asks run on the same) and the permission check of
// the permissions topic. One instance serves one session: it is built for one call on the
// session's current connections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rpc/Module.h"
#include "pricing/uServicosPrecificacao.h"

class TContextoChamada;
class TSMVendas;
class TVendaPassagemAberta_v3;
namespace platform {
class Connection;
}

class TServicoDigitacao {
public:
    // Whether the user holds a point-of-sale permission.
    using TVerificarPermissao = std::function<bool(const std::string& Permissao, int32_t IdUser)>;

    TServicoDigitacao(TContextoChamada& Ctx, platform::Connection& Gravacao, platform::Connection& Leitura,
                      TVerificarPermissao VerificarPermissao)
        : ctx_(Ctx), gravacao_(Gravacao),
          leitura_(Leitura),
          precificacao_(Gravacao, Leitura),
          verificarPermissao_(std::move(VerificarPermissao)) {}

    // The completion, published as a member of the sales module.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The record comes back with the stretch settled on the line's resource, the
    // direction, the company that runs the line, the agent's RMD, the outward ticket when
    // the record is the return of an outward-and-return sale, and the priced fare with
    // discounts, taxes and totals. With TemExcesso the fare fields stay as sent.
    void CompletarDigitacao_v3(TVendaPassagemAberta_v3& pPA);

private:
    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
    TServicosPrecificacao precificacao_;
    TVerificarPermissao verificarPermissao_;
};
