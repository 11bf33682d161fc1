// uSMContainerVendas: the service object's sale look-ups that the pricing and seat
// confirmation read (see uSMContainer.h, section "Sale look-ups").
#include "host/uSMContainer.h"

// Reads the discount and inclusion settings of one confirmed VendaBilhete row, either left open on
// the caller's query or returned as a packet. For the packet, a local query is opened first and
// passed to ResultOleVariantQuery, which finds it active, does not open it again, and closes it on
// the way out.
void TVelumarServidor::AbrirVendaBilheteAcaoPromocional(platform::Query& q, platform::Connection* c,
                                                        int32_t pVendaBilhete_Id) {
    q.SetConnection(c);
    q.SetSQL(
        "SELECT VendaBilhete.PermitirDescontoFaixaEtaria, "
        "VendaBilhete.PermitirAplicarDesconto, "
        "VendaBilhete.DescontoTipo, "
        "VendaBilhete.IncluirTaxaEmbarque, "
        "VendaBilhete.IncluirSeguro, "
        "VendaBilhete.IncluirPedagio, "
        "VendaBilhete.IncluirOutros, "
        "VendaBilhete.DescontoValor, VendaBilhete.BilheteMensagem "
        "FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Codigo = VendaBilhete.TipoBilhete_Codigo "
        "WHERE VendaBilhete.Id = :Id AND VendaBilhete.Confirmado = 1");
    // An unknown or unconfirmed Id raises no error here: the query opens with no rows.
    q.ParamByName("Id").SetAsInteger(pVendaBilhete_Id);
    q.Open();
}

platform::Variant TVelumarServidor::VendaBilheteAcaoPromocional(int32_t pVendaBilhete_Id) {
    platform::Query q;
    AbrirVendaBilheteAcaoPromocional(q, ConexaoMysqlGravacao(), pVendaBilhete_Id);
    return ResultOleVariantQuery(q);
}
