/*
 * Exchanges an old ticket for a new one in a single write transaction: the old ticket is locked,
 * refused if already exchanged, linked to the new one and refunded, and the sale, insurance and
 * fees are settled. Members V2 to V5 share Confirmar and Passos, whose steps are switched by a
 * TOpcoesSubstituicao; the unversioned member runs ConfirmarTroca and PassosTroca, with its own
 * link type and rows. The caller's identity is checked before the transaction opens. BP-e events
 * are prepared inside it and sent after the commit, where a failure is only logged.
 */
#include "sales/changes/uServicoSubstituicao.h"

#include <memory>
#include <string>
#include <vector>

#include "base/uTipo_Email.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uEventoSeccionamento.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/changes/uLimiteDevolucao.h"
#include "sales/changes/uServicoCancelamentoPassagem.h"
#include "sales/queries/uConsultasPagamento.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "stock/uSMImpressos.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::Currency;
using vendastransacao::RelancarComContexto;

namespace {

const char* const kCrLf = "\r\n";
const char* const kErroMulta = "Erro ao gravar o VOUCHER Outras Receitas de multa de remarcação!";

// The refusal of a second substitution reaches the caller as it is, without the wrapper.
struct TRecusaSubstituicao : platform::Exception {
    // The default text serves RecusarSegunda, which found a type-3 link; TravarAntiga passes its
    // own text for a ticket exchanged by the first member.
    explicit TRecusaSubstituicao(const char* Mensagem = kMsgSubstituicaoExistente) : platform::Exception(Mensagem) {}
};

// Runs a statement whose single parameter must be named :Id and collects its first column. NULL
// values are dropped, and no rows give an empty list.
std::vector<int32_t> Ids(platform::Connection& c, const std::string& sql, int32_t valor) {
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(valor);
    q.Open();
    std::vector<int32_t> r;
    for (; !q.Eof(); q.Next())
        if (!q.Fields(0).IsNull()) r.push_back(q.Fields(0).AsInteger());
    return r;
}
// Returns 0 when nothing is found, which callers test as "none". Which id comes first depends on
// the ORDER BY of the statement passed in.
int32_t PrimeiroId(platform::Connection& c, const std::string& sql, int32_t valor) {
    const std::vector<int32_t> r = Ids(c, sql, valor);
    return r.empty() ? 0 : r.front();
}

// Sets the situation whatever it was before and writes no history; a caller that depends on the
// earlier situation must check it first.
void Situacao(platform::Connection& c, int32_t Passagem_Id, const char* SitBilh) {
    platform::Query q(&c);
    q.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = :SitBilh WHERE Id = :Id");
    q.ParamByName("SitBilh").SetAsString(SitBilh);
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();
}

// Rebuilds a session from the session fields carried in the request, for the cancellation and
// voucher steps that take a TSessao.
TSessao SessaoDe(const TVendaSubstituicaoV3& v) {
    TSessao s;
    s.Usuario_Id = v.SessaoUsuario_Id;
    s.Seccionamento_Id = v.SessaoSeccionamento_Id;
    s.Seccionamento_Codigo = v.SessaoSeccionamento_Codigo;
    s.Seccionamento_Nome = v.SessaoSeccionamento_Nome;
    s.Funcionario_Id = v.SessaoFuncionario_Id;
    s.Funcionario_CodigoSAT = v.SessaoFuncionario_CodigoSAT;
    s.Funcionario_NomeUsual = v.SessaoFuncionario_NomeUsual;
    return s;
}

// NULL becomes empty text. The value is not trimmed, so callers trim where they compare or store
// keys.
std::string Texto(platform::Query& q, const char* campo) {
    return q.FieldByName(campo).IsNull() ? std::string() : q.FieldByName(campo).AsString();
}
// NULL counts as zero, so an amount copied through this function is written as 0 and not as NULL.
Currency Valor(platform::Query& q, const char* campo) {
    return q.FieldByName(campo).IsNull() ? Currency() : q.FieldByName(campo).AsCurrency();
}

}  // namespace

// Returns true or throws; it has no false result. The steps may run more than once, so the values
// they change in the caller's objects are set back at the start of each round.
bool TServicoSubstituicao::Confirmar(const TOpcoesSubstituicao& o, TVendaSubstituicaoV3& v, bool eECF,
                                                const TKaDadosECF& ecf, int32_t& oBPeTipoEvento, const TContrato& contrato,
                                                TContaReembolso& conta) {
    if (o.FornecedorSeguro) ctx_.Parametros().AsInteger("FornecedorSeguroViagem");
    const TContaReembolso contaEnviada = conta;
    vendastransacao::EmTransacao(gravacao_, "Substituição de passagem", [&](platform::Connection& c) {
        // A lost round starts again from what the caller sent.
        conta = contaEnviada;
        // An id left from a rolled-back round would name a link row that no longer exists.
        v.PassagemVinculo_Id = 0;
        try {
            Passos(c, o, v, eECF, ecf, oBPeTipoEvento, contrato, conta);
        } catch (const TRecusaSubstituicao&) {
            // This handler stands before the general one, which would otherwise catch the refusal
            // and put the context in front of its text.
            throw;
        } catch (const std::exception& e) {
            RelancarComContexto(e, "Não foi possível concluir a substituição de passagem\r\r");
        }
    });
    return true;
}

