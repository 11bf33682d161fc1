// uDevolucaoPagamentos: the spread of refunds over payments and their numbering. See the
// header.
#include "payments/uDevolucaoPagamentos.h"

#include <algorithm>

#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "payments/uSMPagamento.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace devolucao {

using platform::Currency;

std::vector<TPagamentoDisponivel> PagamentosDisponiveis(platform::Connection& c, int32_t Passagem_Id) {
    platform::Query q(&c);
    q.SetSQL("CALL Proc_ConsDevolucaoPagamento(:pPassagem_Id);");
    q.ParamByName("pPassagem_Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();
    q.SetSQL("SELECT  VendaPagamento_Id,  Tipo,  ValorDisponivel FROM Proc_ConsDevolucaoPagamento ORDER BY "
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

bool TipoAgencia(const std::string& Tipo) {
    for (const char* k : {"Dinheiro", "Pix", "Cartão de débito", "Carteira digital"})
        if (platform::SameText(Tipo, k)) return true;
    return false;
}
bool TipoFatura(const std::string& Tipo) { return platform::SameText(Tipo, "Cartão de crédito"); }
bool TipoCashback(const std::string& Tipo) { return platform::SameText(Tipo, "Cashback"); }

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

void Ratear(platform::Connection& c, const TRateio& r) {
    const std::vector<TPagamentoDisponivel> pagamentos = PagamentosDisponiveis(c, r.Passagem_Id);
    const bool solicitacao = ParametroGlobal().AsString("TipoSituacaoDevolucaoDinheiro") == "Solicitação";
    const bool comConta = r.Conta && solicitacao && ParametroGlobal().AsBoolean("HabilitaDevolucaoContaReembolso");
    Currency agencia = r.Agencia, fatura = r.Fatura, cashback = r.Cashback, geral = r.Agencia + r.Fatura;

    platform::Query q(&c);
    q.SetSQL(r.Item_Id
                 ? "INSERT INTO VendaPagamentoReembolso (VendaPagamento_Id, Valor, ValorPontos, Obs, "
                   "DevolucaoPassagem_Id, DevolucaoPassagemItem_Id, Sistema) VALUES (:VendaPagamento_Id, :Valor, 0, "
                   ":Obs, :DevolucaoPassagem_Id, :DevolucaoPassagemItem_Id, \"Velumar PDV\") "
                 : "INSERT INTO VendaPagamentoReembolso (VendaPagamento_Id, Valor, ValorPontos, Obs, "
                   "DevolucaoPassagem_Id, Sistema) VALUES (:VendaPagamento_Id, :Valor, 0, :Obs, "
                   ":DevolucaoPassagem_Id, \"Velumar PDV\") ");
    // Takes up to the payment's available amount from a remaining amount; true when a
    // row was written.
    auto parte = [&](const TPagamentoDisponivel& p, Currency& resta) {
        const Currency valor = std::min(resta, p.Disponivel);
        if (valor <= Currency()) return false;
        q.ParamByName("VendaPagamento_Id").SetAsInteger(p.VendaPagamento_Id);
        q.ParamByName("Valor").SetAsCurrency(valor);
        q.ParamByName("Obs").SetAsString("Devolução Velumar PDV");
        q.ParamByName("DevolucaoPassagem_Id").SetAsInteger(r.Devolucao_Id);
        if (r.Item_Id) q.ParamByName("DevolucaoPassagemItem_Id").SetAsInteger(r.Item_Id);
        q.ExecSQL();
        resta -= valor;
        return true;
    };
    for (const TPagamentoDisponivel& p : pagamentos) {
        if (!solicitacao) {
            if (agencia > Currency() && TipoAgencia(p.Tipo)) parte(p, agencia);
            if (fatura > Currency() && TipoFatura(p.Tipo)) parte(p, fatura);
        } else if (geral > Currency()) {
            if (parte(p, geral) && comConta) {
                r.Conta->VendaPagamentoReembolso_Id = int32_t(c.LastInsertId());
                TSMPagamento::GravarContaReembolso(c, *r.Conta);
            }
        }
        if (cashback > Currency() && TipoCashback(p.Tipo)) parte(p, cashback);
    }
}

int32_t ProximoNumero(platform::Connection& c) {
    platform::Query q(&c);
    // The newest confirmed number is locked (with the gap above it) to the commit: a second
    // refund numbered meanwhile waits here and then reads this one's number.
    q.SetSQL("SELECT Numero FROM DevolucaoPassagem WHERE Confirmada = 1 AND Numero IS NOT NULL ORDER BY Numero DESC "
             "LIMIT 1 FOR UPDATE");
    q.Open();
    return (q.Eof() ? 0 : q.Fields(0).AsInteger()) + 1;
}

void RecusarDuplicada(platform::Query& q) {
    auto t = [&](const char* f) { return q.FieldByName(f).IsNull() ? std::string() : q.FieldByName(f).AsString(); };
    throw platform::Exception("Já existe uma devolução para o bilhete abaixo: \r\n\r\nEmpresa: " + t("Empresa") +
                              "\r\nModelo: " + t("Modelo") + "\r\nSerie: " + t("Serie") + "\r\nBilhete: " +
                              t("Bilhete") + "\r\nNº Devolução: " + t("Numero") + "\r\n\r\nNão é possível continuar!");
}

std::string TextoHistorico(const std::string& Operacao, const TSessao& Sessao) {
    return Operacao + "\r\n" + "Servidor DS..: " + std::to_string(VelumarServidor->ServidorDS()) + "\r\n" +
           "Seccionamento: " + Sessao.Seccionamento_Codigo + " - " + Sessao.Seccionamento_Nome + "\r\n" +
           "Data e hora..: " + platform::DateTimeToStr(VelumarServidor->GetDataHoraServidor()) + " ( Servidor ) \r\n" +
           "Usuário......: " + Sessao.Funcionario_CodigoSAT + " - " + Sessao.Funcionario_NomeUsual + "\r\n";
}

int32_t Numerar(platform::Connection& c, int32_t Devolucao_Id, const TTotais& t, bool comCashback) {
    const int32_t numero = ProximoNumero(c);
    platform::Query q(&c);
    try {
        q.SetSQL(std::string("UPDATE DevolucaoPassagem SET Confirmada = 1, Numero = :Numero, ValorMulta = :ValorMulta, ") +
                 (comCashback ? "ValorCashback = :ValorCashback, " : "") +
                 "ValorRestituirViaFatura = :ValorRestituirViaFatura, ValorRestituirViaAgencia = "
                 ":ValorRestituirViaAgencia WHERE Id = :Id");
        q.ParamByName("Numero").SetAsInteger(numero);
        q.ParamByName("ValorMulta").SetAsCurrency(t.Multa);
        if (comCashback) q.ParamByName("ValorCashback").SetAsCurrency(t.Cashback);
        q.ParamByName("ValorRestituirViaFatura").SetAsCurrency(t.Fatura);
        q.ParamByName("ValorRestituirViaAgencia").SetAsCurrency(t.Agencia);
        q.ParamByName("Id").SetAsInteger(Devolucao_Id);
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao confirmar devolução de passagem: " + platform::MessageOf(e));
    }
    return numero;
}

}  // namespace devolucao
