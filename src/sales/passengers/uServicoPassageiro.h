// uServicoPassageiro: `TServicoPassageiro`, the passenger written on a ticket (read for the
// correction screen, corrected with a history entry) and the small single-purpose writers
// of a sale or ticket, published on the sales module by Publish
// (passengers/uServicoPassageiro.cpp).
//
// Connection: the write connection it is given, for every read and write; the read
// connection only for the history entry's employee check, taken when it runs. Transactions: the two
// corrections group their writes in one transaction level (a savepoint inside a
// caller's); the other writers join whatever transaction the caller holds open,
// statement by statement. One instance serves one session: it is built for one call on
// the session's current connections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/rpc/Module.h"

class TContextoChamada;
class TDadosChaveAcesso;
class TDadosPassageiro;
class THistoricoPassagem;
class TMSGPA50;
class TSMVendas;
class TSessao;
namespace platform {
class Connection;
}

class TServicoPassageiro {
public:
    using TDateTime = platform::TDateTime;

    // The session's read connection, asked for when a method needs it.
    using TConexao = std::function<platform::Connection*()>;

    TServicoPassageiro(TContextoChamada& Ctx, platform::Connection& Gravacao, TConexao Leitura)
        : ctx_(Ctx), gravacao_(Gravacao), leitura_(Leitura) {}

    // The passenger and small sale-writer methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The ticket key is matched with the model and series blank-filled on the left to 10
    // and 5. With VerificarPassagemWEB an internet ALP's ticket is refused.
    void CarregarDadosPassageiro(TMSGPA50& pMSGP50, bool VerificarPassagemWEB);
    void CarregarDadosPassageiroPassagem(TDadosPassageiro& pDados, bool VerificarPassagemWEB);
    // The passenger's name, document, issuing body and phone, with the client's history
    // entry: a failure keeps neither. The birth date (when not 0) goes to the complement in
    // the same transaction. On TCP the entry's agency and employee must be the principal's.
    void AlterarDadosPassageiro(const TMSGPA50& pMSGP50, const THistoricoPassagem& pHistorico);
    void AlterarDadosPassageiroPassagem(const TDadosPassageiro& pDados, const THistoricoPassagem& pHistorico);
    void AtualizarDataHora(int32_t Passagem_Id, TDateTime DataHora);
    // Stores the point of sale's access key on the ticket's BP-e items and answers the
    // ticket's key, stops and seat (vChaveAcesso untouched for an unknown ticket).
    void IncluirChaveAcesso(int32_t pPassagem_Id, const std::string& sChaveAcesso, TDadosChaveAcesso& vChaveAcesso);
    // One exception row per sale: taken under a lock on the sale's row.
    bool IncluirVendaParcelamentoExcecaoItem(int32_t iVendaParcelamentoExcecao_Id, int32_t iVenda_Id);
    bool ExcluirVendaParcelamentoExcecaoItem(int32_t iVendaParcelamentoExcecao_id);
    // Insurance, boarding fee, ferry and toll of the ticket to 0; false when the update
    // fails or finds no ticket.
    bool NaoCobrarAdicionais(int32_t Passagem_Id);
    // Pairs an outbound ticket with its open return (found by its key) and writes the
    // same history entry on both. An unknown return ticket raises "Passagem de volta não
    // encontrada." and writes nothing. On TCP pSessao must be the principal's.
    void VincularVendaCasada(int32_t pPassagem_Id_Ida, const std::string& pEmpresa, const std::string& pModelo,
                             const std::string& pSerie, const std::string& pBilhete, TSessao& pSessao);
    void VoltarVendaPendente(int32_t pVenda_Id);
    // The missing requisition link of each passage of a requisition ALP.
    void ValidarAlpRequisicao(int32_t Alp_id);

private:
    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    TConexao leitura_;
};
