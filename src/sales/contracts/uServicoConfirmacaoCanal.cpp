// uServicoConfirmacaoCanal: channel confirmation and contract requisitions
// (TServicoConfirmacaoCanal, contracts/uServicoConfirmacaoCanal.h, which says what each
// method does, its connection and its transaction) and their publication on the sales
// module.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "base/KaUtils.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "sales/queries/uConsultasPagamento.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uTarifaTributos.h"
#include "sales/contracts/uServicoConfirmacaoCanal.h"
#include "sales/contracts/uServicoContratos.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "stock/uSMImpressos.h"
#include "sales/uVendasConexoes.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {



// The server installs the ALP module's steps at start: their absence is a fault of the build.
const char* const kAlpIndisponivel = "Erro interno: o módulo de ALP não foi registrado neste servidor.";

// Reads a counter or ticket number sent as text. Blank or non-numeric text gives 0 instead of an
// exception, so in AtualizarContadoresECF an empty GNF plus an offset of 2 is stored as 2.
int64_t Contador(const std::string& texto) {
    int64_t v = 0;
    return platform::TryStrToInt64(platform::Trim(texto), v) ? v : 0;
}

// Tarifa + Seguro + TaxaEmb + Pedagio to the cent, an exact half going to the even cent.
platform::Currency TotalItemECF(const TMSGPA50& p) {
    // Raw() carries four decimals, so dividing by 100 leaves whole cents and the remainder is the
    // part to round. 12.3450 is raw 123450: 1234 cents, remainder 50, even, stays 12.34. 12.3550
    // is raw 123550: 1235 cents, remainder 50, odd, becomes 12.36.
    const int64_t raw = (p.Tarifa + p.Seguro + p.TaxaEmb + p.Pedagio).Raw();
    int64_t centavos = raw / 100;
    const int64_t resto = raw % 100;
    // The remainder has the sign of the amount, hence the absolute values in the tests and the
    // step away from zero: raw -123550 gives -1235 cents and remainder -50, and ends at -1236.
    if (std::llabs(resto) > 50 || (std::llabs(resto) == 50 && centavos % 2 != 0)) centavos += raw > 0 ? 1 : -1;
    return platform::Currency::FromRaw(centavos * 100);
}

// Picks the title of the history row that ConfirmarValidarVenda writes with the ticket. The first
// match wins, so the order matters: a ticket without a travel date is titled as open whatever its
// type, and a type "02" ticket confirmed with AlpId 7 is titled as requisitioned, not as ALP.
std::string Operacao(const TMSGPA50& p, int32_t AlpId) {
    if (p.Viagem.Value == 0) return "Confirmação de venda - Passagem em aberto";
    if (p.TipoBilh == "02") return "Confirmação de venda - Passagem requisitada";
    if (p.TipoBilh == "14") return "Confirmação de venda - Cliente com desconto";
    if (p.TipoBilh == "06") return "Confirmação de venda - Passe deficiente";
    if (AlpId > 0) return "Confirmação de venda - ALP/Televenda/Web";
    return "Confirmação de venda - Confirmação";
}

// Body of the same history row. A ticket without a travel date has no departure to describe and
// gets an empty text. The ALP line brings its own leading line break, so the text does not end in
// an empty line when there is no ALP.
std::string TextoHistorico(const TMSGPA50& p, const std::string& Linha_Descricao, int32_t AlpId) {
    if (p.Viagem.Value == 0) return {};
    std::string t = "Linha........: " + p.Linha + "\r\n"
                    "Descrição....: " + Linha_Descricao + "\r\n"
                    "Data saída...: " + platform::DateToStr(p.Saida) + "\r\n"
                    "Hora saída...: " + platform::FormatDateTime("hh:nn", p.HorInic);
    if (AlpId > 0) t += "\r\nALP ID.......: " + std::to_string(AlpId);
    return t;
}

// A column the packet does not have counts as null, like one sent empty. Callers test with it
// before FieldByName and put 0 or a zero amount in its place, which lets a client leave the
// optional contract and printer columns out.
bool Nulo(platform::DataSet& d, const char* campo) {
    platform::Field* f = d.FindField(campo);
    return !f || f->Value().IsNull() || f->Value().IsUnassigned();
}

// On a TCP session a requisition is written only under a contract the principal's agency
// may use, by the rule the contract list of the point of sale shows them by.
void VerificarContratoDoPrincipal(platform::Connection& c, int32_t Contrato_Id) {
    // Names the Owner rule that the methods are published under in Publish. It stands before the
    // early return, so the rule is also marked on a session that is not bound to a principal,
    // where there is no agency to compare.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    const auto principal = PrincipalAtual();
    if (!principal) throw platform::Exception(kMsgSessaoNaoAutenticada);
    platform::Query q(&c);
    // The release condition is selected as a column and not put in the WHERE clause, so that an
    // unknown contract (no row) and a contract not released (a row with 0) get different messages.
    // The condition's text brings the :Agencia parameter bound below.
    q.SetSQL("SELECT " + CondicaoContratoLiberado() + " AS Liberado FROM Contrato WHERE Contrato.Id = :Id");
    q.ParamByName("Agencia").SetAsInteger(principal->Seccionamento_Id);
    q.ParamByName("Id").SetAsInteger(Contrato_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("Contrato não encontrado: " + std::to_string(Contrato_Id) + ".");
    if (q.Fields(0).AsInteger() == 0)
        throw platform::Exception("Operação recusada: o contrato " + std::to_string(Contrato_Id) +
                                  " não está liberado para o seccionamento da sessão.");
}

}  // namespace