// The order of steps matters. The checks for an earlier exchange come before the link is inserted,
// since afterwards they would find this exchange's own link. The link's id is needed by
// Requisitada, and the refund's id by the wallet credit. An exception at any step undoes the ones
// before it.
void TServicoSubstituicao::Passos(platform::Connection& c, const TOpcoesSubstituicao& o, TVendaSubstituicaoV3& v,
                                             bool eECF, const TKaDadosECF& ecf, int32_t& tipo, const TContrato& contrato,
                                             TContaReembolso& conta) {
    // In the link the old ticket is the principal and the new one the linked ticket; the queries
    // below rely on that direction.
    const int32_t antiga = v.PassagemVinculo_Principal, nova = v.PassagemVinculo_Vinculada;
    // Two terminals exchanging one ticket queue here: the second sees the first one's link.
    const bool existe = TravarAntiga(c, antiga);
    RecusarSegunda(c, antiga, o.IgnorarVinculoSeguro);

    // 4-5: classification and link.
    tipo = o.ClassificarTipo ? Classificar(c, antiga, nova) : 0;
    {
        platform::Query q(&c);
        q.SetSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo, TipoSubstituicao) "
                 "VALUES (:Id_Principal, :Id_Vinculada, :Tipo, :TipoSubstituicao)");
        q.ParamByName("Id_Principal").SetAsInteger(antiga);
        q.ParamByName("Id_Vinculada").SetAsInteger(nova);
        // Type 3 is what RecusarSegunda searches for, so this row is what refuses a later exchange
        // of the same old ticket.
        q.ParamByName("Tipo").SetAsInteger(3);
        // An unclassified exchange, type 0, is stored as NULL.
        if (tipo != 0)
            q.ParamByName("TipoSubstituicao").SetAsInteger(tipo);
        else
            q.ParamByName("TipoSubstituicao").Clear(platform::FieldType::Integer);
        q.ExecSQL();
        // Read straight after the insert, because a later insert on this connection would replace
        // the value.
        v.PassagemVinculo_Id = int32_t(c.LastInsertId());
    }

    // 6-8.
    if (!existe) throw platform::Exception("Passagem a ser substituída não encontrada no sistema!");
    // V4 turns this check on; V3, and V2 which is built from it, turn it off and accept an old
    // ticket in another situation.
    if (o.SituacaoNormal) {
        platform::Query q(&c);
        q.SetSQL("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(antiga);
        q.Open();
        if (Texto(q, "SitBilh") != "N")
            throw platform::Exception("Passagem a ser substituída está com situação diferente de normal!");
    }
    // Decides between the two money paths below. A contract with a requisition is enough;
    // otherwise the old ticket's own type decides, so Requisicao_Id 0 with TipoBilh "02" still
    // takes the requisition path.
    bool requisitada = contrato.Requisicao_Id != 0;
    if (!requisitada) {
        platform::Query q(&c);
        q.SetSQL("SELECT TipoBilh FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(antiga);
        q.Open();
        requisitada = !q.IsEmpty() && platform::SameText(Texto(q, "TipoBilh"), "02");
    }
    // When true, the payment is still to come: the refund is written unconfirmed and the sale is
    // not confirmed here. V2 switches the question off, so its sales are confirmed at once.
    const bool link = o.LinkDePagamento && consultaspagamento::VendaLinkDePagamento(v.Venda_Id);

    if (o.Componente) servicos_.Passagem.GravarMSGPA50Componente(nova, Currency(), "", Currency());
    // The counters are moved only for a fiscal printer that is not in network mode.
    if (o.ContadoresECF && eECF && !ecf.ModoEmRede) Contadores(c, v, ecf);

    // 11-12: the old ticket's refund, inside this transaction.
    TPedidoDevolucaoAutomatica d;
    d.Tipo_Id = 9;
    d.Agencia_Id = v.SessaoSeccionamento_Id;
    d.Agente_Id = v.SessaoFuncionario_Id;
    d.Usuario_Id = v.SessaoUsuario_Id;
    d.Passagem_Id = antiga;
    d.Obs = "Devolução automática pela substituição de passagem";
    d.DevolverTaxaEmbarque = true;
    // The three amounts to give back come from the request, one for each way of refunding: agency,
    // invoice and cashback.
    d.Agencia = v.ValorRestituirViaAgencia;
    d.Fatura = v.ValorRestituirViaFatura;
    d.Cashback = v.ValorRestituirViaCashback;
    // The refund works on the caller's own account object through this pointer, which is why
    // Confirmar restores that object before each round.
    d.Conta = &conta;
    d.Confirmada = !link;
    // Built on the transaction's connection, so the refund is undone together with the exchange.
    // The option set picks the variant: kDevolucaoV2 for V4, kDevolucaoV1 for V3 and V2.
    const int32_t devolucao = TServicoDevolucaoAutomatica(ctx_, c, servicos_.Reserva, log_).Gerar(o.Devolucao, d);
    // The wallet is credited only when a refund was made, the buyer is known, the request chose
    // the wallet and the agency amount is positive. The date passed last is 8760 hours, that is
    // 365 days of 24, after the original sale and not after today.
    if (o.CreditoCarteira && devolucao > 0 && v.VendaPessoa_Id > 0 && v.RestituirCarteiraDigital &&
        v.ValorRestituirViaAgencia > Currency())
        servicos_.Cartoes.GravarCreditoCarteiraDigital(v.VendaPessoa_Id, v.SessaoUsuario_Id, v.SessaoSeccionamento_Id,
                                                       devolucao, "Devolução", v.ValorRestituirViaAgencia,
                                                       platform::IncHour(v.PassagemDataVendaOriginal, 8760));

    // 13-15.
    const TChave chaveNova = Chave(c, nova, "Passagem a nova substituída!");
    if (o.FilhosESeguro) FilhosESeguro(c, o, v);
    // The search for a type-11 link keeps a new ticket that already has an insurance voucher from
    // getting a second one.
    if (o.SeguroNova && v.ValorSeguroViagem > Currency() &&
        Ids(c, "SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND Tipo = 11", nova).empty())
        SeguroNova(c, o, v, chaveNova);

    // 16: a sale paid by link is confirmed by its payment; the old ticket stays in use until then.
    if (link) {
        // V4 turns this off, and V3 and V2 inherit that, so for them the old ticket is not
        // reactivated here. In both cases the sale stays unconfirmed.
        if (o.LinkVoltaSituacao) {
            try {
                // Back in use under the seat guard. Until the link is paid the passenger holds
                // both tickets, so the new one does not count against the old one's seat (a
                // stretch lengthened on the same seat); any other occupant refuses.
                vendasoperador::ReativarPassagem(&c, antiga, nova);
            } catch (const std::exception& e) {
                RelancarComContexto(e, "Problemas ao atualizar passagem principal: ");
            }
        }
    } else {
        // Without a payment link nothing remains to wait for, so the sale is confirmed inside the
        // exchange.
        platform::Query q(&c);
        q.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(v.Venda_Id);
        q.ExecSQL();
    }

    // 17: the money of the exchange.
    if (requisitada) {
        // The two paths exclude each other: a requisitioned exchange gets no remarking-fee
        // voucher, exemption step or card refund, even when this option is off and nothing is
        // written here.
        if (o.Requisitada) Requisitada(c, o, v, contrato, chaveNova);
    } else {
        MultaEIsencao(c, o, v, chaveNova);
    }

    // 18-22.
    servicos_.Passagem.CarregarPassagemConfirmacao(chaveNova.Codigo, chaveNova.Modelo, chaveNova.Serie,
                                                   chaveNova.Bilhete, &c);
    // The virtual boarding fee is cancelled on the old ticket, and only when TemTaxaVirtual finds
    // one by the rule the option set selects.
    if (o.TaxaVirtual && TemTaxaVirtual(c, o, antiga)) TServicoEmbarqueVirtual(c).CancelarTaxaVirtual(antiga);
    // Neither a model starting with "BPE", in upper or lower case, nor a VOUCHER gets this
    // voucher. For other models a false result throws and undoes the whole exchange.
    if (o.VoucherECF && !platform::SameText(chaveNova.Modelo.substr(0, 3), "BPE") && chaveNova.Modelo != "VOUCHER" &&
        !servicos_.Vouchers.GravarVOUCHERInformatizadoECF(nova, v.Venda_Id))
        throw platform::Exception("Não foi possível gerar o voucher informatizado/ecf");
    if (o.Fidelidade) servicos_.Fidelidade.GravarTransacaoFidelidade(v.Venda_Id);
    // Id 0 means the request carries no cashback.
    if (o.Cashback && v.Cashback.Id != 0) Cashback(c, o, v, chaveNova);

    // 23: read now, sent once committed.
    if (o.EventoBPe) EventoAposCommit(c, o, antiga, nova, tipo);
}

// The old ticket's row, locked for the rest of the exchange; false when there is none.
// Refuses a ticket the first member already exchanged: its type-10 link never refuses by
// type, so the situation it left ("S", or "D" into another company) tells.
bool TServicoSubstituicao::TravarAntiga(platform::Connection& c, int32_t Antiga_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    std::string situacao;
    {
        platform::Query q(&c);
        // FOR UPDATE makes a second exchange of the ticket wait on this row until the first one
        // commits or rolls back. A missing row returns false: Passos turns that into an error
        // after inserting the link, PassosTroca when it reads the ticket's key.
        q.SetSQL("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(Antiga_Id);
        q.Open();
        if (q.IsEmpty()) return false;
        situacao = platform::Trim(Texto(q, "SitBilh"));
    }
    // Both conditions are needed. A "D" without a type-10 link is an ordinary return and passes
    // here, and a type-10 link alone proves nothing, since such a link also ties a ticket to the
    // BP-e issued for it.
    if ((situacao == "S" || situacao == "D") &&
        !Ids(c, "SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND Tipo = 10 LIMIT 1", Antiga_Id)
             .empty())
        throw TRecusaSubstituicao(kMsgPassagemJaTrocada);
    return true;
}

// Refuses when the old ticket is already the principal of a type-3 link. The join makes a link
// count only while the linked ticket's row exists. With IgnorarVinculoSeguro a linked ticket of
// type "27" does not count, as SeguroNova ties the insurance voucher to the old ticket by type 3
// as well.
void TServicoSubstituicao::RecusarSegunda(platform::Connection& c, int32_t Antiga_Id, bool IgnorarVinculoSeguro) {
    platform::Query q(&c);
    q.SetSQL(std::string("SELECT PassagemVinculo.Id FROM PassagemVinculo JOIN DaROD.MSGPA50 AS Vinculada ON "
                         "Vinculada.Id = PassagemVinculo.Passagem_Id_Vinculada WHERE "
                         "PassagemVinculo.Passagem_Id_Principal = :Id_Principal AND PassagemVinculo.Tipo = :Tipo") +
             (IgnorarVinculoSeguro ? " AND Vinculada.TipoBilh <> :TipoBilheteSeguroViagem" : ""));
    q.ParamByName("Id_Principal").SetAsInteger(Antiga_Id);
    q.ParamByName("Tipo").SetAsInteger(3);
    // Bound only when the condition naming it was added to the statement above.
    if (IgnorarVinculoSeguro) q.ParamByName("TipoBilheteSeguroViagem").SetAsString("27");
    q.Open();
    // Confirmar lets this exception type through with its own text, while ConfirmarTroca wraps it
    // like the rest.
    if (!q.IsEmpty()) throw TRecusaSubstituicao();
}

// Tells whether the old ticket has a virtual boarding fee to cancel. By default a boarding row
// with status 'Normal' decides. With TaxaVirtualPorEmissao, which V2 sets, the ticket's company,
// boarding point and agency must first qualify, and then a row of any status is enough.
bool TServicoSubstituicao::TemTaxaVirtual(platform::Connection& c, const TOpcoesSubstituicao& o, int32_t Antiga_Id) {
    if (!o.TaxaVirtualPorEmissao)
        return !Ids(c, "SELECT Id_Passagem FROM Embarque_Eletronico.Embarque WHERE Id_Passagem = :Id AND Status = "
                       "'Normal' LIMIT 1",
                    Antiga_Id)
                    .empty();
    platform::Query q(&c);
    q.SetSQL("SELECT Empresa, CodEmb, CodAgExt FROM DaROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Antiga_Id);
    q.Open();
    if (q.IsEmpty() ||
        !dadosreferencia::VerificarEmissaoTaxaVirtual(gravacao_, Texto(q, "Empresa"), Texto(q, "CodEmb"), Texto(q, "CodAgExt")))
        return false;
    // Unlike the search above, this one does not look at the status.
    return !Ids(c, "SELECT Id_Passagem FROM Embarque_Eletronico.Embarque WHERE Id_Passagem = :Id LIMIT 1", Antiga_Id)
                .empty();
}

// Compares passenger and trip of the two tickets and returns 1, 2 or 3, or 0 when no class
// applies. Passos stores 0 as NULL in the link, and EventoAposCommit takes 0 to mean a
// cancellation event.
int32_t TServicoSubstituicao::Classificar(platform::Connection& c, int32_t Antiga_Id, int32_t Nova_Id) {
    struct TDados {
        platform::TDateTime Data, Hora;
        std::string Nome, Documento, Embarque;
    };
    // Reads one ticket; a missing row leaves the dates at zero and the texts empty. The boarding
    // point is read only for the old ticket, whose time zone is needed below.
    auto ler = [&](int32_t id, bool embarque) {
        platform::Query q(&c);
        // Viagem is stored as text in either of the two date forms the writers use.
        q.SetSQL(std::string("SELECT COALESCE(STR_TO_DATE(Viagem, '%d/%m/%Y'), STR_TO_DATE(Viagem, '%Y-%m-%d')) AS "
                             "Viagem, HorPart, Poltrona, NomePass, NumDoc") +
                 (embarque ? ", CodEmb" : "") + " FROM DaROD.MSGPA50 AS Passagem WHERE Passagem.Id = :Id");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        TDados d;
        if (q.IsEmpty()) return d;
        // Date and time are cut to their own parts, so that they can be added to one moment and
        // compared separately.
        d.Data = q.FieldByName("Viagem").IsNull() ? platform::TDateTime{} : platform::DateOf(q.FieldByName("Viagem").AsDateTime());
        d.Hora = q.FieldByName("HorPart").IsNull() ? platform::TDateTime{} : platform::TimeOf(q.FieldByName("HorPart").AsDateTime());
        d.Nome = Texto(q, "NomePass");
        d.Documento = Texto(q, "NumDoc");
        if (embarque) d.Embarque = Texto(q, "CodEmb");
        return d;
    };
    const TDados a = ler(Antiga_Id, true);
    // The day from Viagem plus the time of day from HorPart gives the departure; a missing time
    // makes it midnight.
    const platform::TDateTime saida(a.Data + a.Hora);
    const int32_t antecedencia = ctx_.Parametros().AsInteger("MaxAntDesmarcarPassagem");
    platform::TDateTime agora = servicos_.Reserva.DataHoraBanco();
    // The database clock is moved by the boarding agency's offset in minutes, so that it can be
    // compared with a departure written in that agency's local time.
    agora = platform::IncMinute(agora, TEventoSeccionamento(gravacao_).Seccionamento_Fuso(a.Embarque));
    // Only an exchange made late is classified. With a parameter of 60 and a departure at 14:00,
    // 13:00 still returns 0 and 13:01 goes on; so does any time after the departure.
    if (!(agora > platform::IncMinute(saida, -antecedencia))) return 0;
    // The new ticket is read only once the time limit is known to have passed.
    const TDados n = ler(Nova_Id, false);
    const bool nome = a.Nome == n.Nome, documento = a.Documento == n.Documento;
    const bool data = platform::SameDateTime(a.Data, n.Data), hora = platform::SameDateTime(a.Hora, n.Hora);
    // Class 3: name, document and date all differ. The time is not looked at.
    if (!nome && !documento && !data) return 3;
    // Class 1: the same passenger on another date or at another time.
    if (nome && documento && (!data || !hora)) return 1;
    // Class 2: another passenger on the same date and time.
    if (!nome && !documento && data && hora) return 2;
    // Mixed cases stay unclassified, for example a changed name with the same document on the same
    // trip, or another passenger on the same date at another time.
    return 0;
}

// Stores the printer's counters on the new ticket's item and then advances the printer's ticket
// number. It takes the base request type, so both exchange paths can use it.
void TServicoSubstituicao::Contadores(platform::Connection& c, const TVendaSubstituicao& v,
                                                 const TKaDadosECF& ecf) {
    // Turns counter text into the next number: " 000123" becomes "124", without the leading zeros.
    auto mais1 = [](const std::string& s) { return std::to_string(platform::StrToInt(platform::Trim(s)) + 1); };
    platform::Query q(&c);
    // The printer item is looked up by serial within the session's agency, the lowest id first;
    // IFNULL stores 0 when that agency has no such printer.
    q.SetSQL("UPDATE VendaItemECF SET NumeroECF = :NumeroECF, CRZ = :CRZ, COO = :COO, CCF = :CCF, GRG = :GRG, "
             "GNF = :GNF, MFAdicional = :MFAdicional, NumeroOrdemUsuarioECF = :NumeroOrdemUsuarioECF, CBP = :CBP, "
             "CRO = :CRO, ECFItem_Id = IFNULL((SELECT ECFItem.Id FROM ECFItem JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
             "JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id WHERE ECFItem.Serial = :NumeroECF AND "
             "Seccionamento.Codigo = :Agencia ORDER BY ECFItem.Id LIMIT 1), 0), Totalizador = :Totalizador, NF = :NF "
             "WHERE MSGPA50_Id = :Id");
    q.ParamByName("NumeroECF").SetAsString(ecf.NumeroFabricacaoECF);
    q.ParamByName("CRZ").SetAsString(ecf.CRZ);
    // COO, CCF, GRG and GNF are stored one higher than received; CRZ, CRO and CBP go in as they
    // came.
    q.ParamByName("COO").SetAsString(mais1(ecf.COO));
    q.ParamByName("CCF").SetAsString(mais1(ecf.CCF));
    q.ParamByName("GRG").SetAsString(mais1(ecf.GRG));
    q.ParamByName("GNF").SetAsString(mais1(ecf.GNF));
    q.ParamByName("MFAdicional").SetAsString(ecf.MFDAdicional);
    q.ParamByName("NumeroOrdemUsuarioECF").SetAsString(ecf.NumeroOrdemUsuario);
    q.ParamByName("CBP").SetAsString(ecf.CBP);
    q.ParamByName("CRO").SetAsString(ecf.CRO);
    q.ParamByName("Agencia").SetAsString(v.SessaoSeccionamento_Codigo);
    q.ParamByName("Totalizador").SetAsCurrency(Currency::FromDouble(ecf.TotalizadorParcial));
    // A zero NF is stored as NULL, not as the text "0".
    if (ecf.NF != 0)
        q.ParamByName("NF").SetAsString(std::to_string(ecf.NF));
    else
        q.ParamByName("NF").Clear(platform::FieldType::String);
    q.ParamByName("Id").SetAsInteger(v.PassagemVinculo_Vinculada);
    q.ExecSQL();
    TECF impressora = TSMImpressos::SerieECF(c, v.SessaoSeccionamento_Codigo, "00053", ecf.PDV);
    // The PDV sent by the caller replaces the one in the returned record, so the update below
    // picks the row of the printer in use.
    impressora.PDV = ecf.PDV;
    platform::Query n(&c);
    n.SetSQL("UPDATE ECFItem JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = ECFItem.Pessoa_Id SET "
             "ECFItem.NumeroBilhete = :NumeroBilhete WHERE ECFItem.Serial = :Serial AND PessoaEmpresa.Codigo = "
             ":Empresa AND ECFItem.PDV = :PDV");
    // Moves the number on by one: if the record says 500, the row becomes 501. Serial, company and
    // PDV must all match; otherwise no row changes.
    n.ParamByName("NumeroBilhete").SetAsInteger(impressora.NumeroBilhete + 1);
    n.ParamByName("Serial").SetAsString(impressora.Serial);
    n.ParamByName("Empresa").SetAsString(impressora.Empresa_Codigo);
    n.ParamByName("PDV").SetAsInteger(impressora.PDV);
    n.ExecSQL();
}

// Returns the newest type-11 link's voucher, or 0 when the ticket has none. SeguroNova also uses
// it before and after writing, to see whether a voucher was made.
int32_t TServicoSubstituicao::UltimoSeguro(platform::Connection& c, int32_t Passagem_Id) {
    return PrimeiroId(c, "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND "
                         "Tipo = 11 ORDER BY Id DESC LIMIT 1",
                      Passagem_Id);
}

// The latest insurance voucher of the ticket cancelled: its insurance record once (a
// voucher without a record has none to cancel), the voucher "C" with its history.
void TServicoSubstituicao::CancelarSeguroDe(platform::Connection& c, const TVendaSubstituicaoV3& v,
                                                       int32_t Passagem_Id) {
    // Only the newest voucher is handled, and a ticket without one is left alone, so callers need
    // not check beforehand.
    const int32_t voucher = UltimoSeguro(c, Passagem_Id);
    if (voucher == 0) return;
    const TSessao sessao = SessaoDe(v);
    TServicoCancelamentoPassagem cancelamento(ctx_, c, sessao, servicos_.Reserva, pessoa_);
    cancelamento.CancelarSeguro(voucher);
    cancelamento.Situacao(voucher, "C");
    TBlocoCancelamento bloco;
    bloco.Operacao = "Cancelamento de passagem (XE)";
    cancelamento.Historico(voucher, bloco);
}

// Returns the old ticket's children and cancels the insurance of the family. The direct type-2
// children come first. If there are none, the child may hang on the ticket the old BP-e was issued
// for, and that branch is followed. The old ticket's own insurance is cancelled last.
void TServicoSubstituicao::FilhosESeguro(platform::Connection& c, const TOpcoesSubstituicao& o,
                                                    const TVendaSubstituicaoV3& v) {
    const int32_t antiga = v.PassagemVinculo_Principal;
    const std::vector<int32_t> filhos =
        Ids(c, "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND Tipo = 2", antiga);
    // Every direct child gets "D", whatever its situation was, and loses its newest insurance
    // voucher.
    for (int32_t f : filhos) {
        Situacao(c, f, "D");
        CancelarSeguroDe(c, v, f);
    }
    // The ticket the old BP-e was issued for (its type-10 principal).
    const int32_t emitida = PrimeiroId(
        c, "SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id AND Tipo = 10 "
           "ORDER BY Id LIMIT 1",
        antiga);
    // Taken only when the loop above had no child to handle, so the two searches do not both act
    // in one exchange.
    if (o.FilhosDoBPe && filhos.empty() && emitida != 0) {
        platform::Query q(&c);
        q.SetSQL("SELECT Modelo FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(antiga);
        q.Open();
        // A prefix test on the trimmed model; unlike the test in Passos it is case-sensitive.
        if (!q.IsEmpty() && platform::Trim(Texto(q, "Modelo")).rfind("BPE", 0) == 0) {
            // V2 clears this option: the issuing ticket keeps its situation while its child is
            // still returned.
            if (o.EmitidaDevolvida) Situacao(c, emitida, "D");
            // Only the child with the lowest link id is taken here, not the whole list as above.
            const int32_t filho = PrimeiroId(
                c, "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND Tipo = 2 "
                   "ORDER BY Id LIMIT 1",
                emitida);
            if (filho != 0) {
                Situacao(c, filho, "D");
                // The child may have a BP-e of its own. Say the issuing ticket is 20, its child 21
                // and the child's BP-e 22: both 21 and 22 become "D", and the insurance is
                // cancelled on 22. Without a BP-e it is cancelled on 21.
                const int32_t bpeFilho = PrimeiroId(
                    c, "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND "
                       "Tipo = 10 ORDER BY Id LIMIT 1",
                    filho);
                if (bpeFilho != 0) Situacao(c, bpeFilho, "D");
                CancelarSeguroDe(c, v, bpeFilho != 0 ? bpeFilho : filho);
            }
        }
    }
    // The old ticket's own insurance, else that of the ticket its BP-e was issued for.
    if (UltimoSeguro(c, antiga) != 0)
        CancelarSeguroDe(c, v, antiga);
    else if (o.SeguroDoEmitido && emitida != 0)
        CancelarSeguroDe(c, v, emitida);
}

// Writes the insurance voucher of the new ticket by one of two writers, chosen by the option, and
// ties it to the old ticket. V4 and the sets built from it use the second writer.
void TServicoSubstituicao::SeguroNova(platform::Connection& c, const TOpcoesSubstituicao& o,
                                                 const TVendaSubstituicaoV3& v, const TChave& nova) {
    // Remembered because the writers' outcome is judged by comparing the newest voucher before and
    // after the call.
    const int32_t antes = UltimoSeguro(c, v.PassagemVinculo_Vinculada);
    // The voucher goes into the sale of the new ticket; the old one is tied to it below.
    if (o.SeguroPeloFornecedor)
        servicos_.Vouchers.GravarVoucherSeguroViagemSubstituicao(
            v.SessaoSeccionamento_Codigo, v.SessaoFuncionario_CodigoSAT, nova.Codigo, v.VendaPessoa_Id,
            v.PassagemVinculo_Vinculada, v.Venda_Id, v.ValorSeguroViagem, false);
    else
        servicos_.Vouchers.GravarVoucherSeguroViagem(SessaoDe(v), nova.Codigo, v.PassagemVinculo_Vinculada,
                                                     v.Venda_Id, v.ValorSeguroViagem, false);
    const int32_t voucher = UltimoSeguro(c, v.PassagemVinculo_Vinculada);
    // No voucher, or the same one as before, means nothing was written. The exchange goes on
    // without insurance and no link is made.
    if (voucher == 0 || voucher == antes) return;  // no form could be numbered
    try {
        platform::Query q(&c);
        // This is a second type-3 link of the old ticket, beside the one to the new ticket;
        // IgnorarVinculoSeguro exists to leave links of this kind out of the refusal.
        q.SetSQL("INSERT INTO PassagemVinculo(Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES "
                 "(:Principal, :Vinculada, 3)");
        q.ParamByName("Principal").SetAsInteger(v.PassagemVinculo_Principal);
        q.ParamByName("Vinculada").SetAsInteger(voucher);
        q.ExecSQL();
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro! \r\r");
    }
}

// Settles the remarking fee and the card refund of an exchange without requisition. An exemption
// may bring the fee down to zero first; what is left is charged as a voucher added to the new
// ticket's sale.
void TServicoSubstituicao::MultaEIsencao(platform::Connection& c, const TOpcoesSubstituicao& o,
                                                    const TVendaSubstituicaoV3& v, const TChave& nova) {
    try {
        if (o.Multa && (v.eRemarcacao || v.SubstituicaoIsencao_Id > 0 || v.eIsento)) {
            Currency multa = v.ValorRemarcacao;
            // Isencao may set multa to zero. With a fee of 30.00, an exemption that waives the fee
            // leaves 0 and no voucher; one that waives only the fare difference leaves 30.00 to
            // charge.
            if (v.SubstituicaoIsencao_Id > 0 || v.eIsento) Isencao(c, v, multa);
            if (multa > Currency()) {
                try {
                    auto serie = dadosreferencia::BPe_CalcularSerieBilheteUF(gravacao_, v.SessaoSeccionamento_Codigo,
                                                                             nova.Codigo, "VOUCHER", "");
                    // Without a series, or with an empty ticket number in it, no fee voucher is
                    // written and the exchange continues.
                    if (serie && !serie->Bilhete.empty()) {
                        int32_t voucher = 0;
                        // ValorRemarcacao equals multa at this point, because multa was either
                        // left alone or set to zero, and zero does not get here. The closing 9 is
                        // the link type by which the fee voucher is found for removal. A true
                        // result with an id below 1 still counts as a failure.
                        if (!servicos_.Vouchers.GravarVOUCHEROutrasReceitas(
                                v.PassagemVinculo_Vinculada, serie->Codigo, serie->Modelo, serie->Serie,
                                serie->Bilhete, "25", v.ValorRemarcacao, voucher, v.SessaoSeccionamento_Codigo,
                                v.SessaoFuncionario_CodigoSAT, 9) ||
                            voucher < 1)
                            throw platform::Exception(kErroMulta);
                        // Makes the voucher an item of the new ticket's sale, on the transaction's
                        // connection.
                        servicos_.Itens.BPe_GravarVendaItem(v.Venda_Id, voucher, &c);
                    }
                } catch (const std::exception& e) {
                    RelancarComContexto(e, "Erro! \r\r");
                }
            }
        }
        // Independent of the fee: the card refund is also tried when nothing was charged.
        if (o.DevolucaoCartao) DevolucaoCartao(c, v);
    } catch (const std::exception& e) {
        // A lock conflict goes up without a log line, since the transaction may be retried and
        // succeed. Other errors are logged and passed on unchanged.
        if (platform::IsLockConflict(e)) throw;
        ctx_.InserirLog("Erro ao gravar VendaSubstituicao: " + platform::MessageOf(e));
        throw;
    }
}

// Applies a recorded exemption: it sets the fee to zero, gives the new ticket the old one's fare,
// or both, and writes the matching history on the new ticket.
void TServicoSubstituicao::Isencao(platform::Connection& c, const TVendaSubstituicaoV3& v, Currency& multa) {
    platform::Query q(&c);
    // The IF turns NULL flags into 0, so an unset flag waives nothing. The inner joins require the
    // exemption's agency and user to exist; the employee is optional.
    q.SetSQL("SELECT CONCAT(Seccionamento.Codigo, ' - ', Seccionamento.Nome) AS Seccionamento, "
             "IF(Isencao.eMulta = 1, 1, 0) AS eMulta, IF(Isencao.eDiferenca = 1, 1, 0) AS eDiferenca, "
             "CONCAT(COALESCE(PessoaFuncionario.CodigoSAT, ''), ' - ', COALESCE(Usuarios.Nome, '')) AS NomeUsuario, "
             "Isencao.Motivo, Isencao.DataHoraRegistro FROM SubstituicaoIsencao AS Isencao "
             "JOIN Seccionamento ON Seccionamento.Id = Isencao.Seccionamento_Id "
             "JOIN Usuarios ON Usuarios.IdUser = Isencao.Usuario_Id "
             "LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Usuarios.Pessoa_Id_Funcionario "
             "WHERE Isencao.Id = :Id");
    q.ParamByName("Id").SetAsInteger(v.SubstituicaoIsencao_Id);
    q.Open();
    // When no record is found, as may happen with eIsento set and no exemption id, the fee stays
    // due and no history is written.
    if (q.IsEmpty()) return;
    const bool eMulta = q.FieldByName("eMulta").AsInteger() == 1;
    const bool eDiferenca = q.FieldByName("eDiferenca").AsInteger() == 1;
    if (eMulta) multa = Currency();
    if (eDiferenca) {
        // The new ticket keeps the old one's fare: the fare difference is waived.
        platform::Query t(&c);
        // The five fare parts are read from the old ticket and put over those of the new one.
        t.SetSQL("SELECT Tarifa, Seguro, Pedagio, Balsa, TaxaEmb FROM DaROD.MSGPA50 WHERE Id = :Id");
        t.ParamByName("Id").SetAsInteger(v.PassagemVinculo_Principal);
        t.Open();
        if (!t.IsEmpty()) {
            platform::Query u(&c);
            u.SetSQL("UPDATE DaRod.MSGPA50 SET Tarifa = :Tarifa, Seguro = :Seguro, Balsa = :Balsa, TaxaEmb = "
                     ":TaxaEmb, Pedagio = :Pedagio WHERE Id = :Id");
            // A part that is NULL on the old ticket is written as zero on the new one, through
            // Valor.
            for (const char* f : {"Tarifa", "Seguro", "Balsa", "TaxaEmb", "Pedagio"})
                u.ParamByName(f).SetAsCurrency(Valor(t, f));
            u.ParamByName("Id").SetAsInteger(v.PassagemVinculo_Vinculada);
            u.ExecSQL();
        }
        platform::Query k(&c);
        // The first complement row of the old ticket is the source, while the update below covers
        // all complement rows of the new ticket.
        k.SetSQL("SELECT TarifaReal, TarifaPromocional, DescontoValor, ValorTotalPago, IntermediacaoValor, "
                 "TaxaServicoValor, TaxaServicoPercentagem FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Id "
                 "ORDER BY Id LIMIT 1");
        k.ParamByName("Id").SetAsInteger(v.PassagemVinculo_Principal);
        k.Open();
        // If the old ticket has no complement row, the new ticket keeps its own values.
        if (!k.IsEmpty()) {
            platform::Query u(&c);
            u.SetSQL("UPDATE DaROD.MSGPA50Complemento SET TarifaReal = :TarifaReal, TarifaPromocional = "
                     ":TarifaPromocional, DescontoValor = :DescontoValor, ValorTotalPago = :ValorTotalPago, "
                     "IntermediacaoValor = :IntermediacaoValor, TaxaServicoValor = :TaxaServicoValor, "
                     "TaxaServicoPercentagem = :TaxaServicoPercentagem WHERE MSGPA50_Id = :Id");
            for (const char* f : {"TarifaReal", "TarifaPromocional", "DescontoValor", "ValorTotalPago",
                                  "IntermediacaoValor", "TaxaServicoValor", "TaxaServicoPercentagem"})
                u.ParamByName(f).SetAsCurrency(Valor(k, f));
            u.ParamByName("Id").SetAsInteger(v.PassagemVinculo_Vinculada);
            u.ExecSQL();
        }
    }
    // A record with neither flag set changed nothing above, so it leaves no history either.
    if (!eMulta && !eDiferenca) return;
    const std::string operacao = eMulta && eDiferenca
                                     ? "Isenção de multa de substituição/remarcação e diferença de trecho."
                                 : eMulta ? "Isenção de multa de substituição/remarcação."
                                          : "Isenção de diferença de trecho.";
    // An exemption without a recorded time gives an empty text, and the history line is still
    // written.
    const std::string registro =
        q.FieldByName("DataHoraRegistro").IsNull()
            ? std::string()
            : platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", q.FieldByName("DataHoraRegistro").AsDateTime());
    // The entry carries two times: when the exemption was registered, and the database clock at
    // the moment it was used. It is written on the transaction's connection and disappears with a
    // rollback.
    dadosreferencia::GravarHistoricoPassagem(
        v.PassagemVinculo_Vinculada,
        "Operação.....: " + operacao + kCrLf + "Servidor DS..: " + std::to_string(ctx_.ServidorDS()) + kCrLf +
            "Data e hora..: " + registro + " ( Isenção ) " + kCrLf + "Data e hora..: " +
            platform::DateTimeToStr(servicos_.Reserva.DataHoraBanco()) + " ( Servidor ) " + kCrLf +
            "Motivo.......: " + Texto(q, "Motivo") + kCrLf + "Seccionamento: " + Texto(q, "Seccionamento") + kCrLf +
            "Usuário......: " + Texto(q, "NomeUsuario") + kCrLf,
        &c);
}

// Records the agency refund as a card transaction of the sale. Nothing is recorded when the wallet
// was chosen, where Passos credits the money, or when the amount is zero.
void TServicoSubstituicao::DevolucaoCartao(platform::Connection& c, const TVendaSubstituicaoV3& v) {
    if (v.RestituirCarteiraDigital || v.ValorRestituirViaAgencia == Currency()) return;
    try {
        // An agency without an active card has nothing to record the refund against, and the
        // exchange goes on.
        if (Ids(c, "SELECT Id FROM SeccionamentoCartaoKacard WHERE Ativo = 1 AND Seccionamento_Id = :Id LIMIT 1",
                v.SessaoSeccionamento_Id)
                .empty())
            return;
        const int32_t cartao = PrimeiroId(
            c, "SELECT Id FROM SeccionamentoCartaoKacard WHERE Seccionamento_Id = :Id ORDER BY Id LIMIT 1",
            v.SessaoSeccionamento_Id);
        try {
            platform::Query q(&c);
            q.SetSQL("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKaCard_Id, Venda_Id, Valor, "
                     "DataHoraRegistro) VALUES ('Devolução', :Cartao, :Venda, :Valor, :DataHora)");
            q.ParamByName("Cartao").SetAsInteger(cartao);
            q.ParamByName("Venda").SetAsInteger(v.Venda_Id);
            q.ParamByName("Valor").SetAsCurrency(v.ValorRestituirViaAgencia);
            // Dated by the agency's clock, not by the database's.
            q.ParamByName("DataHora").SetAsDateTime(servicos_.Reserva.DataHoraSeccionamento(v.SessaoSeccionamento_Id));
            q.ExecSQL();
        } catch (const std::exception& e) {
            RelancarComContexto(e, "Erro ao gravar VendaTransacaoCartao: ");
        }
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao inserir devolução cartão KaCARD: ");
    }
}

// The sign of ValorRequisitada decides: a positive amount is charged to the sale, a negative one
// credited to the contract, and zero writes neither row. In all cases the new ticket is then
// copied to PassagemTemp.
void TServicoSubstituicao::Requisitada(platform::Connection& c, const TOpcoesSubstituicao& o,
                                                  const TVendaSubstituicaoV3& v, const TContrato& contrato,
                                                  const TChave& nova) {
    // An exemption does not suppress the rows below; they are written with the amount 0.
    const bool isento = v.SubstituicaoIsencao_Id != 0;
    // A charge hangs on the sale and on the link Passos has just inserted. With 80.00 the row
    // holds 80.00, or 0 when exempt.
    if (v.ValorRequisitada > Currency()) {
        platform::Query q(&c);
        q.SetSQL("INSERT INTO VendaSubstituicaoRequisitada (Venda_Id, PassagemVinculo_Id, Valor) VALUES (:Venda_Id, "
                 ":PassagemVinculo_Id, :Valor)");
        q.ParamByName("Venda_Id").SetAsInteger(v.Venda_Id);
        q.ParamByName("PassagemVinculo_Id").SetAsInteger(v.PassagemVinculo_Id);
        q.ParamByName("Valor").SetAsCurrency(isento ? Currency() : v.ValorRequisitada);
        q.ExecSQL();
    }
    // A credit needs a contract. An exchange that came here by the old ticket's type alone may
    // have none, and then no credit row is written.
    if (v.ValorRequisitada < Currency() && contrato.Id != 0) {
        // The older members credit the contract with the requisition amount itself: never
        // more than the old ticket may give back.
        if (o.CreditoPeloRequisitado && !isento &&
            -v.ValorRequisitada > limitedevolucao::TotalDevolvivel(c, v.PassagemVinculo_Principal, true))
            throw platform::Exception(limitedevolucao::kMsgPagamentosInsuficientes);
        platform::Query q(&c);
        q.SetSQL("INSERT INTO RequisitadaFaturaCredito(MSGPA50_Id, Contrato_Id, Valor) VALUES (:MSGPA50_Id, "
                 ":Contrato_Id, :Valor)");
        // The credit is recorded against the old ticket, whereas the charge above belongs to the
        // new sale.
        q.ParamByName("MSGPA50_Id").SetAsInteger(v.PassagemVinculo_Principal);
        q.ParamByName("Contrato_Id").SetAsInteger(contrato.Id);
        // With ValorRequisitada at -50.00 and ValorRestituirViaFatura at 45.00, the row gets 50.00
        // when CreditoPeloRequisitado is set, as V3 and V2 do, and 45.00 when it is not. The minus
        // sign turns the request's negative amount into a positive credit.
        q.ParamByName("Valor").SetAsCurrency(isento                     ? Currency()
                                             : o.CreditoPeloRequisitado ? -v.ValorRequisitada
                                                                        : v.ValorRestituirViaFatura);
        q.ExecSQL();
    }
    try {
        // Loaded on the transaction's connection, so that changes not yet committed are seen.
        const std::unique_ptr<TMSGPA50> p =
            servicos_.Passagem.CarregarPassagemConfirmacao(nova.Codigo, nova.Modelo, nova.Serie, nova.Bilhete, &c);
        platform::Query q(&c);
        q.SetSQL("INSERT INTO PassagemTemp (Situacao, Contrato_Id, Requisicao_Id, PassagemRequisitadaItinerario_Id, "
                 "A50Codigo, A50cEmpresa, A50cModelo, A50cSerie, A50cBilhete, A50cCodOrig, A50cCodDes, A50cCodEmb, "
                 "A50cCodDesemb, A50cCodLin, A50cCodAgExt, A50nTarifa, Seguro, Adicionais, TaxaEmbarque, "
                 "ValorDesconto, ValorAcrescimo, DataVenda) VALUES ('Normal', :Contrato_Id, :Requisicao_Id, "
                 ":Itinerario_Id, :A50Codigo, :A50cEmpresa, :A50cModelo, :A50cSerie, :A50cBilhete, :A50cCodOrig, "
                 ":A50cCodDes, :A50cCodEmb, :A50cCodDesemb, :A50cCodLin, :A50cCodAgExt, :A50nTarifa, :Seguro, "
                 ":Adicionais, :TaxaEmbarque, :ValorDesconto, :ValorAcrescimo, :DataVenda)");
        // Ids of zero or less are stored as NULL, which is how a missing contract, requisition or
        // itinerary reaches the table.
        auto id = [&](const char* nome, int32_t valor) {
            if (valor > 0)
                q.ParamByName(nome).SetAsInteger(valor);
            else
                q.ParamByName(nome).Clear(platform::FieldType::Integer);
        };
        id("Contrato_Id", contrato.Id);
        id("Requisicao_Id", contrato.Requisicao_Id);
        id("Itinerario_Id", contrato.Itinerario_Id);
        q.ParamByName("A50Codigo").SetAsString(p->Codigo);
        // An empty company is stored as NULL, unlike the other texts, which go in as they are.
        if (p->Empresa.empty())
            q.ParamByName("A50cEmpresa").Clear(platform::FieldType::String);
        else
            q.ParamByName("A50cEmpresa").SetAsString(p->Empresa);
        q.ParamByName("A50cModelo").SetAsString(p->Modelo);
        q.ParamByName("A50cSerie").SetAsString(p->Serie);
        q.ParamByName("A50cBilhete").SetAsString(p->Bilhete);
        q.ParamByName("A50cCodOrig").SetAsString(p->CodOrig);
        q.ParamByName("A50cCodDes").SetAsString(p->CodDes);
        q.ParamByName("A50cCodEmb").SetAsString(p->CodEmb);
        q.ParamByName("A50cCodDesemb").SetAsString(p->Desemb);
        q.ParamByName("A50cCodLin").SetAsString(p->CodLin);
        q.ParamByName("A50cCodAgExt").SetAsString(p->CodAgExt);
        // The surcharge is taken out of the fare because it has its own column below: Tarifa
        // 110.00 with Acres 10.00 gives 100.00 here and 10.00 in ValorAcrescimo.
        q.ParamByName("A50nTarifa").SetAsCurrency(p->Acres != Currency() ? p->Tarifa - p->Acres : p->Tarifa);
        q.ParamByName("Seguro").SetAsCurrency(p->Seguro);
        // Ferry and toll share one column: 3.00 and 4.50 become 7.50.
        q.ParamByName("Adicionais").SetAsCurrency(p->Balsa + p->Pedagio);
        q.ParamByName("TaxaEmbarque").SetAsCurrency(p->TaxaEmb);
        q.ParamByName("ValorDesconto").SetAsCurrency(p->Desconto);
        q.ParamByName("ValorAcrescimo").SetAsCurrency(p->Acres);
        q.ParamByName("DataVenda").SetAsDate(platform::DateOf(p->Venda));
        q.ExecSQL();
    } catch (const std::exception& e) {
        // As in MultaEIsencao, a lock conflict is passed on without a log line, since the round
        // may be repeated.
        if (platform::IsLockConflict(e)) throw;
        ctx_.InserirLog("Erro ao gravar passagem: " + platform::MessageOf(e));
        throw;
    }
}

// Packs the request's cashback and the new ticket's key into a one-row packet and hands it to the
// card service for the sale.
void TServicoSubstituicao::Cashback(platform::Connection& c, const TOpcoesSubstituicao& o,
                                               const TVendaSubstituicaoV3& v, const TChave& nova) {
    const std::unique_ptr<TMSGPA50> p =
        servicos_.Passagem.CarregarPassagemConfirmacao(nova.Codigo, nova.Modelo, nova.Serie, nova.Bilhete, &c);
    std::string cpf;
    if (o.CashbackCPF) {
        platform::Query q(&c);
        q.SetSQL("SELECT PessoaFisica.CPF FROM PessoaFisica WHERE Pessoa_Id = :Pessoa_Id;");
        // The passenger is preferred; the ticket's own person is used when no passenger is
        // recorded. If that person has no row in PessoaFisica, the CPF stays empty.
        q.ParamByName("Pessoa_Id").SetAsInteger(p->Passageiro_Id != 0 ? p->Passageiro_Id : p->Pessoa_Id);
        q.Open();
        if (!q.IsEmpty()) cpf = Texto(q, "CPF");
    }
    platform::MemTable t;
    t.AddFieldDef("CashBack_Id", platform::FieldType::Integer);
    t.AddFieldDef("CashBack_Descricao", platform::FieldType::String, 50);
    t.AddFieldDef("CashBack_Valor", platform::FieldType::Currency);
    t.AddFieldDef("CashBack_Percentagem", platform::FieldType::Currency);
    t.AddFieldDef("Empresa_Codigo", platform::FieldType::String, 5);
    t.AddFieldDef("Bilhete_Modelo", platform::FieldType::String, 10);
    t.AddFieldDef("Bilhete_Serie", platform::FieldType::String, 5);
    t.AddFieldDef("Bilhete_Numero", platform::FieldType::String, 10);
    // The column exists only with this option, so the test must be the same here and where the
    // value is set; V4 and the sets built from it send the packet without it.
    if (o.CashbackCPF) t.AddFieldDef("Passageiro_CPF", platform::FieldType::String, 14);
    t.CreateDataSet();
    t.Append();
    t.FieldByName("CashBack_Id").SetAsInteger(v.Cashback.Id);
    t.FieldByName("CashBack_Descricao").SetAsString(v.Cashback.Descricao);
    t.FieldByName("CashBack_Valor").SetAsCurrency(v.Cashback.Valor);
    t.FieldByName("CashBack_Percentagem").SetAsCurrency(v.Cashback.Percentagem);
    t.FieldByName("Empresa_Codigo").SetAsString(nova.Codigo);
    t.FieldByName("Bilhete_Modelo").SetAsString(nova.Modelo);
    t.FieldByName("Bilhete_Serie").SetAsString(nova.Serie);
    t.FieldByName("Bilhete_Numero").SetAsString(nova.Bilhete);
    if (o.CashbackCPF) t.FieldByName("Passageiro_CPF").SetAsString(cpf);
    t.Post();
    t.First();
    const platform::Variant pacote(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
    // Only the user and the agency are filled in; the other session fields keep their defaults.
    TSessao sessao;
    sessao.Usuario_Id = v.SessaoUsuario_Id;
    sessao.Seccionamento_Id = v.SessaoSeccionamento_Id;
    // A false result throws, and the whole exchange is undone, not just the cashback.
    if (!servicos_.Cartoes.VerificarEIncluirCashbackVenda(v.Venda_Id, pacote, sessao))
        throw platform::Exception("Erro ao incluir cashback!");
}

// Reads what the BP-e event depends on while the transaction is open, and registers the sending
// for after the commit. On a rollback no event should go out for an exchange that did not happen.
void TServicoSubstituicao::EventoAposCommit(platform::Connection& c, const TOpcoesSubstituicao& o, int32_t Antiga_Id,
                                                       int32_t Nova_Id, int32_t tipo) {
    std::string modelo, empresa;
    {
        platform::Query q(&c);
        q.SetSQL("SELECT Modelo, Empresa FROM DaROD.MSGPA50 AS Passagem WHERE Passagem.Id = :Id");
        q.ParamByName("Id").SetAsInteger(Antiga_Id);
        q.Open();
        if (q.IsEmpty()) return;
        modelo = platform::Trim(Texto(q, "Modelo"));
        empresa = Texto(q, "Empresa");
    }
    // Old tickets of other models have no BP-e event to send.
    if (!platform::SameText(modelo.substr(0, 3), "BPE")) return;
    std::string empresaNova;
    {
        platform::Query q(&c);
        // When the new ticket has no company of its own, the company of its line is used, the
        // lowest person id first.
        q.SetSQL("SELECT COALESCE(Passagem.Empresa, (SELECT PessoaEmpresa.Codigo FROM Linha JOIN PessoaEmpresa ON "
                 "PessoaEmpresa.Pessoa_Id = Linha.Pessoa_Id WHERE Linha.Codigo = Passagem.CodLin ORDER BY "
                 "PessoaEmpresa.Pessoa_Id LIMIT 1)) AS Empresa FROM DaROD.MSGPA50 AS Passagem WHERE Passagem.Id = :Id");
        q.ParamByName("Id").SetAsInteger(Nova_Id);
        q.Open();
        if (!q.IsEmpty()) empresaNova = Texto(q, "Empresa");
    }
    // Class 1 to 3 within one company sends the no-show event. An unclassified exchange, or one
    // into another company, sends the cancellation. V3 and V2 do not classify, so they take the
    // cancellation.
    const bool naoEmbarque = tipo != 0 && empresaNova == empresa;
    const vendasganchos::TEventosBPe eventos = vendasganchos::EventosBPe();
    const std::string metodo = o.Metodo;
    // The hooks, ids and method name are captured by value, because the locals and the option set
    // may be gone when the callback runs. The context is held by reference and has to live until
    // the commit.
    c.AfterCommit([eventos, naoEmbarque, Antiga_Id, metodo, &ctx = ctx_] {
        try {
            if (naoEmbarque) {
                // A missing hook is thrown just to reach the handler below, which logs it like a
                // failed sending.
                if (!eventos.NaoEmbarque) throw platform::Exception("Envio de eventos BP-e indisponível neste servidor.");
                eventos.NaoEmbarque(Antiga_Id);
            } else {
                if (!eventos.Cancelamento)
                    throw platform::Exception("Envio de eventos BP-e indisponível neste servidor.");
                // The protocol and access key of the cancellation are not passed on, so the
                // published members return theirs empty.
                std::string protocolo, chave;
                eventos.Cancelamento(Antiga_Id, protocolo, chave);
            }
        } catch (const std::exception& e) {
            // The exchange is already committed and cannot be undone here, so a failed event
            // leaves a log line under the member's name and the caller still gets success.
            ctx.InserirLog(metodo + " EnviarEventoCancelamentoBPe - " + platform::MessageOf(e));
        }
    });
}

// Reads the four parts that identify a ticket; Modelo and Serie are trimmed because they are
// compared later. A missing ticket throws the text the caller supplies.
TServicoSubstituicao::TChave TServicoSubstituicao::Chave(platform::Connection& c, int32_t Passagem_Id,
                                                         const char* erro) {
    platform::Query q(&c);
    q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete, Venda FROM DAROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception(erro);
    return {Texto(q, "Codigo"), platform::Trim(Texto(q, "Modelo")), platform::Trim(Texto(q, "Serie")),
            Texto(q, "Bilhete")};
}

// ---- The first member ----

bool TServicoSubstituicao::ConfirmarTroca(TVendaSubstituicao& v, bool eECF, const TKaDadosECF& ecf) {
    // As in Confirmar, the steps may run again after a lock conflict, so the link id is cleared at
    // the start of each round.
    vendastransacao::EmTransacao(gravacao_, "Substituição de passagem", [&](platform::Connection& c) {
        v.PassagemVinculo_Id = 0;
        try {
            PassosTroca(c, v, eECF, ecf);
        } catch (const std::exception& e) {
            // Here the refusal of a second substitution is worded like every other failure.
            RelancarComContexto(e, "Não foi possível concluir a substituição de passagem\r\r");
        }
    });
    return true;
}

// The first member's own sequence. Unlike Passos it sets the old ticket's situation itself, writes
// VendaRemarcacao and VendaSubstituicao rows instead of a fee voucher, and has no insurance,
// wallet or cashback steps.
void TServicoSubstituicao::PassosTroca(platform::Connection& c, TVendaSubstituicao& v, bool eECF,
                                                  const TKaDadosECF& ecf) {
    const int32_t antiga = v.PassagemVinculo_Principal, nova = v.PassagemVinculo_Vinculada;
    // As in the newer members, two terminals exchanging one ticket queue on its row; the
    // second one finds the ticket already exchanged.
    TravarAntiga(c, antiga);
    // With false, a type-3 link to an insurance voucher refuses the exchange too.
    RecusarSegunda(c, antiga, false);
    {
        // Type 10, not 3: this member's links never refuse a later exchange of the ticket.
        platform::Query q(&c);
        q.SetSQL("INSERT INTO PassagemVinculo(Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES "
                 "(:Principal, :Vinculada, 10)");
        q.ParamByName("Principal").SetAsInteger(antiga);
        q.ParamByName("Vinculada").SetAsInteger(nova);
        q.ExecSQL();
        v.PassagemVinculo_Id = int32_t(c.LastInsertId());
    }
    // The result of TravarAntiga is not looked at above, because a missing old ticket throws here
    // and the link just inserted is rolled back.
    const TChave velha = Chave(c, antiga, "Passagem a ser substituída não encontrada no sistema!");
    // What goes back for the old ticket (its own refund into another company, or the
    // amounts of the exchange row) takes the refund rule like any other refund.
    limitedevolucao::TLimiteDevolucao(c).Verificar(antiga, {v.ValorRestituirViaAgencia, v.ValorRestituirViaFatura, Currency()},
                                                   true);
    if (eECF && !ecf.ModoEmRede) Contadores(c, v, ecf);

    std::string sufixo, assunto = "Substituição de passagem";
    bool aviso = false;
    // An exchange into another company returns the old ticket, "D", with a refund record; within
    // the company it becomes "S". Together with the type-10 link, these are the two situations
    // TravarAntiga later recognises.
    if (v.TrocaDeEmpresa) {
        DevolucaoTroca(c, v);
        Situacao(c, antiga, "D");
        sufixo = "( Devolução )";
        assunto += " ( Devolução )";
        aviso = true;
    } else {
        Situacao(c, antiga, "S");
        // A reimbursement changes the subject and causes the notice to be sent; the ticket's
        // situation stays "S".
        if (v.Ressarcimento) {
            assunto += " ( Ressarcimento )";
            aviso = true;
        }
    }
    // A plain exchange, neither into another company nor with reimbursement, sends no mail.
    if (aviso) {
        TEnviarEmail email;
        email.Remetente = ctx_.Parametros().AsString("Substituicao_EnviarEmail_Remetente");
        email.Destinatario = ctx_.Parametros().AsString("Substituicao_EnviarEmail_Destinatario");
        email.Assunto = assunto;
        email.Mensagem.Append(AvisoTroca(c, v, sufixo));
        TEventoSeccionamento(gravacao_).EnviarEmail(email);
    }

    // The entry goes on the new ticket and names the old one by its key, so the origin can be
    // found from there. The suffix is empty unless the company changed.
    dadosreferencia::GravarHistoricoPassagem(
        nova,
        "Operação.....: Substituição de passagem " + sufixo + kCrLf + "Servidor DS..: " +
            std::to_string(ctx_.ServidorDS()) + kCrLf + "Data e hora..: " +
            platform::DateTimeToStr(servicos_.Reserva.DataHoraBanco()) + " ( Servidor ) " + kCrLf + "Seccionamento: " +
            v.SessaoSeccionamento_Codigo + " - " + v.SessaoSeccionamento_Nome + kCrLf + "Usuário......: " +
            v.SessaoFuncionario_CodigoSAT + " - " + v.SessaoFuncionario_NomeUsual + kCrLf + "Passagem substituída " +
            sufixo + kCrLf + "  Empresa....: " + velha.Codigo + kCrLf + "  Modelo.....: " + velha.Modelo + kCrLf +
            "  Série......: " + velha.Serie + kCrLf + "  Número.....: " + velha.Bilhete,
        &c);
    {
        platform::Query q(&c);
        q.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(v.Venda_Id);
        q.ExecSQL();
    }

    try {
        // A remarking is recorded even when exempt, with the amount 0.
        if (v.eRemarcacao) {
            platform::Query q(&c);
            q.SetSQL("INSERT INTO VendaRemarcacao(Venda_Id, Msgpa50_Id, Valor, PassReimpressa) VALUES (:Venda_Id, "
                     ":Msgpa50_Id, :Valor, :PassReimpressa)");
            q.ParamByName("Venda_Id").SetAsInteger(v.Venda_Id);
            q.ParamByName("Msgpa50_Id").SetAsInteger(nova);
            q.ParamByName("Valor").SetAsCurrency(v.SubstituicaoIsencao_Id != 0 ? Currency() : v.ValorRemarcacao);
            q.ParamByName("PassReimpressa").SetAsInteger(1);
            q.ExecSQL();
        }
        // An exchange into another company is documented by the refund of DevolucaoTroca, so it
        // gets no row here.
        if (!v.TrocaDeEmpresa) {
            const bool isento = v.SubstituicaoIsencao_Id > 0;
            platform::Query q(&c);
            q.SetSQL("INSERT INTO VendaSubstituicao(Venda_Id, PassagemVinculo_Id, SubstituicaoIsencao_Id, "
                     "ValorDiferenca, ValorRestituirViaFatura, ValorRestituirViaAgencia, ValorRecebido) VALUES "
                     "(:Venda_Id, :PassagemVinculo_Id, :SubstituicaoIsencao_Id, :ValorDiferenca, :Fatura, :Agencia, "
                     ":Recebido)");
            q.ParamByName("Venda_Id").SetAsInteger(v.Venda_Id);
            q.ParamByName("PassagemVinculo_Id").SetAsInteger(v.PassagemVinculo_Id);
            // Without an exemption the column is NULL, not 0.
            if (isento)
                q.ParamByName("SubstituicaoIsencao_Id").SetAsInteger(v.SubstituicaoIsencao_Id);
            else
                q.ParamByName("SubstituicaoIsencao_Id").Clear(platform::FieldType::Integer);
            // The fee is taken out of the difference, as it has its own row above: a difference of
            // 50.00 with a fee of 20.00 is stored as 30.00. An exempt exchange stores 0.
            q.ParamByName("ValorDiferenca").SetAsCurrency(isento ? Currency() : v.ValorDiferenca - v.ValorRemarcacao);
            q.ParamByName("Fatura").SetAsCurrency(v.ValorRestituirViaFatura);
            q.ParamByName("Agencia").SetAsCurrency(v.ValorRestituirViaAgencia);
            q.ParamByName("Recebido").SetAsCurrency(v.ValorRecebido);
            q.ExecSQL();
        }
    } catch (const std::exception& e) {
        // A lock conflict is left unlogged, because the transaction may be repeated.
        if (platform::IsLockConflict(e)) throw;
        ctx_.InserirLog("Erro ao gravar VendaSubstituicao: " + platform::MessageOf(e));
        throw;
    }

    // The old BP-e is cancelled once the exchange is committed, unless an event already
    // settled it; a failure then is only logged (the exchange stands).
    if (!v.PassagemVinculo_PrincipalBPe) return;
    {
        platform::Query q(&c);
        q.SetSQL("SELECT TipoEvento FROM VendaItemBPe WHERE MSGPA50_Id = :Id ORDER BY Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(antiga);
        q.Open();
        // NULL, 0 or no item row at all means no event has been recorded, and the cancellation
        // goes ahead.
        if (!q.IsEmpty() && !q.FieldByName("TipoEvento").IsNull() && q.FieldByName("TipoEvento").AsInteger() != 0)
            return;
    }
    const vendasganchos::TEventosBPe eventos = vendasganchos::EventosBPe();
    // The old ticket's id and the hooks are copied into the callback, which runs after this method
    // has returned; only the context is a reference.
    c.AfterCommit([eventos, antiga, &ctx = ctx_] {
        try {
            if (!eventos.Cancelamento) throw platform::Exception("Envio de eventos BP-e indisponível neste servidor.");
            std::string protocolo, chave;
            eventos.Cancelamento(antiga, protocolo, chave);
        } catch (const std::exception& e) {
            ctx.InserirLog("ConfirmarSubstituicaoDePassagem EnviarEventoCancelamentoBPe - " +
                                        platform::MessageOf(e));
        }
    });
}

// The refund of an exchange into another company: numbered by the refunds' own locked
// numbering, like the automatic refund.
int32_t TServicoSubstituicao::DevolucaoTroca(platform::Connection& c, const TVendaSubstituicao& v) {
    const vendasganchos::TDevolucaoPagamentos pagamentos = vendasganchos::DevolucaoPagamentos();
    // Checked before the first insert, since the refund cannot be completed without a number.
    if (!pagamentos.ProximoNumero) throw platform::Exception("Devolução automática indisponível neste servidor.");
    platform::Query q(&c);
    // The refund returns the boarding fee and charges neither fine nor commission. Its type is 8,
    // while the automatic refund in Passos uses 9.
    q.SetSQL("INSERT INTO DevolucaoPassagem(DevolucaoPassagemTipo_Id, Seccionamento_Id_AgenciaEmitente, Usuario_Id, "
             "Pessoa_Id_AgenteEmitente, DataOperacao, DataRegistro, HoraRegistro, DevolverTaxaEmb, CobrarMulta, "
             "CobrarComissao, Obs, Situacao) VALUES (8, :Agencia, :Usuario, :Agente, CURRENT_DATE, CURRENT_DATE, "
             "CURRENT_TIME, 1, 0, 0, :Obs, 'Devolução')");
    q.ParamByName("Agencia").SetAsInteger(v.SessaoSeccionamento_Id);
    q.ParamByName("Usuario").SetAsInteger(v.SessaoUsuario_Id);
    q.ParamByName("Agente").SetAsInteger(v.SessaoFuncionario_Id);
    q.ParamByName("Obs").SetAsString("Devolução automática pela substituição de passagem");
    q.ExecSQL();
    const int32_t devolucao = int32_t(c.LastInsertId());
    platform::Query i(&c);
    // The item ties the refund to the old ticket, with commission, credit and fare difference all
    // at zero.
    i.SetSQL("INSERT INTO DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id, Comissao, Credito, "
             "DiferencaTrecho) VALUES(:DevolucaoPassagem_Id, :MSGPA50_Id, 0, 0, 0)");
    i.ParamByName("DevolucaoPassagem_Id").SetAsInteger(devolucao);
    i.ParamByName("MSGPA50_Id").SetAsInteger(v.PassagemVinculo_Principal);
    i.ExecSQL();
    platform::Query n(&c);
    n.SetSQL("UPDATE DevolucaoPassagem SET Confirmada = 1, Numero = :Numero WHERE Id = :Id");
    // The number is drawn on the transaction's connection and stored together with the
    // confirmation, after both the refund and its item exist.
    n.ParamByName("Numero").SetAsInteger(pagamentos.ProximoNumero(c));
    n.ParamByName("Id").SetAsInteger(devolucao);
    n.ExecSQL();
    return devolucao;
}

// The notice's text: who and when, then the old and the new ticket.
std::string TServicoSubstituicao::AvisoTroca(platform::Connection& c, const TVendaSubstituicao& v,
                                             const std::string& sufixo) {
    // The heading names the session's agency and employee and the database time; one block for
    // each ticket follows.
    std::string t = std::string("Operação.....: Substituição de passagem ") + sufixo + kCrLf + "Data e hora..: " +
                    platform::DateTimeToStr(servicos_.Reserva.DataHoraBanco()) + " ( Servidor ) " + kCrLf +
                    "Seccionamento: " +
                    v.SessaoSeccionamento_Codigo + " - " + v.SessaoSeccionamento_Nome + kCrLf + "Usuário......: " +
                    v.SessaoFuncionario_CodigoSAT + " - " + v.SessaoFuncionario_NomeUsual + kCrLf;
    // Shows a place as its code followed by the name looked up for it.
    auto agencia = [&](const std::string& codigo) {
        return codigo + " - " + servicos_.Consultas.SeccionamentoNome(codigo);
    };
    // A NULL date, like a NULL time in the next helper, prints as empty text and leaves the line
    // in place.
    auto data = [](platform::Query& q, const char* campo) {
        return q.FieldByName(campo).IsNull() ? std::string() : platform::DateToStr(q.FieldByName(campo).AsDateTime());
    };
    auto hora = [](platform::Query& q, const char* campo) {
        return q.FieldByName(campo).IsNull() ? std::string() : platform::TimeToStr(q.FieldByName(campo).AsDateTime());
    };
    // Both tickets go through the same layout, the old one first.
    for (const auto& [titulo, id] : {std::pair<const char*, int32_t>{"Passagem Original ", v.PassagemVinculo_Principal},
                                     {"Passagem Nova ", v.PassagemVinculo_Vinculada}}) {
        platform::Query q(&c);
        q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete, CodOrig, CodDes, CodAgExt, Tarifa, Saida, "
                 "COALESCE(STR_TO_DATE(Viagem, '%d/%m/%Y'), STR_TO_DATE(Viagem, '%Y-%m-%d')) AS Viagem, HorInic, "
                 "HorPart, Poltrona, Linha FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        // A ticket that is not found is left out of the notice without an error.
        if (q.IsEmpty()) continue;
        t += std::string(titulo) + kCrLf + "  Origem.....: " + agencia(Texto(q, "CodOrig")) + kCrLf +
             "  Destino....: " + agencia(Texto(q, "CodDes")) + kCrLf + "  Agência....: " +
             agencia(Texto(q, "CodAgExt")) + kCrLf + "  Tarifa.....: " +
             platform::FormatFloat("#,##0.00", Valor(q, "Tarifa").ToDouble()) + kCrLf + "  Viagem.....: " +
             data(q, "Viagem") + " Horário: " + hora(q, "HorInic") + kCrLf + "  Embarque...: " + data(q, "Saida") +
             " Horário:" + hora(q, "HorPart") + kCrLf + "  Linha......: " + Texto(q, "Linha") + kCrLf +
             "  Poltrona...: " + Texto(q, "Poltrona") + kCrLf + "    Dados passagem " + kCrLf +
             "      Empresa....: " + Texto(q, "Codigo") + kCrLf + "      Modelo.....: " + Texto(q, "Modelo") + kCrLf +
             "      Série......: " + Texto(q, "Serie") + kCrLf + "      Número.....: " + Texto(q, "Bilhete") + kCrLf +
             kCrLf;
    }
    return t;
}

// ---- The option sets of the older members ----

TOpcoesSubstituicao TOpcoesSubstituicao::V4() {
    // Starts from the defaults of the struct and changes only what differs. V3 is built from V4
    // and V2 from V3, so a change made here reaches the older members unless they set the field
    // again.
    TOpcoesSubstituicao o;
    o.Metodo = "ConfirmarSubstituicaoDePassagem_V4";
    o.FornecedorSeguro = false;
    o.IgnorarVinculoSeguro = false;
    o.SituacaoNormal = true;
    o.LinkVoltaSituacao = false;
    o.Devolucao = kDevolucaoV2;
    o.SeguroDoEmitido = false;
    o.SeguroPeloFornecedor = false;
    o.CashbackCPF = false;
    return o;
}

TOpcoesSubstituicao TOpcoesSubstituicao::V3() {
    // Keeps V4's choices except those below, including the reissue without the insurance supplier
    // and the cashback without CPF.
    TOpcoesSubstituicao o = V4();
    o.Metodo = "ConfirmarSubstituicaoDePassagem_V3";
    o.SituacaoNormal = false;
    // No type: the link's is NULL and the BP-e event is always the cancellation.
    o.ClassificarTipo = false;
    o.Devolucao = kDevolucaoV1;
    o.FilhosDoBPe = false;
    // Makes Requisitada credit the contract with the requisition amount, after checking it against
    // what the old ticket may still give back.
    o.CreditoPeloRequisitado = true;
    return o;
}

TOpcoesSubstituicao TOpcoesSubstituicao::V2() {
    // Built from V3, so it also inherits the unclassified link, the first refund variant and the
    // credit by requisition amount.
    TOpcoesSubstituicao o = V3();
    o.Metodo = "ConfirmarSubstituicaoDePassagem_V2";
    o.LinkDePagamento = false;
    // Turns back on what V3 turned off: the child is also sought through the ticket the BP-e was
    // issued for. With EmitidaDevolvida off, that ticket itself keeps its situation.
    o.FilhosDoBPe = true;
    o.EmitidaDevolvida = false;
    o.TaxaVirtualPorEmissao = true;
    o.Cashback = false;
    return o;
}

void TServicoSubstituicao::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // One text for all five members; the part about a ticket that is not valid applies where
    // SituacaoNormal is set.
    constexpr const char* kRegraSubstituicao =
        "the exchange is made in the principal's own user, agency and agent, into a sale of the "
        "principal's agency (checked); the old ticket, locked, is refused when exchanged before "
        "(and, where the member asks, when not valid); it may be another agency's, an exchange at "
        "another agency recording both";
    auto t = table.Service<&TSMVendas::Substituicao>();
    // The names follow the method's parameters one for one and in order. Of the five members, only
    // this one takes the refund account.
    t.Publish("ConfirmarSubstituicaoDePassagem_V5", &TServicoSubstituicao::ConfirmarSubstituicaoDePassagem_V5,
              {"VendaSubstituicao", "eECF", "ADadosECF", "oProtocolo", "oChaveAcesso", "oBPeTipoEvento", "pContrato",
               "pContaReembolso"})
        .Writes(rule::Owner | rule::State, kRegraSubstituicao);
    t.Publish("ConfirmarSubstituicaoDePassagem_V4", &TServicoSubstituicao::ConfirmarSubstituicaoDePassagem_V4,
              {"VendaSubstituicao", "eECF", "ADadosECF", "oProtocolo", "oChaveAcesso", "oBPeTipoEvento", "pContrato"})
        .Writes(rule::Owner | rule::State, kRegraSubstituicao);
    t.Publish("ConfirmarSubstituicaoDePassagem_V3", &TServicoSubstituicao::ConfirmarSubstituicaoDePassagem_V3,
              {"VendaSubstituicao", "eECF", "ADadosECF", "oProtocolo", "oChaveAcesso", "oBPeTipoEvento", "pContrato"})
        .Writes(rule::Owner | rule::State, kRegraSubstituicao);
    t.Publish("ConfirmarSubstituicaoDePassagem_V2", &TServicoSubstituicao::ConfirmarSubstituicaoDePassagem_V2,
              {"VendaSubstituicao", "eECF", "ADadosECF", "oProtocolo", "oChaveAcesso", "oBPeTipoEvento", "pContrato"})
        .Writes(rule::Owner | rule::State, kRegraSubstituicao);
    // The first member takes neither contract nor event outputs, matching its shorter parameter
    // list.
    t.Publish("ConfirmarSubstituicaoDePassagem", &TServicoSubstituicao::ConfirmarSubstituicaoDePassagem,
              {"VendaSubstituicao", "eECF", "ADadosECF"})
        .Writes(rule::Owner | rule::State, kRegraSubstituicao);
}

TServicoSubstituicao TSMVendas::Substituicao() {
    // The braces fill the group of services by position, so their order must follow its
    // declaration. The object is built on the session's write connection.
    return TServicoSubstituicao(
        ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), *SMPessoa(),
        {Passagem(), Vouchers(), Itens(), ApoioGravacao(), Fidelidade(), Cartoes(), ConsultasVenda()}, EscritorLog());
}

namespace {
// Every member makes the exchange, refunds and charges it in the session's name, into its
// agency's sale.
void VerificarPedido(platform::Connection& c, const TVendaSubstituicao& v) {
    // Runs before the transaction opens, so a request in another user's, agency's or employee's
    // name, or into another agency's sale, is refused with nothing written.
    VerificarPrincipalUsuario(v.SessaoUsuario_Id);
    VerificarPrincipalSeccionamento(v.SessaoSeccionamento_Id);
    VerificarPrincipalSeccionamentoCodigo(v.SessaoSeccionamento_Codigo);
    VerificarPrincipalCodigoSAT(v.SessaoFuncionario_CodigoSAT);
    VerificarVendaDoPrincipal(c, v.Venda_Id);
}

// An older member's request runs as the newest one's; the fields it lacks stay empty and
// the link's id comes back.
template <class TPedido>
bool SubstituirComo(platform::Connection& c, TServicoSubstituicao& Servico, const TOpcoesSubstituicao& o, TPedido& pedido, bool eECF,
                    const TKaDadosECF& ecf, std::string& oProtocolo, std::string& oChaveAcesso,
                    int32_t& oBPeTipoEvento, const TContrato& contrato) {
    // The outputs are cleared before the checks, so a refused call does not leave old values in
    // them.
    oProtocolo.clear();
    oChaveAcesso.clear();
    TVendaSubstituicaoV3 v;
    // Assigns only the part of v that TPedido covers. For a TVendaSubstituicaoV2 request the
    // fields added by V3 keep their defaults; for a TVendaSubstituicaoV3 request everything is
    // copied.
    static_cast<TPedido&>(v) = pedido;
    VerificarPedido(c, v);
    // The older members have no refund account to pass, so an empty one is used and dropped at the
    // end.
    TContaReembolso conta;
    const bool r = Servico.Confirmar(o, v, eECF, ecf, oBPeTipoEvento, contrato, conta);
    // The steps worked on a copy, so the link id is carried back by hand. If Confirmar throws, the
    // caller's request stays as it was.
    pedido.PassagemVinculo_Id = v.PassagemVinculo_Id;
    return r;
}
}  // namespace

bool TServicoSubstituicao::ConfirmarSubstituicaoDePassagem_V5(TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                                              TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                                              std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                                              const TContrato& pContrato,
                                                              TContaReembolso& pContaReembolso) {
    oProtocolo.clear();
    oChaveAcesso.clear();
    // The newest member needs no copy: Confirmar works on the caller's own request and refund
    // account, and the link id appears there directly.
    VerificarPedido(gravacao_, VendaSubstituicao);
    return Confirmar(TOpcoesSubstituicao::V5(), VendaSubstituicao, eECF, ADadosECF, oBPeTipoEvento, pContrato,
                     pContaReembolso);
}

bool TServicoSubstituicao::ConfirmarSubstituicaoDePassagem_V4(TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                                              TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                                              std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                                              const TContrato& pContrato) {
    // Takes the same request type as V5 but goes through the copy, so only the link id of the
    // caller's request changes.
    return SubstituirComo(gravacao_, *this, TOpcoesSubstituicao::V4(), VendaSubstituicao, eECF, ADadosECF, oProtocolo,
                          oChaveAcesso, oBPeTipoEvento, pContrato);
}

bool TServicoSubstituicao::ConfirmarSubstituicaoDePassagem_V3(TVendaSubstituicaoV2& VendaSubstituicao, bool eECF,
                                                              TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                                              std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                                              const TContrato& pContrato) {
    // The request lacks the newest fields, and the option set of V3 switches off the type check
    // and the classification.
    return SubstituirComo(gravacao_, *this, TOpcoesSubstituicao::V3(), VendaSubstituicao, eECF, ADadosECF, oProtocolo,
                          oChaveAcesso, oBPeTipoEvento, pContrato);
}

bool TServicoSubstituicao::ConfirmarSubstituicaoDePassagem_V2(TVendaSubstituicao& VendaSubstituicao, bool eECF,
                                                              TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                                              std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                                              const TContrato& pContrato) {
    // Takes the base request type, so the fields that V2 and V3 of the request add keep their
    // defaults during the exchange.
    return SubstituirComo(gravacao_, *this, TOpcoesSubstituicao::V2(), VendaSubstituicao, eECF, ADadosECF, oProtocolo,
                          oChaveAcesso, oBPeTipoEvento, pContrato);
}

bool TServicoSubstituicao::ConfirmarSubstituicaoDePassagem(TVendaSubstituicao& VendaSubstituicao, bool eECF,
                                                           TKaDadosECF& ADadosECF) {
    // The same identity checks as in the newer members, but the exchange then runs the first
    // member's own steps, on the caller's request.
    VerificarPedido(gravacao_, VendaSubstituicao);
    return ConfirmarTroca(VendaSubstituicao, eECF, ADadosECF);
}
