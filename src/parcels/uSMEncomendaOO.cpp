// uSMEncomendaOO: the parcel module on the entity model (see uSMEncomendaOO.h).
#include "parcels/uSMEncomendaOO.h"

#include "base/KaDialogs.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "orm/uKaORM.DaoGenerico.h"
#include "orm/uKaORM.RegistrarClasse.h"
#include "parcels/uEncomendaRegras.h"
#include "parcels/uRegrasEscrita.h"
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

using orm::TGenericDao;

// Registers the parcel entities and serves the parcel calls that work on them. A write first
// compares the user or permission with the principal, then runs its rules and its statement on the
// write connection; Execute and VerificarCortesia wrap these in EmTransacao, so a refused rule
// leaves no row behind. Loading builds one entity from three separate selects on read queries. The
// rules and the work on legs and returns are in the encomenda functions, which get the connection
// as an argument and so can join the caller's transaction.
void RegistrarEntidadesEncomenda() {
    orm::TRegistrarEntidade::Register<TCLEncomenda>();
    orm::TRegistrarEntidade::Register<TCLExpedicao>();
    orm::TRegistrarEntidade::Register<TCLEncomendaDevolucao>();
}

// Ties each published name to its method and parameter names and declares it a read or a guarded
// write. The sentences given to Writes only state the rule; the checks run when the method does,
// so a change to a check needs its sentence changed too.
void TSMEncomendaOO::Publish(platform::rpc::MethodTable<TSMEncomendaOO>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("Execute", &TSMEncomendaOO::Execute, {"pEncomenda"})
        .Writes(rule::Owner,
                "the history's user is the principal, a stored parcel is the principal's agency's and the issuing "
                "agency and agent written are the principal's (an update may keep the parcel's agent); the "
                "authorised discount is only the one the parcel has, and once it has legs its tariff must be the "
                "server's");
    t.Publish("CarregarEncomenda", &TSMEncomendaOO::CarregarEncomenda, {"pId"}).Reads();
    t.Publish("InserirExpedicaoDataSet", &TSMEncomendaOO::InserirExpedicaoDataSet, {"pDataSet"})
        .Writes(rule::Owner, regrasencomenda::kTrechosDaAgencia);
    t.Publish("ExcluirExpedicao", &TSMEncomendaOO::ExcluirExpedicao, {"pExpedicao_Id"})
        .Writes(rule::Owner, regrasencomenda::kTrechoDaAgencia);
    t.Publish("CarregarEmbalagens", &TSMEncomendaOO::CarregarEmbalagens, {}).Reads();
    t.Publish("CalcularTarifa", &TSMEncomendaOO::CalcularTarifa, {"pEncomenda_Id"}).Reads();
    t.Publish("VerificarCortesia", &TSMEncomendaOO::VerificarCortesia, {"pCodigo", "pEncomenda"})
        .Writes(rule::Owner | rule::State,
                "the parcel saved as Execute saves it; the discount is confirmed, unused (checked under its row "
                "lock), the sender's and its route's");
    t.Publish("VerificarDevolucao", &TSMEncomendaOO::VerificarDevolucao, {"pEncomenda_Id"}).Reads();
    t.Publish("DevolucaoEncomenda", &TSMEncomendaOO::DevolucaoEncomenda, {"pDevolucao"})
        .Writes(rule::Owner | rule::State,
                "the history's user is the principal, the parcel is the principal's agency's and the return's agent "
                "the principal's employee; under the parcel's lock one released, picked up or already returned is "
                "refused");
    t.Publish("AlterarDataCaixa", &TSMEncomendaOO::AlterarDataCaixa, {"pEncomenda_Id", "pDataCaixa"})
        .Writes(rule::Permission | rule::TrustedWeb,
                "a terminal's principal must hold the user administration permission that the support module's "
                "cash-date changes need; the web platform is trusted");
}

namespace {

// Runs `f` in a transaction on `c`, rolled back on any error, which passes unchanged.
template <class F>
void EmTransacao(platform::Connection& c, F&& f) {
    // Outside the try on purpose: if the transaction cannot start there is nothing to roll back,
    // and the error goes straight to the caller.
    c.StartTransaction();
    try {
        f();
        // Inside the try, so a commit that fails is rolled back like an error from f.
        c.Commit();
    } catch (...) {
        c.Rollback();
        throw;
    }
}

}  // namespace

