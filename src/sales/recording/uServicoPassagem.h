// uServicoPassagem: `TServicoPassagem`, the ticket row and its satellites: the sales
// module's ticket methods (published on it by Publish, PublishComplemento and
// PublishClonagem) and the recording routes' ticket steps: the ticket row writer and loader
// (recording/uServicoPassagem.cpp), the complement, price component, integrated toll and
// discount rows (uServicoPassagemComplemento.cpp), and the copies of a ticket onto another
// form (uServicoPassagemClonagem.cpp).
//
// Connection: the writers named with a connection run on the caller's and join whatever
// transaction it holds; the others use the write connection the service is given, apart
// from TotalDescontoAplicadoPassagem, which reads committed rows on the read connection
// (taken at its first use, so that the other methods never open one).
// Transactions: DescontoPassagem takes one level of the transaction guard (a savepoint
// inside a caller's); ClonarPassagemTipoBilhete runs whole in one level, retried on a
// lost lock conflict when it is the outermost; nothing else opens or ends one. One
// instance serves one session: the services are built for one call on the session's
// current connections.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/recording/uLinhaVenda.h"

class THistoricoPassagem;
class TMSGPA50;
class TMSGPA50Complemento;
class TMemoriaGravacao;
class TSMVendas;
namespace platform {
class Connection;
}  // namespace platform

class TServicoPassagem {
public:
    using Currency = platform::Currency;
    using TDateTime = platform::TDateTime;
    using Variant = platform::Variant;

    // The step of another sales topic the child copy is written with.
    struct TPassos {
        // The form's used flag (the forms topic), on the caller's connection.
        std::function<void(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                           int32_t Numero, platform::Connection* Conexao, bool Utilizado)>
            MarcarImpressoUtilizado;
    };

    // The session's read connection, asked for when a method needs it. The pricing services
    // (stretch ICMS, agency clock, ICMS base, toll) run on the write connection and this one.
    using TConexao = std::function<platform::Connection*()>;

    TServicoPassagem(platform::Connection& Gravacao, TConexao Leitura, TPassos Passos)
        : gravacao_(Gravacao), leitura_(Leitura), passos_(std::move(Passos)) {}

    // The ticket methods of the sales module, published as its members: the ticket row
    // loader, the satellite and discount rows, the child copy.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishComplemento(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishClonagem(platform::rpc::MethodTable<TSMVendas>& t);

    // ---- The ticket row (uServicoPassagem.cpp) ----
    // The ticket row of a record on the caller's connection: Id 0 inserts a row, any other
    // Id updates that row; Passagem_Id receives the ticket id (the record's Id is left as it
    // was). A seat "00" is no seat: the record's Linha and Poltrona are emptied first. An
    // update always appends Historico to the ticket's history; an insert only when the
    // record has OpConfir or TrocaTitularidade_Usuario. A failure is logged and raised with
    // its text.
    void GravarMSGP50(TMSGPA50& MSGP50, THistoricoPassagem& Historico, int32_t& Passagem_Id,
                      platform::Connection* Conexao);
    // The ticket of a form key (company in Codigo or in Empresa; model, series and number
    // padded here) read on the connection, with its complement's passenger and fee fields.
    // A record with Id 0 when there is none; a failure is logged and raised, never handed
    // back as a half-read record.
    std::unique_ptr<TMSGPA50> CarregarPassagemConfirmacao(const std::string& Empresa, const std::string& Modelo,
                                                          const std::string& Serie, const std::string& Bilhete,
                                                          platform::Connection* Conexao);
    // The same look-up as a data packet.
    Variant BuscarPassagemEmpresa(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                  const std::string& Bilhete, platform::Connection* Conexao);
    // The ticket row of that id; an id that is not a whole number gives no packet (null)
    // without touching the database.
    Variant BuscarPassagemConfirmacaoPorID(const std::string& MSGPA50_Id);