// Registers the five remote methods. The parameter names are listed in the order of each C++
// signature, so a change to a signature has to be repeated here. The three confirmations declare
// Owner and State, because they also refuse tickets by their situation; the two requisition
// methods declare Owner alone.
void TServicoConfirmacaoCanal::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // Shared by the three confirmations, since the other two end in ConfirmarValidarVenda, where
    // the sale and each ticket are checked inside the transaction.
    constexpr const char* kRegraConfirmacao =
        "the session is the principal's, the sale and every ticket confirmed are the "
        "principal's agency's; nothing is written when one is not";
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::ConfirmacaoCanal>();
    t.Publish("ConfirmarValidarVenda", &TServicoConfirmacaoCanal::ConfirmarValidarVenda,
              {"Passagem", "FVenda_Id", "Linha_Descricao", "Sessao", "AlpId", Out("FTotalDesconto"), Out("Id"),
               "ADadosECF"})
        .Writes(rule::Owner | rule::State, kRegraConfirmacao);
    t.Publish("ConfirmarVendaAtendimento", &TServicoConfirmacaoCanal::ConfirmarVendaAtendimento,
              {"Passagem", "FVenda_Id", "Linha_Descricao", "Sessao", "AlpId", Out("FTotalDesconto")})
        .Writes(rule::Owner | rule::State, kRegraConfirmacao);
    t.Publish("ConfirmarVendaRequisitada", &TServicoConfirmacaoCanal::ConfirmarVendaRequisitada,
              {"Passagem", "FVenda_Id", "Linha_Descricao", "Sessao", "AlpId", "Contrato", "TotalDesconto",
               "ADadosECF"})
        .Writes(rule::Owner | rule::State, kRegraConfirmacao);
    t.Publish("GravarRequisicao", &TServicoConfirmacaoCanal::GravarRequisicao, {"Contrato", "Sessao", "AlpPassagem_Id"})
        .Writes(rule::Owner,
                "the session is the principal's and the contract is released for the "
                "principal's agency");
    t.Publish("GravarAlpRequisicao", &TServicoConfirmacaoCanal::GravarAlpRequisicao, {"Contrato", "Sessao", "AlpPassagem_Id"})
        .Writes(rule::Owner,
                "the session is the principal's, the ALP itinerary is of an ALP the principal's "
                "agency issued and its requisition's contract is released for that agency");
}

// Builds the service with functions that fetch its neighbours when they are called, so a call that
// needs no printing or loyalty service does not create one. The functions capture this module, so
// the service must not outlive it.
TServicoConfirmacaoCanal TSMVendas::ConfirmacaoCanal() {
    TServicoConfirmacaoCanal::TServicos servicos;
    servicos.Passagem = [this] { return Passagem(); };
    servicos.Reserva = [this] { return ApoioGravacao(); };
    servicos.Fidelidade = [this] { return Fidelidade(); };
    servicos.ECFItemId = [this](const std::string& Serial, const std::string& Agencia_Codigo) {
        return Impressao().ECFItemId(Serial, Agencia_Codigo);
    };
    return TServicoConfirmacaoCanal(ContextoDe(*this), vendasconexao::Gravacao(ContextoDe(*this)), FContrato, std::move(servicos));
}

// Writes a requisition that is already confirmed and leaves its id in Contrato.Requisicao_Id. A
// non-zero id is what GravarRequisicao and AjustarContrato take as "already written", so the
// caller's contract object has to be the one that is kept.
void TServicoConfirmacaoCanal::InserirRequisicao(TContrato& Contrato, const TSessao& Sessao, platform::Connection* Conexao) {
    platform::Query q(Conexao);
    q.SetSQL("INSERT INTO Requisicao (Seccionamento_Id_Agencia, Pessoa_Id_Agente, Contrato_Id, NumeroManual, "
             "DataEmissao, Situacao, Confirmada, QtdMaxPassagem) VALUES (:Agencia, :Agente, :Contrato, :Numero, "
             "CURRENT_DATE, 'Normal', 1, :Qtd)");
    q.ParamByName("Agencia").SetAsInteger(Sessao.Seccionamento_Id);
    q.ParamByName("Agente").SetAsInteger(Sessao.Funcionario_Id);
    q.ParamByName("Contrato").SetAsInteger(Contrato.Id);
    q.ParamByName("Numero").SetAsString(Contrato.NumeroManual);
    q.ParamByName("Qtd").SetAsInteger(Contrato.Qtd_PassagemEmitir);
    q.ExecSQL();
    // The last insert id belongs to the connection, so it is read from the one that ran the INSERT
    // and before any other insert on it.
    Contrato.Requisicao_Id = ctx_.GetLastInsertId(Conexao);
}

// Writes at most one requisition per contract object: with Requisicao_Id already filled it returns
// without touching the database. The session is checked before that return, so a foreign session
// is refused in both cases. The third parameter is accepted for the published signature and not
// used.
void TServicoConfirmacaoCanal::GravarRequisicao(TContrato& Contrato, const TSessao& Sessao, const std::string&) {
    VerificarPrincipalSessao(Sessao);
    if (Contrato.Requisicao_Id != 0) return;
    VerificarContratoDoPrincipal(*gravacao_(), Contrato.Id);
    InserirRequisicao(Contrato, Sessao, gravacao_());
}

