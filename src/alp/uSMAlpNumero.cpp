// uSMAlp, numbering and confirmation: the next number of an ALP's kind, the confirmation
// that numbers it once and records a cash payment at a card-programme agency, the rule that
// extends the validity of an ALP whose trips lie far ahead, and the expense bands.
//
// Numbers come from the one ALP numbering the support correction shares
// (sales/changes/uNumeracaoALP.h: the kind's greatest plus one, 0 for a kind's first ALP
// and for a kind not numbered, under the kind's database lock). The confirmation also
// locks the ALP's own row (SELECT ... FOR UPDATE): one ALP confirmed twice at once records
// its card-programme sale once. An ALP already confirmed keeps its number.
#include <string>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "host/uContextoChamada.h"
#include "host/uDadosReferencia.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/changes/uNumeracaoALP.h"

using platform::Currency;
using platform::TDateTime;

namespace {

// The agency's active card-programme account (the newest); 0 when none.
int32_t ContaCartao(platform::Connection& c, const std::string& Seccionamento_Codigo) {
    platform::Query q(&c);
    q.SetSQL("SELECT SeccionamentoCartaoKacard.Id FROM SeccionamentoCartaoKacard JOIN Seccionamento ON "
             "Seccionamento.Id = SeccionamentoCartaoKacard.Seccionamento_Id WHERE Seccionamento.Codigo = :Codigo AND "
             "SeccionamentoCartaoKacard.Ativo = 1 ORDER BY SeccionamentoCartaoKacard.Id DESC LIMIT 1");
    q.ParamByName("Codigo").SetAsString(Seccionamento_Codigo);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

bool PagaEmDinheiro(platform::Connection& c, int32_t Alp_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT 1 FROM ALPPlanoAcerto JOIN PlanoAcerto ON PlanoAcerto.Id = ALPPlanoAcerto.PlanoAcerto_Id "
             "WHERE ALPPlanoAcerto.ALP_Id = :ALP_Id AND PlanoAcerto.PlanoPagto_Id = 10 LIMIT 1");
    q.ParamByName("ALP_Id").SetAsInteger(Alp_Id);
    q.Open();
    return !q.IsEmpty();
}

void RegistrarVendaCartao(platform::Connection& c, int32_t Alp_Id, int32_t conta, Currency valor,
                          TDateTime dataHora) {
    platform::Query q(&c);
    q.SetSQL("SELECT Id FROM VendaTransacaoCartao WHERE ALP_Id = :ALP_Id AND Valor = :Valor AND Tipo = 'Venda' AND "
             "SeccionamentoCartaoKacard_Id = :Conta");
    q.ParamByName("ALP_Id").SetAsInteger(Alp_Id);
    q.ParamByName("Valor").SetAsCurrency(valor);
    q.ParamByName("Conta").SetAsInteger(conta);
    q.Open();
    if (!q.IsEmpty()) return;
    platform::Query i(&c);
    i.SetSQL("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKacard_Id, ALP_Id, Valor, DataHoraRegistro) "
             "VALUES ('Venda', :Conta, :ALP_Id, :Valor, :DataHoraRegistro)");
    i.ParamByName("Conta").SetAsInteger(conta);
    i.ParamByName("ALP_Id").SetAsInteger(Alp_Id);
    i.ParamByName("Valor").SetAsCurrency(valor);
    i.ParamByName("DataHoraRegistro").SetAsDateTime(dataHora);
    i.ExecSQL();
}

}  // namespace

int32_t TSMAlp::GerarNumero(const std::string& AlpTipo) {
    return TNumeracaoALP::Ler(*ContextoDe(*this).ConexaoMysqlGravacao(), AlpTipo);
}

