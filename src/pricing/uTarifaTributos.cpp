// uTarifaTributos: what the fare module answers the sale, ALP, after-sale, stock and BP-e
// paths about a ticket's price (see uTarifaTributos.h): the ICMS rate of an agency's state
// and the ICMS base under the state's rules, the rate of the other taxes, the toll of a
// stretch, the travel-insurance price of a trip, whether a company still has a free
// insurance certificate, and the fare classes of a recorded ticket. One query each on the
// session's write connection, values bound; nothing is written.
#include <exception>

#include "base/KaDBMisc.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "pricing/uTarifaTributos.h"

using platform::Currency;

namespace {

// An agency code as the agencies are stored: four characters, "0" on the left.
std::string CodigoAgencia(const std::string& codigo) {
    // A short code is filled and a long one cut, so "12" becomes "0012", "12345" becomes "1234"
    // and an empty code becomes "0000". The early return must stay ahead of the fill: n is
    // unsigned, and 4 - n would wrap to a huge length for a longer code.
    const size_t n = platform::CharLength(codigo);
    if (n >= 4) return platform::CharSubstr(codigo, 0, 4);
    return std::string(4 - n, '0') + codigo;
}

// Reads the first column of the current row of a query that is already open. No row and SQL NULL
// both become the default Currency, so callers cannot tell a missing price from that value.
Currency Moeda(platform::Query& q) {
    return q.IsEmpty() || q.Fields(0).IsNull() ? Currency() : q.Fields(0).AsCurrency();
}

}  // namespace

// Walks from the agency's Seccionamento row to its Localidade and on to the UF, then takes the
// first row's rate. The joins are inner, so an agency without a locality or state finds no row and
// answers 0, just as a NULL rate does.
double TTarifaTributos::ICMSAgencia(const std::string& pAgencia) {
    auto q = QueryGravacao(
        "SELECT UF.ICMSSaida FROM UF"
        " JOIN Localidade ON Localidade.UF_Id = UF.Id"
        " JOIN Seccionamento ON Seccionamento.Localidade_Id = Localidade.Id"
        " WHERE Seccionamento.Codigo = :Seccionamento");
    q->ParamByName("Seccionamento").SetAsString(CodigoAgencia(pAgencia));
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsFloat();
}

// Reads one row of flags and adds up the amounts whose flag is set. With eTarifa and ePedagio set,
// a fare of 100, a toll of 5 and a boarding fee of 3 give 105: the fee is left out. If a state has
// several rows, the one with the lowest Id decides.
Currency TTarifaTributos::ICMSBaseCalculoTarifario(const std::string& sUF_Sigla, Currency cTarifa,
                                                   Currency cTaxaEmbarque, Currency cSeguro, Currency cPedagio,
                                                   Currency cBalsa) {
    // IF(..., 1, 0) turns a NULL flag into 0, so marcado can compare with 1 without a null test.
    auto q = QueryGravacao(
        "SELECT IF(UFBaseICMS.eTarifa,1,0) AS eTarifa, IF(UFBaseICMS.eTaxaEmbarque,1,0) AS eTaxaEmbarque,"
        " IF(UFBaseICMS.eSeguro,1,0) AS eSeguro, IF(UFBaseICMS.ePedagio,1,0) AS ePedagio,"
        " IF(UFBaseICMS.eBalsa,1,0) AS eBalsa"
        " FROM UFBaseICMS JOIN UF ON UF.Id = UFBaseICMS.UF_Id"
        " WHERE UF.Sigla = :Sigla ORDER BY UFBaseICMS.Id");
    q->SetReferencia({"UFBaseICMS", "UF"});
    q->ParamByName("Sigla").SetAsString(sUF_Sigla);
    q->Open();
    // A state without a row is taxed on the fare alone, which is not the same as a row with no
    // flag set: that one leaves the base at the default Currency.
    if (q->IsEmpty()) return cTarifa;
    auto marcado = [&](const char* campo) { return q->FieldByName(campo).AsInteger() == 1; };
    Currency base = marcado("eTarifa") ? cTarifa : Currency();
    if (marcado("eSeguro")) base += cSeguro;
    if (marcado("eTaxaEmbarque")) base += cTaxaEmbarque;
    if (marcado("ePedagio")) base += cPedagio;
    if (marcado("eBalsa")) base += cBalsa;
    return base;
}

double TTarifaTributos::OutrosTributos(const std::string& pParametro) {
    // A parameter that holds a secret is no tax rate: read as missing, so that a failed
    // conversion can never carry its value back to a terminal.
    auto q = QueryGravacao("SELECT Valor FROM Parametro WHERE Nome = :Parametro AND " +
                           CondicaoParametroSemSegredo());
    q->ParamByName("Parametro").SetAsString(pParametro);
    q->Open();
    if (q->IsEmpty()) return 0;
    // The 0 above stands for a missing row only. Text that is no number is not turned into 0 here;
    // it is left to StrToFloat.
    return platform::StrToFloat(q->Fields(0).AsString());
}