// Links an existing requisition to an ALP itinerary. Contrato.Requisicao_Id must already be
// filled, as GravarRequisicao does; the INSERT at the end takes it as it stands.
void TServicoConfirmacaoCanal::GravarAlpRequisicao(TContrato& Contrato, const TSessao& Sessao, const std::string& AlpPassagem_Id) {
    VerificarPrincipalSessao(Sessao);
    const std::string id = platform::Trim(AlpPassagem_Id);
    // Nine digits at most keep the value within 32 bits: 999999999 fits, while 2147483648 has ten
    // digits and would not. Signs, inner spaces and an empty text are refused too, so StrToInt
    // below cannot fail.
    bool digitos = !id.empty() && id.size() <= 9;
    for (char c : id) digitos = digitos && c >= '0' && c <= '9';
    if (!digitos) throw platform::Exception("Itinerário da ALP inválido: \"" + AlpPassagem_Id + "\".");
    const int32_t itinerario = platform::StrToInt(id);
    {
        platform::Query a(gravacao_());
        // Existence is tested apart from ownership, so that a wrong id is reported as not found
        // before the principal's agency comes into it.
        a.SetSQL("SELECT 1 FROM ALPPassagem WHERE Id = :Id");
        a.ParamByName("Id").SetAsInteger(itinerario);
        a.Open();
        if (a.IsEmpty())
            throw platform::Exception("Itinerário da ALP não encontrado: " + std::to_string(itinerario) + ".");
    }
    VerificarAlpPassagemDoPrincipal(*gravacao_(), itinerario);
    if (SessaoVinculadaAoPrincipal()) {
        // The contract is the requisition's own, as the database has it.
        platform::Query r(gravacao_());
        r.SetSQL("SELECT Contrato_Id FROM Requisicao WHERE Id = :Id");
        r.ParamByName("Id").SetAsInteger(Contrato.Requisicao_Id);
        r.Open();
        // A requisition without a contract is treated like a missing one, because there is no
        // contract whose release could be checked.
        if (r.IsEmpty() || r.Fields(0).IsNull())
            throw platform::Exception("Requisição não encontrada: " + std::to_string(Contrato.Requisicao_Id) + ".");
        VerificarContratoDoPrincipal(*gravacao_(), r.Fields(0).AsInteger());
    }
    platform::Query q(gravacao_());
    q.SetSQL("INSERT INTO AlpRequisicao (AlpPassagem_Id, Requisicao_Id, RequisitadaItinerario_Id) "
             "VALUES (:AlpPassagem, :Requisicao, :Itinerario)");
    q.ParamByName("AlpPassagem").SetAsInteger(itinerario);
    q.ParamByName("Requisicao").SetAsInteger(Contrato.Requisicao_Id);
    q.ParamByName("Itinerario").SetAsInteger(Contrato.Itinerario_Id);
    q.ExecSQL();
}

// Confirmation for callers that have no fiscal printer data: it passes a default TKaDadosECF and
// drops the returned Id. A contract ticket in the sale still needs the contract the session was
// given earlier, since none comes in here.
bool TServicoConfirmacaoCanal::ConfirmarVendaAtendimento(const Variant& Passagem, int32_t FVenda_Id, const std::string& Linha_Descricao,
                                          const TSessao& Sessao, int32_t AlpId, double& FTotalDesconto) {
    vendaslog::Debug(ctx_, "ConfirmarVendaAtendimento");
    TKaDadosECF ecf;
    int32_t id = 0;
    return ConfirmarValidarVenda(Passagem, FVenda_Id, Linha_Descricao, Sessao, AlpId, FTotalDesconto, id, ecf);
}

bool TServicoConfirmacaoCanal::ConfirmarVendaRequisitada(const Variant& Passagem, int32_t FVenda_Id,
                                          const std::string& Linha_Descricao, const TSessao& Sessao, int32_t AlpId,
                                          const TContrato& Contrato, double& TotalDesconto, TKaDadosECF& ADadosECF) {
    vendaslog::Debug(ctx_, "ConfirmarVendaRequisitada Venda: " + std::to_string(FVenda_Id));
    VerificarPrincipalSessao(Sessao);
    // The confirmation works on its own copy of the contract, so the requisition id and itinerary
    // that AjustarContrato fills in do not reach the caller's constant object. The session is
    // checked first, so a refused call leaves the contract held until now in place.
    contrato_ = std::make_shared<TContrato>(Contrato);
    int32_t id = 0;
    return ConfirmarValidarVenda(Passagem, FVenda_Id, Linha_Descricao, Sessao, AlpId, TotalDesconto, id, ADadosECF);
}

