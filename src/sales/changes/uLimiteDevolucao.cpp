// The refund rule (see uLimiteDevolucao.h).
#include "sales/changes/uLimiteDevolucao.h"

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace limitedevolucao {

using platform::Currency;

namespace {

// Builds the named placeholders of an IN list: three ids give ":P0, :P1, :P2". Only names go into
// the SQL text; Ligar binds the values and must get the same list.
std::string Lista(const std::vector<int32_t>& ids) {
    std::string s;
    for (size_t i = 0; i < ids.size(); ++i) s += (i ? ", :P" : ":P") + std::to_string(i);
    return s;
}
void Ligar(platform::Query& q, const std::vector<int32_t>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) q.ParamByName("P" + std::to_string(i)).SetAsInteger(ids[i]);
}
// NULL reads as an empty text, which is how a ticket without SitBilh reaches the refusal by
// situation in Verificar.
std::string Texto(platform::Query& q, const char* f) {
    return q.FieldByName(f).IsNull() ? std::string() : q.FieldByName(f).AsString();
}

}  // namespace

std::vector<TPagamentoDisponivel> PagamentosDisponiveis(platform::Connection& c, int32_t Passagem_Id,
                                                        TOrdemPagamentos Ordem) {
    platform::Query q(&c);
    q.SetSQL("CALL Proc_ConsDevolucaoPagamento(:pPassagem_Id);");
    q.ParamByName("pPassagem_Id").SetAsInteger(Passagem_Id);
    // The procedure is called first because the SELECT below reads its result from a table of the
    // same name; both run on the caller's connection.
    q.ExecSQL();
    q.SetSQL(Ordem == TOrdemPagamentos::PorValor
                 ? "SELECT  VendaPagamento_Id,  Tipo,  ValorDisponivel FROM Proc_ConsDevolucaoPagamento ORDER BY Ordem "
                   "ASC, ValorDisponivel DESC;"
                 : "SELECT  VendaPagamento_Id,  Tipo,  ValorDisponivel FROM Proc_ConsDevolucaoPagamento ORDER BY "
                   "VendaPagamento_Id DESC, Ordem ASC, ValorDisponivel DESC;");
    q.Open();
    std::vector<TPagamentoDisponivel> r;
    for (; !q.Eof(); q.Next()) {
        TPagamentoDisponivel p;
        p.VendaPagamento_Id = q.Fields(0).AsInteger();
        p.Tipo = q.Fields(1).IsNull() ? std::string() : q.Fields(1).AsString();
        p.Disponivel = q.Fields(2).IsNull() ? Currency() : q.Fields(2).AsCurrency();
        r.push_back(std::move(p));
    }
    return r;
}

// One query adds the parts, a missing one counting as 0. With fare 100, service fee 10, insurance
// 5, boarding fee 8 and discounts 20, the result is 95, or 103 when the boarding fee goes back.
// Only the complement with the lowest id and the first link of Tipo 11 are taken, so extra rows
// cannot multiply the total. An unknown id gives 0.
Currency TotalDevolvivel(platform::Connection& c, int32_t Passagem_Id, bool DevolverTaxaEmbarque) {
    platform::Query q(&c);
    q.SetSQL("SELECT IFNULL(P.Tarifa, 0) + IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0) "
             "  + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) "
             "  + IF(:Taxa = 1, IFNULL(P.TaxaEmb, 0), 0) "
             "  - IFNULL((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
             "            AND D.Modelo = TRIM(P.Modelo) AND D.Serie = TRIM(P.Serie) AND D.Bilhete = P.Bilhete), 0) "
             "  + IFNULL((SELECT V.Tarifa FROM PassagemVinculo AS PV JOIN DaROD.MSGPA50 AS V ON V.Id = "
             "            PV.Passagem_Id_Vinculada WHERE PV.Passagem_Id_Principal = P.Id AND PV.Tipo = 11 "
             "            ORDER BY PV.Id LIMIT 1), 0) AS Total "
             "FROM DaROD.MSGPA50 AS P "
             "LEFT JOIN DaROD.MSGPA50Complemento AS C ON C.Id = (SELECT MIN(X.Id) FROM DaROD.MSGPA50Complemento AS X "
             "  WHERE X.MSGPA50_Id = P.Id) "
             "WHERE P.Id = :Id");
    q.ParamByName("Taxa").SetAsInteger(DevolverTaxaEmbarque ? 1 : 0);
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? Currency() : q.Fields(0).AsCurrency();
}

// Takes the ids by value so it can sort them and drop repeats: {7, 3, 7} locks 3, then 7. An empty
// list returns early, since IN () is not valid SQL.
void Travar(platform::Connection& c, std::vector<int32_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty()) return;
    platform::Query q(&c);
    q.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Id IN (" + Lista(ids) + ") ORDER BY Id FOR UPDATE");
    Ligar(q, ids);
    q.Open();
    // The sales the payment procedure reads a ticket's payments from. Joined to the sales, not
    // "Venda_Id IN (subquery)": the database walked and locked every payment row for that form.
    const std::string l = Lista(ids);
    // The UNION drops repeated sales, so tickets that share one sale lead to its payments once.
    q.SetSQL("SELECT VP.Id FROM (SELECT Venda_Id FROM VendaItemBPe WHERE MSGPA50_Id IN (" + l +
             ") UNION SELECT Venda_Id FROM VendaItem WHERE MSGPA50_Id IN (" + l +
             ") UNION SELECT Venda_Id FROM VendaItemECF WHERE MSGPA50_Id IN (" + l +
             ") UNION SELECT Venda_Id FROM VendaItemTerceiro WHERE MSGPA50_Id IN (" + l +
             ")) AS S JOIN VendaPagamento AS VP ON VP.Venda_Id = S.Venda_Id ORDER BY VP.Id FOR UPDATE");
    Ligar(q, ids);
    q.Open();
}

