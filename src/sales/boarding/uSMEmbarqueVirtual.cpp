// uSMEmbarqueVirtual: the boarding-code module's method table and one-line forwards to
// TServicoEmbarqueVirtual (see uServicoEmbarqueVirtual.h), on the calling session's write
// connection.
#include "sales/boarding/uSMEmbarqueVirtual.h"

#include <memory>
#include <string>

#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"

void TSMEmbarqueVirtual::Publish(platform::rpc::MethodTable<TSMEmbarqueVirtual>& t) {
    t.Publish("ImprimirTaxaVirtual", &TSMEmbarqueVirtual::ImprimirTaxaVirtual,
              {"pCodigo", "pModelo", "pSerie", "pBilhete"});
    t.Publish("QRCode", &TSMEmbarqueVirtual::QRCodeRemoto,
              {"pEmpresa", "pAgencia", "pOrgaoRegulador", "pDistancia", "pPassagem_Id", "RespostaEmbarque"});
    t.Publish("CancelarTaxaVirtual", &TSMEmbarqueVirtual::CancelarTaxaVirtual, {"pPassagem_Id"});
    t.Publish("ValidarEmbarqueCatracaCuritiba", &TSMEmbarqueVirtual::ValidarEmbarqueCatracaCuritiba,
              {"pPassagem_id"});
    t.Publish("GerarQRCodeCuritiba", &TSMEmbarqueVirtual::GerarQRCodeCuritiba, {"pEmpresa", "pTipoBilh"});
    t.Publish("ValidarTicketEmbarque", &TSMEmbarqueVirtual::ValidarTicketEmbarque,
              {"pAgencia", "iPassagem_Id", "pTicket", "eQRCode", "iTicketEmbarqueEstoque_Id"});
    t.Publish("AtualizarTicketEmbarqueEstoque", &TSMEmbarqueVirtual::AtualizarTicketEmbarqueEstoque,
              {"iTicketEmbarqueEstoque_Id", "iPassagem_Id"});
    t.Publish("StatusEmbarqueEletronico", &TSMEmbarqueVirtual::StatusEmbarqueEletronico, {});
}

void TSMEmbarqueVirtual::InstalarNoPrincipal() {
    TSMPrincipal::DefinirQRCodeEmbarque([](const std::string& empresa, const std::string& agencia,
                                           const std::string& orgao, double distancia, int32_t passagem,
                                           TRespostaEmbarqueVirtual& resposta) {
        return TServicoEmbarqueVirtual(*VelumarServidor->ConexaoMysqlGravacao())
            .QRCode(empresa, agencia, orgao, distancia, passagem, resposta);
    });
}

TServicoEmbarqueVirtual TSMEmbarqueVirtual::Servico() {
    return TServicoEmbarqueVirtual(*VelumarServidor->ConexaoMysqlGravacao());
}

TSMEmbarqueVirtual::Variant TSMEmbarqueVirtual::ImprimirTaxaVirtual(const std::string& pCodigo,
                                                                    const std::string& pModelo,
                                                                    const std::string& pSerie,
                                                                    const std::string& pBilhete) {
    return Servico().ImprimirTaxaVirtual(pCodigo, pModelo, pSerie, pBilhete);
}
bool TSMEmbarqueVirtual::QRCodeRemoto(const std::string& pEmpresa, const std::string& pAgencia,
                                      const std::string& pOrgaoRegulador, double pDistancia, int32_t pPassagem_Id,
                                      std::shared_ptr<TRespostaEmbarqueVirtual>& RespostaEmbarque) {
    if (!RespostaEmbarque) RespostaEmbarque = std::make_shared<TRespostaEmbarqueVirtual>();
    return Servico().QRCode(pEmpresa, pAgencia, pOrgaoRegulador, pDistancia, pPassagem_Id, *RespostaEmbarque);
}
bool TSMEmbarqueVirtual::CancelarTaxaVirtual(int32_t pPassagem_Id) { return Servico().CancelarTaxaVirtual(pPassagem_Id); }
bool TSMEmbarqueVirtual::ValidarEmbarqueCatracaCuritiba(int32_t pPassagem_id) {
    return Servico().ValidarEmbarqueCatracaCuritiba(pPassagem_id);
}
std::string TSMEmbarqueVirtual::GerarQRCodeCuritiba(const std::string& pEmpresa, const std::string& pTipoBilh) {
    return Servico().GerarQRCodeCuritiba(pEmpresa, pTipoBilh);
}
bool TSMEmbarqueVirtual::ValidarTicketEmbarque(const std::string& pAgencia, int32_t iPassagem_Id, std::string& pTicket,
                                               bool& eQRCode, int32_t& iTicketEmbarqueEstoque_Id) {
    return Servico().ValidarTicketEmbarque(pAgencia, iPassagem_Id, pTicket, eQRCode, iTicketEmbarqueEstoque_Id);
}
void TSMEmbarqueVirtual::AtualizarTicketEmbarqueEstoque(int32_t iTicketEmbarqueEstoque_Id, int32_t iPassagem_Id) {
    Servico().VincularTicketEmbarqueEstoque(iTicketEmbarqueEstoque_Id, iPassagem_Id);
}
bool TSMEmbarqueVirtual::StatusEmbarqueEletronico() { return Servico().StatusEmbarqueEletronico(); }