// Writes the PassagemTemp row of a contract ticket. In the full mode it first sets the itinerary,
// creates the requisition if there is none and applies the contract's amounts to P, and at the end
// takes them out again so that GravarMSGP50 saves the ticket's own fare. With ApenasPassagemTemp
// it writes the row from P and the contract as they are and leaves P unchanged.
void TServicoConfirmacaoCanal::AjustarContrato(TMSGPA50& P, platform::DataSet& Linha, const TSessao& Sessao,
                                platform::Connection* c, bool ApenasPassagemTemp) {
    // A contract ticket is written against the contract the session was given: without
    // one its requisition and fare row would name nothing.
    if (!contrato_) throw platform::Exception("Contrato não informado para a venda requisitada.");
    TContrato& contrato = *contrato_;
    Currency descontoSomado;
    if (!ApenasPassagemTemp) {
        // The itinerary belongs to the packet row, so each ticket replaces the one before it; a
        // row without it resets it to 0, and the previous ticket's itinerary is not carried over.
        contrato.Itinerario_Id =
            Nulo(Linha, "Contrato_ItinerarioID") ? 0 : Linha.FieldByName("Contrato_ItinerarioID").AsInteger();
        // The tickets of one sale share a requisition: the first one creates it and the next ones
        // find the id already in the contract.
        if (contrato.Requisicao_Id == 0) InserirRequisicao(contrato, Sessao, c);
        const Currency acrescimo =
            Nulo(Linha, "Contrato_ValorAcrescimo") ? Currency() : Linha.FieldByName("Contrato_ValorAcrescimo").AsCurrency();
        const Currency desconto =
            Nulo(Linha, "Contrato_ValorDesconto") ? Currency() : Linha.FieldByName("Contrato_ValorDesconto").AsCurrency();
        // Zero and negative amounts are ignored here, and P keeps the surcharge and discount it
        // was loaded with.
        if (acrescimo > Currency()) P.Acres = acrescimo;
        if (desconto > Currency()) {
            // PassagemTemp holds the fare before the discount. With a loaded fare of 90.00 and a
            // discount of 10.00 the row gets fare 100.00 and discount 10.00; descontoSomado
            // remembers the 10.00, and the last line of the method brings P back to 90.00.
            P.Tarifa = P.Tarifa + desconto;
            P.Desconto = desconto;
            descontoSomado = desconto;
        }
    }
    try {
        platform::Query e(c);
        // Confirming the same ticket again must not add a second row. An existing row is kept as
        // it was, even if the amounts of this call differ.
        e.SetSQL("SELECT 1 FROM PassagemTemp WHERE A50Codigo = :Codigo AND A50cModelo = :Modelo AND A50cSerie = :Serie "
                 "AND A50cBilhete = :Bilhete LIMIT 1");
        e.ParamByName("Codigo").SetAsString(P.Codigo);
        e.ParamByName("Modelo").SetAsString(P.Modelo);
        e.ParamByName("Serie").SetAsString(P.Serie);
        e.ParamByName("Bilhete").SetAsString(P.Bilhete);
        e.Open();
        if (e.Eof()) {
            platform::Query q(c);
            q.SetSQL("INSERT INTO PassagemTemp (Contrato_Id, Requisicao_Id, PassagemRequisitadaItinerario_Id, A50Codigo, "
                     "A50cEmpresa, A50cModelo, A50cSerie, A50cBilhete, A50cCodOrig, A50cCodDes, A50cCodEmb, "
                     "A50cCodDesemb, A50cCodLin, A50cCodAgExt, A50nTarifa, Seguro, Adicionais, TaxaEmbarque, "
                     "ValorDesconto, ValorAcrescimo, DataVenda, Situacao) VALUES (:Contrato, :Requisicao, :Itinerario, "
                     ":Codigo, :Empresa, :Modelo, :Serie, :Bilhete, :Orig, :Des, :Emb, :Desemb, :Lin, :AgExt, :Tarifa, "
                     ":Seguro, :Adicionais, :Taxa, :Desconto, :Acrescimo, :DataVenda, 'Normal')");
            q.ParamByName("Contrato").SetAsInteger(contrato.Id);
            // Zero means "none" in the contract object and is stored as NULL, so the column does
            // not name a requisition that does not exist. The itinerary below follows the same
            // rule.
            if (contrato.Requisicao_Id) q.ParamByName("Requisicao").SetAsInteger(contrato.Requisicao_Id);
            else q.ParamByName("Requisicao").Clear(platform::FieldType::Integer);
            if (contrato.Itinerario_Id) q.ParamByName("Itinerario").SetAsInteger(contrato.Itinerario_Id);
            else q.ParamByName("Itinerario").Clear(platform::FieldType::Integer);
            q.ParamByName("Codigo").SetAsString(P.Codigo);
            if (P.Empresa.empty()) q.ParamByName("Empresa").Clear(platform::FieldType::String);
            else q.ParamByName("Empresa").SetAsString(P.Empresa);
            q.ParamByName("Modelo").SetAsString(P.Modelo);
            q.ParamByName("Serie").SetAsString(P.Serie);
            q.ParamByName("Bilhete").SetAsString(P.Bilhete);
            q.ParamByName("Orig").SetAsString(P.CodOrig);
            q.ParamByName("Des").SetAsString(P.CodDes);
            q.ParamByName("Emb").SetAsString(P.CodEmb);
            q.ParamByName("Desemb").SetAsString(P.Desemb);
            q.ParamByName("Lin").SetAsString(P.CodLin);
            q.ParamByName("AgExt").SetAsString(P.CodAgExt);
            // The surcharge has a column of its own and is taken out of the fare: a fare of 100.00
            // with a surcharge of 15.00 is stored as 85.00 and 15.00.
            q.ParamByName("Tarifa").SetAsCurrency(P.Acres != Currency() ? P.Tarifa - P.Acres : P.Tarifa);
            q.ParamByName("Seguro").SetAsCurrency(P.Seguro);
            q.ParamByName("Adicionais").SetAsCurrency(P.Balsa + P.Pedagio);
            q.ParamByName("Taxa").SetAsCurrency(P.TaxaEmb);
            q.ParamByName("Desconto").SetAsCurrency(P.Desconto);
            q.ParamByName("Acrescimo").SetAsCurrency(P.Acres);
            // A date value of 0 is an unset date and becomes NULL; written as a date it would be
            // stored as a real day.
            if (P.Venda.Value == 0) q.ParamByName("DataVenda").Clear(platform::FieldType::Date);
            else q.ParamByName("DataVenda").SetAsDate(P.Venda);
            q.ExecSQL();
        }
    } catch (const std::exception& ex) {
        vendaslog::Debug(ctx_, "Erro ao gravar passagem: " + platform::MessageOf(ex));
        // A lock conflict leaves with its own type, because the transaction around the
        // confirmation recognises it by that and runs the round again. Other errors become a plain
        // exception that carries the original class name in its text.
        if (platform::IsLockConflict(ex)) throw;
        throw platform::Exception(platform::MessageOf(ex) + " " + platform::ClassNameOf(ex));
    }
    // In this mode P has not been changed, so there is nothing to take back, and the ticket is
    // saved with the requisition number and amounts it was loaded with.
    if (ApenasPassagemTemp) return;
    // The ticket row keeps its own fare: the contract's amounts live in PassagemTemp.
    P.NumReq.clear();
    P.Acres = Currency();
    P.Desconto = Currency();
    P.Tarifa = P.Tarifa - descontoSomado;
}

