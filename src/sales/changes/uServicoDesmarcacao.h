// uServicoDesmarcacao: `TServicoDesmarcacao`, a sold ticket taken off its trip
// (DesmarcarPassagem_New, published on the sales module by Publish): it becomes an open ticket (trip and seat cleared) or, for a passenger who did
// not board, keeps its trip and loses its seat. The child travelling on it loses its seat,
// the ticket issued together with it (type-10 link) and the companions of a free pass are
// unmarked along, travel-insurance vouchers of the unmarked tickets are cancelled with
// their insurance, and every touched ticket gets a history block.
//
// Connection: the session's write connection, one transaction level for the whole call
// (its own, retried whole on a lost lock conflict, when none is open; a savepoint of the
// caller's otherwise); each ticket row is locked before it is checked. The late-unmarking
// permission is read on the read connection, taken only when a ticket is checked. One
// instance serves one session: it is built for one call on the session's connections and
// companions (the sales module's accessor Desmarcacao, with no session: the published
// member acts for the session it is handed, which on TCP must be the principal's).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/rpc/Module.h"
#include "sales/recording/uServicoApoioGravacao.h"

class TContextoChamada;
namespace platform {
class Connection;
}
class TSessao;
class TSMPessoa;
class TSMVendas;
class TServicoVerificacoes;

class TServicoDesmarcacao {
public:
    // What an unmarking leans on: the session's companion (the companions of a free pass of
    // the persons module), the database's clock and the operator's permissions, built when a
    // step needs them. The boarding agency's clock is the pricing service's, on the write
    // connection.
    struct TApoio {
        TSMPessoa& Pessoa;
        TServicoApoioGravacao Reserva;
        std::function<TServicoVerificacoes()> Verificacoes;
    };

    // Sessao: who unmarks (the history blocks' lines); Usuario_Permissao: the user whose
    // permission lets a ticket past its departure be unmarked.
    TServicoDesmarcacao(TContextoChamada& Ctx, platform::Connection& Gravacao, const TSessao& Sessao, int32_t Usuario_Permissao,
                        TApoio Apoio)
        : ctx_(Ctx), gravacao_(Gravacao), sessao_(Sessao), usuarioPermissao_(Usuario_Permissao), apoio_(std::move(Apoio)) {}

    // The unmarking of the sales module, published as its member.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // On TCP pSessao must be the principal's; the late-unmark permission is the acting
    // user's (on TCP the principal's).
    void DesmarcarPassagem_New(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                               const std::string& Bilhete, const std::string& IdosoMotivo, bool PassNaoEmbarcada,
                               const TSessao& pSessao);

    void DesmarcarPassagem(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                           const std::string& Bilhete, const std::string& IdosoMotivo, bool PassNaoEmbarcada);

private:
    struct TDesmarcada {
        int32_t Id = 0;
        int32_t Pessoa_Id = 0;
        std::string TipoBilh;
    };
    TDesmarcada Desmarcar(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                          const std::string& Bilhete);
    void CancelarVoucherSeguro(int32_t Passagem_Id);
    std::string Cabecalho(const std::string& operacao);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    const TSessao& sessao_;
    int32_t usuarioPermissao_;
    TApoio apoio_;
    std::string rotulo_;
    std::string motivo_;
    bool naoEmbarcada_ = false;
    bool semVerificacao_ = false;  // set once the ticket issued with it was unmarked
    std::string dataHora_;
};