    // ---- Satellites and discounts (uServicoPassagemComplemento.cpp) ----
    // The complement row of a ticket on the caller's connection (one per ticket: a second
    // write updates it). ICMS and other taxes are computed here from the ticket's stretch
    // and amounts; a percentage of 0 drops the fare kind and the discount message.
    // MSGPA50_Id 0 writes nothing. A recording round hands its memory (uMemoriaGravacao.h):
    // the stretch's ICMS and the fare's base are then read once per round, and the discount
    // row joins the round's transaction.
    void GravarMSGP50Complemento(TMSGPA50Complemento& Complemento, platform::Connection* Conexao,
                                 TMemoriaGravacao* Memoria = nullptr);
    // The ticket's one price component; a value of 0 carries the cash discount of the
    // principal ticket it is linked to, when there is one. On TCP the ticket must be the
    // principal's agency's.
    void GravarMSGPA50Componente(int32_t pPassagem_Id, Currency pValor, const std::string& pTipo,
                                 Currency pReferencia);
    // The toll folded into the ticket's fare, on the caller's connection.
    void GravarMSGPA50PedagioIntegrado(int32_t MSGPA50_Id, Currency Valor, platform::Connection* Conexao);
    // The items "Recurso", "Efetivo" and "Limite" of the ticket's discount (one per kind; an
    // amount of 0 removes the kind), all or nothing. The authorised amount and the coupon
    // are recorded by the recording's steps below.
    void DescontoPassagem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                          const std::string& Bilhete, const std::string& Agencia, const std::string& UsuarioSAT,
                          const std::string& Nome, const std::string& Telefone, TDateTime DataHora,
                          bool ReciboManual, double Recurso, double Efetivo, double Autorizado, double limite,
                          double CupomDesconto, const std::string& Cupom, TMemoriaGravacao* Memoria = nullptr);
    // (Given a recording round's memory, the three kinds join the round's transaction.)
    // DescontoPassagem as clients call it: negative amounts refused; on TCP the agency and
    // agent are the principal's, the ticket its agency's, and the three amounts together
    // at most the ticket's priced fare. The recording routes call DescontoPassagem itself
    // with the amounts of the packet they checked.
    void DescontoPassagemPublicado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                   const std::string& Bilhete, const std::string& Agencia,
                                   const std::string& UsuarioSAT, const std::string& Nome,
                                   const std::string& Telefone, TDateTime DataHora, bool ReciboManual,
                                   double Recurso, double Efetivo, double Autorizado, double limite,
                                   double CupomDesconto, const std::string& Cupom);
    // The ticket's recorded discounts apart from "Autorizado"; the key as stored.
    double TotalDescontoAplicadoPassagem(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie, const std::string& Bilhete);
    // The discount steps of a newly recorded ticket, given the recording's packet row and
    // the ticket just written: the discount items, the net discount with its coupon use,
    // and the courtesy authorisation (which replaces the ticket's first discount item with
    // an "Autorizado" one worth the whole ticket). All on the caller's connection. The
    // discount is booked to the recording's agency and agent (`Agencia`, `AgenteSAT`, the
    // ones checked against the operator), never to what a packet row names.
    // A round's memory dates them with one reading of the agency's clock.
    void GravarDescontosPassagem(const TLinhaVenda& Linha, const std::string& Agencia, const std::string& AgenteSAT,
                                 TMemoriaGravacao* Memoria = nullptr);
    void GravarDescontoLiquidoPassagem(const TLinhaVenda& Linha, platform::Connection* Conexao,
                                       bool GravarCupom = true);
    void GravarCortesiaAutorizacaoPassagem(const TLinhaVenda& Linha, const TMSGPA50& Passagem,
                                           int32_t Passagem_Id, const std::string& Agencia,
                                           const std::string& AgenteSAT, platform::Connection* Conexao);

    // ---- Copies (uServicoPassagemClonagem.cpp) ----
    // Copies a ticket found by its form key onto another form, on the caller's connection;
    // raises "Passagem não encontrada no sistema." when the source does not exist. NULL
    // columns of the source stay NULL in the copy.
    void ClonarPassagem(const std::string& pEmpresaOrigem, const std::string& pSerieOrigem,
                        const std::string& pModeloOrigem, const std::string& pBilheteOrigem,
                        const std::string& pEmpresaDestino, const std::string& pSerieDestino,
                        const std::string& pModeloDestino, const std::string& pBilheteDestino,
                        platform::Connection* pConexao);
    // The child copy of a ticket: linked, with its complement and a sale item of the kind
    // the sale holds. On TCP the ticket and the sale must be the principal's agency's.
    bool ClonarPassagemTipoBilhete(int32_t pPassagem_Id, int32_t pVenda_Id, const std::string& pTipoBilhete,
                                   const std::string& pEmpresaDestino, const std::string& pModeloDestino,
                                   const std::string& pSerieDestino, const std::string& pBilheteDestino);

private:
    platform::Connection& gravacao_;
    TConexao leitura_;
    TPassos passos_;

    TServicosPrecificacao Precificacao() const { return TServicosPrecificacao(gravacao_, *leitura_()); }
};