// Ties the saved ticket to its ALP itinerary and, if the ticket is linked to a principal ticket,
// records that in the history. It needs the id returned by GravarMSGP50, so it runs after the
// save.
void TServicoConfirmacaoCanal::VincularAlpPassagem(const TMSGPA50& P, int32_t Passagem_Id, int32_t AlpId, const TSessao& Sessao,
                                    platform::Connection* c) {
    const auto buscar = vendasganchos::BuscarPassagemAtend();
    if (!buscar) throw platform::Exception(kAlpIndisponivel);
    // The ALP module finds the itinerary by the ticket's key. The call is outside the try block,
    // so its own messages reach the caller without the linking text added below.
    const vendasganchos::TPassagemAtendAlp atend =
        buscar(AlpId, P.Codigo, platform::Trim(P.Modelo), platform::Trim(P.Serie), P.Bilhete, c);
    try {
        platform::Query e(c);
        e.SetSQL("SELECT 1 FROM AlpPassagemEmitida WHERE MSGPA50_Id = :Id LIMIT 1");
        e.ParamByName("Id").SetAsInteger(Passagem_Id);
        e.Open();
        // A ticket already linked keeps its link and gets no second history entry, which makes
        // confirming again harmless at this step.
        if (!e.Eof()) return;
        platform::Query q(c);
        q.SetSQL("INSERT INTO AlpPassagemEmitida (ALPPassagem_Id, MSGPA50_Id) VALUES (:Itinerario, :Id)");
        q.ParamByName("Itinerario").SetAsInteger(atend.AlpPassagem_Id);
        q.ParamByName("Id").SetAsInteger(Passagem_Id);
        q.ExecSQL();
        vendaslog::Debug(ctx_, "ALP Nº " + std::to_string(atend.AlpPassagem_Id) + " MSGPA50_Id = " + std::to_string(Passagem_Id));
        platform::Query v(c);
        v.SetSQL("SELECT Principal.Codigo, Principal.Modelo, Principal.Serie, Principal.Bilhete "
                 "FROM PassagemVinculo JOIN DaRod.MSGPA50 AS Principal ON Principal.Id = PassagemVinculo.Passagem_Id_Principal "
                 "WHERE PassagemVinculo.Passagem_Id_Vinculada = :Id ORDER BY PassagemVinculo.Id LIMIT 1");
        v.ParamByName("Id").SetAsInteger(Passagem_Id);
        v.Open();
        // The history text names the principal ticket; a ticket without one has its link stored
        // and needs no entry.
        if (v.Eof()) return;
        const std::string texto =
            "Operação.....: Vinculo ALP Reserva / Passagem \r\n"
            "Servidor DS..: " + std::to_string(ctx_.ServidorDS()) + "\r\n" +
            v.Fields(0).AsString() + " / " + platform::Trim(v.Fields(1).AsString()) + " / " +
            platform::Trim(v.Fields(2).AsString()) + " / " + v.Fields(3).AsString() + "\r\n"
            "ALP Id.......: " + std::to_string(AlpId) + "\r\n"
            "Usuário......: " + Sessao.Funcionario_CodigoSAT + " - " + Sessao.Funcionario_NomeUsual + "\r\n"
            "Data e hora..: " + platform::DateTimeToStr(servicos_.Reserva().DataHoraBanco()) + " ( Servidor ) ";
        dadosreferencia::GravarHistoricoPassagem(Passagem_Id, texto, c);
    } catch (const std::exception& ex) {
        // The link is what counts the ticket as issued for its itinerary (the pending check
        // and the ALP's print read it): a confirmation without it must not commit.
        vendaslog::Debug(ctx_, "Erro ao incluir ALP Passagem: " + platform::MessageOf(ex));
        if (platform::IsLockConflict(ex)) throw;
        // The cast gives null for errors that do not come from the database. A duplicate key means
        // the link appeared between the check above and the INSERT, and is reported in plain words
        // instead of the server's message.
        const auto* db = dynamic_cast<const platform::EMySQLNativeException*>(&ex);
        throw platform::Exception("Erro ao vincular a passagem " + std::to_string(Passagem_Id) + " à ALP " +
                                  std::to_string(AlpId) + ": " +
                                  (db && db->IsDuplicateKey() ? std::string("a passagem já está vinculada a uma ALP.")
                                                              : platform::MessageOf(ex)));
    }
}

