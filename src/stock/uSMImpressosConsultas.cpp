// uSMImpressosConsultas: the small ticket look-ups of the point of sale: a ticket's id by
// its key (matched on the issuing company or on the ticket's company code), its state,
// whether it was already rebooked, and the ticket types. The caller's key values are
// padded as the ticket table stores them.
#include "base/KaDialogs.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Query.h"
#include "stock/uSMImpressos.h"

using platform::Variant;

namespace {

// The ticket of the key, matched on `coluna` ("Empresa" or "Codigo"): the first row's
// columns, or no row.
std::unique_ptr<platform::Query> PassagemPorChave(const std::string& colunas, const char* coluna,
                                                  const std::string& empresa, const std::string& modelo,
                                                  const std::string& serie, const std::string& bilhete) {
    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL("SELECT " + colunas + " FROM DaRod.MSGPA50 Passagem WHERE Passagem." + coluna +
              " = LPAD(:Empresa, 5, '0') AND Passagem.Modelo = LPAD(:Modelo, 10, ' ') AND Passagem.Serie = "
              "LPAD(:Serie, 5, ' ') AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY Passagem.Id LIMIT 1");
    q->ParamByName("Empresa").SetAsString(empresa);
    q->ParamByName("Modelo").SetAsString(modelo);
    q->ParamByName("Serie").SetAsString(serie);
    q->ParamByName("Bilhete").SetAsString(bilhete);
    q->Open();
    return q;
}

}  // namespace