// Writes the entity through TGenericDao and raises a failure again through RaiseError with the
// same text. It opens no transaction: both callers run it inside EmTransacao, and the raised error
// is what makes that roll back. It asks the context for the write connection again, so the save
// belongs to the transaction only while that is the connection the caller started it on.
void TSMEncomendaOO::Salvar(TCLEncomenda& e) {
    try {
        TGenericDao::Salvar(e, *ContextoDe(*this).ConexaoMysqlGravacao());
    } catch (const std::exception& ex) {
        RaiseError(ex.what());
    }
}

void TSMEncomendaOO::Execute(TCLEncomenda& pEncomenda) {
    // Before the transaction opens, so a call refused for its user has started nothing.
    VerificarPrincipalUsuario(pEncomenda.UsuarioHistorico);
    // The row and its history rows go together or not at all.
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    EmTransacao(c, [&] {
        // Both checks come before Salvar and inside the transaction, so what they read and what is
        // written belong to the same unit of work.
        encomenda::VerificarGravacaoDoPrincipal(c, pEncomenda.Id, pEncomenda.Seccionamento_Id_AgenciaEmitente,
                                                pEncomenda.Pessoa_Id_AgenteEmitente);
        // The closing 0 says that no discount was verified during this call; VerificarCortesia
        // passes the id of the one it has just checked instead.
        encomenda::VerificarValoresEncomenda(c, pEncomenda.Id, pEncomenda.Pessoa_Id_Remetente,
                                             pEncomenda.EncomendaDescontoAutorizado_Id, pEncomenda.ValorTarifa, 0);
        Salvar(pEncomenda);
    });
}

// Reads the parcel, then its legs, then its return. An unknown id raises no error: the entity
// comes back with its default values, no legs and an empty return object.
TCLEncomenda TSMEncomendaOO::CarregarEncomenda(int32_t pId) {
    TCLEncomenda e;
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(TGenericDao::GerarSelect(e, "Encomenda.Id = :Id"));
    q->ParamByName("Id").SetAsInteger(pId);
    q->Open();
    if (!q->IsEmpty()) TGenericDao::SetarDados(e, *q);

    // Used only to generate the select; each row read below fills a new object of its own.
    TCLExpedicao modeloLeg;
    auto legs = ContextoDe(*this).CriarADQueryLeitura();
    // The ordering is part of the condition text, so it must stay at the end of it.
    legs->SetSQL(TGenericDao::GerarSelect(modeloLeg, "EncomendaExpedicao.Encomenda_Id = :Id ORDER BY Id DESC"));
    legs->ParamByName("Id").SetAsInteger(pId);
    legs->Open();
    for (; !legs->Eof(); legs->Next()) {
        auto leg = std::make_shared<TCLExpedicao>();
        TGenericDao::SetarDados(*leg, *legs);
        e.Expedicao.push_back(std::move(leg));
    }

    // Created before the query because the select is generated from it, and kept when no row is
    // found, so a caller can read EncomendaDevolucao without a null check.
    e.EncomendaDevolucao = std::make_shared<TCLEncomendaDevolucao>();
    auto d = ContextoDe(*this).CriarADQueryLeitura();
    d->SetSQL(TGenericDao::GerarSelect(*e.EncomendaDevolucao, "EncomendaDevolucao.Encomenda_Id = :Id"));
    d->ParamByName("Id").SetAsInteger(pId);
    d->Open();
    if (!d->IsEmpty()) TGenericDao::SetarDados(*e.EncomendaDevolucao, *d);
    return e;
}

// The shared packet insertion takes the field names of the two end codes as arguments; these are
// the names TCLExpedicao gives them.
bool TSMEncomendaOO::InserirExpedicaoDataSet(const platform::Variant& pDataSet) {
    return encomenda::InserirExpedicaoPacote(*ContextoDe(*this).ConexaoMysqlGravacao(), pDataSet, "SeccInicial_Codigo", "SeccFinal_Codigo", true);
}

bool TSMEncomendaOO::ExcluirExpedicao(int32_t pExpedicao_Id) { return encomenda::ExcluirExpedicao(*ContextoDe(*this).ConexaoMysqlGravacao(), pExpedicao_Id) == 1; }

// Rows whose Ativo is 0 or null are left out, so packaging can be withdrawn without deleting it.
platform::Variant TSMEncomendaOO::CarregarEmbalagens() {
    return ContextoDe(*this).ResultOleVariant("SELECT * FROM EncomendaEmbalagem WHERE Ativo ORDER BY Modelo");
}

double TSMEncomendaOO::CalcularTarifa(int32_t pEncomenda_Id) {
    return encomenda::CalcularTarifa(*ContextoDe(*this).ConexaoMysqlLeitura(), pEncomenda_Id).ToDouble();
}

