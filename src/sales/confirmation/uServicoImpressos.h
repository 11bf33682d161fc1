// uServicoImpressos: `TServicoImpressos`, the pre-printed ticket form a seat is confirmed on:
// the checks of a form (exists, is a ticket, may be used by this operator, has not expired,
// sits free in the selling agency's stock), the look-ups of its stock state, of the agent's
// next computerised form and of a series' range and subtype, and the two writers of the
// used flag. The checks and look-ups are published on the sales module by Publish; the
// used-flag writers serve in process only (the recording, removals and substitutions).
//
// Connection: the read connection for the form's stock state, validity, terminal, range
// and subtype; the write connection for the stock procedure and the agent's next
// computerised form; the used flag on the connection the caller gives. Stock records are
// only read; only the used flag is written. Transactions: the look-ups open none; the
// used-flag writers join the caller's transaction under a savepoint of their own. One
// instance serves one session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Variant.h"

class TImpresso;
class TImpressoPersistent;
class TSessao;
class TSMVendas;
namespace platform {
class Connection;
namespace rpc {
template <class C>
class MethodTable;
}
}

class TServicoImpressos {
public:
    using Variant = platform::Variant;
    // Whether the user holds a point-of-sale permission (the permissions topic's check).
    using TVerificarPermissao = std::function<bool(const std::string& Permissao, int32_t Usuario_Id)>;

    TServicoImpressos(platform::Connection& Gravacao, platform::Connection& Leitura,
                      TVerificarPermissao VerificarPermissao)
        : gravacao_(Gravacao), leitura_(Leitura), verificarPermissao_(std::move(VerificarPermissao)) {}

    // The form methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // Raises the first rule the form breaks (exists, is a ticket, the operator may use it,
    // not expired, free in the selling agency's stock); fills FImpresso. On TCP FSessao
    // must be the session's.
    void VerificarImpresso(const std::string& Agencia_Codigo, const std::string& Empresa, const std::string& Modelo,
                           const std::string& Serie, int32_t Bilhete, bool BilheteIdoso,
                           TImpressoPersistent& FImpresso, const TSessao& FSessao);
    // True when the form exists (its stock state then fills Impresso; untouched otherwise).
    bool ExisteImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                        int32_t Numero, TImpressoPersistent& Impresso);
    // True when the form's stock entry has a validity the server's clock has reached.
    bool ValidadeImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                          int32_t Numero);
    Variant VerificarImpressoDisponivel(const std::string& Seccionamento, const std::string& Funcionario,
                                        const std::string& Terminal, const std::string& Empresa,
                                        const std::string& SubTipo);
    // The newest terminal row of that name at the agency; 0 when none.
    int32_t BuscaTerminal_Id(const std::string& Seccionamento_Codigo, const std::string& Terminal_Nome);
    // The agent's first computerised ticket form of the company and subtype ("Requisitada"
    // falls back to "Normal"); raises when there is none. On TCP Sessao must be the session's.
    std::shared_ptr<TImpresso> EstoqueInformatizadoDisponivel(const TSessao& Sessao,
                                                              std::shared_ptr<TImpresso> Impresso);
    Variant IntervaloImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie);
    std::string VerificarSubTipoImpresso(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie);
    // The used flag, on the caller's connection inside its transaction: a failed update is
    // logged and ignored, a transaction the server rolled back (deadlock, lost connection)
    // is raised. The first form changes only a form whose ticket row exists.
    void MarcarImpressoComoUtilizado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                     int32_t Numero, platform::Connection* Conexao);
    void MarcarImpressoUtilizado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                 int32_t Numero, platform::Connection* Conexao, bool Utilizado);

private:
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
    TVerificarPermissao verificarPermissao_;
};