// Stores the fiscal printer's counters on the ticket's sale item and moves the printer's last
// ticket number on. The client sends the counters once for the whole sale, so each ticket's values
// are derived: n is added to GRG, GNF and CCF, and OrdinalCOO to COO, while CRZ, CRO and CBP are
// stored as they came.
void TServicoConfirmacaoCanal::AtualizarContadoresECF(const TMSGPA50& P, int32_t Passagem_Id, int32_t n, const TKaDadosECF& E,
                                       const TECF& Impressora, const TSessao& Sessao, int32_t OrdinalCOO,
                                       platform::Connection* c) {
    platform::Query q(c);
    q.SetSQL("UPDATE VendaItemECF SET NumeroECF = :NumeroECF, CRZ = :CRZ, CRO = :CRO, CBP = :CBP, "
             "MFAdicional = :MFAdicional, NumeroOrdemUsuarioECF = :Ordem, GRG = :GRG, GNF = :GNF, CCF = :CCF, "
             "COO = :COO, Totalizador = :Totalizador, Aliquota = :Aliquota, ECFItem_Id = :ECFItem, NF = :NF "
             "WHERE MSGPA50_Id = :Id");
    q.ParamByName("NumeroECF").SetAsString(E.NumeroFabricacaoECF);
    q.ParamByName("CRZ").SetAsLargeInt(Contador(E.CRZ));
    q.ParamByName("CRO").SetAsLargeInt(Contador(E.CRO));
    q.ParamByName("CBP").SetAsLargeInt(Contador(E.CBP));
    q.ParamByName("MFAdicional").SetAsString(E.MFDAdicional);
    q.ParamByName("Ordem").SetAsString(E.NumeroOrdemUsuario);
    q.ParamByName("GRG").SetAsLargeInt(Contador(E.GRG) + n);
    q.ParamByName("GNF").SetAsLargeInt(Contador(E.GNF) + n);
    q.ParamByName("CCF").SetAsLargeInt(Contador(E.CCF) + n);
    q.ParamByName("COO").SetAsLargeInt(Contador(E.COO) + OrdinalCOO);
    double totalizador = E.TotalizadorParcial;
    if (n > 1) totalizador += TotalItemECF(P).ToDouble();
    q.ParamByName("Totalizador").SetAsFloat(totalizador);  // a floating-point column
    // The tax rate is that of the agency on the ticket, P.CodAgExt, while the printer item in the
    // next line is looked up under the session's agency.
    q.ParamByName("Aliquota").SetAsFloat(TTarifaTributos(*gravacao_()).ICMSAgencia(P.CodAgExt));
    q.ParamByName("ECFItem").SetAsInteger(servicos_.ECFItemId(E.NumeroFabricacaoECF, Sessao.Seccionamento_Codigo));
    // Zero stands for no invoice number and is stored as NULL.
    if (E.NF != 0) q.ParamByName("NF").SetAsInteger(E.NF);
    else q.ParamByName("NF").Clear(platform::FieldType::Integer);
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();

    platform::Query u(c);
    u.SetSQL("UPDATE ECFItem JOIN PessoaEmpresa AS Empresa ON Empresa.Pessoa_Id = ECFItem.Pessoa_Id "
             "SET ECFItem.NumeroBilhete = :Numero WHERE ECFItem.Serial = :Serial AND ECFItem.PDV = :PDV "
             "AND Empresa.Codigo = :Empresa");
    // Each ticket of the sale overwrites the number, so after the loop in ConfirmarValidarVenda
    // the printer holds that of the last ticket processed. Serial, PDV and company together choose
    // the printer, which is why Impressora must be filled before the call.
    u.ParamByName("Numero").SetAsLargeInt(Contador(P.Bilhete));
    u.ParamByName("Serial").SetAsString(Impressora.Serial);
    u.ParamByName("PDV").SetAsInteger(Impressora.PDV);
    u.ParamByName("Empresa").SetAsString(Impressora.Empresa_Codigo);
    u.ExecSQL();
    vendaslog::Debug(ctx_, "Atualizando bilhetes " + std::to_string(Contador(P.Bilhete)) + " Serial " + Impressora.Serial);
}

// Moves the sale's BP-e tickets to the voucher company with a new series and number, and repeats
// their MSATA63 rows under the new key. The ticket row keeps its Id, so links made by id still
// hold.
void TServicoConfirmacaoCanal::RenumerarVoucherPix(int32_t Venda_Id, platform::Connection* c) {
    const std::string empresaPix = ctx_.Parametros().AsString("EmpresaVoucherPix");
    platform::Query q(c);
    // Tickets already under the voucher company are left out, so a second run does not spend new
    // numbers on them. The NULL test is needed because in SQL a NULL code compared with <> is not
    // true, and such tickets would be missed.
    q.SetSQL("SELECT P.Id, P.Codigo, P.Modelo, P.Serie, P.Bilhete, P.CodAgExt, P.CodOrig FROM VendaItemBPe AS I "
             "JOIN DaRod.MSGPA50 AS P ON P.Id = I.MSGPA50_Id WHERE I.Venda_Id = :Venda "
             "AND (P.Codigo IS NULL OR P.Codigo <> :Empresa) ORDER BY I.Id");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.ParamByName("Empresa").SetAsString(empresaPix);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const int32_t id = q.FieldByName("Id").AsInteger();
        const std::string uf = servicos_.Reserva().SeccionamentoUFSigla(q.FieldByName("CodOrig").AsString());
        std::unique_ptr<TBPe_Bilhete> novo =
            dadosreferencia::BPe_CalcularSerieBilheteUF(*ctx_.ConexaoMysqlGravacao(), q.FieldByName("CodAgExt").AsString(), empresaPix, "VOUCHER", uf);
        // A voucher without a number could never be printed or found again.
        if (!novo || platform::Trim(novo->Bilhete).empty())
            throw platform::Exception("Série de voucher PIX não configurada para a agência " +
                                      q.FieldByName("CodAgExt").AsString() + " e a empresa " + empresaPix + ".");
        // The model is stored padded to ten characters, the width ConfirmarValidarVenda pads it to
        // when it looks a ticket up.
        const std::string modelo = PadLeft(novo->Modelo, 10);
        platform::Query u(c);
        u.SetSQL("UPDATE DaRod.MSGPA50 SET Codigo = :Codigo, Modelo = :Modelo, Serie = :Serie, Bilhete = :Bilhete "
                 "WHERE Id = :Id");
        u.ParamByName("Codigo").SetAsString(empresaPix);
        u.ParamByName("Modelo").SetAsString(modelo);
        u.ParamByName("Serie").SetAsString(novo->Serie);
        u.ParamByName("Bilhete").SetAsString(novo->Bilhete);
        u.ParamByName("Id").SetAsInteger(id);
        u.ExecSQL();
        platform::Query h(c);
        // Copies the rows instead of changing them, so those under the old key stay. The old key
        // comes from q, which was read before the UPDATE above, and not from the ticket row, which
        // already has the new one.
        h.SetSQL("INSERT INTO DaRod.MSATA63 (cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) "
                 "SELECT :Codigo, :Modelo, :Serie, :Bilhete, cOrdem, mOp FROM DaRod.MSATA63 "
                 "WHERE cCodigo = :CodigoAnt AND cMod = :ModeloAnt AND cSerie = :SerieAnt AND cBilhet = :BilheteAnt "
                 "ORDER BY Id");
        h.ParamByName("Codigo").SetAsString(empresaPix);
        h.ParamByName("Modelo").SetAsString(modelo);
        h.ParamByName("Serie").SetAsString(novo->Serie);
        h.ParamByName("Bilhete").SetAsString(novo->Bilhete);
        h.ParamByName("CodigoAnt").SetAsString(q.FieldByName("Codigo").AsString());
        h.ParamByName("ModeloAnt").SetAsString(q.FieldByName("Modelo").AsString());
        h.ParamByName("SerieAnt").SetAsString(q.FieldByName("Serie").AsString());
        h.ParamByName("BilheteAnt").SetAsString(q.FieldByName("Bilhete").AsString());
        h.ExecSQL();
    }
}