// Turns the line and vehicle codes into ids with two look-ups and leaves the toll itself to the
// database function of the same name. A code that is not found does not stop the call: it goes on
// as id 0, and a NULL result comes back from Moeda as the default Currency.
Currency TTarifaTributos::Func_ConsPedagio(const std::string& pLinha_Codigo, const std::string& pTipoVeiculo_Codigo,
                                           const std::string& pEmbarque_Codigo, const std::string& pDesembarque_Codigo,
                                           const std::string& pSentido, TDateTime pDataOperacao) {
    auto linha = QueryGravacao("SELECT Id FROM Linha WHERE Codigo = :Codigo LIMIT 1");
    linha->ParamByName("Codigo").SetAsString(pLinha_Codigo);
    linha->Open();
    const int32_t linhaId = linha->IsEmpty() || linha->Fields(0).IsNull() ? 0 : linha->Fields(0).AsInteger();

    // The vehicle code is compared with CategoriaSAT, not with an id. Where several vehicle types
    // share a category, the order by Id makes the lowest one count.
    auto tipo = QueryGravacao("SELECT Id FROM TipoVeiculo WHERE CategoriaSAT = :CategoriaSAT ORDER BY Id");
    tipo->SetReferencia({"TipoVeiculo"});
    tipo->ParamByName("CategoriaSAT").SetAsString(pTipoVeiculo_Codigo);
    tipo->Open();
    const int32_t tipoId = tipo->IsEmpty() || tipo->Fields(0).IsNull() ? 0 : tipo->Fields(0).AsInteger();

    auto q = QueryGravacao(
        "SELECT Func_ConsPedagio(:pLinha_Id, :pTipoVeiculo_Id, :pEmbarque_Codigo, :pDesembarque_Codigo,"
        " :pSentido, :pDataOperacao)");
    q->ParamByName("pLinha_Id").SetAsInteger(linhaId);
    q->ParamByName("pTipoVeiculo_Id").SetAsInteger(tipoId);
    q->ParamByName("pEmbarque_Codigo").SetAsString(pEmbarque_Codigo);
    q->ParamByName("pDesembarque_Codigo").SetAsString(pDesembarque_Codigo);
    // Only the exact text "1" means "Ida"; "01" or an empty text goes to the function as "Volta".
    q->ParamByName("pSentido").SetAsString(pSentido == "1" ? "Ida" : "Volta");
    // The time of day is dropped, so operations at 00:10 and 23:50 of one day ask with the same
    // date.
    q->ParamByName("pDataOperacao").SetAsDate(platform::DateOf(pDataOperacao));
    q->Open();
    return Moeda(*q);
}

Currency TTarifaTributos::ConsultarSeguroViagem(int32_t pViagem_Id, int32_t pAgenciaEmitente_Id, int32_t pOrigem_Id,
                                                int32_t pDestino_Id) {
    // The database function takes the agency before the trip, the other way round from this
    // method's parameters. Binding by name keeps the two apart.
    auto q = QueryGravacao(
        "SELECT Func_ConsSeguroViagemPreco(:AgenciaEmitente_Id, :Viagem_Id, :Origem_Id, :Destino_Id) AS Preco");
    q->ParamByName("AgenciaEmitente_Id").SetAsInteger(pAgenciaEmitente_Id);
    q->ParamByName("Viagem_Id").SetAsInteger(pViagem_Id);
    q->ParamByName("Origem_Id").SetAsInteger(pOrigem_Id);
    q->ParamByName("Destino_Id").SetAsInteger(pDestino_Id);
    try {
        q->Open();
    } catch (const std::exception& e) {
        // The cause survives only as text: whatever was thrown leaves as a platform::Exception, so
        // a caller cannot tell failures apart by type.
        throw platform::Exception("Erro ao consultar seguro viagem: " + platform::MessageOf(e));
    }
    return Moeda(*q);
}

// Keeps the certificates for which the left join finds no SeguroViagemPassagem row. One such row
// is enough, hence LIMIT 1. Nothing is locked or reserved, so a true answer holds no certificate
// for the caller.
bool TTarifaTributos::ExisteSeguroViagemCertificado(const std::string& Empresa_Codigo) {
    try {
        auto q = QueryGravacao(
            "SELECT SeguroViagemCertificado.Id FROM SeguroViagemCertificado"
            " LEFT JOIN SeguroViagemPassagem"
            " ON SeguroViagemPassagem.SeguroViagemCertificado_Id = SeguroViagemCertificado.Id"
            " WHERE SeguroViagemCertificado.EmpresaCodigo = :Empresa_Codigo"
            " AND SeguroViagemPassagem.SeguroViagemCertificado_Id IS NULL"
            " ORDER BY SeguroViagemCertificado.Id LIMIT 1");
        q->ParamByName("Empresa_Codigo").SetAsString(Empresa_Codigo);
        q->Open();
        return !q->IsEmpty();
    } catch (const std::exception&) {
        throw platform::Exception("Erro ao consultar créditos válidos para Seguro Viagem");
    }
}

platform::Variant TTarifaTributos::ConsClasseTarifariaPassagem(int32_t iPassagem_Id) {
    auto q = QueryGravacao(
        "SELECT ClasseTarifariaPassagem.ClasseTarifaria_Id, ClasseTarifaria.Descricao AS ClasseTarifaria_Descricao,"
        " ClasseTarifariaPassagem.Tipo, ClasseTarifariaPassagem.Percentual"
        " FROM ClasseTarifariaPassagem"
        " JOIN ClasseTarifaria ON ClasseTarifaria.Id = ClasseTarifariaPassagem.ClasseTarifaria_Id"
        " WHERE ClasseTarifariaPassagem.Passagem_Id = :Passagem_Id"
        " ORDER BY ClasseTarifariaPassagem.Id");
    q->ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
    // The server object is a shared pointer-like global that the next line dereferences, so a call
    // before it is set ends in this message. The query is handed over bound but not opened here.
    if (!VelumarServidor) throw platform::Exception("Servidor de aplicação não iniciado.");
    return VelumarServidor->ResultOleVariantQuery(*q);
}