bool TSMAlp::GerarNumeroEConfirmarALP(int32_t iALP_Id, int32_t Seccionamento_Id, const std::string& sALP_Tipo,
                                      const std::string& Seccionamento_Codigo, Currency cValor) {
    // The agency named twice must be one agency, and on a terminal the principal's.
    VerificarPrincipalSeccionamento(Seccionamento_Id);
    VerificarPrincipalSeccionamentoCodigo(Seccionamento_Codigo);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    {
        platform::Query q(&c);
        q.SetSQL("SELECT Codigo FROM Seccionamento WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(Seccionamento_Id);
        q.Open();
        if (q.IsEmpty() || platform::Trim(q.Fields(0).AsString()) != platform::Trim(Seccionamento_Codigo))
            throw platform::Exception("O código do seccionamento não corresponde ao seccionamento informado.");
    }
    if (cValor < Currency()) throw platform::Exception("O valor pago não pode ser negativo.");
    alp::VerificarAlpDoPrincipal(c, iALP_Id);

    try {
        // Held past the commit.
        const TNumeracaoALP numeracao(c, sALP_Tipo);
        platform::Transaction t(c);
        platform::Query alp(&c);
        alp.SetSQL("SELECT Confirmada, Numero FROM Alp WHERE Id = :Id FOR UPDATE");
        alp.ParamByName("Id").SetAsInteger(iALP_Id);
        alp.Open();
        if (alp.IsEmpty()) throw platform::Exception("ALP não encontrada.");
        const bool jaConfirmada = !alp.Fields(0).IsNull() && alp.Fields(0).AsInteger() == 1 && !alp.Fields(1).IsNull();
        const int32_t numero = jaConfirmada ? alp.Fields(1).AsInteger() : numeracao.Proximo();

        const TDateTime local =
            dadosreferencia::DataHoraSeccionamento(*ContextoDe(*this).ConexaoMysqlGravacao(), Seccionamento_Id);
        const int32_t conta = ContaCartao(c, Seccionamento_Codigo);
        if (conta != 0 && PagaEmDinheiro(c, iALP_Id)) RegistrarVendaCartao(c, iALP_Id, conta, cValor, local);

        platform::Query u(&c);
        u.SetSQL("UPDATE ALP SET Numero = :Numero, DataRegistro = :DataRegistro, HoraRegistro = :HoraRegistro, "
                 "Confirmada = 1 WHERE Id = :ALP_Id ");
        u.ParamByName("Numero").SetAsInteger(numero);
        u.ParamByName("DataRegistro").SetAsDate(platform::DateOf(local));
        u.ParamByName("HoraRegistro").SetAsTime(platform::TimeOf(local));
        u.ParamByName("ALP_Id").SetAsInteger(iALP_Id);
        u.ExecSQL();
        t.Commit();
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao confirmar e gerar número da ALP: " + std::to_string(iALP_Id) + "\r\n" +
                                  platform::MessageOf(e));
    }
    return true;
}

void TSMAlp::CriarDataValidadeDaALP(int32_t Alp_Id) {
    alp::VerificarAlpDoPrincipal(*ContextoDe(*this).ConexaoMysqlGravacao(), Alp_Id);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL("SELECT MAX(DATE(Func_ViagemSaidaLocal(AlpPassagem.Viagem_Id, AlpPassagem.Seccionamento_Id_Origem))) "
              "AS DataViagem FROM AlpPassagem WHERE AlpPassagem.Alp_Id = :Alp_Id");
    q->ParamByName("Alp_Id").SetAsInteger(Alp_Id);
    q->Open();
    if (q->IsEmpty() || q->Fields(0).IsNull()) return;
    const TDateTime dataViagem = platform::DateOf(q->Fields(0).AsDateTime());
    const int32_t prazo = ContextoDe(*this).Parametros().AsInteger("PrazoValidadeALP");
    if (double(dataViagem) - double(platform::Now()) <= double(prazo)) return;
    auto u = ContextoDe(*this).CriarADQueryGravacao();
    u->SetSQL("UPDATE Alp SET Alp.DataValidade = :DataValidade WHERE Alp.Id = :Id");
    u->ParamByName("DataValidade").SetAsDate(platform::IncDay(dataViagem, 1));
    u->ParamByName("Id").SetAsInteger(Alp_Id);
    u->ExecSQL();
}

Currency TSMAlp::CalculaDespesa(Currency Total) {
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("SELECT MAX(ValorTaxa) AS Taxa FROM ALPDespesa WHERE ValorTeto <= :Total");
    q->ParamByName("Total").SetAsCurrency(Total);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? Currency() : q->Fields(0).AsCurrency();
}