// The confirmation the other two end in. Inside one transaction it checks the sale, then loads,
// checks, adjusts and saves each ticket of the packet, and only then marks the sale, renumbers PIX
// vouchers, runs the ALP pending check and records the loyalty transaction. An exception at any
// step ends the round, so no ticket is confirmed without the others.
bool TServicoConfirmacaoCanal::ConfirmarValidarVenda(const Variant& Passagem, int32_t FVenda_Id, const std::string& Linha_Descricao,
                                      const TSessao& Sessao, int32_t AlpId, double&, int32_t& Id,
                                      TKaDadosECF& ADadosECF) {
    vendaslog::Debug(ctx_, "ConfirmarValidarVenda");
    Id = 0;
    // The history and requisition rows are written in the session's name.
    VerificarPrincipalSessao(Sessao);
    platform::Connection* c = gravacao_();
    // Alone this is the transaction, run again from the contract as it came after a lost
    // lock (a round fills in the requisition it wrote); inside the caller's a savepoint.
    const std::optional<TContrato> contratoRecebido =
        contrato_ ? std::optional<TContrato>(*contrato_) : std::nullopt;
    auto rodada = [&](platform::Connection&) {
        // Without this a repeated round would find the requisition id of the round that was rolled
        // back, skip the INSERT and write PassagemTemp rows for a requisition that no longer
        // exists.
        if (contratoRecebido) *contrato_ = *contratoRecebido;
        {
            platform::Query v(c);
            v.SetSQL("SELECT 1 FROM Venda WHERE Id = :Venda");
            v.ParamByName("Venda").SetAsInteger(FVenda_Id);
            v.Open();
            if (v.IsEmpty()) throw platform::Exception("Venda não encontrada: " + std::to_string(FVenda_Id));
        }
        VerificarVendaDoPrincipal(*c, FVenda_Id);
        platform::MemTable linhas;
        platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(linhas);
        // The column is optional in the packet, so its presence is tested once here and its value
        // for each row below.
        const bool temEmbarqueAlternativo = linhas.FindField("Embarque_Alternativo") != nullptr;
        // Fiscal ordinal of the ticket within the sale. It lives inside the round, so a repeated
        // round counts from zero again.
        int32_t n = 0;
        for (linhas.First(); !linhas.Eof(); linhas.Next()) {
            // The packet may bring the key unpadded, while the lookup uses fixed widths: ten for
            // the model, five for the series and ten digits for the number, so ticket "1234" is
            // searched as "0000001234".
            std::unique_ptr<TMSGPA50> p = servicos_.Passagem().CarregarPassagemConfirmacao(
                linhas.FieldByName("Bilhete_Empresa").AsString(),
                PadLeft(linhas.FieldByName("Bilhete_Modelo").AsString(), 10),
                PadLeft(linhas.FieldByName("Bilhete_Serie").AsString(), 5),
                PadZeros(linhas.FieldByName("Bilhete_Numero").AsString(), 10), c);
            if (!p || p->Id == 0) throw platform::Exception("Passagem não encontrada no sistema.");
            // The packet names its tickets by number, independently of FVenda_Id, so the check of
            // the sale does not cover them and each one is checked by itself.
            VerificarPassagemDoPrincipal(*c, p->Id);
            TMSGPA50& P = *p;

            bool itemECF = false;
            TECF impressora;
            {
                platform::Query e(c);
                // Tells whether this packet row is a fiscal printer item of this sale. A row
                // without VendaItem_Id searches for 0, which stands for no item.
                e.SetSQL("SELECT 1 FROM VendaItemECF WHERE Venda_Id = :Venda AND Id = :Item");
                e.ParamByName("Venda").SetAsInteger(FVenda_Id);
                e.ParamByName("Item").SetAsInteger(Nulo(linhas, "VendaItem_Id") ? 0 : linhas.FieldByName("VendaItem_Id").AsInteger());
                e.Open();
                itemECF = !e.Eof();
            }
            // The same condition guards the counter update further down: the printer is looked up
            // exactly when it will be used. The PDV is set on it because AtualizarContadoresECF
            // selects the printer by that value.
            if (itemECF && !ADadosECF.ModoEmRede) {
                const int32_t pdv = Nulo(linhas, "PDV") ? 0 : linhas.FieldByName("PDV").AsInteger();
                impressora = TSMImpressos::SerieECF(*gravacao_(), linhas.FieldByName("Seccionamento_Origem").AsString(),
                                                    linhas.FieldByName("Bilhete_Empresa").AsString(), pdv);
                impressora.PDV = pdv;
            }
            platform::escritas::Verificado(platform::rpc::rule::State);
            // One cancelled or replaced ticket refuses the whole confirmation, including the
            // tickets already saved earlier in this round.
            if (P.SitBilh == "C" || P.SitBilh == "S") throw platform::Exception("Item da venda cancelado ou substituído.");

            // Type "14" takes the full contract path with or without an ALP. Type "02" takes it
            // without an ALP; with AlpId above 0 it writes the PassagemTemp row alone. Other types
            // need no contract. This comes before GravarMSGP50 because the changes it leaves in P
            // are part of what is saved.
            if (P.TipoBilh == "14" || (P.TipoBilh == "02" && AlpId <= 0)) AjustarContrato(P, linhas, Sessao, c, false);
            else if (P.TipoBilh == "02" && AlpId > 0) AjustarContrato(P, linhas, Sessao, c, true);

            THistoricoPassagem h(P.Id, Operacao(P, AlpId), Sessao.Seccionamento_Codigo, Sessao.Seccionamento_Nome,
                                 Sessao.Funcionario_CodigoSAT, Sessao.Usuario_Login, Sessao.Funcionario_NomeUsual, "",
                                 TextoHistorico(P, Linha_Descricao, AlpId));
            int32_t passagemId = 0;
            // Saves the ticket with its history and returns the row id in passagemId, which the
            // alternative boarding, the ALP link and the fiscal counters below all depend on.
            servicos_.Passagem().GravarMSGP50(P, h, passagemId, c);

            if (temEmbarqueAlternativo && !Nulo(linhas, "Embarque_Alternativo")) {
                try {
                    platform::Query e(c);
                    // Inserts only when the ticket has no alternative boarding yet, so the first
                    // one stored is kept. DUAL gives the SELECT a single row for the NOT EXISTS
                    // test to filter.
                    e.SetSQL("INSERT INTO DaROD.MSGPA50EmbarqueAlternativo (MSGPA50_Id, Embarque_Codigo) "
                             "SELECT :Id, :Embarque FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
                             "DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = :Id)");
                    e.ParamByName("Id").SetAsInteger(passagemId);
                    e.ParamByName("Embarque").SetAsString(linhas.FieldByName("Embarque_Alternativo").AsString());
                    e.ExecSQL();
                } catch (const std::exception& e) {
                    if (platform::IsLockConflict(e)) throw;
                    throw platform::Exception("Erro ao gravar Embarque Auxiliar");
                }
            }
            vendaslog::Debug(ctx_, "Confirmando venda de passagem - " + P.Modelo + " " + P.Serie + " " + P.Bilhete);
            if (AlpId > 0) VincularAlpPassagem(P, passagemId, AlpId, Sessao, c);
            // Counts every ticket, also those that are not fiscal items, so a fiscal ticket after
            // an ordinary one starts at 2.
            n = n + 1;
            if (itemECF && !ADadosECF.ModoEmRede) {
                // From the second ticket on the fiscal ordinal jumps to 2n - 1 and goes on
                // from there (the third ticket counts as 4), as the fiscal clients expect.
                int32_t ordinalCOO = n;
                // With three fiscal tickets n arrives here as 1, 2 and 4, because it is set to the
                // ordinal after each one, and the ordinal comes out as 1, 3 and 7.
                if (n > 1) {
                    ordinalCOO = 2 * n - 1;
                }
                // Must run before n jumps, as both values are used: if the client sent GNF 50 and
                // COO 100, the three tickets above store GNF 51, 52 and 54 and COO 101, 103 and
                // 107.
                AtualizarContadoresECF(P, passagemId, n, ADadosECF, impressora, Sessao, ordinalCOO, c);
                if (n > 1) n = ordinalCOO;
            }
        }

        // A sale by payment link is not marked as confirmed here, although its tickets were saved
        // above and the steps below still run for it.
        if (!consultaspagamento::VendaLinkDePagamento(FVenda_Id)) {
            // The operation is dated by the clock of the session's agency, not by the database
            // time used in the ALP history text.
            const platform::TDateTime agora = servicos_.Reserva().DataHoraSeccionamento(Sessao.Seccionamento_Id);
            platform::Query v(c);
            v.SetSQL("UPDATE Venda SET Confirmada = 1, DataOperacao = :Data, DataRegistro = :Data, HoraRegistro = :Hora "
                     "WHERE Id = :Venda");
            v.ParamByName("Data").SetAsDate(agora);
            v.ParamByName("Hora").SetAsTime(agora);
            v.ParamByName("Venda").SetAsInteger(FVenda_Id);
            v.ExecSQL();
            vendaslog::Debug(ctx_, "Confimação da venda nº " + std::to_string(FVenda_Id));
        }
        // Has to wait for the end of the loop: it changes company, model, series and number, the
        // key by which the loop finds the tickets named in the packet.
        if (consultaspagamento::VendaPIX(FVenda_Id)) RenumerarVoucherPix(FVenda_Id, c);
        if (AlpId > 0) {
            const auto pendente = vendasganchos::VerificarPassagemPendenteCX();
            if (!pendente) throw platform::Exception(kAlpIndisponivel);
            // Runs after every ticket of the packet has been linked, since the check reads those
            // links; run earlier it would still see the later tickets as pending.
            pendente(AlpId, c);
        }
        // Comes last, when the tickets have their final numbers, and still inside the round: an
        // exception here fails the whole confirmation.
        servicos_.Fidelidade().GravarTransacaoFidelidade(FVenda_Id);
    };
    try {
        vendastransacao::EmTransacao(*c, "ConfirmarValidarVenda", rodada);
    } catch (const std::exception& e) {
        vendaslog::Debug(ctx_, "Erro ao confirmar venda: " + platform::MessageOf(e));
        // When the caller has its own transaction, it needs the lock conflict with its type intact
        // to know that the work can be repeated. Other errors go on with their message alone.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
    // Reached only after the transaction function has returned. Id is a fixed value on success,
    // not the id of a row, so callers must not look anything up with it; until here it stays at
    // the 0 set at the start.
    Id = 1000;
    return true;
}