void RecusarDuplicada(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                      const std::string& Bilhete, const std::string& Numero) {
    throw platform::Exception("Já existe uma devolução para o bilhete abaixo: \r\n\r\nEmpresa: " + Empresa +
                              "\r\nModelo: " + Modelo + "\r\nSerie: " + Serie + "\r\nBilhete: " + Bilhete +
                              "\r\nNº Devolução: " + Numero + "\r\n\r\nNão é possível continuar!");
}

// The checks run from the ticket to the money: existence, standing refund, situation, negative
// amounts, the ticket's own total, then the sale's payments. The two counters are raised only
// after the last check, so a refused ticket takes nothing from them.
void TLimiteDevolucao::Verificar(int32_t Passagem_Id, const TValoresDevolucao& v, bool DevolverTaxaEmbarque) {
    platform::escritas::Verificado(platform::rpc::rule::State);  // refunded once, from a situation that allows it
    // A caller that already ran Travar on its whole list can come through here again, as a
    // transaction does not wait on its own row locks.
    Travar(c_, {Passagem_Id});
    // Locking reads from here: a plain read would answer from the snapshot the caller's
    // transaction took before it waited for the locks, blind to the refund that made it wait.
    platform::Query q(&c_);
    q.SetSQL("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.Eof()) throw platform::Exception(kMsgPassagemNaoEncontrada);
    const std::string situacao = platform::Trim(Texto(q, "SitBilh"));

    // A refund that stands, whatever its situation says: the money of it is gone.
    q.SetSQL("SELECT D.Numero, P.Empresa, P.Modelo, P.Serie, P.Bilhete FROM DevolucaoPassagemItem AS I "
             "JOIN DevolucaoPassagem AS D ON D.Id = I.DevolucaoPassagem_Id AND D.Confirmada = 1 "
             "JOIN DaROD.MSGPA50 AS P ON P.Id = I.MSGPA50_Id "
             "WHERE I.MSGPA50_Id = :Id AND D.Id <> :Propria AND NOT EXISTS(SELECT 1 FROM DevolucaoPassagemCancel AS X "
             "WHERE X.DevolucaoPassagem_Id = D.Id) ORDER BY D.Id LIMIT 1 LOCK IN SHARE MODE");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.ParamByName("Propria").SetAsInteger(propria_);
    q.Open();
    // Tested before the situation, so a ticket with a standing refund is refused with that
    // refund's number rather than with the shorter kMsgJaDevolvida.
    if (!q.Eof())
        RecusarDuplicada(Texto(q, "Empresa"), Texto(q, "Modelo"), Texto(q, "Serie"), Texto(q, "Bilhete"),
                         Texto(q, "Numero"));

    if (situacao == "D") throw platform::Exception(kMsgJaDevolvida);
    if (situacao == "C") throw platform::Exception(kMsgCancelada);
    if (situacao != "N") throw platform::Exception(kMsgSituacao + situacao + "\" não pode ser devolvida.");

    const Currency zero;
    // Each part is tested alone: 150 with -50 would add up to an acceptable 100 and hide the
    // excess.
    if (v.Agencia < zero || v.Fatura < zero || v.Cashback < zero)
        throw platform::Exception("Valor de devolução negativo não é aceito.");
    const Currency soma = v.Agencia + v.Fatura + v.Cashback;
    Currency& daPassagem = usadoPorPassagem_[Passagem_Id];
    // An amount equal to the total passes. usadoPorPassagem_ makes a ticket sent twice in one call
    // share one total: of 95, a first 60 leaves room for 35.
    if (daPassagem + soma > TotalDevolvivel(c_, Passagem_Id, DevolverTaxaEmbarque))
        throw platform::Exception(kMsgPagamentosInsuficientes);
    const std::vector<TPagamentoDisponivel> pagamentos = PagamentosDisponiveis(c_, Passagem_Id);
    if (!pagamentos.empty()) {
        // The list comes newest first, so the lowest payment id has to be searched for. Payments
        // 15, 14 and 12 give key 12, and another ticket with the same payments arrives at the same
        // key.
        int32_t venda = pagamentos.front().VendaPagamento_Id;
        Currency disponivel;
        for (const TPagamentoDisponivel& p : pagamentos) {
            disponivel += p.Disponivel;
            venda = std::min(venda, p.VendaPagamento_Id);
        }
        Currency& daVenda = usadoPorVenda_[venda];
        // With 150 available, a first ticket taking 100 leaves 50, so a second one asking 60 is
        // refused (160 > 150).
        if (daVenda + soma > disponivel) throw platform::Exception(kMsgPagamentosInsuficientes);
        daVenda += soma;
    }
    daPassagem += soma;
}

}  // namespace limitedevolucao
