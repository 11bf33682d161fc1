// uSMDevolucaoVerificacao: the refund module's publication and its checks: whether a
// ticket may be refunded and for how much, the re-checks of a saved refund's tickets, the
// round-trip pairs, the permission and the fine. See the header.
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uGancho.h"
#include "host/uConexoesSessao.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "payments/uDevolucaoPagamentos.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/contracts/uServicoContratos.h"
#include "host/uDadosReferencia.h"

namespace dv_verificacao {

using platform::Currency;
using platform::FieldType;

// The ticket's sale: through its pre-printed form's plain sale item, else its BP-e,
// fiscal-printer or third-party sale item.
constexpr const char* kVendaDaPassagem =
    "COALESCE((SELECT VI.Venda_Id FROM VendaItem AS VI WHERE VI.MSGPA50_Id = P.Id ORDER BY VI.Id LIMIT 1), "
    "(SELECT VB.Venda_Id FROM VendaItemBPe AS VB WHERE VB.MSGPA50_Id = P.Id ORDER BY VB.Id LIMIT 1), "
    "(SELECT VE.Venda_Id FROM VendaItemECF AS VE WHERE VE.MSGPA50_Id = P.Id ORDER BY VE.Id LIMIT 1), "
    "(SELECT VT.Venda_Id FROM VendaItemTerceiro AS VT WHERE VT.MSGPA50_Id = P.Id ORDER BY VT.Id LIMIT 1), 0)";

constexpr const char* kDescontos =
    "IFNULL((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
    "AND D.Modelo = TRIM(P.Modelo) AND D.Serie = TRIM(P.Serie) AND D.Bilhete = P.Bilhete), 0)";

constexpr const char* kFormulario = devolucao::kFormularioDaPassagem;
constexpr const char* kFaturada = devolucao::kPassagemFaturada;

std::string TextoDv(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
int32_t InteiroDv(const platform::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }
Currency MoedaDv(const platform::Field& f) { return f.IsNull() ? Currency() : f.AsCurrency(); }

std::string SituacaoDv(const std::string& s) { return "A passagem informada está " + s + "."; }

// The web total of a ticket: issued from a confirmed ALP of the web portals (its ALP
// ticket's amounts, with their additional values when asked), sold by the web platform, or
// an internet ticket of a confirmed sale; false when it is none of those.
bool TotalWeb(platform::Connection& c, int32_t Passagem_Id, Currency& total, bool comAdicionais) {
    platform::Query q(&c);
    q.SetSQL(std::string("SELECT IFNULL(AP.Tarifa, 0) + IFNULL(AP.TaxaEmbarque, 0) + IFNULL(AP.Seguro, 0) "
                         "  + IFNULL(AP.IntermediacaoValor, 0) ") +
             (comAdicionais ? "+ IFNULL((SELECT SUM(AD.Valor) FROM AlpPassagemAdicional AS AD "
                              "    WHERE AD.ALPPassagem_Id = AP.Id), 0) "
                            : "") +
             "AS Total FROM ALPPassagemEmitida AS AE JOIN ALPPassagem AS AP ON AP.Id = AE.ALPPassagem_Id "
             "JOIN ALP ON ALP.Id = AP.ALP_Id AND ALP.Confirmada = 1 AND ALP.Emissor = 'Portais' "
             "WHERE AE.MSGPA50_Id = :Id ORDER BY AE.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (!q.Eof()) {
        total = MoedaDv(q.Fields(0));
        return true;
    }
    q.SetSQL("SELECT IFNULL(P.Tarifa, 0) + IFNULL(P.TaxaEmb, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) "
             "  + IFNULL(P.Balsa, 0) + IFNULL((SELECT C.IntermediacaoValor FROM DaROD.MSGPA50Complemento AS C "
             "    WHERE C.MSGPA50_Id = P.Id ORDER BY C.Id LIMIT 1), 0) AS Total "
             "FROM DaROD.MSGPA50 AS P JOIN VendaItemBPe AS VB ON VB.MSGPA50_Id = P.Id "
             "JOIN Venda ON Venda.Id = VB.Venda_Id AND Venda.Confirmada = 1 "
             "WHERE P.Id = :Id AND (Venda.Sistema = 'portais' OR P.TipoBilh = '15') LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.Eof()) return false;
    total = MoedaDv(q.Fields(0));
    return true;
}

void CampoDv(std::vector<platform::PacketField>& f, const char* n, FieldType t, int size = 0) {
    platform::PacketField p;
    p.Name = n;
    p.Type = t;
    p.Size = size;
    f.push_back(p);
}

std::vector<platform::PacketField> CamposResultado(bool v1) {
    std::vector<platform::PacketField> f;
    auto campo = [&](const char* n, FieldType t, int size = 0) { CampoDv(f, n, t, size); };
    campo("Passagem_Id", FieldType::Integer);
    campo("Passagem_Empresa", FieldType::String, 5);
    campo("Passagem_Modelo", FieldType::String, 10);
    campo("Passagem_Serie", FieldType::String, 5);
    campo("Passagem_Bilhete", FieldType::String, 10);
    campo("Empresa_CodigoNome", FieldType::String, 70);
    campo("AgenciaEmitente_CodigoNome", FieldType::String, 70);
    campo("TipoBilhete_Codigo", FieldType::String, 2);
    campo("TipoBilhete_CodigoDescricao", FieldType::String, 30);
    campo("Linha_CodigoDescricao", FieldType::String, 70);
    campo("Sentido", FieldType::String, 5);
    campo("DataVenda", FieldType::DateTime);
    campo("DataSaida", FieldType::DateTime);
    campo("HoraSaida", FieldType::DateTime);
    campo("Categoria", FieldType::String, 2);
    campo("NomePass", FieldType::String, v1 ? 70 : 100);
    campo("NumDoc", FieldType::String, 30);
    campo("DataViagem", FieldType::DateTime);
    campo("HoraViagem", FieldType::DateTime);
    campo("Poltrona", FieldType::String, 2);
    campo("Origem_CodigoNome", FieldType::String, 70);
    campo("Destino_CodigoNome", FieldType::String, 70);
    campo("Embarque_CodigoNome", FieldType::String, 70);
    campo("Desembarque_CodigoNome", FieldType::String, 70);
    for (const char* n : {"Tarifa", "Seguro", "Pedagio", "Outros", "TaxaEmbarque", "Intermediacao", "TaxaServicoValor",
                          "Descontos", "TotalPago", "Multa", "TotalCashback", "TotalDevolver", "DevolverViaAgencia",
                          "DevolverViaFatura"})
        campo(n, FieldType::Currency);
    for (const char* n : {"TemPagtoCartaoCredito", "TemPagtoCupomDesconto", "ALP_Id", "Venda_Id", "VendaTrecho_Id",
                          "VendaPagamento_VendaId", "PassagemVinculada_Id", "Contrato_Id", "Credito", "Cliente_Id"})
        campo(n, FieldType::Integer);
    campo("Cliente_Nome", FieldType::String, 70);
    campo("Cliente_NumDocto", FieldType::String, 30);
    campo("Cliente_Telefone", FieldType::String, 30);
    campo("VoucherSeguroViagem_Id", FieldType::Integer);
    campo("JaRemarcada", FieldType::Integer);
    campo("VoucherSeguroViagem_Valor", FieldType::Currency);
    campo("QtdItens", FieldType::Integer);
    if (v1) {
        campo("Pessoa_Id", FieldType::Integer);
        campo("Passageiro_Id", FieldType::Integer);
        campo("CodAgExt", FieldType::String, 5);
    }
    return f;
}

std::string CortarTexto(const std::string& s, int n) { return LeftChars(s, n); }

}  // namespace dv_verificacao
using namespace dv_verificacao;

// ---- publication, hook ----

namespace dv_verificacao {
TGancho<TSMDevolucao::TCancelarBPe> gCancelamentoBPe;
}  // namespace dv_verificacao
using namespace dv_verificacao;

void TSMDevolucao::DefinirCancelamentoBPe(TCancelarBPe f) { gCancelamentoBPe.Definir(std::move(f)); }
TSMDevolucao::TCancelarBPe TSMDevolucao::CancelamentoBPe() { return gCancelamentoBPe.Obter(); }

void TSMDevolucao::Publish(platform::rpc::MethodTable<TSMDevolucao>& t) {
    namespace rule = platform::rpc::rule;
    constexpr const char* kRegraDevolucao =
        "the session object and the refund's issuing agency are the principal's: a refund is made "
        "at the agency that pays it, for a ticket of any agency; only a valid ticket is refunded, "
        "once, for no more than its payments still hold; where agents keep cash sessions, one paid "
        "at the counter now needs the agent's open cash";
    using platform::rpc::Out;
    t.Publish("VerificarPassagemV1", &TSMDevolucao::VerificarPassagemV1,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("TemPagtoCartaoCredito"), Out("TemPagtoCupomDesconto"),
               "CobrarMulta", "DevolverTaxaEmbarque", "DevolverViaAgencia", "DevolverViaFatura", "TotalEmCashback",
               "pSessao", "cdsCashback", "ePermitirGerarDevolucao"}).Reads();
    t.Publish("VerificarPassagem", &TSMDevolucao::VerificarPassagem,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("TemPagtoCartaoCredito"), Out("TemPagtoCupomDesconto"),
               "CobrarMulta", "DevolverTaxaEmbarque", "DevolverViaAgencia", "DevolverViaFatura", "TotalEmCashback",
               "pSessao", "cdsCashback"}).Reads();
    t.Publish("VerificarPassagens", &TSMDevolucao::VerificarPassagens, {"pDevolucao_Id"}).Reads();
    t.Publish("VerificarPassagensMarcadas", &TSMDevolucao::VerificarPassagensMarcadas, {"pDevolucao_Id"}).Reads();
    t.Publish("VerificarVendaCasada", &TSMDevolucao::VerificarVendaCasada, {"pPassagens"}).Reads();
    t.Publish("ConfirmarDevolucaoPassagemV4", &TSMDevolucao::ConfirmarDevolucaoPassagemV4,
              {"cdsDados", "cdsCashback", "pSessao", "pDevolucaoPassagemV2", "pContaReembolso"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
    t.Publish("ConfirmarDevolucaoPassagemV3", &TSMDevolucao::ConfirmarDevolucaoPassagemV3,
              {"cdsDados", "cdsCashback", "pSessao", "pDevolucaoPassagemV2"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
    t.Publish("ConfirmarDevolucaoPassagemV2", &TSMDevolucao::ConfirmarDevolucaoPassagemV2,
              {"cdsDados", "pSessao", "pDevolucaoPassagemV2"})
        .Writes(rule::Owner | rule::State, kRegraDevolucao);
    t.Publish("ConfirmarDevolucaoPassagem", &TSMDevolucao::ConfirmarDevolucaoPassagem,
              {"pDevolucao_Id", "pSessao", "pSolicitacao", Out("ePagamentoPrazo")})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's and the refund's issuing agency is the principal's "
                "(a request recording none is refused); a request is confirmed once, under its lock, and "
                "a reversed one not at all");
    t.Publish("DevolucaoCartaoKaCARD", &TSMDevolucao::DevolucaoCartaoKaCARD,
              {"iSeccionamento_Id", "iDevolucaoPassagem_Id", "iVenda_Id", "iALP_Id", "cValor"})
        .Writes(rule::Owner,
                "the agency is the principal's and a sale named is the principal's agency's (one "
                "recording no agency is refused)");
    t.Publish("GerarEmailDevolucao", &TSMDevolucao::GerarEmailDevolucao, {"pDevolucao_Id"})
        .Writes(rule::Owner,
                "the refund's issuing agency is the principal's (a request recording none is refused)");
    t.Publish("DevolucaoPassagemItem", &TSMDevolucao::DevolucaoPassagemItem,
              {"pDevolucao_Id", "pEmpresa", "pSerie", "pModelo", "pBilhete", "pDevolverTaxaEmbarque", "pCobrarComissao",
               "pSessao"}).Reads();
    t.Publish("CarregarDevolucao", &TSMDevolucao::CarregarDevolucao, {"pId"}).Reads();
    t.Publish("CarregarDevolucaoPassagemPorId", &TSMDevolucao::CarregarDevolucaoPassagemPorId, {"pId"}).Reads();
    t.Publish("CarregarDevolucaoPassagemV2", &TSMDevolucao::CarregarDevolucaoPassagemV2, {"pDevolucaoPassagemV2"}).Reads();
    t.Publish("ExecuteItens", &TSMDevolucao::ExecuteItens, {"pDados"})
        .Writes(rule::Owner | rule::State,
                "the refund's issuing agency is the principal's (a request recording none is refused) for "
                "every item's request; items change only on a request neither confirmed nor reversed, "
                "under its lock");
    t.Publish("DevolucaoConfirmada", &TSMDevolucao::DevolucaoConfirmada, {"pDevolucao_Id"}).Reads();
    t.Publish("DevolucaoNumero", &TSMDevolucao::DevolucaoNumero, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("ProtocoloDevolucao", &TSMDevolucao::ProtocoloDevolucao, {"pDevolucao_Id"}).Reads();
    t.Publish("TipoDeDevolucao", &TSMDevolucao::TipoDeDevolucao, {"pTipo_Id"}).Reads();
    t.Publish("CarregarSeguroViagemCrianca", &TSMDevolucao::CarregarSeguroViagemCrianca, {"pId"}).Reads();
    t.Publish("Execute", &TSMDevolucao::Execute, {"pDevolucao"})
        .Writes(rule::Owner | rule::State,
                "the agency named is the principal's and an existing request's issuing agency is too (one "
                "recording none is refused); confirmation and number stay as stored");
    t.Publish("ExcluirItemDevolucao", &TSMDevolucao::ExcluirItemDevolucao, {"pDevolucao_Id", "pMSGPA50_Id"})
        .Writes(rule::Owner | rule::State,
                "the refund's issuing agency is the principal's (a request recording none is refused); "
                "items change only on a request neither confirmed nor reversed, under its lock");
    t.Publish("AlterarAgenciaEmitente", &TSMDevolucao::AlterarAgenciaEmitente, {"pDevolucao_Id", "pAgencia_Id"})
        .Writes(rule::Permission | rule::Owner,
                "on a terminal the principal needs the user administration permission (the support "
                "module's corrections); the refund's issuing agency is the principal's (a request "
                "recording none is refused) and the agency set is the principal's");
    t.Publish("AlterarDataCaixa", &TSMDevolucao::AlterarDataCaixa, {"pDevolucao_Id", "pDataCaixa"})
        .Writes(rule::Permission | rule::Owner,
                "on a terminal the principal needs the user administration permission (the support "
                "module's cash-date corrections); the refund's issuing agency is the principal's (a "
                "request recording none is refused)");
    t.Publish("DevolverSaldoCliente", &TSMDevolucao::DevolverSaldoCliente, {"pDevolucao_Id", "Sessao"})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's and the refund's issuing agency is the principal's "
                "(a request recording none is refused); the balance is paid once, under its lock");
    t.Publish("EstornarDevolucao", &TSMDevolucao::EstornarDevolucao, {"pDevolucao_Id", "pNumero", "pObs", "Sessao"})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's and the refund's issuing agency is the principal's "
                "(a request recording none is refused); only a confirmed request is reversed, once, under "
                "its lock, and not once an SCD document of it was paid or when it gave money back to a "
                "credit card, as cashback or to the wallet; its tickets take their seats back "
                "under the seat guard (refused when a seat was sold or reserved meanwhile) and what it "
                "took out of a cash comes back as an entry in the agent's open cash");
    t.Publish("VerificarSCD", &TSMDevolucao::VerificarSCD, {"pLocalizador"}).Reads();
    t.Publish("ConsultarDevolucaoItemSCD", &TSMDevolucao::ConsultarDevolucaoItemSCD,
              {"pDevolucaoPassagem_Id", "pPassagem_Id"}).Reads();
    t.Publish("ImpressaoReciboSCD", &TSMDevolucao::ImpressaoReciboSCD, {"pDevolucaoPassagemItem_Id"}).Reads();
    t.Publish("VerificarAutorizacaoImpressaoSCD", &TSMDevolucao::VerificarAutorizacaoImpressaoSCD, {"pPassagem_Id"}).Reads();
    t.Publish("ConfirmarAutorizacaoImpressaoSCD", &TSMDevolucao::ConfirmarAutorizacaoImpressaoSCD,
              {"pPassagem_Id", "pSessao", Out("pMsg")})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's; an authorisation is used for printing once, under "
                "its lock");
    t.Publish("ConfirmarBaixaSCD", &TSMDevolucao::ConfirmarBaixaSCD,
              {"pDevolucaoPassagemItem_Id", "pSeccionamento_Id", "pPassagem_Id", "pValor", "pSessao", Out("pMsg")})
        .Writes(rule::Owner | rule::State,
                "the session object and the agency are the principal's; an SCD item is paid out once, "
                "under its lock, and only while its refund stands and its ticket is refunded by that "
                "refund alone");
    t.Publish("ConsultarPagamentosDisponiveis", &TSMDevolucao::ConsultarPagamentosDisponiveis,
              {"pPassagem_Id", Out("ValorDinheiro"), Out("ValorCredito"), Out("ValorCashback"),
               Out("ValorCarteiraDigital")}).Reads();
    t.Publish("ImprimirReciboPagamento", &TSMDevolucao::ImprimirReciboPagamento, {"pDevolucao_Id"}).Reads();
}

// ---- permission, fine ----

bool TSMDevolucao::VerificarPermissao(const std::string& Permissao, int32_t IdUser) {
    return dadosreferencia::VerificarPermissao(*VelumarServidor->ConexaoMysqlLeitura(), Permissao, IdUser);
}

platform::Currency TSMDevolucao::CalcularMulta(Currency Base) { return RoundTo(Base * Currency::FromRaw(500), -2); }

// ---- the checks ----

platform::Variant TSMDevolucao::VerificarPassagemV1(const std::string& pEmpresa, const std::string& pModelo,
                                                    const std::string& pSerie, const std::string& pBilhete,
                                                    bool& TemPagtoCartaoCredito, bool& TemPagtoCupomDesconto,
                                                    bool CobrarMulta, bool DevolverTaxaEmbarque,
                                                    Currency DevolverViaAgencia, Currency DevolverViaFatura,
                                                    Currency TotalEmCashback, TSessao& pSessao, Variant& cdsCashback,
                                                    bool ePermitirGerarDevolucao) {
    TemPagtoCartaoCredito = TemPagtoCupomDesconto = false;
    return Verificar(TVersaoVerificacao::V1, pEmpresa, pModelo, pSerie, pBilhete, CobrarMulta, DevolverTaxaEmbarque,
                     DevolverViaAgencia, DevolverViaFatura, TotalEmCashback, pSessao, cdsCashback,
                     ePermitirGerarDevolucao);
}

platform::Variant TSMDevolucao::VerificarPassagem(const std::string& pEmpresa, const std::string& pModelo,
                                                  const std::string& pSerie, const std::string& pBilhete,
                                                  bool& TemPagtoCartaoCredito, bool& TemPagtoCupomDesconto,
                                                  bool CobrarMulta, bool DevolverTaxaEmbarque,
                                                  Currency DevolverViaAgencia, Currency DevolverViaFatura,
                                                  Currency TotalEmCashback, TSessao& pSessao, Variant& cdsCashback) {
    TemPagtoCartaoCredito = TemPagtoCupomDesconto = false;
    return Verificar(TVersaoVerificacao::V0, pEmpresa, pModelo, pSerie, pBilhete, CobrarMulta, DevolverTaxaEmbarque,
                     DevolverViaAgencia, DevolverViaFatura, TotalEmCashback, pSessao, cdsCashback, false);
}

platform::Variant TSMDevolucao::Verificar(TVersaoVerificacao versao, const std::string& pEmpresa,
                                          const std::string& pModelo, const std::string& pSerie,
                                          const std::string& pBilhete, bool CobrarMulta, bool DevolverTaxaEmbarque,
                                          Currency DevolverViaAgencia, Currency DevolverViaFatura,
                                          Currency TotalEmCashback, TSessao& pSessao, Variant& cdsCashback,
                                          bool ePermitirGerarDevolucao) {
    VerificarPrincipalSessao(pSessao);
    const bool v1 = versao == TVersaoVerificacao::V1;
    {
        // The cashback packet comes back empty, with its one field.
        std::vector<platform::PacketField> f;
        CampoDv(f, "Venda_Id", FieldType::Integer);
        cdsCashback = platform::Variant(std::shared_ptr<const platform::DataPacket>(std::make_shared<platform::DataPacket>(f)));
    }
    TParametro& par = ParametroGlobal();
    const bool scd = par.AsBoolean("HabilitaDevolucaoSCD");
    std::string tipoSituacao = par.AsString("TipoSituacaoDevolucaoDinheiro");
    if (platform::Trim(tipoSituacao).empty()) tipoSituacao = "Devolução";
    par.AsString("TempoCancelarPassagem");

    const std::string modelo = PadLeft(pModelo, 10), serie = PadLeft(pSerie, 5), bilhete = PadZeros(pBilhete, 10);
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    platform::Query q(&c);
    auto chave = [&](platform::Query& x) {
        x.ParamByName("Empresa").SetAsString(pEmpresa);
        x.ParamByName("Modelo").SetAsString(modelo);
        x.ParamByName("Serie").SetAsString(serie);
        x.ParamByName("Bilhete").SetAsString(bilhete);
    };
    q.SetSQL("SELECT VendaTrechoItem.VendaTrecho_Id FROM DaRod.MSGPA50 AS Passagem  JOIN VendaTrechoItem ON "
             "VendaTrechoItem.MSGPA50_Id = Passagem.Id WHERE Passagem.Codigo = :Empresa AND Passagem.Modelo = :Modelo "
             "AND Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete AND Passagem.SitBilh = 'N' LIMIT 1");
    chave(q);
    q.Open();
    const int32_t trecho = q.Eof() ? 0 : InteiroDv(q.Fields(0));
    q.SetSQL("SELECT SitBilh FROM DaRod.MSGPA50 WHERE Codigo = :Empresa AND Modelo = :Modelo AND Serie = :Serie AND "
             "Bilhete = :Bilhete ORDER BY Id LIMIT 1");
    chave(q);
    q.Open();
    if (!q.Eof()) {
        const std::string sit = TextoDv(q.Fields(0));
        if (sit == "D") throw platform::Exception("A passagem informada já foi devolvida!");
        if (sit == "C") throw platform::Exception("A passagem informada está cancelada!");
    }

    std::string sql =
        std::string("SELECT P.Id AS Passagem_Id, P.Codigo, P.Modelo, P.Serie, P.Bilhete, P.TipoBilh, P.Tarifa, P.Seguro, "
                    "P.Pedagio, P.Balsa, P.TaxaEmb, P.Poltrona, P.NomePass, P.NumDoc, P.Categ, P.Venda AS DataVenda, "
                    "P.Saida, P.HorInic, P.Viagem, CAST(NULLIF(P.Viagem, '') AS DATE) AS DataViagem, P.HorPart, P.Sentido, P.CodAgExt, "
                    "IFNULL(C.IntermediacaoValor, 0) AS Intermediacao, IFNULL(C.TaxaServicoValor, 0) AS TaxaServico, "
                    "IFNULL(C.Pessoa_Id, 0) AS Pessoa_Id, IFNULL(C.Passageiro_Id, 0) AS Passageiro_Id, ") +
        kDescontos + " AS Descontos, " +
        "IFNULL(P.Tarifa, 0) + IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0) + IFNULL(P.Seguro, 0) "
        "+ IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + IFNULL(P.TaxaEmb, 0) - " +
        kDescontos + " AS Passagem_TotalPago, " +
        "EXISTS(SELECT 1 FROM VendaRemarcacao AS VR WHERE VR.Msgpa50_Id = P.Id) AS JaRemarcada, "
        "EXISTS(SELECT 1 FROM PassagemVinculo AS V3 WHERE V3.Passagem_Id_Vinculada = P.Id AND V3.Tipo = 3) AS "
        "JaSubstituida, "
        "EXISTS(SELECT 1 FROM PassagemVinculo AS V9 JOIN DaROD.MSGPA50 AS M ON M.Id = V9.Passagem_Id_Vinculada "
        "  WHERE V9.Passagem_Id_Principal = P.Id AND V9.Tipo = 9 AND M.TipoBilh = '25') AS TemPassagemMulta, "
        "IF(IFNULL(TRIM(P.Poltrona), '') <> '' AND NULLIF(P.Viagem, '') IS NOT NULL AND "
        "   TIMESTAMP(P.Viagem, IFNULL(P.HorPart, '00:00:00')) < CURRENT_TIMESTAMP, 1, 0) AS ViagemRealizada, "
        "IF(IFNULL(TRIM(P.Poltrona), '') = '' AND NULLIF(P.Viagem, '') IS NOT NULL, 1, 0) AS PassagemNaoEmbarcada, " +
        kFaturada + " AS Faturada, " + "IFNULL((SELECT PI.Cancelado " + kFormulario + "), 0) AS Cancelado, " +
        "IFNULL((SELECT PI.Extraviado " + kFormulario + "), 0) AS Extraviado, " + kVendaDaPassagem + " AS Venda_Id, " +
        "IFNULL((SELECT AP.ALP_Id FROM ALPPassagemEmitida AS AE JOIN ALPPassagem AS AP ON AP.Id = AE.ALPPassagem_Id "
        "  WHERE AE.MSGPA50_Id = P.Id ORDER BY AE.Id LIMIT 1), 0) AS ALP_Id, "
        "AgEmit.Id AS AgenciaEmitente_Id, CONCAT(IFNULL(AgEmit.Codigo, P.CodAgExt), ' - ', IFNULL(AgEmit.Nome, '')) AS "
        "AgenciaEmitente_CodigoNome, "
        "IFNULL((SELECT VS.Passagem_Id_Vinculada FROM PassagemVinculo AS VS WHERE VS.Passagem_Id_Principal = P.Id AND "
        "  VS.Tipo = :TIPOPassagemVinculo_SeguroViagem ORDER BY VS.Id LIMIT 1), 0) AS VoucherSeguroViagem_Id, "
        "IFNULL((SELECT M.Tarifa FROM PassagemVinculo AS VS JOIN DaROD.MSGPA50 AS M ON M.Id = VS.Passagem_Id_Vinculada "
        "  WHERE VS.Passagem_Id_Principal = P.Id AND VS.Tipo = :TIPOPassagemVinculo_SeguroViagem ORDER BY VS.Id "
        "  LIMIT 1), 0) AS VoucherSeguroViagem_Valor, "
        "IFNULL((SELECT VC.Passagem_Id_Vinculada FROM PassagemVinculo AS VC WHERE VC.Passagem_Id_Principal = P.Id AND "
        "  VC.Tipo = :TIPOPassagemVinculo_Crianca ORDER BY VC.Id LIMIT 1), 0) AS PassagemVinculada_Id, "
        "IFNULL((SELECT PT.Contrato_Id FROM PassagemTemp AS PT WHERE PT.A50Codigo = P.Codigo AND PT.A50cModelo = "
        "  P.Modelo AND PT.A50cSerie = P.Serie AND PT.A50cBilhete = P.Bilhete ORDER BY PT.Id LIMIT 1), 0) AS "
        "Contrato_Id, "
        "IFNULL(VTI.VendaTrecho_Id, 0) AS VendaTrecho_Id, "
        "CONCAT(P.Codigo, ' - ', IFNULL(Empresa.NomeUsual, IFNULL(Empresa.Nome, ''))) AS Empresa_CodigoNome, "
        "CONCAT(IFNULL(P.TipoBilh, ''), ' - ', IFNULL(TB.Descricao, '')) AS TipoBilhete_CodigoDescricao, "
        "CONCAT(IFNULL(P.CodLin, ''), ' - ', IFNULL(LO.Nome, ''), ' x ', IFNULL(LD.Nome, '')) AS "
        "Linha_CodigoDescricao, "
        "CONCAT(P.CodOrig, ' - ', IFNULL(SO.Nome, '')) AS Origem_CodigoNome, "
        "CONCAT(P.CodDes, ' - ', IFNULL(SD.Nome, '')) AS Destino_CodigoNome, "
        "CONCAT(IFNULL(P.CodEmb, ''), ' - ', IFNULL(SE.Nome, '')) AS Embarque_CodigoNome, "
        "CONCAT(IFNULL(P.Desemb, ''), ' - ', IFNULL(SDe.Nome, '')) AS Desembarque_CodigoNome "
        "FROM DaROD.MSGPA50 AS P "
        "LEFT JOIN DaROD.MSGPA50Complemento AS C ON C.Id = (SELECT MIN(X.Id) FROM DaROD.MSGPA50Complemento AS X "
        "  WHERE X.MSGPA50_Id = P.Id) "
        "JOIN PessoaEmpresa AS PE ON PE.Codigo = P.Codigo "
        "LEFT JOIN Pessoa AS Empresa ON Empresa.Id = PE.Pessoa_Id "
        "LEFT JOIN Seccionamento AS AgEmit ON AgEmit.Codigo = P.CodAgExt "
        "LEFT JOIN Seccionamento AS SO ON SO.Codigo = P.CodOrig "
        "LEFT JOIN Seccionamento AS SD ON SD.Codigo = P.CodDes "
        "LEFT JOIN Seccionamento AS SE ON SE.Codigo = P.CodEmb "
        "LEFT JOIN Seccionamento AS SDe ON SDe.Codigo = P.Desemb "
        "LEFT JOIN TipoBilhete AS TB ON TB.Codigo = P.TipoBilh "
        "LEFT JOIN Linha ON Linha.Codigo = P.CodLin "
        "LEFT JOIN Seccionamento AS LO ON LO.Id = Linha.SeccionamentoOrigem_Id "
        "LEFT JOIN Seccionamento AS LD ON LD.Id = Linha.SeccionamentoDestino_Id "
        "LEFT JOIN VendaTrechoItem AS VTI ON VTI.Id = (SELECT MIN(Y.Id) FROM VendaTrechoItem AS Y WHERE Y.MSGPA50_Id = "
        "  P.Id) "
        "WHERE P.SitBilh = 'N' AND ";
    if (trecho > 0)
        sql += "P.Id IN (SELECT MSGPA50_Id FROM VendaTrechoItem WHERE VendaTrecho_Id = :Trecho) ORDER BY P.Id";
    else
        sql += "P.Codigo = :Empresa AND P.Modelo = :Modelo AND P.Serie = :Serie AND P.Bilhete = :Bilhete AND NOT "
               "EXISTS(SELECT 1 FROM DevolucaoPassagemItem AS DI WHERE DI.MSGPA50_Id = P.Id) ORDER BY P.Id LIMIT 1";
    q.SetSQL(sql);
    q.ParamByName("TIPOPassagemVinculo_SeguroViagem").SetAsInteger(11);
    q.ParamByName("TIPOPassagemVinculo_Crianca").SetAsInteger(2);
    if (trecho > 0) q.ParamByName("Trecho").SetAsInteger(trecho);
    else chave(q);
    q.Open();
    if (q.Eof())
        throw platform::Exception("Passagem não encontrada ou indisponível no sistema.\r\rEmpresa: " + pEmpresa +
                                  "\rModelo: " + platform::Trim(pModelo) + "\rSérie: " + platform::Trim(pSerie) +
                                  "\rBilhete: " + bilhete);

    auto pacote = std::make_shared<platform::DataPacket>(CamposResultado(v1));
    TServicoContratos contratos(conexoessessao::Gravacao, conexoessessao::Leitura);
    TConsultasVenda consultas;
    const int32_t usuario = pSessao.Usuario_Id;
    try {
        for (; !q.Eof(); q.Next()) {
            const int32_t passagem = InteiroDv(q.FieldByName("Passagem_Id"));
            const std::string tipo = TextoDv(q.FieldByName("TipoBilh"));
            const int32_t venda = InteiroDv(q.FieldByName("Venda_Id"));
            const Currency totalPassagem = MoedaDv(q.FieldByName("Passagem_TotalPago"));
            platform::Query x(&c);

            // 1. Boarding recorded.
            x.SetSQL("SELECT EI.DataHoraEmbarque, CONCAT(IFNULL(S.Codigo, ''), ' - ', IFNULL(S.Nome, '')) AS Agencia "
                     "FROM EmbarqueItem AS EI LEFT JOIN Embarque AS E ON E.Id = EI.Embarque_Id LEFT JOIN Seccionamento "
                     "AS S ON S.Id = E.Agencia_Id WHERE EI.MSGPA50_Id = :Id ORDER BY EI.Id LIMIT 1");
            x.ParamByName("Id").SetAsInteger(passagem);
            x.Open();
            if (!x.Eof()) {
                const std::string agencia = TextoDv(x.FieldByName("Agencia"));
                const std::string quando = TextoDv(x.FieldByName("DataHoraEmbarque"));
                x.SetSQL("SELECT M.Codigo, M.Modelo, M.Serie, M.Bilhete FROM PassagemVinculo AS V JOIN DaROD.MSGPA50 "
                         "AS M ON M.Id = V.Passagem_Id_Vinculada WHERE V.Passagem_Id_Principal = :Id AND V.Tipo = 3 "
                         "ORDER BY V.Id LIMIT 1");
                x.ParamByName("Id").SetAsInteger(passagem);
                x.Open();
                if (x.Eof())
                    throw platform::Exception("Embarque já realizado!\r\nAgência: " + agencia +
                                              " \r\nData e hora do embarque: " + quando);
                throw platform::Exception("BP-e já emitido para este VOUCHER\r\nBP-e " + TextoDv(x.Fields(0)) + " / " +
                                          platform::Trim(TextoDv(x.Fields(1))) + " / " +
                                          platform::Trim(TextoDv(x.Fields(2))) + " / " +
                                          PadZeros(TextoDv(x.Fields(3)), 10) + ".");
            }
            const int32_t alp = InteiroDv(q.FieldByName("ALP_Id"));
            if (alp) {
                x.SetSQL("SELECT 1 FROM TransacaoFidelidadeResgate WHERE Referencia_Id = :Alp AND ReferenciaTipo = "
                         "'Alp' LIMIT 1");
                x.ParamByName("Alp").SetAsInteger(alp);
                x.Open();
                if (!x.Eof())
                    throw platform::Exception("A compra da passagem informada foi realizada através de troca de "
                                              "pontos. \r\nNão é possível realizar a devolução!");
            }
            if (InteiroDv(q.FieldByName("JaRemarcada")) == 1) throw platform::Exception(SituacaoDv("com viagem remarcada"));
            if (InteiroDv(q.FieldByName("JaSubstituida")) == 1 && InteiroDv(q.FieldByName("TemPassagemMulta")) == 1 &&
                !VerificarPermissao("actPermitirDevolucaoDePassagemRemarcada", usuario))
                throw platform::Exception("A passagem informada foi realizada através de remarcação.\r\nNão é "
                                          "possível realizar a devolução!");
            if (tipo == "27")
                throw platform::Exception("A passagem informada não pode ser devolvida.\r\nSeguro viagem vinculado "
                                          "com VOUCHER!");
            if (tipo == "02" && !VerificarPermissao("actPermitirDevolucaoRequisitada", usuario))
                throw platform::Exception("Devolução de passagem requisitada não disponível!\r\n\r\nUse a "
                                          "substituição de passagem para remarcar esta passagem\r\nou entre em "
                                          "contato com o comercial!");
            // 7. Withdrawal period of remote sales.
            bool arrependimento = false;
            if (venda) {
                auto dados = platform::DataPacket::FromVariant(contratos.DadosDaVenda(venda));
                if (dados->RowCount() > 0) {
                    auto valor = [&](const char* f) {
                        const int i = dados->FieldIndex(f);
                        return i < 0 ? std::string() : dados->Value(0, size_t(i)).AsString();
                    };
                    const std::string sistema = valor("Sistema"), tipoVenda = valor("Tipo"),
                                      pagamento = valor("VendaPagamento_Tipo");
                    bool remota = platform::SameText(tipoVenda, "Televenda") ||
                                  platform::SameText(pagamento, "Pagamento por Link");
                    if (v1) {
                        for (const char* s : {"portais", "ecommerce", "app_brevona", "app_kamais"})
                            remota = remota || platform::SameText(sistema, s);
                    } else {
                        remota = platform::SameText(sistema, "portais") || platform::SameText(sistema, "kapassagem") ||
                                 platform::SameText(sistema, "ecommerce") ||
                                 (platform::SameText(sistema, "VRK") && remota);
                    }
                    if (remota) {
                        const int32_t prazo = par.AsInteger("PrazoDireitoDeArrependimento");
                        if (prazo != 0) {
                            const platform::TDateTime dataVenda = q.FieldByName("DataVenda").IsNull()
                                                                      ? platform::Today()
                                                                      : q.FieldByName("DataVenda").AsDateTime();
                            arrependimento = platform::DaysBetween(platform::Today(), platform::DateOf(dataVenda)) <=
                                             (prazo < 0 ? -int64_t(prazo) : int64_t(prazo));
                        }
                    }
                }
            }
            // 8. A booked trip near its departure.
            const bool temViagem = !q.FieldByName("DataViagem").IsNull();
            const platform::TDateTime dataViagem =
                temViagem ? q.FieldByName("DataViagem").AsDateTime() : platform::TDateTime();
            if (temViagem) {
                const platform::TDateTime hora =
                    q.FieldByName("HorPart").IsNull() ? platform::TDateTime() : q.FieldByName("HorPart").AsDateTime();
                const platform::TDateTime limite = platform::IncMinute(
                    platform::TDateTime(platform::DateOf(dataViagem) + platform::TimeOf(hora)), -par.AsInteger("MaxAntDevolverPassagem"));
                const int32_t agEmit = InteiroDv(q.FieldByName("AgenciaEmitente_Id"));
                if (dadosreferencia::DataHoraSeccionamento(*VelumarServidor->ConexaoMysqlGravacao(), agEmit) >= limite &&
                    !VerificarPermissao("actPermitirDevolucaoEmbarqueConfigurado", usuario))
                    throw platform::Exception("Passagem com o embarque configurado!\r\rO prazo máximo era até " +
                                              platform::DateTimeToStr(limite) + "\r" +
                                              "para a devolução dessa passagem.");
            }
            // 9. Expired.
            x.SetSQL("SELECT Func_PassagemDataVendaOriginal(:Id) AS Data");
            x.ParamByName("Id").SetAsInteger(passagem);
            x.Open();
            if (!x.Fields(0).IsNull() &&
                platform::Today() > platform::IncMonth(platform::DateOf(x.Fields(0).AsDateTime()), 12) &&
                !VerificarPermissao("actPermitirDevolucaoDePassagemVencida", usuario))
                throw platform::Exception(SituacaoDv("vencida.\rNão é possível fazer a devolução sem permissão"));
            const bool realizada = InteiroDv(q.FieldByName("ViagemRealizada")) == 1;
            if (!VerificarPermissao("actPermitirDevolucaoEmbarqueConfigurado", usuario) && realizada)
                throw platform::Exception(SituacaoDv(
                    "com a viagem realizada\r\nNão é possível fazer a devolução: Use a substtiuição/remarcação"));
            if (!VerificarPermissao("actPermitirDevolucaoPassagemForaDoPrazo", usuario) &&
                InteiroDv(q.FieldByName("PassagemNaoEmbarcada")) == 0 && realizada)
                throw platform::Exception(SituacaoDv("com a viagem realizada\r\ne sem o evento de não embarque "
                                                   "registrado.\r\n\r\nNão é possível fazer a devolução:\r\nUse a "
                                                   "substtiuição/remarcação"));
            // 12. A payment link not yet paid.
            if (venda) {
                x.SetSQL("SELECT VP.Id, (SELECT S.Id FROM VendaPagamentoSituacao AS S WHERE S.VendaPagamento_Id = VP.Id "
                         "  AND S.Situacao = 'Aprovado' ORDER BY S.Id DESC LIMIT 1) AS Aprovado FROM VendaPagamento AS "
                         "VP WHERE VP.Venda_Id = :Venda AND VP.Tipo = 'Pagamento por link' ORDER BY VP.Id DESC LIMIT 1");
                x.ParamByName("Venda").SetAsInteger(venda);
                x.Open();
                if (!x.Eof() && x.FieldByName("Aprovado").IsNull())
                    throw platform::Exception(SituacaoDv(
                        "como \"Pendente de pagamento\".\rPagamento por link não identificado.\r\rNão é possível "
                        "realizar a devolução dessa passagem.\rTente realizar o cancelamento de passagem"));
            }
            if (InteiroDv(q.FieldByName("Faturada")) == 1) throw platform::Exception(SituacaoDv("faturada"));
            if (InteiroDv(q.FieldByName("Cancelado")) == 1) throw platform::Exception(SituacaoDv("cancelada"));
            if (InteiroDv(q.FieldByName("Extraviado")) == 1) throw platform::Exception(SituacaoDv("extraviada"));
            if (totalPassagem == Currency()) {
                if (tipo == "11")
                    throw platform::Exception("A passagem informada é idoso gratuita.\r\nNão é possível fazer a "
                                              "devolução: Realize o evento não embarque.");
                if (v1 && tipo == "10")
                    throw platform::Exception("A passagem informada é jovem gratuito.\r\nNão é possível fazer a "
                                              "devolução: Realize o evento não embarque.");
                if (v1 && tipo == "06")
                    throw platform::Exception("A passagem informada é passe deficiente.\r\nNão é possível fazer a "
                                              "devolução: Realize o evento não embarque.");
            }

            // Amounts.
            const Currency taxa = MoedaDv(q.FieldByName("TaxaEmb"));
            const Currency voucherSeguro = MoedaDv(q.FieldByName("VoucherSeguroViagem_Valor"));
            Currency totalPago = (DevolverTaxaEmbarque ? totalPassagem : totalPassagem - taxa) + voucherSeguro;
            Currency multa;
            if (CobrarMulta && !arrependimento)
                multa = CalcularMulta(MoedaDv(q.FieldByName("Tarifa")) + MoedaDv(q.FieldByName("Intermediacao")) +
                                      MoedaDv(q.FieldByName("TaxaServico")));
            Currency totalDevolver = totalPago - multa;
            Currency totalCashback;
            bool comCashback = false;
            const bool cupom = consultas.ValidarPassagemComCupomDesconto(passagem);

            // Money sources: a web-sold ticket (or the BP-e ticket of one) goes back whole;
            // any other by what its sale's payments still hold.
            int32_t base = passagem;
            if (platform::UpperCase(platform::Trim(TextoDv(q.FieldByName("Modelo")))).rfind("BPE", 0) == 0) {
                x.SetSQL("SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id AND Tipo "
                         "= 10 ORDER BY Id DESC LIMIT 1");
                x.ParamByName("Id").SetAsInteger(passagem);
                x.Open();
                if (!x.Eof()) base = x.Fields(0).AsInteger();
            }
            Currency web;
            const bool vendaWeb = TotalWeb(c, base, web, true);
            std::vector<devolucao::TPagamentoDisponivel> pagamentos;
            if (!vendaWeb) {
                try {
                    Currency agencia, cartao, cashback;
                    x.SetSQL("SELECT Func_PassagemOriginal(:Id)");
                    x.ParamByName("Id").SetAsInteger(passagem);
                    x.Open();
                    Currency webOriginal;
                    if (!x.Fields(0).IsNull() && TotalWeb(c, x.Fields(0).AsInteger(), webOriginal, false)) agencia = webOriginal;
                    pagamentos = devolucao::PagamentosDisponiveis(c, passagem);
                    for (const auto& p : pagamentos) {
                        if (devolucao::TipoFatura(p.Tipo)) cartao += p.Disponivel;
                        else if (devolucao::TipoAgencia(p.Tipo)) agencia += p.Disponivel;
                        else if (devolucao::TipoCashback(p.Tipo)) cashback += p.Disponivel;
                    }
                    agencia -= DevolverViaAgencia;
                    cartao -= DevolverViaFatura;
                    cashback -= TotalEmCashback;
                    if (totalDevolver > cartao + agencia + cashback)
                        throw platform::Exception(kMsgPagamentosInsuficientes);
                    if (cashback > Currency()) {
                        comCashback = true;
                        if (totalDevolver <= cashback) {
                            totalCashback = totalDevolver;
                            totalDevolver = Currency();
                        } else {
                            totalCashback = cashback;
                            totalDevolver -= cashback;
                        }
                    }
                } catch (const std::exception& e) {
                    if (platform::IsLockConflict(e)) throw;
                    throw platform::Exception("Erro ao verificar total de pagamento a devolver disponível: " +
                                              platform::MessageOf(e));
                }
            }
            // Split.
            Currency agencia, fatura;
            if (pagamentos.empty()) {
                if (vendaWeb && web > Currency()) {
                    if (scd) {
                        if (v1 && tipo == "15" && !VerificarPermissao("actPermitirDevolucaoSCDBilheteInternet", usuario))
                            throw platform::Exception(
                                "Não é possível fazer a devolução SCD sem permissão para bilhete internet.");
                        agencia = web - multa;
                    } else {
                        fatura = web - multa;
                    }
                }
            } else {
                Currency resta = totalDevolver;
                for (const auto& p : pagamentos) {
                    const Currency t = p.Disponivel < resta ? p.Disponivel : resta;
                    if (devolucao::TipoFatura(p.Tipo)) fatura += t, resta -= t;
                    else if (devolucao::TipoAgencia(p.Tipo)) agencia += t, resta -= t;
                    else if (devolucao::TipoCashback(p.Tipo)) resta -= t;
                }
            }
            if (tipoSituacao == "Solicitação" && (!v1 || !ePermitirGerarDevolucao) && agencia != Currency()) {
                fatura += agencia;
                agencia = Currency();
            }
            const int credito = fatura > Currency() ? 1 : 0;
            if (tipo == "02") {
                agencia = Currency();
                fatura = totalDevolver;
            }

            // Customer.
            int32_t clienteId = 0;
            std::string clienteNome, clienteDoc, clienteFone;
            auto lerPessoa = [&](int32_t pessoa, bool documentoZero) {
                x.SetSQL("SELECT Pessoa.Id, Pessoa.Nome, COALESCE(NULLIF(PessoaFisica.CPF, ''), "
                         "NULLIF(PessoaJuridica.CNPJ, '')) AS Documento, COALESCE(NULLIF(Pessoa.Telefone1, ''), "
                         "NULLIF(Pessoa.Telefone2, ''), NULLIF(Pessoa.Telefone3, '')) AS Telefone FROM Pessoa LEFT JOIN "
                         "PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaJuridica ON "
                         "PessoaJuridica.Pessoa_Id = Pessoa.Id WHERE Pessoa.Id = :Id LIMIT 1");
                x.ParamByName("Id").SetAsInteger(pessoa);
                x.Open();
                if (x.Eof()) return false;
                clienteId = x.Fields(0).AsInteger();
                clienteNome = TextoDv(x.Fields(1));
                clienteDoc = TextoDv(x.Fields(2));
                if (clienteDoc.empty() && documentoZero) clienteDoc = "0";
                clienteFone = TextoDv(x.Fields(3));
                return true;
            };
            bool achouCliente = false;
            if (venda > 0) {
                x.SetSQL("SELECT IFNULL(Pessoa_Id_Cliente, 0) FROM Venda WHERE Id = :Id");
                x.ParamByName("Id").SetAsInteger(venda);
                x.Open();
                const int32_t cliente = x.Eof() ? 0 : InteiroDv(x.Fields(0));
                if (cliente) achouCliente = lerPessoa(cliente, false);
            }
            if (v1 && !achouCliente) {
                const int32_t pessoa = InteiroDv(q.FieldByName("Pessoa_Id"));
                const int32_t passageiro = InteiroDv(q.FieldByName("Passageiro_Id"));
                if (pessoa) lerPessoa(pessoa, true);
                else if (passageiro) lerPessoa(passageiro, true);
            }
            int32_t qtdItens = 0;
            if (venda) {
                x.SetSQL("SELECT COUNT(*) FROM VendaItemBPe WHERE Venda_Id = :Venda");
                x.ParamByName("Venda").SetAsInteger(venda);
                x.Open();
                qtdItens = x.Fields(0).AsInteger();
            }

            auto linha = pacote->AppendRow();
            auto por = [&](const char* f) -> platform::Variant& { return linha[pacote->FieldIndexOf(f)]; };
            auto data = [&](const platform::Field& f) {
                return f.IsNull() ? platform::Variant::Null() : platform::Variant(f.AsDateTime());
            };
            auto corte = [&](const std::string& s, int n) { return platform::Variant(CortarTexto(s, n)); };
            por("Passagem_Id") = platform::Variant(int64_t(passagem));
            por("Passagem_Empresa") = corte(TextoDv(q.FieldByName("Codigo")), 5);
            por("Passagem_Modelo") = corte(TextoDv(q.FieldByName("Modelo")), 10);
            por("Passagem_Serie") = corte(TextoDv(q.FieldByName("Serie")), 5);
            por("Passagem_Bilhete") = corte(TextoDv(q.FieldByName("Bilhete")), 10);
            por("Empresa_CodigoNome") = corte(TextoDv(q.FieldByName("Empresa_CodigoNome")), 70);
            por("AgenciaEmitente_CodigoNome") = corte(TextoDv(q.FieldByName("AgenciaEmitente_CodigoNome")), 70);
            por("TipoBilhete_Codigo") = corte(tipo, 2);
            por("TipoBilhete_CodigoDescricao") = corte(TextoDv(q.FieldByName("TipoBilhete_CodigoDescricao")), 30);
            por("Linha_CodigoDescricao") = corte(TextoDv(q.FieldByName("Linha_CodigoDescricao")), 70);
            por("Sentido") = platform::Variant(std::string(TextoDv(q.FieldByName("Sentido")) == "1" ? "Ida" : "Volta"));
            por("DataVenda") = data(q.FieldByName("DataVenda"));
            por("DataSaida") = data(q.FieldByName("Saida"));
            por("HoraSaida") = data(q.FieldByName("HorInic"));
            por("Categoria") = corte(TextoDv(q.FieldByName("Categ")), 2);
            por("NomePass") = corte(TextoDv(q.FieldByName("NomePass")), v1 ? 70 : 100);
            por("NumDoc") = corte(TextoDv(q.FieldByName("NumDoc")), 30);
            por("DataViagem") = temViagem ? platform::Variant(dataViagem) : platform::Variant::Null();
            por("HoraViagem") = data(q.FieldByName("HorPart"));
            por("Poltrona") = corte(TextoDv(q.FieldByName("Poltrona")), 2);
            for (const char* f : {"Origem_CodigoNome", "Destino_CodigoNome", "Embarque_CodigoNome", "Desembarque_CodigoNome"})
                por(f) = corte(TextoDv(q.FieldByName(f)), 70);
            por("Tarifa") = platform::Variant(MoedaDv(q.FieldByName("Tarifa")));
            por("Seguro") = platform::Variant(MoedaDv(q.FieldByName("Seguro")) + voucherSeguro);
            por("Pedagio") = platform::Variant(MoedaDv(q.FieldByName("Pedagio")));
            por("Outros") = platform::Variant(MoedaDv(q.FieldByName("Balsa")));
            por("TaxaEmbarque") = platform::Variant(DevolverTaxaEmbarque ? taxa : Currency());
            por("Intermediacao") = platform::Variant(MoedaDv(q.FieldByName("Intermediacao")));
            por("TaxaServicoValor") = platform::Variant(MoedaDv(q.FieldByName("TaxaServico")));
            por("Descontos") = platform::Variant(MoedaDv(q.FieldByName("Descontos")));
            por("TotalPago") = platform::Variant(totalPago);
            por("Multa") = platform::Variant(multa);
            if (comCashback) por("TotalCashback") = platform::Variant(totalCashback);
            por("TotalDevolver") = platform::Variant(totalDevolver);
            por("DevolverViaAgencia") = platform::Variant(agencia);
            por("DevolverViaFatura") = platform::Variant(fatura);
            por("TemPagtoCartaoCredito") = platform::Variant(int64_t(credito));
            por("TemPagtoCupomDesconto") = platform::Variant(int64_t(cupom ? 1 : 0));
            por("ALP_Id") = platform::Variant(int64_t(alp));
            por("Venda_Id") = platform::Variant(int64_t(venda));
            por("VendaTrecho_Id") = platform::Variant(int64_t(InteiroDv(q.FieldByName("VendaTrecho_Id"))));
            por("VendaPagamento_VendaId") = platform::Variant(int64_t(0));
            por("PassagemVinculada_Id") = platform::Variant(int64_t(InteiroDv(q.FieldByName("PassagemVinculada_Id"))));
            por("Contrato_Id") = platform::Variant(int64_t(InteiroDv(q.FieldByName("Contrato_Id"))));
            por("Credito") = platform::Variant(int64_t(credito));
            if (clienteId) {
                por("Cliente_Id") = platform::Variant(int64_t(clienteId));
                por("Cliente_Nome") = corte(clienteNome, 70);
                por("Cliente_NumDocto") = corte(clienteDoc, 30);
                por("Cliente_Telefone") = corte(clienteFone, 30);
            }
            const int32_t voucher = InteiroDv(q.FieldByName("VoucherSeguroViagem_Id"));
            if (voucher) por("VoucherSeguroViagem_Id") = platform::Variant(int64_t(voucher));
            por("VoucherSeguroViagem_Valor") = platform::Variant(voucherSeguro);
            por("QtdItens") = platform::Variant(int64_t(qtdItens));
            if (v1) {
                por("Pessoa_Id") = platform::Variant(int64_t(InteiroDv(q.FieldByName("Pessoa_Id"))));
                por("Passageiro_Id") = platform::Variant(int64_t(InteiroDv(q.FieldByName("Passageiro_Id"))));
                por("CodAgExt") = corte(TextoDv(q.FieldByName("CodAgExt")), 5);
            }
        }
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(pacote));
}

platform::Variant TSMDevolucao::VerificarPassagens(int32_t pDevolucao_Id) { return PassagensDaDevolucao(pDevolucao_Id, false); }
platform::Variant TSMDevolucao::VerificarPassagensMarcadas(int32_t pDevolucao_Id) {
    return PassagensDaDevolucao(pDevolucao_Id, true);
}

platform::Variant TSMDevolucao::PassagensDaDevolucao(int32_t pDevolucao_Id, bool marcadas) {
    const std::string naoEmbarcada =
        "(IFNULL(TRIM(P.Poltrona), '') = '' AND NULLIF(P.Viagem, '') IS NOT NULL AND IFNULL(P.TipoBilh, '') <> '11' "
        "AND IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + IFNULL(P.TaxaEmb, "
        "0) - " + std::string(kDescontos) + " > 0)";
    const std::string remarcada = "EXISTS(SELECT 1 FROM VendaRemarcacao AS VR WHERE VR.Msgpa50_Id = P.Id)";
    const std::string realizada =
        "(IFNULL(TRIM(P.Poltrona), '') <> '' AND NULLIF(P.Viagem, '') IS NOT NULL AND TIMESTAMP(P.Viagem, "
        "IFNULL(P.HorPart, '00:00:00')) < CURRENT_TIMESTAMP)";
    const std::string marcada = "(IFNULL(TRIM(P.Poltrona), '') <> '' AND NULLIF(P.Viagem, '') IS NOT NULL)";
    auto simNao = [](const std::string& e, const char* nome) {
        return "IF(" + e + ", 'Sim', 'Não') AS " + nome + ", ";
    };
    std::string sql =
        "SELECT P.Codigo, P.Modelo, P.Serie, P.Bilhete, CASE P.SitBilh WHEN 'N' THEN 'Normal' WHEN 'C' THEN "
        "'Cancelada' WHEN 'D' THEN 'Devolvida' ELSE P.SitBilh END AS Situacao, P.TipoBilh, "
        "IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + IFNULL(P.TaxaEmb, 0) - " +
        std::string(kDescontos) + " AS Passagem_Total, " + simNao(naoEmbarcada, "PassagemNaoEmbarcada") +
        simNao(remarcada, "ViagemRemarcada") + simNao(realizada, "ViagemRealizada") +
        simNao("PI.Cancelado = 1", "Cancelado") + simNao("PI.Extraviado = 1", "Extraviado") +
        (marcadas ? simNao(marcada, "ViagemMarcada") : std::string()) + simNao(kFaturada, "Faturada") +
        "DI.Id AS Item_Id FROM DevolucaoPassagemItem AS DI JOIN DaROD.MSGPA50 AS P ON P.Id = DI.MSGPA50_Id "
        "JOIN ProdutoIndividual AS PI ON PI.Id = (SELECT PI.Id " + kFormulario + ") "
        "WHERE DI.DevolucaoPassagem_Id = :Devolucao AND ";
    if (marcadas)
        sql += marcada;
    else
        sql += "(P.SitBilh IN ('C', 'D') OR " + naoEmbarcada + " OR " + realizada + " OR " + remarcada +
               " OR PI.Cancelado = 1 OR PI.Extraviado = 1 OR " + kFaturada + ")";
    platform::Query q(VelumarServidor->ConexaoMysqlLeitura());
    q.SetSQL(sql + " ORDER BY DI.Id");
    q.ParamByName("Devolucao").SetAsInteger(pDevolucao_Id);
    return VelumarServidor->ResultOleVariantQuery(q);
}

platform::Variant TSMDevolucao::VerificarVendaCasada(const std::string& pPassagens) {
    boost::json::value v;
    try {
        v = boost::json::parse(pPassagens);
    } catch (const std::exception&) {
        throw platform::Exception("Lista de passagens inválida: informe um vetor JSON de números.");
    }
    if (!v.is_array()) throw platform::Exception("Lista de passagens inválida: informe um vetor JSON de números.");
    std::vector<platform::PacketField> campos;
    auto campo = [&](const char* n, FieldType t, int s = 0) { CampoDv(campos, n, t, s); };
    campo("MSGPA50_Id", FieldType::Integer);
    campo("Codigo", FieldType::String, 5);
    campo("Empresa", FieldType::String, 5);
    campo("Modelo", FieldType::String, 10);
    campo("Serie", FieldType::String, 5);
    campo("Bilhete", FieldType::String, 10);
    campo("SitBilh", FieldType::String, 2);
    auto pacote = std::make_shared<platform::DataPacket>(campos);
    platform::Query q(VelumarServidor->ConexaoMysqlLeitura());
    platform::Query t(VelumarServidor->ConexaoMysqlLeitura());
    for (const auto& e : v.as_array()) {
        const std::string texto = e.is_string() ? std::string(e.as_string()) : boost::json::serialize(e);
        const int32_t id = platform::StrToInt(texto);
        q.SetSQL("SELECT Passagem_Id_Ida, Passagem_Id_Volta FROM PassagemVendaCasada WHERE Passagem_Id_Ida = :Id OR "
                 "Passagem_Id_Volta = :Id ORDER BY Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        if (q.Eof()) continue;
        for (int i = 0; i < 2; ++i) {
            t.SetSQL("SELECT Id, Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh FROM DaROD.MSGPA50 WHERE Id = :Id");
            t.ParamByName("Id").SetValue(q.Fields(i).Value());
            t.Open();
            auto linha = pacote->AppendRow();
            if (t.Eof()) continue;
            for (int k = 0; k < 7; ++k) linha[size_t(k)] = t.Fields(k).Value();
        }
    }
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(pacote));
}