int32_t TSMImpressos::BuscarPassagemId(const std::string& Empresa_Codigo, const std::string& Modelo,
                                       const std::string& Serie, const std::string& Bilhete) {
    auto q = PassagemPorChave("Passagem.Id", "Empresa", Empresa_Codigo, Modelo, Serie, Bilhete);
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

int32_t TSMImpressos::BuscarPassagemId_Codigo(const std::string& Codigo, const std::string& Modelo,
                                              const std::string& Serie, const std::string& Bilhete, bool& eEmAberto) {
    auto q = PassagemPorChave("Passagem.Id, Passagem.Viagem IS NULL", "Codigo", Codigo, Modelo, Serie, Bilhete);
    eEmAberto = !q->Eof() && q->Fields(1).AsInteger() != 0;
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

int32_t TSMImpressos::IdPassagem(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                 const std::string& pBilhete) {
    auto q = PassagemPorChave("Passagem.Id", "Codigo", pEmpresa, pModelo, pSerie, pBilhete);
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

std::string TSMImpressos::SituacaoBilhete(const std::string& pEmpresa, const std::string& pModelo,
                                          const std::string& pSerie, const std::string& pBilhete) {
    auto q = PassagemPorChave("Passagem.SitBilh", "Codigo", pEmpresa, pModelo, pSerie, pBilhete);
    return q->Eof() ? std::string() : q->Fields(0).AsString();
}

bool TSMImpressos::PassagemJaRemarcada(int32_t pPassagem_Id) {
    platform::Query q(Servidor().ConexaoMysqlGravacao());
    q.SetSQL("SELECT 1 FROM PassagemVinculo V JOIN DaRod.MSGPA50 M ON M.Id = V.Passagem_Id_Vinculada WHERE V.Tipo = 9 "
             "AND M.TipoBilh = '25' AND V.Passagem_Id_Principal IN (:Id, (SELECT X.Passagem_Id_Principal FROM "
             "PassagemVinculo X WHERE X.Tipo = 10 AND X.Passagem_Id_Vinculada = :Id ORDER BY X.Id DESC LIMIT 1)) "
             "LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    return !q.Eof();
}

Variant TSMImpressos::CarregarTiposBilhete() {
    return Servidor().ResultOleVariant("SELECT Codigo, Descricao AS Tipo FROM TipoBilhete");
}

Variant TSMImpressos::BuscarPassagemDetalhadaECF(const std::string& Empresa_Codigo, const std::string& Modelo,
                                                 const std::string& Serie, const std::string& Bilhete) {
    try {
        auto q = Servidor().CriarADQueryLeitura();
        q->SetSQL("SELECT E.COO, E.CCF, E.DataImpressao, E.NumeroECF FROM VendaItemECF E JOIN DaRod.MSGPA50 M ON M.Id = "
                  "E.MSGPA50_Id WHERE M.Codigo = :Empresa AND M.Modelo = LPAD(:Modelo, 10, ' ') AND M.Serie = "
                  "LPAD(:Serie, 5, ' ') AND M.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY E.Id");
        q->ParamByName("Empresa").SetAsString(Empresa_Codigo);
        q->ParamByName("Modelo").SetAsString(Modelo);
        q->ParamByName("Serie").SetAsString(Serie);
        q->ParamByName("Bilhete").SetAsString(Bilhete);
        return Servidor().ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        RaiseError("Erro ao buscar passagem detalhada ECF: " + platform::MessageOf(e));
    }
}

Variant TSMImpressos::BuscarItensRequisicao(int32_t Requisicao_Id) {
    try {
        platform::Query t(Servidor().ConexaoMysqlLeitura());
        t.SetSQL("SELECT C.TipoContrato FROM Requisicao R JOIN Contrato C ON C.Id = R.Contrato_Id WHERE R.Id = :Id");
        t.ParamByName("Id").SetAsInteger(Requisicao_Id);
        t.Open();
        // Only requisitioned tickets have items here; other contracts answer nothing.
        if (t.Eof() || t.Fields(0).AsString() != "Passagem Requisitada") return Variant();
        auto q = Servidor().CriarADQueryLeitura();
        q->SetSQL("SELECT 1 AS Quantidade, :Tipo AS TipoContrato, CONCAT(IFNULL(P.A50cBilhete, ''), ' - ', "
                  "IFNULL(O.Nome, ''), ' X ', IFNULL(D.Nome, ''), ' - ', TRIM(IFNULL(P.A50cModelo, '')), ' / ', "
                  "TRIM(IFNULL(P.A50cSerie, ''))) AS Descricao, IFNULL(P.A50nTarifa, 0) AS ValorTarifa, "
                  "IFNULL(P.Seguro, 0) AS ValorSeguro, IFNULL(P.Adicionais, 0) AS ValorAdicionais, "
                  "IFNULL(P.TaxaEmbarque, 0) AS ValorTaxaEmbarque, IFNULL(P.A50nTarifa, 0) + IFNULL(P.Seguro, 0) + "
                  "IFNULL(P.Adicionais, 0) + IFNULL(P.TaxaEmbarque, 0) AS Unitario, IFNULL(P.ValorDesconto, 0) AS "
                  "Desconto, IFNULL(P.ValorAcrescimo, 0) AS Acrescimo, IFNULL(P.A50nTarifa, 0) + IFNULL(P.Seguro, 0) + "
                  "IFNULL(P.Adicionais, 0) + IFNULL(P.TaxaEmbarque, 0) + IFNULL(P.ValorAcrescimo, 0) - "
                  "IFNULL(P.ValorDesconto, 0) AS Valor, IF(P.Situacao = 'Cancelada', CONCAT('(', P.Situacao, ')'), "
                  "P.Situacao) AS Tipo FROM PassagemTemp P LEFT JOIN Seccionamento O ON O.Codigo = P.A50cCodOrig LEFT "
                  "JOIN Seccionamento D ON D.Codigo = P.A50cCodDes WHERE P.Requisicao_Id = :Id ORDER BY P.Id");
        q->ParamByName("Tipo").SetAsString(t.Fields(0).AsString());
        q->ParamByName("Id").SetAsInteger(Requisicao_Id);
        return Servidor().ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        RaiseError("Erro ao buscar itens de requisição: " + platform::MessageOf(e));
    }
}
