// uSMImpressosExcessoBagagem: the excess-baggage tickets of a ticket as the stock keeps them:
// the valid ones listed, one deleted with its links and its form freed, and the voucher
// company of an agency. Issuing one is the sales service's (uSMImpressosEmissao.cpp).
#include <vector>

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uDonoVenda.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMImpressos.h"
#include "host/uDadosReferencia.h"

using estoque::TTipoFormulario;
using platform::Variant;

Variant TSMImpressos::VerificarExcessoBagagem(int32_t pPassagem_Id) {
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("SELECT ExcessoBagagem.Id, Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete "
              "FROM ExcessoBagagem JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = ExcessoBagagem.Passagem_Id_Excesso "
              "WHERE ExcessoBagagem.Passagem_Id_Bilhete = :Id AND Passagem.SitBilh = 'N' ORDER BY ExcessoBagagem.Id");
    q->ParamByName("Id").SetAsInteger(pPassagem_Id);
    q->Open();
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

namespace {

// A ticket's key as stored: company, model, series and number.
struct TChaveGravada {
    std::string Codigo, Modelo, Serie, Bilhete;
};

// Deletes a ticket with its sale items of every kind, its complement and its history
// lines: a sale must not list a ticket that no longer exists.
void ExcluirPassagem(platform::Connection& c, int32_t id, const TChaveGravada& k) {
    platform::Query q(&c);
    for (const char* sql : {"DELETE FROM VendaItemBPe WHERE MSGPA50_Id = :Id", "DELETE FROM VendaItem WHERE MSGPA50_Id = :Id",
                            "DELETE FROM VendaItemECF WHERE MSGPA50_Id = :Id",
                            "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Id",
                            "DELETE FROM DaROD.MSGPA50 WHERE Id = :Id"}) {
        q.SetSQL(sql);
        q.ParamByName("Id").SetAsInteger(id);
        q.ExecSQL();
    }
    // History is kept under the key as the ticket stores it; the padded key finds the lines
    // written by those who pad it themselves.
    q.SetSQL("DELETE FROM DaRod.MSATA63 WHERE cCodigo IN (:Empresa, LPAD(:Empresa, 5, '0')) AND cMod IN (:Modelo, "
             "LPAD(:Modelo, 10, ' ')) AND cSerie IN (:Serie, LPAD(:Serie, 5, ' ')) AND cBilhet IN (:Bilhete, "
             "LPAD(:Bilhete, 10, '0'))");
    estoque::VincularChavePassagem(q, k.Codigo, k.Modelo, k.Serie, k.Bilhete);
    q.ExecSQL();
}

}  // namespace

bool TSMImpressos::ExcluirExcessoBagagem(int32_t pPassagem_Id) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::RetryTransaction(c, "ExcluirExcessoBagagem", [&](platform::Connection& c) {
            platform::Query q(&c);
            q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete FROM DaRod.MSGPA50 WHERE Id = :Id FOR UPDATE");
            q.ParamByName("Id").SetAsInteger(pPassagem_Id);
            q.Open();
            if (q.Eof()) throw platform::Exception("Passagem não encontrada.");
            const TChaveGravada excesso{q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                                        q.Fields(3).AsString()};
            // Only an excess-baggage ticket goes this way: any other ticket would lose its
            // sale item, complement and history.
            q.SetSQL("SELECT 1 FROM ExcessoBagagem WHERE Passagem_Id_Excesso = :Id LIMIT 1");
            q.ParamByName("Id").SetAsInteger(pPassagem_Id);
            q.Open();
            platform::escritas::Verificado(platform::rpc::rule::State);
            if (q.Eof()) throw platform::Exception("Passagem não é um excesso de bagagem.");
            VerificarPassagemDoPrincipal(c, pPassagem_Id);

            // The voucher the sale wrote to stand for the ticket goes with it, or the sale
            // would still charge for it.
            std::vector<std::pair<int32_t, TChaveGravada>> vouchers;
            q.SetSQL("SELECT Voucher.Id, Voucher.Codigo, Voucher.Modelo, Voucher.Serie, Voucher.Bilhete FROM "
                     "PassagemVinculo AS Vinculo JOIN DaRod.MSGPA50 AS Voucher ON Voucher.Id = "
                     "Vinculo.Passagem_Id_Principal WHERE Vinculo.Passagem_Id_Vinculada = :Id AND Vinculo.Tipo = 10 "
                     "ORDER BY Voucher.Id FOR UPDATE");
            q.ParamByName("Id").SetAsInteger(pPassagem_Id);
            for (q.Open(); !q.Eof(); q.Next())
                vouchers.push_back({q.Fields(0).AsInteger(), {q.Fields(1).AsString(), q.Fields(2).AsString(),
                                                              q.Fields(3).AsString(), q.Fields(4).AsString()}});
            q.Close();

            for (const char* sql : {"DELETE FROM ExcessoBagagem WHERE Passagem_Id_Excesso = :Id",
                                    "DELETE FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id"}) {
                q.SetSQL(sql);
                q.ParamByName("Id").SetAsInteger(pPassagem_Id);
                q.ExecSQL();
            }
            for (const auto& [id, chave] : vouchers) ExcluirPassagem(c, id, chave);
            ExcluirPassagem(c, pPassagem_Id, excesso);

            // The pre-printed form the ticket claimed is free again: nothing was printed on
            // it that still stands.
            int32_t numero = 0;
            if (estoque::TipoFormulario(excesso.Modelo, false) == TTipoFormulario::PrePImpresso &&
                platform::TryStrToInt(platform::Trim(excesso.Bilhete), numero))
                TSMImpressos::MarcarImpressoUtilizado(c, excesso.Codigo, excesso.Modelo, excesso.Serie, numero, false);
        });
    } catch (const std::exception& e) {
        estoque::RelancarComPrefixo(e, "Erro ao realizar exclusão de passagem: ");
    }
    return false;
}

std::string TSMImpressos::Empresa_CodigoVoucher(const std::string& sSeccionamento_Codigo) {
    return dadosreferencia::Empresa_CodigoVoucher(*ContextoDe(*this).ConexaoMysqlGravacao(), sSeccionamento_Codigo);
}