// Builds the route from the legs, has the discount checked against it, and saves the parcel with
// the resulting tariff and discount id. The route goes from the start of the first leg to the end
// of the last: legs 5 to 8 and 8 to 12 give InicialId 5 and FinalId 12. The order of the list
// therefore matters, and the legs themselves are not checked for continuity here.
void TSMEncomendaOO::VerificarCortesia(const std::string& pCodigo, const std::shared_ptr<TCLEncomenda>& pEncomenda) {
    if (!pEncomenda) RaiseError(encomenda::kMsgEncomendaNaoInformada);
    VerificarPrincipalUsuario(pEncomenda->UsuarioHistorico);
    encomenda::TRotaCortesia rota;
    bool primeiro = true;
    for (const auto& leg : pEncomenda->Expedicao) {
        // Null entries are skipped without using up the "first leg" flag, so the start comes from
        // the first real leg. With no real leg the route keeps its default values.
        if (!leg) continue;
        if (primeiro) {
            rota.InicialId = leg->Seccionamento_Id_Inicial;
            rota.InicialTexto = leg->SeccInicial_Codigo + " - " + leg->SeccInicial_Nome;
            primeiro = false;
        }
        // Overwritten on each pass, which leaves the end of the last leg when the loop finishes.
        rota.FinalId = leg->Seccionamento_Id_Final;
        rota.FinalTexto = leg->SeccFinal_Codigo + " - " + leg->SeccFinal_Nome;
    }
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // The work is done on a copy that is assigned back only after the commit, so a refused
    // discount or a failed save leaves the caller's tariff and discount id as they were.
    TCLEncomenda e = *pEncomenda;
    EmTransacao(c, [&] {
        encomenda::VerificarGravacaoDoPrincipal(c, e.Id, e.Seccionamento_Id_AgenciaEmitente,
                                                e.Pessoa_Id_AgenteEmitente);
        const auto aplicado =
            encomenda::VerificarDescontoAutorizado(c, pCodigo, e.Pessoa_Id_Remetente, rota, e.ValorTarifa);
        e.ValorTarifa = aplicado.Tarifa;
        e.EncomendaDescontoAutorizado_Id = aplicado.Id;
        // Must follow the two assignments above, since it checks the new tariff and discount.
        // Passing aplicado.Id marks the discount as verified in this call, which the parcel's
        // stored row cannot show yet.
        encomenda::VerificarValoresEncomenda(c, e.Id, e.Pessoa_Id_Remetente, e.EncomendaDescontoAutorizado_Id,
                                             e.ValorTarifa, aplicado.Id);
        Salvar(e);
    });
    *pEncomenda = e;
}

bool TSMEncomendaOO::VerificarDevolucao(int32_t pEncomenda_Id) { return encomenda::VerificarDevolucao(*ContextoDe(*this).ConexaoMysqlLeitura(), pEncomenda_Id); }

// Hands on only the parcel id, the agent, the date and time and the reason; other entity fields,
// such as ComprovanteTEF and DataCaixa, are not passed. The result is true or an exception, never
// false. There is no EmTransacao here because GravarDevolucao has a transaction of its own.
bool TSMEncomendaOO::DevolucaoEncomenda(const std::shared_ptr<TCLEncomendaDevolucao>& pDevolucao) {
    if (!pDevolucao) RaiseError(encomenda::kMsgDevolucaoNaoInformada);
    VerificarPrincipalUsuario(pDevolucao->UsuarioHistorico);
    VerificarPrincipalFuncionario(pDevolucao->Pessoa_Id_AgenteEmitente);
    encomenda::GravarDevolucao(*ContextoDe(*this).ConexaoMysqlGravacao(), pDevolucao->Encomenda_Id,
                               pDevolucao->Pessoa_Id_AgenteEmitente, pDevolucao->DataRegistro,
                               pDevolucao->HoraRegistro, pDevolucao->Motivo);
    return true;
}

bool TSMEncomendaOO::AlterarDataCaixa(int32_t pEncomenda_Id, platform::TDateTime pDataCaixa) {
    // Moving a parcel's money to another cash day is a back-office correction, as for a
    // ticket's cash date; the refusal reaches the caller instead of a bare false.
    ExigirAdministradorDeUsuarios();
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("UPDATE Encomenda SET DataCaixa = :DataCaixa WHERE Id = :Id LIMIT 1");
        // DateOf drops the time of day, so a value of 45292.75 is stored as day 45292.
        q->ParamByName("DataCaixa").SetAsDate(platform::DateOf(pDataCaixa));
        q->ParamByName("Id").SetAsInteger(pEncomenda_Id);
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
