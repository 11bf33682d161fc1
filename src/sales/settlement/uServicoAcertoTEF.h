// uServicoAcertoTEF: `TServicoAcertoTEF`, what the point of sale reports after a card
// transaction ran on its TEF terminal, published on the sales module by Publish. The
// transaction is kept as an AcertoTEF row and, when it pays a sale, an ALP or a parcel, as
// a settlement plan tied to what it paid. The multi-payment settlement also takes cash,
// cheques and stand-alone POS cards. Also here: the reads that give the point of sale its
// card receipts and the agent's open card transactions, and whether a substituted
// ticket's first sale was paid by credit card (refunds ask). Card numbers are stored
// masked ("1234 56** **** ****") and never logged.
//
// Every settlement is above zero and pays a row that exists (a sale, an ALP or a parcel):
// on TCP the principal's agency's. The row is locked in the writing transaction, whose
// statements read committed rows, and what it has settled (its plans, the transactions
// that name it and no plan of it pays, less cancelled ones) stays between zero and what
// it is worth: what a sale owes (limitepagamento, the bound of its payments), an ALP's
// itineraries with its expense and cash, a parcel's tariff.
//
// Connection: the write connection it is given, for every write and read; the read
// connection only for the TEF code tables of a single-transaction writer and the company
// of a sale's plan. Transactions: every writer opens its own (a savepoint inside a
// caller's) and keeps all its rows or none. One instance serves one session.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <boost/json/fwd.hpp>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TContextoChamada;
class TAcertoTEFNew;
class TAcerto;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoAcertoTEF {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    // The agency's local date and time (the sales module's clock of an agency).
    using TDataHoraAgencia = std::function<TDateTime(int32_t Agencia_Id)>;

    TServicoAcertoTEF(TContextoChamada& Ctx, platform::Connection& Gravacao, platform::Connection& Leitura, TDataHoraAgencia DataHoraAgencia)
        : ctx_(Ctx), gravacao_(Gravacao), leitura_(Leitura), dataHoraAgencia_(std::move(DataHoraAgencia)) {}

    // The TEF settlement methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The transaction alone (a digital wallet's with its PIX row and no card), counted as
    // a settlement of the sale and the ALP it names.
    void GravarAcertoTEFAposConfirmarTransacaoNew(TAcertoTEFNew& TEF);
    // The transaction (reused when the same sale, value, agency and receipt NSU was
    // reported before) with a new plan for the sale: 15 for debit, 14 for credit. On TCP
    // the sale, the rows the transaction names and the agency must be the principal's.
    bool GravarAcertoTEFAposConfirmarTransacao(TAcertoTEFNew& TEF, int32_t iVenda_Id, const std::string& sEmpresa);
    // Every payment of one operation (a JSON array of TAcerto) in one transaction;
    // Resultado 1000 when kept. An element of a module that pays no sale, ALP or parcel is
    // refused. Fails as "Erro ao finalizar acerto: ...".
    bool AcertoTEF_PorEmpresa(const std::string& pEmpresa, const boost::json::value& pAcerto, int32_t& Resultado);
    bool AcertoTEF(const boost::json::value& pAcerto, int32_t& Resultado);
    Variant TransacaoTEFNSU(int32_t pVenda_Id);
    Variant CarregarComprovanteTEF(int32_t pVenda_Id);
    Variant CarregarCaixaCartao(int32_t pSeccionamento_Id);
    void ProcessarCaixaCartao(int32_t pAcertoTEF_Id, const std::string& pAgencia);
    // Whether the sale at the head of the ticket's substitution chain was paid by credit card.
    bool FormaDePagamentoPassagemVinculadaTEF(int32_t pMSGPA50_Id);
    // "1234 56** **** ****": the first six digits kept, the rest hidden.
    static std::string MascararCartao(const std::string& Numero);

private:
    // The AcertoTEF row of a single-transaction writer; its new id.
    int32_t InserirAcertoTEF(const TAcertoTEFNew& t, int32_t tipoCartao, bool semCartao);
    // The cash of a sale at an agency with a card-programme account is a movement of it.
    void MovimentoKacard(const TAcerto& a);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
    TDataHoraAgencia dataHoraAgencia_;
};
